// The main window's commands: the menu entries of the project, options and settings menus, the
// speed bar's view and program buttons, the panels' alternative texts, the outside programs, the
// external-programs menu, the sounds, the shut-down command and the view commands with the
// profile viewer's kinds and automatic zoom.
#include "Main.h"
#include "CirkelForm.h"

#include "CommandRules.h"
#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Log.h"
#include "MachineKinds.h"
#include "MachineLink.h"
#include "MainState.h"
#include "Paths.h"
#include "ProfileEngine2.h"
#include "QuadGLFreeForm.h"
#include "SetupForm.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "TerrainHud.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "Wiring.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Find-or-create: a menu whose object name is already taken is returned as it stands, so a second
// call never adds a duplicate. findChild searches recursively, so a submenu anywhere under the bar
// with that name also matches. Only a miss appends a new menu with the given title at the end of
// the bar.
QMenu* MenuByName(QMenuBar* bar, const char* name, const char* title) {
    if (auto* existing = bar->findChild<QMenu*>(name)) return existing;
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

// Same find-or-create as MenuByName, one level down. The recursive search also returns a deeper
// menu with that object name, so these names must be unique under the parent.
QMenu* SubMenu(QMenu* parent, const char* name, const char* title) {
    if (auto* existing = parent->findChild<QMenu*>(name)) return existing;
    QMenu* menu = parent->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

// Moves an action into a menu (out of the one that shows it now), with its caption.
void MoveInto(QMenu* menu, QAction* a, const char* caption) {
    // A null action is skipped silently, so callers can pass entries that were never created.
    if (!a) return;
    // Only a menu that is the action's QObject parent loses it. addAction does not reparent, so
    // ownership stays with that menu while the action is shown in the new one.
    if (auto* shownIn = qobject_cast<QMenu*>(a->parent())) shownIn->removeAction(a);
    a->setText(caption);
    menu->addAction(a);
}

// The [Common] Language number: a code that is not a number acts as 99.
int LanguageNumber() {
    // An empty value or any non-digit character gives 99. For example "2" gives 2, while "-1", "
    // 2" and "2a" all give 99, so a sign or a stray space never reaches atoi.
    const std::string code = IniReadRaw("Common", "Language", IniState().IniFileName);
    if (code.empty() || !std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return 99;
    return std::atoi(code.c_str());
}

// A program named under [Programs]: the file, or empty with the reason.
std::string ConfiguredProgram(const std::string& key, std::string& problem) {
    // A missing key (kIniMissing) and an empty value give the same "not configured" reason. Either
    // way the caller gets an empty string and must show `problem`.
    const std::string value = IniReadRaw("Programs", key, IniState().IniFileName);
    if (value == kIniMissing || value.empty()) {
        problem = "No program is configured for this button ([Programs] " + key + " in the settings file).";
        return {};
    }
    // The error_code overload keeps a path that cannot be examined from throwing. Such a path
    // fails the check like a missing file, and so does a directory.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(value, ec)) {
        problem = "The program " + value + " ([Programs] " + key + ") does not exist.";
        return {};
    }
    return value;
}

scene::PolygonMode PolygonModeOf(int type) {
    // 1 gives points, 2 gives lines (wireframe), and every other value, 0 and out-of-range numbers
    // included, gives a filled surface.
    return type == 1 ? scene::PolygonMode::Points : type == 2 ? scene::PolygonMode::Lines : scene::PolygonMode::Fill;
}

}  // namespace

void TMainForm::CreateCommandControls() {
    // Services that already carry a program starter are kept as they are, so ones set beforehand
    // survive. Only an empty Programs brings in the desktop set, and that replaces the whole
    // struct.
    if (!Services.Programs) Services = DesktopCommandServices();
    QMenuBar* bar = menuBar();

    // ---- Project ----
    QMenu* project = qobject_cast<QMenu*>(MnuRead->parent());
    // The Project menu is whichever menu owns MnuRead. If MnuRead's parent is not a QMenu, no
    // Shutdown entry is added anywhere.
    if (project) {
        project->addSeparator();
        QAction* shutdown = project->addAction("Shutdown");
        shutdown->setObjectName("Shutdown1");
        connect(shutdown, &QAction::triggered, this, [this] { Shutdown1Click(); });
    }

    // ---- Options: terrain type, point size, show/hide, window settings ----
    QMenu* options = MenuByName(bar, "Options1", "&Options");
    // Maps a view entry to its action by its index in ViewActions. The entries are created before
    // this runs, so none of them is built here.
    const auto entry = [this](TViewEntry e) { return ViewActions[static_cast<size_t>(e)]; };
    QMenu* terrainType = SubMenu(options, "TerrainType1", "Terrain Type");
    QAction* solid = entry(TViewEntry::TerrainSolid);
    QAction* points = entry(TViewEntry::TerrainPoints);
    QAction* wire = entry(TViewEntry::TerrainWireframe);
    // The existing terrain-type actions are moved rather than recreated, so their checked state
    // and any earlier connections stay. RenderMode keeps exactly one of the three checked.
    MoveInto(terrainType, solid, "Solid");
    MoveInto(terrainType, points, "Points");
    MoveInto(terrainType, wire, "Wireframe");
    MoveInto(terrainType, entry(TViewEntry::ViewBacksides), "View Backside");
    MoveInto(terrainType, entry(TViewEntry::AutoSnapLines), "Auto snap lines");
    // The numbers 0, 1 and 2 match the order of RenderMode's entries and of PolygonModeOf.
    connect(solid, &QAction::triggered, this, [this] { RenderMode(0); });
    connect(points, &QAction::triggered, this, [this] { RenderMode(1); });
    connect(wire, &QAction::triggered, this, [this] { RenderMode(2); });

    QMenu* pointSize = SubMenu(options, "PointSize1", "Point Size");
    QAction* small = entry(TViewEntry::PointSmall);
    QAction* normal = entry(TViewEntry::PointNormal);
    QAction* huge = entry(TViewEntry::PointHuge);
    MoveInto(pointSize, small, "Small");
    MoveInto(pointSize, normal, "Normal");
    MoveInto(pointSize, huge, "Huge");
    // Each lambda captures its own action so that PointSizeClick can tell which size entry was
    // chosen, by comparing it with ViewActions.
    for (QAction* a : {small, normal, huge}) connect(a, &QAction::triggered, this, [this, a] { PointSizeClick(a); });

    QMenu* showHide = SubMenu(options, "ShowHide1", "Show / Hide");
    QAction* all = showHide->addAction("All Objects");
    all->setObjectName("ShowAllObjects");
    connect(all, &QAction::triggered, this, [this] { ShowAllObjectsClick(); });
    MoveInto(showHide, entry(TViewEntry::ShowBucket), "Bucket");
    MoveInto(showHide, entry(TViewEntry::ShowBoom), "Boom");
    MoveInto(showHide, entry(TViewEntry::ShowChassis), "Chassis");
    MoveInto(showHide, entry(TViewEntry::ShowBucketAxes), "Bucket Axes");
    MoveInto(showHide, entry(TViewEntry::ShowBreaklines), "Profile Breaklines");
    MoveInto(showHide, entry(TViewEntry::DualView), "Profile Viewer");
    MoveInto(showHide, Modeloffset1, "Model offset");
    MoveInto(showHide, Bucketangles1, "Bucket angles");
    MoveInto(showHide, entry(TViewEntry::ShowAllPoints), "All logged points");
    // Hidden entries that the keyboard, the views and the settings loader use.
    for (TViewEntry e : {TViewEntry::ShowGrid, TViewEntry::Fog, TViewEntry::Lock3Dcamera, TViewEntry::LockCProfileCamera}) {
        // Each of these entries keeps its current caption and its checked state, and its
        // connections still work, but it is not drawn in the menu.
        MoveInto(showHide, entry(e), entry(e)->text().toUtf8().constData());
        entry(e)->setVisible(false);
    }
    // Lock3Dcamera gets its caption only after the move, because the loop above re-applies each
    // entry's existing text.
    entry(TViewEntry::Lock3Dcamera)->setText("Lock 3D Camera");
    // toggled fires on programmatic setChecked as well as on clicks, so a settings loader that
    // checks an entry also applies it to the scene. The lock entries, DualView and ShowAllPoints
    // are not connected here.
    for (TViewEntry e : {TViewEntry::ShowBucket, TViewEntry::ShowBoom, TViewEntry::ShowChassis, TViewEntry::ShowBucketAxes,
                         TViewEntry::ShowBreaklines, TViewEntry::ShowGrid, TViewEntry::Fog, TViewEntry::ViewBacksides})
        connect(entry(e), &QAction::toggled, this, [this, e] { ApplyViewEntry(e); });
    // The view menu is left empty: every entry has its place under Options.
    for (QMenu* m : bar->findChildren<QMenu*>())
        if (m->title() == "&View" && m->actions().isEmpty()) m->menuAction()->setVisible(false);

    QMenu* windowSettings = SubMenu(options, "WindowSettings1", "Window Settings");
    // The layout actions are looked up by object name anywhere under the window. One that is
    // absent is simply not moved, and the load entry stays in the menu but hidden.
    if (auto* save = findChild<QAction*>("Sparafnsterplacering1")) MoveInto(windowSettings, save, "Save window layout");
    if (auto* load = findChild<QAction*>("Lsinfnsterplacering1")) {
        MoveInto(windowSettings, load, "Load window layout");
        load->setVisible(false);
    }
    QAction* restore = windowSettings->addAction("Restore Defaults");
    restore->setObjectName("RestoreDefaults");
    connect(restore, &QAction::triggered, this, [this] { RestoreDefaultsClick(); });
    // Adds an action that the menu never shows but that keeps its object name and handler, so code
    // that finds it by name can still trigger it.
    const auto hiddenItem = [&](const char* name, const char* caption, auto handler) {
        QAction* a = windowSettings->addAction(caption);
        a->setObjectName(name);
        a->setVisible(false);
        connect(a, &QAction::triggered, this, handler);
    };
    hiddenItem("Ordnaikoner1", "Arrange windows", [this] { WindowArrange(); });
    // "Arrange icons" tiles the child windows side by side on machine-control systems and one
    // above the other on all other systems.
    hiddenItem("Sidavidsida1", "Arrange icons", [this] {
        WindowTile(MainSettings().ExaSyst == MachineSystem::MachineControl ? Qt::Horizontal : Qt::Vertical);
    });
    hiddenItem("MinimizeTervio1", "Minimize Tervio", [this] { showMinimized(); });
    hiddenItem("MaximizeTervio1", "Maximize Tervio", [this] { ShowMaximizedOnScreen(this); });
    // showNormal comes first because a maximised window would not take the 640x480 size.
    hiddenItem("Resizeto640x4801", "Resize to 640x480 ", [this] {
        showNormal();
        resize(640, 480);
    });

    // ---- Settings ----
    QMenu* settings = MenuByName(bar, "Settings1", "&Settings");
    QAction* ini = settings->addAction("Open ini file");
    ini->setObjectName("Openinifile1");
    connect(ini, &QAction::triggered, this, [this] { Openinifile1Click(); });
    if (QMenu* gnss = findChild<QMenu*>("GPSControl1")) {
        // The receiver utility heads Settings > GPS Control.
        auto* pcview = new QAction("PCView", gnss);
        // actions().value(0, nullptr) gives null for an empty menu, and insertAction with a null
        // "before" appends. So PCView heads the menu whether or not it has entries.
        gnss->insertAction(gnss->actions().value(0, nullptr), pcview);
        pcview->setObjectName("MenuTopcon");
        connect(pcview, &QAction::triggered, this, [this] { MenuTopconClick(); });
    }

    // ---- The speed bar: view buttons and the machine-control program ----
    SpeedBar = new QWidget(centralWidget());
    SpeedBar->setObjectName("SpeedBar");
    SpeedBar->setFixedHeight(40);
    SpeedBar->setStyleSheet("#SpeedBar { background: black; } QPushButton { background: #303030; color: white; "
                            "font-size: 16px; padding: 2px 10px; }");
    auto* row = new QHBoxLayout(SpeedBar);
    row->setContentsMargins(2, 2, 2, 2);
    // NoFocus means a press on a speed-bar button never takes the keyboard focus from the view
    // that holds it.
    const auto button = [&](QPushButton*& b, const char* name, const char* caption, bool shown) {
        b = new QPushButton(caption, SpeedBar);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(shown);
        row->addWidget(b);
    };
    button(ButtonViewFromSide, "ButtonViewFromSide", "Side", true);
    button(ButtonViewFromFront, "ButtonViewFromFront", "Front", true);
    button(ButtonViewFlyView, "ButtonViewFlyView", "3D", true);
    button(ButtonViewMapView, "ButtonViewMapView", "Map", true);
    button(BitBtnDredgeView, "BitBtnDredgeView", "Dredge", false);
    // Systems 7 and 9 have no machine-control program button.
    const int system = MainSettings().ExaSyst;
    // The machine-program button is shown on every system except Survey and PipeLaying. The
    // buttons below it start hidden, and ShowMainControls and other code show them.
    button(ButtonOndrel, "ButtonOndrel", "Machine",
           system != MachineSystem::Survey && system != MachineSystem::PipeLaying);
    button(ButtonOndrelOld, "ButtonOndrelOld", "V", false);
    button(BBDriveDir, "BBDriveDir", "Drive direction", false);
    button(ButtonAltTab, "ButtonAltTab", "Alt+Tab", false);
    button(ButtonSel, "ButtonSel", "Sel", false);
    button(ButtonBucket, "ButtonBucket", "Bucket L", false);
    row->addStretch(1);
    if (auto* layout = qobject_cast<QVBoxLayout*>(centralWidget()->layout())) layout->insertWidget(0, SpeedBar);
    connect(ButtonViewFromSide, &QPushButton::clicked, this, [this] { ViewSwitch(1); });
    connect(ButtonViewFromFront, &QPushButton::clicked, this, [this] { ViewSwitch(2); });
    connect(ButtonViewFlyView, &QPushButton::clicked, this, [this] { ViewSwitch(3); });
    connect(ButtonViewMapView, &QPushButton::clicked, this, [this] { ViewSwitch(4); });
    connect(BitBtnDredgeView, &QPushButton::clicked, this, [this] { DredgeView(); });
    connect(ButtonOndrel, &QPushButton::clicked, this, [this] { ButtonOndrelClick(); });
    connect(ButtonOndrelOld, &QPushButton::clicked, this, [this] { ButtonOndrelOldClick(); });
    // The drive-direction button only sets both travel-direction flags; the tick code that reads
    // them does the rest.
    connect(BBDriveDir, &QPushButton::clicked, this, [this] {
        KeyClick();
        TravelDirectionMode = true;
        TravelDirectionCapture = true;
    });
    connect(ButtonAltTab, &QPushButton::clicked, this, [this] { ButtonAltTabClick(); });
    connect(ButtonSel, &QPushButton::clicked, this, [this] { ButtonSelClick(); });
    connect(ButtonBucket, &QPushButton::clicked, this, [this] { ButtonBucketClick(); });

    // Guidance held by the receiver utility is said in red until the main timer runs again.
    LabelGuidanceStopped = new QLabel("Guidance stopped: the receiver utility holds the ports", this);
    LabelGuidanceStopped->setObjectName("LabelGuidanceStopped");
    LabelGuidanceStopped->setStyleSheet("color: red; font-weight: bold;");
    LabelGuidanceStopped->hide();
    statusBar()->addWidget(LabelGuidanceStopped);
    // Every main-timer tick hides the red label. MenuTopconClick stops the timer before showing
    // it, so the label stays up exactly until the timer runs again.
    connect(TimerMain, &QTimer::timeout, LabelGuidanceStopped, &QWidget::hide);

    // The panels' alternative texts: a click on the panel switches.
    for (const char* name : {"PanelHeading", "PanelPLine", "PanelSline", "PanelGPS", "PaneldZline", "PaneldS", "PaneldL", "PaneldZ2"})
        if (QWidget* w = TabWidgets[name]) w->installEventFilter(this);
}

bool TMainForm::PanelClicked(QObject* watched) {
    // count() is checked first because operator[] would insert a null entry for a name the map
    // lacks.
    const auto is = [&](const char* name) { return TabWidgets.count(name) && watched == TabWidgets[name]; };
    // Only the heading and side-line panels click. The other toggles change their flag silently,
    // and the panels show the alternative text through code that reads these flags.
    if (is("PanelHeading")) {
        KeyClick();
        HeadingPanelAlt = !HeadingPanelAlt;
        // The direction calculation starts again from the next positions.
        if (CirkelForm) CirkelForm->ButtonTurnOffCompassClick();
    } else if (is("PanelPLine")) {
        PLinePanelAlt = !PLinePanelAlt;
    } else if (is("PanelSline")) {
        KeyClick();
        SLinePanelAlt = !SLinePanelAlt;
    } else if (is("PanelGPS")) {
        GpsPanelAlt = !GpsPanelAlt;
    } else if (is("PaneldZline")) {
        ZLinePanelAlt = !ZLinePanelAlt;
    } else if (is("PaneldS") || is("PaneldL") || is("PaneldZ2")) {
        // The three reference-point panels share one handler, which picks a point marker instead
        // of toggling a text.
        PaneldSClick();
    } else {
        return false;
    }
    // True tells the event filter that the click belonged to one of the panels.
    return true;
}

void TMainForm::PaneldSClick() {
    // The key click sounds even when there is no setup form and nothing else happens.
    KeyClick();
    if (!FormSetup) return;
    const TXyzId picked = FormSetup->ReturnXYZfromCodeList();
    // Id -1 leaves both the reference point and the highlighted marker unchanged.
    if (picked.Id == -1) return;
    if (Status) Status->ReferencePoint = {picked.X, picked.Y, picked.Z};
    // The chosen Id also serves as the child index of the marker in the point container. An Id at
    // or past the container's child count sets the reference point but highlights nothing.
    if (Terrain && Terrain->ContainerPoint && picked.Id < Terrain->ContainerPoint->childCount())
        HighlightMarker(dynamic_cast<scene::DiskNode*>(Terrain->ContainerPoint->child(picked.Id)), picked.Id);
}

// ---- View commands -------------------------------------------------------------------------------

void TMainForm::ViewSwitch(int kind) {
    // kind follows the speed-bar buttons: 1 side, 2 front, 3 3D, 4 map. The views array below has
    // a null at index 0, so kind indexes it directly.
    KeyClick();
    if (!Terrain) return;
    // The background drawing is shown only in the side and map views.
    Terrain->ShowBackgroundDXF(kind == 1 || kind == 4);
    // In dozer mode the 3D view is centred once, the first time it is chosen; nothing here clears
    // FlyViewCentred again.
    if (kind == 3 && MainSettings().DozerMode != 0 && !FlyViewCentred && VyFlyg) {
        FlyViewCentred = true;
        VyFlyg->Centrera();
    }
    // Any view switch hides the view-select and zoom head-up texts.
    for (scene::HudTextNode* t : {Terrain->HUDTextViewSelect, Terrain->HUDTextZoomPlus, Terrain->HUDTextZoomMinus})
        if (t) t->visible = false;
    if (kind == 3 && VyFlyg) {
        VyFlyg->MoveAroundTarget(1, 0);
        VyFlyg->MoveAroundTarget(-1, 0);
    }
    TVyBaseForm* const views[] = {nullptr, VySida, VyRak, VyFlyg, VyKarta};
    TVyBaseForm* chosen = views[kind];
    // Every other view's subwindow is minimised, so only the chosen one fills the area.
    for (int k = 1; k <= 4; ++k)
        if (views[k] && views[k] != chosen && views[k]->parentWidget()) views[k]->parentWidget()->showMinimized();
    if (chosen && chosen->parentWidget()) {
        chosen->parentWidget()->showMaximized();
        MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(chosen->parentWidget()));
        // The window's focus goes with the chosen view. Left in a minimised view, it would be given
        // back there when the window is next activated (after any dialog), and the view area would
        // then maximise that view and shrink the chosen one to its last normal size.
        chosen->parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    // A view switch ends the dredge layout, which took the clicks from the front and 3D viewers.
    for (TVyBaseForm* v : views)
        if (v) v->Viewer->setEnabled(true);
    // The front view's machine hiding is reset with -1 whenever the front view is not the one
    // chosen.
    if (kind != 2 && VyRak) VyRak->CheckMachineHide(-1);
    // ActiveViewKind stays 1 to 4 here; DredgeView sets 5.
    ActiveViewKind = kind;
    UpdateLayout();
    // The scene light follows the active view, dredge layout included.
    if (ViewSupport) ViewSupport->AttachLightToView(kind);
}

void TMainForm::DredgeView() {
    KeyClick();
    // The dredge layout needs all four views and otherwise does nothing beyond the key click.
    if (!VyKarta || !VySida || !VyRak || !VyFlyg) return;
    const auto sub = [](TVyBaseForm* v) { return qobject_cast<QMdiSubWindow*>(v->parentWidget()); };
    // The front and 3D windows shrink to 10x10 at the area's corner and their viewers are disabled
    // below, so they take neither space nor clicks. ViewSwitch enables them again.
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyRak, VyFlyg}) {
        sub(v)->showNormal();
        sub(v)->setGeometry(0, 0, 10, 10);
    }
    sub(VyKarta)->showNormal();
    sub(VySida)->showNormal();
    // The scroll bars are switched off so the tiny windows and the placed map and side windows do
    // not make the view area scroll.
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The map and side geometry comes from DredgeLayout, given the view area's width, the main
    // window's height and the tab control's height.
    const TDredgeLayout l = DredgeLayout(MdiArea->width(), height(), TabControl1->height());
    sub(VyKarta)->setGeometry(l.Map.Left, l.Map.Top, l.Map.Width, l.Map.Height);
    sub(VySida)->setGeometry(l.Side.Left, l.Side.Top, l.Side.Width, l.Side.Height);
    UpdateLayout();
    ActiveViewKind = 5;
    if (ViewSupport) ViewSupport->AttachLightToView(5);
    VySida->CentreraVanster();
    VyRak->Viewer->setEnabled(false);
    VyFlyg->Viewer->setEnabled(false);
    VySida->Viewer->setEnabled(true);
    VyKarta->Viewer->setEnabled(true);
}

void TMainForm::RenderMode(int type) {
    const TViewEntry entries[] = {TViewEntry::TerrainSolid, TViewEntry::TerrainPoints, TViewEntry::TerrainWireframe};
    // Only the entry for `type` ends up checked. A type outside 0 to 2 leaves all three unchecked,
    // and the surfaces are filled.
    for (int i = 0; i < 3; ++i) ViewActions[static_cast<size_t>(entries[i])]->setChecked(i == type);
    // The setting is stored before the scene check, so the choice is kept even while no scene
    // exists.
    Setting.TerrainType = type;
    if (!Terrain) return;
    const int selected = KartaForm ? KartaForm->SelectedSurface : -1;
    for (size_t i = 0; i < Terrain->SurfaceObjects.size(); ++i) {
        TQuadFreeform* surface = Terrain->SurfaceObjects[i];
        if (!surface) continue;
        // The surface that answers the height queries stays a cloud of points over the others.
        const bool query = type != 1 && selected != -1 && static_cast<int>(i) == selected;
        surface->material.polygonMode = query ? scene::PolygonMode::Points : PolygonModeOf(type);
        surface->structureChanged();
    }
}

void TMainForm::PointSizeClick(QObject* sender) {
    const std::pair<TViewEntry, int> sizes[] = {
        {TViewEntry::PointSmall, 10}, {TViewEntry::PointNormal, 30}, {TViewEntry::PointHuge, 100}};
    // A null sender, or one that is no size entry, leaves Setting.PointSize and the checks alone
    // and only re-applies the stored size to the markers.
    for (const auto& [e, size] : sizes)
        if (sender && sender == ViewActions[static_cast<size_t>(e)]) {
            Setting.PointSize = size;
            for (const auto& other : sizes) ViewActions[static_cast<size_t>(other.first)]->setChecked(other.first == e);
        }
    if (Terrain && Terrain->ContainerPoint) Terrain->SetPointSize(static_cast<float>(Setting.PointSize / 100.0));
}

void TMainForm::RestoreDefaultsClick() {
    if (VyFlyg) VyFlyg->Centrera();
    // Side and front get focal length 2 and the map 3. The side view is then centred like the map,
    // and the layout is saved, so these defaults stand at the next layout load.
    if (VySida) VySida->Camera->focalLength = 2;
    if (VyRak) {
        VyRak->Centrera();
        VyRak->Camera->focalLength = 2;
    }
    if (VyKarta) {
        VyKarta->Centrera();
        VyKarta->Camera->focalLength = 3;
    }
    if (VySida) VySida->CentreraSomKarta();
    SaveWindowLayout();
}

void TMainForm::ShowAllObjectsClick() {
    if (!Terrain) return;
    // Every surface, line object and the points are shown, but the menu entries' checked states
    // are not changed.
    for (size_t i = 0; i < Terrain->SurfaceObjects.size(); ++i) Terrain->ShowSurface(static_cast<int>(i), true);
    for (size_t i = 0; i < Terrain->LineObjects.size(); ++i) Terrain->ShowLineObject(static_cast<int>(i), true);
    Terrain->ShowPoints(true);
}

void TMainForm::ApplyViewEntry(TViewEntry e) {
    // The entry's checked state is read first, but nothing is stored in Setting while no scene
    // exists, because the return comes before the switch.
    const bool on = ViewActions[static_cast<size_t>(e)]->isChecked();
    if (!Terrain) return;
    TTerrain& t = *Terrain;
    // Null nodes are skipped, so model parts that the scene lacks do not stop the others from
    // changing.
    const auto show = [on](std::initializer_list<scene::Node*> nodes) {
        for (scene::Node* n : nodes)
            if (n) n->visible = on;
    };
    switch (e) {
        case TViewEntry::ShowBucket:
            Setting.ShowBucket = on ? 1 : 0;
            t.ShowBucketModel(on);
            break;
        case TViewEntry::ShowBoom:
            Setting.ShowBoom = on ? 1 : 0;
            show({t.Stick, t.MainBoom});
            break;
        case TViewEntry::ShowChassis:
            Setting.ShowChassis = on ? 1 : 0;
            show({t.Chassis, t.Tracks, t.GlassParts, t.AntennaMast});
            break;
        case TViewEntry::ShowBucketAxes: {
            Setting.ShowBucketAxes = on ? 1 : 0;
            scene::Node& root = t.Scene();
            // The bucket axes include children named "L", "R" and "C" found under the scene root,
            // plus the axis cube of the profile scene when that scene exists.
            show({t.CylinderSkopPunkt, t.BucketAxe1, t.BucketAxe2, root.findChild("L"), root.findChild("R"),
                  root.findChild("C"), t.BucketAxe3, t.GLTorusOuterCircle2m, t.GLTorusCenterCircle,
                  t.GLTorusInnerCircle1m});
            if (GLSceneProfile) show({GLSceneProfile->findChild("GLDummyCubeAxis")});
            break;
        }
        case TViewEntry::ShowBreaklines:
            Setting.ShowBreaklines = on ? 1 : 0;
            for (size_t i : {0u, 2u, 4u})
                if (FTGLLines2* line = ProfileLines[i]) {
                    // The node size is set only when turning the markers on. Turning them off
                    // keeps the size and removes only the marker.
                    if (on) line->NodeSize = 0.5f;
                    line->NodesAspect = on ? FTGLLines2::kTickMarker : FTGLLines2::kNoMarker;
                    line->structureChanged();
                }
            break;
        case TViewEntry::ViewBacksides:
            Setting.ViewBacksides = on ? 1 : 0;
            t.CheckBoxBackFaceCullingClick();
            break;
        case TViewEntry::Fog:
            Setting.Fog = on ? 1 : 0;
            t.SetFog();
            break;
        // The grid changes only the node's visibility and has no Setting field.
        case TViewEntry::ShowGrid:
            if (t.XYZGrid1) t.XYZGrid1->visible = on;
            break;
        // Point sizes, terrain types, locks, DualView and the other entries have no effect here;
        // their own handlers apply them.
        default: break;
    }
}

void TMainForm::ApplyAllViewEntries() {
    // Each scene entry is re-applied from its menu state, then the stored terrain type and point
    // size.
    for (TViewEntry e : {TViewEntry::ShowBucket, TViewEntry::ShowBoom, TViewEntry::ShowGrid, TViewEntry::ShowBucketAxes,
                         TViewEntry::ShowChassis, TViewEntry::Fog, TViewEntry::ViewBacksides, TViewEntry::ShowBreaklines})
        ApplyViewEntry(e);
    // A stored type outside 0 to 2 falls back to solid; for example 5 gives RenderMode(0).
    RenderMode(Setting.TerrainType >= 0 && Setting.TerrainType <= 2 ? Setting.TerrainType : 0);
    // A null sender re-applies the stored point size without touching the size entries' checks.
    PointSizeClick(nullptr);
}

// ---- Profile viewer ------------------------------------------------------------------------------

void TMainForm::ApplyProfileType(int t) {
    // The kind is stored and the layout redone even when the profile lines do not exist yet.
    Setting.DualViewType = t;
    // ProfileTypeView decides which lines and cameras a kind uses. Survey systems get their own
    // mapping of the same kind numbers.
    const TProfileTypeView v = ProfileTypeView(t, MainSettings().ExaSyst == MachineSystem::Survey);
    if (ProfileLines[0]) {
        ProfileLines[0]->visible = v.ShowA;
        ProfileLines[2]->visible = v.ShowB;
        ProfileLines[4]->visible = v.ShowC;
        GLCameraProfile->setPosition({v.CameraX, v.CameraY, 0});
        // The second camera is placed only for kinds with a second viewer; otherwise it stays
        // where it was.
        if (v.SecondViewer) GLCameraProfile2->setPosition({-5, 0, 0});
    }
    // LayoutChanged makes UpdateLayout redo the profile viewer's layout for the new kind.
    LayoutChanged = true;
    UpdateLayout();
}

void TMainForm::AutoZoomProgress() {
    if (!GLCameraProfile || !GLSceneProfile) return;
    const TMainSettings& ms = MainSettings();
    const TGuidanceState& g = GuidanceState();
    const int kind = KartaForm ? KartaForm->ActiveFileKind : 0;
    // The zoom normally follows the status step's height difference, or 0 without a status object.
    double d = Status ? Status->Result.CurrentDZ : 0;
    // Outside the design (flag 1), unless the active file kind is 8, the height difference to the
    // nearest vertex of the visible profile lines replaces it, measured from the bucket point.
    if (MainState().OutsideDesign == 1 && kind != 8 && Terrain && Terrain->CylinderSkopPunkt) {
        const scene::Vec3 m = Terrain->CylinderSkopPunkt->absolutePosition();
        // nearest starts at 9999, so vertices farther away than that are never used.
        double nearest = 9999;
        for (size_t i : {0u, 2u, 4u}) {
            const FTGLLines2* line = ProfileLines[i];
            if (!line || !line->visible || line->Points.empty()) continue;
            std::vector<TAffineVector> vertices;
            vertices.reserve(line->Points.size());
            for (const scene::Vec3& p : line->Points) {
                // The lines' points are local, so each is made absolute before it is compared with
                // the absolute bucket position.
                const scene::Vec3 a = line->localToAbsolute(p);
                vertices.push_back({a.x, a.y, a.z});
            }
            double distance = 0, dz = 0;
            if (NearestVertexHeightDiff(vertices, {m.x, m.y, m.z}, distance, dz) && distance < nearest) {
                nearest = distance;
                d = dz;
            }
        }
    }
    TAutoZoomInput in;
    in.D = d;
    // The bucket width used is its left plus its right part.
    in.BucketWidth = ms.Machine.CurrentBucketWidthLeft + ms.Machine.CurrentBucketWidthRight;
    in.ViewerHeight = GLSceneViewerProfile ? GLSceneViewerProfile->height() : 0;
    in.ViewerWidth = GLSceneViewerProfile ? GLSceneViewerProfile->width() : 0;
    in.MaxZoomPercent = Setting.ProfileMaxZoomPercent;
    in.SurveySystem = ms.ExaSyst == MachineSystem::Survey;
    in.SurveyZoom = SurveyProfileZoom;
    const TAutoZoom z = AutoZoom(in);
    // Both profile cameras always get the same focal length.
    GLCameraProfile->focalLength = GLCameraProfile2->focalLength = static_cast<float>(z.FocalLength);
    scene::Node* target = GLCameraProfile->targetObject;
    // Without a camera target only the zoom changes; there is no road following and no target
    // height.
    if (!target) return;
    // Road following applies only outside survey systems. It moves the camera's Y by the alignment
    // direction against the machine direction and keeps X and Z.
    if (!in.SurveySystem && ProfileFollowsRoad(kind, g.DirectionFromLine, Setting.DualViewType)) {
        const scene::Vec3 p = GLCameraProfile->position();
        GLCameraProfile->setPosition({p.x, ProfileCameraYForRoad(g.AlignmentSample.DirectionGon, g.MachineDirection), p.z});
    }
    // The target is put back to X 0, keeps its Y and takes the zoom's target height.
    target->setPosition({0, target->position().y, static_cast<float>(z.TargetZ)});
}

// ---- Programs ------------------------------------------------------------------------------------

void TMainForm::ButtonOndrelClick() {
    KeyClick();
    const TMainSettings& ms = MainSettings();
    // Model type and system decide whether the button sends machine record 2, starts a program or
    // does nothing.
    const TMachineProgram p = MachineProgramFor(ms.ModelType, ms.ExaSyst);
    if (p.Action == TMachineProgramAction::SendRecord2) {
        MachineLink().SendMachineRecord(2, wiring_->MachineRecord());
        return;
    }
    if (p.Action != TMachineProgramAction::Start) return;
    // If a window with the program's title can be raised, it is raised and nothing is started.
    if (Services.Windows->Raise(p.WindowTitle)) return;
    std::string question = MachineProgramQuestion(LanguageNumber());
    // A question box without a question cannot be answered: the English text stands in.
    if (question.empty()) question = MachineProgramQuestion(1);
    if (QMessageBox::information(this, "Tervio", QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    std::string problem;
    const std::string program = ConfiguredProgram(p.ProgramKey, problem);
    // The warning shows ConfiguredProgram's reason when there is one; otherwise it says the start
    // itself failed.
    if (program.empty() || !Services.Programs->Start(program, p.Args))
        QMessageBox::warning(this, "Tervio", QString::fromStdString(problem.empty() ? "Could not start " + program : problem));
}

void TMainForm::ButtonOndrelOldClick() {
    // The old program is found by its fixed window title and is started with the argument "GPS".
    if (Services.Windows->Raise("Ondrel")) return;
    if (QMessageBox::question(this, "Tervio", "Ondrel not running - want to start it now?", QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    std::string problem;
    const std::string program = ConfiguredProgram("Ondrel", problem);
    if (program.empty() || !Services.Programs->Start(program, {"GPS"}))
        QMessageBox::warning(this, "Tervio", QString::fromStdString(problem.empty() ? "Could not start " + program : problem));
}

void TMainForm::MenuTopconClick() {
    // With the library-based receiver access, this command does nothing at all.
    if (MainSettings().UseLibSatio) return;
    // The main timer stops and both ports are closed so that the receiver utility can open them.
    // Nothing here restarts the timer.
    TimerMain->stop();
    for (QSerialPort* port : {ApdComPortGPS, ApdComPortHalvoric})
        if (port && port->isOpen()) {
            // Each open port gets a 200 ms pause before it is closed.
            QThread::msleep(200);
            port->close();
        }
    LabelGuidanceStopped->show();
    // An already running utility is only raised, but the ports stay closed and the red label stays
    // up either way.
    if (Services.Windows->Raise("PCVIEW")) return;
    if (QMessageBox::question(this, "Tervio", "GPS Control software not running - want to start it now?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    std::string problem;
    const std::string program = ConfiguredProgram("PCView", problem);
    if (program.empty() || !Services.Programs->Start(program, {}))
        QMessageBox::warning(this, "Tervio", QString::fromStdString(problem.empty() ? "Could not start " + program : problem));
}

// An in-cab screen running the program alone may have no text editor that shows a window: the
// operator is told so, with the file to look at by other means.
void TMainForm::Openinifile1Click() {
    const std::string file = IniState().IniFileName;
    std::string failed;
    // Edit reports failure with the editor it tried in `failed`, or with `failed` left empty when
    // no editor could be started at all.
    if (Services.Programs->Edit(file, failed)) return;
    const std::string what = "to open the settings file (" + file + ").";
    const std::string text = failed.empty() ? "No text editor can be started on this machine " + what
                                            : "The text editor " + failed + " could not be started " + what;
    QMessageBox::warning(this, "Tervio", QString::fromStdString(text));
}

void TMainForm::Shutdown1Click() {
    // The NTRIP thread is freed and every port and device closed before the shutdown command runs.
    if (HasNtripThread()) FreeNtripThread();
    CloseGpsPort();
    CloseMachinePort();
    CloseSecondMachinePort();
    ClosePositionDevice();
    CloseDirectionDevice();
    // Local configuration: split into the program and its arguments, started without a shell.
    const std::string command = IniReadRaw("common", "ShutdownCmd", IniState().IniFileName);
    if (command != kIniMissing && !command.empty()) {
        // splitCommand keeps quoted parts together. For example, "/usr/bin/sudo" poweroff gives
        // the program /usr/bin/sudo and the single argument poweroff.
        QStringList parts = QProcess::splitCommand(QString::fromStdString(command));
        if (!parts.isEmpty()) {
            const std::string program = parts.takeFirst().toStdString();
            std::vector<std::string> args;
            for (const QString& a : parts) args.push_back(a.toStdString());
            // The start's result is not checked; termination is requested whether or not the
            // command started.
            Services.Programs->Start(program, args);
        }
    }
    // When the termination request fails, the process exits at once with kExitCodeTerminateFailed.
    if (!RequestTerminate()) ExitProcess(kExitCodeTerminateFailed);
}

void TMainForm::UpdateExternalApps() {
    bool exists = false;
    const std::filesystem::path folder = platform::programFolder() / "apps";
    const std::vector<std::string> apps = ExternalApps(folder, &exists);
    // The menu is built once: without an apps folder, or once the "NSM" menu exists, nothing
    // changes.
    if (!exists || findChild<QMenu*>("NSM")) return;
    QMenuBar* bar = menuBar();
    QAction* operations = bar->findChild<QAction*>("Operation1");
    auto* menu = new QMenu(operations ? operations->text() : QString("Operations"), bar);
    menu->setObjectName("NSM");
    if (operations) {
        // The field-tools entry moves from the menu bar to the head of the new menu.
        if (auto* shownIn = qobject_cast<QWidget*>(operations->parent())) shownIn->removeAction(operations);
        bar->removeAction(operations);
        menu->addAction(operations);
    }
    menu->addSeparator();
    // App object names start at App2: the first file found becomes App2, the second App3.
    int number = 2;
    for (const std::string& name : apps) {
        QAction* a = menu->addAction(QString::fromStdString(name));
        a->setObjectName(QString("App%1").arg(number++));
        // The handler is given the caption, so the entry's text is also the file name looked up in
        // apps.
        connect(a, &QAction::triggered, this, [this, a] { ExtAppHandler(a->text()); });
    }
    bar->addMenu(menu);
}

void TMainForm::ExtAppHandler(const QString& caption) {
    KeyClick();
    const std::string name = caption.toStdString();
    // A running window with that title is raised instead of starting a second copy.
    if (Services.Windows->Raise(name)) return;
    // A name that IsPlainFileName rejects is ignored, so only files directly in apps are run or
    // opened.
    if (!IsPlainFileName(name)) return;
    const std::filesystem::path file = platform::programFolder() / "apps" / name;
    std::error_code ec;
    const auto perms = std::filesystem::status(file, ec).permissions();
    // Any execute bit counts. A status error counts as not executable, so the file is opened
    // rather than run.
    const bool executable =
        !ec && (perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                         std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
    // A name containing ".desktop" anywhere is opened even when it is executable.
    if (executable && name.find(".desktop") == std::string::npos) Services.Programs->Start(file.string(), {});
    else Services.Programs->Open(file.string());
}

void TMainForm::MakeSomeNoice(int kind) {
    // The sound file is resolved against the program folder from the kind number.
    Services.Sounds->Play((platform::programFolder() / SoundFile(kind)).string());
}

// ---- Buttons -------------------------------------------------------------------------------------

void TMainForm::ButtonBucketEdgeClick() {
    // During start-up the button does nothing, not even the key click.
    if (MainState().StartingUp != 0) return;
    KeyClick();
    // The question is asked only when AllowBucketQuestion is 1; any answer but Yes keeps the
    // current edge.
    if (MainSettings().AllowBucketQuestion == 1 &&
        QMessageBox::warning(this, "Tervio", MessageText("LabelBucketQuestion"), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return;
    // This edge change is not written to the settings file, unlike ButtonBucketClick.
    BucketEdge = CycleBucketEdge(BucketEdge);
    ButtonBucketEdge->setText(QString::fromUtf8(BucketEdgeCaption(BucketEdge)));
}

void TMainForm::ButtonBucketClick() {
    BucketEdge = CycleBucketEdge(BucketEdge);
    // The new edge is written to [Common] BucketEdge through the logged write, which names the
    // journal file too.
    IniWriteLogged("Common", "BucketEdge", std::to_string(BucketEdge), IniState().JournalFileName, IniState().IniFileName);
    ButtonBucket->setText(StoredBucketEdgeCaption(BucketEdge));
}

// The key sequence depends on MainState().AltTabStep; ButtonSelClick sends the matching selection.
void TMainForm::ButtonAltTabClick() { Services.Keys->Send(AltTabPress(MainState().AltTabStep)); }

void TMainForm::ButtonSelClick() { Services.Keys->Send(AltTabSelect(MainState().AltTabStep)); }


// ---- Head-up controls ----------------------------------------------------------------------------

void TMainForm::ShowMainControls(const THudMainControls& c) {
    menuBar()->show();
    // The four view buttons always come back. The machine button and the NTRIP button follow the
    // head-up flags, and the drive-direction and dredge buttons always go.
    for (QPushButton* b : {ButtonViewFromSide, ButtonViewFromFront, ButtonViewFlyView, ButtonViewMapView}) b->show();
    if (c.MachineViewButton) ButtonOndrel->show();
    BBDriveDir->hide();
    BitBtnDredgeView->hide();
    // The barge compass calibration entry, when it exists, is hidden again.
    if (auto* barge = findChild<QAction*>("CalibrateBargeComp")) barge->setVisible(false);
    if (BitBtnConnectNtrip) BitBtnConnectNtrip->setVisible(c.NtripConnectButton);
}

void TMainForm::HideMainControls() {
    // Null buttons are skipped. The menu bar is not hidden here, although ShowMainControls shows
    // it.
    for (QPushButton* b : {ButtonViewFromSide, ButtonViewFromFront, ButtonViewFlyView, ButtonViewMapView, ButtonOndrel,
                           BBDriveDir, BitBtnDredgeView, BitBtnConnectNtrip})
        if (b) b->hide();
}
