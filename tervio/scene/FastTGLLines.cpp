/*
 * Turns node positions into the vertex list a drawer uses and, for FTGLLines2, into scene
 * segments. Both classes pass their points through assemble, which drops lines of fewer than two
 * points and, in segment mode, an unpaired last point. FTGLLines2's setters change its points,
 * mode, aspect or colour and then call structureChanged.
 */
#include "FastTGLLines.h"

namespace {

std::vector<scene::Vec3> assemble(std::span<const scene::Vec3> pts, bool segments) {
    if (pts.size() < 2) return {};
    // In segment mode the points pair up: 5 points give n = 4, two segments, and the fifth point
    // is dropped.
    const size_t n = segments ? pts.size() / 2 * 2 : pts.size();
    return {pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace

std::vector<scene::Vec3> FTGLLines::DrawVertices() const {
    std::vector<scene::Vec3> pts;
    pts.reserve(nodes.size());
    for (const scene::LineNode& n : nodes) pts.push_back(n.position);
    return assemble(pts, splineMode == scene::SplineMode::Segments);
}

FTGLLines2::FTGLLines2(std::string name) : Node(std::move(name)) { Points.reserve(256); }

void FTGLLines2::SetLineMode(uint8_t mode) {
    // An unchanged mode returns early, so no needless structureChanged is signalled.
    if (mode == LineMode) return;
    LineMode = mode;
    structureChanged();
}

void FTGLLines2::SetNodesAspect(uint8_t aspect) {
    if (aspect == NodesAspect) return;
    NodesAspect = aspect;
    structureChanged();
}

void FTGLLines2::AssignNodes(const scene::LinesNode& line) {
    Points.clear();
    for (const scene::LineNode& n : line.nodes) Points.push_back(n.position);
    structureChanged();
}

void FTGLLines2::SetPoints(std::span<const scene::Vec3> points) {
    Points.assign(points.begin(), points.end());
    structureChanged();
}

void FTGLLines2::SetColor(scene::Color color) {
    Color = color;
    structureChanged();
}

std::vector<scene::Vec3> FTGLLines2::DrawVertices() const { return assemble(Points, LineMode == kSegmentsMode); }

void FTGLLines2::buildGeometry(scene::Geometry& g) const {
    const auto v = DrawVertices();
    if (v.size() < 2) return;
    if (LineMode == kSegmentsMode) {
        g.segments.insert(g.segments.end(), v.begin(), v.end());
        return;
    }
    // In polyline mode each neighbouring pair becomes a segment, so 4 points give 3 segments (6
    // vertices).
    for (size_t i = 0; i + 1 < v.size(); ++i) g.segments.insert(g.segments.end(), {v[i], v[i + 1]});
}
