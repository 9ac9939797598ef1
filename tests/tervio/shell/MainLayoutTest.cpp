// The main window's layout as the operator sees it on the cab screens: over a table of window sizes
// the panels of each tab keep their order, stay inside the tab, do not overlap, share the width
// evenly, and change only as the rules say when the window is narrower or wider.
#include "MainLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// Cab screens and windows the program is run in, narrowest first; 579/580 sit on each side of the
// width where the extra buttons stack.
const int kWindowWidths[] = {320, 400, 579, 580, 640, 800, 1024, 1280, 1920};
const int kTabHeights[] = {kTabControlHeight, 160};

int right(const TLayoutRect& r) { return r.Left + r.Width; }
int bottom(const TLayoutRect& r) { return r.Top + r.Height; }

bool overlap(const TLayoutRect& a, const TLayoutRect& b) {
    return a.Left < right(b) && b.Left < right(a) && a.Top < bottom(b) && b.Top < bottom(a);
}

std::vector<std::string> names(const std::vector<TPanelPlacement>& v) {
    std::vector<std::string> out;
    for (const auto& p : v) out.push_back(p.Name);
    return out;
}

const TPanelPlacement* find(const std::vector<TPanelPlacement>& v, const std::string& name) {
    for (const auto& p : v)
        if (p.Name == name) return &p;
    return nullptr;
}

// Every placement has a size, lies inside the tab's client area and overlaps no other.
void expectInsideAndApart(const std::vector<TPanelPlacement>& v, int width, int height) {
    for (size_t i = 0; i < v.size(); ++i) {
        const TLayoutRect& r = v[i].Rect;
        SCOPED_TRACE(v[i].Name);
        EXPECT_GT(r.Width, 0);
        EXPECT_GT(r.Height, 0);
        EXPECT_GE(r.Left, 0);
        EXPECT_GE(r.Top, 0);
        EXPECT_LE(right(r), width);
        EXPECT_LE(bottom(r), height);
        for (size_t j = i + 1; j < v.size(); ++j) EXPECT_FALSE(overlap(r, v[j].Rect)) << "overlaps " << v[j].Name;
    }
}

// The guidance rows: one row of panels, left to right in this order; the satellite panel (when the
// tab has one) keeps its width and the others share the rest evenly.
struct RowTab {
    TMainTab tab;
    std::vector<std::string> order;
    const char* fixedWidth;  // nullptr: every panel shares
};

const RowTab kRowTabs[] = {
    {TabTerrain, {"PaneldZTerrain", "PanelHeading", "PanelSatCount"}, "PanelSatCount"},
    {TabPoint, {"PaneldZ2", "PaneldL", "PaneldS", "PanelHeading"}, nullptr},
    {TabLine, {"PaneldZline", "PanelSline", "PanelPLine", "PanelGPSLine"}, "PanelGPSLine"},
    {TabGps, {"PaneldZTerrain", "PanelS", "PanelP", "PanelSatCount"}, "PanelSatCount"},
    {TabDtmLine, {"PanelGPS"}, nullptr},
};

TEST(MainLayout, GuidanceRowsKeepOrderStayInsideAndShareTheWidthAtEverySize) {
    for (const RowTab& t : kRowTabs) {
        SCOPED_TRACE(kMainTabCaptions[t.tab]);
        std::map<int, int> fixedWidthAt;  // window height -> width of the fixed panel at the narrowest window
        std::map<int, int> sharedWidthBefore;
        for (int height : kTabHeights) {
            for (int width : kWindowWidths) {
                SCOPED_TRACE("window " + std::to_string(width) + "x" + std::to_string(height));
                TTabLayoutInput in;
                in.Tab = t.tab;
                in.Width = width;
                in.Height = height;
                in.SatCountText = "12";
                const auto row = LayoutTab(in);
                ASSERT_EQ(names(row), t.order);
                expectInsideAndApart(row, width, height);

                std::vector<int> shared;
                for (size_t i = 0; i < row.size(); ++i) {
                    const TLayoutRect& r = row[i].Rect;
                    // One row: the same top and height, each panel right of the one before.
                    EXPECT_EQ(r.Top, row[0].Rect.Top) << row[i].Name;
                    EXPECT_EQ(r.Height, row[0].Rect.Height) << row[i].Name;
                    if (i > 0) {
                        EXPECT_GE(r.Left, right(row[i - 1].Rect)) << row[i].Name;
                    }
                    if (t.fixedWidth && row[i].Name == t.fixedWidth)
                        fixedWidthAt.try_emplace(height, r.Width);
                    else
                        shared.push_back(r.Width);
                }
                // The row starts at the left edge and leaves less than a pixel per shared panel
                // (rounding) at the right.
                EXPECT_EQ(row.front().Rect.Left, 0);
                EXPECT_LT(width - right(row.back().Rect), static_cast<int>(shared.size()));
                for (int w : shared) EXPECT_EQ(w, shared.front()) << "shared panels are equally wide";
                if (t.fixedWidth) {
                    EXPECT_EQ(find(row, t.fixedWidth)->Rect.Width, fixedWidthAt[height])
                        << "the satellite panel keeps its width";
                    EXPECT_GT(shared.front(), find(row, t.fixedWidth)->Rect.Width)
                        << "the guidance values get the room";
                }
                // A wider window widens the shared panels and nothing else.
                if (auto before = sharedWidthBefore.find(height); before != sharedWidthBefore.end()) {
                    EXPECT_GE(shared.front(), before->second);
                }
                sharedWidthBefore[height] = shared.front();
            }
        }
    }
}

TEST(MainLayout, SatelliteCountFontShrinksForLongTexts) {
    const std::pair<const char*, int> rows[] = {{"", 28}, {"8", 28}, {"12", 28}, {"9/9", 28},
                                                {"12/1", 16}, {"12/14", 16}, {"no fix", 16}};
    for (TMainTab tab : {TabTerrain, TabGps}) {
        for (auto [text, font] : rows) {
            SCOPED_TRACE(std::string(kMainTabCaptions[tab]) + " \"" + text + "\"");
            TTabLayoutInput in;
            in.Tab = tab;
            in.Width = 800;
            in.SatCountText = text;
            EXPECT_EQ(find(LayoutTab(in), "PanelSatCount")->FontSize, font);
        }
    }
}

TEST(MainLayout, StationFontShrinksAsTheStationGrowsLonger) {
    const std::pair<double, int> rows[] = {{0, 24},         {999.9, 24},    {1000, 24},   {1000.5, 16},
                                           {-1500, 16},     {10000, 16},    {10000.5, 11}, {-25000, 11}};
    for (int width : kWindowWidths) {
        for (auto [station, font] : rows) {
            SCOPED_TRACE("window " + std::to_string(width) + ", station " + std::to_string(station));
            TTabLayoutInput in;
            in.Tab = TabLine;
            in.Width = width;
            in.StationM = station;
            const auto row = LayoutTab(in);
            EXPECT_EQ(find(row, "PanelPLine")->FontSize, font);
            // Only the station panel follows the station; the side-distance panel beside it does not.
            EXPECT_EQ(find(row, "PanelSline")->FontSize, 24);
            EXPECT_EQ(find(row, "PaneldZline")->FontSize, 24);
            EXPECT_EQ(find(row, "PanelGPSLine")->FontSize, 24);
        }
    }
}

TEST(MainLayout, ReceiverPanelFontFollowsTheReceiverType) {
    const std::pair<int, int> rows[] = {{3, 18}, {12, 14}, {2, 22}, {4, 22}, {14, 22}};
    for (auto [type, font] : rows) {
        SCOPED_TRACE("receiver type " + std::to_string(type));
        TTabLayoutInput in;
        in.Tab = TabDtmLine;
        in.Width = 800;
        in.GpsType = type;
        EXPECT_EQ(LayoutTab(in)[0].FontSize, font);
    }
}

TEST(MainLayout, LogButtonsShowTheHintedOnesInOrderInsideTheTab) {
    struct Row {
        std::array<std::string, 4> hints;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {{"1", "1", "0", ""}, {"ButtonSavePos1", "ButtonSavePos2"}},
        {{"1", "1", "1", "1"}, {"ButtonSavePos1", "ButtonSavePos2", "ButtonSavePos3", "ButtonSavePos4"}},
        {{"0", "1", "", ""}, {"ButtonSavePos2"}},
        {{"1", "", "1", ""}, {"ButtonSavePos1", "ButtonSavePos3"}},
        {{"", "", "", "1"}, {"ButtonSavePos4"}},
    };
    for (const Row& r : rows) {
        for (int width : kWindowWidths) {
            SCOPED_TRACE("window " + std::to_string(width) + ", buttons " + std::to_string(r.shown.size()));
            TTabLayoutInput in;
            in.Tab = TabLog;
            in.Width = width;
            in.LogButtonCount = static_cast<int>(r.shown.size());
            in.LogButtonHints = r.hints;
            const auto b = LayoutTab(in);
            ASSERT_EQ(names(b), r.shown);
            expectInsideAndApart(b, width, in.Height);
            for (size_t i = 1; i < b.size(); ++i) {
                EXPECT_EQ(b[i].Rect.Top, b[0].Rect.Top);
                EXPECT_EQ(b[i].Rect.Left, right(b[i - 1].Rect) + 3) << "a narrow gap between buttons";
            }
        }
    }
}

TEST(MainLayout, LogTabWithoutButtonsShowsSaveButtonsAndTheBucketCoordinates) {
    for (int height : kTabHeights) {
        for (int width : kWindowWidths) {
            SCOPED_TRACE("window " + std::to_string(width) + "x" + std::to_string(height));
            TTabLayoutInput in;
            in.Tab = TabLog;
            in.Width = width;
            in.Height = height;
            in.LogButtonCount = 0;
            in.LogButtonHints = {"1", "1", "1", "1"};  // ignored without a count
            const auto p = LayoutTab(in);
            ASSERT_EQ(names(p), (std::vector<std::string>{"ButtonSavePosition", "ButtonSavePosManual", "BBValCode",
                                                          "LabelBucketX", "LabelBucketY", "LabelBucketZ"}));
            expectInsideAndApart(p, width, height);
            // Three equal buttons side by side, the coordinates in a column right of them, X over Y
            // over Z, each line below the one before.
            for (size_t i = 1; i < 3; ++i) {
                EXPECT_EQ(p[i].Rect.Width, p[0].Rect.Width);
                EXPECT_EQ(p[i].Rect.Top, p[0].Rect.Top);
                EXPECT_GT(p[i].Rect.Left, right(p[i - 1].Rect));
            }
            for (size_t i = 3; i < 6; ++i) {
                EXPECT_GE(p[i].Rect.Left, right(p[2].Rect)) << p[i].Name;
                EXPECT_EQ(right(p[i].Rect), width) << p[i].Name << " reaches the right edge";
                if (i > 3) {
                    EXPECT_EQ(p[i].Rect.Top, bottom(p[i - 1].Rect)) << p[i].Name;
                }
            }
            EXPECT_EQ(p[3].Rect.Top, p[0].Rect.Top) << "the coordinates start level with the buttons";
        }
    }
}

TEST(MainLayout, ExtraButtonsStackOnlyBelow580Pixels) {
    for (int width : kWindowWidths) EXPECT_EQ(ExtraButtonsStacked(width), width < 580) << width;
    EXPECT_TRUE(ExtraButtonsStacked(579));
    EXPECT_FALSE(ExtraButtonsStacked(580));
}

TEST(MainLayout, ProfileViewersSitAtTheBottomInsideTheWindow) {
    const int kViewerHeights[] = {100, 150, 300};
    for (int width : kWindowWidths) {
        for (int viewerHeight : kViewerHeights) {
            const int clientBottom = 600;
            SCOPED_TRACE("window " + std::to_string(width) + ", viewer " + std::to_string(viewerHeight));

            const auto none = LayoutProfileViewers(width, clientBottom, 0, 4, viewerHeight);
            EXPECT_FALSE(none.FirstVisible || none.SecondVisible || none.SplitterVisible);

            // One viewer: across the window, its pitch marker just right of its middle.
            const auto one = LayoutProfileViewers(width, clientBottom, 1, 1, viewerHeight);
            EXPECT_TRUE(one.FirstVisible);
            EXPECT_FALSE(one.SecondVisible || one.SplitterVisible);
            EXPECT_EQ(one.First.Left, 0);
            EXPECT_EQ(bottom(one.First), clientBottom);
            EXPECT_EQ(one.First.Height, viewerHeight);
            EXPECT_LE(right(one.First), width);
            EXPECT_GE(right(one.First), width - 4);
            EXPECT_GT(one.PitchMarkerX, one.First.Width / 2);
            EXPECT_LT(one.PitchMarkerX, right(one.First));
            EXPECT_GE(one.MarkerY, 0);
            EXPECT_LT(one.MarkerY, viewerHeight);

            // Two viewers: side by side, equally wide, apart, the splitter above and around both;
            // the pitch marker moves to the left edge of the first.
            const auto two = LayoutProfileViewers(width, clientBottom, 1, 4, viewerHeight);
            EXPECT_TRUE(two.FirstVisible && two.SecondVisible && two.SplitterVisible);
            EXPECT_EQ(two.First.Width, two.Second.Width);
            EXPECT_EQ(two.First.Left, 0);
            EXPECT_GE(two.Second.Left, right(two.First));
            EXPECT_FALSE(overlap(two.First, two.Second));
            EXPECT_LE(right(two.Second), width);
            for (const TLayoutRect& v : {two.First, two.Second}) {
                EXPECT_EQ(bottom(v), clientBottom);
                EXPECT_EQ(v.Height, viewerHeight);
            }
            EXPECT_EQ(two.Splitter.Left, 0);
            EXPECT_EQ(two.Splitter.Width, width);
            EXPECT_LT(two.Splitter.Top, two.First.Top);
            EXPECT_EQ(bottom(two.Splitter), clientBottom);
            EXPECT_LT(two.PitchMarkerX, two.First.Width / 2);
            EXPECT_EQ(two.MarkerY, one.MarkerY) << "the marker height does not depend on the split";
        }
    }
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

namespace {

// Clicks on the profile viewer: the kinds they go through.
TEST(NextDualViewType, CyclesByFileKindAndDirection) {
    struct Row {
        const char* what;
        int fileKind;
        bool directionFromLine, survey;
        int start;
        std::vector<int> after;  // kinds after each click
    };
    const Row rows[] = {
        {"no file rule, no line direction", 0, false, false, 1, {3, 4, 1, 3}},
        {"from 2 the next is 3", 0, false, false, 2, {3, 4, 1}},
        {"a .LIN file keeps 2", 2, false, false, 4, {2, 2, 2, 2, 2}},
        {"a road keeps 2", 8, true, false, 1, {2, 2}},
        {"a terrain model guided by a line", 9, true, false, 1, {2, 3, 4, 1}},
        {"survey system", 0, false, true, 3, {2, 2, 2}},
        {"a stored 0 (the loader lowers 1)", 0, false, false, 0, {1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int t = r.start;
        std::vector<int> seen;
        for (size_t i = 0; i < r.after.size(); ++i) seen.push_back(t = NextDualViewType(t, r.fileKind, r.directionFromLine, r.survey));
        EXPECT_EQ(seen, r.after);
    }
}

}  // namespace
