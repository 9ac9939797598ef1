/*
 * Holds the global receiver records and the tables that turn each receiver family's fix indicator
 * into the program's quality code. A reader gets the indicator from ReadFixIndicator, or from the
 * GRIL, GSOF and PVT1B helpers where one text field does not suffice. It passes it with the
 * previous Quality to MapQuality, and local-grid sources then go through ApplyZeroCoordinateRule.
 * QualityStatusText turns the resulting code into the status-line word. The mapping rows are
 * indexed by QualitySource, and a static_assert ties their order to the enum.
 */
#include "GPS.h"

#include "MachineKinds.h"
#include "Numbers.h"

#include <span>

std::array<aGPS, kReceiverRecordCount> GpsData;

// Each field is assigned by hand because aGPS has a deleted copy assignment and no implicit move,
// so `r = aGPS{}` does not compile; the relaxed-atomic fields go through their own assignment
// operator.
void ClearReceiverRecord(aGPS& r) {
    r.NewPosition = 0;
    r.X = r.Y = r.Z = 0.0;
    r.LastX = r.LastY = r.LastZ = 0.0;
    r.FixedX = r.FixedY = r.FixedZ = 0.0;
    r.Quality = kQualityNoFix;
    r.Dop = r.Fom = 0.0;
    r.HDop = r.VDop = r.TDop = 0.0;
    r.GsofFlags1 = r.GsofFlags2 = 0;
    r.GpsSVs = r.GlonassSVs = 0;
    r.FixType = 0;
    r.Latitude = r.Longitude = r.Height = r.GeoidSep = 0.0;
    r.CorrectionAge = 0.0;
    r.StarFireCode = r.NavMode = 0;
    r.GsofBuffer.fill(0);
    r.CurrentLine.clear();
    r.LastSentence.clear();
    r.PrevSentence.clear();
    r.PositionText.clear();
    r.GsofPos = 0;
    r.TransformPending = 0;
    r.LastPositionTick = 0;
    // Not zero: kNoHeading marks "no heading" because 0 gon is a real direction.
    r.Heading = kNoHeading;
    r.DualAntennaFix = 0.0;
    r.LastFixedTick = 0;
    r.BaseID = 0;
    r.Baseline = 0.0;
    r.BaseSVs = 0;
    r.RtkSearchState = 0;
    r.ForwardAtOnce = 0;
    r.PortState = psClosed;
    r.RecoveryTick = 0;
    r.PrevX = r.PrevY = r.PrevZ = 0.0;
    r.PrevTick = 0;
}

void InitReceiverRecords() {
    ClearReceiverRecord(GpsData[kPositionRecord]);
    ClearReceiverRecord(GpsData[kDirectionRecord]);
}

void FinalizeReceiverRecords() {
    for (aGPS& r : GpsData) {
        // Swapping with a temporary hands back each string's buffer, which clear() would keep
        // allocated.
        std::string().swap(r.CurrentLine);
        std::string().swap(r.LastSentence);
        std::string().swap(r.PrevSentence);
        std::string().swap(r.PositionText);
    }
}

namespace {

// The records are ready before main() runs, like every other static state the
// receivers' callbacks may touch.
struct RecordsAtLoad {
    // GpsData is defined earlier in this file, so within this file's static initialisation it
    // exists before this constructor runs.
    RecordsAtLoad() { InitReceiverRecords(); }
} recordsAtLoad;

// ---- Status words ----

struct StatusWord {
    int32_t quality;
    std::string_view text;
};

// Searched in order by QualityStatusText; codes absent here give an empty word.
constexpr StatusWord kStatusWords[] = {
    {0, "NO GPS"},        {1, "Fix OK"},         {2, "Float"},
    {3, "dgps"},          {5, "SPS"},            {6, "Autonom"},
    {7, "Autonom"},       {8, "RTK Code"},       {9, "DGPS"},
    {11, "Not valid"},    {12, "GPS Nav Fix"},   {13, "DGPS Fix"},
    {14, "Fix Ok = GPSOk"}, {20, "Standby"},     {21, "Waiting"},
    {22, "Rotating"},     {23, "Auto collimation"}, {24, "Searching"},
};

// ---- Quality mapping rows ----

struct MapEntry {
    int32_t indicator;
    int32_t quality;
};

enum class RowStart { Unknown, Keep };

enum class IndicatorForm {
    FirstDigit,       // only the field's first character counts
    WholeInteger,     // the field as an integer
    Letter,           // the first character's code
    PashrCode,        // one of a few code strings
    HeadingPresence,  // heading present or empty
    Binary,           // built by a helper from message bytes
};

struct QualityRow {
    QualitySource source;
    IndicatorForm form;
    RowStart start;
    std::span<const MapEntry> entries;
    bool zeroCoordinateGives10;
};

// Packs the two flag bytes as flags1*256+flags2 so a pair compares as one integer, e.g. gsof(63,
// 7) = 16135.
constexpr int32_t gsof(uint8_t flags1, uint8_t flags2) { return (int32_t{flags1} << 8) | flags2; }

// Each pair is indicator to quality code, and MapQuality takes the first pair whose indicator
// matches, e.g. GGA digit 4 gives 1 and 5 gives 2 in the generic table.
constexpr MapEntry kGenericGga[] = {{0, 0}, {1, 5}, {2, 9}, {3, 3}, {4, 1}, {5, 2}};
constexpr MapEntry kSirfGga[] = {{1, 1}, {2, 1}, {4, 0}, {5, 0}};
constexpr MapEntry kAshtechGga[] = {{0, 0}, {1, 6}, {2, 9}, {3, 0}, {4, 1}};
constexpr MapEntry kDataGridGga[] = {{0, 0}, {1, 5}, {2, 9}, {3, 6}, {4, 1}, {5, 2}, {6, 4}, {7, 4}, {8, 4}};
constexpr MapEntry kSokkiaGga[] = {{0, 0}, {1, 2}, {2, 1}, {3, 1}, {4, 1}};
constexpr MapEntry kUtmGga[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 0}, {7, 0}, {8, 0}, {9, 0}};
constexpr MapEntry kTrimblePjk[] = {{1, 6}, {2, 2}, {3, 1}, {4, 9}, {5, 2}, {6, 2}, {7, 1}, {8, 2}, {9, 2}};
constexpr MapEntry kAshtechPashr[] = {{0, 0}, {1, 2}, {2, 1}, {3, 1}};  // by FixType
// Keys are character codes ('F' is 70); the not-valid marker -1 cannot clash with a letter because
// ReadFixIndicator returns the byte unsigned.
constexpr MapEntry kGrilNp[] = {{'A', 6}, {'C', 8}, {'D', 7}, {'F', 1}, {'R', 1}, {'S', 2}, {kIndicatorNotValid, 4}};
constexpr MapEntry kLeicaLlkLlq[] = {{0, 11}, {1, 12}, {2, 13}, {3, 1}, {4, 9}, {5, 0}};
constexpr MapEntry kLeicaOrp[] = {{0, 0}, {1, 7}, {2, 7}, {3, 6}, {4, 0}, {253, 9}, {254, 1}, {255, 6}};
constexpr MapEntry kGsof[] = {{gsof(63, 7), 1}, {gsof(191, 3), 2}, {gsof(191, 1), 3}};
constexpr MapEntry kHdt[] = {{1, 1}, {0, 0}};
// Classes 9..15 are absent, so this Keep row leaves the previous Quality for them.
constexpr MapEntry kPvt1b[] = {{kIndicatorNotValid, 4}, {0, 5}, {1, 9}, {2, 6}, {3, 2}, {4, 6},
                               {5, 2}, {6, 6}, {7, 1}, {8, 6}};  // classes 9..15 keep

// Only the GRIL NP, Leica LLK/LLQ and ORP rows set zeroCoordinateGives10.
constexpr QualityRow kQualityRows[] = {
    {QualitySource::GenericGga, IndicatorForm::FirstDigit, RowStart::Unknown, kGenericGga, false},
    {QualitySource::SirfGga, IndicatorForm::FirstDigit, RowStart::Unknown, kSirfGga, false},
    {QualitySource::AshtechGga, IndicatorForm::FirstDigit, RowStart::Unknown, kAshtechGga, false},
    {QualitySource::DataGridGga, IndicatorForm::FirstDigit, RowStart::Unknown, kDataGridGga, false},
    {QualitySource::SokkiaGga, IndicatorForm::FirstDigit, RowStart::Unknown, kSokkiaGga, false},
    {QualitySource::UtmGga, IndicatorForm::WholeInteger, RowStart::Keep, kUtmGga, false},
    {QualitySource::TrimblePjk, IndicatorForm::FirstDigit, RowStart::Keep, kTrimblePjk, false},
    {QualitySource::AshtechPashr, IndicatorForm::PashrCode, RowStart::Unknown, kAshtechPashr, false},
    {QualitySource::GrilNp, IndicatorForm::Letter, RowStart::Unknown, kGrilNp, true},
    {QualitySource::LeicaLlkLlq, IndicatorForm::WholeInteger, RowStart::Keep, kLeicaLlkLlq, true},
    {QualitySource::LeicaOrp, IndicatorForm::WholeInteger, RowStart::Keep, kLeicaOrp, true},
    {QualitySource::Gsof, IndicatorForm::Binary, RowStart::Unknown, kGsof, false},
    {QualitySource::Hdt, IndicatorForm::HeadingPresence, RowStart::Keep, kHdt, false},
    {QualitySource::Pvt1b, IndicatorForm::Binary, RowStart::Keep, kPvt1b, false},
};

// rowOf indexes this array by enum value, so a misplaced row would map one source with another's
// table; checking it at compile time stops that.
constexpr bool rowsFollowEnumOrder() {
    for (size_t i = 0; i < std::size(kQualityRows); ++i)
        if (kQualityRows[i].source != static_cast<QualitySource>(i)) return false;
    return true;
}
static_assert(rowsFollowEnumOrder(), "one mapping row per QualitySource, in enum order");

// No range check: `source` must be one of the enumerators.
const QualityRow& rowOf(QualitySource source) { return kQualityRows[static_cast<size_t>(source)]; }

// $PASHR code field -> FixType; other codes leave FixType as it was.
struct PashrCode {
    std::string_view code;
    int32_t fixType;
};
// Exact comparison, so "01" or "1 " matches nothing and gives nullopt.
constexpr PashrCode kPashrCodes[] = {{"0", 0}, {"1", 1}, {"3", 0}, {"221", 2}};

}  // namespace

std::string_view QualityStatusText(int32_t quality, int32_t gpsType) {
    // A SiRF receiver's code 1 shows as a 2D/3D fix rather than "Fix OK".
    if (quality == kQualityRtkFixed && gpsType == ReceiverType::SirfStar) return "2D/3D SPS";
    for (const StatusWord& w : kStatusWords)
        if (w.quality == quality) return w.text;
    return {};
}

std::optional<int32_t> ReadFixIndicator(QualitySource source, std::string_view field) {
    switch (rowOf(source).form) {
    case IndicatorForm::FirstDigit:
        // Only the first character counts: "4" and "45" both give 4.
        if (field.empty() || field[0] < '0' || field[0] > '9') return std::nullopt;
        return field[0] - '0';
    case IndicatorForm::WholeInteger:
        return platform::ParseWhole(field, platform::kFieldWhole);
    case IndicatorForm::Letter:
        if (field.empty()) return std::nullopt;
        // Cast through unsigned char so bytes above 127 give 128..255 and never the negative
        // not-valid marker.
        return static_cast<unsigned char>(field[0]);
    case IndicatorForm::PashrCode:
        for (const PashrCode& c : kPashrCodes)
            if (c.code == field) return c.fixType;
        return std::nullopt;
    case IndicatorForm::HeadingPresence:
        // Only presence counts; the heading value itself is not read.
        return field.empty() ? 0 : 1;
    case IndicatorForm::Binary:
        // Binary sources have no text field; the nullopt below makes MapQuality return the row's
        // start value.
        break;
    }
    return std::nullopt;
}

std::optional<int32_t> GrilNpIndicator(std::string_view solutionLetter, int32_t errorValue) {
    // A non-zero error field wins before the letter is even read.
    if (errorValue != 0) return kIndicatorNotValid;
    return ReadFixIndicator(QualitySource::GrilNp, solutionLetter);
}

int32_t GsofFlagsIndicator(uint8_t flags1, uint8_t flags2) { return gsof(flags1, flags2); }

int32_t Pvt1bIndicator(uint8_t status, uint8_t navigationMode) {
    // E.g. status 0x01 with mode 0x71 gives class 7, which the PVT1B table maps to 1; status 0x00
    // gives not valid, mapped to 4.
    if ((status & 0x01) == 0) return kIndicatorNotValid;
    return navigationMode >> 4;
}

// E.g. TrimblePjk with indicator 0, absent from its table, returns previousQuality, while
// GenericGga with nullopt returns 4.
int32_t MapQuality(QualitySource source, std::optional<int32_t> indicator, int32_t previousQuality) {
    const QualityRow& row = rowOf(source);
    const int32_t start = row.start == RowStart::Keep ? previousQuality : kQualityUnknown;
    if (!indicator) return start;
    for (const MapEntry& e : row.entries)
        if (e.indicator == *indicator) return e.quality;
    return start;
}

int32_t ApplyZeroCoordinateRule(QualitySource source, int32_t quality, double x, double y, double z) {
    // One coordinate exactly zero is enough, and it overrides whatever MapQuality produced.
    if (rowOf(source).zeroCoordinateGives10 && (x == 0.0 || y == 0.0 || z == 0.0)) return kQualityZeroCoordinate;
    return quality;
}

ReceiverReader ReaderForGpsType(int32_t gpsType, int32_t javadStyle, bool useLibSatio) {
    // Style 2 moves Trimble and Novatel/Sokkia to their local-grid text readers; any other value
    // keeps GSOF and GGA.
    constexpr int32_t kLocalGridStyle = 2;
    const bool localGrid = javadStyle == kLocalGridStyle;
    switch (gpsType) {
    case ReceiverType::Trimble: return localGrid ? ReceiverReader::TrimbleText : ReceiverReader::Gsof;
    case ReceiverType::GenericGga: return ReceiverReader::Generic;
    case ReceiverType::Leica: return ReceiverReader::Leica;
    case ReceiverType::AshtechGga: return ReceiverReader::AshtechGga;
    case ReceiverType::AshtechPashr: return ReceiverReader::AshtechPashr;
    case ReceiverType::NovatelSokkia: return localGrid ? ReceiverReader::SokkiaUtm : ReceiverReader::SokkiaGga;
    case ReceiverType::DataGridGga: return ReceiverReader::DataGrid;
    // With the device library on, NavCom text is read through it instead of the serial port.
    case ReceiverType::NavComText: return useLibSatio ? ReceiverReader::NavComDevicePnctgga : ReceiverReader::NavCom;
    case ReceiverType::SirfStar: return ReceiverReader::Sirf;
    case ReceiverType::NavComBinary: return useLibSatio ? ReceiverReader::NavComDevicePvt1b : ReceiverReader::None;
    default: return ReceiverReader::None;  // the joystick simulation; 0, 8, 10, 11 have no receiver
    }
}

std::string_view GpsTypeCaption(int32_t gpsType) {
    switch (gpsType) {
    // The trailing space is part of the caption as returned.
    case ReceiverType::Trimble: return "Trimble ";
    case ReceiverType::GenericGga: return "Generic GGA (+HDT)";
    case ReceiverType::Leica: return "Leica";
    case ReceiverType::Joystick: return "Joystick / Keyboard";
    case ReceiverType::AshtechGga: return "Ashtech GGA";
    case ReceiverType::AshtechPashr: return "Ashtech PASHR";
    case ReceiverType::NovatelSokkia: return "Novatel / Sokkia";
    case ReceiverType::DataGridGga: return "DataGrid GGA";
    case ReceiverType::NavComText: return "NavCom PNCTGGA";
    case ReceiverType::SirfStar: return "Sirf Star III";
    case ReceiverType::NavComBinary: return "NavCom binary";
    default: return {};
    }
}
