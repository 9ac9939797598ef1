// What record 101 carries of a guidance step: the receiver values the step computed its dZ from,
// never the newest ones of the receiver records, and no fix for a step whose antenna position the
// receiver has disowned since or whose machine data came before the machine program's latest
// connection.
#include "GPS.h"
#include "GuidanceResult.h"
#include "GuidanceStep.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TGuidanceResult StepAt(double z, std::uint64_t take, std::uint64_t session) {
    TGuidanceResult r;
    r.MachineDZ = z - 30.0;
    r.Receivers.Gps1 = {1000, 2000, z};
    r.Receivers.Quality1 = kQualityRtkFixed;
    r.Receivers.Gps2 = {1001, 2001, z + 0.1};
    r.Receivers.Quality2 = kQualityRtkFloat;
    r.Receivers.Heading2Gon = 150;
    r.Receivers.CentreDirectionGon = 100;
    r.Receivers.Take = take;
    r.Receivers.MachineSession = session;
    return r;
}

TEST(MachineRecordValues, CarryTheReceiverValuesOfTheStepNotTheNewestOnes) {
    TMachineSendValues newest;
    newest.Gps1 = {1000, 2000, 33.5};   // the receiver has moved on since the step
    newest.Quality1 = kQualityRtkFixed;
    newest.Gps2 = {5, 5, 5};
    newest.Quality2 = kQualityNoFix;
    newest.Heading2Gon = 9999.0;
    newest.CentreDirectionGon = 300;
    const TGuidanceResult step = StepAt(33.0, 7, 2);
    const TMachineSendValues v = MachineRecordValues(newest, &step, {.LinkSession = 2});
    EXPECT_EQ(v.CurrentDZ, 3.0);
    EXPECT_EQ(v.Gps1, step.Receivers.Gps1);
    EXPECT_EQ(v.Quality1, kQualityRtkFixed);
    EXPECT_EQ(v.Gps2, step.Receivers.Gps2);
    EXPECT_EQ(v.Quality2, kQualityRtkFloat);
    EXPECT_EQ(v.Heading2Gon, 150);
    EXPECT_EQ(v.CentreDirectionGon, 100);
}

TEST(MachineRecordValues, AStepNoLongerVouchedForSaysNoFix) {
    struct Row {
        const char* what;
        std::uint64_t take, disownedTake;
        std::int32_t disownedQuality;
        std::optional<std::uint64_t> linkSession;
        std::uint64_t machineSession;
        std::int32_t quality;   // expected Quality1
    };
    const Row rows[] = {
        {"current position and connection", 7, 6, kQualityUnknown, 2, 2, kQualityRtkFixed},
        {"receiver lost since this takeover", 7, 7, kQualityUnknown, 2, 2, kQualityUnknown},
        {"serial receiver gone stale since", 7, 9, kQualityNoFix, 2, 2, kQualityNoFix},
        {"machine program connected again since", 7, 0, kQualityNoFix, 3, 2, kQualityNoFix},
        {"no machine data yet on any connection", 7, 0, kQualityNoFix, 1, 0, kQualityNoFix},
        {"no link check outside machine control", 7, 0, kQualityNoFix, std::nullopt, 0, kQualityRtkFixed},
        {"no position taken over yet", 0, 0, kQualityNoFix, std::nullopt, 0, kQualityNoFix},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TGuidanceResult step = StepAt(33.0, r.take, r.machineSession);
        const TMachineSendValues v =
            MachineRecordValues({}, &step, {r.disownedTake, r.disownedQuality, r.linkSession});
        EXPECT_EQ(v.Quality1, r.quality);
        EXPECT_EQ(v.Gps1, step.Receivers.Gps1) << "the position and dZ stay those of the step";
        EXPECT_EQ(v.CurrentDZ, 3.0);
    }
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
