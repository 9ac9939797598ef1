/*
 * Checks the wait helpers: which TERVIO_TIME_SCALE texts parseTimeScale takes as a factor, how
 * scaleMs rounds and where it stops, and the two ways waitFor can end. The waitFor cases give
 * their own limit and poll, and the limit is still scaled by this run's factor.
 */
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace std::chrono_literals;

struct ScaleCase {
    const char* text;   // null: the variable is not set
    double factor;
};

class TimeScaleText : public testing::TestWithParam<ScaleCase> {};

// On a failure the case prints its text, or "(unset)" for the null case, because a null char*
// cannot be streamed.
TEST_P(TimeScaleText, NamesAFactorAboveZeroOrOne) {
    EXPECT_DOUBLE_EQ(testwait::parseTimeScale(GetParam().text), GetParam().factor)
        << (GetParam().text ? GetParam().text : "(unset)");
}

// Zero, a negative number, trailing letters, infinity and NaN all fall back to 1, as
// parseTimeScale turns each of them away.
INSTANTIATE_TEST_SUITE_P(Texts, TimeScaleText,
                         testing::Values(ScaleCase{nullptr, 1}, ScaleCase{"", 1}, ScaleCase{"3", 3},
                                         ScaleCase{"2.5", 2.5}, ScaleCase{"0.5", 0.5}, ScaleCase{"0", 1},
                                         ScaleCase{"-2", 1}, ScaleCase{"fast", 1}, ScaleCase{"2x", 1},
                                         ScaleCase{"inf", 1}, ScaleCase{"nan", 1}));

TEST(TimeScale, MultipliesLimitsAndStopsAtQtsLargestWait) {
    EXPECT_EQ(testwait::scaleMs(5000, 1), 5000);
    EXPECT_EQ(testwait::scaleMs(5000, 2.5), 12500);
    // 3 × 0.5 = 1.5, and std::round takes halves away from zero, giving 2.
    EXPECT_EQ(testwait::scaleMs(3, 0.5), 2);   // rounded
    EXPECT_EQ(testwait::scaleMs(0, 4), 0);
    // 2'000'000'000 × 4 = 8'000'000'000 is past INT_MAX, so the limit is capped there.
    EXPECT_EQ(testwait::scaleMs(2'000'000'000, 4), INT_MAX);
}

TEST(WaitFor, TrueOnceTheConditionHolds) {
    int polls = 0;
    // The condition first holds on its third call, so waitFor must return at once and never call
    // it a fourth time; the 60-second limit is never reached.
    EXPECT_TRUE(testwait::waitFor([&] { return ++polls == 3; }, 60s, 1ms));
    EXPECT_EQ(polls, 3) << "polled on after the condition held";
}

TEST(WaitFor, FalseWhenTheLimitPassesAndTheConditionWasPolledMeanwhile) {
    int polls = 0;
    // A counter that only grows never goes below zero, so the condition never holds; with a 1 ms
    // poll over a 30 ms (scaled) limit, it is called more than once before false comes back.
    EXPECT_FALSE(testwait::waitFor([&] { return ++polls < 0; }, 30ms, 1ms));
    EXPECT_GT(polls, 1);
}

}  // namespace
