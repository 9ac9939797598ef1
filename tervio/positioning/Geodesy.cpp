// Formulas: geodetic/earth-centred conversion and the Bowring (1976) inverse; the Helmert
// transformations; the transverse Mercator by Krüger's series in ξ', η' (as in Karney 2011,
// "Transverse Mercator with an accuracy of a few nanometers", eqs. 7-11, truncated to four
// terms); the RD approximation by the published polynomial of the Dutch Kadaster
// ("Benaderingsformules voor de transformatie tussen RD- en WGS84-kaartcoördinaten").
//
// Deviations kept on purpose, because stored coordinate systems were fitted against them:
//  - the zone modes use the International 1924 series whatever [output] says, and a single-
//    argument arctangent for the longitude (valid only within ±90° of Greenwich);
//  - GaussKruger always uses the Bessel 1841 series and adds 1.2 mm north, 0.2 mm east;
//  - modes 4, 8 and 9 feed the adjusted X into the Y adjustment.
#include "Geodesy.h"

#include <algorithm>
#include <cmath>

double ArcSinh(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }
double ArcTanh(double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); }

namespace {

double eccentricitySquared(const TEllipsoid& e) { return e.F * (2.0 - e.F); }

// Two doubles side by side (one SSE2 register): two series in the same variable take their steps
// together.
typedef double TPair __attribute__((vector_size(16)));

// sin x and cos x for |x| <= 1.57 (a latitude, or a longitude within 89.95° of Greenwich): the
// power series of half the angle, to h¹⁷ and h¹⁶ (the next terms below 1e-17 for |h| <= π/4),
// then the double angle; beyond, as std::sin and std::cos. No table and no range reduction, so the
// steps run side by side. The cosine comes to about 1e-16 absolute, so the last 0.05° before the
// poles, where it must stay positive and keep its digits, go to std::cos.
void sinCosLatitude(double x, double& s, double& c) {
    if (std::fabs(x) <= 1.57) {
        // In x² = 4h², with 2·sin h and cos h as the sums: the powers of 4 are in the coefficients.
        // The two series side by side, each step on the pair.
        static constexpr TPair k[9] = {
            {1, 1},
            {-1.0 / 6 / 4, -0.5 / 4},
            {1.0 / 120 / 16, 1.0 / 24 / 16},
            {-1.0 / 5040 / 64, -1.0 / 720 / 64},
            {1.0 / 362880 / 256, 1.0 / 40320 / 256},
            {-1.0 / 39916800 / 1024, -1.0 / 3628800 / 1024},
            {1.0 / 6227020800 / 4096, 1.0 / 479001600 / 4096},
            {-1.0 / 1307674368000 / 16384, -1.0 / 87178291200 / 16384},
            {1.0 / 355687428096000 / 65536, 1.0 / 20922789888000 / 65536},
        };
        const double y = x * x, y2 = y * y, y4 = y2 * y2;
        const TPair v{y, y}, v2{y2, y2}, v4{y4, y4}, v8 = v4 * v4;
        const TPair sc = ((k[0] + k[1] * v) + (k[2] + k[3] * v) * v2) +
                         ((k[4] + k[5] * v) + (k[6] + k[7] * v) * v2) * v4 + k[8] * v8;
        const double twiceSh = x * sc[0], ch = sc[1];
        s = twiceSh * ch;
        c = ch * ch - 0.25 * twiceSh * twiceSh;
    } else {
        s = std::sin(x);
        c = std::cos(x);
    }
}

// Where the zone projections start: geodetic (radians) to earth-centred with height 0.
void ecefAtZeroHeight(const TEllipsoid& ell, double latRad, double lonRad, double& X, double& Y, double& Z) {
    const double e2 = eccentricitySquared(ell);
    double sinPhi = 0, cosPhi = 1, sinLambda = 0, cosLambda = 1;
    sinCosLatitude(latRad, sinPhi, cosPhi);
    sinCosLatitude(lonRad, sinLambda, cosLambda);
    const double n = ell.A / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    X = n * cosPhi * cosLambda;
    Y = n * cosPhi * sinLambda;
    Z = n * (1.0 - e2) * sinPhi;
}

// The small-angle datum shift of the earth-centred point (rotations in radians, 1 − m as the scale).
void smallAngleShift(double m, double rx, double ry, double rz, double dx, double dy, double dz, double& X,
                     double& Y, double& Z) {
    const double xc = X, yc = Y, zc = Z;
    X = (1.0 - m) * (xc - rz * yc + ry * zc) - dx;
    Y = (1.0 - m) * (rz * xc + yc - rx * zc) - dy;
    Z = (1.0 - m) * (-ry * xc + rx * yc + zc) - dz;
}

// Earth-centred back to geodetic: one Bowring step with single-argument arctangents; radians out.
// The sine and cosine of the auxiliary angle θ = atan(Z / (p·√(1 − e²))) come from its tangent.
// The latitude's tangent as the quotient n / d, before its arctangent.
inline void bowringQuotient(const TEllipsoid& ell, double X, double Y, double Z, double& n, double& d) {
    const double e2 = eccentricitySquared(ell);
    const double root = std::sqrt(1.0 - e2);
    const double p = std::sqrt(X * X + Y * Y);
    const double pr = p * root;
    const double r = 1.0 / std::sqrt(Z * Z + pr * pr);
    const double s = Z * r, c = pr * r;
    n = Z + (ell.A * e2 / root) * s * s * s;
    d = p - ell.A * e2 * c * c * c;
}

void bowringSingleArgument(const TEllipsoid& ell, double X, double Y, double Z, double& latRad, double& lonRad) {
    double n = 0, d = 1;
    bowringQuotient(ell, X, Y, Z, n, d);
    latRad = std::atan(n / d);
    lonRad = std::atan(Y / X);
}

// Σ βₖ·sin 2kζ for ζ = ξ + iη, k = 1..4, whose real part is Σ βₖ·sin 2kξ·cosh 2kη (into dx) and
// imaginary part Σ βₖ·cos 2kξ·sinh 2kη (into dy), given sin 2ξ, cos 2ξ, cosh 2η and sinh 2η:
// Clenshaw's recurrence in the complex numbers, bₖ = βₖ + 2·cos 2ζ·bₖ₊₁ − bₖ₊₂ and the sum
// sin 2ζ·b₁. No multiple angle is formed, and it takes a third of the products they would.
void krugerSums(const double beta[4], double s2, double c2, double ch2, double sh2, double& dx, double& dy) {
    const double ar = (2.0 * c2) * ch2, ai = (-2.0 * s2) * sh2;   // 2·cos 2ζ
    const double b4 = beta[3];
    const double b3r = beta[2] + ar * b4, b3i = ai * b4;
    const double b2r = (beta[1] - b4) + (ar * b3r - ai * b3i), b2i = ar * b3i + ai * b3r;
    const double b1r = (beta[0] - b3r) + (ar * b2r - ai * b2i), b1i = (ar * b2i + ai * b2r) - b3i;
    const double sr = s2 * ch2, si = c2 * sh2;   // sin 2ζ
    dx = sr * b1r - si * b1i;
    dy = sr * b1i + si * b1r;
}

// The two Krüger series shared by every transverse Mercator here, given ξ and η with sin 2ξ,
// cos 2ξ and e^(±2η): the multiple angles follow by the addition theorems, so the series costs no
// further sine or hyperbolic function.
void krugerSeries(const double beta[4], double rectifyingRadius, double xi, double eta, double sin2Xi, double cos2Xi,
                  double exp2Eta, double expMinus2Eta, double& x, double& y) {
    const double inv = expMinus2Eta;
    const double ch2 = 0.5 * (exp2Eta + inv), sh2 = 0.5 * (exp2Eta - inv);
    double sk = sin2Xi, ck = cos2Xi, chk = ch2, shk = sh2;
    double sx = xi, sy = eta;
    for (int j = 0; j < 4; ++j) {
        sx += beta[j] * sk * chk;
        sy += beta[j] * ck * shk;
        const double s = sk * cos2Xi + ck * sin2Xi, c = ck * cos2Xi - sk * sin2Xi;
        const double ch = chk * ch2 + shk * sh2, sh = shk * ch2 + chk * sh2;
        sk = s, ck = c, chk = ch, shk = sh;
    }
    x = rectifyingRadius * sx;
    y = rectifyingRadius * sy;
}

// The series for ξ = atan2(n, d) and η = atanh(u): sin 2ξ and cos 2ξ from (d, n), e^(±2η) = (1 ± u)/(1 ∓ u).
void krugerSeriesAt(const double beta[4], double rectifyingRadius, double xi, double n, double d, double u, double& x,
                    double& y) {
    const double r = 1.0 / (n * n + d * d);
    const double exp2Eta = (1.0 + u) / (1.0 - u);   // η = ½·ln of it, as ArcTanh computes it
    krugerSeries(beta, rectifyingRadius, xi, 0.5 * std::log(exp2Eta), 2.0 * n * d * r, (d * d - n * n) * r, exp2Eta,
                 (1.0 - u) / (1.0 + u), x, y);
}

// The same series for the meridian strip, given ξ and, at one common positive scale, ξ's two legs
// (n, d) and sin Δλ·cos φ (s): then sinh η = s / √(n² + d²), cosh 2η = 1 + 2s²/(n² + d²) and
// sinh 2η = 2s·√(n² + d² + s²)/(n² + d²), so the one division that gives sin 2ξ and cos 2ξ gives
// these too, and the roots run beside it. For |sinh η| <= 0.1 η comes from the series of the
// inverse hyperbolic sine (to the 15th power, the next term below 1e-18 of it); beyond, as
// krugerSeriesAt. The sums by krugerSums, added to ξ and η at the end.
void krugerSeriesNearMeridian(const double beta[4], double rectifyingRadius, double xi, double n, double d, double s,
                              double& x, double& y) {
    const double vm = n * n + d * d, r = 1.0 / vm;
    const double s2 = 2.0 * n * d * r, c2 = (d * d - n * n) * r;
    const double sinhEta = s * std::sqrt(vm) * r;
    double eta = 0, ch2 = 1, sh2 = 0;
    if (std::fabs(sinhEta) <= 0.1) {
        const double x2 = sinhEta * sinhEta, x4 = x2 * x2, x8 = x4 * x4;
        eta = sinhEta * (((1 - x2 * (1.0 / 6)) + x4 * (3.0 / 40 - x2 * (5.0 / 112))) +
                         x8 * ((35.0 / 1152 - x2 * (63.0 / 2816)) + x4 * (231.0 / 13312 - x2 * (143.0 / 10240))));
        ch2 = 1.0 + 2.0 * s * s * r;
        sh2 = 2.0 * s * std::sqrt(vm + s * s) * r;
    } else {
        const double u = s / std::sqrt(vm + s * s);   // tanh η
        const double exp2Eta = (1.0 + u) / (1.0 - u), inv = (1.0 - u) / (1.0 + u);
        eta = 0.5 * std::log(exp2Eta);
        ch2 = 0.5 * (exp2Eta + inv);
        sh2 = 0.5 * (exp2Eta - inv);
    }
    double dx = 0, dy = 0;
    krugerSums(beta, s2, c2, ch2, sh2, dx, dy);
    x = rectifyingRadius * (xi + dx);
    y = rectifyingRadius * (eta + dy);
}

// sinh b and cosh b for b = e·atanh(e·sin φ), the part of the isometric latitude that the
// ellipsoid adds. For every real ellipsoid (e·sin φ below 0.1) b, sinh b and cosh b come from their
// power series, cut where the next term is below 1e-18 of the sum; beyond, from
// e^b = ((1 + e·sin φ)/(1 − e·sin φ))^(e/2).
void eccentricityTerm(double e, double sinPhi, double& sinhB, double& coshB) {
    const double es = e * sinPhi;
    if (std::fabs(es) < 0.1) {
        // Summed in pairs of terms, with x⁴, x⁸ and b⁴ as the steps, so that the additions do not
        // wait on one another.
        const double x2 = es * es, x4 = x2 * x2, x8 = x4 * x4;
        // atanh x = x·(1 + x²/3 + x⁴/5 + … + x¹⁴/15)
        const double atanhEs = es * (((1 + x2 * (1.0 / 3)) + x4 * (1.0 / 5 + x2 * (1.0 / 7))) +
                                     x8 * ((1.0 / 9 + x2 * (1.0 / 11)) + x4 * (1.0 / 13 + x2 * (1.0 / 15))));
        const double b = e * atanhEs, b2 = b * b, b4 = b2 * b2;   // |b| < 0.01
        sinhB = b * ((1 + b2 * (1.0 / 6)) + b4 * (1.0 / 120 + b2 * (1.0 / 5040)));
        coshB = (1 + b2 * 0.5) + b4 * ((1.0 / 24 + b2 * (1.0 / 720)) + b4 * (1.0 / 40320));
    } else {
        const double eb = std::pow((1.0 + es) / (1.0 - es), 0.5 * e);
        sinhB = 0.5 * (eb - 1.0 / eb);
        coshB = 0.5 * (eb + 1.0 / eb);
    }
}

// sinh q for q = asinh(tan φ) − e·atanh(e·sin φ), the tangent of the conformal latitude:
// sinh(a − b) = sinh a·cosh b − cosh a·sinh b, with sinh a = tan φ and cosh a = 1/|cos φ|.
double conformalTangent(double e, double sinPhi, double cosPhi) {
    double sinhB = 0, coshB = 1;
    eccentricityTerm(e, sinPhi, sinhB, coshB);
    const double inv = 1.0 / cosPhi;
    return sinPhi * inv * coshB - sinhB * std::fabs(inv);
}

// sin x and cos x; for |x| <= 0.1 (a strip's longitude difference) by their power series to x⁹
// and x¹⁰, whose next terms are below 1e-18 of the result, summed in pairs of terms.
void sinCosNearZero(double x, double& s, double& c) {
    if (std::fabs(x) <= 0.1) {
        const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
        s = x * ((1 - x2 * (1.0 / 6)) + x4 * (1.0 / 120 - x2 * (1.0 / 5040)) + x8 * (1.0 / 362880));
        c = (1 - x2 * 0.5) + x4 * (1.0 / 24 - x2 * (1.0 / 720)) + x8 * (1.0 / 40320 - x2 * (1.0 / 3628800));
    } else {
        s = std::sin(x);
        c = std::cos(x);
    }
}

// atan x for |x| <= 0.05 by its power series to x¹³ (the next term is below 1e-18 of the result),
// summed in pairs of terms; for |x| <= 0.007 to x⁷ (the next term below 1e-20).
double atanNearZero(double x) {
    if (std::fabs(x) <= 0.007) {
        const double x2 = x * x;
        return x * ((1 - x2 * (1.0 / 3)) + (x2 * x2) * (1.0 / 5 - x2 * (1.0 / 7)));
    }
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    return x * ((1 - x2 * (1.0 / 3)) + x4 * (1.0 / 5 - x2 * (1.0 / 7)) +
                x8 * ((1.0 / 9 - x2 * (1.0 / 11)) + x4 * (1.0 / 13)));
}

// Σ cₖ·wᵏ for k = 0..8, in pairs with w², w⁴ and w⁸ as the steps, so that no step waits on more
// than three before it.
double evenSeries8(const double k[9], double w) {
    const double w2 = w * w, w4 = w2 * w2;
    return ((k[0] + k[1] * w) + (k[2] + k[3] * w) * w2) + ((k[4] + k[5] * w) + (k[6] + k[7] * w) * w2) * w4 +
           k[8] * (w4 * w4);
}

// The coefficients cₖ of sinh q·cos φ = sin φ·cosh b − sinh b = sin φ·Σ cₖ·sin^2k φ, for
// b = e·atanh(e·sin φ): b = sin φ·B(w) with w = sin²φ and B(w) = e²·Σ (e²w)ʲ/(2j + 1), so
// b² = w·B², cosh b = Σ (b²)ʲ/(2j)! and sinh b = sin φ·B·Σ (b²)ʲ/(2j + 1)!, all power series in
// w, multiplied out and cut after w⁸. The k-th coefficient is of the order of e^(2k+2), so for
// e <= 0.1 the first left out is below 1e-20 of the sum.
void conformalSeries(double e, double out[9], double cosine[9]) {
    constexpr int K = 9;
    const auto times = [](const double* u, const double* v, double* r) {
        for (int i = 0; i < K; ++i) {
            r[i] = 0;
            for (int j = 0; j <= i; ++j) r[i] += u[j] * v[i - j];
        }
    };
    const double e2 = e * e;
    double B[K], power = e2;
    for (int k = 0; k < K; ++k, power *= e2) B[k] = power / (2 * k + 1);
    double B2[K], W[K] = {};
    times(B, B, B2);
    for (int k = 1; k < K; ++k) W[k] = B2[k - 1];   // b² = w·B²
    double C[K] = {}, S[K] = {}, P[K] = {1}, next[K];
    double fc = 1, fs = 1;   // 1/(2j)! and 1/(2j + 1)!
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) C[k] += fc * P[k], S[k] += fs * P[k];
        times(P, W, next);
        std::copy(next, next + K, P);
        fc /= (2.0 * j + 1) * (2.0 * j + 2);
        fs /= (2.0 * j + 2) * (2.0 * j + 3);
    }
    double BS[K];
    times(B, S, BS);
    for (int k = 0; k < K; ++k) out[k] = C[k] - BS[k];
    // cos χ = 1/cosh q = cos φ/√(cos²φ + sinh²q·cos²φ) = cos φ·(1 + E)^(−1/2), E = w·(F² − 1) for
    // F the series above; E has no constant term and its k-th coefficient is of the order of e^2k.
    double F2[K], E[K] = {};
    times(out, out, F2);
    for (int k = 1; k < K; ++k) E[k] = F2[k - 1] - (k == 1 ? 1.0 : 0.0);
    double Q[K] = {1}, binomial = 1;   // Q = Eʲ, binomial = (−½ over j)
    for (int k = 0; k < K; ++k) cosine[k] = 0;
    for (int j = 0; j < K; ++j) {
        for (int k = 0; k < K; ++k) cosine[k] += binomial * Q[k];
        times(Q, E, next);
        std::copy(next, next + K, Q);
        binomial *= -(2.0 * j + 1) / (2.0 * j + 2);
    }
}

// The Krüger series given ξ (as a large and a small part), ξ's two legs (n, d) with
// n² + d² = 1 − t², t = tanh η, and 1 − t² as the caller has it soonest: then sin 2ξ = 2nd/(1 − t²),
// cos 2ξ = (d² − n²)/(1 − t²), cosh 2η = (1 + t²)/(1 − t²) and sinh 2η = 2t/(1 − t²) share one
// division and no root. For |t| <= 0.1, η = atanh t from its power series to t¹⁵ (the next term
// below 1e-17 of it); beyond, from the logarithm. The sums by krugerSums.
void krugerSeriesTanhEta(const double beta[4], double rectifyingRadius, double xi, double xiSmall, double n, double d,
                         double t, double oneMinusT2, double& x, double& y) {
    const double t2 = t * t, r = 1.0 / oneMinusT2;
    const double s2 = (2.0 * n * d) * r, c2 = ((d - n) * (d + n)) * r;
    const double ch2 = (1.0 + t2) * r, sh2 = (2.0 * t) * r;
    double eta = 0;
    if (std::fabs(t) <= 0.1) {
        const double t4 = t2 * t2, t8 = t4 * t4;
        eta = t * (((1 + t2 * (1.0 / 3)) + t4 * (1.0 / 5 + t2 * (1.0 / 7))) +
                   t8 * ((1.0 / 9 + t2 * (1.0 / 11)) + t4 * (1.0 / 13 + t2 * (1.0 / 15))));
    } else {
        eta = 0.5 * std::log((1.0 + t) / (1.0 - t));
    }
    double dx = 0, dy = 0;
    krugerSums(beta, s2, c2, ch2, sh2, dx, dy);
    // ξ = xi + xiSmall, the small part added last, as it comes last.
    x = (rectifyingRadius * xi + rectifyingRadius * dx) + rectifyingRadius * xiSmall;
    y = rectifyingRadius * eta + rectifyingRadius * dy;
}

}  // namespace

void GeodeticToEcef(const TEllipsoid& ellipsoid, double& X, double& Y, double& Z, double latitudeDeg,
                    double longitudeDeg, double height) {
    const double phi = latitudeDeg * kDegToRad, lambda = longitudeDeg * kDegToRad;
    const double e2 = eccentricitySquared(ellipsoid);
    double sinPhi = 0, cosPhi = 1, sinLambda = 0, cosLambda = 1;
    sinCosLatitude(phi, sinPhi, cosPhi);
    sinCosLatitude(lambda, sinLambda, cosLambda);
    const double n = ellipsoid.A / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    X = (n + height) * cosPhi * cosLambda;
    Y = (n + height) * cosPhi * sinLambda;
    Z = (n * (1.0 - e2) + height) * sinPhi;
}

THelmert7Matrix Helmert7Matrix(const THelmert7Params& p) {
    const double rx = p.rx * kArcSecondsToRad, ry = p.ry * kArcSecondsToRad, rz = p.rz * kArcSecondsToRad;
    const double cx = std::cos(rx), cy = std::cos(ry), cz = std::cos(rz);
    const double sx = std::sin(rx), sy = std::sin(ry), sz = std::sin(rz);
    THelmert7Matrix m;
    m.Scale = 1.0 + p.scale;
    m.R = {cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz,
           -cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz,
           sy, -sx * cy, cx * cy};
    m.Dx = p.dx, m.Dy = p.dy, m.Dz = p.dz;
    return m;
}

void Helmert7(const THelmert7Matrix& m, double& Xout, double& Yout, double& Zout, double X, double Y, double Z) {
    const auto& r = m.R;
    const double k = m.Scale;
    Xout = m.Dx + k * (r[0] * X + r[1] * Y + r[2] * Z);
    Yout = m.Dy + k * (r[3] * X + r[4] * Y + r[5] * Z);
    Zout = m.Dz + k * (r[6] * X + r[7] * Y + r[8] * Z);
}

void Helmert7(const THelmert7Params& p, double& Xout, double& Yout, double& Zout, double X, double Y, double Z) {
    Helmert7(Helmert7Matrix(p), Xout, Yout, Zout, X, Y, Z);
}

void EcefToGeodetic(const TEllipsoid& ellipsoid, double& latitudeDeg, double& longitudeDeg, double X, double Y,
                    double Z) {
    const double e2 = eccentricitySquared(ellipsoid);
    const double root = std::sqrt(1.0 - e2);
    const double p = std::sqrt(X * X + Y * Y);
    // sin and cos of θ = atan2(Z, p·√(1 − e²)) straight from its two legs.
    const double pr = p * root;
    const double r = 1.0 / std::sqrt(Z * Z + pr * pr);
    const double s = Z * r, c = pr * r;
    const double phi = std::atan2(Z + (ellipsoid.A * e2 / root) * s * s * s, p - ellipsoid.A * e2 * c * c * c);
    latitudeDeg = phi / kDegToRad;
    longitudeDeg = std::atan2(Y, X) / kDegToRad;
}

void GaussKruger(double& X, double& Y, double latitudeDeg, double longitudeDeg, double centralMeridianDeg,
                 double falseEastingM) {
    // Bessel 1841: conformal-latitude series, Krüger β and the rectifying radius.
    static constexpr double kBeta[4] = {0.0008352252721347739, 7.56304827964721e-7, 1.186913362663902e-9,
                                        2.41419933103587e-12};
    static constexpr double kRectifyingRadius = 6366742.5194;
    const double lambda0 = (centralMeridianDeg == 0.0 ? 15.808277777777778 : centralMeridianDeg) * kDegToRad;
    const double falseEasting = falseEastingM == 0.0 ? 1500000.0 : falseEastingM;
    const double phi = latitudeDeg * kDegToRad;
    // sin 2kφ for k = 1..4 from sin 2φ and cos 2φ.
    const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, c6 = c4 * c2 - s4 * s2;
    const double s8 = s6 * c2 + c6 * s2;
    const double phiStar = phi - 0.003346494762735233 * s2 + 4.666474496334731e-6 * s4 - 8.12105763359015e-9 * s6 +
                           1.542562358624304e-11 * s8;
    const double dLambda = longitudeDeg * kDegToRad - lambda0;
    const double sinStar = std::sin(phiStar), cosStar = std::cos(phiStar);
    const double sinL = std::sin(dLambda), cosL = std::cos(dLambda);
    // ξ = atan2(tan φ*, cos Δλ), with cos φ* > 0 for every latitude.
    const double n = sinStar, d = cosStar * cosL;
    double x = 0, y = 0;
    krugerSeriesAt(kBeta, kRectifyingRadius, std::atan2(n, d), n, d, sinL * cosStar, x, y);
    X = x + 0.0012;
    Y = y + falseEasting + 0.0002;
}

void Helmert2D(const THelmert2DParams& p, double& X, double& Y) {
    const double x = X, y = Y;
    X = p.a * x - p.b * y + p.xt0 - p.vx;
    Y = p.b * x + p.a * y + p.yt0 - p.vy;
}

void SelectProjectionConstants(TProjectionConstants& c, const THelmert7Params& datum,
                               const TEllipsoid& inputEllipsoid, const TEllipsoid& outputEllipsoid, int32_t mode) {
    c.InputEllipsoid = inputEllipsoid;
    c.OutputEllipsoid = outputEllipsoid;
    c.Scale = datum.scale;
    c.Rx = datum.rx;
    c.Ry = datum.ry;
    c.Rz = datum.rz;
    c.Dx = datum.dx;
    c.Dy = datum.dy;
    c.Dz = datum.dz;
    c.SystemMode = mode;
    switch (mode) {
    case 6:  // GRS80
        c.Eccentricity = std::sqrt(0.006694380023);
        c.RectifyingRadius = 6367449.14577105;
        c.Beta[0] = 0.000837731824734434;
        c.Beta[1] = 7.6085277888262e-07;
        c.Beta[2] = 1.19763801917e-09;
        c.Beta[3] = 2.44337624e-12;
        break;
    case 2: case 4: case 5: case 7: case 8: case 9:  // International 1924
        c.Eccentricity = 0.081991889979;
        c.RectifyingRadius = 6367654.50006;
        c.Beta[0] = 0.000841275991;
        c.Beta[1] = 7.673066e-07;
        c.Beta[2] = 1.2129e-09;
        c.Beta[3] = 2.5e-12;
        break;
    default:
        break;
    }
    // The meridian strip's series for sinh q·cos φ, where it holds.
    if (c.Eccentricity >= 0.0 && c.Eccentricity <= 0.1) {
        conformalSeries(c.Eccentricity, c.ConformalSeries, c.ConformalCosineSeries);
        c.ConformalSeriesFor = c.Eccentricity;
    } else {
        c.ConformalSeriesFor = -1.0;
    }
}

// Both forms take ξ with the sign of sinh q and |tan ξ| = |sinh q| / |cos Δλ|, which is what the
// single-argument arctangent and the arcsine of sin φ*·cosh η give; η = atanh(sin Δλ·cos φ*).
void KrugerForward(const TProjectionConstants& c, double& x, double& y, double latitudeRad, double deltaLonRad) {
    const double sinhQ = conformalTangent(c.Eccentricity, std::sin(latitudeRad), std::cos(latitudeRad));
    const double cosL = std::cos(deltaLonRad), sinL = std::sin(deltaLonRad);
    // atan(sinh q / cos Δλ): the sign of the quotient, so with |cos Δλ| the sign goes to sinh q.
    const double n = cosL < 0 ? -sinhQ : sinhQ, d = std::fabs(cosL);
    krugerSeriesAt(c.Beta, c.RectifyingRadius, std::atan(n / d), n, d, sinL / std::sqrt(sinhQ * sinhQ + 1.0), x, y);
    y += 500000.0;
}

namespace {

// ξ = atan(sinh q / |cos Δλ|) and η = atanh(sin Δλ / cosh q) as in KrugerForward. With cos φ > 0
// everything is carried multiplied by cos φ, which needs no division: A = sinh q·cos φ =
// sin φ·cosh b − sinh b, and the series takes ξ's two legs at any common scale. ξ lies within a
// few thousandths of a radian of φ, so it is taken as φ + atan(g), g = tan(ξ − φ), whose
// arctangent is a short series; far from the central meridian, where g grows, as the arctangent
// of the quotient.
void krugerForwardMeridianKernel(const TProjectionConstants& c, double& x, double& y, double longitudeRad,
                                 double latitudeRad, double centralMeridianRad) {
    double sinPhi = 0, cosPhi = 1;
    sinCosLatitude(latitudeRad, sinPhi, cosPhi);
    double sinL = 0, cosL = 1;
    sinCosNearZero(longitudeRad - centralMeridianRad, sinL, cosL);
    const double d = std::fabs(cosL);
    if (!(cosPhi > 0)) {
        const double sinhQ = conformalTangent(c.Eccentricity, sinPhi, cosPhi);
        krugerSeriesAt(c.Beta, c.RectifyingRadius, std::atan(sinhQ / d), sinhQ, d,
                       sinL / std::sqrt(sinhQ * sinhQ + 1.0), x, y);
        y += 500000.0;
        return;
    }
    const double dc = d * cosPhi;   // |cos Δλ|·cos φ
    if (c.ConformalSeriesFor == c.Eccentricity) {
        // a = sinh q·cos φ = sin φ·f, and with g = cos χ/cos φ (χ the conformal latitude) sin χ = a·g
        // and cos χ = cos φ·g, so ξ's legs are a·g and dc·g, and tanh η = sin Δλ·cos χ.
        const double w = sinPhi * sinPhi;
        const double f = evenSeries8(c.ConformalSeries, w), g = evenSeries8(c.ConformalCosineSeries, w);
        const double a = sinPhi * f;
        // tan(ξ − φ) as below, num = a·cos φ − dc·sin φ and den = dc·cos φ + a·sin φ written so that
        // each waits on f by one step.
        const double num = (sinPhi * cosPhi) * (f - d), den = w * f + d * (cosPhi * cosPhi);
        const bool nearPhi = std::fabs(num) <= 0.05 * den;
        const double sc = sinL * cosPhi;
        krugerSeriesTanhEta(c.Beta, c.RectifyingRadius, nearPhi ? latitudeRad : std::atan(a / dc),
                            nearPhi ? atanNearZero(num / den) : 0.0, a * g, dc * g, sc * g,
                            1.0 - (sc * sc) * (g * g), x, y);
        y += 500000.0;
        return;
    }
    double sinhB = 0, coshB = 1;
    eccentricityTerm(c.Eccentricity, sinPhi, sinhB, coshB);
    const double a = sinPhi * coshB - sinhB;   // sinh q·cos φ
    // tan(ξ − φ) = (tan ξ − tan φ)/(1 + tan ξ·tan φ), both legs times cos²φ·|cos Δλ|; the second is
    // positive, as sinh q has the sign of sin φ.
    const double num = a * cosPhi - dc * sinPhi, den = dc * cosPhi + a * sinPhi;
    const double xi = std::fabs(num) <= 0.05 * den ? latitudeRad + atanNearZero(num / den) : std::atan(a / dc);
    krugerSeriesNearMeridian(c.Beta, c.RectifyingRadius, xi, a, dc, sinL * cosPhi, x, y);
    y += 500000.0;
}

// The approximate RD series about its origin φ0 = 187762.178″, λ0 = 19395.5″ on Bessel 1841, in
// units of 10⁴″ from it. After the datum shift, one Bowring step gives the tangents of φ and λ as
// quotients (N/D and Y/X); instead of the arctangents and the differences, the differences come
// straight from the quotients turned by the origin, tan(φ − φ0) = (N·cos φ0 − D·sin φ0)/(D·cos φ0 +
// N·sin φ0), whose arctangent is a short series within the Netherlands (|φ − φ0| up to 2.8°);
// beyond, the arctangents as before.
constexpr double kRdToArcSeconds = 180.0 / M_PI * 3600.0;
constexpr double kRdPhi0 = 187762.178 / kRdToArcSeconds, kRdLambda0 = 19395.5 / kRdToArcSeconds;
const double kRdSinPhi0 = std::sin(kRdPhi0), kRdCosPhi0 = std::cos(kRdPhi0);
const double kRdSinLambda0 = std::sin(kRdLambda0), kRdCosLambda0 = std::cos(kRdLambda0);

// 10⁻⁴·(atan(n/d) in arc seconds − origin in arc seconds), with the origin's sine and cosine.
double rdOffset(double n, double d, double sin0, double cos0, double originArcSeconds) {
    const double num = n * cos0 - d * sin0, den = d * cos0 + n * sin0;
    if (std::fabs(num) <= 0.05 * den) return (1e-4 * kRdToArcSeconds) * atanNearZero(num / den);
    return 1e-4 * (std::atan(n / d) * kRdToArcSeconds - originArcSeconds);
}

void fixedDatumGridKernel(double& X, double& Y, double latitudeRad, double longitudeRad) {
    static constexpr TEllipsoid kWgs84{6378137.0, 1.0 / 298.257222101};
    static constexpr TEllipsoid kBessel{6377397.155, 1.0 / 299.1528128};
    double xc = 0, yc = 0, zc = 0;
    ecefAtZeroHeight(kWgs84, latitudeRad, longitudeRad, xc, yc, zc);
    smallAngleShift(4.0772e-6, 1.9848e-6, -1.7439e-6, 9.0587e-6, 565.036, 49.914, 465.839, xc, yc, zc);
    // One Bowring step as bowringSingleArgument, up to the two quotients.
    double n = 0, d = 1;
    bowringQuotient(kBessel, xc, yc, zc, n, d);
    const double dp = rdOffset(n, d, kRdSinPhi0, kRdCosPhi0, 187762.178);
    const double dl = rdOffset(yc, xc, kRdSinLambda0, kRdCosLambda0, 19395.5);
    // Terms R(p,q)·dφ^p·dλ^q into X and S(p,q) into Y.
    const double p2 = dp * dp, p3 = p2 * dp, p4 = p2 * p2;
    const double l2 = dl * dl, l3 = l2 * dl, l4 = l2 * l2, l5 = l4 * dl;
    const double sumR = ((190066.98903 * dl + -11830.85831 * dp * dl) + (-114.19754 * p2 * dl + -32.3836 * l3)) +
                        ((-2.34078 * p3 * dl + -0.60639 * dp * l3) + (0.15774 * p2 * l3 + -0.04158 * p4 * dl)) +
                        -0.00661 * l5;
    const double sumS = ((309020.3181 * dp + 3638.36193 * l2) + (72.97141 * p2 + -157.95222 * dp * l2)) +
                        ((59.79743 * p3 + -6.43481 * p2 * l2) + (0.09351 * l4 + -0.07379 * p3 * l2)) +
                        (-0.05419 * dp * l4 + -0.03444 * p4);
    X = 155000.0 + sumR;
    Y = 463000.0 + sumS;
}

// Mode 1 as GeodeticToEcef, Helmert7, EcefToGeodetic and GaussKruger give it, without the angles
// in between: the Bowring step gives φ's sine and cosine from its two legs (N, D), the datum-shifted
// point gives Δλ's from X and Y turned by λ0, and the Bessel series' φ* = φ + δ takes its sine and
// cosine from φ's by the addition theorems (|δ| < 0.0034). ξ = atan2(tan φ*, cos Δλ) lies near φ*:
// tan(ξ − φ*) = sin φ*·cos φ*·(1 − cos Δλ)/(cos²φ*·cos Δλ + sin²φ*), a short series; the series for
// η, sin 2ξ and cos 2ξ then runs as on the meridian strip. Only φ = atan2(N, D) and the first sines
// and cosines remain, beside the arithmetic.
void sevenParameterGaussKrugerKernel(const TGaussKrugerChain& k, double& X, double& Y, double latitudeDeg,
                                     double longitudeDeg, double height) {
    static constexpr double kBeta[4] = {0.0008352252721347739, 7.56304827964721e-7, 1.186913362663902e-9,
                                        2.41419933103587e-12};
    static constexpr double kRectifyingRadius = 6366742.5194;
    double xc = 0, yc = 0, zc = 0, xs = 0, ys = 0, zs = 0;
    GeodeticToEcef(k.Wgs84, xc, yc, zc, latitudeDeg, longitudeDeg, height);
    Helmert7(k.Datum, xs, ys, zs, xc, yc, zc);
    // EcefToGeodetic up to φ's legs.
    const double p = std::sqrt(xs * xs + ys * ys);
    const double pr = p * k.Root;
    const double r = 1.0 / std::sqrt(zs * zs + pr * pr);
    const double s = zs * r, c = pr * r;
    const double n = zs + k.AE2OverRoot * s * s * s, d = p - k.AE2 * c * c * c;
    const double phi = std::atan2(n, d);
    const double h = 1.0 / std::sqrt(n * n + d * d);
    const double sinPhi = n * h, cosPhi = d * h;
    // δ = φ* − φ from sin 2kφ, k = 1..4.
    const double s2 = 2 * sinPhi * cosPhi, c2 = (cosPhi - sinPhi) * (cosPhi + sinPhi);
    const double s4 = 2 * s2 * c2, c4 = c2 * c2 - s2 * s2;
    const double s6 = s4 * c2 + c4 * s2, c6 = c4 * c2 - s4 * s2;
    const double s8 = s6 * c2 + c6 * s2;
    const double delta =
        (-0.003346494762735233 * s2 + 4.666474496334731e-6 * s4) + (-8.12105763359015e-9 * s6 + 1.542562358624304e-11 * s8);
    double sinDelta = 0, cosDelta = 1;
    sinCosNearZero(delta, sinDelta, cosDelta);
    const double sinStar = sinPhi * cosDelta + cosPhi * sinDelta, cosStar = cosPhi * cosDelta - sinPhi * sinDelta;
    // Δλ = atan2(Y, X) − λ0 by its sine and cosine; on the axis, where atan2 gives 0, λ = 0.
    double sinL = -k.SinLambda0, cosL = k.CosLambda0;
    if (p > 0) {
        const double inv = 1.0 / p;
        sinL = (ys * k.CosLambda0 - xs * k.SinLambda0) * inv;
        cosL = (xs * k.CosLambda0 + ys * k.SinLambda0) * inv;
    }
    const double num = sinStar * cosStar * (1.0 - cosL), den = cosStar * cosStar * cosL + sinStar * sinStar;
    const double xn = sinStar, xd = cosStar * cosL;
    const double xi = std::fabs(num) <= 0.05 * den ? phi + (delta + atanNearZero(num / den)) : std::atan2(xn, xd);
    double x = 0, y = 0;
    krugerSeriesNearMeridian(kBeta, kRectifyingRadius, xi, xn, xd, sinL * cosStar, x, y);
    X = x + 0.0012;
    Y = y + k.FalseEasting + 0.0002;
}

// The hot kernels, built for the x86-64 baseline and with AVX2 and FMA (nothing more, so that the
// processor check below is the whole condition); everything they call is inlined into each, so
// that the wide build's multiply-adds reach every formula.
struct TKernels {
    void (*meridian)(const TProjectionConstants&, double&, double&, double, double, double);
    void (*fixedDatumGrid)(double&, double&, double, double);
    void (*sevenParameterGaussKruger)(const TGaussKrugerChain&, double&, double&, double, double, double);
};

#define TERVIO_GEODESY_VARIANT(ns, ...)                                                                         \
    namespace ns {                                                                                             \
    __attribute__((flatten __VA_OPT__(, ) __VA_ARGS__)) void meridian(const TProjectionConstants& c, double& x, \
                                                                      double& y, double lon, double lat,       \
                                                                      double cm) {                             \
        krugerForwardMeridianKernel(c, x, y, lon, lat, cm);                                                    \
    }                                                                                                          \
    __attribute__((flatten __VA_OPT__(, ) __VA_ARGS__)) void fixedDatumGrid(double& X, double& Y, double lat,   \
                                                                            double lon) {                      \
        fixedDatumGridKernel(X, Y, lat, lon);                                                                  \
    }                                                                                                          \
    __attribute__((flatten __VA_OPT__(, ) __VA_ARGS__)) void sevenParameterGaussKruger(                         \
        const TGaussKrugerChain& k, double& X, double& Y, double lat, double lon, double h) {                 \
        sevenParameterGaussKrugerKernel(k, X, Y, lat, lon, h);                                                 \
    }                                                                                                          \
    constexpr TKernels kKernels{meridian, fixedDatumGrid, sevenParameterGaussKruger};                          \
    }

TERVIO_GEODESY_VARIANT(baseline)
#if defined(__x86_64__) && defined(__GNUC__)
TERVIO_GEODESY_VARIANT(wide, target("avx2,fma"))
bool wideAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
namespace wide {
constexpr TKernels kKernels = baseline::kKernels;
}
bool wideAvailable() { return false; }
#endif
#undef TERVIO_GEODESY_VARIANT

// The baseline from the start (constant initialisation), the wide kernels once the processor is known.
const TKernels* activeKernels = &baseline::kKernels;
[[maybe_unused]] const bool kWideChosen = [] {
    if (wideAvailable()) activeKernels = &wide::kKernels;
    return activeKernels == &wide::kKernels;
}();

}  // namespace

bool SelectGeodesyKernels(bool wide) {
    const bool use = wide && wideAvailable();
    activeKernels = use ? &wide::kKernels : &baseline::kKernels;
    return use;
}

void KrugerForwardMeridian(const TProjectionConstants& c, double& x, double& y, double longitudeRad,
                           double latitudeRad, double centralMeridianRad) {
    activeKernels->meridian(c, x, y, longitudeRad, latitudeRad, centralMeridianRad);
}

void FixedDatumGrid(double& X, double& Y, double latitudeRad, double longitudeRad) {
    activeKernels->fixedDatumGrid(X, Y, latitudeRad, longitudeRad);
}

TGaussKrugerChain GaussKrugerChain(const TEllipsoid& wgs84, const THelmert7Matrix& datum, const TEllipsoid& local,
                                   double centralMeridianDeg, double falseEastingM) {
    TGaussKrugerChain k;
    k.Wgs84 = wgs84;
    k.Datum = datum;
    const double e2 = eccentricitySquared(local);
    k.Root = std::sqrt(1.0 - e2);
    k.AE2OverRoot = local.A * e2 / k.Root;
    k.AE2 = local.A * e2;
    const double lambda0 = (centralMeridianDeg == 0.0 ? 15.808277777777778 : centralMeridianDeg) * kDegToRad;
    k.SinLambda0 = std::sin(lambda0);
    k.CosLambda0 = std::cos(lambda0);
    k.FalseEasting = falseEastingM == 0.0 ? 1500000.0 : falseEastingM;
    return k;
}

void SevenParameterGaussKruger(const TGaussKrugerChain& chain, double& X, double& Y, double latitudeDeg,
                               double longitudeDeg, double height) {
    activeKernels->sevenParameterGaussKruger(chain, X, Y, latitudeDeg, longitudeDeg, height);
}

void NationalGridZone(const TProjectionConstants& c, int32_t strip, double& X, double& Y, double angle1Rad,
                      double angle2Rad) {
    if (c.SystemMode == 6) {
        KrugerForwardMeridian(c, X, Y, angle1Rad, angle2Rad, strip * kDegToRad);
        return;
    }
    double xc = 0, yc = 0, zc = 0;
    ecefAtZeroHeight(c.InputEllipsoid, angle1Rad, angle2Rad, xc, yc, zc);
    smallAngleShift(c.Scale, c.Rx, c.Ry, c.Rz, c.Dx, c.Dy, c.Dz, xc, yc, zc);
    double phi = 0, lambda = 0;
    bowringSingleArgument(c.OutputEllipsoid, xc, yc, zc, phi, lambda);
    const double dLambda = lambda - (3.0 * strip + 18.0) * kDegToRad;
    double x = 0, y = 0;
    KrugerForward(c, x, y, phi, dLambda);
    X = x;
    Y = strip * 1000000.0 + y;
}

void AdjustZoneMode4(double& X, double& Y) {
    const double x1 = 1.0000180513565 * X + 1.175695219e-6 * Y - 6800125.25135121;
    Y = 1.0000180513565 * Y - 1.175695219e-6 * x1 - 2400037.21721576;
    X = x1;
}

void AdjustZoneMode5(int32_t strip, double& X, double& Y) {
    const double x = X, y = Y;
    if (strip == 2) {
        X = 1.00001577 * x - 7200125.5438 + 1.3455e-5 * y;
        Y = 1.00001577 * y - 2500054.7041 - 1.3455e-5 * x;
    } else if (strip == 3) {
        X = 0.998911513 * x - 7354841.9553 + 0.047449373 * y;
        Y = 0.998911513 * y - 3012633.2177 - 0.047449373 * x;
    }
}

void AdjustZoneMode8(double& X, double& Y) {
    const double x0 = X - 6676543.079, y0 = Y - 2554561.907;
    const double x1 = 0.9998771 * x0 + 21411.896 - 0.0139381 * y0;
    Y = 0.9998771 * y0 + 51725.46 + 0.0139381 * x1;
    X = x1;
}

void AdjustZoneMode9(double& X, double& Y) {
    const double x0 = X - 6680055.987, y0 = Y - 2538283.263;
    const double x1 = 0.9999981 * x0 + 6680057.294 - 8.2e-6 * y0;
    Y = 0.9999981 * y0 + 538281.69 + 8.2e-6 * x1;
    X = x1;
}
