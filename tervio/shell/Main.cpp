#include "Main.h"
#include "ElidedLabel.h"
#include "LeicaSetup.h"
#include "FileColours.h"
#include "FergValForm.h"
#include "InstallFrm.h"
#include "SetupForm.h"
#include "GLDXFVectorFile.h"
#include "MachineKinds.h"

#include "Angles.h"
#include "ComPorts.h"
#include "GPS.h"
#include "KartF.h"
#include "Numbers.h"
#include "StatusGuidance.h"
#include "StatusWindowForm.h"
#include "TerrainForm.h"
#include "TerrainHud.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "ViewTitleBars.h"
#include "BargeCompassCalibration.h"
#include "FlatBucketCalibration.h"
#include "LevelButton.h"
#include "FilValForm.h"
#include "LevelForm.h"
#include "PLFEdit.h"
#include "Housekeeping.h"
#include "MachineLink.h"
#include "NtripForm.h"
#include "Ntrip_test.h"
#include "corrfeed.h"
#include "Satio.h"
#include "StartReceivers.h"
#include "satio.h"
#include "IniUtils.h"
#include "Log.h"
#include "MainState.h"
#include "Paths.h"
#include "ShutdownForm.h"
#include "SplashForm.h"
#include "StatusInfoForm.h"
#include "Transformation.h"
#include "Wiring.h"
#include "WindowStacking.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPixmapCache>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

TMainForm* MainForm = nullptr;

namespace {
constexpr int kTimerStartPeriodMs = 200;
constexpr int kRestingPeriodMs = 300;       // machine at rest: the loop runs at a fixed pace
constexpr platform::Millis kDelayedStartAfterMs = 3000;
constexpr uint32_t kCpuSampleIntervalMs = 2000;
// The window's designed size, before the creation handler sizes it for the cab screen.
constexpr int kDesignWidth = 1024, kDesignHeight = 768;

// The guidance value panels and point buttons of the tab control.
const char* const kPanelNames[] = {"PaneldZTerrain", "PanelHeading", "PanelSatCount", "PaneldZ2", "PaneldL",
                                   "PaneldS", "PaneldZline", "PanelSline", "PanelPLine", "PanelGPSLine",
                                   "PanelGPS", "PanelS", "PanelP"};
const char* const kButtonNames[] = {"ButtonSavePosition", "ButtonSavePosManual", "ButtonSavePos1", "ButtonSavePos2",
                                    "ButtonSavePos3", "ButtonSavePos4", "BBValCode"};
const char* const kLabelNames[] = {"LabelBucketX", "LabelBucketY", "LabelBucketZ"};
// How often the once-a-second step hands the pages of freed blocks back to the system. A trim walks
// every free block of the heap (a few milliseconds with the heap a guiding program has), so it is
// not done every second.
constexpr platform::Millis kMemoryTrimPeriodMs = 10000;

// Escape out of an open menu leaves the menu bar navigating: its title highlighted, the arrow keys
// moving along the titles and Escape only ending that. A click on a part of the window that takes
// no keys (the status bar, a view, a value panel) would leave it so; after a press anywhere in the
// window but on the bar, the keys are the window's again, as after a click that closes a menu.
class TMenuBarLetsGoOnPress final : public QObject {
public:
    explicit TMenuBarLetsGoOnPress(QMainWindow* window) : QObject(window), window_(window) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        QMenuBar* bar = window_->menuBar();
        if (bar->hasFocus() && w->window() == window_ && w != bar && !bar->isAncestorOf(w) &&
            !QApplication::activePopupWidget())
            window_->setFocus(Qt::MouseFocusReason);   // the bar, losing it, ends its navigation
        return false;
    }

private:
    QMainWindow* const window_;
};
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    // Without a window manager the program keeps its own boxes and dialogs above this window.
    new TWindowStacking(this);
    wiring_ = std::make_unique<TWiring>(*this);
    setObjectName("MainForm");
    setWindowTitle("Tervio");
    TimerMain = new QTimer(this);
    TimerMain->setObjectName("TimerMain");
    TimerMain->setInterval(kTimerStartPeriodMs);
    connect(TimerMain, &QTimer::timeout, this, &TMainForm::TimerMainTimer);

    setStyleSheet("QMainWindow { background: black; }");
    resize(kDesignWidth, kDesignHeight);
    CreateMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(Qt::black);
    layout->addWidget(MdiArea, 1);
    // A long text (a load report) is cut where the window ends; the window keeps its size.
    StatusLine = new TElidedLabel(central);
    StatusLine->setObjectName("StatusLine");
    // White on the black window; the rule names the line alone, since a rule without a selector
    // also reaches the line's tool tip (the whole load report), white on the tip's pale yellow.
    StatusLine->setStyleSheet("#StatusLine { color: white; }");
    layout->addWidget(StatusLine);
    layout->addWidget(CreateMachineStatusLine(central));
    CreateTabControl();
    layout->addWidget(TabControl1);
    setCentralWidget(central);
    CreateStatusBar();
    CreateSecondsControls();
    CreatePointLogging();
    CreateExportForm();
    CreateProjectMessages();

    FormCreate();
    CreateFieldTools();
    // The scene form comes after the main window, as the program entry creates it.
    CreateScene();
    CreateSettingsForms();
    CreateCommandControls();
    CreateProjectFolderCommand();
    // Last, once every menu entry exists, whichever part of the window made it.
    ArrangeSettingsMenu();
    ApplyUserLevelMenus();
}

TMainForm::~TMainForm() {
    FormDestroy();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateMenus() {
    // The cab menu: dark, large, the selected entry on yellow in a rounded frame.
    menuBar()->setStyleSheet(
        "QMenuBar { background: black; color: white; } QMenuBar::item:selected { background: yellow; color: black; }"
        "QMenuBar::item:disabled { color: rgb(216, 197, 222); }"
        "QMenu { background: black; color: white; padding: 2px; }"
        "QMenu::item { padding: 8px 16px 8px 32px; }"
        "QMenu::item:selected:enabled { background: yellow; color: black; border: 1px solid grey; border-radius: 3px; }"
        "QMenu::item:disabled { color: rgb(216, 197, 222); }"
        "QMenu::separator { height: 4px; background: rgb(221, 231, 238); border-top: 1px solid rgb(197, 197, 197);"
        " border-bottom: 1px solid black; }");
    new TMenuBarLetsGoOnPress(this);
    auto* fileMenu = menuBar()->addMenu("&File");
    FileExitItem = fileMenu->addAction("&Exit");
    FileExitItem->setObjectName("FileExit");
    connect(FileExitItem, &QAction::triggered, this, [this] {
        KeyClick();
        FileExit();
    });

    struct Entry { TViewEntry entry; const char* name; const char* caption; };
    static const Entry entries[] = {
        {TViewEntry::ShowBucket, "ShowBucket", "Bucket"},
        {TViewEntry::ShowBoom, "ShowBoom", "Boom"},
        {TViewEntry::ShowChassis, "ShowChassis", "Chassis"},
        {TViewEntry::ShowBucketAxes, "ShowBucketAxes", "Bucket axes"},
        {TViewEntry::ShowGrid, "ShowGrid", "Grid"},
        {TViewEntry::Fog, "Fog", "Fog"},
        {TViewEntry::ViewBacksides, "ViewBacksides", "View Backside"},
        {TViewEntry::DualView, "DualView", "Profile viewer"},
        {TViewEntry::Lock3Dcamera, "Lock3Dcamera", "Lock 3D camera"},
        {TViewEntry::LockCProfileCamera, "LockCProfileCamera", "Lock cross-profile camera"},
        {TViewEntry::ShowBreaklines, "ShowBreaklines", "Break lines"},
        {TViewEntry::ShowAllPoints, "ShowAllPoints", "All logged points"},
        {TViewEntry::AutoSnapLines, "AutoSnapLines", "Auto-snap lines"},
        {TViewEntry::TerrainSolid, "TerrainSolid", "Terrain solid"},
        {TViewEntry::TerrainPoints, "TerrainPoints", "Terrain points"},
        {TViewEntry::TerrainWireframe, "TerrainWireframe", "Terrain wireframe"},
        {TViewEntry::PointSmall, "PointSmall", "Points small"},
        {TViewEntry::PointNormal, "PointNormal", "Points normal"},
        {TViewEntry::PointHuge, "PointHuge", "Points huge"},
    };
    auto* viewMenu = menuBar()->addMenu("&View");
    for (const Entry& e : entries) {
        QAction* a = viewMenu->addAction(e.caption);
        a->setObjectName(e.name);
        a->setCheckable(true);
        ViewActions[static_cast<size_t>(e.entry)] = a;
    }
    auto* projectMenu = menuBar()->addMenu("&Project");
    MnuRead = projectMenu->addAction("Read File");
    MnuRead->setObjectName("MnuRead");
    MnuRead->setEnabled(false);  // from the delayed start on
    connect(MnuRead, &QAction::triggered, this, [this] {
        KeyClick();
        MnuReadClick();
    });

    MenuLevel = projectMenu->addAction("Select Line");
    MenuLevel->setObjectName("MenuLevel");
    MenuLevel->setEnabled(false);  // until a design file is chosen
    connect(MenuLevel, &QAction::triggered, this, [this] { MenuLevelClick(); });
    SelectCutLevel1 = projectMenu->addAction("Select Cut Level");
    SelectCutLevel1->setObjectName("SelectCutLevel1");
    connect(SelectCutLevel1, &QAction::triggered, this, [this] {
        KeyClick();
        SplashScreen->show();
        BBVal2Click(SelectCutLevel1);
        SplashScreen->hide();
    });

    // The level button sits at the right end of the menu bar; the map view's "Read" and "Surface"
    // press the two hidden buttons.
    BBValJustering = new QPushButton("Level 1 adjust 0 mm", this);
    BBValJustering->setObjectName("BBValJustering");
    BBValJustering->setStyleSheet("QPushButton { background: #303030; color: white; padding: 2px 12px; }");
    menuBar()->setCornerWidget(BBValJustering, Qt::TopRightCorner);
    LabelLangBBValJustering = new QLabel(kLevelButtonPattern, this);
    LabelLangBBValJustering->setObjectName("LabelLangBBValJustering");
    LabelLangBBValJustering->setTextFormat(Qt::PlainText);
    LabelLangBBValJustering->hide();
    connect(BBValJustering, &QPushButton::clicked, this, [this] {
        KeyClick();
        BBVal2Click(BBValJustering);
    });
    ButtonReadFile = new QPushButton("Read", this);
    ButtonReadFile->setObjectName("ButtonReadFile");
    ButtonReadFile->hide();
    connect(ButtonReadFile, &QPushButton::clicked, this, [this] {
        KeyClick();
        ButtonReadFileClick();
    });
    ButtonSurface = new QPushButton("Surface", this);
    ButtonSurface->setObjectName("ButtonSurface");
    ButtonSurface->hide();
    connect(ButtonSurface, &QPushButton::clicked, this, [this] { ButtonSurfaceClick(); });
    const auto relayout = [this] {
        LayoutChanged = true;
        UpdateLayout();
    };
    FormFilVal = new TFormFilVal(this);
    FormSurfaceSelection = new TFormSurfaceSelection(this, relayout);
    FormLevel = new TFormLevel(this, relayout);
    FormLevel->AdjustmentChanged = [this] { ShowLevelButtonCaption(); };
    FormEditPLF = new TFormEditPLF(this);

    auto* windowMenu = menuBar()->addMenu("&Window");
    const auto addWindowItem = [&](const char* name, const char* caption, auto handler) {
        QAction* a = windowMenu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [handler] {
            KeyClick();
            handler();
        });
    };
    addWindowItem("WindowTileHoriz", "\u00d6ver och &under", [this] { WindowTile(Qt::Vertical); });
    addWindowItem("WindowTileVertical", "&Sida vid sida", [this] { WindowTile(Qt::Horizontal); });
    addWindowItem("WindowCascade", "&\u00d6verlappande", [this] { WindowCascade(); });
    addWindowItem("WindowArrange", "Arrange icons", [this] { WindowArrange(); });
    addWindowItem("ButtNextWin", "&Next win", [this] { MdiArea->activateNextSubWindow(); });
    windowMenu->addSeparator();
    addWindowItem("Sparafnsterplacering1", "Save window layout", [this] { SaveWindowLayout(); });
    addWindowItem("Lsinfnsterplacering1", "Load window layout", [this] { LoadWindowLayout(); });

    // Settings > GPS Control holds the receiver tools; the configuration tool's two entries sit in
    // its "Halvoric GNSS" submenu.
    auto* settingsMenu = menuBar()->addMenu("&Settings");
    settingsMenu->setObjectName("Settings1");
    auto* gpsControl = settingsMenu->addMenu("GPS Control");
    gpsControl->setObjectName("GPSControl1");
    auto* gnssMenu = gpsControl->addMenu("Halvoric GNSS");
    gnssMenu->setObjectName("HalvoricGNSS1");
    VGNSSCfg1 = gnssMenu->addAction("GNSS1");
    VGNSSCfg1->setObjectName("VGNSSCfg1");
    VGNSSCfg2 = gnssMenu->addAction("GNSS2");
    VGNSSCfg2->setObjectName("VGNSSCfg2");
    // Calibrations of the barge compass and of the flat bucket against the current machine state.
    QAction* barge = settingsMenu->addAction("Kalibroi lautan kompassi");
    barge->setObjectName("CalibrateBargeComp");
    connect(barge, &QAction::triggered, this, [] {
        KeyClick();
        const std::string written = CalibrateBargeCompass(GuidanceState().MachineDirection, IniState().IniFileName);
        MainSettings().BargeDirectionCal = static_cast<double>(StrToFloatAny(written));
    });
    QAction* flat = settingsMenu->addAction("Calibrate bucket bottom angle");
    flat->setObjectName("Calibrateflatbucket1");
    connect(flat, &QAction::triggered, this, [this] {
        KeyClick();
        struct Dialog final : IFlatBucketDialog {
            QWidget* parent;
            explicit Dialog(QWidget* p) : parent(p) {}
            bool Confirm() override {
                return QMessageBox::question(parent, "Flat-bucket-calibration",
                                             "Move bucket bottom to horizontal plane and click OK",
                                             QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
            }
        } dialog(this);
        const TMachineData md = MachineLink().MachineData();
        if (const auto cal = CalibrateFlatBucket(dialog, BucketNameKey(md), md.BucketAngle, IniState().IniFileName))
            GuidanceState().FlatBucketCal = cal->ValueDeg;
    });
    // Hidden: the scene's contents, for service.
    QAction* terrainInfo = settingsMenu->addAction("Show Terrain info");
    terrainInfo->setObjectName("Terrainsettings1");
    terrainInfo->setVisible(false);
    connect(terrainInfo, &QAction::triggered, this, [this] {
        KeyClick();
        ShowTerrainInfo();
    });

    CreateReceiverToolCommands();
    CreateCoordinateSystemCommands();
    CreateOptionsMenu();
}

void TMainForm::CreateTabControl() {
    TabControl1 = new QWidget(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->setFixedHeight(kTabControlHeight);
    TabControl1->setStyleSheet("#TabControl1 { background: black; } QLabel { color: white; background: #202020; "
                               "border: 1px solid #606060; } QPushButton { font-size: 16px; }");
    TabBar = new QTabBar(TabControl1);
    TabBar->setObjectName("TabBar");
    TabBar->setStyleSheet("QTabBar::tab { color: white; background: #303030; font-size: 24px; padding: 2px 10px; } "
                          "QTabBar::tab:selected { background: #606060; }");
    for (const char* caption : kMainTabCaptions) TabBar->addTab(caption);
    connect(TabBar, &QTabBar::currentChanged, this, [this](int) {
        KeyClick();
        LayoutChanged = true;
        UpdateLayout();
    });
    for (const char* name : kPanelNames) {
        auto* panel = new QLabel(TabControl1);
        panel->setObjectName(name);
        panel->setAlignment(Qt::AlignCenter);
        panel->hide();
        TabWidgets[name] = panel;
    }
    for (const char* name : kButtonNames) {
        auto* b = new QPushButton(TabControl1);
        b->setObjectName(name);
        b->hide();
        TabWidgets[name] = b;
    }
    for (const char* name : kLabelNames) {
        auto* l = new QLabel(TabControl1);
        l->setObjectName(name);
        l->hide();
        TabWidgets[name] = l;
    }
    static_cast<QPushButton*>(TabWidgets["ButtonSavePosition"])->setText("Save position");
    static_cast<QPushButton*>(TabWidgets["ButtonSavePosManual"])->setText("Manual");
}

void TMainForm::CreateStatusBar() {
    statusBar()->setStyleSheet("QStatusBar { background: #202020; } QStatusBar QLabel { color: white; }");
    const int widths[] = {62, 50, 50, 135};
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusPanels[i], i == 1 ? 1 : 0);
    }
    LabelSatService = new QLabel(this);
    LabelSatService->setObjectName("LabelSatService");
    LabelGpsStatus = new QLabel(this);
    LabelGpsStatus->setObjectName("LabelGpsStatus");
    statusBar()->addPermanentWidget(LabelGpsStatus);
    LabelWarningNew = new QLabel(this);
    LabelWarningNew->setObjectName("LabelWarningNew");
    LabelWarningNew->setStyleSheet("color: red; font-weight: bold;");
    LabelWarningNew->hide();
    statusBar()->addWidget(LabelWarningNew);
    LabelJoy = new QLabel(this);
    LabelJoy->setObjectName("LabelJoy");
    statusBar()->addPermanentWidget(LabelJoy);
    LabelNavMode = new QLabel(this);
    LabelNavMode->setObjectName("LabelNavMode");
    statusBar()->addPermanentWidget(LabelSatService);
    statusBar()->addPermanentWidget(LabelNavMode);
}

void TMainForm::WindowTile(Qt::Orientation stacking) {
    // The children share the frame edge to edge: one above the other, or side by side.
    const auto children = MdiArea->subWindowList(QMdiArea::CreationOrder);
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : children)
        if (!w->isMinimized()) shown.append(w);
    if (shown.isEmpty()) return;
    const QRect area = MdiArea->viewport()->rect();
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        shown[i]->showNormal();
        if (stacking == Qt::Vertical)
            shown[i]->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else
            shown[i]->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}

void TMainForm::WindowCascade() {
    // The area's own cascade sizes each window by its size hint, which a view has none of: every
    // view would shrink to its title bar. Here each keeps most of the area for its picture.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden()) windows.append(w);
    if (windows.isEmpty()) return;
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    if (active && windows.removeOne(active)) windows.append(active);
    // Restored before any is placed, the maximised one first: while one is maximised, the area
    // maximises each one restored or activated after it.
    for (QMdiSubWindow* w : windows)
        if (w->isMaximized()) w->showNormal();
    for (QMdiSubWindow* w : windows)
        if (w->isMinimized()) w->showNormal();
    QStyleOptionTitleBar title;
    title.initFrom(windows.front());
    QStyle* style = windows.front()->style();
    const int step = style->pixelMetric(QStyle::PM_TitleBarHeight, &title, windows.front()) +
                     style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.front());
    const QRect area = MdiArea->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    const QSize size(std::max(area.width() - (n - 1) * step, 1), std::max(area.height() - (n - 1) * step, 1));
    for (int i = 0; i < n; ++i) {
        windows[i]->setGeometry(QRect(QPoint(i * step, i * step), size.expandedTo(windows[i]->minimumSize())));
        windows[i]->raise();
    }
    MdiArea->setActiveSubWindow(windows.back());
}

void TMainForm::WindowArrange() {
    // The icons side by side from the area's bottom-left corner, a row above the other where one
    // row has no room, as the area lines them up when they are minimised.
    QList<QMdiSubWindow*> icons;
    for (QMdiSubWindow* w : MdiArea->subWindowList(MdiArea->activationOrder()))
        if (!w->isHidden() && w->isMinimized()) icons.append(w);
    if (icons.isEmpty()) return;
    const QRect area = MdiArea->viewport()->rect();
    const QSize icon = icons.front()->size();
    const int perRow = std::max(area.width() / std::max(icon.width(), 1), 1);
    for (int i = 0; i < static_cast<int>(icons.size()); ++i)
        icons[i]->move((i % perRow) * icon.width(), area.height() - (i / perRow + 1) * icon.height());
}

QList<QMdiSubWindow*> TMainForm::ChildWindows() const { return MdiArea->subWindowList(QMdiArea::CreationOrder); }

void TMainForm::SaveWindowLayout() {
    const std::string& ini = IniState().IniFileName;
    const std::string& journal = IniState().JournalFileName;
    // Every window's keys reach the settings file together, in one rewrite.
    const TIniDeferredWrites layoutBatch(ini);
    const auto children = ChildWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const QMdiSubWindow* w = *it;
        const std::string section = w->objectName().toStdString();
        const QRect g = w->geometry();
        const int state = w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0;
        IniWriteLogged(section, "top", std::to_string(g.top()), journal, ini);
        IniWriteLogged(section, "left", std::to_string(g.left()), journal, ini);
        IniWriteLogged(section, "height", std::to_string(g.height()), journal, ini);
        IniWriteLogged(section, "width", std::to_string(g.width()), journal, ini);
        IniWriteLogged(section, "WindowState", std::to_string(state), journal, ini);
    }
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VySida, VyRak, VyFlyg, VyKarta})
        if (v) v->SaveLayout(ini);
    IniWriteLogged("Common", "ActiveWindow", std::to_string(ActiveViewKind), journal, ini);
}

void TMainForm::LoadWindowLayout() {
    const std::string& ini = IniState().IniFileName;
    const auto children = ChildWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        QMdiSubWindow* w = *it;
        const std::string section = w->objectName().toStdString();
        const QRect g = w->geometry();
        const int top = IniReadIntDef(section, "top", g.top(), ini);
        const int left = IniReadIntDef(section, "left", g.left(), ini);
        const int height = IniReadIntDef(section, "height", g.height(), ini);
        const int width = IniReadIntDef(section, "width", g.width(), ini);
        const int state = IniReadIntDef(section, "WindowState", w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0, ini);
        w->setGeometry(std::max(0, left), std::max(0, top), width, height);
        if (state == 1) w->showMinimized();
        else if (state == 2) w->showMaximized();
        else w->showNormal();
    }
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyFlyg, VyRak})
        if (v) v->LoadLayout(ini);
    const int active = IniReadIntDef("Common", "ActiveWindow", ActiveViewKind, ini);
    if (active >= 1 && active <= 5) ActiveViewKind = active;
    ApplyActiveWindow(active);
    if (Setting.MaximizeOnStart == 1) ShowMaximizedOnScreen(this);
}

void TMainForm::SyncControlsFromActions() {
    for (size_t i = 0; i < ViewActions.size(); ++i)
        if (ViewActions[i]) controls_.Checked[i] = ViewActions[i]->isChecked();
}

void TMainForm::SyncActionsFromControls() {
    for (size_t i = 0; i < ViewActions.size(); ++i)
        if (ViewActions[i]) ViewActions[i]->setChecked(controls_.Checked[i]);
}

void TMainForm::LoadSettingsToControls() {
    SyncControlsFromActions();
    // A view entry's handler toggles its check mark; applying it to the scene is the view's business.
    controls_.RunHandler = [this](TViewEntry e) {
        switch (e) {
            case TViewEntry::TerrainSolid:
            case TViewEntry::TerrainPoints:
            case TViewEntry::TerrainWireframe:
                // The three terrain entries are one choice: the handler checks its own entry.
                for (TViewEntry t : {TViewEntry::TerrainSolid, TViewEntry::TerrainPoints, TViewEntry::TerrainWireframe})
                    controls_.checked(t) = t == e;
                break;
            case TViewEntry::DualViewType:
                // The loader lowered the stored kind for a click; it is restored as stored,
                // without the click's sound, survey zoom step or kind rules.
                ApplyProfileType(Setting.DualViewType + 1);
                break;
            case TViewEntry::PointSize:
                break;
            default:
                controls_.checked(e) = !controls_.checked(e);  // a switch entry's handler toggles it
                break;
        }
    };
    ::LoadSettingsToControls(controls_, MessageText("LabelSavePosition").toStdString(), MainState().PointNo);
    if (Install) Install->LoadControls(controls_);
    SyncActionsFromControls();
    ApplyAllViewEntries();
    ApplyControlCaptions();
    controlsLoaded_ = true;
}

void TMainForm::ApplyStartupEffects(const TStartupSettingsEffects& fx) {
    for (const std::string& w : fx.Warnings) ShowSettingsProblem(QString::fromStdString(w));
    if (fx.System3Window) {
        resize(640, 480);
        setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    }
    if (fx.System3Layout) {
        QFont f = font();
        f.setPointSize(12);
        setFont(f);
    }
    VGNSSCfg1->setVisible(fx.Gnss1MenuVisible);
    VGNSSCfg2->setVisible(fx.Gnss2MenuVisible);
    ViewActions[static_cast<size_t>(TViewEntry::AutoSnapLines)]->setChecked(fx.AutoSnapLinesChecked);
}

void TMainForm::FormCreate() {
    TMainState& st = MainState();
    const platform::Millis now = platform::steadyClock().nowMs();
    // The no-data watch and the receiver recovery start 10 s after start.
    constexpr platform::Millis kReceiverWatchStartMs = 10'000;
    for (size_t r : {kPositionRecord, kDirectionRecord}) {
        GpsData[r].LastPositionTick = now + kReceiverWatchStartMs;
        GpsData[r].RecoveryTick = now + kReceiverWatchStartMs;
    }
    st.LastLogTick = now + 200'000;

    SplashScreen = new TSplashScreenForm(this);
    LabelSatService->setText("StarFire satID: N/A Uplink:Unknown");
    LabelNavMode->setText("N/A");
    st.StartingUp = -1;
    st.Closing = 0;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (width() > 800) {
        QFont f = font();
        f.setPointSize(12);
        setFont(f);
    }
    SplashScreen->resize(800, 600);

    TIniState& ini = IniState();
    const auto program = platform::programFolder();
    std::string iniProblem;
    ini.IniFileName = ChooseIniFileName(program, kSettingsFallbackFolder, &iniProblem);
    if (!iniProblem.empty()) {
        platform::warnLog("settings", iniProblem);
        ShowSettingsProblem(QString::fromStdString(iniProblem));
    }
    ini.JournalFileName = ChooseJournalFileName(program);
    ini.Beep = [] { QApplication::beep(); };
    ini.OnWriteFailure = [this](const std::string& text) { ShowSettingsProblem(QString::fromStdString(text)); };
    // The settings file is read once for the whole creation; its defaults go back in one rewrite.
    const TIniDeferredWrites settingsBatch(ini.IniFileName);

    resize(800, 600);
    move(0, 0);
    InitStartSchedules(st, now);

    const TStartupSettingsEffects fx = ReadStartupSettings();
    const TMainSettings& ms = MainSettings();
    // The last rotation centre seeds both receiver records until the first position arrives.
    for (size_t r : {kPositionRecord, kDirectionRecord}) {
        GpsData[r].X = ms.LastCenterRecordPos.x;
        GpsData[r].Y = ms.LastCenterRecordPos.y;
        GpsData[r].Z = ms.LastCenterRecordPos.z;
    }
    GpsData[kDirectionRecord].DualAntennaFix = ms.DualAntennaFix;
    TGuidanceState& guidance = GuidanceState();
    guidance.AntennaPos = {ms.LastCenterRecordPos.x, ms.LastCenterRecordPos.y, ms.LastCenterRecordPos.z};
    // No receiver vouches for the seed: a step computed from it is sent without a fix.
    guidance.AntennaReceivers = TStepReceivers{};
    guidance.AntennaReceivers.Gps1 = {ms.LastCenterRecordPos.x, ms.LastCenterRecordPos.y, ms.LastCenterRecordPos.z};
    guidance.AntennaReceivers.Centre = {ms.CenterPos.x, ms.CenterPos.y};
    guidance.BucketReceivers = guidance.AntennaReceivers;
    st.DelayedStartPending = true;
    CreateConsoleControls(fx);
    ApplyStartupEffects(fx);
    ApplyWindowStartupEffects(fx);
    // Shown maximised from the first picture on, not only once the delayed start loads the layout.
    if (Setting.MaximizeOnStart == 1) ShowMaximizedOnScreen(this);

    // The three serial ports get their numbers and baud rates; they open in the delayed start.
    ApdComPortGPS = new QSerialPort(this);
    ApdComPortHalvoric = new QSerialPort(this);
    ApdComPortHalvoric2 = new QSerialPort(this);
    ApdComPortGPS->setPortName(QString::fromStdString(platform::comPortDevicePath(ms.ComGPS, IniState().IniFileName)));
    ApdComPortGPS->setBaudRate(ms.BaudGPS);
    ApdComPortHalvoric->setPortName(QString::fromStdString(platform::comPortDevicePath(ms.ComHalvoric, IniState().IniFileName)));
    ApdComPortHalvoric->setBaudRate(ms.BaudHalvoric);
    ApdComPortHalvoric2->setPortName(QString::fromStdString(platform::comPortDevicePath(ms.ComHalvoric2, IniState().IniFileName)));
    ApdComPortHalvoric2->setBaudRate(ms.BaudHalvoric2);
    wiring_->InstallReceiverHooks();
    wiring_->WatchPorts();

    // The NTRIP client thread: corrections reach the receivers on the GUI thread by queued calls,
    // so the thread never waits for this window and can always be stopped and joined.
    FormNtrip = new TFormNtrip(this);
    NtripThreadSlot().SetHandOver([this](std::vector<uint8_t> block) {
        QMetaObject::invokeMethod(this, [this, block = std::move(block)] {
            CallDataHandler([this](std::span<const uint8_t> b) {
                ForwardCorrectionsToReceivers(b, ApdComPortGPS, ApdComPortHalvoric, ApdComPortHalvoric2);
            }, block);
        }, Qt::QueuedConnection);
    });
    if (ms.NtripEnabled == 1) NtripThreadSlot().Create(NtripConfigFromSettings());

    if (fx.JoystickWanted) {
        std::string error;
        if (!Stick.Open("/dev/input/js0", error)) LabelJoy->setText(QString::fromStdString(error));
        WatchJoystick();
    }

    CPULoad = std::make_unique<TProcCPULoad>(kCpuSampleIntervalMs, ini.IniFileName);
    TimerMain->start();
    SplashScreen->show();

    // Last: the coordinate translator and the default transformation of the road folder.
    // Not waited for: the project loader of the delayed start reads the coordinate system inside
    // the main timer's tick.
    Transformation().ShowMessage = [this](const std::string& title, const std::string& text) {
        ShowMessageOpen(QMessageBox::Critical, title, text);
    };
    // The built-in default is not named here: the project's own coordinate-system file, read in
    // the delayed start, takes its place, and the once-a-second line names the default only while
    // it is what the positions go through.
    const TLoadOutcome transform = InitTransformation();
    if (!transform.Message.empty()) ShowSettingsProblem(QString::fromStdString(transform.Message));
}

void TMainForm::ShowSettingsProblem(const QString& text) {
    // Start-up can find several problems in a row: each stays readable until the start is over,
    // and the clock's once-a-second line waits until they have been read.
    const QString before = MainState().StartingUp != 0 ? StatusLine->text() : QString();
    StatusLine->setText(before.isEmpty() ? text : before + "; " + text);
    statusLineHeldUntilMs_ = platform::steadyClock().nowMs() + kStatusReportShownMs;
}

void TMainForm::UpdateLayout() {
    const TMainState& st = MainState();
    if (st.Closing != 0 || st.StartingUp != 0) return;
    const int W = width();
    StatusPanels[2]->setFixedWidth(73);
    StatusPanels[1]->setStyleSheet(MainSettings().OVBLevel != 1 ? "background: yellow;" : "");
    LayoutProfileViewer();
    if (!LayoutChanged) return;
    LayoutChanged = false;
    for (auto& [name, w] : TabWidgets) w->hide();
    TTabLayoutInput in;
    in.Tab = TabBar->currentIndex();
    in.Width = TabControl1->width() > 0 ? TabControl1->width() : W;
    in.Height = kTabControlHeight;
    in.SatCountText = static_cast<QLabel*>(TabWidgets["PanelSatCount"])->text().toStdString();
    in.GpsType = MainSettings().GpsType;
    in.StationM = Status ? Status->Sample.Station : 0;
    in.LogButtonCount = LogButtonCount;
    for (int i = 0; i < 4; ++i)
        in.LogButtonHints[static_cast<size_t>(i)] =
            TabWidgets["ButtonSavePos" + std::to_string(i + 1)]->toolTip().toStdString();
    int firstFont = 0;
    for (const TPanelPlacement& p : LayoutTab(in)) {
        QWidget* w = TabWidgets[p.Name];
        if (!w) continue;
        w->setGeometry(p.Rect.Left, p.Rect.Top, p.Rect.Width, p.Rect.Height);
        const int font = p.FontSize != 0 ? p.FontSize : firstFont;
        if (firstFont == 0) firstFont = p.FontSize;
        if (font > 0) {
            QFont f = w->font();
            f.setPointSize(font);
            w->setFont(f);
        }
        w->show();
    }
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    LayoutChanged = true;
    UpdateLayout();
}

void TMainForm::BalanceLoad() {
    TMainSettings& ms = MainSettings();
    if (!ms.LoadBalancerOn || !CPULoad) return;
    if (MainState().MotionCountdown > 1) {
        if (CPULoad->Sample(ms.TimerPeriodMs)) {
            TimerMain->setInterval(ms.TimerPeriodMs);
            // Main-loop runs per second beside the frame rate of the maximised view.
            TVyBaseForm* const views[] = {nullptr, VySida, VyRak, VyFlyg, VyKarta};
            TVyBaseForm* view = ActiveViewKind >= 1 && ActiveViewKind <= 4 ? views[ActiveViewKind] : nullptr;
            if (view && view->Viewer) {
                LoopRateText = QString::asprintf("%.1f LPS/", 1000.0 / ms.TimerPeriodMs) + view->Viewer->frameRateText();
                view->Viewer->resetFrameCounter();
                if (Terrain && Terrain->HUDFPS) Terrain->HUDFPS->text = LoopRateText.toStdString();
            }
        }
    } else {
        ms.TimerPeriodMs = kRestingPeriodMs;
        TimerMain->setInterval(kRestingPeriodMs);
    }
}

void TMainForm::TimerMainTimer() {
    TMainState& st = MainState();
    if (st.Closing != 0) return;
    // The timer starts in the creation handler, before the scene exists; a message box shown
    // there runs the event loop, and a tick must not reach the delayed start without a scene.
    if (!Terrain) return;
    BalanceLoad();
    const platform::Millis now = platform::steadyClock().nowMs();
    if (st.DelayedStartPending && now - st.StartTick > kDelayedStartAfterMs) DelayedStart();
    RelateSelectedLine(now);
    const aGPS& dir = GpsData[kDirectionRecord];
    DualAntennaDirection = dir.Heading != 9999.0 ? GonNormalized(dir.Heading + dir.DualAntennaFix) : -1;
    ShowCalibrationDirections();

    TMainSettings& ms = MainSettings();
    TGuidanceContext ctx = GuidanceContext();
    // A delivery held back by the joystick's pacing (a release right after a press) goes out with
    // the next tick instead of waiting for the stick's next event.
    if (Stick.IsOpen()) PollJoystick();
    if (ms.ExaSyst == MachineSystem::Joystick) SimulatedExcavatorStep(Sim, ctx, BoomFoot);
    if (ms.GpsType == ReceiverType::Joystick) LabelJoy->setText(QString::fromStdString(SimulatedReceiverStep(Sim, ctx)));
    // The guidance step first: the tick's record then describes the newest step, whose dZ,
    // position and quality belong together.
    CheckNewXYZ(ctx);
    CheckSendHalvoric(MachineLink(), ms.ExaSyst, now, ms.TimerPeriodMs, st.NextSendTick, wiring_->MachineRecord());
    CheckNewSec();
    ShowMachineStatusLine();
}

TGuidanceContext TMainForm::GuidanceContext() { return wiring_->GuidanceContext(); }

TStatusStepInput TMainForm::StatusInputNow() const { return wiring_->StatusInputNow(); }

void TMainForm::CreateScene() {
    TTerrainHost host = wiring_->SceneHost();
    Terrain = std::make_unique<TTerrain>(std::move(host));
    Terrain->FormCreate();
    Terrain->Origin.OnWarning = [this](const std::string& title, const std::string& text) {
        ShowOriginWarning(title, text);
    };
    // The end of the scene's start-up: settings into the controls, then the start-up state ends.
    Terrain->ViewSupport.TerrainInit = [this] {
        LoadSettingsToControls();
        MainState().StartingUp = 0;
        LayoutChanged = true;
        UpdateLayout();
    };
    Terrain->LoadMachineModel();
    CreateViews();
    CreateViewExtras();
    StatusInfo = new TStatusInfo(this);
    StatusInfo->hide();
    Progress = new TProgress(this);
    Progress->hide();
    auto* alertTimer = new QTimer(this);
    alertTimer->setObjectName("AlTimer");
    connect(alertTimer, &QTimer::timeout, this, [this] { Terrain->AlTimerTimer(); });
    alertTimer->start(TTerrain::kAlTimerIntervalMs);
}

namespace {
// The views draw with OpenGL; a display-less platform (the offscreen one of the window tests)
// has none, and the main window then runs without them.
bool OpenGLAvailable() {
    // The offscreen and minimal platforms cannot host an OpenGL widget even where a GL context
    // can be made (the offscreen one makes GLX contexts when a display is around).
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return false;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
}
}  // namespace

void TMainForm::CreateViews() {
    THudHost hud = wiring_->HudHost();
    ViewSupport = std::make_unique<TTerrainViewSupport>(*Terrain, std::move(hud));
    TTerrain::TViewSupportCalls& calls = Terrain->ViewSupport;
    calls.TerrainInit = [this] { ViewSupport->TerrainInit(); };
    calls.FadeOutHud = [this] { ViewSupport->FadeOutHud(); };
    calls.SetFog = [this] { ViewSupport->SetFog(); };
    calls.PlaceFrontProfile = [this](const TWorldXYZ& p, double d) { ViewSupport->PlaceFrontProfile(p, d); };
    calls.PlaceLayerLines = [this](const TWorldXYZ& p, double d) { ViewSupport->PlaceLayerLines(p, d); };
    calls.SetTargetCube = [this](const TWorldXYZ& p) { ViewSupport->SetTargetCube(p); };
    if (!OpenGLAvailable()) {
        ShowSettingsProblem("No OpenGL: the views are not shown.");
        return;
    }
    const TViewHost host = wiring_->ViewHost();
    VyKarta = new TVyKarta(*Terrain, *ViewSupport, host);
    VySida = new TVySida(*Terrain, *ViewSupport, host);
    VyRak = new TVyRak(*Terrain, *ViewSupport, host);
    VyFlyg = new TVyFlyg(*Terrain, *ViewSupport, host);
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyFlyg, VyKarta, VySida, VyRak}) v->AddToMdiArea(MdiArea);
    // A maximised view keeps its buttons in its own title bar: the menu bar's corner holds the
    // level button.
    KeepTitleBarsWhenMaximised(*MdiArea);
    // A view's samples are fixed when it is first shown, before the delayed start: the level
    // goes to the views now as well (read without writing a default; the delayed start does that).
    ApplyAntialiasing(IniReadIntDef("GraphicsTuning", "Antialiasing", 0, IniState().IniFileName));
    // The active child window is the view the arrow keys zoom.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (!w) return;
        const QWidget* view = w->widget();
        ActiveViewKind = view == VySida ? 1 : view == VyRak ? 2 : view == VyFlyg ? 3 : view == VyKarta ? 4 : ActiveViewKind;
    });
    if (auto* first = MdiArea->subWindowList().value(1)) first->showMaximized();
}

void TMainForm::CreateStatusWindow() {
    Status = std::make_unique<TStatusGuidance>(GuidanceState(), MainState().OutsideDesign, MainSettings().CenterPos,
                                               platform::steadyClock());
    Status->Size = ReadStatusExcavatorSize(IniState().IniFileName);
    if (MainSettings().GpsType == ReceiverType::Joystick) MainSettings().CenterPos.x = MainSettings().CenterPos.y = 0;
    Status->Terrain = Terrain.get();
    wiring_->ConnectStatusWindow(*Status);
    StatusWindow = new TStatusWindowForm(*Status, IniState().IniFileName, this);
    StatusWindow->SetFormKeyDown([this](int key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    StatusWindow->hide();

    TDesignHost host = wiring_->DesignHost();
    KartaForm = std::make_unique<TKartaForm>(*Terrain, std::move(host));
    KartaForm->ReadFiles();
    DesignLoaded();
}

std::vector<TLoadedFileView> TMainForm::LoadedFileViews() const {
    std::vector<TLoadedFileView> files(static_cast<size_t>(kMaxSceneFileNo) + 1);
    if (!KartaForm || !Terrain) return files;
    for (int n = 0; n <= kMaxSceneFileNo; ++n) {
        TLoadedFileView& f = files[static_cast<size_t>(n)];
        f.FileName = KartaForm->LoadedFiles[static_cast<size_t>(n)].FileName;
        f.LinkedLineFile = KartaForm->LoadedFiles[static_cast<size_t>(n)].LinkedLineFile;
        const size_t slot = static_cast<size_t>(n + TTerrain::kFileSlotOffset);
        f.HasLine = slot < Terrain->LineObjects.size() && Terrain->LineObjects[slot] != nullptr;
        const auto* surface = slot < Terrain->SurfaceObjects.size() ? Terrain->SurfaceObjects[slot] : nullptr;
        f.HasSurface = surface != nullptr;
        f.MeshObjectCount = surface ? static_cast<int32_t>(surface->meshObjects.size()) : 0;
    }
    return files;
}

std::vector<TPickEntry> TMainForm::PickEntries() const {
    std::vector<TPickEntry> entries;
    for (scene::Node* node : ViewPickList) {
        TPickEntry e;
        if (!node) {
            e.Kind = TPickKind::Missing;
            entries.push_back(e);
            continue;
        }
        e.Visible = node->visible;
        if (node->kind() == scene::NodeKind::HudText) e.Kind = TPickKind::HudText;
        if (Terrain && e.Kind == TPickKind::Other) {
            if (const TDXFLayer* layer = nullptr; DXFLayerObjectOf(*Terrain->DXFTest, node, layer) == node) {
                e.Kind = TPickKind::DxfLayerMesh;
                e.LayerName = layer ? layer->Name : std::string();
            } else if (auto* line = dynamic_cast<const scene::LinesNode*>(node); line && DXFLayerObjectOf(*Terrain->DXFTest, node, layer)) {
                e.Kind = TPickKind::DxfLayerLine;
                e.LayerName = layer ? layer->Name : std::string();
                e.NodeCount = static_cast<int32_t>(line->nodes.size());
            }
        }
        const auto fileOfSlot = [](const auto& table, const scene::Node* n) {
            for (size_t i = TTerrain::kFileSlotOffset; i < table.size(); ++i)
                if (table[i] == n) return static_cast<int32_t>(i) - TTerrain::kFileSlotOffset;
            return int32_t{-1};
        };
        if (Terrain && e.Kind == TPickKind::Other) {
            if (node->parent() == Terrain->ContainerLine) {
                e.FileNo = fileOfSlot(Terrain->LineObjects, node);
                if (e.FileNo >= 0) e.Kind = TPickKind::DesignLine;
            } else if (node->parent() == Terrain->ContainerTerrain) {
                e.FileNo = fileOfSlot(Terrain->SurfaceObjects, node);
                if (e.FileNo >= 0) e.Kind = TPickKind::DesignSurface;
            }
        }
        entries.push_back(e);
    }
    return entries;
}

TSelectionHooks TMainForm::SelectionHooks() {
    TSelectionHooks hooks;
    hooks.ChooseFile = [this](const std::vector<std::string>& entries) { return FormFilVal->Choose(entries); };
    hooks.ReadFile = [this](const std::string& path) {
        KartaForm->ReadFile(path);
        DesignLoaded();
    };
    hooks.ShowActiveFile = [this](const std::string& path) { ShowActiveFile(path); };
    hooks.EnableLevelMenus = [this] { EnableLevelMenus(); };
    hooks.ClearPickList = [this] { ViewPickList.clear(); };
    hooks.SetLineObjectWidth = [this](int32_t slot, double width) {
        if (!Terrain || slot < 0 || slot >= TTerrain::kLineSlots) return;
        if (FTGLLines* line = Terrain->LineObjects[static_cast<size_t>(slot)]) {
            line->lineWidth = static_cast<float>(width);
            line->structureChanged();
        }
    };
    hooks.MarkSelectedSurface = [this] { KartaForm->MarkSelectedSurface(); };
    return hooks;
}

void TMainForm::MnuReadClick() {
    if (!KartaForm || !Terrain) return;
    const std::vector<TPickEntry> picks = PickEntries();
    bool directionFromLine = GuidanceState().DirectionFromLine;
    ChooseGuidingFile(selection_, ViewPickList.empty() ? nullptr : &picks, LoadedFileViews(), false,
                      SelectedLine != nullptr, directionFromLine, SelectionHooks());
    GuidanceState().DirectionFromLine = directionFromLine;
    LayoutChanged = true;
    UpdateLayout();
}

void TMainForm::ButtonReadFileClick() {
    if (!KartaForm || !Terrain) return;
    const std::vector<TPickEntry> picks = PickEntries();
    ChooseGuidingFileFromMap(selection_, ViewPickList.empty() ? nullptr : &picks, LoadedFileViews(), SelectionHooks());
}

TTVVRecord TMainForm::LayerSection() const {
    // The layers of the active road model: the points of its cross section at the current station
    // (the first section before the guidance has found one).
    TTVVRecord section;
    if (Status) section = Status->CurrentSection;
    if (KartaForm && section.PointCount <= 1 && !KartaForm->TVVList.IsEmpty()) section = KartaForm->TVVList.At(0);
    return section;
}

std::vector<TLayerEntry> TMainForm::LayerEntries(int32_t& centreEntry) const {
    const TTVVRecord section = LayerSection();
    centreEntry = section.CentreIndex;
    std::vector<TLayerEntry> layers;
    if (!KartaForm || KartaForm->TVVList.IsEmpty()) return layers;
    for (int32_t i = 0; i < section.PointCount && i < kTVVMaxPoints; ++i) {
        const TTVVPointName& n = section.PointNames[static_cast<size_t>(i)];
        layers.push_back({n.Label, n.Name});
    }
    return layers;
}

void TMainForm::EnableLevelMenus() {
    MenuLevel->setEnabled(true);
    SelectCutLevel1->setEnabled(true);
}

void TMainForm::MenuLevelClick() {
    if (!KartaForm) return;
    int32_t centre = 0;
    const bool lin = KartaForm->ActiveFileKind == kFileKindLin;
    const auto entries = LayerChoiceEntries(LayerEntries(centre), lin);
    TMainSettings& ms = MainSettings();
    const auto choice = FormSurfaceSelection->Choose(entries, selection_.SelectedLayer - 1, ms.SurfaceHeightMode);
    if (!choice) return;
    ApplySelectLine(selection_, lin, choice->Index, choice->Mode, centre, MainState().LinSide, ms.SurfaceHeightMode,
                    SelectionHooks());
}

void TMainForm::ButtonSurfaceClick() {
    if (!KartaForm) return;
    int32_t centre = 0;
    const auto entries = LayerChoiceEntries(LayerEntries(centre), false);
    const auto choice =
        FormSurfaceSelection->Choose(entries, selection_.SelectedLayer - 1, MainSettings().SurfaceHeightMode);
    if (!choice) return;
    ApplySurfaceChoice(selection_, choice->Index, centre, SelectionHooks());
}

void TMainForm::ShowActiveFile(const std::string& path) {
    // A LandXML file follows its kind: a surface (no line of its own) like a DXF terrain model.
    bool xmlIsSurface = false;
    const int32_t guide = selection_.GuideFileNo;
    if (Terrain && guide >= 0 && guide + TTerrain::kFileSlotOffset < TTerrain::kSurfaceSlots) {
        const size_t slot = static_cast<size_t>(guide + TTerrain::kFileSlotOffset);
        xmlIsSurface = Terrain->SurfaceObjects[slot] != nullptr && Terrain->LineObjects[slot] == nullptr;
    }
    const TActiveFileView v = ShowActiveFileView(path, selection_.GuideFilePath, TabBar->currentIndex(), xmlIsSurface);
    StatusPanels[1]->setText(QString::fromStdString(v.StatusPanel1).trimmed());
    if (v.Tab) TabBar->setCurrentIndex(*v.Tab);
    if (v.ReapplyColours) SetAllColors();
    if (v.WidenGuideLines && Terrain && selection_.ActiveFileNo >= 0)
        Terrain->SetLineWidth(selection_.ActiveFileNo, 3);
    LayoutChanged = true;
    if (LeicaConfig) LeicaConfig->AdaptConsoleControls();
}

void TMainForm::ShowLevelButtonCaption() {
    const TMainSettings& ms = MainSettings();
    const QString caption = MeasureMode ? QString("Save bucket pos.")
                                        : QString::fromStdString(LevelButtonCaption(
                                              LabelLangBBValJustering->text().toStdString(), ms.OVBLevel, ms.JusteringMm));
    BBValJustering->setText(caption);
    // The menu bar sizes its corner button only when it is laid out itself (resized, its font
    // changed): a longer caption, or the same in a language's larger font, would be cut.
    QResizeEvent relayout(menuBar()->size(), menuBar()->size());
    QCoreApplication::sendEvent(menuBar(), &relayout);
}

namespace {
// What the level button needs of the main window.
class TMainLevelHooks : public ILevelButtonHooks {
public:
    explicit TMainLevelHooks(TMainForm& form) : form_(form) {}
    void AddPointMarkerAtBucket() override {
        if (!form_.Terrain) return;
        const TGuidanceState& g = GuidanceState();
        form_.Terrain->AddPointMarker(-1, {g.BucketPos.X, g.BucketPos.Y, g.BucketPos.Z}, -1, "0", 0);
    }
    std::array<double, 4> LayerDepths() override {
        std::array<double, 4> depths{};
        if (!form_.Status) return depths;
        const TOVBRecord r = form_.Status->GetOVB(form_.Status->Sample.Station);
        for (size_t i = 0; i < depths.size(); ++i) depths[i] = r.Values[i + 1];
        return depths;
    }
    std::optional<int> ShowLevelForm(const std::string& title,
                                     const std::optional<std::array<std::string, kLevelCount>>& labels,
                                     int currentLevel) override {
        return form_.FormLevel->Choose(title, labels, currentLevel);
    }
    // Side lines belong to an active road with sections of its own.
    bool SideLinesSwitchedOff() override {
        const TKartaForm* k = form_.KartaForm.get();
        return !k || k->ActiveFileKind != kFileKindVl1 || k->DefaultSectionsUsed;
    }
    void AddSideLinesToModel() override {
        TKartaForm* k = form_.KartaForm.get();
        if (k) k->AddSideLinesToModel(k->PosList, k->ActiveFileNo);
    }
    void MarkSelectedSurface() override {
        if (form_.KartaForm) form_.KartaForm->MarkSelectedSurface();
    }
    void ReloadDesignFile() override {
        if (!form_.KartaForm) return;
        form_.KartaForm->ReadFile(form_.KartaForm->ActiveFileName);
        form_.SetAllColors();
    }

private:
    TMainForm& form_;
};
}  // namespace

void TMainForm::BBVal2Click(QObject* sender) {
    TMainSettings& ms = MainSettings();
    const TIniState& ini = IniState();
    TLevelButtonInput in;
    in.SenderIsLevelButton = sender == BBValJustering;
    in.MeasureMode = MeasureMode;
    if (auto* button = qobject_cast<QPushButton*>(sender)) in.SenderCaption = button->text().toStdString();
    in.DesignFile = KartaForm ? KartaForm->ActiveFileName : std::string();
    in.OvbLevel = ms.OVBLevel;
    in.OvbLevelVariableM = ms.OVBLevelVariable;
    if (KartaForm && KartaForm->ActiveFileKind == kFileKindVl1)
        for (size_t i = 0; i < in.LayerTitles.size(); ++i) in.LayerTitles[i] = KartaForm->OVBTitles[i + 1];
    in.AdjustMm = ms.JusteringMm;
    in.PointNo = ms.PunktNr;
    in.IniFile = ini.IniFileName;
    in.JournalFile = ini.JournalFileName;
    TMainLevelHooks hooks(*this);
    const TLevelButtonResult r = ChooseCutLevel(in, hooks);
    ms.OVBLevel = r.OvbLevel;
    // The button shows what is in force after the form whatever was done in it, also a level
    // chosen for a LandXML design or an adjustment changed and the form then dismissed.
    ShowLevelButtonCaption();
    LayoutChanged = true;
    UpdateLayout();
}

void TMainForm::DesignLoaded() {
    TKartaForm& k = *KartaForm;
    TStatusDesign d;
    d.Line = &k.PosList;
    d.LinkedLine = &k.PosList;   // the loader puts a surface's linked line into the line list
    d.Sections = &k.TVVList;
    d.Layers = &k.OVBList;
    d.Edges = k.SectionEdges;
    d.ActiveSurface = k.ActiveSurfaceIndex;
    d.ActiveFileKind = k.ActiveFileKind;
    d.HasLinkedLineFile = k.ActiveFileNo >= 0 && k.ActiveFileNo < static_cast<int>(k.LoadedFiles.size()) &&
                          !k.LoadedFiles[static_cast<size_t>(k.ActiveFileNo)].LinkedLineFile.empty();
    Status->Design = d;
    // Only a model that opened a geoid file is a geoid source; an empty one would answer errors.
    Status->SetGeoidSource({k.GeoidModelOpen ? k.GeoidModelHandle : 0, k.SelectedSurface, k.ProjectGeoidLoaded,
                            k.GeoidFileName});
    GuidanceState().ActiveFileKind = k.ActiveFileKind;
    // The proximity alarm watches the warning objects of the newly loaded project.
    if (Terrain->ProximityAlarm) {
        Terrain->ProximityAlarm->ClearObjects();
        if (Terrain->ContainerLine) Terrain->ProximityAlarm->LoadObjects(*Terrain->ContainerLine, Terrain->Origin.GetZ());
        if (Terrain->ContainerPoint) Terrain->ProximityAlarm->LoadObjects(*Terrain->ContainerPoint, Terrain->Origin.GetZ());
    }
    // The loaded surfaces are drawn in the terrain type in use, the height-query one as points.
    RenderMode(Setting.TerrainType >= 0 && Setting.TerrainType <= 2 ? Setting.TerrainType : 0);
}

void TMainForm::ShowLoadReport(const std::vector<std::string>& lines) {
    // One line of the window: a long report would widen it. The whole report is in the tool tip
    // and the log.
    constexpr int kStatusLineChars = 250;
    QString text = lines.size() > 1 ? QString("%1 problems loading the project: ").arg(lines.size()) : QString();
    QString all;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "; " : "") + QString::fromStdString(lines[i]);
        all += (i > 0 ? "\n" : "") + QString::fromStdString(lines[i]);
    }
    if (text.size() > kStatusLineChars) text = text.left(kStatusLineChars) + "...";
    StatusLine->setText(text);
    StatusLine->setToolTip(all);
    statusLineHeldUntilMs_ = platform::steadyClock().nowMs() + kStatusReportShownMs;
}

void TMainForm::ShowOriginWarning(const std::string& title, const std::string& text) {
    platform::warnLog("terrainorigin", title + ": " + text);
    const QString line = QString::fromStdString(text);
    if (OriginWarning && OriginWarning->isVisible()) {
        if (!OriginWarning->text().split('\n').contains(line)) OriginWarning->setText(OriginWarning->text() + "\n" + line);
        return;
    }
    if (!OriginWarning) {
        OriginWarning = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, this);
        OriginWarning->setObjectName("OriginWarning");
        OriginWarning->setWindowModality(Qt::ApplicationModal);
    }
    OriginWarning->setWindowTitle(QString::fromStdString(title));
    OriginWarning->setText(line);
    OriginWarning->show();
    OriginWarning->raise();
}

void TMainForm::ShowStatusReport(const QString& text) {
    StatusLine->setText(text);
    StatusLine->setToolTip(text);
    statusLineHeldUntilMs_ = platform::steadyClock().nowMs() + kStatusReportShownMs;
}

void TMainForm::CheckNewSec() {
    THousekeepingContext ctx = wiring_->HousekeepingContext();
    THousekeepingResult r;
    if (!::CheckNewSec(ctx, r)) return;
    ApplyHousekeeping(r);
    // The second's work is done: hand the pages of freed blocks back to the system. The software
    // renderer and the window flush take and free blocks of a whole window's size several times a
    // second; the allocator serves them from the main heap once it has seen one that large freed,
    // and the small blocks allocated among them keep that room from shrinking the heap, so without
    // this the resident memory crept up over a shift although the memory in use stayed flat.
    const platform::Millis now = platform::steadyClock().nowMs();
    if (now - lastMemoryTrimMs_ < kMemoryTrimPeriodMs) return;
    lastMemoryTrimMs_ = now;
    // The style keeps the face of every button and menu it has drawn in the pixmap cache, keyed by
    // its size, state and palette. The status window drew new faces each time it was opened (some
    // 13 kB a window), and the cache kept them all until it held its 10 MB. Emptied here, the
    // faces of what is on the screen are drawn again once, at their next paint.
    QPixmapCache::clear();
    ::malloc_trim(0);
}

void TMainForm::ApplyHousekeeping(const THousekeepingResult& r) {
    for (const auto& [name, change] : r.Panels) {
        const auto it = TabWidgets.find(name);
        if (it == TabWidgets.end()) continue;
        QWidget* w = it->second;
        if (change.Text) {
            if (auto* label = qobject_cast<QLabel*>(w)) label->setText(QString::fromStdString(*change.Text));
            else if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(QString::fromStdString(*change.Text));
        }
        if (change.Colour)
            w->setStyleSheet(QString("background: #%1; color: black;").arg(ColourRgb(*change.Colour), 6, 16, QChar('0')));
        if (change.FontSize) {
            QFont f = w->font();
            f.setPointSize(*change.FontSize);
            w->setFont(f);
        }
    }
    // A load report holds the line for a while; the once-a-second values wait until it has been read.
    if ((!r.StatusLinePanel0.empty() || !r.StatusLinePanel1.empty()) &&
        platform::steadyClock().nowMs() >= statusLineHeldUntilMs_) {
        // While the coordinate system leaves the position without a fix no dZ is current: the
        // line says why in its place. Otherwise a refusal or the built-in default stands beside.
        bool refused = false;
        const std::string& coordinates = CoordinateSystemStatus(refused);
        std::string values = r.StatusLinePanel1;
        if (refused && GpsData[kPositionRecord].Quality == kQualityNoFix) values = coordinates;
        else if (!coordinates.empty()) values += "  " + coordinates;
        StatusLine->setText(QString::fromStdString(r.StatusLinePanel0 + "  " + values));
    }
    if (!r.StatusBarPanel0.empty()) StatusPanels[0]->setText(QString::fromStdString(r.StatusBarPanel0));
    if (!r.StatusBarPanel2.empty()) StatusPanels[2]->setText(QString::fromStdString(r.StatusBarPanel2));
    if (!r.StatusBarPanel3.empty()) StatusPanels[3]->setText(QString::fromStdString(r.StatusBarPanel3));
    LabelGpsStatus->setText(QString::fromStdString(r.LabelGpsStatus));
    LabelWarningNew->setVisible(r.Warning.Visible);
    LabelWarningNew->setText(QString::fromStdString(r.Warning.Text));
    if (r.Hud) ApplyHud(*r.Hud);
    if (r.Marker) ApplyDirectionMarker(*r.Marker);
    if (r.StatusRows) ApplyStatusRows(*r.StatusRows);
    if (r.FileLabel) {
        LabelFilnamn->setText(QString::fromStdString(*r.FileLabel));
        LabelFilnamn->repaint();
    }
    if (r.StopMainTimer) TimerMain->stop();
    for (const std::string& e : r.Errors) ShowMessageOpen(QMessageBox::Critical, "Error", e);
}

void TMainForm::ShowMessageOpen(QMessageBox::Icon icon, const std::string& caption, const std::string& text) {
    // Modal to the window but not to the loop: guidance and the timers go on behind the box.
    auto* box = new QMessageBox(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}

void TMainForm::OpenSerialPort(QSerialPort* port, int number, int baud, const char* inUseText, bool stopTimerWhenInUse) {
    if (number < 1) return;
    port->setBaudRate(baud);
    if (port->open(QIODevice::ReadWrite)) return;
    // A port held by another program is reported; at start-up the main timer stops with it, and
    // guidance stands still until a command that hands the ports back starts it again. Other
    // errors leave the port closed.
    if (port->error() != QSerialPort::PermissionError && port->error() != QSerialPort::ResourceError) return;
    if (stopTimerWhenInUse) TimerMain->stop();
    ShowMessageOpen(QMessageBox::Critical, "Error", inUseText);
}

void TMainForm::OpenReceivers() {
    const TMainSettings& ms = MainSettings();
    if (ms.UseLibSatio) {
        TReceiverOpenInput in;
        in.IniFile = IniState().IniFileName;
        in.DualReceivers = Setting.DualRTK != 0;
        in.SendStartCommands = Setting.InitTopcon5Hz == 1;
        in.GpsComPort = ms.ComGPS;
        in.MachineComPort = ms.ComHalvoric;
        in.GpsType = ms.GpsType;
        const TReceiverOpenResult r = OpenLibSatioReceivers(in);
        for (const std::string& e : r.Errors) ShowMessageOpen(QMessageBox::Critical, "Error", e);
        ShowPortSummary(r.PortLabel);
        return;
    }
    GnssBinding().GnssDevice1 = 0;
    GnssBinding().GnssDevice2 = 0;
    OpenSerialPort(ApdComPortGPS, ms.ComGPS, ms.BaudGPS, "COM GPS already in use", true);
    if (ApdComPortGPS->isOpen() && Setting.InitTopcon5Hz == 1 && ms.GpsType == ReceiverType::GenericGga)
        for (const std::string& c : SerialStartCommands(ms.GpsJavadStyle)) ApdComPortGPS->write(c.data(), static_cast<qint64>(c.size()));
    OpenSerialPort(ApdComPortHalvoric, ms.ComHalvoric, ms.BaudHalvoric, "COM Halvoric already in use", true);
    ShowPortSummary(SerialPortLabel(ms.ComGPS, ms.BaudGPS, ApdComPortGPS->isOpen(), ms.ComHalvoric, ms.BaudHalvoric,
                                    ApdComPortHalvoric->isOpen()));
}

void TMainForm::PoseSimulatedModel() {
    TMachineData md = MachineLink().MachineData();
    CopySimJoints(Sim.Joints, md);
    MachineLink().SetMachineData(md);
}

void TMainForm::ApplyJoyResult(const TJoyMoveResult& r) {
    if (r.PoseModel) PoseSimulatedModel();
    if (!r.Label.empty()) LabelJoy->setText(QString::fromStdString(r.Label));
    if (r.Function != TJoystickFunction::None) MakeJoystickFunction(r.Function);
}

void TMainForm::MakeJoystickFunction(TJoystickFunction f) {
    const auto maximised = [](const TVyBaseForm* v) { return v && v->parentWidget() && v->parentWidget()->isMaximized(); };
    switch (f) {
        case TJoystickFunction::NextWindow: MdiArea->activateNextSubWindow(); break;
        case TJoystickFunction::ZoomIn:
        case TJoystickFunction::ZoomOut: {
            // As the buttons are defined: 3 zooms the side and front views in and the 3D and map
            // views out (a shorter 3D focal length widens the picture); 4 the reverse.
            const bool in = f == TJoystickFunction::ZoomIn;
            if (maximised(VySida)) in ? VySida->ZoomIn() : VySida->ZoomOut();
            if (maximised(VyRak)) in ? VyRak->ZoomIn() : VyRak->ZoomOut();
            if (maximised(VyFlyg)) VyFlyg->SetCameraDistanceFromTarget(in ? 0.5f : 1.5f);
            if (maximised(VyKarta)) in ? VyKarta->ZoomOut() : VyKarta->ZoomIn();
            break;
        }
        case TJoystickFunction::HudControl4:
            if (maximised(VyFlyg)) VyFlyg->HUDControl(4);
            break;
        case TJoystickFunction::SavePosition:
            TabWidgets["ButtonSavePosition"]->setToolTip("1");
            ButtonSavePositionClick(TabWidgets["ButtonSavePosition"]);
            break;
        case TJoystickFunction::None: break;
    }
}

void TMainForm::WatchJoystick() {
    delete stickNotifier_;
    stickNotifier_ = nullptr;
    Sim.JoystickEnabled = Stick.IsOpen();
    if (!Stick.IsOpen()) return;
    stickNotifier_ = new QSocketNotifier(Stick.Fd(), QSocketNotifier::Read, this);
    connect(stickNotifier_, &QSocketNotifier::activated, this, [this] { PollJoystick(); });
}

void TMainForm::ApplyAntialiasing(int level) {
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyRak, VyFlyg})
        if (v && v->Viewer) v->Viewer->setAntialiasing(level);
}

void TMainForm::ReleaseSelectedLine() {
    if (SelectedLine && SelectedLine->parent()) SelectedLine->parent()->freeChild(SelectedLine);
    SelectedLine = nullptr;
}

namespace {
// A scene line's nodes in scene coordinates.
std::vector<TAffineVector> AbsoluteNodes(const scene::LinesNode& line) {
    std::vector<TAffineVector> nodes;
    nodes.reserve(line.nodes.size());
    for (const scene::LineNode& n : line.nodes) {
        const scene::Vec3 p = line.localToAbsolute(n.position);
        nodes.push_back({p.x, p.y, p.z});
    }
    return nodes;
}
}  // namespace

bool TMainForm::SnapToNearestLine(scene::LinesNode& line, const TAffineVector& p) {
    // The nearest visible line of the same file among the picked line and its siblings.
    const auto* picked = static_cast<const scene::Node*>(line.tagObject);
    const scene::Node* container = picked ? picked->parent() : nullptr;
    if (!container) return false;
    std::vector<std::vector<TAffineVector>> nodes;
    std::vector<TLineCandidate> candidates;
    nodes.reserve(static_cast<size_t>(container->childCount()));
    for (int i = 0; i < container->childCount(); ++i) {
        const auto* c = dynamic_cast<const scene::LinesNode*>(container->child(i));
        if (!c) continue;
        nodes.push_back(AbsoluteNodes(*c));
        candidates.push_back({{nodes.back(), c->splineMode == scene::SplineMode::Segments ? lsmSegments : lsmLines},
                              true, c->visible, c->tag});
    }
    TLineCopy copy;
    if (!PickNearestLine(copy, line.tag, candidates, p)) return false;
    line.splineMode = copy.Mode == lsmSegments ? scene::SplineMode::Segments : scene::SplineMode::Lines;
    line.nodes.clear();
    for (const TAffineVector& n : copy.Nodes) line.nodes.push_back({line.absoluteToLocal({n.x, n.y, n.z}), line.nodeColor});
    line.structureChanged();
    return true;
}

void TMainForm::RelateSelectedLine(platform::Millis now) {
    constexpr platform::Millis kAutoSnapPeriodMs = 1000;
    auto* line = dynamic_cast<scene::LinesNode*>(SelectedLine);
    if (!line || !Terrain || !Terrain->CylinderSkopPunkt) {
        SelectedLineStation = -9999;
        return;
    }
    // The measuring point: the bucket-tip marker, which the main window's profile marker follows.
    const scene::Vec3 m = Terrain->CylinderSkopPunkt->absolutePosition();
    const TAffineVector p{m.x, m.y, m.z};
    if (now - lastAutoSnapTick_ > kAutoSnapPeriodMs &&
        ViewActions[static_cast<size_t>(TViewEntry::AutoSnapLines)]->isChecked()) {
        lastAutoSnapTick_ = now;
        SnapToNearestLine(*line, p);
    }
    TLinePointRelation r;
    // A line of fewer than two nodes cannot be measured: the last values stay.
    if (!NearestPointOnLine(AbsoluteNodes(*line), p, r)) return;
    double chainage = r.Station;
    const auto* copy = dynamic_cast<const FTGLLines*>(line);
    if (copy && copy->StartStation > kNoStartStation) {
        chainage += copy->StartStation;
        SelectedLineStation = chainage;
    } else {
        SelectedLineStation = -9999;
    }
    SelectedLineDZ = r.Dz;
    SelectedLineDistance = r.HorizontalDistance;
    SelectedLineChainage = chainage;
    SelectedLineDirection = r.Direction;
    if (Terrain->LineNodeTorus) {
        Terrain->LineNodeTorus->setAbsolutePosition({r.Foot.x, r.Foot.y, r.Foot.z});
        Terrain->LineNodeTorus->visible = true;
    }
    // A surface that brings its own line keeps its direction; otherwise the picked line may give it.
    if (KartaForm) {
        const int n = KartaForm->CurrentFileNo;
        if (n >= 0 && n < static_cast<int>(KartaForm->LoadedFiles.size()) &&
            KartaForm->LoadedFiles[static_cast<size_t>(n)].LinkedLineFile.empty()) {
            TGuidanceState& g = GuidanceState();
            g.DirectionFromLine = Setting.UseLinesForDir != 0;
            if (g.DirectionFromLine) g.AlignmentSample.DirectionGon = SelectedLineDirection;
        }
    }
}

void TMainForm::PollJoystick() {
    std::string error;
    const auto d = Stick.Poll(platform::steadyClock().nowMs(), &error);
    if (!error.empty()) {
        LabelJoy->setText(QString::fromStdString(error));
        if (stickNotifier_) stickNotifier_->setEnabled(false);
        Sim.JoystickEnabled = false;
        return;
    }
    if (!d) return;
    const int exaSyst = MainSettings().ExaSyst;
    if (d->XYMoved) ApplyJoyResult(DoXYMove(Sim, d->Buttons, d->X, d->Y, exaSyst));
    if (d->ZMoved) ApplyJoyResult(DoZMove(Sim, d->Buttons, d->Z, exaSyst));
}

void TMainForm::DelayedStart() {
    TMainState& st = MainState();
    st.DelayedStartPending = false;
    // The keys of the delayed start are read from memory; their defaults go back in one rewrite.
    const TIniDeferredWrites settingsBatch(IniState().IniFileName);
    if (auto* barge = findChild<QAction*>("CalibrateBargeComp")) barge->setVisible(false);
    ApplyAntialiasing(IniReadInt("GraphicsTuning", "Antialiasing", 0, IniState().IniFileName));
    controls_.checked(TViewEntry::ShowGrid) = IniReadInt("Common", "ShowGrid", 0, IniState().IniFileName) >= 1;
    SyncActionsFromControls();
    if (::chdir(platform::programFolder().c_str()) != 0) {}
    GpsData[kPositionRecord].ForwardAtOnce = 1;
    GpsData[kDirectionRecord].ForwardAtOnce = 0;
    CreateStatusWindow();
    UpdateExternalApps();
    // The simulated excavator starts with its joints at their start angles, not at zero.
    if (MainSettings().ExaSyst == MachineSystem::Joystick) PoseSimulatedModel();
    if (MainSettings().ExaSyst != MachineSystem::MachineControl) {
        Terrain->SetMachineDisplayMode(false, MainSettings().DozerMode != 0);
        Terrain->CheckBoxUseEnhancedExcavatorClick(MainSettings().ModelType);
    }
    OpenReceivers();
    RestartReceiverWatchdogs(HousekeepingState(), platform::steadyClock().nowMs());
    // The last design file becomes the guiding one again.
    const std::string lastName = IniReadRaw("Files", "LastFileName", IniState().IniFileName);
    if (lastName != kIniMissing && !lastName.empty()) {
        KartaForm->ReadFile(MainSettings().LastFilePath + lastName);
        DesignLoaded();
    }
    Terrain->SetBucketEdgeWidth(MainSettings().ExcavatorSize.BucketWidth);
    MnuRead->setEnabled(true);
    LoadWindowLayout();
    std::vector<std::string> settingsWarnings;
    ReadFrame(&settingsWarnings);
    ReadAccessoriesSettings(&settingsWarnings);
    for (const std::string& w : settingsWarnings) ShowSettingsProblem(QString::fromStdString(w));
    if (height() > 700) TimerMain->setInterval(MainSettings().TimerPeriodMs);
    // The scene's start-up set-up copies the settings into the controls and ends the start-up state.
    Terrain->TerrainInit();
    if (VyRak) VyRak->Centrera();
    LayoutChanged = true;
    UpdateLayout();
    // The language's file also gives the level button the caption it was designed with; applying
    // a language ends with the level and adjustment in force, in the language's pattern.
    StartLanguage();
    if (SplashScreen) SplashScreen->close();
    // The keyboard simulation answers from the first key: the window takes the keyboard back
    // from the splash, without a click into a view.
    activateWindow();
    raise();
    QApplication::restoreOverrideCursor();
}

void TMainForm::keyPressEvent(QKeyEvent* e) { FormKeyDown(e->key(), e->modifiers()); }

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    const TMainSettings& ms = MainSettings();
    if ((ms.ExaSyst == MachineSystem::Joystick || ms.GpsType == ReceiverType::Joystick) && key < 128 && std::isalnum(key)) {
        const TSimKeyPress press{static_cast<char>(std::toupper(key)), (shift & Qt::KeypadModifier) != 0,
                                 (shift & Qt::ShiftModifier) != 0};
        if (ApplySimulationKey(Sim, press, ms.ExaSyst, ms.DozerMode).PoseModel) PoseSimulatedModel();
    }
    switch (key) {
        case Qt::Key_Escape: ShowShutdownDialog(); break;
        case Qt::Key_F11:
        case Qt::Key_F6:
            if (MnuRead->isEnabled()) MnuReadClick();
            break;
        case Qt::Key_F12:
        case Qt::Key_F7: ButtonSavePositionClick(TabWidgets["ButtonSavePosition"]); break;
        case Qt::Key_Right:
        case Qt::Key_Left:
            ChangeBucketEdge(key == Qt::Key_Right ? 1 : 0);
            ButtonBucketEdge->setText(QString::fromUtf8(BucketEdgeCaption(BucketEdge)));
            ButtonBucketEdge->show();
            if (ViewSupport) {
                ViewSupport->HudShown = true;
                ViewSupport->HudFadeCount = 2;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool in = key == Qt::Key_Up;
            if (ActiveViewKind == 4 && VyKarta) in ? VyKarta->ZoomIn() : VyKarta->ZoomOut();
            if (ActiveViewKind == 3 && VyFlyg) VyFlyg->SetCameraDistanceFromTarget(in ? 1.5f : 0.5f);
            if (ActiveViewKind == 2 && VyRak) in ? VyRak->ZoomIn() : VyRak->ZoomOut();
            if (ActiveViewKind == 1 && VySida) in ? VySida->ZoomIn() : VySida->ZoomOut();
            break;
        }
        case Qt::Key_G:
            if (!(shift & Qt::ShiftModifier)) {
                QAction* grid = ViewActions[static_cast<size_t>(TViewEntry::ShowGrid)];
                grid->setChecked(!grid->isChecked());
            }
            break;
        case Qt::Key_Asterisk:
            if ((shift & Qt::KeypadModifier) && Terrain && Terrain->HUDFPS)
                Terrain->HUDFPS->visible = !Terrain->HUDFPS->visible;
            break;
        case Qt::Key_N: NtripClient1Click(); break;
        // The digit keys only: the numeric pad's 6 and 8 are the simulated machine's.
        case Qt::Key_6:
            if (!(shift & Qt::KeypadModifier)) resize(640, 480);
            break;
        case Qt::Key_8:
            if (!(shift & Qt::KeypadModifier)) resize(800, 600);
            break;
        default: break;
    }
}

void TMainForm::ChangeBucketEdge(int direction) {
    KeyClick();
    if (MainSettings().AllowBucketQuestion == 1 &&
        QMessageBox::warning(this, "Tervio", MessageText("LabelBucketQuestion"), QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return;
    BucketEdge = NextBucketEdge(BucketEdge, direction);
}

void TMainForm::ShowShutdownDialog() {
    Tformshutdown dialog(this);
    switch (dialog.exec()) {
        case Tformshutdown::Shutdown: Shutdown1Click(); break;
        case Tformshutdown::Exit: FileExit(); break;
        default: break;
    }
}

void TMainForm::FileExit() { RunFileExit(*this); }

bool TMainForm::RequestTerminate() {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

void TMainForm::ExitProcess(int code) { std::_Exit(code); }

void TMainForm::closeEvent(QCloseEvent* e) {
    QMainWindow::closeEvent(e);
    if (e->isAccepted()) QCoreApplication::quit();
}

void TMainForm::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    TimerMain->stop();
    RunFormDestroy(*this, MainState().Closing);
    MachineLink().Close();
    // The loader and status window use the scene; the scene's worker threads end with it.
    KartaForm.reset();
    Status.reset();
    const auto dropView = [](auto*& view) {
        if (view && view->parentWidget()) delete view->parentWidget();  // the sub-window owns the view
        view = nullptr;
    };
    dropView(VyKarta);
    dropView(VySida);
    dropView(VyRak);
    dropView(VyFlyg);
    ViewSupport.reset();
    Terrain.reset();
    NtripThreadSlot().SetHandOver(nullptr);
    wiring_->ReleaseReceivers();
}

void TMainForm::FreeCoordinateTranslator() { FreeTransformation(); }

bool TMainForm::HasNtripThread() const { return NtripThreadSlot().Has(); }
void TMainForm::FreeNtripThread() { NtripThreadSlot().Free(); }
void TMainForm::NtripShutdown() { ::NtripShutdown(); }

void TMainForm::ClosePositionDevice() {
    if (const int h = GnssBinding().GnssDevice1.load(); h > 0) GNSS_CloseDevice(h);
}

void TMainForm::CloseDirectionDevice() {
    if (const int h = GnssBinding().GnssDevice2.load(); h > 0) GNSS_CloseDevice(h);
}

void TMainForm::CloseMachinePort() {
    if (ApdComPortHalvoric && ApdComPortHalvoric->isOpen()) {
        ApdComPortHalvoric->flush();
        ApdComPortHalvoric->close();
    }
}

void TMainForm::CloseGpsPort() {
    if (ApdComPortGPS && ApdComPortGPS->isOpen()) ApdComPortGPS->close();
}

void TMainForm::CloseSecondMachinePort() {
    if (ApdComPortHalvoric2 && ApdComPortHalvoric2->isOpen()) ApdComPortHalvoric2->close();
}

bool TMainForm::UsesLibSatio() const { return MainSettings().UseLibSatio; }
bool TMainForm::DualReceivers() const { return Setting.DualRTK != 0; }

void TMainForm::SaveControlsToFile() {
    // An exit before the end of start-up (a stop signal soon after the program was started) must
    // not write the built-in states over the display settings it has not yet shown.
    if (!controlsLoaded_) return;
    SyncControlsFromActions();
    ::SaveControlsToFile(controls_);
}
