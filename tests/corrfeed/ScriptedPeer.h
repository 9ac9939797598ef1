// A scripted TCP peer on 127.0.0.1 for protocol tests: each accepted connection runs its own
// list of steps (read up to a marker, send exact bytes, hold until the client closes) and keeps
// every byte it received, so a test can compare requests byte for byte.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corrfeed::test {

struct PeerStep {
    enum Kind { ReadUntil, Send, HoldUntilClosed };
    Kind kind;
    std::string bytes;  // ReadUntil: the marker; Send: the segment
};

inline PeerStep readUntil(std::string marker) { return {PeerStep::ReadUntil, std::move(marker)}; }
inline PeerStep readHead() { return readUntil("\r\n\r\n"); }
inline PeerStep sendBytes(std::string bytes) { return {PeerStep::Send, std::move(bytes)}; }
inline PeerStep holdUntilClosed() { return {PeerStep::HoldUntilClosed, {}}; }

class ScriptedPeer {
public:
    // One script per connection, in the order the connections arrive. After its last step a
    // connection is closed. Each wait is bounded (kStepTimeoutMs times the tests' time scale), so
    // a test never hangs here.
    explicit ScriptedPeer(std::vector<std::vector<PeerStep>> scripts);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string port() const { return std::to_string(port_); }
    // The bytes received on connection i, once its script has ended (waits at most
    // kStepTimeoutMs for that); empty when the connection never came.
    std::string received(std::size_t i);
    std::size_t connectionsAccepted() const { return accepted_.load(); }

    static constexpr int kStepTimeoutMs = 5000;

private:
    void run();
    void serve(int fd, const std::vector<PeerStep>& script, std::string& received);

    std::vector<std::vector<PeerStep>> scripts_;
    int listener_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> accepted_{0};
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::vector<std::string> received_;
    std::vector<bool> finished_;
    std::thread thread_;
};

}  // namespace corrfeed::test
