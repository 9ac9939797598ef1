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

struct SinCos {
    double s, c;
};

// The angle a + b from the sines and cosines of a and b.
SinCos sum(const SinCos& a, const SinCos& b) {
    return {a.s * b.c + a.c * b.s, a.c * b.c - a.s * b.s};
}

// The angle a + δ for |δ| <= 0.004: sin δ and cos δ − 1 by their series (the first terms left out
// are below 2e-20), added to a's sine and cosine so that the small parts are summed first.
SinCos turnSmall(const SinCos& a, double d) {
    const double d2 = d * d;
    const double sinD = d * (1 - d2 * (1.0 / 6 - d2 * (1.0 / 120)));
    const double cosDm1 = -d2 * (0.5 - d2 * (1.0 / 24 - d2 * (1.0 / 720)));
    return {a.s + (a.s * cosDm1 + a.c * sinD), a.c + (a.c * cosDm1 - a.s * sinD)};
}

// sin and cos of x = x0 + d, given those of x0: for |d| <= 0.1 by the series of d to d⁹ and d¹⁰
// (the first terms left out are below 3e-19), with the sine's change sin x − sin x0 on its own;
// elsewhere std::sin and std::cos.
struct NearSinCos {
    SinCos v;
    bool near;
    double ds;  // sin x − sin x0, when near
};
[[gnu::always_inline]] inline NearSinCos sinCosNear(double x, double x0, const SinCos& at0) {
    const double d = x - x0;
    if (!(std::fabs(d) <= 0.1)) return {{std::sin(x), std::cos(x)}, false, 0.0};
    const double d2 = d * d, d4 = d2 * d2;
    const double sinD = d + d * d2 * ((-1.0 / 6 + d2 * (1.0 / 120)) + d4 * (-1.0 / 5040 + d2 * (1.0 / 362880)));
    const double cosDm1 =
        d2 * ((-1.0 / 2 + d2 * (1.0 / 24)) + d4 * ((-1.0 / 720 + d2 * (1.0 / 40320)) + d4 * (-1.0 / 3628800)));
    const double ds = at0.s * cosDm1 + at0.c * sinD;
    return {{at0.s + ds, at0.c + (at0.c * cosDm1 - at0.s * sinD)}, true, ds};
}

// atan t for |t| <= 0.1 by its series to t¹³: the first term left out is below 7e-17.
double atanSmall(double t) {
    const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return t * ((1 - t2 * (1.0 / 3)) + t4 * (1.0 / 5 - t2 * (1.0 / 7)) +
                t8 * ((1.0 / 9 - t2 * (1.0 / 11)) + t4 * (1.0 / 13)));
}

// asinh w for |w| <= 0.1 by its series to w¹¹: the first term left out is below 2e-15, for the
// places that need it only that far.
double asinhSmall(double w) {
    const double w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    return w - w * w2 * ((1.0 / 6 - w2 * (3.0 / 40)) + w4 * (5.0 / 112 - w2 * (35.0 / 1152)) + w8 * (63.0 / 2816));
}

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

Vec3 geographicToGeocentric(const Ellipsoid& el, const SinCos& lat, const SinCos& lon, double h) {
    const double n = el.a / std::sqrt(1.0 - el.e2 * lat.s * lat.s);
    return {(n + h) * lat.c * lon.c, (n + h) * lat.c * lon.s, (n * (1.0 - el.e2) + h) * lat.s};
}

Vec3 geographicToGeocentric(const Ellipsoid& el, double latRad, double lonRad, double h) {
    return geographicToGeocentric(el, {std::sin(latRad), std::cos(latRad)}, {std::sin(lonRad), std::cos(lonRad)}, h);
}

// Geodetic latitude of a geocentric point, carried as its tangent t = tan φ, with the distance
// from the axis and the height. With t, e²·N·sin φ = e²·a·t / √(1 + (1 − e²)·t²), so a step of
// the usual iteration φ' = atan((z + e²·N·sin φ) / r) costs one square root and one division, and
// Bowring's start needs no normalisation. The iteration stops when |φ' − φ| <= kLatitudeTolRad,
// tested on the tangents as |t' − t| <= kLatitudeTolRad·(1 + t·t') (tan of that tolerance is the
// tolerance itself in doubles).
// Near the surface Bowring's start is already within about 5e-16 rad, the first step confirms
// it, and the height takes N from that step's square root: N's change over a step below 1e-13 rad
// is below a nanometre. Bowring's legs and the first step are written with r² only, so that the
// square root of r runs beside them rather than before them.
// Inlined: its two callers use different parts of it.
struct TangentLatitude {
    double t;    // tan φ
    double zn;   // r·tan φ, m
    double rho;  // r·sec φ = √(zn² + r²), m
    double sec;  // sec φ
    double ir;   // 1 / distance from the axis r, 1/m
    double h;    // height above the ellipsoid, m
};
[[gnu::always_inline]] inline TangentLatitude geocentricToTangentLatitude(const Ellipsoid& el, const Vec3& p) {
    constexpr double kSameTan = 1e-13;
    const double r2 = p.x * p.x + p.y * p.y;
    const double r = std::sqrt(r2);
    const double ir = 1.0 / r;
    const double om = 1.0 - el.e2;
    // Bowring: tan φ = (z + e'²·b·sin³θ) / (r − e²·a·cos³θ) with tan θ = z·a / (r·b), both legs
    // multiplied by (z²a² + r²b²)^(3/2): num / (r·dr).
    const double b = el.a * std::sqrt(om);
    const double ep2 = el.e2 / om;
    const double za = p.z * el.a;
    const double s = za * za + b * b * r2, s32 = s * std::sqrt(s);
    const double num = p.z * s32 + ep2 * b * za * za * za, dr = s32 - el.e2 * el.a * b * b * b * r2;
    // The first step from t = num / den without taking that quotient:
    // 1/√(1 + (1 − e²)·t²) = den / √(den² + (1 − e²)·num²) for den > 0.
    const double inv = 1.0 / std::sqrt(r2 * dr * dr + om * num * num);
    const double den = r * dr;
    double iq = den * inv;  // a / N · sec φ
    double zn = p.z + el.e2 * el.a * num * inv;
    double t = zn * ir;
    // |first − t| <= kSameTan·(1 + t·first), times den
    if (!(std::fabs(t * den - num) <= kSameTan * (den + num * t))) {
        const double zr = p.z * ir, ear = el.e2 * el.a * ir;
        t = num / den;
        for (int k = 0; k < kMaxIterations; ++k) {
            const double next = zr + ear * t / std::sqrt(1.0 + om * t * t);
            const bool done = std::fabs(next - t) <= kLatitudeTolRad * (1.0 + t * next);
            t = next;
            if (done) break;
        }
        iq = 1.0 / std::sqrt(1.0 + om * t * t);
        zn = t * r;
    }
    // h = r / cos φ − N = sec φ·(r − a / √(1 + (1 − e²)·t²))
    const double rho = std::sqrt(zn * zn + r2), sec = rho * ir;
    return {t, zn, rho, sec, ir, sec * (r - el.a * iq)};
}

// Similarity about a pivot: to + scale·R·(p − from), the scale folded into R.
struct Similarity {
    Vec3 from;    // pivot in the source frame
    Vec3 to;      // pivot in the target frame (pivot + translations)
    double m[3][3];
};

Similarity makeSimilarity(const Vec3& from, const Vec3& to, double rx, double ry, double rz, double s) {
    const double k = 1.0 + s;
    return {from, to, {{k, k * rz, -k * ry}, {-k * rz, k, k * rx}, {k * ry, -k * rx, k}}};
}

Vec3 apply(const Similarity& t, const Vec3& p) {
    const double dx = p.x - t.from.x, dy = p.y - t.from.y, dz = p.z - t.from.z;
    return {t.to.x + (t.m[0][0] * dx + t.m[0][1] * dy + t.m[0][2] * dz),
            t.to.y + (t.m[1][0] * dx + t.m[1][1] * dy + t.m[1][2] * dz),
            t.to.z + (t.m[2][0] * dx + t.m[2][1] * dy + t.m[2][2] * dz)};
}

// Everything the steps use that does not depend on the point.
struct Constants {
    Similarity toBessel;
    Similarity toEtrs89;
    double lat0Rad, tanLat0, secLat0, lnX0;  // Amersfoort, the centre of the series below; lnX0 = asinh(tanLat0)
    SinCos lat0;
    double n0, nSeries;  // GRS80 N at lat0, and e²/(1 − e²·sin²lat0)
    double lon0Rad;
    SinCos lon0;
    double sinB0, cosB0;  // the sphere's latitude of Amersfoort
    double secB0, lB0;    // 1/cosB0, atanh(sinB0)
};

const Constants& constants() {
    static const Constants c = [] {
        const double lat0 = kAmersfoortLatDeg * kDegToRad, lon0 = kAmersfoortLonDeg * kDegToRad;
        const Vec3 bessel = geographicToGeocentric(kBessel, lat0, lon0, 0.0);
        const Vec3 etrs89{bessel.x - kTx, bessel.y - kTy, bessel.z - kTz};
        const double tan0 = std::tan(lat0), sec0 = std::sqrt(1.0 + tan0 * tan0), sin0 = std::sin(lat0);
        const double w0 = 1.0 - kGrs80.e2 * sin0 * sin0;
        return Constants{makeSimilarity(etrs89, bessel, kRx, kRy, kRz, kScale),
                         makeSimilarity(bessel, etrs89, -kRx, -kRy, -kRz, -kScale),
                         lat0,
                         tan0,
                         sec0,
                         std::log(tan0 + sec0),
                         {sin0, std::cos(lat0)},
                         kGrs80.a / std::sqrt(w0),
                         kGrs80.e2 / w0,
                         lon0,
                         {std::sin(lon0), std::cos(lon0)},
                         std::sin(kSphereLatDeg * kDegToRad),
                         std::cos(kSphereLatDeg * kDegToRad),
                         1.0 / std::cos(kSphereLatDeg * kDegToRad),
                         std::atanh(std::sin(kSphereLatDeg * kDegToRad))};
    }();
    return c;
}

// Sine and cosine of the sphere's longitude difference kN·(λ − λ0) for the Bessel geocentric point
// (px, py) at distance 1/ir from the axis, without taking λ: the point's direction turned back by
// λ0 gives the sine and cosine of a = λ − λ0, and kN·a = a + δ with δ = (kN − 1)·a, never more than
// 0.0015 rad. a itself is needed only for δ, so to about 1e-14 rad: near the central meridian
// (|sin a| <= 0.1, about 5.7 degrees) the arcsine series of sin a to its eleventh power gives it
// well inside that (the first term left out is below 2e-15); elsewhere atan2.
SinCos sphereLongitude(const Constants& c, double px, double py, double ir) {
    const double xr = px * c.lon0.c + py * c.lon0.s, yr = py * c.lon0.c - px * c.lon0.s;
    const SinCos dir{yr * ir, xr * ir};
    double a = 0;
    if (xr > 0 && std::fabs(dir.s) <= 0.1) {
        const double s = dir.s, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
        a = s + s * s2 * ((1.0 / 6 + s2 * (3.0 / 40)) + s4 * (5.0 / 112 + s2 * (35.0 / 1152)) + s8 * (63.0 / 2816));
    } else {
        // λ − λ0 with λ in (−π, π], as the longitude itself would give it
        a = std::atan2(yr, xr);
        if (a > kPi - c.lon0Rad) a -= 2.0 * kPi;
    }
    return turnSmall(dir, (kN - 1.0) * a);
}

// Isometric latitude on the ellipsoid q = ln X − e·atanh(e·sin φ) with X = (1 + sin φ)/cos φ =
// tan φ + sec φ (as 1/(sec φ − tan φ) south of the equator, where the sum would lose digits), then
// the conformal sphere latitude Q through sin Q = tanh(w), cos Q = 1 / cosh(w), w = kN·q + kM.
// e^w = X·e^b with b = kM + (kN − 1)·ln X − kN·e·atanh(e·sin φ): one logarithm, and b below 0.02
// for every latitude short of the poles, so e^b by its series. With E = e^w, sin Q = (E² − 1)/(E² + 1)
// and cos Q = 2E/(E² + 1), so the stereographic radius 2Rk·tan(ψ/2) = 2Rk·sin ψ/(1 + cos ψ) along
// the azimuth takes a single division, by (E² + 1)·(1 + cos ψ).
// ln X = asinh(tan φ) enters only through (kN − 1)·ln X, so it is needed to about 1e-14: near
// Amersfoort as asinh(tan φ0) + asinh(w) with w = tan φ·sec φ0 − tan φ0·sec φ (the sinh of
// ln X − ln X0), by the series of w to w¹¹ for |w| <= 0.1 (the first term left out is below 2e-15).
void besselToPseudoRd(const Constants& c, double tanLat, double sec, double sinLat, const SinCos& dl, double& x,
                      double& y) {
    const double X = tanLat >= 0 ? tanLat + sec : 1.0 / (sec - tanLat);
    const double w = tanLat * c.secLat0 - c.tanLat0 * sec;
    const double lnX = std::fabs(w) <= 0.1 ? c.lnX0 + asinhSmall(w) : std::log(X);
    const double b = kM + (kN - 1.0) * lnX - kN * eAtanhES(kE, sinLat);
    const double ew = X * (std::fabs(b) < 0.02 ? expSmall(b) : std::exp(b));
    const double e2wm1 = ew * ew - 1.0, twoEw = 2.0 * ew;  // (E² + 1)·sin Q, (E² + 1)·cos Q
    const double twoEwCosDl = twoEw * dl.c;
    const double k = kTwoRk / ((e2wm1 + 2.0) + c.sinB0 * e2wm1 + c.cosB0 * twoEwCosDl);
    x = kFalseX + k * (twoEw * dl.s);
    y = kFalseY + k * (c.cosB0 * e2wm1 - c.sinB0 * twoEwCosDl);
}

// The sphere back to Bessel: the longitude difference on the sphere as an angle (for the
// longitude itself) and as its sine and cosine, and the latitude as its sine and cosine, from the
// last step's e^(isometric latitude): with X = e^ψ, sin φ = (X² − 1)/(X² + 1) and
// cos φ = 2X/(X² + 1). The start is the series for latitude in terms of conformal latitude χ (to
// e⁸, within about 1e-12 rad), its sine and cosine turned from χ's by the series' small sum, so the
// iteration confirms it after one step.
struct BesselPoint {
    double lonRad;
    SinCos lon, lat;
};
BesselPoint pseudoRdToBessel(const Constants& c, double x, double y) {
    const double u = (x - kFalseX) * (1.0 / kTwoRk), v = (y - kFalseY) * (1.0 / kTwoRk);
    const double rho2 = u * u + v * v;  // tan^2(psi / 2)
    const double g = 1.0 / (1.0 + rho2);
    const double cosPsi = (1.0 - rho2) * g;
    const double xs = 2.0 * u * g;  // sin(alpha) sin(psi) = cos Q·sin(dLon)
    const double ys = 2.0 * v * g;  // cos(alpha) sin(psi)
    const double sinQ = c.cosB0 * ys + c.sinB0 * cosPsi;
    const double den = c.cosB0 * cosPsi - c.sinB0 * ys;  // cos Q·cos(dLon)
    // dLon = atan2(xs, den), near the central meridian by the series
    const double dLon = den > 0 && std::fabs(xs) <= 0.1 * den ? atanSmall(xs / den) : std::atan2(xs, den);
    const double cosQ2 = xs * xs + den * den, icq = 1.0 / std::sqrt(cosQ2), cosQ = cosQ2 * icq;
    // λ − λ0 = dLon / kN = dLon + δ with δ = (1/kN − 1)·dLon, never more than 0.0015 rad
    const double delta = (1.0 / kN - 1.0) * dLon;
    BesselPoint out;
    out.lonRad = c.lon0Rad + (dLon + delta);
    out.lon = sum(c.lon0, turnSmall({xs * icq, den * icq}, delta));

    // e^q of the isometric latitude on the ellipsoid q = (L − kM)/kN, L = atanh(sin Q) the sphere's:
    // e^q = e^L·e^b with e^L = (1 + sin Q)/cos Q (as cos Q/(1 − sin Q) south of the equator) and
    // b = −(1 − 1/kN)·L − kM/kN below 0.02 short of the poles, so e^b by its series. L enters only
    // through b, so to about 1e-14: near Amersfoort as L0 + asinh(w) with w = tan Q·sec B0 −
    // tan B0·sec Q = (sin Q − sin B0)/(cos Q·cos B0), the sinh of L − L0.
    const double eL = sinQ >= 0 ? (1.0 + sinQ) * icq : cosQ / (1.0 - sinQ);
    const double w = (sinQ - c.sinB0) * icq * c.secB0;
    const double L = std::fabs(w) <= 0.1 ? c.lB0 + asinhSmall(w) : std::log(eL);
    const double b = -(1.0 - 1.0 / kN) * L - kM / kN;
    const double expQ = eL * (std::fabs(b) < 0.02 ? expSmall(b) : std::exp(b));
    // sin 2kχ from sin χ = tanh q and cos χ = 1/cosh q.
    const double e2q = expQ * expQ, gi = 1.0 / (e2q + 1.0);
    const double sChi = (e2q - 1.0) * gi, cChi = 2.0 * expQ * gi;
    const double s2 = 2 * sChi * cChi, c2 = cChi * cChi - sChi * sChi;
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, c6 = c4 * c2 - s4 * s2;
    const double s8 = s6 * c2 + c6 * s2;
    SinCos lat = turnSmall({sChi, cChi}, (kConformalSeries[0] * s2 + kConformalSeries[1] * s4) +
                                             (kConformalSeries[2] * s6 + kConformalSeries[3] * s8));
    for (int k = 0; k < kMaxIterations; ++k) {
        // e^(q + e·atanh(e·sin φ)), the small second part by its series
        const double X = expQ * expSmall(eAtanhES(kE, lat.s));
        const double x2 = X * X, xi = 1.0 / (x2 + 1.0);
        const SinCos next{(x2 - 1.0) * xi, 2.0 * X * xi};
        // |sin(next − lat)|, which is |next − lat| at these sizes
        const bool done = std::fabs(next.s * lat.c - next.c * lat.s) <= kLatitudeTolRad;
        lat = next;
        if (done) break;
    }
    out.lat = lat;
    return out;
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

namespace {

// The forward steps from radians, as the C functions hand them over: the series below resolve
// far finer than a degree's round trip through radians, so taking the radians as they come keeps
// the full conversion equal to these steps on the same point.
void etrs89ToPseudoRdRad(double lonRad, double latRad, double h, double& x, double& y, double& hBessel) {
    const Constants& c = constants();
    const NearSinCos lat = sinCosNear(latRad, c.lat0Rad, c.lat0);
    const SinCos lon = sinCosNear(lonRad, c.lon0Rad, c.lon0).v;
    // Near Amersfoort N = a/√(1 − e²·sin²φ) by the binomial series of
    // v = e²·(sin²φ − sin²φ0)/(1 − e²·sin²φ0), below 1.2e-3, to v⁶ (the first term left out is
    // below 1e-20).
    Vec3 etrs{};
    if (lat.near) {
        const double v = c.nSeries * lat.ds * (lat.v.s + c.lat0.s), v2 = v * v;
        const double n = c.n0 * ((1 + v * (1.0 / 2)) + v2 * ((3.0 / 8 + v * (5.0 / 16)) +
                                                             v2 * ((35.0 / 128 + v * (63.0 / 256)) + v2 * (231.0 / 1024))));
        etrs = {(n + h) * lat.v.c * lon.c, (n + h) * lat.v.c * lon.s, (n * (1.0 - kGrs80.e2) + h) * lat.v.s};
    } else {
        etrs = geographicToGeocentric(kGrs80, lat.v, lon, h);
    }
    const Vec3 bessel = apply(c.toBessel, etrs);
    const TangentLatitude t = geocentricToTangentLatitude(kBessel, bessel);
    hBessel = t.h;
    const SinCos dl = sphereLongitude(c, bessel.x, bessel.y, t.ir);
    besselToPseudoRd(c, t.t, t.sec, t.zn / t.rho, dl, x, y);
}

}  // namespace

void etrs89ToPseudoRd(double lonDeg, double latDeg, double h, double& x, double& y, double& hBessel) {
    etrs89ToPseudoRdRad(lonDeg * kDegToRad, latDeg * kDegToRad, h, x, y, hBessel);
}

void pseudoRdToEtrs89(double x, double y, double hBessel, double& lonDeg, double& latDeg, double& h) {
    const Constants& c = constants();
    const BesselPoint b = pseudoRdToBessel(c, x, y);
    const Vec3 bessel = geographicToGeocentric(kBessel, b.lat, b.lon, hBessel);
    const Vec3 etrs = apply(c.toEtrs89, bessel);
    const TangentLatitude t = geocentricToTangentLatitude(kGrs80, etrs);
    h = t.h;
    // Latitude from its tangent, near Amersfoort by the series of tan(φ − φ0).
    const double tc = (t.t - c.tanLat0) / (1.0 + t.t * c.tanLat0);
    const double lat = std::fabs(tc) <= 0.1 ? c.lat0Rad + atanSmall(tc) : std::atan(t.t);
    // Longitude as the Bessel one plus the similarity's small turn about the axis, found by turning
    // the point back by the Bessel longitude.
    const double xr = etrs.x * b.lon.c + etrs.y * b.lon.s, yr = etrs.y * b.lon.c - etrs.x * b.lon.s;
    double turn = 0;
    if (xr > 0 && std::fabs(yr) <= 1e-3 * xr) {
        const double tt = yr / xr, tt2 = tt * tt;
        turn = tt * (1 - tt2 * (1.0 / 3 - tt2 * (1.0 / 5)));  // the first term left out is below 2e-22
    } else {
        turn = std::atan2(yr, xr);
    }
    double lon = b.lonRad + turn;
    if (lon > kPi) lon -= 2.0 * kPi;
    else if (lon <= -kPi) lon += 2.0 * kPi;
    latDeg = lat * kRadToDeg;
    lonDeg = lon * kRadToDeg;
}

int rdnap2008FromWgs84(const Rdnap2008Grids& g, double& a, double& b, double& c) {
    const double lonDeg = a * kRadToDeg, latDeg = b * kRadToDeg, h = c;
    double n = 0;
    if (g.geoid.interpolate(lonDeg, latDeg, 3, n) != 0) return outside(a, b, c);
    double x = 0, y = 0, hBessel = 0;
    etrs89ToPseudoRdRad(a, b, h, x, y, hBessel);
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
