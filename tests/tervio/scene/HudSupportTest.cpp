// The scene's view support without a display: head-up selector texts, hit test and fade-out,
// the light that follows the view, fog, start-up end, and the lines that move with the tool.
#include "TerrainHud.h"

#include "IniUtils.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test runs against one scene built by FormCreate, with global settings reset on both sides.
// The origin is placed at 6500000, 150000, 10 so later world coordinates turn into small local
// offsets. Debug output is dropped.
class HudSupport : public ::testing::Test {
protected:
    void SetUp() override {
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
        terrain.Origin.OnDebug = [](const std::string&) {};
        terrain.Origin.SetOrigin(kOriginPriorityProjectFile, "a.dxf", 6500000, 150000, 10);
        terrain.FormCreate();
    }
    void TearDown() override {
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
        // TerrainInit sets StartingUp to 0, so the global start-up state is put back here.
        MainState().StartingUp = -1;
    }

    // The host reports an 800 × 600 main window and answers from the fixture fields. Each action
    // it performs is appended to calls, or to shown for the main controls.
    THudHost host() {
        THudHost h;
        h.MainWidth = [] { return 800; };
        h.MainHeight = [] { return 600; };
        h.ProfileViewerHeight = [this] { return profileHeight; };
        h.ShowMainControls = [this](const THudMainControls& c) { shown.push_back(c); };
        h.HideMainControls = [this] { calls.push_back("hide"); };
        h.GuideLineActive = [this] { return guide; };
        // Only the single kind held in maximised reports itself as maximised.
        h.ViewMaximised = [this](int kind) { return kind == maximised; };
        h.ClickViewButton = [this](int kind) { calls.push_back("click" + std::to_string(kind)); };
        h.ApplyFileColours = [this] { calls.push_back("colours"); };
        h.FullLayoutWithoutDualView = [this] { calls.push_back("layout"); };
        h.LoadSettingsToControls = [this] { calls.push_back("controls"); };
        h.UpdateLayout = [this] { calls.push_back("update"); };
        h.MainFrontProfileLine = [this] { return fifth; };
        h.MainFrontProfileLine2 = [this] { return sixth; };
        return h;
    }

    TTerrain terrain;
    int profileHeight = 0;
    bool guide = false;
    int maximised = 0;
    FTGLLines2* fifth = nullptr;
    FTGLLines2* sixth = nullptr;
    std::vector<THudMainControls> shown;
    std::vector<std::string> calls;
    // Declared last, so hud is built after terrain and the fields that its hooks read through
    // this.
    TTerrainViewSupport hud{terrain, host()};
};

// Texts use \r to separate three lines. Kinds 12 and 13 share one layout and 14 and 15 another.
// The middle character depends on the kind, on whether a guide line is active, and on the
// C-profile or 3D camera lock.
TEST_F(HudSupport, SelectorTextsByKindAndSettings) {
    struct Row {
        int kind;
        bool guide;
        int lockC, lock3D;
        const char* text;
    };
    const Row rows[] = {
        {12, false, 0, 0, "GHI\rD[F\rABC"},
        {13, true, 1, 0, "GHI\rDYF\rABC"},
        {13, true, 0, 0, "GHI\rD\\F\rABC"},
        {13, false, 1, 0, "GHI\rD F\rABC"},
        {14, false, 0, 1, " U\rXYV\r W "},
        {14, false, 0, 0, " U\rX\\V\r W "},
        {15, false, 0, 0, " U\rXZV\r W "},
    };
    for (const Row& row : rows) {
        guide = row.guide;
        Setting.LockCProfileCamera = row.lockC;
        Setting.Lock3Dcamera = row.lock3D;
        hud.ShowHudControls(row.kind);
        EXPECT_EQ(terrain.HUDTextViewSelect->text, row.text) << row.kind;
        EXPECT_TRUE(terrain.HUDTextViewSelect->visible);
    }
    // Kind 16 hides the selector but still shows the zoom buttons.
    hud.ShowHudControls(99);   // unknown kinds keep the text
    EXPECT_EQ(terrain.HUDTextViewSelect->text, " U\rXZV\r W ");
    hud.ShowHudControls(16);
    EXPECT_FALSE(terrain.HUDTextViewSelect->visible);
    EXPECT_TRUE(terrain.HUDTextZoomPlus->visible);
}

// The selector sits at x 10 and y = height − 355. Zoom plus sits 10 from the right edge at y 80,
// and zoom minus at height − 335. Each show resets the fade count to 5.
TEST_F(HudSupport, ShowPlacesTheControlsAndRestartsTheFade) {
    hud.ShowHudControls(15);
    EXPECT_EQ(hud.HudFadeCount, 5);
    EXPECT_TRUE(hud.HudShown);
    EXPECT_FLOAT_EQ(terrain.HUDTextViewSelect->x, 10);
    EXPECT_FLOAT_EQ(terrain.HUDTextViewSelect->y, 600 - 355);
    EXPECT_EQ(terrain.HUDTextZoomPlus->text, "K");
    EXPECT_FLOAT_EQ(terrain.HUDTextZoomPlus->x, 790);
    EXPECT_FLOAT_EQ(terrain.HUDTextZoomPlus->y, 80);
    EXPECT_EQ(terrain.HUDTextZoomMinus->text, "\r\rL");
    EXPECT_FLOAT_EQ(terrain.HUDTextZoomMinus->y, 600 - 335);

    Setting.DualView = 1;
    profileHeight = 100;
    hud.ShowHudControls(15);
    EXPECT_FLOAT_EQ(terrain.HUDTextViewSelect->y, 600 - 355 - 100);
    EXPECT_FLOAT_EQ(terrain.HUDTextZoomMinus->y, 600 - 335 - 100);
    Setting.DualView = 0;   // the profile viewer's height counts only while it is shown
    hud.ShowHudControls(15);
    EXPECT_FLOAT_EQ(terrain.HUDTextViewSelect->y, 600 - 355);
}

// The machine view button shows for system 3 or 9, or for dozer mode −1. The NTRIP button shows
// only for leica 1 together with GPS type 3.
TEST_F(HudSupport, MainWindowButtonsFollowSystemAndSettings) {
    struct Row {
        int exaSyst, dozerMode, leica, gpsType;
        bool machineView, ntrip;
    };
    const Row rows[] = {{3, 0, 0, 0, true, false}, {9, 0, 0, 0, true, false}, {0, -1, 0, 0, true, false},
                        {0, 0, 1, 3, false, true}, {0, 0, 1, 4, false, false}, {0, 0, 0, 3, false, false}};
    for (const Row& r : rows) {
        const THudMainControls c = TTerrainViewSupport::MainControlsFor(r.exaSyst, r.dozerMode, r.leica, r.gpsType);
        EXPECT_EQ(c.MachineViewButton, r.machineView) << r.exaSyst << " " << r.dozerMode;
        EXPECT_EQ(c.NtripConnectButton, r.ntrip) << r.leica << " " << r.gpsType;
    }
    MainSettings().ExaSyst = 3;
    hud.ShowHudControls(12);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].MachineViewButton);
}

// The zoom zone is x > 800 − 70. There, y below 120 gives 1 and y above 245 gives 2. Cells are
// about 50 high starting at y 245, with columns split at x 60 and 90. A point exactly on a border,
// or past the third column, gives 0. No lower x bound applies, so x −5 still hits the first
// column.
TEST_F(HudSupport, HitTestZonesAndCells) {
    hud.ShowHudControls(15);   // selector at g = 10, e = 245
    struct Row {
        int x, y, code;
    };
    const Row rows[] = {
        {731, 119, 1}, {731, 120, 0}, {730, 50, 0}, {731, 246, 2}, {731, 245, 0},   // zoom zone x > 730
        {30, 270, 7},  {30, 320, 4},  {30, 370, 9},                                  // first column
        {70, 270, 5},  {70, 320, 11}, {70, 370, 6},                                  // second column
        {100, 270, 8}, {100, 320, 3}, {100, 370, 10},                                // third column
        {60, 320, 0},  {90, 320, 0},  {130, 320, 0},                                 // column borders, beyond
        {30, 245, 0},  {30, 295, 0},  {30, 395, 0},                                  // row borders
        {-5, 300, 4},
    };
    int beeps = 0;
    IniState().Beep = [&] { ++beeps; };
    for (const Row& r : rows) {
        const int before = beeps;
        EXPECT_EQ(hud.HudHitTest(r.x, r.y), r.code) << r.x << "," << r.y;
        EXPECT_EQ(beeps - before, r.code != 0 ? 1 : 0) << r.x << "," << r.y;   // a click only for a button
    }
    IniState().Beep = nullptr;
}

// With a 100-wide window the zoom zone starts at x 30 and overlaps the selector. A cell hit takes
// precedence over it there, while points outside the cells still get zoom codes 1 and 2.
TEST_F(HudSupport, CellHitReplacesTheZoomCode) {
    THudHost h = host();
    h.MainWidth = [] { return 100; };   // zoom zone x > 30 covers the selector
    TTerrainViewSupport narrow(terrain, h);
    narrow.ShowHudControls(15);
    EXPECT_EQ(narrow.HudHitTest(70, 320), 11);
    EXPECT_EQ(narrow.HudHitTest(70, 100), 1);
    EXPECT_EQ(narrow.HudHitTest(70, 500), 2);
}

TEST_F(HudSupport, FadeOutStepsThenHides) {
    MainSettings().bCenterBucket = false;
    hud.ShowHudControls(15);
    // The alphas are 0.2375 times 5, 4 and so on down to 0, taken from the count set by the show.
    // The seventh call hides the controls.
    const float alphas[] = {1.1875f, 0.95f, 0.7125f, 0.475f, 0.2375f, 0};
    for (float a : alphas) {
        hud.FadeOutHud();
        EXPECT_FLOAT_EQ(terrain.HUDTextViewSelect->modulateColor.a, a);
        EXPECT_FLOAT_EQ(terrain.HUDTextZoomMinus->modulateColor.a, a);
        EXPECT_TRUE(terrain.HUDTextZoomPlus->visible);
        EXPECT_TRUE(hud.HudShown);
    }
    hud.FadeOutHud();
    EXPECT_FALSE(terrain.HUDTextViewSelect->visible);
    EXPECT_FALSE(terrain.HUDTextZoomPlus->visible);
    EXPECT_FALSE(terrain.HUDTextZoomMinus->visible);
    EXPECT_FALSE(hud.HudShown);
    EXPECT_TRUE(MainSettings().bCenterBucket);
    EXPECT_TRUE(calls.empty());   // buttons stay unless HideAllControls is 1

    Setting.HideAllControls = 1;
    // With HideAllControls 1 the main controls are hidden too, but system 7 leaves bCenterBucket
    // unset.
    MainSettings().ExaSyst = 7;   // survey: the map view keeps its own position
    MainSettings().bCenterBucket = false;
    hud.FadeOutHud();
    EXPECT_EQ(calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(MainSettings().bCenterBucket);
}

TEST_F(HudSupport, LightFollowsTheView) {
    struct Row {
        int kind;
        scene::CameraNode* parent;
        scene::Vec3 at;
    };
    scene::LightNode* light = terrain.GLLightSourceSkySpot;
    light->setPosition({7, 8, 9});
    // The rows run in order after the light is set to 7, 8, 9. Kind 4 keeps that x of 7, and only
    // kind 3 moves the light under the flight camera.
    const Row rows[] = {{4, terrain.GLCameraKarta, {7, -10, 0}}, {1, terrain.GLCameraKarta, {3, 3, 0}},
                        {3, terrain.GLCameraFlyg, {0, 0, -30}}, {2, terrain.GLCameraKarta, {0, 0, 0}},
                        {5, terrain.GLCameraKarta, {0, -10, 0}}};
    for (const Row& r : rows) {
        hud.AttachLightToView(r.kind);
        EXPECT_EQ(light->parent(), r.parent) << r.kind;
        EXPECT_EQ(light->position(), r.at) << r.kind;
    }
    // Kinds 0 and 6 take the same place as kind 5.
    for (int kind : {0, 6}) {
        hud.AttachLightToView(kind);
        EXPECT_EQ(light->parent(), terrain.GLCameraKarta);
        EXPECT_EQ(light->position(), (scene::Vec3{0, -10, 0}));
    }
}

TEST_F(HudSupport, FogWaitsForTheSceneAndStartUpEnds) {
    // Fog1 checked through the scene's own host is not set here: ApplyFlyFog turns it off; mark
    // it on to see whether SetFog touched it.
    terrain.FlyFog.enabled = true;
    hud.SetFog();
    EXPECT_TRUE(terrain.FlyFog.enabled);   // before TerrainInit nothing happens

    // Kind 3 is maximised, so TerrainInit clicks that view button, between applying colours and
    // laying out. It also switches the flight camera to orthogonal and, as kind 3 does, puts the
    // light under the flight camera.
    maximised = 3;
    MainState().StartingUp = -1;
    terrain.GLCameraFlyg->style = scene::CameraStyle::Perspective;
    hud.TerrainInit();
    EXPECT_EQ(terrain.SceneReady, 1);
    EXPECT_EQ(MainState().StartingUp, 0);
    EXPECT_EQ(terrain.GLCameraFlyg->style, scene::CameraStyle::Orthogonal);
    EXPECT_EQ(calls, (std::vector<std::string>{"colours", "click3", "layout", "controls", "update"}));
    EXPECT_EQ(terrain.GLLightSourceSkySpot->parent(), terrain.GLCameraFlyg);
    hud.SetFog();
    EXPECT_FALSE(terrain.FlyFog.enabled);
}

TEST_F(HudSupport, ToolLinesMoveAndRoll) {
    FTGLLines2 main5, main6;
    fifth = &main5;
    sixth = &main6;
    // The world point minus the origin gives 10, 20, 2. The two horizontal offsets swap places in
    // the scene, giving {20, 10, 2}. The heading in gon is turned into a negative roll in degrees,
    // and both main-window front profile lines follow it.
    hud.PlaceFrontProfile({6500010, 150020, 12}, 100);   // 100 gon = 90 degrees
    EXPECT_EQ(terrain.LinesProfilRak->position(), (scene::Vec3{20, 10, 2}));
    EXPECT_FLOAT_EQ(terrain.LinesProfilRak->rollAngle(), -90);
    EXPECT_EQ(main5.position(), (scene::Vec3{20, 10, 2}));
    EXPECT_FLOAT_EQ(main5.rollAngle(), -90);
    EXPECT_EQ(main5.Points.size(), terrain.LinesProfilRak->nodes.size());
    EXPECT_EQ(main6.position(), main5.position());
    EXPECT_FLOAT_EQ(main6.rollAngle(), -90);
    hud.PlaceFrontProfile({6500010, 150020, 12}, 0);
    EXPECT_FLOAT_EQ(terrain.LinesProfilRak->rollAngle(), 0);
    EXPECT_NEAR(terrain.LinesProfilRak->up().y, 1, 1e-5);   // rolled back to where it was

    // 50 gon is 45 degrees, and the offsets 1, 2 again swap to {2, 1, 0}.
    hud.PlaceLayerLines({6500001, 150002, 10}, 50);
    EXPECT_EQ(terrain.DummyOVB->position(), (scene::Vec3{2, 1, 0}));
    EXPECT_FLOAT_EQ(terrain.DummyOVB->rollAngle(), -45);

    hud.SetTargetCube({6500003, 150004, 15});
    EXPECT_EQ(terrain.CubeTarget->position(), (scene::Vec3{4, 3, 5}));

    hud.ShowLayerLines(false);
    // Only entries 1 to 12 are the layer lines. Entries 14 and 15 hold the guide lines set below.
    for (int i = 1; i <= 12; ++i) EXPECT_FALSE(terrain.LayerLines[static_cast<size_t>(i)]->visible);
    hud.ShowProfileLines(true);
    for (auto* p : terrain.ProfileLines) EXPECT_TRUE(p->visible);
    FTGLLines a, b;
    hud.SetGuideLines(&a, &b);
    EXPECT_EQ(terrain.LayerLines[14], &a);
    EXPECT_EQ(terrain.LayerLines[15], &b);
    // a and b are locals that die with the test, so the scene's pointers to them are cleared
    // first.
    hud.SetGuideLines(nullptr, nullptr);   // nothing dangles once the caller drops them
}

}  // namespace
