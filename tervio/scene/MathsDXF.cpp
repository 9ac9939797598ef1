/*
 * Implements the DXF plane geometry: directions, bulge arcs, arc and polyline vertex lists, and
 * the keeping box with its triangle overlap test. AngleDeg and PolarPoint underlie BulgeArcOf.
 * BulgeArcOf's centre and angles feed ArcVertices, which PolylineVertices calls for each bulged
 * segment. TriangleBoxOverlap runs a separating-axis test in doubles, with the box moved to the
 * origin.
 */
#include "MathsDXF.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using scene::Vec3;

namespace {
constexpr double kDegPerRad = 180.0 / std::numbers::pi;
}  // namespace

float AngleDeg(Vec3 P1, Vec3 P2) {
    const float dx = P2.x - P1.x, dy = P2.y - P1.y;
    // The exact-zero cases come first so that atan never sees a zero divisor. Coincident points
    // give 90.
    if (dx == 0) return P2.y >= P1.y ? 90.0f : 270.0f;
    if (dy == 0) return P2.x >= P1.x ? 0.0f : 180.0f;
    // phi is the unsigned angle to the x axis, and the quadrant picks the result. Example: dx -1,
    // dy 1 gives 135; dx -1, dy -1 gives 225; dx 1, dy -1 gives 315.
    const float phi = static_cast<float>(std::abs(std::atan(static_cast<double>(dy) / dx)) * kDegPerRad);
    if (dx > 0 && dy > 0) return phi;
    if (dx < 0 && dy > 0) return 180.0f - phi;
    if (dx < 0) return 180.0f + phi;
    return 360.0f - phi;
}

Vec3 PolarPoint(Vec3 P, double Distance, double AngleRad) {
    return {static_cast<float>(P.x + Distance * std::cos(AngleRad)), static_cast<float>(P.y + Distance * std::sin(AngleRad)),
            P.z};
}

TBulgeArc BulgeArcOf(Vec3 V1, double Bulge, Vec3 V2) {
    // The bulge is the tangent of a quarter of the included angle theta. alpha is the angle
    // between the chord and the line from V1 to the centre. Example: bulge 1 gives theta = pi and
    // alpha 0, so the radius is half the chord and the centre is the chord's midpoint.
    const double theta = 4 * std::atan(std::abs(Bulge));
    const double alpha = std::numbers::pi / 2 - theta / 2;
    const double chord = length(V2 - V1);
    TBulgeArc arc;
    arc.Radius = std::abs((chord / 2) / std::cos(alpha));
    const double d = AngleDeg(V1, V2) / kDegPerRad;
    arc.Centre = PolarPoint(V1, arc.Radius, Bulge > 0 ? d + alpha : d - alpha);
    double a1 = AngleDeg(arc.Centre, V1), a2 = AngleDeg(arc.Centre, V2);
    // A negative bulge turns clockwise from V1, which is the counter-clockwise arc from V2 to V1.
    if (Bulge < 0) std::swap(a1, a2);
    // Wraps so the end lies past the start. Example: 350 to 10 becomes 350 to 370.
    if (a1 > a2) a2 += 360;
    arc.StartDeg = a1;
    arc.EndDeg = a2;
    return arc;
}

double ArcEndDeg(double StartDeg, double EndDeg) {
    // Example: start 350, end 10 gives 370.
    if (StartDeg > EndDeg) EndDeg += 360;
    return std::nearbyint(EndDeg);
}

std::vector<Vec3> ArcVertices(Vec3 C, double StartDeg, double EndDeg, double Radius, TArcStep Step) {
    std::vector<Vec3> out;
    if (!(Radius > 0) || !std::isfinite(Radius) || !std::isfinite(StartDeg) || !std::isfinite(EndDeg) ||
        StartDeg > EndDeg)
        return out;
    const double s = StartDeg / kDegPerRad;
    // More than one turn draws the same circle; the bound also keeps garbage angles from asking
    // for endless vertices.
    const double e = std::min(EndDeg / kDegPerRad, s + 2 * std::numbers::pi);
    const double step = Step == TArcStep::Scene
                            ? kSceneArcStepRad
                            : std::max(kDrawingArcStep / Radius, std::numbers::pi / kMaxArcStepsPerHalfTurn);
    const auto at = [&](double a) {
        return Vec3{static_cast<float>(C.x + Radius * std::cos(a)), static_cast<float>(C.y + Radius * std::sin(a)), C.z};
    };
    const double count = std::floor((e - s) / step);
    out.reserve(static_cast<size_t>(count) + 2);
    // Example: an arc from 0 to 1 rad at step 0.15 gives count 6 and angles 0 to 0.9. The break
    // stops a step landing on the end from being repeated before the exact end is appended, giving
    // 8 vertices in all.
    for (double i = 0; i <= count; ++i) {
        const double a = s + i * step;
        if (a >= e) break;
        out.push_back(at(a));
    }
    out.push_back(at(e));
    return out;
}

std::vector<Vec3> PolylineVertices(std::span<const TPolyVertex> Vertices, bool Closed, TArcStep Step) {
    std::vector<Vec3> out;
    const size_t n = Vertices.size();
    if (n == 0) return out;
    const auto segment = [&](const TPolyVertex& v1, const TPolyVertex& v2) {
        // Arc nodes include both ends, so they can be appended whole. Reversing makes a
        // negative-bulge arc run from v1 to v2.
        if (v1.Bulge != 0 && std::isfinite(v1.Bulge)) {
            const TBulgeArc arc = BulgeArcOf(v1.P, v1.Bulge, v2.P);
            std::vector<Vec3> nodes = ArcVertices(arc.Centre, arc.StartDeg, arc.EndDeg, arc.Radius, Step);
            if (!nodes.empty()) {
                if (v1.Bulge < 0) std::reverse(nodes.begin(), nodes.end());
                out.insert(out.end(), nodes.begin(), nodes.end());
                return;
            }
        }
        // A straight segment adds only its end, because the previous segment already ended at v1.
        // The start is pushed only for the first segment.
        if (out.empty()) out.push_back(v1.P);
        out.push_back(v2.P);
    };
    if (n == 1) {
        out.push_back(Vertices[0].P);
        return out;
    }
    for (size_t i = 0; i + 1 < n; ++i) segment(Vertices[i], Vertices[i + 1]);
    if (Closed) segment(Vertices[n - 1], Vertices[0]);
    return out;
}

TKeepBox KeepingBox(Vec3 L, double MapDist) {
    // The height half-range is 200 larger than the horizontal one.
    const float d = static_cast<float>(MapDist), h = static_cast<float>(MapDist + 200);
    return {{L.x - d, L.y - d, L.z - h}, {L.x + d, L.y + d, L.z + h}};
}

namespace {

// Double-precision vector for the overlap test, so float box corners and vertices are combined
// without float rounding.
struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 crossD(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotD(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether the projections of the triangle and the box on `axis` are apart.
bool Separated(D3 axis, const D3 (&v)[3], D3 h) {
    const double p0 = dotD(axis, v[0]), p1 = dotD(axis, v[1]), p2 = dotD(axis, v[2]);
    // r is the box's projected half-extent. A zero axis, from a degenerate triangle or an edge
    // parallel to a box axis, gives 0 for every projection and for r, so it never separates.
    const double r = h.x * std::abs(axis.x) + h.y * std::abs(axis.y) + h.z * std::abs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

}  // namespace

bool TriangleBoxOverlap(const TKeepBox& Box, Vec3 A, Vec3 B, Vec3 C) {
    const D3 c{(static_cast<double>(Box.Min.x) + Box.Max.x) / 2, (static_cast<double>(Box.Min.y) + Box.Max.y) / 2,
               (static_cast<double>(Box.Min.z) + Box.Max.z) / 2};
    const D3 h{(static_cast<double>(Box.Max.x) - Box.Min.x) / 2, (static_cast<double>(Box.Max.y) - Box.Min.y) / 2,
               (static_cast<double>(Box.Max.z) - Box.Min.z) / 2};
    // A box with any Min above its Max overlaps nothing.
    if (h.x < 0 || h.y < 0 || h.z < 0) return false;
    // Moves the box's centre to the origin, so the box is simply plus or minus h on each axis.
    const auto rel = [&](Vec3 p) { return sub(D3{p.x, p.y, p.z}, c); };
    const D3 v[3] = {rel(A), rel(B), rel(C)};
    const D3 edges[3] = {sub(v[1], v[0]), sub(v[2], v[1]), sub(v[0], v[2])};
    const D3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The box's own axes.
    for (const D3& a : axes)
        if (Separated(a, v, h)) return false;
    // The triangle's plane.
    if (Separated(crossD(edges[0], edges[1]), v, h)) return false;
    // Each edge crossed with each box axis.
    for (const D3& e : edges)
        for (const D3& a : axes)
            if (Separated(crossD(a, e), v, h)) return false;
    return true;
}
