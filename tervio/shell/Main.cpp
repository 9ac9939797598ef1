#include "Main.h"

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

    auto* fileMenu = menuBar()->addMenu("&File");
    FileExitItem = fileMenu->addAction("E&xit");
    FileExitItem->setObjectName("FileExit");
    connect(FileExitItem, &QAction::triggered, this, [this] {
        KeyClick();
        FileExit();
    });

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

void TMainForm::FormCreate() {
    TMainState& st = MainState();
    const platform::Millis now = platform::steadyClock().nowMs();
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

    try {
        IniReadInt("Common", "GpsType", 4, ini.IniFileName);
    } catch (const EIniConvertError& e) {
        ShowSettingsProblem(QString::fromStdString(e.what()));
    }
    st.DelayedStartPending = true;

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

bool TMainForm::UsesLibSatio() const { return false; }
bool TMainForm::DualReceivers() const { return false; }
void TMainForm::SaveControlsToFile() {}
