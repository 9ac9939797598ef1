#include "VyBaseForm.h"

#include "HUDIconFont.h"
#include "IniFile.h"
#include "TerrainHud.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

// ---- Viewer ----

TVyViewer::TVyViewer(QWidget* parent) : SceneView(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TVyViewer::paintGL() {
    if (BeforePaint) BeforePaint();
    // The base pass would draw the icon texts as letters: they are left out of it and painted
    // with the icon font afterwards.
    std::vector<bool> wasVisible;
    for (scene::HudTextNode* t : IconTexts) {
        wasVisible.push_back(t->visible);
        t->visible = false;
    }
    SceneView::paintGL();
    for (size_t i = 0; i < IconTexts.size(); ++i) IconTexts[i]->visible = wasVisible[i];
    QPainter painter(this);
    for (scene::HudTextNode* t : IconTexts) {
        bool shown = t->visible;
        for (const scene::Node* n = t->parent(); shown && n; n = n->parent()) shown = n->visible;
        if (shown) PaintHudIconText(painter, *t);
    }
}

void TVyViewer::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    if (OnMouseDown) OnMouseDown(e);
}

void TVyViewer::mouseReleaseEvent(QMouseEvent* e) {
    // A click is a left press and release over the viewer; it comes before the release itself.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) pressed_ = false;
    if (click && OnClick) OnClick(e);
    if (OnMouseUp) OnMouseUp(e);
}

void TVyViewer::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e);
}

void TVyViewer::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click is a press as well.
    mousePressEvent(e);
    if (OnDblClick) OnDblClick(e);
}

TPoint32 EventPoint(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

// ---- Window ----

TVyBaseForm::TVyBaseForm(TViewKind kind, const char* formName, const char* caption, scene::CameraNode* camera,
                         TTerrain& terrain, TTerrainViewSupport& support, TViewHost host, QWidget* parent)
    : TChildForm(parent, {}, host.FormKeyDown), Camera(camera), terrain_(terrain), support_(support),
      host_(std::move(host)), kind_(kind) {
    setObjectName(formName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Viewer = new TVyViewer(this);
    // A viewer never has an empty area. The view area leaves minimised views in the normal state
    // at their title bar's size when the 3D view (no minimise and maximise buttons) is maximised;
    // a viewer of no height there has no picture to give, and one such viewer keeps the main
    // window from showing the picture of every view.
    Viewer->setMinimumSize(1, 1);
    Viewer->setObjectName(QStringLiteral("GLSceneViewer") + QString(formName).mid(2, QString(formName).size() - 6));
    layout->addWidget(Viewer);
    Viewer->setScene(&terrain.Scene());
    Viewer->setCamera(camera);
    Viewer->options().background = {0, 0, 0, 1};
    Viewer->options().smoothShading = kind == TViewKind::Flyg;
    Viewer->IconTexts = {terrain.HUDTextViewSelect, terrain.HUDTextZoomPlus, terrain.HUDTextZoomMinus};
    if (kind == TViewKind::Flyg) Viewer->BeforePaint = [this] { Viewer->options().fog = terrain_.FlyFog; };

    Viewer->OnMouseDown = [this](QMouseEvent* e) { ViewerMouseDown(e); };
    Viewer->OnMouseUp = [this](QMouseEvent* e) { ViewerMouseUp(e); };
    Viewer->OnMouseMove = [this](QMouseEvent* e) { ViewerMouseMove(e); };
    Viewer->OnClick = [this](QMouseEvent*) { ViewerClick(); };
    Viewer->OnDblClick = [this](QMouseEvent*) { DblClick(); };

    repaint_ = new QTimer(this);
    repaint_->setInterval(kRepaintIntervalMs);
    connect(repaint_, &QTimer::timeout, this, [this] {
        if (!frozen_ && Viewer->isVisible()) Viewer->update();
    });
    repaint_->start();
}

TVyBaseForm::~TVyBaseForm() = default;

QMdiSubWindow* TVyBaseForm::AddToMdiArea(QMdiArea* area) {
    Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (kind_ != TViewKind::Flyg) flags |= Qt::WindowMinMaxButtonsHint;
    subWindow_ = area->addSubWindow(this, flags);
    subWindow_->setObjectName(objectName());
    subWindow_->setWindowTitle(windowTitle());
    connect(subWindow_, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates o, Qt::WindowStates n) { WindowStateChanged(o, n); });
    subWindow_->showMinimized();
    return subWindow_;
}

void TVyBaseForm::WindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState) {
    frozen_ = newState.testFlag(Qt::WindowMinimized);
    Viewer->setUpdatesEnabled(!frozen_);
    if (!frozen_) Viewer->update();
    if (oldState.testFlag(Qt::WindowActive) && !newState.testFlag(Qt::WindowActive)) Deactivated();
}

platform::Millis TVyBaseForm::Now() const { return (host_.Clock ? *host_.Clock : platform::steadyClock()).nowMs(); }

std::vector<scene::Node*> TVyBaseForm::PickAround(TPoint32 p) const {
    std::vector<scene::Node*> list;
    for (const scene::PickHit& hit : Viewer->pick(p.x, p.y, kPickHalfSizePx, kPickMaxCount)) list.push_back(hit.node);
    return list;
}

void TVyBaseForm::PickToViewPickList(TPoint32 p) {
    if (host_.SetViewPickList) host_.SetViewPickList(PickAround(p));
}

void TVyBaseForm::CallMusKlick() {
    if (host_.MusKlick) host_.MusKlick(Viewer, LastPointer.x, LastPointer.y);
}

void TVyBaseForm::DblClick() {
    // The head-up texts under the pointer count as picked as well, in front of the scene objects.
    std::vector<scene::Node*> list;
    for (scene::HudTextNode* text : Viewer->hudTextsAt(LastPointer.x, LastPointer.y)) list.push_back(text);
    for (scene::Node* node : PickAround(LastPointer)) list.push_back(node);
    if (!list.empty() && host_.GLDblClick) host_.GLDblClick(list);
}

scene::Node* TVyBaseForm::SceneNode(const char* name) const { return terrain_.Scene().findChild(name); }

void TVyBaseForm::closeEvent(QCloseEvent* e) {
    // A view never closes by itself: closing one ends the program through the main window, after
    // this event has returned.
    e->ignore();
    if (host_.FileExitItemClick)
        QMetaObject::invokeMethod(this, [exit = host_.FileExitItemClick] { exit(); }, Qt::QueuedConnection);
}

void TVyBaseForm::SaveLayout(const std::string& IniFileName) {
    const QWidget* w = subWindow_ ? static_cast<QWidget*>(subWindow_) : this;
    const QRect r = w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry();
    TViewBounds b{r.top(), r.left(), r.height(), r.width(), 0};
    if (w->isMinimized()) b.windowState = 1;
    else if (w->isMaximized()) b.windowState = 2;
    scene::Vec3 reference{};
    if (kind_ == TViewKind::Flyg) {
        const scene::Node* bucket = SceneNode("DummyCylinderSkopPosition");
        if (!bucket) bucket = terrain_.CylinderSkopCentrumPunkt;
        reference = bucket->absolutePosition();
    }
    SaveViewLayout(kind_, IniFileName, b, *Camera, reference);
}

void TVyBaseForm::LoadLayout(const std::string& IniFileName) {
    scene::Vec3 reference{};
    if (kind_ == TViewKind::Flyg) {
        const scene::Node* bucket = SceneNode("DummyCylinderSkopPosition");
        if (!bucket) bucket = terrain_.CylinderSkopCentrumPunkt;
        reference = bucket->absolutePosition();
    }
    const TViewBounds b = LoadViewLayout(kind_, IniFileName, *Camera, reference);
    // Without a stored 3D camera (a new installation) the default would look at a few metres of
    // ground beside the bucket; the 3D view opens centred instead, machine and design in sight.
    if (kind_ == TViewKind::Flyg && !platform::IniFile::find(IniFileName, "VyFlygForm", "FocalLength") &&
        terrain_.DummyGravare)
        FlyCentrera(*Camera, *terrain_.DummyGravare, terrain_.DummyCubeCameraTarget);
    QWidget* w = subWindow_ ? static_cast<QWidget*>(subWindow_) : this;
    // The bounds are what the window returns to when it is restored; it is shown maximised.
    if (w->windowState() == Qt::WindowNoState) w->setGeometry(b.left, b.top, b.width, b.height);
    w->showMaximized();
    Viewer->update();
}
