/*
 * Thread base: Start runs threadProc on a new thread, which calls Execute, then clears running_
 * under mutex_ and notifies cv_, so waitEnded can wait with a time limit. Stopping only sets stop_
 * for the body to see; Terminate waits a bounded time, StopAndWait joins.
 */
#include "GenThread.h"

#include <chrono>
#include <pthread.h>

#include "Log.h"

namespace satio {

namespace {
constexpr int kDestroyGraceMs = 2000;
constexpr int kDestroySettleMs = 200;
}  // namespace

GenThread::~GenThread() {
    if (running_.load() && !waitEnded(0)) {
        RequestStop();
        if (!waitEnded(kDestroyGraceMs))
            platform::warnLog("libSatio", "[GenThread] thread did not stop within 2000 ms, waiting on");
    }
    if (thread_.joinable()) thread_.join();
    // Runs on every destruction, even of a thread that was never started.
    std::this_thread::sleep_for(std::chrono::milliseconds(kDestroySettleMs));
}

int GenThread::Start() {
    if (running_.load()) return kStartRefusedRunning;
    // Assigning to a joinable std::thread would call std::terminate, so the finished thread is
    // joined first.
    if (thread_.joinable()) thread_.join();  // the old body has returned
    stop_.store(false);
    // Set before the thread exists, so a second Start is refused at once; reset when creation
    // throws.
    running_.store(true);
    try {
        thread_ = std::thread(&GenThread::threadProc, this);
    } catch (const std::system_error&) {
        running_.store(false);
        return kStartFailed;
    }
    return kStarted;
}

void GenThread::threadProc() {
    Execute();
    {
        // Cleared under mutex_, so waitEnded cannot test its predicate between this store and the
        // notify and miss the wake-up.
        std::lock_guard lock(mutex_);
        running_.store(false);
    }
    cv_.notify_all();
}

bool GenThread::waitEnded(int ms) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
}

bool GenThread::Terminate(bool /*force*/, int ms) {
    if (!running_.load()) return true;
    RequestStop();
    if (!waitEnded(ms < 0 ? 0 : ms))
        platform::warnLog("libSatio", "[GenThread] thread still runs after the grace period; not killed");
    return true;
}

void GenThread::StopAndWait() {
    RequestStop();
    // Joining from the body's own thread would throw, so there the flag is only set.
    if (thread_.joinable() && !IsCurrentThread()) thread_.join();
}

bool GenThread::SetPriority(int priority) {
    if (!running_.load() || !thread_.joinable()) return false;
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(thread_.native_handle(), priority > 0 ? SCHED_RR : SCHED_OTHER, &param) == 0;
}

bool GenThread::IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

bool GenThread::SleepUnlessStopped(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // Slices of at most 20 ms: ms = 50 sleeps 20, 20, 10 and returns false, and a stop is seen
        // within 20 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
    }
    return true;
}

}  // namespace satio
