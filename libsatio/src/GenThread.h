// Small thread base: a subclass supplies the body (Execute) and polls the stop flag in it; the owner
// starts and stops it. There is no forced kill and no suspend: every blocking call of a body must be
// bounded (a few hundred milliseconds at most), so that the stop flag is always seen and the owner
// can always wait for the end.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace satio {

class GenThread {
public:
    // Results of Start.
    static constexpr int kStartFailed = 0;
    static constexpr int kStartRefusedRunning = 1;   // the thread still runs; nothing changed
    static constexpr int kStarted = 2;

    GenThread() = default;
    GenThread(const GenThread&) = delete;
    GenThread& operator=(const GenThread&) = delete;
    // Asks a running body to stop, waits for it (logging once after 2000 ms), then sleeps 200 ms.
    // A subclass whose body uses its own members must call StopAndWait() in its own destructor.
    virtual ~GenThread();

    // Starts the body on a new thread with the stop flag cleared, unless one still runs.
    int Start();
    // Sets the stop flag and waits up to ms for the body to end. force is accepted for the callers
    // that ask for it, but a thread is never killed: one that overruns keeps running, is logged,
    // and is waited for by StopAndWait or the destructor. Always true.
    bool Terminate(bool force, int ms);
    // Sets the stop flag and waits without limit for the body to end (bodies are bounded).
    void StopAndWait();
    bool IsRunning() const { return running_.load(); }
    // Scheduling priority of the running thread; false when refused (usual without privileges).
    bool SetPriority(int priority);
    // True on the thread that runs the body.
    bool IsCurrentThread() const;

protected:
    virtual void Execute() = 0;
    bool StopRequested() const { return stop_.load(); }
    void RequestStop() { stop_.store(true); }
    // Sleeps up to ms, returning early (true) when a stop is requested.
    bool SleepUnlessStopped(int ms);

private:
    void threadProc();
    bool waitEnded(int ms);

    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace satio
