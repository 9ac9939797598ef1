// Point markers and painter point clouds (drawers in gl/FastObjectsGL).
#pragma once
#include "scene/Objects.h"

#include <cstdint>
#include <vector>

// A six-sided disk marker. Point markers carry the file number in `tag`, the point name in
// `hint` and the warning distance (m) in `tagFloat`.
class FTGLDisk : public scene::DiskNode {
public:
    explicit FTGLDisk(std::string name = {}) : DiskNode(std::move(name)) { slices = 6; }
};

// A cloud of square tiles, drawn as quads when zoomed in and as points when zoomed out.
class TGLPPoints : public scene::Node {
public:
    // Only the newest points are compared, so that a growing log does not slow each new point.
    static constexpr size_t kApartWindow = 2000;
    // Tiles of a cloud without any colour.
    static constexpr scene::Color kDefaultColor{1, 1, 1, 1};
    static constexpr float kAlpha = 0.7f;

    explicit TGLPPoints(std::string name = {}) : Node(std::move(name)) { directDraw = true; }
    scene::NodeKind kind() const override { return scene::NodeKind::Custom; }

    std::vector<scene::Vec3> Corners;   // four per tile
    std::vector<scene::Vec3> Points;    // one centre per tile
    std::vector<scene::Color> Colors;   // one per tile, appended by the caller
    int32_t FarPointSize = 20;          // pixels
    int32_t NearPointSize = 40;
    float ZoomThreshold = 2.65f;        // radians, see ZoomMeasure

    // True when p is at least minDistance from each of the newest kApartWindow points.
    bool IsApart(scene::Vec3 p, float minDistance) const;
    void Clear();
    // Appends p and the tile's corners (p.x+h, p.y+h), (p.x-h, p.y+h), (p.x-h, p.y-h),
    // (p.x+h, p.y-h), all at p.z, with h = size / 2.
    void AddTile(scene::Vec3 p, float size);
    // Colour of tile i: its own entry; the first entry for tiles without one; kDefaultColor
    // when there is none at all.
    scene::Color TileColor(size_t i) const;

    // 2 atan(1 / P[1][1]) of the projection matrix: grows as an orthogonal view zooms out.
    static float ZoomMeasure(const scene::Mat4& projection);

    void buildGeometry(scene::Geometry& g) const override { g.points.insert(g.points.end(), Points.begin(), Points.end()); }
};
