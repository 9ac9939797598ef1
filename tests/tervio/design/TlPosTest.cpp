/*
 * Exercises TListPos, a cursor-based list of alignment samples holding station, plan position,
 * height, direction and crossfalls. The tests cover walking and editing at the cursor, deriving
 * directions from consecutive positions, and FindNearest, which projects a plan point onto the
 * line to give station, offset and a design height. Most tests build lists with the Sample or
 * NorthLine helpers. Cursor position after each call is part of what several tests check.
 */
#include "TlPos.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Sets only station, plan position, height and direction; crossfalls and any other fields keep
// TPosRecord's defaults.
TPosRecord Sample(double station, double x, double y, double height = 0, double direction = 0) {
    TPosRecord r;
    r.Station = station;
    r.X = x;
    r.Y = y;
    r.Height = height;
    r.Direction = direction;
    return r;
}

// Collects stations head to tail through the list's own cursor, so it moves the cursor; callers
// reposition with First or Last before editing again.
std::vector<double> Stations(TListPos& list) {
    std::vector<double> out;
    TPosRecord r;
    for (bool ok = list.First(); ok; ok = list.Next()) {
        list.Get(r);
        out.push_back(r.Station);
    }
    return out;
}

TEST(TListPos, CursorWalkAndEditing) {
    TListPos list;
    TPosRecord r = Sample(7, 1, 2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.First());
    EXPECT_FALSE(list.Last());
    EXPECT_FALSE(list.Next());
    // On an empty list every cursor call fails, and Get also clears its target: r held station 7
    // at X 1 and comes back zeroed.
    EXPECT_FALSE(list.Get(r));
    EXPECT_EQ(r.Station, 0) << "no cursor gives an all-zero sample";
    EXPECT_EQ(r.X, 0);

    list.Append(Sample(1, 0, 0));
    list.Append(Sample(2, 0, 0));
    ASSERT_TRUE(list.First());
    list.Prepend(Sample(0, 0, 0));   // the cursor stays on its sample
    ASSERT_TRUE(list.Get(r));
    EXPECT_EQ(r.Station, 1);
    // Prev from station 1 reaches the prepended 0, which is now the head.
    EXPECT_TRUE(list.Prev());
    EXPECT_FALSE(list.Prev()) << "on the head";
    ASSERT_TRUE(list.Last());
    EXPECT_FALSE(list.Next()) << "on the tail";
    EXPECT_EQ(Stations(list), (std::vector<double>{0, 1, 2}));

    ASSERT_TRUE(list.First());
    ASSERT_TRUE(list.Next());
    // The cursor is on station 1; Overwrite replaces it in place with 1.5, which DeleteCurrent
    // then removes, so 1.5 never shows in the final walk.
    EXPECT_TRUE(list.Overwrite(Sample(1.5, 3, 4)));
    list.DeleteCurrent();   // middle
    // Deleting leaves no cursor rather than moving to a neighbour, so the next Overwrite and
    // DeleteCurrent do nothing.
    EXPECT_FALSE(list.HasCursor());
    EXPECT_FALSE(list.Overwrite(Sample(9, 9, 9)));
    list.DeleteCurrent();   // no cursor: nothing removed
    EXPECT_EQ(Stations(list), (std::vector<double>{0, 2}));
    // From {0, 2}: remove the tail 2, then the single remaining 0, which empties the list.
    list.Last();
    list.DeleteCurrent();   // tail
    list.First();
    list.DeleteCurrent();   // the last one
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Count(), 0);
}

// Each sample gets the bearing in gon towards the next sample, the last repeats the one before it,
// and due north is given as 400, not 0. For example, (0,0) to (1,0) is +X, north, so 400; (1,0) to
// (1,1) is +Y, east, so 100.
TEST(TListPos, ComputeDirectionsGivesBearingsInZeroToFourHundred) {
    // Scene of the design model: X north, Y east, directions from X towards Y.
    TListPos list;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})
        list.Append(Sample(0, x, y));
    list.ComputeDirections();
    std::vector<double> got;
    TPosRecord r;
    // The comma expression calls Get first, then pushes the Direction it filled.
    for (bool ok = list.First(); ok; ok = list.Next()) got.push_back((list.Get(r), r.Direction));
    const std::vector<double> want{400, 100, 200, 300, 300};   // north, east, south, west, repeated
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;

    TListPos one;
    one.Append(Sample(0, 5, 5, 0, 123));
    // With one sample there is no next position, so the stored 123 becomes 0.
    one.ComputeDirections();
    one.First();
    one.Get(r);
    EXPECT_EQ(r.Direction, 0);
}

// A straight line northwards: stations 100..120 at X 0..20, heights rising 1 m then 2 m per 10 m,
// crossfall 2 % left and -3 % right.
TListPos NorthLine() {
    // Grades between samples: 100 to 110 rises 1 m over 10 m (0.1), and 110 to 120 rises 2 m
    // (0.2). Direction 400 gon is north, so +Y lies right of the line.
    TListPos list;
    for (auto [s, x, h] : std::vector<std::array<double, 3>>{{100, 0, 10}, {110, 10, 11}, {120, 20, 13}}) {
        TPosRecord r = Sample(s, x, 0, h, 400);
        r.CrossfallLeft = 2;
        r.CrossfallRight = -3;
        list.Append(r);
    }
    return list;
}

// In the first row, (15, 2) is equally far from 110 and 120, and 110 is kept. That gives station
// 115, offset +2 (right) and line height 11 + 5 × 0.2 = 12. The right crossfall of −3 % then
// lowers the height by 2 × 0.03. Off the line the offset's sign, not the side argument, picks the
// crossfall.
TEST(TListPos, FindNearestGivesStationOffsetAndDesignHeight) {
    struct Row {
        const char* what;
        double x, y;
        int32_t side;
        double station, offset, lineHeight, crossfall, height;
    };
    const Row rows[] = {
        // Equally near to samples 110 and 120: the earlier one is used; grade towards 120.
        {"right, tie to the earlier", 15, 2, kLineSideRight, 115, 2, 12, -3, 12 - 0.06},
        {"left", 12, -1.5, kLineSideRight, 112, -1.5, 11.4, 2, 11.4 + 0.03},
        {"before the head: own direction, no grade", -4, 1, kLineSideRight, 96, 1, 10, -3, 10 - 0.03},
        {"beyond the tail: no grade", 25, 0, kLineSideRight, 125, 0, 13, -3, 13},
        {"within 5 mm of a sample", 10.003, 0, kLineSideRight, 110, 0.003, 11, -3, 11 - 0.00009},
        {"on the line, right chosen", 10, 0, kLineSideRight, 110, 0, 11, -3, 11},
        {"on the line, left chosen", 10, 0, kLineSideLeft, 110, 0, 11, 2, 11},
        {"on the line within 1 mm, left chosen", 14, 0.0004, kLineSideLeft, 114, 0.0004, 11.8, 2, 11.8 - 0.000008},
    };
    // The side argument matters only on the line or within 1 mm of it. At 0.4 mm right with left
    // chosen, the expected height falls by 0.0004 × 2 % = 0.000008. A point within 5 mm of a
    // sample keeps that sample's station and reports the 3 mm as offset.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TListPos list = NorthLine();
        TNearestSample got;
        ASSERT_TRUE(list.FindNearest(row.x, row.y, got, row.side));
        EXPECT_NEAR(got.Sample.Station, row.station, 1e-9);
        EXPECT_NEAR(got.Offset, row.offset, 1e-9);
        EXPECT_NEAR(got.LineHeight, row.lineHeight, 1e-9);
        EXPECT_EQ(got.Crossfall, row.crossfall);
        EXPECT_NEAR(got.Sample.Height, row.height, 1e-9);
        EXPECT_EQ(list.CursorIndex(), list.Count() - 1) << "the scan leaves the cursor on the tail";
    }
}

// Apart from the computed station and height, the returned Sample copies the nearest sample, here
// (20, 0) for the point (19, 1).
TEST(TListPos, FindNearestKeepsSampleFieldsOfTheNearest) {
    TListPos list = NorthLine();
    TNearestSample got;
    ASSERT_TRUE(list.FindNearest(19, 1, got));
    EXPECT_EQ(got.Sample.X, 20);
    EXPECT_EQ(got.Sample.Y, 0);
    EXPECT_EQ(got.Sample.Direction, 400);
    EXPECT_EQ(got.Sample.CrossfallLeft, 2);
}

TEST(TListPos, FindNearestWrapsDirectionsAtFourHundred) {
    // A lone sample heading 399 gon; the point lies 10 m away at a bearing of 1 gon, so 2 gon
    // to the right of the line.
    TListPos list;
    list.Append(Sample(50, 0, 0, 0, 399));
    // One gon in radians: a circle is 400 gon, so π / 200 per gon.
    const double rad = M_PI / 200;
    TNearestSample got;
    // The difference 1 − 399 wraps to +2 gon, not −398, so the along part is 10 cos and the offset
    // 10 sin of 2 gon.
    ASSERT_TRUE(list.FindNearest(10 * std::cos(rad), 10 * std::sin(rad), got));
    EXPECT_NEAR(got.Offset, 10 * std::sin(2 * rad), 1e-9);
    EXPECT_NEAR(got.Sample.Station, 50 + 10 * std::cos(2 * rad), 1e-9);
}

// No grade is used when the next station is equal or within 1 cm, so the nearest sample's own
// height comes back. At x 1.4 the nearest sample is at X 1 (height 9), and a grade to 10.005 would
// be (7 − 9) / 0.005 = −400 per m.
TEST(TListPos, EqualStationsGiveNoGradeAndNoDivisionByZero) {
    TListPos list;
    list.Append(Sample(10, 0, 0, 5, 400));
    list.Append(Sample(10, 1, 0, 9, 400));      // same station: a grade would be 4 / 0
    list.Append(Sample(10.005, 2, 0, 7, 400));  // within 1 cm
    for (double x : {0.4, 1.4, 0.6}) {
        SCOPED_TRACE(x);
        TNearestSample got;
        ASSERT_TRUE(list.FindNearest(x, 0, got));
        EXPECT_TRUE(std::isfinite(got.LineHeight));
        EXPECT_EQ(got.LineHeight, x < 0.5 ? 5 : (x < 1.5 ? 9 : 7));
    }
}

// When nothing is found, only the two crossfalls are cleared; station and offset keep the caller's
// values, so callers must check the return.
TEST(TListPos, EmptyListReportsNothingFoundAndZeroesOnlyTheCrossfalls) {
    TListPos list;
    TNearestSample got;
    got.Sample.Station = 42;
    got.Sample.CrossfallLeft = 1;
    got.Sample.CrossfallRight = 1;
    got.Offset = 3;
    EXPECT_FALSE(list.FindNearest(1, 1, got));
    EXPECT_EQ(got.Sample.CrossfallLeft, 0);
    EXPECT_EQ(got.Sample.CrossfallRight, 0);
    EXPECT_EQ(got.Sample.Station, 42);
    EXPECT_EQ(got.Offset, 3);
}

}  // namespace
