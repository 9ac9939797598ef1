// The slewing-centre geometry on generated circles, exact and with noise.
#include "AntennaCentre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr TCentrePoint kCentre{6'571'234.50, 152'345.25, 31.0};

// The antenna at `gon` on a circle of `radius` around kCentre, at height kCentre.Z + 2.
TCentrePoint onCircle(double radius, double gon, double noise = 0, std::mt19937* rng = nullptr) {
    // Converts gon to radians at 400 gon per turn. Angle 0 lies along +X and 100 gon along +Y, the
    // same convention CalculateTravelDirection shows for north and east.
    const double a = gon * std::numbers::pi / 200;
    double dx = 0, dy = 0;
    // Noise needs both a generator and a positive sigma. X and Y each take one normal draw from
    // the same generator, so a seeded generator reproduces the same points.
    if (rng && noise > 0) {
        std::normal_distribution<double> n(0, noise);
        dx = n(*rng);
        dy = n(*rng);
    }
    return {kCentre.X + radius * std::cos(a) + dx, kCentre.Y + radius * std::sin(a) + dy, kCentre.Z + 2};
}

TEST(AntennaCentre, ThreePointsOnAHorizontalCircleGiveAVerticalAxisThroughItsCentre) {
    // The angles 0, 100 and 250 gon give three distinct plan positions that are not collinear, all
    // at one height. The fitted axis is therefore vertical, and At(40) changes only the height.
    const std::optional<TCircleAxis> axis = CircleAxis(onCircle(5, 0), onCircle(5, 100), onCircle(5, 250));
    ASSERT_TRUE(axis);
    EXPECT_NEAR(axis->DX, 0, 1e-9);
    EXPECT_NEAR(axis->DY, 0, 1e-9);
    const TCentrePoint c = axis->At(40);
    EXPECT_NEAR(c.X, kCentre.X, 1e-6);
    EXPECT_NEAR(c.Y, kCentre.Y, 1e-6);
    EXPECT_EQ(c.Z, 40);
}

TEST(AntennaCentre, TrianglesWithoutACircleAreSkipped) {
    // a, b and c lie on one plan line of slope 1, so no circle passes through them.
    const TCentrePoint a{100, 200, 5}, b{101, 201, 6}, c{103, 203, 2};
    EXPECT_FALSE(CircleAxis(a, b, c)) << "collinear in plan";
    EXPECT_FALSE(CircleAxis(a, a, c)) << "two points on top of each other";
    EXPECT_FALSE(CircleAxis(a, b, TCentrePoint{100, 200, 9})) << "first and last in one plan position";
    // A half circle whose points all lie on one line gives no centre at all, never NaN.
    TAntennaCentreState s;
    // These are twelve points on a plan line of slope 2, more than the eleven the half-circle fit
    // needs, so only the collinearity stops the fit.
    for (int i = 0; i < 12; ++i) s.HalfCirclePoints.push_back({100.0 + i, 200.0 + 2 * i, 5});
    EXPECT_FALSE(HalfCircleCentre(s));
}

TEST(AntennaCentre, HalfCircleNeedsElevenPointsAndFindsCentreAndRadius) {
    struct Row {
        size_t points;
        double radius, noise;
        bool found;
        double tolerance;
    };
    const Row rows[] = {
        {10, 5, 0, false, 0},       // "More points needed"
        {11, 5, 0, true, 1e-6},
        {30, 12, 0, true, 1e-6},    // the window limits this radius to 10 m
        {40, 5, 0.01, true, 0.03},  // RTK noise
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.points) + " points, r " + std::to_string(row.radius));
        std::mt19937 rng(7);
        TAntennaCentreState s;
        for (size_t i = 0; i < row.points; ++i) {
            // Dividing by points - 1 puts the first point at 0 gon and the last at 200. Eleven
            // points therefore fall every 20 gon over one half circle.
            TCentrePoint p = onCircle(row.radius, 200.0 * static_cast<double>(i) / static_cast<double>(row.points - 1),
                                      row.noise, &rng);
            p.Z += 0.01 * static_cast<double>(i % 3);   // heights vary; the mean is used
            s.HalfCirclePoints.push_back(p);
        }
        const std::optional<THalfCircleResult> r = HalfCircleCentre(s);
        ASSERT_EQ(r.has_value(), row.found);
        if (!r) continue;
        EXPECT_NEAR(r->Centre.X, kCentre.X, row.tolerance);
        EXPECT_NEAR(r->Centre.Y, kCentre.Y, row.tolerance);
        EXPECT_NEAR(r->Radius, row.radius, row.tolerance);
        double meanZ = 0;
        for (const TCentrePoint& p : s.HalfCirclePoints) meanZ += p.Z;
        EXPECT_NEAR(r->Centre.Z, meanZ / static_cast<double>(row.points), 1e-9) << "the centre at the mean height";
        EXPECT_FALSE(s.TriangleStore.empty());
        EXPECT_EQ(s.TriangleStore.size() % 4, 0u);
    }
}

TEST(AntennaCentre, HalfCirclePointsNeedFiveCentimetresAndStopAtOneHundred) {
    TAntennaCentreState s;
    // The first point is kept. The second, about 4.2 cm away (0.03 in both X and Y), is refused,
    // and the third, 5 cm away in X, is accepted.
    EXPECT_TRUE(AddHalfCirclePoint(s, {10, 10, 1}));
    EXPECT_FALSE(AddHalfCirclePoint(s, {10.03, 10.03, 1}));
    EXPECT_TRUE(AddHalfCirclePoint(s, {10.05, 10, 1}));
    // 150 points 1 m apart overflow the list, so its size stops at the maximum. The newest point,
    // X = 20 + 149 = 169, ends in the final slot.
    for (int i = 0; i < 150; ++i) AddHalfCirclePoint(s, {20.0 + i, 10, 1});
    EXPECT_EQ(s.HalfCirclePoints.size(), kHalfCircleMaxPoints);
    EXPECT_EQ(s.HalfCirclePoints.back().X, 169.0) << "the last slot takes the newest point";
}

TEST(AntennaCentre, LatestPointsMoveOnlyForAStepOfAFifthOfTheRadius) {
    TAntennaCentreState s;
    s.LatestPoints[5] = {100, 100, 1};
    // With radius 5 the step is 5 / 5 = 1 m, so a move of 0.9 m in both X and Y is refused.
    EXPECT_FALSE(AddLatestPoint(s, {100.9, 100.9, 1}, 5)) << "within 1 m in X and in Y";
    // 1.1 m in Y exceeds the step. The new point takes slot 5, and the previous slot-5 point moves
    // down to slot 4.
    EXPECT_TRUE(AddLatestPoint(s, {100, 101.1, 2}, 5));
    EXPECT_EQ(s.LatestPoints[5].Y, 101.1);
    EXPECT_EQ(s.LatestPoints[4].Y, 100);
}

TEST(AntennaCentre, LatestPointsCentreKeepsTrianglesNearTheRadius) {
    TAntennaCentreState s;
    for (int i = 1; i <= 5; ++i) s.LatestPoints[static_cast<size_t>(i)] = onCircle(5, 30.0 * i);
    const std::optional<TCentrePoint> c = LatestPointsCentre(s, 5);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->X, kCentre.X, 1e-6);
    EXPECT_NEAR(c->Y, kCentre.Y, 1e-6);
    EXPECT_EQ(c->Z, kCentre.Z + 2);
    EXPECT_FALSE(LatestPointsCentre(s, 6)) << "every triangle 1 m off the radius";
}

TEST(AntennaCentre, DirectionSlotIsTheNearestWholeGon) {
    // Directions round to the nearest gon and wrap into 0..399: 399.6 and 400 become 0, -0.6
    // becomes 399, and 123.5 rounds up to 124.
    const std::pair<double, int> rows[] = {{399.6, 0}, {399.4, 399}, {0.4, 0}, {123.5, 124}, {-0.6, 399}, {400, 0}};
    for (const auto& [gon, slot] : rows) EXPECT_EQ(DirectionSlot(gon), slot) << gon;
}

// Direction slots filled from a circle, one per `step` gon, from a seeded generator.
TAntennaCentreState directionSlots(double radius, int step, double noise, unsigned seed) {
    std::mt19937 rng(seed);
    TAntennaCentreState s;
    // Fills every step-th slot from 0 and counts each one, so a larger step leaves fewer slots;
    // step 40 fills a quarter as many as step 10.
    for (int g = 0; g < kDirectionSlots; g += step) {
        s.DirectionPoints[static_cast<size_t>(g)] = onCircle(radius, g, noise, &rng);
        ++s.DirectionPointCount;
    }
    return s;
}

TEST(AntennaCentre, DirectionPointsCentreOnExactAndNoisyCircles) {
    struct Row {
        const char* what;
        double noise;
        int step;
        bool found, applies;
    };
    const Row rows[] = {
        {"exact circle", 0, 10, true, true},
        {"RTK noise", 0.005, 4, true, true},
        {"ten slots only", 0, 40, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TAntennaCentreState s = directionSlots(5, row.step, row.noise, 3);
        std::mt19937 rng(11);
        const TCentrePoint oldCentre{kCentre.X + 0.5, kCentre.Y, 0};
        const std::optional<TDirectionCentreResult> r = DirectionPointsCentre(s, 5, oldCentre, rng);
        ASSERT_EQ(r.has_value(), row.found);
        if (!r) continue;
        EXPECT_EQ(DirectionCentreApplies(s, *r, 1, oldCentre), row.applies) << "deviation " << s.CentreDeviation;
        if (!row.applies) continue;
        EXPECT_GE(r->Accepted, 10);
        EXPECT_NEAR(r->Centre.X, kCentre.X, 0.01);
        EXPECT_NEAR(r->Centre.Y, kCentre.Y, 0.01);
        EXPECT_NEAR(s.FoundAxisDX, 0, 1e-3);
        EXPECT_FALSE(r->FarTrial);
        EXPECT_TRUE(std::isfinite(s.FoundCentre.X) && std::isfinite(s.FoundCentre.Y));
        // The same centre again while it is already the heading source: no change.
        EXPECT_FALSE(DirectionCentreApplies(s, *r, 2, r->Centre));
    }
}

TEST(AntennaCentre, DirectionCentreGate) {
    // The deviation figure is the last accepted deviation divided by the number of accepted trials.
    struct Row {
        int accepted;
        double deviation;
        int headingSource;
        double moveM;
        bool applies;
    };
    // The rows show the gate: it needs at least 10 accepted trials and a deviation of at most
    // 0.02. With heading source 2 the centre must also move more than about 2 mm from the current
    // one (0.0019 m fails, 0.0021 m passes). Source 1 applies even with no movement.
    const Row rows[] = {
        {10, 0.02, 1, 1.0, true},     {9, 0.0, 1, 1.0, false},     {10, 0.0201, 1, 1.0, false},
        {50, 0.001, 2, 0.0019, false}, {50, 0.001, 2, 0.0021, true}, {50, 0.001, 1, 0.0, true},
    };
    for (const Row& row : rows) {
        TAntennaCentreState s;
        s.CentreDeviation = row.deviation;
        TDirectionCentreResult r;
        r.Accepted = row.accepted;
        r.Centre = {kCentre.X + row.moveM, kCentre.Y, 0};
        EXPECT_EQ(DirectionCentreApplies(s, r, row.headingSource, kCentre), row.applies)
            << row.accepted << " " << row.deviation << " " << row.headingSource << " " << row.moveM;
    }
}

TEST(AntennaCentre, SameSeedSameCentre) {
    // b is copied from a before either call, and both generators use seed 42. Equal results show
    // that the trials depend only on the state and the generator.
    TAntennaCentreState a = directionSlots(5, 4, 0.01, 5), b = a;
    std::mt19937 ra(42), rb(42);
    const auto r1 = DirectionPointsCentre(a, 5, kCentre, ra), r2 = DirectionPointsCentre(b, 5, kCentre, rb);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->Centre.X, r2->Centre.X);
    EXPECT_EQ(r1->Accepted, r2->Accepted);
}

TEST(AntennaCentre, TravelDirectionAndReversal) {
    TAntennaCentreState s;
    const auto at = [&s](int slot, double x, double y) { s.LatestPoints[static_cast<size_t>(slot)] = {x, y, 0}; };
    bool capture = false;
    TTravelState t;
    at(4, 100, 100);
    at(5, 110, 100);
    // Outside travel mode the direction runs from slot 4 to slot 5: +X is 0 gon, +Y is 100 and -Y
    // is 300.
    EXPECT_NEAR(CalculateTravelDirection(s, false, capture, t), 0, 1e-9) << "north";
    at(5, 100, 110);
    EXPECT_NEAR(CalculateTravelDirection(s, false, capture, t), 100, 1e-9) << "east";
    at(5, 100, 90);
    EXPECT_NEAR(CalculateTravelDirection(s, false, capture, t), 300, 1e-9) << "west";

    // Travel mode: slot 1 to slot 4, against the reference captured once.
    at(1, 90, 100);
    at(4, 100, 100);
    // This call consumes the capture flag, so later calls keep comparing against the 0 gon taken
    // here.
    capture = true;
    EXPECT_NEAR(CalculateTravelDirection(s, true, capture, t), 0, 1e-9);
    EXPECT_FALSE(capture);
    EXPECT_FALSE(t.Reversed);
    // Backing up: the antenna moves south, the machine still faces north.
    at(1, 110, 100);
    // Slot 1 now lies ahead of slot 4, so the movement points to 200 gon; the reported direction
    // stays 0 and Reversed is set.
    EXPECT_NEAR(CalculateTravelDirection(s, true, capture, t), 0, 1e-9);
    EXPECT_TRUE(t.Reversed);
    // The chord of 1.5 lies at about 107.98 gon.
    const double limit = 2 * std::asin(0.75) * 200 / std::numbers::pi;
    for (const auto& [gon, reversed] : {std::pair{limit - 0.01, false}, std::pair{limit + 0.01, true}}) {
        const double a = gon * std::numbers::pi / 200;
        // Slot 1 is placed 10 m behind slot 4 along `gon`, so the movement heads at `gon` from the
        // 0 reference. Unit vectors 107.98 gon apart are 1.5 apart, so Reversed flips between the
        // two trial angles.
        at(1, 100 - 10 * std::cos(a), 100 - 10 * std::sin(a));
        CalculateTravelDirection(s, true, capture, t);
        EXPECT_EQ(t.Reversed, reversed) << gon;
    }
}

TEST(AntennaCentre, PlotMappingAndScale) {
    // The fifth argument scales metres to pixels: (50 - 40) * 50 = 500 and (110 - 100) * 50 = 500.
    // The first pixel follows the Y offset, and the second follows the third argument minus X.
    EXPECT_EQ(PlotPixel(100, 50, 110, 40, 50), (TPlotPixel{500, 500}));
    EXPECT_EQ(PlotPixel(110, 40, 110, 40, 50), (TPlotPixel{0, 0}));
    // (40.006 - 40) * 50 = 0.3 rounds to 0, while (110 - 109.99) * 50 is about 0.5 and comes out
    // as 1.
    EXPECT_EQ(PlotPixel(109.99, 40.006, 110, 40, 50), (TPlotPixel{0, 1})) << "to the nearest pixel";
    EXPECT_EQ(NextPlotScale(50), 500);
    EXPECT_EQ(NextPlotScale(500), 50);
}

// The direction lines: three digits before the point, one after, rounded half away from zero;
// a direction receiver without a heading shows -001.0.
TEST(AntennaCentre, DirectionTextsLineUpTheThreeDirections) {
    // Each label is padded to 22 characters so the values line up. 5.25 is an exact half in binary
    // and shows as 005.3, and 399.96 shows as 400.0 rather than wrapping to 0.
    const TDirectionTexts t = DirectionTexts(5.25, -1, 399.96);
    EXPECT_EQ(t.Single, "Single GPS direction: 005.3");
    EXPECT_EQ(t.Dual, "Dual GPS direction:   -001.0");
    EXPECT_EQ(t.Combined, "Combined direction:   400.0");
    const std::pair<double, const char*> rows[] = {{0, "000.0"}, {0.04, "000.0"}, {-0.04, "000.0"},
                                                   {123.45, "123.5"}, {99.95, "100.0"}, {1234.5, "1234.5"}};
    // -0.04 rounds to zero and prints without a sign, while 1234.5 keeps all four integer digits.
    for (const auto& [gon, text] : rows) EXPECT_EQ(DirectionTexts(gon, 0, 0).Single, std::string("Single GPS direction: ") + text) << gon;
}

}  // namespace
