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
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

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

namespace {

// Whether something takes a connection on the loopback TCP port.
bool loopbackListening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno != ECONNREFUSED;
    ::close(fd);
    return taken;
}

// A display number no server has: no local socket, no lock file, nothing on its TCP port.
std::optional<int> freeDisplayNumber(int from) {
    for (int n = from; n < 400; ++n) {
        std::error_code ec;
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n), ec) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock", ec) || loopbackListening(6000 + n))
            continue;
        return n;
    }
    return std::nullopt;
}

// A loopback TCP port that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    explicit SilentListener(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd_ >= 0 && (!bound || ::listen(fd_, 8) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether the X server of `display` takes a client whose XAUTHORITY is `authority`: the connection
// as Qt's xcb platform makes it.
bool xClientAccepted(const std::string& display, const std::string& authority) {
    const char* old = std::getenv("XAUTHORITY");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XAUTHORITY", authority.c_str(), 1);
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool accepted = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    if (saved) ::setenv("XAUTHORITY", saved->c_str(), 1);
    else ::unsetenv("XAUTHORITY");
    return accepted;
}

// An Xvfb that lets in only the clients that hold its cookie (-auth on a cookie file), on a
// display number of its own choice (-displayfd), local sockets only.
class CookieXvfb {
public:
    explicit CookieXvfb(const std::filesystem::path& folder) : cookieFile_(folder / "server.xauth") {
        // One entry for any host and display: family FamilyWild, empty address and number.
        std::string entry;
        auto counted = [&entry](const std::string& field) {
            entry += static_cast<char>(field.size() >> 8);
            entry += static_cast<char>(field.size() & 0xFF);
            entry += field;
        };
        entry += "\xFF\xFF";
        counted("");
        counted("");
        counted("MIT-MAGIC-COOKIE-1");
        std::string cookie(16, '\0');
        std::random_device random;
        for (char& c : cookie) c = static_cast<char>(random() & 0xFF);
        counted(cookie);
        std::ofstream(cookieFile_, std::ios::binary) << entry;

        int ready[2];
        if (::pipe(ready) != 0) return;
        ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(ready[1]);
        const std::string auth = cookieFile_.string();
        const char* program = "/usr/bin/Xvfb";
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                        const_cast<char*>("-auth"), const_cast<char*>(auth.c_str()),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("320x240x24"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // The server writes its display number once it takes clients.
        std::string number;
        testwait::waitFor([&] {
            pollfd p{ready[0], POLLIN, 0};
            if (pid_ <= 0 || ::poll(&p, 1, 0) != 1) return false;
            char c = 0;
            if (::read(ready[0], &c, 1) != 1) return true;   // ended without a number
            if (c == '\n') return true;
            number += c;
            return false;
        }, std::chrono::seconds(20), std::chrono::milliseconds(5));
        ::close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    CookieXvfb(const CookieXvfb&) = delete;
    CookieXvfb& operator=(const CookieXvfb&) = delete;
    ~CookieXvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        if (!testwait::waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    const std::string& display() const { return display_; }   // empty: it did not start
    const std::filesystem::path& cookieFile() const { return cookieFile_; }

private:
    std::filesystem::path cookieFile_;
    pid_t pid_ = -1;
    std::string display_;
};

struct HostRun {
    bool ended = false;
    int status = 0;
    std::string output;   // standard output and error together
};

// The C host run with the environment of this test, less what names a display, plus `extra`.
HostRun runCHost(const std::filesystem::path& folder, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool dropped = false;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE=", "XAUTHORITY="})
            dropped = dropped || entry.rfind(drop, 0) == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string log = (folder / "host.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(VEXAGNSSCFG_C_HOST), const_cast<char*>(VEXAGNSSCFG_LIBRARY), nullptr};
    HostRun run;
    const int spawned = ::posix_spawn(&pid, VEXAGNSSCFG_C_HOST, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    run.ended = testwait::waitFor([&] { return ::waitpid(pid, &run.status, WNOHANG) == pid; }, std::chrono::seconds(30));
    if (!run.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    run.output = text.str();
    return run;
}

}  // namespace

// Started by hand on an X display it cannot use, whether nothing listens at the name, something
// takes the connection and never answers (the check is bounded in time), or the server refuses
// this client: the tool says so and Startup returns; the host goes on and ends
// normally. Qt's xcb platform would end the whole process on such a display.
TEST(EntryPoints, StartupOnAnXDisplayItCannotUseReturnsAndTheHostGoesOn) {
    vexatest::ToolEnv env;
    char folderName[] = "/tmp/vexacfg_display_XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const std::filesystem::path folder(folderName);
    const auto silent = freeDisplayNumber(97);
    ASSERT_TRUE(silent.has_value()) << "no free display number";
    const auto mute = freeDisplayNumber(*silent + 1);
    ASSERT_TRUE(mute.has_value()) << "no second free display number";
    SilentListener listener(6000 + *mute);
    ASSERT_TRUE(listener.ok());
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    CookieXvfb xvfb(folder);
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb started";
    const std::string elsewhere = (folder / "client.xauth").string();   // no such file: no cookie
    // The server is up and lets in the holder of its cookie, and only it.
    ASSERT_TRUE(xClientAccepted(xvfb.display(), xvfb.cookieFile().string()));
    ASSERT_FALSE(xClientAccepted(xvfb.display(), elsewhere)) << "the server refuses a client without its cookie";
    const std::string nobody = "localhost:" + std::to_string(*silent);
    ASSERT_FALSE(xClientAccepted(nobody, elsewhere));

    struct Row {
        const char* what;
        std::string display;
    };
    const Row rows[] = {
        {"nothing listens at the display's TCP port", nobody},
        {"the display's TCP port takes the connection and never answers", "127.0.0.1:" + std::to_string(*mute)},
        {"the server refuses this client", xvfb.display()},
    };
    for (const Row& row : rows) {
        for (const char* platform : {"", "xcb"}) {
            SCOPED_TRACE(std::string(row.what) + ", QT_QPA_PLATFORM=" + platform);
            std::vector<std::string> extra = {"DISPLAY=" + row.display, "XAUTHORITY=" + elsewhere};
            if (*platform) extra.push_back(std::string("QT_QPA_PLATFORM=") + platform);
            const HostRun run = runCHost(folder, extra);
            ASSERT_TRUE(run.ended) << "the host ends\n" << run.output;
            EXPECT_TRUE(WIFEXITED(run.status))
                << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0) << "\n" << run.output;
            EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, 0) << run.output;
            EXPECT_NE(run.output.find("Startup returned"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("the X display \"" + row.display + "\" cannot be used"), std::string::npos)
                << "the tool says why\n" << run.output;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
