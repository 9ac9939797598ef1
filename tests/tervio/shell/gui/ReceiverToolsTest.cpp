// The receiver tools of the main window: the configuration tool on GNSS1/GNSS2 (a stand-in library
// with the tool's entry point, and the real tool), the receiver port setup window over the real
// device library with a pseudo-terminal receiver, and the recovery of the serial ports.
#include "ConfigToolLauncher.h"
#include "GPS.h"
#include "IniUtils.h"
#include "InstallFrm.h"
#include "Main.h"
#include "MainState.h"
#include "Ntrip_test.h"
#include "PortSetup.h"
#include "ProcessLock.h"
#include "Satio.h"
#include "StartReceivers.h"
#include "satio.h"

#include "PlaneProject.h"
#include "WaitFor.h"
#include "../../support/ModalAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using planeproject::withChecksum;

// Polls the condition while Qt keeps handling events, for the given time scaled by
// testwait::scaledMs (10000 ms before scaling by default). It returns false on timeout, so callers
// wrap it in ASSERT_TRUE or EXPECT_TRUE.
bool waitGui(const std::function<bool()>& condition, int ms = 10000) {
    return QTest::qWaitFor(condition, testwait::scaledMs(ms));
}

// The stand-in tool's controls, through a load of its own (the launcher's load shares its state).
struct StubTool {
    // Loads the library at STUB_CONFIG_TOOL by the same path the launcher uses. dlopen of an
    // already loaded path returns the same loaded image, so these pointers reach the state the
    // launcher's tool runs on. If the load fails, lib stays null, every pointer stays nullptr, and
    // each test asserts lib before calling any of them.
    StubTool() : lib(::dlopen(STUB_CONFIG_TOOL, RTLD_NOW | RTLD_LOCAL)) {
        if (!lib) return;
        close = fn<bool (*)()>("StubToolClose");
        device = fn<int (*)()>("StubToolDevice");
        hook = fn<int (*)()>("StubToolHook");
        running = fn<bool (*)()>("StubToolRunning");
        starts = fn<int (*)()>("StubToolStarts");
        messages = fn<int (*)()>("StubToolMessages");
        failNext = fn<void (*)()>("StubToolFailNext");
        // Runs on every construction, before any counter is read, so each test or table row starts
        // from the library's reset entry rather than from what an earlier row left in the shared
        // image.
        fn<void (*)()>("StubToolReset")();
    }
    // dlclose drops only this handle's reference. A load still held by the launcher keeps the
    // library mapped.
    ~StubTool() {
        if (lib) ::dlclose(lib);
    }
    template <class F>
    F fn(const char* name) {
        // Casts the dlsym result to the requested function-pointer type. A name the library does
        // not export yields nullptr, and nothing checks that F matches the exported signature.
        return reinterpret_cast<F>(::dlsym(lib, name));
    }
    // Null when dlopen failed; dlerror() then explains why in the assertion messages.
    void* lib;
    bool (*close)() = nullptr;
    int (*device)() = nullptr;
    int (*hook)() = nullptr;
    bool (*running)() = nullptr;
    int (*starts)() = nullptr;
    int (*messages)() = nullptr;
    void (*failNext)() = nullptr;
};

// What the launcher asked of its host, in order.
struct Recorded {
    // One entry per host callback, in call order: "message <caption>" for ShowMessage, and
    // "active" or "inactive", "stop ntrip", "start ntrip" or "renew" for the others. texts holds
    // only the message bodies, in the same order as the "message" entries.
    std::vector<std::string> calls;
    std::vector<std::string> texts;
    // Empty until RenewPositionTicks is called; it then holds the time the launcher passed, for
    // comparison with the fake clock.
    std::optional<platform::Millis> renewed;
    int ntripEnabled = 0;
};

// Every callback captures r by reference, so r must outlive the launcher built on this host. Each
// test declares its Recorded before the launcher, so the launcher is destroyed first.
TConfigToolHost recordingHost(Recorded& r) {
    TConfigToolHost h;
    h.ShowMessage = [&r](const std::string& caption, const std::string& text) {
        r.calls.push_back("message " + caption);
        r.texts.push_back(text);
    };
    h.SetReceiverSetupActive = [&r](bool on) { r.calls.push_back(on ? "active" : "inactive"); };
    h.NtripEnabled = [&r] { return r.ntripEnabled; };
    h.StopNtripClient = [&r] { r.calls.push_back("stop ntrip"); };
    h.StartNtripClient = [&r] { r.calls.push_back("start ntrip"); };
    // Records both that the renewal happened and the time it was given, so a test can tell whether
    // the time was taken at close rather than at launch.
    h.RenewPositionTicks = [&r](platform::Millis now) {
        r.calls.push_back("renew");
        r.renewed = now;
    };
    return h;
}

// ---- The launcher on its own ------------------------------------------------------------------

TEST(ConfigToolLauncher, NtripClientIsStoppedForTheToolAndRestartedOnlyWhenEnabledIsOne) {
    struct Row {
        int ntripEnabled;
        std::vector<std::string> whileOpen, afterClose;
    };
    // Rows for NtripEnabled 0, 1 and 2. With 0 the client is neither stopped nor warned about.
    // With 1 and 2 it is stopped and a Warning is shown. Only 1 restarts it after the tool closes,
    // so any value other than 1 counts as not enabled for the restart.
    const Row rows[] = {
        {0, {"active"}, {"active", "renew", "inactive"}},
        {1, {"active", "stop ntrip", "message Warning"}, {"active", "stop ntrip", "message Warning", "start ntrip", "renew", "inactive"}},
        {2, {"active", "stop ntrip", "message Warning"}, {"active", "stop ntrip", "message Warning", "renew", "inactive"}},
    };
    // Each row builds its own tool handle, clock, recorder and launcher, so no call list or
    // instance count carries over between rows.
    for (const Row& row : rows) {
        SCOPED_TRACE("NtripEnabled " + std::to_string(row.ntripEnabled));
        StubTool tool;
        ASSERT_NE(tool.lib, nullptr) << ::dlerror();
        // The fake clock starts at 5,000,000 ms. The 60,000 ms advance below makes the expected
        // renewal time 5,060,000.
        platform::FakeClock clock(5'000'000);
        Recorded r;
        r.ntripEnabled = row.ntripEnabled;
        TConfigToolLauncher launcher(recordingHost(r), STUB_CONFIG_TOOL, clock);
        // Sets the launcher's NTRIP pause to 0 ms for these rows.
        launcher.SetNtripPauseMs(0);
        launcher.Launch(7);
        // Waits for both the running tool and the full expected call count, so the call list is
        // not compared while the launcher is still partway through its host calls.
        ASSERT_TRUE(waitGui([&] { return tool.running() && r.calls.size() == row.whileOpen.size(); }));
        EXPECT_EQ(r.calls, row.whileOpen);
        // The 7 given to Launch must reach the tool unchanged as its device.
        EXPECT_EQ(tool.device(), 7) << "the tool gets the lent device";
        EXPECT_EQ(launcher.ConfigToolInstances(), 1);
        if (row.ntripEnabled != 0) {
            EXPECT_EQ(r.texts.back(), kNtripPausedText);
        }
        // The clock moves only while the tool is open. A renewal at 5,060,000 rather than
        // 5,000,000 therefore shows the ticks are renewed when the tool closes, not when it
        // starts.
        clock.advance(60'000);   // the tool was open a minute
        ASSERT_TRUE(tool.close());
        // FinishedRuns counts launcher runs that have ended. Reaching 1 means the close path,
        // including renew and inactive, has run.
        ASSERT_TRUE(waitGui([&] { return launcher.FinishedRuns() == 1; }));
        EXPECT_EQ(r.calls, row.afterClose);
        EXPECT_EQ(r.renewed, 5'060'000) << "the receiver ticks are renewed when the tool closes";
        EXPECT_EQ(launcher.ConfigToolInstances(), 0);
    }
}

// A refused second launch still counts as a finished run. FinishedRuns reaches 1 while the first
// tool is still open, and 2 only after that tool closes. The third launch then shows that the
// instance count was released, because the tool starts a second time.
TEST(ConfigToolLauncher, SecondLaunchIsRefusedAndTheFirstGoesOn) {
    StubTool tool;
    ASSERT_NE(tool.lib, nullptr) << ::dlerror();
    Recorded r;
    TConfigToolLauncher launcher(recordingHost(r), STUB_CONFIG_TOOL);
    launcher.Launch(3);
    ASSERT_TRUE(waitGui([&] { return tool.running(); }));
    launcher.Launch(3);
    ASSERT_TRUE(waitGui([&] { return launcher.FinishedRuns() == 1; }));
    EXPECT_EQ(r.texts, std::vector<std::string>{kSecondInstanceText});
    EXPECT_TRUE(tool.running()) << "the first tool is left open";
    EXPECT_EQ(tool.starts(), 1);
    EXPECT_EQ(launcher.ConfigToolInstances(), 1);
    ASSERT_TRUE(tool.close());
    ASSERT_TRUE(waitGui([&] { return launcher.FinishedRuns() == 2; }));
    EXPECT_EQ(launcher.ConfigToolInstances(), 0);
    // Afterwards the tool can be started again.
    launcher.Launch(3);
    ASSERT_TRUE(waitGui([&] { return tool.running(); }));
    EXPECT_EQ(tool.starts(), 2);
    ASSERT_TRUE(tool.close());
    ASSERT_TRUE(waitGui([&] { return launcher.FinishedRuns() == 3; }));
}

// A missing library and a missing entry point end with only an Error message: the tool never
// starts and receiver setup is never marked active. A start that fails still goes through active,
// renew and inactive. The run finishes without a close call, because a tool that did not start is
// not waited on.
TEST(ConfigToolLauncher, LibraryProblemsAreReportedAndAToolThatDidNotStartIsNotAwaited) {
    struct Row {
        const char* what;
        std::string library;
        bool failStart;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"library missing", "/nonexistent/libvexagnsscfg.so", false, {"message Error"}},
        {"entry point missing", STUB_CONFIG_TOOL_NOENTRY, false, {"message Error"}},
        {"HookedStartup returns -1", STUB_CONFIG_TOOL, true, {"active", "renew", "inactive"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StubTool tool;
        ASSERT_NE(tool.lib, nullptr) << ::dlerror();
        // Arms the shared library image so the launcher's next start of the tool fails.
        if (row.failStart) tool.failNext();
        Recorded r;
        TConfigToolLauncher launcher(recordingHost(r), row.library);
        launcher.Launch(5);
        ASSERT_TRUE(waitGui([&] { return launcher.FinishedRuns() == 1; }));
        EXPECT_EQ(r.calls, row.calls);
        EXPECT_EQ(launcher.ConfigToolInstances(), 0) << "the instance count is undone on every way out";
        EXPECT_FALSE(tool.running());
        EXPECT_EQ(tool.starts(), row.failStart ? 1 : 0);
    }
}

// Device 0 is refused before any thread is started. The not-connected text is already recorded on
// return from Launch, without any wait.
TEST(ConfigToolLauncher, NoDeviceStartsNothing) {
    Recorded r;
    TConfigToolLauncher launcher(recordingHost(r), STUB_CONFIG_TOOL);
    launcher.Launch(0);
    EXPECT_EQ(r.texts, std::vector<std::string>{kReceiverNotConnectedText});
    // The 50 ms wait would give a started run time to finish. FinishedRuns still at 0 shows that
    // no run was started.
    QTest::qWait(testwait::scaledMs(50));
    EXPECT_EQ(launcher.FinishedRuns(), 0) << "no launcher thread";
}

// ---- Through the main window ------------------------------------------------------------------

std::string pnctgga(const char* latMinutes, const char* lonMinutes) {
    // Builds a position sentence at 59 degrees plus latMinutes north and 15 degrees plus
    // lonMinutes east with fixed time, fix quality and heights. withChecksum adds the checksum and
    // CRLF ends the line. For example, "20.0000" becomes "5920.0000,N".
    return withChecksum(std::string("$PNCTGGA,120000.00,59") + latMinutes + ",N,015" + lonMinutes +
                        ",E,4,12,0.9,33.000,M,0.000,M,1.0,0000,0132") + "\r\n";
}

double degrees(int deg, const char* minutes) { return planeproject::minutesToDegrees(deg, minutes); }

// Sends the sentence until the position record has its latitude.
bool positionArrives(fakereceiver::FakeReceiver& rx, const char* latMinutes, const char* lonMinutes) {
    // Resends on every poll, because one sentence can be missed while the port is still being
    // read. Success means the position record's latitude matches to 1e-9 degrees. Tests alternate
    // between "20.0000" and "20.0050", so a latitude left from an earlier sentence cannot pass.
    const double lat = degrees(59, latMinutes);
    return waitGui([&] {
        rx.send(pnctgga(latMinutes, lonMinutes));
        QTest::qWait(50);
        return std::fabs(GpsData[kPositionRecord].Latitude - lat) < 1e-9;
    });
}

// Collects only visible message boxes that are children of the form and whose text matches
// exactly. Hidden or closed boxes are not counted.
std::vector<QMessageBox*> boxesWith(const QWidget& form, const std::string& text) {
    std::vector<QMessageBox*> found;
    for (QMessageBox* b : form.findChildren<QMessageBox*>())
        if (b->text().toStdString() == text && b->isVisible()) found.push_back(b);
    return found;
}

// The fixture points XDG_CONFIG_HOME at the test home's Config folder and creates that folder
// through a .keep file. It also writes a site project with its [Proj] definition under Road/Site,
// which the settings' file paths point to.
class ReceiverTools : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", home.file("Config").c_str(), 1);
        home.write("Config/.keep", "");
        home.write("Road/Site/Site.prm", "[Name]\r\nName=Site\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                             std::string(planeproject::kProjDefinition) + "\r\n");
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        // MainState() is process-wide. A test that stops early could otherwise leave receiver
        // setup active for the next test.
        MainState().ReceiverSetupActive = false;
        ReceiverWindowTest::TearDown();
    }
    // The settings: `common` joins [Common], `com` is [Com]'s ports, `libSatio` the device library's
    // keys and `tail` further sections.
    void writeSettings(const std::string& libSatio, const std::string& com = "ComGPS=0\r\nComHalvoric=0\r\n",
                       const std::string& common = "GpsType=12\r\n", const std::string& tail = "") {
        // The libSatio text goes between the [libSatio] header and [NTRIP], so it must end with
        // CRLF. With the defaults, both COM ports are 0 and GpsType is 12. Ntrip_enabled is always
        // 0, and tail is appended after [NTRIP].
        home.write("Trendal.ini",
                   "[Common]\r\n" + common + "UseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "[LoadBalancer]\r\nEnable=0\r\n[Com]\r\nExaSyst=3\r\nModelType=0\r\n" + com +
                   "[Files]\r\nLastFilePath=" + home.file("Road/Site") + "/\r\nStartFilePath=" + home.file("Road") +
                   "/\r\n[LastMapCenter]\r\nDist=300\r\n[libSatio]\r\n" + libSatio + "[NTRIP]\r\nNtrip_enabled=0\r\n" +
                   tail);
    }
    static bool started() {
        // Startup is complete once StartingUp returns to 0. The wait is 15000 ms before scaling.
        return QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000));
    }
    // The main window shown and started, and its port setup opened by what the settings dialog's
    // "Port setup" calls.
    void openPortSetup(TMainForm& form, TSatioPortSetup*& setup) {
        // Uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE. setup is taken from
        // form.SatioPortSetup only after the click that should create the window.
        form.show();
        ASSERT_TRUE(started());
        form.BtnSatioPortSetupClick();
        setup = form.SatioPortSetup;
        ASSERT_TRUE(waitGui([&] { return setup && setup->isVisible(); }));
    }
};

TEST_F(ReceiverTools, Gnss1LendsTheOpenReceiverToTheToolWhilePositionsKeepArriving) {
    writeSettings("Enabled=1\r\nPortGNSS1=" + rx.slavePath() + "\r\n");
    StubTool tool;
    ASSERT_NE(tool.lib, nullptr) << ::dlerror();
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    // Replaces the window's launcher with one on the STUB_CONFIG_TOOL library but with the
    // window's own host. The GNSS1 action therefore drives the library whose counters this test
    // reads.
    form.ConfigTool = std::make_unique<TConfigToolLauncher>(form.ConfigToolHost(), STUB_CONFIG_TOOL);
    const int device = GnssBinding().GnssDevice1.load();
    ASSERT_GT(device, 0);
    // The first position is taken before the tool opens. The different latitude used while the
    // tool is open then proves that decoding goes on during the tool's run.
    ASSERT_TRUE(positionArrives(rx, "20.0000", "10.0000"));

    form.VGNSSCfg1->trigger();
    ASSERT_TRUE(waitGui([&] { return tool.running(); }));
    EXPECT_EQ(tool.device(), device);
    EXPECT_GT(tool.hook(), 0) << "the tool hooks the program's open device";
    EXPECT_TRUE(MainState().ReceiverSetupActive) << "the receiver recovery waits while the tool runs";
    // The program keeps decoding positions while the tool's hook sees the same messages.
    EXPECT_TRUE(positionArrives(rx, "20.0050", "10.0100"));
    EXPECT_GT(tool.messages(), 0);

    // Taken before the close, so tick values at or after it show the renewal happened on close.
    const platform::Millis beforeClose = platform::steadyClock().nowMs();
    ASSERT_TRUE(tool.close());
    ASSERT_TRUE(waitGui([&] { return form.ConfigTool->FinishedRuns() == 1; }));
    EXPECT_FALSE(MainState().ReceiverSetupActive);
    EXPECT_GE(GpsData[kPositionRecord].LastPositionTick.load(), beforeClose);
    EXPECT_GE(GpsData[kDirectionRecord].LastPositionTick.load(), beforeClose)
        << "both receivers get their silence allowance anew";
    EXPECT_EQ(GnssBinding().GnssDevice1.load(), device) << "the device stays open";
    EXPECT_TRUE(positionArrives(rx, "20.0000", "10.0000"));
}

TEST_F(ReceiverTools, Gnss2WithoutASecondReceiverSaysSo) {
    writeSettings("Enabled=1\r\nPortGNSS1=" + rx.slavePath() + "\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    // Only GNSS1 is configured, so device 2 stays 0 and the GNSS2 action must stop at the
    // not-connected message without starting a run.
    ASSERT_EQ(GnssBinding().GnssDevice2.load(), 0);
    form.VGNSSCfg2->trigger();
    EXPECT_TRUE(waitGui([&] { return boxesWith(form, kReceiverNotConnectedText).size() == 1; }));
    EXPECT_EQ(form.ConfigTool->FinishedRuns(), 0);
    EXPECT_FALSE(MainState().ReceiverSetupActive);
}

TEST_F(ReceiverTools, TheRealConfigurationToolOpensOnGnss1AndHandsTheReceiverBack) {
    writeSettings("Enabled=1\r\nPortGNSS1=" + rx.slavePath() + "\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    form.ConfigTool = std::make_unique<TConfigToolLauncher>(form.ConfigToolHost(), REAL_CONFIG_TOOL);
    ASSERT_GT(GnssBinding().GnssDevice1.load(), 0);
    // Returns the visible top-level window with the tool's title, or nullptr. Closing that window
    // is what ends the tool's run.
    const auto toolWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String("Halvoric GNSS utility") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    form.VGNSSCfg1->trigger();
    ASSERT_TRUE(waitGui([&] { return toolWindow() != nullptr; }));
    EXPECT_TRUE(MainState().ReceiverSetupActive);
    toolWindow()->close();
    ASSERT_TRUE(waitGui([&] { return form.ConfigTool->FinishedRuns() == 1; }));
    EXPECT_FALSE(MainState().ReceiverSetupActive);
    EXPECT_EQ(toolWindow(), nullptr);
    EXPECT_TRUE(positionArrives(rx, "20.0050", "10.0100")) << "the program reads the receiver on";
}

// The list row of the pseudo-terminal receiver.
int rowOf(const std::string& path) {
    // Looks up the pseudo-terminal in the device library's own list and returns its index, or -1
    // if it is absent; the last match wins. The tests use this index as the ListBox1 row, which
    // relies on the window listing devices in the library's order, with "Unused port" after them.
    DeviceList list = GNSS_CreateDeviceList();
    int row = -1;
    for (int i = 0; list && i < GNSS_GetDeviceCount(list); ++i) {
        // A zeroed 1024-byte buffer, compared only when the call reports a positive length.
        char name[1024] = {};
        if (GNSS_GetDeviceFileName(list, static_cast<unsigned>(i), name, sizeof name) > 0 && path == name) row = i;
    }
    GNSS_DestroyDeviceList(list);
    return row;
}

// The edit's base colour is how the window shows a port's state: red when unassigned or not open,
// green once opened.
QColor base(const QLineEdit* e) { return e->palette().color(QPalette::Base); }

TEST_F(ReceiverTools, PortSetupAssignsReassignsAndReleasesGnss1) {
    writeSettings("Enabled=1\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    ASSERT_EQ(GnssBinding().GnssDevice1.load(), 0);
    const std::string ini = home.file("Trendal.ini");

    // The settings dialog's "Port setup" opens the window; the dialog closes through its last page.
    answerModal<TInstall>([](TInstall& d) {
        // The dialog is modal, so its actions are queued by answerModal before the trigger on the
        // StartaInstall action. Switching to the Close page is what ends the dialog.
        d.BtnSatioPortSetup->click();
        d.PageControl1->setCurrentIndex(TInstall::Close);
    });
    form.findChild<QAction*>("StartaInstall")->trigger();
    TSatioPortSetup* setup = form.SatioPortSetup;
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(waitGui([&] { return setup->isVisible(); }));
    EXPECT_TRUE(MainState().ReceiverSetupActive);
    EXPECT_EQ(setup->windowTitle().toStdString(), "Receiver port setup");
    // Without DualRTK in [Common] only one receiver is set up, so the GNSS2 controls stay hidden.
    EXPECT_FALSE(setup->Button2->isVisible()) << "no GNSS2 controls without two receivers";
    EXPECT_FALSE(setup->Edit2->isVisible());
    EXPECT_FALSE(setup->Label2->isVisible());
    const int row = rowOf(rx.slavePath());
    ASSERT_GE(row, 0);
    EXPECT_EQ(setup->ListBox1->item(setup->ListBox1->count() - 1)->text().toStdString(), kUnusedPortText);
    EXPECT_EQ(base(setup->Edit1), QColor(Qt::red));
    EXPECT_TRUE(setup->Edit1->text().isEmpty());

    // Assign: opened at once with the program's callback, stored, shown on green.
    setup->ListBox1->setCurrentRow(row);
    QTest::mouseClick(setup->Button1, Qt::LeftButton);
    const int first = GnssBinding().GnssDevice1.load();
    ASSERT_GT(first, 0);
    EXPECT_EQ(IniReadRaw("libSatio", "PortGNSS1", ini), rx.slavePath());
    EXPECT_EQ(base(setup->Edit1), QColor(Qt::green));
    EXPECT_FALSE(setup->Edit1->text().isEmpty());
    EXPECT_TRUE(positionArrives(rx, "20.0000", "10.0000"));

    // The same device again: closed and opened anew.
    setup->ListBox1->setCurrentRow(row);
    // Assigning the already open device again closes it and opens it anew. The new handle number
    // differs, and the old handle's state falls below PortConnected.
    QTest::mouseClick(setup->Button1, Qt::LeftButton);
    const int second = GnssBinding().GnssDevice1.load();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_LT(GNSS_GetDeviceState(first), PortConnected) << "the old handle is closed";
    EXPECT_TRUE(positionArrives(rx, "20.0050", "10.0100"));

    // "Unused port": closed, nothing opened, an empty name stored.
    setup->ListBox1->setCurrentRow(setup->ListBox1->count() - 1);
    QTest::mouseClick(setup->Button1, Qt::LeftButton);
    EXPECT_EQ(GnssBinding().GnssDevice1.load(), 0);
    EXPECT_EQ(GpsData[kPositionRecord].PortState.load(), psClosed);
    EXPECT_EQ(IniReadRaw("libSatio", "PortGNSS1", ini), "");
    EXPECT_EQ(base(setup->Edit1), QColor(Qt::red));

    // "Close" and the window frame both end the receiver setup.
    QTest::mouseClick(setup->Button4, Qt::LeftButton);
    EXPECT_FALSE(setup->isVisible());
    EXPECT_FALSE(MainState().ReceiverSetupActive);
    // Reopening by the same call used by the settings dialog must mark receiver setup active
    // again. Closing by the window frame must clear it, just as Button4 does.
    form.BtnSatioPortSetupClick();   // what the settings dialog's "Port setup" calls
    ASSERT_TRUE(waitGui([&] { return setup->isVisible(); }));
    EXPECT_TRUE(MainState().ReceiverSetupActive);
    setup->close();
    EXPECT_FALSE(MainState().ReceiverSetupActive);
}

// A receiver listed by a long link (nested folders make it longer than any fixed buffer of the
// window): the list shows it whole, and the assignment opens it and stores its whole name, which
// the next start and the watchdog's reopen read.
TEST_F(ReceiverTools, PortSetupAssignsALongLinkWhole) {
    namespace fs = std::filesystem;
    fs::path folder = home.path() / "dev";
    // Six nested folders of 200 characters each make the link path longer than 1200 characters.
    for (const char c : {'a', 'b', 'c', 'd', 'e', 'f'}) folder /= std::string(200, c);
    fs::create_directories(folder);
    const std::string link = (folder / "usb-Receiver_GNSS_0123456789-if00-port0").string();
    ASSERT_GT(link.size(), 1200u);
    fs::create_symlink(rx.slavePath(), link);
    ::setenv("SATIO_EXTRA_PORTS", link.c_str(), 1);
    writeSettings("Enabled=1\r\n");
    TMainForm form;
    TSatioPortSetup* setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPortSetup(form, setup));
    const QString description = QString::fromStdString("ComPorts:Extra port (" + link + ")");
    int row = -1;
    for (int i = 0; i < setup->ListBox1->count(); ++i)
        if (setup->ListBox1->item(i)->text() == description) row = i;
    ASSERT_GE(row, 0) << "listed whole";
    setup->ListBox1->setCurrentRow(row);
    QTest::mouseClick(setup->Button1, Qt::LeftButton);
    EXPECT_GT(GnssBinding().GnssDevice1.load(), 0);
    EXPECT_EQ(ConfiguredReceiverPort(home.file("Trendal.ini"), "PortGNSS1"), link);
    EXPECT_EQ(setup->Edit1->text(), description);
    EXPECT_TRUE(positionArrives(rx, "20.0000", "10.0000"));
    setup->close();
}

TEST_F(ReceiverTools, PortSetupStoresADeviceThatFailsToOpenAndShowsItOnRed) {
    // DualRTK=1 in [Common] makes two receivers, so the GNSS2 controls show.
    writeSettings("Enabled=1\r\n", "ComGPS=0\r\nComHalvoric=0\r\n", "GpsType=12\r\nDualRTK=1\r\n");
    TMainForm form;
    TSatioPortSetup* setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPortSetup(form, setup));
    EXPECT_TRUE(setup->Button2->isVisible()) << "two receivers: the GNSS2 controls show";
    EXPECT_TRUE(setup->Edit2->isVisible());
    const int row = rowOf(rx.slavePath());
    ASSERT_GE(row, 0);
    // The line is hung up before the click. The open fails and device 2 stays 0, but the name is
    // still stored and shown, on red.
    rx.hangUp();   // the receiver's line is gone before the assignment
    setup->ListBox1->setCurrentRow(row);
    QTest::mouseClick(setup->Button2, Qt::LeftButton);
    EXPECT_EQ(GnssBinding().GnssDevice2.load(), 0);
    EXPECT_EQ(IniReadRaw("libSatio", "PortGNSS2", home.file("Trendal.ini")), rx.slavePath());
    EXPECT_EQ(setup->Edit2->text().toStdString(), rx.slavePath());
    EXPECT_EQ(base(setup->Edit2), QColor(Qt::red));
    setup->close();
}

TEST_F(ReceiverTools, PortSetupWithoutDevicesListsNothing) {
    // Another process holding the device library's lock leaves this one without devices.
    platform::ProcessLock other("libSatio");
    ASSERT_TRUE(other.tryAcquire());
    writeSettings("Enabled=0\r\nPortGNSS1=/dev/ttyUSB7\r\n");
    TMainForm form;
    TSatioPortSetup* setup = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPortSetup(form, setup));
    EXPECT_EQ(setup->ListBox1->count(), 0) << "not even \"Unused port\"";
    setup->ListBox1->setCurrentRow(0);
    QTest::mouseClick(setup->Button1, Qt::LeftButton);
    EXPECT_EQ(IniReadRaw("libSatio", "PortGNSS1", home.file("Trendal.ini")), "/dev/ttyUSB7") << "nothing changes";
    setup->close();
}

TEST_F(ReceiverTools, RecoverComPortsReopensTheGpsPortAndReportsTheFailedOne) {
    // [ComPorts] maps COM5 to the pseudo-terminal and COM6 to a path that does not exist. After
    // startup the GPS port is open and the other port is not.
    writeSettings("Enabled=0\r\n", "ComGPS=5\r\nBaudGPS=38400\r\nComHalvoric=6\r\n", "GpsType=2\r\n",
                  "[ComPorts]\r\nCOM5=" + rx.slavePath() + "\r\nCOM6=" + home.file("Missing/tty") + "\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    ASSERT_TRUE(form.ApdComPortGPS->isOpen());
    ASSERT_FALSE(form.ApdComPortHalvoric->isOpen());
    ASSERT_NE(form.ForceCOMportRecovery, nullptr);
    EXPECT_EQ(form.ForceCOMportRecovery->text().toStdString(), "Recover COM ports");

    // Recovery reopens each port on its own. The failure of one leaves the GPS port open, and the
    // status line names only the port that failed.
    form.ForceCOMportRecovery->trigger();
    EXPECT_TRUE(form.ApdComPortGPS->isOpen()) << "the GPS port is open again although the other failed";
    EXPECT_FALSE(form.ApdComPortHalvoric->isOpen());
    const std::string status = form.StatusLine->text().toStdString();
    EXPECT_NE(status.find("COM Halvoric"), std::string::npos) << status;
    EXPECT_EQ(status.find("COM GPS"), std::string::npos) << status;
    // A latitude of 20.0060 minutes is used in no other sentence here, so a matching record can
    // only come from the reopened port.
    const std::string gga = withChecksum("$GPGGA,120000.00,5920.0060,N,01509.9900,E,4,12,0.9,31.250,M,0.000,M,1.0,0000");
    EXPECT_TRUE(waitGui([&] {
        rx.send(gga + "\r\n");
        QTest::qWait(50);
        return std::fabs(GpsData[kPositionRecord].Latitude - degrees(59, "20.0060")) < 1e-9;
    })) << "the reopened port reads the receiver";
}

}  // namespace
