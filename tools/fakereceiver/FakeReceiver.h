// A receiver on the far end of a pseudo-terminal, for tests and the demo. The program under test
// opens slavePath() as its serial port; the fake writes receiver output into the master side,
// records what it receives, and answers commands from a table. On request it goes silent, sends
// garbage, or hangs up.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakereceiver {

// A capture file's receiver bytes: the leading '#' header lines are dropped.
std::vector<std::uint8_t> loadCapture(const std::string& path);

class FakeReceiver {
public:
    FakeReceiver();   // throws std::runtime_error when no pseudo-terminal can be made
    FakeReceiver(const FakeReceiver&) = delete;
    FakeReceiver& operator=(const FakeReceiver&) = delete;
    ~FakeReceiver();

    const std::string& slavePath() const { return slavePath_; }

    // Answers: whenever the bytes received so far contain `command`, `reply` is written once.
    void answer(const std::string& command, const std::string& reply);
    // Writes bytes at once (all of them, waiting for room).
    bool send(const std::vector<std::uint8_t>& bytes);
    bool send(const std::string& text) { return send(std::vector<std::uint8_t>(text.begin(), text.end())); }
    // Writes bytes in chunks of chunkBytes with a pause between chunks (the pace of a real line).
    bool play(const std::vector<std::uint8_t>& bytes, std::size_t chunkBytes, std::chrono::milliseconds pause);
    // Random bytes, seeded, for the "garbage" failure.
    bool sendGarbage(std::size_t n, unsigned seed = 1);
    // Closes the master side: the port sees a hang-up. Nothing more is sent or answered.
    void hangUp();
    // Everything received from the program so far.
    std::string received() const;
    std::size_t answersSent() const { return answersSent_.load(); }

    // The receiver's own line rate (a termios speed such as B57600; 0, the default, accepts any).
    // The program side's rate is read from the pseudo-terminal; while the two differ, what the
    // program sends is lost and what the receiver sends arrives garbled, as on a real line.
    void setLineRate(unsigned speed);
    bool rateMatches() const;
    std::size_t bytesDropped() const { return bytesDropped_.load(); }
    // Called on the fake's reading thread with every chunk received at the right rate, after it
    // has been recorded. Set it before the program opens the port.
    void onInput(std::function<void(const std::string& chunk)> handler);

private:
    void serve();

    int master_ = -1;
    int slaveKeep_ = -1;   // held open for the fake's life: the pty is not torn down early, nor its number reused
    std::string slavePath_;
    mutable std::mutex mutex_;
    std::string received_;
    std::vector<std::pair<std::string, std::string>> answers_;
    std::atomic<std::size_t> answersSent_{0};
    std::atomic<unsigned> lineRate_{0};
    std::atomic<std::size_t> bytesDropped_{0};
    std::function<void(const std::string&)> inputHandler_;
    std::atomic<bool> stop_{false};
    std::thread server_;
};

}  // namespace fakereceiver
