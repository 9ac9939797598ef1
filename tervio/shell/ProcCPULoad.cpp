/*
 * Reads the process's own kernel and user CPU time and adjusts a timer period from it. Every tick
 * adds its spacing to a running sum. Once per interval, the CPU time used since the last sample,
 * per processor and per elapsed millisecond, gives the load. Whichever of the lag error and the
 * load error is larger in size steers the period, unless that value lies inside the dead zone
 * around its target.
 */
#include "ProcCPULoad.h"

#include "IniUtils.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <thread>

bool ReadOwnProcessTimes(uint64_t& kernel100ns, uint64_t& user100ns) {
    rusage ru{};
    if (::getrusage(RUSAGE_SELF, &ru) != 0) return false;
    const auto to100ns = [](const timeval& tv) {
        // The result is seconds times 10,000,000 plus microseconds times 10, so 1.5 s gives
        // 15,000,000 units of 100 ns.
        return static_cast<uint64_t>(tv.tv_sec) * 10'000'000ull + static_cast<uint64_t>(tv.tv_usec) * 10ull;
    };
    kernel100ns = to100ns(ru.ru_stime);
    user100ns = to100ns(ru.ru_utime);
    return true;
}

namespace {
double readParameter(const std::string& ini, const char* key, const char* def) {
    std::string text;
    IniReadString("LoadBalancer", key, def, text, ini);
    return static_cast<double>(StrToFloatAny(text));
}
}  // namespace

TProcCPULoad::TProcCPULoad(uint32_t intervalMs, const std::string& iniFile, const platform::Clock& clock,
                           TProcessTimesFn times, int32_t processorCount)
    : clock_(clock), times_(std::move(times)), interval_(intervalMs),
      processors_(processorCount > 0 ? processorCount
                                     : std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()))) {
    TimingMaxDelta = readParameter(iniFile, "TimingMaxDelta", "0.15");
    TargetCPULoad = readParameter(iniFile, "TargetCPULoad", "0.75");
    DeadZone = readParameter(iniFile, "DeadZone", "0.05");
    TimerLagTarget = readParameter(iniFile, "TimerLagTarget", "1.3");
    lastSample_ = previousTick_ = clock_.nowMs();
    // An unreadable baseline counts as zero CPU time.
    if (!times_(prevKernel_, prevUser_)) prevKernel_ = prevUser_ = 0;
}

bool TProcCPULoad::Sample(int32_t& periodMs) {
    const platform::Millis now = clock_.nowMs();
    tickSum_ += static_cast<uint64_t>(std::max<platform::Millis>(0, now - previousTick_));
    ++calls_;
    previousTick_ = now;
    // Every tick adds to the lag sum, but the load is measured only once interval_ ms have passed
    // since the last sample.
    if (now - lastSample_ < static_cast<platform::Millis>(interval_)) return false;
    const platform::Millis elapsed = now - lastSample_;
    lastSample_ = now;
    uint64_t kernel = 0, user = 0;
    if (!times_(kernel, user)) return false;
    const uint64_t used = (kernel + user) - (prevKernel_ + prevUser_);
    prevKernel_ = kernel;
    prevUser_ = user;
    const double d = static_cast<double>(used) / processors_;
    // 100 ns is 0.0001 ms. With 2 processors, 10,000,000 units over 1000 ms give 5,000,000 *
    // 0.0001 / 1000 = 0.5.
    const float load = elapsed > 0 ? static_cast<float>(d * 0.0001 / static_cast<double>(elapsed)) : 0.0f;
    loadChange_ = lastLoad_ - load;
    lastLoad_ = load;
    if (periodMs <= 0 || calls_ == 0) return false;
    // Lag is the mean tick spacing divided by the period: ticks 150 ms apart at a 100 ms period
    // give 1.5.
    const double lag = static_cast<double>(tickSum_) / calls_ / periodMs;
    tickSum_ = 0;
    calls_ = 0;

    const double eLag = lag - TimerLagTarget;
    const double eLoad = load - TargetCPULoad;
    double e;
    if (std::fabs(eLag) > std::fabs(eLoad)) {
        if (lag >= TimerLagTarget - DeadZone && lag <= TimerLagTarget + DeadZone) return false;
        e = eLag;
    } else {
        if (load >= TargetCPULoad - DeadZone && load <= TargetCPULoad + DeadZone) return false;
        e = eLoad;
    }
    // Example: lag 1.5 against a target of 1.3, with the load on target, gives e = 0.2. That is
    // clamped to 0.15, so 100 ms becomes 115 ms.
    e = std::clamp(e, -TimingMaxDelta, TimingMaxDelta);
    double next = periodMs + periodMs * e;
    next = std::clamp(next, static_cast<double>(kMinPeriodMs), static_cast<double>(kMaxPeriodMs));
    periodMs = static_cast<int32_t>(next);
    return true;
}
