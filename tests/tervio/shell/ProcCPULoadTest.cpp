/*
 * Checks how the load balancer retunes a timer period from tick lag and the process's share of
 * processor time. A fake clock and fake process times, both held by the fixture, drive each case.
 * Sample adjusts the period passed to it and returns true when it changed it. Its settings come
 * from a temporary settings file.
 */
#include "ProcCPULoad.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The callback reads this object's fields on every call, so tests can change kernel, user and ok
// after handing it over; the object must outlive the balancer.
struct FakeTimes {
    uint64_t kernel = 0, user = 0;
    bool ok = true;
    TProcessTimesFn fn() {
        return [this](uint64_t& k, uint64_t& u) {
            k = kernel;
            u = user;
            return ok;
        };
    }
};

class ProcCPULoadTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string ini = dir.file("Trendal.ini");
    platform::FakeClock clock{100'000};
    FakeTimes times;
};

TEST_F(ProcCPULoadTest, ParametersComeFromTheSettingsFileWithDefaultsWrittenBack) {
    dir.write("Trendal.ini", "[LoadBalancer]\r\nTargetCPULoad=0,5\r\n");
    TProcCPULoad lb(2000, ini, clock, times.fn(), 1);
    EXPECT_DOUBLE_EQ(lb.TargetCPULoad, 0.5);
    EXPECT_DOUBLE_EQ(lb.TimingMaxDelta, 0.15);
    EXPECT_DOUBLE_EQ(lb.TimerLagTarget, 1.3);
    EXPECT_NE(TempFolder::read(ini).find("DeadZone=0.05"), std::string::npos);
}

TEST_F(ProcCPULoadTest, OnTimeTicksAndLowLoadShortenThePeriodByAtMostTheMaxDelta) {
    // Ticks on time (lag 1.0 against 1.3) and load 0.1 against 0.75: the load error wins and is
    // clamped to -0.15, so 300 ms becomes 255 ms.
    TProcCPULoad lb(2000, ini, clock, times.fn(), 1);
    int32_t period = 300;
    bool changed = false;
    for (int i = 0; i < 10 && !changed; ++i) {
        clock.advance(300);
        // Process times count 100 ns units: 300 ms is 3,000,000 units, and a tenth of that is 10 %
        // of one processor.
        times.user += 300 * 10'000 / 10;  // 10 % of one processor
        // Six samples, at 300 to 1800 ms, fall short of 2000 ms; the seventh, at 2100 ms, is the
        // first that counts.
        if (i < 6) {
            EXPECT_FALSE(lb.Sample(period)) << "no sample before 2000 ms";
        } else {
            changed = lb.Sample(period);
        }
    }
    EXPECT_TRUE(changed);
    EXPECT_NEAR(lb.LastLoad(), 0.1f, 1e-4);
    EXPECT_EQ(period, 255);
}

TEST_F(ProcCPULoadTest, LateTicksLengthenThePeriodWithinTheLimits) {
    TProcCPULoad lb(2000, ini, clock, times.fn(), 1);
    int32_t period = 480;
    for (int i = 0; i < 2; ++i) {
        // Only the second call reaches the 2000 ms interval. 1000 ms against a period of 480 gives
        // the lag of 2.08, and the expected 500 stays below the 552 that a full 0.15 step from 480
        // would reach.
        clock.advance(1000);  // ticks come twice as late as the period: lag 2.08
        times.user += 1000 * 10'000 * 3 / 4;
        lb.Sample(period);
    }
    EXPECT_EQ(period, 500);
}

TEST_F(ProcCPULoadTest, PeriodNeverDropsBelowTenAndDeadZoneLeavesIt) {
    TProcCPULoad lb(2000, ini, clock, times.fn(), 1);
    int32_t period = 11;
    for (int i = 0; i < 200; ++i) {
        clock.advance(11);
        lb.Sample(period);
        if (period != 11) break;
    }
    EXPECT_EQ(period, 10);

    TProcCPULoad steady(2000, ini, clock, times.fn(), 1);
    int32_t p = 100;
    bool changed = false;
    for (int i = 0; i < 40; ++i) {
        clock.advance(130);  // lag exactly on target
        times.user += 130 * 10'000 * 3 / 4;  // load exactly on target
        changed = changed || steady.Sample(p);
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(p, 100);
}

TEST_F(ProcCPULoadTest, FailedProcessTimesSkipTheSample) {
    TProcCPULoad lb(2000, ini, clock, times.fn(), 1);
    times.ok = false;
    int32_t period = 300;
    clock.advance(2500);
    EXPECT_FALSE(lb.Sample(period));
    EXPECT_EQ(period, 300);
}

TEST(ProcCPULoadReal, OwnProcessTimesAreReadable) {
    uint64_t k = 0, u = 0;
    EXPECT_TRUE(ReadOwnProcessTimes(k, u));
}

}  // namespace
