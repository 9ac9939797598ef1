/*
 * Checks how start-up reads the settings file, and the writers around it, against a real file in a
 * temporary folder. A fixture resets the global settings layer and both records, points the layer
 * at a fresh file, and can add a journal. Each test writes file text, runs ReadStartupSettings or
 * a narrower reader or setter, and then compares three things: the in-memory records, the returned
 * effects and the file's text afterwards. Table-driven suites cover one key per row, rules that
 * join several keys, and bad values with their exact warnings. Later tests cover scrambled
 * passwords, the journal, the user-level menus, and moving values between the records and the view
 * controls.
 */
#include "SettingsRecord.h"

#include "IniFile.h"
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

namespace {

// Each test starts as the program does: settings layer and records in their start state, a
// settings file in a fresh folder, and (when wanted) a journal that exists at start.
class SettingsFile : public ::testing::Test {
protected:
    // Resets the settings layer before setting the file name, because assigning a fresh TIniState
    // would wipe the name. The journal name stays at its start state, so nothing is journalled
    // unless withJournal runs. Setting and MainSettings go back to their default construction, so
    // no value read by an earlier test leaks into this one.
    void SetUp() override {
        IniState() = TIniState{};
        ini = dir.file("Trendal.ini");
        IniState().IniFileName = ini;
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
    }
    // Puts the global state back to its default construction, so later tests, including the plain
    // TEST cases below, do not see this test's file name, journal or records.
    void TearDown() override {
        IniState() = TIniState{};
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
    }
    // Creates an empty journal file and registers its name before start-up. The journal has to
    // exist and be registered when start-up runs, so this call must come before
    // ReadStartupSettings, as WithoutJournalNothingIsJournalledEvenIfTheFileAppearsLater shows.
    void withJournal() {
        journal = dir.write("Log/Log.csv", "");
        IniState().JournalFileName = journal;
    }
    // Overwrites the whole settings file with raw text; the rows build that text with \r\n line
    // ends throughout.
    void writeIni(const std::string& text) { dir.write("Trendal.ini", text); }
    // Looks the key up in the file on disk through IniFile::find, not in the records, so it shows
    // what start-up wrote back. nullopt means the key is absent; an empty string means the key is
    // present with no text.
    std::optional<std::string> value(std::string_view section, std::string_view key) const {
        return platform::IniFile::find(ini, section, key);
    }
    // Splits the journal into lines for comparison; getline gives no extra empty line after the
    // last line end, so N journalled entries give N lines.
    std::vector<std::string> journalLines() const {
        std::vector<std::string> lines;
        std::istringstream in(TempFolder::read(journal));
        for (std::string line; std::getline(in, line);) {
            // Journal lines end in \r\n; dropping the \r lets each line be compared with a plain
            // expected string.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Owns the temporary folder; the settings file and the journal both live inside it, so each
    // test starts with files no other test has touched.
    TempFolder dir;
    std::string ini;
    std::string journal;
};

// One expected file entry; value is nullptr where the key must be absent from the file.
struct KeyValue {
    const char* section;
    const char* key;
    const char* value;
};

// Every key the start-up reads as a whole number with its written-back default, plus the text keys
// that have a default.
const KeyValue kFreshDefaults[] = {
    {"Common", "LanguageUpdate", "0"}, {"Common", "Language", "eng"}, {"Common", "Font3D", "Arial"},
    {"Common", "AccuracyCheckInterval", "6"}, {"Common", "RedrawFilter", "0"}, {"Common", "SelectedTab", "0"},
    {"Common", "GpsType", "4"}, {"Common", "UseAutoReload", "0"}, {"Common", "UseAutomaticLoggingALF", "0"},
    {"Common", "UseAutomaticLoggingALFTimeSeconds", "1800"}, {"Common", "UseGarminForTest", "0"},
    {"Common", "PDopWarningLevel", "500"}, {"Common", "dZTolerance", "2"}, {"Common", "SideWaysTolerance", "5"},
    {"Common", "BucketTiltTolerance", "5"}, {"Common", "LogOnlyGreenPoints", "1"}, {"Common", "AllowBoomColor", "0"},
    {"Common", "3DWinfiler", "0"}, {"Common", "UsePitchAndRoll", "0"}, {"Common", "CoordSystNW", "0"},
    {"Common", "ShowTexts", "0"}, {"Common", "AnpakkeSlope", "20"}, {"Common", "Loffsetmm", "-1270"},
    {"Common", "InitTopcon5Hz", "0"}, {"Common", "MaximizeOnStart", "0"}, {"Common", "LeicaNtripButton", "0"},
    {"Common", "UpdatTimemS", "250"}, {"Common", "PilHysteresSide", "80"}, {"Common", "distgpscentermaxmm", "100"},
    {"Common", "GpsJavadStyle", "1"}, {"Common", "UseGeoid", "0"}, {"Common", "DualRTK", "0"},
    {"Common", "UserLevel", "5"}, {"Common", "AllowBucketQuestion", "0"}, {"Common", "UseTiltBucket", "0"},
    {"Common", "bCenterBucket", "1"},
    {"Com", "ComGPS", "1"}, {"Com", "BaudGPS", "57600"}, {"Com", "ComHalvoric", "2"},
    {"Com", "BaudHalvoric", "57600"}, {"Com", "ComHalvoric2", "0"}, {"Com", "BaudHalvoric2", "19200"},
    {"Com", "ExaSyst", "4"}, {"Com", "TouchScreen", "1"}, {"Com", "ModelType", "0"},
    {"Settings", "HideAllControls", "1"}, {"Settings", "ShowOffset", "0"}, {"Settings", "ShowBucketAngles", "0"},
    {"Settings", "ShowAntenna", "0"}, {"Settings", "ShowBucket", "1"}, {"Settings", "ShowBoom", "1"},
    {"Settings", "ShowBucketAxes", "0"}, {"Settings", "DualView", "0"}, {"Settings", "DualViewType", "1"},
    {"Settings", "DualViewWindowSize", "150"}, {"Settings", "ShowChassis", "1"}, {"Settings", "TerrainType", "0"},
    {"Settings", "ViewBacksides", "1"}, {"Settings", "CumulativeExport", "1"}, {"Settings", "TerrainColoring", "0"},
    {"Settings", "AutomaticExportHD", "0"}, {"Settings", "AutomaticExportFTP", "0"},
    {"Settings", "AutomaticExportTime", "2"}, {"Settings", "AutomaticExportCount", "1"},
    {"Settings", "ExportFileType", "3"}, {"Settings", "XMLaccuracy", "500"}, {"Settings", "Lock3Dcamera", "0"},
    {"Settings", "LockCProfileCamera", "0"}, {"Settings", "ShowBreaklines", "0"}, {"Settings", "PointSize", "10"},
    {"Settings", "ShowAllPoints", "1"}, {"Settings", "ExtKeyboard", "0"},
    {"Settings", "EnableTerrainPainterExport", "0"}, {"Settings", "EnableTimeBasedExport", "0"},
    {"Settings", "UseLinesForDir", "0"}, {"Settings", "StaticSharedAsBuiltData", "1"},
    {"Settings", "ManualDrillDepthInput", "0"}, {"Settings", "AutoSnapLines", "0"},
    {"LastMapCenter", "Dist", "100"},
    {"Files", "StartFilePath", kDefaultRoadFolder}, {"Files", "StartFloppyFilePath", "d:\\Road\\"},
    {"HalvoricExcavator", "MachineID", "VuZevuzirez"}, {"HalvoricExcavator", "GPSMastHight", "1000"},
    {"HalvoricExcavator", "GPSOff", "1000"}, {"HalvoricExcavator", "CenterOffset", "2000"},
    {"HalvoricExcavator", "CentDistOffset", "200"}, {"HalvoricExcavator", "Frame", "250"},
    {"HalvoricExcavator", "MainBoom", "5000"}, {"HalvoricExcavator", "Boom2", "0"},
    {"HalvoricExcavator", "DipperStick", "3500"}, {"HalvoricExcavator", "CurrentBucketLength", "1500"},
    {"HalvoricExcavator", "CurrentBucketWidthLeft", "750"}, {"HalvoricExcavator", "CurrentBucketWidthRight", "750"},
    {"HalvoricExcavator", "ChassisL", "3500"}, {"HalvoricExcavator", "ChassisW", "4000"},
    {"HalvoricExcavator", "ChassisH", "2000"}, {"HalvoricExcavator", "GroundToMainBoomPin", "1500"},
    {"ExcavatorSize", "Forwardmm", "1400"}, {"ExcavatorSize", "Backmm", "2750"}, {"ExcavatorSize", "Leftmm", "1400"},
    {"ExcavatorSize", "Rightmm", "1400"}, {"ExcavatorSize", "CabinLength", "1800"},
    {"ExcavatorSize", "CabinWidth", "1000"}, {"ExcavatorSize", "HeightToBom", "2000"},
    {"ExcavatorSize", "HeightOfCabin", "2000"}, {"ExcavatorSize", "HeightOfMotor", "1020"},
    {"ExcavatorSize", "HeightOfBomBase", "-500"}, {"ExcavatorSize", "Buckmm", "1800"},
    {"ExcavatorSize", "SurveingMast", "1800"}, {"ExcavatorSize", "BucketBottom", "750"},
    {"ExcavatorSize", "BucketBack", "250"}, {"ExcavatorSize", "BucketRotLength", "250"},
    {"ExcavatorSize", "BucketRotHeight", "1100"},
    {"Profile", "Profl2u", "1800"}, {"Profile", "Profl2", "1800"}, {"Profile", "Profl1", "1800"},
    {"Profile", "Profr1", "1800"}, {"Profile", "Profr2", "1800"}, {"Profile", "Profr2u", "1800"},
    {"Profile", "SurfaceHeightMode", "0"}, {"Profile", "OVBLevel", "1"}, {"Profile", "OVBLevelVariable", "-500"},
    {"Network", "FtpAddress", kDefaultFtpAddress}, {"Network", "FtpUser", "none"},
    {"NTRIP", "Ntrip_enabled", "0"}, {"NTRIP", "SendToComGps", "0"}, {"NTRIP", "SendToComHalvoric2", "0"},
    {"NTRIP", "Host", "host name"}, {"NTRIP", "Port", "port number"}, {"NTRIP", "Mountpoint", "mountpoint name"},
    {"NTRIP", "Username", "username"},
    {"libSatio", "Enabled", "0"},
    {"ProfileLines", "DrawDist_cm", "1000"}, {"ProfileLines", "TimeLimit_ms", "50"},
    {"ProfileLines", "MaxNodes", "31"}, {"ProfileLines", "ProfileMaxZoomPercent", "75"},
    {"LoadBalancer", "Enable", "1"}, {"Frame", "Show", "1"}, {"VyRakForm", "CameraRakAngle", "0"},
};

// Keys read without a write-back: whole numbers that are only looked at, and texts without a default.
const KeyValue kFreshAbsent[] = {
    {"Common", "FontSizeModifier", nullptr}, {"Common", "Justering", nullptr}, {"Common", "PunktNr", nullptr},
    {"Common", "CurrentCode", nullptr},      {"Files", "LastFilePath", nullptr}, {"Files", "DataGridPath", nullptr},
    {"LastCenter", "kX", nullptr},           {"LastCenter", "distgps2center", nullptr},
    {"LocationIni", "Path", nullptr},        {"Common", "UseAutomaticLoggin", nullptr},
};

// Start-up on an empty folder must write every key of kFreshDefaults back with its default, leave
// every key of kFreshAbsent missing, and store both passwords scrambled. Of all those write-backs,
// only five reach the journal.
TEST_F(SettingsFile, FreshFileIsFilledWithEveryDefaultAndOnlyLoggedDefaultsReachTheJournal) {
    withJournal();
    const TStartupSettingsEffects fx = ReadStartupSettings();
    // A missing key is not a bad value, so a fresh file gives no warnings at all.
    EXPECT_TRUE(fx.Warnings.empty());

    // The key name is streamed into each failure, so a wrong default names its key instead of only
    // an index into the table.
    for (const KeyValue& kv : kFreshDefaults)
        EXPECT_EQ(value(kv.section, kv.key), std::optional<std::string>(kv.value)) << kv.section << " " << kv.key;
    for (const KeyValue& kv : kFreshAbsent)
        EXPECT_EQ(value(kv.section, kv.key), std::nullopt) << kv.section << " " << kv.key;
    // FtpPassword is not in kFreshDefaults because the file holds its scrambled form. The ASSERT
    // stops the test before an absent value would be dereferenced.
    ASSERT_TRUE(value("Network", "FtpPassword"));
    EXPECT_EQ(UnScramble(*value("Network", "FtpPassword")), kFtpPasswordPlaceholder);
    ASSERT_TRUE(value("NTRIP", "Password"));
    EXPECT_EQ(UnScramble(*value("NTRIP", "Password")), "drimpels") << "scrambled like every other password";
    // UnScramble returns unscrambled text as it stands, so the round trip alone would also pass
    // for a password stored in clear; this check proves the file holds different text.
    EXPECT_NE(*value("NTRIP", "Password"), "drimpels");

    // The journal gets the logged defaults only, and never a password in clear.
    const std::vector<std::string> lines = journalLines();
    std::vector<std::string> logged;
    // Each journal line starts with one field before the first comma; cutting through that comma
    // leaves section,key,value. On a line without a comma, find gives npos and npos + 1 wraps to
    // 0, so the whole line is kept.
    for (const std::string& line : lines) logged.push_back(line.substr(line.find(',') + 1));
    // The password appears as ******** rather than its text. The order is the order in which the
    // journal lines were written, not the order of the sections in the file.
    const std::vector<std::string> expected = {
        "HalvoricExcavator,MachineID,VuZevuzirez", "Network,FtpAddress," + std::string(kDefaultFtpAddress),
        "Network,FtpUser,none", "Network,FtpPassword,********", "Common,Loffsetmm,-1270"};
    EXPECT_EQ(logged, expected);

    // What these defaults give in memory: FreshFileGivesEveryDefaultInMemory, row by row.
    EXPECT_TRUE(fx.JoystickWanted);
    // Only shows that the fresh defaults give some simulated bucket start distance; the number
    // itself is not checked.
    EXPECT_TRUE(fx.SimBucketStartDistM.has_value());
    // The default UserLevel is 5, and UserLevelMenus shows that levels 4 and above disable
    // nothing, so the default menu set is empty.
    EXPECT_EQ(fx.DisabledMenus, TUserLevelMenus{});

    // A second start on the filled file reads the same values and journals nothing new.
    const std::string before = TempFolder::read(ini);
    // The second start finds every key present and writes nothing back: the file text is byte for
    // byte the same, and the journal gains no line.
    ReadStartupSettings();
    EXPECT_EQ(TempFolder::read(ini), before);
    EXPECT_EQ(journalLines().size(), lines.size());
    // The scrambled text written by the first start must unscramble to the placeholder again when
    // the second start reads it.
    EXPECT_EQ(Setting.FtpPassword, kFtpPasswordPlaceholder);
}

// The journal file is created without withJournal, so IniState holds no journal name. A file
// appearing at that path is not picked up and stays empty, while the write-back to the settings
// file still happens.
TEST_F(SettingsFile, WithoutJournalNothingIsJournalledEvenIfTheFileAppearsLater) {
    journal = dir.write("Log/Log.csv", "");  // created after the start chose "-1"
    ReadStartupSettings();
    EXPECT_EQ(TempFolder::read(journal), "");
    EXPECT_EQ(value("HalvoricExcavator", "MachineID"), std::optional<std::string>("VuZevuzirez"));
}

// The settings file as it stands after start-up.
std::optional<std::string> stored(std::string_view section, std::string_view key) {
    // Uses the file name held in IniState rather than a fixture member, so the row lambdas and
    // check functions below can read the file without a fixture pointer.
    return platform::IniFile::find(IniState().IniFileName, section, key);
}

using M = const TMainSettings&;
using FX = const TStartupSettingsEffects&;

// A value read at start-up, as a number (switches as 0/1) or a text.
struct Value {
    // Every kind of number is held as a double, so ints, bools and decimals compare the same way;
    // index 0 is a number, index 1 is text.
    std::variant<double, std::string> v;
    Value(double d) : v(d) {}
    Value(int32_t i) : v(static_cast<double>(i)) {}
    // A switch becomes 1.0 or 0.0, so a row may expect true while the record holds a whole-number
    // flag of 1, and the two compare equal.
    Value(bool b) : v(b ? 1.0 : 0.0) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
};

// Prints a number bare and text in quotes, so a failed kind check shows at a glance which kind the
// reader gave.
std::ostream& operator<<(std::ostream& os, const Value& x) {
    if (const double* d = std::get_if<double>(&x.v)) return os << *d;
    return os << '"' << std::get<std::string>(x.v) << '"';
}

// One key per row: its text in the file before start-up (none: the key is missing and takes its
// default), what start-up makes of it in memory (limits, scaling, codes), and, where it matters,
// the text the file holds afterwards.
struct KeyCase {
    const char* name;
    const char* section;
    const char* key;
    const char* text;     // nullptr: the key is not in the file
    const char* also;     // other lines of the same section the rule depends on
    // Picks the value to check out of the main record or the returned effects. Rows about the
    // Setting record read that global directly and ignore both arguments.
    std::function<Value(M, FX)> read;
    Value expected;
    const char* storedAfter = nullptr;  // nullptr: not checked
};

// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Joins the file fixture with a KeyCase parameter, so every row starts from a fresh folder and
// reset records.
class SettingsKeyTable : public SettingsFile, public ::testing::WithParamInterface<KeyCase> {};

// Checks a row's value (and stored text) after start-up.
void expectKey(const KeyCase& c, M m, FX fx) {
    // Every failure inside carries the row name and the file line it came from; a key absent from
    // the file shows as (missing).
    SCOPED_TRACE(std::string(c.name) + ": " + c.section + " " + c.key + "=" + (c.text ? c.text : "(missing)"));
    const Value got = c.read(m, fx);
    // This ASSERT returns only from expectKey, not from the calling test. In
    // FreshFileGivesEveryDefaultInMemory, a row of the wrong kind therefore stops that row alone,
    // and the loop goes on.
    ASSERT_EQ(got.v.index(), c.expected.v.index()) << got;
    // Numbers compare within a few units in the last place, so scaled values such as 2345 mm read
    // as 2.345 m pass despite binary rounding.
    if (const double* d = std::get_if<double>(&c.expected.v)) {
        EXPECT_DOUBLE_EQ(std::get<double>(got.v), *d);
    } else {
        EXPECT_EQ(std::get<std::string>(got.v), std::get<std::string>(c.expected.v));
    }
    // A row without storedAfter leaves the file text unchecked. Where it is given, it shows what
    // start-up wrote back, for example 0 for LanguageUpdate once the request has been served.
    if (c.storedAfter) {
        EXPECT_EQ(stored(c.section, c.key), c.storedAfter);
    }
}

// Each row gets a file holding only its section: the header, the also lines, then the key line
// when text is given. Every other key is missing and takes its default.
TEST_P(SettingsKeyTable, ReadsAs) {
    const KeyCase& c = GetParam();
    // A nullptr text leaves the key out altogether, while an empty text writes key= with nothing
    // after it. Start-up need not treat the two alike: the empty PointSize in
    // NonNumberGivesTheDefaultWithAWarningAndTheRestIsStillRead draws a warning.
    const std::string line = c.text ? std::string(c.key) + "=" + c.text + "\r\n" : "";
    writeIni("[" + std::string(c.section) + "]\r\n" + c.also + line);
    const TStartupSettingsEffects fx = ReadStartupSettings();
    expectKey(c, MainSettings(), fx);
}

// A fresh file: every key missing, so each takes its default; one start serves all rows.
const KeyCase kFreshValues[] = {
    {"DefaultLanguage", "Common", "Language", nullptr, "", [](M m, FX) { return m.LanguageCode; }, "eng"},
    {"DefaultFont3D", "Common", "Font3D", nullptr, "", [](M m, FX) { return m.Font3DName; }, "Arial"},
    {"DefaultGpsType", "Common", "GpsType", nullptr, "", [](M m, FX) { return m.GpsType; }, 4},
    {"DefaultExaSyst", "Com", "ExaSyst", nullptr, "", [](M m, FX) { return m.ExaSyst; }, 4},
    {"DefaultTouchScreenLayout", "Com", "TouchScreen", nullptr, "", [](M m, FX) { return m.TouchScreen; }, -1},
    {"DefaultLibSatioOff", "libSatio", "Enabled", nullptr, "", [](M m, FX) { return m.UseLibSatio; }, false},
    {"DefaultMaxNodes", "ProfileLines", "MaxNodes", nullptr, "", [](M m, FX) { return m.ProfileMaxNodes; }, 31},
    {"DefaultOVBLevel", "Profile", "OVBLevel", nullptr, "", [](M m, FX) { return m.OVBLevel; }, 1},
    {"DefaultLoadBalancerOn", "LoadBalancer", "Enable", nullptr, "", [](M m, FX) { return m.LoadBalancerOn; }, true},
    {"DefaultTimerPeriod", "Common", "UpdatTimemS", nullptr, "", [](M m, FX) { return m.TimerPeriodMs; }, 300},
    {"DefaultCentreDistTolerance", "Common", "distgpscentermaxmm", nullptr, "",
     [](M m, FX) { return m.CentreDistTolerance; }, 0.1},
    {"DefaultDistGpsToCenter", "LastCenter", "distgps2center", nullptr, "",
     [](M m, FX) { return m.DistGpsToCenter; }, 2.5},
    {"DefaultMapDist", "LastMapCenter", "Dist", nullptr, "", [](M m, FX) { return m.MapDist; }, 100.0},
    {"DefaultLoffset", "Common", "Loffsetmm", nullptr, "", [](M m, FX) { return m.LoffsetM; }, -1.27},
    {"DefaultFrameDistance", "Common", "Loffsetmm", nullptr, "", [](M m, FX) { return m.FrameDistanceM; }, 2.73},
    {"DefaultBucketHalfWidth", "ExcavatorSize", "Buckmm", nullptr, "",
     [](M m, FX) { return m.ExcavatorSize.BucketHalfWidth; }, 0.9},
    {"DefaultLoggingTime", "Common", "UseAutomaticLoggingALFTimeSeconds", nullptr, "",
     [](M m, FX) { return m.UseAutomaticLoggingALFTimeMs; }, 1800000},
    {"DefaultCenterBucket", "Common", "bCenterBucket", nullptr, "", [](M m, FX) { return m.bCenterBucket; }, true},
    {"DefaultLastFilePath", "Files", "LastFilePath", nullptr, "", [](M m, FX) { return m.LastFilePath; }, "\\"},
    {"DefaultStartFilePath", "Files", "StartFilePath", nullptr, "",
     [](M m, FX) { return m.StartFilePath; }, kDefaultRoadFolder},
    {"DefaultNtripPassword", "NTRIP", "Password", nullptr, "", [](M m, FX) { return m.NtripPassword; }, "drimpels"},
    {"DefaultFtpPassword", "Network", "FtpPassword", nullptr, "",
     [](M, FX) { return Setting.FtpPassword; }, kFtpPasswordPlaceholder},
    {"DefaultPointSize", "Settings", "PointSize", nullptr, "", [](M, FX) { return Setting.PointSize; }, 10},
    {"DefaultProfileMaxZoom", "ProfileLines", "ProfileMaxZoomPercent", nullptr, "",
     [](M, FX) { return Setting.ProfileMaxZoomPercent; }, 75},
};

// All kFreshValues rows share one start on an empty folder, since each only needs its key missing.
// Some in-memory values differ from the written defaults: TouchScreen 1 gives -1; UpdatTimemS 250
// gives a 300 ms period because the balancer defaults on; Loffsetmm -1270 gives LoffsetM -1.27 and
// FrameDistanceM 2.73.
TEST_F(SettingsFile, FreshFileGivesEveryDefaultInMemory) {
    const TStartupSettingsEffects fx = ReadStartupSettings();
    for (const KeyCase& c : kFreshValues) expectKey(c, MainSettings(), fx);
}

// Worked rows. MaxNodes 30 is raised to 31 while 31 stays, so the count ends odd. OVBLevel is held
// to 1 through 6: 9 gives 6 and 0 gives 1. A Language number maps 3 to fin and 6 to ger; 0 and 7
// give no language. A header COMMON matches Common. A ? counts as missing, so GpsType=? reads 4
// and writes 4 back. Scaling: 2345 mm is 2.345 m, 3 cm is 0.03 m, and a PDop of 250 hundredths is
// 2.5. Both offset rows fit FrameDistanceM = LoffsetM + 4.
INSTANTIATE_TEST_SUITE_P(
    StartupKeys, SettingsKeyTable,
    ::testing::Values(
        // Limits and codes.
        KeyCase{"MaxNodesEvenIsRaised", "ProfileLines", "MaxNodes", "30", "",
                [](M m, FX) { return m.ProfileMaxNodes; }, 31},
        KeyCase{"MaxNodesOddStays", "ProfileLines", "MaxNodes", "31", "", [](M m, FX) { return m.ProfileMaxNodes; },
                31},
        KeyCase{"OVBLevelAboveSix", "Profile", "OVBLevel", "9", "", [](M m, FX) { return m.OVBLevel; }, 6},
        KeyCase{"OVBLevelZero", "Profile", "OVBLevel", "0", "", [](M m, FX) { return m.OVBLevel; }, 1},
        KeyCase{"SurfaceHeightModeAlwaysStartsAtZero", "Profile", "SurfaceHeightMode", "2", "",
                [](M m, FX) { return m.SurfaceHeightMode; }, 0, "2"},
        KeyCase{"LanguageTextIsACode", "Common", "Language", "fin", "", [](M m, FX) { return m.LanguageCode; }, "fin",
                "fin"},
        KeyCase{"LanguageNumberThree", "Common", "Language", "3", "", [](M m, FX) { return m.LanguageCode; }, "fin"},
        KeyCase{"LanguageNumberSix", "Common", "Language", "6", "", [](M m, FX) { return m.LanguageCode; }, "ger"},
        KeyCase{"LanguageZeroMeansNone", "Common", "Language", "0", "", [](M m, FX) { return m.LanguageCode; }, ""},
        KeyCase{"LanguageOtherNumberMeansNone", "Common", "Language", "7", "",
                [](M m, FX) { return m.LanguageCode; }, ""},
        KeyCase{"LanguageUpdateIsServedOnce", "Common", "LanguageUpdate", "2", "",
                [](M m, FX) { return m.LanguageUpdateRequested; }, true, "0"},
        KeyCase{"ModelTypeSixIsABladeMachine", "Com", "ModelType", "6", "ExaSyst=7\r\n",
                [](M m, FX) { return m.DozerMode; }, -1},
        KeyCase{"TouchScreenZero", "Com", "TouchScreen", "0", "", [](M m, FX) { return m.TouchScreen; }, 0},
        KeyCase{"CenterBucketSectionInAnyCase", "COMMON", "bCenterBucket", "0", "",
                [](M m, FX) { return m.bCenterBucket; }, false},
        KeyCase{"PitchAndRollOnlyForOne", "Common", "UsePitchAndRoll", "2", "",
                [](M m, FX) { return m.UsePitchAndRoll; }, false},
        KeyCase{"ShowTextsForOne", "Common", "ShowTexts", "1", "", [](M m, FX) { return m.ShowTexts; }, true},
        KeyCase{"GarminTestForOne", "Common", "UseGarminForTest", "1", "", [](M m, FX) { return m.GarminTestMode; },
                true},
        KeyCase{"NtripButtonOnlyForTypeThree", "Common", "LeicaNtripButton", "1", "GpsType=3\r\n",
                [](M, FX fx) { return fx.NtripConnectButtonVisible; }, true},
        KeyCase{"NtripButtonHiddenForOtherTypes", "Common", "LeicaNtripButton", "1", "GpsType=5\r\n",
                [](M, FX fx) { return fx.NtripConnectButtonVisible; }, false},
        KeyCase{"EmptyStartFilePathTakesItsDefault", "Files", "StartFilePath", "", "",
                [](M m, FX) { return m.StartFilePath; }, kDefaultRoadFolder, kDefaultRoadFolder},
        KeyCase{"EmptyNtripHostTakesItsDefault", "NTRIP", "Host", "", "", [](M m, FX) { return m.NtripHost; },
                "host name"},
        KeyCase{"QuestionMarkNumberCountsAsMissing", "Common", "GpsType", "?", "", [](M m, FX) { return m.GpsType; }, 4,
                "4"},
        KeyCase{"QuestionMarkTextCountsAsMissing", "Common", "CurrentCode", "?", "",
                [](M m, FX) { return m.CurrentCode; }, ""},

        // Millimetres and hundredths to metres.
        KeyCase{"MastHeightInMillimetres", "HalvoricExcavator", "GPSMastHight", "2345", "",
                [](M m, FX) { return m.Machine.GPSMastHight; }, 2.345},
        KeyCase{"BucketWidthInMillimetres", "ExcavatorSize", "Buckmm", "2000", "",
                [](M m, FX) { return m.ExcavatorSize.BucketWidth; }, 2.0},
        KeyCase{"BucketHalfWidthFromTheWidth", "ExcavatorSize", "Buckmm", "2000", "",
                [](M m, FX) { return m.ExcavatorSize.BucketHalfWidth; }, 1.0},
        KeyCase{"ProfileOffsetInMillimetres", "Profile", "Profr2u", "-750", "",
                [](M m, FX) { return m.ProfileOffsets[5]; }, -0.75},
        KeyCase{"CentreToleranceInMillimetres", "Common", "distgpscentermaxmm", "50", "",
                [](M m, FX) { return m.CentreDistTolerance; }, 0.05},
        KeyCase{"HeightToleranceInCentimetres", "Common", "dZTolerance", "3", "",
                [](M m, FX) { return m.dZToleranceM; }, 0.03},
        KeyCase{"PDopWarningInHundredths", "Common", "PDopWarningLevel", "250", "",
                [](M m, FX) { return m.PDopWarningLevel; }, 2.5},
        KeyCase{"StoredOffsetIsKept", "Common", "Loffsetmm", "500", "", [](M m, FX) { return m.LoffsetM; }, 0.5,
                "500"},
        KeyCase{"FrameDistanceFollowsTheOffset", "Common", "Loffsetmm", "500", "",
                [](M m, FX) { return m.FrameDistanceM; }, 4.5},

        // The last centre: receiver-record coordinates take "." decimals only, the centre "," too.
        KeyCase{"LastCenterRecordCommaIsNotRead", "LastCenter", "kX", "1,5", "",
                [](M m, FX) { return m.LastCenterRecordPos.x; }, 0.0},
        KeyCase{"LastCenterCommaInTheCentre", "LastCenter", "kX", "1,5", "", [](M m, FX) { return m.CenterPos.x; },
                1.5},
        KeyCase{"LastCenterRecordPoint", "LastCenter", "kY", "2.25", "",
                [](M m, FX) { return m.LastCenterRecordPos.y; }, 2.25},
        KeyCase{"LastCenterPoint", "LastCenter", "kY", "2.25", "", [](M m, FX) { return m.CenterPos.y; }, 2.25},
        KeyCase{"LastCenterEmptyIsZero", "LastCenter", "kZ", "", "", [](M m, FX) { return m.CenterPos.z; }, 0.0},
        KeyCase{"DualAntennaFix", "LastCenter", "DualAntennaFix", "12.5", "",
                [](M m, FX) { return m.DualAntennaFix; }, 12.5},
        KeyCase{"DistGpsToCenterWithComma", "LastCenter", "distgps2center", "3,5", "",
                [](M m, FX) { return m.DistGpsToCenter; }, 3.5},

        // Display slots of the settings section.
        KeyCase{"PointSizeFromSettings", "Settings", "PointSize", "30", "", [](M, FX) { return Setting.PointSize; },
                30},
        KeyCase{"ModelOffsetChecked", "Settings", "ShowOffset", "1", "",
                [](M, FX fx) { return fx.ModelOffsetChecked; }, true},
        KeyCase{"BucketAnglesUncheckedByDefault", "Settings", "ShowBucketAngles", nullptr, "ShowOffset=1\r\n",
                [](M, FX fx) { return fx.BucketAnglesChecked; }, false},
        KeyCase{"AutoSnapLinesOn", "Settings", "AutoSnapLines", "1", "", [](M m, FX) { return m.AutoSnapLines; },
                true},
        KeyCase{"AutoSnapLinesChecked", "Settings", "AutoSnapLines", "1", "",
                [](M, FX fx) { return fx.AutoSnapLinesChecked; }, true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Rules that join several keys or give several effects at once.
// One row: what the file holds before start-up, and what must hold afterwards.
struct RuleCase {
    const char* name;
    // The whole file text before start-up, section headers and \r\n line ends included, so one
    // rule can span several sections.
    const char* ini;
    // Runs after start-up with the main record and the effects; it reads the file through stored
    // where the rule includes a write-back.
    std::function<void(M, FX)> check;
};

// Names a failing rule row by its name in gtest output.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class SettingsRuleTable : public SettingsFile, public ::testing::WithParamInterface<RuleCase> {};

// Writes the row's file, runs one start-up, and hands both results to the row's check.
TEST_P(SettingsRuleTable, Holds) {
    writeIni(GetParam().ini);
    const TStartupSettingsEffects fx = ReadStartupSettings();
    GetParam().check(MainSettings(), fx);
}

// ExaSyst 5 is not 3, 4, 7 or 9, so it becomes 3 and is written back, yet the system-3 window
// stays closed. The timer period is 300 ms when the load balancer ends up on, and a stored period
// of 0 turns the balancer back on. libSatio stays enabled only for GpsType 12 among these rows;
// otherwise it is switched off in memory and in the file.
INSTANTIATE_TEST_SUITE_P(
    StartupRules, SettingsRuleTable,
    ::testing::Values(
        RuleCase{"ExaSystUnknownBecomesThreeWithoutItsWindow", "[Com]\r\nExaSyst=5\r\nTouchScreen=2\r\n",
                 [](M m, FX fx) {
                     // ExaSyst 5 is replaced by 3 in memory and written back as 3.
                     EXPECT_EQ(m.ExaSyst, 3);
                     EXPECT_EQ(stored("Com", "ExaSyst"), "3");
                     // Unlike ExaSystThree, the window flag stays off when the 3 came from a
                     // replacement, though the layout flag below is on.
                     EXPECT_FALSE(fx.System3Window);
                     // With a replaced system, TouchScreen 2 reads as 0; a stored ExaSyst=3 with
                     // the same TouchScreen gives -1.
                     EXPECT_EQ(m.TouchScreen, 0);
                     EXPECT_TRUE(fx.System3Layout);
                     EXPECT_TRUE(fx.JoystickWanted);
                 }},
        RuleCase{"ExaSystThree", "[Com]\r\nExaSyst=3\r\nTouchScreen=2\r\n",
                 [](M m, FX fx) {
                     // A stored 3 turns on both the window and the layout.
                     EXPECT_TRUE(fx.System3Window);
                     EXPECT_TRUE(fx.System3Layout);
                     // Here TouchScreen 2 reads as -1, as the default TouchScreen 1 does under the
                     // default ExaSyst 4.
                     EXPECT_EQ(m.TouchScreen, -1);
                 }},
        RuleCase{"ExaSystSeven", "[Com]\r\nExaSyst=7\r\n[Common]\r\nGpsType=5\r\n",
                 [](M m, FX fx) {
                     // ExaSyst 7 without a ModelType gives DozerMode 0;
                     // ModelTypeSixIsABladeMachine shows that ModelType 6 turns it to -1 under the
                     // same system.
                     EXPECT_EQ(m.DozerMode, 0);
                     EXPECT_EQ(fx.MachineControlButtonVisible, false);
                     EXPECT_EQ(fx.BucketEdgeButtonVisible, false);
                     // System 7 with GpsType 5 wants no joystick, while both the fresh defaults
                     // and the replaced system 3 want one.
                     EXPECT_FALSE(fx.JoystickWanted);
                 }},
        RuleCase{"ExaSystNine", "[Com]\r\nExaSyst=9\r\n",
                 [](M m, FX fx) {
                     // ExaSyst 9 gives DozerMode -1 and shows the bucket-edge button but not the
                     // machine-control one; system 7 above hides both.
                     EXPECT_EQ(m.DozerMode, -1);
                     EXPECT_EQ(fx.MachineControlButtonVisible, false);
                     EXPECT_EQ(fx.BucketEdgeButtonVisible, true);
                 }},
        RuleCase{"UserLevelThree", "[Common]\r\nUserLevel=3\r\n",
                 [](M, FX fx) {
                     // Level 3 disables only the settings-file entry; UserLevelMenus lists every
                     // level.
                     TUserLevelMenus only;
                     only.OpenSettingsFile = true;
                     EXPECT_EQ(fx.DisabledMenus, only);
                 }},
        RuleCase{"LibSatioOffForOtherReceiverTypes", "[libSatio]\r\nEnabled=1\r\n[Common]\r\nGpsType=2\r\n",
                 [](M m, FX fx) {
                     // GpsType 2 forces libSatio off and writes 0 back, so the next start reads it
                     // as off too; the receiver console menus show, and the Gnss1 entry does not.
                     EXPECT_FALSE(m.UseLibSatio);
                     EXPECT_EQ(stored("libSatio", "Enabled"), "0");
                     EXPECT_FALSE(fx.Gnss1MenuVisible);
                     EXPECT_TRUE(fx.ReceiverConsoleMenusVisible);
                 }},
        RuleCase{"LibSatioKeptForTwelve", "[libSatio]\r\nEnabled=1\r\n[Common]\r\nGpsType=12\r\nDualRTK=1\r\n",
                 [](M m, FX fx) {
                     // GpsType 12 keeps the library on and its file value 1. With DualRTK=1 both
                     // Gnss entries show, and the receiver console menus are hidden.
                     EXPECT_TRUE(m.UseLibSatio);
                     EXPECT_EQ(stored("libSatio", "Enabled"), "1");
                     EXPECT_TRUE(fx.Gnss1MenuVisible);
                     EXPECT_TRUE(fx.Gnss2MenuVisible);
                     EXPECT_FALSE(fx.ReceiverConsoleMenusVisible);
                 }},
        RuleCase{"SecondConfigEntryFollowsDualRTK", "[Common]\r\nGpsType=14\r\nDualRTK=0\r\n",
                 [](M, FX fx) {
                     // GpsType 14 shows the first entry without the library; the second entry
                     // follows DualRTK, which is 0 here.
                     EXPECT_TRUE(fx.Gnss1MenuVisible);
                     EXPECT_FALSE(fx.Gnss2MenuVisible);
                 }},
        RuleCase{"TimerDefaultsBalance", "[Common]\r\nUpdatTimemS=250\r\n[LoadBalancer]\r\nEnable=1\r\n",
                 [](M m, FX) {
                     // 250 is the written default; with the balancer on, the period in memory is
                     // 300 ms rather than the stored 250.
                     EXPECT_TRUE(m.LoadBalancerOn);
                     EXPECT_EQ(m.TimerPeriodMs, 300);
                 }},
        RuleCase{"TimerFixedPeriod", "[Common]\r\nUpdatTimemS=150\r\n[LoadBalancer]\r\nEnable=0\r\n",
                 [](M m, FX) {
                     // With the balancer off, the stored period is used as it stands.
                     EXPECT_FALSE(m.LoadBalancerOn);
                     EXPECT_EQ(m.TimerPeriodMs, 150);
                 }},
        RuleCase{"TimerZeroPeriodKeepsBalancer", "[Common]\r\nUpdatTimemS=0\r\n[LoadBalancer]\r\nEnable=0\r\n",
                 [](M m, FX) {
                     // A stored period of 0 turns the balancer back on, so the period becomes the
                     // 300 ms the balancer gives.
                     EXPECT_TRUE(m.LoadBalancerOn);
                     EXPECT_EQ(m.TimerPeriodMs, 300);
                 }},
        RuleCase{"OlderLoggingKeysMove",
                 "[Common]\r\nUseAutomaticLoggin=1\r\nUseAutomaticLogginTimeSeconds=30\r\n",
                 [](M m, FX) {
                     // The older key names are read when present. The switch moves to
                     // UseAutomaticLoggingALF, and the 30 seconds move to the new key as 30, while
                     // the period in memory is raised to 60000 ms. The old keys are left in the
                     // file with empty text, not removed.
                     EXPECT_EQ(m.UseAutomaticLoggingALF, 1);
                     EXPECT_EQ(m.UseAutomaticLoggingALFTimeMs, 60000);  // at least 60 s
                     EXPECT_EQ(stored("Common", "UseAutomaticLoggingALFTimeSeconds"), "30");
                     EXPECT_EQ(stored("Common", "UseAutomaticLoggin"), "");
                     EXPECT_EQ(stored("Common", "UseAutomaticLogginTimeSeconds"), "");
                 }}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Bad numbers in several sections: each takes its default with one warning, and reading carries
// on. The warnings come in the order start-up reads the keys, MaxNodes before GpsType, not in the
// file's order, where GpsType comes first.
TEST_F(SettingsFile, NonNumberGivesTheDefaultWithAWarningAndTheRestIsStillRead) {
    writeIni("[Common]\r\nGpsType=abc\r\nUserLevel=2\r\n[ProfileLines]\r\nMaxNodes=x12\r\n"
             "[Com]\r\nModelType=6\r\n[Settings]\r\nPointSize=\r\n");
    const TStartupSettingsEffects fx = ReadStartupSettings();
    const TMainSettings& m = MainSettings();
    // abc gives GpsType 4, x12 gives MaxNodes 31, and an empty PointSize gives 10. An empty whole
    // number counts as bad, not as missing.
    EXPECT_EQ(m.GpsType, 4);
    EXPECT_EQ(m.ProfileMaxNodes, 31);
    EXPECT_EQ(Setting.PointSize, 10);
    // Keys after the bad ones, up to the very last read, still count.
    EXPECT_EQ(m.UserLevel, 2);
    // DozerMode -1 comes from ModelType 6 under the default ExaSyst 4, which the file does not
    // set.
    EXPECT_EQ(m.DozerMode, -1);
    EXPECT_EQ(m.TimerPeriodMs, 300);
    // Only the three bad keys warn; keys the file does not hold are missing, and a missing key is
    // no warning.
    ASSERT_EQ(fx.Warnings.size(), 3u);
    EXPECT_NE(fx.Warnings[0].find("MaxNodes"), std::string::npos) << fx.Warnings[0];
    EXPECT_NE(fx.Warnings[1].find("GpsType"), std::string::npos) << fx.Warnings[1];
    EXPECT_NE(fx.Warnings[2].find("PointSize"), std::string::npos) << fx.Warnings[2];
    // The operator's text stays in the file to be corrected.
    EXPECT_EQ(stored("Common", "GpsType"), "abc");
}

// A value of a number key that cannot be used: the key's default is taken, one message names the
// key, the text and what was taken instead, and the user's text stays in the file unless the
// message says it is replaced.
struct BadValueCase {
    const char* name;
    const char* ini;
    // Picks the value from the records; every row here expects a number.
    std::function<Value(M, FX)> read;
    Value expected;
    // The single warning the row expects. It is compared in full, so its wording is part of what
    // is checked.
    const char* message;
    const char* section;
    const char* key;
    const char* storedAfter;  // the file's text for the key afterwards
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.name; }

class BadSettingsValues : public SettingsFile, public ::testing::WithParamInterface<BadValueCase> {};

// Each row must give exactly one warning equal to its message, the default in memory, and the
// given file text afterwards.
TEST_P(BadSettingsValues, TakeTheDefaultWithAMessage) {
    const BadValueCase& c = GetParam();
    writeIni(c.ini);
    const TStartupSettingsEffects fx = ReadStartupSettings();
    const Value got = c.read(MainSettings(), fx);
    ASSERT_EQ(got.v.index(), c.expected.v.index());
    // std::get<double> would throw on text, so the ASSERT on the kind has to come first.
    EXPECT_DOUBLE_EQ(std::get<double>(got.v), std::get<double>(c.expected.v));
    EXPECT_EQ(fx.Warnings, std::vector<std::string>{c.message});
    // Most rows keep the bad text in the file. The ExaSyst and Loffsetmm rows instead expect the
    // replacement, 3 and -1270, written over it.
    EXPECT_EQ(stored(c.section, c.key), std::optional<std::string>(c.storedAfter));
}

// A whole number must parse as one and fit in 32 bits, so nan, 1e308 and 1,5 fail; 1,5 for
// dZTolerance gives the default 2, which is 0.02 m. UpdatTimemS must lie in 0 to 60000, so -5
// gives 250. Logging seconds become milliseconds, so they may not exceed 2147483: 2147483 times
// 1000 is 2147483000, still within 2147483647. Decimals must be finite and within 1e9, so -2e9 and
// 1e308 are out of range, while nan and INF are not numbers.
INSTANTIATE_TEST_SUITE_P(
    StartupKeys, BadSettingsValues,
    ::testing::Values(
        // Whole numbers (kind I): anything but a whole number within 32 bits.
        BadValueCase{"WholeNonNumber", "[Common]\r\nAnpakkeSlope=abc\r\n", [](M m, FX) { return m.AnpakkeSlope; }, 20,
                     "'abc' is not a valid integer value ([Common] AnpakkeSlope); using 20", "Common", "AnpakkeSlope",
                     "abc"},
        BadValueCase{"WholeNan", "[Common]\r\nAnpakkeSlope=nan\r\n", [](M m, FX) { return m.AnpakkeSlope; }, 20,
                     "'nan' is not a valid integer value ([Common] AnpakkeSlope); using 20", "Common", "AnpakkeSlope",
                     "nan"},
        BadValueCase{"WholeHuge", "[Common]\r\nAnpakkeSlope=1e308\r\n", [](M m, FX) { return m.AnpakkeSlope; }, 20,
                     "'1e308' is not a valid integer value ([Common] AnpakkeSlope); using 20", "Common",
                     "AnpakkeSlope", "1e308"},
        BadValueCase{"WholeCommaDecimal", "[Common]\r\ndZTolerance=1,5\r\n", [](M m, FX) { return m.dZToleranceM; },
                     0.02, "'1,5' is not a valid integer value ([Common] dZTolerance); using 2", "Common",
                     "dZTolerance", "1,5"},
        BadValueCase{"MachineSystemOutOfRangeIsReplacedWithAMessage", "[Com]\r\nExaSyst=-1\r\n",
                     [](M m, FX) { return m.ExaSyst; }, 3,
                     "'-1' is not a machine system of 3, 4, 7 or 9 ([Com] ExaSyst); using 3", "Com", "ExaSyst", "3"},
        BadValueCase{"TimerPeriodBelowZero", "[Common]\r\nUpdatTimemS=-5\r\n[LoadBalancer]\r\nEnable=0\r\n",
                     [](M m, FX) { return m.TimerPeriodMs; }, 250,
                     "'-5' is out of range 0 to 60000 ([Common] UpdatTimemS); using 250", "Common", "UpdatTimemS", "-5"},
        BadValueCase{"LoggingTimeBeyondMilliseconds", "[Common]\r\nUseAutomaticLoggingALFTimeSeconds=2147483647\r\n",
                     [](M m, FX) { return m.UseAutomaticLoggingALFTimeMs; }, 1800000,
                     "'2147483647' is more than 2147483 ([Common] "
                     "UseAutomaticLoggingALFTimeSeconds); using 1800",
                     "Common", "UseAutomaticLoggingALFTimeSeconds", "2147483647"},
        // Whole numbers read without a write-back (kind D).
        BadValueCase{"OffsetCommaDecimal", "[Common]\r\nJustering=1,5\r\n", [](M m, FX) { return m.JusteringMm; }, 0,
                     "'1,5' is not a valid integer value ([Common] Justering); using 0", "Common", "Justering", "1,5"},
        BadValueCase{"OffsetInf", "[Common]\r\nJustering=inf\r\n", [](M m, FX) { return m.JusteringMm; }, 0,
                     "'inf' is not a valid integer value ([Common] Justering); using 0", "Common", "Justering", "inf"},
        BadValueCase{"PointNumberNonNumber", "[Common]\r\nPunktNr=twelve\r\n", [](M m, FX) { return m.PunktNr; }, 0,
                     "'twelve' is not a valid integer value ([Common] PunktNr); using 0", "Common", "PunktNr",
                     "twelve"},
        BadValueCase{"FrameOffsetReplacedWithAMessage", "[Common]\r\nLoffsetmm=x\r\n", [](M m, FX) { return m.LoffsetM; },
                     -1.27, "'x' is not a valid integer value ([Common] Loffsetmm); using -1270", "Common", "Loffsetmm",
                     "-1270"},
        // Decimal numbers: finite and within 1e9, '.' (and ',' where the key takes it).
        BadValueCase{"CentreNan", "[LastCenter]\r\nkX=nan\r\n", [](M m, FX) { return m.CenterPos.x; }, 0.0,
                     "'nan' is not a valid number ([LastCenter] kX); using 0", "LastCenter", "kX", "nan"},
        BadValueCase{"CentreNanNotInTheReceiverRecordEither", "[LastCenter]\r\nkX=nan\r\n",
                     [](M m, FX) { return m.LastCenterRecordPos.x; }, 0.0,
                     "'nan' is not a valid number ([LastCenter] kX); using 0", "LastCenter", "kX", "nan"},
        BadValueCase{"CentreHuge", "[LastCenter]\r\nkY=1e308\r\n", [](M m, FX) { return m.CenterPos.y; }, 0.0,
                     "'1e308' is out of range ([LastCenter] kY); using 0", "LastCenter", "kY", "1e308"},
        BadValueCase{"CentreHugeNotInTheReceiverRecordEither", "[LastCenter]\r\nkY=1e308\r\n",
                     [](M m, FX) { return m.LastCenterRecordPos.y; }, 0.0,
                     "'1e308' is out of range ([LastCenter] kY); using 0", "LastCenter", "kY", "1e308"},
        BadValueCase{"CentreInfText", "[LastCenter]\r\nkZ=INF\r\n", [](M m, FX) { return m.CenterPos.z; }, 0.0,
                     "'INF' is not a valid number ([LastCenter] kZ); using 0", "LastCenter", "kZ", "INF"},
        BadValueCase{"SecondCentreNegativeHuge", "[LastCenter]\r\ntY=-2e9\r\n",
                     [](M m, FX) { return m.SecondCenterPos.y; }, 0.0,
                     "'-2e9' is out of range ([LastCenter] tY); using 0", "LastCenter", "tY", "-2e9"},
        BadValueCase{"AntennaDistanceNonNumber", "[LastCenter]\r\ndistgps2center=abc\r\n",
                     [](M m, FX) { return m.DistGpsToCenter; }, 2.5,
                     "'abc' is not a valid number ([LastCenter] distgps2center); using 2.5", "LastCenter",
                     "distgps2center", "abc"},
        BadValueCase{"DualAntennaCommaDecimal", "[LastCenter]\r\nDualAntennaFix=1,5\r\n",
                     [](M m, FX) { return m.DualAntennaFix; }, 0.0,
                     "'1,5' is not a valid number ([LastCenter] DualAntennaFix); using 0", "LastCenter",
                     "DualAntennaFix", "1,5"}),
    [](const ::testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

// A settings file that is a folder: said once, every value takes its default, nothing is written
// into or over it, and the failed write-back is reported as every failed settings write is.
TEST_F(SettingsFile, SettingsFileThatIsAFolderIsReportedAndLeftAlone) {
    // A folder at the file's path makes the read fail, and the write-back of defaults must then
    // fail without touching the folder.
    std::filesystem::create_directory(ini);
    std::vector<std::string> writeFailures;
    // Collects write failures through the layer's hook, so the single failed write-back can be
    // counted and its text compared.
    IniState().OnWriteFailure = [&](const std::string& text) { writeFailures.push_back(text); };
    const TStartupSettingsEffects fx = ReadStartupSettings();
    ASSERT_FALSE(fx.Warnings.empty());
    // The warning names the path and why it was refused; the ASSERT above keeps this index from
    // reading an empty vector.
    EXPECT_EQ(fx.Warnings[0], "Settings file " + ini + " cannot be read (is not a regular file); the defaults are used");
    // Exactly one warning: the missing keys behind the unreadable file do not each add one.
    EXPECT_EQ(fx.Warnings.size(), 1u);
    EXPECT_EQ(MainSettings().GpsType, 4);
    EXPECT_EQ(MainSettings().ExaSyst, 4);
    // One failure report for the whole start, which fits a single rewrite at the end rather than
    // one write per key.
    EXPECT_EQ(writeFailures, std::vector<std::string>{"Settings file cannot be written: " + ini});
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    // The folder must still exist and be empty, so the rewrite created nothing inside it.
    EXPECT_TRUE(std::filesystem::is_empty(ini));
}

// A large settings file is read once for the whole start-up, the defaults of the missing keys go
// back in one rewrite at its end, and that rewrite keeps the user's lines and the file's mode.
TEST_F(SettingsFile, LargeFileIsReadOnceAndItsDefaultsWrittenBackOnce) {
    // Builds 2000 sections of 50 keys each, 100000 key lines, after a Common section holding
    // GpsType 12; a parse per key read would show in parseCount.
    std::string big = "[Common]\r\nGpsType=12\r\n";
    for (int s = 0; s < 2000; ++s) {
        big += "[Layer" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 50; ++k) big += "Key" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
    }
    writeIni(big);
    ::chmod(ini.c_str(), 0600);
    // The file has just been set to owner read and write; parseCount is taken before and after the
    // start, so only parses made by this start-up are counted.
    const uint64_t parses = platform::IniFile::parseCount();
    const TStartupSettingsEffects fx = ReadStartupSettings();
    EXPECT_EQ(platform::IniFile::parseCount() - parses, 1u) << "one read of the file for every key of the start";
    EXPECT_TRUE(fx.Warnings.empty());
    EXPECT_EQ(MainSettings().GpsType, 12);

    const std::string written = TempFolder::read(ini);
    // rfind with position 0 checks that the file still begins with the user's Common section and
    // its GpsType line.
    EXPECT_EQ(written.rfind("[Common]\r\nGpsType=12\r\n", 0), 0u);
    // Everything from [Layer0] to the end of the original text must appear unchanged, as one
    // block, somewhere in the rewritten file.
    EXPECT_NE(written.find(big.substr(big.find("[Layer0]"))), std::string::npos) << "the user's lines stay as they were";
    // With a batch open, the lookups below share one reading instead of parsing the 100000-line
    // file once per key; endBatch must return true.
    platform::IniFile::beginBatch(ini);  // one reading for the checks below
    for (const KeyValue& kv : kFreshDefaults) {
        // GpsType is skipped because the file holds 12, not the default 4.
        if (std::string_view(kv.key) == "GpsType") continue;
        EXPECT_EQ(value(kv.section, kv.key), std::optional<std::string>(kv.value)) << kv.section << " " << kv.key;
    }
    EXPECT_TRUE(platform::IniFile::endBatch(ini));
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // Only the permission bits are compared; the file-type bits of st_mode are masked off.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A fresh start creates the file in one rewrite, readable by its owner only.
TEST_F(SettingsFile, FreshFileIsCreatedWithOwnerOnlyMode) {
    // A start on an empty folder creates the file, and its permission bits must be owner read and
    // write only.
    ReadStartupSettings();
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// After start-up a change the operator makes reaches the file at once: a program killed right after
// it keeps it.
TEST_F(SettingsFile, ChangesAfterTheStartReachTheFileAtOnce) {
    // Once start-up is over, SetDrawingRange must reach the file straight away, before any exit
    // save.
    ReadStartupSettings();
    SetDrawingRange(55);
    // The match includes \r\n, so a line such as Dist=550 would not pass.
    EXPECT_NE(TempFolder::read(ini).find("Dist=55\r\n"), std::string::npos);
    const uint64_t parses = platform::IniFile::parseCount();
    // Default-constructed controls have every entry unchecked, so ShowBoom is saved as 0 over the
    // written default 1.
    SaveControlsToFile(TSettingsControls{});
    EXPECT_EQ(platform::IniFile::parseCount() - parses, 1u) << "the exit save reads and writes the file once";
    EXPECT_EQ(value("Settings", "ShowBoom"), std::optional<std::string>("0"));
}

// Levels 0 and below disable all nine entries. Level 1 leaves AntennaDisplay and ColourSelection
// enabled, level 2 disables the first five fields, and level 3 disables only OpenSettingsFile.
// Levels 4 and up, 99 included, disable nothing.
TEST(UserLevelMenus, EachLevelDisablesItsEntries) {
    struct Row {
        int32_t level;
        TUserLevelMenus disabled;
    };
    // Nine fields in the order TUserLevelMenus declares them; two below sets the first five of
    // them.
    const TUserLevelMenus all{true, true, true, true, true, true, true, true, true};
    TUserLevelMenus one = all;
    one.AntennaDisplay = one.ColourSelection = false;
    const TUserLevelMenus two{true, true, true, true, true, false, false, false, false};
    TUserLevelMenus three;
    three.OpenSettingsFile = true;
    const Row rows[] = {{-3, all}, {0, all}, {1, one}, {2, two}, {3, three}, {4, {}}, {5, {}}, {99, {}}};
    for (const Row& r : rows) EXPECT_EQ(DisabledMenusForUserLevel(r.level), r.disabled) << "level " << r.level;
}

// Type 14 shows the menus whatever the library switch; type 12 needs the library; type 4 does not
// show them even with the library.
TEST(ConfigToolMenus, OfferedForTypeFourteenOrTwelveWithTheLibrary) {
    EXPECT_TRUE(ConfigToolMenusShown(14, false));
    EXPECT_TRUE(ConfigToolMenusShown(12, true));
    EXPECT_FALSE(ConfigToolMenusShown(12, false));
    EXPECT_FALSE(ConfigToolMenusShown(4, true));
}

// Round-trips texts from empty to 200 characters, including multibyte UTF-8 and characters the
// settings format treats specially.
TEST(FtpPasswordScramble, RoundTripsAndHidesThePlainText) {
    const std::string passwords[] = {"", "x", "secret", "p@ss word;=[]", "\xC3\xA4\xC3\xB6 utf-8", std::string(200, 'a')};
    for (const std::string& p : passwords) {
        const std::string s = Scramble(p);
        EXPECT_EQ(UnScramble(s), p);
        // One or two characters could turn up in the scrambled text by chance, so only texts of
        // three or more must be absent from it.
        if (p.size() >= 3) {
            EXPECT_EQ(s.find(p), std::string::npos) << s;
        }
        // Plain ASCII without blanks, quotes or line ends, so the settings file keeps it as it stands.
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 127 && c != '"'; })) << s;
    }
    // Scrambling one letter four times must not give the same two-character stretch at positions 1
    // and 3.
    EXPECT_NE(Scramble("aaaa").substr(1, 2), Scramble("aaaa").substr(3, 2)) << "repeated letters do not repeat";
    // Texts not in the scrambled form are taken as they stand.
    for (const char* t : {"plain", "~ZZ", "~0", "~0G", "~ab"}) EXPECT_EQ(UnScramble(t), t);
}

// A stored scrambled password is read back in clear into Setting. All five keys whose defaults are
// journalled are present in the file, so no default is written and the journal stays empty.
TEST_F(SettingsFile, StoredFtpPasswordIsUnscrambledAndNeverJournalled) {
    withJournal();
    writeIni("[Network]\r\nFtpAddress=ftp.site.invalid\r\nFtpUser=crew\r\nFtpPassword=" + Scramble("s3cret") +
             "\r\n[HalvoricExcavator]\r\nMachineID=EX1\r\n[Common]\r\nLoffsetmm=0\r\n");
    ReadStartupSettings();
    EXPECT_EQ(Setting.FtpAddress, "ftp.site.invalid");
    EXPECT_EQ(Setting.FtpUser, "crew");
    EXPECT_EQ(Setting.FtpPassword, "s3cret");
    EXPECT_EQ(MainSettings().MachineID, "EX1");
    EXPECT_EQ(TempFolder::read(journal), "");
}

// libSatio forced off by GpsType 2 is written back through the journalled path, so exactly one
// journal line names libSatio Enabled 0.
TEST_F(SettingsFile, LibSatioSwitchedOffIsJournalled) {
    withJournal();
    writeIni("[libSatio]\r\nEnabled=1\r\n[Common]\r\nGpsType=2\r\n");
    ReadStartupSettings();
    const std::vector<std::string> lines = journalLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(",libSatio,Enabled,0") != std::string::npos; }),
              1);
}

// ReadFrame and ReadAccessoriesSettings run on their own, without ReadStartupSettings, and append
// their warnings to one caller vector in call order.
TEST_F(SettingsFile, FrameAndAccessoriesOfTheDelayedStart) {
    writeIni("[Frame]\r\nFrameX=1,5\r\nPosZ=-2.25\r\nFrameY=abc\r\n[Accessories]\r\nJoystickLine2=bad\r\nJoystickLine3=7\r\n");
    std::vector<std::string> warnings;
    ReadFrame(&warnings);
    const TFrameSettings& f = MainSettings().Frame;
    // Frame decimals accept a ',' decimal mark, so 1,5 reads as 1.5, while abc for FrameY gives 0
    // with a warning.
    EXPECT_DOUBLE_EQ(f.FrameX, 1.5);
    EXPECT_DOUBLE_EQ(f.FrameY, 0);
    EXPECT_DOUBLE_EQ(f.PosZ, -2.25);
    // Show is missing here; it reads 0 and is written back as 0, though ReadStartupSettings writes
    // 1 into a fresh file.
    EXPECT_EQ(f.Show, 0);
    EXPECT_EQ(stored("Frame", "Show"), "0");
    // A missing FrameZ is not written back.
    EXPECT_EQ(stored("Frame", "FrameZ"), std::nullopt);

    ReadAccessoriesSettings(&warnings);
    EXPECT_EQ(Setting.JoystickLine1, 1);
    EXPECT_EQ(Setting.JoystickLine2, 2);
    EXPECT_EQ(Setting.JoystickLine3, 7);
    EXPECT_EQ(Setting.JoystickLine4, 4);
    EXPECT_EQ(stored("Accessories", "JoystickLine4"), "4");
    // Two warnings: FrameY from the frame read, then JoystickLine2 from the accessories read.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "'abc' is not a valid number ([Frame] FrameY); using 0");
    EXPECT_NE(warnings[1].find("JoystickLine2"), std::string::npos);
}

// Each keypad setter rounds its input, raises it to a floor or holds it at a ceiling, stores the
// text, updates memory, and journals one line per call.
TEST_F(SettingsFile, KeypadWritersRoundRaiseStoreAndJournal) {
    withJournal();
    struct Row {
        void (*setter)(double);
        double input;
        const char* section;
        const char* key;
        const char* expected;
        std::function<double()> inMemory;
        double expectedInMemory;
    };
    // Worked cases: centre accuracy has a floor of 10 mm, so 3 becomes 10, which is 0.01 m.
    // Drawing range has a floor of 10. Each half in these rows lands on the even neighbour: 10.5
    // to 10, 11.5 to 12, 250.5 to 250. XML accuracy has a floor of 150 and caps 1e12 at
    // 2147483647. The dual-view window has a floor of 100, so 50 and -400 both give 100.
    const Row rows[] = {
        {SetCenterAccuracy, 3, "Common", "distgpscentermaxmm", "10", [] { return MainSettings().CentreDistTolerance; }, 0.01},
        {SetCenterAccuracy, 250.5, "Common", "distgpscentermaxmm", "250", [] { return MainSettings().CentreDistTolerance; }, 0.25},
        {SetDrawingRange, 5, "LastMapCenter", "Dist", "10", [] { return MainSettings().MapDist; }, 10},
        {SetDrawingRange, 10.5, "LastMapCenter", "Dist", "10", [] { return MainSettings().MapDist; }, 10},
        {SetDrawingRange, 11.5, "LastMapCenter", "Dist", "12", [] { return MainSettings().MapDist; }, 12},
        {SetXMLAccuracy, 100, "Settings", "XMLaccuracy", "150", [] { return double(Setting.XMLaccuracy); }, 150},
        {SetXMLAccuracy, 1e12, "Settings", "XMLaccuracy", "2147483647", [] { return double(Setting.XMLaccuracy); }, 2147483647},
        {SetDualViewWindowSize, 50, "Settings", "DualViewWindowSize", "100", [] { return double(Setting.DualViewWindowSize); }, 100},
        {SetDualViewWindowSize, -400, "Settings", "DualViewWindowSize", "100", [] { return double(Setting.DualViewWindowSize); }, 100},
        {SetDualViewWindowSize, 333.4, "Settings", "DualViewWindowSize", "333", [] { return double(Setting.DualViewWindowSize); }, 333},
    };
    // Counts the expected journal lines; every call must add exactly one, so the line count equals
    // the number of rows done so far.
    size_t n = 0;
    for (const Row& r : rows) {
        r.setter(r.input);
        EXPECT_EQ(stored(r.section, r.key), r.expected) << r.key << " " << r.input;
        EXPECT_DOUBLE_EQ(r.inMemory(), r.expectedInMemory) << r.key << " " << r.input;
        const std::vector<std::string> lines = journalLines();
        ASSERT_EQ(lines.size(), ++n);
        // The newest line must carry the stored text, so the journal holds the raised or rounded
        // value, not the raw input.
        EXPECT_NE(lines.back().find(std::string(r.section) + "," + r.key + "," + r.expected), std::string::npos);
    }
}

// A stand-in for the main window's view handlers: each toggles its entry (or advances its slot)
// and records what it saw.
struct RecordingHandlers {
    // Set by the caller before the first call; the default branch writes through it.
    TSettingsControls* controls = nullptr;
    std::vector<TViewEntry> order;
    // Starts true and stays true only if SuppressIniWrite was on at every handler call.
    bool allSuppressed = true;
    // -99 marks a slot value the handler never saw.
    int32_t dualViewTypeSeen = -99;
    int32_t lockSeen = -99;

    // Imitates a toggle handler: DualViewType advances by one, LockCProfileCamera flips between 0
    // and 1, the terrain and point-size entries change nothing, and every other entry flips its
    // checked state.
    void operator()(TViewEntry e) {
        order.push_back(e);
        allSuppressed = allSuppressed && IniState().SuppressIniWrite;
        switch (e) {
        case TViewEntry::DualViewType:
            dualViewTypeSeen = Setting.DualViewType;
            ++Setting.DualViewType;
            break;
        case TViewEntry::LockCProfileCamera:
            lockSeen = Setting.LockCProfileCamera;
            Setting.LockCProfileCamera = Setting.LockCProfileCamera == 0 ? 1 : 0;
            break;
        case TViewEntry::TerrainSolid:
        case TViewEntry::TerrainPoints:
        case TViewEntry::TerrainWireframe:
        case TViewEntry::PointSize:
            break;
        default:
            controls->checked(e) = !controls->checked(e);
            break;
        }
    }
};

// Sets the records so each entry has a known slot, then runs LoadSettingsToControls with a handler
// that records each call and tries a journalled write. Writes must be suppressed during the
// handlers, and the suppression must be lifted afterwards.
TEST_F(SettingsFile, LoadSettingsToControlsRunsTheHandlersWithWritesSuppressed) {
    withJournal();
    Setting.ShowBucket = 1;
    Setting.ShowBoom = 0;
    Setting.ShowChassis = 2;  // anything but 1 is off
    Setting.Fog = 1;
    Setting.Lock3Dcamera = 1;
    Setting.DualViewType = 3;
    Setting.LockCProfileCamera = 1;
    Setting.TerrainType = 1;
    Setting.PointSize = 30;
    Setting.ShowAllPoints = 1;
    Setting.CumulativeExport = 1;
    Setting.AutomaticExportFTP = 2;
    Setting.XMLaccuracy = 400;
    Setting.FtpPassword = "pw";
    Setting.ExportFileType = 4;
    MainSettings().MachineID = "EX7";
    MainSettings().CurrentCode = "12.5m";

    TSettingsControls c;
    RecordingHandlers h;
    h.controls = &c;
    // Each handler call also attempts a journalled write; with suppression on, nothing may reach
    // the file or the journal.
    c.RunHandler = [&h](TViewEntry e) {
        h(e);
        IniWriteLogged("Settings", "FromHandler", "1", IniState().JournalFileName, IniState().IniFileName);
    };
    // The prefix "Save " and the number 17 make the caption Save 17 checked below.
    LoadSettingsToControls(c, "Save ", 17);

    EXPECT_FALSE(IniState().SuppressIniWrite);
    EXPECT_TRUE(h.allSuppressed);
    EXPECT_EQ(stored("Settings", "FromHandler"), std::nullopt);
    EXPECT_EQ(TempFolder::read(journal), "");

    // Exactly these entries reach a handler, in this order; TerrainPoints stands for TerrainType
    // 1, and PointSize for the point-size slot.
    const std::vector<TViewEntry> order = {
        TViewEntry::ShowBucket,  TViewEntry::ShowBoom,      TViewEntry::ShowGrid,     TViewEntry::ShowBucketAxes,
        TViewEntry::ShowChassis, TViewEntry::DualView,      TViewEntry::Fog,          TViewEntry::ViewBacksides,
        TViewEntry::Lock3Dcamera, TViewEntry::ShowBreaklines, TViewEntry::DualViewType,
        TViewEntry::LockCProfileCamera, TViewEntry::TerrainPoints, TViewEntry::PointSize};
    EXPECT_EQ(h.order, order);
    // After the handlers toggled them back, each entry shows its slot.
    EXPECT_TRUE(c.checked(TViewEntry::ShowBucket));
    EXPECT_FALSE(c.checked(TViewEntry::ShowBoom));
    EXPECT_FALSE(c.checked(TViewEntry::ShowChassis));
    EXPECT_TRUE(c.checked(TViewEntry::Fog));
    EXPECT_TRUE(c.checked(TViewEntry::Lock3Dcamera));
    // The handler saw 2 and advanced it to 3, so the stored 3 is lowered by one before the handler
    // runs, and the slot ends where it was.
    EXPECT_EQ(h.dualViewTypeSeen, 2);
    EXPECT_EQ(Setting.DualViewType, 3);
    // In the same way, the lock slot 1 is flipped to 0 before the handler, which flips it back to
    // 1.
    EXPECT_EQ(h.lockSeen, 0);
    EXPECT_EQ(Setting.LockCProfileCamera, 1);
    EXPECT_FALSE(c.checked(TViewEntry::PointSmall));
    // PointSize 30 checks only the normal entry, matching the 10, 30 and 100 that
    // SaveControlsToFile gives to small, normal and huge.
    EXPECT_TRUE(c.checked(TViewEntry::PointNormal));
    EXPECT_FALSE(c.checked(TViewEntry::PointHuge));
    EXPECT_TRUE(c.checked(TViewEntry::ShowAllPoints));

    // CumulativeExport 1 turns the box on, while AutomaticExportFTP 2 leaves the FTP box off.
    EXPECT_TRUE(c.CumulativeExport);
    EXPECT_FALSE(c.ExportToFTP);
    EXPECT_EQ(c.XmlAccuracyButton, 400);
    EXPECT_EQ(c.FtpPasswordEdit, "pw");
    EXPECT_EQ(c.MachineIdEdit, "EX7");
    EXPECT_EQ(c.ExportFileTypeIndex, 4);
    EXPECT_EQ(c.SavePositionCaption, "Save 17");
    // The code 12.5m shows as 12.5 on the button; the code 10000 below is shown unchanged.
    EXPECT_EQ(c.CodeButtonCaption, "12.5");

    MainSettings().CurrentCode = "10000";
    LoadSettingsToControls(c, "", 0);
    EXPECT_EQ(c.CodeButtonCaption, "10000");
}

// A throwing handler must not leave writes suppressed, so the flag is also cleared when the
// exception leaves LoadSettingsToControls.
TEST_F(SettingsFile, LoadSettingsToControlsClearsSuppressionWhenAHandlerThrows) {
    TSettingsControls c;
    c.RunHandler = [](TViewEntry) { throw std::runtime_error("view not ready"); };
    EXPECT_THROW(LoadSettingsToControls(c, "", 0), std::runtime_error);
    EXPECT_FALSE(IniState().SuppressIniWrite);
}

// Terrain: solid, points and wireframe give 0, 1 and 2, and the last checked wins, so all three
// checked give 2. Point size: small, normal and huge give 10, 30 and 100, and the first checked
// wins, so all three checked give 10. With nothing checked, the value already in Setting, 1 or 42
// here, is kept and written.
TEST_F(SettingsFile, SaveControlsToFileTerrainLastCheckedWinsPointSizeFirstCheckedWins) {
    struct TerrainRow {
        bool solid, points, wire;
        int32_t before, expected;
    };
    const TerrainRow terrain[] = {{true, false, false, 2, 0}, {false, true, false, 0, 1}, {false, false, true, 0, 2},
                                  {true, true, false, 2, 1},  {true, true, true, 0, 2},   {false, false, false, 1, 1}};
    // Each row starts from new controls and sets its own starting value, so no row relies on what
    // an earlier row left in Setting.
    for (const TerrainRow& r : terrain) {
        TSettingsControls c;
        c.checked(TViewEntry::TerrainSolid) = r.solid;
        c.checked(TViewEntry::TerrainPoints) = r.points;
        c.checked(TViewEntry::TerrainWireframe) = r.wire;
        Setting.TerrainType = r.before;
        SaveControlsToFile(c);
        EXPECT_EQ(Setting.TerrainType, r.expected) << r.solid << r.points << r.wire;
        EXPECT_EQ(stored("Settings", "TerrainType"), std::to_string(r.expected));
    }
    struct PointRow {
        bool small, normal, huge;
        int32_t before, expected;
    };
    const PointRow points[] = {{true, false, false, 30, 10}, {false, true, false, 10, 30}, {false, false, true, 10, 100},
                               {true, true, true, 100, 10},  {false, true, true, 10, 30},  {false, false, false, 42, 42}};
    for (const PointRow& r : points) {
        TSettingsControls c;
        c.checked(TViewEntry::PointSmall) = r.small;
        c.checked(TViewEntry::PointNormal) = r.normal;
        c.checked(TViewEntry::PointHuge) = r.huge;
        Setting.PointSize = r.before;
        SaveControlsToFile(c);
        EXPECT_EQ(Setting.PointSize, r.expected) << r.small << r.normal << r.huge;
        EXPECT_EQ(stored("Settings", "PointSize"), std::to_string(r.expected));
    }
}

// SaveControlsToFile writes even while SuppressIniWrite is on, and it writes without journalling.
TEST_F(SettingsFile, SaveControlsToFileWritesPlainlyEvenWhileSuppressed) {
    withJournal();
    IniState().SuppressIniWrite = true;
    // These four values come from Setting, not from the controls; the other keys below are taken
    // from the controls' checked states.
    Setting.HideAllControls = 1;
    Setting.ShowAntenna = 1;
    Setting.DualViewType = 3;
    Setting.LockCProfileCamera = 1;
    Setting.Fog = 1;
    TSettingsControls c;
    c.checked(TViewEntry::ShowBoom) = true;
    c.checked(TViewEntry::ShowAllPoints) = true;
    c.checked(TViewEntry::AutoSnapLines) = true;
    c.checked(TViewEntry::Fog) = false;
    SaveControlsToFile(c);

    const KeyValue expected[] = {
        {"Settings", "HideAllControls", "1"}, {"Settings", "ShowAntenna", "1"},    {"Settings", "ShowBucket", "0"},
        {"Settings", "ShowBoom", "1"},        {"Settings", "ShowChassis", "0"},   {"Settings", "ShowBucketAxes", "0"},
        {"Settings", "DualView", "0"},        {"Settings", "DualViewType", "3"},  {"Settings", "ViewBacksides", "0"},
        {"Settings", "Lock3Dcamera", "0"},    {"Settings", "LockCProfileCamera", "1"},
        {"Settings", "ShowBreaklines", "0"},  {"Settings", "ShowAllPoints", "1"}, {"Settings", "AutoSnapLines", "1"},
    };
    // The unchecked entries, such as ShowBucket and ShowChassis, are saved as 0.
    for (const KeyValue& kv : expected) EXPECT_EQ(stored(kv.section, kv.key), kv.value) << kv.key;
    EXPECT_EQ(Setting.Fog, 1) << "fog is a run-time menu state, not saved";
    EXPECT_EQ(stored("Settings", "Fog"), std::nullopt);
    EXPECT_EQ(TempFolder::read(journal), "");
}

}  // namespace
