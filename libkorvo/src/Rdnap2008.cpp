#include "Rdnap2008.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "EmbeddedGrids.h"

namespace korvo {

namespace {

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

// NAP = h - N + kNapOffset.
constexpr double kNapOffsetM = 0.0088;

struct Vec3 {
    double x, y, z;
};

// e·atanh(e·s) for |e·s| < 0.1 by its power series, cut where the next term is below 1e-18 of it.
double eAtanhES(double e, double s) {
    const double x = e * s, x2 = x * x, x4 = x2 * x2;
    return e * x * ((1 + x2 * (1.0 / 3)) + x4 * ((1.0 / 5 + x2 * (1.0 / 7)) +
                                              x4 * ((1.0 / 9 + x2 * (1.0 / 11)) + x4 * (1.0 / 13 + x2 * (1.0 / 15)))));
}

// e^b for |b| < 0.02 by its power series to b⁷, summed in pairs of terms (b², b⁴ as the steps)
// so that the additions do not wait on one another.
double expSmall(double b) {
    const double b2 = b * b, b4 = b2 * b2;
    return (1 + b) + b2 * (1.0 / 2 + b * (1.0 / 6)) +
           b4 * ((1.0 / 24 + b * (1.0 / 120)) + b2 * (1.0 / 720 + b * (1.0 / 5040)));
}

Vec3 geographicToGeocentric(const Ellipsoid& el, double sinLat, double cosLat, double lonRad, double h) {
    const double n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
    return {(n + h) * cosLat * std::cos(lonRad), (n + h) * cosLat * std::sin(lonRad),
            (n * (1.0 - el.e2) + h) * sinLat};
}

Vec3 geographicToGeocentric(const Ellipsoid& el, double latRad, double lonRad, double h) {
    return geographicToGeocentric(el, std::sin(latRad), std::cos(latRad), lonRad, h);
}

// Latitude iterated until it changes by no more than kLatitudeTolRad; valid away from the poles.
// Each step's latitude is carried as its sine and cosine, taken from the two legs of its
// arctangent, and the change between steps as the sine of the difference; the arctangent itself
// is taken once, of the last step, and only when `latRad` is asked for.
void geocentricToGeographic(const Ellipsoid& el, const Vec3& p, double* latRad, double& lonRad, double& h,
                            double& sinLatOut) {
    static const double sinTol = std::sin(kLatitudeTolRad);
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    lonRad = std::atan2(p.y, p.x);
    // Bowring's closed form as the start: within about 1e-10 rad at terrestrial heights, so the
    // iteration below usually confirms it after one step.
    const double b = el.a * std::sqrt(1.0 - el.e2);
    const double ep2 = el.e2 / (1.0 - el.e2);
    const double za = p.z * el.a, rb = r * b;
    const double ti = 1.0 / std::sqrt(za * za + rb * rb);
    const double st = za * ti, ct = rb * ti;   // of θ = atan2(z·a, r·b)
    double num = p.z + ep2 * b * st * st * st, den = r - el.e2 * el.a * ct * ct * ct;
    double li = 1.0 / std::sqrt(num * num + den * den);
    double sinLat = num * li, cosLat = den * li;
    for (int k = 0; k < kMaxIterations; ++k) {
        const double n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
        num = p.z + el.e2 * n * sinLat, den = r;
        li = 1.0 / std::sqrt(num * num + den * den);
        const double sinNext = num * li, cosNext = den * li;
        const bool done = std::fabs(sinNext * cosLat - cosNext * sinLat) <= sinTol;
        sinLat = sinNext, cosLat = cosNext;
        if (done) break;
    }
    const double n = el.a / std::sqrt(1.0 - el.e2 * sinLat * sinLat);
    if (latRad) *latRad = std::atan2(num, den);
    sinLatOut = sinLat;
    h = r / cosLat - n;
}

// The same latitude for the forward projection, carried as its tangent t = tan φ, with the
// distance r from the axis and the height. With t, e²·N·sin φ = e²·a·t / √(1 + (1 − e²)·t²), so a
// step costs one square root and one division instead of two of each, and Bowring's start needs
// no normalisation. Stops by the same rule, |φ' − φ| <= kLatitudeTolRad, tested on the tangents
// as |t' − t| <= tan(kLatitudeTolRad)·(1 + t·t').
struct TangentLatitude {
    double t;  // tan φ
    double r;  // distance from the axis, m
    double h;  // height above the ellipsoid, m
};
TangentLatitude geocentricToTangentLatitude(const Ellipsoid& el, const Vec3& p) {
    static const double tanTol = std::tan(kLatitudeTolRad);
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    const double ir = 1.0 / r;
    const double om = 1.0 - el.e2;
    // Bowring: tan φ = (z + e'²·b·sin³θ) / (r − e²·a·cos³θ) with tan θ = z·a / (r·b), both legs
    // multiplied by (z²a² + r²b²)^(3/2).
    const double b = el.a * std::sqrt(om);
    const double ep2 = el.e2 / om;
    const double za = p.z * el.a, rb = r * b;
    const double s = za * za + rb * rb, s32 = s * std::sqrt(s);
    double t = (p.z * s32 + ep2 * b * za * za * za) / (r * s32 - el.e2 * el.a * rb * rb * rb);
    const double zr = p.z * ir, ear = el.e2 * el.a * ir;
    for (int k = 0; k < kMaxIterations; ++k) {
        const double next = zr + ear * t / std::sqrt(1.0 + om * t * t);
        const bool done = std::fabs(next - t) <= tanTol * (1.0 + t * next);
        t = next;
        if (done) break;
    }
    // h = r / cos φ − N = √(1 + t²)·(r − a / √(1 + (1 − e²)·t²))
    const double h = std::sqrt(1.0 + t * t) * (r - el.a / std::sqrt(1.0 + om * t * t));
    return {t, r, h};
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
    double sinLon0, cosLon0;
};
const ProjectionConstants& projection() {
    static const ProjectionConstants p{std::sin(kSphereLatDeg * kDegToRad), std::cos(kSphereLatDeg * kDegToRad),
                                       kAmersfoortLonDeg * kDegToRad, std::sin(kAmersfoortLonDeg * kDegToRad),
                                       std::cos(kAmersfoortLonDeg * kDegToRad)};
    return p;
}

// Sine and cosine of the sphere's longitude difference kN·(λ − λ0) for the Bessel geocentric point
// (px, py) at distance r from the axis, without taking λ: the point's direction turned back by λ0
// gives the sine and cosine of a = λ − λ0, and kN·a = a + δ with δ = (kN − 1)·a, never more than
// 0.0015 rad, whose sine and cosine are short series. a itself is needed only for δ, so to about
// 1e-13 rad: near the central meridian (|tan a| <= 0.1, about 5.7 degrees) the arctangent series
// of tan a to its seventh term gives it well inside that; elsewhere atan2.
void sphereLongitude(const ProjectionConstants& p, double px, double py, double r, double& sinDl, double& cosDl) {
    const double xr = px * p.cosLon0 + py * p.sinLon0, yr = py * p.cosLon0 - px * p.sinLon0;
    const double ir = 1.0 / r;
    const double sa = yr * ir, ca = xr * ir;
    double a = 0;
    if (xr > 0 && std::fabs(yr) <= 0.1 * xr) {
        const double t = yr / xr, t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        a = t * ((1 - t2 * (1.0 / 3)) + t4 * (1.0 / 5 - t2 * (1.0 / 7)) +
                 t8 * ((1.0 / 9 - t2 * (1.0 / 11)) + t4 * (1.0 / 13)));
    } else {
        // λ − λ0 with λ in (−π, π], as the longitude itself would give it
        a = std::atan2(yr, xr);
        if (a > kPi - p.lon0Rad) a -= 2.0 * kPi;
    }
    const double d = (kN - 1.0) * a, d2 = d * d;
    const double sinD = d * (1 - d2 * (1.0 / 6 - d2 * (1.0 / 120)));
    const double cosDm1 = -d2 * (0.5 - d2 * (1.0 / 24));  // cos δ − 1
    sinDl = sa + (sa * cosDm1 + ca * sinD);
    cosDl = ca + (ca * cosDm1 - sa * sinD);
}

void besselToPseudoRd(double tanLat, double sinDl, double cosDl, double& x, double& y) {
    const ProjectionConstants& p = projection();
    // Isometric latitude on the ellipsoid q = ln X − e·atanh(e·sin φ) with
    // X = (1 + sin φ)/cos φ = tan φ + sec φ (as 1/(sec φ − tan φ) south of the equator, where the
    // sum would lose digits), then the conformal sphere latitude Q through sin Q = tanh(w),
    // cos Q = 1 / cosh(w), w = kN·q + kM. e^w = X·e^b with b = kM + (kN − 1)·ln X −
    // kN·e·atanh(e·sin φ): one logarithm, and b below 0.02 for every latitude short of the poles,
    // so e^b by its series.
    const double sec = std::sqrt(1.0 + tanLat * tanLat);
    const double sinLat = tanLat / sec;
    const double X = tanLat >= 0 ? tanLat + sec : 1.0 / (sec - tanLat);
    const double lnX = std::log(X);
    const double b = kM + (kN - 1.0) * lnX - kN * eAtanhES(kE, sinLat);
    const double ew = X * (std::fabs(b) < 0.02 ? expSmall(b) : std::exp(b));
    const double e2w = ew * ew, g = 1.0 / (e2w + 1.0);
    const double sinQ = (e2w - 1.0) * g, cosQ = 2.0 * ew * g;  // tanh(w), 1 / cosh(w)
    const double cosPsi = p.sinB0 * sinQ + p.cosB0 * cosQ * cosDl;
    // r = 2Rk tan(psi / 2) along azimuth alpha, written without dividing by sin(psi).
    const double k = kTwoRk / (1.0 + cosPsi);
    x = kFalseX + k * cosQ * sinDl;
    y = kFalseY + k * (p.cosB0 * sinQ - p.sinB0 * cosQ * cosDl);
}

// Also gives the sine and cosine of the latitude, from the last step's e^(isometric latitude):
// with X = e^ψ, sin φ = (X² − 1)/(X² + 1) and cos φ = 2X/(X² + 1).
void pseudoRdToBessel(double x, double y, double& latRad, double& lonRad, double& sinLat, double& cosLat) {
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
    const double expQ = std::exp(q);
    const double chi = 2.0 * std::atan(expQ) - kPi / 2.0;
    // sin 2kχ from sin χ = tanh q and cos χ = 1/cosh q.
    const double e2q = expQ * expQ, gi = 1.0 / (e2q + 1.0);
    const double sChi = (e2q - 1.0) * gi, cChi = 2.0 * expQ * gi;
    const double s2 = 2 * sChi * cChi, c2 = cChi * cChi - sChi * sChi;
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, c6 = c4 * c2 - s4 * s2;
    const double s8 = s6 * c2 + c6 * s2;
    double lat = chi + kConformalSeries[0] * s2 + kConformalSeries[1] * s4 + kConformalSeries[2] * s6 +
                 kConformalSeries[3] * s8;
    sinLat = std::sin(lat);
    cosLat = std::cos(lat);
    for (int k = 0; k < kMaxIterations; ++k) {
        // e^(q + e·atanh(e·sin φ)), the small second part by its series
        const double X = expQ * expSmall(eAtanhES(kE, sinLat));
        const double next = 2.0 * std::atan(X) - kPi / 2.0;
        const bool done = std::fabs(next - lat) <= kLatitudeTolRad;
        lat = next;
        const double x2 = X * X, xi = 1.0 / (x2 + 1.0);
        sinLat = (x2 - 1.0) * xi, cosLat = 2.0 * X * xi;
        if (done) break;
    }
    latRad = lat;
}

// RD corrections at an RD point; both zero where either grid has no value.
void rdCorrections(const Rdnap2008Grids& g, double x, double y, double& dx, double& dy) {
    if (g.x.interpolate(x, y, 1, dx) != 0 || g.y.interpolate(x, y, 2, dy) != 0) dx = dy = 0.0;
}

int outside(double& a, double& b, double& c) {
    a = b = c = std::numeric_limits<double>::infinity();
    return -1;
}

}  // namespace

void etrs89ToPseudoRd(double lonDeg, double latDeg, double h, double& x, double& y, double& hBessel) {
    const Vec3 etrs = geographicToGeocentric(kGrs80, latDeg * kDegToRad, lonDeg * kDegToRad, h);
    const Vec3 bessel = apply(transformations().toBessel, etrs);
    const TangentLatitude lat = geocentricToTangentLatitude(kBessel, bessel);
    hBessel = lat.h;
    double sinDl = 0, cosDl = 1;
    sphereLongitude(projection(), bessel.x, bessel.y, lat.r, sinDl, cosDl);
    besselToPseudoRd(lat.t, sinDl, cosDl, x, y);
}

void pseudoRdToEtrs89(double x, double y, double hBessel, double& lonDeg, double& latDeg, double& h) {
    double lat = 0, lon = 0, sinLat = 0, cosLat = 1;
    pseudoRdToBessel(x, y, lat, lon, sinLat, cosLat);
    const Vec3 bessel = geographicToGeocentric(kBessel, sinLat, cosLat, lon, hBessel);
    const Vec3 etrs = apply(transformations().toEtrs89, bessel);
    geocentricToGeographic(kGrs80, etrs, &lat, lon, h, sinLat);
    latDeg = lat * kRadToDeg;
    lonDeg = lon * kRadToDeg;
}

int rdnap2008FromWgs84(const Rdnap2008Grids& g, double& a, double& b, double& c) {
    const double lonDeg = a * kRadToDeg, latDeg = b * kRadToDeg, h = c;
    double n = 0;
    if (g.geoid.interpolate(lonDeg, latDeg, 3, n) != 0) return outside(a, b, c);
    double x = 0, y = 0, hBessel = 0;
    etrs89ToPseudoRd(lonDeg, latDeg, h, x, y, hBessel);
    double dx = 0, dy = 0;
    rdCorrections(g, x, y, dx, dy);
    a = x - dx;
    b = y - dy;
    c = h - n + kNapOffsetM;
    return 0;
}

int rdnap2008ToWgs84(const Rdnap2008Grids& g, double& a, double& b, double& c) {
    const double nap = c;
    double dx = 0, dy = 0;
    rdCorrections(g, a, b, dx, dy);
    double lonDeg = 0, latDeg = 0, h = 0;
    pseudoRdToEtrs89(a + dx, b + dy, nap, lonDeg, latDeg, h);
    double n = 0;
    if (g.geoid.interpolate(lonDeg, latDeg, 3, n) != 0) return outside(a, b, c);
    a = lonDeg * kDegToRad;
    b = latDeg * kDegToRad;
    c = nap + n - kNapOffsetM;
    return 0;
}

const Rdnap2008Grids* builtInGrids() {
#if KORVO_HAVE_GRIDS
    static const Rdnap2008Grids grids{DsbbGrid(embedded::kX2c, embedded::kX2cSize),
                                      DsbbGrid(embedded::kY2c, embedded::kY2cSize),
                                      DsbbGrid(embedded::kNlgeo04, embedded::kNlgeo04Size)};
    return &grids;
#else
    return nullptr;
#endif
}

}  // namespace korvo
