// Design lines, profile lines and guide lines: scene lines drawn with plain OpenGL calls
// (drawers in gl/FastObjectsGL). The vertex assembly lives here so that it is testable without
// a display.
#pragma once
#include "scene/Objects.h"

#include <cstdint>
#include <span>
#include <vector>

// StartStation of a line that has no station (point-file lines, new lines).
inline constexpr double kNoStartStation = -9999.0;

// A scene line drawn as a strip or as separate segments in its line colour (alpha ignored) and
// width; no node markers. Its children are never drawn.
class FTGLLines : public scene::LinesNode {
public:
    explicit FTGLLines(std::string name = {}) : LinesNode(std::move(name)) {}
    bool renderChildren() const override { return false; }

    // Station (chainage, m) of the first node, or kNoStartStation.
    double StartStation = kNoStartStation;

    // What is handed to OpenGL: nothing below two nodes; in segments mode an unpaired last node
    // is dropped.
    std::vector<scene::Vec3> DrawVertices() const;
};

// A line with its own vertex list, colour (alpha used), width, strip or segments, and a marker
// at every vertex.
class FTGLLines2 : public scene::Node {
public:
    static constexpr uint8_t kSegmentsMode = 4;
    enum : uint8_t { kNoMarker = 0, kAxesMarker = 1, kWireCubeMarker = 2, kDodecahedronMarker = 3, kTickMarker = 4 };

    explicit FTGLLines2(std::string name = {});
    scene::NodeKind kind() const override { return scene::NodeKind::Custom; }
    bool renderChildren() const override { return false; }

    std::vector<scene::Vec3> Points;
    scene::Color Color{1, 1, 1, 1};
    float LineWidth = 1;
    uint8_t LineMode = 0;      // kSegmentsMode: pairs of vertices; anything else: one strip
    uint8_t NodesAspect = 0;   // marker kind, see above
    float NodeSize = 0;

    // Each stores and marks a structure change only when the value differs.
    void SetLineMode(uint8_t mode);
    void SetNodesAspect(uint8_t aspect);
    // These always replace and mark a structure change.
    void AssignNodes(const scene::LinesNode& line);
    void SetPoints(std::span<const scene::Vec3> points);
    void SetColor(scene::Color color);

    // What is handed to OpenGL as lines: nothing below two points; segments mode drops an
    // unpaired last point.
    std::vector<scene::Vec3> DrawVertices() const;
    void buildGeometry(scene::Geometry& g) const override;
};
