// The projection formulas against their plain forms, which call a sine, arctangent or power for
// every term: on thousands of seeded random points both give the same coordinates, well inside
// the 0.1 mm any guidance value may move; the meridian strip and the zone series to a tenth of a
// micrometre, on random points and on a table of points that take each branch of the strip.
#include "Geodesy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

namespace {

// Converts degrees to radians; angles drawn in degrees are multiplied by it before reaching the
// radian-based forms, while geodeticToEcef, ecefToGeodetic and gaussKruger take or return degrees
// and convert inside.
constexpr double kDeg = M_PI / 180.0;
// Tolerance for the tests that must agree to a micrometre; the strip and series tests use their
// own tighter bounds.
constexpr double kSameM = 1e-6;   // a micrometre

namespace plain {

// First eccentricity squared from flattening, e² = f(2 − f); for f = 1/298.257222101, f ≈
// 0.0033528 and e² ≈ 0.0066944.
double e2(const TEllipsoid& e) { return e.F * (2.0 - e.F); }

// Adds four harmonic terms, β_j·sin(2jξ)·cosh(2jη) to ξ and β_j·cos(2jξ)·sinh(2jη) to η, then
// scales both by the radius; beta must hold exactly four coefficients, and each term calls its own
// sine and hyperbolic function. x comes from ξ (northing), y from η (easting).
void series(const double beta[4], double radius, double xi, double eta, double& x, double& y) {
    double sx = xi, sy = eta;
    for (int j = 1; j <= 4; ++j) {
        const double k = 2.0 * j;
        sx += beta[j - 1] * std::sin(k * xi) * std::cosh(k * eta);
        sy += beta[j - 1] * std::cos(k * xi) * std::sinh(k * eta);
    }
    x = radius * sx;
    y = radius * sy;
}

// Takes the latitude and the longitude offset from the central meridian, both in radians. The
// conformal latitude enters as sinh q with q = asinh(tan φ) − e·atanh(e·sin φ). The tests keep
// |dLon| ≤ 1.4 rad, below π/2, so cos dLon stays positive and atan gives the same ξ as atan2. The
// false easting 500000 goes on y only.
void krugerForward(const TProjectionConstants& c, double& x, double& y, double lat, double dLon) {
    const double e = c.Eccentricity;
    const double sinhQ = std::sinh(ArcSinh(std::tan(lat)) - e * ArcTanh(e * std::sin(lat)));
    const double xi = std::atan(sinhQ / std::cos(dLon));
    const double eta = ArcTanh(std::sin(dLon) / std::sqrt(sinhQ * sinhQ + 1.0));
    series(c.Beta, c.RectifyingRadius, xi, eta, x, y);
    y += 500000.0;
}

// Unlike krugerForward, this takes the absolute longitude and the central meridian, longitude
// before latitude. ξ comes from asin(sin φ*·cosh η) instead of an arctangent, and the same series
// and 500000 false easting finish it.
void krugerForwardMeridian(const TProjectionConstants& c, double& x, double& y, double lon, double lat, double cm) {
    const double e = c.Eccentricity;
    const double phiStar = std::atan(std::sinh(ArcSinh(std::tan(lat)) - e * ArcTanh(e * std::sin(lat))));
    const double eta = ArcTanh(std::cos(phiStar) * std::sin(lon - cm));
    const double xi = std::asin(std::sin(phiStar) * std::cosh(eta));
    series(c.Beta, c.RectifyingRadius, xi, eta, x, y);
    y += 500000.0;
}

// One-step latitude from the parametric angle θ. The longitude comes from atan(Y/X), so it is only
// right for X > 0, which holds for the 17°–33° longitudes the zone test feeds through this path.
void bowring(const TEllipsoid& ell, double X, double Y, double Z, double& lat, double& lon) {
    const double root = std::sqrt(1.0 - e2(ell));
    const double p = std::sqrt(X * X + Y * Y);
    const double theta = std::atan(Z / (p * root));
    const double s = std::sin(theta), c = std::cos(theta);
    lat = std::atan((Z + (ell.A * e2(ell) / root) * s * s * s) / (p - ell.A * e2(ell) * c * c * c));
    lon = std::atan(Y / X);
}

// Prime-vertical radius N = a/√(1 − e²·sin²φ); Z uses N(1 − e²) because the point lies on the
// ellipsoid itself, with zero height.
void ecefAtZeroHeight(const TEllipsoid& ell, double lat, double lon, double& X, double& Y, double& Z) {
    const double n = ell.A / std::sqrt(1.0 - e2(ell) * std::sin(lat) * std::sin(lat));
    X = n * std::cos(lat) * std::cos(lon);
    Y = n * std::cos(lat) * std::sin(lon);
    Z = n * (1.0 - e2(ell)) * std::sin(lat);
}

// First-order datum shift: rotations are used directly as small angles with no sine or cosine, the
// rotated vector is scaled by 1 − m, and the translation is subtracted. The copies xc, yc, zc are
// needed because X, Y and Z are overwritten one after another.
void shift(const TProjectionConstants& c, double& X, double& Y, double& Z) {
    const double xc = X, yc = Y, zc = Z, m = c.Scale;
    X = (1.0 - m) * (xc - c.Rz * yc + c.Ry * zc) - c.Dx;
    Y = (1.0 - m) * (c.Rz * xc + yc - c.Rx * zc) - c.Dy;
    Z = (1.0 - m) * (-c.Ry * xc + c.Rx * yc + zc) - c.Dz;
}

// Mode 6 reads a1 as longitude and a2 as latitude, and takes the strip number itself as the
// central meridian in degrees, with no million digit added. Any other mode reads a1 as latitude
// and goes ellipsoid → ECEF → shift → output ellipsoid → Krüger, with the central meridian at
// 3·strip + 18 degrees. For example, strip 2 gives 24°, and the strip is added as millions, so y =
// 2,000,000 + 500,000 + the series easting.
void nationalGridZone(const TProjectionConstants& c, int strip, double& X, double& Y, double a1, double a2) {
    if (c.SystemMode == 6) return krugerForwardMeridian(c, X, Y, a1, a2, strip * kDeg);
    double xc = 0, yc = 0, zc = 0, phi = 0, lambda = 0, x = 0, y = 0;
    ecefAtZeroHeight(c.InputEllipsoid, a1, a2, xc, yc, zc);
    shift(c, xc, yc, zc);
    bowring(c.OutputEllipsoid, xc, yc, zc, phi, lambda);
    krugerForward(c, x, y, phi, lambda - (3.0 * strip + 18.0) * kDeg);
    X = x;
    Y = strip * 1000000.0 + y;
}

// A zero cmDeg or fe selects the built-in central meridian or 1,500,000, so zero cannot itself be
// requested for either. φ* comes from a four-term sine series in φ rather than the closed form. ξ
// uses atan2, which keeps points more than 90° from the central meridian on the right side. The
// fixed offsets 0.0012 and 0.0002 are added last.
void gaussKruger(double& X, double& Y, double latDeg, double lonDeg, double cmDeg, double fe) {
    static constexpr double kBeta[4] = {0.0008352252721347739, 7.56304827964721e-7, 1.186913362663902e-9,
                                        2.41419933103587e-12};
    const double lambda0 = (cmDeg == 0.0 ? 15.808277777777778 : cmDeg) * kDeg;
    const double phi = latDeg * kDeg;
    const double phiStar = phi - 0.003346494762735233 * std::sin(2 * phi) + 4.666474496334731e-6 * std::sin(4 * phi) -
                           8.12105763359015e-9 * std::sin(6 * phi) + 1.542562358624304e-11 * std::sin(8 * phi);
    const double dLambda = lonDeg * kDeg - lambda0;
    const double xi = std::atan2(std::tan(phiStar), std::cos(dLambda));
    const double eta = ArcTanh(std::sin(dLambda) * std::cos(phiStar));
    double x = 0, y = 0;
    series(kBeta, 6366742.5194, xi, eta, x, y);
    X = x + 0.0012;
    Y = y + (fe == 0.0 ? 1500000.0 : fe) + 0.0002;
}

// Like ecefAtZeroHeight, but takes degrees and a height h that lengthens the normal: (N + h)
// horizontally and N(1 − e²) + h along Z.
void geodeticToEcef(const TEllipsoid& ell, double& X, double& Y, double& Z, double latDeg, double lonDeg, double h) {
    const double phi = latDeg * kDeg, lambda = lonDeg * kDeg;
    const double n = ell.A / std::sqrt(1.0 - e2(ell) * std::sin(phi) * std::sin(phi));
    X = (n + h) * std::cos(phi) * std::cos(lambda);
    Y = (n + h) * std::cos(phi) * std::sin(lambda);
    Z = (n * (1.0 - e2(ell)) + h) * std::sin(phi);
}

// Rotations arrive in arc-seconds and are converted here. The full rotation matrix is built from
// exact cosines and sines, scaled by 1 + scale, and the translation is added afterwards. The tests
// hold both Helmert7 overloads to this one result.
void helmert7(const THelmert7Params& p, double& Xo, double& Yo, double& Zo, double X, double Y, double Z) {
    const double rx = p.rx * kArcSecondsToRad, ry = p.ry * kArcSecondsToRad, rz = p.rz * kArcSecondsToRad;
    const double cx = std::cos(rx), cy = std::cos(ry), cz = std::cos(rz);
    const double sx = std::sin(rx), sy = std::sin(ry), sz = std::sin(rz);
    const double k = 1.0 + p.scale;
    Xo = p.dx + k * (cy * cz * X + (cx * sz + sx * sy * cz) * Y + (sx * sz - cx * sy * cz) * Z);
    Yo = p.dy + k * (-cy * sz * X + (cx * cz - sx * sy * sz) * Y + (sx * cz + cx * sy * sz) * Z);
    Zo = p.dz + k * (sy * X - sx * cy * Y + cx * cy * Z);
}

// Same steps as bowring, but every angle uses atan2, so any quadrant works, and degrees are
// returned. At X = Y = 0 (positive zeros) the longitude is atan2(0, 0) = 0, which the on-axis case
// relies on.
void ecefToGeodetic(const TEllipsoid& ell, double& latDeg, double& lonDeg, double X, double Y, double Z) {
    const double root = std::sqrt(1.0 - e2(ell));
    const double p = std::sqrt(X * X + Y * Y);
    const double theta = std::atan2(Z, p * root);
    const double s = std::sin(theta), c = std::cos(theta);
    latDeg = std::atan2(Z + (ell.A * e2(ell) / root) * s * s * s, p - ell.A * e2(ell) * c * c * c) / kDeg;
    lonDeg = std::atan2(Y, X) / kDeg;
}

// Fixed chain: an ellipsoid with a = 6378137 → ECEF → the shift with the constants set below → a
// second ellipsoid → offsets in arc-seconds from a fixed reference → two polynomials in those
// offsets.
void fixedDatumGrid(double& X, double& Y, double lat, double lon) {
    static constexpr TEllipsoid kWgs84{6378137.0, 1.0 / 298.257222101};
    static constexpr TEllipsoid kBessel{6377397.155, 1.0 / 299.1528128};
    TProjectionConstants c;
    c.Scale = 4.0772e-6, c.Rx = 1.9848e-6, c.Ry = -1.7439e-6, c.Rz = 9.0587e-6;
    c.Dx = 565.036, c.Dy = 49.914, c.Dz = 465.839;
    double xc = 0, yc = 0, zc = 0, phi = 0, lambda = 0;
    ecefAtZeroHeight(kWgs84, lat, lon, xc, yc, zc);
    shift(c, xc, yc, zc);
    bowring(kBessel, xc, yc, zc, phi, lambda);
    // Arc-second offsets from the reference, scaled by 1e-4 so the polynomial works in units of
    // 10,000″; a latitude 10,000″ north of the reference gives dp = 1.
    const double dp = 1e-4 * (phi * (180.0 / M_PI * 3600.0) - 187762.178);
    const double dl = 1e-4 * (lambda * (180.0 / M_PI * 3600.0) - 19395.5);
    struct Term {
        int p, q;
        double k;
    };
    // kR feeds X and kS feeds Y; each term is k·dp^p·dl^q. Every kR term has odd q and every kS
    // term has even q, so X changes sign with dl while Y does not.
    static constexpr Term kR[] = {{0, 1, 190066.98903}, {1, 1, -11830.85831}, {2, 1, -114.19754},
                                  {0, 3, -32.3836},     {3, 1, -2.34078},     {1, 3, -0.60639},
                                  {2, 3, 0.15774},      {4, 1, -0.04158},     {0, 5, -0.00661}};
    static constexpr Term kS[] = {{1, 0, 309020.3181}, {0, 2, 3638.36193}, {2, 0, 72.97141}, {1, 2, -157.95222},
                                  {3, 0, 59.79743},    {2, 2, -6.43481},   {0, 4, 0.09351},  {3, 2, -0.07379},
                                  {1, 4, -0.05419},    {4, 0, -0.03444}};
    double sumR = 0, sumS = 0;
    // Neither table has a (0, 0) term, and std::pow(0, 0) is 1, so at the reference point both
    // sums are exactly zero and the result is exactly (155000, 463000).
    for (const Term& t : kR) sumR += t.k * std::pow(dp, t.p) * std::pow(dl, t.q);
    for (const Term& t : kS) sumS += t.k * std::pow(dp, t.p) * std::pow(dl, t.q);
    X = 155000.0 + sumR;
    Y = 463000.0 + sumS;
}

}  // namespace plain

// Number of random points per loop; the loops using EXPECT also stop at the first failure.
constexpr int kPoints = 3000;

// International 1924 with a datum shift (mode 2) and GRS 80 (mode 6), as the zone tests use them.
std::pair<TProjectionConstants, TProjectionConstants> zoneProjections() {
    const THelmert7Params datum{-86.202, -113.394, -104.238, -4.021 * kArcSecondsToRad,
                                -0.410 * kArcSecondsToRad, 0.409 * kArcSecondsToRad, -0.000000804};
    TProjectionConstants intl, grs80;
    SelectProjectionConstants(intl, datum, {6378137.0, 1.0 / 298.257222101}, {6378388.0, 1.0 / 297.0}, 2);
    SelectProjectionConstants(grs80, {}, {}, {}, 6);
    return {intl, grs80};
}

// Each point checks three paths: KrugerForward in mode 2, NationalGridZone in mode 6 on strips
// 21–39, and the full mode 2 chain on northern points. ASSERT stops the test at the first point
// that differs.
TEST(GeodesyPlainForms, ZoneAndMeridianProjectionsGiveThePlainFormsCoordinates) {
    std::mt19937 rng(30);
    std::uniform_real_distribution<double> lat(-84, 84), dLon(-0.35, 0.35), wide(-1.4, 1.4), nordic(55, 71),
        east(17, 33);
    std::uniform_int_distribution<int> strip(1, 4);
    const auto [intl, grs80] = zoneProjections();
    for (int i = 0; i < kPoints; ++i) {
        // i % 10 is zero for i = 0, 10, 20…, so one point in ten takes the wide ±1.4 rad offset.
        const double phi = lat(rng) * kDeg, dl = (i % 10 ? dLon(rng) : wide(rng));
        double x = 0, y = 0, px = 0, py = 0;
        KrugerForward(intl, x, y, phi, dl);
        plain::krugerForward(intl, px, py, phi, dl);
        ASSERT_NEAR(x, px, kSameM) << phi << " " << dl;
        ASSERT_NEAR(y, py, kSameM) << phi << " " << dl;

        // strip(rng) is 1–4, so s is 21, 27, 33 or 39; the longitude is passed as s° + dl, so dl
        // is the offset from that strip's central meridian.
        const int s = 15 + 6 * strip(rng);
        NationalGridZone(grs80, s, x, y, s * kDeg + dl, phi);
        plain::nationalGridZone(grs80, s, px, py, s * kDeg + dl, phi);
        ASSERT_NEAR(x, px, kSameM) << phi << " " << dl;
        ASSERT_NEAR(y, py, kSameM) << phi << " " << dl;

        const int zone = strip(rng);
        const double la = nordic(rng) * kDeg, lo = east(rng) * kDeg;
        // In mode 2 the zone 1–4 sets the central meridian, 3·zone + 18 = 21° to 30°, and the
        // million digit of y; latitude comes first here.
        NationalGridZone(intl, zone, x, y, la, lo);
        plain::nationalGridZone(intl, zone, px, py, la, lo);
        ASSERT_NEAR(x, px, kSameM) << la << " " << lo;
        ASSERT_NEAR(y, py, kSameM) << la << " " << lo;
    }
}

// The meridian strip takes ξ near φ, η and the small angles by short series, each with its exact
// form beyond its range; rounding apart these are the plain form's values, so the two agree to
// nanometres over a strip (both lie within a few nanometres of the series done in extended
// precision), and to a tenth of a micrometre where the coordinates run to thousands of kilometres.
TEST(GeodesyPlainForms, MeridianStripAndZoneSeriesGiveThePlainFormsCoordinatesToNanometres) {
    constexpr double kStripNm = 2e-8, kAnywhereNm = 1e-7;   // m
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> nordic(55, 71), strip(-0.06, 0.06), lat(-84, 84), dLon(-0.35, 0.35),
        wide(-1.4, 1.4);
    const auto [intl, grs80] = zoneProjections();
    for (int i = 0; i < kPoints; ++i) {
        // s cycles through 21, 24, 27 and 30 with i % 4, so every strip gets points; the ±0.06 rad
        // strip is about ±3.4° of longitude.
        const int s = 21 + 3 * (i % 4);
        double x = 0, y = 0, px = 0, py = 0;
        const double phi = nordic(rng) * kDeg, dl = strip(rng);
        NationalGridZone(grs80, s, x, y, s * kDeg + dl, phi);
        plain::nationalGridZone(grs80, s, px, py, s * kDeg + dl, phi);
        ASSERT_NEAR(x, px, kStripNm) << phi << " " << dl;
        ASSERT_NEAR(y, py, kStripNm) << phi << " " << dl;

        // The second and third comparisons reuse this point, and both are held to the 0.1 µm bound
        // rather than the micrometre of the first test.
        const double anyPhi = lat(rng) * kDeg, anyDl = i % 10 ? dLon(rng) : wide(rng);
        NationalGridZone(grs80, s, x, y, s * kDeg + anyDl, anyPhi);
        plain::nationalGridZone(grs80, s, px, py, s * kDeg + anyDl, anyPhi);
        ASSERT_NEAR(x, px, kAnywhereNm) << anyPhi << " " << anyDl;
        ASSERT_NEAR(y, py, kAnywhereNm) << anyPhi << " " << anyDl;

        KrugerForward(intl, x, y, anyPhi, anyDl);
        plain::krugerForward(intl, px, py, anyPhi, anyDl);
        ASSERT_NEAR(x, px, kAnywhereNm) << anyPhi << " " << anyDl;
        ASSERT_NEAR(y, py, kAnywhereNm) << anyPhi << " " << anyDl;
    }
    struct Case {
        const char* what;
        double latDeg, dLonRad;
    };
    // Going by their labels, the points straddle 0.1 rad on both sides of the meridian and reach
    // the equator, the south, large η and the ±84° edges.
    const Case cases[] = {
        {"on the central meridian", 61.0, 0.0},
        {"small-angle sine, at its edge", 61.0, 0.0999},
        {"exact sine, just beyond", 61.0, 0.1001},
        {"exact sine, west", 61.0, -0.1001},
        {"on the equator", 0.0, 0.05},
        {"southern hemisphere", -45.0, 0.03},
        {"large eta, logarithm", -10.0, 0.3},
        {"xi far from phi, arctangent", 45.0, 0.6},
        {"wide, north", 84.0, -1.2},
        {"wide, south", -84.0, 1.4},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0, px = 0, py = 0;
        // All cases use strip 27 in mode 6; EXPECT lets every case report instead of stopping at
        // the first.
        NationalGridZone(grs80, 27, x, y, 27 * kDeg + c.dLonRad, c.latDeg * kDeg);
        plain::nationalGridZone(grs80, 27, px, py, 27 * kDeg + c.dLonRad, c.latDeg * kDeg);
        EXPECT_NEAR(x, px, kAnywhereNm) << c.what;
        EXPECT_NEAR(y, py, kAnywhereNm) << c.what;
    }
}

// Draws random seven-parameter sets (rotations up to ±10″, scale up to ±2e-5) and checks Helmert7
// on the parameters and on Helmert7Matrix(p) against the plain matrix. It then checks the inverse
// on the second ellipsoid and GaussKruger on that result.
TEST(GeodesyPlainForms, SevenParametersAndGaussKruegerGiveThePlainFormsCoordinates) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> lat(50, 72), lon(5, 28), h(-100, 3000), shiftM(-700, 700), rot(-10, 10),
        ppm(-2e-5, 2e-5);
    const TEllipsoid bessel{6377397.155, 1.0 / 299.1528128};
    for (int i = 0; i < kPoints; ++i) {
        // Braced initialisers are evaluated left to right, so the seven draws land in dx, dy, dz,
        // rx, ry, rz and scale in a fixed order.
        const THelmert7Params p{shiftM(rng), shiftM(rng), shiftM(rng), rot(rng), rot(rng), rot(rng), ppm(rng)};
        double X = 0, Y = 0, Z = 0;
        GeodeticToEcef(kWGS84Ellipsoid, X, Y, Z, lat(rng), lon(rng), h(rng));
        double a[3], b[3];
        Helmert7(p, a[0], a[1], a[2], X, Y, Z);
        Helmert7(Helmert7Matrix(p), b[0], b[1], b[2], X, Y, Z);
        double c[3];
        plain::helmert7(p, c[0], c[1], c[2], X, Y, Z);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(a[k], c[k], kSameM);
            ASSERT_NEAR(b[k], c[k], kSameM);
        }
        double la = 0, lo = 0, pla = 0, plo = 0;
        EcefToGeodetic(bessel, la, lo, c[0], c[1], c[2]);
        plain::ecefToGeodetic(bessel, pla, plo, c[0], c[1], c[2]);
        ASSERT_NEAR(la, pla, 1e-11);   // degrees: a micrometre is 1e-11 degrees
        ASSERT_NEAR(lo, plo, 1e-11);
        // Odd i uses the default central meridian and even i uses 15°; multiples of 3 use a 150000
        // false easting and the rest the default, so every pairing occurs within each six points.
        const double cm = i % 2 ? 0.0 : 15.0, fe = i % 3 ? 0.0 : 150000.0;
        double x = 0, y = 0, px = 0, py = 0;
        GaussKruger(x, y, la, lo, cm, fe);
        plain::gaussKruger(px, py, la, lo, cm, fe);
        ASSERT_NEAR(x, px, kSameM) << la << " " << lo;
        ASSERT_NEAR(y, py, kSameM) << la << " " << lo;
    }
}

// Points cover the box 50.6°–53.7° by 3.2°–7.3°, passed in radians.
TEST(GeodesyPlainForms, ApproximateRdGivesThePlainFormsCoordinates) {
    std::mt19937 rng(32);
    std::uniform_real_distribution<double> lat(50.6, 53.7), lon(3.2, 7.3);
    for (int i = 0; i < kPoints; ++i) {
        const double la = lat(rng) * kDeg, lo = lon(rng) * kDeg;
        double x = 0, y = 0, px = 0, py = 0;
        FixedDatumGrid(x, y, la, lo);
        plain::fixedDatumGrid(px, py, la, lo);
        ASSERT_NEAR(x, px, kSameM);
        ASSERT_NEAR(y, py, kSameM);
    }
}

// The hot kernels exist twice, for the x86-64 baseline and for AVX2 with FMA, and the program runs
// the second where it can: each build gives the plain forms' coordinates, on seeded random points
// and on a table of points that take each branch. The other tests run whichever the processor
// picks.
class GeodesyKernelBuilds : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // If the build requested is not the build selected, the processor cannot run it, so that
        // instance is skipped rather than quietly rerunning the other build.
        if (SelectGeodesyKernels(GetParam()) != GetParam()) GTEST_SKIP() << "no AVX2 and FMA on this processor";
    }
    // Requests the wide build again after every instance, so tests outside this suite are not left
    // on a forced baseline.
    void TearDown() override { SelectGeodesyKernels(true); }
};

// Mode 1's chain as the program runs it, against the plain forms one after the other.
void expectSevenParameterChain(const THelmert7Params& p, double latDeg, double lonDeg, double h, double cm, double fe,
                               const char* what) {
    const TEllipsoid bessel{6377397.155, 1.0 / 299.1528128};
    double x = 0, y = 0;
    // The program side builds one GaussKrugerChain from both ellipsoids, the matrix, cm and fe,
    // then runs it in one call; the plain side runs the four plain forms in turn, passing degrees
    // between them.
    SevenParameterGaussKruger(GaussKrugerChain(kWGS84Ellipsoid, Helmert7Matrix(p), bessel, cm, fe), x, y, latDeg,
                              lonDeg, h);
    double X = 0, Y = 0, Z = 0, sx = 0, sy = 0, sz = 0, la = 0, lo = 0, px = 0, py = 0;
    plain::geodeticToEcef(kWGS84Ellipsoid, X, Y, Z, latDeg, lonDeg, h);
    plain::helmert7(p, sx, sy, sz, X, Y, Z);
    plain::ecefToGeodetic(bessel, la, lo, sx, sy, sz);
    plain::gaussKruger(px, py, la, lo, cm, fe);
    EXPECT_NEAR(x, px, kSameM) << what << " " << latDeg << " " << lonDeg;
    EXPECT_NEAR(y, py, kSameM) << what << " " << latDeg << " " << lonDeg;
}

TEST_P(GeodesyKernelBuilds, SevenParametersAndGaussKruegerInOneStepGiveThePlainFormsCoordinates) {
    std::mt19937 rng(34);
    std::uniform_real_distribution<double> lat(50, 72), lon(5, 28), h(-100, 3000), shiftM(-700, 700), rot(-10, 10),
        ppm(-2e-5, 2e-5);
    // EXPECT does not stop the loop, so HasFailure ends it after the first bad point instead of
    // reporting up to 3000.
    for (int i = 0; i < kPoints && !HasFailure(); ++i) {
        const THelmert7Params p{shiftM(rng), shiftM(rng), shiftM(rng), rot(rng), rot(rng), rot(rng), ppm(rng)};
        expectSevenParameterChain(p, lat(rng), lon(rng), h(rng), i % 2 ? 0.0 : 15.0, i % 3 ? 0.0 : 150000.0, "random");
    }
    // The table uses cm = 0 and fe = 0, the defaults; the first case's longitude equals the
    // default central meridian, so its dλ is zero.
    const THelmert7Params sweden{414.1, 41.3, 603.1, -0.855, 2.141, -7.023, 1e-7};
    struct Case {
        const char* what;
        double latDeg, lonDeg;
    };
    const Case cases[] = {
        {"on the central meridian", 59.3, 15.808277777777778},
        {"xi near phi, at a strip's edge", 59.3, 21.5},
        {"xi by the arctangent, far out", 45.0, 50.0},
        {"beyond 90 degrees of longitude", 60.0, 120.0},
        {"west of Greenwich", 55.0, -10.0},
        {"southern hemisphere", -35.0, 20.0},
        {"on the equator", 0.0, 16.0},
        {"near the pole", 89.9, 15.0},
    };
    for (const Case& c : cases) expectSevenParameterChain(sweden, c.latDeg, c.lonDeg, 40.0, 0.0, 0.0, c.what);
    // A datum shift that puts the point on the earth's axis, where the longitude is taken as 0.
    double X = 0, Y = 0, Z = 0;
    // With dx = −X, dy = −Y and no rotation or scale, the shifted X and Y come out zero and only Z
    // remains, so ecefToGeodetic sees p = 0.
    GeodeticToEcef(kWGS84Ellipsoid, X, Y, Z, 89.9, 10.0, 0.0);
    expectSevenParameterChain({-X, -Y, 0, 0, 0, 0, 0}, 89.9, 10.0, 0.0, 0.0, 0.0, "on the axis");
}

TEST_P(GeodesyKernelBuilds, ApproximateRdGivesThePlainFormsCoordinates) {
    std::mt19937 rng(35);
    std::uniform_real_distribution<double> lat(50.6, 53.7), lon(3.2, 7.3);
    // Takes degrees, converts them for both sides, and reports through EXPECT with a label.
    auto expectSame = [](double latDeg, double lonDeg, const char* what) {
        double x = 0, y = 0, px = 0, py = 0;
        FixedDatumGrid(x, y, latDeg * kDeg, lonDeg * kDeg);
        plain::fixedDatumGrid(px, py, latDeg * kDeg, lonDeg * kDeg);
        EXPECT_NEAR(x, px, kSameM) << what << " " << latDeg << " " << lonDeg;
        EXPECT_NEAR(y, py, kSameM) << what << " " << latDeg << " " << lonDeg;
    };
    for (int i = 0; i < kPoints && !HasFailure(); ++i) expectSame(lat(rng), lon(rng), "random");
    // The short arctangent series within 2.8 degrees of the origin (52.156, 5.388), the arctangent
    // beyond, in either angle.
    expectSame(52.156, 5.388, "at the origin");
    // 54.9 − 52.156 = 2.744° and 8.1 − 5.388 = 2.712°, both just inside 2.8°; the next four points
    // each leave that range in one angle, for example 52.156 − 48.0 = 4.156°.
    expectSame(54.9, 8.1, "series at the edge of both");
    expectSame(48.0, 5.4, "latitude beyond, south");
    expectSame(56.0, 5.4, "latitude beyond, north");
    expectSame(52.1, 0.5, "longitude beyond, west");
    expectSame(52.1, 12.0, "longitude beyond, east");
}

TEST_P(GeodesyKernelBuilds, MeridianStripGivesThePlainFormsCoordinates) {
    constexpr double kStripNm = 2e-8, kAnywhereNm = 1e-7;   // m, as above
    // GRS 80 as loaded, with the conformal series worked out, and as constants set by hand without it.
    const TProjectionConstants withSeries = zoneProjections().second;
    // The copy differs only in ConformalSeriesFor, so a failure seen in one run only points at
    // that field.
    TProjectionConstants withoutSeries = withSeries;
    withoutSeries.ConformalSeriesFor = -1.0;
    for (const TProjectionConstants& grs80 : {withSeries, withoutSeries}) {
        SCOPED_TRACE(&grs80 == &withSeries ? "with the conformal series" : "without it");
        auto expectSame = [&](double latRad, double dLonRad, double tolerance) {
            double x = 0, y = 0, px = 0, py = 0;
            NationalGridZone(grs80, 27, x, y, 27 * kDeg + dLonRad, latRad);
            plain::nationalGridZone(grs80, 27, px, py, 27 * kDeg + dLonRad, latRad);
            EXPECT_NEAR(x, px, tolerance) << latRad << " " << dLonRad;
            EXPECT_NEAR(y, py, tolerance) << latRad << " " << dLonRad;
        };
        // The generator is reseeded inside the loop, so both constant sets see the same random
        // points.
        std::mt19937 rng(36);
        std::uniform_real_distribution<double> nordic(55, 71), strip(-0.06, 0.06), lat(-84, 84), wide(-1.4, 1.4);
        for (int i = 0; i < kPoints && !HasFailure(); ++i) {
            expectSame(nordic(rng) * kDeg, strip(rng), kStripNm);
            expectSame(lat(rng) * kDeg, wide(rng), kAnywhereNm);
        }
        // Repeats the earlier table and adds points at and next to both poles.
        const std::pair<double, double> cases[] = {{61.0, 0.0},  {61.0, 0.0999}, {61.0, 0.1001}, {61.0, -0.1001},
                                                   {0.0, 0.05},  {-45.0, 0.03},  {-10.0, 0.3},   {45.0, 0.6},
                                                   {84.0, -1.2}, {-84.0, 1.4},   {89.95, 0.01},  {90.0, 0.01},
                                                   {-90.0, -0.01}};
        for (const auto& [latDeg, dLon] : cases) expectSame(latDeg * kDeg, dLon, kAnywhereNm);
    }
}

// Runs each parameterised test twice, named Baseline for false and Wide for true; SetUp skips the
// Wide run where the processor lacks it.
INSTANTIATE_TEST_SUITE_P(BaselineAndWide, GeodesyKernelBuilds, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Baseline"; });

}  // namespace
