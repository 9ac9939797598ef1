/*
 * Keeps one process-wide transformation state, fills it from an INI coordinate-system file and
 * uses it to project WGS84 positions into local grid coordinates. LoadTransformation clears the
 * status strings and picks the named file, the default file or, when neither exists, the built-in
 * mode 2. It then reads the common offsets and hands the file to the reader of its mode, and any
 * reason the file cannot transform lands in LoadProblem. WGS84ToLocal refuses every position while
 * LoadProblem is set; otherwise it dispatches on the mode, rejects non-finite results and adds the
 * plane offsets. fail keeps the last reason in StatusText, which CoordinateSystemStatus reports.
 */
#include "Transformation.h"

#include "GPS.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "Log.h"
#include "Numbers.h"
#include "Paths.h"
#include "SettingsRecord.h"

#include <korvo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

// A function-local static, so the state is built on first use and every caller shares the same
// instance.
TTransformationState& Transformation() {
    static TTransformationState state;
    return state;
}

namespace {

constexpr const char* kModule = "transform";
constexpr const char* kDefaultFileName = "Z.PRM";
constexpr const char* kKorvoFailedText = "Libkorvo initialization failed!";
constexpr const char* kBuiltInName = "built-in default transformation (mode 2)";

// The file's text value, cut to 300 characters; `def` when the file, section or key is missing.
std::string readValue(const std::string& file, std::string_view section, std::string_view key,
                      std::string_view def) {
    return platform::IniFile::readString(file, section, key, def, kIniReadMaxChars);
}

// "any" and "comma" keys alike: '.' or ',' as the decimal mark; empty or unreadable reads as 0.
double readNumber(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view def = "") {
    return static_cast<double>(StrToFloatAny(readValue(file, section, key, def)));
}

// Plain concatenation, so StartFilePath must already end with a separator; callers resolve the
// result through CoordinateSystemFilePath before opening it.
std::string defaultFileStored() { return MainSettings().StartFilePath + kDefaultFileName; }

void showMessage(const std::string& title, const std::string& text) {
    platform::warnLog(kModule, text);
    // The callback is optional: without it the warning reaches the log only.
    if (Transformation().ShowMessage) Transformation().ShowMessage(title, text);
}

// Why `file` cannot be read as a coordinate-system file; empty when it can. Only a regular file is
// opened: a FIFO or a device named .prm would block or stream without end.
std::string unreadable(const std::string& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload keeps a missing or inaccessible path from throwing; not_found is
    // checked first so a missing file gets its own message rather than the error_code text.
    const fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) return "no such file";
    if (ec) return ec.message();
    if (fs::is_directory(st)) return "it is a folder, not a file";
    if (!fs::is_regular_file(st)) return "it is not a regular file";
    std::ifstream in(file, std::ios::binary);
    // By this point the type checks have ruled out a missing file, a folder and a special file, so
    // what remains is the open's own failure, reported through errno's text.
    if (!in) return std::strerror(errno);
    return {};
}

bool usableEllipsoid(const TEllipsoid& e) {
    // F here is the flattening itself, not its inverse, since the readers store 1/f; NaN,
    // infinities, a non-positive axis and a flattening outside (0, 1) are all rejected.
    return std::isfinite(e.A) && std::isfinite(e.F) && e.A > 0.0 && e.F > 0.0 && e.F < 1.0;
}

// Mode 1: [7Param], [Helmert], [Ellips], [lltoxy].
void readMode1(TTransformationState& t, const std::string& file) {
    THelmert7Params& d = t.TranslationParams.DatumParams;
    d.dx = LeadingFloat(readValue(file, "7Param", "dx", ""));
    d.dy = readNumber(file, "7Param", "dy");
    d.dz = readNumber(file, "7Param", "dz");
    d.rx = readNumber(file, "7Param", "wx");   // arc seconds, as Helmert7 takes them
    d.ry = readNumber(file, "7Param", "wy");
    d.rz = readNumber(file, "7Param", "wz");
    d.scale = readNumber(file, "7Param", "ds");
    THelmert2DParams& h = t.Helmert2DParams;
    h.xt0 = readNumber(file, "Helmert", "xt0");
    h.yt0 = readNumber(file, "Helmert", "yt0");
    h.a = readNumber(file, "Helmert", "a");
    h.b = readNumber(file, "Helmert", "b");
    h.vx = readNumber(file, "Helmert", "vx");
    h.vy = readNumber(file, "Helmert", "vy");
    const double flat = readNumber(file, "Ellips", "Flat");
    // The file gives the inverse flattening: Flat 298.257 stores F ≈ 0.0033528. A zero Flat stores
    // 0.01 only to avoid dividing by zero; the load is refused just below.
    t.InputEllipsoid.F = flat == 0.0 ? 0.01 : 1.0 / flat;
    t.InputEllipsoid.A = readNumber(file, "Ellips", "radie");
    t.medelmeridian = readNumber(file, "lltoxy", "medelmeridian");
    t.ymedelmeridian = readNumber(file, "lltoxy", "ymedelmeridian");
    // A flattening of 0.01 or an axis of 0 puts positions kilometres off: refuse instead.
    if (flat == 0.0)
        t.LoadProblem = "[Ellips] Flat is missing or 0";
    else if (!usableEllipsoid(t.InputEllipsoid))
        t.LoadProblem = "[Ellips] radie or Flat is not usable";
}

// Modes 2 and 4 to 9: [7Param2], [input], [output], [strip].
void readZoneMode(TTransformationState& t, const std::string& file, int32_t mode) {
    THelmert7Params& d = t.TranslationParams.DatumParams;
    // Every key has a default, so a missing entry still yields a full parameter set; with no file
    // at all, readValue returns these defaults, which is how the built-in mode 2 gets its values.
    d.dx = readNumber(file, "7Param2", "dx", "-86.202");
    d.dy = readNumber(file, "7Param2", "dy", "-113.394");
    d.dz = readNumber(file, "7Param2", "dz", "-104.238");
    // Rotations are given in arc seconds and stored in radians here, whereas mode 1 keeps them in
    // arc seconds.
    d.rx = readNumber(file, "7Param2", "ex", "-4.021") * kArcSecondsToRad;
    d.ry = readNumber(file, "7Param2", "ey", "-0.410") * kArcSecondsToRad;
    d.rz = readNumber(file, "7Param2", "ez", "0.409") * kArcSecondsToRad;
    d.scale = readNumber(file, "7Param2", "m", "-0.000000804");
    t.InputEllipsoid.A = readNumber(file, "input", "a", "6378137");
    // The f keys hold inverse flattenings; they become F only after the strip has been validated.
    const double fIn = readNumber(file, "input", "f", "298.257222101");
    t.OutputEllipsoid.A = readNumber(file, "output", "a", "6378388");
    const double fOut = readNumber(file, "output", "f", "297");
    const std::string strip = readValue(file, "strip", "strip", "2");
    // A strip that is not a whole number refuses the load before the flattenings and projection
    // constants are set, so those keep the previous load's values.
    const std::optional<int32_t> stripValue = platform::ParseWhole(strip, platform::kTrimmedWhole);
    if (!stripValue) {
        t.LoadProblem = "[strip] strip '" + strip + "' is not a whole number";
        return;
    }
    t.TranslationParams.Strip = *stripValue;
    t.InputEllipsoid.F = 1.0 / fIn;
    t.OutputEllipsoid.F = 1.0 / fOut;
    // The constants depend on the datum, both ellipsoids and the mode, so they are worked out once
    // per load rather than per position.
    SelectProjectionConstants(t.ProjectionConstants, d, t.InputEllipsoid, t.OutputEllipsoid, mode);
    // Mode 6 projects on its own fixed ellipsoid; the others need both ellipsoids.
    if (mode != 6 && (!usableEllipsoid(t.InputEllipsoid) || !usableEllipsoid(t.OutputEllipsoid)))
        t.LoadProblem = "[input] or [output] ellipsoid is not usable (a or f missing or 0)";
}

// Mode 3: [7Param3] is read and kept; the projection uses its own constants.
void readMode3(TTransformationState& t, const std::string& file) {
    THelmert7Params& d = t.TranslationParams.DatumParams;
    // None of these values reach WGS84ToLocal's mode 3 branch, which passes FixedDatumGrid only
    // the position.
    d.dx = LeadingFloat(readValue(file, "7Param3", "dx", ""));
    d.dy = readNumber(file, "7Param3", "dy");
    d.dz = readNumber(file, "7Param3", "dz");
    d.rx = readNumber(file, "7Param3", "wx") * kArcSecondsToRad;
    d.ry = readNumber(file, "7Param3", "wy") * kArcSecondsToRad;
    d.rz = readNumber(file, "7Param3", "wz") * kArcSecondsToRad;
    d.scale = readNumber(file, "7Param3", "ds");
}

void readMode11(TTransformationState& t, const std::string& file) {
    // The translator made at start-up is reused; one is created here only when none exists, for
    // example after FreeTransformation.
    if (!t.CoordinateTranslator)
        t.CoordinateTranslator = std::make_unique<TCoordinateTranslator>(MainSettings().StartFilePath);
    // A rejected PROJ definition refuses the file with the translator's own error text.
    if (!t.CoordinateTranslator->SetDefinition(readValue(file, "Proj", "Param", "")))
        t.LoadProblem = t.CoordinateTranslator->ErrorText();
}

void readMode12(TTransformationState& t, const std::string& file) {
    std::string message;
    // Any result other than Ok refuses the file with the reader's message.
    if (orvanta::ReadParams(file, t.OrvantaParams, message) != orvanta::ReadResult::Ok) t.LoadProblem = message;
}

void readMode13(TTransformationState& t, const std::string& file) {
    const std::string definition = readValue(file, "Proj", "Param", "");
    // A handle from an earlier mode-13 load is freed before the new one replaces it.
    if (t.KorvoHandle != 0) korvo_free(t.KorvoHandle);
    t.KorvoHandle = korvo_init(definition.c_str());
    // 0 means the init failed: the handle stays 0, so mode-13 positions are refused, and the
    // operator also sees a message box when one is installed.
    if (t.KorvoHandle == 0) {
        t.LoadProblem = std::string(kKorvoFailedText) + " ([Proj] Param '" + definition + "')";
        showMessage("error", kKorvoFailedText);
    }
}

// Copies `source` onto `target` unless both name the same file. Empty on success.
std::string copyOnto(const std::string& source, const std::string& target, bool& copied) {
    namespace fs = std::filesystem;
    copied = false;
    std::error_code ec;
    // equivalent compares the actual files, so a differently spelled path to the default file
    // copies nothing and leaves copied false.
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) return {};
    // Through a temporary file, so a failed copy never leaves a truncated default file.
    const std::string temp = target + ".copy";
    // overwrite_existing replaces a stale .copy left by an earlier failed attempt.
    if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec))
        return "Cannot copy " + source + " to " + target + ": " + ec.message();
    // rename swaps the file into place in one step, so the default file is either the old one or
    // the complete new copy.
    fs::rename(temp, target, ec);
    if (ec) {
        // The temporary is removed so it does not linger; that call's own error is ignored.
        fs::remove(temp, ec);
        return "Cannot replace " + target;
    }
    copied = true;
    return {};
}

// What mode 1 works out once from its parameters, again only when they change.
const TGaussKrugerChain& gaussKrugerChain(const TTransformationState& t) {
    // Holds every input the chain is built from; a change in any of them rebuilds the chain.
    struct Key {
        THelmert7Params datum;
        TEllipsoid wgs84, input;
        double centralMeridian, falseEasting;
    };
    // A one-entry cache per thread: the last key, the chain built from it, and whether either has
    // been set yet.
    thread_local Key key;
    thread_local TGaussKrugerChain chain;
    thread_local bool known = false;
    // Doubles only, so no padding: the bytes compare as the values (NaN included).
    const Key now{t.TranslationParams.DatumParams, t.WGS84Ellipsoid, t.InputEllipsoid, t.medelmeridian,
                  t.ymedelmeridian};
    // memcmp compares bit patterns, so a NaN field equal to the cached NaN counts as unchanged,
    // where == would force a rebuild on every call.
    if (!known || std::memcmp(&key, &now, sizeof now) != 0) {
        key = now;
        chain = GaussKrugerChain(now.wgs84, Helmert7Matrix(now.datum), now.input, now.centralMeridian,
                                 now.falseEasting);
        known = true;
    }
    // The reference stays valid until the next call on this thread with different parameters.
    return chain;
}

bool fail(const std::string& why) {
    std::string& status = Transformation().StatusText;
    // Logs only when the reason differs from the previous one, so a run of failures with the same
    // cause writes a single line.
    if (status != why) platform::warnLog(kModule, why);  // once per change, not at every position
    status = why;
    return false;
}

}  // namespace

std::string CoordinateSystemFilePath(const std::string& stored) {
    return platform::resolveCaseInsensitive(platform::toNativePath(stored)).string();
}

namespace {

// The modes that call out to PROJ, the fitted site or libkorvo, and the refusals: apart from the
// projections computed here, so that the path through those stays short. False with the status
// set when no position comes out.
[[gnu::noinline]] bool otherModeToLocal(TTransformationState& t, int32_t mode, double Latitude, double Longitude,
                                        double h, double& x, double& y, double& z) {
    switch (mode) {
    case 11: {
        TProjected p;
        // A missing translator fails with the PROJ-initialisation text instead of being
        // dereferenced.
        if (!t.CoordinateTranslator) return fail(kProjInitFailedText);
        if (!t.CoordinateTranslator->Forward(Latitude, Longitude, p)) return fail(t.CoordinateTranslator->ErrorText());
        // Northing becomes local X and easting becomes Y, matching the X-north, Y-east grid.
        x = p.Northing;
        y = p.Easting;
        return true;
    }
    case 12:
        if (!orvanta::ToLocal(t.OrvantaParams, Latitude, Longitude, h, x, y, z))
            return fail("Mode 12: no coordinate transformation parameters");
        return true;
    case 13: {
        if (t.KorvoHandle == 0) return fail("Mode 13: libkorvo is not initialised");
        // libkorvo works on the three values in place: longitude, latitude and height go in, and
        // the projected pair and height come back in the same variables.
        double l = Longitude * 0.017453292519943295, b = Latitude * 0.017453292519943295, c = h;
        if (korvo_from_wgs84(t.KorvoHandle, &l, &b, &c) != KORVO_OK)
            return fail("Mode 13: position outside the RDNAPTRANS grids");
        x = b;  // RD y
        y = l;  // RD x
        z = c;
        return true;
    }
    default:
        // Mode 0, the value before any successful load, and any mode without a branch here or in
        // WGS84ToLocal end up here.
        return fail("Transformation mode " + std::to_string(mode) + " is not supported");
    }
}

// Kept out of line and marked cold so the refusal paths add nothing to WGS84ToLocal's common path.
[[gnu::noinline, gnu::cold]] bool failLoaded(const std::string& problem) { return fail(problem); }

[[gnu::noinline, gnu::cold]] bool failNoPosition(int32_t mode) {
    return fail("Transformation mode " + std::to_string(mode) + " gives no position here");
}

}  // namespace

bool WGS84ToLocal(double& X, double& Y, double& Z, double Latitude, double Longitude, double Height,
                  double GeoidSep) {
    TTransformationState& t = Transformation();
    // A refused load makes every position fail with the same reason; X, Y and Z are left
    // untouched.
    if (!t.LoadProblem.empty()) return failLoaded(t.LoadProblem);
    const TMainSettings& settings = MainSettings();
    // With UseGeoid 1, Height 40.0 and GeoidSep 30.0 give h = 70.0. z starts at h for every mode
    // except 1, which resets it to the raw Height.
    const double h = settings.UseGeoid == 1 ? Height + GeoidSep : Height;
    const int32_t mode = t.TranslationParams.TranslationMode;
    const int32_t strip = t.TranslationParams.Strip;
    double x = 0, y = 0, z = h;
    switch (mode) {
    case 1:
        // The cached chain avoids rebuilding the Helmert matrix and projection constants for each
        // position; the 2D Helmert from [Helmert] is then applied to x and y in place.
        SevenParameterGaussKruger(gaussKrugerChain(t), x, y, Latitude, Longitude, h);
        Helmert2D(t.Helmert2DParams, x, y);
        z = Height;
        break;
    case 2: case 4: case 5: case 7: case 8: case 9:
        // The zone modes share one projection and differ only in the adjustment applied
        // afterwards; modes 2 and 7 keep the projection as it is.
        NationalGridZone(t.ProjectionConstants, strip, x, y, Latitude * kDegToRad, Longitude * kDegToRad);
        if (mode == 4) AdjustZoneMode4(x, y);
        if (mode == 5) AdjustZoneMode5(strip, x, y);
        if (mode == 8) AdjustZoneMode8(x, y);
        if (mode == 9) AdjustZoneMode9(x, y);
        break;
    case 6:
        // NationalGridZone's own choice for SystemMode 6, without the extra call.
        if (t.ProjectionConstants.SystemMode == 6)
            KrugerForwardMeridian(t.ProjectionConstants, x, y, Longitude * kDegToRad, Latitude * kDegToRad,
                                  strip * kDegToRad);
        else
            NationalGridZone(t.ProjectionConstants, strip, x, y, Longitude * kDegToRad, Latitude * kDegToRad);
        break;
    case 3:
        FixedDatumGrid(x, y, Latitude * kDegToRad, Longitude * kDegToRad);
        break;
    default:
        if (!otherModeToLocal(t, mode, Latitude, Longitude, h, x, y, z)) return false;
        break;
    }
    // A projection that yields NaN or infinity is refused rather than handed out as a position.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return failNoPosition(mode);
    // The sign flip comes before the offsets, so PlanY is added in the flipped frame.
    if (settings.CoordSystNW) y = -y;
    X = x + t.PlanX;
    Y = y + t.PlanY;
    // AltDiff and PlanZ both add to height; in mode 1, Z is therefore Height + AltDiff + PlanZ
    // whatever UseGeoid says.
    Z = z + t.TranslationParams.AltDiff + t.PlanZ;
    // Clearing the status makes fail log the next failure again, even when its reason matches the
    // one before.
    t.StatusText.clear();
    return true;
}

bool WGS84ToLocal(aGPS& gps) { return WGS84ToLocal(gps.X, gps.Y, gps.Z, gps.Latitude, gps.Longitude, gps.Height, gps.GeoidSep); }

const std::string& TransformStatusText() { return Transformation().StatusText; }

const std::string& CoordinateSystemStatus(bool& refused) {
    const TTransformationState& t = Transformation();
    // A refused file is the reason for every failure until the next load: named as the operator
    // knows it, not by the path the log keeps.
    const std::string& why = !t.LoadProblem.empty() ? t.LoadProblemShown : t.StatusText;
    // A refused file's LoadProblemShown takes priority over any later per-position failure; with
    // neither set, DefaultNotice (possibly empty) is returned and refused is false.
    refused = !why.empty();
    return refused ? why : t.DefaultNotice;
}

std::string CoordinateSystemFileMessage(const std::string& named, const std::string& problem) {
    return "Coordinate system file " + named + " " + problem;
}

TLoadOutcome LoadTransformation(const std::string& path, bool copy) {
    TTransformationState& t = Transformation();
    // Received text buffered in both records is dropped, so nothing received under the old system
    // is parsed after the switch.
    for (size_t i : {kPositionRecord, kDirectionRecord}) {
        GpsData[i].CurrentLine.clear();
        GpsData[i].LastSentence.clear();
        GpsData[i].PrevSentence.clear();
    }
    // Only the problem and status strings are reset; mode parameters keep their old values until a
    // reader overwrites them.
    t.WGS84Ellipsoid = kWGS84Ellipsoid;
    t.LoadProblem.clear();
    t.LoadProblemShown.clear();
    t.DefaultNotice.clear();
    t.StatusText.clear();
    // target is always the default Z.PRM; with an empty path it is also the file that gets read.
    const std::string target = CoordinateSystemFilePath(defaultFileStored());
    std::string file;
    if (path.empty()) {
        file = target;
    } else {
        // The path becomes the name first, so it remains the display name when the file has no
        // [Name] Name.
        t.CoordSystemName = path;
        file = CoordinateSystemFilePath(path);
    }

    TLoadOutcome outcome;
    // Only the absence of every coordinate-system file leaves the choice to the built-in default.
    std::error_code ec;
    // An error from exists is not taken as absence: that case falls through to unreadable, so the
    // file is refused rather than replaced by the built-in default.
    const bool builtIn = path.empty() && !std::filesystem::exists(file, ec) && !ec;
    t.CoordSystemFile.clear();
    if (!builtIn) {
        // Absolute, so that it still names this file whatever the working folder is later.
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        // If absolute fails, the resolved path is kept as it is.
        t.CoordSystemFile = ec ? file : absolute.string();
    }
    std::string refused;   // the file could not be read, or names no valid mode
    std::optional<std::string> tm;
    if (builtIn) {
        tm = "2";
        t.CoordSystemName = kBuiltInName;
        t.DefaultNotice = std::string("No coordinate system file (") + file + "): " + kBuiltInName + " in use";
        platform::warnLog(kModule, t.DefaultNotice);
    } else if (refused = unreadable(file); refused.empty()) {
        // An empty optional from find (no such section or key) is told apart from a present but
        // empty value, which instead fails the whole-number parse below.
        tm = platform::IniFile::find(file, "TranslationMode", "tm");
        // Cut to the same length limit that readValue applies.
        if (tm) tm->resize(std::min(tm->size(), kIniReadMaxChars));
        else refused = "it names no transformation mode ([TranslationMode] tm)";
    }
    if (!tm) {
        // Nothing is read: the previous mode's values stay, but no position comes out of them.
    } else if (const std::optional<int32_t> mode = platform::ParseWhole(*tm, platform::kTrimmedWhole)) {
        // The common keys are read for every whole-number mode, even one the switch then refuses.
        t.TranslationParams.TranslationMode = *mode;
        t.TranslationParams.AltDiff = readNumber(file, "AltDiff", "AltDiff");
        t.PlanX = readNumber(file, "PlanXYZDiff", "PlanX");
        t.PlanY = readNumber(file, "PlanXYZDiff", "PlanY");
        t.PlanZ = readNumber(file, "PlanXYZDiff", "PlanZ");
        // Without [Name] Name, the current name stays: the path set above, the built-in name or
        // the previous file's name.
        t.CoordSystemName = readValue(file, "Name", "Name", t.CoordSystemName);
        switch (*mode) {
        case 1: readMode1(t, file); break;
        case 2: case 4: case 5: case 6: case 7: case 8: case 9: readZoneMode(t, file, *mode); break;
        case 3: readMode3(t, file); break;
        case 11: readMode11(t, file); break;
        case 12: readMode12(t, file); break;
        case 13: readMode13(t, file); break;
        // The unsupported mode number is already stored, but the LoadProblem set below stops
        // WGS84ToLocal before it dispatches on it.
        default: refused = "transformation mode " + *tm + " is not supported"; break;
        }
    } else {
        refused = "[TranslationMode] tm '" + *tm + "' is not a whole number";
    }
    // A reason in refused (unreadable file, missing or non-whole mode, unknown mode) takes
    // precedence over a mode reader's LoadProblem.
    if (!refused.empty())
        outcome.FileProblem = "could not be read: " + refused;
    else if (!t.LoadProblem.empty())
        outcome.FileProblem = "cannot be used: " + t.LoadProblem;
    if (!outcome.FileProblem.empty()) {
        // LoadProblem becomes the full message naming the path, e.g. "Coordinate system file
        // <path> could not be read: no such file".
        t.LoadProblem = CoordinateSystemFileMessage(file, outcome.FileProblem);
        // `file` has the letters the folder lists it in (CoordinateSystemFilePath).
        t.LoadProblemShown =
            path.empty() ? t.LoadProblem
                         : CoordinateSystemFileMessage(std::filesystem::path(file).filename().string(), outcome.FileProblem);
        platform::warnLog(kModule, t.LoadProblem);
        outcome.Message = t.LoadProblem;
    }
    // Usable reflects only the transformation, not how the copy went.
    outcome.Usable = t.LoadProblem.empty();

    // The copy does not depend on Usable, so a refused file still becomes the default when asked.
    if (copy && !path.empty()) {
        const std::string error = copyOnto(file, target, outcome.Copied);
        if (!error.empty()) {
            platform::warnLog(kModule, error);
            outcome.CopyProblem = error;
            // Both problems end up in Message, one per line.
            outcome.Message += (outcome.Message.empty() ? "" : "\n") + error;
        } else if (outcome.Copied) {
            // The new default's [Name] Name records the path it was chosen from, so the next load
            // shows that as its name.
            IniWriteLogged("Name", "Name", path, IniState().JournalFileName, target);
        }
    }
    return outcome;
}

TLoadOutcome InitTransformation() {
    TTransformationState& t = Transformation();
    // Always creates a fresh translator; a missing PROJ handle is only logged at debug level,
    // since only mode 11 uses the translator.
    t.CoordinateTranslator = std::make_unique<TCoordinateTranslator>(MainSettings().StartFilePath);
    if (!t.CoordinateTranslator->HasHandle()) platform::debugLog(kModule, t.CoordinateTranslator->ErrorText());
    // The empty path loads the default Z.PRM, or the built-in mode 2 when that file is missing,
    // and copies nothing.
    return LoadTransformation("", false);
}

void FreeTransformation() {
    TTransformationState& t = Transformation();
    t.CoordinateTranslator.reset();
    if (t.KorvoHandle != 0) korvo_free(t.KorvoHandle);
    // Reset to 0 so a second call, or a later mode-13 load, does not free the same handle again.
    t.KorvoHandle = 0;
}
