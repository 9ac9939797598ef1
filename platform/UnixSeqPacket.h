// Record-preserving local sockets (AF_UNIX, SOCK_SEQPACKET) between two programs of the same
// user, in place of message-mode named pipes. A record sent is received whole or not at all, a
// client can only connect to a server that is listening, and the end of the peer shows as end
// of file. Sockets live in a private folder (mode 0700) and every connection checks the user id
// of its peer, so no other local user can stand in for the peer program.
//
// Every wait is bounded; sends never raise SIGPIPE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace platform {

// <runtimeFolder>/tervio, created on demand with mode 0700.
std::string seqPacketFolder();

// Makes sure `folder` is a directory of ours that no one else may enter: creates it with mode 0700
// when missing, tightens the mode of an existing folder of ours, and refuses a folder owned by
// another user or a symbolic link. `error` says why on false.
bool ensurePrivateFolder(const std::string& folder, std::string& error);

// The user and process at the other end of a connected socket, as the kernel reports them.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// SO_PEERCRED of a connected AF_UNIX socket.
bool readPeerCredentials(int fd, PeerCredentials& out);

// The peer rule of every link: the peer runs under the same user as this program.
bool peerAllowed(const PeerCredentials& peer, uid_t ownUid);

enum class RecvStatus {
    Record,    // one whole record; `size` is its full length (may exceed the buffer: then cut)
    Timeout,   // nothing arrived within the wait
    Closed,    // the peer ended the connection
    Error,     // any other failure; the socket is of no further use
};

struct RecvResult {
    RecvStatus status = RecvStatus::Error;
    std::size_t size = 0;
    int error = 0;  // errno for Error
};

// One connected record socket. Owns its descriptor.
class SeqPacketSocket {
public:
    SeqPacketSocket() = default;
    explicit SeqPacketSocket(int fd) : fd_(fd) {}
    SeqPacketSocket(SeqPacketSocket&& other) noexcept : fd_(other.release()) {}
    SeqPacketSocket& operator=(SeqPacketSocket&& other) noexcept;
    SeqPacketSocket(const SeqPacketSocket&) = delete;
    SeqPacketSocket& operator=(const SeqPacketSocket&) = delete;
    ~SeqPacketSocket() { close(); }

    // Connects to the server at `path` and accepts it only when peerAllowed(credentials,
    // ownUid). Fails at once when no server listens there (nothing waits for one to appear).
    static SeqPacketSocket connectTo(const std::string& path, uid_t ownUid, std::string& error);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release();
    void close();
    // Ends both directions without giving up the descriptor; wakes a receive on another thread.
    void shutdownBoth();

    // Waits at most timeoutMs for one record and copies up to buffer.size() bytes of it.
    RecvResult receive(std::span<std::uint8_t> buffer, int timeoutMs);
    // Sends one whole record, waiting at most timeoutMs for room. False on any failure,
    // including a peer that does not take the record in time.
    bool send(std::span<const std::uint8_t> record, int timeoutMs, int* errorOut = nullptr);

private:
    int fd_ = -1;
};

// The server side: binds `path` (a stale socket file there is replaced) and accepts clients.
class SeqPacketListener {
public:
    SeqPacketListener() = default;
    SeqPacketListener(const SeqPacketListener&) = delete;
    SeqPacketListener& operator=(const SeqPacketListener&) = delete;
    ~SeqPacketListener() { close(); }

    bool listenAt(const std::string& path, std::string& error);
    // Waits at most timeoutMs for a client; an unopened socket when none came.
    SeqPacketSocket accept(int timeoutMs);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Stops listening and removes the socket file.
    void close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
