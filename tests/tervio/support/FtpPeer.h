// A real FTP server on loopback for the transfer tests, on a free port: Debian's python3-pyftpdlib
// serving a folder with one user who may write (it offers UTF8 and MLST), or Debian's vsftpd
// serving a folder to anonymous logins, read-only unless started "--writable" (no MLST: clients
// take the plain name listing).
// Every wait is bounded; the server runs in a process group of its own, led by the started process,
// and the group is terminated (then killed) through that pid when the peer goes, so vsftpd's
// session processes go with it. A silent peer accepts connections and never answers.
#pragma once
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "RunProgram.h"
#include "Str2strPeer.h"
#include "WaitFor.h"

extern char** environ;

namespace ftppeer {

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
inline constexpr const char* kUser = "machine";
inline constexpr const char* kPassword = "s3cr:t@/x";   // characters that would break a URL

enum class Kind { Pyftpdlib, Vsftpd };
inline const char* kindName(Kind k) { return k == Kind::Vsftpd ? "vsftpd" : "pyftpdlib"; }
inline void PrintTo(Kind k, std::ostream* os) { *os << kindName(k); }

inline bool available(Kind kind = Kind::Pyftpdlib) {
    if (kind == Kind::Vsftpd) return ::access(kVsftpd, X_OK) == 0;
    return ::access(kPython, X_OK) == 0 && testsupport::RunProgram({kPython, "-c", "import pyftpdlib"}) == 0;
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

// Why a test of `kind` is skipped when its server is missing.
inline std::string missing(Kind kind) {
    return kind == Kind::Vsftpd ? "vsftpd is not installed at /usr/sbin/vsftpd"
                                : "python3-pyftpdlib is not installed for /usr/bin/python3";
}

class FtpPeer {
public:
    explicit FtpPeer(Kind kind = Kind::Pyftpdlib) : kind_(kind) {}
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;
    ~FtpPeer() {
        stop();
        if (!confDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(confDir_, ec);
        }
    }

    Kind kind() const { return kind_; }
    // The login the server takes: kUser / kPassword on pyftpdlib, an anonymous one on vsftpd.
    std::string user() const { return kind_ == Kind::Vsftpd ? "anonymous" : kUser; }
    std::string password() const { return kind_ == Kind::Vsftpd ? "guest" : kPassword; }
    // A login the server refuses: a wrong password, or on the anonymous-only vsftpd a named user.
    std::string refusedUser() const { return kUser; }
    std::string refusedPassword() const { return "wrong"; }

    // Serves `root`; false with the reason when it does not come up. With `flags`, pyftpdlib is
    // tests/tervio/support/ftp_server.py run with them ("--no-mlst", "--hostile", "--drop-after",
    // ...); vsftpd takes "--writable": anonymous logins may then store, make folders and rename.
    bool start(const std::string& root, std::string& error, const std::vector<std::string>& flags = {}) {
        port_ = freePort();
        std::vector<std::string> args = {kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_),
                                         "-w", "-d", root, "-u", kUser, "-P", kPassword};
        if (kind_ == Kind::Vsftpd) {
            const bool writable = std::find(flags.begin(), flags.end(), "--writable") != flags.end();
            if (!writeVsftpdConf(root, writable, error)) return false;
            args = {kVsftpd, confDir_ + "/vsftpd.conf"};
        } else if (!flags.empty()) {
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
        posix_spawn_file_actions_addchdir_np(&actions, "/");   // as RunProgram does, and why
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);   // a group of its own, led by the server
        const int rc = ::posix_spawn(&pid_, args[0].c_str(), &actions, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = std::string("cannot start ") + kindName(kind_);
            return false;
        }
        if (!testwait::waitFor([this] { return connectable(port_) || exited(); }, std::chrono::milliseconds(10000),
                               std::chrono::milliseconds(20)) ||
            !connectable(port_)) {
            error = std::string(kindName(kind_)) + " did not open its port";
            return false;
        }
        return true;
    }
    // Ends the server and the sessions it forked: the group that the started process leads. The
    // leader is reaped last, so that its pid (the group's id) cannot be taken by another process
    // while the group is still signalled.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        if (!testwait::waitFor([this] { return exited(); }, std::chrono::milliseconds(5000), std::chrono::milliseconds(20)))
            ::kill(-pid_, SIGKILL);
        ::kill(-pid_, SIGKILL);   // session processes that outlived their listener
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    // Whether the server has ended; it stays unreaped (its pid taken) until stop().
    bool exited() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }
    // vsftpd's own configuration, in a folder of the peer's (never in the served folder): it runs
    // as whoever starts it, in the foreground, anonymous on `root`, read-only unless `writable`.
    bool writeVsftpdConf(const std::string& root, bool writable, std::string& error) {
        std::string dir = (std::filesystem::temp_directory_path() / "tervio-vsftpd-XXXXXX").string();
        if (confDir_.empty() && !::mkdtemp(dir.data())) {
            error = "cannot make a folder for vsftpd.conf";
            return false;
        }
        if (confDir_.empty()) confDir_ = dir;
        std::ofstream conf(confDir_ + "/vsftpd.conf");
        conf << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
             << "\nrun_as_launching_user=YES\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" << root
             << (writable ? "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES"
                           "\nanon_other_write_enable=YES\nanon_umask=022"
                         : "\nwrite_enable=NO")
             << "\nbackground=NO\nseccomp_sandbox=NO\n";
        conf.close();
        if (!conf) error = "cannot write vsftpd.conf";
        return static_cast<bool>(conf);
    }

    Kind kind_;
    pid_t pid_ = -1;
    unsigned port_ = 0;
    std::string confDir_;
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
