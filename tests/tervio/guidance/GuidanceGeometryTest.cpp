#include "GuidanceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kTol = 1e-9;

void ExpectPoint(const TWorldPoint& p, double x, double y, double z, const char* what) {
    EXPECT_NEAR(p.X, x, kTol) << what;
    EXPECT_NEAR(p.Y, y, kTol) << what;
    EXPECT_NEAR(p.Z, z, kTol) << what;
}

// Excavator: tip and centre point from the antenna, hand-computed. Directions in gon; the record's
// angles in degrees (90 degrees = 100 gon), the slew already in gon.
struct ExcavatorRow {
    const char* name;
    double dirGon, tipAngleDeg, tipDist, tipHeight, centreAngleDeg, centreDist, centreHeight, slewGon;
    double tipX, tipY, tipZ, toolX, toolY, toolZ, toolDirGon, slotGon;
};
const ExcavatorRow kExcavatorRows[] = {
    // North-facing machine, tip 90 degrees to the right (east), centre straight ahead.
    {"north", 0, 90, 5, -2, 0, 4, -1, 10, 1000, 2005, 98, 1004, 2000, 99, 0, 11},
    // East-facing machine, tip straight back (west), centre to its right (south).
    {"east", 100, 180, 5, -2, 90, 4, -1, 0, 1000, 1995, 98, 996, 2000, 99, 200, 100},
    // South-facing machine, everything straight ahead (south); slew 100 gon enters x 1.1.
    {"south", 200, 0, 3, 0.5, 0, 2, 0.25, 100, 997, 2000, 100.5, 998, 2000, 100.25, 200, 310},
};

TEST(ExcavatorToolPoints, TipCentreAndHeadingSlotFromTheAntenna) {
    for (const ExcavatorRow& r : kExcavatorRows) {
        TGuidanceMachineData m;
        m.TipAngle = r.tipAngleDeg;
        m.TipDist = r.tipDist;
        m.TipHeight = r.tipHeight;
        m.CentreAngle = r.centreAngleDeg;
        m.CentreDist = r.centreDist;
        m.CentreHeight = r.centreHeight;
        m.Slew = r.slewGon;
        const TExcavatorTool t = ExcavatorToolPoints({1000, 2000, 100}, r.dirGon, m);
        ExpectPoint(t.BucketPos, r.tipX, r.tipY, r.tipZ, r.name);
        ExpectPoint(t.ToolPos, r.toolX, r.toolY, r.toolZ, r.name);
        EXPECT_NEAR(t.ToolDirectionGon, r.toolDirGon, kTol) << r.name;
        EXPECT_NEAR(t.HeadingSlotGon, r.slotGon, kTol) << r.name;
        // The record itself keeps degrees: converting it is the step's business, on its copy.
        EXPECT_EQ(m.CentreAngle, r.centreAngleDeg);
    }
}

TEST(SceneRotations, FollowTheMachineFrameConventions) {
    const double quarter = std::numbers::pi / 2;
    struct Row {
        const char* name;
        TSceneVector got, want;
    } rows[] = {
        {"Rz forward, 100 gon: east", RotateZ({0, 1, 0}, 100 * std::numbers::pi / 200), {1, 0, 0}},
        {"Rz right, 100 gon: south", RotateZ({1, 0, 0}, quarter), {0, -1, 0}},
        {"Rx forward, 90 deg", RotateX({0, 1, 0}, quarter), {0, 0, -1}},
        {"Ry right, 90 deg", RotateY({1, 0, 0}, quarter), {0, 0, -1}},
        {"Ry keeps y", RotateY({0, 2, 0}, 0.3), {0, 2, 0}},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(r.got.x, r.want.x, kTol) << r.name;
        EXPECT_NEAR(r.got.y, r.want.y, kTol) << r.name;
        EXPECT_NEAR(r.got.z, r.want.z, kTol) << r.name;
    }
}

// Wheel loader facing east (100 gon) at antenna (100, 200, 50), antenna offset (0.5 right,
// 1.0 forward, -2.0 up): the reference point is 1 m east and 0.5 m south of the antenna, 2 m
// lower; the bucket pivot 3 m further east and 1 m lower; the edges lie north (left) and south.
struct LoaderRow {
    const char* name;
    int edge;
    double tiltReceivedDeg;
    double bucketX, bucketY, bucketZ;
};
const LoaderRow kLoaderRows[] = {
    {"centre", 0, 0, 99.5, 204, 47},
    {"right edge", 1, 0, 98.3, 204, 47},
    {"left edge", -1, 0, 100.3, 204, 47},
    // A received tilt of 90 degrees turns the right edge straight down.
    {"right edge tilted", 1, 90, 99.5, 204, 45.8},
};

TEST(WheelLoaderToolPoints, ChainFromAntennaToBucketEdge) {
    for (const LoaderRow& r : kLoaderRows) {
        TGuidanceMachineData m;
        m.CentreDist = 3;
        m.CentreHeight = -1;
        m.CurrentBucketWidthLeft = 0.8;
        m.CurrentBucketWidthRight = 1.2;
        m.BucketTilt = 270 - r.tiltReceivedDeg;
        const TWheelLoaderTool t = WheelLoaderToolPoints({100, 200, 50}, 100, {0.5, 1.0, -2.0}, m, r.edge);
        ExpectPoint(t.ToolPos, 99.5, 201, 48, r.name);
        ExpectPoint(t.PosePoint, 99.5, 204, 47, r.name);
        ExpectPoint(t.BucketPos, r.bucketX, r.bucketY, r.bucketZ, r.name);
    }
}

TEST(WheelLoaderToolPoints, PitchAndRollTurnTheAntennaOffset) {
    TGuidanceMachineData m;
    m.BucketTilt = 270;
    m.Pitch = 90;  // forward offset of 1 m becomes 1 m down
    TWheelLoaderTool t = WheelLoaderToolPoints({0, 0, 10}, 0, {0, 1, 0}, m, 0);
    ExpectPoint(t.ToolPos, 0, 0, 9, "pitch");
    m.Pitch = 0;
    m.Roll = 90;  // right offset of 1 m becomes 1 m down
    t = WheelLoaderToolPoints({0, 0, 10}, 0, {1, 0, 0}, m, 0);
    ExpectPoint(t.ToolPos, 0, 0, 9, "roll");
}

TEST(OtherSystems, SurveyPoleAndJoystickModel) {
    ExpectPoint(SurveyToolPos({1, 2, 10}, 1.8), 1, 2, 8.2, "survey");
    // Model bucket 3 m north, 4 m east of the chassis, 1 m lower: reach 5 m plus 0.5 m to the
    // centre; mast 1 m. Machine facing east.
    const TJoystickTool t = JoystickToolPoint({100, 100, 20}, 100, {10, 10, 5}, {14, 13, 4}, 0.5, 1.0);
    EXPECT_NEAR(t.TipDist, 5.5, kTol);
    EXPECT_NEAR(t.TipHeight, -2, kTol);
    ExpectPoint(t.ToolPos, 100, 105.5, 18, "joystick");
}

TEST(DualAntennaHeading, NeedsBothReceiversFixed) {
    EXPECT_NEAR(DualAntennaHeadingGon(1, 10, 0, 1, 0, 0), -100, kTol);
    EXPECT_NEAR(DualAntennaHeadingGon(1, 0, 10, 1, 0, 0), -0.0, kTol);
    EXPECT_NEAR(DualAntennaHeadingGon(1, 0, -10, 1, 0, 0), -200, kTol);
    EXPECT_EQ(DualAntennaHeadingGon(1, 10, 0, 2, 0, 0), kNoHeadingGon);
    EXPECT_EQ(DualAntennaHeadingGon(5, 10, 0, 1, 0, 0), kNoHeadingGon);
}

TEST(GroundSpeed, UndefinedGivesZero) {
    EXPECT_DOUBLE_EQ(GroundSpeedMs(0, 0, 3, 4, 2000), 2.5);
    EXPECT_EQ(GroundSpeedMs(0, 0, 3, 4, 0), 0);   // same tick
    EXPECT_EQ(GroundSpeedMs(1, 1, 1, 1, 0), 0);   // 0/0
    EXPECT_EQ(GroundSpeedMs(0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 100), 0);
}

TEST(GuideLineAngle, UsesTheOldPiAndSkipsCoincidentPoints) {
    const double deg = 180.0 / 3.14159;  // what a right angle in radians becomes
    struct Row {
        double px, py, cx, cy, want;
    } rows[] = {
        {0, 1, 0, 0, 270},                       // dY > 0, dX = 0
        {0, -1, 0, 0, 90},                       // dY < 0
        {1, 0, 0, 0, 90 - std::asin(1.0) * deg}, // dY = 0: the else branch
        {1, 1, 0, 0, std::asin(std::sqrt(0.5)) * deg + 270},
    };
    for (const Row& r : rows) {
        const auto a = GuideLineAngleDeg(r.px, r.py, r.cx, r.cy);
        ASSERT_TRUE(a.has_value());
        EXPECT_NEAR(*a, r.want, 1e-9);
    }
    EXPECT_NE(*GuideLineAngleDeg(1, 0, 0, 0), 0.0);  // not pi: 3.14159 leaves a trace
    EXPECT_FALSE(GuideLineAngleDeg(5, 5, 5, 5).has_value());
}

TEST(TruncatedMillimetres, TruncatesAndRefusesWhatDoesNotFit) {
    EXPECT_EQ(TruncatedMillimetres(1.2345), 1234);
    EXPECT_EQ(TruncatedMillimetres(-0.0125), -12);
    EXPECT_EQ(TruncatedMillimetres(0.0), 0);
    EXPECT_FALSE(TruncatedMillimetres(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(TruncatedMillimetres(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(TruncatedMillimetres(3e6));
    EXPECT_EQ(FloatToStr(0.0), "0");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
}

}  // namespace
