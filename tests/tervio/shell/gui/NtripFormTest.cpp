// The "NTRIP" window over a client thread on a scripted library: settings shown and saved, the
// thread restarted or stopped, the status shown ten times a second, "Disconnect".
#include "IniUtils.h"
#include "NtripForm.h"
#include "SettingsRecord.h"

#include "../../support/TempFolder.h"
#include "../../support/TextOut.h"
#include "WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// A caster that takes the connection and then has nothing to send.
class QuietLibrary final : public INtripLibrary {
public:
    // The client thread calls this while the test reads hosts, so both sides take the same mutex.
    // Returning 1 lets the connection go on.
    int Initialize(const char* host, const char*, const char*, const char*, const char* password, const char*) override {
        std::lock_guard lock(mutex_);
        hosts.emplace_back(host);
        passwords.emplace_back(password);
        return 1;
    }
    // Gives fixed text per field number and an empty string for any other. For example, fields 9,
    // 8, 2 and 3 make the status line "[ NLD - TEST ] RTCM3 (Delft)" checked below.
    int ServerDetail(char* buf, int size, int field) override {
        static const std::map<int, std::string> fields = {{2, "RTCM3"}, {3, "Delft"}, {4, "RTCM 3.2"},
                                                         {5, "1005(10)"}, {7, "GPS"}, {8, "TEST"}, {9, "NLD"}, {12, "1"}};
        const auto it = fields.find(field);
        return copyText(it == fields.end() ? std::string() : it->second, buf, size);
    }
    // Every correction read returns -2. With this, the status test expects one failure, a last
    // length of 0, and LastError's text in the status panel.
    int CorrectionData(void*, int, const char*) override { return -2; }
    int LastError(char* buf, int size) override { return copyText("Reconnection interval not reached", buf, size); }
    int ConnectionCount() override { return 7; }
    int Shutdown() override {
        // Atomic because Shutdown may run on the client thread while the test reads the count.
        ++shutdowns;
        return 0;
    }
    // Copies under the lock and stays empty until the first Initialize, which is what the waits
    // poll on.
    std::string firstHost() {
        std::lock_guard lock(mutex_);
        return hosts.empty() ? std::string() : hosts.front();
    }
    std::mutex mutex_;
    std::vector<std::string> hosts, passwords;
    std::atomic<int> shutdowns{0};
};

// A pseudo-terminal: the port opens the slave, the test reads what arrives at the master.
struct Pty {
    int master = -1;
    std::string slave;
    // The master is non-blocking, so drain returns when nothing more is waiting. slave stays empty
    // if any setup step fails, which the tests assert on before opening ports.
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    std::string received;
    // Appends all bytes readable now; received keeps growing across calls, so a comparison sees
    // the whole stream so far.
    const std::string& drain() {
        char chunk[256];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(n));
        return received;
    }
};

// Answers the next message box with OK and keeps its title and text.
struct MessageBoxAnswer {
    QString title, text;
    QTimer timer;
    // Polls every 10 ms for a visible message box. It can run only while an event loop runs, such
    // as the modal loop the save click starts. After the first box it accepts, it stops.
    MessageBoxAnswer() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    box->accept();
                    timer.stop();
                }
        });
        timer.start();
    }
};

// SetUp writes an ini with NTRIP disabled and fills the NTRIP settings the form shows. slot is
// declared after lib and clock, so it is destroyed before the library it uses.
class NtripFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        IniState() = TIniState{};
        IniState().IniFileName = home.write("Trendal.ini", "[NTRIP]\r\nNtrip_enabled=0\r\n");
        MainSettings() = TMainSettings{};
        TMainSettings& m = MainSettings();
        m.NtripHost = "caster.example";
        m.NtripPort = "2101";
        m.NtripMountpoint = "RTCM3";
        m.NtripUsername = "rover";
        m.NtripPassword = "secret";
        m.SendToComHalvoric2 = 1;
    }
    // Freeing the slot first stops any client thread before the global settings it read are reset.
    void TearDown() override {
        slot.Free();
        MainSettings() = TMainSettings{};
        IniState() = TIniState{};
    }
    // Reads the stored text without decoding, so Password comes back scrambled.
    std::string ini(const char* key) { return IniReadRaw("NTRIP", key, IniState().IniFileName); }

    TempFolder home;
    platform::FakeClock clock;
    QuietLibrary lib;
    TNtripThreadSlot slot{lib, clock};
};

TEST_F(NtripFormTest, SaveWritesTheSettingsAndRestartsOrStopsTheThread) {
    // FormActivate fills the fields from MainSettings. CheckBox2 starts checked because
    // SendToComHalvoric2 is 1, and the enable box starts unchecked because NtripEnabled was left
    // at its default.
    TFormNtrip form(nullptr, slot);
    form.FormActivate();
    EXPECT_EQ(form.EditHost->text(), "caster.example");
    EXPECT_EQ(form.EditPassword->text(), "secret");
    EXPECT_EQ(form.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.CheckBoxVexanetEnabled->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_TRUE(form.CheckBox2->isChecked());

    form.CheckBoxVexanetEnabled->setChecked(true);
    form.CheckBox1->setChecked(true);
    form.CheckBox2->setChecked(false);
    // A new host shows whether a thread started by this save uses the values just saved.
    form.EditHost->setText("127.0.0.1");
    {
        MessageBoxAnswer answer;
        QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
        EXPECT_EQ(answer.title, "Information");
        EXPECT_EQ(answer.text, "Settings saved.");
    }
    EXPECT_EQ(ini("Ntrip_Enabled"), "1");
    EXPECT_EQ(ini("SendToComGps"), "1");
    EXPECT_EQ(ini("SendToComHalvoric2"), "0");
    EXPECT_EQ(ini("Host"), "127.0.0.1");
    EXPECT_EQ(UnScramble(ini("Password")), "secret");
    EXPECT_EQ(TempFolder::read(IniState().IniFileName).find("secret"), std::string::npos)
        << "the password is never stored in the clear";
    EXPECT_EQ(MainSettings().NtripEnabled, 1);
    EXPECT_EQ(MainSettings().SendToComGps, 1);
    ASSERT_TRUE(slot.Has());
    // Before a GGA sentence is set, the thread shows the waiting text and does not connect, so one
    // is set before waiting for Initialize.
    slot.SetNtripGGA("$GPGGA,120000.00,5209.0000,N,00522.8000,E,4,12,0.8,1.2,M,45.0,M,1,0001*55");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lib.firstHost().empty(); }, testwait::scaledMs(5000)));
    EXPECT_EQ(lib.firstHost(), "127.0.0.1") << "the new thread uses the saved values";

    // A second save with NTRIP disabled must leave the slot empty, after exactly one Shutdown.
    form.CheckBoxVexanetEnabled->setChecked(false);
    {
        MessageBoxAnswer answer;
        QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
    }
    EXPECT_EQ(ini("Ntrip_Enabled"), "0");
    EXPECT_FALSE(slot.Has());
    EXPECT_EQ(lib.shutdowns.load(), 1);
    // Calling the timer slot directly updates the panels at once. With no thread they show
    // placeholders and the progress bar's maximum is 1.
    form.TimerStatusTimer();
    EXPECT_EQ(form.StatusPanel2->text(), "Not connected");
    EXPECT_EQ(form.StatusPanel1->text(), "--/--");
    EXPECT_EQ(form.LabelCorrMsgLen->text(), "Correction message length: ---");
    EXPECT_EQ(form.ServerDet1->text(), "-");
    EXPECT_EQ(form.EditNmea->text(), "-");
    EXPECT_EQ(form.ProgressBarCorrData->maximum(), 1);
}

// The saved password comes back through the settings read at the next start.
TEST_F(NtripFormTest, SavedPasswordIsReadBackAtTheNextStart) {
    {
        TFormNtrip form(nullptr, slot);
        form.FormActivate();
        // The password holds a space and the characters =, ; and #, all of which must survive the
        // scrambled storage.
        form.EditPassword->setText("pa ss=w0rd;#");
        MessageBoxAnswer answer;
        QTest::mouseClick(form.ButtonSave, Qt::LeftButton);
    }
    EXPECT_EQ(TempFolder::read(IniState().IniFileName).find("pa ss"), std::string::npos);
    MainSettings() = TMainSettings{};
    // Reads the whole ini named by IniState again into MainSettings, the same way as at program
    // start.
    ReadStartupSettings();
    EXPECT_EQ(MainSettings().NtripPassword, "pa ss=w0rd;#");
    TFormNtrip form(nullptr, slot);
    form.FormActivate();
    EXPECT_EQ(form.EditPassword->text(), "pa ss=w0rd;#");

    // A password typed into the file by hand is read as it stands; a missing one takes the
    // default, stored scrambled.
    IniWritePlain("NTRIP", "Password", "typed", IniState().IniFileName);
    ReadStartupSettings();
    EXPECT_EQ(MainSettings().NtripPassword, "typed");
    // An empty value gives the default, which is also written back to the file scrambled.
    IniWritePlain("NTRIP", "Password", "", IniState().IniFileName);
    ReadStartupSettings();
    EXPECT_EQ(MainSettings().NtripPassword, "drimpels");
    EXPECT_EQ(UnScramble(ini("Password")), "drimpels");
    EXPECT_EQ(TempFolder::read(IniState().IniFileName).find("drimpels"), std::string::npos);
}

TEST_F(NtripFormTest, StatusTimerShowsTheRunningThread) {
    TFormNtrip form(nullptr, slot);
    form.show();
    // The form is shown, so its status timer runs and updates the panels from the thread started
    // here.
    slot.Create(NtripConfigFromSettings());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusPanel2->text() == kNtripWaitingGgaText; }, testwait::scaledMs(5000)));
    const std::string gga = "$GPGGA,120000.00,5209.0000,N,00522.8000,E,4,12,0.8,1.2,M,45.0,M,1,0001*55";
    // The sentence goes in with CRLF, yet the form shows it without them, as the last check
    // compares against gga alone.
    slot.SetNtripGGA(gga + "\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusPanel1->text() == "Fails: 1/0"; }, testwait::scaledMs(5000)));
    EXPECT_EQ(form.StatusPanel2->text(), "Reconnection interval not reached");
    EXPECT_EQ(form.LabelCorrMsgLen->text(), "Last message length: 0 Connections: 7");
    EXPECT_EQ(form.ServerDet1->text(), "[ NLD - TEST ] RTCM3 (Delft)");
    EXPECT_EQ(form.ServerDet2->text(), "RTCM 3.2 (GPS)");
    EXPECT_EQ(form.ServerDet3->text(), "1005(10)");
    EXPECT_EQ(form.EditNmea->text().toStdString(), gga);
    // A running thread sets the progress maximum to 300, against 1 when none runs.
    EXPECT_EQ(form.ProgressBarCorrData->maximum(), 300);
}

TEST_F(NtripFormTest, DisconnectEndsTheConnectionAndCloseHides) {
    TFormNtrip form(nullptr, slot);
    form.show();
    slot.Create(NtripConfigFromSettings());
    // Disconnect empties the slot and calls Shutdown once before the click returns. The panel
    // changes only at the next status tick, hence the wait.
    QTest::mouseClick(form.ButtonNtripShutDown, Qt::LeftButton);
    EXPECT_FALSE(slot.Has());
    EXPECT_EQ(lib.shutdowns.load(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusPanel2->text() == "Not connected"; }, testwait::scaledMs(5000)));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(NtripFormTest, CorrectionsGoOutOnTheGpsPortAndTheSecondMachinePortOpenedOnDemand) {
    // Only the GPS port and the second machine port may receive corrections in this setup: both
    // send flags are on and DualRTK is 0.
    TMainSettings& m = MainSettings();
    m.UseLibSatio = false;
    m.SendToComGps = 1;
    m.SendToComHalvoric2 = 1;
    Setting.DualRTK = 0;
    Pty gpsPty, machinePty, machine2Pty;
    ASSERT_FALSE(gpsPty.slave.empty());
    ASSERT_FALSE(machine2Pty.slave.empty());
    // The second machine port is left closed so the forwarding call has to open it itself.
    QSerialPort gps(QString::fromStdString(gpsPty.slave));
    QSerialPort machine(QString::fromStdString(machinePty.slave));
    QSerialPort machine2(QString::fromStdString(machine2Pty.slave));
    ASSERT_TRUE(gps.open(QIODevice::ReadWrite)) << gps.errorString().toStdString();
    ASSERT_TRUE(machine.open(QIODevice::ReadWrite));

    // RTCM 3 framing bytes and line ends must pass unchanged.
    const std::string block("\xD3\x00\x13\x3E\xD0\r\n\x00\xFF", 9);
    ForwardCorrectionsToReceivers(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()), &gps,
                                  &machine, &machine2);
    EXPECT_TRUE(machine2.isOpen());
    // Polls until both masters have at least the whole block, since the ports write
    // asynchronously.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gpsPty.drain().size() >= block.size() && machine2Pty.drain().size() >= block.size(); }, testwait::scaledMs(5000)));
    EXPECT_EQ(gpsPty.received, block);
    EXPECT_EQ(machine2Pty.received, block);
    EXPECT_TRUE(machinePty.drain().empty()) << "the machine port takes corrections only with two receivers";
}

}  // namespace
