/*
 * Wraps AF_UNIX SOCK_SEQPACKET sockets. A listener binds a path and accepts clients, connectTo
 * links a client and checks its peer's user id, and the socket class moves records with waits
 * bounded by poll. SeqPacketSocket and SeqPacketListener own their descriptors and close them on
 * destruction; release hands one out without closing it. Sockets are made close-on-exec, and send
 * and receive use non-blocking calls after the poll, so a record taken meanwhile or a full buffer
 * never blocks the thread.
 */
#include "UnixSeqPacket.h"

#include "ProcessLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

bool fillAddress(const std::string& path, sockaddr_un& addr, std::string& error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the memset supplies; an empty path is
    // refused as well.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "socket path too long for AF_UNIX: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

std::string errnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// Waits for `events` on fd; 1 ready, 0 time-out, -1 failure. EINTR counts as a time-out so that
// callers see their stop flags again.
int waitFor(int fd, short events, int timeoutMs, short* revents = nullptr) {
    pollfd p{fd, events, 0};
    // A negative time-out becomes 0, a single check, so no wait in this file is unbounded.
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (revents) *revents = p.revents;
    return r;
}

}  // namespace

std::string seqPacketFolder() { return runtimeFolder() + "/tervio"; }

bool ensurePrivateFolder(const std::string& folder, std::string& error) {
    // EEXIST is accepted here, because whatever is already there is checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errnoText(("cannot create " + folder).c_str(), errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder shows as not a folder and is
    // refused.
    if (::lstat(folder.c_str(), &st) != 0) {
        error = errnoText(("cannot inspect " + folder).c_str(), errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = folder + " belongs to another user";
        return false;
    }
    // Only group or other bits trigger the chmod; an owner-only mode such as 0500 is left as it
    // is.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        error = errnoText(("cannot restrict " + folder).c_str(), errno);
        return false;
    }
    return true;
}

bool readPeerCredentials(int fd, PeerCredentials& out) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // A short answer from the kernel counts as failure, since a partly filled ucred would give a
    // wrong user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    out.pid = cred.pid;
    out.uid = cred.uid;
    out.gid = cred.gid;
    return true;
}

bool peerAllowed(const PeerCredentials& peer, uid_t ownUid) { return peer.uid == ownUid; }

SeqPacketSocket& SeqPacketSocket::operator=(SeqPacketSocket&& other) noexcept {
    if (this != &other) {
        // The own descriptor is closed before the other's is taken. The self check keeps a move
        // onto itself from closing the descriptor it would then keep.
        close();
        fd_ = other.release();
    }
    return *this;
}

int SeqPacketSocket::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void SeqPacketSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SeqPacketSocket::shutdownBoth() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

SeqPacketSocket SeqPacketSocket::connectTo(const std::string& path, uid_t ownUid, std::string& error) {
    sockaddr_un addr{};
    if (!fillAddress(path, addr, error)) return {};
    // From here the socket owns the descriptor, so each early return below closes it.
    SeqPacketSocket s(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!s.isOpen()) {
        error = errnoText("socket", errno);
        return {};
    }
    // A local connect never waits for the peer program: it succeeds at once or fails with
    // ENOENT / ECONNREFUSED when nothing listens (EAGAIN when its backlog is full).
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        error = errnoText(("connect " + path).c_str(), errno);
        return {};
    }
    PeerCredentials peer;
    // On a client socket, SO_PEERCRED reports the credentials the server had when it called
    // listen.
    if (!readPeerCredentials(s.fd(), peer)) {
        error = errnoText("SO_PEERCRED", errno);
        return {};
    }
    if (!peerAllowed(peer, ownUid)) {
        error = "peer of " + path + " runs as user " + std::to_string(peer.uid) + ", not " + std::to_string(ownUid) +
                "; connection refused";
        return {};
    }
    return s;
}

RecvResult SeqPacketSocket::receive(std::span<std::uint8_t> buffer, int timeoutMs) {
    RecvResult r;
    // A closed socket gives the default result: Error with error 0.
    if (fd_ < 0) return r;
    const int ready = waitFor(fd_, POLLIN, timeoutMs);
    if (ready < 0) {
        r.error = errno;
        return r;
    }
    if (ready == 0) {
        r.status = RecvStatus::Timeout;
        return r;
    }
    // MSG_TRUNC makes the result the record's full length, so an oversized record is noticed.
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    // n may exceed buffer.size(); in that case only buffer.size() bytes were copied.
    if (n > 0) {
        r.status = RecvStatus::Record;
        r.size = static_cast<std::size_t>(n);
    } else if (n == 0) {
        r.status = RecvStatus::Closed;  // SEQPACKET: an empty read is the peer's end
    } else if (errno == EAGAIN || errno == EINTR) {
        r.status = RecvStatus::Timeout;
    } else {
        // A reset by the peer is reported as an ended connection, not as an error.
        r.status = errno == ECONNRESET ? RecvStatus::Closed : RecvStatus::Error;
        r.error = errno;
    }
    return r;
}

bool SeqPacketSocket::send(std::span<const std::uint8_t> record, int timeoutMs, int* errorOut) {
    int err = 0;
    bool ok = false;
    if (fd_ < 0) {
        err = EBADF;
    } else {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back as EPIPE
        // in errno instead.
        const ssize_t n = ::send(fd_, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(record.size())) {
            ok = true;
        } else if (n < 0 && errno == EAGAIN) {
            short revents = 0;
            const int ready = waitFor(fd_, POLLOUT, timeoutMs, &revents);
            if (ready > 0 && (revents & POLLOUT)) {
                const ssize_t m = ::send(fd_, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ok = m == static_cast<ssize_t>(record.size());
                // A record goes whole or not at all, so a non-negative count short of the size is
                // reported as EMSGSIZE.
                if (!ok) err = m < 0 ? errno : EMSGSIZE;
            } else {
                err = ready < 0 ? errno : ready == 0 ? ETIMEDOUT : EPIPE;  // woken by a hang-up or error
            }
        } else {
            // Any other failure, such as EMSGSIZE for a record too large for the socket, ends the
            // send without waiting.
            err = n < 0 ? errno : EMSGSIZE;
        }
    }
    if (errorOut) *errorOut = err;
    return ok;
}

bool SeqPacketListener::listenAt(const std::string& path, std::string& error) {
    close();
    sockaddr_un addr{};
    if (!fillAddress(path, addr, error)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errnoText("socket", errno);
        return false;
    }
    struct stat st {};
    // Only a socket file is removed; a regular file or a link at the path stays, and bind then
    // fails.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    // At most 4 clients wait to be accepted; a further connect fails with EAGAIN.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        error = errnoText(("listen " + path).c_str(), errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

SeqPacketSocket SeqPacketListener::accept(int timeoutMs) {
    // A time-out, an interrupted wait and a poll failure all give the unopened socket.
    if (fd_ < 0 || waitFor(fd_, POLLIN, timeoutMs) <= 0) return {};
    // A failed accept4 gives -1, which also makes an unopened socket.
    return SeqPacketSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

void SeqPacketListener::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    // The socket file is removed after closing, so a later listenAt at the same path finds nothing
    // stale.
    fd_ = -1;
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace platform
