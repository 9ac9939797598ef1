/*
 * Checks ProgressModel, which turns reports of caption, position and total into bar state. As the
 * tests show, a report of (0, 0) restarts a bar of 100 in steps of 1 and hides the label. A report
 * of (0, total) begins a count and shows the label. Any other report sets the caption and
 * position, while Configure and StepIt drive the bar directly.
 */
#include <gtest/gtest.h>

#include "ProgressModel.h"

using vexacfg::ProgressModel;

// 150 steps of 1 on a maximum of 100 wrap round to 50 instead of stopping at the top.
TEST(ProgressModel, RestartThenStepsGoRoundTheBar) {
    ProgressModel m;
    m.Update("Erasing", 0, 0);
    EXPECT_EQ(m.State().caption, "Erasing");
    EXPECT_EQ(m.State().maximum, 100);
    EXPECT_EQ(m.State().step, 1);
    for (int i = 0; i < 150; ++i) m.Update("Erasing " + std::to_string(i), 1, 0);
    EXPECT_EQ(m.State().position, 50);
    EXPECT_EQ(m.State().caption, "Erasing 149") << "every report sets the caption";
    EXPECT_FALSE(m.State().labelVisible);
}

// The step is total / 100 in integers, so 5000 gives 50 and 50 gives 0. Without a begin, maximum
// and step stay at the restart's 100 and 1, and the label text is set but hidden.
TEST(ProgressModel, ReportKindsTable) {
    struct Row {
        const char* what;
        bool beginFirst;
        int total;
        int position;
        int step;
        int maximum;
        int shown;
        bool labelVisible;
        const char* label;
    };
    const Row rows[] = {
        {"counting after begin", true, 5000, 1234, 50, 5000, 1234, true, "1234 / 5000"},
        {"a total of 50 steps by 0", true, 50, 7, 0, 50, 7, true, "7 / 50"},
        {"a count without begin keeps the label hidden", false, 80, 40, 1, 100, 40, false, "40 / 80"},
    };
    for (const Row& r : rows) {
        ProgressModel m;
        m.Update("restart", 0, 0);
        if (r.beginFirst) {
            m.Update("begin", 0, r.total);
            EXPECT_EQ(m.State().position, 0) << r.what;
        }
        m.Update("count", r.position, r.total);
        EXPECT_EQ(m.State().caption, "count") << r.what;
        EXPECT_EQ(m.State().step, r.step) << r.what;
        EXPECT_EQ(m.State().maximum, r.maximum) << r.what;
        EXPECT_EQ(m.State().position, r.shown) << r.what;
        EXPECT_EQ(m.State().labelVisible, r.labelVisible) << r.what;
        EXPECT_EQ(m.State().label, r.label) << r.what;
    }
}

// Unlike Update's wrap, StepIt stops at the configured maximum: nine steps end at 7.
TEST(ProgressModel, ARestartHidesTheLabelAgainAndSevenStepsStopAtTheTop) {
    ProgressModel m;
    m.Update("begin", 0, 300);
    EXPECT_TRUE(m.State().labelVisible);
    m.Update("restart", 0, 0);
    EXPECT_FALSE(m.State().labelVisible);
    m.Configure("Applying base station coordinates", 7, 1);
    for (int i = 0; i < 9; ++i) m.StepIt();
    EXPECT_EQ(m.State().position, 7);
    EXPECT_EQ(m.State().caption, "Applying base station coordinates");
}
