/*
 * Checks the fast drawing objects against fixed numbers: the two line classes' defaults and how
 * many vertices each hands to OpenGL per mode, when FTGLLines2 moves its revision, which earlier
 * points TGLPPoints::IsApart compares, tile corners and colours, the zoom measure of an orthogonal
 * map camera, and the disk's slices. Every test builds its own objects, so no state passes between
 * them.
 */
#include "FastTGLDisk.h"
#include "FastTGLLines.h"

#include <gtest/gtest.h>

#include <cmath>

using scene::Vec3;

// A new line starts at the start station -9999, not zero, and neither line class draws its
// children.
TEST(SceneFastLines, NewLineHasNoStationAndHidesItsChildren) {
    FTGLLines line;
    EXPECT_EQ(line.StartStation, -9999.0);
    EXPECT_FALSE(line.renderChildren());
    EXPECT_FALSE(FTGLLines2().renderChildren());
}

TEST(SceneFastLines, VerticesHandedToOpenGl) {
    struct Row {
        bool segments;
        int count;
        size_t drawn;
    } rows[] = {{false, 0, 0}, {false, 1, 0}, {false, 3, 3}, {true, 1, 0}, {true, 4, 4}, {true, 5, 4}};
    for (const Row& r : rows) {
        FTGLLines a;
        FTGLLines2 b;
        // Each class takes the mode through its own field, and both must give the same count for
        // every row.
        a.splineMode = r.segments ? scene::SplineMode::Segments : scene::SplineMode::Lines;
        b.LineMode = r.segments ? FTGLLines2::kSegmentsMode : 0;
        for (int i = 0; i < r.count; ++i) {
            a.addNode({static_cast<float>(i), 0, 0});
            b.Points.push_back({static_cast<float>(i), 0, 0});
        }
        EXPECT_EQ(a.DrawVertices().size(), r.drawn) << r.count << (r.segments ? " segments" : " strip");
        EXPECT_EQ(b.DrawVertices().size(), r.drawn) << r.count << (r.segments ? " segments" : " strip");
    }
}

TEST(SceneFastLines, Lines2InvalidatesOnlyOnRealChangesAndCopiesPoints) {
    FTGLLines2 l;
    EXPECT_EQ(l.LineWidth, 1);
    EXPECT_GE(l.Points.capacity(), 256u);
    // Setting a mode or aspect to the value it already has leaves the revision, so only the first
    // switch to segments and the switch to ticks count, giving r0 + 2.
    const auto r0 = l.revision();
    l.SetLineMode(0);
    l.SetNodesAspect(0);
    EXPECT_EQ(l.revision(), r0);
    l.SetLineMode(FTGLLines2::kSegmentsMode);
    EXPECT_EQ(l.revision(), r0 + 1);
    l.SetLineMode(FTGLLines2::kSegmentsMode);
    l.SetNodesAspect(FTGLLines2::kTickMarker);
    EXPECT_EQ(l.revision(), r0 + 2);

    std::vector<Vec3> src{{1, 2, 3}, {4, 5, 6}};
    l.SetPoints(src);
    // Changing src after SetPoints must not reach Points, so SetPoints keeps its own copy.
    src[0] = {9, 9, 9};
    EXPECT_EQ(l.Points[0], (Vec3{1, 2, 3}));
    EXPECT_EQ(l.revision(), r0 + 3);

    scene::LinesNode line;
    line.addNode({7, 0, 0});
    // AssignNodes replaces the points with the line's node positions, and it and SetColor each add
    // one revision, giving r0 + 5.
    l.AssignNodes(line);
    ASSERT_EQ(l.Points.size(), 1u);
    EXPECT_EQ(l.Points[0], (Vec3{7, 0, 0}));
    l.SetColor({0, 0, 1, 0.25f});
    EXPECT_EQ(l.Color.a, 0.25f);
    EXPECT_EQ(l.revision(), r0 + 5);
}

TEST(SceneFastPoints, IsApartLooksAtTheNewest2000Only) {
    TGLPPoints cloud;
    // 2500 tiles 10 apart along X; the newest 2000 are indices 500 to 2499, and the last probe
    // lies 1 from point 2499.
    for (int i = 0; i < 2500; ++i) cloud.AddTile({static_cast<float>(i) * 10, 0, 0}, 1);
    EXPECT_TRUE(cloud.IsApart({0, 0, 0}, 5));        // point 0 is among the ignored first 500
    EXPECT_TRUE(cloud.IsApart({4990, 0, 0}, 5));     // point 499, still ignored
    EXPECT_FALSE(cloud.IsApart({5000, 0, 0}, 5));    // point 500 is compared
    EXPECT_FALSE(cloud.IsApart({24990, 1, 0}, 5));

    TGLPPoints small;
    small.AddTile({0, 0, 0}, 1);
    // The nearest tile to the probes is (3,4,0), 5 and 4.99 below them; an empty cloud is apart
    // from any point.
    small.AddTile({3, 4, 0}, 1);
    EXPECT_TRUE(small.IsApart({3, 4, 5}, 5));        // exactly MinDistance away counts as apart
    EXPECT_FALSE(small.IsApart({3, 4, 4.99f}, 5));
    EXPECT_TRUE(TGLPPoints().IsApart({0, 0, 0}, 100));
}

TEST(SceneFastPoints, TilesCornersAndColours) {
    TGLPPoints cloud;
    EXPECT_TRUE(cloud.directDraw);
    EXPECT_EQ(cloud.FarPointSize, 20);
    EXPECT_EQ(cloud.NearPointSize, 40);
    EXPECT_FLOAT_EQ(cloud.ZoomThreshold, 2.65f);
    // Without any colour, tiles still get a defined one.
    EXPECT_EQ(cloud.TileColor(0), TGLPPoints::kDefaultColor);

    // A tile of size 2 at (10,20,3) puts its corners 1 off the centre in X and Y at the tile's own
    // height, going round from +X+Y through -X+Y, -X-Y and +X-Y.
    cloud.AddTile({10, 20, 3}, 2);
    ASSERT_EQ(cloud.Corners.size(), 4u);
    const Vec3 expected[] = {{11, 21, 3}, {9, 21, 3}, {9, 19, 3}, {11, 19, 3}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cloud.Corners[static_cast<size_t>(i)], expected[i]) << i;

    // Each tile is drawn in its own colour; a tile without an entry takes the first.
    cloud.Colors = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    // Tile indices count from the first AddTile, so tile 1 takes entry 1 and tile 2, beyond the
    // two entries, takes entry 0.
    cloud.AddTile({0, 0, 0}, 1);
    cloud.AddTile({5, 0, 0}, 1);
    EXPECT_EQ(cloud.TileColor(1), (scene::Color{0, 0, 1, 1}));
    EXPECT_EQ(cloud.TileColor(2), (scene::Color{0, 1, 0, 1}));

    cloud.Clear();
    EXPECT_TRUE(cloud.Points.empty() && cloud.Corners.empty() && cloud.Colors.empty());
}

TEST(SceneFastPoints, ZoomMeasureGrowsAsTheMapZoomsOut) {
    scene::CameraNode map;
    map.style = scene::CameraStyle::Orthogonal;
    // 400 px high: half-height in metres is 200 / (5 * focal); the measure is 2 atan(half-height).
    map.focalLength = 20;   // half-height 2 m
    // 2 atan 2 is about 2.21, below the 2.65 ZoomThreshold.
    const float near = TGLPPoints::ZoomMeasure(map.projectionMatrix(400, 400));
    EXPECT_NEAR(near, 2 * std::atan(2.0f), 1e-5);
    EXPECT_LT(near, 2.65f);
    // 200 / (5 * 5) = 8, and 2 atan 8 is about 2.89, above the threshold.
    map.focalLength = 5;    // half-height 8 m
    EXPECT_GT(TGLPPoints::ZoomMeasure(map.projectionMatrix(400, 400)), 2.65f);
}

TEST(SceneFastDisk, SixSlices) {
    FTGLDisk d;
    EXPECT_EQ(d.slices, 6);
    scene::Geometry g;
    // Six slices give 18 entries, three for each slice.
    d.buildGeometry(g);
    EXPECT_EQ(g.triangles.size(), 18u);
}
