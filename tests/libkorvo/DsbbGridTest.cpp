// Bicubic Catmull-Rom interpolation in DSBB grids, on synthetic grids with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DsbbGrid.h"
#include "SyntheticDsbb.h"

using korvo::DsbbGrid;
using korvo_test::DsbbSetup;
using korvo_test::makeDsbb;

namespace {

// The a = -0.5 kernel reproduces any quadratic exactly, so interpolated values can be checked
// against the surface itself anywhere more than one node inside the grid.
double quadratic(double x, double y) { return 0.5 + 0.03 * x - 0.02 * y + 0.004 * x * x + 0.003 * x * y - 0.005 * y * y; }

DsbbSetup quadraticGrid() {
    DsbbSetup s;
    s.nx = 12;
    s.ny = 9;
    s.xlo = -8;  // spacing 2 in x, 1.5 in y
    s.xhi = 14;
    s.ylo = 3;
    s.yhi = 15;
    s.value = quadratic;
    return s;
}

TEST(DsbbGrid, ReproducesQuadraticSurfaces) {
    const auto bytes = makeDsbb(quadraticGrid());
    const DsbbGrid g(bytes.data(), bytes.size());
    ASSERT_TRUE(g.usable());
    // Interior points, nodes, and points just inside the one-node margin on every side.
    const struct {
        double x, y;
    } points[] = {{0.3, 7.7}, {3.0, 9.0}, {-6.0 + 1e-9, 4.6}, {11.999, 13.4}, {5.5, 4.5 + 1e-9}, {1.234, 13.499}};
    for (const auto& p : points) {
        double v = 0;
        ASSERT_EQ(g.interpolate(p.x, p.y, 1, v), 0) << p.x << " " << p.y;
        // Nodes are float32, so the surface is reproduced to float rounding of the node values.
        EXPECT_NEAR(v, quadratic(p.x, p.y), 5e-7) << p.x << " " << p.y;
    }
}

TEST(DsbbGrid, NeedsOneNodeSpacingOnEverySide) {
    const auto bytes = makeDsbb(quadraticGrid());
    const DsbbGrid g(bytes.data(), bytes.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // x spacing 2 (-8 .. 14), y spacing 1.5 (3 .. 15): usable strictly inside (-6, 12) x (4.5, 13.5).
    const struct {
        double x, y;
        bool ok;
    } rows[] = {
        {-6.0, 9.0, false}, {-5.999, 9.0, true}, {12.0, 9.0, false}, {11.999, 9.0, true},
        {2.0, 4.5, false},  {2.0, 4.501, true},  {2.0, 13.5, false}, {2.0, 13.499, true},
        {-9.0, 9.0, false}, {2.0, 16.0, false},  {nan, 9.0, false},  {2.0, nan, false},
    };
    for (const auto& r : rows) {
        double v = -1;
        const int code = g.interpolate(r.x, r.y, 2, v);
        EXPECT_EQ(code, r.ok ? 0 : 2) << r.x << " " << r.y;
        if (!r.ok) {
            EXPECT_EQ(v, 0.0);
        }
    }
}

TEST(DsbbGrid, AnyBlankAmongTheSixteenNodesFails) {
    // The point (5.0, 8.5) lies in cell i = 6, j = 3, so nodes i 5..8 and j 2..5 are used.
    const double x = 5.0, y = 8.5;
    for (int i = 4; i <= 9; ++i)
        for (int j = 1; j <= 6; ++j) {
            DsbbSetup s = quadraticGrid();
            s.blanks = {{i, j}};
            const auto bytes = makeDsbb(s);
            const DsbbGrid g(bytes.data(), bytes.size());
            const bool used = i >= 5 && i <= 8 && j >= 2 && j <= 5;
            double v = 0;
            EXPECT_EQ(g.interpolate(x, y, 3, v), used ? 3 : 0) << "blank at " << i << "," << j;
            if (!used) {
                EXPECT_NEAR(v, quadratic(x, y), 5e-7);
            }
        }
}

TEST(DsbbGrid, NodesOutsideTheHeaderRangeFail) {
    // A node a little beyond the header's value range is still accepted (0.0001 margin); further
    // out it counts as a blank.
    for (const auto& [offset, ok] : {std::pair{0.00005, true}, std::pair{0.0005, false}}) {
        DsbbSetup s = quadraticGrid();
        auto bytes = makeDsbb(s);
        double zhi = 0;
        std::memcpy(&zhi, bytes.data() + 48, 8);
        // Node (6, 3) is among the 16 around the test point; raise it above zhi.
        const float raised = static_cast<float>(zhi + offset);
        std::memcpy(bytes.data() + 56 + (3 * 12 + 6) * 4, &raised, 4);
        const DsbbGrid g(bytes.data(), bytes.size());
        double v = 0;
        EXPECT_EQ(g.interpolate(5.0, 8.5, 1, v), ok ? 0 : 1) << offset;
    }
}

TEST(DsbbGrid, NotAGridGivesFour) {
    DsbbSetup wrongTag = quadraticGrid();
    wrongTag.tag = "DSRB";
    DsbbSetup tooSmall = quadraticGrid();
    tooSmall.nx = 3;
    tooSmall.xhi = -4;
    const auto good = makeDsbb(quadraticGrid());
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"wrong tag", makeDsbb(wrongTag)},
        {"fewer than 4 columns", makeDsbb(tooSmall)},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 56)},
        {"one value short", std::vector<unsigned char>(good.begin(), good.end() - 4)},
        {"short header", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
    };
    for (const auto& r : rows) {
        const DsbbGrid g(r.bytes.data(), r.bytes.size());
        double v = -1;
        EXPECT_EQ(g.interpolate(2.0, 9.0, 1, v), korvo::kGridNotDsbb) << r.what;
        EXPECT_EQ(v, 0.0) << r.what;
    }
}

}  // namespace
