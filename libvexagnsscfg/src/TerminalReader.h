// The terminal's reader: one waiter for every message of the receiver, each handed on as a copy
// of its bytes with its type, none lost (the waiter keeps a backlog). A paused reader drops what
// arrives; it only ever waits on its waiter's event, so it keeps no lock that the receiver
// library's reader would wait for.
#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "GenThread.h"

namespace vexacfg {

class SatioHelper;

class TerminalReader : public satio::GenThread {
public:
    static constexpr int kBufferSize = 1024;
    static constexpr int kWaitMs = 1000;
    static constexpr int kPausedPollMs = 100;
    static constexpr int kStopWaitMs = 3000;
    // Messages that may wait while the window takes the last one: seconds of a busy link.
    static constexpr std::size_t kBacklog = 4096;

    // `onMessage` runs on the reader's thread with the message's type and a copy of its bytes.
    TerminalReader(SatioHelper& device, std::function<void(int type, std::string bytes)> onMessage);
    ~TerminalReader() override;

    void Pause() { paused_.store(true); }
    void Resume() { paused_.store(false); }
    bool Paused() const { return paused_.load(); }
    // Resumes a paused reader, then stops it; its waiter is removed when its loop ends.
    void Stop();

protected:
    void Execute() override;

private:
    SatioHelper& device_;
    std::function<void(int, std::string)> onMessage_;
    std::atomic<bool> paused_{false};
    char buffer_[kBufferSize] = {};
};

}  // namespace vexacfg
