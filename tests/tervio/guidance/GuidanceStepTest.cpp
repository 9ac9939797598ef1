/*
 * Tests of the guidance step, driven through NewXYZPos, NewBucketData, CentreWatchStep, the
 * cross-section walks and TGpsDataLog. FakeHooks stands in for the status window and machine link:
 * it records each call by name, hands out queued machine records and answers break-point and level
 * queries from fields the test sets. RecordingTerrain records the poses and calls the step makes.
 * The step reads globals (MainSettings, MainState, Setting, IniState, GpsData), so the
 * GuidanceStep fixture resets all of them before and after each test. Time comes only from the
 * FakeClock, which the tests advance by hand to get past the 250 ms timer period.
 */
#include "GuidanceStep.h"

#include "GPS.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "MainState.h"
#include "Paths.h"
#include "SettingsRecord.h"

#include "../support/RecordingTerrain.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The status window and machine link as the guidance step sees them: the status window takes
// each position over as the antenna position; machine records are queued by the test.
class FakeHooks : public TGuidanceHooks {
public:
    // state_ must be the same TGuidanceState the context works on, because StatusNewXYZPos writes
    // the antenna position into it the way the real status window does.
    explicit FakeHooks(TGuidanceState& s) : state_(s) {}
    bool statusWindow = true;
    std::vector<TGuidanceMachineData> records;
    std::vector<std::string> calls;
    std::map<std::pair<int, double>, TBreakPoint> breakPoints;  // (layer, start offset) -> answer
    // Must be set before the step asks for a break point: calling an empty std::function throws
    // std::bad_function_call.
    std::function<TBreakPoint(int, double)> nextBreakPoint;
    // Returned for every layer and offset, whatever arguments the step passes.
    double depth = 0, centreLevel = 0;
    bool centreIsAntenna = false;   // a blade machine's or wheel loader's status window

    bool HasStatusWindow() override { return statusWindow; }
    // The "(centre)" suffix lets a test count takeovers made from the rotation centre apart from
    // the others.
    void StatusNewXYZPos(bool fromCentre, double x, double y, double z) override {
        calls.push_back(fromCentre ? "StatusNewXYZPos(centre)" : "StatusNewXYZPos");
        state_.AntennaPos = {x, y, z};
        // Mirrors a status window that makes each antenna position the rotation centre, so the
        // test can see which centre a bucket point was computed with.
        if (centreIsAntenna) MainSettings().CenterPos = {x, y, z};
    }
    void StatusNewHalvoricData() override { calls.emplace_back("StatusNewHalvoricData"); }
    // A FIFO queue: each queued record is handed out once, front first, and false means no new
    // machine data this step.
    bool TakeNewMachineData(TGuidanceMachineData& m) override {
        if (records.empty()) return false;
        m = records.front();
        records.erase(records.begin());
        return true;
    }
    void CheckNewSec() override { calls.emplace_back("CheckNewSec"); }
    void ClearDirectionPoints() override { calls.emplace_back("ClearDirectionPoints"); }
    void CalcCompassCenter() override { calls.emplace_back("CalcCompassCenter"); }
    TBreakPoint NextBreakPoint(int layer, double offset) override { return nextBreakPoint(layer, offset); }
    double LayerDepthAtCentre(int) override { return depth; }
    double LevelAtOffset(int, double) override { return centreLevel; }

private:
    TGuidanceState& state_;
};

class GuidanceStep : public ::testing::Test {
protected:
    // Reset runs first so that the settings below are not wiped. StartingUp 0 lets the full step
    // run, and NextXYZTick 0 lets the first position, at clock 10000, be posed.
    void SetUp() override {
        Reset();
        IniState().IniFileName = dir.file("Trendal.ini");
        TMainSettings& ms = MainSettings();
        ms.TimerPeriodMs = 250;
        ms.GpsType = 2;
        ms.ExaSyst = 0;
        MainState().StartingUp = 0;
        MainState().NextXYZTick = 0;
    }
    void TearDown() override { Reset(); }
    // Runs again in TearDown so that no test leaves the shared globals changed for the next one.
    static void Reset() {
        IniState() = TIniState{};
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
        MainState() = TMainState{};
        InitReceiverRecords();
    }
    // A new position of the position receiver, as a decoder hands it over.
    void Position(double x, double y, double z, int quality = kQualityRtkFixed) {
        // Writes the raw values into the receiver record and converts them with LocalPositionOf,
        // stamped with the fake clock's time, as a decoder would.
        aGPS& g = GpsData[kPositionRecord];
        g.X = x;
        g.Y = y;
        g.Z = z;
        g.Quality = quality;
        NewXYZPos(ctx, LocalPositionOf(g, kPositionRecord, clock.nowMs()));
    }
    std::optional<std::string> IniValue(std::string_view section, std::string_view key) const {
        return platform::IniFile::find(IniState().IniFileName, section, key);
    }

    TempFolder dir;
    // Starts at 10000 ms rather than 0, so that the first position is not on tick zero.
    platform::FakeClock clock{10'000};
    TGuidanceState state;
    RecordingTerrain terrain;
    FakeHooks hooks{state};
    // Declared last on purpose: members are built in declaration order, so state, terrain and
    // hooks exist before the context takes references to them.
    TGuidanceContext ctx{state, &terrain, hooks, clock};
};

// Trace: a 1 m move after 100 ms gives 10 m/s. 10100 is inside the 250 ms period, so nothing new
// is posed. 10300 is past it, so a second pose is made.
TEST_F(GuidanceStep, RunsAtMostOncePerTimerPeriodButEveryPositionUpdatesSpeed) {
    Position(100, 200, 10);
    ASSERT_EQ(terrain.poses.size(), 1u);
    EXPECT_EQ(state.GroundSpeed, 0) << "no position before the first";
    clock.advance(100);
    Position(100, 201, 10);  // within the period: speed and status window only
    EXPECT_EQ(terrain.poses.size(), 1u);
    EXPECT_DOUBLE_EQ(state.GroundSpeed, 10.0);
    // Both takeovers count, the throttled one included: the status window is fed on every
    // position.
    EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "StatusNewXYZPos(centre)"), 2);
    clock.advance(200);
    Position(100, 202, 10);
    EXPECT_EQ(terrain.poses.size(), 2u);
    // Same tick: no speed.
    Position(100, 203, 10);
    // No clock advance, so the time difference is 0 and the speed falls back to 0 rather than
    // dividing by zero.
    EXPECT_EQ(state.GroundSpeed, 0);
}

// Trace: 10 - 1.5 = 8.5. GpsType 4 is the joystick source, whose height is used as given.
TEST_F(GuidanceStep, GeoidIsSubtractedExceptForTheJoystickSource) {
    state.GeoidFix = 1.5;
    Position(0, 0, 10);
    EXPECT_DOUBLE_EQ(GpsData[0].Z, 8.5);
    EXPECT_DOUBLE_EQ(GpsData[0].PrevZ, 10);   // the argument is kept as given
    MainSettings().GpsType = 4;
    Position(0, 0, 10);
    EXPECT_DOUBLE_EQ(GpsData[0].Z, 10);
}

// The step works with the position it is handed, whatever the receiver record still holds: the
// record is written from the value (its height less the geoid separation), never read for it.
TEST_F(GuidanceStep, HandedPositionIsUsedAndWrittenIntoTheRecord) {
    // Trace: the handed height 10.5 less 0.5 gives 10. The record's own 1, 2, 3 and its no-fix
    // quality are overwritten and never used.
    state.GeoidFix = 0.5;
    aGPS& g = GpsData[kPositionRecord];
    g.X = 1;
    g.Y = 2;
    g.Z = 3;
    g.Quality = kQualityNoFix;
    TLocalPosition p;
    p.X = 100;
    p.Y = 200;
    p.Z = 10.5;
    p.Fix.Quality = kQualityRtkFixed;
    NewXYZPos(ctx, p);
    EXPECT_DOUBLE_EQ(state.AntennaPos.X, 100);
    EXPECT_DOUBLE_EQ(state.AntennaPos.Y, 200);
    EXPECT_DOUBLE_EQ(state.AntennaPos.Z, 10);
    EXPECT_DOUBLE_EQ(state.Position.Z, 10);
    EXPECT_DOUBLE_EQ(g.X, 100);
    EXPECT_DOUBLE_EQ(g.Y, 200);
    EXPECT_DOUBLE_EQ(g.Z, 10);
    EXPECT_DOUBLE_EQ(g.PrevZ, 10.5);
    EXPECT_DOUBLE_EQ(state.ToolPos.X, 100);
}

TEST_F(GuidanceStep, WhileStartingUpOnlyTheSpeedRecordMoves) {
    // -1 marks start-up: only PrevX and the other speed fields move, with no hook or terrain call.
    MainState().StartingUp = -1;
    Position(5, 6, 7);
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_TRUE(terrain.calls.empty());
    EXPECT_EQ(GpsData[0].PrevX, 5);
}

// ExaSyst 3 with no queued record: the tool point stays at the antenna and nothing is posed.
TEST_F(GuidanceStep, ExcavatorWithoutNewMachineDataKeepsTheAntennaPosition) {
    MainSettings().ExaSyst = 3;
    Position(100, 200, 10);
    EXPECT_DOUBLE_EQ(state.ToolPos.X, 100);
    EXPECT_TRUE(terrain.poses.empty());
}

TEST_F(GuidanceStep, ExcavatorRecordPosesTheCentrePointWithTheSlewHeading) {
    MainSettings().ExaSyst = 3;
    state.MachineDirection = 100;
    state.AlignmentSample.DirectionGon = 250;
    TGuidanceMachineData m;
    m.TipAngle = 0;
    m.TipDist = 6;
    m.TipHeight = -3;
    m.CentreAngle = 90;
    m.CentreDist = 5;
    m.CentreHeight = -2;
    // The pose heading is the direction plus 1.1 times the slew, as in the geometry test: 100 + 20
    // x 1.1 = 122. The tip Z is 10 - 3 = 7 and the centre Z is 10 - 2 = 8.
    m.Slew = 20;
    hooks.records.push_back(m);
    Position(100, 200, 10);
    EXPECT_NEAR(state.BucketPos.X, 100, 1e-9);
    EXPECT_NEAR(state.BucketPos.Y, 206, 1e-9);
    EXPECT_NEAR(terrain.bucketTip.Z, 7, 1e-9);
    ASSERT_EQ(terrain.poses.size(), 1u);
    EXPECT_NEAR(terrain.poses[0].point.X, 95, 1e-9);  // 100 + 100 gon: facing south
    EXPECT_NEAR(terrain.poses[0].point.Z, 8, 1e-9);
    EXPECT_EQ(terrain.poses[0].alignmentGon, 250);
    EXPECT_NEAR(terrain.poses[0].headingGon, 122, 1e-9);
    EXPECT_NEAR(state.ToolDirection, 200, 1e-9);
}

TEST_F(GuidanceStep, WheelLoaderPosesTheModelAtTheBucketPivot) {
    MainSettings().ExaSyst = 3;
    // ModelType 6 selects the wheel loader. Its heading comes from LoaderHeading, which the step
    // copies into MachineDirection.
    MainSettings().ModelType = 6;
    state.LoaderHeading = 100;
    state.BucketEdge = 1;
    TGuidanceMachineData m;
    m.CentreDist = 3;
    m.CentreHeight = -1;
    m.CurrentBucketWidthRight = 1.2;
    m.BucketTilt = 270;
    hooks.records.push_back(m);
    Position(100, 200, 50);
    EXPECT_EQ(state.MachineDirection, 100);
    ASSERT_EQ(terrain.poses.size(), 1u);
    EXPECT_NEAR(terrain.poses[0].point.X, 99.5, 1e-9);
    EXPECT_NEAR(terrain.poses[0].point.Y, 204, 1e-9);
    EXPECT_EQ(terrain.poses[0].headingGon, 100);
    // 98.3 is the right edge with a 1.2 m width, the same number as the geometry test's right-edge
    // row.
    EXPECT_NEAR(terrain.loaderBucketPoint.X, 98.3, 1e-9);
    EXPECT_NE(std::find(terrain.calls.begin(), terrain.calls.end(), "SetMachinePosition"), terrain.calls.end());
}

// A wheel loader is guided from its antenna, which the status window makes its rotation centre at
// each takeover; a takeover without new machine data computes no bucket point, and the step's
// record keeps the centre it was computed with, as it keeps its antenna position.
TEST_F(GuidanceStep, TheBucketPointKeepsTheCentreItWasComputedWith) {
    MainSettings().ExaSyst = 3;
    MainSettings().ModelType = 6;
    MainSettings().CenterPos = {1, 2, 3};
    hooks.centreIsAntenna = true;
    // An all-default record is enough to make the step compute a bucket point. By then the hook
    // has already moved the centre to the antenna, (100, 200).
    hooks.records.push_back(TGuidanceMachineData{});
    Position(100, 200, 50);
    EXPECT_EQ(state.BucketReceivers.Centre, (std::array<double, 2>{100, 200}));
    clock.advance(1000);
    Position(130, 240, 50);   // no machine data since: no new bucket point
    // The global centre follows the antenna, but the stored bucket record keeps (100, 200).
    EXPECT_EQ(MainSettings().CenterPos.x, 130);
    EXPECT_EQ(state.BucketReceivers.Centre, (std::array<double, 2>{100, 200}));
}

TEST_F(GuidanceStep, SurveyPoleFootIsTheToolPoint) {
    // ExaSyst 7 is the survey pole: the foot is 10 - 1.8 = 8.2 below the antenna, and the pose
    // takes MachineDirection as it stands.
    MainSettings().ExaSyst = 7;
    MainSettings().ExcavatorSize.SurveingMast = 1.8;
    state.MachineDirection = 42;
    Position(1, 2, 10);
    EXPECT_NEAR(state.BucketPos.Z, 8.2, 1e-9);
    ASSERT_GE(terrain.poses.size(), 1u);
    EXPECT_EQ(terrain.poses[0].headingGon, 42);
}

TEST_F(GuidanceStep, DualHeadingWaitsForBothReceiversFixed) {
    Setting.DualRTK = 1;
    GpsData[1].Quality = kQualityRtkFloat;
    GpsData[1].Heading = 12;
    Position(10, 0, 0);
    // A float fix on the second receiver gives no heading, and the old 12 is replaced by the
    // marker.
    EXPECT_EQ(GpsData[1].Heading, kNoHeadingGon);
    GpsData[1].Quality = kQualityRtkFixed;
    // 300 ms passes the 250 ms period, so the step runs again for the same position.
    clock.advance(300);
    Position(10, 0, 0);
    EXPECT_NEAR(GpsData[1].Heading, -100, 1e-9);
}

// Trace: 1.2345 m is truncated to 1234 mm and -0.0125 m to -12. NaN cannot be written, so it is
// listed in RejectedGeometryKeys. The calibration 2.5 is read from the Ditch key.
TEST_F(GuidanceStep, BucketChangeLooksUpTheCalibrationAndWritesTheGeometryOnce) {
    MainSettings().ExaSyst = 3;
    dir.write("Trendal.ini", "[FlatBucketCalibrations]\nDitch=2.5\n");
    TGuidanceMachineData m;
    m.BucketChange = 7;
    m.BucketKey = "Ditch";
    m.CurrentBucketLength = 1.2345;
    m.GpsOff = -0.0125;
    m.MainBoom = std::numeric_limits<double>::quiet_NaN();
    hooks.records.push_back(m);
    Position(0, 0, 0);
    EXPECT_EQ(state.FlatBucketCal, 2.5);
    EXPECT_EQ(state.LastBucketChange, 7);
    EXPECT_EQ(IniValue("HalvoricExcavator", "CurrentBucketLength"), "1234");
    EXPECT_EQ(IniValue("HalvoricExcavator", "GpsOff"), "-12");
    EXPECT_EQ(IniValue("HalvoricExcavator", "DipperStick"), "0");
    EXPECT_FALSE(IniValue("HalvoricExcavator", "MainBoom"));  // not a number: not written
    EXPECT_EQ(state.RejectedGeometryKeys, std::vector<std::string>{"MainBoom"});
    EXPECT_EQ(IniValue("Common", "OndrelProtocollVer"), "0");
    EXPECT_TRUE(state.GeometryChanged);  // the model is rescaled by the next machine-data step

    // Same counter, other bucket: nothing is written.
    platform::IniFile::writeString(IniState().IniFileName, "HalvoricExcavator", "CurrentBucketLength", "1");
    m.BucketKey = "Other";
    m.CurrentBucketLength = 2;
    hooks.records.push_back(m);
    clock.advance(300);
    Position(0, 0, 0);
    EXPECT_EQ(IniValue("HalvoricExcavator", "CurrentBucketLength"), "1");
    EXPECT_FALSE(IniValue("FlatBucketCalibrations", "Other"));

    // A new counter with an unknown bucket writes the default calibration back.
    m.BucketChange = 8;
    hooks.records.push_back(m);
    clock.advance(300);
    Position(0, 0, 0);
    // The unknown bucket gets the default written under its own key, and the calibration drops to
    // 0.
    EXPECT_EQ(IniValue("FlatBucketCalibrations", "Other"), "0.0");
    EXPECT_EQ(state.FlatBucketCal, 0.0);
}

TEST_F(GuidanceStep, NewBucketDataRescalesOnceAndFormatsTheStatusLine) {
    MainSettings().ExaSyst = 3;
    // GeometryChanged makes the first call rescale the model and copy MainBoom into the machine
    // settings. The flag is then cleared, so the second call does not rescale.
    state.GeometryChanged = true;
    state.MachineData.TipHeight = -1.234;
    state.MachineData.TipDist = 5.5;
    state.MachineData.TipAngle = 12.25;
    state.MachineData.MainBoom = 5.7;
    state.CentreDirection = 99.96;
    NewBucketData(ctx);
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), "ScaleMachineModel"), 1);
    EXPECT_EQ(MainSettings().Machine.MainBoom, 5.7);
    EXPECT_FALSE(state.GeometryChanged);
    // The values are rounded for display: -1.234 becomes -1.23, 5.5 becomes 5.50 and 99.96 gon
    // becomes 100.0.
    EXPECT_EQ(state.LabelStatusHalvoric, "H=-1.23 L=5.50 (k=12.2\u00b0) j=0.0\u00b0 g=100.0\u00b0 Comp-diff 0.0\u00b0 ");
    NewBucketData(ctx);
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), "ScaleMachineModel"), 1);

    // Without machine control the step needs the machine port.
    MainSettings().ExaSyst = 0;
    hooks.calls.clear();
    NewBucketData(ctx);
    EXPECT_TRUE(hooks.calls.empty());
}

// ---- Rotation-centre watch ------------------------------------------------------------------

struct WatchRow {
    const char* name;
    int state, stillCount;
    // dev and zJump are counted in tolerances, so 1.5 means one and a half tolerances past the
    // limit.
    double dev;       // in tolerances
    double zJump;     // in tolerances
    bool moved;
    int wantState;
    std::vector<TCentreWatchAction> want;
};

TEST(CentreWatch, StateTable) {
    using A = TCentreWatchAction;
    // Reading the rows: state 0 never acts. In state 1 one tolerance off restarts. In state 2 a
    // deviation between 2 and 3 tolerances only moves the guide line, and above 3 it also
    // restarts. Eight still steps off the circle move state 2 to 3, while six do not. Off the
    // circle, state 4 restarts erasing. A height jump in state 5 clears the latest points.
    const WatchRow rows[] = {
        {"off", 0, 0, 10, 0, true, 0, {}},
        {"1 on circle", 1, 0, 0.5, 0, true, 1, {}},
        {"1 off", 1, 0, 1.5, 0, true, 2, {{A::Restart, 2}}},
        {"2 guide line only", 2, 0, 2.5, 0, true, 2, {{A::GuideLine, 2}}},
        {"2 far off", 2, 0, 3.5, 0, true, 2, {{A::Restart, 2}, {A::GuideLine, 2}}},
        {"2 still off circle", 2, 8, 1.5, 0, false, 3, {{A::Restart, 3}}},
        {"2 still seven", 2, 6, 1.5, 0, false, 2, {}},
        {"3 off", 3, 0, 1.5, 0, true, 2, {{A::Restart, 2}}},
        {"4 off erases", 4, 0, 1.5, 0, true, 2, {{A::RestartErasing, 2}}},
        {"5 z jump", 5, 0, 0.5, 1.5, true, 2, {{A::ClearLatestPoints, 5}, {A::Restart, 2}}},
        {"5 both", 5, 0, 1.5, 1.5, true, 2, {{A::Restart, 2}, {A::ClearLatestPoints, 2}, {A::Restart, 2}}},
    };
    const double tol = 0.1;
    for (const WatchRow& r : rows) {
        TCentreWatch w;
        w.State = r.state;
        w.StillCount = r.stillCount;
        w.CurX = 3;
        w.CurY = 4;
        TCentreWatchInput in;
        in.Quality = 1;
        in.Tolerance = tol;
        in.CentreRadius = 5;
        // The antenna sits at the circle radius 5 plus dev tolerances. For example, 1.5 gives
        // 5.15.
        in.AntennaCentreDist = 5 + r.dev * tol;
        in.X = 3;
        in.Y = 6;
        // The moved and still rows differ only in LastX.
        in.LastX = r.moved ? 1 : 0;
        in.FixedZ = r.zJump * tol;
        EXPECT_EQ(CentreWatchStep(w, in), r.want) << r.name;
        EXPECT_EQ(w.State, r.wantState) << r.name;
    }
}

TEST(CentreWatch, GuideLineFollowsTheAntennaAndKeepsItsAngleWhenStill) {
    TCentreWatch w;
    w.State = 2;
    TCentreWatchInput in;
    in.Quality = 1;
    in.Tolerance = 0.1;
    in.AntennaCentreDist = 0.25;  // 2.5 tolerances off
    in.X = 0;
    in.Y = -1;
    CentreWatchStep(w, in);       // from (0, 0) to (0, -1): dY > 0
    EXPECT_NEAR(w.GuideLineAngleDeg, 270, 1e-9);
    in.X = 0, in.Y = -1;
    // A repeated point gives no guide-line angle, so the old 270 is kept and never turns into NaN.
    const auto actions = CentreWatchStep(w, in);  // same point again
    EXPECT_TRUE(actions.empty());
    EXPECT_NEAR(w.GuideLineAngleDeg, 270, 1e-9);
    EXPECT_FALSE(std::isnan(w.GuideLineAngleDeg));

    // Not fixed, or the calibration under way: nothing at all.
    in.Quality = 2;
    EXPECT_TRUE(CentreWatchStep(w, in).empty());
    in.Quality = 1;
    // While the half-circle button is down, nothing happens even at 100 tolerances off.
    in.HalfCircleButtonDown = true;
    in.AntennaCentreDist = 10;
    EXPECT_TRUE(CentreWatchStep(w, in).empty());
}

TEST_F(GuidanceStep, CentreWatchRestartRecomputesTheCentre) {
    // The antenna at (0, 6) is 6 m from the default centre, 10 tolerances past the 5 m radius.
    // State 1 therefore restarts: direction points are cleared, then the compass centre is
    // recomputed, and HeadingSource drops to 1.
    MainSettings().DistGpsToCenter = 5;
    MainSettings().CentreDistTolerance = 0.1;
    state.CentreWatch.State = 1;
    MainState().HeadingSource = 2;
    Position(0, 6, 0);
    EXPECT_EQ(state.AntennaCentreDist, 6);
    EXPECT_EQ(state.CentreWatch.State, 2);
    EXPECT_EQ(MainState().HeadingSource, 1);
    const auto clear = std::find(hooks.calls.begin(), hooks.calls.end(), "ClearDirectionPoints");
    ASSERT_NE(clear, hooks.calls.end());
    EXPECT_EQ(*(clear + 1), "CalcCompassCenter");
}

// ---- Cross-section walks ---------------------------------------------------------------------

// A section of break points at the given offsets (1-based indices, left to right); a missing
// level marks where the design ends.
struct SectionFake {
    std::vector<TLayerSectionPoint> points;
    int calls = 0;
    // Indices are 1-based. A positive start walks right and returns the first offset past it, or n
    // + 1 with no level at the end. A start of 0 or less walks left and returns 0 with no level at
    // the end.
    TBreakPoint next(double start) {
        ++calls;
        const int n = static_cast<int>(points.size());
        if (start > 0) {
            for (int i = 0; i < n; ++i)
                if (points[i].Offset > start) return {i + 1, points[i].Offset, points[i].Level};
            return {n + 1, 0, kNoLevel};
        }
        for (int i = n - 1; i >= 0; --i)
            if (points[i].Offset < start) return {i + 1, points[i].Offset, points[i].Level};
        return {0, 0, kNoLevel};
    }
};

class Walks : public ::testing::Test {
protected:
    void SetUp() override {
        hooks.nextBreakPoint = [this](int, double start) { return fake.next(start); };
        // The level-less end points carry the slope used for the extensions: 10 % on the left, -20
        // % on the right.
        fake.points = {{-6, 10, kNoLevel}, {-4, 0, 1.0}, {0, 0, 2.0}, {3, 0, 1.5}, {5, -20, kNoLevel}};
        section.CentreIndex = 3;
        section.Points = fake.points;
    }
    TGuidanceState state;
    FakeHooks hooks{state};
    SectionFake fake;
    TLayerSection section;
};

TEST_F(Walks, LayerLineEndsWithOneSlopeExtensionAndRepeatsItsLastNode) {
    // Pre-filled with six nodes so the test can check what happens to stale nodes.
    std::vector<TProfileNode> line(6, TProfileNode{99, 99});  // from an earlier, longer walk
    const float width = WalkLayerLine(hooks, section, 0, +1, 20, line);
    EXPECT_EQ(width, kLayerLineWidth);
    // (0,0), the point at 3 m, then 20 m further at the last point's slope of -20 %.
    const std::vector<TProfileNode> want = {{0, 0}, {3, 1.5}, {23, -2.5}, {23, -2.5}, {23, -2.5}, {23, -2.5}};
    EXPECT_EQ(line, want);

    std::vector<TProfileNode> left;
    hooks.depth = 0.4;
    WalkLayerLine(hooks, section, 1, -1, 20, left);
    // Layers below the top start at minus their depth; the first point's slope is 10 %.
    const std::vector<TProfileNode> wantLeft = {{0, -0.4}, {-4, 1.0}, {-24, 3.0}};
    EXPECT_EQ(left, wantLeft);
}

TEST_F(Walks, LayerLineOfMoreThanTwoHundredNodesTurnsWideAndStops) {
    section.Points.assign(300, {0, 0, 0});
    // A section that never ends: one node per metre at level 1, so only the node cap can stop the
    // walk.
    hooks.nextBreakPoint = [](int, double start) {
        const double next = std::floor(start) + 1;
        return TBreakPoint{static_cast<int>(next), next, 1.0};
    };
    std::vector<TProfileNode> line;
    EXPECT_EQ(WalkLayerLine(hooks, section, 0, +1, 20, line), kLayerLineWideWidth);
    EXPECT_EQ(line.size(), kLayerLineMaxNodes + 1);
}

TEST_F(Walks, FrontProfileAroundTheCentreIndex) {
    hooks.centreLevel = 2.0;
    // The result is indexed around CentreIndex. Slot 3 holds the centre level, the walk fills
    // outward, and the slots beyond each end repeat the last node.
    const auto nodes = WalkFrontProfile(hooks, section, 0, 20);
    EXPECT_EQ(nodes[3], (TProfileNode{0, 2.0}));
    EXPECT_EQ(nodes[4], (TProfileNode{3, 1.5}));
    EXPECT_EQ(nodes[5], (TProfileNode{23, 1.5 + 20 * -20 / 100.0}));
    EXPECT_EQ(nodes[101], nodes[5]);
    EXPECT_EQ(nodes[2], (TProfileNode{-4, 1.0}));
    EXPECT_EQ(nodes[1], (TProfileNode{-24, 1.0 - 20 * 10 / 100.0}));
    EXPECT_EQ(nodes[0], nodes[1]);

    // Plain slopes in percent: -20 x 2 % = -0.4 on the left and 20 x 4 % = 0.8 on the right.
    const auto lin = AlignmentFrontProfile(-2, 4, 20);
    EXPECT_EQ(lin[0], (TProfileNode{-20, -0.4}));
    EXPECT_EQ(lin[1], (TProfileNode{0, 0}));
    EXPECT_EQ(lin[2], (TProfileNode{20, 0.8}));
    EXPECT_EQ(lin[101], lin[2]);
}

TEST_F(GuidanceStep, RoadDesignPlacesLayerLinesAndFrontProfileAtTheSample) {
    SectionFake fake;
    fake.points = {{-4, 0, 1.0}, {0, 0, 2.0}, {3, 0, 1.5}};
    hooks.nextBreakPoint = [&](int, double start) { return fake.next(start); };
    state.ActiveFileKind = kFileVl1;
    state.LayerSection.CentreIndex = 2;
    state.LayerSection.Points = fake.points;
    state.AlignmentSample = {0, 0, 0, 500, 600, 50, 0};
    state.DesignHeight = 12;
    MainSettings().JusteringMm = 250;
    MainSettings().AnpakkeSlope = 20;
    Position(0, 0, 0);
    // Each layer line is set once, and all of them are placed together in a single call.
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), "SetLayerLine"), 12);
    EXPECT_EQ(terrain.layerLines[1].nodes.back(), (TProfileNode{3, 1.5}));  // layer 0, right
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), "PlaceLayerLines"), 1);
    EXPECT_EQ(std::count(terrain.calls.begin(), terrain.calls.end(), "PlaceFrontProfile"), 1);
}

// ---- gpsdata.txt ----------------------------------------------------------------------------

TEST(GpsDataLog, FirstLineIsKeptAndTheLogStopsAfterItsCap) {
    TempFolder dir;
    const std::string path = dir.file("gpsdata.txt");
    TGpsDataLog log;
    bool on = true;
    log.Write(on, "$GPGGA,1", path);
    log.Write(on, "$GPGGA,2", path);
    EXPECT_EQ(TempFolder::read(path), "$GPGGA,1\r\n$GPGGA,2\r\n");
    // The loop stops as soon as the log turns itself off, which happens one line past kMaxLines.
    for (int i = 2; i <= TGpsDataLog::kMaxLines && on; ++i) log.Write(on, "x", path);
    EXPECT_FALSE(on);
    EXPECT_EQ(log.Lines(), TGpsDataLog::kMaxLines + 1);
    log.Write(on, "after", path);  // off: count reset, file closed
    EXPECT_EQ(log.Lines(), 0);
    EXPECT_EQ(TempFolder::read(path).find("after"), std::string::npos);

    bool again = true;
    std::string error;
    TGpsDataLog bad;
    // A folder that does not exist makes the write fail. The error is reported, but the flag stays
    // on.
    bad.Write(again, "line", dir.file("missing/gpsdata.txt"), &error);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(again);   // the fan-out goes on
}

TEST(GpsDataLog, DefaultFolderIsTheProgramFolder) {
    // A lone backslash as the folder means the program folder. Any other folder is joined with the
    // file name as given.
    EXPECT_EQ(TGpsDataLog::PathFor("\\"), (platform::programFolder() / "gpsdata.txt").string());
    EXPECT_EQ(TGpsDataLog::PathFor("/data/site/"), "/data/site/gpsdata.txt");
}

}  // namespace
