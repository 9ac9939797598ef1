// Receiver input on serial ports: the bytes of a receiver port become sentences or packets, and
// each sentence becomes fields of a receiver record (GPS.h).
//
// The problem: a trigger event reports some bytes on a port; they may end a sentence, hold several,
// or stop in the middle of one. Each receiver family has a reader that assembles its units (text
// lines, a Sirf sentence that ends two characters after '*', a Trimble GSOF packet) and a parser per
// sentence kind. Finding a unit and trusting it are separate steps: a line is complete at a control
// character, and only then is its NMEA checksum checked; a GSOF packet is complete at its length
// and only then is its checksum checked and each record's length bounded by the packet.
//
// Error policy: a sentence whose "*hh" does not match its contents is dropped and counted (a
// corrupted line must never become an RTK-fixed position); a sentence without a checksum is taken
// as before. A sentence of a kind the readers take must also have that kind's form, its fields
// there and its numbers whole (SentenceForm.h): a sentence cut short and run into the next one can
// carry a matching checksum. A line without its form is dropped and counted as a bad checksum is.
// A field that does not convert reads as 0, except where a parser reads a field strictly: then the
// rest of that section of the sentence is skipped and what was read stays.
// The next good sentence is a fraction of a second away, so nothing is repaired or guessed.
//
// One file per receiver family (Rx*.cpp), each ending in a TReceiverFamily descriptor; the list
// in RxFamilies.cpp maps the reader that GpsType selects to its family. RxSkeleton.cpp shows the
// author of the next family every place to touch.
//
// Everything here runs on the GUI thread (the ports' trigger events), except the checksum and
// field helpers, which are pure.
#pragma once
#include "Clock.h"
#include "GPS.h"
#include "PositionFix.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- What the readers need from the rest of the program --------------------------------------

// Outcome of handing a WGS84 position to the project's transformation.
enum class TransformResult {
    Done,          // out holds the local X (north), Y (east), Z, offsets and axis order applied
    Invalid,       // the transformation cannot give a position here: the record is marked invalid
    NotAvailable,  // no transformation is set up: local X/Y/Z stay, TransformPending stays 1
};

struct TLocalXYZ {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// The project's plane offsets (coordinate-system file) applied to local-grid sentences.
struct TLocalGridOffsets {
    double PlanX = 0.0, PlanY = 0.0, PlanZ = 0.0, AltDiff = 0.0;
};

// Links to other parts of the program, set once at start-up before any port or device opens.
// Every hook may be left empty: the defaults are stated per hook.
struct TReceiverHooks {
    // WGS84 (degrees, metres) -> local grid. Empty: NotAvailable.
    std::function<TransformResult(double latitudeDeg, double longitudeDeg, double heightM, double geoidSepM,
                                  TLocalXYZ& out)>
        WGS84ToLocal;
    // PlanX/PlanY/PlanZ/AltDiff of the loaded coordinate system. Empty: all 0.
    std::function<TLocalGridOffsets()> LocalGridOffsets;
    // A GGA sentence for the NTRIP client's position report. May be called on a device thread.
    std::function<void(std::string_view sentence)> SetNtripGGA;
    // The guidance fan-out: each new position of a receiver record with ForwardAtOnce set, as a value.
    std::function<void(const TLocalPosition& position)> NewPosition;
    // A Leica ORP sentence asks for the correction output port to be open while NTRIP is on.
    std::function<void()> EnsureCorrectionPortOpen;
};

TReceiverHooks& ReceiverHooks();

// The settings the readers consult, taken from the settings record when a port event arrives.
struct TReceiverSettings {
    int32_t GpsType = 0;
    int32_t GpsJavadStyle = 1;   // 2: the receiver sends local-grid coordinates
    int32_t UseGeoid = 0;
    int32_t ExaSyst = 0;         // machine system; 3 reads a heading sensor on the machine port
    int32_t DualRTK = 0;         // a second full receiver on the machine port
    bool UseLibSatio = false;
    bool CoordSystNW = false;    // north-west axis order: east coordinates are negated
    bool GarminTestMode = false; // developer test mode: every generic GGA reads as fix digit 4
    bool NtripEnabled = false;
};

// Flags and texts of the main window that the receiver input writes.
struct TReceiverInputState {
    std::string NavModeText;
    std::string StarFireText;
    bool SatCountsSeparate = false;
    bool GlonassActive = false;
    int32_t GlonassIdleCount = 0;    // accepted Leica lines without GLONASS data, 0..99
    int32_t DualHeadingValid = 0;    // cleared when a heading sentence carries no heading
    int32_t HeadingSource = 1;       // 2 once a heading sentence was read
    // Second antenna of the last Leica ORP sentence (empty fields keep these).
    double OrpLatitude2 = 0.0, OrpLongitude2 = 0.0, OrpNorth2 = 0.0, OrpEast2 = 0.0, OrpHeadingDeg = 0.0;
    // Sentences dropped because their "*hh" did not match, and GSOF packets with a bad checksum
    // or a record that does not fit: counts for the receiver console and the tests.
    uint64_t ChecksumRejected = 0;
    uint64_t PacketsRejected = 0;
    // Sentences dropped because they lack the form of their kind (SentenceForm.h).
    uint64_t FormRejected = 0;
};

TReceiverInputState& ReceiverInputState();

// Everything one reader call works with.
struct TReceiverContext {
    TReceiverSettings settings;
    TReceiverInputState& state;
    const TReceiverHooks& hooks;
    const platform::Clock& clock;
    aGPS& directionRecord;   // heading sentences always write here (GpsData[1])
};

// The program's context: settings from the settings record, the globals above, the steady clock.
TReceiverContext MainReceiverContext();

// ---- Port -------------------------------------------------------------------------------------

// The four operations the readers use of a serial port.
class TReceiverPort {
public:
    virtual ~TReceiverPort() = default;
    virtual std::optional<uint8_t> ReadChar() = 0;   // nullopt: the input buffer is empty
    virtual size_t InCount() const = 0;              // bytes waiting
    virtual void FlushInput() = 0;
};

// A port over bytes in memory (tests, fuzzing, replayed captures).
class TBytePort final : public TReceiverPort {
public:
    TBytePort() = default;
    explicit TBytePort(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    explicit TBytePort(std::string_view text) : bytes_(text.begin(), text.end()) {}
    void Append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    void Append(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    std::optional<uint8_t> ReadChar() override;
    size_t InCount() const override { return bytes_.size() - pos_; }
    void FlushInput() override { pos_ = bytes_.size(); ++flushes_; }
    size_t Flushes() const { return flushes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    size_t flushes_ = 0;
};

// ---- Receiver families ------------------------------------------------------------------------

// How a family's bytes become units.
enum class ReceiverFraming {
    Lines,        // common line reader: a control character ends a line of at most 1000 characters
    SirfLines,    // a sentence ends two characters after '*'; the port is flushed after each one
    GsofPackets,  // Trimble GSOF report packets
};

// When the common line reader renews LastPositionTick (the no-data watchdog).
enum class LineTick {
    EveryLine,     // every line longer than 10 characters
    AcceptedLine,  // only lines the family's acceptance test passes
    ParserOnly,    // only the parsers renew it (heading reader)
};

// The descriptor every receiver family file ends with.
struct TReceiverFamily {
    ReceiverReader reader;        // the reader that GpsType/GpsJavadStyle selects (GPS.h)
    std::string_view name;        // for logs and the skeleton
    ReceiverFraming framing;
    LineTick tick;                // Lines framing only
    // Lines framing: true when the family takes the line (after the checksum rule). nullptr: all.
    bool (*accept)(TReceiverContext& ctx, std::string_view line);
    // True: a line failing `accept` is not even recorded as LastSentence (Trimble text).
    bool recordOnlyAccepted;
    // One complete line (Lines, SirfLines) or packet (GsofPackets) for the record.
    void (*dispatch)(TReceiverContext& ctx, aGPS& record, std::string_view unit);
};

// The family for a reader; nullptr for readers without a serial family (None, device readers).
const TReceiverFamily* FamilyForReader(ReceiverReader reader);
// Every serial family, in the order of the ReceiverReader enum.
std::span<const TReceiverFamily* const> ReceiverFamilies();

// ---- Port events ------------------------------------------------------------------------------

inline constexpr size_t kTriggerFlushBytes = 1280;   // a larger backlog is dropped, not read
inline constexpr size_t kMinDispatchChars = 11;      // lines of 10 characters or fewer are noise

// Reads `count` bytes of `port` with the reader that GpsType selects, then renews PositionText.
void ReadReceiverPort(TReceiverContext& ctx, size_t count, TReceiverPort& port, aGPS& record);
// The heading sensor of machine system 3 on the machine port.
void ReadHeadingPort(TReceiverContext& ctx, size_t count, TReceiverPort& port, aGPS& record);

// Whether the ports may be read now.
struct TTriggerGate {
    bool SimulationMode = false;
    bool Closing = false;
    bool StartingUp = false;
    bool MainTimerEnabled = true;
};

// Bytes arrived on the GPS port (GNSS1 into GpsData[0]).
void GpsPortTriggerAvail(TReceiverContext& ctx, const TTriggerGate& gate, TReceiverPort& port, size_t count,
                         aGPS& record);
// Bytes arrived on a machine port. `port` is the port that raised the event; only the receiver
// port carries input, so input on the output-only correction port is flushed and not read.
// `directionRecord` is GpsData[1].
void MachinePortTriggerAvail(TReceiverContext& ctx, const TTriggerGate& gate, TReceiverPort& port, size_t count,
                             bool isReceiverPort, aGPS& directionRecord);

// A simulated position from the machine link: local grid metres, quality code and heading (gon)
// passed through unchanged.
void ApplySimulatedPosition(TReceiverContext& ctx, int32_t quality, double x, double y, double z, double headingGon,
                            aGPS& positionRecord);

// ---- Helpers shared by the family files --------------------------------------------------------

// The line without its "*hh" (or "*crc" of a '#' log), for field splitting.
std::string_view SentenceBody(std::string_view line);
// Comma-separated fields; field 0 is the header.
std::vector<std::string_view> SplitFields(std::string_view body, char separator = ',');
inline std::string_view FieldAt(const std::vector<std::string_view>& f, size_t i) {
    return i < f.size() ? f[i] : std::string_view{};
}
size_t CountChar(std::string_view text, char c);
// `n` characters from `pos` (0-based); empty or shorter when the text ends first.
inline std::string_view CharsAt(std::string_view text, size_t pos, size_t n) {
    return pos < text.size() ? text.substr(pos, n) : std::string_view{};
}

// "ddmm.mmmm" / "dddmm.mmmm" with a fixed number of degree characters.
double ParseNmeaAngle(std::string_view field, size_t degreeChars);
// Degrees from the two digits before the '.', whatever the number of degree digits.
double ParseNmeaDegrees(std::string_view text);
// The longest leading run that reads as a number ('.' or ',' as decimal mark); 0 when none.
double ParseLeadingFloat(std::string_view text);
// Tolerant decimal: 0 when the trimmed field is not a number.
double FieldFloat(std::string_view field);
// Strict integer: the whole field with an optional sign, within +-2147483647, or nullopt.
std::optional<int32_t> StrictInt(std::string_view field);

int32_t GetBigEndianInt(std::span<const uint8_t> buffer, size_t offset);
double GetBigEndianDouble(std::span<const uint8_t> buffer, size_t offset);
float GetBigEndianSingle(std::span<const uint8_t> buffer, size_t offset);

// Degrees from a receiver -> gon, with the factor the stored data and calibrations rely on.
inline constexpr double kDegreesToGon = 1.11111;

// ---- The common store sequence -------------------------------------------------------------------

// How a parser finishes a position (the steps that differ between parsers).
struct TStoreRule {
    QualitySource source;
    bool lastFixedTick = true;      // LastFixedTick := now when Quality becomes 1
    bool lastZWithGeoid = false;    // LastZ := Z + GeoidSep
    uint32_t newPositionFixTypes = 0;   // bit n: FixType n sets NewPosition
    bool newPositionAlways = false;     // every stored position is new (GSOF)
};

inline constexpr uint32_t FixTypes(std::initializer_list<int> types) {
    uint32_t mask = 0;
    for (int t : types) mask |= 1u << t;
    return mask;
}

inline constexpr bool FixTypeIn(uint32_t mask, int32_t fixType) {
    return fixType >= 0 && fixType < 32 && (mask & (1u << fixType)) != 0;
}

// Transforms Latitude/Longitude/Height/GeoidSep of the record into X/Y/Z (TransformPending 1
// while doing so). Returns the hook's result; Invalid leaves X/Y/Z as they were.
TransformResult TransformRecord(TReceiverContext& ctx, aGPS& record);
// Geographic store: transform, Quality by `indicator`, Fixed/Last copies, NewPosition by FixType.
// A position the transformation refuses gets Quality 0 and no NewPosition.
void StoreGeographicPosition(TReceiverContext& ctx, aGPS& record, const TStoreRule& rule,
                             std::optional<int32_t> indicator);
// Local-grid coordinates of a sentence -> X/Y/Z with the plane offsets (east negated for NW).
void SetLocalGridPosition(TReceiverContext& ctx, aGPS& record, double north, double east, double height);
// The record's X/Y/Z into LastX/LastY/LastZ; into FixedX.. first (the previous epoch) when asked.
void CopyToFixed(aGPS& record);
void CopyToLast(aGPS& record);
// Local-grid store once Quality is set: a fixed position is kept with its tick, LastX.. follow, a
// zero coordinate lowers Quality by `source`'s rule, and a fixed or float position with its height
// is new.
void FinishLocalPosition(TReceiverContext& ctx, aGPS& record, QualitySource source, bool heightPresent = true);
// "forward": ForwardAtOnce hands the record's position to the guidance fan-out as a value.
void ForwardPosition(TReceiverContext& ctx, aGPS& record);
// Hands a GGA line to the NTRIP client when it holds "$GPGGA" or "$GNGGA".
void HandNtripGGA(TReceiverContext& ctx, std::string_view line);

// ---- Parsers (sentence -> record), one family file each ------------------------------------------

// Generic GGA (+HDT), GRIL.
void ParseGenericGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseGlonassSatCount(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseTopconMP(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseTopconNP(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Sirf.
void ParseSirfGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Ashtech.
void ParseAshtechGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParsePASHR(TReceiverContext& ctx, aGPS& r, std::string_view line);
// DataGrid.
void ParseDataGridGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Novatel / Sokkia.
void ParseSokkiaGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseUtmGgaStatus(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseBestUtmPosition(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Trimble.
void ParsePTNLPJK(TReceiverContext& ctx, aGPS& r, std::string_view line);
// NavCom on a serial port ($PNCTGGA); the device binding uses the same parse (Satio.h).
void ParsePNCTGGA(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Leica.
void ParseLeicaLLK(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseLeicaLLQ(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseLeicaGlonassLLK(TReceiverContext& ctx, aGPS& r, std::string_view line);
void ParseLeicaORP(TReceiverContext& ctx, aGPS& r, std::string_view line);
// Headings: always into ctx.directionRecord.
void ParseHDT(TReceiverContext& ctx, std::string_view line);
void ParseAT(TReceiverContext& ctx, std::string_view line);

// Trimble GSOF: feeds one byte into the record's packet buffer; a complete packet is checked and
// decoded. Exposed for the tests and the fuzzer.
void FeedGsofByte(TReceiverContext& ctx, aGPS& r, uint8_t byte);
