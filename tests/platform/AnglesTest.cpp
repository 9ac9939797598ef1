/*
 * Checks the angle helpers against a table: three gon normalisers that must agree row by row and
 * never return a negative zero, radian normalisation including infinity, and a plane distance.
 */
#include "Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

TEST(Angles, GonNormalisation) {
    const std::pair<double, double> rows[] = {
        {-50, 350}, {800, 400}, {400, 400}, {1e11, 0}, {-1e11, 0}, {NAN, 0}, {-0.5, 399.5},
        {800.25, 0.25}, {-0.0, 0.0}, {0, 0}, {-400, 0}, {123.4, 123.4},
    };
    // For example, -50 gives -50 + 400 = 350, and -0.5 gives 399.5.
    for (const auto& [in, out] : rows) {
        EXPECT_DOUBLE_EQ(GonNormalized(in), out) << in;
        double v = in;
        NormalizeGon(v);
        EXPECT_DOUBLE_EQ(v, out) << in;
        // EXPECT_DOUBLE_EQ treats -0.0 as equal to 0.0, so the sign is checked on its own.
        EXPECT_FALSE(std::signbit(GonNormalized(in))) << in;
    }
    const std::pair<int32_t, int32_t> ints[] = {{-50, 350}, {800, 400}, {401, 1}, {-400, 0}, {0, 0}};
    for (auto [in, out] : ints) {
        NormalizeGonInt(in);
        EXPECT_EQ(in, out);
    }
    double r = -M_PI / 2;
    // -π/2 + 2π = 1.5π.
    EXPECT_DOUBLE_EQ(NormalizeRad(r), 1.5 * M_PI);
    double big = 5 * M_PI;
    // Here 5π - 4π = π, and the subtraction loses low bits, hence NEAR.
    EXPECT_NEAR(NormalizeRad(big), M_PI, 1e-12);
    double inf = INFINITY;
    EXPECT_TRUE(std::isinf(NormalizeRad(inf))) << "returned unchanged, no endless loop";
}

TEST(Angles, Distance2D) {
    struct P { double x, y; } p{3, 4};
    // This is a 3-4-5 triangle: √(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(Distance2D(p, 0, 0), 5.0);
}

}  // namespace
