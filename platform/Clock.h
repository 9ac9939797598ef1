// One monotonic millisecond clock for every watchdog, throttle and time-out, injectable so that
// tests can drive time by hand. 64-bit milliseconds never wrap in the life of a machine.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

using Millis = std::int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Millis nowMs() const = 0;
};

// The process's monotonic clock (std::chrono::steady_clock), in milliseconds.
class SteadyClock final : public Clock {
public:
    Millis nowMs() const override;
};

// A clock that moves only when told to; thread-safe.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Millis startMs = 1'000'000) : now_(startMs) {}
    Millis nowMs() const override { return now_.load(std::memory_order_relaxed); }
    void set(Millis ms) { now_.store(ms, std::memory_order_relaxed); }
    void advance(Millis ms) { now_.fetch_add(ms, std::memory_order_relaxed); }

private:
    std::atomic<Millis> now_;
};

// The shared steady clock instance.
Clock& steadyClock();

}  // namespace platform
