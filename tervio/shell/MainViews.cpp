// The main window's start-up effects on its own controls, its profile viewer, its hint line and
// what it does with the clicks, double clicks and wheel turns of the views.
#include "Main.h"
#include "GLDXFVectorFile.h"

#include "About.h"
#include "Cal.h"
#include "ClickInfo.h"
#include "CommandRules.h"
#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Log.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "Numbers.h"
#include "GuidanceStep.h"
#include "PointPopUp.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "TerrainHud.h"
#include "Transformation.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "scene/gl/SceneView.h"
#include "scene/Picking.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {
// Component names of the menu entries that the user level switches off, by entry. The one
// receiver console ("GPS Config") serves both receivers through its own receiver choice, so the
// second console has no entry of its own: its switch and the first one's disable the same entry.
std::vector<const char*> disabledMenuNames(const TUserLevelMenus& m) {
    std::vector<const char*> names;
    if (m.OpenSettingsFile) names.push_back("Openinifile1");
    if (m.Settings) names.push_back("StartaInstall");
    if (m.ReceiverConsole1 || m.ReceiverConsole2) names.push_back("MenuLeica");
    if (m.ReceiverControl) names.push_back("MenuTopcon");
    if (m.CoordinateSystem)
        for (const char* n : {"ppna1", "ndrakoordinatomvandling1", "LoadGlobalGeoidModel1"}) names.push_back(n);
    if (m.Operations) names.push_back("Operation1");
    if (m.AntennaDisplay) names.push_back("AntennaShow");
    if (m.ColourSelection) names.push_back("ColorSelections1");
    return names;
}

// The first profile viewer shows the bucket's tilt and pitch texts around its picture.
class TProfileSceneView : public scene::gl::SceneView {
public:
    using SceneView::SceneView;
    std::function<void()> BeforeRender, AfterRender;

protected:
    void paintGL() override {
        if (BeforeRender) BeforeRender();
        SceneView::paintGL();
        if (AfterRender) AfterRender();
    }
};

constexpr scene::Color kProfileWideColours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.5f, 1, 1}};
constexpr scene::Color kProfileThinColour{0.75f, 0.75f, 0.75f, 1};
}  // namespace

void TMainForm::ApplyWindowStartupEffects(const TStartupSettingsEffects& fx) {
    const TMainSettings& ms = MainSettings();
    // The stored tab; the operator's tab choice is stored again (a tab set by the program is not).
    {
        const QSignalBlocker quiet(TabBar);
        if (ms.SelectedTab >= 0 && ms.SelectedTab < TabBar->count()) TabBar->setCurrentIndex(ms.SelectedTab);
    }
    connect(TabBar, &QTabBar::tabBarClicked, this, [](int index) {
        if (index < 0) return;
        IniWriteLogged("Common", "SelectedTab", std::to_string(index), IniState().JournalFileName, IniState().IniFileName);
    });
    if (fx.System3Layout)
        if (auto* next = findChild<QAction*>("ButtNextWin")) next->setText("Next");

    // "Model offset" and "Bucket angles": their check marks follow the settings; a click toggles
    // the setting and stores it at once.
    auto* viewMenu = qobject_cast<QMenu*>(ViewActions[0]->parent());
    const auto addShowEntry = [&](const char* name, const char* caption, bool checked, int32_t SettingRecord::*slot,
                                  const char* key) {
        QAction* a = viewMenu->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, [slot, key](bool on) {
            Setting.*slot = on ? 1 : 0;
            IniWritePlain("Settings", key, on ? "1" : "0", IniState().IniFileName);
        });
        return a;
    };
    Modeloffset1 = addShowEntry("Modeloffset1", "Model offset", fx.ModelOffsetChecked, &SettingRecord::ShowOffset,
                                "ShowOffset");
    Bucketangles1 = addShowEntry("Bucketangles1", "Bucket angles", fx.BucketAnglesChecked,
                                 &SettingRecord::ShowBucketAngles, "ShowBucketAngles");
    // "Auto snap lines" is stored at the click too (and again at exit with the other entries), so
    // that the choice outlives a power cut.
    connect(ViewActions[static_cast<size_t>(TViewEntry::AutoSnapLines)], &QAction::triggered, this, [](bool on) {
        IniWritePlain("Settings", "AutoSnapLines", on ? "1" : "0", IniState().IniFileName);
    });

    // The bucket-edge button: shown for system 9, hidden for 7, otherwise until an arrow key.
    ButtonBucketEdge = new QPushButton(QString::fromUtf8(BucketEdgeCaption(BucketEdge)), this);
    ButtonBucketEdge->setObjectName("ButtonBucketEdge");
    ButtonBucketEdge->setVisible(fx.BucketEdgeButtonVisible.value_or(false));
    statusBar()->addPermanentWidget(ButtonBucketEdge);
    connect(ButtonBucketEdge, &QPushButton::clicked, this, [this] { ButtonBucketEdgeClick(); });

    // The profile viewer entry shows or hides the viewer at once.
    connect(ViewActions[static_cast<size_t>(TViewEntry::DualView)], &QAction::triggered, this, [this](bool on) {
        Setting.DualView = on ? 1 : 0;
        LayoutChanged = true;
        UpdateLayout();
    });
    connect(ViewActions[static_cast<size_t>(TViewEntry::Lock3Dcamera)], &QAction::triggered, this, [this](bool on) {
        Setting.Lock3Dcamera = on ? 1 : 0;
        if (Terrain && Terrain->GLCameraFlyg)
            Terrain->GLCameraFlyg->targetObject = on ? Terrain->DummyCubeLock3DCamera : Terrain->DummyCubeNotLock3DCamera;
    });
    connect(ViewActions[static_cast<size_t>(TViewEntry::LockCProfileCamera)], &QAction::triggered, this,
            [](bool on) { Setting.LockCProfileCamera = on ? 1 : 0; });

    // The code button shows the code through its caption pattern.
    auto* code = static_cast<QPushButton*>(TabWidgets["BBValCode"]);
    if (code->text().isEmpty()) code->setText("Code %g");
}

void TMainForm::ApplyUserLevelMenus() {
    // Runs when the window is complete: the entries come from several parts of its creation.
    for (const char* name : disabledMenuNames(DisabledMenusForUserLevel(MainSettings().UserLevel))) {
        QAction* a = findChild<QAction*>(name);
        if (!a) {
            platform::warnLog("settings", std::string("no menu entry ") + name + " for the user level");
            continue;
        }
        a->setEnabled(false);
    }
}

void TMainForm::ArrangeSettingsMenu() {
    auto* settings = menuBar()->findChild<QMenu*>("Settings1");
    if (!settings) return;
    // Submenus by their menu's name, entries by their own; entries not named keep their order after these.
    const char* const order[] = {"CoordinateSystem1", "GPSControl1",      "StartaInstall",      "AntennaShow",
                                 "ShowStatus",        "Terrainsettings1", "ForceCOMportRecovery", "CalibrateBargeComp",
                                 "Calibrateflatbucket1", "Openinifile1"};
    QList<QAction*> arranged;
    for (const char* name : order) {
        QAction* a = nullptr;
        if (auto* sub = settings->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly)) a = sub->menuAction();
        else a = findChild<QAction*>(name);
        if (a && settings->actions().contains(a)) arranged.append(a);
    }
    for (QAction* a : settings->actions())
        if (!arranged.contains(a)) arranged.append(a);
    for (QAction* a : arranged) settings->removeAction(a);
    settings->addActions(arranged);
}

void TMainForm::ShowTerrainInfo() {
    TSceneCounts c;
    if (AboutBox && AboutBox->SceneCounts) c = AboutBox->SceneCounts();
    QMessageBox::information(this, "Terrain",
                             QString("Triangles: %1\nMesh objects: %2\nLine nodes: %3\nLine objects: %4\nDisks: %5\n"
                                     "Logged tiles: %6\nLive tiles: %7")
                                 .arg(c.Triangles).arg(c.MeshObjects).arg(c.LineNodes).arg(c.LineObjects).arg(c.Disks)
                                 .arg(c.LoggedTiles).arg(c.LiveTiles));
}

void TMainForm::ApplyControlCaptions() {
    static_cast<QPushButton*>(TabWidgets["ButtonSavePosition"])->setText(QString::fromStdString(controls_.SavePositionCaption));
    auto* code = static_cast<QPushButton*>(TabWidgets["BBValCode"]);
    const double value = static_cast<double>(StrToFloatPrefix(MainSettings().CurrentCode));
    code->setText(QString::fromStdString(BBValCodeValue.SetNewValue(value, code->text().toStdString())));
}

void TMainForm::CreateViewExtras() {
    // The profile scene: six lines, the wide ones (1, 3, 5) in three colours, the thin ones in one.
    GLSceneProfile = std::make_unique<scene::Node>("GLSceneProfile");
    auto* target = GLSceneProfile->addNew<scene::Node>("GLCameraTarget");
    GLCameraProfile = GLSceneProfile->addNew<scene::CameraNode>("GLCameraProfile");
    GLCameraProfile2 = GLSceneProfile->addNew<scene::CameraNode>("GLCameraProfile2");
    for (scene::CameraNode* c : {GLCameraProfile, GLCameraProfile2}) {
        c->style = scene::CameraStyle::Orthogonal;
        c->targetObject = target;
    }
    GLCameraProfile->setPosition({0, -5, 0});
    GLCameraProfile2->setPosition({-5, 0, 0});
    for (const char* name : {"GLHUDBucketTilt", "GLHUDBucketPitch"}) {
        auto* text = GLSceneProfile->addNew<scene::HudTextNode>(name);
        text->visible = false;
    }
    for (size_t i = 0; i < ProfileLines.size(); ++i) {
        auto* line = GLSceneProfile->addNew<FTGLLines2>("ProfileLine" + std::to_string(i + 1));
        const bool wide = i % 2 == 0;
        line->LineWidth = wide ? 2.0f : 1.0f;
        line->Color = wide ? kProfileWideColours[i / 2] : kProfileThinColour;
        line->directDraw = true;
        ProfileLines[i] = line;
    }

    // The viewer panel sits between the views and the hint line; the viewers draw only where the
    // views do (OpenGL).
    SplitterPanel = new QWidget(centralWidget());
    SplitterPanel->setObjectName("SplitterPanel");
    SplitterPanel->setStyleSheet("#SplitterPanel { background: #404040; }");
    SplitterPanel->hide();
    if (auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout())) layout->insertWidget(1, SplitterPanel);
    const auto makeViewer = [this](const char* name, scene::CameraNode* camera) {
        auto* frame = new QWidget(SplitterPanel);
        frame->setObjectName(name);
        frame->setStyleSheet("background: black;");
        if (VyKarta) {
            auto* view = new TProfileSceneView(frame);
            if (camera == GLCameraProfile) {
                view->BeforeRender = [this] { ProfileHudAroundRender(true); };
                view->AfterRender = [this] { ProfileHudAroundRender(false); };
            }
            view->setScene(GLSceneProfile.get());
            view->setCamera(camera);
            auto* l = new QVBoxLayout(frame);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(view);
        }
        return frame;
    };
    GLSceneViewerProfile = makeViewer("GLSceneViewerProfile", GLCameraProfile);
    GLSceneViewerProfile2 = makeViewer("GLSceneViewerProfile2", GLCameraProfile2);
    for (QWidget* viewer : {GLSceneViewerProfile, GLSceneViewerProfile2}) viewer->installEventFilter(this);

    // The point pop-up of the views' clicks, and the wheel over the views.
    new TFormPointPopUp(this);
    MdiArea->viewport()->installEventFilter(this);
    menuBar()->installEventFilter(this);
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyRak, VyFlyg})
        if (v) v->Viewer->installEventFilter(this);
}

void TMainForm::ProfileHudAroundRender(bool before) {
    auto* tilt = static_cast<scene::HudTextNode*>(GLSceneProfile ? GLSceneProfile->findChild("GLHUDBucketTilt") : nullptr);
    auto* pitch = static_cast<scene::HudTextNode*>(GLSceneProfile ? GLSceneProfile->findChild("GLHUDBucketPitch") : nullptr);
    if (!tilt || !pitch) return;
    const bool angles = Setting.ShowBucketAngles != 0;
    const int t = Setting.DualViewType;
    const TProfileHud hud = before ? ProfileHudBeforeRender(angles, t)
                                   : ProfileHudAfterRender(angles, t, {tilt->visible, pitch->visible});
    tilt->visible = hud.Tilt;
    pitch->visible = hud.Pitch;
    if (!before || !Terrain || !Terrain->GLHUDBucketTilt) return;
    tilt->text = Terrain->GLHUDBucketTilt->text;
    pitch->text = Terrain->GLHUDBucketPitch->text;
    const int height = GLSceneViewerProfile->height();
    const TProfileViewerLayout l =
        LayoutProfileViewers(width(), height + 2, 1, t, Setting.DualViewWindowSize > 0 ? Setting.DualViewWindowSize : height);
    tilt->x = 10;
    pitch->x = static_cast<float>(t == 4 ? 10 : l.PitchMarkerX);
    tilt->y = pitch->y = static_cast<float>(l.MarkerY);
}

void TMainForm::LayoutProfileViewer() {
    if (!SplitterPanel) return;
    const int height = Setting.DualViewWindowSize > 0 ? Setting.DualViewWindowSize : 150;
    // The splitter panel starts 2 pixels above the viewers.
    const TProfileViewerLayout l = LayoutProfileViewers(width(), height + 2, Setting.DualView, Setting.DualViewType, height);
    SplitterPanel->setVisible(l.FirstVisible);
    if (!l.FirstVisible) return;
    SplitterPanel->setFixedHeight(height + 2);
    const auto place = [](QWidget* w, const TLayoutRect& r, bool shown) {
        w->setGeometry(r.Left, r.Top, r.Width, r.Height);
        w->setVisible(shown);
    };
    place(GLSceneViewerProfile, l.First, l.FirstVisible);
    place(GLSceneViewerProfile2, l.Second, l.SecondVisible);
}

void TMainForm::ShowHint(const QString& hint) { StatusLine->setText(hint); }

bool TMainForm::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    if (e->type() == QEvent::Wheel) {
        MouseWheel(static_cast<QWheelEvent*>(e)->angleDelta().y() > 0);
        return true;
    }
    return QMainWindow::event(e);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    // The menu bar keeps the keyboard focus when its keyboard navigation ends (Escape out of an
    // open menu, then Escape again) with no widget to hand it back to, and a widget in it (the
    // level button) keeps it after a touch. It would then take Escape, and letters as mnemonics,
    // away from the main window for good. While it is not navigating, the keys are the main
    // window's, and so is the focus.
    if (watched == menuBar() && e->type() == QEvent::KeyPress && !menuBar()->activeAction()) {
        const auto* key = static_cast<QKeyEvent*>(e);
        setFocus(Qt::OtherFocusReason);
        FormKeyDown(key->key(), key->modifiers());
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && (watched == GLSceneViewerProfile || watched == GLSceneViewerProfile2)) {
        GLSceneViewerProfileClick();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && PanelClicked(watched)) return true;
    const auto isViewer = [watched](TVyBaseForm* v) { return v && watched == v->Viewer; };
    if (e->type() == QEvent::Wheel && MdiArea &&
        (watched == MdiArea->viewport() || isViewer(VyKarta) || isViewer(VySida) || isViewer(VyRak) || isViewer(VyFlyg))) {
        const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (delta != 0) MouseWheel(delta > 0);
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TMainForm::MouseWheel(bool up) {
    const auto maximised = [](TVyBaseForm* v) { return v && v->parentWidget() && v->parentWidget()->isMaximized(); };
    if (maximised(VyFlyg)) VyFlyg->SetCameraDistanceFromTarget(up ? 1.5f : 0.5f);
    if (maximised(VyKarta)) up ? VyKarta->ZoomIn() : VyKarta->ZoomOut();
    if (maximised(VySida)) up ? VySida->ZoomIn() : VySida->ZoomOut();
    if (maximised(VyRak)) up ? VyRak->ZoomIn() : VyRak->ZoomOut();
}

void TMainForm::Lock3DCamera1Click() {
    QAction* lock = ViewActions[static_cast<size_t>(TViewEntry::Lock3Dcamera)];
    lock->trigger();  // toggles the check mark and applies it
}

void TMainForm::LockCProfileCamera1Click() {
    Setting.LockCProfileCamera = Setting.LockCProfileCamera == 0 ? 1 : 0;
    ViewActions[static_cast<size_t>(TViewEntry::LockCProfileCamera)]->setChecked(Setting.LockCProfileCamera == 1);
}

void TMainForm::GLSceneViewerProfileClick() {
    KeyClick();
    const int kind = KartaForm ? KartaForm->ActiveFileKind : 0;
    const bool survey = MainSettings().ExaSyst == MachineSystem::Survey;
    if (survey) SurveyProfileZoom = NextSurveyProfileZoom(SurveyProfileZoom);
    ApplyProfileType(NextDualViewType(Setting.DualViewType, kind, GuidanceState().DirectionFromLine, survey));
}

void TMainForm::ApplyActiveWindow(int kind) {
    if (!Terrain) return;
    const std::string& ini = IniState().IniFileName;
    struct Action { bool background; TVyBaseForm* view; };
    const Action actions[] = {{true, VySida}, {false, VyRak}, {false, VyFlyg}, {true, VyKarta}};
    // 5 lays out the dredge view as its button does; other kinds change nothing.
    if (kind == 5) DredgeView();
    if (kind < 1 || kind > 4) return;
    const Action& a = actions[kind - 1];
    Terrain->ShowBackgroundDXF(a.background);
    if (a.view) a.view->LoadLayout(ini);
}

namespace {
TClickVec absoluteNode(const scene::LinesNode& line, size_t i) {
    const scene::Vec3 p = line.localToAbsolute(line.nodes[i].position);
    return {p.x, p.y, p.z};
}
}  // namespace

void TMainForm::SelectLine(scene::LinesNode& picked, QWidget* sender, int x, int y) {
    auto* line = dynamic_cast<FTGLLines*>(SelectedLine);
    if (!line) {
        if (!Terrain->DummyTerrProf) return;
        line = Terrain->DummyTerrProf->addNew<FTGLLines>("SelectedLine");
        line->lineWidth = 5;
        line->directDraw = true;
        SelectedLine = line;
    }
    line->lineColor = picked.lineColor;
    line->tagObject = &picked;
    line->tag = picked.tag;
    line->splineMode = picked.splineMode;
    const auto setNodes = [line](const std::vector<TClickVec>& absolute) {
        line->nodes.clear();
        for (const TClickVec& n : absolute)
            line->nodes.push_back({line->absoluteToLocal({static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)}),
                                   line->nodeColor});
        line->structureChanged();
    };
    std::vector<TClickVec> all;
    for (size_t i = 0; i < picked.nodes.size(); ++i) all.push_back(absoluteNode(picked, i));
    if (picked.splineMode == scene::SplineMode::Lines) {
        setNodes(all);
        if (const auto* design = dynamic_cast<const FTGLLines*>(&picked)) line->StartStation = design->StartStation;
        return;
    }
    if (picked.splineMode != scene::SplineMode::Segments) return;
    TVyBaseForm* view = nullptr;
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyRak, VyFlyg})
        if (v && v->Viewer == sender) view = v;
    if (!view || !view->Camera) return;
    // The ray through the clicked pixel, from its start to 1000 m along the view direction.
    const scene::Ray ray = scene::rayFromPixel(*view->Camera, sender->width(), sender->height(), static_cast<float>(x),
                                               static_cast<float>(y));
    const TClickVec p{ray.origin.x, ray.origin.y, ray.origin.z};
    const TClickVec q{p.x + 1000.0 * ray.direction.x, p.y + 1000.0 * ray.direction.y, p.z + 1000.0 * ray.direction.z};
    if (view != VyFlyg) {
        // Map, side and front view: the scene point under the click is where the ray meets the
        // drawn line; the nearest line of the file there, or its nearest segment, is taken. The
        // ray runs through the whole depth of the view: an orthogonal camera's ray starts its
        // depth of view behind the camera.
        const double reach = 2.0 * std::max(static_cast<double>(view->Camera->depthOfView), 1000.0);
        const TClickVec far{p.x + reach * ray.direction.x, p.y + reach * ray.direction.y, p.z + reach * ray.direction.z};
        const TClickVec w = PointNearestNodePairs(all, p, far);
        SnapToNearestLine(*line, TAffineVector{static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z)});
        return;
    }
    // The 3D view: the pair nearest the ray.
    const int pair = NearestNodePair(all, p, q);
    if (pair >= 0) setNodes({all[static_cast<size_t>(pair)], all[static_cast<size_t>(pair) + 1]});
}

void TMainForm::MusKlick(QWidget* sender, int x, int y) {
    std::vector<TClickPick> picks;
    // The pick list stays for the file and layer choices of "Read" and "Surface"; only a click
    // on the head-up display drops it.
    const std::vector<scene::Node*> nodes = ViewPickList;
    const auto fileName = [this](int32_t n) {
        if (!KartaForm || n < 0 || n >= static_cast<int32_t>(KartaForm->LoadedFiles.size())) return std::string();
        return KartaForm->LoadedFiles[static_cast<size_t>(n)].FileName;
    };
    std::vector<FTGLDisk*> markers;
    for (scene::Node* node : nodes) {
        TClickPick p;
        markers.push_back(nullptr);
        if (!node) {
            p.Kind = TClickPickKind::Missing;
            picks.push_back(p);
            continue;
        }
        p.Visible = node->visible;
        const TDXFLayer* layer = nullptr;
        if (node->kind() == scene::NodeKind::HudText) {
            p.Kind = TClickPickKind::HudText;
        } else if (Terrain && DXFLayerObjectOf(*Terrain->DXFTest, node, layer) == node) {
            p.Kind = TClickPickKind::DxfLayerMesh;
            p.Name = layer ? layer->Name : std::string();
        } else if (Terrain && node->parent() == Terrain->ContainerLine) {
            p.Kind = TClickPickKind::DesignLine;
            for (size_t i = TTerrain::kFileSlotOffset; i < Terrain->LineObjects.size(); ++i)
                if (Terrain->LineObjects[i] == node) p.FileNames.push_back(fileName(static_cast<int32_t>(i) - TTerrain::kFileSlotOffset));
        } else if (Terrain && node->parent() == Terrain->ContainerTerrain) {
            p.Kind = TClickPickKind::DesignSurface;
            for (size_t i = TTerrain::kFileSlotOffset; i < Terrain->SurfaceObjects.size(); ++i)
                if (Terrain->SurfaceObjects[i] == node) p.FileNames.push_back(fileName(static_cast<int32_t>(i) - TTerrain::kFileSlotOffset));
        } else if (Terrain && node->parent() == Terrain->ContainerPoint) {
            if (auto* disk = dynamic_cast<FTGLDisk*>(node)) {
                p.Kind = TClickPickKind::PointMarker;
                p.MarkerIndex = node->index();
                const scene::Vec3 local = node->position();
                const TWorldXYZ w = Terrain->Origin.LocalToWorld(TAffineVector{local.x, local.y, local.z});
                p.X = w.X;
                p.Y = w.Y;
                p.Z = w.Z;
                p.Code = node->hint;
                p.Tag = node->tag;
                if (node->tag != -1) p.FileNames.push_back(fileName(node->tag));
                markers.back() = disk;
            }
        }
        picks.push_back(p);
    }
    // "Pick" of the profile generator: the clicked marker becomes point 1 or 2 (nodes 0 and 1 of
    // the reference line), and the dialog comes back.
    if ((ProfilePickState == 1 || ProfilePickState == 2) && Terrain && Terrain->LinesKofRefLine) {
        for (size_t i = 0; i < picks.size(); ++i) {
            if (picks[i].Kind != TClickPickKind::PointMarker || !markers[i]) continue;
            scene::LinesNode& line = *Terrain->LinesKofRefLine;
            if (line.nodes.size() < 2) line.nodes.resize(2);
            const int node = ProfilePickState - 1;
            line.nodes[static_cast<size_t>(node)].position =
                line.absoluteToLocal(Terrain->ContainerPoint->localToAbsolute(markers[i]->position()));
            if (node == 1) line.visible = true;
            line.structureChanged();
            ProfilePickState += 2;
            QTimer::singleShot(0, this, [this] { Instllningar1Click(); });
            return;
        }
    }
    const TClickInfo info = ClickInformation(picks);
    if (info.EndedAtHudText) {
        ViewPickList.clear();
        return;
    }
    if (Terrain && Terrain->LineNodeTorus && !nodes.empty()) Terrain->LineNodeTorus->visible = false;
    // Design lines and the lines among the points: the picked line, or its segment nearest the
    // click, becomes the line that guidance follows.
    for (scene::Node* node : nodes)
        if (auto* line = dynamic_cast<scene::LinesNode*>(node); line && line->visible && Terrain &&
            line != SelectedLine && (line->parent() == Terrain->ContainerLine || line->parent() == Terrain->ContainerPoint))
            SelectLine(*line, sender, x, y);
    if (info.PopUp && FormPointPopUp) {
        FormPointPopUp->LabelX->setText(QString::fromStdString(info.PopUp->X));
        FormPointPopUp->LabelY->setText(QString::fromStdString(info.PopUp->Y));
        FormPointPopUp->LabelZ->setText(QString::fromStdString(info.PopUp->Z));
        FormPointPopUp->LabelCode->setText(QString::fromStdString(info.PopUp->Code));
        FormPointPopUp->LabelFile->setText(QString::fromStdString(info.PopUp->File));
        TabBar->setCurrentIndex(1);
        FormPointPopUp->PopUp();
        // The picked marker is shown highlighted; the one before gets its own colour back.
        TMainState& st = MainState();
        FTGLDisk* disk = nullptr;
        for (size_t i = 0; i < picks.size() && !disk; ++i)
            if (picks[i].MarkerIndex == info.MarkerIndex) disk = markers[i];
        if (disk) HighlightMarker(disk, info.MarkerIndex);
        // The picked point is the status window's reference point.
        if (Status) Status->ReferencePoint = {info.PointX, info.PointY, info.PointZ};
        st.ViewClickHandled = true;
    }
    LabelFilnamn->setText(QString::fromStdString(info.FileLabel));
    MainState().FileLabelResetTick = platform::steadyClock().nowMs() + 5000;
}

void TMainForm::GLDblClick(const std::vector<scene::Node*>& picks) {
    for (scene::Node* node : picks) {
        auto* text = node && node->kind() == scene::NodeKind::HudText ? static_cast<scene::HudTextNode*>(node) : nullptr;
        // The model-offset text reads "<caption>: <offset> m"; it is known by its node, whatever the caption.
        if (!text || !text->visible || !Terrain || text != Terrain->GLHUDTextOffset) continue;
        // 0 - x rather than -x: a zero offset is shown and stored as "0.000", not "-0.000".
        double value = 0.0 - Transformation().TranslationParams.AltDiff;
        if (!KeypadNumber(this, QString::asprintf("Project model offset %.3f", value), value)) continue;
        TTransformationState& t = Transformation();
        t.TranslationParams.AltDiff = 0.0 - value;
        // The offset belongs to the coordinate system in force: the project's own file, whatever its
        // name, or the road folder's default one. Written there, the next load of the project reads it back.
        const std::string& file = t.CoordSystemFile;
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
            // No file to hold it (the built-in default): a file made of the offset alone would name
            // no transformation and refuse every position at the next load.
            const std::string why = "No coordinate system file: the project model offset is used until the project is read again";
            platform::warnLog("Views", why);
            ShowMessageOpen(QMessageBox::Warning, "Tervio", why);
            continue;
        }
        char stored[64];
        std::snprintf(stored, sizeof stored, "%.3f", t.TranslationParams.AltDiff);
        if (!IniWritePlain("AltDiff", "AltDiff", stored, file)) {
            const std::string why = "The project model offset could not be written to " + file;
            platform::warnLog("Views", why);
            ShowMessageOpen(QMessageBox::Warning, "Tervio", why);
        }
    }
}

void TMainForm::HighlightMarker(scene::DiskNode* disk, int index) {
    if (!disk || !Terrain || !Terrain->ContainerPoint) return;
    TMainState& st = MainState();
    const double size = Setting.PointSize;
    if (st.SelectedMarkerIndex != -1 && st.SelectedMarkerIndex != index &&
        st.SelectedMarkerIndex < Terrain->ContainerPoint->childCount())
        if (auto* before = dynamic_cast<scene::DiskNode*>(Terrain->ContainerPoint->child(st.SelectedMarkerIndex)))
            Terrain->SetDiskStyle(before, size / 100, {SelectedMarkerColour[0], SelectedMarkerColour[1], SelectedMarkerColour[2], SelectedMarkerColour[3]});
    if (st.SelectedMarkerIndex != index) {
        const scene::Color c = disk->material.front.diffuse;
        SelectedMarkerColour = {c.r, c.g, c.b, c.a};
    }
    st.SelectedMarkerIndex = index;
    Terrain->SetDiskStyle(disk, (size + 10) / 100, {0, 1, 0, 1});
    const scene::Vec3 at = disk->absolutePosition();
    PickedPointLocal = std::array<float, 3>{at.x, at.y, at.z};
}
