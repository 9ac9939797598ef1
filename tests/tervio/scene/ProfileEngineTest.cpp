/*
 * Tests the profile cut at two levels. CutTrianglesWithPlane intersects a flat triangle list with
 * a vertical plane through a position at a heading, and joins pieces whose ends meet.
 * TProfileEngine cuts a surface for three planes on a worker and hands the segments to three line
 * objects. Those results arrive only through a job posted to GuiQueue, so each engine test waits
 * for that job and runs it before reading the lines. A request is accepted only while the engine
 * is idle and when there is something to cut.
 */
#include "ProfileEngine2.h"
#include "QuadGLFreeForm.h"
#include "../support/GuiQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using Verts = std::vector<TAffineVector>;


// Bounds each wait for the worker's job, so a stuck worker fails the test instead of hanging it.
constexpr auto kWaitLimit = std::chrono::seconds(10);

void ExpectVerts(const Verts& got, const Verts& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-4) << what << " vertex " << i;
    }
}

// A 10 m flat square at z 0, split along its diagonal (0,0)-(10,10).
const Verts kSquare = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}, {10, 10, 0}, {0, 10, 0}};

TEST(ProfileCut, PlaneCrossingsAndMerges) {
    struct Row {
        const char* what;
        Verts triangles;
        TAffineVector position;
        double directionGon;
        Verts want;
    };
    // Headings are in gon and become radians at the call, where 200 gon is pi. In the first row,
    // the plane x = 2 meets edge (0,0)-(10,0) at (2, 0) and edge (10,0)-(0,10) at (2, 8); the edge
    // along x = 0 is missed. At 100 gon, the plane through (5, 4) is y = 4, giving (6, 4) and then
    // (0, 4).
    const Row rows[] = {
        {"north plane crosses two edges, in edge order", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {2, 5, 0}, 0,
         {{2, 0, 0}, {2, 8, 0}}},
        {"east plane (100 gon) cuts at constant y", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {5, 4, 0}, 100,
         {{6, 4, 0}, {0, 4, 0}}},
        {"heights are interpolated along the edges", {{0, 0, 0}, {10, 0, 10}, {0, 10, 0}}, {5, 1, 0}, 0,
         {{5, 0, 5}, {5, 5, 5}}},
        {"a plane through one vertex only gives a zero-length segment",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {0, 5, 0}, 0, {{0, 0, 0}, {0, 0, 0}}},
        {"an edge in the plane is found through its neighbours", {{0, 0, 0}, {0, 10, 0}, {5, 0, 0}}, {0, 3, 0}, 0,
         {{0, 10, 0}, {0, 0, 0}}},
        {"two vertices within 1 cm of the plane make the segment",
         {{0.005f, 0, 0}, {0.005f, 10, 0}, {10, 0, 0}}, {0, 0, 0}, 0, {{0.005f, 0, 0}, {0.005f, 10, 0}}},
        {"a single vertex within 1 cm is not enough", {{0.005f, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {0, 0, 0}, 0, {}},
        {"a triangle the plane misses adds nothing", {{3, 0, 0}, {4, 0, 0}, {4, 1, 0}}, {0, 0, 0}, 0, {}},
        {"diagonal square, north plane: the two halves join", kSquare, {5, 5, 0}, 0, {{5, 0, 0}, {5, 10, 0}}},
        {"diagonal square, east plane: the two halves join", kSquare, {5, 5, 0}, 100, {{10, 5, 0}, {0, 5, 0}}},
        // 0.125 m is 12.5 cm, which rounds to even (12) and so meets the 0.12 m end.
        {"centimetre match rounds halves to even",
         {{0, 0, 0}, {4, 0, 0}, {4, 0.24f, 0}, {0, 0.125f, 0}, {4, 0.125f, 0}, {4, 1.875f, 0}}, {2, 0, 0}, 0,
         {{2, 0, 0}, {2, 1, 0}}},
        {"a touching piece that turns a corner is kept apart",
         {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 0.5f, 0}, {4, 0.5f, 0}, {4, 2, 3}}, {2, 0, 0}, 0,
         {{2, 0, 0}, {2, 0.5f, 0}, {2, 0.5f, 0}, {2, 1.25f, 1.5f}}},
        {"a piece whose second point meets a segment's start extends it backwards",
         {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, -2, 0}, {4, -2, 0}, {0, 2, 0}}, {2, 0, 0}, 0,
         {{2, -2, 0}, {2, 1, 0}}},
        {"a piece inside an existing segment does not shorten it",
         {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 0.5f, 0}, {4, 0.5f, 0}, {4, 1, 0}}, {2, 0, 0}, 0,
         {{2, 0, 0}, {2, 1, 0}, {2, 0.5f, 0}, {2, 0.75f, 0}}},
    };
    // In the corner row, the second piece runs from (2, 0.5, 0) to (2, 1.25, 1.5), rising where
    // the first stayed level, so the two remain separate. In the backwards row, the piece (2,
    // -2)-(2, 0) ends where (2, 0)-(2, 1) starts, and they become (2, -2)-(2, 1). In the inside
    // row, (2, 0.5)-(2, 0.75) stays beside the longer segment.
    for (const Row& r : rows) {
        Verts got;
        CutTrianglesWithPlane(r.triangles, r.position, r.directionGon * M_PI / 200.0, 10.0, got);
        ExpectVerts(got, r.want, r.what);
    }
}

// Copies a line's scene points into TAffineVector form so ExpectVerts can compare them.
Verts PointsOf(const FTGLLines2& line) {
    Verts out;
    for (const scene::Vec3& p : line.Points) out.push_back({p.x, p.y, p.z});
    return out;
}

class ProfileEngineTest : public ::testing::Test {
protected:
    // Every test gets the two-triangle kSquare surface indexed in a quadtree. Requests near (5, 5)
    // therefore find triangles, and one at (500, 500) finds none.
    ProfileEngineTest() {
        surface.meshObjects.push_back({});
        for (const TAffineVector& v : kSquare) surface.meshObjects[0].vertices.push_back({v.x, v.y, v.z});
        surface.structureChanged();
        surface.BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
    }
    // True only when a job arrived within kWaitLimit and running the queue ran at least one job.
    bool WaitAndRun() {
        if (!gui.WaitForJob(kWaitLimit)) return false;
        return gui.RunAll() > 0;
    }

    GuiQueue gui;   // declared first: it outlives the engine's worker
    TQuadFreeform surface;
    FTGLLines2 plane1, plane2, plane3;
};

TEST_F(ProfileEngineTest, CutIsHandedToTheThreeLinesOnTheGuiThread) {
    TProfileEngine engine(100, 20, &plane1, &plane2, &plane3, gui.Poster());
    ASSERT_TRUE(engine.IsIdle());
    // A = 300 gon cuts at constant y; A + 100 wraps to 0 gon (north); C = 0 gon.
    ASSERT_TRUE(engine.Request({5, 5, 0}, &surface, 300, 0));
    EXPECT_FALSE(engine.IsIdle());
    // A second request while the first is pending is refused and does not move the cut.
    EXPECT_FALSE(engine.Request({2, 2, 0}, &surface, 100, 100));
    // Plane 1 is the line y = 5 listed from (10, 5) to (0, 5). Planes 2 and 3 both run north-south
    // on x = 5. In each plane, the pieces of the two triangles join into one segment.
    ASSERT_TRUE(WaitAndRun());
    EXPECT_TRUE(engine.IsIdle());
    ExpectVerts(PointsOf(plane1), {{10, 5, 0}, {0, 5, 0}}, "plane 1");
    ExpectVerts(PointsOf(plane2), {{5, 0, 0}, {5, 10, 0}}, "plane 2");
    ExpectVerts(PointsOf(plane3), {{5, 0, 0}, {5, 10, 0}}, "plane 3");
    for (const FTGLLines2* l : {&plane1, &plane2, &plane3}) EXPECT_EQ(l->LineMode, FTGLLines2::kSegmentsMode);

    // Idle again, so the next request is taken.
    ASSERT_TRUE(engine.Request({2, 2, 0}, &surface, 0, 100));
    ASSERT_TRUE(WaitAndRun());
    ExpectVerts(PointsOf(plane1), {{2, 0, 0}, {2, 10, 0}}, "plane 1 after the second request");
}

TEST_F(ProfileEngineTest, RequestsWithoutWorkAreRefusedAndStayIdle) {
    TProfileEngine engine(100, 20, &plane1, &plane2, &plane3, gui.Poster());
    // No triangle lies near (500, 500), and a null surface has nothing to cut. Both refusals post
    // no job, which the zero-wait check and the untouched plane 1 confirm.
    EXPECT_FALSE(engine.Request({500, 500, 0}, &surface, 0, 0)) << "no triangle near";
    EXPECT_FALSE(engine.Request({5, 5, 0}, nullptr, 0, 0)) << "no surface";
    EXPECT_TRUE(engine.IsIdle());
    TProfileEngine flat(100, 0, &plane1, &plane2, &plane3, gui.Poster());
    EXPECT_FALSE(flat.Request({5, 5, 0}, &surface, 0, 0)) << "zero radius";
    EXPECT_TRUE(flat.IsIdle());
    EXPECT_FALSE(gui.WaitForJob(std::chrono::milliseconds(0)));
    EXPECT_TRUE(plane1.Points.empty());
}

// The engine is destroyed right after a request. Running the queue afterwards leaves all three
// lines empty and out of segments mode, so a hand-over that outlives the engine writes nothing.
TEST_F(ProfileEngineTest, DestroyJoinsTheWorkerAndAQueuedHandOverDoesNothing) {
    {
        TProfileEngine engine(100, 20, &plane1, &plane2, &plane3, gui.Poster());
        ASSERT_TRUE(engine.Request({5, 5, 0}, &surface, 0, 0));
        // Destroyed with the cut pending or done but not handed over.
    }
    gui.RunAll();
    for (const FTGLLines2* l : {&plane1, &plane2, &plane3}) {
        EXPECT_TRUE(l->Points.empty());
        EXPECT_NE(l->LineMode, FTGLLines2::kSegmentsMode);
    }
}

}  // namespace
