// A real FTP server on loopback for the transfer tests: Debian's python3-pyftpdlib serving a
// folder with one user who may write, on a free port. Every wait is bounded; the process is
// terminated (then killed) by its pid when the peer goes. A silent peer accepts connections and
// never answers.
#pragma once
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Str2strPeer.h"
#include "WaitFor.h"

extern char** environ;

namespace ftppeer {

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr const char* kUser = "machine";
inline constexpr const char* kPassword = "s3cr:t@/x";   // characters that would break a URL

inline bool available() {
    if (::access(kPython, X_OK) != 0) return false;
    pid_t pid = 0;
    const char* argv[] = {kPython, "-c", "import pyftpdlib", nullptr};
    if (::posix_spawn(&pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The loopback port helpers of the str2str peer: a port that was free a moment ago, and whether a
// server listens on one.
using str2strpeer::freePort;

inline bool connectable(unsigned port) {
    const int fd = str2strpeer::connectTo(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

class FtpPeer {
public:
    FtpPeer() = default;
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;
    ~FtpPeer() { stop(); }

    // Serves `root` to kUser / kPassword; false with the reason when it does not come up. With
    // `flags`, the server is tests/tervio/support/ftp_server.py run with them ("--no-mlst",
    // "--hostile").
    bool start(const std::string& root, std::string& error, const std::vector<std::string>& flags = {}) {
        port_ = freePort();
        std::vector<std::string> args = {kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_),
                                         "-w", "-d", root, "-u", kUser, "-P", kPassword};
        if (!flags.empty()) {
            args = {kPython, std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/support/ftp_server.py", root,
                    std::to_string(port_), kUser, kPassword};
            args.insert(args.end(), flags.begin(), flags.end());
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = "cannot start pyftpdlib";
            return false;
        }
        if (!testwait::waitFor([this] { return connectable(port_) || ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                               std::chrono::milliseconds(10000), std::chrono::milliseconds(20)) ||
            !connectable(port_)) {
            error = "pyftpdlib did not open its port";
            return false;
        }
        return true;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!testwait::waitFor([this] { return ::waitpid(pid_, nullptr, WNOHANG) != 0; }, std::chrono::milliseconds(5000),
                               std::chrono::milliseconds(20))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    unsigned port_ = 0;
};

// Accepts connections (the kernel completes them) and never says a word.
class SilentPeer {
public:
    SilentPeer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPeer() { ::close(fd_); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

}  // namespace ftppeer
