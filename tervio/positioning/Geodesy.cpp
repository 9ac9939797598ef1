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

#include <cmath>

double ArcSinh(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }
double ArcTanh(double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); }

namespace {

double eccentricitySquared(const TEllipsoid& e) { return e.F * (2.0 - e.F); }

// Where the zone projections start: geodetic (radians) to earth-centred with height 0.
void ecefAtZeroHeight(const TEllipsoid& ell, double latRad, double lonRad, double& X, double& Y, double& Z) {
    const double e2 = eccentricitySquared(ell);
    const double sinPhi = std::sin(latRad);
    const double n = ell.A / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    X = n * std::cos(latRad) * std::cos(lonRad);
    Y = n * std::cos(latRad) * std::sin(lonRad);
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
void bowringSingleArgument(const TEllipsoid& ell, double X, double Y, double Z, double& latRad, double& lonRad) {
    const double e2 = eccentricitySquared(ell);
    const double root = std::sqrt(1.0 - e2);
    const double p = std::sqrt(X * X + Y * Y);
    const double theta = std::atan(Z / (p * root));
    const double s = std::sin(theta), c = std::cos(theta);
    latRad = std::atan((Z + (ell.A * e2 / root) * s * s * s) / (p - ell.A * e2 * c * c * c));
    lonRad = std::atan(Y / X);
}

// The two Krüger series shared by every transverse Mercator here.
void krugerSeries(const double beta[4], double rectifyingRadius, double xi, double eta, double& x, double& y) {
    double sx = xi, sy = eta;
    for (int j = 1; j <= 4; ++j) {
        const double k = 2.0 * j;
        sx += beta[j - 1] * std::sin(k * xi) * std::cosh(k * eta);
        sy += beta[j - 1] * std::cos(k * xi) * std::sinh(k * eta);
    }
    x = rectifyingRadius * sx;
    y = rectifyingRadius * sy;
}

}  // namespace

void GeodeticToEcef(const TEllipsoid& ellipsoid, double& X, double& Y, double& Z, double latitudeDeg,
                    double longitudeDeg, double height) {
    const double phi = latitudeDeg * kDegToRad, lambda = longitudeDeg * kDegToRad;
    const double e2 = eccentricitySquared(ellipsoid);
    const double sinPhi = std::sin(phi);
    const double n = ellipsoid.A / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    X = (n + height) * std::cos(phi) * std::cos(lambda);
    Y = (n + height) * std::cos(phi) * std::sin(lambda);
    Z = (n * (1.0 - e2) + height) * sinPhi;
}

void Helmert7(const THelmert7Params& p, double& Xout, double& Yout, double& Zout, double X, double Y, double Z) {
    const double rx = p.rx * kArcSecondsToRad, ry = p.ry * kArcSecondsToRad, rz = p.rz * kArcSecondsToRad;
    const double cx = std::cos(rx), cy = std::cos(ry), cz = std::cos(rz);
    const double sx = std::sin(rx), sy = std::sin(ry), sz = std::sin(rz);
    const double k = 1.0 + p.scale;
    Xout = p.dx + k * (cy * cz * X + (cx * sz + sx * sy * cz) * Y + (sx * sz - cx * sy * cz) * Z);
    Yout = p.dy + k * (-cy * sz * X + (cx * cz - sx * sy * sz) * Y + (sx * cz + cx * sy * sz) * Z);
    Zout = p.dz + k * (sy * X - sx * cy * Y + cx * cy * Z);
}

void EcefToGeodetic(const TEllipsoid& ellipsoid, double& latitudeDeg, double& longitudeDeg, double X, double Y,
                    double Z) {
    const double e2 = eccentricitySquared(ellipsoid);
    const double root = std::sqrt(1.0 - e2);
    const double p = std::sqrt(X * X + Y * Y);
    const double theta = std::atan2(Z, p * root);
    const double s = std::sin(theta), c = std::cos(theta);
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
    const double phiStar = phi - 0.003346494762735233 * std::sin(2 * phi) + 4.666474496334731e-6 * std::sin(4 * phi) -
                           8.12105763359015e-9 * std::sin(6 * phi) + 1.542562358624304e-11 * std::sin(8 * phi);
    const double dLambda = longitudeDeg * kDegToRad - lambda0;
    const double xi = std::atan2(std::tan(phiStar), std::cos(dLambda));
    const double eta = ArcTanh(std::sin(dLambda) * std::cos(phiStar));
    double x = 0, y = 0;
    krugerSeries(kBeta, kRectifyingRadius, xi, eta, x, y);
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
}

void KrugerForward(const TProjectionConstants& c, double& x, double& y, double latitudeRad, double deltaLonRad) {
    const double e = c.Eccentricity;
    const double q = ArcSinh(std::tan(latitudeRad)) - e * ArcTanh(e * std::sin(latitudeRad));
    const double sinhQ = std::sinh(q);
    const double xi = std::atan(sinhQ / std::cos(deltaLonRad));
    const double eta = ArcTanh(std::sin(deltaLonRad) / std::sqrt(sinhQ * sinhQ + 1.0));
    krugerSeries(c.Beta, c.RectifyingRadius, xi, eta, x, y);
    y += 500000.0;
}

void KrugerForwardMeridian(const TProjectionConstants& c, double& x, double& y, double longitudeRad,
                           double latitudeRad, double centralMeridianRad) {
    const double e = c.Eccentricity;
    const double q = ArcSinh(std::tan(latitudeRad)) - e * ArcTanh(e * std::sin(latitudeRad));
    const double phiStar = std::atan(std::sinh(q));
    const double eta = ArcTanh(std::cos(phiStar) * std::sin(longitudeRad - centralMeridianRad));
    const double xi = std::asin(std::sin(phiStar) * std::cosh(eta));
    krugerSeries(c.Beta, c.RectifyingRadius, xi, eta, x, y);
    y += 500000.0;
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

void FixedDatumGrid(double& X, double& Y, double latitudeRad, double longitudeRad) {
    static constexpr TEllipsoid kWgs84{6378137.0, 1.0 / 298.257222101};
    static constexpr TEllipsoid kBessel{6377397.155, 1.0 / 299.1528128};
    double xc = 0, yc = 0, zc = 0;
    ecefAtZeroHeight(kWgs84, latitudeRad, longitudeRad, xc, yc, zc);
    smallAngleShift(4.0772e-6, 1.9848e-6, -1.7439e-6, 9.0587e-6, 565.036, 49.914, 465.839, xc, yc, zc);
    double phi = 0, lambda = 0;
    bowringSingleArgument(kBessel, xc, yc, zc, phi, lambda);
    const double toArcSeconds = 180.0 / M_PI * 3600.0;
    const double dp = 1e-4 * (phi * toArcSeconds - 187762.178);
    const double dl = 1e-4 * (lambda * toArcSeconds - 19395.5);
    // Terms R(p,q)·dφ^p·dλ^q into X and S(p,q) into Y.
    struct Term {
        int p, q;
        double k;
    };
    static constexpr Term kR[] = {{0, 1, 190066.98903}, {1, 1, -11830.85831}, {2, 1, -114.19754},
                                  {0, 3, -32.3836},     {3, 1, -2.34078},     {1, 3, -0.60639},
                                  {2, 3, 0.15774},      {4, 1, -0.04158},     {0, 5, -0.00661}};
    static constexpr Term kS[] = {{1, 0, 309020.3181}, {0, 2, 3638.36193}, {2, 0, 72.97141}, {1, 2, -157.95222},
                                  {3, 0, 59.79743},    {2, 2, -6.43481},   {0, 4, 0.09351},  {3, 2, -0.07379},
                                  {1, 4, -0.05419},    {4, 0, -0.03444}};
    double sumR = 0, sumS = 0;
    for (const Term& t : kR) sumR += t.k * std::pow(dp, t.p) * std::pow(dl, t.q);
    for (const Term& t : kS) sumS += t.k * std::pow(dp, t.p) * std::pow(dl, t.q);
    X = 155000.0 + sumR;
    Y = 463000.0 + sumS;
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
