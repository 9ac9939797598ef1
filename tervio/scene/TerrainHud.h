// The scene's view support: the head-up view selector and zoom buttons (texts whose letters are
// icons, drawn by the views), their hit test and fade-out, the light that follows the maximised
// view, the fly view's fog, the end of start-up, and the cross-section, layer and guide lines
// and target cube that move with the tool. Everything runs on the GUI thread.
#pragma once
#include "TerrainForm.h"

#include <functional>
#include <optional>
#include <string>

// Visibility of the main window's buttons that the head-up controls show.
struct THudMainControls {
    bool MachineViewButton = false;    // machine system 3 or 9, or the blade mode on
    bool NtripConnectButton = false;   // LeicaNtripButton 1 and receiver type 3
    // Always hidden when the controls are shown: drive-direction and dredge-view buttons and the
    // barge heading calibration menu item; the main menu and the five view buttons are shown.
};

// What the view support needs of the main window; unset members do nothing or give the defaults
// noted.
struct THudHost {
    std::function<int()> MainWidth;              // pixels; 800
    std::function<int()> MainHeight;             // pixels; 600
    std::function<int()> ProfileViewerHeight;    // pixels, the profile viewer under the views; 0
    std::function<void(const THudMainControls&)> ShowMainControls;
    // The six view buttons and the drive-direction, NTRIP and dredge-view buttons hidden.
    std::function<void()> HideMainControls;
    std::function<bool()> GuideLineActive;             // line guidance on; false
    // The main window's view buttons by view kind (1 side, 2 front, 3 fly, 4 map).
    std::function<bool(int viewKind)> ViewMaximised;   // false
    std::function<void(int viewKind)> ClickViewButton;
    std::function<void()> ApplyFileColours;            // the colours per design file type
    // A full layout with the profile viewer switched off for it: LayoutPending set, the dual view
    // cleared, the layout run, the dual view restored.
    std::function<void()> FullLayoutWithoutDualView;
    std::function<void()> LoadSettingsToControls;
    std::function<void()> UpdateLayout;
    // The main window's own front-profile copy lines (its profile scene's lines 5 and 6, counted
    // from 1); null when it has none.
    std::function<FTGLLines2*()> MainFrontProfileLine;
    std::function<FTGLLines2*()> MainFrontProfileLine2;
};

// Head-up kinds of the views.
enum : int { kHudSide = 12, kHudFront = 13, kHudFly = 14, kHudMap = 15, kHudHidden = 16 };

class TTerrainViewSupport {
public:
    static constexpr int kFadeSteps = 5;
    static constexpr int kZoomZoneWidth = 70;
    static constexpr int kZoomPlusBottom = 120;
    static constexpr int kSelectorAboveBottom = 355;
    static constexpr int kZoomMinusAboveBottom = 335;

    TTerrainViewSupport(TTerrain& terrain, THudHost host = {});

    // Shows the view selector for the head-up kind (12 side, 13 front, 14 fly, 15 map; 16 hides
    // the selector; other kinds keep its text) and the zoom buttons, and restarts the fade-out.
    void ShowHudControls(int Kind);
    // The button under view pixel (X, Y): 1 zoom in, 2 zoom out, the selector cells 3..11, else 0.
    // A non-zero code clicks (KeyClick).
    int HudHitTest(int X, int Y);
    // One fade step; once a second from the main window.
    void FadeOutHud();
    // The spot light under the camera of the view kind (1 side, 2 front, 3 fly, 4 and 5 map).
    void AttachLightToView(int Kind);
    // The fly view's fog from Fog1, once the scene is ready.
    void SetFog();
    // End of start-up; clears StartingUp.
    void TerrainInit();
    void PlaceFrontProfile(const TWorldXYZ& P, double DirectionGon);
    void PlaceLayerLines(const TWorldXYZ& P, double DirectionGon);
    void ShowLayerLines(bool Visible);
    void ShowProfileLines(bool Visible);
    void SetGuideLines(FTGLLines* Line1, FTGLLines* Line2);
    void SetTargetCube(const TWorldXYZ& P);

    // Fade steps left; 5 after showing.
    int HudFadeCount = 0;
    // The main window's flag: set while the controls are shown.
    bool HudShown = false;

    // The selector's text for a kind with the current settings; nothing for 16 and unknown kinds.
    static std::optional<std::string> SelectorText(int Kind, bool guideLineActive, int lockCProfileCamera,
                                                   int lock3Dcamera);
    // The machine-control system and settings decide which main window buttons show.
    static THudMainControls MainControlsFor(int exaSyst, int dozerMode, int leicaNtripButton, int gpsType);

private:
    int mainWidth() const { return host_.MainWidth ? host_.MainWidth() : 800; }
    int mainHeight() const { return host_.MainHeight ? host_.MainHeight() : 600; }
    int dualViewHeight() const;

    TTerrain& terrain_;
    THudHost host_;
};
