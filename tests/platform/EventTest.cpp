/*
 * Tests the platform's waitable events, the fake and steady clocks, and the named process lock.
 */
#include "Clock.h"
#include "Event.h"
#include "ProcessLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Event, AutoResetIsConsumedByOneWaitManualStaysSet) {
    // As the waits show, the first argument makes an event manual-reset and the second makes it
    // start set.
    platform::Event autoEv(false, true), manual(true, true);
    EXPECT_TRUE(autoEv.wait(0));
    EXPECT_FALSE(autoEv.wait(0));
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    manual.reset();
    EXPECT_FALSE(manual.wait(10));
}

TEST(Event, WaitAnyWakesOnASetFromAnotherThreadAndTimesOut) {
    platform::Event a, b;
    platform::Event* both[] = {&a, &b};
    // -1 means the wait timed out; otherwise the index of the event that woke it.
    EXPECT_EQ(platform::waitAny(both, 20), -1);
    std::thread t([&] { b.set(); });
    EXPECT_EQ(platform::waitAny(both, 5000), 1);
    t.join();
    EXPECT_FALSE(b.isSet()) << "auto-reset event consumed by the wait";
    a.set();
    b.set();
    EXPECT_EQ(platform::waitAny(both, 0), 0) << "lowest index first";
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
    platform::FakeClock c(100);
    EXPECT_EQ(c.nowMs(), 100);
    c.advance(250);
    EXPECT_EQ(c.nowMs(), 350);
    const auto a = platform::steadyClock().nowMs();
    EXPECT_GE(platform::steadyClock().nowMs(), a);
}

TEST(ProcessLock, SecondHolderIsRefusedUntilReleased) {
    // Two objects with the same name in one process: holding depends on the object, not on the
    // process.
    platform::ProcessLock first("tervio-test-lock"), second("tervio-test-lock");
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

}  // namespace
