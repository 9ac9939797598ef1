#include "Main.h"

#include "GPS.h"
#include "IniUtils.h"
#include "MainState.h"
#include "Paths.h"
#include "ShutdownForm.h"
#include "SplashForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdlib>

TMainForm* MainForm = nullptr;

namespace {
constexpr int kTimerStartPeriodMs = 200;
constexpr platform::Millis kDelayedStartAfterMs = 3000;
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    MainForm = this;
    setObjectName("MainForm");
    setWindowTitle("Tervio");
    TimerMain = new QTimer(this);
    TimerMain->setObjectName("TimerMain");
    TimerMain->setInterval(kTimerStartPeriodMs);
    connect(TimerMain, &QTimer::timeout, this, &TMainForm::TimerMainTimer);

    CreateMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    LabelSatService = new QLabel(central);
    LabelSatService->setObjectName("LabelSatService");
    LabelNavMode = new QLabel(central);
    LabelNavMode->setObjectName("LabelNavMode");
    LabelStatus = new QLabel(central);
    LabelStatus->setObjectName("LabelStatus");
    LabelStatus->setWordWrap(true);
    layout->addWidget(LabelSatService);
    layout->addWidget(LabelNavMode);
    layout->addWidget(LabelStatus);
    layout->addStretch();
    setCentralWidget(central);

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

    TimerMain->start();
    SplashScreen->show();
}

void TMainForm::ShowSettingsProblem(const QString& text) {
    LabelStatus->setText(text);
    statusBar()->showMessage(text);
}

void TMainForm::UpdateLayout() {
    if (MainState().StartingUp != 0) return;
}

void TMainForm::TimerMainTimer() {
    TMainState& st = MainState();
    if (st.Closing != 0) return;
    if (st.DelayedStartPending && platform::steadyClock().nowMs() - st.StartTick > kDelayedStartAfterMs) DelayedStart();
}

void TMainForm::DelayedStart() {
    TMainState& st = MainState();
    st.DelayedStartPending = false;
    ReadFrame();
    ReadAccessoriesSettings();
    // The scene's start-up set-up copies the settings into the controls and ends the start-up state.
    LoadSettingsToControls();
    st.StartingUp = 0;
    UpdateLayout();
    if (SplashScreen) SplashScreen->close();
    QApplication::restoreOverrideCursor();
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        ShowShutdownDialog();
        return;
    }
    QMainWindow::keyPressEvent(e);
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

bool TMainForm::UsesLibSatio() const { return MainSettings().UseLibSatio; }
bool TMainForm::DualReceivers() const { return Setting.DualRTK != 0; }

void TMainForm::SaveControlsToFile() {
    SyncControlsFromActions();
    ::SaveControlsToFile(controls_);
}
