// The main loop's load balancer: measures the program's own processor load and how late the
// timer ticks come, and stretches or shortens the main-timer period to keep a slow cab computer
// responsive. Samples at most once per interval, changes the period by at most TimingMaxDelta per
// sample and keeps it within 10 .. 500 ms.
#pragma once
#include "Clock.h"

#include <cstdint>
#include <functional>
#include <string>

// Process CPU time (kernel + user) in 100 ns units, or false when it cannot be read.
using TProcessTimesFn = std::function<bool(uint64_t& kernel100ns, uint64_t& user100ns)>;
bool ReadOwnProcessTimes(uint64_t& kernel100ns, uint64_t& user100ns);

class TProcCPULoad {
public:
    static constexpr int32_t kMinPeriodMs = 10;
    static constexpr int32_t kMaxPeriodMs = 500;

    // Reads [LoadBalancer] TimingMaxDelta, TargetCPULoad, DeadZone, TimerLagTarget from the
    // settings file (defaults written back) and takes the baseline of the first sample.
    TProcCPULoad(uint32_t intervalMs, const std::string& iniFile, const platform::Clock& clock = platform::steadyClock(),
                 TProcessTimesFn times = ReadOwnProcessTimes, int32_t processorCount = 0);

    // Called on every tick while the machine moves; true when it changed the period.
    bool Sample(int32_t& periodMs);
    int32_t ProcessorCount() const { return processors_; }

    float LastLoad() const { return lastLoad_; }
    float LoadChange() const { return loadChange_; }
    // Kept as doubles so that the documented steps come out exact (300 ms less 15 % is 255 ms).
    double TimingMaxDelta = 0.15, TargetCPULoad = 0.75, DeadZone = 0.05, TimerLagTarget = 1.3;

private:
    const platform::Clock& clock_;
    TProcessTimesFn times_;
    uint32_t interval_;
    int32_t processors_;
    platform::Millis lastSample_, previousTick_;
    uint64_t tickSum_ = 0;
    uint32_t calls_ = 0;
    uint64_t prevKernel_ = 0, prevUser_ = 0;
    float lastLoad_ = 0, loadChange_ = 0;
};
