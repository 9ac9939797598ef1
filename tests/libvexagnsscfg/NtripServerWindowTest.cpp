// The stream list window as the user reaches it: the host lends its receiver (the fake NavCom on a
// pseudo-terminal) to the tool, the main window's menu item opens "VexaNet output streams (ntrip)",
// and the streams of ntripserver.ini run against fake casters on loopback.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "FakeCaster.h"
#include "FakeNavcom.h"
#include "FreshPort.h"
#include "IniFile.h"
#include "TestFrames.h"
#include "ToolEnv.h"
#include "ToolMenuClick.h"
#include "WaitFor.h"
#include "satio.h"
#include "vexagnsscfg.h"

using fakereceiver::FakeNavcom;
using namespace std::chrono_literals;

namespace {

// Polls the condition until it holds or the limit passes, processing Qt events on every try so
// widgets the tool creates or updates through the event loop become visible to the checks.
template <class Condition>
bool waitGui(Condition&& condition, std::chrono::milliseconds limit = 5000ms) {
    return testwait::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    }, limit);
}

// Matches the exact title and only visible windows, so a hidden window reads as absent, which the
// close and reopen checks rely on.
QWidget* topLevel(const char* title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String(title) && w->isVisible()) return w;
    return nullptr;
}
QWidget* toolWindow() { return topLevel("Halvoric GNSS utility"); }
QWidget* streamsWindow() { return topLevel("VexaNet output streams (ntrip)"); }
// One stream's section of the stream file: a caster on this machine at `port`, mount point BASE7.
std::string streamSection(const char* name, const std::string& port, const char* password, bool autoConnect,
                          const char* format) {
    // Every stream points at this machine with mount point BASE7; only the port, password,
    // automatic connection flag and format differ.
    return std::string("[") + name + "]\nHostName=127.0.0.1\nHostPort=" + port + "\nMountpoint=BASE7\nPassword=" + password
           + "\nAutoConnect=" + (autoConnect ? "1" : "0") + "\nStreamFormat=" + format + "\n";
}

// A null widget gives null, so lookups in a window that is not shown yet just fail the current
// poll.
template <class T>
T* in(QWidget* w, const char* name) {
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}
QString label(const char* name) {
    auto* l = in<QLabel>(streamsWindow(), name);
    return l ? l->text() : QString();
}
// ListBox1 holds the stream names and ListBox2 the message lines.
QListWidget* names() { return in<QListWidget>(streamsWindow(), "ListBox1"); }
QStringList messages() {
    QStringList lines;
    if (auto* l = in<QListWidget>(streamsWindow(), "ListBox2"))
        for (int i = 0; i < l->count(); ++i) lines << l->item(i)->text();
    return lines;
}
// An ASSERT here ends only this helper; the calling test goes on.
void click(const char* button) {
    auto* b = in<QPushButton>(streamsWindow(), button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
}
// The add and modify dialog is a child of the streams window named ServerInputForm and counts only
// while visible.
QDialog* serverDialog() {
    QWidget* w = streamsWindow();
    auto* d = w ? w->findChild<QDialog*>(QStringLiteral("ServerInputForm")) : nullptr;
    return d && d->isVisible() ? d : nullptr;
}
// The name must match exactly one item; making it current selects that stream, which drives the
// labels read afterwards.
void highlight(const QString& name) {
    QListWidget* l = names();
    ASSERT_NE(l, nullptr);
    const auto found = l->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    l->setCurrentItem(found.first());
}

std::string str(const satiotest::Bytes& b) { return std::string(b.begin(), b.end()); }

class StreamWindow : public ::testing::Test {
protected:
    // SATIO_EXTRA_PORTS names the fake receiver's terminal path and TERVIO_HOME the directory
    // holding the tool's files; both are set before the library is loaded. A failed dlopen or
    // dlsym leaves hookedStartup null, which each test asserts against. Both casters take mount
    // point BASE7 with source password PASS.
    StreamWindow() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
        ::setenv("TERVIO_HOME", env.configHome().c_str(), 1);
        lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib) hookedStartup = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
        fakecaster::CasterConfig cfg;
        cfg.mountpoint = "BASE7";
        casterA = std::make_unique<fakecaster::FakeCaster>(cfg);
        casterB = std::make_unique<fakecaster::FakeCaster>(cfg);
        casterA->setSourcePassword("PASS");
        casterB->setSourcePassword("PASS");
    }
    // The device is closed before the library is unloaded; zero means it was never opened.
    ~StreamWindow() override {
        if (device > 0) GNSS_CloseDevice(device);
        if (lib) ::dlclose(lib);
        ::unsetenv("TERVIO_HOME");
    }
    void hostOpens() {
        // Opens the receiver at 57600 baud and waits until its state reaches PortConnected.
        device = vexatest::openFresh(rx, [&] { return GNSS_OpenDevice(rx->slavePath().c_str(), 57600, nullptr, -1, nullptr); });
        ASSERT_GT(device, 0);
        ASSERT_TRUE(testwait::waitFor([&] { return GNSS_GetDeviceState(device) >= PortConnected; }));
    }
    // The first chunk the caster received that starts with SOURCE, which holds the login
    // connection's bytes so far; empty until a login arrives.
    std::string source(const fakecaster::FakeCaster& c) const {
        for (const std::string& r : c.received())
            if (r.rfind("SOURCE ", 0) == 0) return r;
        return {};
    }
    std::string ini() const { return (env.configHome() / "ntripserver.ini").string(); }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    std::unique_ptr<fakecaster::FakeCaster> casterA, casterB;
    DevHandle device = 0;
    void* lib = nullptr;
    VexaHookedStartupFn hookedStartup = nullptr;
};

TEST_F(StreamWindow, MenuOpensTheStreamsWhichStreamAddAndDisconnect) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    // Base A has the right password, Base B a wrong one, and Idle has no password, format or
    // automatic connection.
    std::ofstream(ini()) << "[Config]\nNtripServers=Base A;Base B;Idle\n"
                         << streamSection("Base A", casterA->portText(), "PASS", true, "RTCM3")
                         << streamSection("Base B", casterB->portText(), "WRONG", true, "CMR")
                         << "[Idle]\nHostName=127.0.0.1\nHostPort=1\nMountpoint=IDLE\n";
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    // The returned descriptor becomes readable once the tool shuts down, which the end of the test
    // polls for.
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitGui([] { return toolWindow() != nullptr; }));

    // The streams marked for automatic connection start once the receiver answers, shown or not.
    ASSERT_TRUE(waitGui([&] { return !source(*casterA).empty(); })) << "Base A logs in";
    EXPECT_EQ(streamsWindow(), nullptr);
    // This test program exports no version block: the agent texts are empty.
    const std::string login =
        "SOURCE PASS /BASE7\r\nSource-Agent: NTRIP /\nReceiver-Info: NCT VX-3000,SN 104270,L1L2 RT/3.1.2\r\n\r\n\r\n";
    // 47 is the length of the hello line the stream thread sends after logging in, before any
    // receiver data.
    EXPECT_TRUE(waitGui([&] { return source(*casterA).size() >= login.size() + 47; }));
    EXPECT_EQ(source(*casterA), login + "!MSG![VexaBaseCfg::NtripServerThread]Hello!!!\r\n");

    // The tool's window stands in the middle of the screen, away from the corner.
    {
        // Centring the tool takes it off the origin, so the check that the streams window is not
        // on the tool's corner means something.
        const QRect room = toolWindow()->screen()->availableGeometry();
        toolWindow()->move(room.center() - QPoint(toolWindow()->width() / 2, toolWindow()->height() / 2));
        ASSERT_TRUE(waitGui([] { return toolWindow()->pos() != QPoint(0, 0); }));
    }
    // The streams menu item, found by object name, must be enabled once the receiver is open.
    auto* item = toolWindow()->findChild<QAction*>(QStringLiteral("VexaNetpalvelin1"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(waitGui([] { return streamsWindow() != nullptr && names() && names()->count() == 3; }));
    // Opening the window highlights the first stream in file order.
    EXPECT_EQ(names()->currentItem()->text(), QStringLiteral("Base A"));
    {
        // On the screen and off the tool's menus, which it leaves usable (where it goes beside
        // the tool is the placement test's); not in a corner under the tool's window.
        const QRect tool = toolWindow()->frameGeometry();
        const QRect streams = streamsWindow()->frameGeometry();
        const QRect room = toolWindow()->screen()->availableGeometry();
        EXPECT_TRUE(room.contains(streams)) << "on the screen";
        const auto* bar = toolWindow()->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        // The streams window must not cover the menu bar, measured in global coordinates.
        EXPECT_FALSE(streams.intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())))
            << "over the tool's menus: tool " << tool.x() << "," << tool.y() << " " << tool.width() << "x" << tool.height() << "; streams "
            << streams.x() << "," << streams.y() << " " << streams.width() << "x" << streams.height();
        EXPECT_NE(streams.topLeft(), tool.topLeft());
    }
    // Label1 names Base A's RTCM3 format and Label4 its mount point.
    EXPECT_TRUE(waitGui([] { return label("Label1") == QLatin1String("Correction format: RTCM 3.x"); }));
    EXPECT_TRUE(waitGui([] { return label("Label4") == QLatin1String("Mountpoint:BASE7"); }));

    // The 12-bit message number 1005 fills byte 0 (1005 >> 4 = 62) and the high half of byte 1 (13
    // << 4); the RTCM 3 frame adds a 3-byte header and a 3-byte CRC, so 19 payload bytes go out as
    // 25.
    const satiotest::Bytes frame = [] {
        satiotest::Bytes payload(19, 0x33);
        payload[0] = 1005 >> 4;
        payload[1] = ((1005 & 0xF) << 4) | 3;
        return satiotest::rtcm3Frame(payload);
    }();
    ASSERT_TRUE(rx->send(frame));
    EXPECT_TRUE(waitGui([] { return label("Label2") == QLatin1String("Total bytes sent to caster: 25"); }))
        << label("Label2").toStdString();
    // One line per message type: its type, frame length, count and an interval of -1.00s after its
    // first frame.
    EXPECT_TRUE(waitGui([] { return messages() == QStringList{"MsgType:1005 ,len 25 ,count:1 ,interval:-1.00s"}; }))
        << messages().join('|').toStdString();
    EXPECT_TRUE(waitGui([&] { return source(*casterA).size() >= login.size() + 47 + 25; }));
    // Everything after the login and the hello line must be the frame itself; std::min keeps
    // substr in range while the string is shorter.
    EXPECT_EQ(source(*casterA).substr(std::min(source(*casterA).size(), login.size() + 47)), str(frame));

    // Base B's caster refused the password; its answer appears in Label3 and its format in Label1.
    highlight(QStringLiteral("Base B"));
    EXPECT_TRUE(waitGui([] { return label("Label3").startsWith(QLatin1String("Connection failed :ERROR - Bad Password")); }))
        << label("Label3").toStdString();
    EXPECT_EQ(label("Label1"), QStringLiteral("Correction format: CMR/CMR+"));
    highlight(QStringLiteral("Base A"));
    // Back on Base A the counters and message list are its own again, not Base B's failure.
    EXPECT_TRUE(waitGui([] {
        return label("Label2") == QLatin1String("Total bytes sent to caster: 25") && messages().size() == 1 &&
               !label("Label3").startsWith(QLatin1String("Connection failed"));
    }));
    std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
    // Keeps a picture of the window among the test artefacts.
    EXPECT_TRUE(streamsWindow()->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/ntrip-streams.png")));

    highlight(QStringLiteral("Idle"));
    // Idle never started: it is not marked for automatic connection, so nothing was sent.
    EXPECT_TRUE(waitGui([] { return label("Label3") == QLatin1String("Server status message: NOT CONNECTED!"); }));
    EXPECT_EQ(label("Label2"), QStringLiteral("Total bytes sent to caster: 0"));
    // Idle's section has no StreamFormat, and the label reads CMR/CMR+.
    EXPECT_EQ(label("Label1"), QStringLiteral("Correction format: CMR/CMR+"));

    // "Add new" proposes the first free "New server n" and stores what "Save" confirms.
    click("Button1");
    ASSERT_TRUE(waitGui([] { return serverDialog() != nullptr; }));
    QDialog* d = serverDialog();
    // The dialog's defaults: the proposed name, port 2101, the preset Edit4 and Edit5 texts, the
    // first format and automatic connection off.
    EXPECT_EQ(in<QLineEdit>(d, "Edit1")->text(), QStringLiteral("New server 3"));
    EXPECT_TRUE(in<QLineEdit>(d, "Edit1")->isEnabled());
    EXPECT_EQ(in<QLineEdit>(d, "Edit3")->text(), QStringLiteral("2101"));
    EXPECT_EQ(in<QLineEdit>(d, "Edit4")->text(), QStringLiteral("KFNUNT8"));
    EXPECT_EQ(in<QLineEdit>(d, "Edit5")->text(), QStringLiteral("QELT"));
    EXPECT_EQ(in<QComboBox>(d, "ComboBox1")->currentIndex(), 0);
    EXPECT_FALSE(in<QCheckBox>(d, "CheckBox1")->isChecked());
    // "base a" differs from Base A only in letter case and is refused with a message box.
    in<QLineEdit>(d, "Edit1")->setText(QStringLiteral("base a"));
    in<QLineEdit>(d, "Edit2")->setText(QStringLiteral("caster.example"));
    in<QComboBox>(d, "ComboBox1")->setCurrentIndex(3);
    in<QPushButton>(d, "Button1")->click();
    QMessageBox* box = nullptr;
    // The message box may be a top-level window or a child of the streams window, so both are
    // searched.
    ASSERT_TRUE(waitGui([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (!box) box = streamsWindow()->findChild<QMessageBox*>();
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(box->text(), QStringLiteral("Invalid or duplicate name"));
    // Accepting the message closes the dialog as well, and nothing is stored.
    box->accept();
    EXPECT_TRUE(waitGui([] { return !serverDialog(); }));
    EXPECT_EQ(names()->count(), 3) << "a duplicate name is not stored";

    click("Button1");
    ASSERT_TRUE(waitGui([] { return serverDialog() != nullptr; }));
    d = serverDialog();
    // This time the proposed name is kept; combo index 3 is stored as RTCM2 and the unchecked box
    // as AutoConnect=0.
    in<QLineEdit>(d, "Edit2")->setText(QStringLiteral("caster.example"));
    in<QComboBox>(d, "ComboBox1")->setCurrentIndex(3);
    in<QPushButton>(d, "Button1")->click();
    ASSERT_TRUE(waitGui([] { return names()->count() == 4; }));
    EXPECT_EQ(names()->item(3)->text(), QStringLiteral("New server 3"));
    EXPECT_TRUE(waitGui([&] {
        // The new name is appended to the NtripServers list in the file, separated by semicolons.
        return platform::IniFile::readString(ini(), "Config", "NtripServers", "") == "Base A;Base B;Idle;New server 3";
    }));
    EXPECT_EQ(platform::IniFile::readString(ini(), "New server 3", "StreamFormat", ""), "RTCM2");
    EXPECT_EQ(platform::IniFile::readString(ini(), "New server 3", "AutoConnect", ""), "0");

    // Disconnect stops the highlighted stream.
    highlight(QStringLiteral("Base A"));
    click("Button5");
    EXPECT_TRUE(waitGui([] { return label("Label3") == QLatin1String("Server status message: NOT CONNECTED!"); }));

    // Closing hides the window; showing it again highlights the first stream.
    highlight(QStringLiteral("Base B"));
    streamsWindow()->close();
    ASSERT_TRUE(waitGui([] { return streamsWindow() == nullptr; }));
    item->trigger();
    ASSERT_TRUE(waitGui([] { return streamsWindow() != nullptr && names()->currentItem(); }));
    // Base B was highlighted before closing, yet Base A is current again.
    EXPECT_TRUE(waitGui([] { return names()->currentItem()->text() == QLatin1String("Base A"); }));

    // Closing the main window ends the tool, which the hooked descriptor reports by becoming
    // readable within 15 s.
    toolWindow()->close();
    EXPECT_TRUE(waitGui([&] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }, 15s));
    ::close(fd);
}

// Two streams of one format started by the tool from its stream file: both casters get every
// frame the receiver sends, and the window shows both counting.
TEST_F(StreamWindow, TwoStreamsOfOneFormatBothCarryEveryFrame) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    // Both streams send RTCM3 to their own caster with the right password and connect
    // automatically.
    std::ofstream(ini()) << "[Config]\nNtripServers=One;Two\n"
                         << streamSection("One", casterA->portText(), "PASS", true, "RTCM3")
                         << streamSection("Two", casterB->portText(), "PASS", true, "RTCM3");
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    const std::string hello = "!MSG![VexaBaseCfg::NtripServerThread]Hello!!!\r\n";
    // Bytes the caster got after the hello line, that is the corrections alone; empty until the
    // hello has arrived.
    auto after = [&](const fakecaster::FakeCaster& c) {
        const std::string all = source(c);
        const auto at = all.find(hello);
        return at == std::string::npos ? std::string() : all.substr(at + hello.size());
    };
    // Both logins, hello line included, must arrive before frames are sent, so neither stream
    // misses one.
    ASSERT_TRUE(waitGui([&] { return source(*casterA).find(hello) != std::string::npos; }, 15s));
    ASSERT_TRUE(waitGui([&] { return source(*casterB).find(hello) != std::string::npos; }, 15s));
    std::string frames;
    for (int n = 0; n < 6; ++n) {
        // Frame n has a payload of 19 + n bytes filled with 0x40 + n and message type 1005, so
        // frames differ in length and content and a lost, doubled or swapped frame shows.
        satiotest::Bytes payload(19 + static_cast<std::size_t>(n), static_cast<std::uint8_t>(0x40 + n));
        payload[0] = 1005 >> 4;
        payload[1] = ((1005 & 0xF) << 4) | 3;
        const satiotest::Bytes frame = satiotest::rtcm3Frame(payload);
        frames += str(frame);
        ASSERT_TRUE(rx->send(frame));   // once
        // After each single send both casters must hold exactly the frames so far, in order.
        ASSERT_TRUE(waitGui([&] { return after(*casterA) == frames && after(*casterB) == frames; }))
            << "frame " << n << ": " << after(*casterA).size() << " and " << after(*casterB).size() << " of "
            << frames.size();
    }
    ASSERT_TRUE(clickToolMenu(toolWindow(), "VexaNetpalvelin1"));
    ASSERT_TRUE(waitGui([] { return streamsWindow() != nullptr && names() && names()->count() == 2; }));
    // Frames of 25 to 30 bytes make 165 bytes, which each stream's Label2 must show.
    const QString total = QStringLiteral("Total bytes sent to caster: %1").arg(frames.size());
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two")}) {
        highlight(name);
        EXPECT_TRUE(waitGui([&] { return label("Label2") == total; })) << name.toStdString() << ": " << label("Label2").toStdString();
    }
    // Sharing the receiver between two streams must not send it a RESET.
    EXPECT_EQ(rx->count("RESET"), 0u);
    toolWindow()->close();
    EXPECT_TRUE(waitGui([&] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }, 15s));
    ::close(fd);
}

TEST_F(StreamWindow, ModifyRemoveAndConnect) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    // Stop is not marked for automatic connection; the list ends with a semicolon.
    std::ofstream(ini()) << "[Config]\nNtripServers=Run;Stop;\n"
                         << streamSection("Run", casterA->portText(), "PASS", true, "RTCM3")
                         << streamSection("Stop", casterB->portText(), "PASS", false, "RTCM3");
    // With the receiver silent on VERSION the login still goes ahead, and Receiver-Info then ends
    // in /0.0.0.
    rx->setSilent("VERSION", true);
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitGui([] { return toolWindow() != nullptr; }));
    // The triple CR LF marks the whole login as received.
    ASSERT_TRUE(waitGui([&] { return source(*casterA).find("\r\n\r\n\r\n") != std::string::npos; }, 10s))
        << "Run logs in";
    EXPECT_NE(source(*casterA).find("\nReceiver-Info: NCT VX-3000,SN 104270,L1L2 RT/0.0.0\r\n"), std::string::npos);
    ASSERT_TRUE(clickToolMenu(toolWindow(), "VexaNetpalvelin1"));
    ASSERT_TRUE(waitGui([] { return streamsWindow() != nullptr && names() && names()->count() == 2; }));

    // A running stream restarts with the new values even without automatic connection.
    click("Button2");
    ASSERT_TRUE(waitGui([] { return serverDialog() != nullptr; }));
    QDialog* d = serverDialog();
    // Modify opens the highlighted stream, Run, with its name locked and its values loaded; combo
    // index 1 is RTCM3.
    EXPECT_EQ(in<QLineEdit>(d, "Edit1")->text(), QStringLiteral("Run"));
    EXPECT_FALSE(in<QLineEdit>(d, "Edit1")->isEnabled());
    EXPECT_EQ(in<QComboBox>(d, "ComboBox1")->currentIndex(), 1);
    EXPECT_TRUE(in<QCheckBox>(d, "CheckBox1")->isChecked());
    in<QCheckBox>(d, "CheckBox1")->setChecked(false);
    // Changing the mount point of a running stream makes it log in again on a new connection.
    in<QLineEdit>(d, "Edit4")->setText(QStringLiteral("DYNMP_RUN2"));
    in<QPushButton>(d, "Button1")->click();
    // The first lines of the logins, each once it has arrived whole.
    auto logins = [&](const fakecaster::FakeCaster& c) {
        std::vector<std::string> l;
        for (const std::string& r : c.received()) {
            const std::size_t end = r.find("\r\n");
            if (r.rfind("SOURCE ", 0) == 0 && end != std::string::npos) l.push_back(r.substr(0, end));
        }
        return l;
    };
    ASSERT_TRUE(waitGui([&] { return logins(*casterA).size() == 2; }));
    // The second login on caster A carries the new dynamic mount point, so the stream restarted
    // with the saved values.
    EXPECT_EQ(logins(*casterA)[1], "SOURCE PASS /DYNMP_RUN2");
    EXPECT_TRUE(waitGui([] { return label("Label4") == QLatin1String("Mountpoint:DYNMP_RUN2"); }));
    // The unchecked box is stored while the stream keeps running.
    EXPECT_TRUE(waitGui([&] { return platform::IniFile::readString(ini(), "Run", "AutoConnect", "") == "0"; }));

    // A stopped stream without automatic connection stays stopped.
    highlight(QStringLiteral("Stop"));
    click("Button2");
    ASSERT_TRUE(waitGui([] { return serverDialog() != nullptr; }));
    d = serverDialog();
    in<QLineEdit>(d, "Edit4")->setText(QStringLiteral("DYNMP_STOP"));
    in<QPushButton>(d, "Button1")->click();
    // Saving stores and shows Stop's new mount point, but caster B is never contacted.
    EXPECT_TRUE(waitGui([&] { return platform::IniFile::readString(ini(), "Stop", "Mountpoint", "") == "DYNMP_STOP"; }));
    EXPECT_TRUE(waitGui([] { return label("Label4") == QLatin1String("Mountpoint:DYNMP_STOP"); }));
    EXPECT_TRUE(waitGui([] { return label("Label3") == QLatin1String("Server status message: NOT CONNECTED!"); }));
    EXPECT_EQ(casterB->connectionsAccepted(), 0u);

    // Connect starts it; Remove stops it and takes it out of the file.
    click("Button4");
    // Button4 is Connect; the login arrives even though AutoConnect is off.
    ASSERT_TRUE(waitGui([&] { return logins(*casterB).size() == 1; }));
    EXPECT_TRUE(waitGui([] { return label("Label3") != QLatin1String("Server status message: NOT CONNECTED!"); }));
    // Button3 is Remove for the highlighted stream, Stop.
    click("Button3");
    ASSERT_TRUE(waitGui([] { return names()->count() == 1; }));
    EXPECT_EQ(names()->item(0)->text(), QStringLiteral("Run"));
    // The list keeps its trailing semicolon and Stop's whole section is gone, so HostName reads
    // the default.
    EXPECT_TRUE(waitGui([&] { return platform::IniFile::readString(ini(), "Config", "NtripServers", "") == "Run;"; }));
    EXPECT_EQ(platform::IniFile::readString(ini(), "Stop", "HostName", "<none>"), "<none>");

    toolWindow()->close();
    EXPECT_TRUE(waitGui([&] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }, 15s));
    ::close(fd);
}

}  // namespace
