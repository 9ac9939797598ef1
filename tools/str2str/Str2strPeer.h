// RTKLIB's str2str (Debian package rtklib) run as an independent NTRIP caster on loopback: a TCP
// server input whose bytes the caster relays on mountpoint MOUNTB (user "user", password "pass",
// Basic authentication, GGA requested). A feeder pushes given bytes into the input every 100 ms,
// since the caster relays only what arrives while a client is connected. Every wait is bounded;
// the process is terminated (then killed) when the peer goes.
#pragma once
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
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

#include "WaitFor.h"

extern char** environ;

namespace str2strpeer {

inline constexpr const char* kMountpoint = "MOUNTB";
inline constexpr const char* kUser = "user";
inline constexpr const char* kPassword = "pass";

// A port that was free on 127.0.0.1 a moment ago.
inline unsigned freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

inline int connectTo(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

class Str2strPeer {
public:
    static constexpr auto kStartBound = std::chrono::seconds(5);
    // str2str is asked at this pace whether it has ended or opened its ports.
    static constexpr auto kPoll = std::chrono::milliseconds(20);

    static std::string executable() {
        for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
            const std::string path = std::string(dir) + "/str2str";
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
        return {};
    }

    Str2strPeer() = default;
    Str2strPeer(const Str2strPeer&) = delete;
    Str2strPeer& operator=(const Str2strPeer&) = delete;
    ~Str2strPeer() {
        stopFeeding();
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!testwait::waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; }, kStartBound, kPoll)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the caster; false with the reason when str2str is missing or does not come up.
    bool start(std::string& error) {
        const std::string exe = executable();
        if (exe.empty()) {
            error = "str2str (Debian package rtklib) is not installed";
            return false;
        }
        inputPort_ = freePort();
        casterPort_ = freePort();
        const std::string in = "tcpsvr://:" + std::to_string(inputPort_);
        // str2str writes "STR;MOUNTB;" before this text: field 12 asks for GGA, field 16 for Basic.
        const std::string out = "ntripc://" + std::string(kUser) + ":" + kPassword + "@:" + std::to_string(casterPort_) +
                                "/" + kMountpoint + ":ident;RTCM 3.2;1005(1);2;GPS;TEST;NLD;52.15;5.38;1;0;str2str;none;B;N;0";
        if (!spawn({exe, "-in", in, "-out", out}, error)) return false;
        if (!listening(casterPort_) || !listening(inputPort_)) {
            error = "str2str did not open its ports";
            return false;
        }
        return true;
    }

    // Runs str2str as an NTRIP 1.0 source instead: it sends the bytes of `file` to the caster on
    // 127.0.0.1:casterPort, logging in to `mountpoint` with `password` and no user.
    bool startSource(const std::string& file, unsigned casterPort, const std::string& password,
                     const std::string& mountpoint, std::string& error) {
        const std::string exe = executable();
        if (exe.empty()) {
            error = "str2str (Debian package rtklib) is not installed";
            return false;
        }
        const std::string out = "ntrips://:" + password + "@127.0.0.1:" + std::to_string(casterPort) + "/" + mountpoint;
        return spawn({exe, "-in", "file://" + file, "-out", out}, error);
    }

    unsigned casterPort() const { return casterPort_; }
    unsigned inputPort() const { return inputPort_; }

    // Pushes `bytes` into the input every 100 ms until stopFeeding or `bound` has passed.
    void startFeeding(std::string bytes, std::chrono::milliseconds bound) {
        stopFeeding();
        stop_ = false;
        feeder_ = std::thread([this, bytes = std::move(bytes), bound] {
            const int fd = connectTo(inputPort_);
            if (fd < 0) return;
            const auto deadline = std::chrono::steady_clock::now() + bound;
            std::unique_lock lock(mutex_);
            while (!stop_ && std::chrono::steady_clock::now() < deadline) {
                if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) break;
                stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
            }
            ::close(fd);
        });
    }

    void stopFeeding() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        if (feeder_.joinable()) feeder_.join();
    }

private:
    bool spawn(std::vector<std::string> args, std::string& error) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = "cannot start str2str";
            return false;
        }
        return true;
    }

    static bool listening(unsigned port) {
        return testwait::waitFor([port] {
            const int fd = connectTo(port);
            if (fd < 0) return false;
            ::close(fd);
            return true;
        }, kStartBound, kPoll);
    }

    pid_t pid_ = -1;
    unsigned inputPort_ = 0, casterPort_ = 0;
    std::thread feeder_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

}  // namespace str2strpeer
