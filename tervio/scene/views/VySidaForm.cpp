/*
 * Drives the side view. Unlike the front view, the head-up hit test and its action run on mouse
 * press. The later click only forwards to CallMusKlick when that press hit code 0. A right-button
 * drag with no modifier tilts or moves the camera by the vertical pointer travel. The global
 * VySida is set in the constructor and cleared in the destructor only while it still points here.
 */
#include "VySidaForm.h"

#include "TerrainHud.h"

#include <QMouseEvent>

TVySida* VySida = nullptr;

TVySida::TVySida(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent)
    : TVyBaseForm(TViewKind::Sida, "VySidaForm", "View side", terrain.GLCameraSida, terrain, support, std::move(host),
                  parent) {
    VySida = this;
}

TVySida::~TVySida() {
    if (VySida == this) VySida = nullptr;
}

void TVySida::HudControl(int code) {
    switch (code) {
        case 1: ZoomIn(); break;
        case 2: ZoomOut(); break;
        case 3: CentreraVanster(); break;
        case 4: CentreraHoger(); break;
        case 11: CentreraSomKarta(); break;
        default:
            // Codes without a case go to SideViewpoint. A code it gives no viewpoint for changes
            // nothing, but the view still repaints.
            if (const auto p = SideViewpoint(code)) ApplyViewpoint(*Camera, *p);
            break;
    }
    Viewer->update();
}

void TVySida::ZoomIn() {
    // The result of SideZoom decides whether the view keeps following the machine after the zoom.
    FollowMachine = SideZoom(*Camera, kZoomInFactor);
    Viewer->update();
}

void TVySida::ZoomOut() {
    FollowMachine = SideZoom(*Camera, kZoomOutFactor);
    Viewer->update();
}

// These three do not repaint themselves; HudControl repaints after calling them.
void TVySida::CentreraHoger() { SideCentreraHoger(*Camera); }
void TVySida::CentreraVanster() { SideCentreraVanster(*Camera); }
void TVySida::CentreraSomKarta() { SideCentreraSomKarta(*Camera); }

void TVySida::ViewerMouseDown(QMouseEvent* e) {
    LastPointer = EventPoint(e);
    MouseDownTiming();
    support_.ShowHudControls(kHudKind);
    DownHudCode = support_.HudHitTest(LastPointer.x, LastPointer.y);
    HudControl(DownHudCode);
    // The press both runs the control and, on code 0, picks. DownHudCode is kept for ViewerClick.
    if (DownHudCode == 0) PickToViewPickList(LastPointer);
}

void TVySida::ViewerMouseUp(QMouseEvent*) { MouseUpTiming(); }

void TVySida::ViewerMouseMove(QMouseEvent* e) {
    // Only a drag with the right button alone, no modifier, changes the view.
    if (e->buttons() != Qt::RightButton || e->modifiers() != Qt::NoModifier) return;
    const TPoint32 p = EventPoint(e);
    // Passes old y minus new y, so moving the pointer up by 10 pixels passes +10.
    SideRightDrag(*Camera, LastPointer.y - p.y);
    // LastPointer moves on only during a qualifying drag. Each press also resets it.
    LastPointer = p;
    Viewer->update();
}

void TVySida::ViewerClick() {
    if (DownHudCode == 0) CallMusKlick();
}
