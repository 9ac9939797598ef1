#include "TcpSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace corrfeed {

namespace {

// A blocking connect() to an unreachable host waits for the kernel's SYN retries (about two
// minutes); a non-blocking connect bounded by poll keeps every caller's wait at timeoutMs.
bool connectWithin(int fd, const sockaddr* addr, socklen_t addrLen, int timeoutMs) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    if (connect(fd, addr, addrLen) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p{fd, POLLOUT, 0};
        int r;
        do {
            r = poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}

void setTimeouts(int fd, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Connect(const char* host, const char* port, int timeoutMs) {
    if (host != nullptr) host_ = host;
    if (port != nullptr) port_ = port;
    Close();
    if (timeoutMs <= 0) timeoutMs = 1;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &list) != 0 || list == nullptr) {
        status_ = "Can't resolve hostname: " + host_ + ":" + port_;
        return false;
    }
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs)) {
            socket_ = fd;
            break;
        }
        close(fd);
    }
    freeaddrinfo(list);

    if (socket_ < 0) {
        status_ = "Server unavailable: " + host_ + ":" + port_;
        return false;
    }
    setTimeouts(socket_, timeoutMs);
    connected_ = true;
    status_ = "Connected: " + host_ + ":" + port_;
    return true;
}

int TcpSocket::SendBuf(const char* data, int len) {
    if (!connected_) {
        status_ = "SendBuf failed, no connection";
        return -1;
    }
    // A blocking send may still return early (signal, time-out after a partial write); a request
    // cut short would be a corrupt request, so the rest follows until all bytes are out.
    int sent = 0;
    while (sent < len) {
        // MSG_NOSIGNAL: a send to a peer that has gone must fail here, not raise SIGPIPE and end
        // the whole program.
        const ssize_t r = send(socket_, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            status_ = "SendBuf failed, socket closed";
            Close();
            return -2;
        }
        sent += static_cast<int>(r);
    }
    return sent;
}

int TcpSocket::RecvBuf(char* buf, int size) {
    if (!connected_) return -1;
    if (buf == nullptr || size <= 0) return 0;
    ssize_t r;
    do {
        r = recv(socket_, buf, static_cast<size_t>(size), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        status_ = "RecvBuf failed, socket closed";
        Close();
        return -3;
    }
    return static_cast<int>(r);
}

int TcpSocket::Close() {
    if (socket_ < 0) return -1;
    shutdown(socket_, SHUT_RDWR);
    const int r = close(socket_);
    socket_ = -1;
    connected_ = false;
    return r;
}

}  // namespace corrfeed
