/*
 * Provides the geometry behind line and profile queries: closest points found in plan, distances
 * to polylines, a point's position relative to a heading, and station and offset along a line.
 * TProfileEngine cuts a surface's triangles near a position with three vertical planes. Request
 * gathers the candidate triangles and plane directions on the calling thread while the engine is
 * idle. The worker's Cut then intersects them, and a step posted to the GUI thread writes the
 * three segment lists into the target lines before setting Idle again. The Idle flag is the
 * handover of the request data between the two threads.
 */
#include "ProfileEngine2.h"
#include "QuadGLFreeForm.h"

#include <cmath>

namespace {

// Radians to gon, 400 gon to the circle.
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
    return node.z == 0 ? TAffineVector{node.x, node.y, p.z} : node;
}

// The foot is found in plan with its height interpolated along the segment, and the result is the
// 3D distance from p to that foot.
double SegmentDistance(const TAffineVector& a, const TAffineVector& b, const TAffineVector& p) {
    TAffineVector foot;
    ClosestPointOnSegment(AtQueryHeight(a, p), AtQueryHeight(b, p), p, foot);
    return Distance3(p, foot);
}

}  // namespace

// t comes from the horizontal projection alone and is clamped to the segment, with the height
// interpolated at that t. Example: a=(0,0,0), b=(10,0,10) and p=(4,3,0) give t=0.4 and foot
// (4,0,4). A segment with no horizontal length yields a, even when its end heights differ.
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

// Segments mode takes node pairs 0-1, 2-3 and so on; *index gets the first node of the nearest
// pair, or -1 with kNoLineDistance when there is no pair. Lines mode takes the nearest node, then
// every segment, and *index gets the nearest node, not the nearest segment; it is left untouched
// for a one-node line. Any other mode, or no nodes, returns kNoLineDistance and leaves *index
// alone.
double DistanceToPolyline(const TLineView& line, const TAffineVector& p, int32_t* index) {
    const auto& nodes = line.Nodes;
    const size_t n = nodes.size();
    double best = kNoLineDistance;
    if (line.Mode == lsmSegments) {
        int32_t bestIndex = -1;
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
    // A candidate must be nearer than this to be picked at all; on ties the earlier candidate is
    // kept.
    constexpr double kNoCandidate = 999999.0;
    double best = kNoCandidate;
    const TLineCandidate* nearest = nullptr;
    int32_t nearestIndex = -1;
    for (const TLineCandidate& c : candidates) {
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
    // A polyline is copied whole; for segments only the nearest pair is copied, found from the
    // index DistanceToPolyline returned.
    const auto& nodes = nearest->Line.Nodes;
    if (nearest->Line.Mode == lsmLines) {
        line.Mode = lsmLines;
        line.Nodes.assign(nodes.begin(), nodes.end());
    } else if (nearest->Line.Mode == lsmSegments && nearestIndex >= 0) {
        line.Mode = lsmSegments;
        line.Nodes = {nodes[nearestIndex], nodes[nearestIndex + 1]};
    }
    return true;
}

// The heading runs from +y towards +x, with direction (sin, cos). p is projected onto a 1000 m
// segment ahead of r; when the foot stays at r, p lies beside or behind, and the segment behind is
// used. along is negative ahead and positive behind, side is positive right of the heading, and dz
// is r's height minus p's. Example: r at origin, heading 0 and p=(3,4,0) give foot (0,4,0), along
// -4 and side 3.
void PointRelativeToHeading(const TAffineVector& r, const TAffineVector& p, double headingRad, float& along,
                            float& side, float& dz) {
    const double s = std::sin(headingRad), c = std::cos(headingRad);
    const TAffineVector ahead{static_cast<float>(r.x + kHeadingReachM * s), static_cast<float>(r.y + kHeadingReachM * c), r.z};
    TAffineVector foot;
    ClosestPointOnSegment(r, ahead, p, foot);
    const bool forward = !(foot.x == r.x && foot.y == r.y && foot.z == r.z);
    if (!forward) {
        const TAffineVector behind{static_cast<float>(r.x - kHeadingReachM * s),
                                   static_cast<float>(r.y - kHeadingReachM * c), r.z};
        ClosestPointOnSegment(r, behind, p, foot);
    }
    dz = r.z - p.z;
    const double dist = Distance3(r, foot);
    along = static_cast<float>(forward ? -dist : dist);
    // Across the heading: the component of P - Foot along the heading's right-hand direction.
    const double across = (double(p.x) - foot.x) * c - (double(p.y) - foot.y) * s;
    const double h = DistanceXY(p, foot);
    side = static_cast<float>(across < 0 ? -h : h);
}

// The nearest vertex is chosen in plan and dz is p's height above it. On ties the first vertex
// wins; with no vertices the outputs keep their values.
bool NearestVertexHeightDiff(std::span<const TAffineVector> vertices, const TAffineVector& p, double& distance,
                             double& dz) {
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

// The nearest node is chosen in 3D, both adjacent segments are tried, and the nearer foot is kept,
// ties going to the next segment. At an end the missing neighbour is the other one mirrored
// through the node, so a point before the start gets a foot on the extension and a negative
// station. Station is the plan length up to the node, plus or minus the plan distance to the foot.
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
    const TAffineVector prev = s == 0 ? mirror(nodes[1]) : nodes[s - 1];
    const TAffineVector next = s == n - 1 ? mirror(nodes[s - 1]) : nodes[s + 1];
    TAffineVector foot1, foot2;
    ClosestPointOnSegment(N, prev, p, foot1);
    ClosestPointOnSegment(N, next, p, foot2);
    const double d1 = Distance3(p, foot1), d2 = Distance3(p, foot2);
    const bool useNext = d1 >= d2;
    const TAffineVector& foot = useNext ? foot2 : foot1;
    double station = 0;
    for (size_t i = 0; i < s; ++i) station += DistanceXY(nodes[i], nodes[i + 1]);
    station += useNext ? DistanceXY(N, foot2) : -DistanceXY(N, foot1);
    out.Foot = foot;
    out.Dz = double(p.z) - foot.z;
    out.HorizontalDistance = DistanceXY(p, foot);
    out.Station = station;
    // Direction is the plan angle from +x of the vector from next to prev, in gon within (-200,
    // 200]. Example: nodes (0,0,0), (10,0,0), (20,0,0) and p=(12,3,0) give node 1, foot (12,0,0),
    // station 12 and direction 200.
    out.Direction = std::atan2(double(prev.y) - next.y, double(prev.x) - next.x) * kRadToGon;
    return true;
}

// ---- The profile engine ----------------------------------------------------------------------

namespace {

// Double-precision helpers for the plane cut; Unit leaves a zero vector as it is, which the cut
// uses to spot a degenerate plane.
struct TVec3d {
    double x = 0, y = 0, z = 0;
};
TVec3d D(const TAffineVector& a) { return {a.x, a.y, a.z}; }
TVec3d Sub(TVec3d a, TVec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(TVec3d a, TVec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVec3d Cross(TVec3d a, TVec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(TVec3d a) { return std::sqrt(Dot(a, a)); }
TVec3d Unit(TVec3d a) {
    const double l = Len(a);
    return l > 0 ? TVec3d{a.x / l, a.y / l, a.z / l} : a;
}

// Two points are one when they agree to the centimetre; halves round to even (nearbyint under
// the default rounding mode, not std::round, which rounds them away from zero).
bool SameCm(const TAffineVector& a, const TAffineVector& b) {
    const auto cm = [](float v) { return std::nearbyint(double(v) * 100.0); };
    return cm(a.x) == cm(b.x) && cm(a.y) == cm(b.y) && cm(a.z) == cm(b.z);
}

// Vertex k == `match`: when the partner->k segment and the new segment other->match run the same
// line and `other` reaches further from the partner, vertex k moves out to `other`.
bool TryExtend(std::vector<TAffineVector>& list, size_t k, const TAffineVector& match, const TAffineVector& other) {
    // Segments are stored as consecutive pairs, so an even index's partner is the next entry and
    // an odd index's is the previous; a missing partner can only be an even k closing an odd-sized
    // list.
    const size_t partner = (k % 2 == 0) ? k + 1 : k - 1;
    if (partner >= list.size()) return false;
    const TVec3d p = D(list[partner]);
    const TVec3d oldDir = Unit(Sub(D(list[k]), p));
    const TVec3d newDir = Unit(Sub(D(match), D(other)));
    // An absolute cosine above 0.9999 means the directions agree within about 0.8 degrees, either
    // way round.
    if (std::abs(Dot(oldDir, newDir)) <= 0.9999) return false;
    // Only a lengthening moves the vertex; an equal or shorter reach leaves the segment as it is.
    if (Len(Sub(D(other), p)) <= Len(Sub(D(list[k]), p))) return false;
    list[k] = other;
    return true;
}

}  // namespace

// The plane is vertical through position along the heading (sin, cos); its normal works out to
// (cos, -sin, 0) and radius only scales the three points, so the reach of the cut comes from the
// triangles passed in. Triangles are read as consecutive triples, and any remainder is ignored.
// Each piece is merged into a collinear segment it touches to the centimetre, or appended as a new
// pair.
void CutTrianglesWithPlane(std::span<const TAffineVector> triangles, const TAffineVector& position,
                           double directionRad, double radius, std::vector<TAffineVector>& result) {
    const double s = std::sin(directionRad), c = std::cos(directionRad), r = radius;
    const TVec3d pos = D(position);
    const TVec3d p1{pos.x - s * r, pos.y - c * r, pos.z + r};
    const TVec3d p2{pos.x - s * r, pos.y - c * r, pos.z - r};
    const TVec3d p3{pos.x + s * r, pos.y + c * r, pos.z - r};
    const TVec3d n = Unit(Cross(Sub(p2, p1), Sub(p3, p1)));
    // A zero radius collapses the three points into one and gives a zero normal, so no cut is
    // made.
    if (Len(n) == 0) return;

    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const TAffineVector* v = &triangles[i];
        TAffineVector found[2];
        int count = 0;
        // Edges are tried in both directions and the first two crossings are kept. t runs from E
        // at 0 to S at 1 with both ends included, so a crossing exactly at a vertex can be found
        // twice.
        static constexpr int kEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {2, 1}, {0, 2}};
        for (const auto& edge : kEdges) {
            if (count == 2) break;
            const TVec3d S = D(v[edge[0]]), E = D(v[edge[1]]);
            const double denom = Dot(n, Sub(S, E));
            if (denom == 0) continue;   // parallel to the plane
            const double t = Dot(n, Sub(pos, E)) / denom;
            if (t < 0 || t > 1) continue;
            found[count++] = {float(E.x * (1 - t) + S.x * t), float(E.y * (1 - t) + S.y * t),
                              float(E.z * (1 - t) + S.z * t)};
        }
        // Vertices within kOnPlaneM of the plane fill any slot the crossings left, so a triangle
        // touching the plane at a vertex or along an edge still yields a piece.
        for (int k = 0; k < 3 && count < 2; ++k)
            if (std::abs(Dot(n, Sub(D(v[k]), pos))) < TProfileEngine::kOnPlaneM) found[count++] = v[k];
        // With fewer than two points the triangle misses the plane.
        if (count < 2) continue;

        const TAffineVector a = found[0], b = found[1];
        bool merged = false;
        // Only segments present before this triangle are compared, and every match is tried, so
        // one piece can lengthen several segments.
        const size_t before = result.size();   // the list as it was before this triangle
        for (size_t k = 0; k < before; ++k) {
            if (SameCm(a, result[k])) merged = TryExtend(result, k, a, b) || merged;
            else if (SameCm(b, result[k])) merged = TryExtend(result, k, b, a) || merged;
        }
        if (!merged) {
            result.push_back(a);
            result.push_back(b);
        }
    }
}

// Candidates and each result list are reserved up front, and the thread starts last, once every
// member it uses is set.
TProfileEngine::TProfileEngine(uint32_t maxNodes, double radius, FTGLLines2* target1, FTGLLines2* target2,
                               FTGLLines2* target3, TPostToGui post)
    : MaxNodes(maxNodes), RadiusM(radius), Post(std::move(post)), Shared(std::make_shared<TShared>()) {
    Shared->Targets = {target1, target2, target3};
    Candidates.reserve(kCandidateCapacity);
    for (auto& r : Results) r.reserve(MaxNodes);
    Worker = std::thread([this] { Execute(); });
}

// Clearing Alive first makes a cut still queued for the GUI return without touching the targets.
TProfileEngine::~TProfileEngine() {
    Shared->Alive = false;
    Stop();
    if (Worker.joinable()) Worker.join();
}

bool TProfileEngine::Request(const TAffineVector& position, TQuadFreeform* surface, double directionA,
                             double directionC) {
    // A request is refused while a cut runs or its result is still queued, since the request data
    // are shared with the worker.
    if (!IsIdle()) return false;
    // A zero radius gives no plane to cut with (its normal would be zero).
    if (!(RadiusM > 0) || !surface) return false;
    const TQuadtree* tree = surface->Quadtree();
    if (!tree) return false;
    const float r = float(RadiusM);
    Candidates.clear();
    // Candidates are the triangles in the axis-aligned cube of half side RadiusM around position.
    tree->TrianglesInBox(Candidates, {position.x - r, position.y - r, position.z - r},
                         {position.x + r, position.y + r, position.z + r});
    if (Candidates.empty()) return false;
    Position = position;
    constexpr double kGonToRad = M_PI / 200.0;
    // The second plane runs across the first at A plus 100 gon, wrapped into [0, 400). fmod keeps
    // the sign, so A=-150 gives -50 and then 350, and A=350 gives 50. C is used as given.
    const double across = std::fmod(directionA + 100.0, 400.0);
    Directions = {directionA * kGonToRad, (across < 0 ? across + 400.0 : across) * kGonToRad, directionC * kGonToRad};
    // The worker may read the request once it sees Idle cleared and the event set.
    Shared->Idle.store(false, std::memory_order_release);
    WorkEvent.set();
    return true;
}

void TProfileEngine::Execute() {
    platform::Event* events[] = {&WorkEvent, &StopEvent};   // work first when both are set
    for (;;) {
        // -1 is the idle timeout; any event other than the work event ends the thread.
        const int which = platform::waitAny(events, kIdleWaitMs);
        if (which == -1) continue;
        if (which != 0) return;
        if (Shared->Idle.load(std::memory_order_acquire)) continue;   // nothing was handed over
        Cut();
    }
}

// Results are reused from cut to cut, so they are copied into lists the posted step owns, and the
// next cut cannot change what the GUI applies.
void TProfileEngine::Cut() {
    for (size_t p = 0; p < 3; ++p) {
        Results[p].clear();
        CutTrianglesWithPlane(Candidates, Position, Directions[p], RadiusM, Results[p]);
    }
    if (!Post) {   // nobody to hand the cut to
        Shared->Idle.store(true, std::memory_order_release);
        return;
    }
    std::array<std::vector<scene::Vec3>, 3> lists;
    for (size_t p = 0; p < 3; ++p) {
        lists[p].reserve(Results[p].size());
        for (const TAffineVector& v : Results[p]) lists[p].push_back({v.x, v.y, v.z});
    }
    Post([shared = Shared, lists = std::move(lists)] {
        if (!shared->Alive) return;   // the engine is gone; its targets may be too
        for (size_t p = 0; p < 3; ++p) {
            if (FTGLLines2* target = shared->Targets[p]) {
                target->SetPoints(lists[p]);
                target->SetLineMode(FTGLLines2::kSegmentsMode);
            }
        }
        // Idle is set only after the targets hold the new lines, so no new cut starts before the
        // last one is shown.
        shared->Idle.store(true, std::memory_order_release);
    });
}
