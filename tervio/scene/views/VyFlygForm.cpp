/*
 * Runs the 3D view window, which registers itself in the global VyFlyg. A click shows the view's
 * head-up controls and hit-tests the last pointer position. A hit control goes through HUDControl
 * to the fly-camera helpers. Code 0 means the picture itself was clicked: the pick list goes to
 * the main window and MusKlick is called.
 */
#include "VyFlygForm.h"

#include "TerrainHud.h"

TVyFlyg* VyFlyg = nullptr;

TVyFlyg::TVyFlyg(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent)
    : TVyBaseForm(TViewKind::Flyg, "VyFlygForm", "3D view", terrain.GLCameraFlyg, terrain, support, std::move(host),
                  parent) {
    VyFlyg = this;
}

TVyFlyg::~TVyFlyg() {
    if (VyFlyg == this) VyFlyg = nullptr;
}

void TVyFlyg::HUDControl(int code) {
    switch (code) {
        // Codes 1 and 2 scale the camera's distance. Codes 3 and 4 turn by ±15°, and codes 5 and 6
        // pitch by ±5°.
        case 1: SetCameraDistanceFromTarget(kZoomInFactor); break;
        case 2: SetCameraDistanceFromTarget(kZoomOutFactor); break;
        case 3: MoveAroundTarget(15, 0); break;
        case 4: MoveAroundTarget(-15, 0); break;
        case 5: MoveAroundTarget(0, 5); break;
        case 6: MoveAroundTarget(0, -5); break;
        case 11:
            if (host_.Lock3DCamera1Click) host_.Lock3DCamera1Click();
            // The controls are shown again after the lock has been toggled.
            support_.ShowHudControls(kHudKind);   // the selector shows the new lock state
            break;
        default: break;
    }
}

void TVyFlyg::SetCameraDistanceFromTarget(float factor) {
    // FollowMachine takes its value from the helper's result.
    FollowMachine = FlySetCameraDistanceFromTarget(*Camera, factor);
    Viewer->update();
}

void TVyFlyg::MoveAroundTarget(float turn, float pitch) {
    FlyMoveAroundTarget(*Camera, turn, pitch);
    Viewer->update();
}

void TVyFlyg::Centrera() {
    FlyCentrera(*Camera, *terrain_.DummyGravare, terrain_.DummyCubeCameraTarget);
    Viewer->update();
}

void TVyFlyg::ViewerMouseDown(QMouseEvent*) { MouseDownTiming(); }
void TVyFlyg::ViewerMouseUp(QMouseEvent*) { MouseUpTiming(); }
void TVyFlyg::ViewerMouseMove(QMouseEvent* e) { LastPointer = EventPoint(e); }

void TVyFlyg::ViewerClick() {
    support_.ShowHudControls(kHudKind);
    // The hit test uses the position of the last mouse move, not the release event.
    const int code = support_.HudHitTest(LastPointer.x, LastPointer.y);
    HUDControl(code);
    // HUDControl(0) falls into the default case and does nothing, so only this branch handles a
    // plain picture click.
    if (code == 0) {
        PickToViewPickList(LastPointer);
        CallMusKlick();
    }
    Viewer->update();
}
