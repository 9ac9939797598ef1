/*
 * Drives the simulated excavator, keyed by letters and the joystick, and the Linux joystick reader
 * through fixed scenarios. The Simulation fixture resets the global settings, receiver records and
 * main state around each test, and puts the antenna 2 m behind a centre at (1000, 2000) facing
 * north along +X. Each Tick moves the fake clock past one timer period, then runs the excavator
 * step before the receiver step. AntennaHooks copies each simulated position into the guidance
 * state, so the next excavator step sees what the receiver step produced. The mode and button
 * tables call DoXYMove and DoZMove on a fresh TJoystickSim, and the device tests write js_event
 * records into a pipe read by TLinuxJoystick::Poll at explicit millisecond times.
 */
#include "JoystickSim.h"

#include "GPS.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include "../support/RecordingTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

namespace {

// The status window takes each position over as the antenna position.
class AntennaHooks : public TGuidanceHooks {
public:
    explicit AntennaHooks(TGuidanceState& s) : state_(s) {}
    bool HasStatusWindow() override { return true; }
    // Writes the simulated receiver position straight into AntennaPos. Without this the excavator
    // step would never see the antenna move.
    void StatusNewXYZPos(bool, double x, double y, double z) override { state_.AntennaPos = {x, y, z}; }
    void MarkNewMachineData() override { ++newMachineData; }
    int newMachineData = 0;

private:
    TGuidanceState& state_;
};

class Simulation : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        TMainSettings& ms = MainSettings();
        // Tick advances the clock by this period plus 1 ms, so any step gated on one timer period
        // runs on every tick.
        ms.TimerPeriodMs = 200;
        ms.GpsType = 4;
        ms.ExaSyst = 4;
        ms.CenterPos = {1000, 2000, 0};
        ms.DistGpsToCenter = 2;
        MainState().StartingUp = 0;
        // The antenna starts at x 998, that is DistGpsToCenter (2 m) short of CenterPos in x,
        // matching heading 0.
        GpsData[0].X = 998;
        GpsData[0].Y = 2000;
        GpsData[0].Z = 50;
    }
    void TearDown() override { Reset(); }
    // The settings, main state and receiver records are process-wide globals. They are reset
    // before and after each test so that no case sees another's values.
    static void Reset() {
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
        MainState() = TMainState{};
        InitReceiverRecords();
    }
    void Key(char k, bool shift = false, bool numpad = false) {
        ApplySimulationKey(sim, {k, numpad, shift}, MainSettings().ExaSyst, MainSettings().DozerMode);
    }
    // One main-timer tick: the two simulation steps in their order.
    void Tick() {
        // The order matters: the excavator step uses the antenna position from the previous
        // receiver step, which is why the pose tests tick twice.
        clock.advance(MainSettings().TimerPeriodMs + 1);
        SimulatedExcavatorStep(sim, ctx, boomFoot);
        SimulatedReceiverStep(sim, ctx);
    }

    platform::FakeClock clock;
    TJoystickSim sim;
    TGuidanceState state;
    RecordingTerrain terrain;
    AntennaHooks hooks{state};
    TGuidanceContext ctx{state, &terrain, hooks, clock};
    TBoomFoot boomFoot;
};

TEST_F(Simulation, OneKeyPressMovesOneStepAtTheNextTick) {
    Key('W');
    // One plain press sets a rate of 0.234 m. The tick applies it once and zeroes it again, so a
    // second tick does not move the antenna.
    EXPECT_DOUBLE_EQ(sim.RateX, 0.234);
    Tick();
    EXPECT_DOUBLE_EQ(GpsData[0].X, 998.234);
    EXPECT_EQ(sim.RateX, 0);
    Tick();
    EXPECT_DOUBLE_EQ(GpsData[0].X, 998.234);

    Key('W', true);
    // Shift multiplies the step by 50: 0.234 x 50 = 11.7.
    EXPECT_DOUBLE_EQ(sim.RateX, 11.7);
    Key('E', true);
    // The two RateZ expectations differ by 0.05, which is what the plain 'D' takes away from the
    // value left by shift 'E'.
    EXPECT_DOUBLE_EQ(sim.RateZ, 0.05 + 2.468);
    Key('D');
    EXPECT_DOUBLE_EQ(sim.RateZ, 2.468);
}

TEST_F(Simulation, ShiftTurnChangesTheDirectionByElevenGonAroundTheCentre) {
    Key('F', true);
    EXPECT_DOUBLE_EQ(sim.RateTurn, 11);
    Tick();
    EXPECT_DOUBLE_EQ(state.MachineDirection, 11);
    // The direction is in gon (400 per turn), so 11 gon is 11·π/200 rad. The antenna stays on the
    // 2 m circle around the centre, at centre − 2·(cos c, sin c).
    const double c = 11 * std::numbers::pi / 200;
    EXPECT_NEAR(GpsData[0].X, 1000 - 2 * std::cos(c), 1e-9);
    EXPECT_NEAR(GpsData[0].Y, 2000 - 2 * std::sin(c), 1e-9);
    EXPECT_EQ(sim.RateTurn, 0);
    Key('R', true);
    // Two shift 'R' presses take 22 gon off 11, giving −11, which is wrapped to 389.
    Key('R', true);
    Tick();
    EXPECT_DOUBLE_EQ(state.MachineDirection, 389);  // brought into 0..400
}

TEST_F(Simulation, JointKeysAndTheBucketTiltFollowingTheRoll) {
    struct Row {
        char key;
        bool numpad;
        double TSimJoints::*joint;
        double delta;
    } rows[] = {
        {'4', true, &TSimJoints::BoomAngle, 2}, {'1', true, &TSimJoints::BoomAngle, -2},
        {'5', true, &TSimJoints::ArmAngle, 2},  {'2', true, &TSimJoints::ArmAngle, -2},
        {'6', true, &TSimJoints::BucketAngle, 2}, {'3', true, &TSimJoints::BucketAngle, -2},
        {'O', false, &TSimJoints::Roll, 2},     {'L', false, &TSimJoints::Roll, -2},
        {'U', false, &TSimJoints::Pitch, 2},    {'J', false, &TSimJoints::Pitch, -2},
    };
    for (const Row& r : rows) {
        // Each row reads and checks the joint through a pointer to member, so one loop covers all
        // five joints.
        const double before = sim.Joints.*r.joint;
        Key(r.key, false, r.numpad);
        EXPECT_DOUBLE_EQ(sim.Joints.*r.joint, before + r.delta) << r.key;
    }
    // A plain digit is not the numeric pad.
    const double boom = sim.Joints.BoomAngle;
    // Matched is false here: '4' without the numpad flag does not touch the boom.
    EXPECT_FALSE(ApplySimulationKey(sim, {'4', false, false}, 4, 0).Matched);
    EXPECT_EQ(sim.Joints.BoomAngle, boom);

    Key('O');
    // After the loop the roll is back where it started, and one more 'O' raises it by 2; the
    // bucket tilt is then expected at 268.
    EXPECT_DOUBLE_EQ(sim.Joints.BucketTilt, 268);
    // PoseModel is set for any key on system 4 with DozerMode 0, but not with DozerMode −1 or on
    // system 3.
    EXPECT_TRUE(ApplySimulationKey(sim, {'Q', false, false}, 4, 0).PoseModel);   // every key
    EXPECT_FALSE(ApplySimulationKey(sim, {'O', false, false}, 4, -1).PoseModel); // blade machine
    EXPECT_FALSE(ApplySimulationKey(sim, {'O', false, false}, 3, 0).PoseModel);
}

TEST_F(Simulation, SimulatedBucketStaysWithinReachAndHeight) {
    sim.SimBucketDist = 13.9;
    // 'T' adds to the bucket distance. From 13.9 the result is clamped to 14, and RateDist is
    // zeroed.
    Key('T');
    boomFoot = {1.5, 0};
    state.AntennaPos = {0, 0, 40};
    SimulatedExcavatorStep(sim, ctx, boomFoot);
    EXPECT_EQ(sim.SimBucketDist, 14);
    EXPECT_EQ(sim.RateDist, 0);
    // Boom foot 1.5 m ahead of the centre, bucket 14 m further, facing north.
    EXPECT_NEAR(state.BucketPos.X, 1000 + 1.5 + 14, 1e-9);
    EXPECT_NEAR(state.BucketPos.Z, 40 - 3, 1e-9);
    EXPECT_EQ(hooks.newMachineData, 1);

    // Here the height rises above 5 and the distance falls below 4, so both are clamped to those
    // limits.
    sim.SimBucketHeight = 4.95;
    sim.RateHeight = 0.1234;
    sim.SimBucketDist = 4.05;
    sim.RateDist = -0.1234;
    SimulatedExcavatorStep(sim, ctx, boomFoot);
    EXPECT_EQ(sim.SimBucketHeight, 5);
    EXPECT_EQ(sim.SimBucketDist, 4);
}

TEST_F(Simulation, CentredStickHalvesSmallRatesEachTick) {
    sim.JoystickEnabled = true;
    // Both axes lie near the centre, which counts as a centred stick. RateX 0.4 halves on each
    // step, while RateTurn 150 is not halved.
    sim.JoyX = 32500;
    sim.JoyY = 31000;
    sim.RateX = 0.4;
    sim.RateTurn = 150;
    SimulatedReceiverStep(sim, ctx);
    EXPECT_DOUBLE_EQ(sim.RateX, 0.2);
    SimulatedReceiverStep(sim, ctx);
    EXPECT_DOUBLE_EQ(sim.RateX, 0.1);
    EXPECT_EQ(sim.RateTurn, 150);
    // With x at 34001 the stick is off centre, so no rate is halved.
    sim.JoyX = 34001;  // off centre: the rates stay
    SimulatedReceiverStep(sim, ctx);
    EXPECT_DOUBLE_EQ(sim.RateX, 0.1);
}

TEST(JoystickModes, RatesAndJointsPerMode) {
    struct Row {
        const char* name;
        std::uint16_t buttons;
        std::int32_t x, y, z;
        double dist, turn, height, rx, ry, tilt;
    } rows[] = {
        {"0 forward", 0, kJoyCentre, kJoyCentre - 10000, kJoyCentre, 0.1, 0, 0, 0, 0, 0},
        {"0 dead band", 0, kJoyCentre + 200, kJoyCentre - 4000, kJoyCentre, 0, 0, 0, 0, 0, 0},
        {"0 turn and twist", 0, kJoyCentre + 500, kJoyCentre, kJoyCentre + 6000, 0, 0.1, 0, 0, 0, 6},
        {"0 small twist", 0, kJoyCentre, kJoyCentre, kJoyCentre + 5000, 0, 0, 0, 0, 0, 0},
        {"1 height", 1, kJoyCentre, kJoyCentre + 20000, kJoyCentre, 0, 0, 0.2, 0, 0, 0},
        {"2 move", 2, kJoyCentre + 5000, kJoyCentre - 3000, kJoyCentre, 0, 0, 0, 0.03, 0.05, 0},
        {"2 dead band", 2, kJoyCentre + 2000, kJoyCentre, kJoyCentre, 0, 0, 0, 0, 0, 0},
        {"3 fast", 4 | 2, kJoyCentre + 50, kJoyCentre - 100, kJoyCentre, 0, 0, 0, 0.1, 0.05, 0},
    };
    for (const Row& r : rows) {
        TJoystickSim sim;
        // RateZ is set to 9 beforehand and expected to be 0 afterwards, so DoZMove clears any
        // earlier rate in every mode.
        sim.RateZ = 9;  // every mode starts from zero rates
        DoZMove(sim, r.buttons, r.z, 4);
        const TJoyMoveResult res = DoXYMove(sim, r.buttons, r.x, r.y, 4);
        EXPECT_NEAR(sim.RateDist, r.dist, 1e-12) << r.name;
        EXPECT_NEAR(sim.RateTurn, r.turn, 1e-12) << r.name;
        EXPECT_NEAR(sim.RateHeight, r.height, 1e-12) << r.name;
        EXPECT_NEAR(sim.RateX, r.rx, 1e-12) << r.name;
        EXPECT_NEAR(sim.RateY, r.ry, 1e-12) << r.name;
        EXPECT_EQ(sim.RateZ, 0) << r.name;
        EXPECT_NEAR(sim.Joints.BucketTilt, r.tilt, 1e-12) << r.name;
        EXPECT_TRUE(res.PoseModel) << r.name;
    }
    TJoystickSim sim;
    // In mode 0, pushing y 10000 below the centre moves the boom 0.8 off its 165 start. In mode 1,
    // y 10000 above moves the arm 0.8 and the bucket 1.6.
    DoXYMove(sim, 0, kJoyCentre, kJoyCentre - 10000, 4);
    EXPECT_NEAR(sim.Joints.BoomAngle, 165 - 0.8, 1e-12);
    DoXYMove(sim, 1, kJoyCentre + 1000, kJoyCentre + 10000, 4);
    EXPECT_NEAR(sim.Joints.ArmAngle, 225 + 0.8, 1e-12);
    EXPECT_NEAR(sim.Joints.BucketAngle, 270 + 1.6, 1e-12);
}

TEST(JoystickButtons, SystemThreeRunsEachButtonOncePerPress) {
    // The button function settings are globals, so the test resets them at its end.
    Setting.JoystickLine1 = 1;
    Setting.JoystickLine3 = 3;
    Setting.JoystickLine4 = 5;
    struct Row {
        // In the button word, the low byte holds the buttons now pressed and the high byte marks
        // the ones that just changed. A function runs only when a button's change mark is set.
        std::uint16_t buttons;
        int button;
        TJoystickFunction function;
    } rows[] = {
        {0x0808, 4, TJoystickFunction::HudControl4},
        {0x0809, 0, TJoystickFunction::None},          // button 4 only when alone
        {0x0404 | 0x0004, 3, TJoystickFunction::ZoomIn},
        {0x0101, 1, TJoystickFunction::SavePosition},
        {0x0001, 0, TJoystickFunction::None},          // held, stick moving: nothing again
        {0x0100, 0, TJoystickFunction::None},          // released
        {0x0202, 2, TJoystickFunction::None},          // JoystickLine2 0: no function
    };
    for (const Row& r : rows) {
        TJoystickSim sim;
        // Every row expects RateX 0, so the stick position passed here never moves the machine on
        // system 3.
        const TJoyMoveResult res = DoXYMove(sim, r.buttons, 1, 2, 3);
        EXPECT_EQ(res.Button, r.button) << std::hex << r.buttons;
        EXPECT_EQ(res.Function, r.function) << std::hex << r.buttons;
        EXPECT_EQ(sim.RateX, 0);
    }
    Setting = SettingRecord{};
}

TEST(JoystickLabel, FormatsStateAndRates) {
    TJoystickSim sim;
    sim.JoyX = 100;
    sim.JoyY = 65535;
    sim.JoyZ = 0;
    sim.JoyButtons = 0x0101;
    sim.RateDist = 0.1234;
    sim.RateTurn = -11;
    EXPECT_EQ(JoystickLabelText(sim),
              "x:=100 y:=65535 z:=0 Button 101 l\u00e4ngd  0.123400 vrid -11.000000 hojd  0.000000");
}

// Driving the simulated machine due north and then due east: the pose handed to the scene must
// carry the machine's heading, and the tool must lie ahead of the antenna in that heading.
TEST_F(Simulation, DrivingNorthAndEastPosesTheModelAlongItsHeading) {
    // The chassis and bucket offsets go to RecordingTerrain, which keeps every pose handed to the
    // scene in poses.
    terrain.chassis = {0, 0, 2};
    terrain.bucket = {0, 6, 0};  // 6 m reach, 2 m down
    // The alignment direction of 333 must come through as alignmentGon but must never become
    // headingGon.
    state.AlignmentSample.DirectionGon = 333;  // a design line across the drive: must not be the heading
    const auto lastPose = [&] { return terrain.poses.back(); };

    // The guidance step of a tick runs before that tick's receiver step, so the pose follows one
    // tick later: drive one tick, then look at the next.
    Key('W');
    Tick();
    Tick();
    ASSERT_FALSE(terrain.poses.empty());
    const TWorldPoint northAntenna = state.AntennaPos;
    EXPECT_DOUBLE_EQ(northAntenna.X, 998.234);
    EXPECT_EQ(lastPose().headingGon, 0);
    EXPECT_EQ(lastPose().alignmentGon, 333);
    EXPECT_NEAR(BearingGon(northAntenna, lastPose().point), 0, 1e-9);
    // The pose point lies 8 m ahead of the antenna in x: the 6 m reach plus the 2 m from the
    // antenna to the centre.
    EXPECT_NEAR(lastPose().point.X - northAntenna.X, 6 + 2, 1e-9);  // reach + centre distance

    // Turn to the east (9 x 11 + 1 gon), then drive east.
    for (int i = 0; i < 9; ++i) Key('F', true);
    Key('F');
    Key('S');
    Tick();
    Tick();
    const TWorldPoint eastAntenna = state.AntennaPos;
    EXPECT_DOUBLE_EQ(state.MachineDirection, 100);
    // At 100 gon the antenna sits at y 1998 on the circle, and the 0.234 m step moves it to
    // 1998.234.
    EXPECT_NEAR(eastAntenna.Y, 2000 - 2 + 0.234, 1e-9);  // on the circle west of the centre, moved east
    EXPECT_EQ(lastPose().headingGon, 100);
    EXPECT_EQ(lastPose().alignmentGon, 333);
    EXPECT_NEAR(BearingGon(eastAntenna, lastPose().point), 100, 1e-9);
    // The tool's height is the antenna height less the 2 m chassis offset and the machine's GPS
    // mast height.
    EXPECT_NEAR(lastPose().point.Z, eastAntenna.Z - 2 - MainSettings().Machine.GPSMastHight, 1e-9);
}

// ---- Linux joystick device ------------------------------------------------------------------

class JoystickDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Attach takes the read end of the pipe, and Send writes whole js_event records into the
        // write end.
        ASSERT_EQ(::pipe(fds), 0);
        stick.Attach(fds[0]);
    }
    void TearDown() override {
        // Only the write end is closed here. The unplugged test closes it itself and sets it to −1
        // so it is not closed twice.
        if (fds[1] >= 0) ::close(fds[1]);
    }
    void Send(std::uint8_t type, std::uint8_t number, std::int16_t value) {
        // The js_event field order is time, value, type, number.
        js_event ev{0, value, type, number};
        ASSERT_EQ(::write(fds[1], &ev, sizeof ev), static_cast<ssize_t>(sizeof ev));
    }
    int fds[2] = {-1, -1};
    TLinuxJoystick stick;
};

TEST_F(JoystickDevice, DeliversChangesOnlyAtMostEveryHundredMilliseconds) {
    // Poll returns an empty result when no event has changed the reported state.
    EXPECT_FALSE(stick.Poll(1000));  // nothing pending, nothing moved
    Send(JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);
    Send(JS_EVENT_AXIS, 1, -32767);
    // The axis values −32767..32767 come back shifted to 0..65534. The init event at 0 therefore
    // gives kJoyCentre for x, and −32767 gives y 0.
    auto d = stick.Poll(1000);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->XYMoved);
    EXPECT_FALSE(d->ZMoved);
    EXPECT_EQ(d->X, kJoyCentre);
    EXPECT_EQ(d->Y, 0);

    Send(JS_EVENT_AXIS, 1, 0);
    // At 50 ms after the last delivery the change is held back; at 100 ms it is delivered.
    EXPECT_FALSE(stick.Poll(1050));  // too soon
    auto later = stick.Poll(1100);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Y, kJoyCentre);

    // A move of 999 on x is too small to report, while a full swing on axis 2 reports a z move
    // alone.
    Send(JS_EVENT_AXIS, 0, 999);     // below the threshold
    EXPECT_FALSE(stick.Poll(1300));
    Send(JS_EVENT_AXIS, 2, 32767);
    d = stick.Poll(1400);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->ZMoved);
    EXPECT_FALSE(d->XYMoved);
    EXPECT_EQ(d->Z, 65534);
}

TEST_F(JoystickDevice, ButtonsCarryTheirChangeMarkOnce) {
    Send(JS_EVENT_BUTTON, 0, 1);
    auto d = stick.Poll(1000);
    ASSERT_TRUE(d);
    // Pressing button 0 gives pressed bit 0x01 with its change mark 0x0100. The mark is gone on
    // the next delivery even though the button is still held.
    EXPECT_EQ(d->Buttons, 0x0101);
    Send(JS_EVENT_AXIS, 0, 20000);   // stick moves while the button is held
    d = stick.Poll(1200);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Buttons, 0x0001);
    Send(JS_EVENT_BUTTON, 3, 1);
    Send(JS_EVENT_BUTTON, 0, 0);
    d = stick.Poll(1400);
    ASSERT_TRUE(d);
    // Button 3 is pressed (0x08) and button 0 is released. Both change marks (0x09) appear in the
    // high byte.
    EXPECT_EQ(d->Buttons, 0x0908);
}

TEST_F(JoystickDevice, UnpluggedStickClosesWithItsText) {
    ::close(fds[1]);
    fds[1] = -1;
    std::string error;
    // With the write end closed, the read end reports end of file. Poll then returns nothing,
    // gives the unplugged text and closes the device.
    EXPECT_FALSE(stick.Poll(1000, &error));
    EXPECT_EQ(error, kJoyUnplugged);
    EXPECT_FALSE(stick.IsOpen());
}

TEST(JoystickOpen, ErrorTexts) {
    TLinuxJoystick stick;
    std::string error;
    // A missing folder yields the no-driver text, while a missing file in an existing folder
    // yields the unplugged text.
    EXPECT_FALSE(stick.Open("/nonexistent-tervio-input/js0", error));
    EXPECT_EQ(error, kJoyNoDriver);
    EXPECT_FALSE(stick.Open("/tmp/tervio-no-such-joystick-js9", error));
    EXPECT_EQ(error, kJoyUnplugged);
}

}  // namespace
