// What record 101 carries of a guidance step: the receiver values, the ground speed and the rotation
// centre of the position the step computed its dZ from, never the newest ones of the receiver records, and no fix
// for a step that computed no dZ (off the design, no usable geoid separation, a refused position),
// whose antenna position the receiver has disowned since, or whose machine data came before the
// machine program's latest connection.
#include "GPS.h"
#include "GuidanceResult.h"
#include "GuidanceStep.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TGuidanceResult StepAt(double z, std::uint64_t take, std::uint64_t session) {
    TGuidanceResult r;
    r.MachineDZ = z - 30.0;
    r.MachineLineDZ = 1.25;
    r.DZCurrent = true;
    r.TargetPoint = {7, 8, 9};
    r.CrossSlope = 2.5;
    r.Receivers.Gps1 = {1000, 2000, z};
    r.Receivers.Quality1 = kQualityRtkFixed;
    r.Receivers.Gps2 = {1001, 2001, z + 0.1};
    r.Receivers.Quality2 = kQualityRtkFloat;
    r.Receivers.Heading2Gon = 150;
    r.Receivers.CentreDirectionGon = 100;
    r.Receivers.Centre = {500, 600};
    r.Receivers.GroundSpeed = 1.75;
    r.Receivers.Take = take;
    r.Receivers.MachineSession = session;
    return r;
}

TEST(MachineRecordValues, CarryTheReceiverValuesOfTheStepNotTheNewestOnes) {
    TMachineSendValues newest;
    newest.BucketZ = 40;
    newest.AlignmentHeight = 1;
    newest.CrossSlope = -9;
    newest.SideFlipped = true;
    newest.CurrentDZ = -99;
    newest.TargetPoint = {-1, -1, -1};
    newest.Gps1 = {1000, 2000, 33.5};   // the receiver has moved on since the step
    newest.Quality1 = kQualityRtkFixed;
    newest.Gps2 = {5, 5, 5};
    newest.Quality2 = kQualityNoFix;
    newest.Heading2Gon = 9999.0;
    newest.CentreDirectionGon = 300;
    newest.CenterX = 11;
    newest.CenterY = 12;
    newest.BucketEdge = -1;
    newest.HeadingSource = 2;
    newest.GroundSpeed = 3.5;           // and faster
    const TGuidanceResult step = StepAt(33.0, 7, 2);
    const TMachineSendValues v = MachineRecordValues(newest, &step, {.LinkSession = 2});
    // The step's own values.
    EXPECT_EQ(v.CurrentDZ, 3.0);
    EXPECT_EQ(v.AlignmentHeight, 40 - 1.25);
    EXPECT_EQ(v.TargetPoint, step.TargetPoint);
    EXPECT_EQ(v.CrossSlope, 2.5f);
    EXPECT_EQ(v.Gps1, step.Receivers.Gps1);
    EXPECT_EQ(v.Quality1, kQualityRtkFixed);
    EXPECT_EQ(v.Gps2, step.Receivers.Gps2);
    EXPECT_EQ(v.Quality2, kQualityRtkFloat);
    EXPECT_EQ(v.Heading2Gon, 150);
    EXPECT_EQ(v.CentreDirectionGon, 100);
    EXPECT_EQ(v.GroundSpeed, 1.75);
    EXPECT_EQ(v.CenterX, 500);
    EXPECT_EQ(v.CenterY, 600);
    // The machine set-up as it is at the time of sending.
    EXPECT_EQ(v.BucketZ, 40);
    EXPECT_TRUE(v.SideFlipped);
    EXPECT_EQ(v.BucketEdge, -1);
    EXPECT_EQ(v.HeadingSource, 2);
}

TEST(MachineRecordValues, AStepWithoutADzOrNoLongerVouchedForSaysNoFix) {
    struct Row {
        const char* what;
        bool dzCurrent;
        std::uint64_t take, disownedTake;
        std::int32_t disownedQuality;
        std::optional<std::uint64_t> linkSession;
        std::uint64_t machineSession;
        std::int32_t quality;   // expected Quality1
    };
    const Row rows[] = {
        {"current position and connection", true, 7, 6, kQualityUnknown, 2, 2, kQualityRtkFixed},
        {"receiver lost since this takeover", true, 7, 7, kQualityUnknown, 2, 2, kQualityUnknown},
        {"serial receiver gone stale since", true, 7, 9, kQualityNoFix, 2, 2, kQualityNoFix},
        {"machine program connected again since", true, 7, 0, kQualityNoFix, 3, 2, kQualityNoFix},
        {"no machine data yet on any connection", true, 7, 0, kQualityNoFix, 1, 0, kQualityNoFix},
        {"no link check outside machine control", true, 7, 0, kQualityNoFix, std::nullopt, 0, kQualityRtkFixed},
        {"no position taken over yet", true, 0, 0, kQualityNoFix, std::nullopt, 0, kQualityNoFix},
        // Off the design, without a usable geoid separation, or on a refused position the step
        // computed no dZ: the record of that step says so, as one during an outage does.
        {"step computed no dZ", false, 7, 6, kQualityUnknown, 2, 2, kQualityNoFix},
        {"step computed no dZ, no link check", false, 7, 0, kQualityNoFix, std::nullopt, 0, kQualityNoFix},
        {"step computed no dZ, receiver lost since", false, 7, 7, kQualityUnknown, 2, 2, kQualityUnknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TGuidanceResult step = StepAt(33.0, r.take, r.machineSession);
        step.DZCurrent = r.dzCurrent;
        const TMachineSendValues v =
            MachineRecordValues({}, &step, {r.disownedTake, r.disownedQuality, r.linkSession});
        EXPECT_EQ(v.Quality1, r.quality);
        EXPECT_EQ(v.Gps1, step.Receivers.Gps1) << "the position, speed and dZ stay those of the step";
        EXPECT_EQ(v.GroundSpeed, 1.75);
        EXPECT_EQ(v.CurrentDZ, 3.0);
    }
}

// Before the status window exists no step has been made: whatever the receiver says, the record
// has no dZ to give and says no fix.
TEST(MachineRecordValues, NoStepYetSaysNoFix) {
    TMachineSendValues newest;
    newest.Gps1 = {1000, 2000, 33.5};
    newest.Quality1 = kQualityRtkFixed;
    newest.GroundSpeed = 0.5;
    const TMachineSendValues v = MachineRecordValues(newest, nullptr);
    EXPECT_EQ(v.Quality1, kQualityNoFix);
    EXPECT_EQ(v.Gps1, newest.Gps1);
    EXPECT_EQ(v.GroundSpeed, 0.5);
}

// The receiver disowns every position taken over so far only when it says it has none.
TEST(MachineRecordValues, OnlyANoPositionQualityDisownsTheTakeovers) {
    for (const std::int32_t quality : {kQualityNoFix, kQualityRtkFixed, kQualityRtkFloat, kQualityUnknown,
                                       kQualityStandalone, kQualityDgps}) {
        SCOPED_TRACE(quality);
        TGuidanceState s;
        s.AntennaTakes = 5;
        s.DisownedTake = 2;
        s.DisownedQuality = kQualityNoFix;
        NoteReceiverQuality(s, quality);
        const bool none = quality == kQualityNoFix || quality == kQualityUnknown;
        EXPECT_EQ(s.DisownedTake, none ? 5u : 2u);
        EXPECT_EQ(s.DisownedQuality, none ? quality : kQualityNoFix);
    }
}

}  // namespace
