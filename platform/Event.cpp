/*
 * Each Event is a flag under mutex_, with a condition variable for waits on that event alone.
 * waitAny registers one shared Waiter with every event. set() raises the flag, then marks and
 * wakes each registered Waiter. waitAny then rescans the events in index order and consumes the
 * first one that is set.
 */
#include "Event.h"

#include <algorithm>
#include <chrono>

namespace platform {

struct Event::Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
};

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

Event::~Event() = default;

void Event::set() {
    std::vector<std::shared_ptr<Waiter>> toWake;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        // The waiters are copied so they are woken after mutex_ is released.
        toWake = waiters_;
    }
    cv_.notify_all();
    for (auto& w : toWake) {
        {
            std::lock_guard wl(w->m);
            w->signalled = true;
        }
        w->cv.notify_all();
    }
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::isSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool Event::tryConsume() {
    // An auto-reset event clears on consumption, so one set releases one waiter.
    if (!set_) return false;
    if (!manual_) set_ = false;
    return true;
}

bool Event::wait(std::int64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // A negative time-out counts as 0: one check, no wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(0, timeoutMs));
    if (!cv_.wait_until(lock, deadline, [this] { return set_; })) return false;
    return tryConsume();
}

void Event::attach(const std::shared_ptr<Waiter>& w) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(w);
}

void Event::detach(const std::shared_ptr<Waiter>& w) {
    std::lock_guard lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

int waitAny(std::span<Event* const> events, std::int64_t timeoutMs) {
    auto waiter = std::make_shared<Event::Waiter>();
    for (Event* e : events) e->attach(waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(0, timeoutMs));
    int result = -1;
    for (;;) {
        for (size_t i = 0; i < events.size() && result < 0; ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->tryConsume()) result = static_cast<int>(i);
        }
        if (result >= 0) break;
        std::unique_lock wl(waiter->m);
        // The signalled flag, set under the Waiter's own mutex, catches a set() that came between
        // the scan and this wait. After a wake the scan repeats, as another waiter may have
        // consumed an auto-reset event first.
        if (!waiter->signalled &&
            !waiter->cv.wait_until(wl, deadline, [&] { return waiter->signalled; }))
            break;
        waiter->signalled = false;
    }
    for (Event* e : events) e->detach(waiter);
    return result;
}

}  // namespace platform
