/*
 * Tests the receiver-record lifecycle and the helpers that turn receiver output into quality
 * codes, status words, reader choices and captions. A global gtest environment copies each GpsData
 * heading and quality before the first test, so load-time values can be checked even after tests
 * rewrite the shared records. Dirty fills a record with non-reset values, and ExpectCleared then
 * shows which fields InitReceiverRecords or ClearReceiverRecord failed to reset. The remaining
 * tests are tables: ReadFixIndicator reads a text field, MapQuality turns the result and a
 * previous quality into a code, and ApplyZeroCoordinateRule may override that code.
 */
#include "GPS.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// ---- Initial values -------------------------------------------------------------------------

// What the records held when the program had loaded, taken before any test can touch them.
struct StateAtLoad {
    // Zero-initialised arrays, one slot per receiver record, indexed like GpsData.
    double heading[kReceiverRecordCount]{};
    int32_t quality[kReceiverRecordCount]{};
};
// Written once by CaptureStateAtLoad::SetUp and only read afterwards.
StateAtLoad gAtLoad;

class CaptureStateAtLoad : public ::testing::Environment {
public:
    // gtest runs the SetUp of every registered environment before the first test, so the copy
    // reflects static initialisation whatever test order or filter is used.
    void SetUp() override {
        for (size_t i = 0; i < kReceiverRecordCount; ++i) {
            gAtLoad.heading[i] = GpsData[i].Heading;
            gAtLoad.quality[i] = GpsData[i].Quality;
        }
    }
};
// AddGlobalTestEnvironment takes ownership of the environment. Calling it from this
// namespace-scope initialiser registers it before main runs RUN_ALL_TESTS. The pointer itself is
// never used.
[[maybe_unused]] ::testing::Environment* const gCaptureEnv =
    ::testing::AddGlobalTestEnvironment(new CaptureStateAtLoad);

void Dirty(aGPS& r) {
    r.NewPosition = 1;
    r.X = r.Y = r.Z = 1.5;
    r.LastX = r.LastY = r.LastZ = 2.5;
    r.FixedX = r.FixedY = r.FixedZ = 3.5;
    r.Quality = 2;
    r.Dop = r.Fom = r.HDop = r.VDop = r.TDop = 1.25;
    r.GsofFlags1 = 63;
    r.GsofFlags2 = 7;
    r.GpsSVs = 9;
    r.GlonassSVs = 5;
    r.FixType = 4;
    r.Latitude = 60.1;
    r.Longitude = 24.9;
    r.Height = 12.0;
    r.GeoidSep = 18.0;
    r.CorrectionAge = 1.0;
    r.StarFireCode = 3;
    r.NavMode = 26;
    // A non-zero fill byte, so any byte left uncleared fails the loop in ExpectCleared.
    r.GsofBuffer.fill(0xAA);
    r.CurrentLine = "$GPGGA,partial";
    r.LastSentence = "$GPGGA,last";
    r.PrevSentence = "$GPGGA,prev";
    r.PositionText = "WGS84 1,2,3";
    r.GsofPos = 17;
    r.TransformPending = 1;
    r.LastPositionTick = 123456;
    r.Heading = 123.0;
    r.DualAntennaFix = 1.5;
    r.LastFixedTick = 999;
    r.BaseID = 42;
    r.Baseline = 3.25;
    r.BaseSVs = 11;
    r.RtkSearchState = 7;
    r.ForwardAtOnce = 1;
    r.PortState = psActive;
    r.RecoveryTick = 777;
    r.PrevX = r.PrevY = r.PrevZ = 4.5;
    r.PrevTick = 555;
}

// Groups of fields are checked through one sum or bitwise OR. This works because Dirty gives every
// field in a group a positive value, so a group that is only partly reset stays non-zero. Heading
// resets to 9999.0, not 0. Fields with load() are read through it.
void ExpectCleared(const aGPS& r) {
    EXPECT_EQ(r.NewPosition, 0);
    EXPECT_EQ(r.X, 0.0);
    EXPECT_EQ(r.Y, 0.0);
    EXPECT_EQ(r.Z, 0.0);
    EXPECT_EQ(r.LastX + r.LastY + r.LastZ, 0.0);
    EXPECT_EQ(r.FixedX + r.FixedY + r.FixedZ, 0.0);
    EXPECT_EQ(r.Quality, 0);
    EXPECT_EQ(r.Dop + r.Fom + r.HDop + r.VDop + r.TDop, 0.0);
    EXPECT_EQ(r.GsofFlags1 | r.GsofFlags2 | r.GpsSVs | r.GlonassSVs | r.FixType, 0);
    EXPECT_EQ(r.Latitude + r.Longitude + r.Height + r.GeoidSep + r.CorrectionAge, 0.0);
    EXPECT_EQ(r.StarFireCode | r.NavMode, 0);
    // ASSERT_EQ returns from this helper at the first non-zero byte, so a bad buffer gives one
    // failure instead of one per byte, but the checks after it are skipped.
    for (uint8_t b : r.GsofBuffer) ASSERT_EQ(b, 0);
    EXPECT_TRUE(r.CurrentLine.empty());
    EXPECT_TRUE(r.LastSentence.empty());
    EXPECT_TRUE(r.PrevSentence.empty());
    EXPECT_TRUE(r.PositionText.empty());
    EXPECT_EQ(r.GsofPos, 0);
    EXPECT_EQ(r.TransformPending, 0);
    EXPECT_EQ(r.LastPositionTick.load(), 0);
    EXPECT_EQ(r.Heading, 9999.0);
    EXPECT_EQ(r.DualAntennaFix, 0.0);
    EXPECT_EQ(r.LastFixedTick, 0);
    EXPECT_EQ(r.BaseID, 0);
    EXPECT_EQ(r.Baseline.load(), 0.0);
    EXPECT_EQ(r.BaseSVs.load(), 0);
    EXPECT_EQ(r.RtkSearchState.load(), 0);
    EXPECT_EQ(r.ForwardAtOnce, 0);
    EXPECT_EQ(r.PortState.load(), psClosed);
    EXPECT_EQ(r.RecoveryTick, 0);
    EXPECT_EQ(r.PrevX + r.PrevY + r.PrevZ, 0.0);
    EXPECT_EQ(r.PrevTick, 0);
}

// Reads the load-time copy, not GpsData, because other tests overwrite the live records.
TEST(ReceiverRecords, PositionAndDirectionRecordsStartWithoutHeadingOrFix) {
    for (size_t i : {kPositionRecord, kDirectionRecord}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gAtLoad.heading[i], 9999.0);
        EXPECT_EQ(gAtLoad.quality[i], 0);
    }
    // The third record is never initialised: nothing reads it.
    EXPECT_EQ(gAtLoad.heading[2], 0.0);
}

// All records are dirtied, but only the position and direction records should be reset. Record 2
// keeps Dirty's Heading 123.0 and Quality 2.
TEST(ReceiverRecords, InitResetsRecordsZeroAndOneOnly) {
    for (aGPS& r : GpsData) Dirty(r);
    InitReceiverRecords();
    for (size_t i : {kPositionRecord, kDirectionRecord}) {
        SCOPED_TRACE(i);
        ExpectCleared(GpsData[i]);
    }
    EXPECT_EQ(GpsData[2].Heading, 123.0);
    EXPECT_EQ(GpsData[2].Quality, 2);

    // FinalizeReceiverRecords empties the four text fields of every record, including record 2,
    // and leaves numbers untouched.
    FinalizeReceiverRecords();
    for (const aGPS& r : GpsData) {
        EXPECT_TRUE(r.CurrentLine.empty());
        EXPECT_TRUE(r.LastSentence.empty());
        EXPECT_TRUE(r.PrevSentence.empty());
        EXPECT_TRUE(r.PositionText.empty());
    }
    EXPECT_EQ(GpsData[2].Heading, 123.0);  // finalisation releases texts only
    // Clears record 2 and re-initialises the other two, so tests that run later do not see Dirty's
    // values in the shared GpsData.
    ClearReceiverRecord(GpsData[2]);
    InitReceiverRecords();
}

// Uses a local aGPS so the shared GpsData is not touched.
TEST(ReceiverRecords, ClearResetsEveryField) {
    aGPS r;
    Dirty(r);
    ClearReceiverRecord(r);
    ExpectCleared(r);
}

// ---- Quality mapping ------------------------------------------------------------------------

using S = QualitySource;

// indicator is nullopt when the field gave no usable indicator. previous is returned by sources
// that keep the old quality.
struct MapCase {
    const char* label;
    QualitySource source;
    std::optional<int32_t> indicator;
    int32_t previous;
    int32_t expected;
};

constexpr int32_t kPrev = 17;  // a previous quality no row produces, so "kept" is visible

// Built once, on the first call, as a function-local static. In the labels, "default" marks an
// indicator outside a source's list, which gives 4 for the sources with such rows. "keeps" marks a
// row that returns previous unchanged, so UtmGga with 10 yields 17.
const std::vector<MapCase>& mapCases() {
    // Composite indicators come from helper builders. GrilNpIndicator("F", 3) gives 4 while ("F",
    // 0) gives 1, so a non-zero error turns F into the default, and lower-case 'f' is also the
    // default. For Pvt1bIndicator, status bit 0 must be set: 0xFE gives 4. The class is the high
    // nibble of the second argument, so 0x3A is class 3, which gives 2.
    static const std::vector<MapCase> cases = {
        // $GPGGA generic
        {"generic 0", S::GenericGga, 0, kPrev, 0},
        {"generic 1", S::GenericGga, 1, kPrev, 5},
        {"generic 2", S::GenericGga, 2, kPrev, 9},
        {"generic 3", S::GenericGga, 3, kPrev, 3},
        {"generic 4", S::GenericGga, 4, kPrev, 1},
        {"generic 5", S::GenericGga, 5, kPrev, 2},
        {"generic 6 default", S::GenericGga, 6, kPrev, 4},
        {"generic none default", S::GenericGga, std::nullopt, kPrev, 4},
        // Sirf
        {"sirf 0 default", S::SirfGga, 0, kPrev, 4},
        {"sirf 1", S::SirfGga, 1, kPrev, 1},
        {"sirf 2", S::SirfGga, 2, kPrev, 1},
        {"sirf 3 default", S::SirfGga, 3, kPrev, 4},
        {"sirf 4", S::SirfGga, 4, kPrev, 0},
        {"sirf 5", S::SirfGga, 5, kPrev, 0},
        // Ashtech GGA
        {"ashtech 0", S::AshtechGga, 0, kPrev, 0},
        {"ashtech 1", S::AshtechGga, 1, kPrev, 6},
        {"ashtech 2", S::AshtechGga, 2, kPrev, 9},
        {"ashtech 3", S::AshtechGga, 3, kPrev, 0},
        {"ashtech 4", S::AshtechGga, 4, kPrev, 1},
        {"ashtech 5 default", S::AshtechGga, 5, kPrev, 4},
        // DataGrid GGA and $PNCTGGA
        {"datagrid 0", S::DataGridGga, 0, kPrev, 0},
        {"datagrid 1", S::DataGridGga, 1, kPrev, 5},
        {"datagrid 2", S::DataGridGga, 2, kPrev, 9},
        {"datagrid 3", S::DataGridGga, 3, kPrev, 6},
        {"datagrid 4", S::DataGridGga, 4, kPrev, 1},
        {"datagrid 5", S::DataGridGga, 5, kPrev, 2},
        {"datagrid 6", S::DataGridGga, 6, kPrev, 4},
        {"datagrid 8", S::DataGridGga, 8, kPrev, 4},
        {"datagrid 9 default", S::DataGridGga, 9, kPrev, 4},
        // Sokkia GGA
        {"sokkia 0", S::SokkiaGga, 0, kPrev, 0},
        {"sokkia 1", S::SokkiaGga, 1, kPrev, 2},
        {"sokkia 2", S::SokkiaGga, 2, kPrev, 1},
        {"sokkia 3", S::SokkiaGga, 3, kPrev, 1},
        {"sokkia 4", S::SokkiaGga, 4, kPrev, 1},
        {"sokkia 5 default", S::SokkiaGga, 5, kPrev, 4},
        // GGA status on the UTM reader: keep row
        {"utm 0", S::UtmGga, 0, kPrev, 0},
        {"utm 1", S::UtmGga, 1, kPrev, 1},
        {"utm 2", S::UtmGga, 2, kPrev, 0},
        {"utm 3", S::UtmGga, 3, kPrev, 0},
        {"utm 4", S::UtmGga, 4, kPrev, 1},
        {"utm 5", S::UtmGga, 5, kPrev, 2},
        {"utm 6", S::UtmGga, 6, kPrev, 0},
        {"utm 9", S::UtmGga, 9, kPrev, 0},
        {"utm 10 keeps", S::UtmGga, 10, kPrev, kPrev},
        {"utm none keeps", S::UtmGga, std::nullopt, kPrev, kPrev},
        // $PTNL,PJK: keep row
        {"pjk 0 keeps", S::TrimblePjk, 0, kPrev, kPrev},
        {"pjk 1", S::TrimblePjk, 1, kPrev, 6},
        {"pjk 2", S::TrimblePjk, 2, kPrev, 2},
        {"pjk 3", S::TrimblePjk, 3, kPrev, 1},
        {"pjk 4", S::TrimblePjk, 4, kPrev, 9},
        {"pjk 5", S::TrimblePjk, 5, kPrev, 2},
        {"pjk 6", S::TrimblePjk, 6, kPrev, 2},
        {"pjk 7", S::TrimblePjk, 7, kPrev, 1},
        {"pjk 8", S::TrimblePjk, 8, kPrev, 2},
        {"pjk 9", S::TrimblePjk, 9, kPrev, 2},
        {"pjk none keeps", S::TrimblePjk, std::nullopt, kPrev, kPrev},
        // $PASHR, by FixType
        {"pashr 0", S::AshtechPashr, 0, kPrev, 0},
        {"pashr 1", S::AshtechPashr, 1, kPrev, 2},
        {"pashr 2", S::AshtechPashr, 2, kPrev, 1},
        {"pashr 3", S::AshtechPashr, 3, kPrev, 1},
        {"pashr 4 default", S::AshtechPashr, 4, kPrev, 4},
        // GRIL NP
        {"np A", S::GrilNp, 'A', kPrev, 6},
        {"np C", S::GrilNp, 'C', kPrev, 8},
        {"np D", S::GrilNp, 'D', kPrev, 7},
        {"np F", S::GrilNp, 'F', kPrev, 1},
        {"np R", S::GrilNp, 'R', kPrev, 1},
        {"np S", S::GrilNp, 'S', kPrev, 2},
        {"np lower-case f default", S::GrilNp, 'f', kPrev, 4},
        {"np F with error", S::GrilNp, GrilNpIndicator("F", 3), kPrev, 4},
        {"np F without error", S::GrilNp, GrilNpIndicator("F", 0), kPrev, 1},
        // Leica LLK/LLQ: keep row
        {"leica 0", S::LeicaLlkLlq, 0, kPrev, 11},
        {"leica 1", S::LeicaLlkLlq, 1, kPrev, 12},
        {"leica 2", S::LeicaLlkLlq, 2, kPrev, 13},
        {"leica 3", S::LeicaLlkLlq, 3, kPrev, 1},
        {"leica 4", S::LeicaLlkLlq, 4, kPrev, 9},
        {"leica 5", S::LeicaLlkLlq, 5, kPrev, 0},
        {"leica 6 keeps", S::LeicaLlkLlq, 6, kPrev, kPrev},
        // Leica ORP: keep row
        {"orp 0", S::LeicaOrp, 0, kPrev, 0},
        {"orp 1", S::LeicaOrp, 1, kPrev, 7},
        {"orp 2", S::LeicaOrp, 2, kPrev, 7},
        {"orp 3", S::LeicaOrp, 3, kPrev, 6},
        {"orp 4", S::LeicaOrp, 4, kPrev, 0},
        {"orp 253", S::LeicaOrp, 253, kPrev, 9},
        {"orp 254", S::LeicaOrp, 254, kPrev, 1},
        {"orp 255", S::LeicaOrp, 255, kPrev, 6},
        {"orp 5 keeps", S::LeicaOrp, 5, kPrev, kPrev},
        {"orp empty keeps", S::LeicaOrp, std::nullopt, kPrev, kPrev},
        // GSOF position flags
        {"gsof 63/7", S::Gsof, GsofFlagsIndicator(63, 7), kPrev, 1},
        {"gsof 191/3", S::Gsof, GsofFlagsIndicator(191, 3), kPrev, 2},
        {"gsof 191/1", S::Gsof, GsofFlagsIndicator(191, 1), kPrev, 3},
        {"gsof 7/63 default", S::Gsof, GsofFlagsIndicator(7, 63), kPrev, 4},
        {"gsof 191/7 default", S::Gsof, GsofFlagsIndicator(191, 7), kPrev, 4},
        // HDT
        {"hdt heading", S::Hdt, 1, kPrev, 1},
        {"hdt empty", S::Hdt, 0, kPrev, 0},
        // PVT1B: status bit 0, then the class in the high nibble of the navigation mode
        {"pvt1b not valid", S::Pvt1b, Pvt1bIndicator(0x00, 0x70), kPrev, 4},
        {"pvt1b even status not valid", S::Pvt1b, Pvt1bIndicator(0xFE, 0x70), kPrev, 4},
        {"pvt1b class 0", S::Pvt1b, Pvt1bIndicator(0x01, 0x05), kPrev, 5},
        {"pvt1b class 1", S::Pvt1b, Pvt1bIndicator(0x01, 0x12), kPrev, 9},
        {"pvt1b class 2", S::Pvt1b, Pvt1bIndicator(0x01, 0x20), kPrev, 6},
        {"pvt1b class 3", S::Pvt1b, Pvt1bIndicator(0x01, 0x3A), kPrev, 2},
        {"pvt1b class 4", S::Pvt1b, Pvt1bIndicator(0x01, 0x40), kPrev, 6},
        {"pvt1b class 5", S::Pvt1b, Pvt1bIndicator(0x01, 0x54), kPrev, 2},
        {"pvt1b class 6", S::Pvt1b, Pvt1bIndicator(0x01, 0x60), kPrev, 6},
        {"pvt1b class 7", S::Pvt1b, Pvt1bIndicator(0x03, 0x7F), kPrev, 1},
        {"pvt1b class 8", S::Pvt1b, Pvt1bIndicator(0x01, 0x80), kPrev, 6},
        {"pvt1b class 9 keeps", S::Pvt1b, Pvt1bIndicator(0x01, 0x95), kPrev, kPrev},
        {"pvt1b class 15 keeps", S::Pvt1b, Pvt1bIndicator(0x01, 0xF0), kPrev, kPrev},
    };
    return cases;
}

// Each row is passed straight to MapQuality(source, indicator, previous). The label is attached to
// any failure message.
TEST(QualityMapping, EveryRowIncludingDefaultAndKeepCases) {
    for (const MapCase& c : mapCases()) {
        EXPECT_EQ(MapQuality(c.source, c.indicator, c.previous), c.expected) << c.label;
    }
}

// expected is nullopt where the field yields no indicator.
struct IndicatorCase {
    QualitySource source;
    const char* field;
    std::optional<int32_t> expected;
};

// GGA rows and PJK take only the first character as a digit: "12" gives 1, "4.5" gives 4, and an
// empty field, a letter or a leading space gives nullopt. UTM, Leica and ORP parse the whole
// field: "4x" fails, "-1" is accepted, and "99999999999", too large for int32, fails. PASHR
// accepts only "0", "1", "3" and "221", mapping them to 0, 1, 0 and 2. HDT gives 1 for any text
// and 0 for an empty field. Binary sources always give nullopt.
TEST(QualityMapping, IndicatorIsReadAsEachSourceReadsIt) {
    const IndicatorCase cases[] = {
        // GGA rows and PJK: the first character only
        {S::GenericGga, "4", 4},
        {S::GenericGga, "12", 1},
        {S::SokkiaGga, "4.5", 4},
        {S::GenericGga, "", std::nullopt},
        {S::GenericGga, "X", std::nullopt},
        {S::GenericGga, " 4", std::nullopt},
        {S::TrimblePjk, "13", 1},
        // UTM reader, Leica and ORP: the whole field as an integer
        {S::UtmGga, "12", 12},
        {S::UtmGga, "4", 4},
        {S::UtmGga, "4x", std::nullopt},
        {S::UtmGga, "", std::nullopt},
        {S::LeicaLlkLlq, "3", 3},
        {S::LeicaOrp, "253", 253},
        {S::LeicaOrp, "-1", -1},
        {S::LeicaOrp, "99999999999", std::nullopt},
        // GRIL NP letter
        {S::GrilNp, "F", 'F'},
        {S::GrilNp, "", std::nullopt},
        // PASHR codes give FixType; other codes give none
        {S::AshtechPashr, "0", 0},
        {S::AshtechPashr, "1", 1},
        {S::AshtechPashr, "3", 0},
        {S::AshtechPashr, "221", 2},
        {S::AshtechPashr, "2", std::nullopt},
        {S::AshtechPashr, "22", std::nullopt},
        {S::AshtechPashr, "", std::nullopt},
        // HDT
        {S::Hdt, "90.0", 1},
        {S::Hdt, "", 0},
        // binary sources have no text indicator
        {S::Gsof, "63", std::nullopt},
        {S::Pvt1b, "7", std::nullopt},
    };
    for (const IndicatorCase& c : cases) {
        // The source is printed as its integer value in failure messages.
        EXPECT_EQ(ReadFixIndicator(c.source, c.field), c.expected)
            << "source " << static_cast<int>(c.source) << " field '" << c.field << "'";
    }
}

// Two-digit indicators: the GGA and PJK rows see their first digit, the UTM and ORP rows the number.
TEST(QualityMapping, TwoDigitIndicatorsFromFieldToQuality) {
    // Chains ReadFixIndicator into MapQuality. GenericGga "13" reads as 1, which gives 5. UtmGga
    // "10" reads as 10, outside its list, so previous 2 is kept. LeicaOrp "25" is not listed and
    // keeps 3, while "254" gives 1.
    struct Case {
        QualitySource source;
        const char* field;
        int32_t previous;
        int32_t expected;
    };
    const Case cases[] = {
        {S::GenericGga, "10", 0, 5}, {S::GenericGga, "13", 0, 5}, {S::DataGridGga, "11", 0, 5},
        {S::SirfGga, "12", 0, 1},    {S::AshtechGga, "10", 0, 6}, {S::SokkiaGga, "13", 0, 2},
        {S::TrimblePjk, "10", 0, 6}, {S::TrimblePjk, "13", 0, 6},
        {S::UtmGga, "10", 2, 2},     {S::UtmGga, "13", 5, 5},     {S::UtmGga, "1", 5, 1},
        {S::LeicaOrp, "254", 0, 1},  {S::LeicaOrp, "25", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapQuality(c.source, ReadFixIndicator(c.source, c.field), c.previous), c.expected)
            << "source " << static_cast<int>(c.source) << " field '" << c.field << "'";
    }
}

// With input quality 1, GrilNp, LeicaLlkLlq and LeicaOrp return 10 when a coordinate equals 0.0.
// -0.0 compares equal to 0.0, so it also triggers the rule, while 1e-300 does not. GenericGga,
// TrimblePjk and Pvt1b keep 1 even with zero coordinates.
TEST(QualityMapping, CoordinateExactlyZeroGivesTenForLocalGridSources) {
    struct Case {
        QualitySource source;
        double x, y, z;
        int32_t expected;
    };
    const Case cases[] = {
        {S::GrilNp, 0.0, 5.0, 5.0, 10},        {S::GrilNp, 5.0, 0.0, 5.0, 10},
        {S::LeicaLlkLlq, 5.0, 5.0, 0.0, 10},   {S::LeicaOrp, -0.0, 5.0, 5.0, 10},
        {S::LeicaOrp, 1e-300, 5.0, 5.0, 1},    {S::GrilNp, 5.0, 5.0, 5.0, 1},
        {S::GenericGga, 0.0, 0.0, 0.0, 1},     {S::TrimblePjk, 0.0, 5.0, 5.0, 1},
        {S::Pvt1b, 0.0, 0.0, 0.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyZeroCoordinateRule(c.source, 1, c.x, c.y, c.z), c.expected)
            << "source " << static_cast<int>(c.source) << " " << c.x << "," << c.y << "," << c.z;
    }
}

// ---- Status words ---------------------------------------------------------------------------

TEST(QualityStatus, WordPerCode) {
    // These gpsType values carry the captions "Generic GGA (+HDT)" and "Sirf Star III" in the
    // caption test. Quality 1 reads "Fix OK" for type 2 but "2D/3D SPS" for type 13. Codes 4, 10,
    // 15, 19, 25 and -1 give an empty word, and 6 and 7 share "Autonom".
    constexpr int32_t kGeneric = 2, kSirf = 13;
    struct Case {
        int32_t quality;
        int32_t gpsType;
        const char* expected;
    };
    const Case cases[] = {
        {0, kGeneric, "NO GPS"},    {1, kGeneric, "Fix OK"},        {1, kSirf, "2D/3D SPS"},
        {2, kSirf, "Float"},        {3, kGeneric, "dgps"},          {4, kGeneric, ""},
        {5, kGeneric, "SPS"},       {6, kGeneric, "Autonom"},       {7, kGeneric, "Autonom"},
        {8, kGeneric, "RTK Code"},  {9, kGeneric, "DGPS"},          {10, kGeneric, ""},
        {11, kGeneric, "Not valid"}, {12, kGeneric, "GPS Nav Fix"}, {13, kGeneric, "DGPS Fix"},
        {14, kGeneric, "Fix Ok = GPSOk"}, {15, kGeneric, ""},       {19, kGeneric, ""},
        {20, kGeneric, "Standby"},  {21, kGeneric, "Waiting"},      {22, kGeneric, "Rotating"},
        {23, kGeneric, "Auto collimation"}, {24, kGeneric, "Searching"}, {25, kGeneric, ""},
        {-1, kGeneric, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QualityStatusText(c.quality, c.gpsType), c.expected) << c.quality << " type " << c.gpsType;
    }
}

// ---- Receiver type -> reader ----------------------------------------------------------------

TEST(ReceiverType, SelectsReader) {
    using R = ReceiverReader;
    // Type 1 gives TrimbleText only with style 2, and Gsof for styles 0 and 1. Type 7 gives
    // SokkiaGga for style 1 and SokkiaUtm for style 2. With libSatio set, type 12 switches to
    // NavComDevicePnctgga, and type 14 needs libSatio, giving None without it. Types 4, 8, 10, 11
    // and 15, and values outside the list, give None.
    struct Case {
        int32_t gpsType;
        int32_t style;
        bool libSatio;
        ReceiverReader expected;
    };
    const Case cases[] = {
        {1, 1, false, R::Gsof},          {1, 2, false, R::TrimbleText},  {1, 0, false, R::Gsof},
        {2, 1, false, R::Generic},       {2, 2, false, R::Generic},      {3, 2, false, R::Leica},
        {5, 1, false, R::AshtechGga},    {6, 1, false, R::AshtechPashr},
        {7, 1, false, R::SokkiaGga},     {7, 2, false, R::SokkiaUtm},    {9, 2, false, R::DataGrid},
        {12, 1, false, R::NavCom},       {12, 1, true, R::NavComDevicePnctgga},
        {13, 1, false, R::Sirf},         {14, 1, true, R::NavComDevicePvt1b}, {14, 1, false, R::None},
        {0, 1, false, R::None},          {4, 1, false, R::None},         {8, 1, false, R::None},
        {10, 1, false, R::None},         {11, 2, false, R::None},        {15, 1, false, R::None},
        {-1, 1, false, R::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReaderForGpsType(c.gpsType, c.style, c.libSatio), c.expected)
            << "type " << c.gpsType << " style " << c.style << " libSatio " << c.libSatio;
    }
}

// Type 1's caption ends in a space that the check expects. Type 4 has a caption even though
// ReaderForGpsType gives it None, while types 8 and 0 give an empty caption.
TEST(ReceiverType, CaptionsOfTheSettingsDialog) {
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Trimble "},        {2, "Generic GGA (+HDT)"}, {3, "Leica"},         {4, "Joystick / Keyboard"},
        {5, "Ashtech GGA"},     {6, "Ashtech PASHR"},      {7, "Novatel / Sokkia"}, {9, "DataGrid GGA"},
        {12, "NavCom PNCTGGA"}, {13, "Sirf Star III"},     {14, "NavCom binary"}, {8, ""},
        {0, ""},
    };
    for (const auto& [type, caption] : cases) EXPECT_EQ(GpsTypeCaption(type), caption) << type;
}

}  // namespace
