#include "CompassCentre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Without a compass the heading stays 0.0 and the centre still moves, to the fixed bearing
// -GpsCenterAngle from the antenna; nothing moves unless asked.
TEST(CompassCentre, PlacedFromTheCompassHeadingWhenAsked) {
    TCompassCentreInput in;
    in.DistGpsToCenterM = 2.5;
    in.AntennaX = 1000;
    in.AntennaY = 2000;
    in.AntennaZ = 50;
    in.GpsCenterAngleGon = -2.0;
    in.GpsBomHeightM = 2.0;
    EXPECT_FALSE(CalcCompassCenter(false, in));
    const auto c = CalcCompassCenter(true, in);
    ASSERT_TRUE(c);
    // Bearing -(-2) = +2 gon from the antenna.
    const double a = 2.0 * std::numbers::pi / 200.0;
    EXPECT_NEAR(c->X, 1000 + 2.5 * std::cos(a), 1e-9);
    EXPECT_NEAR(c->Y, 2000 + 2.5 * std::sin(a), 1e-9);
    EXPECT_DOUBLE_EQ(c->Z, 48.0);
    in.CompassHeadingGon = 98.0;   // 98 - (-2) = 100 gon: due east
    const auto e = CalcCompassCenter(true, in);
    EXPECT_NEAR(e->X, 1000.0, 1e-9);
    EXPECT_NEAR(e->Y, 2002.5, 1e-9);
}

}  // namespace
