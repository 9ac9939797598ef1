// Choosing the guiding design file, its layer and side line, over fake pick lists and loaded files.
#include "DesignSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Files 0..5 of a project: a road model, a LIN line, a VGP line, a DXF terrain model, an empty
// DXF model and a geoid grid loaded as a surface.
std::vector<TLoadedFileView> Project() {
    // Eight slots, indices 0..7; slot 6 is a LandXML surface and slot 7 keeps its
    // value-initialised fields. The two flags are set one way for the line files 0..2 and the
    // other way for the surface files 3..6.
    std::vector<TLoadedFileView> f(8);
    f[0] = {"/P/ROAD/MAIN.VL1", true, false, 0, ""};
    f[1] = {"/P/ROAD/EDGE.LIN", true, false, 0, ""};
    f[2] = {"/P/ROAD/PIPE.VGP", true, false, 0, ""};
    // GROUND.DXF is the only file with a non-empty last field. After it is chosen, the read-file
    // command test expects directionFromLine to be true.
    f[3] = {"/P/ROAD/GROUND.DXF", false, true, 4, "/P/ROAD/GROUND{A}.LIN"};
    f[4] = {"/P/ROAD/EMPTY.DXF", false, true, 0, ""};
    f[5] = {"/P/ROAD/N2000.GEOID", false, true, 1, ""};
    f[6] = {"/P/ROAD/LAND.XML", false, true, 2, ""};
    return f;
}

// Builds pick entries as a click gives them: visible (second field true), readable (last field
// false), no layer text, and pointing at a loaded file index.
TPickEntry Line(int32_t file) { return {TPickKind::DesignLine, true, "", 0, file, false}; }
TPickEntry Surface(int32_t file) { return {TPickKind::DesignSurface, true, "", 0, file, false}; }

using Entries = std::vector<std::string>;
// These are the entry texts when every loaded file is offered: the file name plus a type word.
// Files 4, 5 and 7 are absent, and LAND.XML gets no type word in this form, unlike its "XML
// surface" text when it is picked under a click.
const Entries kFullList = {"MAIN.VL1 Anpakke line", "EDGE.LIN GEO line", "PIPE.VGP VGP line",
                           "GROUND.DXF DXF terrainmodel", "LAND.XML"};

}  // namespace

// ReadFileCandidates returns two parallel lists. Entries are the dialog texts and Candidates are
// the file index behind each entry, with -1 for DXF layer objects, which belong to no loaded file.
TEST(ReadFileList, EntriesFromThePickListOrEveryLoadedFile) {
    const auto files = Project();
    // The second field false marks a hidden entry, and the last field true marks an unreadable
    // one. The skip case expects both to be dropped.
    const TPickEntry hidden{TPickKind::DesignLine, false, "", 0, 1, false};
    const TPickEntry broken{TPickKind::DesignLine, true, "", 0, 1, true};
    // Layer entries carry a layer name and file -1. The number field separates the two line kinds:
    // 3 is listed as [LINE] and 2 as [GEOMETRY].
    const TPickEntry dxfMesh{TPickKind::DxfLayerMesh, true, "KERB", 0, -1, false};
    const TPickEntry dxfLine{TPickKind::DxfLayerLine, true, "KERB", 3, -1, false};
    const TPickEntry shortLine{TPickKind::DxfLayerLine, true, "KERB", 2, -1, false};
    struct Case {
        const char* what;
        std::vector<TPickEntry> picks;
        bool noPickList;
        Entries entries;
        std::vector<int32_t> candidates;
    } cases[] = {
        {"no pick list: every loaded file; the empty DXF and the geoid are left out", {}, true, kFullList,
         {0, 1, 2, 3, 6}},
        {"road lines under the click", {Line(0), Line(1)}, false, {"MAIN.VL1 Anpakke road", "EDGE.LIN GEO road"},
         {0, 1}},
        {"surfaces under the click", {Surface(3), Surface(6)}, false,
         {"GROUND.DXF DXF terrainmodel", "LAND.XML XML surface"}, {3, 6}},
        {"DXF layer objects, each text once", {dxfMesh, dxfLine, dxfLine, shortLine}, false,
         {"KERB [DTM]", "KERB [LINE]", "KERB [GEOMETRY]"}, {-1, -1, -1}},
        {"a geoid alone: the full list instead", {Surface(5)}, false, kFullList, {0, 1, 2, 3, 6}},
        {"hidden and unreadable entries are skipped", {hidden, broken, Line(0)}, false, {"MAIN.VL1 Anpakke road"},
         {0}},
        {"a VGP line is listed but recognises nothing", {Line(2)}, false,
         {"PIPE.VGP", "MAIN.VL1 Anpakke line", "EDGE.LIN GEO line", "PIPE.VGP VGP line",
          "GROUND.DXF DXF terrainmodel", "LAND.XML"},
         {2, 0, 1, 2, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer means there is no pick list at all, which is not the same as an empty
        // one.
        const TFileChoiceList l = ReadFileCandidates(c.noPickList ? nullptr : &c.picks, files);
        EXPECT_FALSE(l.Aborted);
        EXPECT_EQ(l.Entries, c.entries);
        EXPECT_EQ(l.Candidates, c.candidates);
    }
}

// Map read offers different texts than read file: a DXF surface is "GEO/3DWin terrainmodel" and a
// LIN hit is "GEO road". Next to a line hit, LAND.XML is dropped here.
TEST(ReadFileList, MapReadPrefersLinesAndWantsMeshes) {
    const auto files = Project();
    EXPECT_EQ(MapReadCandidates({Surface(3), Line(1), Surface(6)}, files).Entries,
              (Entries{"GROUND.DXF GEO/3DWin terrainmodel", "EDGE.LIN GEO road"}));
    // A hit on the VGP line empties the list, so even the DXF surface beside it is not offered.
    EXPECT_EQ(MapReadCandidates({Line(2), Surface(3)}, files).Entries, Entries{});   // a line was hit
    // The empty DXF (file 4) is dropped, while LAND.XML is offered as "landXML terrainmodel".
    EXPECT_EQ(MapReadCandidates({Surface(4), Surface(6)}, files).Entries, Entries{"LAND.XML landXML terrainmodel"});
}

// Acceptance goes by extension and ignores case, so lowercase ".lin" passes. A bare ".XML" passes
// map read only, and ".XML.BAK" passes read file only.
TEST(ReadFileList, AcceptedPaths) {
    struct Case {
        const char* path;
        bool readFile, mapRead;
    } cases[] = {
        {"/p/a.lin", true, true},     {"/P/A.VGP", true, false},  {"/P/A.XRD", true, false},
        {"/P/A.VL1", true, true},     {"/P/A.DXF", true, true},   {"/P/A.XML", true, true},
        {"/P/A.XML.BAK", true, false}, {"/P/A.GT", true, false},  {"/P/A.XYZ", true, false},
        {".XML", false, true},        {"/P/A.KOF", false, false}, {"/P/A.PXY", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AcceptedByReadFile(c.path), c.readFile);
        EXPECT_EQ(AcceptedByMapRead(c.path), c.mapRead);
    }
}

// ---- The commands ------------------------------------------------------------------------------

class SelectionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // ChooseFile counts dialogs, keeps the entries shown and returns answer. An empty answer
        // acts as a cancel.
        hooks.ChooseFile = [this](const Entries& e) {
            ++dialogs;
            shown = e;
            return answer;
        };
        hooks.ReadFile = [this](const std::string& p) { read.push_back(p); };
        hooks.ShowActiveFile = [this](const std::string& p) { showed.push_back(p); };
        hooks.EnableLevelMenus = [this] { ++menus; };
        hooks.ClearPickList = [this] { ++cleared; };
        // Records (slot, width) pairs, so the tests can see which line object was put back to
        // width 1.
        hooks.SetLineObjectWidth = [this](int32_t slot, double w) { widths.emplace_back(slot, w); };
        hooks.MarkSelectedSurface = [this] { ++marked; };
    }
    std::vector<TLoadedFileView> files = Project();
    TSelectionState state;
    TSelectionHooks hooks;
    std::optional<int32_t> answer;
    int dialogs = 0, menus = 0, cleared = 0, marked = 0;
    Entries shown;
    std::vector<std::string> read, showed;
    std::vector<std::pair<int32_t, double>> widths;
    // This is an output flag passed by reference. It is set when the chosen file has a linked
    // line.
    bool directionFromLine = false;
};

TEST_F(SelectionCommands, ReadFileChoosesActivatesAndFollows) {
    // Several candidates: the dialog decides.
    answer = 3;
    // With no pick list the dialog shows kFullList, and answer 3 chooses GROUND.DXF. That file is
    // then read, level menus are enabled once, it is shown as active, and the pick list is
    // cleared.
    ChooseGuidingFile(state, nullptr, files, false, false, directionFromLine, hooks);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shown, kFullList);
    EXPECT_EQ(state.GuideFileNo, 3);
    EXPECT_EQ(state.GuideFilePath, "/P/ROAD/GROUND.DXF");
    EXPECT_EQ(read, std::vector<std::string>{"/P/ROAD/GROUND.DXF"});
    EXPECT_TRUE(directionFromLine);   // the DXF has a linked line
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(showed.back(), "/P/ROAD/GROUND.DXF");
    EXPECT_EQ(cleared, 1);

    // Cancel: nothing chosen, an empty path shown.
    answer.reset();
    // A cancel keeps GuideFileNo and reads nothing, but ShowActiveFile is still called, with an
    // empty path.
    ChooseGuidingFile(state, nullptr, files, false, false, directionFromLine, hooks);
    EXPECT_EQ(state.GuideFileNo, 3);
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(showed.back(), "");

    // One candidate: no dialog.
    const std::vector<TPickEntry> one{Line(1)};
    // A single candidate is taken without a dialog, so the dialog count stays at 2.
    ChooseGuidingFile(state, &one, files, false, false, directionFromLine, hooks);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(state.GuideFileNo, 1);

    // The project folder command always takes file 0.
    ChooseGuidingFile(state, nullptr, files, true, false, directionFromLine, hooks);
    // The fourth argument true skips the dialog and reads file 0 whatever the list holds.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(state.GuideFileNo, 0);
    EXPECT_EQ(read.back(), "/P/ROAD/MAIN.VL1");
}

TEST_F(SelectionCommands, HeadUpTextOrLayerEntriesActivateNothing) {
    state.GuideFileNo = 1;
    // A head-up text entry anywhere in the pick list makes the command do nothing: no dialog, no
    // read and no active-file update.
    const std::vector<TPickEntry> hud{Line(0), {TPickKind::HudText, true, "", 0, -1, false}};
    ChooseGuidingFile(state, &hud, files, false, false, directionFromLine, hooks);
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(showed.empty());
    EXPECT_EQ(state.GuideFileNo, 1);

    // A DXF layer entry knows no file: choosing it must not silently make file 0 active.
    const std::vector<TPickEntry> layer{{TPickKind::DxfLayerMesh, true, "KERB", 0, -1, false}};
    ChooseGuidingFile(state, &layer, files, false, false, directionFromLine, hooks);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(state.GuideFileNo, 1);
}

TEST_F(SelectionCommands, MapReadActivatesOnlyWhatItAccepts) {
    const std::vector<TPickEntry> pick{Line(1)};
    // Map read reads the accepted file but neither shows it as active nor clears the pick list.
    ChooseGuidingFileFromMap(state, &pick, files, hooks);
    EXPECT_EQ(state.GuideFileNo, 1);
    EXPECT_EQ(read, std::vector<std::string>{"/P/ROAD/EDGE.LIN"});
    EXPECT_TRUE(showed.empty());
    EXPECT_EQ(cleared, 0);
    // Without a pick list, map read chooses nothing and reads nothing.
    ChooseGuidingFileFromMap(state, nullptr, files, hooks);
    EXPECT_EQ(read.size(), 1u);
}

// ShowActiveFileView maps a path, the current tab and an XML-surface flag to a tab to switch to
// (nullopt keeps the current one) and to three follow-up actions.
TEST(FollowActiveFile, TabsColoursAndStatusText) {
    struct Case {
        const char* path;
        int currentTab;
        bool xmlSurface;
        std::optional<int> tab;
        bool colours, widen, profile;
    } cases[] = {
        {"/P/ROAD/A.LIN", 0, false, kTabLine, true, true, false},
        {"/P/ROAD/A.VL1", 0, false, kTabLine, true, false, true},
        {"/P/ROAD/A.KOF", 0, false, kTabPoint, false, false, false},
        {"/P/ROAD/A.DXF", 1, false, kTabTerrain, true, false, false},
        {"/P/ROAD/A.DXF", kTabDtmLine, false, std::nullopt, true, false, false},
        {"/P/ROAD/A.XML", 2, true, kTabTerrain, true, false, false},
        {"/P/ROAD/A.XML", 0, false, kTabLine, true, false, false},
        {"/P/ROAD/A.GT", 2, false, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TActiveFileView v = ShowActiveFileView(c.path, c.path, c.currentTab, c.xmlSurface);
        EXPECT_EQ(v.Tab, c.tab);
        EXPECT_EQ(v.ReapplyColours, c.colours);
        EXPECT_EQ(v.WidenGuideLines, c.widen);
        EXPECT_EQ(v.ProfileClick, c.profile);
    }
    // StatusPanel1 keeps only the last folder and the file name behind a carriage return:
    // "/home/u/Road/Site/A.LIN" gives "\rSite/A.LIN".
    EXPECT_EQ(ShowActiveFileView("/home/u/Road/Site/A.LIN", "", 0, false).StatusPanel1, "\rSite/A.LIN");
}

TEST_F(SelectionCommands, SelectLineSidesLayersAndModes) {
    // Each layer entry joins its two texts with a space. Passing true puts the two side entries in
    // front; passing false gives the three layers alone.
    const std::vector<TLayerEntry> layers{{"-7.2", "Left edge"}, {".0", "Centre"}, {"7.1", "Right edge"}};
    EXPECT_EQ(LayerChoiceEntries(layers, true),
              (Entries{"Right side", "Left side", "-7.2 Left edge", ".0 Centre", "7.1 Right edge"}));
    EXPECT_EQ(LayerChoiceEntries(layers, false).size(), 3u);

    int32_t linSide = kLinSideRight, mode = 0;
    // With the second argument true, entry 1 picks the left side. Entry 3 lies past the two side
    // entries, and the expectations show that it changes neither the side, the mode nor the layer.
    ApplySelectLine(state, true, 1, 2, 2, linSide, mode, hooks);
    EXPECT_EQ(linSide, kLinSideLeft);
    ApplySelectLine(state, true, 3, 2, 2, linSide, mode, hooks);   // a layer entry below the sides
    EXPECT_EQ(linSide, kLinSideLeft);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(state.SelectedLayer, 0);

    // Road model: the layer and the mode; the previous layer line goes back to width 1.
    state.GuideFileNo = 4;
    // For the road model (file 4), entry 1 sets SelectedLayer 2 and mode 2. No width is reset,
    // because the previous SelectedLayer was 0.
    ApplySelectLine(state, false, 1, 2, 2, linSide, mode, hooks);
    EXPECT_EQ(state.SelectedLayer, 2);
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(widths.empty());
    // Entry -1 returns to layer 0 and mode 0, and the layer 2 line left behind is reset in slot
    // 104. Both calls mark the selected surface, giving marked == 2.
    ApplySelectLine(state, false, -1, 0, 2, linSide, mode, hooks);
    EXPECT_EQ(state.SelectedLayer, 0);
    EXPECT_EQ(mode, 0);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0], std::make_pair(4 + 100, 1.0));   // the centre entry is the file's own line
    EXPECT_EQ(marked, 2);

    // The map view's "Surface" leaves the mode alone.
    mode = 1;
    // Surface entry 2 gives SelectedLayer 3. Choosing 0 afterwards resets that layer's line, slot
    // 3, to width 1, and mode keeps the 1 set above.
    ApplySurfaceChoice(state, 2, 2, hooks);
    EXPECT_EQ(state.SelectedLayer, 3);
    ApplySurfaceChoice(state, 0, 2, hooks);
    EXPECT_EQ(widths.back(), std::make_pair(3, 1.0));
    EXPECT_EQ(mode, 1);
}
