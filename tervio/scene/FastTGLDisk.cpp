/*
 * Keeps a tile cloud's centre points, quad corners and colours in step, and tells the scene when
 * its geometry changes. AddTile and Clear mark the structure changed, IsApart checks a new point
 * against the newest ones, and ZoomMeasure turns a projection into the value compared with
 * ZoomThreshold.
 */
#include "FastTGLDisk.h"

#include <cmath>

bool TGLPPoints::IsApart(scene::Vec3 p, float minDistance) const {
    const size_t n = Points.size();
    const size_t first = n > kApartWindow ? n - kApartWindow : 0;
    for (size_t i = first; i < n; ++i)
        if (scene::length(Points[i] - p) < minDistance) return false;
    return true;
}

void TGLPPoints::Clear() {
    Points.clear();
    Corners.clear();
    Colors.clear();
    structureChanged();
}

void TGLPPoints::AddTile(scene::Vec3 p, float size) {
    const float h = size / 2;
    Points.push_back(p);
    Corners.insert(Corners.end(),
                   {{p.x + h, p.y + h, p.z}, {p.x - h, p.y + h, p.z}, {p.x - h, p.y - h, p.z}, {p.x + h, p.y - h, p.z}});
    structureChanged();
}

scene::Color TGLPPoints::TileColor(size_t i) const {
    if (i < Colors.size()) return Colors[i];
    return Colors.empty() ? kDefaultColor : Colors.front();
}

float TGLPPoints::ZoomMeasure(const scene::Mat4& projection) {
    return 2 * std::atan(1 / projection.at(1, 1));
}
