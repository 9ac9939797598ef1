// The rules behind the main window's commands: the profile viewer's survey zoom, kinds and
// automatic zoom, the bucket-edge cycle, the machine-control program's button, the sounds, the
// external-programs folder, the window-switch keys and the dredge layout.
#include "CommandRules.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(CommandRules, SurveyZoomStepsByThreeAndWrapsAfterNine) {
    int z = 0;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(z = NextSurveyProfileZoom(z));
    EXPECT_EQ(seen, (std::vector<int>{3, 6, 9, 0, 3}));
    // With the kind rules: survey clicks keep kind 2 whatever the file.
    for (int kind : {0, 2, 9}) EXPECT_EQ(NextDualViewType(1, kind, false, true), 2);
}

// Each row gives the profile kind, the survey flag, which of the profiles A, B and C are shown,
// the camera position and whether a second viewer opens. In survey, kind 2 moves the camera from y
// -5 to 5. Kind 3 puts the camera at x -5, and kind 4 shows A and B and opens the second viewer.
TEST(CommandRules, ProfileKindsShowTheirProfilesAndPlaceTheCamera) {
    struct Row {
        int type;
        bool survey;
        bool a, b, c;
        float x, y;
        bool second;
    };
    const Row rows[] = {
        {1, false, true, false, false, 0, -5, false}, {2, false, false, false, true, 0, -5, false},
        {2, true, false, false, true, 0, 5, false},   {3, false, false, true, false, -5, 0, false},
        {4, false, true, true, false, 0, -5, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const TProfileTypeView v = ProfileTypeView(r.type, r.survey);
        EXPECT_EQ(v.ShowA, r.a);
        EXPECT_EQ(v.ShowB, r.b);
        EXPECT_EQ(v.ShowC, r.c);
        EXPECT_EQ(v.CameraX, r.x);
        EXPECT_EQ(v.CameraY, r.y);
        EXPECT_EQ(v.SecondViewer, r.second);
    }
}

// In every row TargetZ is -d / 2, so d 1 gives -0.5 and d -2 gives 1. With d 0.01 the fit of 750
// loses to the 5 percent limit of 5, and a limit of 500 loses to the cap of 100. Terms that cannot
// be used drop out, so a narrow viewer leaves the limit of 50.
TEST(CommandRules, AutoZoomTakesTheSmallestUsableTerm) {
    struct Row {
        const char* what;
        TAutoZoomInput in;
        double focal, targetZ;
    };
    // Viewer 140 x 400: r = 0.25, e = 7.5 / |d|. Bucket 1 m: c = 100, limit = percent / 100 * 100.
    const Row rows[] = {
        {"the fit of d wins", {1, 1, 140, 400, 50, false, 0}, 7.5, -0.5},
        {"a negative d fits by its size", {-2, 1, 140, 400, 50, false, 0}, 3.75, 1},
        {"the percentage limit wins", {0.01, 1, 140, 400, 5, false, 0}, 5, -0.005},
        {"100 caps", {0.01, 1, 140, 400, 500, false, 0}, 100, -0.005},
        {"d = 0: the smaller of 100 and the limit", {0, 1, 140, 400, 50, false, 0}, 50, 0},
        {"no bucket: the limit is left out", {1, 0, 140, 400, 50, false, 0}, 7.5, -0.5},
        {"a limit of 0 percent is left out", {1, 1, 140, 400, 0, false, 0}, 7.5, -0.5},
        {"a viewer under 40 pixels: the fit is left out", {1, 1, 30, 400, 50, false, 0}, 50, -0.5},
        {"nothing usable: 100", {0, 0, 30, 0, 0, false, 0}, 100, 0},
        {"survey: the survey zoom", {1, 1, 140, 400, 50, true, 6}, 6, -0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TAutoZoom z = AutoZoom(r.in);
        EXPECT_NEAR(z.FocalLength, r.focal, 1e-9);
        EXPECT_NEAR(z.TargetZ, r.targetZ, 1e-9);
        // Survey rows take the focal length from the survey zoom passed in, so the positive check
        // applies only to the other rows.
        if (!r.in.SurveySystem) {
            EXPECT_GT(z.FocalLength, 0);
        }
    }
}

// The rows pin 10 to -5, both 100 and 300 to 5, and 301 to -5. Swapping the road and machine
// values gives the same Y in these rows.
TEST(CommandRules, RoadCameraFacesAlongTheMachine) {
    struct Row {
        double road, machine;
        float y;
    };
    for (const Row& r : {Row{10, 0, -5}, Row{0, 10, -5}, Row{150, 0, 5}, Row{0, 150, 5}, Row{100, 0, 5},
                         Row{300, 0, 5}, Row{301, 0, -5}, Row{399, 0, -5}})
        EXPECT_EQ(ProfileCameraYForRoad(r.road, r.machine), r.y) << r.road << " " << r.machine;
    EXPECT_TRUE(ProfileFollowsRoad(8, false, 1));
    EXPECT_TRUE(ProfileFollowsRoad(9, true, 2));
    EXPECT_FALSE(ProfileFollowsRoad(10, true, 3));
    EXPECT_FALSE(ProfileFollowsRoad(9, false, 2));
    EXPECT_FALSE(ProfileFollowsRoad(2, true, 2));
}

// With angles on, kind 1 shows tilt and pitch before the render and nothing after. Kind 4 shows
// tilt before and pitch after, and the after call is given the before state. With angles off
// nothing is shown; the trace adds 10 when angles are on.
TEST(CommandRules, ProfileTextsAroundTheFirstViewer) {
    struct Row {
        bool angles;
        int type;
        TProfileHud before, after;
    };
    const TProfileHud none{}, tiltAndPitch{true, true}, tiltOnly{true, false}, pitchOnly{false, true};
    for (const Row& r : {Row{true, 1, tiltAndPitch, none}, Row{true, 4, tiltOnly, pitchOnly}, Row{false, 4, none, none},
                         Row{false, 1, none, none}}) {
        SCOPED_TRACE(r.type + (r.angles ? 10 : 0));
        const TProfileHud before = ProfileHudBeforeRender(r.angles, r.type);
        EXPECT_EQ(before, r.before);
        EXPECT_EQ(ProfileHudAfterRender(r.angles, r.type, before), r.after);
    }
}

// The edge goes -1, 0, 1 and back to -1, and any other value, such as 2 or -5, also goes to -1.
// The captions L, C and R belong to -1, 0 and 1.
TEST(CommandRules, BucketEdgeCyclesLeftCentreRight) {
    struct Row {
        int edge, next;
        const char* caption;
    };
    for (const Row& r : {Row{-1, 0, "Bucket C"}, Row{0, 1, "Bucket R"}, Row{1, -1, "Bucket L"}, Row{2, -1, "Bucket L"},
                         Row{-5, -1, "Bucket L"}}) {
        EXPECT_EQ(CycleBucketEdge(r.edge), r.next) << r.edge;
        EXPECT_STREQ(StoredBucketEdgeCaption(CycleBucketEdge(r.edge)), r.caption);
    }
}

// Models 0 and 6 on system 1 start the same program with different arguments. Model 3 starts the
// bulldozer program on system 3, sends record 2 instead on system 9, and does nothing on system 1.
// Other models on system 3 also do nothing.
TEST(CommandRules, MachineButtonByModelTypeAndSystem) {
    struct Row {
        int model, system;
        TMachineProgramAction action;
        const char* title;
        const char* key;
        std::vector<std::string> args;
    };
    using A = TMachineProgramAction;
    const Row rows[] = {
        {0, 1, A::Start, "Ondrel", "Ondrel", {"GPS"}},
        {6, 1, A::Start, "Ondrel", "Ondrel", {"wheelloader"}},
        {3, 3, A::Start, "Bulldozer", "OndrelBulldozer", {}},
        {3, 9, A::SendRecord2, "", "", {}},
        {3, 1, A::None, "", "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model * 100 + r.system);
        const TMachineProgram p = MachineProgramFor(r.model, r.system);
        EXPECT_EQ(p.Action, r.action);
        EXPECT_EQ(p.WindowTitle, r.title);
        EXPECT_EQ(p.ProgramKey, r.key);
        EXPECT_EQ(p.Args, r.args);
    }
    for (int model : {1, 2, 4, 5, 7}) EXPECT_EQ(MachineProgramFor(model, 3).Action, A::None) << model;
    // The question for 0 is "?" and 3 has its own wording. 1, 2, 4, 5 and 6 share the English
    // text, and an unknown number gives an empty text.
    EXPECT_EQ(MachineProgramQuestion(0), "?");
    EXPECT_EQ(MachineProgramQuestion(3), "Ondrel ei k\u00e4ynniss\u00e4 - k\u00e4ynnistet\u00e4\u00e4nk\u00f6 ?");
    for (int n : {1, 2, 4, 5, 6}) EXPECT_EQ(MachineProgramQuestion(n), "Ondrel not running - start it now?");
    EXPECT_EQ(MachineProgramQuestion(99), "");
}

// Kinds 0 to 3 map to files in media. Any other kind, here 4 or -1, falls back to "Laser.wav" with
// no folder.
TEST(CommandRules, SoundFilesByKind) {
    EXPECT_EQ(SoundFile(0), "media/laser.wav");
    EXPECT_EQ(SoundFile(1), "media/tada.wav");
    EXPECT_EQ(SoundFile(2), "media/chimes.wav");
    EXPECT_EQ(SoundFile(3), "media/notify.wav");
    EXPECT_EQ(SoundFile(4), "Laser.wav");
    EXPECT_EQ(SoundFile(-1), "Laser.wav");
}

// A missing folder gives no names and clears the exists flag. Only executables and .desktop files
// lying directly in the folder are listed, sorted by name. readme.txt is not executable, and
// sub/inner lies one level down. An emptied folder still exists, so the menu is kept.
TEST(CommandRules, ExternalAppsAreExecutablesAndDesktopFilesOfTheFolderOnly) {
    namespace fs = std::filesystem;
    TempFolder folder;
    // exists starts true, so the false result proves the flag is written.
    bool exists = true;
    EXPECT_TRUE(ExternalApps(folder.file("apps"), &exists).empty());
    EXPECT_FALSE(exists);
    folder.write("apps/zeta", "#!/bin/sh\n");
    folder.write("apps/alpha", "#!/bin/sh\n");
    folder.write("apps/readme.txt", "text");
    folder.write("apps/viewer.desktop", "[Desktop Entry]\n");
    folder.write("apps/sub/inner", "#!/bin/sh\n");
    for (const char* name : {"apps/zeta", "apps/alpha", "apps/sub/inner"})
        fs::permissions(folder.file(name), fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(ExternalApps(folder.file("apps"), &exists), (std::vector<std::string>{"alpha", "viewer.desktop", "zeta"}));
    EXPECT_TRUE(exists);
    fs::remove(folder.file("apps/zeta"));
    fs::remove(folder.file("apps/alpha"));
    fs::remove(folder.file("apps/readme.txt"));
    fs::remove(folder.file("apps/viewer.desktop"));
    EXPECT_TRUE(ExternalApps(folder.file("apps"), &exists).empty());
    EXPECT_TRUE(exists) << "an empty folder still makes the menu";
    // Names that are empty, a dot or dot-dot, or that hold a slash or a backslash are refused.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("tool.desktop"));
}

// The first press sends Alt and Tab down, each later press sends only Tab down, and every press
// counts a step. The select lets Alt and Tab up and resets the count to 0.
TEST(CommandRules, AltTabPressesThenSelect) {
    using K = TSwitchKey;
    int step = 0;
    std::vector<K> keys;
    for (int i = 0; i < 3; ++i)
        for (K k : AltTabPress(step)) keys.push_back(k);
    EXPECT_EQ(step, 3);
    for (K k : AltTabSelect(step)) keys.push_back(k);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(keys, (std::vector<K>{K::AltDown, K::TabDown, K::TabDown, K::TabDown, K::AltUp, K::TabUp}));
}

// The map takes the upper half of the height left after the tabs and 42 more; the side panel takes
// the half below it. Both are 4 pixels narrower than the window.
TEST(CommandRules, DredgeLayoutSplitsTheHeightLeftByTheTabs) {
    const TDredgeLayout l = DredgeLayout(1024, 768, 122);
    // (768 - 122 - 42) / 2 = 302
    EXPECT_EQ(l.Map, (TLayoutRect{0, 0, 1020, 302}));
    EXPECT_EQ(l.Side, (TLayoutRect{0, 302, 1020, 302}));
    // (601 - 122 - 42) / 2 = 218.5, which is cut to 218.
    EXPECT_EQ(DredgeLayout(800, 601, 122).Map.Height, 218) << "truncated";
}

}  // namespace
