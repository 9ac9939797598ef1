// The RDNAPTRANS 2008 procedure: with the published grids against the published validation points,
// and with synthetic grids for the rules around missing corrections and the quasi-geoid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Rdnap2008.h"
#include "SyntheticDsbb.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Metres per degree of latitude (and of longitude at 52 N), for turning angle errors into ground.
constexpr double kMetresPerDegLat = 111200.0;
constexpr double kMetresPerDegLon52 = 68600.0;

struct ValidationPoint {
    const char* name;
    double latDeg, lonDeg, h;  // ETRS89
    double x, y, nap;          // RD/NAP
    bool checkHeight;
};

// The validation points published with RDNAPTRANS 2008 (ETRS89 to 9 decimals of a degree, RD/NAP
// to 0.1 mm). Required agreement: 1 mm. For no_rd and edge_rd (no RD correction there) only the
// plane coordinates are checked.
constexpr ValidationPoint kValidation[] = {
    {"Texel", 53.160753042, 4.824761912, 42.8614, 117380.1200, 575040.3400, 1.0000, true},
    {"Noord-Groningen", 53.419482050, 6.776726674, 42.3586, 247380.5600, 604580.7800, 2.0000, true},
    {"Amersfoort", 52.155172897, 5.387203657, 43.2551, 155000.0000, 463000.0000, 0.0000, true},
    {"Amersfoort 100m", 52.155172910, 5.387203658, 143.2551, 155000.0000, 463000.0000, 100.0000, true},
    {"Zeeuws-Vlaanderen", 51.368607152, 3.397588595, 47.4024, 16460.9100, 377380.2300, 3.0000, true},
    {"Zuid-Limburg", 50.792584916, 5.773795548, 245.9478, 182260.4500, 311480.6700, 200.0000, true},
    {"Maasvlakte", 51.947393898, 4.072887101, 47.5968, 64640.8900, 440700.0101, 4.0000, true},
    {"no_rd", 52.482440839, 4.268403889, 49.9436, 79000.0100, 500000.2300, 0.0, false},
    {"edge_rd", 51.003976532, 3.891247830, 52.7427, 50000.4500, 335999.6700, 0.0, false},
};
constexpr double kValidationTolM = 0.001;

class Rdnap2008Published : public ::testing::Test {
protected:
    void SetUp() override {
        grids_ = korvo::builtInGrids();
        if (!grids_) GTEST_SKIP() << "built without the RDNAPTRANS 2008 grids";
    }
    const korvo::Rdnap2008Grids* grids_ = nullptr;
};

TEST_F(Rdnap2008Published, ForwardMatchesValidationPoints) {
    for (const auto& p : kValidation) {
        double a = p.lonDeg * kDeg, b = p.latDeg * kDeg, c = p.h;
        ASSERT_EQ(korvo::rdnap2008FromWgs84(*grids_, a, b, c), 0) << p.name;
        EXPECT_NEAR(a, p.x, kValidationTolM) << p.name;
        EXPECT_NEAR(b, p.y, kValidationTolM) << p.name;
        if (p.checkHeight) {
            EXPECT_NEAR(c, p.nap, kValidationTolM) << p.name;
        }
    }
}

TEST_F(Rdnap2008Published, InverseMatchesValidationPoints) {
    for (const auto& p : kValidation) {
        if (!p.checkHeight) continue;  // no published NAP height to start from
        double a = p.x, b = p.y, c = p.nap;
        ASSERT_EQ(korvo::rdnap2008ToWgs84(*grids_, a, b, c), 0) << p.name;
        EXPECT_NEAR((b / kDeg - p.latDeg) * kMetresPerDegLat, 0.0, kValidationTolM) << p.name;
        EXPECT_NEAR((a / kDeg - p.lonDeg) * kMetresPerDegLon52, 0.0, kValidationTolM) << p.name;
        EXPECT_NEAR(c, p.h, kValidationTolM) << p.name;
    }
}

TEST_F(Rdnap2008Published, OutsideTheQuasiGeoidGivesInfinities) {
    // Published points outside the quasi-geoid grid, a point in the North Sea beyond it, and NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double latDeg, lonDeg, h;
    } rows[] = {
        {"outside (Germany)", 48.843030210, 8.723260235, 52.0289},
        {"no_rd&geoid (Belgium)", 50.687420392, 4.608971813, 51.6108},
        {"no_geoid (Belgium)", 51.136825197, 4.601375361, 50.9672},
        {"North Sea", 55.0, 3.0, 40.0},
        {"NaN", nan, 5.0, 0.0},
    };
    for (const auto& r : rows) {
        double a = r.lonDeg * kDeg, b = r.latDeg * kDeg, c = r.h;
        EXPECT_EQ(korvo::rdnap2008FromWgs84(*grids_, a, b, c), -1) << r.name;
        EXPECT_EQ(a, kInf) << r.name;
        EXPECT_EQ(b, kInf) << r.name;
        EXPECT_EQ(c, kInf) << r.name;
    }
    double a = 400000.23, b = 100000.45, c = 32.0;  // RD of the German point
    EXPECT_EQ(korvo::rdnap2008ToWgs84(*grids_, a, b, c), -1);
    EXPECT_EQ(a, kInf);
    EXPECT_EQ(b, kInf);
    EXPECT_EQ(c, kInf);
}

TEST_F(Rdnap2008Published, OutsideTheCorrectionGridsGivesPseudoRd) {
    // no_rd lies off the coast, where the correction grids are blank: plain pseudo-RD, result 0.
    const ValidationPoint& p = kValidation[7];
    double x = 0, y = 0, hBessel = 0;
    korvo::etrs89ToPseudoRd(p.lonDeg, p.latDeg, p.h, x, y, hBessel);
    double a = p.lonDeg * kDeg, b = p.latDeg * kDeg, c = p.h;
    ASSERT_EQ(korvo::rdnap2008FromWgs84(*grids_, a, b, c), 0);
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
}

TEST_F(Rdnap2008Published, AmersfoortRoundTrip) {
    // Well inside 1 cm; the inverse reuses the corrections at the RD point, which costs about 1 um.
    double a = 155000.0, b = 463000.0, c = 0.0;
    ASSERT_EQ(korvo::rdnap2008ToWgs84(*grids_, a, b, c), 0);
    ASSERT_EQ(korvo::rdnap2008FromWgs84(*grids_, a, b, c), 0);
    EXPECT_NEAR(a, 155000.0, 1e-4);
    EXPECT_NEAR(b, 463000.0, 1e-4);
    EXPECT_NEAR(c, 0.0, 1e-6);
}

// Synthetic grids: constant corrections over the RD correction area and a constant quasi-geoid.
constexpr double kDxM = 0.125, kDyM = -0.25, kGeoidM = 40.0;

struct SyntheticSet {
    std::vector<unsigned char> x, y, geoid;
    korvo::Rdnap2008Grids grids() const {
        return {korvo::DsbbGrid(x.data(), x.size()), korvo::DsbbGrid(y.data(), y.size()),
                korvo::DsbbGrid(geoid.data(), geoid.size())};
    }
};

SyntheticSet syntheticSet(std::set<std::pair<int, int>> xBlanks = {}, const char* geoidTag = "DSBB") {
    korvo_test::DsbbSetup rd;
    rd.nx = 32;  // 10 km spacing over RD x -8000..302000, y 288000..628000
    rd.ny = 35;
    rd.xlo = -8000;
    rd.xhi = 302000;
    rd.ylo = 288000;
    rd.yhi = 628000;
    korvo_test::DsbbSetup dx = rd, dy = rd;
    dx.value = [](double, double) { return kDxM; };
    dx.blanks = std::move(xBlanks);
    dy.value = [](double, double) { return kDyM; };
    korvo_test::DsbbSetup geoid;
    geoid.nx = 11;
    geoid.ny = 9;
    geoid.xlo = 3;
    geoid.xhi = 8;
    geoid.ylo = 50;
    geoid.yhi = 54;
    geoid.value = [](double, double) { return kGeoidM; };
    geoid.tag = geoidTag;
    return {makeDsbb(dx), makeDsbb(dy), makeDsbb(geoid)};
}

TEST(Rdnap2008Synthetic, AppliesCorrectionsAndQuasiGeoid) {
    const SyntheticSet set = syntheticSet();
    const korvo::Rdnap2008Grids g = set.grids();
    const double lonDeg = 5.387203657, latDeg = 52.155172897, h = 43.2551;
    double x = 0, y = 0, hBessel = 0;
    korvo::etrs89ToPseudoRd(lonDeg, latDeg, h, x, y, hBessel);

    double a = lonDeg * kDeg, b = latDeg * kDeg, c = h;
    ASSERT_EQ(korvo::rdnap2008FromWgs84(g, a, b, c), 0);
    EXPECT_NEAR(a, x - kDxM, 1e-9);
    EXPECT_NEAR(b, y - kDyM, 1e-9);
    EXPECT_NEAR(c, h - kGeoidM + 0.0088, 1e-9);

    // Back again. The inverse takes NAP as the Bessel height, not the forward's Bessel height, so
    // the similarity transformation lands about 0.05 mm away: 1e-9 degree is 0.1 mm.
    ASSERT_EQ(korvo::rdnap2008ToWgs84(g, a, b, c), 0);
    EXPECT_NEAR(a / kDeg, lonDeg, 1e-9);
    EXPECT_NEAR(b / kDeg, latDeg, 1e-9);
    EXPECT_NEAR(c, h, 1e-4);
}

TEST(Rdnap2008Synthetic, NoXCorrectionMeansNoCorrectionAtAll) {
    // Amersfoort's pseudo-RD (155000, 463000) lies in x-grid cell (16, 17); blank one of its nodes.
    const SyntheticSet set = syntheticSet({{16, 17}});
    const korvo::Rdnap2008Grids g = set.grids();
    const double lonDeg = 5.387203657, latDeg = 52.155172897;
    double x = 0, y = 0, hBessel = 0;
    korvo::etrs89ToPseudoRd(lonDeg, latDeg, 0.0, x, y, hBessel);
    double a = lonDeg * kDeg, b = latDeg * kDeg, c = 0.0;
    ASSERT_EQ(korvo::rdnap2008FromWgs84(g, a, b, c), 0);
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
}

TEST(Rdnap2008Synthetic, UnusableQuasiGeoidGivesInfinities) {
    const SyntheticSet set = syntheticSet({}, "DSRB");
    const korvo::Rdnap2008Grids g = set.grids();
    double a = 5.4 * kDeg, b = 52.1 * kDeg, c = 0.0;
    EXPECT_EQ(korvo::rdnap2008FromWgs84(g, a, b, c), -1);
    EXPECT_EQ(c, kInf);
    a = 155000.0, b = 463000.0, c = 0.0;
    EXPECT_EQ(korvo::rdnap2008ToWgs84(g, a, b, c), -1);
    EXPECT_EQ(a, kInf);
}

}  // namespace
