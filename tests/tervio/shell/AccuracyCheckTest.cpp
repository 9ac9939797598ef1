// The accuracy check: the rating bands, the log line and file in a fresh shared folder, and the
// reminder by whole days since the log last changed.
#include "AccuracyCheck.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// Each row passes the three fields as the record stores them, prefix and all, so parsing "dL 0.05"
// is tested together with the rating.
struct RatingCase {
    const char *dL, *dS, *dZ;
    TAccuracyRating expected;
};

TEST(AccuracyCheck, RatingBandsLastMatchWinsAndGapsClearTheRating) {
    using R = TAccuracyRating;
    const RatingCase cases[] = {
        {"dL 0.05", "dS -0.02", "dZ 0.01", R::Average},
        {"dL 0.01", "dS -0.02", "dZ 0.03", R::Excellent},
        {"dL 0.00", "dS 0.00", "dZ 0.00", R::Excellent},
        {"dL 0.11", "dS 0.00", "dZ 0.00", R::Poor},
        {"dL 0.00", "dS 0.00", "dZ -0.25", R::Poor},
        {"dL 0.08", "dS 0.00", "dZ 0.00", R::None},   // between the bands
        {"dL 0.10", "dS 0.00", "dZ 0.00", R::None},
        {"dL 0.06", "dS 0.06", "dZ -0.06", R::Average},
        {"dL abc", "dS 0.00", "dZ 0.00", R::None},    // not a number
        {"dL", "dS 0.00", "dZ 0.00", R::None},
        {"dL 12.34", "dS 0.00", "dZ 0.00", R::Poor},
    };
    for (const RatingCase& c : cases)
        EXPECT_EQ(RateAccuracy(c.dL, c.dS, c.dZ), c.expected) << c.dL << " " << c.dS << " " << c.dZ;
}

// Two appends go to an empty shared folder. The first creates logs/accuracy.log with the header
// and the second adds only its line. Prefixes such as " X:" and "dL " are dropped from the fields,
// and every line ends in CRLF.
TEST(AccuracyCheck, AFreshSharedFolderGetsLogsTheHeaderAndTheLine) {
    TempFolder shared;
    TAccuracyRecord r;
    r.MachineId = "EX12";
    r.PointX = " X:6712345.67";
    r.PointY = " Y:412345.89";
    r.PointZ = " Z:80.12";
    r.DL = "dL 0.01";
    r.DS = "dS -0.02";
    r.DZ = "dZ 0.03";
    r.DirectionDeg = 123.5;
    r.ProjectName = "/data/projects/Bench/";
    r.Satellites = 17;
    r.Pdop = 1.8;
    r.Date = "2026-12-13";
    r.Time = "08:01:02";
    std::string error;
    ASSERT_TRUE(AppendAccuracyRecord(shared.path(), r, error)) << error;
    r.MachineId = "EX13";
    ASSERT_TRUE(AppendAccuracyRecord(shared.path(), r, error)) << error;
    EXPECT_EQ(TempFolder::read(AccuracyLogPath(shared.path()).string()),
              "MachineId,PointX,PointY,PointZ,dL,dS,dZ,dir(360),project name,number of sats,pdop,date,time\r\n"
              "EX12,6712345.67,412345.89,80.12,0.01,-0.02,0.03,123.5,/data/projects/Bench/,17,1.8,2026-12-13,08:01:02\r\n"
              "EX13,6712345.67,412345.89,80.12,0.01,-0.02,0.03,123.5,/data/projects/Bench/,17,1.8,2026-12-13,08:01:02\r\n");
}

// A plain file named "logs" stands where the folder must go, so the append fails and must give an
// error text; an empty record is enough.
TEST(AccuracyCheck, AnUnwritableSharedFolderReportsAndWritesNothing) {
    TempFolder shared;
    shared.write("logs", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(AppendAccuracyRecord(shared.path(), {}, error));
    EXPECT_FALSE(error.empty());
}

// The folder comes from HALVORIC_SHARED, and the log lies at logs/accuracy.log under it. The
// variable is unset at the end so later tests see no folder.
TEST(AccuracyCheck, TheSharedFolderComesFromTheEnvironment) {
    ::unsetenv("HALVORIC_SHARED");
    EXPECT_FALSE(AccuracySharedFolder());
    ::setenv("HALVORIC_SHARED", "/srv/shared", 1);
    ASSERT_TRUE(AccuracySharedFolder());
    EXPECT_EQ(AccuracyLogPath(*AccuracySharedFolder()), std::filesystem::path("/srv/shared/logs/accuracy.log"));
    ::unsetenv("HALVORIC_SHARED");
}

struct ReminderCase {
    int ageHours;
    int interval;
    bool due;
    int days;
};

// A reminder is due only when the whole days since the last change exceed the interval. 25 h is 1
// day, which is more than 0; 169 h is 7 days, not more than 7; 193 h is 8 days, more than 7.
TEST(AccuracyCheck, ReminderCountsWholeDaysAgainstTheInterval) {
    TempFolder shared;
    const std::filesystem::path log = shared.write("logs/accuracy.log", "x\r\n");
    const auto now = std::filesystem::file_time_type::clock::now();
    const ReminderCase cases[] = {
        {0, 0, false, 0},        // changed today, interval 0: 0 is not greater than 0
        {23, 0, false, 0},
        {25, 0, true, 1},
        {24 * 7 + 1, 7, false, 7},
        {24 * 8 + 1, 7, true, 8},
    };
    for (const ReminderCase& c : cases) {
        // The age is set against the same now that is passed in, so the result does not depend on
        // the clock.
        std::filesystem::last_write_time(log, now - std::chrono::hours(c.ageHours));
        // Starting at -1 proves the day count is written.
        int days = -1;
        EXPECT_EQ(AccuracyReminderDue(log, c.interval, now, &days), c.due) << c.ageHours << " h";
        EXPECT_EQ(days, c.days) << c.ageHours << " h";
    }
    // A missing log gives no reminder, and the day-count pointer may be left out.
    EXPECT_FALSE(AccuracyReminderDue(shared.path() / "none.log", 0, now)) << "no log, no reminder";
}

}  // namespace
