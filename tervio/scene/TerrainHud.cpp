/*
 * Drives the views' head-up controls and moves the scene's tool-following objects. ShowHudControls
 * lays out the selector and zoom texts and restarts HudFadeCount, FadeOutHud then lowers their
 * alpha one step per call until it hides them, and HudHitTest turns a click into a button code
 * from the selector's current x and y. The other methods convert world positions through Origin
 * into local positions for the cross-section and layer lines and the target cube, and place the
 * spot light under a view's camera. Host callbacks that are unset are skipped or give the defaults
 * of mainWidth and mainHeight.
 */
#include "TerrainHud.h"

#include "IniUtils.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "ViewCameras.h"

#include <limits>

namespace {

constexpr scene::Color kOpaqueWhite{1, 1, 1, 1};
// Cells of the view selector, by column then row: a cell is 50 pixels high, columns end at
// 50, 80 and 120 pixels from the selector's left edge; every bound is strict.
constexpr int kCellHeight = 50;
constexpr int kColumnEnds[3] = {50, 80, 120};
constexpr int kCellCodes[3][3] = {{7, 4, 9}, {5, 11, 6}, {8, 3, 10}};

// 400 gon make a full turn, so 100 gon gives 90 degrees.
float gonToDegrees(double gon) { return static_cast<float>(gon * 180.0 / 200.0); }

}  // namespace

TTerrainViewSupport::TTerrainViewSupport(TTerrain& terrain, THudHost host) : terrain_(terrain), host_(std::move(host)) {}

// Only with DualView 1 does the profile viewer's height lift the selector and the zoom-out text.
int TTerrainViewSupport::dualViewHeight() const {
    if (Setting.DualView != 1) return 0;
    return host_.ProfileViewerHeight ? host_.ProfileViewerHeight() : 0;
}

// Chosen by kind and the lock settings; front without line guidance ignores its lock.
std::optional<std::string> TTerrainViewSupport::SelectorText(int Kind, bool guideLineActive, int lockCProfileCamera,
                                                             int lock3Dcamera) {
    switch (Kind) {
        case kHudSide: return std::string("GHI\rD[F\rABC");
        case kHudFront:
            if (!guideLineActive) return std::string("GHI\rD F\rABC");
            return std::string(lockCProfileCamera == 1 ? "GHI\rDYF\rABC" : "GHI\rD\\F\rABC");
        case kHudFly: return std::string(lock3Dcamera == 1 ? " U\rXYV\r W " : " U\rX\\V\r W ");
        case kHudMap: return std::string(" U\rXZV\r W ");
        default: return std::nullopt;
    }
}

THudMainControls TTerrainViewSupport::MainControlsFor(int exaSyst, int dozerMode, int leicaNtripButton, int gpsType) {
    THudMainControls c;
    c.MachineViewButton =
        exaSyst == MachineSystem::MachineControl || dozerMode != 0 || exaSyst == MachineSystem::PipeLaying;
    c.NtripConnectButton = leicaNtripButton == 1 && gpsType == ReceiverType::Leica;
    return c;
}

// All three texts are made opaque and visible first; kHudHidden then hides only the selector, so
// the zoom buttons still show.
void TTerrainViewSupport::ShowHudControls(int Kind) {
    auto& t = terrain_;
    for (scene::HudTextNode* text : {t.HUDTextViewSelect, t.HUDTextZoomPlus, t.HUDTextZoomMinus}) {
        text->modulateColor = kOpaqueWhite;
        text->visible = true;
    }
    const TMainSettings& ms = MainSettings();
    if (host_.ShowMainControls)
        host_.ShowMainControls(MainControlsFor(ms.ExaSyst, ms.DozerMode, Setting.LeicaNtripButton, ms.GpsType));

    const int w = mainWidth(), h = mainHeight(), dual = dualViewHeight();
    t.HUDTextViewSelect->x = 10;
    // Measured from the bottom: height 600 with no dual view gives y 245.
    t.HUDTextViewSelect->y = static_cast<float>(h - kSelectorAboveBottom - dual);
    const bool guide = host_.GuideLineActive && host_.GuideLineActive();
    if (Kind == kHudHidden) t.HUDTextViewSelect->visible = false;
    else if (auto text = SelectorText(Kind, guide, Setting.LockCProfileCamera, Setting.Lock3Dcamera))
        t.HUDTextViewSelect->text = *text;

    // The zoom buttons stand at the right edge: their x is where the text ends.
    t.HUDTextZoomMinus->text = "\r\rL";
    t.HUDTextZoomMinus->alignment = scene::HudAlignment::Right;
    t.HUDTextZoomMinus->x = static_cast<float>(w - 10);
    t.HUDTextZoomMinus->y = static_cast<float>(h - kZoomMinusAboveBottom - dual);
    t.HUDTextZoomPlus->text = "K";
    t.HUDTextZoomPlus->alignment = scene::HudAlignment::Right;
    t.HUDTextZoomPlus->x = static_cast<float>(w - 10);
    t.HUDTextZoomPlus->y = 80;

    // From 5, FadeOutHud makes six alpha steps (5 down to 0) and hides the texts on the seventh
    // call.
    HudFadeCount = kFadeSteps;
    HudShown = true;
}

// Any X past width − 70 is the zoom zone: above y 120 zoom in, below the selector's y zoom out. A
// selector cell overrides it. With the selector at (10, 245), a click at (40, 260) lies in column
// 0 (X < 60) and row 0 (245 < 260 < 295), giving 7; X 60 falls in no column. Column 0 has no left
// bound.
int TTerrainViewSupport::HudHitTest(int X, int Y) {
    const int W = mainWidth() - kZoomZoneWidth;
    const int g = static_cast<int>(terrain_.HUDTextViewSelect->x);
    const int e = static_cast<int>(terrain_.HUDTextViewSelect->y);
    int code = 0;
    if (X > W) {
        if (Y < kZoomPlusBottom) code = 1;
        else if (Y > e) code = 2;
    }
    int column = -1;
    for (int c = 0; c < 3; ++c) {
        const int lo = c == 0 ? std::numeric_limits<int>::min() : g + kColumnEnds[c - 1];
        if (X > lo && X < g + kColumnEnds[c]) column = c;
    }
    int row = -1;
    for (int r = 0; r < 3; ++r)
        if (Y > e + r * kCellHeight && Y < e + (r + 1) * kCellHeight) row = r;
    if (column >= 0 && row >= 0) code = kCellCodes[column][row];
    if (code != 0) KeyClick();
    return code;
}

void TTerrainViewSupport::FadeOutHud() {
    auto& t = terrain_;
    if (HudFadeCount >= 0) {
        // Count 4 gives 0.95, 2 gives 0.475 and 0 gives 0.
        const float alpha = static_cast<float>(HudFadeCount) / 4.0f * 0.95f;
        for (scene::HudTextNode* text : {t.HUDTextViewSelect, t.HUDTextZoomPlus, t.HUDTextZoomMinus})
            text->modulateColor = {1, 1, 1, alpha};
        --HudFadeCount;
        return;
    }
    for (scene::HudTextNode* text : {t.HUDTextViewSelect, t.HUDTextZoomPlus, t.HUDTextZoomMinus})
        text->visible = false;
    if (Setting.HideAllControls == 1 && host_.HideMainControls) host_.HideMainControls();
    HudShown = false;
    if (MainSettings().ExaSyst != MachineSystem::Survey) MainSettings().bCenterBucket = true;
}

// The light moves only when it already has a parent; kinds outside 1..5 leave it. Kinds 4 and 5
// keep its current x. Reparenting is skipped when it is already under that camera, but the
// position is always set.
void TTerrainViewSupport::AttachLightToView(int Kind) {
    auto& t = terrain_;
    scene::Node* light = t.GLLightSourceSkySpot;
    if (!light || !light->parent()) return;
    scene::Node* camera = nullptr;
    scene::Vec3 at = light->position();
    switch (Kind) {
        case 1: camera = t.GLCameraKarta, at = {3, 3, 0}; break;
        case 2: camera = t.GLCameraKarta, at = {0, 0, 0}; break;
        case 3: camera = t.GLCameraFlyg, at = {0, 0, -30}; break;
        case 4:
        case 5: camera = t.GLCameraKarta, at = {at.x, -10, 0}; break;
        default: return;
    }
    if (light->parent() != camera) camera->addChild(light->parent()->removeChild(light));
    light->setPosition(at);
}

void TTerrainViewSupport::SetFog() {
    if (terrain_.SceneReady == 1) terrain_.ApplyFlyFog();
}

void TTerrainViewSupport::TerrainInit() {
    auto& t = terrain_;
    t.SceneReady = 1;
    FlyMoveAroundTarget(*t.GLCameraFlyg, 1, 1);
    FlyMoveAroundTarget(*t.GLCameraFlyg, -1, -1);
    if (host_.ApplyFileColours) host_.ApplyFileColours();
    // Only with ViewMaximised set are any views clicked and lit; each maximised kind 1..4 gets
    // both.
    for (int kind = 1; kind <= 4; ++kind) {
        if (!host_.ViewMaximised || !host_.ViewMaximised(kind)) continue;
        if (host_.ClickViewButton) host_.ClickViewButton(kind);
        AttachLightToView(kind);
    }
    if (host_.FullLayoutWithoutDualView) host_.FullLayoutWithoutDualView();
    if (host_.LoadSettingsToControls) host_.LoadSettingsToControls();
    if (host_.UpdateLayout) host_.UpdateLayout();
    MainState().StartingUp = 0;
}

// The roll is the negated direction in degrees: 100 gon gives −90. The main window's first copy
// takes rak's position, roll and nodes; the second takes only position and roll, from the first.
void TTerrainViewSupport::PlaceFrontProfile(const TWorldXYZ& P, double DirectionGon) {
    scene::LinesNode* rak = terrain_.LinesProfilRak;
    const TAffineVector s = terrain_.Origin.WorldToLocal(P);
    rak->setPosition({s.x, s.y, s.z});
    rak->setRollAngle(-gonToDegrees(DirectionGon));
    FTGLLines2* fifth = host_.MainFrontProfileLine ? host_.MainFrontProfileLine() : nullptr;
    if (!fifth) return;
    fifth->setPosition(rak->position());
    fifth->setRollAngle(rak->rollAngle());
    fifth->AssignNodes(*rak);
    if (FTGLLines2* sixth = host_.MainFrontProfileLine2 ? host_.MainFrontProfileLine2() : nullptr) {
        sixth->setRollAngle(fifth->rollAngle());
        sixth->setPosition(fifth->position());
    }
}

void TTerrainViewSupport::PlaceLayerLines(const TWorldXYZ& P, double DirectionGon) {
    const TAffineVector s = terrain_.Origin.WorldToLocal(P);
    terrain_.DummyOVB->setPosition({s.x, s.y, s.z});
    terrain_.DummyOVB->setRollAngle(-gonToDegrees(DirectionGon));
}

void TTerrainViewSupport::ShowLayerLines(bool Visible) {
    for (int i = 1; i <= 12; ++i)
        if (FTGLLines* l = terrain_.LayerLines[static_cast<size_t>(i)]) l->visible = Visible;
}

void TTerrainViewSupport::ShowProfileLines(bool Visible) {
    for (FTGLLines2* l : terrain_.ProfileLines)
        if (l) l->visible = Visible;
}

void TTerrainViewSupport::SetGuideLines(FTGLLines* Line1, FTGLLines* Line2) {
    terrain_.LayerLines[14] = Line1;
    terrain_.LayerLines[15] = Line2;
}

void TTerrainViewSupport::SetTargetCube(const TWorldXYZ& P) {
    const TAffineVector s = terrain_.Origin.WorldToLocal(P);
    terrain_.CubeTarget->setPosition({s.x, s.y, s.z});
}
