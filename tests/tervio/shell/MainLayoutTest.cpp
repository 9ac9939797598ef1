#include "MainLayout.h"

#include <gtest/gtest.h>

namespace {

const TPanelPlacement* find(const std::vector<TPanelPlacement>& v, const std::string& name) {
    for (const auto& p : v)
        if (p.Name == name) return &p;
    return nullptr;
}

TEST(MainLayout, ExtraButtonsStackBelow580Pixels) {
    EXPECT_TRUE(ExtraButtonsStacked(579));
    EXPECT_FALSE(ExtraButtonsStacked(580));
}

TEST(MainLayout, TwoProfileViewersShareTheWidth) {
    const auto two = LayoutProfileViewers(800, 600, 1, 4, 150);
    EXPECT_TRUE(two.FirstVisible && two.SecondVisible && two.SplitterVisible);
    EXPECT_EQ(two.First.Width, 398);
    EXPECT_EQ(two.Second.Left, 399);
    EXPECT_EQ(two.Splitter, (TLayoutRect{0, 448, 800, 152}));
    EXPECT_EQ(two.MarkerY, 120);
    const auto one = LayoutProfileViewers(800, 600, 1, 1, 150);
    EXPECT_TRUE(one.FirstVisible);
    EXPECT_FALSE(one.SecondVisible);
    EXPECT_EQ(one.First.Width, 796);
    EXPECT_EQ(one.PitchMarkerX, 408);
    const auto none = LayoutProfileViewers(800, 600, 0, 4, 150);
    EXPECT_FALSE(none.FirstVisible || none.SecondVisible || none.SplitterVisible);
}

TEST(MainLayout, TabRowsWidthsAndFonts) {
    TTabLayoutInput in;
    in.Width = 800;
    in.SatCountText = "12";
    auto t0 = LayoutTab(in);
    ASSERT_EQ(t0.size(), 3u);
    EXPECT_EQ(t0[0].Rect, (TLayoutRect{0, 35, 362, 62}));
    EXPECT_EQ(t0[1].Rect.Left, 362);
    EXPECT_EQ(t0[2].Rect, (TLayoutRect{724, 35, 75, 62}));
    EXPECT_EQ(t0[2].FontSize, 28);
    in.SatCountText = "12/14";
    EXPECT_EQ(LayoutTab(in)[2].FontSize, 16);

    in.Tab = TabPoint;
    auto t1 = LayoutTab(in);
    ASSERT_EQ(t1.size(), 4u);
    for (const auto& p : t1) EXPECT_EQ(p.Rect.Width, 200) << p.Name;
    EXPECT_EQ(t1[3].Name, "PanelHeading");

    in.Tab = TabLine;
    const std::pair<double, int> stations[] = {{999.9, 24}, {1000.5, 16}, {10000.5, 11}};
    for (auto [s, font] : stations) {
        in.StationM = s;
        EXPECT_EQ(find(LayoutTab(in), "PanelSline")->FontSize, font) << s;
    }
    EXPECT_EQ(find(LayoutTab(in), "PanelGPSLine")->Rect.Width, 75);

    in.Tab = TabDtmLine;
    const std::pair<int, int> gpsFonts[] = {{3, 18}, {12, 14}, {2, 22}};
    for (auto [type, font] : gpsFonts) {
        in.GpsType = type;
        EXPECT_EQ(LayoutTab(in)[0].FontSize, font);
    }
}

TEST(MainLayout, LogButtons) {
    TTabLayoutInput in;
    in.Tab = TabLog;
    in.Width = 640;
    in.LogButtonCount = 2;
    in.LogButtonHints = {"1", "1", "0", ""};
    const auto b = LayoutTab(in);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Rect, (TLayoutRect{3, 40, 250, 50}));
    EXPECT_EQ(b[1].Rect, (TLayoutRect{256, 40, 265, 50}));

    in.LogButtonCount = 0;
    const auto p = LayoutTab(in);
    EXPECT_EQ(find(p, "ButtonSavePosition")->Rect.Width, 146);
    EXPECT_EQ(find(p, "ButtonSavePosManual")->Rect.Left, 156);
    EXPECT_EQ(find(p, "LabelBucketZ")->Rect.Top, 67);
}

TEST(MainLayout, BucketEdgeWraps) {
    EXPECT_EQ(NextBucketEdge(1, 1), -1);
    EXPECT_EQ(NextBucketEdge(-1, 0), 1);
    EXPECT_EQ(NextBucketEdge(0, 1), 1);
    EXPECT_EQ(NextBucketEdge(0, 0), -1);
}

TEST(MainLayout, ValueButtonsKeepTheirFirstCaptionAsPattern) {
    TBitBtnValue b;
    EXPECT_EQ(b.SetNewValue(12.4, "Offset %1.0f mm"), "Offset 12 mm");
    EXPECT_EQ(b.SetNewValue(-3, "Offset 12 mm"), "Offset -3 mm") << "the pattern stays";
    EXPECT_EQ(FormatValuePattern("L%d %1.0f mm 100%%", {2, 35}), "L2 35 mm 100%");
    EXPECT_EQ(FormatValuePattern("%d and %d", {1}), "1 and %d");
}

}  // namespace
