// The main window's receiver tools: the configuration tool on GNSS1/GNSS2, the receiver port setup
// window and the recovery of the serial receiver ports.
#include "Main.h"

#include "Cal.h"
#include "CirkelForm.h"
#include "ConfigToolLauncher.h"
#include "GPS.h"
#include "Housekeeping.h"
#include "IniUtils.h"
#include "Log.h"
#include "MainState.h"
#include "Ntrip_test.h"
#include "PortSetup.h"
#include "ReceiverWatchdog.h"
#include "Satio.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "SettingsRecord.h"

#include <QMenuBar>
#include <QSerialPort>
#include <QLabel>

namespace {

// An existing "Settings1" menu is reused, otherwise one is made, so every caller adds to the same
// menu.
QMenu* settingsMenu(QMenuBar* bar) {
    if (auto* existing = bar->findChild<QMenu*>("Settings1")) return existing;
    QMenu* menu = bar->addMenu("&Settings");
    menu->setObjectName("Settings1");
    return menu;
}

}  // namespace

void TMainForm::CreateReceiverToolCommands() {
    connect(VGNSSCfg1, &QAction::triggered, this, [this] {
        KeyClick();
        VGNSSCfg1Click();
    });
    connect(VGNSSCfg2, &QAction::triggered, this, [this] {
        KeyClick();
        VGNSSCfg2Click();
    });
    // The launcher gets the window's callbacks and the default library path.
    ConfigTool = std::make_unique<TConfigToolLauncher>(ConfigToolHost(), TConfigToolLauncher::DefaultLibraryPath());

    QMenu* settings = settingsMenu(menuBar());
    ForceCOMportRecovery = settings->addAction("Recover COM ports");
    ForceCOMportRecovery->setObjectName("ForceCOMportRecovery");
    // The recovery action is added hidden.
    ForceCOMportRecovery->setVisible(false);
    connect(ForceCOMportRecovery, &QAction::triggered, this, [this] { ForceCOMportRecoveryClick(); });

    TCirkelHost cirkel;
    cirkel.Confirm = [this](const QString& text) {
        return QMessageBox::question(CirkelForm, "Confirm", text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    cirkel.SetMachinePosition = [this](const TWorldPoint& p) {
        if (Terrain) Terrain->SetMachinePosition(p);
    };
    cirkel.SetMachineDirection = [this](double vx, double vy, double vz) {
        if (Terrain) Terrain->SetMachineDirection(vx, vy, vz);
    };
    // Without a status object the height is taken as 2.0.
    cirkel.GpsBomHeight = [this] { return Status ? Status->Size.GPSBomHeightM : 2.0; };
    cirkel.CalcCompassCenter = [this] { calckompasscenter(true); };
    cirkel.EnterValue = [this](const QString& label, double value, int tag) -> std::optional<double> {
        if (!KeypadNumber(CirkelForm, label, value, tag)) return std::nullopt;
        return value;
    };
    CirkelForm = new TCirkelForm(this, std::move(cirkel));
    CirkelForm->SetFormKeyDown([this](int key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    CirkelForm->hide();
    AntennaShow = settings->addAction("Show Antenna");
    AntennaShow->setObjectName("AntennaShow");
    connect(AntennaShow, &QAction::triggered, this, [this] {
        KeyClick();
        AntennaShowClick();
    });
}

void TMainForm::ButtonCalibrateCompassClick() {
    CirkelForm->StartCollectingPoints();
    CirkelForm->ShowOver(geometry());
}

void TMainForm::AntennaShowClick() {
    CirkelForm->ShowOver(geometry());
    UpdateLayout();
}

TConfigToolHost TMainForm::ConfigToolHost() {
    TConfigToolHost h;
    h.ShowMessage = [this](const std::string& caption, const std::string& text) {
        // The caption "Warning" gives a warning box; any other caption gives a critical one.
        ShowMessageOpen(caption == "Warning" ? QMessageBox::Warning : QMessageBox::Critical, caption, text);
    };
    h.SetReceiverSetupActive = [](bool active) { MainState().ReceiverSetupActive = active; };
    h.NtripEnabled = [] { return MainSettings().NtripEnabled; };
    h.StopNtripClient = [] { NtripThreadSlot().Free(); };
    h.StartNtripClient = [] { NtripThreadSlot().Create(NtripConfigFromSettings()); };
    // Both the position and the direction record take the same given tick.
    h.RenewPositionTicks = [](platform::Millis now) {
        GpsData[kPositionRecord].LastPositionTick = now;
        GpsData[kDirectionRecord].LastPositionTick = now;
    };
    return h;
}

// The device bound to each GNSS input is read at the moment of the click.
void TMainForm::VGNSSCfg1Click() { ConfigTool->Launch(GnssBinding().GnssDevice1.load()); }
void TMainForm::VGNSSCfg2Click() { ConfigTool->Launch(GnssBinding().GnssDevice2.load()); }

void TMainForm::BtnSatioPortSetupClick() {
    // Made once and reused; application modality is set at each show.
    if (!SatioPortSetup)
        SatioPortSetup = new TSatioPortSetup(this, IniState().IniFileName, Setting.DualRTK != 0,
                                             [](bool active) { MainState().ReceiverSetupActive = active; });
    SatioPortSetup->setWindowModality(Qt::ApplicationModal);
    SatioPortSetup->show();
    SatioPortSetup->raise();
}

void TMainForm::ForceCOMportRecoveryClick() {
    // Both ports are closed, emptied and opened again, each on its own: a port that fails does not
    // keep the other closed, and each failure is said.
    QStringList failures;
    // Both ports are closed first, so neither is reopened while the other is still open.
    for (QSerialPort* port : {ApdComPortGPS, ApdComPortHalvoric}) {
        if (!port) continue;
        if (port->isOpen()) {
            port->clear(QSerialPort::Input);
            port->close();
        }
    }
    const auto reopen = [&failures](QSerialPort* port, const char* role) {
        // A port with no name is not reopened and is not counted as a failure.
        if (!port || port->portName().isEmpty()) return;
        if (port->open(QIODevice::ReadWrite)) {
            port->clear(QSerialPort::Input);
            return;
        }
        const QString text = QString("%1 %2: %3").arg(role, port->portName(), port->errorString());
        platform::warnLog("receivers", "port recovery: " + text.toStdString());
        failures << text;
    };
    reopen(ApdComPortGPS, "COM GPS");
    // The receiver watchdogs restart from the current time after the GPS port is reopened and
    // before the second port is.
    RestartReceiverWatchdogs(HousekeepingState(), platform::steadyClock().nowMs());
    reopen(ApdComPortHalvoric, "COM Halvoric");
    // The status line lists every port that failed, joined by semicolons, or says that both
    // recovered.
    if (StatusLine)
        StatusLine->setText(failures.isEmpty() ? QString("COM ports recovered")
                                               : "COM port recovery failed: " + failures.join("; "));
}
