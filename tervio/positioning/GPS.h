// The receiver records: everything the main program knows about its GNSS receivers lives in one
// `aGPS` record per receiver, held in the global `GpsData`. The device binding and the serial
// readers write them; the guidance step, the housekeeping step, the status window, the point log
// and the calibration window read them.
//
// Also here: the quality codes with their status-line words, the mapping of each receiver
// family's own fix indicator into a quality code, and which reader each receiver type selects.
//
// Threads: everything is written and read on the GUI thread except `PortState`, `Baseline`,
// `BaseSVs` and `RtkSearchState` (written by the device library's reader thread) and
// `LastPositionTick` (renewed once by the configuration-tool launcher when the tool closes).
// Those five are single values read and written whole (relaxed atomics); nobody relies on them
// being consistent with each other or with the position.
#pragma once
#include "Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A value shared between threads where only the value itself matters (no ordering with other
// data): reads and writes are whole, relaxed, and look like plain assignments at the call site.
template <class T>
class RelaxedAtomic {
public:
    constexpr RelaxedAtomic(T value = T{}) noexcept : value_(value) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    RelaxedAtomic& operator=(T value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    T load() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<T>::is_always_lock_free, "a receiver field must be stored whole without a lock");
    std::atomic<T> value_;
};

inline constexpr double kNoHeading = 9999.0;            // `Heading` when there is no heading
inline constexpr size_t kGsofBufferBytes = 4096;        // one Trimble GSOF packet being assembled
inline constexpr size_t kCurrentLineMaxChars = 1000;    // serial readers cut longer lines

// Device-library port states as stored in `PortState`; below Connected counts as not connected.
enum PortStateCode : int32_t {
    psClosed = 0,
    psError = 1,
    psTimeout = 2,
    psFatalError = 3,
    psConnected = 4,
    psActive = 5,
};

// The state of one GNSS receiver. Fields keep the order and names the rest of the program uses.
// Units: X/Y/Z and their copies in metres of the project's local grid (X north, Y east),
// latitude/longitude in degrees (south and west negative), headings in gon, ticks in
// milliseconds of the program's monotonic clock.
struct aGPS {
    uint8_t NewPosition = 0;     // 1: a new position worth using; cleared by its consumer
    double X = 0.0, Y = 0.0, Z = 0.0;
    double LastX = 0.0, LastY = 0.0, LastZ = 0.0;     // copy taken at the end of every accepted position
    double FixedX = 0.0, FixedY = 0.0, FixedZ = 0.0;  // copy of Last* taken when the new Quality is 1
    int32_t Quality = 0;         // quality code, see kQuality* below
    double Dop = 0.0;            // shown as "PDop"
    double Fom = 0.0;            // figure of merit, m
    double HDop = 0.0, VDop = 0.0, TDop = 0.0;
    int32_t GsofFlags1 = 0, GsofFlags2 = 0;           // position flags of the last GSOF position-time record
    int32_t GpsSVs = 0;          // satellites in use (GPS, or all constellations where only a total is given)
    int32_t GlonassSVs = 0;
    int32_t FixType = 0;         // the receiver's own fix indicator as read (GGA/PJK digit, PASHR code, PVT1B mode byte)
    double Latitude = 0.0, Longitude = 0.0;
    double Height = 0.0;         // m, as the receiver reports it
    double GeoidSep = 0.0;       // m, 0 when the source has none
    double CorrectionAge = 0.0;  // s
    int32_t StarFireCode = 0;
    int32_t NavMode = 0;         // $PNCTGGA mode number, or the PVT1B status byte (bit 0 = solution valid)
    std::array<uint8_t, kGsofBufferBytes> GsofBuffer{};
    std::string CurrentLine;     // line being assembled by a serial reader
    std::string LastSentence;
    std::string PrevSentence;
    std::string PositionText;    // "WGS84 lat,lon,height"
    int32_t GsofPos = 0;         // bytes stored in GsofBuffer
    uint8_t TransformPending = 0;  // 1 while fresh geographic coordinates still await the transformation
    RelaxedAtomic<platform::Millis> LastPositionTick{0};  // no-data watchdog
    double Heading = 0.0;        // gon; kNoHeading when there is none
    double DualAntennaFix = 0.0; // gon, added to the dual-antenna heading
    platform::Millis LastFixedTick = 0;  // last sentence with Quality 1 (or last heading sentence)
    int32_t BaseID = 0;
    RelaxedAtomic<double> Baseline{0.0};      // km
    RelaxedAtomic<int32_t> BaseSVs{0};
    RelaxedAtomic<int32_t> RtkSearchState{0}; // 0..8
    uint8_t ForwardAtOnce = 0;   // 1: hand X/Y/Z to the guidance fan-out as soon as a position is stored
    RelaxedAtomic<int32_t> PortState{psClosed};
    platform::Millis RecoveryTick = 0;
    double PrevX = 0.0, PrevY = 0.0, PrevZ = 0.0;  // position of the previous guidance hand-over (ground speed)
    platform::Millis PrevTick = 0;                  // 0: no position handed over since the record was cleared

    aGPS() = default;
    aGPS(const aGPS&) = delete;             // records are shared by reference, never copied by accident
    aGPS& operator=(const aGPS&) = delete;
};

inline constexpr size_t kReceiverRecordCount = 3;
inline constexpr size_t kPositionRecord = 0;    // GNSS1: every position reader writes here
inline constexpr size_t kDirectionRecord = 1;   // GNSS2: heading; full positions too with DualRTK
// Record 2 exists but no reader writes it and nothing reads it.

// The program's receiver records. Records 0 and 1 hold their initial values from program load
// (InitReceiverRecords runs during static initialisation); record 2 is all zero.
extern std::array<aGPS, kReceiverRecordCount> GpsData;

// Puts every field of one record back to zero/empty, then the initial values: Heading kNoHeading.
void ClearReceiverRecord(aGPS& record);
// Clears records 0 and 1 (record 2 is left alone). Safe to call again.
void InitReceiverRecords();
// Releases the texts of all three records at shut-down.
void FinalizeReceiverRecords();

// ---- Quality codes ------------------------------------------------------------------------------

inline constexpr int32_t kQualityNoFix = 0;
inline constexpr int32_t kQualityRtkFixed = 1;        // for GpsType 13 a 2D/3D fix
inline constexpr int32_t kQualityRtkFloat = 2;
inline constexpr int32_t kQualityPrecise = 3;         // GGA indicator 3, or GSOF differential-only flags
inline constexpr int32_t kQualityUnknown = 4;         // not positioned or not understood: the usual default
inline constexpr int32_t kQualityStandalone = 5;
inline constexpr int32_t kQualityAutonomous = 6;      // autonomous or another solution class
inline constexpr int32_t kQualityAutonomousOther = 7; // GRIL 'D', Leica ORP 1 and 2
inline constexpr int32_t kQualityCodeRtk = 8;
inline constexpr int32_t kQualityDgps = 9;
inline constexpr int32_t kQualityZeroCoordinate = 10; // a local-grid position with a coordinate exactly 0
inline constexpr int32_t kQualityLeicaNotValid = 11;
inline constexpr int32_t kQualityLeicaNavFix = 12;
inline constexpr int32_t kQualityLeicaDgpsFix = 13;
// 14 and 20..24 arrive unchanged from the machine link's simulated position.

// The status-line word of a quality code. Empty where the status line shows something else:
// code 4 (receiver details are shown instead), 10, and codes without a meaning.
std::string_view QualityStatusText(int32_t quality, int32_t gpsType);

// ---- Mapping of receiver fix indicators into Quality -------------------------------------------

// Every source of a fix indicator, one mapping row each.
enum class QualitySource {
    GenericGga,   // $GPGGA, generic reader
    SirfGga,      // $GPGGA, Sirf reader
    AshtechGga,   // $GPGGA, Ashtech reader
    DataGridGga,  // $GPGGA DataGrid reader, and $PNCTGGA (serial or device library)
    SokkiaGga,    // $GPGGA, Novatel/Sokkia reader
    UtmGga,       // $GPGGA status on the Novatel/Sokkia UTM reader
    TrimblePjk,   // $PTNL,PJK
    AshtechPashr, // $PASHR: the code field gives FixType, FixType gives Quality
    GrilNp,       // GRIL "NP" solution letter
    LeicaLlkLlq,  // $G?LLK / $G?LLQ
    LeicaOrp,     // $PLEIR,ORP
    Gsof,         // Trimble GSOF position flags
    Hdt,          // heading sentence: a heading or none (direction record)
    Pvt1b,        // NavCom binary navigation mode
};

// Marks an indicator that the receiver itself flags as not valid (GRIL NP error field,
// PVT1B status bit 0 clear); those rows map it to 4.
inline constexpr int32_t kIndicatorNotValid = -1;

// Reads the indicator from its sentence field the way the source's parser does:
// - GGA rows except the UTM reader's, and PJK: the first character as a digit, so "12" reads as 1;
// - UTM reader, Leica LLK/LLQ and ORP: the whole field as an integer;
// - GRIL NP: the solution letter (its character code);
// - PASHR: the code "0", "1", "3" or "221" as the FixType it sets (0, 1, 0, 2);
// - HDT: 1 for a heading, 0 for an empty field.
// nullopt when the field holds no indicator (empty, not a digit, an unknown PASHR code); the row's
// default then applies. GSOF and PVT1B carry binary indicators: use the helpers below.
std::optional<int32_t> ReadFixIndicator(QualitySource source, std::string_view field);
// GRIL NP: a non-zero error field makes the position not valid whatever the letter says.
std::optional<int32_t> GrilNpIndicator(std::string_view solutionLetter, int32_t errorValue);
// GSOF: the pair of position-flag bytes.
int32_t GsofFlagsIndicator(uint8_t flags1, uint8_t flags2);
// PVT1B: the solution class (high nibble of the navigation mode), or not valid when status bit 0 is clear.
int32_t Pvt1bIndicator(uint8_t status, uint8_t navigationMode);

// The new Quality for an indicator. Rows start either from 4 or from `previousQuality` ("keep"
// rows: UTM, PJK, Leica LLK/LLQ, ORP, and the PVT1B classes 9..15); an indicator missing from
// the row leaves that start value.
int32_t MapQuality(QualitySource source, std::optional<int32_t> indicator, int32_t previousQuality);

// Local-grid sources (GRIL NP, Leica LLK/LLQ, ORP) mark a position with any coordinate exactly 0
// as code 10 after the mapping; other sources return `quality` unchanged.
int32_t ApplyZeroCoordinateRule(QualitySource source, int32_t quality, double x, double y, double z);

// ---- Receiver type -> reader ------------------------------------------------------------------

// The reader a receiver type selects. Serial readers assemble port bytes; the two device
// readers take NavCom messages from the device library instead.
enum class ReceiverReader {
    None,               // no reader: bytes on the receiver port are not parsed
    TrimbleText,        // $PTNL,PJK (local grid)
    Gsof,               // binary GSOF
    Generic,            // $GPGGA, $GLGGA, GRIL MP/NP, HDT
    Leica,              // $PLEIR,ORP, $G?LLK, $G?LLQ
    AshtechGga,
    AshtechPashr,
    SokkiaUtm,          // #BESTUTMA (local grid)
    SokkiaGga,
    DataGrid,
    NavCom,             // $PNCTGGA on a serial port
    Sirf,
    NavComDevicePnctgga,  // $PNCTGGA through the device library
    NavComDevicePvt1b,    // PVT1B/RTKSTATUS1B through the device library
};

// gpsType: [Common] GpsType; javadStyle: [Common] GpsJavadStyle (2 = local-grid sentences);
// useLibSatio: [libSatio] Enabled after start-up forced it off for other types than 12 and 14.
// Type 14 has no serial reader, so without the device library it reads nothing.
ReceiverReader ReaderForGpsType(int32_t gpsType, int32_t javadStyle, bool useLibSatio);

// The receiver type's caption in the settings dialog; empty for types the dialog does not list.
std::string_view GpsTypeCaption(int32_t gpsType);
