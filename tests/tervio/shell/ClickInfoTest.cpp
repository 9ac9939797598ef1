/*
 * Tests how the objects hit by one click become what the shell shows: a file label for the design
 * lines and surfaces hit, a pop-up for the first point marker, and a flag when a head-up text ends
 * the click. The helpers line, surface, marker and hud each build one pick of a kind for the rows.
 * The geometry tests pair the nodes two by two, find the pair whose segment passes nearest the
 * view ray from p to q, and find the point on that ray.
 */
#include "ClickInfo.h"

#include <gtest/gtest.h>

namespace {

TClickPick line(std::vector<std::string> files) {
    TClickPick p;
    p.Kind = TClickPickKind::DesignLine;
    p.FileNames = std::move(files);
    return p;
}

TClickPick surface(std::vector<std::string> files) {
    TClickPick p;
    p.Kind = TClickPickKind::DesignSurface;
    p.FileNames = std::move(files);
    return p;
}

TClickPick marker(int index, int tag, std::string code, std::vector<std::string> files = {}) {
    TClickPick p;
    p.Kind = TClickPickKind::PointMarker;
    p.MarkerIndex = index;
    p.Tag = tag;
    p.Code = std::move(code);
    p.X = 6543210.123;
    p.Y = 123456.789;
    p.Z = 12.3449;
    p.FileNames = std::move(files);
    return p;
}

TClickPick hud() {
    TClickPick p;
    p.Kind = TClickPickKind::HudText;
    return p;
}

// One counted pick gives "Selected:", the base name after the last / or \, and a kind found from
// the extension, compared with case. Without a kind the label ends in one space. Two picks give
// "Valda:" and each name followed by a space. Markers, hidden picks and Missing picks are not
// counted, and a DXF layer shows its Name alone.
TEST(ClickInfo, FileLabelNamesWhatWasHit) {
    TClickPick hidden = line({"C:\\PROJ\\HIDDEN.LIN"});
    hidden.Visible = false;
    TClickPick layer;
    layer.Kind = TClickPickKind::DxfLayerMesh;
    layer.Name = "KERB";
    TClickPick missing;
    missing.Kind = TClickPickKind::Missing;
    struct Row {
        const char* what;
        std::vector<TClickPick> picks;
        std::string label;
    };
    const Row rows[] = {
        {"nothing", {}, "No selected line"},
        {"a road line: two blanks before the kind", {line({"C:\\PROJ\\ROAD.VL1"})}, "Selected:ROAD.VL1  Anpakke line"},
        {"a folder with slashes", {surface({"/home/op/Road/site/Ground.DXF"})}, "Selected:Ground.DXF  GEO/3DWin terrainmodel"},
        // The extensions are compared case and all, as the kinds are written.
        {"a lower-case road extension gets no kind", {line({"C:\\PROJ\\ROAD.vl1"})}, "Selected:ROAD.vl1 "},
        {"a lower-case GT file", {surface({"C:\\PROJ\\pts.gt"})}, "Selected:pts.gt  GT point file"},
        {"a lower-case XYZ file", {surface({"/P/site.xyz"})}, "Selected:site.xyz  GT point file"},
        {"an upper-cased GT file gets no kind", {surface({"C:\\PROJ\\PTS.GT"})}, "Selected:PTS.GT "},
        {"line and surface", {line({"C:\\PROJ\\ROAD.VL1"}), surface({"C:\\PROJ\\G.DXF"})}, "Valda:ROAD.VL1 G.DXF "},
        {"points are not counted", {marker(0, -1, "7")}, "No selected line"},
        {"hidden and vanished objects are skipped", {hidden, missing, line({"a/B.LIN"})}, "Selected:B.LIN  GEO line"},
        {"a DXF layer", {layer}, "Selected:KERB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TClickInfo info = ClickInformation(r.picks);
        // None of these rows holds a head-up text, so the flag stays clear.
        EXPECT_FALSE(info.EndedAtHudText);
        EXPECT_EQ(info.FileLabel, r.label);
    }
}

// A visible head-up text anywhere in the list sets the flag and leaves the label empty, even when
// a line and a marker come before it.
TEST(ClickInfo, HeadUpTextEndsTheClickEvenAfterOtherObjects) {
    const TClickInfo info = ClickInformation({line({"C:\\PROJ\\ROAD.VL1"}), marker(2, -1, "9"), hud()});
    EXPECT_TRUE(info.EndedAtHudText);
    EXPECT_TRUE(info.FileLabel.empty());
    TClickPick hiddenHud = hud();
    hiddenHud.Visible = false;
    EXPECT_FALSE(ClickInformation({hiddenHud}).EndedAtHudText) << "an invisible head-up text is skipped";
}

// Only the first marker fills the pop-up and the index; the second, with code 200, is ignored.
// With tag -1 and no files, the file text is " file: PointsLog.CSV" with a space, while a file's
// base name follows "file:" directly.
TEST(ClickInfo, FirstPointMarkerFillsThePopUp) {
    struct Row {
        const char* what;
        TClickPick first;
        std::string file;
    };
    const Row rows[] = {
        {"point log", marker(4, -1, "100"), " file: PointsLog.CSV"},
        {"point file", marker(4, 3, "100", {"C:\\ROAD\\P\\STAKES.KOF"}), " file:STAKES.KOF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TClickInfo info = ClickInformation({r.first, marker(5, -1, "200")});
        ASSERT_TRUE(info.PopUp);
        EXPECT_EQ(info.PopUp->X, " X:6543210.12");
        EXPECT_EQ(info.PopUp->Y, " Y:123456.79");
        EXPECT_EQ(info.PopUp->Z, " Z:12.34");
        EXPECT_EQ(info.PopUp->Code, " Code:100") << "only the first marker counts";
        EXPECT_EQ(info.PopUp->File, r.file);
        EXPECT_EQ(info.MarkerIndex, 4);
        EXPECT_EQ(info.FileLabel, "No selected line");
    }
}

// Nodes form segments in twos (0-1, 2-3 and so on). pair is the index of the first node of the
// nearest segment, or -1.
struct PairCase {
    const char* what;
    std::vector<TClickVec> nodes;
    TClickVec p, q;
    int pair;
};

TEST(ClickInfo, TheNodePairNearestToTheViewRayIsChosen) {
    // A ray straight down through (5, 1) from 100 m up, 1000 m long.
    const TClickVec p{5, 1, 100}, q{5, 1, -900};
    const std::vector<TClickVec> twoPairs = {{0, 0, 0}, {10, 0, 0}, {0, 3, 0}, {10, 3, 0}};
    // With the ray at (5, 1), the segments at y 0 and y 3 lie 1 and 2 away, giving pair 0. At y
    // 2.5 they lie 2.5 and 0.5 away, giving pair 2. At 1.5 both lie 1.5 away and the first is
    // kept. The slanted ray crosses z 0 at x 25, inside the second segment.
    const PairCase cases[] = {
        {"nearer the first pair", twoPairs, p, q, 0},
        {"nearer the second pair", twoPairs, {5, 2.5, 100}, {5, 2.5, -900}, 2},
        {"a tie keeps the first", twoPairs, {5, 1.5, 100}, {5, 1.5, -900}, 0},
        {"an unpaired last node is no segment", {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}}, p, q, 0},
        {"one node is no pair", {{5, 1, 0}}, p, q, -1},
        {"nothing within 9999 m", {{0, 20000, 0}, {10, 20000, 0}}, p, q, -1},
        {"a slanted ray past the segment's end", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {26, 0, 10}, {24, 0, -10}, 2},
    };
    for (const PairCase& c : cases) EXPECT_EQ(NearestNodePair(c.nodes, c.p, c.q), c.pair) << c.what;
    EXPECT_NEAR(SegmentDistance({0, 0, 0}, {10, 0, 0}, {5, 1, 100}, {5, 1, -900}), 1.0, 1e-9);
    // The point (13, 4, 0) lies past the end (10, 0, 0), so the distance is measured to that end:
    // sqrt(9 + 16) = 5.
    EXPECT_NEAR(SegmentDistance({0, 0, 0}, {10, 0, 0}, {13, 4, 0}, {13, 4, 0}), 5.0, 1e-9) << "a point beyond the end";
    EXPECT_NEAR(SegmentDistance({0, 0, 0}, {10, 0, 0}, {0, 2, 0}, {10, 2, 0}), 2.0, 1e-9) << "parallel";
}

}  // namespace

// The result is the point on the ray nearest the chosen pair. At y 2.8 the second pair, 0.2 away,
// gives its height -4. A ray that ends at z 50 stops at its end, and with no pair the ray's start
// is returned.
TEST(ClickInfo, TheScenePointUnderAClickLiesOnTheRayWhereItMeetsTheLine) {
    const std::vector<TClickVec> pairs = {{0, 0, 2}, {10, 0, 2}, {0, 3, -4}, {10, 3, -4}};
    const struct {
        const char* what;
        std::vector<TClickVec> nodes;
        TClickVec p, q, point;
    } cases[] = {
        {"straight down onto the first pair", pairs, {5, 0, 100}, {5, 0, -900}, {5, 0, 2}},
        {"straight down beside the second pair: its height", pairs, {5, 2.8, 100}, {5, 2.8, -900}, {5, 2.8, -4}},
        {"a level ray of a side view crossing the first pair", pairs, {4, -50, 2}, {4, 950, 2}, {4, 0, 2}},
        {"a ray that ends above the line: its end", pairs, {5, 0, 100}, {5, 0, 50}, {5, 0, 50}},
        {"no pair: the ray's start", {{1, 1, 1}}, {5, 0, 100}, {5, 0, -900}, {5, 0, 100}},
    };
    for (const auto& c : cases) {
        const TClickVec w = PointNearestNodePairs(c.nodes, c.p, c.q);
        EXPECT_NEAR(w.x, c.point.x, 1e-6) << c.what;
        EXPECT_NEAR(w.y, c.point.y, 1e-6) << c.what;
        EXPECT_NEAR(w.z, c.point.z, 1e-6) << c.what;
    }
}
