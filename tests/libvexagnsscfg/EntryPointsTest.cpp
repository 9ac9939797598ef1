// The library as a host loads it: dlopen, the two C entry points and nothing else, and the runner.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "FakeNavcom.h"
#include "ToolEnv.h"
#include "WaitFor.h"
#include "vexagnsscfg.h"

extern char** environ;

namespace {

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::set<std::string> exportedSymbols(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return names;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::string s(line.data());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto space = s.rfind(' ');
        names.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

}  // namespace

TEST(EntryPoints, OnlyTheTwoEntryPointsAreExported) {
    const auto names = exportedSymbols(VEXAGNSSCFG_LIBRARY);
    EXPECT_EQ(names, (std::set<std::string>{"HookedStartup", "Startup"}));
}

TEST(EntryPoints, LoadingDoesNothingAndHookedStartupNeedsAQApplication) {
    vexatest::ToolEnv env;
    for (int round = 0; round < 2; ++round) {   // dlopen, run, dlclose, and again
        const std::size_t before = threadCount();
        void* lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        EXPECT_EQ(threadCount(), before) << "loading starts no thread";
        auto hooked = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
        ASSERT_NE(hooked, nullptr);
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_EQ(hooked(1), -1) << "no QApplication: no tool";
        EXPECT_EQ(threadCount(), before);
        EXPECT_EQ(::dlclose(lib), 0);
    }
}

TEST(EntryPoints, TheRunnerStartsTheToolByHand) {
    // The runner's tool finds the receiver on its own (standalone) and stays open until its window
    // is closed; nobody closes it here, so the test ends it once the receiver has been reached.
    vexatest::ToolEnv env;
    fakereceiver::FakeNavcom rx;
    ::setenv("SATIO_EXTRA_PORTS", rx.slavePath().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(VEXAGNSSCFG_RUNNER), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, VEXAGNSSCFG_RUNNER, nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(testwait::waitFor([&] { return rx.count("PRODUCTINFO") >= 1; }, std::chrono::seconds(15)))
        << "the tool checks the receiver it found";
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the tool stays open";
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ::unsetenv("SATIO_EXTRA_PORTS");
}

// Started by hand where no window can be shown: the tool says so and Startup returns; the host
// process is not ended by the window system's failure.
TEST(EntryPoints, StartupWithoutADisplayReturnsAndLeavesTheProcessRunning) {
    const char* platforms[] = {nullptr, "xcb", "wayland", "wayland;xcb", "nosuchplatform"};
    for (const char* platform : platforms) {
        SCOPED_TRACE(platform ? platform : "(default)");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool dropped = false;
            for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE="})
                dropped = dropped || entry.rfind(drop, 0) == 0;
            if (!dropped) env.push_back(entry);
        }
        if (platform) env.push_back(std::string("QT_QPA_PLATFORM=") + platform);
        env.push_back("XDG_RUNTIME_DIR=/nonexistent");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        char* argv[] = {const_cast<char*>(VEXAGNSSCFG_RUNNER), nullptr};
        ASSERT_EQ(::posix_spawn(&pid, VEXAGNSSCFG_RUNNER, nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_TRUE(testwait::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(15)))
            << "the runner returns";
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}

TEST(EntryPoints, StartupRunsTheToolUntilExitAndLeavesNoQApplicationBehind) {
    vexatest::ToolEnv env;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("SATIO_EXTRA_PORTS", "", 1);
    void* lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
    ASSERT_NE(startup, nullptr);
    // The user: once the tool's window shows, "Exit" from its menu. Startup owns the GUI thread
    // (this one) meanwhile, so the choice is posted into it from another thread.
    std::atomic<bool> exited{false};
    std::atomic<bool> returned{false};
    std::thread user([&] {
        testwait::waitFor([&] {
            if (returned.load() || exited.load()) return true;
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(app, [&] {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (w->windowTitle() != QLatin1String("Halvoric GNSS utility") || !w->isVisible()) continue;
                        if (auto* exit = w->findChild<QAction*>(QStringLiteral("Poistu1")); exit && !exited) {
                            exited = true;
                            exit->trigger();
                        }
                    }
                }, Qt::QueuedConnection);
            }
            return false;
        }, std::chrono::seconds(30), std::chrono::milliseconds(50));
    });
    startup(reinterpret_cast<void*>(0x1234), nullptr, "any", 5);
    returned = true;
    user.join();
    EXPECT_TRUE(exited.load()) << "Startup returned only after Exit";
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    ::dlclose(lib);
    ::unsetenv("SATIO_EXTRA_PORTS");
}
