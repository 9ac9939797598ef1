#include "Main.h"

#include "GPS.h"
#include "IniUtils.h"
#include "MainState.h"
#include "Paths.h"
#include "ShutdownForm.h"
#include "SplashForm.h"
#include "Transformation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdlib>
#include <unistd.h>

TMainForm* MainForm = nullptr;

namespace {
constexpr int kTimerStartPeriodMs = 200;
constexpr int kRestingPeriodMs = 300;       // machine at rest: the loop runs at a fixed pace
constexpr platform::Millis kDelayedStartAfterMs = 3000;
constexpr uint32_t kCpuSampleIntervalMs = 2000;

// The guidance value panels and point buttons of the tab control.
const char* const kPanelNames[] = {"PaneldZTerrain", "PanelHeading", "PanelSatCount", "PaneldZ2", "PaneldL",
                                   "PaneldS", "PaneldZline", "PanelSline", "PanelPLine", "PanelGPSLine",
                                   "PanelGPS", "PanelS", "PanelP"};
const char* const kButtonNames[] = {"ButtonSavePosition", "ButtonSavePosManual", "ButtonSavePos1", "ButtonSavePos2",
                                    "ButtonSavePos3", "ButtonSavePos4", "BBValCode"};
const char* const kLabelNames[] = {"LabelBucketX", "LabelBucketY", "LabelBucketZ"};
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    setObjectName("MainForm");
    setWindowTitle("Tervio");
    TimerMain = new QTimer(this);
    TimerMain->setObjectName("TimerMain");
    TimerMain->setInterval(kTimerStartPeriodMs);
    connect(TimerMain, &QTimer::timeout, this, &TMainForm::TimerMainTimer);

    setStyleSheet("QMainWindow { background: black; }");
    CreateMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(Qt::black);
    layout->addWidget(MdiArea, 1);
    StatusLine = new QLabel(central);
    StatusLine->setObjectName("StatusLine");
    layout->addWidget(StatusLine);
    CreateTabControl();
    layout->addWidget(TabControl1);
    setCentralWidget(central);
    CreateStatusBar();

    FormCreate();
}

TMainForm::~TMainForm() {
    FormDestroy();
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateMenus() {
    auto* fileMenu = menuBar()->addMenu("&File");
    FileExitItem = fileMenu->addAction("E&xit");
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
    auto* gnssMenu = menuBar()->addMenu("&GNSS");
    VGNSSCfg1 = gnssMenu->addAction("GNSS1");
    VGNSSCfg1->setObjectName("VGNSSCfg1");
    VGNSSCfg2 = gnssMenu->addAction("GNSS2");
    VGNSSCfg2->setObjectName("VGNSSCfg2");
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
    const int widths[] = {62, 50, 50, 135};
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusPanels[i], i == 1 ? 1 : 0);
    }
    LabelSatService = new QLabel(this);
    LabelSatService->setObjectName("LabelSatService");
    LabelNavMode = new QLabel(this);
    LabelNavMode->setObjectName("LabelNavMode");
    statusBar()->addPermanentWidget(LabelSatService);
    statusBar()->addPermanentWidget(LabelNavMode);
}

QList<QMdiSubWindow*> TMainForm::ChildWindows() const { return MdiArea->subWindowList(QMdiArea::CreationOrder); }

void TMainForm::SaveWindowLayout() {
    const std::string& ini = IniState().IniFileName;
    const std::string& journal = IniState().JournalFileName;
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
    const int active = IniReadIntDef("Common", "ActiveWindow", ActiveViewKind, ini);
    if (active >= 1 && active <= 5) ActiveViewKind = active;
    if (Setting.MaximizeOnStart == 1) showMaximized();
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
        if (e != TViewEntry::PointSize && e != TViewEntry::DualViewType) controls_.checked(e) = !controls_.checked(e);
    };
    ::LoadSettingsToControls(controls_, "Save position", MainState().PointNo);
    SyncActionsFromControls();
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
    SplashScreen->resize(800, 600);

    TIniState& ini = IniState();
    const auto program = platform::programFolder();
    ini.IniFileName = ChooseIniFileName(program);
    ini.JournalFileName = ChooseJournalFileName(program);
    ini.Beep = [] { QApplication::beep(); };
    ini.OnWriteFailure = [this](const std::string& text) { ShowSettingsProblem(QString::fromStdString(text)); };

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
    st.DelayedStartPending = true;
    ApplyStartupEffects(fx);

    CPULoad = std::make_unique<TProcCPULoad>(kCpuSampleIntervalMs, ini.IniFileName);
    TimerMain->start();
    SplashScreen->show();

    // Last: the coordinate translator and the default transformation of the road folder.
    Transformation().ShowMessage = [this](const std::string& title, const std::string& text) {
        QMessageBox::critical(this, QString::fromStdString(title), QString::fromStdString(text));
    };
    const TLoadOutcome transform = InitTransformation();
    if (!transform.Message.empty()) ShowSettingsProblem(QString::fromStdString(transform.Message));
}

void TMainForm::ShowSettingsProblem(const QString& text) { StatusLine->setText(text); }

void TMainForm::UpdateLayout() {
    const TMainState& st = MainState();
    if (st.Closing != 0 || st.StartingUp != 0) return;
    const int W = width();
    StatusPanels[2]->setFixedWidth(73);
    StatusPanels[1]->setStyleSheet(MainSettings().OVBLevel != 1 ? "background: yellow;" : "");
    if (!LayoutChanged) return;
    LayoutChanged = false;
    for (auto& [name, w] : TabWidgets) w->hide();
    TTabLayoutInput in;
    in.Tab = TabBar->currentIndex();
    in.Width = TabControl1->width() > 0 ? TabControl1->width() : W;
    in.Height = kTabControlHeight;
    in.SatCountText = static_cast<QLabel*>(TabWidgets["PanelSatCount"])->text().toStdString();
    in.GpsType = MainSettings().GpsType;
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
            LoopRateText = QString::asprintf("%.1f LPS/", 1000.0 / ms.TimerPeriodMs);
        }
    } else {
        ms.TimerPeriodMs = kRestingPeriodMs;
        TimerMain->setInterval(kRestingPeriodMs);
    }
}

void TMainForm::TimerMainTimer() {
    TMainState& st = MainState();
    if (st.Closing != 0) return;
    BalanceLoad();
    if (st.DelayedStartPending && platform::steadyClock().nowMs() - st.StartTick > kDelayedStartAfterMs) DelayedStart();
    const aGPS& dir = GpsData[kDirectionRecord];
    DualAntennaDirection = dir.Heading != 9999.0 ? GonNormalized(dir.Heading + dir.DualAntennaFix) : -1;
}

void TMainForm::DelayedStart() {
    TMainState& st = MainState();
    st.DelayedStartPending = false;
    // Graphics tuning and the grid come with the views; the port summary with the receivers.
    (void)IniReadInt("GraphicsTuning", "Antialiasing", 0, IniState().IniFileName);
    controls_.checked(TViewEntry::ShowGrid) = IniReadInt("Common", "ShowGrid", 0, IniState().IniFileName) >= 1;
    SyncActionsFromControls();
    if (::chdir(platform::programFolder().c_str()) != 0) {}
    GpsData[kPositionRecord].ForwardAtOnce = 1;
    GpsData[kDirectionRecord].ForwardAtOnce = 0;
    LoadWindowLayout();
    ReadFrame();
    ReadAccessoriesSettings();
    if (height() > 700) TimerMain->setInterval(MainSettings().TimerPeriodMs);
    // The scene's start-up set-up copies the settings into the controls and ends the start-up state.
    LoadSettingsToControls();
    st.StartingUp = 0;
    UpdateLayout();
    if (SplashScreen) SplashScreen->close();
    QApplication::restoreOverrideCursor();
}

void TMainForm::keyPressEvent(QKeyEvent* e) { FormKeyDown(e->key(), e->modifiers()); }

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    switch (key) {
        case Qt::Key_Escape: ShowShutdownDialog(); break;
        case Qt::Key_Right: ChangeBucketEdge(1); break;
        case Qt::Key_Left: ChangeBucketEdge(0); break;
        case Qt::Key_G:
            if (!(shift & Qt::ShiftModifier)) {
                QAction* grid = ViewActions[static_cast<size_t>(TViewEntry::ShowGrid)];
                grid->setChecked(!grid->isChecked());
            }
            break;
        case Qt::Key_6: resize(640, 480); break;
        case Qt::Key_8: resize(800, 600); break;
        default: break;
    }
}

void TMainForm::ChangeBucketEdge(int direction) {
    KeyClick();
    if (MainSettings().AllowBucketQuestion == 1 &&
        QMessageBox::warning(this, "Tervio", "Change bucket measuringpoint ?", QMessageBox::Yes | QMessageBox::No) !=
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

void TMainForm::Shutdown1Click() { FileExit(); }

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
}

void TMainForm::FreeCoordinateTranslator() { FreeTransformation(); }

bool TMainForm::UsesLibSatio() const { return MainSettings().UseLibSatio; }
bool TMainForm::DualReceivers() const { return Setting.DualRTK != 0; }

void TMainForm::SaveControlsToFile() {
    SyncControlsFromActions();
    ::SaveControlsToFile(controls_);
}
