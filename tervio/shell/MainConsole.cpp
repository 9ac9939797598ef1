// The main window's way into the receiver console, and its button that switches a Leica
// receiver's own NTRIP client on.
#include "Main.h"

#include "Housekeeping.h"
#include "IniUtils.h"
#include "LeicaSetup.h"
#include "MainState.h"
#include "ReceiverConsole.h"
#include "ReceiverWatchdog.h"
#include "SerialReceiverPort.h"
#include "WindowStacking.h"
#include "Wiring.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>

namespace {
constexpr int kPollMs = 20;
// A reply's tail is read once its line has ended, or this long after the awaited text.
constexpr platform::Millis kTailSettleMs = 100;
constexpr size_t kMaxTapBytes = 64 * 1024;
}  // namespace

void TMainForm::CreateConsoleControls(const TStartupSettingsEffects& fx) {
    LeicaConfig = new TLeicaConfig(this, *ConsoleClock);
    CentreWhenShown(LeicaConfig, TCentreOn::Screen);
    TLeicaConsoleHost host;
    host.StartingUp = [] { return MainState().StartingUp != 0; };
    host.Closing = [] { return MainState().Closing != 0; };
    // Reports 0 when there is no GPS port object, so the console can tell a missing port from a
    // real baud rate.
    host.MainGpsRate = [this] { return ApdComPortGPS ? static_cast<int>(ApdComPortGPS->baudRate()) : 0; };
    host.MainGpsPortNumber = [] { return MainSettings().ComGPS; };
    host.SetMainGpsRate = [this](int rate) {
        // Ignores rates of zero or less and leaves the port's current rate unchanged.
        if (ApdComPortGPS && rate > 0) ApdComPortGPS->setBaudRate(rate);
    };
    host.HandBack = [this] { HandBackFromConsole(); };
    host.ShowMain = [this] {
        show();
        raise();
        activateWindow();
    };
    LeicaConfig->SetHost(std::move(host));

    // The receiver console's entry under Settings > GPS Control, before the configuration tool's
    // submenu; the user level may disable it (ApplyUserLevelMenus).
    if (auto* gnss = findChild<QMenu*>("GPSControl1")) {
        MenuLeica = new QAction("GPS Config", gnss);
        auto* tool = findChild<QMenu*>("HalvoricGNSS1");
        // When the configuration tool's submenu is not found, a null position makes Qt append the
        // action at the end of the menu.
        gnss->insertAction(tool ? tool->menuAction() : nullptr, MenuLeica);
        MenuLeica->setObjectName("MenuLeica");
        MenuLeica->setVisible(fx.ReceiverConsoleMenusVisible);
        connect(MenuLeica, &QAction::triggered, this, [this] { MenuLeicaClick(); });
    }
    BitBtnConnectNtrip = new QPushButton("Leica NTRIP connect", this);
    BitBtnConnectNtrip->setObjectName("BitBtnConnectNtrip");
    BitBtnConnectNtrip->setVisible(fx.NtripConnectButtonVisible);
    statusBar()->addPermanentWidget(BitBtnConnectNtrip);
    connect(BitBtnConnectNtrip, &QPushButton::clicked, this, [this] { BitBtnConnectNtripClick(); });
}

// Does nothing when MainSettings().UseLibSatio is set. Otherwise it stops the main timer and
// closes both ports so the console can open them itself. It then loads the console's ports and
// baud rates from the ini file, defaulting to port 1 at 9600 baud.
void TMainForm::MenuLeicaClick() {
    if (MainSettings().UseLibSatio) return;
    TimerMain->stop();
    for (QSerialPort* p : {ApdComPortGPS, ApdComPortHalvoric})
        if (p->isOpen()) p->close();
    const std::string& ini = IniState().IniFileName;
    LeicaConfig->SetClock(*ConsoleClock);
    const int baud1 = IniReadInt("Com", "BaudGPS", 9600, ini), baud2 = IniReadInt("Com", "BaudHalvoric", 9600, ini);
    LeicaConfig->SetPort(0, IniReadInt("Com", "ComGPS", 1, ini), baud1);
    LeicaConfig->SetPort(1, IniReadInt("Com", "ComHalvoric", 1, ini), baud2);
    LeicaConfig->ComboBaudRate->setCurrentText(QString::number(baud1));
    LeicaConfig->ComboBaudRate2->setCurrentText(QString::number(baud2));
    LeicaConfig->show();
    LeicaConfig->raise();
    LeicaConfig->activateWindow();
}

// Reopens only the ports that are configured (number above 0) and not already open. Each one
// reopens at whatever rate its port object now holds, which the console may have changed through
// SetMainGpsRate. The main timer starts again last, after the ports are back.
void TMainForm::HandBackFromConsole() {
    const TMainSettings& ms = MainSettings();
    if (ms.ComGPS > 0 && !ApdComPortGPS->isOpen()) {
        OpenSerialPort(ApdComPortGPS, ms.ComGPS, static_cast<int>(ApdComPortGPS->baudRate()), "COM GPS already in use");
        // The watchdogs are restarted from the current time only when the GPS port is reopened
        // here.
        RestartReceiverWatchdogs(HousekeepingState(), platform::steadyClock().nowMs());
    }
    if (ms.ComHalvoric > 0 && !ApdComPortHalvoric->isOpen())
        OpenSerialPort(ApdComPortHalvoric, ms.ComHalvoric, static_cast<int>(ApdComPortHalvoric->baudRate()),
                       "COM Halvoric already in use");
    TimerMain->start();
}

void TMainForm::BitBtnConnectNtripClick() {
    KeyClick();
    QSerialPort* port = ApdComPortGPS;
    if (!port->isOpen()) port->open(QIODevice::ReadWrite);
    RestartReceiverWatchdogs(HousekeepingState(), platform::steadyClock().nowMs());
    // Discards pending input so an acknowledgement left over from an earlier exchange cannot be
    // matched.
    port->clear(QSerialPort::Input);
    port->readAll();
    // The position reader keeps reading the port; the wait sees every byte through the tap.
    TSerialReceiverInput* input = wiring_ ? wiring_->SerialInput() : nullptr;
    // The buffer is shared because the tap and the poll lambda both use it after this method has
    // returned.
    auto seen = std::make_shared<std::string>();
    if (input)
        input->SetGpsTap([seen](std::string_view bytes) {
            seen->append(bytes);
            // Keeps only the newest kMaxTapBytes. For example, at 65,540 bytes the first 4 are
            // erased, leaving 65,536.
            if (seen->size() > kMaxTapBytes) seen->erase(0, seen->size() - kMaxTapBytes);
        });
    // The button stays disabled until finish runs, so two waits never overlap.
    BitBtnConnectNtrip->setEnabled(false);
    auto* poll = new QTimer(this);
    poll->setInterval(kPollMs);
    const platform::Millis start = ConsoleClock->nowMs();
    // -1 means the acknowledgement has not been seen yet. Otherwise it holds the steady-clock time
    // of the poll that first saw it.
    auto foundAt = std::make_shared<platform::Millis>(-1);
    connect(poll, &QTimer::timeout, this, [this, poll, input, seen, start, foundAt] {
        // Stops and deletes the timer, removes the tap and re-enables the button. An empty text
        // shows no message, so a rejected reply ends silently.
        const auto finish = [&](const std::string& text) {
            poll->stop();
            poll->deleteLater();
            if (input) input->SetGpsTap(nullptr);
            BitBtnConnectNtrip->setEnabled(true);
            if (!text.empty()) ShowMessageOpen(QMessageBox::Information, "Information", text);
        };
        static constexpr std::string_view kAck = "$PLEIR,ACK,";
        // The match ignores case.
        const size_t at = FindNoCase(*seen, kAck);
        if (at != std::string::npos) {
            const std::string tail = seen->substr(at + kAck.size(), kReplyTailBytes);
            const platform::Millis now = platform::steadyClock().nowMs();
            if (*foundAt < 0) *foundAt = now;
            // For example, an acknowledgement first seen at 1000 ms, with no newline and a short
            // tail, is judged at the first poll at or after 1100 ms.
            if (tail.find('\n') != std::string::npos || tail.size() >= kReplyTailBytes || now - *foundAt >= kTailSettleMs)
                finish(LeicaTailOk(tail, "CTL") ? "OK" : "");
            // Once the acknowledgement has been seen, the overall timeout below no longer applies.
            return;
        }
        // Measured on ConsoleClock from the click, while the tail wait uses the steady clock.
        if (ConsoleClock->nowMs() - start >= kWait500Ticks) finish("GPS not responding.");
    });
    poll->start();
    // The tap is installed and the poll timer started before the sentence goes out, so an
    // immediate reply is still captured.
    const std::string sentence = LeicaSentence("$PLEIS,CTL,128,1");
    port->write(sentence.data(), static_cast<qint64>(sentence.size()));
}
