// Project > "Open Project Folder": the project folder manager with guidance paused, and the load of
// the project chosen there; around its FTP window the machine's ports are closed and reopened.
#include "Main.h"

#include "CustomDrawTreeView.h"
#include "Housekeeping.h"
#include "IniUtils.h"
#include "KartF.h"
#include "MainState.h"
#include "Paths.h"
#include "ReceiverWatchdog.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSerialPort>

#include <filesystem>

namespace {

// A stored folder ("Road\Demo\", relative to the program folder) as an absolute one with '/'.
std::string AbsoluteFolder(const std::string& stored) {
    // An empty stored value returns empty; FolderPath gives the resolved path its trailing
    // separator.
    std::string s = platform::toNativePath(stored);
    if (s.empty()) return {};
    std::filesystem::path p(s);
    if (p.is_relative()) p = platform::programFolder() / p;
    return FolderPath(platform::resolveCaseInsensitive(p).string());
}

}  // namespace

void TMainForm::CreateProjectFolderCommand() {
    CustomDrawForm = new TCustomDrawForm(this);
    // The first two fields are left empty; the address, user and password come from Setting at
    // each call.
    CustomDrawForm->FtpServer = [] { return TFtpParams{"", "", Setting.FtpAddress, Setting.FtpUser, Setting.FtpPassword}; };
    CustomDrawForm->BeforeFtp = [this] {
        // The timer is stopped and both ports are closed before the FTP window; AfterFtp restarts
        // the timer and reopens the ports.
        TimerMain->stop();
        CloseGpsPort();
        CloseMachinePort();
    };
    CustomDrawForm->AfterFtp = [this] {
        TimerMain->start();
        const TMainSettings& ms = MainSettings();
        // With UseLibSatio only the timer restarts.
        if (ms.UseLibSatio) return;   // the receivers are the device library's, not these ports
        OpenSerialPort(ApdComPortGPS, ms.ComGPS, ms.BaudGPS, "COM GPS already in use");
        // Input buffered in the port is discarded, and only when the open succeeded.
        if (ApdComPortGPS->isOpen()) ApdComPortGPS->clear(QSerialPort::Input);
        OpenSerialPort(ApdComPortHalvoric, ms.ComHalvoric, ms.BaudHalvoric, "COM Halvoric already in use");
        if (ApdComPortHalvoric->isOpen()) ApdComPortHalvoric->clear(QSerialPort::Input);
        // The watchdogs are restarted with the current steady-clock time.
        RestartReceiverWatchdogs(HousekeepingState(), platform::steadyClock().nowMs());
    };
    Test1 = new QAction("Open Project Folder", this);
    Test1->setObjectName("Test1");
    // The action goes just before MnuRead in its parent menu; if that parent is not a QMenu, the
    // action is connected but appears in no menu.
    if (auto* project = qobject_cast<QMenu*>(MnuRead->parent())) project->insertAction(MnuRead, Test1);
    connect(Test1, &QAction::triggered, this, [this] { Test1Click(); });
}

void TMainForm::Test1Click() {
    TMainSettings& ms = MainSettings();
    // INI writes stay suppressed and guidance paused while the folder manager runs; the
    // suppression is lifted right after exec, whatever the outcome.
    IniState().SuppressIniWrite = true;
    GuidanceState().GuidancePaused = true;
    TimerMain->stop();
    const std::string start = AbsoluteFolder(ms.StartFilePath);
    const std::string last = AbsoluteFolder(ms.LastFilePath);
    std::error_code ec;
    CustomDrawForm->LastFilePath = last;
    CustomDrawForm->StartFloppyFilePath = AbsoluteFolder(ms.StartFloppyFilePath);
    CustomDrawForm->RefreshDirList();
    // The first tree opens at the last project folder when it exists, else at the start folder.
    CustomDrawForm->ReadDirNames1(start, std::filesystem::is_directory(last, ec) ? last : start);
    CustomDrawForm->ReadDirNames2(CustomDrawForm->StartFloppyFilePath, CustomDrawForm->FloppySelectedPath);
    // A project counts as chosen only when the dialog is accepted and NewFilePath is not empty.
    const bool chosen = CustomDrawForm->exec() == QDialog::Accepted && !CustomDrawForm->NewFilePath.empty();
    IniState().SuppressIniWrite = false;
    if (chosen && KartaForm && Terrain) {
        KeyClick();
        Terrain->ClearDXFDrawings();
        // With a Joystick receiver the centre's x is reset to 0 before loading.
        if (ms.GpsType == ReceiverType::Joystick) ms.CenterPos.x = 0;
        ms.LastFilePath = CustomDrawForm->NewFilePath;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Terrain->Origin.Reset();
        KartaForm->ReadFiles();
        DesignLoaded();
        // The new folder is written under Files/LastFilePath only after the files are read.
        IniWritePlain("Files", "LastFilePath", ms.LastFilePath, IniState().IniFileName);
        QApplication::restoreOverrideCursor();
        TimerMain->start();
        GuidanceState().GuidancePaused = false;
        ViewPickList.clear();
        // The project's first design file becomes the active one without a question.
        bool directionFromLine = GuidanceState().DirectionFromLine;
        // A local copy of DirectionFromLine is handed over, and the value it holds afterwards is
        // stored back into the guidance state.
        ChooseGuidingFile(selection_, nullptr, LoadedFileViews(), true, SelectedLine != nullptr, directionFromLine,
                          SelectionHooks());
        GuidanceState().DirectionFromLine = directionFromLine;
        LayoutChanged = true;
        UpdateLayout();
    }
    // Reached on every path, so cancelling also restarts the timer and unpauses guidance; after a
    // load this repeats the restart done there.
    TimerMain->start();
    GuidanceState().GuidancePaused = false;
}
