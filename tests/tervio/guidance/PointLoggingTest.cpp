// The rules of point logging: the log-button descriptor, the design file's code, the painter
// tiles, the automatic exports' schedule and names, the activity report and the code entry.
#include "PointLogging.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Only buttons read as visible count: "Visible=1" with a trailing space is still visible, while
// "yes" is not. A code is read from its leading digits, so "12abc" gives 12, and a button without
// a Code line gets 0.
TEST(LogButtonDescriptor, VisibleButtonsCountAndCarryTheirCodes) {
    TempFolder dir;
    const std::string path = dir.write("site.desc",
                                       "[Button1]\r\nVisible=0\r\nName=Kerb\r\nCode=3\r\n"
                                       "[Button2]\r\nVisible=1\r\nName=Pipe\r\nCode=7\r\n"
                                       "[Button3]\r\nVisible=yes\r\nName=Other\r\n"
                                       "[Button4]\r\nVisible=1 \r\nName=Well\r\nCode=12abc\r\n");
    const TLogButtonDescriptor d = ReadLogButtonDescriptor(path);
    EXPECT_EQ(d.Count, 2);
    struct Want {
        bool visible;
        std::string name;
        int32_t code;
    };
    const Want want[] = {{false, "Kerb", 3}, {true, "Pipe", 7}, {false, "Other", 0}, {true, "Well", 12}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.Buttons[i].Visible, want[i].visible) << i;
        EXPECT_EQ(d.Buttons[i].Name, want[i].name) << i;
        EXPECT_EQ(d.Buttons[i].Code, want[i].code) << i;
    }
    // A descriptor file that does not exist gives an empty descriptor with a count of 0, not a
    // failure.
    EXPECT_EQ(ReadLogButtonDescriptor(dir.file("none.desc")).Count, 0);
}

TEST(FileCode, TheTextBetweenHashAndTheFirstDot) {
    // The code runs from the '#' to the first dot anywhere in the path. A dot before the '#', as
    // in "Site.2", or no dot after it gives an empty code, and a path without '#' gives none.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/Road/Site/ditch#25.dxf", "25"},
        {"/Road/Site.2/ditch#25.dxf", ""},   // a dot in the folder comes first
        {"/Road/Site/ditch.dxf", std::nullopt},
        {"/Road/Site/ditch#.dxf", ""},
        {"/Road/Site/ditch#7", ""},
    };
    for (const auto& [path, code] : cases) EXPECT_EQ(FileCodeFromPath(path), code) << path;
}

TEST(TerrainTile, CodeByHeightDifference) {
    struct Case {
        double dz;
        bool green;
        std::optional<std::string> code;
    };
    const double t = 0.02;
    // With tolerance 0.02, a dZ within ±0.02 is 10001, 0.03 to 0.119 above is 10002 and 0.06 below
    // is 10003, while ±0.13 gives no tile. In green mode only dZ within tolerance gives a tile.
    const Case cases[] = {
        {0.0, false, "10001"},  {0.02, false, "10001"}, {-0.02, false, "10001"}, {0.03, false, "10002"},
        {0.06, false, "10002"}, {-0.06, false, "10003"}, {0.119, false, "10002"}, {0.13, false, std::nullopt},
        {-0.13, false, std::nullopt}, {0.01, true, "10001"}, {0.03, true, std::nullopt}, {-0.03, true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TerrainTileCode(c.dz, t, c.green), c.code) << c.dz << ' ' << c.green;
    // Cells snap to the nearest half metre: 12.26 gives 12.5, 12.1 gives 12.0 and -0.74 gives
    // -0.5.
    const std::pair<double, double> cells[] = {{12.26, 12.5}, {12.1, 12.0}, {-1.8, -2.0}, {-0.74, -0.5}};
    for (const auto& [v, cell] : cells) EXPECT_DOUBLE_EQ(TerrainCell(v), cell) << v;
}

TEST(AutomaticExport, StepsDueTimesAndNames) {
    const int32_t steps[] = {10, 50, 100, 500};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(AutoExportStep(i), steps[i]);
    struct Due {
        double days;
        int32_t index;
        bool due;
    };
    // Each schedule index waits longer: index 0 is due just past an hour (0.0417 days but not
    // 0.0416), and indices 1, 2 and 3 are due only after 1, 7 and 30 days, not on those exact
    // values.
    const Due dues[] = {{0.0416, 0, false}, {0.0417, 0, true}, {1.0, 1, false}, {1.01, 1, true},
                        {7.0, 2, false},    {7.5, 2, true},    {30.0, 3, false}, {31, 3, true}};
    for (const Due& d : dues) EXPECT_EQ(AutoExportTimeDue(d.days, d.index), d.due) << d.days << ' ' << d.index;

    TLocalDate today;
    today.Year = 2026;
    today.Month = 3;
    today.Day = 7;
    // Points are named after the range first+1 to last and the date as day.month.year, while
    // terrain and time names lead with year.month.day. Neither pads with zeros. With the flag set,
    // the range starts at 1.
    const TAutoExportNames inc = AutoExportNames("M1", 20, 30, false, today, ".kof");
    EXPECT_EQ(inc.Points, "M1_21-30_7.3.2026.kof");
    EXPECT_EQ(inc.Terrain, "2026.3.7_M1_Terrain.kof");
    EXPECT_EQ(inc.Time, "2026.3.7_M1_Time.kof");
    EXPECT_EQ(AutoExportNames("M1", 20, 30, true, today, ".kof").Points, "M1_1-30_7.3.2026.kof");
}

TEST(LocalDate, DayCountAndLogTextOfTheLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto t = std::chrono::system_clock::from_time_t(1700000000);   // 2023-11-14 22:13:20 UTC
    const TLocalDate d = LocalDateOf(t);
    EXPECT_EQ(d.Year, 2023);
    EXPECT_EQ(d.Month, 11);
    EXPECT_EQ(d.Day, 14);
    // 1700000000 / 86400 is about 19675.926, plus 25569 gives a day count of about 45244.926.
    EXPECT_NEAR(d.DayCount, 1700000000 / 86400.0 + 25569.0, 1e-9);
    EXPECT_EQ(LogDateTimeOf(t), "2023-11-14 22:13:20");
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(Activity, TruthTable) {
    const TActivityInput last{60.0, 18.0, 90, 1};
    struct Case {
        TActivityInput now;
        bool gps, any, bucket;
    };
    // GPS activity needs quality 1 and a move of about 1e-5 degrees, since 1.7e-6 is too small. A
    // bucket change of 3.5 counts and 3.0 does not. Any is set by either.
    const Case cases[] = {
        {{60.0, 18.0, 90, 1}, false, false, false},
        {{60.0 + 1.7e-6, 18.0, 90, 1}, false, false, false},
        {{60.00001, 18.0, 90, 1}, true, true, false},
        {{60.00001, 18.0, 90, 4}, false, false, false},   // moved without RTK fix
        {{60.0, 18.0, 93.5, 1}, false, true, true},
        {{60.0, 18.0, 93.0, 1}, false, false, false},
        {{60.0, 18.00001, 80, 1}, true, true, true},
    };
    for (const Case& c : cases) {
        const TActivity a = ComputeActivity(c.now, last);
        EXPECT_EQ(a.Gps, c.gps) << c.now.Latitude << ' ' << c.now.BucketAngle;
        EXPECT_EQ(a.Any, c.any) << c.now.Latitude << ' ' << c.now.BucketAngle;
        EXPECT_EQ(a.Bucket, c.bucket) << c.now.Latitude << ' ' << c.now.BucketAngle;
    }
}

TEST(CodeEntry, CappedAndTruncated) {
    // 12.9 gives 12 and -3.7 gives -3, while 99998.999 gives 99999, and anything above 99999 is
    // capped to it.
    const std::pair<double, int32_t> cases[] = {{12.9, 12}, {-3.7, -3}, {99999, 99999}, {123456, 99999}, {0, 0}, {99998.999, 99999}};
    for (const auto& [in, out] : cases) EXPECT_EQ(CodeEntryValue(in), out) << in;
}

}  // namespace
