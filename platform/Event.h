// Events with manual or automatic reset, and a wait on several of them, in place of the
// operating-system event objects. Every wait is bounded: callers always pass a time-out.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event();

    void set();
    void reset();
    bool isSet() const;
    // True when the event was (or became) set within timeoutMs; an auto-reset event is then cleared.
    bool wait(std::int64_t timeoutMs);

private:
    friend int waitAny(std::span<Event* const> events, std::int64_t timeoutMs);
    struct Waiter;
    bool tryConsume();  // with mutex_ held
    void attach(const std::shared_ptr<Waiter>& w);
    void detach(const std::shared_ptr<Waiter>& w);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

// Waits until one of the events is set; returns its index (lowest first), or -1 on time-out.
int waitAny(std::span<Event* const> events, std::int64_t timeoutMs);

}  // namespace platform
