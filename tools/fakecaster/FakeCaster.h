// A fake NTRIP 1.0 caster on 127.0.0.1 for tests and the demo: serves a sourcetable with one
// stream, checks Basic authentication, streams RTCM bytes from a capture after "ICY 200 OK" and
// records every request head and every GGA line it receives. Failure modes are named values
// that can be switched while it runs.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakecaster {

enum class CasterFailure {
    None,
    Refuse,  // nothing listens: connection attempts are refused
    Stall,   // connections are accepted and requests read, but never answered
    Drop,    // the stream is cut (connection closed) after dropAfterBytes bytes
};

struct CasterConfig {
    std::string mountpoint = "RTCM3";
    std::string user;      // empty: the stream asks for no authentication
    std::string password;
    bool wantsGga = false;  // the stream record asks the rover for its position
    std::string replay;     // bytes streamed after "ICY 200 OK"
    int replayPeriodMs = 0;  // > 0: the replay is sent again every period; 0: once
    CasterFailure failure = CasterFailure::None;
    std::size_t dropAfterBytes = 0;
    std::uint16_t port = 0;  // 0: an ephemeral port
};

class FakeCaster {
public:
    explicit FakeCaster(CasterConfig config);
    ~FakeCaster();
    FakeCaster(const FakeCaster&) = delete;
    FakeCaster& operator=(const FakeCaster&) = delete;

    std::uint16_t port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // Switches the failure mode; returns once the caster has applied it. Refuse also ends the
    // connection being served (the caster goes down).
    void setFailure(CasterFailure failure);

    std::vector<std::string> requests() const;  // request heads, up to and including the blank line
    std::vector<std::string> ggaLines() const;  // sentences received upstream, without CR LF
    std::size_t connectionsAccepted() const;
    // Waits, at most timeout, until at least count GGA lines have arrived.
    bool waitForGgaLines(std::size_t count, std::chrono::milliseconds timeout) const;

    // Source logins ("SOURCE password /mountpoint", the "/" optional, any header lines) to the
    // configured mountpoint or a "DYNMP_" one are answered "ICY 200 OK" and then read to the end.
    // Source logins must give this password from now on; empty (the start): any password.
    void setSourcePassword(std::string password);
    // The next source login is answered with `line` (its CR LF included) and closed.
    void refuseNextLogin(std::string line);
    // The next accepted source connection is closed once it has received `bytes` after its head.
    void dropNextSourceAfter(std::size_t bytes);
    // Every byte each connection sent to the caster, one entry per connection in accepting order.
    std::vector<std::string> received() const;

    // The complete sourcetable reply this caster sends.
    std::string sourcetableReply() const;

    // A capture file's bytes without its leading '#' header lines.
    static std::string loadCapture(const std::filesystem::path& file);

private:
    void run();
    bool openListener();
    void closeListener();
    void serve(int fd);
    bool readHead(int fd, std::string& head, std::string& rest);
    void holdUntilClosed(int fd, std::string& rest);
    void stream(int fd, std::string& rest, CasterFailure mode);
    bool waitReadable(int fd, int timeoutMs, bool& woken);
    void takeGgaLines(std::string& buffer);
    bool endConnectionRequested() const;
    void serveSource(int fd, std::string_view line, const std::string& rest);
    void record(std::string_view bytes);

    CasterConfig config_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    CasterFailure requested_;
    CasterFailure applied_;
    std::vector<std::string> requests_;
    std::vector<std::string> ggaLines_;
    std::size_t accepted_ = 0;
    std::vector<std::string> received_;
    std::string refuseNext_;
    std::string sourcePassword_;
    std::size_t dropNextAfter_ = 0;

    std::thread thread_;
};

const char* failureName(CasterFailure failure);
// Parses "none", "refuse", "stall" or "drop"; false for anything else.
bool parseFailure(const std::string& text, CasterFailure& failure);

}  // namespace fakecaster
