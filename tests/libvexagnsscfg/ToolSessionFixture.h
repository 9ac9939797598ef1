// The tool as the host runs it, shared by the tests of its windows: HookedStartup on a receiver
// the host holds open, the main window on the host's GUI thread (offscreen), the fake NavCom
// receiver over a pseudo-terminal and the real libSatio. The GUI thread is the test's thread; it
// serves the tool's windows only while a test waits.
#pragma once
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
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <thread>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "SRecordFiles.h"
#include "LastKnownPort.h"
#include "ToolEnv.h"
#include "WaitFor.h"
#include "satio.h"
#include "vexagnsscfg.h"

using fakereceiver::FakeNavcom;
using namespace std::chrono_literals;
namespace vexatest {

inline std::size_t threadCount() {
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

inline bool signalled(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

inline QWidget* toolWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Halvoric GNSS utility") && w->isVisible()) return w;
    return nullptr;
}

inline QString panel(int i) {
    QWidget* w = toolWindow();
    auto* label = w ? w->findChild<QLabel*>(QStringLiteral("StatusBar1.Panel%1").arg(i)) : nullptr;
    return label ? label->text() : QString();
}

inline QAction* action(const char* name) {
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
    // Startup as a program that only loads the tool calls it: on a thread of its own, which waits
    // while the test's thread serves the windows; `returned` is set once Startup has returned.
    std::thread startStandalone(std::atomic<bool>& returned) {
        const auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
        EXPECT_NE(startup, nullptr);
        return std::thread([startup, &returned] {
            if (startup) startup(nullptr, nullptr, nullptr, 0);
            returned = true;
        });
    }
    // Starts a run of the tool: on its own, on a thread of its own (`returned` set once Startup has
    // returned), or lent the receiver the host opens (`fd` the host's wait on the run). False where
    // the lent run cannot start.
    bool launch(bool lent, std::atomic<bool>& returned, std::thread& caller, int& fd) {
        returned = false;
        if (!lent) {
            caller = startStandalone(returned);
            return true;
        }
        if (device <= 0) hostOpens();
        if (device <= 0 || !hookedStartup) return false;
        fd = hookedStartup(device);
        return fd >= 0;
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


// The box the tool shows, once it is there.
inline QMessageBox* toolBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The commands the receiver heard, as received, from the first one on.
inline std::vector<std::string> heard(const FakeNavcom& rx, std::size_t from = 0) {
    std::vector<std::string> out;
    const auto commands = rx.commands();
    for (std::size_t i = from; i < commands.size(); ++i) out.push_back(commands[i].bytes);
    return out;
}

// Whether the receiver was polled for a position after the last command with `tag` since `from`:
// the sequence that sent it has ended, and its window texts are set.
inline bool polledAfter(const FakeNavcom& rx, std::size_t from, const std::string& tag) {
    const auto commands = rx.commands();
    bool seen = false, polled = false;
    for (std::size_t i = from; i < commands.size(); ++i) {
        if (commands[i].tag == tag) seen = true, polled = false;
        else if (seen && commands[i].bytes == "[OUTPUT]NMEAGGA,ONCE\r\n") polled = true;
    }
    return polled;
}

template <class T>
T* child(const char* name) {
    QWidget* w = toolWindow();
    return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The main window takes input again: its command has ended (the menu and the client area are
// enabled one after the other when it does).
inline bool idle() {
    auto* menu = child<QWidget>("MainMenu1");
    auto* client = child<QWidget>("ClientArea");
    return menu && client && menu->isEnabled() && client->isEnabled();
}

// The dialog or box of the tool that is shown, by object name or class.
template <class T>
T* shownTop(const char* objectName = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!objectName || w->objectName() == QLatin1String(objectName)))
            return t;
    return nullptr;
}

// The progress window's captions, as they change.
struct Captions {
    QStringList seen;
    QMetaObject::Connection c;
    bool watch() {
        QWidget* p = child<QWidget>("Progressor");
        if (!p) return false;
        c = QObject::connect(p, &QWidget::windowTitleChanged, [this](const QString& t) { seen << t; });
        return true;
    }
    ~Captions() { QObject::disconnect(c); }
};

class ConnectedTool : public ToolSession {
protected:
    void open(const FakeNavcom::BaseStation& station) {
        rx->setBaseStation(station);
        ASSERT_NE(hookedStartup, nullptr) << ::dlerror();
        ASSERT_NO_FATAL_FAILURE(hostOpens());
        fd = hookedStartup(device);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(waitGui([&] { return rx->count("OUTPUT") > 0; }, 8000ms)) << "connected and polling";
        // The delayed re-check five seconds on reads the settings twice more; the tests start after it.
        ASSERT_TRUE(waitGui([&] { return rx->count("RTKMODE") >= 3 && polledAfter(*rx, 0, "RTKMODE"); }, 12000ms));
    }
    void close() {
        if (fd >= 0) closeTool(fd);
        fd = -1;
    }
    // A receiver that acknowledges settings with "[OK]" already (an earlier save left it so).
    void acknowledging() {
        const char on[] = "[OUTPUT]OK,ONCHANGE\r\n";
        ASSERT_GT(GNSS_SendMsg(device, on, static_cast<int>(sizeof on - 1)), 0);
        ASSERT_TRUE(testwait::waitFor([&] { return rx->acknowledging(); }));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->reject();
        close();
    }
    // After a save, answered or not: the tool comes back to rest and its position poller goes on.
    void pollerGoesOnAfterSave() {
        ASSERT_TRUE(waitGui([] { return idle(); }));
        const std::size_t after = rx->count("OUTPUT");
        EXPECT_TRUE(waitGui([&] { return rx->count("OUTPUT") > after; })) << "the poller goes on after the save";
    }
    static QString text(const char* name) {
        auto* e = child<QLineEdit>(name);
        return e ? e->text() : QString();
    }
    static void type(const char* name, const QString& t) {
        if (auto* e = child<QLineEdit>(name)) e->setText(t);
    }
    static bool visible(const char* name) {
        auto* w = child<QWidget>(name);
        return w && w->isVisible();
    }
    int fd = -1;
};

}  // namespace vexatest
