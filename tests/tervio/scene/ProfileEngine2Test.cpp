/*
 * Checks the line-geometry helpers against coordinates worked out by hand. It covers the foot of a
 * point on a segment, the distance to a polyline in each spline mode, the nearest qualifying line
 * among candidates, a point's along, side and height parts for a heading, the nearest vertex in
 * plan, and the foot and station on a line run past its ends. Most tests loop over tables of rows
 * under SCOPED_TRACE, so a failing row is named in the output. The tests share no state.
 * ExpectPoint compares each axis to 1e-5, since the results come from float arithmetic.
 */
#include "ProfileEngine2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Nodes = std::vector<TAffineVector>;

void ExpectPoint(const TAffineVector& got, const TAffineVector& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5);
    EXPECT_NEAR(got.y, want.y, 1e-5);
    EXPECT_NEAR(got.z, want.z, 1e-5);
}

TEST(LineGeometry, ClosestPointOnSegment) {
    struct Row {
        const char* what;
        TAffineVector a, b, p, foot;
    };
    // The foot is found in plan and its height is read off the segment. In the "above" row, (5, 0)
    // lies halfway along (0, 0)-(10, 0), so z is halfway from 0 to 2, giving 1; the point's own z
    // of 50 plays no part. In the "side" row, (10, 0) projects onto the diagonal at t = 100 / 200
    // = 0.5, giving (5, 5). In the zero-length row, A and B share x and y, so the plan length is 0
    // and A comes back although z differs.
    const Row rows[] = {
        {"beyond B gives B", {0, 0, 0}, {10, 0, 2}, {15, 3, 0}, {10, 0, 2}},
        {"before A gives A", {0, 0, 0}, {10, 0, 2}, {-1, -3, 0}, {0, 0, 0}},
        {"above: the point below, z interpolated", {0, 0, 0}, {10, 0, 2}, {5, 0, 50}, {5, 0, 1}},
        {"side: projected in x and y", {0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {5, 5, 0}},
        {"zero length gives A", {3, 4, 5}, {3, 4, 9}, {0, 0, 0}, {3, 4, 5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TAffineVector foot;
        ClosestPointOnSegment(r.a, r.b, r.p, foot);
        ExpectPoint(foot, r.foot);
    }
}

TEST(LineGeometry, DistanceToPolylineByMode) {
    const Nodes path{{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {20, 10, 1}};
    const TAffineVector p{5, 3, 1};
    int32_t index = 77;
    // The index starts at 77, a value no call here produces, so each check tells whether a call
    // wrote the index. An empty node list returns the sentinel distance and leaves the index
    // alone.
    EXPECT_EQ(DistanceToPolyline({{}, lsmLines}, p, &index), kNoLineDistance);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(DistanceToPolyline({path, lsmCubicSpline}, p, &index), kNoLineDistance);
    EXPECT_EQ(index, 77) << "other modes leave the index";
    // With one node, the result is the plan distance to that node: (5, 3) from (0, 0), about
    // 5.831.
    EXPECT_NEAR(DistanceToPolyline({std::span(path).first(1), lsmLines}, p, &index), std::hypot(5, 3), 1e-6);
    EXPECT_EQ(index, 77) << "one node: no index";
    // The stretch along y = 0 is 3 away from (5, 3). Nodes 0 and 1 are both hypot(5, 3) away, and
    // that tie leaves index 0.
    EXPECT_NEAR(DistanceToPolyline({path, lsmLines}, p, &index), 3, 1e-6);
    EXPECT_EQ(index, 0) << "nearest node";
    // Segments mode pairs (0,1) and (2,3): the second pair is the nearer one for this point.
    EXPECT_NEAR(DistanceToPolyline({path, lsmSegments}, {15, 9, 1}, &index), 1, 1e-6);
    // The second pair runs along y = 10 from x 10 to 20, so (15, 9) is 1 away from it. The first
    // pair's nearest point is (10, 0), hypot(5, 9) away. The index reported is the pair's first
    // node, 2.
    EXPECT_EQ(index, 2);
    // A single node makes no pair in segments mode. Unlike the lines-mode case, this call writes
    // -1 to the index.
    EXPECT_EQ(DistanceToPolyline({std::span(path).first(1), lsmSegments}, p, &index), kNoLineDistance);
    EXPECT_EQ(index, -1);
}

// With nodes at z 0, the point can be 300 above or 40 below and still gets the plan distance of 2.
// With nodes at z 1, the point (5, 0, 4) sits straight above the line, and the distance of 3 shows
// that height then counts.
TEST(LineGeometry, NodesWithoutHeightAreMeasuredHorizontally) {
    const Nodes flat{{0, 0, 0}, {10, 0, 0}};
    EXPECT_NEAR(DistanceToPolyline({flat, lsmLines}, {5, 2, 300}, nullptr), 2, 1e-6);
    EXPECT_NEAR(DistanceToPolyline({flat, lsmSegments}, {5, 2, -40}, nullptr), 2, 1e-6);
    const Nodes high{{0, 0, 1}, {10, 0, 1}};
    EXPECT_NEAR(DistanceToPolyline({high, lsmLines}, {5, 0, 4}, nullptr), 3, 1e-6);
}

TEST(LineGeometry, DistanceToPolylineFindsTheNearStretchOfAHairpin) {
    // The tool is nearest to the last node, but the first stretch passes closer.
    const Nodes hairpin{{0, 0, 5}, {100, 0, 5}, {100, 3, 5}, {2, 3, 5}};
    // The first stretch is 1.5 below (1.2, 1.5). The returning stretch ends at (2, 3), about 1.7
    // away, so the distance comes from the first stretch. The index still names node 3, which at
    // 1.7 is nearer than node 0 at about 1.92.
    int32_t index = -1;
    EXPECT_NEAR(DistanceToPolyline({hairpin, lsmLines}, {1.2f, 1.5f, 5}, &index), 1.5, 1e-6);
    EXPECT_EQ(index, 3);
}

// Each candidate carries its nodes and mode, two flags and a number. In these rows, only
// candidates with both flags true and the number 4 passed to PickNearestLine are compared. The
// winner's nodes and mode are written into the caller's TLineCopy. From p, nearLine is 1 away and
// farLine 5; each copy of closest, at 0.5, has a false flag or the number 5.
TEST(LineGeometry, PickNearestLineAmongSiblings) {
    const Nodes nearLine{{0, 1, 1}, {10, 1, 1}, {20, 1, 1}};
    const Nodes farLine{{0, 5, 1}, {10, 5, 1}};
    const Nodes segments{{0, -9, 1}, {10, -9, 1}, {0, 2, 1}, {10, 2, 1}, {0, 40, 1}, {10, 40, 1}};
    const Nodes closest{{0, 0.5f, 1}, {10, 0.5f, 1}};
    // Reversed holds nearLine's points in the opposite order, so both are equally near, and the
    // earlier candidate must keep the pick.
    const Nodes reversed(nearLine.rbegin(), nearLine.rend());
    const TAffineVector p{5, 0, 1};
    struct Row {
        const char* what;
        std::vector<TLineCandidate> candidates;
        bool found;
        Nodes nodes;
        TLineSplineMode mode;
    };
    // The segments candidate pairs its nodes at y -9, 2 and 40. The middle pair is 2 from p,
    // nearer than farLine's 5, and only its two nodes are copied.
    const Row rows[] = {
        {"nearest polyline copied whole",
         {{{farLine, lsmLines}, true, true, 4}, {{nearLine, lsmLines}, true, true, 4}}, true, nearLine, lsmLines},
        {"hidden, other tags and other objects do not count",
         {{{closest, lsmLines}, true, false, 4}, {{closest, lsmLines}, true, true, 5},
          {{closest, lsmLines}, false, true, 4}, {{farLine, lsmLines}, true, true, 4}},
         true, farLine, lsmLines},
        {"equally near: the first wins",
         {{{nearLine, lsmLines}, true, true, 4}, {{reversed, lsmLines}, true, true, 4}},
         true, nearLine, lsmLines},
        {"segments line gives its nearest segment",
         {{{farLine, lsmLines}, true, true, 4}, {{segments, lsmSegments}, true, true, 4}}, true,
         Nodes{{0, 2, 1}, {10, 2, 1}}, lsmSegments},
        {"none qualifies", {{{nearLine, lsmLines}, true, false, 4}}, false, Nodes{{7, 7, 7}}, lsmCubicSpline},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The line starts as one node (7, 7, 7) in cubic-spline mode, so the "none qualifies" row
        // shows that a failed pick writes nothing.
        TLineCopy line{{{7, 7, 7}}, lsmCubicSpline};
        EXPECT_EQ(PickNearestLine(line, 4, r.candidates, p), r.found);
        EXPECT_EQ(line.Mode, r.mode);
        ASSERT_EQ(line.Nodes.size(), r.nodes.size());
        for (size_t i = 0; i < r.nodes.size(); ++i) ExpectPoint(line.Nodes[i], r.nodes[i]);
    }
}

// The rows fix the conventions. The heading is in radians from north toward east, so pi/2 faces
// east. Along is negative ahead of R and positive behind, side is positive to the right, and dz is
// R's height minus P's. In the first row, (3, 4, -1) is 4 ahead and 3 right of a northward
// heading: along -4, side 3, dz 0 - (-1) = 1.
TEST(LineGeometry, PointRelativeToHeading) {
    struct Row {
        TAffineVector r, p;
        double headingRad;
        float along, side, dz;
    };
    const Row rows[] = {
        {{0, 0, 0}, {3, 4, -1}, 0, -4, 3, 1},                  // ahead and right of a northward heading
        {{0, 0, 0}, {-3, -4, 0}, 0, 4, -3, 0},                 // behind and left
        {{0, 0, 0}, {4, -3, 2}, M_PI / 2, -4, 3, -2},          // heading east: south is right
        {{0, 0, 0}, {-2, 3, 0}, M_PI / 2, 2, -3, 0},           // behind and left (north)
        {{100, 200, 10}, {100, 205, 10}, M_PI, 5, 0, 0},       // heading south, point north: behind
        {{0, 0, 0}, {5, 0, 0}, 0, 0, 5, 0},                    // level with R: along 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headingRad);
        // The outputs start at 99, so any output the call fails to write shows up as a failure.
        float along = 99, side = 99, dz = 99;
        PointRelativeToHeading(row.r, row.p, row.headingRad, along, side, dz);
        EXPECT_NEAR(along, row.along, 1e-3);
        EXPECT_NEAR(side, row.side, 1e-3);
        EXPECT_NEAR(dz, row.dz, 1e-6);
    }
}

TEST(LineGeometry, NearestVertexHeightDiff) {
    double distance = 1, dz = 1;
    EXPECT_FALSE(NearestVertexHeightDiff({}, {0, 0, 0}, distance, dz));
    const Nodes v{{10, 0, 3}, {0, 4, 50}, {0, 4, -50}, {3, 0, 100}};
    // The plan distances from (0, 0) are 10, 4, 4 and 3, so (3, 0, 100) is picked. The (0, 4) pair
    // at +50 and -50 shows that height takes no part in the choice. The dz is the point's z minus
    // the vertex's: 2 - 100 = -98.
    ASSERT_TRUE(NearestVertexHeightDiff(v, {0, 0, 2}, distance, dz));
    EXPECT_NEAR(distance, 3, 1e-9) << "nearest in plan, whatever the height";
    EXPECT_NEAR(dz, -98, 1e-9);
}

TEST(LineGeometry, NearestPointOnLineRunsPastTheEndsOnMirroredNeighbours) {
    const Nodes line{{0, 0, 0}, {0, 10, 1}};
    TLinePointRelation r;
    // The line rises 1 over 10 m. Continued 2 m past (0, 10), the foot is at z 1.2 and the station
    // is 12. Dz is 5 - 1.2 = 3.8, and the horizontal distance is 0 because the point lies on the
    // extension in plan.
    ASSERT_TRUE(NearestPointOnLine(line, {0, 12, 5}, r));
    ExpectPoint(r.Foot, {0, 12, 1.2f});
    EXPECT_NEAR(r.Station, 12, 1e-5);
    EXPECT_NEAR(r.Dz, 3.8, 1e-5);
    EXPECT_NEAR(r.HorizontalDistance, 0, 1e-6);
    EXPECT_NEAR(r.Direction, -100, 1e-9) << "scene angle of the vector from next back to previous";

    // Before the start, the same slope runs backwards: 3 m before (0, 0) the foot is at z -0.3,
    // the station is -3, and the horizontal distance is the point's x offset of 1.
    ASSERT_TRUE(NearestPointOnLine(line, {1, -3, 0}, r));   // before the first node
    ExpectPoint(r.Foot, {0, -3, -0.3f});
    EXPECT_NEAR(r.Station, -3, 1e-5);
    EXPECT_NEAR(r.HorizontalDistance, 1, 1e-6);
    EXPECT_NEAR(r.Direction, -100, 1e-9);

    // A single node gives no direction to extend, and the call reports failure.
    EXPECT_FALSE(NearestPointOnLine(std::span(line).first(1), {0, 0, 0}, r));
}

TEST(LineGeometry, NearestPointOnLineTieTakesTheFollowingSegment) {
    // The point is equally far from both segments at the apex.
    const Nodes apex{{0, 0, 0}, {10, 10, 0}, {20, 0, 0}};
    TLinePointRelation r;
    // (10, 5) is 5 / sqrt 2, about 3.54, from both y = x and x + y = 20. On the following segment,
    // the foot is (10, 10) moved 2.5 along (1, -1), which is (12.5, 7.5). The station is the first
    // segment's length, sqrt 200, plus sqrt 12.5 from the apex.
    ASSERT_TRUE(NearestPointOnLine(apex, {10, 5, 0}, r));
    ExpectPoint(r.Foot, {12.5f, 7.5f, 0});
    EXPECT_NEAR(r.Station, std::sqrt(200.0) + std::sqrt(12.5), 1e-5);
    EXPECT_NEAR(r.Direction, 200, 1e-9) << "from the following node (20, 0) back to (0, 0): west";

    // (9, 6) is about 2.12 from y = x but 3.54 from x + y = 20. So the foot lands before the apex
    // and the station is short of sqrt 200.
    ASSERT_TRUE(NearestPointOnLine(apex, {9, 6, 0}, r));   // nearer the first segment
    EXPECT_LT(r.Foot.x, 10);
    EXPECT_LT(r.Station, std::sqrt(200.0));
}

}  // namespace
