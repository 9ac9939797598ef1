// The tool as the host runs it: HookedStartup on a receiver the host holds open, the main window on
// the host's GUI thread (offscreen), the fake NavCom receiver over a pseudo-terminal and the real
// libSatio. The GUI thread is this test's thread; it serves the tool's windows only while a test
// waits, so nothing of the window can exist before the first wait.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QPixmap>
#include <thread>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "LastKnownPort.h"
#include "ToolEnv.h"
#include "WaitFor.h"
#include "satio.h"
#include "vexagnsscfg.h"

using fakereceiver::FakeNavcom;
using namespace std::chrono_literals;

namespace {

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Waits while serving the GUI thread.
template <class Condition>
bool waitGui(Condition&& condition, std::chrono::milliseconds limit = 5000ms) {
    return testwait::waitFor([&] {
        QCoreApplication::processEvents();
        return condition();
    }, limit);
}

bool signalled(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

QWidget* toolWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Halvoric GNSS utility") && w->isVisible()) return w;
    return nullptr;
}

QString panel(int i) {
    QWidget* w = toolWindow();
    auto* label = w ? w->findChild<QLabel*>(QStringLiteral("StatusBar1.Panel%1").arg(i)) : nullptr;
    return label ? label->text() : QString();
}

QAction* action(const char* name) {
    QWidget* w = toolWindow();
    return w ? w->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// The host program's own hook.
struct HostSink {
    std::atomic<int> gga{0};
    static void callback(int, int type, void* data, int len, void* user) {
        if (type == MsgNmea && len > 6 && std::strstr(static_cast<const char*>(data), "GGA"))
            ++static_cast<HostSink*>(user)->gga;
    }
};

class ToolSession : public ::testing::Test {
protected:
    ToolSession() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
        lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib) hookedStartup = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
    }
    ~ToolSession() override {
        if (device > 0) GNSS_CloseDevice(device);
        if (lib) ::dlclose(lib);
    }
    // The host opens the receiver with its own callback, as guidance does.
    void hostOpens() {
        device = vexatest::openFresh(
            rx, [&] { return GNSS_OpenDevice(rx->slavePath().c_str(), 57600, &HostSink::callback, -1, &host); });
        ASSERT_GT(device, 0);
        ASSERT_TRUE(testwait::waitFor([&] { return GNSS_GetDeviceState(device) >= PortConnected; }));
    }
    // Closes the tool by its close box and waits for the end of the run.
    void closeTool(int fd) {
        ASSERT_NE(toolWindow(), nullptr);
        toolWindow()->close();
        EXPECT_TRUE(waitGui([&] { return signalled(fd); })) << "the run ends after the close";
        EXPECT_EQ(toolWindow(), nullptr);
        ::close(fd);
    }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    HostSink host;
    DevHandle device = 0;
    void* lib = nullptr;
    VexaHookedStartupFn hookedStartup = nullptr;
};

TEST_F(ToolSession, HookedRunConnectsPollsAndEndsLeavingTheHostsDevice) {
    ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
    ASSERT_NO_FATAL_FAILURE(hostOpens());
    std::size_t warm = 0;
    for (int round = 0; round < 2; ++round) {   // the first run warms Qt's own threads up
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

// The box the tool shows, once it is there.
QMessageBox* toolBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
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
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
    ASSERT_NE(startup, nullptr);
    std::atomic<bool> returned{false};
    std::thread caller([&] {   // the caller waits; this thread keeps serving the windows
        startup(nullptr, nullptr, nullptr, 0);
        returned = true;
    });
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
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
    ASSERT_NE(startup, nullptr);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        startup(nullptr, nullptr, nullptr, 0);
        returned = true;
    });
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
    auto gone = std::make_unique<FakeNavcom>();
    const std::string gonePath = gone->slavePath();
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
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
    ASSERT_NE(startup, nullptr);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        startup(nullptr, nullptr, nullptr, 0);
        returned = true;
    });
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

}  // namespace
