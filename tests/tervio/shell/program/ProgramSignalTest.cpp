// The program run as its own process on a copy of the demo project, ended by the system: SIGTERM,
// SIGINT and SIGHUP take the way of File > Exit, so the program ends with code 0 and the user's
// display settings are still in the settings file. Needs an X display (scripts/test runs it under Xvfb).
#include "TempFolder.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Start-up of the sanitised build under Xvfb, including the delayed start.
constexpr auto kStartLimit = 60s;
constexpr auto kExitLimit = 30s;

class TervioProcess {
public:
    explicit TervioProcess(const TempFolder& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (!v.starts_with("TERVIO_HOME=") && !v.starts_with("ASAN_OPTIONS=") &&
                !v.starts_with("XDG_RUNTIME_DIR=") && !v.starts_with("QT_QPA_PLATFORM="))
                env.emplace_back(v);
        }
        env.push_back("TERVIO_HOME=" + home.path().string());
        env.push_back("XDG_RUNTIME_DIR=" + home.file("run"));
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0");
        fs::create_directories(home.file("run"));
        fs::permissions(home.file("run"), fs::perms::owner_all, fs::perm_options::replace);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = home.file("program.log");
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char program[] = TERVIO_PROGRAM;
        char* argv[] = {program, nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TervioProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TervioProcess(const TervioProcess&) = delete;
    TervioProcess& operator=(const TervioProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool signal(int sig) const { return ::kill(pid_, sig) == 0; }
    // The wait status once the process has ended within the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        testwait::waitFor([&] { return ended(); }, limit, 10ms);
        return status_;
    }
    bool ended() {
        if (status_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The demo project with display settings other than the built-in ones: the exit must keep them,
// whether the signal comes before the end of start-up (the menus do not hold them yet, nothing is
// saved) or after it (the menus hold them and are saved).
class ProgramSignalTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        fs::copy(TERVIO_DEMO_DIR, home.path(), fs::copy_options::recursive);
        ini = home.file("Trendal.ini");
        std::string text = TempFolder::read(ini);
        text += "[Settings]\r\nShowBoom=0\r\nPointSize=100\r\n";
        home.write("Trendal.ini", text);
    }
    bool iniHas(const std::string& line) const {
        const std::string text = TempFolder::read(ini);
        return text.find(line + "\r\n") != std::string::npos || text.find(line + "\n") != std::string::npos;
    }
    TempFolder home;
    std::string ini;
};

TEST_P(ProgramSignalTest, EndsAsFileExitDoesAndKeepsTheDisplaySettings) {
    const int sig = GetParam();
    TervioProcess tervio(home);
    ASSERT_TRUE(tervio.started());
    // Start-up writes the defaults of the display keys the file lacks.
    ASSERT_TRUE(testwait::waitFor([&] { return iniHas("ShowAntenna=0") || tervio.ended(); }, kStartLimit, 20ms))
        << TempFolder::read(home.file("program.log"));
    ASSERT_FALSE(tervio.ended()) << TempFolder::read(home.file("program.log"));

    ASSERT_TRUE(tervio.signal(sig));
    const std::optional<int> status = tervio.waitForExit(kExitLimit);
    const std::string log = TempFolder::read(home.file("program.log"));
    ASSERT_TRUE(status.has_value()) << "still running after the signal\n" << log;
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << log;
    EXPECT_TRUE(iniHas("ShowBoom=0")) << TempFolder::read(ini);
    EXPECT_TRUE(iniHas("PointSize=100")) << TempFolder::read(ini);
    EXPECT_NE(log.find("signal " + std::to_string(sig) + " received: shutting down"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(StopSignals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : info.param == SIGINT ? "Int" : "Hup");
                         });

}  // namespace
