/*
 * Answers plan-and-height questions about a point against lines. It finds the distance to a
 * polyline or to separate segments, the nearest visible line of a tag, the position relative to a
 * heading, the height above the nearest vertex, and the station along a polyline. Every segment
 * query goes through ClosestPointOnSegment, which finds the foot in plan and interpolates its
 * height. Results are computed in double from float vectors.
 */
#include "ProfileEngine2.h"

#include <cmath>

namespace {

// A full turn is 400 gon, so π radians are 200.
constexpr double kRadToGon = 200.0 / M_PI;
// Length of the reference segments laid along a heading.
constexpr double kHeadingReachM = 1000.0;

double Distance3(const TAffineVector& a, const TAffineVector& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double DistanceXY(const TAffineVector& a, const TAffineVector& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A node drawn without height sits at the query point's height.
TAffineVector AtQueryHeight(const TAffineVector& node, const TAffineVector& p) {
    // A zero z counts as "no height", so distance to such a node is measured in plan alone.
    return node.z == 0 ? TAffineVector{node.x, node.y, p.z} : node;
}

double SegmentDistance(const TAffineVector& a, const TAffineVector& b, const TAffineVector& p) {
    TAffineVector foot;
    ClosestPointOnSegment(AtQueryHeight(a, p), AtQueryHeight(b, p), p, foot);
    return Distance3(p, foot);
}

}  // namespace

// Projects p onto a→b in plan only; t is clamped to [0, 1] and z is interpolated with the same t.
// For a (0,0,0), b (10,0,10) and p (4,3,0), t is 0.4 and the foot is (4,0,4). A zero-length
// segment in plan gives a.
void ClosestPointOnSegment(const TAffineVector& a, const TAffineVector& b, const TAffineVector& p, TAffineVector& foot) {
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double len2 = abx * abx + aby * aby;
    if (len2 == 0) {
        foot = a;
        return;
    }
    double t = ((double(p.x) - a.x) * abx + (double(p.y) - a.y) * aby) / len2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    foot = {static_cast<float>(a.x + t * abx), static_cast<float>(a.y + t * aby),
            static_cast<float>(a.z + t * (double(b.z) - a.z))};
}

double DistanceToPolyline(const TLineView& line, const TAffineVector& p, int32_t* index) {
    const auto& nodes = line.Nodes;
    const size_t n = nodes.size();
    double best = kNoLineDistance;
    if (line.Mode == lsmSegments) {
        int32_t bestIndex = -1;
        // Nodes are paired 0-1, 2-3 and so on, and an odd last node is ignored; *index gets the
        // first node of the nearest pair, or -1 when there is no pair.
        for (size_t i = 0; i + 1 < n; i += 2) {
            const double d = SegmentDistance(nodes[i], nodes[i + 1], p);
            if (d < best) {
                best = d;
                bestIndex = static_cast<int32_t>(i);
            }
        }
        if (index) *index = bestIndex;
        return best;
    }
    if (line.Mode != lsmLines || n == 0) return kNoLineDistance;
    int32_t nearestNode = 0;
    for (size_t k = 0; k < n; ++k) {
        const double d = Distance3(p, AtQueryHeight(nodes[k], p));
        if (d < best) {
            best = d;
            nearestNode = static_cast<int32_t>(k);
        }
    }
    // A single node returns without setting *index; from two nodes on, *index is the nearest node,
    // not the start of the nearest segment.
    if (n < 2) return best;
    if (index) *index = nearestNode;
    // Every segment, not only those next to the nearest node: on a hairpin the nearest stretch
    // can lie far from the nearest node.
    for (size_t i = 0; i + 1 < n; ++i) {
        const double d = SegmentDistance(nodes[i], nodes[i + 1], p);
        if (d < best) best = d;
    }
    return best;
}

bool PickNearestLine(TLineCopy& line, int32_t tag, std::span<const TLineCandidate> candidates, const TAffineVector& p) {
    constexpr double kNoCandidate = 999999.0;
    double best = kNoCandidate;
    const TLineCandidate* nearest = nullptr;
    int32_t nearestIndex = -1;
    for (const TLineCandidate& c : candidates) {
        // Ties keep the first candidate in the span, and a distance of 999999 or more never wins.
        if (!c.IsLine || !c.Visible || c.Tag != tag) continue;
        int32_t index = -1;
        const double d = DistanceToPolyline(c.Line, p, &index);
        if (d < best) {
            best = d;
            nearest = &c;
            nearestIndex = index;
        }
    }
    if (!nearest) return false;
    const auto& nodes = nearest->Line.Nodes;
    // A polyline is copied whole, and for separate segments only the nearest pair is kept; any
    // other mode leaves `line` untouched while still returning true.
    if (nearest->Line.Mode == lsmLines) {
        line.Mode = lsmLines;
        line.Nodes.assign(nodes.begin(), nodes.end());
    } else if (nearest->Line.Mode == lsmSegments && nearestIndex >= 0) {
        line.Mode = lsmSegments;
        line.Nodes = {nodes[nearestIndex], nodes[nearestIndex + 1]};
    }
    return true;
}

void PointRelativeToHeading(const TAffineVector& r, const TAffineVector& p, double headingRad, float& along,
                            float& side, float& dz) {
    // The heading is measured from +Y towards +X: the point 1000 m ahead is r + 1000·(sin, cos).
    const double s = std::sin(headingRad), c = std::cos(headingRad);
    const TAffineVector ahead{static_cast<float>(r.x + kHeadingReachM * s), static_cast<float>(r.y + kHeadingReachM * c), r.z};
    TAffineVector foot;
    ClosestPointOnSegment(r, ahead, p, foot);
    // A foot equal to r means p is behind or exactly abeam, so p is projected onto the stretch
    // behind; beyond 1000 m the foot stops at the stretch's end.
    const bool forward = !(foot.x == r.x && foot.y == r.y && foot.z == r.z);
    if (!forward) {
        const TAffineVector behind{static_cast<float>(r.x - kHeadingReachM * s),
                                   static_cast<float>(r.y - kHeadingReachM * c), r.z};
        ClosestPointOnSegment(r, behind, p, foot);
    }
    dz = r.z - p.z;
    const double dist = Distance3(r, foot);
    // Ahead is negative. With heading 0, r at the origin and p (2,5,0): foot (0,5), along −5,
    // across 2, side +2.
    along = static_cast<float>(forward ? -dist : dist);
    // Across the heading: the component of P - Foot along the heading's right-hand direction.
    const double across = (double(p.x) - foot.x) * c - (double(p.y) - foot.y) * s;
    const double h = DistanceXY(p, foot);
    side = static_cast<float>(across < 0 ? -h : h);
}

bool NearestVertexHeightDiff(std::span<const TAffineVector> vertices, const TAffineVector& p, double& distance,
                             double& dz) {
    // Nearness is in plan, and dz is p's height minus the vertex's, with the first of equally near
    // vertices winning; an empty span leaves both outputs untouched.
    if (vertices.empty()) return false;
    distance = kNoLineDistance;
    dz = 0;
    for (const TAffineVector& v : vertices) {
        const double d = DistanceXY(p, v);
        if (d < distance) {
            distance = d;
            dz = double(p.z) - v.z;
        }
    }
    return true;
}

bool NearestPointOnLine(std::span<const TAffineVector> nodes, const TAffineVector& p, TLinePointRelation& out) {
    const size_t n = nodes.size();
    if (n < 2) return false;
    size_t s = 0;
    double best = kNoLineDistance;
    for (size_t k = 0; k < n; ++k) {
        const double d = Distance3(p, nodes[k]);
        if (d < best) {
            best = d;
            s = k;
        }
    }
    const TAffineVector& N = nodes[s];
    auto mirror = [&](const TAffineVector& away) {
        return TAffineVector{2 * N.x - away.x, 2 * N.y - away.y, 2 * N.z - away.z};
    };
    // At an end, the missing neighbour is the other neighbour mirrored through N, which extends
    // the line straight on. The foot can then lie past the end, so the station can be negative or
    // exceed the length.
    const TAffineVector prev = s == 0 ? mirror(nodes[1]) : nodes[s - 1];
    const TAffineVector next = s == n - 1 ? mirror(nodes[s - 1]) : nodes[s + 1];
    TAffineVector foot1, foot2;
    ClosestPointOnSegment(N, prev, p, foot1);
    ClosestPointOnSegment(N, next, p, foot2);
    const double d1 = Distance3(p, foot1), d2 = Distance3(p, foot2);
    const bool useNext = d1 >= d2;
    const TAffineVector& foot = useNext ? foot2 : foot1;
    double station = 0;
    // For nodes (0,0), (10,0), (20,0) and p (12,3): N is node 1, and the foot towards next,
    // (12,0), lies 3 away against 3.6 for the foot towards prev. The station is 10 + 2 = 12.
    for (size_t i = 0; i < s; ++i) station += DistanceXY(nodes[i], nodes[i + 1]);
    station += useNext ? DistanceXY(N, foot2) : -DistanceXY(N, foot1);
    out.Foot = foot;
    out.Dz = double(p.z) - foot.z;
    out.HorizontalDistance = DistanceXY(p, foot);
    out.Station = station;
    // The angle from next to prev, taken from +X; in the example it is 200 gon.
    out.Direction = std::atan2(double(prev.y) - next.y, double(prev.x) - next.x) * kRadToGon;
    return true;
}
