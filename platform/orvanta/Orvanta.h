// Our stand-in for the closed coordinate-transformation library of transformation mode 12 and the
// coordinate-system creator: the same eight calls over a documented fit model of our own, with
// a file section of our own.
//
// Model (WGS84 in, local grid out; X north, Y east, Z height, metres):
//  1. Each WGS84 point (latitude, longitude in degrees, ellipsoidal height in m) becomes
//     north/east coordinates (n, e) in the tangent plane at an origin: the mean latitude,
//     longitude and height of the fitted WGS84 points. The point is taken at the origin's height
//     for this, so that (n, e) do not depend on its own height, as on a map projection.
//  2. Horizontal: a 4-parameter similarity (shift, rotation, scale) fitted by least squares,
//       X = Tx + A·n − B·e,   Y = Ty + B·n + A·e   (A = s·cos θ, B = s·sin θ).
//  3. Vertical: an inclined plane on the ellipsoidal height, fitted by least squares,
//       Z = h + Z0 + ZN·n + ZE·e.
//  4. Residual: the root mean square of the 3D differences of the fitted pairs, in metres.
// With five or more pairs both fits are over-determined. Fewer than three pairs, a pair without
// one of its sides, coincident points or points on one line give no fit (residual NaN).
// Valid for sites of a few kilometres: the tangent plane departs from a map projection by about
// d³/(6R²) (0.03 mm at 2 km from the origin) plus the change of the projection's scale across the
// site, which the fit cannot absorb (about 1 cm at 2 km for a site 100 km from a transverse
// Mercator's central meridian).
//
// File: the parameters live in section [OrvantaFit] of the coordinate-system file, beside the
// keys the transformation set-up reads ([TranslationMode] tm=12, [Name], [AltDiff],
// [PlanXYZDiff]); numbers with '.' and 17 significant digits. Other writers may add or change
// keys in the other sections. A file without [OrvantaFit] (for instance one that holds only the
// closed library's [CRS] block) is refused with a message asking to re-create the coordinate system.
//
// The fit the creator calculates and the parameters the guidance loaded are kept apart: the
// set-up of mode 12 reads its own TFitParams with ReadParams, so pressing "Calculate" in the
// creator never changes the live transformation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvanta {

inline constexpr const char* kFitSection = "OrvantaFit";
inline constexpr const char* kModelName = "similarity2d+heightplane/1";
inline constexpr const char* kRecreateText =
    "This coordinate system file has no parameters this program can read: re-create the coordinate system";

struct TFitParams {
    bool Valid = false;
    double OriginLatitude = 0.0, OriginLongitude = 0.0, OriginHeight = 0.0;  // degrees, degrees, m
    double Tx = 0.0, Ty = 0.0;   // m
    double A = 0.0, B = 0.0;     // s·cos θ, s·sin θ
    double Z0 = 0.0, ZN = 0.0, ZE = 0.0;   // m, m/m, m/m
    double Residual = 0.0;       // m, of the fit that made these parameters
    int32_t Pairs = 0;
};

struct TPointPair {
    double Latitude = 0.0, Longitude = 0.0, Height = 0.0;  // WGS84 degrees, degrees, m
    double X = 0.0, Y = 0.0, Z = 0.0;                      // local north, east, height, m
    bool HasWgs84 = false, HasLocal = false;
};

// Fits `pairs`; returns the residual (m) and sets `out`, or NaN with `out.Valid` false.
double Fit(const std::vector<TPointPair>& pairs, TFitParams& out);
// Converts with `p`. False (outputs untouched) when `p` is not valid or the input is not finite.
bool ToLocal(const TFitParams& p, double latitudeDeg, double longitudeDeg, double height, double& X, double& Y,
             double& Z);

enum class ReadResult { Ok, Missing, Foreign, Damaged };
// Reads [OrvantaFit] from a coordinate-system file. Anything but Ok leaves `out` not valid and
// puts the reason into `message`.
ReadResult ReadParams(const std::string& path, TFitParams& out, std::string& message);
// Writes a new coordinate-system file of mode 12 (replacing the file) with [Name] Name = `name`.
bool WriteParams(const std::string& path, const TFitParams& p, const std::string& name, std::string& message);

// ---- The library's calls, for the coordinate-system creator ----------------------------------
// One state for the process, main thread only. "Current" parameters are those of the last
// LoadParams or CalculateCRSParameters, as the creator expects.

void start();                                    // forgets loaded parameters; keeps a fit and its pairs
bool LoadParams(const char* path);               // false: no parameters (see LastError)
bool StoreParams(const char* path);              // writes the last fit; false when there is none
void SetMatrixesForNewCalculation(int32_t n);    // n pairs to come; earlier pairs discarded
void AddNewConversionValueWGS84_3d(double latitudeDeg, double longitudeDeg, double height, int32_t k);  // k = 1..n
void AddNewConversionValueLocalXYZ_3d(double xNorth, double yEast, double z, int32_t k);
double CalculateCRSParameters(int32_t unused);   // residual in m, NaN when no fit
// False when there are no current parameters; the outputs are then left alone.
bool Convert_WGS84_to_LocalGrid_3D(double latitudeDeg, double longitudeDeg, double height, double* X, double* Y,
                                   double* Z);
const std::string& LastError();

}  // namespace orvanta
