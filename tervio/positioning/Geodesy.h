// The projection mathematics of the WGS84-to-local transformation: ellipsoids, the 7-parameter
// and plane Helmert steps, a one-step Bowring inverse, the Gauss-Krueger series of the mode-1
// chain, the national-grid zone projections with their fixed constants and the approximate Dutch
// RD formula. Used only by the transformation and its set-up (Transformation.h).
//
// Conventions: angles in radians inside the formulas; the functions that take degrees say so.
// Lengths in metres. Local X is north, Y east, except where a function says otherwise
// (FixedDatumGrid). Outputs by reference, as the transformation chains them.
//
// Accuracy, each checked against PROJ 9 in tests/tervio/positioning/GeodesyTest.cpp:
//  - GeodeticToEcef, Helmert7: the closed formulas, to rounding;
//  - EcefToGeodetic: one Bowring step, better than 1e-9 degrees for heights up to 2000 m;
//  - GaussKruger: a fixed Bessel 1841 series, within 1 mm of PROJ's tmerc (the +1.2 mm north
//    and +0.2 mm east it adds are part of the stored systems and are kept);
//  - SevenParameterGaussKruger: what its four steps give one after the other, to a micrometre;
//  - KrugerForward / KrugerForwardMeridian: within 0.05 mm of PROJ's tmerc on their ellipsoid;
//  - FixedDatumGrid: an approximation of RD New, within 2 cm in the Netherlands.
// Nothing here checks its input: outside the valid range the series return numbers without
// meaning; NaN in gives NaN out.
#pragma once
#include <array>
#include <cstdint>

// An ellipsoid: semi-major axis A (m) and flattening F (not its inverse).
struct TEllipsoid {
    double A = 0.0;
    double F = 0.0;
};

// Seven-parameter datum shift. Translations in metres; rotations in arc seconds for mode 1 and
// in radians once loaded for the zone modes and mode 3; scale is a plain factor difference
// (1 + scale in mode 1, 1 - scale in the zone modes), not parts per million.
struct THelmert7Params {
    double dx = 0.0, dy = 0.0, dz = 0.0;
    double rx = 0.0, ry = 0.0, rz = 0.0;
    double scale = 0.0;
};

// Plane Helmert step of mode 1: X' = a·X − b·Y + xt0 − vx; Y' = b·X + a·Y + yt0 − vy.
struct THelmert2DParams {
    double xt0 = 0.0, yt0 = 0.0, a = 0.0, b = 0.0, vx = 0.0, vy = 0.0;
};

// What SelectProjectionConstants prepares for the zone projections. All zero at the start.
struct TProjectionConstants {
    double Beta[4]{};                  // series coefficients β1..β4
    TEllipsoid InputEllipsoid;
    TEllipsoid OutputEllipsoid;
    double Scale = 0.0;
    double Rx = 0.0, Ry = 0.0, Rz = 0.0;   // radians
    double Dx = 0.0, Dy = 0.0, Dz = 0.0;   // metres
    double Eccentricity = 0.0;         // e of the projection's ellipsoid
    double RectifyingRadius = 0.0;     // â in metres, scale factor 1 included
    int32_t SystemMode = 0;            // the transformation mode the constants were chosen for
    // sinh q·cos φ = sin φ·Σ cₖ·sin^2k φ and cos χ = cos φ·Σ gₖ·sin^2k φ (q the isometric, χ the
    // conformal latitude), worked out for the eccentricity ConformalSeriesFor;
    // KrugerForwardMeridian uses them while that is Eccentricity.
    double ConformalSeries[9]{};
    double ConformalCosineSeries[9]{};
    double ConformalSeriesFor = -1.0;
};

// WGS84 as every load sets it: a = 6378137, f = 1/298.257222101.
inline constexpr TEllipsoid kWGS84Ellipsoid{6378137.0, 0.003352810681182319};

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kArcSecondsToRad = kDegToRad / 3600.0;

double ArcSinh(double x);   // ln(x + √(x² + 1))
double ArcTanh(double x);   // ½·ln((1 + x)/(1 − x))

// Geodetic latitude, longitude (degrees) and ellipsoidal height (m) to earth-centred X, Y, Z.
void GeodeticToEcef(const TEllipsoid& ellipsoid, double& X, double& Y, double& Z, double latitudeDeg,
                    double longitudeDeg, double height);
// Seven-parameter transformation with rotations in arc seconds (the coordinate-frame convention).
void Helmert7(const THelmert7Params& p, double& Xout, double& Yout, double& Zout, double X, double Y, double Z);
// The same with the rotation matrix worked out once: Helmert7Matrix(p) then Helmert7(matrix, ...)
// gives what Helmert7(p, ...) gives, without the six sines and cosines per point.
struct THelmert7Matrix {
    std::array<double, 9> R{};   // rotation, row by row
    double Scale = 1.0;          // 1 + scale
    double Dx = 0.0, Dy = 0.0, Dz = 0.0;
};
THelmert7Matrix Helmert7Matrix(const THelmert7Params& p);
void Helmert7(const THelmert7Matrix& m, double& Xout, double& Yout, double& Zout, double X, double Y, double Z);
// Earth-centred to geodetic latitude and longitude in degrees by one Bowring step (no height).
void EcefToGeodetic(const TEllipsoid& ellipsoid, double& latitudeDeg, double& longitudeDeg, double X, double Y,
                    double Z);
// Gauss-Krueger with the fixed Bessel 1841 series. A central meridian of 0 means 15.808277777777778°,
// a false easting of 0 means 1500000 m. Degrees in; X north, Y east.
void GaussKruger(double& X, double& Y, double latitudeDeg, double longitudeDeg, double centralMeridianDeg,
                 double falseEastingM);
void Helmert2D(const THelmert2DParams& p, double& X, double& Y);

// Mode 1 up to the plane Helmert step: GeodeticToEcef on the WGS84 ellipsoid, Helmert7 with the
// matrix, EcefToGeodetic on the local ellipsoid and GaussKruger, one after the other, in one step
// that takes the angles' sines and cosines through instead of the angles. GaussKrugerChain works
// out what stays the same between positions; central meridian and false easting as GaussKruger.
struct TGaussKrugerChain {
    TEllipsoid Wgs84;
    THelmert7Matrix Datum;
    double Root = 1.0, AE2OverRoot = 0.0, AE2 = 0.0;   // √(1 − e²), a·e²/√(1 − e²), a·e² of the local ellipsoid
    double SinLambda0 = 0.0, CosLambda0 = 1.0;
    double FalseEasting = 1500000.0;
};
TGaussKrugerChain GaussKrugerChain(const TEllipsoid& wgs84, const THelmert7Matrix& datum, const TEllipsoid& local,
                                   double centralMeridianDeg, double falseEastingM);
void SevenParameterGaussKruger(const TGaussKrugerChain& chain, double& X, double& Y, double latitudeDeg,
                               double longitudeDeg, double height);

// Copies the datum values and ellipsoids into `constants` and sets e, β and â for `mode`:
// GRS80 for 6; International 1924 for 2, 4, 5, 7, 8, 9 (whatever the output ellipsoid says);
// other modes keep e, β and â as they were.
void SelectProjectionConstants(TProjectionConstants& constants, const THelmert7Params& datum,
                               const TEllipsoid& inputEllipsoid, const TEllipsoid& outputEllipsoid, int32_t mode);

// Zone projection of the national-grid modes, angles in radians. For every SystemMode but 6:
// datum shift on the input ellipsoid, one Bowring step on the output ellipsoid, Krüger series
// about (3·strip + 18)°, X = north, Y = strip·1000000 + east. With SystemMode 6 the two angles
// are (longitude, latitude) and the meridian projection about `strip` degrees is returned as it is.
void NationalGridZone(const TProjectionConstants& c, int32_t strip, double& X, double& Y, double angle1Rad,
                      double angle2Rad);
// Krüger series for latitude φ and longitude difference Δλ (radians); y includes 500000.
void KrugerForward(const TProjectionConstants& c, double& x, double& y, double latitudeRad, double deltaLonRad);
// Transverse Mercator about the meridian λ0 (radians); y includes 500000.
void KrugerForwardMeridian(const TProjectionConstants& c, double& x, double& y, double longitudeRad,
                           double latitudeRad, double centralMeridianRad);
// Approximate RD (mode 3) from WGS84 latitude and longitude in radians, all constants built in.
// X receives the RD x (easting) series and Y the RD y (northing) series: stored mode-3 systems
// rely on that order.
void FixedDatumGrid(double& X, double& Y, double latitudeRad, double longitudeRad);

// The fixed local adjustments applied after the zone projection. Modes 4, 8 and 9 use the new
// X in the Y formula; stored systems were fitted against that. Mode 5 adjusts only strips 2 and 3.
void AdjustZoneMode4(double& X, double& Y);
void AdjustZoneMode5(int32_t strip, double& X, double& Y);
void AdjustZoneMode8(double& X, double& Y);
void AdjustZoneMode9(double& X, double& Y);

// KrugerForwardMeridian, FixedDatumGrid and SevenParameterGaussKruger are built twice, for the
// x86-64 baseline and for processors with AVX2 and FMA, and the program takes the second where
// the processor has it. Both give the same coordinates within rounding; tests check
// each: false picks the baseline, true the wide build where the processor has it. Returns whether
// the wide build is in use. Not for use while another thread transforms.
bool SelectGeodesyKernels(bool wide);
