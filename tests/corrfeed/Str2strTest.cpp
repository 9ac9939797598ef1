// The client against an independent caster: RTKLIB's str2str on loopback. RTCM 3 bytes pushed
// into its TCP server input come back through its NTRIP caster output to our client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeCaster.h"
#include "corrfeed.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

constexpr auto kStartBound = 5s;
constexpr auto kDataBound = 15s;

std::string findStr2str() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/str2str";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// A port that was free on 127.0.0.1 a moment ago.
unsigned freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

int connectTo(unsigned port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    return -1;
}

// Waits, within kStartBound, until something accepts connections on port.
bool waitListening(unsigned port) {
    const auto deadline = SteadyTime::now() + kStartBound;
    while (SteadyTime::now() < deadline) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(20ms);  // polling a condition, bounded by the deadline
    }
    return false;
}

class Str2strCaster : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string exe = findStr2str();
        if (exe.empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed; loopback test skipped";
        inputPort_ = freePort();
        casterPort_ = freePort();
        const std::string in = "tcpsvr://:" + std::to_string(inputPort_);
        // str2str puts "STR;MOUNTB;" before this text: field 12 asks for GGA, field 16 for Basic.
        const std::string out = "ntripc://user:pass@:" + std::to_string(casterPort_) +
                                "/MOUNTB:ident;RTCM 3.2;1005(1);2;GPS;TEST;NLD;52.15;5.38;1;0;str2str;none;B;N;0";
        std::vector<std::string> args = {exe, "-in", in, "-out", out};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(rc, 0) << "cannot start str2str";
        ASSERT_TRUE(waitListening(casterPort_)) << "str2str did not open its caster port";
        ASSERT_TRUE(waitListening(inputPort_)) << "str2str did not open its input port";
        rtcm_ = fakecaster::FakeCaster::loadCapture(std::string(TERVIO_SHARED_DATA) + "/captures/rtcm3.log");
    }

    void TearDown() override {
        stopFeeder();
        NtripShutdown();
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = SteadyTime::now() + kStartBound;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (SteadyTime::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);  // polling the child's exit, bounded
        }
    }

    // Pushes the capture into str2str's input every 100 ms until stopped (at most kDataBound):
    // the caster only relays what arrives while our client is connected.
    void startFeeder() {
        feeder_ = std::thread([this] {
            const int fd = connectTo(inputPort_);
            if (fd < 0) return;
            const auto deadline = SteadyTime::now() + kDataBound;
            std::unique_lock lock(mutex_);
            while (!stop_ && SteadyTime::now() < deadline) {
                if (send(fd, rtcm_.data(), rtcm_.size(), MSG_NOSIGNAL) < 0) break;
                stopped_.wait_for(lock, 100ms, [this] { return stop_; });
            }
            close(fd);
        });
    }

    void stopFeeder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (feeder_.joinable()) feeder_.join();
    }

    std::string lastError() {
        char buf[256];
        return std::string(buf, static_cast<std::size_t>(NtripGetLastError(buf, sizeof buf)));
    }

    pid_t pid_ = -1;
    unsigned inputPort_ = 0;
    unsigned casterPort_ = 0;
    std::string rtcm_;
    std::thread feeder_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

TEST_F(Str2strCaster, RelaysRtcmToTheClient) {
    const std::string port = std::to_string(casterPort_);
    ASSERT_EQ(NtripInitialize("127.0.0.1", port.c_str(), "MOUNTB", "user", "pass", nullptr), 1) << lastError();
    char field[32];
    GetNtripServerDetail(field, sizeof field, 3);
    EXPECT_STREQ(field, "ident");
    GetNtripServerDetail(field, sizeof field, 16);
    EXPECT_STREQ(field, "B");

    const int connectionsBefore = NtripGetConnectionCount();
    startFeeder();
    std::string got;
    char buf[4096];
    const auto deadline = SteadyTime::now() + kDataBound;
    while (got.find(rtcm_) == std::string::npos && SteadyTime::now() < deadline) {
        const int r = NtripGetCorrectionData(buf, sizeof buf, "$GPGGA,120000.00,5209.0000,N,00522.8000,E,1,08,1.0,0.0,M,0.0,M,,*6B");
        ASSERT_GT(r, 0) << lastError();
        got.append(buf, static_cast<std::size_t>(r));
    }
    EXPECT_NE(got.find(rtcm_), std::string::npos) << "the capture did not come back whole";
    EXPECT_EQ(lastError(), "Server response OK");
    EXPECT_EQ(NtripGetConnectionCount(), connectionsBefore + 1);
}

TEST_F(Str2strCaster, RefusesAWrongPassword) {
    const std::string port = std::to_string(casterPort_);
    ASSERT_EQ(NtripInitialize("127.0.0.1", port.c_str(), "MOUNTB", "user", "wrong", nullptr), 1) << lastError();
    char buf[64];
    EXPECT_EQ(NtripGetCorrectionData(buf, sizeof buf, nullptr), NtripServerError);
    EXPECT_EQ(lastError(), "Server error: 401 Unauthorized");
}

}  // namespace
