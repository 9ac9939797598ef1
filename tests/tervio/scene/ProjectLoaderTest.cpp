// The project loader and the active design file on generated project folders: every file kind,
// mixed-case names, CRLF and LF, linked LIN/surface pairs, a refused geoid model, numbering caps,
// the automatic reload.
#include "KartF.h"

#include "DesignText.h"
#include "Paths.h"

#include "GPS.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

// Builds a two-record LIN text: an A record at x0 and an E record at x0 + length, each with nine
// fields. The records are joined by the given line end, so both CRLF and LF files can be made.
std::string straightLin(double x0, double length, const char* eol = "\r\n") {
    const std::string a = std::to_string(x0), b = std::to_string(x0 + length);
    return std::string("LIN") + eol + "A " + a + " 0 0 0 0 0 0 " + std::to_string(length) + eol + "E " + b + " 0 " +
           std::to_string(length) + " 0 0 0 0 0" + eol;
}

// Logs host callbacks as strings. has looks for an exact entry, and count counts entries that
// begin with the prefix (rfind from position 0 can only match there).
struct Calls {
    std::vector<std::string> log;
    void add(std::string s) { log.push_back(std::move(s)); }
    bool has(const std::string& s) const { return std::find(log.begin(), log.end(), s) != log.end(); }
    size_t count(const std::string& prefix) const {
        return std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
};

// The settings and the starting-up flag are global. The two saved members are captured when the
// fixture is built, before SetUp changes anything, and TearDown writes them back so no test leaks
// settings into the next.
struct ProjectLoader : ::testing::Test {
    TempFolder root;
    std::string project;
    TTerrain terrain;
    Calls calls;
    std::vector<std::string> report;
    TDesignHost host;
    std::unique_ptr<TKartaForm> form;
    TMainSettings savedSettings = MainSettings();
    int32_t savedStartingUp = MainState().StartingUp;

    // LastFilePath is the project folder, and StartFilePath is its parent, where the global geoid
    // test places World.GEOID. Both paths end in a slash.
    void SetUp() override {
        terrain.FormCreate();
        std::filesystem::create_directories(root.path() / "Proj");
        project = (root.path() / "Proj").string() + "/";
        TMainSettings& s = MainSettings();
        s.LastFilePath = project;
        s.StartFilePath = root.path().string() + "/";
        s.CenterPos = {0, 0, 0};
        s.MapDist = 1000;
        s.GpsType = 0;
        s.ModelType = 0;
        ClearReceiverRecord(GpsData[0]);
        // Each hook logs its call under a fixed prefix, so tests check by string which hooks ran,
        // with which slot, number and file name.
        host.LabelGeoidModel = [this](const std::string& t) { calls.add("geoid label " + t); };
        host.LabelTM = [this](const std::string& t) { calls.add("tm label " + t); };
        host.LabelMusPos = [this](const std::string& t) { calls.add("mus " + t); };
        host.BeginLoad = [this] { calls.add("begin load"); };
        // An entry like "dxf 103 3 !EDGE.DXF" records slot 103 for file number 3.
        host.ImportDXF = [this](int slot, const std::string& p, bool, int n) {
            calls.add("dxf " + std::to_string(slot) + " " + std::to_string(n) + " " + DesignFileName(p));
        };
        host.LoadDXFScene = [this](const std::string& p, bool) { calls.add("scene " + DesignFileName(p)); };
        host.LoadBackgroundDXF = [this](const std::string& p, bool) { calls.add("background " + DesignFileName(p)); };
        // Always reports a loaded coordinate system. Only the file name and the copy flag are
        // logged.
        host.LoadTransformation = [this](const std::string& p, bool copy) {
            calls.add("prm " + DesignFileName(p) + (copy ? " copy" : ""));
            return TLoadOutcome{true, false, {}, {}, {}};
        };
        // A fixed name; the labels checked below show only its last part, Local.prm.
        host.CoordSystemName = [] { return std::string("/x/Local.prm"); };
        host.SetColorList = [this](const std::vector<std::string>& names, const std::string&) {
            std::string all;
            for (const auto& n : names) all += n + ";";
            calls.add("colours " + all);
        };
        host.SaveFileReadSuccess = [this](const std::string& p, int ok) {
            calls.add("success " + DesignFileName(p) + " " + std::to_string(ok));
        };
        host.ShowLoadReport = [this](const std::vector<std::string>& r) { report = r; };
        host.SetOriginFromFile = [this](const std::string& f, double, double, double) {
            calls.add("origin " + DesignFileName(f));
        };
    }
    void TearDown() override {
        MainSettings() = savedSettings;
        ClearReceiverRecord(GpsData[0]);
        MainState().StartingUp = savedStartingUp;
    }
    // Builds a new form on each call, while terrain and host stay the same, so a second load
    // starts from a fresh form.
    TKartaForm& load() {
        form = std::make_unique<TKartaForm>(terrain, host);
        form->ReadFiles();
        return *form;
    }
    std::string write(const std::string& name, const std::string& text) { return root.write("Proj/" + name, text); }
    // LoadedFiles holds names as the full project path in upper case, so expected names are built
    // the same way.
    std::string upper(const std::string& name) const { return platform::toUpperAscii(project + name); }
};

TEST_F(ProjectLoader, NumbersRoutesAndLinksEveryKind) {
    // The .prm files, the X!E and X!BG drawings and notes.txt get no number; the other files are
    // numbered.
    write("b_road.lin", straightLin(0, 10));
    write("A{K1}.LIN", straightLin(100, 5, "\n"));
    write("pts.Gt", "");
    write("X!E.DXF", "");
    write("X!BG.dxf", "");
    write("!EDGE.DXF", "");
    write("S{K1}.dxf", "");
    write("s.PXY", "");
    write("k.kof", "");
    write("z.xyz", "");
    write("two.prm", "");
    write("One.PRM", "");
    write("notes.txt", "");
    TKartaForm& f = load();

    // The order is grouped by kind: LIN, then GT, DXF, PXY, KOF and XYZ.
    const std::vector<std::string> expected = {"A{K1}.LIN", "b_road.lin", "pts.Gt", "!EDGE.DXF", "S{K1}.dxf",
                                               "s.PXY",     "k.kof",      "z.xyz"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f.LoadedFiles[i].FileName, upper(expected[i])) << i;
    EXPECT_TRUE(f.LoadedFiles[expected.size()].FileName.empty());
    EXPECT_EQ(f.CurrentFileNo, 8);

    // The linked line is numbered but drawn only through its surface, in the surface's slot.
    EXPECT_EQ(terrain.LineObjects[100], nullptr);
    ASSERT_NE(terrain.LineObjects[101], nullptr);
    EXPECT_EQ(terrain.LineObjects[101]->nodes.size(), 20u);
    ASSERT_NE(terrain.LineObjects[104], nullptr);
    EXPECT_EQ(terrain.LineObjects[104]->nodes.size(), 10u);
    EXPECT_EQ(terrain.LineObjects[104]->StartStation, kNoStartStation);
    EXPECT_EQ(f.LoadedFiles[4].LinkedLineFile, upper("A{K1}.LIN"));
    EXPECT_TRUE(f.LineGuidanceActive);
    EXPECT_EQ(calls.count("origin "), 1u);   // only the unlinked line offers its start

    EXPECT_TRUE(calls.has("scene X!E.DXF"));
    EXPECT_TRUE(calls.has("background X!BG.dxf"));
    EXPECT_TRUE(calls.has("dxf 103 3 !EDGE.DXF"));
    EXPECT_TRUE(calls.has("dxf 104 4 S{K1}.dxf"));
    EXPECT_TRUE(calls.has("success PTS.GT 1"));
    EXPECT_FALSE(calls.has("success X!E.DXF 1"));
    // Both coordinate systems in listing order; the last one is in force.
    const auto first = std::find(calls.log.begin(), calls.log.end(), "prm One.PRM");
    ASSERT_NE(first, calls.log.end());
    EXPECT_EQ(*(first + 2), "prm two.prm");
    EXPECT_TRUE(f.ProjectPrmLoaded);
    EXPECT_EQ(f.PrmFileName, project + "two.prm");
    EXPECT_TRUE(calls.has("tm label [PROJECT COORDINATE SYSTEM] Local.prm"));
    // The colour list holds every numbered file in number order, upper-cased, and ends with
    // MACHINE MODEL.
    EXPECT_TRUE(calls.has("colours A{K1}.LIN;B_ROAD.LIN;PTS.GT;!EDGE.DXF;S{K1}.DXF;S.PXY;K.KOF;Z.XYZ;MACHINE MODEL;"));
}

TEST_F(ProjectLoader, BadLinRecordIsReportedAndTheLoadGoesOn) {
    // Record B has "1O" with a letter O in its fourth field. The report's first line quotes that
    // token, the line is still drawn from the other records, and the coordinate system is still
    // read.
    write("a.lin", "LIN\nA 0 0 0 0 0 0 0 10\nB 10 0 1O 0 0 0 0 10\nC 20 0 20 0 0 0 0 0\n");
    write("p.prm", "");
    TKartaForm& f = load();
    ASSERT_NE(terrain.LineObjects[100], nullptr);
    EXPECT_EQ(terrain.LineObjects[100]->nodes.size(), 20u);
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("1O"), std::string::npos);
    EXPECT_TRUE(calls.has("prm p.prm"));
    EXPECT_TRUE(f.ProjectPrmLoaded);
}

TEST_F(ProjectLoader, RefusedGeoidBecomesASurfaceAndIsSaid) {
    // A file that is not a geoid model leaves the handle at 0 but still counts as the project's
    // geoid. It is imported as a surface with number 0 in slot 100, becomes the selected surface,
    // and pushes a.xyz to number 1.
    write("a.xyz", "");
    write("Model.geoid", "not a geoid model");
    TKartaForm& f = load();
    EXPECT_EQ(f.GeoidModelHandle, 0);
    EXPECT_TRUE(f.ProjectGeoidLoaded);
    EXPECT_EQ(f.SelectedSurface, 100);
    EXPECT_TRUE(calls.has("dxf 100 0 Model.geoid"));
    EXPECT_TRUE(calls.has("geoid label [PROJECT GEOID MODEL] Model.geoid (read as a geoid surface)"));
    EXPECT_EQ(f.LoadedFiles[1].FileName, upper("a.xyz"));   // the XYZ step follows the geoid surface
    EXPECT_FALSE(report.empty());
}

TEST_F(ProjectLoader, GlobalGeoidSurfaceAlsoTakesItsNumber) {
    // Written to StartFilePath, outside the project. Read as a surface, it still takes number 0,
    // but ProjectGeoidLoaded stays false.
    root.write("World.GEOID", "not a geoid model");
    write("a.xyz", "");
    TKartaForm& f = load();
    EXPECT_TRUE(calls.has("geoid label [GLOBAL GEOID MODEL] World.GEOID (read as a geoid surface)"));
    EXPECT_TRUE(calls.has("dxf 100 0 World.GEOID"));
    EXPECT_EQ(f.LoadedFiles[1].FileName, upper("a.xyz"));
    EXPECT_FALSE(f.ProjectGeoidLoaded);
}

TEST_F(ProjectLoader, EmptyAndMissingFolders) {
    // The first pass loads the empty project folder; the second points LastFilePath at a folder
    // that does not exist. Either way no file is numbered, and the global coordinate system is
    // loaded under an empty name ("prm " with nothing after it). Only the missing folder adds to
    // the report.
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        calls.log.clear();
        report.clear();
        if (missing) MainSettings().LastFilePath = project + "Gone/";
        TKartaForm& f = load();
        EXPECT_EQ(f.CurrentFileNo, 0);
        EXPECT_TRUE(calls.has("prm "));   // the global coordinate system
        EXPECT_TRUE(calls.has("tm label [GLOBAL COORDINATE SYSTEM] Local.prm"));
        EXPECT_TRUE(calls.has("colours MACHINE MODEL;"));
        EXPECT_EQ(report.empty(), !missing);
    }
}

TEST_F(ProjectLoader, FileNumbersStopAt300) {
    // 305 files compete for 300 numbers. CurrentFileNo stops at 300 and entry 299 holds p299.
    // Entry 300 ends up with the last name, p304, and nothing is written past it.
    for (int i = 0; i < 305; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.xyz", i);
        write(name, "");
    }
    TKartaForm& f = load();
    EXPECT_EQ(f.CurrentFileNo, 300);
    EXPECT_EQ(f.LoadedFiles[299].FileName, upper("p299.xyz"));
    EXPECT_EQ(f.LoadedFiles[300].FileName, upper("p304.xyz"));
    EXPECT_TRUE(f.LoadedFiles[301].FileName.empty());
}

TEST_F(ProjectLoader, SceneLineWindowNonFiniteSamplesAndMarkers) {
    // A VL1 reader stand-in that hands over fixed samples.
    host.LoadFileTypeAnpakkeVL1 = [](TListPos& list, const std::string&, int, int, TRoadDesign&, const TLinSink&) {
        const double nan = std::nan("");
        for (TPosRecord r : {TPosRecord{0, 0, 0, 1, 0, 0}, TPosRecord{1, 0, 0, 1, 0.5, 0},
                             TPosRecord{2, 0, 0, 1, nan, 0}, TPosRecord{3, 0, 0, 1.1, 1.0, 0},
                             TPosRecord{4, 0, 0, 1.1, 1000, 0}, TPosRecord{5, 0, 0, 1.1, 2.0, 0}})
            list.Append(r);
        return false;
    };
    write("r.VL1", "");
    TKartaForm& f = load();
    ASSERT_NE(terrain.LineObjects[100], nullptr);
    EXPECT_EQ(terrain.LineObjects[100]->nodes.size(), 4u);   // NaN and X = 1000 (not < MapDist) left out
    // Markers: height step change of 0.1 at 0.5, and the 1.0 jump from 1.0 to 2.0 (at the previous point).
    int markers = 0;
    for (int i = 0; i < terrain.ContainerLine->childCount(); ++i)
        if (dynamic_cast<FTGLDisk*>(terrain.ContainerLine->child(i))) ++markers;
    EXPECT_EQ(markers, 3);   // step 0 -> 0.1 at 0.5, 0.1 -> 0 at 1.0, jump at 1.0
    // The error label names the upper-cased path the file is opened by. The form's own report,
    // checked at the end, names the file as listed: r.VL1.
    EXPECT_TRUE(calls.has("mus Error in line " + upper("r.VL1")));
    // The road's reader failed: the samples it read are drawn, but the road is recorded and
    // reported as not read.
    EXPECT_TRUE(calls.has("success R.VL1 0"));
    EXPECT_FALSE(calls.has("success R.VL1 1"));
    const auto& report = f.LoadReport();
    EXPECT_NE(std::find(report.begin(), report.end(), "Error in line r.VL1"), report.end());
}

// The same fixture under another name, for the tests of the active file.
struct ActiveFile : ProjectLoader {};

TEST_F(ActiveFile, KindsAndStatusText) {
    struct Case {
        const char* path;
        int kind;
    } cases[] = {{"A.LIN", 2}, {"a.vgp", 12}, {"B.XRD", 12}, {"C.VL1", 8}, {"D.DXF", 9}, {"E.XML", 10},
                 {"F.XYZ", 11}, {"A.GTX", 11}, {"G.TXT", 0}, {"H.LIN.DXF", 9}};
    // Only the last extension counts (H.LIN.DXF is 9), a.vgp and B.XRD share 12, and an unknown
    // kind is 0.
    for (const Case& c : cases) EXPECT_EQ(FileKindOfPath(c.path), c.kind) << c.path;
    // The text starts with '\r' and is upper-cased. A backslash path keeps only its last folder
    // and the name, while the slash path here is kept whole.
    EXPECT_EQ(ActiveFileStatusText("C:\\X\\ROAD\\PROJ\\A.LIN"), "\rPROJ\\A.LIN");
    EXPECT_EQ(ActiveFileStatusText("/x/site/a.lin"), "\r/X/SITE/A.LIN");
}

TEST_F(ActiveFile, LinBecomesActiveWithSideShift) {
    // The profile shares the line's base name apart from case and supplies the heights. It rises
    // from 50 at station 0 to 60 at 10, so the twentieth sample, 59.5, lies at station 9.5.
    // Activation also writes SideShiftmm=1 to the project's SIDE.INI and gives slot 100 width 3.
    write("Road.lin", straightLin(0, 10));
    write("road.PRF", "P\nP 0 50 0 0 0\nP 10 60 0 0 0\n");
    TKartaForm& f = load();
    f.ReadFile(upper("Road.lin"));
    EXPECT_EQ(f.ActiveFileNo, 0);
    EXPECT_EQ(f.ActiveFileKind, kFileKindLin);
    ASSERT_EQ(f.PosList.Count(), 20);
    EXPECT_NEAR(f.PosList.At(19).Height, 59.5, 1e-9);
    EXPECT_EQ(f.ActiveFileShortName, "ROAD.LIN");
    EXPECT_EQ(f.SideShift, 1);
    EXPECT_NE(TempFolder::read(project + "SIDE.INI").find("SideShiftmm=1"), std::string::npos);
    EXPECT_FLOAT_EQ(terrain.LineObjects[100]->lineWidth, 3);
}

// The box, and the load report of an automatic reload, name the file by its path in its own
// letters, as the folder lists it: the path it is opened by is upper-cased and names no file on
// this system.
TEST_F(ActiveFile, FailureKeepsTheOldLineAndSaysSo) {
    // Each pass rebuilds the project, so the two names never sit side by side. The second name
    // mixes case and contains a space.
    for (const char* name : {"bad.vl1", "Bad Road.Vl1"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project);
        write("Road.lin", straightLin(0, 10));
        write(name, "");
        // Captured by reference, so flipping it changes the outcome of the next read without a new
        // hook. The hook appends one record either way.
        bool readable = false;
        host.LoadFileTypeAnpakkeVL1 = [&readable](TListPos& list, const std::string&, int, int, TRoadDesign&,
                                                  const TLinSink&) {
            list.Append(TPosRecord{});
            return readable;
        };
        std::vector<std::string> errors;
        // Collects each error box as "caption: text".
        host.Error = [&](const std::string& caption, const std::string& text) { errors.push_back(caption + ": " + text); };
        TKartaForm& f = load();
        f.ReadFile(upper("Road.lin"));
        // The failing road brings one box naming project + name in the listed letters, and the
        // 20-sample ROAD.LIN stays active.
        f.ReadFile(upper(name));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Error: Error when opening: " + project + name);
        EXPECT_EQ(f.PosList.Count(), 20);
        EXPECT_EQ(f.ActiveFileShortName, "ROAD.LIN");
        // A file that is not part of the project: no line keeps guiding.
        f.ReadFile(project + "Other.lin");
        EXPECT_EQ(f.PosList.Count(), 0);
        EXPECT_EQ(errors.size(), 2u);

        // Made active by a read that worked, it fails on the automatic reload the machine's move
        // brings.
        readable = true;
        f.ReadFile(upper(name));
        ASSERT_EQ(f.ActiveFileShortName, platform::toUpperAscii(name));
        readable = false;
        // StartingUp 0 lets CheckAutoReload act. Moving the centre a whole MapDist brings a
        // reload, in which the road fails again, and its error must appear exactly once in that
        // load's report.
        MainState().StartingUp = 0;
        MainSettings().CenterPos.x += MainSettings().MapDist;
        report.clear();
        f.CheckAutoReload();
        EXPECT_EQ(std::count(report.begin(), report.end(), "Error when opening: " + project + name), 1)
            << (report.empty() ? std::string("no report") : report.back());
    }
}

// A road's sections and layers are taken over only from a successful read of the active file: a
// project load and a failing road leave the active road's lists as they were.
TEST_F(ActiveFile, RoadListsAreSwappedInOnlyOnSuccess) {
    write("Good.vl1", "");
    write("bad.vl1", "");
    write("Road.lin", straightLin(0, 10));
    // The section's station is 1 only in active-file mode and 99 otherwise, so a Station of 1
    // proves the list came from an active-file read. Success depends on finding "Good" in the path
    // the hook receives. ReadFile is called with the upper-cased name, so the Good read succeeds
    // only if the hook gets the name in the folder's letters. LeftInnerEdge 3 comes back as
    // SectionEdges.LeftLayerSlope.
    host.LoadFileTypeAnpakkeVL1 = [](TListPos& list, const std::string& path, int, int mode, TRoadDesign& road,
                                     const TLinSink&) {
        for (int k = 0; k < 5; ++k) list.Append(TPosRecord{k * 0.5, 0, 0, 10, k * 0.5, 0, 0, 0});
        road.Sections.Append(DefaultRoadSection(mode == kLinModeActiveFile ? 1 : 99, 500));
        road.Layers.Append(TOVBRecord{});
        road.LeftInnerEdge = 3;
        return path.find("Good") != std::string::npos;
    };
    TKartaForm& f = load();
    EXPECT_TRUE(f.TVVList.IsEmpty()) << "a project load keeps its roads' sections to itself";
    f.ReadFile(upper("Good.vl1"));
    ASSERT_EQ(f.TVVList.Count(), 1);
    EXPECT_EQ(f.TVVList.At(0).Station, 1);
    EXPECT_EQ(f.OVBList.Count(), 1);
    EXPECT_EQ(f.SectionEdges.LeftLayerSlope, 3);
    f.ReadFiles();
    ASSERT_EQ(f.TVVList.Count(), 1) << "a project reload never empties the active road's sections";
    EXPECT_EQ(f.TVVList.At(0).Station, 1);
    f.ReadFile(upper("bad.vl1"));
    EXPECT_EQ(f.TVVList.Count(), 1) << "a failing road leaves the sections as they were";
    f.ReadFile(upper("Road.lin"));
    EXPECT_TRUE(f.TVVList.IsEmpty()) << "a LIN line has no sections";
    EXPECT_EQ(f.SectionEdges.LeftLayerSlope, TSectionEdges{}.LeftLayerSlope);
}

TEST_F(ActiveFile, SurfaceWithLinkedLine) {
    // The line file sorts first as a LIN, so the surface is number 1 and index 101. The shared
    // {K2} tag links the two, and the 4 m line gives 8 samples.
    write("S{K2}.DXF", "");
    write("L{K2}.lin", straightLin(0, 4));
    TKartaForm& f = load();
    f.ReadFile(upper("S{K2}.DXF"));
    EXPECT_EQ(f.ActiveSurfaceIndex, 101);
    EXPECT_EQ(f.PosList.Count(), 8);
    EXPECT_TRUE(f.LineGuidanceActive);
    EXPECT_EQ(f.LoadedFiles[1].LinkedLineFile, upper("L{K2}.lin"));
    // However often the surface is chosen, its line slot holds the linked line once, and no
    // slot beyond the loaded files gets a copy.
    for (int i = 0; i < 2; ++i) f.ReadFile(upper("S{K2}.DXF"));
    EXPECT_EQ(f.PosList.Count(), 8);
    ASSERT_NE(terrain.LineObjects[101], nullptr);
    EXPECT_EQ(terrain.LineObjects[101]->nodes.size(), 8u);
    for (int slot = 102; slot < TTerrain::kLineSlots; ++slot) EXPECT_EQ(terrain.LineObjects[static_cast<size_t>(slot)], nullptr) << slot;
}

TEST_F(ActiveFile, AutomaticReload) {
    // Each reloading step lies more than 50 from the x of the previous load: 50.1 from 0, then
    // 100.2 from 50.1. Moving 50 from 0, or staying at 50.1, does not reload.
    MainSettings().MapDist = 100;
    host.SetOriginFromFile = nullptr;
    TKartaForm& f = load();
    auto loads = [&] { return calls.count("begin load"); };
    MainState().StartingUp = 0;
    struct Step {
        double x;
        bool reload;
    } steps[] = {{50.0, false}, {50.1, true}, {50.1, false}, {100.2, true}};
    for (const Step& s : steps) {
        const size_t before = loads();
        MainSettings().CenterPos.x = s.x;
        f.CheckAutoReload();
        EXPECT_EQ(loads() - before, s.reload ? 1u : 0u) << s.x;
    }
    // A first GNSS position far from the scene origin moves it and forces a reload; the drawings,
    // placed around the old origin, are dropped so that the reload reads them again.
    terrain.ContainerBGDXF->addNew<scene::Node>("BackgroundRenderer");
    terrain.DXFTest->addNew<scene::Node>("DXFDrawing");
    // A fix far from the origin, with quality 1, makes the origin's source GNSS.
    GpsData[0].Quality = 1;
    GpsData[0].X = 50000, GpsData[0].Y = 80000;
    size_t before = loads();
    f.CheckAutoReload();
    EXPECT_EQ(loads() - before, 1u);
    EXPECT_EQ(terrain.Origin.GetSource(), "GNSS");
    EXPECT_EQ(terrain.DXFTest->childCount(), 0);
    EXPECT_EQ(terrain.ContainerBGDXF->childCount(), 0);
    // Nothing while starting up.
    MainState().StartingUp = -1;
    MainSettings().CenterPos.x = 10000;
    before = loads();
    f.CheckAutoReload();
    EXPECT_EQ(loads(), before);
}

}  // namespace

namespace {

// The bundled demo project loads without a problem, and a simulated machine starts at its line.
TEST_F(ProjectLoader, DemoProjectLoadsClean) {
    // A copy: activating a file writes its SIDE.INI section.
    std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road/Demo", root.path() / "Demo");
    // The loader works on the copy, since activation writes SIDE.INI there.
    MainSettings().LastFilePath = (root.path() / "Demo").string() + "/";
    MainSettings().GpsType = 4;
    MainSettings().MapDist = 200;
    host.SetOriginFromFile = nullptr;
    TKartaForm& f = load();
    // The message is built only when the check fails, that is when the report has a line, so
    // front() never runs on an empty report.
    EXPECT_TRUE(report.empty()) << report.front();
    EXPECT_NEAR(MainSettings().CenterPos.x, 6580100, 1);
    ASSERT_NE(terrain.LineObjects[100], nullptr);
    EXPECT_EQ(terrain.LineObjects[100]->nodes.size(), 300u);
    EXPECT_TRUE(calls.has("prm Demo.prm"));
    // The first numbered file is made active. Its 300 samples start at height 25 with a left
    // crossfall of -2.5.
    f.ReadFile(f.LoadedFiles[0].FileName);
    ASSERT_EQ(f.PosList.Count(), 300);
    EXPECT_NEAR(f.PosList.At(0).Height, 25.0, 1e-9);
    EXPECT_NEAR(f.PosList.At(0).CrossfallLeft, -2.5, 1e-9);
    int disks = 0, lines = 0;
    for (int i = 0; i < terrain.ContainerPoint->childCount(); ++i) {
        disks += dynamic_cast<FTGLDisk*>(terrain.ContainerPoint->child(i)) != nullptr;
        lines += dynamic_cast<FTGLLines*>(terrain.ContainerPoint->child(i)) != nullptr;
    }
    EXPECT_EQ(lines, 3);   // DITCH, FENCE, WELL
    EXPECT_EQ(disks, 3);   // WELL.1 and the two benchmarks
}

}  // namespace

namespace {

// Without a host hook the loader imports DXF surfaces itself.
TEST_F(ProjectLoader, DxfSurfaceThroughTheSceneImporter) {
    host.ImportDXF = nullptr;
    // Group codes 10/20/30 through 13/23/33 give the four corners' x, y and z, each code on one
    // line and its value on the next. All corners sit at height 1.
    std::string face = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n";
    const char* groups[] = {"10", "0.0", "20", "0.0", "30", "1.0", "11", "10.0", "21", "0.0", "31", "1.0",
                            "12", "0.0", "22", "10.0", "32", "1.0", "13", "0.0", "23", "10.0", "33", "1.0"};
    for (const char* g : groups) face += std::string(g) + "\n";
    write("Ground.dxf", face + "0\nENDSEC\n0\nEOF\n");
    // Its single face has the x value "1,5", written with a comma. Ground.dxf becomes number 1 and
    // fills slot 101, and Broken.dxf's read is logged as failed.
    write("Broken.dxf", "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n1,5\n0\nENDSEC\n0\nEOF\n");
    TKartaForm& f = load();
    EXPECT_EQ(f.LoadedFiles[1].FileName, upper("Ground.dxf"));
    ASSERT_NE(terrain.SurfaceObjects[101], nullptr);
    EXPECT_TRUE(calls.has("success GROUND.DXF 1"));
    EXPECT_TRUE(calls.has("success BROKEN.DXF 0"));
}

}  // namespace

namespace {

// The axis-order question of a DXF surface without a machine position is put on a project's first
// load; an automatic reload, which runs while the machine works, keeps the order of the setting.
TEST_F(ProjectLoader, TheAxisOrderIsAskedOnAFirstLoadAndNeverOnAnAutomaticReload) {
    host.ImportDXF = nullptr;
    int asked = 0;
    // The DXF import hook replaces the yes/no question with one that counts the asks and answers
    // yes. The face below has only three corners.
    host.DxfImportWindows = [&](TDxfImportHost& dxf) {
        dxf.AskYesNo = [&](const std::string&, const std::string&) -> std::optional<bool> {
            ++asked;
            return true;
        };
    };
    std::string face = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n";
    const char* groups[] = {"10", "0.0", "20", "0.0", "30", "1.0", "11", "10.0", "21", "0.0", "31", "1.0",
                            "12", "0.0", "22", "10.0", "32", "1.0"};
    for (const char* g : groups) face += std::string(g) + "\n";
    write("Ground.dxf", face + "0\nENDSEC\n0\nEOF\n");
    TKartaForm& f = load();
    EXPECT_EQ(asked, 1);
    // A first GNSS position far away moves the scene origin and forces a reload; the machine
    // position is still unknown (CenterPos 0), as on the first load.
    MainState().StartingUp = 0;
    GpsData[0].Quality = 1;
    GpsData[0].X = 50000, GpsData[0].Y = 80000;
    // Only loads after this point are counted. The question count must stay at one through the
    // reload.
    const size_t loads = calls.count("begin load");
    f.CheckAutoReload();
    EXPECT_EQ(calls.count("begin load"), loads + 1);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(terrain.SurfaceObjects[100], nullptr);
}

// ---- Bad design files ----
//
// Every design file that yields nothing, and every line a reader skips, is in the load report
// once, naming the file (and the line). One table per reader; each case is a project of its own.

const std::string kFolder = "<folder>";   // the file is a folder of that name

// Bytes of every value, the same on every run.
std::string randomBytes(size_t n, unsigned seed) {
    // Each step multiplies and adds to an unsigned state and keeps bits 16 to 23, so a seed always
    // yields the same bytes. Each test passes its own seed.
    std::string out;
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out += static_cast<char>((x >> 16) & 0xFF);
    }
    return out;
}

std::string dxfFace(const char* x1) {
    return std::string("0\n3DFACE\n8\n0\n10\n") + x1 +
           "\n20\n0.0\n30\n1.0\n11\n10.0\n21\n0.0\n31\n1.0\n12\n0.0\n22\n10.0\n32\n1.0\n";
}
const std::string kDxfHead = "0\nSECTION\n2\nENTITIES\n";
const std::string kDxfTail = "0\nENDSEC\n0\nEOF\n";

struct BadFileCase {
    const char* what;
    std::string content;             // kFolder: a folder
    std::vector<std::string> said;   // each in exactly one line of the report
};

struct BadDesignFiles : ProjectLoader {
    void SetUp() override {
        ProjectLoader::SetUp();
        host.ImportDXF = nullptr;   // the scene's own DXF importer
    }
    // Loads a project of the companions and the bad file, then makes `activate` the active file.
    void check(const std::string& file, const std::vector<std::pair<std::string, std::string>>& companions,
               const std::vector<BadFileCase>& cases, const std::string& activate = {}) {
        // Each case is a project of its own: the folder is rebuilt, the companions are written,
        // and then the bad file or a folder with its name.
        for (const BadFileCase& c : cases) {
            SCOPED_TRACE(file + ", " + c.what);
            std::filesystem::remove_all(project);
            std::filesystem::create_directories(project);
            for (const auto& [name, text] : companions) write(name, text);
            if (c.content == kFolder) std::filesystem::create_directories(project + file);
            else write(file, c.content);
            report.clear();
            TKartaForm& f = load();
            if (!activate.empty()) f.ReadFile(upper(activate));
            // The report handed to ShowLoadReport must equal the form's own.
            EXPECT_EQ(report, f.LoadReport());
            std::string all;
            for (const std::string& l : report) all += l + "\n";
            SCOPED_TRACE(all);
            // After sorting, adjacent_find finds any line that appears twice.
            std::vector<std::string> sorted = report;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a line twice";
            // Each expected part must appear in exactly one report line.
            for (const std::string& part : c.said)
                EXPECT_EQ(std::count_if(report.begin(), report.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }),
                          1)
                    << part;
            // A file of garbage names a few of its lines and counts the rest.
            const std::string lines = DesignFileName(file) + " line ";
            // Lines that name a single line of the file are capped at kReportedSkipsPerFile, so a
            // garbage file cannot flood the report.
            EXPECT_LE(std::count_if(report.begin(), report.end(),
                                    [&](const std::string& l) { return l.rfind(lines, 0) == 0; }),
                      static_cast<long>(kReportedSkipsPerFile));
            for (const std::string& l : report) EXPECT_LE(l.size(), 300u) << "a report line carries the file's bytes";
        }
    }
};

// Three records of nine fields each: A and B at 10 m each, and C, which ends the line.
const std::string kLin = "LIN\nA 0 0 0 0 0 0 0 10\nB 10 0 10 0 0 0 0 10\nC 20 0 20 0 0 0 0 0\n";

TEST_F(BadDesignFiles, Lin) {
    check("T.LIN", {},
          {
              {"empty", "", {"T.LIN: no line elements; a line needs two, nothing is drawn"}},
              {"random", randomBytes(4096, 1), {"T.LIN: no line elements"}},
              {"directory", kFolder, {"T.LIN: is not a file (a folder?); not read"}},
              {"truncated", kLin.substr(0, kLin.size() - 12),
               {"T.LIN line 4: 4 fields where 9 are needed; the line is skipped"}},
              {"non-finite", "LIN\nA nan 0 0 0 0 0 0 10\nB 10 0 10 0 0 0 0 1e999\nC 20 0 20 0 0 0 0 0\n",
               {"T.LIN line 2: 'nan' is not a number", "T.LIN line 3: '1e999' is not a number",
                "T.LIN: only one line element"}},
              {"words, two fields, a negative length and a 100 kB line",
               "LIN\nthis is a line of words\nA 0\nA 0 0 0 0 0 0 0 10\nB 10 0 10 0 0 0 0 -5\n" +
                   std::string(100000, 'x') + "\nC 20 0 20 0 0 0 0 0\n",
               {"T.LIN line 2: 6 fields where 9 are needed", "T.LIN line 3: 2 fields where 9 are needed",
                "T.LIN line 5: element length '-5' m is negative", "T.LIN line 6: 1 field where 9 are needed"}},
          },
          "T.LIN");
    // The good file of the table draws its line (and reports nothing).
    ASSERT_NE(terrain.LineObjects[100], nullptr);
}

TEST_F(BadDesignFiles, Profile) {
    // A good T.LIN sits beside each profile and is activated after the load, so the report names
    // whose heights fall back to 0.
    check("T.PRF", {{"T.LIN", kLin}},
          {
              {"empty", "", {"T.PRF: no profile points; the heights of T.LIN are 0"}},
              {"random", randomBytes(4096, 2), {"T.PRF: no profile points"}},
              {"directory", kFolder, {"T.PRF: could not be read; the heights of T.LIN are 0"}},
              {"truncated", "P\nP 0 10 0 0 0\nP 20 1", {"T.PRF line 3: 3 fields where 6 are needed"}},
              {"non-finite", "P\nP 0 inf 0 0 0\nP 20 12 nan 0 0\n",
               {"T.PRF line 2: 'inf' is not a number", "T.PRF line 3: 'nan' is not a number",
                "T.PRF: no profile points"}},
          },
          "T.LIN");
}

TEST_F(BadDesignFiles, Crossfall) {
    // Crossfalls are read for the active file only.
    check("T.SKV", {{"T.LIN", kLin}},
          {
              {"empty", "", {"T.SKV: no crossfall points; the crossfalls of T.LIN are 0"}},
              {"random", randomBytes(4096, 3), {"T.SKV: no crossfall points"}},
              {"directory", kFolder, {"T.SKV: could not be read; the crossfalls of T.LIN are 0"}},
              {"truncated", "h\nh\nPNT01 0 -2 -2\nPNT02 10", {"T.SKV line 4: 2 fields where 4 are needed"}},
              {"non-finite", "h\nh\nPNT01 0 -2 nan\nPNT02 10 1e999 2\nPNT03 20 -2 -2\n",
               {"T.SKV line 3: 'nan' is not a number", "T.SKV line 4: '1e999' is not a number"}},
          },
          "T.LIN");
}

TEST_F(BadDesignFiles, Pxy) {
    const std::string head = "HEADER\nHEADER\n";
    check("T.PXY", {},
          {
              {"empty", "", {"T.PXY: no points; nothing is drawn"}},
              {"random", randomBytes(4096, 4), {"T.PXY: no points"}},
              {"directory", kFolder, {"T.PXY: is not a file (a folder?); not read"}},
              {"truncated", head + "A.1                       10 20 1 0\nA.2                       11",
               {"T.PXY line 4: no Y; the line is skipped"}},
              {"non-finite", head + "A.1                       1e999 20 1 0\nA.2                       nan 21 1 0\n",
               {"T.PXY line 3: '1e999' is not a number", "T.PXY line 4: 'nan' is not a number",
                "T.PXY: no points"}},
          });
}

TEST_F(BadDesignFiles, Kof) {
    check("T.KOF", {},
          {
              {"empty", "", {"T.KOF: no point records; nothing is drawn"}},
              {"random", randomBytes(4096, 5), {"T.KOF: no point records"}},
              {"directory", kFolder, {"T.KOF: is not a file (a folder?); not read"}},
              {"truncated", "-05 header\n05  P1         KODE     10.0 20.0 1.0\n05  P2         KODE     13.0",
               {"T.KOF line 3: point record without X and Y"}},
              {"non-finite", "-05 header\n05  P1         KODE     nan 20.0 1.0\n05  P2         KODE     1.0 2.0 1e999\n",
               {"T.KOF line 2: 'nan' is not a number", "T.KOF line 3: '1e999' is not a number",
                "T.KOF: no point records"}},
          });
}

TEST_F(BadDesignFiles, Gt) {
    char good[128], cut[128], huge[128];
    std::snprintf(good, sizeof good, "%-24s%8s%14.3f %14.3f%14.3f", "", "1", 10.0, 20.0, 1.0);
    std::snprintf(cut, sizeof cut, "%-24s%8s%14.3f", "", "2", 10.0);
    std::snprintf(huge, sizeof huge, "%-24s%8s%14s %14.3f%14.3f", "", "3", "1e999", 20.0, 1.0);
    // The same table runs for a GT file and for an XYZ file.
    for (const char* name : {"T.GT", "T.XYZ"}) {
        check(name, {},
              {
                  {"empty", "", {std::string(name) + ": no points; nothing is drawn"}},
                  {"random", randomBytes(4096, 6), {std::string(name) + ": no points"}},
                  {"directory", kFolder, {std::string(name) + ": is not a file (a folder?); not read"}},
                  {"truncated", std::string(good) + "\n\n" + cut, {std::string(name) + " line 3: no Y"}},
                  {"non-finite", std::string(huge) + "\n" + good + "\n",
                   {std::string(name) + " line 1: '         1e999' is not a number"}},
              });
    }
}

TEST_F(BadDesignFiles, Dxf) {
    const std::string face = dxfFace("0.0");
    check("T.DXF", {},
          {
              {"empty", "", {"T.DXF: no ENTITIES section; nothing is drawn"}},
              {"random", randomBytes(4096, 7), {"T.DXF: no ENTITIES section"}},
              {"directory", kFolder, {"T.DXF: is not a file (a folder?); not read"}},
              {"no entities", kDxfHead + kDxfTail, {"T.DXF: no 3DFACE, POINT, POLYLINE, CIRCLE, LINE or TEXT entities"}},
              {"truncated inside an entity", kDxfHead + face + face.substr(0, 40),
               {"entities of T.DXF without an x or y coordinate were skipped (first: 3DFACE at line",
                "T.DXF: the ENTITIES section has no end (ENDSEC)"}},
              {"truncated after an entity", kDxfHead + face, {"T.DXF: the ENTITIES section has no end (ENDSEC)"}},
              {"non-finite", kDxfHead + face + dxfFace("nan") + kDxfTail, {"T.DXF line 32: 'nan' is not a valid number"}},
              {"beyond double", kDxfHead + dxfFace("1e999") + kDxfTail, {"T.DXF line 10: '1e999' is not a valid number"}},
          });
}

// A project opened from the menu has its folder's whole path: every problem of its load names the
// file as the folder lists it, in its own letters, and never by that path, upper-cased or not.
TEST_F(BadDesignFiles, EveryProblemNamesItsFileAsTheFolderListsIt) {
    struct Case {
        const char* what;
        std::function<void()> make;        // writes the project's files
        std::vector<std::string> lines;    // each exactly once in the report
    };
    // Writes n empty GT files, p000.gt onward, which take numbers 0 to n-1 ahead of the DXF and
    // XML kinds.
    const auto numberedBefore = [this](int n) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%03d.gt", i);
            write(name, "");
        }
    };
    // With 201 GT files holding numbers 0 to 200, Late.Dxf gets 201 and Late.Xml 202, and both are
    // refused a scene slot. In the "gone" case, the scene-drawing hook removes Gone.Dxf when
    // A!E.dxf is handed over, so Gone.Dxf is missing by its turn. The coordinate-system cases
    // switch to the real LoadTransformation.
    const Case cases[] = {
        {"a number that is none", [&] { write("BadNum.dxf", kDxfHead + dxfFace("abc") + kDxfTail); },
         {"BadNum.dxf: BadNum.dxf line 10: 'abc' is not a valid number"}},
        {"a folder named as a drawing", [&] { std::filesystem::create_directories(project + "Dir.Dxf"); },
         {"Dir.Dxf: is not a file (a folder?); not read"}},
        {"surfaces beyond the scene's slots",
         [&] {
             numberedBefore(201);
             write("Late.Dxf", kDxfHead + dxfFace("0.0") + kDxfTail);
             write("Late.Xml", "");
         },
         {"Late.Dxf: file number 201 has no scene slot; the surface is not loaded",
          "Late.Xml: file number 202 has no scene slot; the surface is not loaded"}},
        {"a drawing gone while the project is read",
         [&] {
             write("A!E.dxf", "");
             write("Gone.Dxf", kDxfHead + dxfFace("0.0") + kDxfTail);
             host.LoadDXFScene = [this](const std::string&, bool) { std::filesystem::remove(project + "Gone.Dxf"); };
         },
         {"Gone.Dxf: Cannot open Gone.Dxf"}},
        {"a geoid model that is none", [&] { write("Local.Geoid", "not a geoid model"); },
         {"Local.Geoid: not a geoid model file; read as a geoid surface"}},
        {"a road without its reader", [&] { write("Road.Vl1", ""); },
         {"No reader for VL1 files in this program; Road.Vl1 is listed but not drawn"}},
        {"a coordinate-system file that is none",
         [&] {
             write("Bad.prm", "not a coordinate system\n");
             host.LoadTransformation = [](const std::string& p, bool copy) { return LoadTransformation(p, copy); };
         },
         {"Coordinate system file Bad.prm could not be read: it names no transformation mode ([TranslationMode] tm)"}},
        {"a folder named as a coordinate-system file",
         [&] {
             std::filesystem::create_directories(project + "Dir.Prm");
             host.LoadTransformation = [](const std::string& p, bool copy) { return LoadTransformation(p, copy); };
         },
         {"Coordinate system file Dir.Prm could not be read: it is a folder, not a file"}},
    };
    // Two cases replace the fake and one replaces LoadDXFScene, so both hooks are reset before
    // each case.
    const auto fakeTransformation = host.LoadTransformation;
    // The project path without its trailing slash, upper-cased. Each report line is upper-cased
    // before the search, so the path is caught in any letters.
    const std::string folder = platform::toUpperAscii(project.substr(0, project.size() - 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project);
        host.LoadDXFScene = nullptr;
        host.LoadTransformation = fakeTransformation;
        c.make();
        report.clear();
        load();
        std::string all;
        for (const std::string& l : report) all += l + "\n";
        SCOPED_TRACE(all);
        for (const std::string& line : c.lines) EXPECT_EQ(std::count(report.begin(), report.end(), line), 1) << line;
        for (const std::string& l : report)
            EXPECT_EQ(platform::toUpperAscii(l).find(folder), std::string::npos) << "names the machine's path: " << l;
    }
    (void)LoadTransformation("", false);   // no refused coordinate system left to the tests after this one
}

// Vertices at either end of the doubles are alike: no extent of the scene takes them, so the map
// view's lowest surface stays the design's.
TEST_F(BadDesignFiles, DxfVerticesAtTheEndsOfTheDoubles) {
    for (const char* v : {"1e308", "-1e308"}) {
        SCOPED_TRACE(v);
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project);
        // Each vertex puts v in x, y and z. Two of them follow the face inside a POLYLINE closed
        // by SEQEND.
        const std::string vertex = std::string("0\nVERTEX\n8\n0\n10\n") + v + "\n20\n" + v + "\n30\n" + v + "\n";
        write("H.DXF", kDxfHead + dxfFace("0.0") + "0\nPOLYLINE\n8\n0\n66\n1\n" + vertex + vertex + "0\nSEQEND\n" +
                           kDxfTail);
        // A fresh terrain for each pass, so the extents checked come from this load alone.
        TTerrain fresh;
        fresh.FormCreate();
        TKartaForm f(fresh, host);
        f.ReadFiles();
        // Only the face shapes the extents: x from 0 to 10 and z at 1.
        EXPECT_EQ(fresh.ExtentMin.Z, 1.0);
        EXPECT_EQ(fresh.ExtentMax.Z, 1.0);
        EXPECT_EQ(fresh.ExtentMin.X, 0.0);
        EXPECT_EQ(fresh.ExtentMax.X, 10.0);
        ASSERT_NE(fresh.SurfaceObjects[100], nullptr);
    }
}

}  // namespace
