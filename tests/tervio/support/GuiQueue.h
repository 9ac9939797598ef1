// A stand-in for the GUI thread's event queue in worker-thread tests.
#pragma once
#include "GuiPost.h"
#include "WaitFor.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// Stands in for the GUI thread's event queue: jobs are queued by the worker and run here.
class GuiQueue {
public:
    TPostToGui Poster() {
        return [this](TGuiJob job) {
            {
                std::lock_guard lock(m_);
                jobs_.push_back(std::move(job));
            }
            cv_.notify_all();
        };
    }
    // True once a job is queued; false when the (scaled) limit passes first.
    bool WaitForJob(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, testwait::scaled(limit), [this] { return !jobs_.empty(); });
    }
    int RunAll() {
        std::deque<TGuiJob> jobs;
        {
            std::lock_guard lock(m_);
            jobs.swap(jobs_);
        }
        for (auto& j : jobs) j();
        return static_cast<int>(jobs.size());
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<TGuiJob> jobs_;
};
