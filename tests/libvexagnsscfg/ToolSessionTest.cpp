// The tool as the host runs it: HookedStartup on a receiver the host holds open, the main window on
// the host's GUI thread (offscreen), the fake NavCom receiver over a pseudo-terminal and the real
// libSatio. The GUI thread is this test's thread; it serves the tool's windows only while a test
// waits, so nothing of the window can exist before the first wait.
#include "ToolSessionFixture.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <thread>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeNavcom.h"
#include "FakeNavcomBoot.h"
#include "FreshPort.h"
#include "SRecordFiles.h"
#include "LastKnownPort.h"
#include "ToolEnv.h"
#include "ToolMenuClick.h"
#include "WaitFor.h"
#include "satio.h"
#include "vexagnsscfg.h"

using fakereceiver::FakeNavcom;
using namespace std::chrono_literals;

using namespace vexatest;

namespace {

TEST_F(ToolSession, HookedRunConnectsPollsAndEndsLeavingTheHostsDevice) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    std::size_t warm = 0;
    for (int round = 0; round < 2; ++round) {   // the first run warms Qt's own threads up
        if (round == 1) {   // the host unloads the library after a run and loads it again
            ASSERT_EQ(::dlclose(lib), 0);
            lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(lib, nullptr) << ::dlerror();
            hookedStartup = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
            ASSERT_NE(hookedStartup, nullptr);
        }
        // Hook ids of a device run on: the tool's hook is the one after this probe's.
        const int probe = GNSS_HookDevice(device, &HostSink::callback, -1, nullptr);
        ASSERT_GT(probe, 0);
        ASSERT_EQ(GNSS_UnHookDevice(device, probe), 1);
        const int toolHook = probe + 1;
        rx->setProductInfo("VX-3000,SN 104270,L1L2 RTK");
        const std::size_t commandsBefore = rx->commands().size();
        const int fd = hookedStartup(device);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(toolWindow(), nullptr) << "HookedStartup returns before the window shows";
        EXPECT_EQ(rx->commands().size(), commandsBefore) << "and before the receiver hears anything";
        EXPECT_FALSE(signalled(fd));
        EXPECT_EQ(hookedStartup(device), -1) << "one tool at a time";

        ASSERT_TRUE(waitGui([] { return toolWindow() != nullptr; }));
        EXPECT_TRUE(waitGui([] { return panel(1) == QLatin1String("VX-3000 connected"); })) << panel(1).toStdString();
        EXPECT_EQ(panel(0), QString::fromStdString(rx->slavePath()));
        EXPECT_TRUE(waitGui([] { return panel(2) == QLatin1String("nSat: 12 HDOP: 0.8"); })) << panel(2).toStdString();
        ASSERT_NE(action("Poistu1"), nullptr);
        EXPECT_FALSE(action("Poistu1")->isEnabled());
        EXPECT_FALSE(action("Sarjaporttiasetukset1")->isEnabled());
        EXPECT_EQ(vexacfg::ReadLastKnownSerialPort().value_or(""), rx->slavePath());
        EXPECT_FALSE(signalled(fd)) << "not signalled while the tool is open";
        if (round == 0) {   // the connected window, for a person to look at
            std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
            EXPECT_TRUE(toolWindow()->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/main-window-connected.png")));
        }

        ASSERT_NO_FATAL_FAILURE(closeTool(fd));
        EXPECT_GE(GNSS_GetDeviceState(device), PortConnected) << "the lent device stays open";
        EXPECT_EQ(GNSS_UnHookDevice(device, toolHook), 0) << "the tool's hook is gone";
        const int before = host.gga.load();
        ASSERT_TRUE(rx->sendGga());
        EXPECT_TRUE(testwait::waitFor([&] { return host.gga.load() > before; })) << "the host still hears the receiver";
        if (round == 0) {
            warm = threadCount();
        } else {
            EXPECT_TRUE(testwait::waitFor([&] { return threadCount() <= warm; }))
                << threadCount() << " threads, " << warm << " after the first run";
        }
    }
}

TEST_F(ToolSession, HookedRunOnASilentReceiverRetriesEverySecond) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    rx->setSilent("PING", true);
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(waitGui([&] { return rx->count("PING") >= 2; }, 6000ms));
    EXPECT_EQ(panel(1), QLatin1String("GPS not connected"));
    EXPECT_EQ(panel(2), QLatin1String("No solution"));
    EXPECT_FALSE(action("Poistu1")->isEnabled());
    EXPECT_FALSE(action("Sarjaporttiasetukset1")->isEnabled());
    EXPECT_EQ(rx->count("OUTPUT"), 0u) << "no poller before a connection";
    closeTool(fd);
}

TEST_F(ToolSession, AnUnknownLentHandleOpensTheWindowAndClosesCleanly) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    const int fd = hookedStartup(4242);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(waitGui([] { return panel(1) == QLatin1String("GPS not connected"); }));
    closeTool(fd);
    EXPECT_FALSE(vexacfg::ReadLastKnownSerialPort().has_value());
}

TEST_F(ToolSession, CtrlBShowsTheBaudBoxesWhileTheLinkKeepsItsRate) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitGui([] { return panel(1).endsWith(QLatin1String(" connected")); }));
    for (const char* text : {"Baud 19200", "Baud 57600"}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
        QApplication::sendEvent(toolWindow(), &press);
        ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; })) << text;
        QMessageBox* box = toolBox();
        EXPECT_EQ(box->windowTitle(), QLatin1String("!info!"));
        EXPECT_EQ(box->text(), QLatin1String(text));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        box->accept();
        ASSERT_TRUE(waitGui([] { return toolBox() == nullptr; }));
    }
    // The link still talks at the opened rate: the poller's sentences keep coming.
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls; }));
    EXPECT_EQ(panel(2), QLatin1String("nSat: 12 HDOP: 0.8"));
    closeTool(fd);
}

TEST_F(ToolSession, StandaloneStartFindsTheReceiverOnTheThirdListedPort) {
    // Three listed ports, the receiver on the third: the first two are opened and checked twice
    // each, the third stays open and is remembered. Exit ends the run and Startup returns.
    auto first = std::make_unique<FakeNavcom>();
    auto second = std::make_unique<FakeNavcom>();
    first->setSilent("PING", true);
    second->setSilent("PING", true);
    ::setenv("SATIO_EXTRA_PORTS", (first->slavePath() + ":" + second->slavePath() + ":" + rx->slavePath()).c_str(), 1);
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    const bool connected = waitGui([] { return panel(1) == QLatin1String("VX-3000 connected"); }, 15000ms);
    EXPECT_TRUE(connected) << panel(1).toStdString();
    EXPECT_EQ(first->count("PING"), 2u);
    EXPECT_EQ(second->count("PING"), 2u);
    EXPECT_EQ(panel(0), QString::fromStdString(rx->slavePath()));
    EXPECT_TRUE(waitGui([&] { return vexacfg::ReadLastKnownSerialPort().value_or("") == rx->slavePath(); }))
        << "remembered after the check";
    EXPECT_FALSE(returned.load());
    if (QAction* exit = action("Poistu1")) {
        EXPECT_TRUE(exit->isEnabled());
        exit->trigger();
    }
    EXPECT_TRUE(waitGui([&] { return returned.load(); }));
    caller.join();
    EXPECT_EQ(toolWindow(), nullptr);
}

// A receiver listed by a long link (a nested folder makes it over 300 characters; by-id names are
// often over 64): the standalone start opens the port it remembers first, shows the link whole and
// remembers it whole again, so the next start finds it without trying the other ports.
TEST_F(ToolSession, StandaloneStartOpensARememberedLongLinkFirstAndKeepsItWhole) {
    auto decoy = std::make_unique<FakeNavcom>();
    decoy->setSilent("PING", true);
    char tmpl[] = "/tmp/vexa_link_XXXXXX";
    const std::filesystem::path top = ::mkdtemp(tmpl);
    const std::filesystem::path folder = top / std::string(120, 'd') / std::string(120, 'e');
    std::filesystem::create_directories(folder);
    const std::string link = (folder / "usb-Receiver_GNSS_0123456789-if00-port0").string();
    ASSERT_GT(link.size(), 300u);
    ASSERT_EQ(::symlink(rx->slavePath().c_str(), link.c_str()), 0);
    ::setenv("SATIO_EXTRA_PORTS", (decoy->slavePath() + ":" + link).c_str(), 1);
    ASSERT_TRUE(vexacfg::WriteLastKnownSerialPort(link));
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    const bool connected = waitGui([] { return panel(1) == QLatin1String("VX-3000 connected"); }, 15000ms);
    EXPECT_TRUE(connected) << panel(1).toStdString();
    EXPECT_EQ(decoy->count("PING"), 0u) << "the remembered port is tried first";
    EXPECT_EQ(panel(0), QString::fromStdString(link));
    EXPECT_EQ(vexacfg::ReadLastKnownSerialPort().value_or(""), link) << "remembered whole after the check";
    EXPECT_TRUE(clickToolMenu(toolWindow(), "Poistu1"));
    EXPECT_TRUE(waitGui([&] { return returned.load(); }));
    caller.join();
    std::filesystem::remove_all(top);
}

// The port chooser the tool shows, once it is there.
QDialog* portDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SerialSetup") && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

QStringList portLines(QDialog* d) {
    QStringList lines;
    auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// Selects the line naming `path` and presses "Select".
void selectPort(QDialog* d, const std::string& path) {
    auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    ASSERT_NE(list, nullptr);
    const auto found = list->findItems(QString::fromStdString(path), Qt::MatchContains);
    ASSERT_EQ(found.size(), 1) << path;
    list->setCurrentItem(found.first());
    auto* select = d->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->text(), QLatin1String("Select"));
    select->click();
}

TEST_F(ToolSession, StandaloneWithoutAnAnsweringDeviceLetsTheUserChoosePorts) {
    // The only listed port is silent: the first connection ends in the port chooser. Each show
    // lists the devices as they are then; Cancel leaves "No port" without polling, a port that
    // cannot be opened gives "Not connected", the answering receiver connects and polls.
    auto silent = std::make_unique<FakeNavcom>();
    silent->setSilent("PING", true);
    ::setenv("SATIO_EXTRA_PORTS", silent->slavePath().c_str(), 1);
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    auto finish = [&] {
        if (QDialog* d = portDialog()) d->reject();
        if (QAction* exit = action("Poistu1")) exit->trigger();
        EXPECT_TRUE(waitGui([&] { return returned.load(); }));
        caller.join();
    };

    ASSERT_TRUE(waitGui([] { return portDialog() != nullptr; }, 15000ms)) << panel(1).toStdString();
    QDialog* d = portDialog();
    EXPECT_EQ(d->windowTitle(), QLatin1String("Select serial port"));
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    const QStringList first = portLines(d);
    EXPECT_TRUE(first.filter(QString::fromStdString(silent->slavePath())).size() == 1) << first.join('|').toStdString();
    EXPECT_TRUE(first.filter(QString::fromStdString(rx->slavePath())).isEmpty());
    auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBox1"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->currentItem() && list->currentItem()->isSelected()) << "the first line is selected";
    d->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    EXPECT_TRUE(waitGui([] { return panel(0) == QLatin1String("No port"); })) << panel(0).toStdString();
    // A command from the menu: the window takes no input until it has run.
    QWidget* menu = toolWindow()->findChild<QWidget*>(QStringLiteral("MainMenu1"));
    QWidget* client = toolWindow()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    ASSERT_TRUE(menu && client);
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(silent->count("OUTPUT"), 0u) << "the poller stays stopped";

    // Two more devices appear; the next show lists them.
    // The device that goes away is listed under a link of our own: a closed terminal's number is
    // soon handed to another test's terminal, which would then open in its place.
    auto gone = std::make_unique<FakeNavcom>();
    char goneDir[] = "/tmp/tervio-gone-XXXXXX";
    ASSERT_NE(::mkdtemp(goneDir), nullptr);
    const std::string gonePath = std::string(goneDir) + "/ttyGone";
    std::filesystem::create_symlink(gone->slavePath(), gonePath);
    ::setenv("SATIO_EXTRA_PORTS", (silent->slavePath() + ":" + gonePath + ":" + rx->slavePath()).c_str(), 1);
    ASSERT_NE(action("Sarjaporttiasetukset1"), nullptr);
    EXPECT_TRUE(action("Sarjaporttiasetukset1")->isEnabled());
    action("Sarjaporttiasetukset1")->trigger();
    ASSERT_TRUE(waitGui([] { return portDialog() != nullptr; }));
    d = portDialog();
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_FALSE(client->isEnabled());
    EXPECT_TRUE(d->isEnabled());
    EXPECT_EQ(portLines(d).size(), first.size() + 2) << portLines(d).join('|').toStdString();
    EXPECT_EQ(d->findChild<QListWidget*>(QStringLiteral("ListBox1"))->currentRow(), 0);
    // The chosen device is unplugged before it is opened: its state never reaches connected.
    std::filesystem::remove_all(goneDir);
    gone.reset();
    ASSERT_NO_FATAL_FAILURE(selectPort(d, gonePath));
    EXPECT_TRUE(waitGui([] { return panel(0) == QLatin1String("Not connected"); })) << panel(0).toStdString();
    EXPECT_TRUE(waitGui([&] { return menu->isEnabled() && client->isEnabled(); })) << "input again after the command";
    EXPECT_EQ(silent->count("OUTPUT") + rx->count("OUTPUT"), 0u) << "the poller stays stopped";

    action("Sarjaporttiasetukset1")->trigger();
    ASSERT_TRUE(waitGui([] { return portDialog() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(selectPort(portDialog(), rx->slavePath()));
    EXPECT_TRUE(waitGui([] { return panel(1) == QLatin1String("VX-3000 connected"); })) << panel(1).toStdString();
    EXPECT_EQ(panel(0), QString::fromStdString(rx->slavePath()));
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > 0; })) << "the poller runs on the chosen port";
    finish();
}

TEST_F(ToolSession, AnEmptyPortListCountsAsCancel) {
    ::unsetenv("SATIO_EXTRA_PORTS");
    std::atomic<bool> returned{false};
    std::thread caller = startStandalone(returned);
    const bool shown = waitGui([] { return portDialog() != nullptr; }, 15000ms);
    EXPECT_TRUE(shown);
    if (shown && portLines(portDialog()).isEmpty()) {
        portDialog()->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        EXPECT_TRUE(waitGui([] { return panel(0) == QLatin1String("No port"); })) << panel(0).toStdString();
    } else if (QDialog* d = portDialog()) {
        d->reject();   // this machine has serial ports of its own; the list cannot be empty here
    }
    if (QAction* exit = action("Poistu1")) exit->trigger();
    EXPECT_TRUE(waitGui([&] { return returned.load(); }));
    caller.join();
}

TEST_F(ToolSession, TheHostQuittingClosesTheToolWithoutWaitingForIt) {
    // The host's application quits while the tool is open: the window goes at once on the GUI
    // thread, and the run then ends on its own thread without calling into the GUI thread again.
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    const int fd = hookedStartup(device);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitGui([] { return panel(1).endsWith(QLatin1String(" connected")); }));
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();   // emits aboutToQuit on its way out
    EXPECT_EQ(toolWindow(), nullptr) << "the window went with the quit";
    EXPECT_TRUE(testwait::waitFor([&] { return signalled(fd); })) << "the run ends with no GUI thread serving it";
    ::close(fd);
    EXPECT_GE(GNSS_GetDeviceState(device), PortConnected) << "the lent device stays open";
    const int before = host.gga.load();
    ASSERT_TRUE(rx->sendGga());
    EXPECT_TRUE(testwait::waitFor([&] { return host.gga.load() > before; })) << "the host still hears the receiver";
}


TEST_F(ToolSession, TheConnectionCheckAsTheReceiverHearsIt) {
    // One hooked run per row. The check's commands in order, then the base-station refresh and the
    // first position poll; the product text after "O]" cut at ',' within a 128-byte reply; a product
    // reply later than its 500 ms leaves "GPS connected" and skips the version query.
    struct Row {
        const char* what;
        std::string product;
        std::chrono::milliseconds productDelay;
        QString panel;
        bool versionAsked;
    };
    const Row rows[] = {
        {"answered", "VX-3000,SN 104270,L1L2 RTK", 0ms, QStringLiteral("VX-3000 connected"), true},
        {"a long product text is cut by the reply buffer", std::string(200, 'P'), 0ms,
         QString(114, QLatin1Char('P')) + QStringLiteral(" connected"), true},
        {"a product reply after its time-out", "VX-3000,SN 1", 900ms, QStringLiteral("GPS connected"), false},
    };
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rx->setProductInfo(row.product);
        rx->setDelay("PRODUCTINFO", row.productDelay);
        const std::size_t from = rx->commands().size();
        const int fd = hookedStartup(device);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(waitGui([&] { return polledAfter(*rx, from, "RTKMODE"); }, 8000ms));
        EXPECT_EQ(panel(1), row.panel);
        std::vector<std::string> expected = {"[PING]\r\n", "[PRODUCTINFO]\r\n"};
        if (row.versionAsked) expected.push_back("[VERSION]NAV\r\n");
        for (const char* q : {"[REFSTNPOS]\r\n", "[REFNAME]\r\n", "[USEPROFILE]\r\n", "[RTKMODE]\r\n", "[OUTPUT]NMEAGGA,ONCE\r\n"})
            expected.push_back(q);
        auto got = heard(*rx, from);
        // The stream window asks the receiver who it is as soon as it is made, before the check's
        // first tick: the check's own commands begin at its [PING].
        got.erase(got.begin(), std::find(got.begin(), got.end(), "[PING]\r\n"));
        got.resize(std::min(got.size(), expected.size()));
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(waitGui([&] { return vexacfg::ReadLastKnownSerialPort().value_or("") == rx->slavePath(); }))
            << "remembered in every case";
        if (row.versionAsked && row.product.size() < 100) {
            // Five seconds on, the delayed re-check: the check with its refresh, then a second refresh.
            EXPECT_TRUE(waitGui([&] { return rx->count("REFSTNPOS") >= 3; }, 9000ms));
            EXPECT_EQ(rx->count("PING"), 2u);
        }
        closeTool(fd);
        rx->setDelay("PRODUCTINFO", 0ms);
    }
}


TEST_F(ConnectedTool, RefreshShowsTheStationViewOfTheReceiver) {
    struct Row {
        const char* what;
        std::string rtkMode;
        std::string profile;
        int view;                  // which banner shows
        int formatIndex;
        QString lastFormat;        // the 13th entry, if any
        bool formatsEnabled;
        bool saveEnabled;
        int stationIndex;
    };
    const Row rows[] = {
        {"a rover", "ROVER,0,1,3,57600,8", "DEFAULT", 0, 12, QStringLiteral("ROVER"), true, false, 0},
        {"a CMR+ base, station 31", "basecmrplus,0,31,3,57600,8", "BASE1", 1, 1, QString(), true, true, 30},
        {"station 0 reads as 1", "BASERTCM1004,0,0,3,57600,8", "BASE1", 1, 7, QString(), true, true, 0},
        {"a multi-format profile", "BASE5E2,0,4,3,57600,8", "my CORS base", 2, 12, QStringLiteral("MultiFormat output"), false, true, 3},
    };
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    FakeNavcom::BaseStation station;
    station.position = "60,12,20.736000,24,56,47.340000,25.400";
    station.name = "Pohja";
    for (const Row& row : rows) {   // one run each: the connection check reads the settings
        SCOPED_TRACE(row.what);
        station.rtkMode = row.rtkMode;
        station.profile = row.profile;
        rx->setBaseStation(station);
        const std::size_t from = rx->commands().size();
        fd = hookedStartup(device);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(waitGui([&] { return polledAfter(*rx, from, "RTKMODE"); }, 8000ms));
        ASSERT_TRUE(waitGui([&] { return visible(row.view == 0 ? "Image1" : row.view == 1 ? "Image2" : "Image3"); }));
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(visible(QStringLiteral("Image%1").arg(i).toLatin1().constData()), i == row.view + 1);
        EXPECT_EQ(visible("GroupBox1"), row.view != 0);
        EXPECT_EQ(visible("Button1"), row.view != 0);
        auto* formats = child<QComboBox>("ComboBox2");
        ASSERT_NE(formats, nullptr);
        EXPECT_EQ(formats->count(), row.lastFormat.isEmpty() ? 12 : 13) << "one extra entry at most";
        if (!row.lastFormat.isEmpty()) {
            EXPECT_EQ(formats->itemText(12), row.lastFormat);
        }
        EXPECT_EQ(formats->currentIndex(), row.formatIndex);
        EXPECT_EQ(formats->isEnabled(), row.formatsEnabled);
        EXPECT_EQ(child<QWidget>("Button1")->isEnabled(), row.saveEnabled);
        EXPECT_EQ(child<QComboBox>("ComboBox1")->currentIndex(), row.stationIndex);
        EXPECT_EQ(text("Edit1"), QLatin1String("60"));
        EXPECT_EQ(text("Edit6"), QLatin1String("47.340000"));
        EXPECT_EQ(text("Edit7"), QLatin1String("25.400"));
        EXPECT_EQ(text("Edit8"), QLatin1String("Pohja"));
        if (row.view == 1) {
            std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
            EXPECT_TRUE(toolWindow()->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/main-window-base-station.png")));
        }
        close();
    }
}

TEST_F(ConnectedTool, SaveWritesChecksAndSavesInSevenSteps) {
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,5,3,57600,8";
    station.profile = "BASE1";
    station.blankAfterTag = true;   // the echo "[REFSTNPOS] 60,..." compares equal
    station.trailingZeros = true;   // and so does "...,120.500"
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_TRUE(waitGui([] { return visible("Button1"); }));
    Captions captions;
    ASSERT_TRUE(captions.watch());
    type("Edit1", QStringLiteral("060"));
    type("Edit2", QStringLiteral("07"));
    type("Edit3", QStringLiteral("5"));
    type("Edit4", QStringLiteral("024"));
    type("Edit5", QStringLiteral("5,5"));
    type("Edit6", QStringLiteral("05.1234567"));
    type("Edit7", QStringLiteral("120.5"));
    type("Edit8", QString(40, QLatin1Char('n')));
    child<QComboBox>("ComboBox1")->setCurrentIndex(30);
    child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    const std::size_t from = rx->commands().size();
    child<QPushButton>("Button1")->click();
    ASSERT_TRUE(waitGui([&] { return rx->savedProfiles().size() == 1; }, 8000ms));
    EXPECT_EQ(rx->savedProfiles().front(), "BASE1");
    EXPECT_TRUE(waitGui([&] { return captions.seen.contains(QLatin1String("Success!")); }));
    if (QWidget* p = shownTop<QWidget>("Progressor")) {
        std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
        EXPECT_TRUE(p->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/progress-window.png")));
    }
    std::vector<std::string> got;
    for (const auto& c : heard(*rx, from))
        if (c.rfind("[OUTPUT]NMEAGGA", 0) != 0 && c.rfind("[PING]", 0) != 0 && c.rfind("[PRODUCTINFO]", 0) != 0 && c.rfind("[VERSION]", 0) != 0) got.push_back(c);
    got.resize(std::min<std::size_t>(got.size(), 8));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "[OUTPUT]OK,ONCHANGE\r\n", "[REFSTNPOS]60,7,5.000000,24,5.5,5.1234567,120.5\r\n", "[REFSTNPOS]\r\n",
                       "[REFNAME] \"" + std::string(31, 'n') + "\"\r\n", "[USEPROFILE]\r\n", "[RTKMODE]\r\n",
                       "[RTKMODE]BASECMRPLUS,,31,3,57600,8\r\n", "[PROFILE]SAVEAS,\"BASE1\"\r\n"}));
    EXPECT_EQ(text("Edit8"), QString(31, QLatin1Char('n'))) << "the name as sent";
    const QStringList steps = {QStringLiteral("Applying base station coordinates"), QStringLiteral("Saving new coordinate"),
                               QStringLiteral("Checking coordinate"), QStringLiteral("Saving base station name"),
                               QStringLiteral("Reading correction output port number"),
                               QStringLiteral("Setting base station id & format"), QStringLiteral("Saving profile"),
                               QStringLiteral("Success!")};
    for (const QString& s : steps) EXPECT_TRUE(captions.seen.contains(s)) << s.toStdString();
    EXPECT_EQ(child<QProgressBar>("ProgressBar1")->value(), 7);
    // Then the window is hidden, the settings are read back and the poller runs again.
    EXPECT_TRUE(waitGui([] { return !visible("Progressor"); }, 8000ms));
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; }));
}

TEST_F(ConnectedTool, AMismatchedEchoAsksAndCancelStopsTheSave) {
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,5,3,57600,8";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_TRUE(waitGui([] { return visible("Button1"); }));
    rx->handle("REFSTNPOS", [](const FakeNavcom::Command& c) {
        return std::vector<std::string>{c.args.empty() ? FakeNavcom::textLine("[REFSTNPOS]60,7,5.1,24,5,1.25,99.5") : std::string()};
    });
    for (bool useReceivers : {false, true}) {
        SCOPED_TRACE(useReceivers ? "OK" : "Cancel");
        type("Edit1", QStringLiteral("60"));
        type("Edit2", QStringLiteral("7"));
        type("Edit3", QStringLiteral("5,1"));
        type("Edit4", QStringLiteral("24"));
        type("Edit5", QStringLiteral("5"));
        type("Edit6", QStringLiteral("1.25"));
        type("Edit7", QStringLiteral("120.5"));
        type("Edit8", QString());
        const std::size_t names = rx->count("REFNAME");
        child<QPushButton>("Button1")->click();
        ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 8000ms));
        QMessageBox* box = toolBox();
        EXPECT_EQ(box->windowTitle(), QLatin1String("Virhe!"));
        EXPECT_EQ(box->text(), QString::fromUtf8("Coordinate mismatch detected!!:\n\nNew coordinates:\n"
                                                 "Lat:60º 7' 5.100000\" Lon:24º 5' 1.250000\" Alt:120.5 m\n"
                                                 "Coordinates from receiver:\n"
                                                 "Lat:60º 7' 5.1\" Lon:24º 5' 1.25\" Alt:99.5 m\n\n"
                                                 "Use coordinates from receiver??????"));
        if (!useReceivers) {
            box->button(QMessageBox::Cancel)->click();
            ASSERT_TRUE(waitGui([] { return toolBox() && toolBox()->windowTitle() == QLatin1String("Error!"); }));
            EXPECT_EQ(toolBox()->text(), QLatin1String("Error occurred while applying new coordinates, check coordinates!"));
            toolBox()->accept();
            EXPECT_TRUE(waitGui([] { return !visible("Progressor") && idle(); }));
            EXPECT_EQ(rx->count("REFNAME"), names) << "the save ends at the mismatch";
        } else {
            box->button(QMessageBox::Ok)->click();
            EXPECT_TRUE(waitGui([&] { return rx->savedProfiles().size() == 1; }, 8000ms));
            EXPECT_EQ(text("Edit8"), QLatin1String("VEXA_BASE")) << "an empty name";
            EXPECT_EQ(rx->baseStation().name, "VEXA_BASE");
            EXPECT_TRUE(waitGui([] { return !visible("Progressor") && idle(); }, 8000ms));
        }
    }
}

TEST_F(ConnectedTool, ASaveThatTimesOutIsTriedOnceMore) {
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,5,3,57600,8";
    station.profile = "BASE1";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_TRUE(waitGui([] { return visible("Button1"); }));
    Captions captions;
    ASSERT_TRUE(captions.watch());
    const std::size_t from = rx->commands().size();
    // What the receiver heard since the click, for the failure messages.
    auto transcript = [&] {
        std::string all;
        for (const auto& c : heard(*rx, from)) all += c;
        return all;
    };
    rx->setSilent("PROFILE", true);
    child<QPushButton>("Button1")->click();
    ASSERT_TRUE(waitGui([&] { return rx->count("PROFILE") >= 1; }, 15000ms)) << transcript();
    rx->setSilent("PROFILE", false);
    // The first save waits its ten seconds; then the format goes again and the save is repeated.
    ASSERT_TRUE(waitGui([&] { return rx->savedProfiles().size() == 1; }, 30000ms)) << transcript();
    std::vector<std::string> sets;   // the settings sent, queries and position polls left out
    for (const auto& c : heard(*rx, from))
        if (c.find(']') + 3 != c.size() && c.rfind("[OUTPUT]NMEAGGA", 0) != 0) sets.push_back(c);
    const auto firstSave = std::find(sets.begin(), sets.end(), "[PROFILE]SAVEAS,\"BASE1\"\r\n");
    ASSERT_NE(firstSave, sets.end()) << transcript();
    EXPECT_EQ(std::vector<std::string>(firstSave, std::min(firstSave + 3, sets.end())),
              (std::vector<std::string>{"[PROFILE]SAVEAS,\"BASE1\"\r\n", "[RTKMODE]BASECMR,,5,3,57600,8\r\n",
                                        "[PROFILE]SAVEAS,\"BASE1\"\r\n"}))
        << "the format is sent again before the second save\n" << transcript();
    EXPECT_TRUE(waitGui([&] { return captions.seen.contains(QLatin1String("Success!")); }));
    EXPECT_TRUE(captions.seen.contains(QLatin1String("Saving profile (try 2)"))) << captions.seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitGui([] { return !visible("Progressor") && idle(); }, 8000ms));
}

TEST_F(ConnectedTool, PositionFromTheReceiversFix) {
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,5,3,57600,8";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_TRUE(waitGui([] { return visible("Button2"); }));
    FakeNavcom::Gga gga;
    gga.talker = "GP";
    gga.latitude = "4807.038120";
    gga.ns = "S";
    gga.longitude = "01131.5";
    gga.ew = "E";
    gga.altitude = "545.4";
    rx->setGga(gga);
    child<QPushButton>("Button2")->click();
    EXPECT_TRUE(waitGui([] { return text("Edit7") == QLatin1String("545.4") && idle(); })) << text("Edit7").toStdString();
    const QStringList want = {"-48", "7", "2.28720", "11", "31", "30.00000", "545.4"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(text(QStringLiteral("Edit%1").arg(i + 1).toLatin1().constData()), want[i]);

    gga.latitude.clear();
    rx->setGga(gga);
    child<QPushButton>("Button2")->click();
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }));
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error"));
    EXPECT_EQ(toolBox()->text(), QLatin1String("No position solution\r\n Wait a moment and try again"));
    toolBox()->accept();
    EXPECT_EQ(text("Edit1"), QLatin1String("-48")) << "the edits keep their values";
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; })) << "the poller runs again";
}


// A pointer click where the widget shows on screen, to its top-level window as the user's is.
void clickOn(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    ASSERT_FALSE(w->size().isEmpty());
    const QPoint at = w->mapTo(w->window(), w->rect().center());
    ASSERT_TRUE(w->window()->rect().contains(at)) << "inside its window";
    ASSERT_NE(w->window()->windowHandle(), nullptr);
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, at);
}

// Typed into the focused window key by key, then Return.
void typeAndReturn(QWidget* window, const std::string& text) {
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);   // over what is there
    for (char c : text) QTest::keyClick(window->windowHandle(), c);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
}

TEST_F(ConnectedTool, NavigationSettingsRoundTripWhileThePollerRuns) {
    FakeNavcom::Navigation nav;
    nav.measUse = "L1,ON,L2,OFF,L2C,ON,L5,OFF,GLONASS,ON,WAASEGNOS,ON";
    nav.elevationMask = "7.5";
    rx->setNavigation(nav);
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    ASSERT_NE(action("Muokkaaasetuksia1"), nullptr);
    EXPECT_TRUE(action("Muokkaaasetuksia1")->isEnabled());
    action("Muokkaaasetuksia1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }));
    QDialog* d = shownTop<QDialog>("ReceiverSettings");
    EXPECT_EQ(d->windowTitle(), QLatin1String("Receiver settings"));
    auto box = [d](int i) { return d->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(i)); };
    const bool read[] = {true, false, true, false, true, true};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box(i + 1)->isChecked(), read[i]) << "CheckBox" << i + 1;
    auto* elevation = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    EXPECT_EQ(elevation->currentText(), QLatin1String("7.5")) << "an unknown value is added and selected";
    EXPECT_EQ(elevation->count(), 25);
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls; })) << "the poller keeps running";
    box(4)->click();   // L5 on clears GLONASS
    EXPECT_FALSE(box(5)->isChecked());
    box(5)->click();   // and back
    EXPECT_FALSE(box(4)->isChecked());
    box(4)->click();
    elevation->setCurrentText(QStringLiteral("10"));
    std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
    EXPECT_TRUE(d->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/receiver-settings.png")));
    const std::size_t from = rx->commands().size();
    const std::size_t uses = rx->count("USEPROFILE");
    d->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    ASSERT_TRUE(waitGui([&] { return rx->count("USEPROFILE") >= uses + 2; }, 8000ms));
    std::vector<std::string> got;
    for (const auto& c : heard(*rx, from))
        if (c.rfind("[OUTPUT]", 0) != 0) got.push_back(c);
    EXPECT_EQ(got, (std::vector<std::string>{"[NAVMEASUSE]L1,ON,L2,OFF,L2C,ON,L5,ON,GLONASS,OFF,WAASEGNOS,ON\r\n",
                                             "[NAVELEVMASK]10\r\n", "[USEPROFILE]\r\n", "[PROFILE]SAVEAS,\"DEFAULT\"\r\n",
                                             "[USEPROFILE]\"DEFAULT\"\r\n"}));
    EXPECT_EQ(rx->navigation().elevationMask, "10");
    EXPECT_TRUE(waitGui([] { return idle(); }));
    EXPECT_EQ(toolBox(), nullptr) << "no box on success";
}

TEST_F(ConnectedTool, NavigationSettingsStopAtTheFirstUnansweredCommand) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    const std::pair<const char*, const char*> rows[] = {
        {"NAVMEASUSE", "NavMeasUse command failed.."},
        {"NAVELEVMASK", "NAVELEVMASK command failed.."},
        {"USEPROFILE", "Saveprofile failed.."},
        {"PROFILE", "Saveprofile failed.."},
    };
    for (const auto& [silent, text] : rows) {
        SCOPED_TRACE(silent);
        rx->setSilent(silent, true);
        action("Muokkaaasetuksia1")->trigger();
        ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }, 5000ms));
        shownTop<QDialog>("ReceiverSettings")->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 15000ms));
        EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error!"));
        EXPECT_EQ(toolBox()->text(), QLatin1String(text));
        toolBox()->accept();
        rx->setSilent(silent, false);
        ASSERT_TRUE(waitGui([] { return idle(); }));
    }
    // CANCEL sends nothing.
    const std::size_t meas = rx->count("NAVMEASUSE");
    action("Muokkaaasetuksia1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }));
    EXPECT_EQ(rx->count("NAVMEASUSE"), meas + 1) << "the query only";
    shownTop<QDialog>("ReceiverSettings")->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    ASSERT_TRUE(waitGui([] { return idle(); }));
    EXPECT_EQ(rx->count("NAVMEASUSE"), meas + 1);
}

// A receiver that acknowledges the position poller's requests with "[OK]" as well: the save of the
// navigation settings, made while the poller runs, is done only on its own answer.
TEST_F(ConnectedTool, NavigationSaveIsDoneOnlyOnItsOwnAcknowledgement) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    rx->setAcknowledgingPolls(true);
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "save answered" : "save unanswered");
        rx->setSilent("PROFILE", !answered);
        const std::size_t saves = rx->savedProfiles().size();
        const std::size_t uses = rx->count("USEPROFILE");
        ASSERT_TRUE(clickToolMenu(toolWindow(), "Muokkaaasetuksia1"));
        ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }, 5000ms));
        QDialog* d = shownTop<QDialog>("ReceiverSettings");
        const std::size_t polls = rx->count("OUTPUT");
        ASSERT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls; })) << "the poller runs, acknowledged";
        ASSERT_NO_FATAL_FAILURE(clickOn(d->findChild<QPushButton*>(QStringLiteral("Button1"))));
        if (!answered) {
            ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 15000ms));
            EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error!"));
            EXPECT_EQ(toolBox()->text(), QLatin1String("Saveprofile failed.."));
            EXPECT_EQ(rx->count("USEPROFILE"), uses + 1) << "the profile is not taken into use after a save never answered";
            toolBox()->accept();
        } else {
            ASSERT_TRUE(waitGui([&] { return rx->count("USEPROFILE") == uses + 2; }, 15000ms));
            EXPECT_EQ(rx->savedProfiles().size(), saves + 1);
            EXPECT_TRUE(waitGui([] { return idle(); }));
            EXPECT_EQ(toolBox(), nullptr) << "no box on success";
        }
        ASSERT_NO_FATAL_FAILURE(pollerGoesOnAfterSave());
    }
    rx->setSilent("PROFILE", false);
}

// The same beside the RTK diagnostics window, whose poller runs on while the base-station save
// (position poller stopped) waits for its "[OK]": a save never answered is reported as failed.
TEST_F(ConnectedTool, BaseStationSaveBesideTheRtkWindowIsDoneOnlyOnItsOwnAcknowledgement) {
    FakeNavcom::BaseStation station;
    station.rtkMode = "BASECMR,0,5,3,57600,8";
    station.profile = "BASE1";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_TRUE(waitGui([] { return visible("Button1"); }));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    rx->setAcknowledgingPolls(true);
    auto rtkPolls = [&] {
        std::size_t n = 0;
        for (const auto& c : rx->commands()) n += c.args.rfind("RTKSTATUS1B,ONCE", 0) == 0;
        return n;
    };
    ASSERT_TRUE(clickToolMenu(toolWindow(), "RTKstatus1"));
    ASSERT_TRUE(waitGui([&] { return rtkPolls() > 0; })) << "the RTK window polls";
    rx->setSilent("PROFILE", true);
    const std::size_t saves = rx->count("PROFILE");
    ASSERT_NO_FATAL_FAILURE(clickOn(child<QPushButton>("Button1")));
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 40000ms));
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("ERROR!"));
    EXPECT_EQ(toolBox()->text(), QLatin1String("Error occurred while saving receiver profile"));
    EXPECT_EQ(rx->count("PROFILE"), saves + 2) << "both saves went out, neither was answered";
    toolBox()->accept();
    rx->setSilent("PROFILE", false);
    const std::size_t after = rtkPolls();
    EXPECT_TRUE(waitGui([&] { return rtkPolls() > after; })) << "the RTK window polls on";
}

// What the screen shows where `w` is: the screen read back (the offscreen platform composes it
// from the windows' backing stores) equals the widget's own picture.
bool onScreen(QWidget* w) {
    if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) return false;
    const QRect at = w->geometry();   // a top-level widget's: where its content is on the screen
    const QImage screen = w->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
    const QImage own = w->grab().toImage();
    return !screen.isNull() && screen.size() == own.size() &&
           screen.convertToFormat(QImage::Format_RGB32) == own.convertToFormat(QImage::Format_RGB32);
}

// A receiver slower than the position poller: it answers a poll 700 ms after the request and
// acknowledges it at 750 ms, when the poller has given up at 500 ms. The save of the navigation
// settings must not take that late "[OK]" for its own: a save never answered shows its error and
// the profile is not taken into use as if it had been saved.
TEST_F(ConnectedTool, NavigationSaveIsNotAnsweredByALatePollAcknowledgement) {
    FakeNavcom::BaseStation station;
    station.profile = "SITE";
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_NO_FATAL_FAILURE(acknowledging());
    rx->setAcknowledgingPolls(true);
    rx->setPollTiming(700ms, 750ms);
    const std::string use = "[USEPROFILE]\"SITE\"\r\n";
    auto heardUse = [&](std::size_t from) {
        const auto h = heard(*rx, from);
        return static_cast<std::size_t>(std::count(h.begin(), h.end(), use));
    };
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "save answered" : "save never answered");
        rx->setSilent("PROFILE", !answered);
        ASSERT_TRUE(clickToolMenu(toolWindow(), "Muokkaaasetuksia1"));
        ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }, 5000ms));
        QDialog* d = shownTop<QDialog>("ReceiverSettings");
        // OK just after a poll went out, so that its answer and acknowledgement come while the
        // save is under way.
        const std::size_t polls = rx->count("OUTPUT");
        ASSERT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls; }, 5000ms)) << "the poller runs";
        const std::size_t from = rx->commands().size();
        ASSERT_NO_FATAL_FAILURE(clickOn(d->findChild<QPushButton*>(QStringLiteral("Button1"))));
        if (!answered) {
            ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 20000ms));
            QMessageBox* box = toolBox();
            EXPECT_EQ(box->windowTitle(), QLatin1String("Error!"));
            EXPECT_EQ(box->text(), QLatin1String("Saveprofile failed.."));
            EXPECT_TRUE(waitGui([&] { return onScreen(box); })) << "the error is on the screen";
            EXPECT_EQ(rx->savedProfiles(), std::vector<std::string>{}) << "the receiver never took the save";
            EXPECT_EQ(heardUse(from), 0u) << "the profile is not taken into use after a save never answered";
            box->accept();
        } else {
            ASSERT_TRUE(waitGui([&] { return heardUse(from) == 1; }, 20000ms));
            EXPECT_EQ(rx->savedProfiles(), std::vector<std::string>{"SITE"});
            EXPECT_TRUE(waitGui([] { return idle(); }));
            EXPECT_EQ(toolBox(), nullptr) << "no box on success";
        }
        ASSERT_NO_FATAL_FAILURE(pollerGoesOnAfterSave());
    }
    rx->setSilent("PROFILE", false);
}

// The times the position poller asked since `from`.
std::vector<FakeNavcom::Clock::time_point> positionPolls(const FakeNavcom& rx, std::size_t from) {
    std::vector<FakeNavcom::Clock::time_point> at;
    const auto commands = rx.commands();
    for (std::size_t i = from; i < commands.size(); ++i)
        if (commands[i].bytes == "[OUTPUT]NMEAGGA,ONCE\r\n") at.push_back(commands[i].at);
    return at;
}

// The poller in the rhythm of a receiver one poll behind: the last `chain` polls since `from` each
// took the previous one's answer, so each followed the one before in its pause and that answer's
// lag, well short of the second that a poll waiting in vain and its pause take.
bool pollsOneBehind(const FakeNavcom& rx, std::size_t from, std::size_t chain) {
    const auto at = positionPolls(rx, from);
    if (at.size() < chain + 1) return false;
    for (std::size_t i = at.size() - chain; i < at.size(); ++i)
        if (at[i] - at[i - 1] > 900ms) return false;
    return true;
}

// A receiver one poll behind that also acknowledges the polls: each poll's answer comes when the
// next poll is already waiting for its own, its "[OK]" 50 ms after the answer. Each poll's wait
// thus ends on the previous poll's answer, and the poller asks again half a second later, so each
// answer comes 0.55-0.95 s after its poll (a lag of 25-225 ms into the next one's wait); the last
// poll, which no other follows, is answered after 1.5 s. A save made after a chain of such polls
// must not take a poll's late "[OK]" for its own: one never answered shows its error, one answered
// succeeds.
class PollsOneBehind : public ConnectedTool {
protected:
    struct Row {
        std::chrono::milliseconds delay;   // from a poll to its answer
        bool answered;                     // the save
    };
    void open() {
        FakeNavcom::BaseStation station;
        station.profile = "SITE";
        station.rtkMode = "BASECMR,0,5,3,57600,8";
        ASSERT_NO_FATAL_FAILURE(ConnectedTool::open(station));
        ASSERT_TRUE(waitGui([] { return visible("Button1"); }));
        ASSERT_NO_FATAL_FAILURE(acknowledging());
        rx->setAcknowledgingPolls(true);
    }
    // The poller in that rhythm for a chain of polls, each answered `delay` after it.
    bool chain(std::chrono::milliseconds delay) {
        const std::size_t from = rx->commands().size();
        rx->setPollsOneBehind((delay - 500ms) / 2, 50ms, 1500ms);
        return waitGui([&] { return pollsOneBehind(*rx, from, 3); }, 15000ms);
    }
    std::size_t heardUse(std::size_t from) const {
        const auto h = heard(*rx, from);
        return static_cast<std::size_t>(std::count(h.begin(), h.end(), std::string("[USEPROFILE]\"SITE\"\r\n")));
    }
    static std::string trace(const char* what, const Row& row) {
        return std::string(what) + ", answers " + std::to_string(row.delay.count()) + " ms late, save " +
               (row.answered ? "answered" : "never answered");
    }
    // The box of a save never answered, with its texts, on the screen; closed after.
    static void errorShown(const char* title, const char* text) {
        QMessageBox* box = toolBox();
        EXPECT_NE(box, nullptr) << "a save never answered shows its error";
        if (!box) return;
        EXPECT_EQ(box->windowTitle(), QLatin1String(title));
        EXPECT_EQ(box->text(), QLatin1String(text));
        EXPECT_TRUE(waitGui([&] { return onScreen(box); })) << "the error is on the screen";
        box->accept();
    }
};

// The navigation settings save while the poller runs.
TEST_F(PollsOneBehind, NavigationSaveIsNotAnsweredByAPollAnswerFallingIntoTheNextPoll) {
    ASSERT_NO_FATAL_FAILURE(open());
    const Row rows[] = {{550ms, false}, {650ms, true}, {750ms, false}, {850ms, true}, {950ms, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(trace("navigation settings", row));
        rx->setSilent("PROFILE", !row.answered);
        const std::size_t saves = rx->savedProfiles().size();
        ASSERT_TRUE(clickToolMenu(toolWindow(), "Muokkaaasetuksia1"));
        ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("ReceiverSettings") != nullptr; }, 5000ms));
        QDialog* d = shownTop<QDialog>("ReceiverSettings");
        ASSERT_TRUE(chain(row.delay)) << "the poller takes each answer in the next poll";
        const std::size_t from = rx->commands().size();
        ASSERT_NO_FATAL_FAILURE(clickOn(d->findChild<QPushButton*>(QStringLiteral("Button1"))));
        if (!row.answered) {
            // The error, or the end of a save taken as done.
            ASSERT_TRUE(waitGui([&] { return toolBox() != nullptr || (heardUse(from) > 0 && idle()); }, 20000ms));
            EXPECT_EQ(rx->savedProfiles().size(), saves) << "the receiver never took the save";
            EXPECT_EQ(heardUse(from), 0u) << "the profile is not taken into use after a save never answered";
            errorShown("Error!", "Saveprofile failed..");
        } else {
            ASSERT_TRUE(waitGui([&] { return heardUse(from) == 1; }, 20000ms));
            EXPECT_EQ(rx->savedProfiles().size(), saves + 1);
            EXPECT_TRUE(waitGui([] { return idle(); }));
            EXPECT_EQ(toolBox(), nullptr) << "no box on success";
        }
        ASSERT_NO_FATAL_FAILURE(pollerGoesOnAfterSave());
    }
    rx->setSilent("PROFILE", false);
}

// The base-station save and the output-stream window stop the poller first, and so meet the
// answer of its last poll; the window's commands and save are made once its listing is in.
TEST_F(PollsOneBehind, SavesWithThePollerStoppedAreNotAnsweredByAPollAnswerFallingIntoTheNextPoll) {
    ASSERT_NO_FATAL_FAILURE(open());
    const Row rows[] = {{750ms, false}, {950ms, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(trace("base-station save", row));
        rx->setSilent("PROFILE", !row.answered);
        const std::size_t saves = rx->savedProfiles().size();
        ASSERT_TRUE(chain(row.delay)) << "the poller takes each answer in the next poll";
        const std::size_t from = rx->commands().size();
        ASSERT_NO_FATAL_FAILURE(clickOn(child<QPushButton>("Button1")));
        if (!row.answered) {
            // The error, or the end of a save taken as done (the poller asks again after it).
            ASSERT_TRUE(waitGui([&] { return toolBox() != nullptr || (polledAfter(*rx, from, "PROFILE") && idle()); },
                                40000ms));
            EXPECT_EQ(rx->savedProfiles().size(), saves) << "the receiver never took the save";
            errorShown("ERROR!", "Error occurred while saving receiver profile");
        } else {
            ASSERT_TRUE(waitGui([&] { return rx->savedProfiles().size() == saves + 1 && polledAfter(*rx, from, "PROFILE"); },
                                20000ms));
            EXPECT_TRUE(waitGui([] { return idle(); }));
            EXPECT_EQ(toolBox(), nullptr) << "no box on success";
        }
        ASSERT_NO_FATAL_FAILURE(pollerGoesOnAfterSave());
    }

    // The output-stream window, opened by its menu item after a chain of polls answered 0.85 s late.
    auto streams = [] { return shownTop<QDialog>("MultiStreamConfigform"); };
    auto button = [&](const char* name) {
        return streams() ? streams()->findChild<QPushButton*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly) : nullptr;
    };
    rx->setSilent("PROFILE", true);
    ASSERT_TRUE(chain(850ms)) << "the poller takes each answer in the next poll";
    std::size_t from = rx->commands().size();
    ASSERT_TRUE(clickToolMenu(toolWindow(), "Muokkaalhteviviestej1"));
    ASSERT_TRUE(waitGui([&] {
        const auto h = heard(*rx, from);
        return streams() != nullptr && std::count(h.begin(), h.end(), "[OUTPUT],,,2\r\n") == 1;
    }, 10000ms)) << "the window lists the streams of the four ports";
    {
        SCOPED_TRACE("output streams: save never answered");
        const std::size_t saves = rx->savedProfiles().size();
        from = rx->commands().size();
        ASSERT_TRUE(waitGui([&] { return button("Button4") && button("Button4")->isEnabled(); }));
        ASSERT_NO_FATAL_FAILURE(clickOn(button("Button4")));
        ASSERT_TRUE(waitGui([&] { return toolBox() != nullptr || heardUse(from) > 0; }, 20000ms));
        EXPECT_EQ(heardUse(from), 0u) << "the profile is not taken into use after a save never answered";
        EXPECT_EQ(rx->savedProfiles().size(), saves);
        errorShown("Error!", "Saveprofile failed..");
    }
    {
        SCOPED_TRACE("output streams: a stream added, never acknowledged");
        rx->setSilent("OUTPUT", true);
        from = rx->commands().size();
        ASSERT_NO_FATAL_FAILURE(clickOn(button("Button1")));
        ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("MsgInputForm") != nullptr; }));
        QDialog* add = shownTop<QDialog>("MsgInputForm");
        add->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentText(QStringLiteral("NMEAGSV"));
        add->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("0.5"));
        add->findChild<QComboBox*>(QStringLiteral("ComboBox3"))->setCurrentText(QStringLiteral("RADIO"));
        ASSERT_NO_FATAL_FAILURE(clickOn(add->findChild<QPushButton*>(QStringLiteral("Button1"))));
        ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 10000ms));
        EXPECT_EQ(heard(*rx, from), std::vector<std::string>{"[OUTPUT]NMEAGSV,ONTIME,0.5,3\r\n"}) << "and no new listing";
        errorShown("Error", "Command failed");
        rx->setSilent("OUTPUT", false);
    }
    {
        SCOPED_TRACE("output streams: save answered");
        rx->setSilent("PROFILE", false);
        const std::size_t saves = rx->savedProfiles().size();
        from = rx->commands().size();
        ASSERT_NO_FATAL_FAILURE(clickOn(button("Button4")));
        ASSERT_TRUE(waitGui([&] { return heardUse(from) == 1; }, 20000ms));
        EXPECT_EQ(rx->savedProfiles().size(), saves + 1);
        EXPECT_EQ(toolBox(), nullptr) << "no box on success";
    }
    streams()->close();
    ASSERT_NO_FATAL_FAILURE(pollerGoesOnAfterSave());
}

TEST_F(ConnectedTool, FactoryDefaultsAfterTheWarning) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        const std::size_t profiles = rx->count("PROFILE"), uses = rx->count("USEPROFILE");
        const std::size_t from = rx->commands().size();
        action("Palautatehdasasetukset1")->trigger();
        ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }));
        EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("WARNING!!!"));
        EXPECT_EQ(toolBox()->text(), QLatin1String("This will reset receiver settings to factory defaults!\n"
                                                   "Receiver profile file must be reloaded after this operations\n"));
        toolBox()->button(confirm ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        if (!confirm) {
            ASSERT_TRUE(waitGui([] { return toolBox() == nullptr && idle(); }));
            EXPECT_EQ(rx->count("PROFILE"), profiles);
            EXPECT_EQ(rx->count("USEPROFILE"), uses);
            continue;
        }
        ASSERT_TRUE(waitGui([] { return toolBox() && toolBox()->windowTitle() == QLatin1String("Done"); }, 10000ms));
        EXPECT_EQ(toolBox()->text(), QLatin1String("Factory defaults loaded. Please reload profile file!"));
        std::vector<std::string> got;
        for (const auto& c : heard(*rx, from))
            if (c.rfind("[OUTPUT]", 0) != 0) got.push_back(c);
        got.resize(std::min<std::size_t>(got.size(), 8));
        EXPECT_EQ(got, (std::vector<std::string>{"[USEPROFILE]\"NONE\"\r\n", "[PROFILE]DELETE,\"ALL\"\r\n",
                                                 "[RTKMODE]BASECMR\r\n", "[REFSTNPOS]0,0,0,0,0,0,0\r\n", "[REFSTNPOS]\r\n",
                                                 "[REFNAME]\r\n", "[USEPROFILE]\r\n", "[RTKMODE]\r\n"}))
            << "the four commands, then the refresh";
        EXPECT_TRUE(visible("Image2")) << "the refresh shows the base it became";
        toolBox()->accept();
    }
}

// Picks `file` in the tool's open-file dialog.
bool chooseFile(const std::string& file) {
    if (!waitGui([] { return shownTop<QFileDialog>() != nullptr; })) return false;
    QFileDialog* d = shownTop<QFileDialog>();
    const std::filesystem::path path(file);
    d->setDirectory(QString::fromStdString(path.parent_path().string()));
    // Typed into the name box: selectFile leaves the box alone while it has the focus, and the
    // dialog would then answer with its folder.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    name->setText(QString::fromStdString(path.filename().string()));
    static_cast<QDialog*>(d)->done(QDialog::Accepted);   // as its Open button, without its own checks
    return true;
}

TEST_F(ConnectedTool, FirmwareUpdateFromTheMenuReportsAFileThatCannotBeRead) {
    char tmpl[] = "/tmp/vexacfg_fw_XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    vexatest::writeFile(dir / "broken.s19", "S1130000zz\r\n");
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NE(action("Pivitvastaanottimenohjelmisto1"), nullptr);
    EXPECT_TRUE(action("Pivitvastaanottimenohjelmisto1")->isEnabled());
    action("Pivitvastaanottimenohjelmisto1")->trigger();
    ASSERT_TRUE(chooseFile((dir / "broken.s19").string()));
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 10000ms));
    // Counted once the update runs: the poller polls on while the file dialog is open.
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Virhe!"));
    EXPECT_EQ(toolBox()->text(), QString::fromUtf8("Tiedoston lataaminen epäonnistui... yritä uudelleen!"));
    EXPECT_TRUE(visible("Progressor")) << "the progress window shows the updater's status meanwhile";
    toolBox()->accept();
    ASSERT_TRUE(waitGui([] { return idle() && !visible("Progressor"); }, 10000ms));
    const std::size_t after = rx->count("OUTPUT");
    EXPECT_LE(after, polls + 1) << "the poller stays stopped after a failed update";
    std::filesystem::remove_all(dir);
}

// The terminal window open, its reader listening (a line sent until one shows).
QWidget* openTerminal(FakeNavcom& rx) {
    if (!clickToolMenu(toolWindow(), "erminaali1")) return nullptr;
    if (!waitGui([] { return shownTop<QWidget>("TerminalForm") != nullptr; })) return nullptr;
    QWidget* t = shownTop<QWidget>("TerminalForm");
    auto* memo = t->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    int polls = 0;
    const bool listening = waitGui([&] {
        if (memo->toPlainText().contains(QLatin1String("[LISTENING]"))) return true;
        if (polls++ % 20 == 0) rx.send(FakeNavcom::textLine("[LISTENING]"));
        return false;
    }, 5000ms);
    return listening ? t : nullptr;
}

TEST_F(ConnectedTool, TerminalShowsEveryMessageByTypeAndSendsCommands) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    ASSERT_NE(action("erminaali1"), nullptr);
    EXPECT_TRUE(action("erminaali1")->isEnabled());
    QWidget* t = openTerminal(*rx);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->windowTitle(), QLatin1String("Terminaali"));
    auto* memo = t->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->maximumBlockCount(), 10000);
    auto lines = [memo] { return memo->toPlainText().split(QLatin1Char('\n')); };
    auto has = [&](const QString& line) { return lines().contains(line); };
    // Each message is sent once: the reader loses none.
    auto sendOnceShown = [&](const std::string& text, const QString& line) {
        rx->send(FakeNavcom::textLine(text));
        return waitGui([&] { return has(line); }, 5000ms);
    };
    ASSERT_TRUE(sendOnceShown("[HELLO]", QStringLiteral("[NAVCOM_A][HELLO]")));
    EXPECT_TRUE(waitGui([&] { return lines().filter(QRegularExpression(QStringLiteral("^\\[NMEA\\]\\$G.GGA,"))).size() > 0; }))
        << "the poller's sentences";

    // NMEA hidden, proprietary still shown.
    t->findChild<QAction*>(QStringLiteral("NytNMEA1"))->trigger();
    const int from = memo->blockCount();
    ASSERT_TRUE(sendOnceShown("[SECOND]", QStringLiteral("[NAVCOM_A][SECOND]")));
    for (const QString& l : lines().mid(from)) EXPECT_FALSE(l.startsWith(QLatin1String("[NMEA]"))) << l.toStdString();

    // Without the message type, the bare text of every message, NMEA included.
    t->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->click();
    ASSERT_TRUE(sendOnceShown("[BARE]", QStringLiteral("[BARE]")));
    EXPECT_TRUE(waitGui([&] { return lines().filter(QRegularExpression(QStringLiteral("^\\$G.GGA,"))).size() > 0; }));

    // Paused: nothing is shown.
    auto* pause = t->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    pause->click();
    const int paused = memo->blockCount();
    rx->send(FakeNavcom::textLine("[WHILEPAUSED]"));
    const std::size_t polls = rx->count("OUTPUT");
    ASSERT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; }));   // replies keep coming meanwhile
    EXPECT_EQ(memo->blockCount(), paused);
    pause->click();
    ASSERT_TRUE(sendOnceShown("[RESUMED]", QStringLiteral("[RESUMED]")));
    EXPECT_FALSE(has(QStringLiteral("[WHILEPAUSED]")));

    // "[PING]" and Return pressed in the command box: 8 bytes out, once, and the item once more in
    // the list.
    auto* command = t->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->currentText(), QLatin1String("[PING]"));
    const int items = command->count();
    const std::size_t pings = rx->count("PING");
    ASSERT_NO_FATAL_FAILURE(clickOn(command));
    ASSERT_TRUE(waitGui([&] { return command->hasFocus(); }));
    QTest::keyClick(t->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitGui([&] { return rx->count("PING") > pings; }));
    EXPECT_EQ(rx->commands().back().bytes, "[PING]\r\n");
    EXPECT_EQ(command->count(), items + 1);
    EXPECT_EQ(command->itemText(items), QLatin1String("[PING]"));
    // Typed text goes out as typed.
    typeAndReturn(t, "[NAVRESET]");
    ASSERT_TRUE(waitGui([&] { return rx->count("NAVRESET") == 1; }));
    EXPECT_EQ(rx->commands().back().bytes, "[NAVRESET]\r\n");
    EXPECT_EQ(command->count(), items + 2);
    EXPECT_EQ(rx->count("PING"), pings + 1) << "one Return, one command";
    EXPECT_TRUE(sendOnceShown("[PINGED]", QStringLiteral("[PINGED]"))) << "the reply shows as well";

    // Hidden and shown again: the memo starts empty and the lines go on.
    t->close();
    ASSERT_TRUE(waitGui([] { return shownTop<QWidget>("TerminalForm") == nullptr; }));
    action("erminaali1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QWidget>("TerminalForm") != nullptr; }));
    EXPECT_FALSE(has(QStringLiteral("[PINGED]")));
    EXPECT_TRUE(waitGui([&] {   // the reader resumes on the tool's thread, a moment after the show
        rx->send(FakeNavcom::textLine("[AGAIN]"));
        return waitGui([&] { return has(QStringLiteral("[AGAIN]")); }, 200ms);
    }));
    if (QWidget* shot = shownTop<QWidget>("TerminalForm")) {
        std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
        EXPECT_TRUE(shot->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/terminal-window.png")));
    }
}

// Every reply the receiver sends shows, whatever arrives just before it: commands typed and sent
// with Return, once each, on a quiet link (poller stopped with Ctrl+3) and on a busy one (poller
// running and sentences streaming), each reply counted.
TEST_F(ConnectedTool, TerminalShowsTheReplyToEveryCommandOnAQuietAndABusyLink) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    rx->handle("ECHO", [](const FakeNavcom::Command& c) {
        return std::vector<std::string>{FakeNavcom::textLine("[ECHO]" + c.args)};
    });
    QWidget* t = openTerminal(*rx);
    ASSERT_NE(t, nullptr);
    auto* memo = t->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* command = t->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    ASSERT_NO_FATAL_FAILURE(clickOn(command));
    ASSERT_TRUE(waitGui([&] { return command->hasFocus(); }));
    auto shown = [memo](const QString& line) {
        return static_cast<int>(memo->toPlainText().split(QLatin1Char('\n')).count(line));
    };
    constexpr int kCommands = 8;
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy link" : "quiet link");
        if (busy) {
            rx->startPeriodicGga(15ms);
            const std::size_t polls = rx->count("OUTPUT");
            ASSERT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls; })) << "the poller runs";
        } else {
            QTest::keyClick(toolWindow()->windowHandle(), Qt::Key_3, Qt::ControlModifier);   // poller stopped
            const std::size_t polls = rx->count("OUTPUT");
            ASSERT_FALSE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; }, 2500ms)) << "the link is quiet";
        }
        const std::string tag = busy ? "B" : "Q";
        const std::size_t echoes = rx->count("ECHO");
        for (int i = 0; i < kCommands; ++i) {
            const std::string text = "[ECHO]" + tag + std::to_string(i);
            ASSERT_NO_FATAL_FAILURE(typeAndReturn(t, text));
            // Each command reaches the receiver before the next is typed (one Return, one line).
            ASSERT_TRUE(waitGui([&] { return rx->count("ECHO") == echoes + static_cast<std::size_t>(i) + 1; }));
        }
        int replies = 0;
        waitGui([&] {
            replies = 0;
            for (int i = 0; i < kCommands; ++i)
                replies += shown(QStringLiteral("[NAVCOM_A][ECHO]%1%2").arg(QString::fromStdString(tag)).arg(i));
            return replies == kCommands;
        }, 5000ms);
        EXPECT_EQ(replies, kCommands) << memo->toPlainText().toStdString();
        if (busy) rx->stopPeriodic();
    }
}

// A folder of its own for the files a test picks, removed with the test.
struct FileFolder {
    FileFolder() {
        char tmpl[] = "/tmp/vexacfg_npt_XXXXXX";
        if (const char* d = ::mkdtemp(tmpl)) path = d;
    }
    ~FileFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path path;
};

// The progress window's caption once it says `text`, while the GUI thread is served.
bool captionSeen(const Captions& captions, const QString& text, std::chrono::milliseconds limit) {
    return waitGui([&] { return captions.seen.contains(text); }, limit);
}

TEST_F(ConnectedTool, StoreWritesTheActiveProfileSortedAndFiltered) {
    FakeNavcom::BaseStation station;
    station.profile = "SITE 7";
    rx->setProfileLines({"[OUTPUT]NMEAGGA,COM1,ONTIME,1", "[RTKMODE]BASECMR,0,5,3,57600,8", "[OUTPUT]NONE,COM1",
                         "[PORT]COM1,57600,8,N,1", "[REFNAME]\"Pohja\"", "[PORT]COM3,115200,NTRIP", "[DEBUG]1",
                         "[NAVMEASUSE]L1,ON,L2,ON", "[TRACKINGMODE]AUTO", "[ETHCONFIG]DHCP", "[OUTPUT]NMEAGGA,COM1,ONTIME,1"});
    ASSERT_NO_FATAL_FAILURE(open(station));
    FileFolder files;
    ASSERT_NE(action("allennavastaanottimenasetukset1"), nullptr);
    EXPECT_TRUE(action("allennavastaanottimenasetukset1")->isEnabled());
    const std::size_t from = rx->commands().size();
    action("allennavastaanottimenasetukset1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QFileDialog>() != nullptr; }, 8000ms));
    QFileDialog* d = shownTop<QFileDialog>();
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(QFileInfo(d->selectedFiles().value(0)).fileName(), QLatin1String("SITE 7.npt")) << "the proposed name";
    std::vector<std::string> asked;
    for (const auto& c : heard(*rx, from))
        if (c.rfind("[OUTPUT]NMEAGGA", 0) != 0) asked.push_back(c);
    EXPECT_EQ(asked, (std::vector<std::string>{"[USEPROFILE]\r\n", "[PROFILE]OUTPUT\r\n"}));
    const std::size_t polls = rx->count("OUTPUT");
    ASSERT_TRUE(chooseFile((files.path / "stored.npt").string()));
    ASSERT_TRUE(waitGui([&] { return idle() && std::filesystem::exists(files.path / "stored.npt"); }, 8000ms));
    EXPECT_EQ(files.read("stored.npt"),
              "[REFNAME]\"Pohja\"\r\n[TRACKINGMODE]AUTO\r\n[NAVMEASUSE]L1,ON,L2,ON\r\n[RTKMODE]BASECMR,0,5,3,57600,8\r\n"
              "[PORT]COM1,57600,8,N,1\r\n[OUTPUT]NONE,COM1\r\n[OUTPUT]NMEAGGA,COM1,ONTIME,1\r\n"
              "[OUTPUT]NMEAGGA,COM1,ONTIME,1\r\n");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; })) << "the poller runs again";
    EXPECT_EQ(toolBox(), nullptr);

    // A file that cannot be made (a folder has its name): a box, nothing written, and the poller runs again.
    std::filesystem::create_directories(files.path / "taken.npt");
    action("allennavastaanottimenasetukset1")->trigger();
    ASSERT_TRUE(chooseFile((files.path / "taken.npt").string()));
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 8000ms));
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error!!!"));
    EXPECT_EQ(toolBox()->text(), QLatin1String("Can't create file!"));
    toolBox()->accept();
    EXPECT_TRUE(std::filesystem::is_directory(files.path / "taken.npt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files.path), std::filesystem::directory_iterator()), 2)
        << "stored.npt and the folder, no half-written file";
    const std::size_t after = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return idle() && rx->count("OUTPUT") > after + 1; }));

    // A receiver that does not list its profile: no dialog, nothing written.
    rx->setSilent("PROFILE", true);
    action("allennavastaanottimenasetukset1")->trigger();
    ASSERT_TRUE(waitGui([&] { return rx->count("PROFILE") >= 2; }));
    const std::size_t silent = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return idle() && rx->count("OUTPUT") > silent + 1; }, 8000ms));
    EXPECT_EQ(shownTop<QFileDialog>(), nullptr);
}

TEST_F(ConnectedTool, LoadReplaysTheFileAndSavesItAsAProfile) {
    ASSERT_NO_FATAL_FAILURE(open({}));
    FileFolder files;
    const std::string longValue(8191 - 12, 'v');   // after "[NAVMEASUSE]": 8191 characters
    const std::string longLine = "[NAVMEASUSE]" + longValue;
    ASSERT_EQ(longLine.size(), 8191u);
    vexatest::writeFile(files.path / "site 1.npt",
                        "[REFNAME]\"Site\"\r\n\r\n[RTKMODE]BASECMR,0,5,3,57600,8\n[BOGUS]1\r\n[OUTPUT]NONE\r\n"
                        "[NAVELEVMASK]7\r\n[NAVMEASUSE]L1,ON,L2,ON\r\n" + longLine + "\r\n");
    Captions captions;
    ASSERT_TRUE(captions.watch());
    ASSERT_NE(action("Siirralustustiedosto1"), nullptr);
    EXPECT_TRUE(action("Siirralustustiedosto1")->isEnabled());
    const std::size_t from = rx->commands().size();
    action("Siirralustustiedosto1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QFileDialog>() != nullptr; }));
    EXPECT_EQ(shownTop<QFileDialog>()->acceptMode(), QFileDialog::AcceptOpen);
    ASSERT_TRUE(chooseFile((files.path / "site 1.npt").string()));
    ASSERT_TRUE(captionSeen(captions, QStringLiteral("Loaded with errors: 1 lines refused or unanswered"), 20000ms))
        << captions.seen.join(QLatin1Char('|')).toStdString();
    std::vector<std::string> sent;
    for (const auto& c : heard(*rx, from))
        if (c.rfind("[OUTPUT]NMEAGGA", 0) != 0) sent.push_back(c);
    const std::vector<std::string> expected = {
        "[OUTPUT]OK,ONCHANGE\r\n", "[OUTPUT]??,ONCHANGE\r\n", "[REFNAME]\"Site\"\r\n", "\r\n",
        "[RTKMODE]BASECMR,0,5,3,57600,8\r\n", "[BOGUS]1\r\n", "[OUTPUT]NONE\r\n",
        "[OUTPUT]OK,ONCHANGE\r\n", "[OUTPUT]??,ONCHANGE\r\n",   // the acknowledgements on again
        "[NAVELEVMASK]7\r\n", "[NAVMEASUSE]L1,ON,L2,ON\r\n", longLine + "\r\n",
        "[OUTPUT]OK,ONCHANGE\r\n", "[OUTPUT]??,ONCHANGE\r\n", "[PROFILE]SAVEAS,\"site 1\"\r\n", "[USEPROFILE]\"site 1\"\r\n"};
    sent.resize(std::min(sent.size(), expected.size()));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(rx->savedProfiles(), std::vector<std::string>{"site 1"});
    EXPECT_EQ(rx->navigation().measUse, longValue) << "the longest line arrived whole";
    EXPECT_EQ(rx->baseStation().name, "Site");
    for (const char* c : {"Sending file. Wait....", "Saving profile", "Setting up new profile"})
        EXPECT_TRUE(captions.seen.contains(QLatin1String(c))) << c;
    EXPECT_FALSE(captions.seen.contains(QLatin1String("Success!")));
    // Then the window goes, the settings are read back twice and the poller runs again.
    ASSERT_TRUE(waitGui([] { return !visible("Progressor") && idle(); }, 15000ms));
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > polls + 1; }));
    EXPECT_EQ(text("Edit8"), QLatin1String("Site")) << "the refresh read it back";

    // A clean file, with the first answer to the save and to the set-up lost: each is tried again.
    vexatest::writeFile(files.path / "ok.npt", "[NAVELEVMASK]5\r\n");
    rx->dropReply("PROFILE", static_cast<int>(rx->count("PROFILE")) + 1);
    rx->dropReply("USEPROFILE", static_cast<int>(rx->count("USEPROFILE")) + 1);
    captions.seen.clear();
    const std::size_t second = rx->commands().size();
    action("Siirralustustiedosto1")->trigger();
    ASSERT_TRUE(chooseFile((files.path / "ok.npt").string()));
    ASSERT_TRUE(captionSeen(captions, QStringLiteral("Success!"), 25000ms)) << captions.seen.join(QLatin1Char('|')).toStdString();
    std::vector<std::string> saves;
    for (const auto& c : heard(*rx, second))
        if (c.rfind("[PROFILE]", 0) == 0 || c.rfind("[USEPROFILE]\"", 0) == 0) saves.push_back(c);
    EXPECT_EQ(saves, (std::vector<std::string>{"[PROFILE]SAVEAS,\"ok\"\r\n", "[PROFILE]SAVEAS,\"ok\"\r\n",
                                               "[USEPROFILE]\"ok\"\r\n", "[USEPROFILE]\"ok\"\r\n"}));
    ASSERT_TRUE(waitGui([] { return !visible("Progressor") && idle(); }, 15000ms));

    // A file that cannot be read: the box, and the poller runs again.
    action("Siirralustustiedosto1")->trigger();
    ASSERT_TRUE(chooseFile((files.path / "gone.npt").string()));
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }));
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Error!!!"));
    EXPECT_EQ(toolBox()->text(), QLatin1String("Can't open file!"));
    toolBox()->accept();
    const std::size_t after = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return idle() && rx->count("OUTPUT") > after + 1; }));
}

QString aboutLabel(QDialog* d, int i) {
    auto* l = d ? d->findChild<QLabel*>(QStringLiteral("Label%1").arg(i)) : nullptr;
    return l ? l->text() : QString();
}

TEST_F(ConnectedTool, VersionWindowShowsTheLibraryAndWhatTheReceiverSays) {
    FakeNavcom::BaseStation station;
    station.profile = "My base 2";
    rx->setVersion("NAV", "NAV,NAV, 3.1.2,REL, 2.10.3, 2025-06-01\"");
    ASSERT_NO_FATAL_FAILURE(open(station));
    ASSERT_NE(action("ietoja1"), nullptr);
    EXPECT_TRUE(action("ietoja1")->isEnabled());
    action("ietoja1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("AboutForm") != nullptr; }));
    QDialog* d = shownTop<QDialog>("AboutForm");
    EXPECT_EQ(d->windowTitle(), QLatin1String("Version info"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Halvoric GNSS utility \\d+\\.\\d+")).match(aboutLabel(d, 1)).hasMatch())
        << aboutLabel(d, 1).toStdString();
    const QStringList want = {QStringLiteral("GNSS receiver: NCT VX-3000,SN 104270,L1L2 RTK"),
                              QStringLiteral("GNSS receiver fw:3.1.2"), QStringLiteral("FwDetails:2.10.3"),
                              QStringLiteral("FwDate: 2025-06-01"), QStringLiteral("Profile in use:"),
                              QStringLiteral("My base 2")};
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(aboutLabel(d, i), want[i - 2]) << "Label" << i;
    std::filesystem::create_directories(VEXAGNSSCFG_ARTEFACTS);
    EXPECT_TRUE(d->grab().save(QStringLiteral(VEXAGNSSCFG_ARTEFACTS "/version-window.png")));
    d->close();
    ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("AboutForm") == nullptr; }));

    // A silent receiver: each question waits its second, then the window says what is missing.
    for (const char* tag : {"PRODUCTINFO", "VERSION", "USEPROFILE"}) rx->setSilent(tag, true);
    const auto asked = std::chrono::steady_clock::now();
    action("ietoja1")->trigger();
    ASSERT_TRUE(waitGui([] { return shownTop<QDialog>("AboutForm") != nullptr; }, 8000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 2900ms);
    d = shownTop<QDialog>("AboutForm");
    const QStringList silent = {QStringLiteral("GNSS receiver: not available"), QStringLiteral("GNSS receiver fw: not available"),
                                QStringLiteral("FwDetails: not available"), QStringLiteral("FwDate: not available"),
                                QStringLiteral("Profile in use:"), QStringLiteral("not available")};
    for (int i = 2; i <= 7; ++i) EXPECT_EQ(aboutLabel(d, i), silent[i - 2]) << "Label" << i;
    d->close();
}

TEST_F(ConnectedTool, FirmwareUpdateFromTheMenuProgramsTheReceiver) {
    FileFolder files;
    std::vector<std::uint8_t> image;
    std::string records;
    for (std::size_t at = 0; at < 1100; at += 32) {
        const auto bytes = vexatest::patternBytes(std::min<std::size_t>(32, 1100 - at), static_cast<std::uint8_t>(at));
        records += vexatest::sRecordText({3, static_cast<std::uint32_t>(0x40000 + at), bytes});
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    vexatest::writeFile(files.path / "fw.s19", vexatest::sRecordHeaders({4, 0, 0, 2}) + records);
    ASSERT_NO_FATAL_FAILURE(open({}));
    fakereceiver::FakeNavcomBoot::Options options;
    options.expected = image;
    fakereceiver::FakeNavcomBoot boot(*rx, options);
    Captions captions;
    ASSERT_TRUE(captions.watch());
    action("Pivitvastaanottimenohjelmisto1")->trigger();
    ASSERT_TRUE(chooseFile((files.path / "fw.s19").string()));
    ASSERT_TRUE(waitGui([] { return toolBox() != nullptr; }, 60000ms)) << captions.seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toolBox()->windowTitle(), QLatin1String("Valmis!")) << captions.seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toolBox()->text(), QLatin1String("Ohjelmointi onnistui!"));
    EXPECT_FALSE(captions.seen.contains(QLatin1String("Invalid file format")));
    EXPECT_EQ(boot.image(), image);
    EXPECT_EQ(boot.faults(), std::vector<std::string>{});
    toolBox()->accept();
    const std::size_t polls = rx->count("OUTPUT");
    EXPECT_TRUE(waitGui([&] { return idle() && !visible("Progressor") && rx->count("OUTPUT") > polls + 1; }))
        << "the poller runs again after a successful update";
}

}  // namespace
