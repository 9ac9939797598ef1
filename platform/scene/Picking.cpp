/*
 * Finds scene objects under a window position in two ways, both walking the drawn nodes with
 * forEachDrawn and rebuilding each node's Geometry on the CPU. pickObjects projects every point,
 * segment and triangle into window coordinates with projectToWindow and tests it against a pixel
 * square, keeping each node's nearest window depth. rayCast moves a ray into each node's local
 * coordinates and tests triangles with rayTriangle, keeping the nearest hit by scene distance. No
 * state is kept between calls; the camera and viewport size passed in must match the drawn frame
 * for picks to land where the user sees them.
 */
#include "Picking.h"

#include <algorithm>
#include <limits>

namespace scene {
namespace {

// Only these two head-up kinds are excluded from picking.
bool isOverlay(const Node& n) { return n.kind() == NodeKind::HudText || n.kind() == NodeKind::HudSprite; }

// Visits the drawn nodes (visible, under parents that draw their children) with their matrices.
template <class F>
void forEachDrawn(Node& node, const Mat4& parentMatrix, F&& f) {
    if (!node.visible) return;
    const Mat4 m = parentMatrix * node.localMatrix();
    // An overlay node is skipped, but its children are still visited under its matrix.
    if (!isOverlay(node)) f(node, m);
    if (!node.renderChildren()) return;
    for (int i = 0; i < node.childCount(); ++i) forEachDrawn(*node.child(i), m, f);
}

struct Rect {
    float x0, y0, x1, y1;
    bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Liang-Barsky: does the segment reach the rectangle?
bool segmentHitsRect(const WindowPoint& a, const WindowPoint& b, const Rect& r) {
    // t0 and t1 bound the part of the segment, as a fraction from a to b, that lies inside every
    // edge checked so far; an empty interval means a miss.
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - r.x0, r.x1 - a.x, a.y - r.y0, r.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // A zero p means the segment runs parallel to that edge, so it is wholly inside or wholly
        // outside it, as the sign of q tells.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        // Example: a=(0,5), b=(10,5), rect x 2..4: edge x0 gives t=-2/-10=0.2 and raises t0, edge
        // x1 gives t=4/10=0.4 and lowers t1, so 0.2..0.4 survives and the segment hits.
        const float t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool pointInTriangle(float x, float y, const WindowPoint& a, const WindowPoint& b, const WindowPoint& c) {
    auto side = [](float px, float py, const WindowPoint& p, const WindowPoint& q) {
        return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
    };
    // Signed areas of (x, y) against each edge; the point counts as inside when no two signs
    // disagree, so either winding works and points on an edge count as inside.
    const float d1 = side(x, y, a, b), d2 = side(x, y, b, c), d3 = side(x, y, c, a);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool depthInRange(std::initializer_list<WindowPoint> pts) {
    // lo starts above and hi below any depth in 0..1, so the first point sets both.
    float lo = 2, hi = -1;
    for (const WindowPoint& p : pts) lo = std::min(lo, p.depth), hi = std::max(hi, p.depth);
    // True when the depth span overlaps 0..1, even if some vertices lie outside it.
    return hi >= 0 && lo <= 1;
}

float minDepth(std::initializer_list<WindowPoint> pts) {
    float d = 1;
    // Depths are clamped to 0..1, so a primitive crossing the near plane ranks at 0.
    for (const WindowPoint& p : pts) d = std::min(d, std::max(0.0f, p.depth));
    return d;
}

}  // namespace

WindowPoint projectToWindow(const Mat4& vp, Vec3 p, int w, int h) {
    const Vec4 c = vp * Vec4{p.x, p.y, p.z, 1};
    // Points on or behind the camera plane give w <= 0 and return an invalid point rather than a
    // mirrored one.
    if (c.w <= 0) return {};
    // Example: NDC (0, 0, 0) in an 800x600 view lands at (400, 300) with depth 0.5; NDC y = +1
    // lands on window row 0, the top.
    return {(c.x / c.w + 1) / 2 * static_cast<float>(w), (1 - c.y / c.w) / 2 * static_cast<float>(h),
            (c.z / c.w + 1) / 2, true};
}

std::vector<PickHit> pickObjects(Node& root, const CameraNode& camera, int w, int h, float x, float y, int halfSize,
                                 int maxCount) {
    const Mat4 viewProjection = camera.projectionMatrix(w, h) * camera.viewMatrix();
    // The square is inclusive on every side, so halfSize 0 still picks at the exact point.
    const Rect rect{x - static_cast<float>(halfSize), y - static_cast<float>(halfSize),
                    x + static_cast<float>(halfSize), y + static_cast<float>(halfSize)};
    std::vector<PickHit> hits;
    forEachDrawn(root, Mat4{}, [&](Node& node, const Mat4& m) {
        Geometry g;
        node.buildGeometry(g);
        const Mat4 mvp = viewProjection * m;
        auto win = [&](Vec3 p) { return projectToWindow(mvp, p, w, h); };
        // Stays infinite while no primitive of this node is inside; the node is then left out of
        // hits.
        float best = std::numeric_limits<float>::infinity();
        for (const Vec3& p : g.points) {
            const WindowPoint a = win(p);
            if (a.valid && depthInRange({a}) && rect.contains(a.x, a.y)) best = std::min(best, minDepth({a}));
        }
        // Segments are consecutive vertex pairs and triangles consecutive triples; leftover
        // vertices are ignored.
        for (size_t i = 0; i + 1 < g.segments.size(); i += 2) {
            const WindowPoint a = win(g.segments[i]), b = win(g.segments[i + 1]);
            if (a.valid && b.valid && depthInRange({a, b}) && segmentHitsRect(a, b, rect))
                best = std::min(best, minDepth({a, b}));
        }
        for (size_t i = 0; i + 2 < g.triangles.size(); i += 3) {
            const WindowPoint a = win(g.triangles[i]), b = win(g.triangles[i + 1]), c = win(g.triangles[i + 2]);
            if (!a.valid || !b.valid || !c.valid || !depthInRange({a, b, c})) continue;
            // A triangle is hit when a vertex lies in the square, an edge crosses it, or the
            // square's centre lies inside the triangle, which covers a square wholly inside a
            // large triangle.
            const bool inside = rect.contains(a.x, a.y) || rect.contains(b.x, b.y) || rect.contains(c.x, c.y) ||
                                segmentHitsRect(a, b, rect) || segmentHitsRect(b, c, rect) ||
                                segmentHitsRect(c, a, rect) || pointInTriangle(x, y, a, b, c);
            if (inside) best = std::min(best, minDepth({a, b, c}));
        }
        if (best != std::numeric_limits<float>::infinity()) hits.push_back({&node, best});
    });
    // stable_sort keeps traversal order among nodes at equal depth.
    std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) { return a.minDepth < b.minDepth; });
    // A negative maxCount empties the result.
    if (static_cast<int>(hits.size()) > maxCount) hits.resize(static_cast<size_t>(std::max(0, maxCount)));
    return hits;
}

Ray rayFromPixel(const CameraNode& camera, int w, int h, float x, float y) {
    const Mat4 inv = (camera.projectionMatrix(w, h) * camera.viewMatrix()).inverted();
    // Pixels map to NDC -1..1 with y flipped; a width or height of 0 is treated as 1 so nothing
    // divides by zero.
    const float nx = 2 * x / static_cast<float>(std::max(1, w)) - 1;
    const float ny = 1 - 2 * y / static_cast<float>(std::max(1, h));
    auto unproject = [&](float nz) {
        const Vec4 p = inv * Vec4{nx, ny, nz, 1};
        return Vec3{p.x / p.w, p.y / p.w, p.z / p.w};
    };
    // NDC z -1 and 1 unproject onto the near and far planes, so the direction is right for both
    // perspective and orthogonal projections.
    const Vec3 nearP = unproject(-1), farP = unproject(1);
    return {nearP, normalized(farP - nearP)};
}

bool rayTriangle(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c, float& t) {
    const Vec3 e1 = b - a, e2 = c - a;
    const Vec3 p = cross(d, e2);
    const float det = dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane.
    if (std::abs(det) < 1e-12f) return false;
    const float inv = 1 / det;
    const Vec3 s = o - a;
    // u and v are barycentric coordinates of the hit in the triangle's plane; the bounds reject
    // hits outside the triangle.
    const float u = dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    const Vec3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    t = dot(e2, q) * inv;
    // Hits at or behind the origin are rejected.
    return t > 0;
}

bool rayCast(Node& root, const Ray& ray, RayHit& hit) {
    bool found = false;
    forEachDrawn(root, Mat4{}, [&](Node& node, const Mat4& m) {
        Geometry g;
        node.buildGeometry(g);
        if (g.triangles.empty()) return;
        // Intersect in local coordinates, measure in scene coordinates.
        const Mat4 inv = m.inverted();
        // The local direction is not renormalised, so t is in local units when the node is scaled;
        // the hit point is taken back to scene coordinates before measuring.
        const Vec3 o = inv.transformPoint(ray.origin), d = inv.transformVector(ray.direction);
        for (size_t i = 0; i + 2 < g.triangles.size(); i += 3) {
            float t;
            if (!rayTriangle(o, d, g.triangles[i], g.triangles[i + 1], g.triangles[i + 2], t)) continue;
            const Vec3 p = m.transformPoint(o + d * t);
            const float dist = length(p - ray.origin);
            // hit is written only when a nearer triangle is found, so it is left unchanged when
            // the function returns false.
            if (!found || dist < hit.distance) hit = {&node, p, dist}, found = true;
        }
    });
    return found;
}

}  // namespace scene
