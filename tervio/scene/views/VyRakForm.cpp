/*
 * Drives the front view. The constructor registers this instance in the global VyRak, and the
 * destructor clears it only if it still points here. Mouse moves record the pointer. A click
 * hit-tests that last position against the head-up controls, and the returned code picks one
 * action: zoom, a front viewpoint, the code-11 host action, or a pick in the scene. Every path
 * ends with a viewer repaint.
 */
#include "VyRakForm.h"

#include "SettingsRecord.h"
#include "TerrainHud.h"

TVyRak* VyRak = nullptr;

TVyRak::TVyRak(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent)
    : TVyBaseForm(TViewKind::Rak, "VyRakForm", "View front", terrain.GLCameraRak, terrain, support, std::move(host),
                  parent) {
    VyRak = this;
}

TVyRak::~TVyRak() {
    // A view registered later in VyRak is left in place; only this view's own entry is cleared.
    if (VyRak == this) VyRak = nullptr;
}

void TVyRak::ZoomIn() {
    SideZoom(*Camera, kZoomInFactor);
    Viewer->update();
}

void TVyRak::ZoomOut() {
    SideZoom(*Camera, kZoomOutFactor);
    Viewer->update();
}

void TVyRak::Centrera() {
    FrontCentrera(*Camera);
    Viewer->update();
}

void TVyRak::CheckMachineHide(int code) {
    const bool hide = FrontHidesChassis(code, Setting.ShowChassis);
    for (const char* part : {"Chassis", "Tracks", "GlassParts", "AntennaMast"})
        if (scene::Node* n = SceneNode(part)) n->visible = !hide;
    Viewer->update();
}

void TVyRak::ViewerMouseDown(QMouseEvent*) { MouseDownTiming(); }
void TVyRak::ViewerMouseUp(QMouseEvent*) { MouseUpTiming(); }
void TVyRak::ViewerMouseMove(QMouseEvent* e) { LastPointer = EventPoint(e); }

void TVyRak::ViewerClick() {
    support_.ShowHudControls(kHudKind);
    const int code = support_.HudHitTest(LastPointer.x, LastPointer.y);
    // Codes 1 and 2 are tested first, so FrontViewpoint is only asked about the other codes.
    if (code == 1) {
        ZoomIn();
    } else if (code == 2) {
        ZoomOut();
    } else if (const auto p = FrontViewpoint(code)) {
        ApplyViewpoint(*Camera, *p);
        CheckMachineHide(code);
    } else if (code == 11) {
        if (host_.LockCProfileCamera1Click) host_.LockCProfileCamera1Click();
        support_.ShowHudControls(kHudKind);
        CheckMachineHide(11);
    } else if (code == 0) {
        PickToViewPickList(LastPointer);
        CallMusKlick();
    }
    Viewer->update();
}
