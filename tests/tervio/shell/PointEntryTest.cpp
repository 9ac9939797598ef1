// The coordinate entry form's numbers: offsets from the tool by heading, the receiver point with
// its antenna height, and the point-log tab's caption.
#include "PointEntry.h"

#include <gtest/gtest.h>

namespace {

struct OffsetCase {
    double headingGon;
    double x, y;   // expected, from the tool at (1000, 2000) with A = 3, B = 1
};

TEST(PointEntry, OffsetsTurnWithTheMachineHeading) {
    const OffsetCase cases[] = {
        {0, 1003, 2001},     // +A along X, +B along Y
        {100, 999, 2003},
        {200, 997, 1999},
        {300, 1001, 1997},
        {400, 1003, 2001},
    };
    for (const OffsetCase& c : cases) {
        const TEnteredPoint p = OffsetFromTool(1000, 2000, 50, c.headingGon, 3, 1, 0.4, 0.1);
        EXPECT_NEAR(p.X, c.x, 1e-9) << c.headingGon;
        EXPECT_NEAR(p.Y, c.y, 1e-9) << c.headingGon;
        EXPECT_NEAR(p.Z, 49.5, 1e-9) << "dZ below the tool, model offset taken off";
    }
}

TEST(PointEntry, ReceiverPointTakesOffTheAntennaHeight) {
    const TEnteredPoint p = FromReceiver(6712345.5, 412345.25, 82.0, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(p.X, 6712345.5);
    EXPECT_DOUBLE_EQ(p.Y, 412345.25);
    EXPECT_DOUBLE_EQ(p.Z, 80.0);
    EXPECT_DOUBLE_EQ(FromReceiver(0, 0, 82.0, 2.0, -0.5).Z, 80.5);
}

TEST(PointEntry, LogTabShowsTheHeightWhileOneIsEntered) {
    EXPECT_EQ(PointLogTabText(0), "Log");
    EXPECT_EQ(PointLogTabText(1.25), "Log ( Z-1.25 m)");
    EXPECT_EQ(PointLogTabText(-80), "Log ( Z--80 m)");
}

}  // namespace
