// The RD steps before the grid corrections against their plain form, which takes a sine, a
// hyperbolic function or an arctangent at every step: on thousands of seeded random points over
// and around the Netherlands both give the same coordinates, well inside 0.1 mm; the forward
// steps to a hundredth of a micrometre, there and on a table of points that take each of its
// branches (south of the equator, far from the central meridian, across the date line, high above
// the ellipsoid); the inverse steps on a table of their own branches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "Rdnap2008.h"

namespace {
namespace plain {


constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

struct Ellipsoid {
    double a;   // semi-major axis, m
    double e2;  // first eccentricity squared
};
constexpr Ellipsoid ellipsoid(double a, double inverseFlattening) {
    const double f = 1.0 / inverseFlattening;
    return {a, f * (2.0 - f)};
}
constexpr Ellipsoid kGrs80 = ellipsoid(6378137.0, 298.257222101);
constexpr Ellipsoid kBessel = ellipsoid(6377397.155, 299.1528128);

// Latitude iterations stop when the change is no more than this.
constexpr double kLatitudeTolRad = 9e-10 * kDegToRad;
constexpr int kMaxIterations = 20;

// Amersfoort, the centre of the similarity transformation and of the projection (Bessel 1841).
constexpr double kAmersfoortLatDeg = 52.15616055555556;
constexpr double kAmersfoortLonDeg = 5.387638888888889;

// Similarity transformation ETRS89 -> RD Bessel; the inverse uses the negated values.
constexpr double kTx = -593.0248, kTy = -25.9984, kTz = -478.7459;  // m
constexpr double kRx = -1.9342e-6, kRy = 1.6677e-6, kRz = -9.1019e-6;  // rad
constexpr double kScale = -4.0725e-6;

// RD oblique stereographic projection (double projection through the Gauss conformal sphere).
constexpr double kSphereLatDeg = 52.12109724885545;
constexpr double kN = 1.0004758566842447;
constexpr double kM = 0.003773953831934654;
constexpr double kE = 0.08169683122252751;  // Bessel eccentricity
constexpr double kTwoRk = 12764113.458940744571;  // m
constexpr double kFalseX = 155000.0, kFalseY = 463000.0;  // m

constexpr double kE2 = kE * kE, kE4 = kE2 * kE2, kE6 = kE4 * kE2, kE8 = kE4 * kE4;
constexpr double kConformalSeries[4] = {
    kE2 / 2 + 5 * kE4 / 24 + kE6 / 12 + 13 * kE8 / 360,
    7 * kE4 / 48 + 29 * kE6 / 240 + 811 * kE8 / 11520,
    7 * kE6 / 120 + 81 * kE8 / 1120,
    4279 * kE8 / 161280,
};

struct Vec3 {
    double x, y, z;
};

Vec3 geographicToGeocentric(const Ellipsoid& el, double latRad, double lonRad, double h) {
    const double sinLat = std::sin(latRad), cosLat = std::cos(latRad);
    const double n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
    return {(n + h) * cosLat * std::cos(lonRad), (n + h) * cosLat * std::sin(lonRad),
            (n * (1.0 - el.e2) + h) * sinLat};
}

// Latitude iterated until it changes by no more than kLatitudeTolRad; valid away from the poles.
void geocentricToGeographic(const Ellipsoid& el, const Vec3& p, double& latRad, double& lonRad, double& h) {
    const double r = std::hypot(p.x, p.y);
    lonRad = std::atan2(p.y, p.x);
    // Bowring's closed form as the start: within about 1e-10 rad at terrestrial heights, so the
    // iteration below usually confirms it after one step.
    const double b = el.a * std::sqrt(1.0 - el.e2);
    const double ep2 = el.e2 / (1.0 - el.e2);
    const double theta = std::atan2(p.z * el.a, r * b);
    const double st = std::sin(theta), ct = std::cos(theta);
    double lat = std::atan2(p.z + ep2 * b * st * st * st, r - el.e2 * el.a * ct * ct * ct);
    double n = el.a;
    for (int k = 0; k < kMaxIterations; ++k) {
        const double sinLat = std::sin(lat);
        n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
        const double next = std::atan2(p.z + el.e2 * n * sinLat, r);
        const bool done = std::fabs(next - lat) <= kLatitudeTolRad;
        lat = next;
        if (done) break;
    }
    const double sinLat = std::sin(lat);
    n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
    latRad = lat;
    h = r / std::cos(lat) - n;
}

struct Similarity {
    Vec3 from;    // pivot in the source frame
    Vec3 to;      // pivot in the target frame (pivot + translations)
    double r[3][3];
    double scale;  // 1 + s
};

Similarity makeSimilarity(const Vec3& from, const Vec3& to, double rx, double ry, double rz, double s) {
    return {from, to, {{1.0, rz, -ry}, {-rz, 1.0, rx}, {ry, -rx, 1.0}}, 1.0 + s};
}

Vec3 apply(const Similarity& t, const Vec3& p) {
    const double dx = p.x - t.from.x, dy = p.y - t.from.y, dz = p.z - t.from.z;
    return {t.to.x + t.scale * (t.r[0][0] * dx + t.r[0][1] * dy + t.r[0][2] * dz),
            t.to.y + t.scale * (t.r[1][0] * dx + t.r[1][1] * dy + t.r[1][2] * dz),
            t.to.z + t.scale * (t.r[2][0] * dx + t.r[2][1] * dy + t.r[2][2] * dz)};
}

struct Transformations {
    Similarity toBessel;
    Similarity toEtrs89;
};

const Transformations& transformations() {
    static const Transformations t = [] {
        const Vec3 bessel = geographicToGeocentric(kBessel, kAmersfoortLatDeg * kDegToRad,
                                                   kAmersfoortLonDeg * kDegToRad, 0.0);
        const Vec3 etrs89{bessel.x - kTx, bessel.y - kTy, bessel.z - kTz};
        return Transformations{makeSimilarity(etrs89, bessel, kRx, kRy, kRz, kScale),
                               makeSimilarity(bessel, etrs89, -kRx, -kRy, -kRz, -kScale)};
    }();
    return t;
}

struct ProjectionConstants {
    double sinB0, cosB0, lon0Rad;
};
const ProjectionConstants& projection() {
    static const ProjectionConstants p{std::sin(kSphereLatDeg * kDegToRad), std::cos(kSphereLatDeg * kDegToRad),
                                       kAmersfoortLonDeg * kDegToRad};
    return p;
}

void besselToPseudoRd(double latRad, double lonRad, double& x, double& y) {
    const ProjectionConstants& p = projection();
    // Isometric latitude on the ellipsoid, then the conformal sphere latitude Q through
    // sin Q = tanh(w), cos Q = 1 / cosh(w).
    const double sinLat = std::sin(latRad);
    const double q = std::atanh(sinLat) - kE * std::atanh(kE * sinLat);
    const double w = kN * q + kM;
    const double ew = std::exp(w), inv = 1.0 / ew;
    const double sinQ = (ew - inv) / (ew + inv), cosQ = 2.0 / (ew + inv);  // tanh(w), 1 / cosh(w)
    const double dLon = kN * (lonRad - p.lon0Rad);
    const double sinDl = std::sin(dLon), cosDl = std::cos(dLon);
    const double cosPsi = p.sinB0 * sinQ + p.cosB0 * cosQ * cosDl;
    // r = 2Rk tan(psi / 2) along azimuth alpha, written without dividing by sin(psi).
    const double k = kTwoRk / (1.0 + cosPsi);
    x = kFalseX + k * cosQ * sinDl;
    y = kFalseY + k * (p.cosB0 * sinQ - p.sinB0 * cosQ * cosDl);
}

void pseudoRdToBessel(double x, double y, double& latRad, double& lonRad) {
    const ProjectionConstants& p = projection();
    const double u = (x - kFalseX) / kTwoRk, v = (y - kFalseY) / kTwoRk;
    const double rho2 = u * u + v * v;  // tan^2(psi / 2)
    const double cosPsi = (1.0 - rho2) / (1.0 + rho2);
    const double xs = 2.0 * u / (1.0 + rho2);  // sin(alpha) sin(psi)
    const double ys = 2.0 * v / (1.0 + rho2);  // cos(alpha) sin(psi)
    const double sinQ = p.cosB0 * ys + p.sinB0 * cosPsi;
    const double dLon = std::atan2(xs, p.cosB0 * cosPsi - p.sinB0 * ys);
    lonRad = p.lon0Rad + dLon / kN;
    const double q = (std::atanh(sinQ) - kM) / kN;  // isometric latitude on the ellipsoid
    // Start from the series for latitude in terms of conformal latitude (to e^8): within about
    // 1e-12 rad, so the iteration confirms it after one step.
    const double chi = 2.0 * std::atan(std::exp(q)) - kPi / 2.0;
    double lat = chi + kConformalSeries[0] * std::sin(2 * chi) + kConformalSeries[1] * std::sin(4 * chi) +
                 kConformalSeries[2] * std::sin(6 * chi) + kConformalSeries[3] * std::sin(8 * chi);
    for (int k = 0; k < kMaxIterations; ++k) {
        const double next = 2.0 * std::atan(std::exp(q + kE * std::atanh(kE * std::sin(lat)))) - kPi / 2.0;
        const bool done = std::fabs(next - lat) <= kLatitudeTolRad;
        lat = next;
        if (done) break;
    }
    latRad = lat;
}

void etrs89ToPseudoRd(double lonDeg, double latDeg, double h, double& x, double& y, double& hBessel) {
    const Vec3 etrs = geographicToGeocentric(kGrs80, latDeg * kDegToRad, lonDeg * kDegToRad, h);
    const Vec3 bessel = apply(transformations().toBessel, etrs);
    double lat = 0, lon = 0;
    geocentricToGeographic(kBessel, bessel, lat, lon, hBessel);
    besselToPseudoRd(lat, lon, x, y);
}

void pseudoRdToEtrs89(double x, double y, double hBessel, double& lonDeg, double& latDeg, double& h) {
    double lat = 0, lon = 0;
    pseudoRdToBessel(x, y, lat, lon);
    const Vec3 bessel = geographicToGeocentric(kBessel, lat, lon, hBessel);
    const Vec3 etrs = apply(transformations().toEtrs89, bessel);
    geocentricToGeographic(kGrs80, etrs, lat, lon, h);
    latDeg = lat * kRadToDeg;
    lonDeg = lon * kRadToDeg;
}

}  // namespace plain

// The forward steps carry the Bessel latitude as its tangent and the sphere's longitude from the
// point's direction; rounding apart they are the plain form's steps, so the two agree to
// nanometres (both lie within about 5 nm of the same steps done in extended precision).
constexpr double kNanometres = 1e-8;   // m

TEST(Rdnap2008PlainForm, StepsGiveThePlainFormsCoordinates) {
    std::mt19937 rng(2008);
    std::uniform_real_distribution<double> lat(50.2, 54.0), lon(2.8, 7.8), h(-60, 400);
    for (int i = 0; i < 4000; ++i) {
        const double la = lat(rng), lo = lon(rng), hh = h(rng);
        double x = 0, y = 0, hb = 0, px = 0, py = 0, phb = 0;
        korvo::etrs89ToPseudoRd(lo, la, hh, x, y, hb);
        plain::etrs89ToPseudoRd(lo, la, hh, px, py, phb);
        ASSERT_NEAR(x, px, kNanometres) << la << " " << lo;
        ASSERT_NEAR(y, py, kNanometres) << la << " " << lo;
        ASSERT_NEAR(hb, phb, kNanometres) << la << " " << lo;
        double lo2 = 0, la2 = 0, h2 = 0, plo = 0, pla = 0, ph = 0;
        korvo::pseudoRdToEtrs89(px, py, phb, lo2, la2, h2);
        plain::pseudoRdToEtrs89(px, py, phb, plo, pla, ph);
        ASSERT_NEAR(la2, pla, 1e-11) << la << " " << lo;   // 1e-11 degrees: about a micrometre
        ASSERT_NEAR(lo2, plo, 1e-11) << la << " " << lo;
        ASSERT_NEAR(h2, ph, 1e-6) << la << " " << lo;
    }
}

TEST(Rdnap2008PlainForm, ForwardStepsTakeEachBranchAsThePlainFormDoes) {
    struct Case {
        const char* what;
        double latDeg, lonDeg, h;
    };
    const Case cases[] = {
        {"Amersfoort", 52.15616055555556, 5.387638888888889, 0.0},
        {"on the central meridian", 52.1, 5.3876, 40.0},
        {"west, beyond the longitude series", 51.0, -2.0, 10.0},
        {"east, beyond the longitude series", 53.0, 13.0, 100.0},
        {"just north of the equator", 0.0001, 5.39, 0.0},
        {"just south of the equator", -0.0001, 5.39, 0.0},
        {"southern hemisphere", -30.0, 20.0, 0.0},
        {"west of the date line", 45.0, 179.9, 0.0},
        {"east of the date line", 45.0, -179.9, 0.0},
        {"longitude past 180", 52.0, 185.39, 0.0},
        {"far east", 70.0, 90.0, 0.0},
        {"high above the ellipsoid, where Bowring's start needs more steps", 52.2, 5.4, 400e3},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0, hb = 0, px = 0, py = 0, phb = 0;
        korvo::etrs89ToPseudoRd(c.lonDeg, c.latDeg, c.h, x, y, hb);
        plain::etrs89ToPseudoRd(c.lonDeg, c.latDeg, c.h, px, py, phb);
        EXPECT_NEAR(x, px, kNanometres) << c.what;
        EXPECT_NEAR(y, py, kNanometres) << c.what;
        EXPECT_NEAR(hb, phb, kNanometres) << c.what;
    }
}

// The inverse steps take the angles near Amersfoort by short series (longitude difference on the
// sphere, latitude, the similarity's turn about the axis) and by the library functions elsewhere;
// each branch against the plain form, from RD coordinates the plain form gives for these points.
TEST(Rdnap2008PlainForm, InverseStepsTakeEachBranchAsThePlainFormDoes) {
    struct Case {
        const char* what;
        double latDeg, lonDeg, h;
    };
    const Case cases[] = {
        {"Amersfoort", 52.15616055555556, 5.387638888888889, 0.0},
        {"on the central meridian", 52.1, 5.3876, 40.0},
        {"west, beyond the longitude series", 51.0, -2.0, 10.0},
        {"east, beyond the longitude series", 53.0, 13.0, 100.0},
        {"north, beyond the latitude series", 60.0, 5.4, 0.0},
        {"south, beyond the latitude series", 45.0, 5.4, 0.0},
        {"just north of the equator", 0.0001, 5.39, 0.0},
        {"southern hemisphere", -30.0, 20.0, 0.0},
        {"west of the date line", 45.0, 179.9, 0.0},
        {"east of the date line", 45.0, -179.9, 0.0},
        {"far east", 70.0, 90.0, 0.0},
        {"far north and east, where the similarity turns the point far about the axis", 87.0, 95.0, 0.0},
        {"high above the ellipsoid, where Bowring's start needs more steps", 52.2, 5.4, 400e3},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0, hb = 0;
        plain::etrs89ToPseudoRd(c.lonDeg, c.latDeg, c.h, x, y, hb);
        double lon = 0, lat = 0, h = 0, plon = 0, plat = 0, ph = 0;
        korvo::pseudoRdToEtrs89(x, y, hb, lon, lat, h);
        plain::pseudoRdToEtrs89(x, y, hb, plon, plat, ph);
        EXPECT_NEAR(lat, plat, 1e-11) << c.what;
        EXPECT_NEAR(lon, plon, 1e-11) << c.what;
        EXPECT_NEAR(h, ph, 1e-6) << c.what;
        // the table reaches its points: the plain form comes back to them (far across the globe the
        // stereographic projection's round trip loses digits)
        EXPECT_NEAR(plat, c.latDeg, 1e-5) << c.what;
    }
}

}  // namespace
