// The RTK diagnostics poller: each cycle asks the receiver for one RTKSTATUS1B, one PVT1B and,
// after a pause, one MBRTK1B, and hands the decoded texts on. It touches no control: `onTexts`
// runs on the poller's thread and must only queue the texts for the window. The stop flag is
// seen before each cycle and during the pause, so a stop waits for one cycle at most (three
// one-second time-outs and the pause), and every request has left the device library by then.
#pragma once
#include <functional>

#include "GenThread.h"
#include "RtkStatusText.h"

namespace vexacfg {

class SatioHelper;

class RtkThread : public satio::GenThread {
public:
    static constexpr int kBufferSize = 1024;
    static constexpr int kTimeoutMs = 1000;
    static constexpr int kPauseMs = 300;
    static constexpr int kCycleMs = 3 * kTimeoutMs + kPauseMs;

    // Starts polling at once; the members are set before the first cycle.
    RtkThread(SatioHelper& device, std::function<void(RtkTexts)> onTexts);
    ~RtkThread() override;

    // Sets the stop flag and waits for the end of the cycle in progress.
    void Stop();

protected:
    void Execute() override;

private:
    void ask(const char* command, const char* match, std::optional<RtkTexts> (*decode)(std::string_view),
             RtkTexts (*timeout)());

    SatioHelper& device_;
    std::function<void(RtkTexts)> onTexts_;
    char buffer_[kBufferSize] = {};
};

}  // namespace vexacfg
