// Line geometry in scene coordinates (x east, y north, z up; metres, single precision): a point
// measured against design lines; and the profile engine, which cuts the design surface round the
// tool on a worker thread. A line node whose z is exactly 0 counts as lying at the query
// point's height in the polyline distance, so lines drawn without heights are measured
// horizontally.
#pragma once
#include "Event.h"
#include "FastTGLLines.h"
#include "GuiPost.h"
#include "terrainorigin.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

// How a line's nodes are joined: lsmLines is a polyline, lsmSegments pairs nodes (0,1), (2,3), ...
enum TLineSplineMode { lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve, lsmSegments, lsmLoop };

// A line's geometry as the helpers read it; the nodes belong to the caller.
struct TLineView {
    std::span<const TAffineVector> Nodes;
    TLineSplineMode Mode = lsmLines;
};

// What the helpers measure when a line cannot be measured.
inline constexpr double kNoLineDistance = 99999.0;

// Foot = A + t (B - A), t from the x/y projection clamped to 0..1; z is interpolated. A segment
// without horizontal length gives A.
void ClosestPointOnSegment(const TAffineVector& a, const TAffineVector& b, const TAffineVector& p, TAffineVector& foot);

// Three-dimensional distance from P to the line; kNoLineDistance when it cannot be measured
// (no node, or a mode other than polyline and segments). Every segment is examined, so a closer
// stretch elsewhere on a winding line is never missed.
// `index`: segments mode: the first node of the nearest segment (-1 when none); polyline with
// two nodes or more: the nearest node; otherwise left as it was.
double DistanceToPolyline(const TLineView& line, const TAffineVector& p, int32_t* index = nullptr);

// One line among the siblings of the line the operator picked.
struct TLineCandidate {
    TLineView Line;
    bool IsLine = true;   // false for other kinds of scene objects, which are skipped
    bool Visible = true;
    int32_t Tag = 0;
};

// A line the caller owns and the helper may rewrite.
struct TLineCopy {
    std::vector<TAffineVector> Nodes;
    TLineSplineMode Mode = lsmLines;
};

// Among the visible candidate lines carrying `tag`, the one nearest to P (strictly nearer wins)
// is copied into `line`: a polyline whole, a segments line as its nearest segment only, any
// other mode not at all. False when no candidate qualifies.
bool PickNearestLine(TLineCopy& line, int32_t tag, std::span<const TLineCandidate> candidates, const TAffineVector& p);

// P against a reference point R and a heading (radians, from north towards east): Along is
// negative ahead of R and positive behind it, Side positive to the right of the heading, and
// Dz = R.z - P.z.
void PointRelativeToHeading(const TAffineVector& r, const TAffineVector& p, double headingRad, float& along,
                            float& side, float& dz);

// The vertex nearest to P horizontally: its horizontal distance and Dz = P.z - vertex z. False
// for an empty list.
bool NearestVertexHeightDiff(std::span<const TAffineVector> vertices, const TAffineVector& p, double& distance,
                             double& dz);

struct TLinePointRelation {
    double Dz = 0;                    // P.z - foot z
    double HorizontalDistance = 0;    // from P to the foot
    double Station = 0;               // horizontal length along the line from its first node to
                                      // the foot; the caller adds the line's start station
    double Direction = 0;             // gon in (-200, 200]: scene angle of the vector from the node
                                      // after the foot back to the node before it (not a design-
                                      // file direction)
    TAffineVector Foot;
};

// Relates P to the nearest node of the line and the segment before or after it that holds the
// nearer foot point. At either end the missing neighbour is the end node mirrored, so the foot
// may run past the end by up to one segment length. False with fewer than two nodes.
bool NearestPointOnLine(std::span<const TAffineVector> nodes, const TAffineVector& p, TLinePointRelation& out);

// ---- The profile engine ----------------------------------------------------------------------
// Cuts the design surface round the tool with three vertical planes on a worker thread and
// hands the three segment lists to profile lines on the GUI thread.
class TQuadFreeform;

// Cuts the triangles (three vertices each) with the vertical plane through `position` that
// holds the horizontal direction `directionRad` (from north, scene y, towards east, scene x),
// and appends the crossings to `result` as vertex pairs. Collinear pieces that extend a segment
// already in the list lengthen it instead of being added. `radius` (m, > 0) only spans the
// three points the plane is built from.
void CutTrianglesWithPlane(std::span<const TAffineVector> triangles, const TAffineVector& position,
                           double directionRad, double radius, std::vector<TAffineVector>& result);

class TProfileEngine {
public:
    // Signed distance (m) below which a triangle vertex counts as lying in the plane.
    static constexpr double kOnPlaneM = 0.01;
    // Vertices that start the candidate list's capacity.
    static constexpr size_t kCandidateCapacity = 10000;
    // The worker's wait is bounded; it only wakes to wait again.
    static constexpr int64_t kIdleWaitMs = 1000;

    // Starts the worker. The three targets receive the cuts of planes 1, 2 and 3 on the GUI
    // thread through `post`; they must outlive the engine.
    TProfileEngine(uint32_t MaxNodes, double Radius, FTGLLines2* Target1, FTGLLines2* Target2, FTGLLines2* Target3,
                   TPostToGui post);
    // Stops and joins the worker before the lists go; a hand-over still queued then does nothing.
    ~TProfileEngine();
    TProfileEngine(const TProfileEngine&) = delete;
    TProfileEngine& operator=(const TProfileEngine&) = delete;

    // GUI thread. Asks for a cut round Position (scene) on the surface with the plane directions
    // DirectionA, DirectionA + 100 and DirectionC (gon). False, with nothing changed, while a cut
    // is pending, when the radius is not positive, or when no triangle lies near the position.
    bool Request(const TAffineVector& Position, TQuadFreeform* Surface, double DirectionA, double DirectionC);
    bool IsIdle() const { return Shared->Idle.load(std::memory_order_acquire); }
    void Stop() { StopEvent.set(); }

    double Radius() const { return RadiusM; }

private:
    // What a queued hand-over may still reach after the engine is gone.
    struct TShared {
        std::atomic<bool> Idle{true};
        bool Alive = true;   // GUI thread only
        std::array<FTGLLines2*, 3> Targets{};
    };

    void Execute();
    void Cut();

    uint32_t MaxNodes;
    double RadiusM;
    TPostToGui Post;
    std::shared_ptr<TShared> Shared;
    // Owned by the worker from a successful Request until the hand-over has run.
    std::vector<TAffineVector> Candidates;
    TAffineVector Position{99999, 99999, 99999};
    std::array<double, 3> Directions{};
    std::array<std::vector<TAffineVector>, 3> Results;
    platform::Event WorkEvent{false, false};
    platform::Event StopEvent{true, false};
    std::thread Worker;
};
