// Side lines of a road design: world points of each cross-section point along a straight, the
// slope-to-terrain extension, the loading window, and the grey colour.
#include "SideLines.h"

#include <gtest/gtest.h>

namespace {

TTVVRecord section(double station) {
    TTVVRecord r;
    r.CentreIndex = 3, r.PointCount = 5, r.Station = station;
    r.Points[0] = {9997, 150, kNoHeight};   // slope to terrain, 150 %
    r.Points[1] = {3.5, -2, -0.07};
    r.Points[2] = {0, 0, 100};
    r.Points[3] = {3.5, -2, -0.07};
    r.Points[4] = {9997, 50, kNoHeight};
    return r;
}

struct SideLines : ::testing::Test {
    TTerrain terrain;
    TListTVV sections;
    TListPos samples;
    TSideLineSettings settings;
    void SetUp() override {
        terrain.FormCreate();
        sections.Append(section(0));
        sections.Append(section(40));
        settings.MapDistM = 1000;
        settings.AnpakkeSlopeM = 20;
    }
    // Northwards from the origin, height 100, stations 0..20; then back south at Y = 5 up to 40.
    void uShape() {
        for (int k = 0; k <= 80; ++k) {
            TPosRecord p;
            p.Station = k * 0.5;
            p.X = k <= 40 ? p.Station : 40 - p.Station;
            p.Y = k <= 40 ? 0 : 5;
            p.Direction = k <= 40 ? 0 : 200;
            p.Height = 100;
            samples.Append(p);
        }
    }
    TWorldXYZ node(int line, size_t i) const {
        const auto& pos = terrain.LineObjects[static_cast<size_t>(line)]->nodes.at(i).position;
        return terrain.Origin.LocalToWorld(TAffineVector{pos.x, pos.y, pos.z});
    }
};

}  // namespace

TEST_F(SideLines, PointsAndSlopeExtensionsAlongAStraight) {
    uShape();
    AddSideLinesToModel(terrain, samples, sections, settings, 7);
    // Sample 20 (station 10, X 10) is the 20th drawn: station 0 lies at the first section and draws nothing.
    struct Case {
        int line;
        double y, z;
    } cases[] = {
        {1, -3.5 - 40.0 / 3, 100 - 0.07 + 20},   // slope 150 %: (-20, 30) scaled to (-13.33, 20) from point 2
        {2, -3.5, 100 - 0.07},
        {4, 3.5, 100 - 0.07},
        {5, 3.5 + 20, 100 - 0.07 + 10},          // slope 50 %: (20, 10) from point 4
    };
    for (const Case& c : cases) {
        ASSERT_NE(terrain.LineObjects[static_cast<size_t>(c.line)], nullptr) << c.line;
        const TWorldXYZ w = node(c.line, 19);
        EXPECT_NEAR(w.X, 10, 1e-3) << c.line;
        EXPECT_NEAR(w.Y, c.y, 1e-3) << c.line;
        EXPECT_NEAR(w.Z, c.z, 1e-3) << c.line;
        EXPECT_EQ(terrain.LineObjects[static_cast<size_t>(c.line)]->tag, 7);
        EXPECT_FLOAT_EQ(terrain.LineObjects[static_cast<size_t>(c.line)]->lineColor.r, 0.5f);
    }
    EXPECT_EQ(terrain.LineObjects[3], nullptr) << "the centre point has no side line";
    EXPECT_EQ(terrain.LineObjects[1]->nodes.size(), 80u) << "stations 0.5 .. 40: the first section's own station draws nothing";
}

TEST_F(SideLines, StopsAtTheFirstSampleThatLeavesTheWindow) {
    uShape();
    settings.MapDistM = 12;
    AddSideLinesToModel(terrain, samples, sections, settings, 7);
    ASSERT_NE(terrain.LineObjects[2], nullptr);
    // Stations 0.5 .. 12.5: the sample leaving the window is drawn, the way back is not.
    EXPECT_EQ(terrain.LineObjects[2]->nodes.size(), 25u);
}

TEST_F(SideLines, NothingWithoutSections) {
    uShape();
    sections = TListTVV();
    terrain.AddLinePoint(4, {0, 0, 0}, 1, 0);
    EXPECT_EQ(AddSideLinesToModel(terrain, samples, sections, settings, 7), 0);
    EXPECT_EQ(terrain.LineObjects[4], nullptr) << "the old side lines are removed";
}
