/*
 * Fills the global Setting record and MainSettings() from the settings file at start-up, and moves
 * those values to and from the window controls. ReadStartupSettings first resets both structures
 * to their defaults. It then reads keys through TKeyReader inside one TIniDeferredWrites batch, so
 * every default written back reaches the file in one rewrite. Some steps depend on earlier ones:
 * GpsType is read before the receiver-library check, ExaSyst before TouchScreen, and ModelType
 * after applyExaSyst. The keypad setters store one value each with a logged write. Scramble and
 * UnScramble give passwords a hex form that can be stored in the file, and LoadSettingsToControls
 * and SaveControlsToFile pass the display slots between Setting, the controls and [Settings].
 */
#include "SettingsRecord.h"

#include "IniFile.h"
#include "IniUtils.h"
#include "Log.h"
#include "MachineKinds.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The single settings record. ReadStartupSettings resets and fills it, and the control routines
// below read it and change it directly.
SettingRecord Setting;

// A function-local static built on the first call. ReadStartupSettings assigns a fresh
// TMainSettings to it before reading.
TMainSettings& MainSettings() {
    static TMainSettings settings;
    return settings;
}

// Each entry names a slot number, its [Settings] key, the default and the record member that
// readDisplaySlots fills through a member pointer. The slot numbers are not contiguous. The array
// is sized at 32, which is exactly the number of entries, so adding one also means changing that
// size.
const std::array<TSettingsSlotKey, 32> kSettingsSlotKeys{{
    {1, "HideAllControls", 1, &SettingRecord::HideAllControls},
    {2, "ShowOffset", 0, &SettingRecord::ShowOffset},
    {3, "ShowBucketAngles", 0, &SettingRecord::ShowBucketAngles},
    {4, "ShowAntenna", 0, &SettingRecord::ShowAntenna},
    {5, "ShowBucket", 1, &SettingRecord::ShowBucket},
    {6, "ShowBoom", 1, &SettingRecord::ShowBoom},
    {8, "ShowBucketAxes", 0, &SettingRecord::ShowBucketAxes},
    {10, "DualView", 0, &SettingRecord::DualView},
    {11, "DualViewType", 1, &SettingRecord::DualViewType},
    {12, "DualViewWindowSize", 150, &SettingRecord::DualViewWindowSize},
    {14, "ShowChassis", 1, &SettingRecord::ShowChassis},
    {15, "TerrainType", 0, &SettingRecord::TerrainType},
    {16, "ViewBacksides", 1, &SettingRecord::ViewBacksides},
    {17, "CumulativeExport", 1, &SettingRecord::CumulativeExport},
    {27, "TerrainColoring", 0, &SettingRecord::TerrainColoring},
    {29, "AutomaticExportHD", 0, &SettingRecord::AutomaticExportHD},
    {30, "AutomaticExportFTP", 0, &SettingRecord::AutomaticExportFTP},
    {31, "AutomaticExportTime", 2, &SettingRecord::AutomaticExportTime},
    {32, "AutomaticExportCount", 1, &SettingRecord::AutomaticExportCount},
    {33, "ExportFileType", 3, &SettingRecord::ExportFileType},
    {34, "XMLaccuracy", 500, &SettingRecord::XMLaccuracy},
    {38, "Lock3Dcamera", 0, &SettingRecord::Lock3Dcamera},
    {39, "LockCProfileCamera", 0, &SettingRecord::LockCProfileCamera},
    {40, "ShowBreaklines", 0, &SettingRecord::ShowBreaklines},
    {41, "PointSize", 10, &SettingRecord::PointSize},
    {44, "ShowAllPoints", 1, &SettingRecord::ShowAllPoints},
    {45, "ExtKeyboard", 0, &SettingRecord::ExtKeyboard},
    {46, "EnableTerrainPainterExport", 0, &SettingRecord::EnableTerrainPainterExport},
    {47, "EnableTimeBasedExport", 0, &SettingRecord::EnableTimeBasedExport},
    {49, "UseLinesForDir", 0, &SettingRecord::UseLinesForDir},
    {50, "StaticSharedAsBuiltData", 1, &SettingRecord::StaticSharedAsBuiltData},
    {51, "ManualDrillDepthInput", 0, &SettingRecord::ManualDrillDepthInput},
}};

namespace {

// Settings lengths stored as whole millimetres become metres by this factor, e.g. 1500 gives 1.5.
constexpr double kMillimetre = 0.001;
// Used in memory, and written back in scrambled form, when [NTRIP] Password is empty.
constexpr const char* kNtripPasswordDefault = "drimpels";

// No length (m) or angle (gon) of the settings comes near this; a larger value is a broken one.
constexpr long double kRealSettingLimit = 1e9L;

// Shows a number without a fractional part when it has none ("10000"), else in its shortest form.
std::string numberText(long double v) {
    // Whole finite values below 1e15 in magnitude print with %.0Lf, so 10000 gives "10000" and not
    // "1e+04". Anything else, including NaN and infinities, takes %.15Lg, e.g. 2.5 gives "2.5".
    char buf[64];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15L)
        std::snprintf(buf, sizeof buf, "%.0Lf", v);
    else
        std::snprintf(buf, sizeof buf, "%.15Lg", v);
    return buf;
}

// Formats a key for messages, e.g. ("Com", "ExaSyst") gives "[Com] ExaSyst".
std::string keyName(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "] " + std::string(key);
}

// Reads keys of the settings file with the program's file and journal paths. A value that is not
// usable gives the key's default plus a warning (logged, and kept for the status line) instead of
// stopping the caller; a default never replaces a value the user wrote without one.
class TKeyReader {
public:
    // The file and journal paths are copied here, so a reader keeps the paths IniState held when
    // it was made. `warnings` may be null, and then warnings are only logged.
    explicit TKeyReader(std::vector<std::string>* warnings)
        : file_(IniState().IniFileName), journal_(IniState().JournalFileName), warnings_(warnings) {}

    void Warn(const std::string& text) {
        platform::warnLog("settings", text);
        if (warnings_) warnings_->push_back(text);
    }

    // Kind I: a missing key gets its default written back.
    int32_t I(std::string_view section, std::string_view key, int32_t def) {
        // When the key is missing, IniReadInt writes the default back. A present value that does
        // not parse turns the exception into a warning and `def`, and the broken text stays in the
        // file.
        try {
            return IniReadInt(section, key, def, file_);
        } catch (const EIniConvertError& e) {
            Warn(std::string(e.what()) + "; using " + std::to_string(def));
            return def;
        }
    }
    // Kind I for a key whose value must lie within [lo, hi]: one outside is reported and the
    // default taken (the stored value stays as the user wrote it).
    int32_t IRange(std::string_view section, std::string_view key, int32_t def, int32_t lo, int32_t hi) {
        // Example for [Common] UpdatTimemS with the range 0 to 60000: a stored 90000 is reported
        // as "out of range 0 to 60000" and 250 is used instead.
        const int32_t v = I(section, key, def);
        if (v >= lo && v <= hi) return v;
        // A lower bound of INT32_MIN marks a key that has only an upper limit, so the message then
        // reads "more than <hi>".
        const std::string range = lo == INT32_MIN ? "more than " + std::to_string(hi)
                                                  : "out of range " + std::to_string(lo) + " to " + std::to_string(hi);
        Warn("'" + std::to_string(v) + "' is " + range + " (" + keyName(section, key) + "); using " +
             std::to_string(def));
        return def;
    }
    // Kind D: nothing written, never fails.
    int32_t D(std::string_view section, std::string_view key, int32_t def) {
        // A missing value and a broken one both give `def` with no warning, and nothing is written
        // back.
        return IniReadIntDef(section, key, def, file_);
    }
    // Kind D for keys that hold nothing but a number: a present value that is not one is reported.
    // `shown` is the value the caller ends up using in place of `def`.
    int32_t DChecked(std::string_view section, std::string_view key, int32_t def, std::optional<int32_t> shown = {}) {
        // Reads the raw text so that a broken value can be told apart from a missing one. A
        // missing value returns `def` silently and writes nothing.
        const std::string raw = IniReadRaw(section, key, file_);
        if (raw == kIniMissing) return def;
        if (const auto v = platform::ParseWhole(raw, platform::kSettingsWhole)) return *v;
        Warn("'" + raw + "' is not a valid integer value (" + keyName(section, key) + "); using " +
             std::to_string(shown.value_or(def)));
        return def;
    }
    // A decimal text ('.' only, or also ',' with `commaToo`). An empty or missing one gives `def`
    // silently; one that is not a finite number within kRealSettingLimit gives `def` and, when
    // `report`, a warning.
    double Real(std::string_view section, std::string_view key, bool commaToo, double def, bool report = true) {
        // Reads through S, so a missing key arrives empty and returns `def` without writing
        // anything back.
        const std::string raw = S(section, key);
        // Text made only of spaces and tabs counts as absent.
        if (raw.find_first_not_of(" \t") == std::string::npos) return def;
        long double v = 0;
        const bool number =
            platform::ParseDecimal(raw, v, commaToo ? platform::kCommaDecimal : platform::kPlainDecimal);
        // With commaToo, "2,5" gives 2.5. A value such as 5000000000 parses but exceeds
        // kRealSettingLimit, so it falls back to `def` with an "out of range" warning.
        if (number && std::fabs(v) <= kRealSettingLimit) return static_cast<double>(v);
        if (report)
            Warn("'" + raw + "' is " + (number ? "out of range" : "not a valid number") + " (" +
                 keyName(section, key) + "); using " + numberText(def));
        return def;
    }
    // A switch that is on exactly when the value is 1.
    bool Switch(std::string_view section, std::string_view key, int32_t def) { return I(section, key, def) == 1; }
    // Reads whole millimetres with I, so a missing key gets its millimetre default written back,
    // and returns metres: 750 gives 0.75.
    double Millimetres(std::string_view section, std::string_view key, int32_t def) {
        return I(section, key, def) * kMillimetre;
    }
    // Kind S without a default: the stored text, empty when absent; nothing written.
    std::string S(std::string_view section, std::string_view key) {
        // The "?" marker becomes empty, so callers see an absent key and an empty one as the same.
        std::string v = IniReadRaw(section, key, file_);
        if (v == kIniMissing) v.clear();
        return v;
    }
    // Kind S with a plain default: an empty value takes the default, written back plainly.
    std::string SPlain(std::string_view section, std::string_view key, std::string_view def) {
        // The default goes through a plain write, so it is never journalled and is written even
        // while SuppressIniWrite is set.
        std::string v = S(section, key);
        if (v.empty()) {
            v = def;
            IniWritePlain(section, key, def, file_);
        }
        return v;
    }
    // Kind S with a logged default: the same, written with IniWriteLogged.
    std::string SLogged(std::string_view section, std::string_view key, std::string_view def) {
        // The default goes through IniWriteLogged, so it is journalled and is dropped while
        // SuppressIniWrite is set.
        std::string v = S(section, key);
        if (v.empty()) {
            v = def;
            Logged(section, key, def);
        }
        return v;
    }
    void Logged(std::string_view section, std::string_view key, std::string_view value) {
        IniWriteLogged(section, key, value, journal_, file_);
    }
    void Plain(std::string_view section, std::string_view key, std::string_view value) {
        IniWritePlain(section, key, value, file_);
    }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::string journal_;
    // Not owned. It may be null.
    std::vector<std::string>* warnings_;
};

// Maps 1 to 6 onto codes, e.g. 5 gives "eng". Index 0 and any value outside 0 to 6 give an empty
// code.
std::string languageCodeFor(int32_t language) {
    static constexpr const char* kCodes[] = {"", "swe", "nob", "fin", "dan", "eng", "ger"};
    if (language >= 0 && language <= 6) return kCodes[language];
    return {};
}

void readLanguage(TKeyReader& r, TMainSettings& m) {
    // Any value of 1 or more counts as a request. A missing key is written back as 0 by I.
    m.LanguageUpdateRequested = r.I("Common", "LanguageUpdate", 0) >= 1;
    // The key is reset even when it already holds 0.
    r.Plain("Common", "LanguageUpdate", "0");  // the request is served once
    // 99 is the marker for "no usable number": a missing, non-numeric or stored-99 Language falls
    // back to reading the text itself as a code, and a missing key gets "eng" written back.
    const int32_t language = r.D("Common", "Language", 99);
    if (language == 99)
        IniReadString("Common", "Language", "eng", m.LanguageCode, r.file());
    else
        m.LanguageCode = languageCodeFor(language);
}

// [LastCenter] kX, kY, kZ are read twice on purpose: the receiver records take "." decimals only
// (as receiver data does), the rotation centre also accepts ",". The second reading reports what
// is broken, so each broken key is reported once.
TSettingsXYZ readCenter(TKeyReader& r, bool commaToo) {
    // With commaToo false, "12,5" is not a number and silently gives 0. With true, it gives 12.5.
    return {r.Real("LastCenter", "kX", commaToo, 0, commaToo), r.Real("LastCenter", "kY", commaToo, 0, commaToo),
            r.Real("LastCenter", "kZ", commaToo, 0, commaToo)};
}

// The address and user defaults go through logged writes, so they are journalled and are skipped
// while writes are suppressed.
void readFtp(TKeyReader& r) {
    Setting.FtpAddress = r.SLogged("Network", "FtpAddress", kDefaultFtpAddress);
    Setting.FtpUser = r.SLogged("Network", "FtpUser", "none");
    const std::string stored = r.S("Network", "FtpPassword");
    // An empty or missing password gives the placeholder in memory and its scrambled form in the
    // file.
    if (stored.empty()) {
        Setting.FtpPassword = kFtpPasswordPlaceholder;
        // Stored in the scrambled form like every other password, so the next start reads it back.
        r.Logged("Network", "FtpPassword", Scramble(kFtpPasswordPlaceholder));
    } else {
        // UnScramble returns text without the marker as it stands, so a password typed in by hand
        // still works.
        Setting.FtpPassword = UnScramble(stored);
    }
}

// The three NTRIP switches are kept as the integers read, not reduced to 0 or 1. The text defaults
// are written back plainly.
void readNtrip(TKeyReader& r, TMainSettings& m) {
    m.NtripEnabled = r.I("NTRIP", "Ntrip_enabled", 0);
    m.SendToComGps = r.I("NTRIP", "SendToComGps", 0);
    m.SendToComHalvoric2 = r.I("NTRIP", "SendToComHalvoric2", 0);
    m.NtripHost = r.SPlain("NTRIP", "Host", "host name");
    m.NtripPort = r.SPlain("NTRIP", "Port", "port number");
    m.NtripMountpoint = r.SPlain("NTRIP", "Mountpoint", "mountpoint name");
    m.NtripUsername = r.SPlain("NTRIP", "Username", "username");
    // Scrambled in the file like the FTP password; a password typed in by hand is read as it stands.
    const std::string password = r.S("NTRIP", "Password");
    if (password.empty()) {
        m.NtripPassword = kNtripPasswordDefault;
        r.Plain("NTRIP", "Password", Scramble(kNtripPasswordDefault));
    } else {
        m.NtripPassword = UnScramble(password);
    }
}

// Adjusts the main settings and window effects for [Com] ExaSyst. It runs before TouchScreen is
// read, and that read may change the -1 set for case 3.
void applyExaSyst(TMainSettings& m, TStartupSettingsEffects& fx, TKeyReader& r) {
    switch (m.ExaSyst) {
    case MachineSystem::MachineControl:
        m.TouchScreen = -1;
        fx.System3Window = true;
        break;
    case MachineSystem::Joystick:
        fx.SimBucketStartDistM = 7.0;
        fx.SimBucketStartHeightM = -3.0;
        break;
    case MachineSystem::Survey:
        m.DozerMode = 0;
        fx.MachineControlButtonVisible = false;
        fx.BucketEdgeButtonVisible = false;
        break;
    case MachineSystem::PipeLaying:
        m.DozerMode = -1;
        fx.MachineControlButtonVisible = false;
        fx.BucketEdgeButtonVisible = true;
        break;
    // Any other number, e.g. 5, is reported and replaced by 3 both in memory and in the file. The
    // TouchScreen and System3Window changes of case 3 are not made in this call.
    default:
        r.Warn("'" + std::to_string(m.ExaSyst) + "' is not a machine system of 3, 4, 7 or 9 (" +
               keyName("Com", "ExaSyst") + "); using 3");
        m.ExaSyst = MachineSystem::MachineControl;
        r.Plain("Com", "ExaSyst", std::to_string(MachineSystem::MachineControl));
        break;
    }
}

void readRemainingCommon(TKeyReader& r, TMainSettings& m) {
    m.UseAutoReload = r.Switch("Common", "UseAutoReload", 0);

    // Older spellings of the two automatic-logging keys move to the new ones once.
    static constexpr std::pair<const char*, const char*> kRenamed[] = {
        {"UseAutomaticLoggin", "UseAutomaticLoggingALF"},
        {"UseAutomaticLogginTimeSeconds", "UseAutomaticLoggingALFTimeSeconds"},
    };
    // An old key that holds a value is copied to the new key and then emptied, so on the next
    // start S finds it empty and skips it. If both keys hold values, the old value overwrites the
    // new one.
    for (const auto& [oldKey, newKey] : kRenamed) {
        const std::string old = r.S("Common", oldKey);
        if (old.empty()) continue;
        r.Plain("Common", newKey, old);
        r.Plain("Common", oldKey, "");
    }
    m.UseAutomaticLoggingALF = r.I("Common", "UseAutomaticLoggingALF", 0);
    // Seconds are checked against INT32_MAX / 1000 so that the multiplication by 1000 cannot
    // overflow. Values below 60 are raised to 60. Examples: 30 gives 60000 ms, a missing key gives
    // 1800000 ms, and -5 gives 60000 ms.
    m.UseAutomaticLoggingALFTimeMs =
        std::max(r.IRange("Common", "UseAutomaticLoggingALFTimeSeconds", 1800, INT32_MIN, INT32_MAX / 1000), 60) * 1000;

    // A test setting of its own: positions of the generic GGA parser are taken the test way.
    m.GarminTestMode = r.I("Common", "UseGarminForTest", 0) == 1;

    m.LogOnlyGreenPoints = r.I("Common", "LogOnlyGreenPoints", 1);
    m.AllowBoomColor = r.Switch("Common", "AllowBoomColor", 0);
    m.SwapXYInDxf = r.Switch("Common", "3DWinfiler", 0);
    m.UsePitchAndRoll = r.Switch("Common", "UsePitchAndRoll", 0);
    m.CoordSystNW = r.Switch("Common", "CoordSystNW", 0);
    m.ShowTexts = r.Switch("Common", "ShowTexts", 0);
    m.AnpakkeSlope = r.I("Common", "AnpakkeSlope", 20);
    m.CurrentCode = r.S("Common", "CurrentCode");
    // Kept in millimetres, unconverted. A missing or broken value gives 0 and writes nothing.
    m.JusteringMm = r.DChecked("Common", "Justering", 0);

    // -99999 marks a missing or unparsable value, and the warning names -1270 because that is what
    // is used. The offset -1270 becomes LoffsetM -1.27 m, and with the 4 m added below,
    // FrameDistanceM is 2.73 m.
    int32_t loffsetMm = r.DChecked("Common", "Loffsetmm", -99999, -1270);
    if (loffsetMm == -99999) {
        loffsetMm = -1270;
        r.Logged("Common", "Loffsetmm", "-1270");
    }
    m.LoffsetM = loffsetMm * kMillimetre;
    m.FrameDistanceM = m.LoffsetM + 4.0;

    Setting.InitTopcon5Hz = r.I("Common", "InitTopcon5Hz", 0);
    Setting.MaximizeOnStart = r.I("Common", "MaximizeOnStart", 0);
    Setting.LeicaNtripButton = r.I("Common", "LeicaNtripButton", 0);
    m.PilHysteresSide = r.I("Common", "PilHysteresSide", 80);
    // Millimetres to metres: 100 gives 0.1.
    m.CentreDistTolerance = r.I("Common", "distgpscentermaxmm", 100) / 1000.0;
    m.GpsJavadStyle = r.I("Common", "GpsJavadStyle", 1);
    m.UseGeoid = r.I("Common", "UseGeoid", 0);
    Setting.DualRTK = r.I("Common", "DualRTK", 0);
    m.UserLevel = r.I("Common", "UserLevel", 5);
    m.AllowBucketQuestion = r.I("Common", "AllowBucketQuestion", 0);
    // Any non-zero value counts as on, unlike Switch, which needs exactly 1.
    m.bCenterBucket = r.I("common", "bCenterBucket", 1) != 0;
    m.LocationIniPath = r.S("LocationIni", "Path");
}

// Each missing slot gets its table default written back, through I.
void readDisplaySlots(TKeyReader& r) {
    for (const TSettingsSlotKey& k : kSettingsSlotKeys) Setting.*k.Field = r.I("Settings", k.Key, k.Default);
}

void readMachine(TKeyReader& r, TMainSettings& m) {
    THalvoricExcavator& h = m.Machine;
    const struct {
        const char* key;
        int32_t def;
        double THalvoricExcavator::*field;
    } halvoric[] = {
        {"GPSMastHight", 1000, &THalvoricExcavator::GPSMastHight},
        {"GPSOff", 1000, &THalvoricExcavator::GPSOff},
        {"CenterOffset", 2000, &THalvoricExcavator::CenterOffset},
        {"CentDistOffset", 200, &THalvoricExcavator::CentDistOffset},
        {"Frame", 250, &THalvoricExcavator::Frame},
        {"MainBoom", 5000, &THalvoricExcavator::MainBoom},
        {"Boom2", 0, &THalvoricExcavator::Boom2},
        {"DipperStick", 3500, &THalvoricExcavator::DipperStick},
        {"CurrentBucketLength", 1500, &THalvoricExcavator::CurrentBucketLength},
        {"CurrentBucketWidthLeft", 750, &THalvoricExcavator::CurrentBucketWidthLeft},
        {"CurrentBucketWidthRight", 750, &THalvoricExcavator::CurrentBucketWidthRight},
        {"ChassisL", 3500, &THalvoricExcavator::ChassisL},
        {"ChassisW", 4000, &THalvoricExcavator::ChassisW},
        {"ChassisH", 2000, &THalvoricExcavator::ChassisH},
        {"GroundToMainBoomPin", 1500, &THalvoricExcavator::GroundToMainBoomPin},
    };
    for (const auto& k : halvoric) h.*k.field = r.Millimetres("HalvoricExcavator", k.key, k.def);

    TExcavatorSize& s = m.ExcavatorSize;
    const struct {
        const char* key;
        int32_t def;
        double TExcavatorSize::*field;
    } size[] = {
        {"Forwardmm", 1400, &TExcavatorSize::Forward},
        {"Backmm", 2750, &TExcavatorSize::Back},
        {"Leftmm", 1400, &TExcavatorSize::Left},
        {"Rightmm", 1400, &TExcavatorSize::Right},
        {"CabinLength", 1800, &TExcavatorSize::CabinLength},
        {"CabinWidth", 1000, &TExcavatorSize::CabinWidth},
        {"HeightToBom", 2000, &TExcavatorSize::HeightToBom},
        {"HeightOfCabin", 2000, &TExcavatorSize::HeightOfCabin},
        {"HeightOfMotor", 1020, &TExcavatorSize::HeightOfMotor},
        {"HeightOfBomBase", -500, &TExcavatorSize::HeightOfBomBase},
        {"Buckmm", 1800, &TExcavatorSize::BucketWidth},
        {"SurveingMast", 1800, &TExcavatorSize::SurveingMast},
        {"BucketBottom", 750, &TExcavatorSize::BucketBottom},
        {"BucketBack", 250, &TExcavatorSize::BucketBack},
        {"BucketRotLength", 250, &TExcavatorSize::BucketRotLength},
        {"BucketRotHeight", 1100, &TExcavatorSize::BucketRotHeight},
    };
    for (const auto& k : size) s.*k.field = r.Millimetres("ExcavatorSize", k.key, k.def);
    // With the default 1800 mm, BucketWidth is 1.8 m and BucketHalfWidth is 0.9 m.
    s.BucketHalfWidth = s.BucketWidth / 2;
}

void readProfile(TKeyReader& r, TMainSettings& m) {
    static constexpr const char* kOffsets[] = {"Profl2u", "Profl2", "Profl1", "Profr1", "Profr2", "Profr2u"};
    // The loop runs over ProfileOffsets.size() and indexes kOffsets, so that array must not be
    // longer than the six names. Each offset defaults to 1800 mm, that is 1.8 m.
    for (size_t i = 0; i < m.ProfileOffsets.size(); ++i) m.ProfileOffsets[i] = r.Millimetres("Profile", kOffsets[i], 1800);
    // The value is read only so that a missing key gets written back. The result is discarded.
    r.I("Profile", "SurfaceHeightMode", 0);
    m.SurfaceHeightMode = 0;  // the surface-height mode always starts at 0
    // Values outside 1 to 6 are clamped without a warning, e.g. 9 gives 6 and 0 gives 1.
    m.OVBLevel = std::clamp(r.I("Profile", "OVBLevel", 1), 1, 6);
    m.OVBLevelVariable = r.Millimetres("Profile", "OVBLevelVariable", -500);
}

}  // namespace

// Each lower level disables more menus. Levels 4 and up disable none. Level 3 disables only
// OpenSettingsFile. Level 2 adds Settings, both receiver consoles and ReceiverControl. Level 1
// adds CoordinateSystem and Operations. Level 0 and below also add AntennaDisplay and
// ColourSelection.
TUserLevelMenus DisabledMenusForUserLevel(int32_t userLevel) {
    TUserLevelMenus d;
    if (userLevel >= 4) return d;
    d.OpenSettingsFile = true;
    if (userLevel == 3) return d;
    d.Settings = d.ReceiverConsole1 = d.ReceiverConsole2 = d.ReceiverControl = true;
    if (userLevel == 2) return d;
    d.CoordinateSystem = d.Operations = true;
    if (userLevel == 1) return d;
    d.AntennaDisplay = d.ColourSelection = true;
    return d;
}

// Type 14 always shows the configuration-tool menus. Type 12 shows them only when the receiver
// library is in use.
bool ConfigToolMenusShown(int32_t gpsType, bool useLibSatio) { return gpsType == 14 || (gpsType == 12 && useLibSatio); }

// Resets Setting and MainSettings and then fills both. The returned effects carry the warnings and
// what the windows should show.
TStartupSettingsEffects ReadStartupSettings() {
    Setting = SettingRecord{};
    TMainSettings& m = MainSettings();
    m = TMainSettings{};
    TStartupSettingsEffects fx;
    TKeyReader r(&fx.Warnings);
    // The file is read once; the defaults written back reach it together at the end.
    const TIniDeferredWrites batch(r.file());
    // A read problem is only reported. The reads continue and take their defaults where values are
    // missing.
    if (const auto why = platform::IniFile::readProblem(r.file()))
        r.Warn("Settings file " + r.file() + " cannot be read (" + *why + "); the defaults are used");

    // Language, 3D font and the first display values.
    readLanguage(r, m);
    // A missing key gives "Arial" and writes it back.
    IniReadString("Common", "Font3D", "Arial", m.Font3DName, r.file());
    m.AccuracyCheckInterval = r.I("Common", "AccuracyCheckInterval", 6);
    m.RedrawFilter = r.I("Common", "RedrawFilter", 0);
    m.SelectedTab = r.I("Common", "SelectedTab", 0);

    // Last rotation centre into the receiver records, the dual-antenna correction, drawing range.
    m.LastCenterRecordPos = readCenter(r, false);
    m.DualAntennaFix = r.Real("LastCenter", "DualAntennaFix", false, 0);
    m.MapDist = r.I("LastMapCenter", "Dist", 100);

    // Folders, machine identity, FTP.
    m.LastFilePath = r.S("Files", "LastFilePath");
    // An empty folder becomes "\" in memory only, and nothing is written back.
    if (m.LastFilePath.empty()) m.LastFilePath = "\\";
    m.DataGridPath = r.S("Files", "DataGridPath");
    if (m.DataGridPath.empty()) m.DataGridPath = "\\";
    m.MachineID = r.SLogged("HalvoricExcavator", "MachineID", "VuZevuzirez");
    readFtp(r);

    readNtrip(r, m);

    // Start folders, receiver library, profile-line tuning, receiver type.
    m.StartFilePath = r.SPlain("Files", "StartFilePath", kDefaultRoadFolder);
    m.StartFloppyFilePath = r.SPlain("Files", "StartFloppyFilePath", "d:\\Road\\");
    // The raw switch is kept separately because UseLibSatio may be cleared below.
    const bool libSatioEnabled = r.I("libSatio", "Enabled", 0) != 0;
    m.UseLibSatio = libSatioEnabled;
    m.ProfileEngineRadius = r.I("ProfileLines", "DrawDist_cm", 1000);
    m.ProfileTimeLimitMs = r.I("ProfileLines", "TimeLimit_ms", 50);
    m.ProfileMaxNodes = r.I("ProfileLines", "MaxNodes", 31);
    // The node count is forced odd, e.g. 30 becomes 31.
    if (m.ProfileMaxNodes % 2 == 0) ++m.ProfileMaxNodes;
    Setting.ProfileMaxZoomPercent = r.I("ProfileLines", "ProfileMaxZoomPercent", 75);
    m.GpsType = r.I("Common", "GpsType", 4);
    // The library serves only receiver types 12 and 14. For example, GpsType 1 with Enabled=1
    // clears UseLibSatio, warns, and writes 0 through the logged path.
    if (m.GpsType != ReceiverType::NavComText && m.GpsType != ReceiverType::NavComBinary && libSatioEnabled) {
        m.UseLibSatio = false;
        r.Warn("The receiver library serves receiver types 12 and 14 only (" + keyName("Common", "GpsType") + " " +
               std::to_string(m.GpsType) + "); " + keyName("libSatio", "Enabled") + " set to 0");
        r.Logged("libSatio", "Enabled", "0");
    }
    // Both GNSS menus follow ConfigToolMenusShown, and the receiver console menus show exactly
    // when these do not.
    fx.Gnss1MenuVisible = fx.Gnss2MenuVisible = ConfigToolMenusShown(m.GpsType, m.UseLibSatio);
    fx.ReceiverConsoleMenusVisible = !fx.Gnss1MenuVisible;

    // Serial ports.
    m.ComGPS = r.I("Com", "ComGPS", 1);
    m.BaudGPS = r.I("Com", "BaudGPS", 57600);
    m.ComHalvoric = r.I("Com", "ComHalvoric", 2);
    m.BaudHalvoric = r.I("Com", "BaudHalvoric", 57600);
    m.ComHalvoric2 = r.I("Com", "ComHalvoric2", 0);
    m.BaudHalvoric2 = r.I("Com", "BaudHalvoric2", 19200);

    // Machine-control system and its window settings.
    m.FontSizeModifier = r.DChecked("Common", "FontSizeModifier", 0);
    // A missing key gives 4 and writes it back. applyExaSyst may then replace an unknown number.
    m.ExaSyst = r.I("Com", "ExaSyst", 4);
    applyExaSyst(m, fx, r);
    // 1 gives -1 (on) and 0 gives 0. Any other value leaves what applyExaSyst or the default set.
    const int32_t touch = r.I("Com", "TouchScreen", 1);
    if (touch == 1)
        m.TouchScreen = -1;
    else if (touch == 0)
        m.TouchScreen = 0;

    // Remaining settings.
    readRemainingCommon(r, m);
    readDisplaySlots(r);
    m.AutoSnapLines = r.I("Settings", "AutoSnapLines", 0) == 1;
    readMachine(r, m);
    readProfile(r, m);
    // This second reading accepts "," and reports broken values.
    m.CenterPos = readCenter(r, true);
    m.SecondCenterPos = {r.Real("LastCenter", "tX", true, 0), r.Real("LastCenter", "tY", true, 0),
                         r.Real("LastCenter", "tZ", true, 0)};
    m.DistGpsToCenter = r.Real("LastCenter", "distgps2center", true, 2.5);
    m.BargeDirectionCal = r.Real("LastCenter", "BargeDirectionCal", true, 0);

    // The main timer's period: 0 (the balancer decides) up to a minute.
    const int32_t updateTimeMs = r.IRange("Common", "UpdatTimemS", 250, 0, 60000);
    const int32_t balancerEnable = r.I("LoadBalancer", "Enable", 1);
    // The balancer is off only when a non-zero period is set and Enable is 0. For example,
    // UpdatTimemS 0 keeps it on whatever Enable says, with a timer period of 300 ms.
    m.LoadBalancerOn = !(updateTimeMs != 0 && balancerEnable == 0);
    m.TimerPeriodMs = m.LoadBalancerOn ? 300 : updateTimeMs;

    // These keys are in hundredths: 500 gives 5.0, and a dZTolerance of 2 gives 0.02 m.
    m.PDopWarningLevel = r.I("Common", "PDopWarningLevel", 500) / 100.0;
    m.dZToleranceM = r.I("Common", "dZTolerance", 2) / 100.0;
    m.SideWaysToleranceM = r.I("Common", "SideWaysTolerance", 5) / 100.0;
    m.BucketTiltToleranceM = r.I("Common", "BucketTiltTolerance", 5) / 100.0;

    fx.JoystickWanted = m.ExaSyst == MachineSystem::MachineControl || m.ExaSyst == MachineSystem::Joystick ||
                        m.GpsType == ReceiverType::Joystick;
    fx.System3Layout = m.ExaSyst == MachineSystem::MachineControl;

    // Frame switch, front-view camera, point number, tilt bucket, machine model.
    m.FrameShowAtStart = r.I("Frame", "Show", 1);
    m.CameraRakAngle = r.I("VyRakForm", "CameraRakAngle", 0);
    m.PunktNr = r.DChecked("Common", "PunktNr", 0);
    m.UseTiltBucket = r.Switch("Common", "UseTiltBucket", 0);
    m.ModelType = r.I("Com", "ModelType", 0);
    // This overrides the DozerMode that applyExaSyst set.
    if (m.ModelType == MachineType::WheelLoader) m.DozerMode = -1;

    // What the windows take from the values read.
    fx.Gnss2MenuVisible = Setting.DualRTK != 0;
    fx.ModelOffsetChecked = Setting.ShowOffset == 1;
    fx.BucketAnglesChecked = Setting.ShowBucketAngles == 1;
    fx.AutoSnapLinesChecked = m.AutoSnapLines;
    fx.DisabledMenus = DisabledMenusForUserLevel(m.UserLevel);
    // The button shows only for Leica receivers with LeicaNtripButton set to 1.
    fx.NtripConnectButtonVisible = Setting.LeicaNtripButton == 1 && m.GpsType == ReceiverType::Leica;
    return fx;
}

void ReadFrame(std::vector<std::string>* warnings) {
    TKeyReader r(warnings);
    const TIniDeferredWrites batch(r.file());
    TFrameSettings& f = MainSettings().Frame;
    const struct {
        const char* key;
        double TFrameSettings::*field;
    } keys[] = {{"FrameX", &TFrameSettings::FrameX}, {"FrameY", &TFrameSettings::FrameY},
                {"FrameZ", &TFrameSettings::FrameZ}, {"PosX", &TFrameSettings::PosX},
                {"PosY", &TFrameSettings::PosY},     {"PosZ", &TFrameSettings::PosZ}};
    for (const auto& k : keys) f.*k.field = r.Real("Frame", k.key, true, 0);
    f.Show = r.I("Frame", "Show", 0);
}

void ReadAccessoriesSettings(std::vector<std::string>* warnings) {
    TKeyReader r(warnings);
    const TIniDeferredWrites batch(r.file());
    // Each line defaults to its own number, 1 to 4, which is written back when missing.
    Setting.JoystickLine1 = r.I("Accessories", "JoystickLine1", 1);
    Setting.JoystickLine2 = r.I("Accessories", "JoystickLine2", 2);
    Setting.JoystickLine3 = r.I("Accessories", "JoystickLine3", 3);
    Setting.JoystickLine4 = r.I("Accessories", "JoystickLine4", 4);
}

namespace {

// Rounds the keypad value, raises it to at least `minimum` and stores it with a logged write,
// which is dropped while SuppressIniWrite is set. For example, SetCenterAccuracy(4) stores 10,
// giving a tolerance of 0.01 m.
int32_t keypadValue(double value, int32_t minimum, std::string_view section, std::string_view key) {
    const int32_t v = std::max(SafeRound(value), minimum);
    IniWriteLogged(section, key, std::to_string(v), IniState().JournalFileName, IniState().IniFileName);
    return v;
}

}  // namespace

void SetCenterAccuracy(double mm) {
    MainSettings().CentreDistTolerance = keypadValue(mm, 10, "Common", "distgpscentermaxmm") / 1000.0;
}

void SetDrawingRange(double m) { MainSettings().MapDist = keypadValue(m, 10, "LastMapCenter", "Dist"); }

void SetXMLAccuracy(double value) { Setting.XMLaccuracy = keypadValue(value, 150, "Settings", "XMLaccuracy"); }

void SetDualViewWindowSize(double pixels) {
    Setting.DualViewWindowSize = keypadValue(pixels, 100, "Settings", "DualViewWindowSize");
}

namespace {

// Scrambled form: a marker, then each byte mixed with a rolling key and written as two hex digits,
// so the stored text is plain ASCII that INI files keep as it stands.
constexpr char kScrambleMarker = '~';
constexpr std::string_view kScrambleKey = "Tervio-FTP";

// The i-th key byte is the key character at i modulo the key length, plus 7·i, cut to 8 bits. For
// example, i = 2 adds 14 to the third character.
unsigned char scrambleKeyByte(size_t i) {
    return static_cast<unsigned char>(kScrambleKey[i % kScrambleKey.size()] + 7 * i);
}

// Only upper-case hex digits are accepted. Any other character gives -1, and UnScramble then
// returns the stored text unchanged.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Each byte becomes two hex digits after the marker, so "ab" gives the marker plus 4 digits (5
// characters), and an empty password gives the marker alone.
std::string Scramble(std::string_view password) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(1, kScrambleMarker);
    for (size_t i = 0; i < password.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(password[i]) ^ scrambleKeyByte(i);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

std::string UnScramble(std::string_view stored) {
    // Scrambled text is always the marker plus an even number of digits, which makes an odd
    // length. Text that is empty, lacks the marker or has an even length is returned as it stands.
    // The marker alone gives an empty string.
    if (stored.empty() || stored.front() != kScrambleMarker || stored.size() % 2 == 0) return std::string(stored);
    const std::string_view hex = stored.substr(1);
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::string(stored);
        // i / 2 is the byte index, matching the key byte that Scramble used for that byte.
        out += static_cast<char>(static_cast<unsigned char>(hi << 4 | lo) ^ scrambleKeyByte(i / 2));
    }
    return out;
}

namespace {

// SuppressIniWrite is set while the controls are filled and cleared at the end, whatever happens.
struct TSuppressWrites {
    // The destructor sets the flag to false on any exit, whatever its value was before.
    TSuppressWrites() { IniState().SuppressIniWrite = true; }
    ~TSuppressWrites() { IniState().SuppressIniWrite = false; }
};

}  // namespace

// Runs with writes suppressed, so the logged writes and key clicks from the handlers it triggers
// are dropped. It reads the values that ReadStartupSettings left in Setting and MainSettings.
void LoadSettingsToControls(TSettingsControls& c, std::string_view savePositionLabel, int32_t loggedPointCount) {
    TSuppressWrites suppress;
    const TMainSettings& m = MainSettings();
    // Without a RunHandler, entries are only marked and no handler runs.
    auto run = [&c](TViewEntry e) {
        if (c.RunHandler) c.RunHandler(e);
    };

    // Settings dialog.
    c.CumulativeExport = Setting.CumulativeExport == 1;
    c.TerrainColoring = Setting.TerrainColoring == 1;
    c.TimeBasedExport = Setting.EnableTimeBasedExport == 1;
    c.TerrainPainterExport = Setting.EnableTerrainPainterExport == 1;
    c.ExportToHD = Setting.AutomaticExportHD == 1;
    c.ExportToFTP = Setting.AutomaticExportFTP == 1;
    c.XmlAccuracyButton = Setting.XMLaccuracy;
    c.DualViewHeightButton = Setting.DualViewWindowSize;
    c.FtpServerEdit = Setting.FtpAddress;
    c.FtpUserEdit = Setting.FtpUser;
    c.FtpPasswordEdit = Setting.FtpPassword;
    c.MachineIdEdit = m.MachineID;
    c.ExportTimeIndex = Setting.AutomaticExportTime;
    c.ExportCountIndex = Setting.AutomaticExportCount;
    c.ExportFileTypeIndex = Setting.ExportFileType;

    // Each toggle entry is set to the opposite of its slot and then clicked: its handler toggles it
    // back and applies it to the views.
    const std::pair<TViewEntry, const int32_t*> toggles[] = {
        {TViewEntry::ShowBucket, &Setting.ShowBucket},     {TViewEntry::ShowBoom, &Setting.ShowBoom},
        {TViewEntry::ShowGrid, &Setting.ShowGrid},         {TViewEntry::ShowBucketAxes, &Setting.ShowBucketAxes},
        {TViewEntry::ShowChassis, &Setting.ShowChassis},   {TViewEntry::DualView, &Setting.DualView},
        {TViewEntry::Fog, &Setting.Fog},                   {TViewEntry::ViewBacksides, &Setting.ViewBacksides},
        {TViewEntry::Lock3Dcamera, &Setting.Lock3Dcamera}, {TViewEntry::ShowBreaklines, &Setting.ShowBreaklines},
    };
    for (const auto& [entry, slot] : toggles) {
        // For example, ShowBucket holding 1 marks the entry unchecked, and its handler toggles it
        // back to checked.
        c.checked(entry) = !(*slot == 1);
        run(entry);
    }
    --Setting.DualViewType;  // the viewer's handler advances it back
    run(TViewEntry::DualViewType);
    Setting.LockCProfileCamera = Setting.LockCProfileCamera == 0 ? 1 : 0;  // its handler flips it back
    run(TViewEntry::LockCProfileCamera);

    // A TerrainType outside 0 to 2 runs no terrain entry.
    switch (Setting.TerrainType) {
    case 0: run(TViewEntry::TerrainSolid); break;
    case 1: run(TViewEntry::TerrainPoints); break;
    case 2: run(TViewEntry::TerrainWireframe); break;
    default: break;
    }
    // The three size entries are marked before PointSize runs. A size other than 10, 30 or 100
    // leaves all three unchecked.
    c.checked(TViewEntry::PointSmall) = Setting.PointSize == 10;
    c.checked(TViewEntry::PointNormal) = Setting.PointSize == 30;
    c.checked(TViewEntry::PointHuge) = Setting.PointSize == 100;
    run(TViewEntry::PointSize);
    c.checked(TViewEntry::ShowAllPoints) = Setting.ShowAllPoints == 1;

    // The caption is the label followed by the count, e.g. a count of 12 appends "12".
    c.SavePositionCaption = std::string(savePositionLabel) + std::to_string(loggedPointCount);
    // The leading number of CurrentCode is shown without a fractional part when it is whole, e.g.
    // 12 gives "12".
    c.CodeButtonCaption = numberText(StrToFloatPrefix(m.CurrentCode));
}

// Copies the view entries into Setting and then writes the [Settings] display keys plainly, so
// they are neither journalled nor dropped while SuppressIniWrite is set.
void SaveControlsToFile(const TSettingsControls& c) {
    auto flag = [&c](TViewEntry e) { return c.checked(e) ? 1 : 0; };
    Setting.ShowBucket = flag(TViewEntry::ShowBucket);
    Setting.ShowBoom = flag(TViewEntry::ShowBoom);
    Setting.ShowBucketAxes = flag(TViewEntry::ShowBucketAxes);
    Setting.DualView = flag(TViewEntry::DualView);
    Setting.ShowChassis = flag(TViewEntry::ShowChassis);
    Setting.ViewBacksides = flag(TViewEntry::ViewBacksides);
    Setting.Lock3Dcamera = flag(TViewEntry::Lock3Dcamera);
    Setting.ShowBreaklines = flag(TViewEntry::ShowBreaklines);
    Setting.ShowAllPoints = flag(TViewEntry::ShowAllPoints);

    // Terrain: the last checked of solid, points, wireframe wins.
    if (c.checked(TViewEntry::TerrainSolid)) Setting.TerrainType = 0;
    if (c.checked(TViewEntry::TerrainPoints)) Setting.TerrainType = 1;
    if (c.checked(TViewEntry::TerrainWireframe)) Setting.TerrainType = 2;
    // Point size: the first checked of small, normal, huge wins; none leaves the slot.
    if (c.checked(TViewEntry::PointSmall))
        Setting.PointSize = 10;
    else if (c.checked(TViewEntry::PointNormal))
        Setting.PointSize = 30;
    else if (c.checked(TViewEntry::PointHuge))
        Setting.PointSize = 100;

    const std::string& file = IniState().IniFileName;
    // All display slots reach the file together, in one rewrite.
    const TIniDeferredWrites batch(file);
    // HideAllControls and ShowAntenna have no control here and are written as Setting holds them.
    const std::pair<const char*, int32_t> keys[] = {
        {"HideAllControls", Setting.HideAllControls}, {"ShowAntenna", Setting.ShowAntenna},
        {"ShowBucket", Setting.ShowBucket},           {"ShowBoom", Setting.ShowBoom},
        {"ShowChassis", Setting.ShowChassis},         {"ShowBucketAxes", Setting.ShowBucketAxes},
        {"DualView", Setting.DualView},               {"DualViewType", Setting.DualViewType},
        {"TerrainType", Setting.TerrainType},         {"ViewBacksides", Setting.ViewBacksides},
        {"Lock3Dcamera", Setting.Lock3Dcamera},       {"LockCProfileCamera", Setting.LockCProfileCamera},
        {"ShowBreaklines", Setting.ShowBreaklines},   {"PointSize", Setting.PointSize},
        {"ShowAllPoints", Setting.ShowAllPoints},
    };
    for (const auto& [key, value] : keys) IniWritePlain("Settings", key, std::to_string(value), file);
    // Taken from the control directly. MainSettings().AutoSnapLines is not changed.
    IniWritePlain("Settings", "AutoSnapLines", c.checked(TViewEntry::AutoSnapLines) ? "1" : "0", file);
}
