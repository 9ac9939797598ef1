// The position poller: while the tool is connected it asks the receiver for one GGA sentence about
// once a second and hands a copy of each answer to its owner, which shows the satellite count and
// HDOP. Command handlers stop it before they talk to the receiver, so its requests never interleave
// with theirs.
#pragma once
#include <functional>
#include <string>

#include "GenThread.h"

namespace vexacfg {

class SatioHelper;

class PosThread : public satio::GenThread {
public:
    static constexpr int kReplyTimeoutMs = 500;
    static constexpr int kPauseMs = 500;
    static constexpr int kStopWaitMs = 3000;
    static constexpr int kReplySize = 256;

    // `onPosition` runs on the poller's thread with a copy of the sentence; it must not block.
    PosThread(SatioHelper& device, std::function<void(std::string)> onPosition);
    ~PosThread() override;

    // Stop: the stop flag, then a wait for the body (a poller that never ran stops at once).
    void Stop() { Terminate(true, kStopWaitMs); }

protected:
    void Execute() override;

private:
    SatioHelper& device_;
    std::function<void(std::string)> onPosition_;
    char reply_[kReplySize] = {};
};

}  // namespace vexacfg
