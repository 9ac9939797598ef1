/*
 * Fits and applies a local grid transformation from WGS84 points. Fit turns each pair's latitude
 * and longitude into north and east in a tangent plane at the mean position. It then solves a
 * four-parameter similarity for X and Y and a tilted plane for the height difference, and ToLocal
 * applies the result. ReadParams and WriteParams keep the parameters in an INI file. The library
 * calls share one LibraryState: pairs are sized, filled by index and fitted into `fit`, which also
 * becomes `current`; LoadParams replaces only `current`.
 */
#include "Orvanta.h"

#include "IniFile.h"
#include "Paths.h"
#include "Numbers.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace orvanta {
namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84F = 1.0 / 298.257222101;
// Points whose smaller spread is below this share of the larger (det / trace² of their
// north/east scatter) lie on one line as far as the height plane can tell: no fit.
constexpr double kCollinearLimit = 1e-9;

struct Ecef {
    double x, y, z;
};

// Converts geodetic coordinates to Earth-centred ones on the WGS84 ellipsoid. e2 is the squared
// eccentricity and n the prime vertical radius of curvature at the latitude.
Ecef toEcef(double latDeg, double lonDeg, double h) {
    const double e2 = kWgs84F * (2.0 - kWgs84F);
    const double phi = latDeg * kDegToRad, lam = lonDeg * kDegToRad;
    const double n = kWgs84A / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    return {(n + h) * std::cos(phi) * std::cos(lam), (n + h) * std::cos(phi) * std::sin(lam),
            (n * (1.0 - e2) + h) * std::sin(phi)};
}

// North and east of a point in the tangent plane at the origin, the point taken at the origin's height.
void tangentPlane(const TFitParams& p, double latDeg, double lonDeg, double& n, double& e) {
    // Both points are converted on each call, and their difference is rotated onto the east and
    // north axes at the origin. Taking the point at the origin's height keeps its own height out
    // of n and e.
    const Ecef o = toEcef(p.OriginLatitude, p.OriginLongitude, p.OriginHeight);
    const Ecef q = toEcef(latDeg, lonDeg, p.OriginHeight);
    const double dx = q.x - o.x, dy = q.y - o.y, dz = q.z - o.z;
    const double phi = p.OriginLatitude * kDegToRad, lam = p.OriginLongitude * kDegToRad;
    e = -std::sin(lam) * dx + std::cos(lam) * dy;
    n = -std::sin(phi) * std::cos(lam) * dx - std::sin(phi) * std::sin(lam) * dy + std::cos(phi) * dz;
}

bool allFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

std::string number(double v) {
    char buf[40];
    // %.17g prints enough digits for any double to read back as the same value.
    std::snprintf(buf, sizeof buf, "%.17g", v);  // the C locale of this process: '.' always
    return buf;
}

}  // namespace

double Fit(const std::vector<TPointPair>& pairs, TFitParams& out) {
    // out is cleared first, so every failing return leaves it invalid.
    out = TFitParams{};
    const double nan = std::nan("");
    const size_t count = pairs.size();
    if (count < 3) return nan;
    for (const TPointPair& p : pairs)
        if (!p.HasWgs84 || !p.HasLocal || !allFinite({p.Latitude, p.Longitude, p.Height, p.X, p.Y, p.Z})) return nan;

    TFitParams f;
    for (const TPointPair& p : pairs) {
        f.OriginLatitude += p.Latitude;
        f.OriginLongitude += p.Longitude;
        f.OriginHeight += p.Height;
    }
    // The origin is the plain mean of the degrees and heights.
    f.OriginLatitude /= count;
    f.OriginLongitude /= count;
    f.OriginHeight /= count;

    std::vector<double> ns(count), es(count);
    double nMean = 0, eMean = 0, xMean = 0, yMean = 0, dzMean = 0;
    for (size_t i = 0; i < count; ++i) {
        tangentPlane(f, pairs[i].Latitude, pairs[i].Longitude, ns[i], es[i]);
        nMean += ns[i];
        eMean += es[i];
        xMean += pairs[i].X;
        yMean += pairs[i].Y;
        // The height part fits Z minus the WGS84 height, not Z itself.
        dzMean += pairs[i].Z - pairs[i].Height;
    }
    nMean /= count;
    eMean /= count;
    xMean /= count;
    yMean /= count;
    dzMean /= count;

    // Centred sums for the similarity and the plane.
    double spread = 0, sa = 0, sb = 0, snn = 0, see = 0, sne = 0, snz = 0, sez = 0;
    // With n, e, x, y and dz centred, the least-squares similarity x = A·n − B·e, y = B·n + A·e
    // gives A = sa/spread and B = sb/spread. The plane dz = ZN·n + ZE·e comes from the normal
    // equations with matrix [snn sne; sne see].
    for (size_t i = 0; i < count; ++i) {
        const double n = ns[i] - nMean, e = es[i] - eMean;
        const double x = pairs[i].X - xMean, y = pairs[i].Y - yMean;
        const double dz = pairs[i].Z - pairs[i].Height - dzMean;
        spread += n * n + e * e;
        sa += n * x + e * y;
        sb += n * y - e * x;
        snn += n * n;
        see += e * e;
        sne += n * e;
        snz += n * dz;
        sez += e * dz;
    }
    const double det = snn * see - sne * sne;
    // det / spread² is the ratio tested against kCollinearLimit. Points on the line n = e give snn
    // = see = sne, so det is 0 and there is no fit. The negated comparisons also reject NaN.
    if (!(spread > 0) || !(det > kCollinearLimit * spread * spread)) return nan;

    f.A = sa / spread;
    f.B = sb / spread;
    // The translations map the mean point onto the mean local point: xMean = Tx + A·nMean −
    // B·eMean.
    f.Tx = xMean - f.A * nMean + f.B * eMean;
    f.Ty = yMean - f.B * nMean - f.A * eMean;
    // Cramer's rule on the normal equations; det is positive here.
    f.ZN = (snz * see - sez * sne) / det;
    f.ZE = (sez * snn - snz * sne) / det;
    // The plane passes through the mean height difference at the mean north and east.
    f.Z0 = dzMean - f.ZN * nMean - f.ZE * eMean;
    f.Valid = true;
    f.Pairs = static_cast<int32_t>(count);

    // f is already Valid, so ToLocal accepts it. The residual is the root mean square of the 3D
    // misfits: misfits of 3, 4 and 0 metres give sqrt(25/3) ≈ 2.89.
    double sum = 0;
    for (const TPointPair& p : pairs) {
        double x = 0, y = 0, z = 0;
        ToLocal(f, p.Latitude, p.Longitude, p.Height, x, y, z);
        sum += (p.X - x) * (p.X - x) + (p.Y - y) * (p.Y - y) + (p.Z - z) * (p.Z - z);
    }
    f.Residual = std::sqrt(sum / count);
    if (!std::isfinite(f.Residual)) return nan;
    out = f;
    return f.Residual;
}

bool ToLocal(const TFitParams& p, double latitudeDeg, double longitudeDeg, double height, double& X, double& Y,
             double& Z) {
    // Invalid parameters or non-finite input leave X, Y and Z untouched.
    if (!p.Valid || !allFinite({latitudeDeg, longitudeDeg, height})) return false;
    double n = 0, e = 0;
    tangentPlane(p, latitudeDeg, longitudeDeg, n, e);
    X = p.Tx + p.A * n - p.B * e;
    Y = p.Ty + p.B * n + p.A * e;
    Z = height + p.Z0 + p.ZN * n + p.ZE * e;
    return true;
}

ReadResult ReadParams(const std::string& path, TFitParams& out, std::string& message) {
    out = TFitParams{};
    // A path that does not exist or that names a folder gives Missing.
    if (!std::filesystem::is_regular_file(path)) {
        message = "Coordinate system file not found: " + path;
        return ReadResult::Missing;
    }
    using platform::IniFile;
    const auto model = IniFile::find(path, kFitSection, "Model");
    // A file without the Model key, or with another model, is Foreign rather than Damaged.
    if (!model || *model != kModelName) {
        message = kRecreateText;
        return ReadResult::Foreign;
    }
    TFitParams f;
    struct Field {
        const char* key;
        double* target;
    };
    const Field fields[] = {{"OriginLatitude", &f.OriginLatitude}, {"OriginLongitude", &f.OriginLongitude},
                            {"OriginHeight", &f.OriginHeight},     {"Tx", &f.Tx},
                            {"Ty", &f.Ty},                         {"A", &f.A},
                            {"B", &f.B},                           {"Z0", &f.Z0},
                            {"ZN", &f.ZN},                         {"ZE", &f.ZE},
                            {"Residual", &f.Residual}};
    // Each of the eleven fields must be present and parse with kExactDecimal, and the first one
    // that fails is named in the message.
    for (const Field& field : fields) {
        const auto text = IniFile::find(path, kFitSection, field.key);
        if (!text || !platform::ParseDecimal(*text, *field.target, platform::kExactDecimal)) {
            message = std::string("[") + kFitSection + "] " + field.key + " is missing or not a number: " +
                      kRecreateText;
            return ReadResult::Damaged;
        }
    }
    const auto pairs = IniFile::find(path, kFitSection, "Pairs");
    double pairCount = 0;
    // Pairs is optional; a missing or unreadable count leaves the default.
    if (pairs && platform::ParseDecimal(*pairs, pairCount, platform::kExactDecimal)) f.Pairs = static_cast<int32_t>(pairCount);
    // With A and B both zero, every point would map onto (Tx, Ty), so such a file is refused.
    if (f.A == 0.0 && f.B == 0.0) {
        message = std::string("[") + kFitSection + "] has no scale: " + kRecreateText;
        return ReadResult::Damaged;
    }
    f.Valid = true;
    out = f;
    message.clear();
    return ReadResult::Ok;
}

bool WriteParams(const std::string& path, const TFitParams& p, const std::string& name, std::string& message) {
    if (!p.Valid) {
        message = "No calculated transformation to store";
        return false;
    }
    std::string text;
    // Every line ends in CRLF.
    auto line = [&text](const std::string& s) { text += s + "\r\n"; };
    // The sections before kFitSection hold fixed values; ReadParams reads only kFitSection.
    line("[TranslationMode]");
    line("tm=12");
    line("[Name]");
    line("Name=" + name);
    line("[AltDiff]");
    line("AltDiff=0");
    line("[PlanXYZDiff]");
    line("PlanX=0");
    line("PlanY=0");
    line("PlanZ=0");
    line(std::string("[") + kFitSection + "]");
    line(std::string("Model=") + kModelName);
    line("OriginLatitude=" + number(p.OriginLatitude));
    line("OriginLongitude=" + number(p.OriginLongitude));
    line("OriginHeight=" + number(p.OriginHeight));
    line("Tx=" + number(p.Tx));
    line("Ty=" + number(p.Ty));
    line("A=" + number(p.A));
    line("B=" + number(p.B));
    line("Z0=" + number(p.Z0));
    line("ZN=" + number(p.ZN));
    line("ZE=" + number(p.ZE));
    line("Residual=" + number(p.Residual));
    // Pairs is written as an integer and read back as a decimal. The temporary name carries the
    // process id, so two processes writing one file do not share a temporary file.
    line("Pairs=" + std::to_string(p.Pairs));

    // A whole new file, replaced in one step so a reader never sees half of it.
    return platform::replaceFileContents(path, path + ".tmp" + std::to_string(::getpid()), text, message);
}

// ---- Library calls ------------------------------------------------------------------------------

namespace {
struct LibraryState {
    std::vector<TPointPair> pairs;
    TFitParams fit;       // last CalculateCRSParameters
    TFitParams current;   // what Convert uses
    std::string error;
};
// A function-local static created on first use; every library call shares this one state.
LibraryState& state() {
    static LibraryState s;
    return s;
}
}  // namespace

// Clears only the parameters in use; the pairs, the last fit and the error text stay.
void start() { state().current = TFitParams{}; }

bool LoadParams(const char* path) {
    LibraryState& s = state();
    if (!path) {
        s.current = TFitParams{};
        s.error = "No coordinate system file given";
        return false;
    }
    // ReadParams clears current on any failure, so a failed load leaves Convert without
    // parameters.
    const bool ok = ReadParams(path, s.current, s.error) == ReadResult::Ok;
    return ok;
}

bool StoreParams(const char* path) {
    LibraryState& s = state();
    if (!path) {
        s.error = "No file given";
        return false;
    }
    // The stored name is the file name without folder or extension: "/data/site.crs" gives "site".
    const std::string name = std::filesystem::path(path).stem().string();
    // Stores the last calculated fit, not parameters loaded by LoadParams.
    return WriteParams(path, s.fit, name, s.error);
}

void SetMatrixesForNewCalculation(int32_t n) {
    LibraryState& s = state();
    // Every pair starts without either point; a count of 0 or less leaves no pairs, and the fit
    // then fails.
    s.pairs.assign(n > 0 ? static_cast<size_t>(n) : 0u, TPointPair{});
}

void AddNewConversionValueWGS84_3d(double latitudeDeg, double longitudeDeg, double height, int32_t k) {
    LibraryState& s = state();
    // k counts from 1.
    if (k < 1 || static_cast<size_t>(k) > s.pairs.size()) return;  // the fit then lacks this pair and fails
    TPointPair& p = s.pairs[static_cast<size_t>(k - 1)];
    p.Latitude = latitudeDeg;
    p.Longitude = longitudeDeg;
    p.Height = height;
    p.HasWgs84 = true;
}

void AddNewConversionValueLocalXYZ_3d(double xNorth, double yEast, double z, int32_t k) {
    LibraryState& s = state();
    if (k < 1 || static_cast<size_t>(k) > s.pairs.size()) return;
    TPointPair& p = s.pairs[static_cast<size_t>(k - 1)];
    p.X = xNorth;
    p.Y = yEast;
    p.Z = z;
    p.HasLocal = true;
}

// The argument is ignored; the fit uses all the pairs made by SetMatrixesForNewCalculation and
// returns NaN when it fails.
double CalculateCRSParameters(int32_t) {
    LibraryState& s = state();
    const double residual = Fit(s.pairs, s.fit);
    // Copied even after a failed fit, so Convert is then left without parameters.
    s.current = s.fit;
    s.error = s.fit.Valid ? "" : "The points give no transformation (too few, incomplete, coincident or on one line)";
    return residual;
}

bool Convert_WGS84_to_LocalGrid_3D(double latitudeDeg, double longitudeDeg, double height, double* X, double* Y,
                                   double* Z) {
    LibraryState& s = state();
    // Null output pointers fail without touching the error text.
    if (!X || !Y || !Z) return false;
    double x = 0, y = 0, z = 0;
    if (!ToLocal(s.current, latitudeDeg, longitudeDeg, height, x, y, z)) {
        // Non-finite input with valid parameters fails and leaves the previous error text as it
        // was.
        if (!s.current.Valid) s.error = "No coordinate transformation parameters";
        return false;
    }
    *X = x;
    *Y = y;
    *Z = z;
    return true;
}

const std::string& LastError() { return state().error; }

}  // namespace orvanta
