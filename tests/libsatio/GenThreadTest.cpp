/*
 * Tests GenThread's start, stop and priority rules through Body, whose Execute counts its runs,
 * notes whether the stop flag was clear on entry, then spins until released or, when honourStop is
 * set, until a stop is requested. The tests drive it only through Start, Terminate, IsRunning and
 * SetPriority, and poll with waitFor because the body runs on its own thread.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "GenThread.h"
#include "WaitFor.h"

using satio::GenThread;
using testwait::waitFor;

namespace {

class Body final : public GenThread {
public:
    ~Body() override {
        // Release first so that a body told to ignore the stop flag still ends and StopAndWait can
        // return.
        release = true;
        StopAndWait();
    }
    std::atomic<bool> honourStop{true};
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::atomic<bool> sawStopCleared{false};

protected:
    void Execute() override {
        ++runs;
        // Read at the start of each run, so the second Start in the first test shows that the stop
        // request from Terminate was cleared.
        sawStopCleared = !StopRequested();
        while (!release && !(honourStop && StopRequested())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

}  // namespace

TEST(GenThread, StartRefusedWhileRunningAndAgainAfterEnd) {
    Body t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.Start(), GenThread::kStarted);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.Start(), GenThread::kStartRefusedRunning);
    EXPECT_TRUE(t.Terminate(false, 5000));
    ASSERT_TRUE(waitFor([&] { return !t.IsRunning(); }));
    EXPECT_EQ(t.runs, 1);
    EXPECT_EQ(t.Start(), GenThread::kStarted);   // the body runs again, with the stop flag cleared
    ASSERT_TRUE(waitFor([&] { return t.runs == 2; }));
    EXPECT_TRUE(t.sawStopCleared);
}

TEST(GenThread, TerminateNeverKillsABodyThatIgnoresTheFlag) {
    Body t;
    t.honourStop = false;
    t.Start();
    EXPECT_TRUE(t.Terminate(true, 100));
    EXPECT_TRUE(t.IsRunning());   // still running: waited for later, never killed
    t.release = true;
    ASSERT_TRUE(waitFor([&] { return !t.IsRunning(); }));
}

TEST(GenThread, NeverStartedObjectIsNotRunning) {
    Body t;
    EXPECT_FALSE(t.IsRunning());
    // A thread that never started has no priority to set, so this fails.
    EXPECT_FALSE(t.SetPriority(1));
}
