/*
 * Runs the map view window. It overlays Read and Surface buttons on the viewer and wraps the
 * map-camera helpers. A press records the pan state and, unless the pointer is captured, sends the
 * pick list and acts on any head-up control hit. A move passes through MapMouseMove, which may
 * start a captured drag-pan and move the pointer back. A click calls MusKlick only if the press
 * hit no control and no drag-pan took place. A release or deactivation ends dragging and the
 * capture.
 */
#include "VyKartaForm.h"

#include "MachineKinds.h"
#include "SettingsRecord.h"
#include "TerrainHud.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

TVyKarta* VyKarta = nullptr;

namespace {
}

TVyKarta::TVyKarta(TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent)
    : TVyBaseForm(TViewKind::Karta, "VyKartaForm", "View map", terrain.GLCameraKarta, terrain, support,
                  std::move(host), parent) {
    VyKarta = this;
    // "Read" and "Surface" choose the guiding file or the layer from what the last click picked.
    auto* bar = new QWidget(Viewer);
    bar->setObjectName("MapButtons");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // The button stores a pointer to a TViewHost member, so the host function is read at click
    // time. An unset member does nothing.
    const auto addButton = [&](const char* name, const char* caption, std::function<void()> TViewHost::*click) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(name);
        // The button takes no focus, so keys stay with the viewer.
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet("QPushButton { background: #303030; color: white; padding: 4px 10px; }");
        QObject::connect(b, &QPushButton::clicked, this, [this, click] {
            if (host_.*click) (host_.*click)();
        });
        row->addWidget(b);
    };
    addButton("MapReadButton", "Read", &TViewHost::ReadFileClick);
    addButton("MapSurfaceButton", "Surface", &TViewHost::SurfaceClick);
    bar->adjustSize();
    // The bar is a child of the viewer and sits over the picture, 4 px from its top-left corner.
    bar->move(4, 4);
}

TVyKarta::~TVyKarta() {
    if (VyKarta == this) VyKarta = nullptr;
}

void TVyKarta::ZoomIn() {
    std::optional<float> lowest;
    // Before any surface is loaded the extent is empty and there is no floor to stop at.
    if (terrain_.ExtentMin.Z <= terrain_.ExtentMax.Z) lowest = terrain_.Origin.WorldToLocal(terrain_.ExtentMin).z;
    FollowMachine = MapZoomIn(*Camera, lowest);
    Viewer->update();
}

void TVyKarta::ZoomOut() {
    FollowMachine = MapZoomOut(*Camera);
    Viewer->update();
}

void TVyKarta::Centrera() {
    MapCentrera(*Camera, *terrain_.DummyGravare);
    Viewer->update();
}

void TVyKarta::CenterBucket() {
    MapCenterBucket(*Camera, MainSettings().ModelType, *terrain_.CylinderSkopPunkt, *terrain_.DummyCubeCameraTarget);
    Viewer->update();
}

void TVyKarta::ViewerMouseDown(QMouseEvent* e) {
    const TPoint32 p = EventPoint(e);
    TMainSettings& ms = MainSettings();
    // In the survey system a press starts a pan drag at once and ends bucket centring.
    if (ms.ExaSyst == MachineSystem::Survey) {
        Pan.PanDragging = true;
        ms.bCenterBucket = false;
    }
    MouseDownTiming();
    Pan.TouchStep = {0, 0};
    // On a touch screen the stored point is one pixel right of the press: (100, 50) is stored as
    // (101, 50). The hit test below uses this stored point.
    Pan.DownPoint = {ms.TouchScreen != 0 ? p.x + 1 : p.x, p.y};
    // While captured, a press neither picks nor hit-tests, and DownHudCode keeps its earlier
    // value.
    if (Pan.PanCaptured) return;
    PickToViewPickList(p);
    support_.ShowHudControls(kHudKind);
    DownHudCode = support_.HudHitTest(Pan.DownPoint.x, Pan.DownPoint.y);
    // Codes 1 and 2 zoom. Codes 3 to 6 pan and end bucket centring. Code 11 turns bucket centring
    // on.
    switch (DownHudCode) {
        case 1: ZoomIn(); break;
        case 2: ZoomOut(); break;
        case 3:
        case 4:
        case 5:
        case 6:
            MapHudPan(*Camera, DownHudCode);
            ms.bCenterBucket = false;
            break;
        case 11: ms.bCenterBucket = true; break;
        default: break;
    }
    Viewer->update();
}

void TVyKarta::ViewerMouseMove(QMouseEvent* e) {
    const TPoint32 p = EventPoint(e);
    LastPointer = p;
    const TMainSettings& ms = MainSettings();
    // The capture state before the call is kept so that only the start of a drag-pan hides and
    // grabs the pointer.
    const bool wasCaptured = Pan.PanCaptured;
    const auto back = MapMouseMove(Pan, *Camera, p.x, p.y, ms.ExaSyst == MachineSystem::Survey, ms.TouchScreen != 0,
                                   Viewer->width(), Viewer->height());
    if (Pan.PanCaptured && !wasCaptured) {
        // A drag-pan starts: the pointer is hidden and held on the viewer until the button goes up.
        Dragged = true;
        Viewer->setCursor(Qt::BlankCursor);
        Viewer->grabMouse();
    }
    // When the pan returns a position, the pointer is moved there after mapping viewer pixels to
    // the screen.
    if (back) QCursor::setPos(Viewer->mapToGlobal(QPoint(back->x, back->y)));
    // Plain pointer moves without a drag cause no repaint.
    if (Pan.PanDragging) Viewer->update();
}

void TVyKarta::ViewerClick() {
    // The end of a drag-pan is no click on the picture.
    if (DownHudCode == 0 && !Dragged) CallMusKlick();
}

void TVyKarta::ViewerMouseUp(QMouseEvent*) {
    if (MainSettings().ExaSyst == MachineSystem::Survey) Pan.PanDragging = false;
    ReleaseCapture();
    // The viewer signals the click before the release, so ViewerClick still sees Dragged set;
    // resetting it only here keeps the end of a drag from counting as a click.
    Dragged = false;
    MouseUpTiming();
}

void TVyKarta::ReleaseCapture() {
    // Without a capture this returns at once, so calling it twice does nothing.
    if (!Pan.PanCaptured) return;
    // The pointer is shown again as soon as the capture ends.
    Viewer->unsetCursor();
    Pan.PanCaptured = false;
    Viewer->releaseMouse();
}

// Losing activation ends a drag and frees the pointer, so it is not left hidden and grabbed.
void TVyKarta::Deactivated() {
    Pan.PanDragging = false;
    ReleaseCapture();
}
