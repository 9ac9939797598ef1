// The main window's commands that change the receiver as a whole: navigation settings, factory
// defaults and the firmware update.
#include <chrono>
#include <thread>

#include "BaseStationText.h"
#include "NavComBoot.h"
#include "NavSettingsText.h"
#include "Satiohelper.h"
#include "VexaBaseConfig.h"

namespace vexacfg {

namespace {

constexpr int kReplySize = 256;
constexpr int kFailurePauseMs = 5000;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void MainController::NavigationSettings() {
    // The poller keeps running: its GGA requests and these commands are told apart by their
    // replies; only while the save waits for its bare "[OK]" are the polls held back.
    char reply[kReplySize] = {};
    NavSignals on = {true, true, true, false, true, false};
    QString elevation = QStringLiteral("1");
    if (device_.SendAndWait("[NAVMEASUSE]", "[NAVMEASUSE]", MsgNctAscii, reply, kReplySize, 1000) > 0)
        on = ParseNavMeasUse(reply);
    if (device_.SendAndWait("[NAVELEVMASK]", "[NAVELEVMASK]", MsgNctAscii, reply, kReplySize, 1000) > 0)
        elevation = QString::fromLatin1(ParseElevationMask(reply).c_str());
    if (!ui_.EditReceiverSettings(on, elevation)) return;

    const auto error = [this](const char* text) { ui_.Message(QStringLiteral("Error!"), QString::fromLatin1(text)); };
    if (device_.SendAndWait(NavMeasUseCommand(on).c_str(), "NAVMEASUSE", MsgNctAscii, nullptr, 0, 1000) < 0) {
        error("NavMeasUse command failed..");
        return;
    }
    const std::string mask = "[NAVELEVMASK]" + elevation.toStdString();
    if (device_.SendAndWait(mask.c_str(), "NAVELEVMASK", MsgNctAscii, nullptr, 0, 1000) < 0) {
        error("NAVELEVMASK command failed..");
        return;
    }
    if (device_.SendAndWait("[USEPROFILE]", "USEPROFILE", MsgNctAscii, reply, kReplySize, 3000) <= 0) {
        error("Saveprofile failed..");
        return;
    }
    const std::string profile = QuotedText(reply);
    if (device_.SendAndWaitAck(SaveProfileCommand(profile).c_str(), 10000) < 0) {
        error("Saveprofile failed..");
        return;
    }
    const std::string use = "[USEPROFILE]\"" + profile + "\"";
    if (device_.SendAndWait(use.c_str(), "USEPROFILE", MsgNctAscii, nullptr, 0, 15000) < 0) error("Saveprofile failed..");
}

void MainController::FactoryDefaults() {
    // The receiver's factory state is a CMR base at 0°/0°; the user reloads a profile afterwards.
    if (!ui_.Question(QStringLiteral("WARNING!!!"),
                      QStringLiteral("This will reset receiver settings to factory defaults!\n"
                                     "Receiver profile file must be reloaded after this operations\n")))
        return;
    StopPoller();
    const auto failed = [this] {
        ui_.Message(QStringLiteral("Error!!!"), QStringLiteral("Unhandled error, please try again..."));
        StartPoller();
    };
    if (device_.SendAndWait("[USEPROFILE]\"NONE\"", "USEPROFILE", MsgNctAscii, nullptr, 0, 5000) < 0) {
        failed();
        return;
    }
    if (device_.SendAndWait("[PROFILE]DELETE,\"ALL\"", "PROFILE", MsgNctAscii, nullptr, 0, 15000) < 0) {
        failed();
        return;
    }
    device_.SendAndWait("[RTKMODE]BASECMR", "RTKMODE", MsgNctAscii, nullptr, 0, 1000);
    device_.SendAndWait("[REFSTNPOS]0,0,0,0,0,0,0", "REFSTNPOS", MsgNctAscii, nullptr, 0, 1000);
    RefreshBaseStation();   // starts the poller again
    ui_.Message(QStringLiteral("Done"), QStringLiteral("Factory defaults loaded. Please reload profile file!"));
}

void MainController::FirmwareUpdate() {
    const QString file = ui_.OpenFile(QStringLiteral("Update receiver firmware"), QStringLiteral("Firmware files (*.s19);;All files (*)"));
    if (file.isEmpty()) return;
    StopPoller();
    if (progress_) progress_->Show();
    auto hide = [this] {
        if (progress_) progress_->Hide();
    };
    auto failed = [&](const char* text) {
        ui_.Message(QStringLiteral("Virhe!"), QString::fromUtf8(text));
        pause(kFailurePauseMs);
        hide();
    };
    NavComBoot boot(&device_, [this](std::string status, std::int32_t position, std::int32_t total) {
        if (progress_) progress_->UpdateProgress(status, position, total);
    });
    if (boot.LoadImage(file.toLocal8Bit().toStdString()) != BootFileLoaded) {
        failed("Tiedoston lataaminen epäonnistui... yritä uudelleen!");
        return;
    }
    // A failed version check goes on as after a newer file.
    const int versions = boot.CompareVersion();
    if (versions == VersionEqual || versions == VersionReceiverNewer) {
        const QString text = versions == VersionEqual
                                 ? QStringLiteral("Laitteen ohjelmistoversio on jo sama kuin tiedoston\nHaluatko kuitenkin ladata sen uudelleen?")
                                 : QStringLiteral("Laitteen ohjelmistoversio on uudempi kuin tiedoston\nHaluatko kuitenkin ladata tiedoston?");
        if (!ui_.Question(QStringLiteral("Versioristiriita"), text)) {
            hide();
            return;
        }
    }
    // The link keeps its rate: the tool cannot change its own side of it (in hooked mode the port
    // is the host's), so asking the boot loader for 115200 would strand the receiver there.
    if (boot.StartBootLoader(false) != BootStarted) {
        failed("Päivitysohjelmiston käynnistys epäonnistui... yritä uudelleen!");
        return;
    }
    if (boot.ProgramImage() != BootFirmwareUpdated) {
        failed("Ohjelmointi epäonnistui... yritä uudelleen!");
        return;
    }
    ui_.Message(QStringLiteral("Valmis!"), QStringLiteral("Ohjelmointi onnistui!"));
    hide();
    StartPoller();
}

}  // namespace vexacfg
