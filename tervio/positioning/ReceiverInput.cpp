/*
 * Turns bytes from a receiver port into receiver-record fields, and holds the helpers and store
 * steps that the family files share. A port event passes through a gate, and a backlog above
 * kTriggerFlushBytes is flushed unread. ReadReceiverPort then picks the family that GpsType
 * selects, and readWithFamily hands the bytes to that family's framing reader. The line reader
 * gathers characters into the record's CurrentLine until a control character ends the line.
 * endLine then applies the checksum rule and the form rule, records the sentence and calls the
 * family's dispatch. Parsers finish with TransformRecord, StoreGeographicPosition or
 * FinishLocalPosition. The rejection counters live in the one ReceiverInputState object.
 */
#include "ReceiverInput.h"
#include "MachineKinds.h"

#include "Log.h"
#include "NmeaChecksum.h"
#include "MainState.h"
#include "Numbers.h"
#include "SentenceForm.h"
#include "SettingsRecord.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

// The function-local static is built on first call, and every later call returns the same object,
// so hooks assigned at start-up are the ones every reader sees.
TReceiverHooks& ReceiverHooks() {
    static TReceiverHooks hooks;
    return hooks;
}

TReceiverInputState& ReceiverInputState() {
    static TReceiverInputState state;
    return state;
}

// Copies the settings by value, so one reader call works with one consistent snapshot; DualRTK is
// taken from Setting, the others from MainSettings, and a nonzero NtripEnabled becomes true.
TReceiverContext MainReceiverContext() {
    const TMainSettings& m = MainSettings();
    TReceiverSettings s;
    s.GpsType = m.GpsType;
    s.GpsJavadStyle = m.GpsJavadStyle;
    s.UseGeoid = m.UseGeoid;
    s.ExaSyst = m.ExaSyst;
    s.DualRTK = Setting.DualRTK;
    s.UseLibSatio = m.UseLibSatio;
    s.CoordSystNW = m.CoordSystNW;
    s.GarminTestMode = m.GarminTestMode;
    s.NtripEnabled = m.NtripEnabled != 0;
    return TReceiverContext{s, ReceiverInputState(), ReceiverHooks(), platform::steadyClock(),
                            GpsData[kDirectionRecord]};
}

// Hands out the stored bytes in order; once pos_ reaches the end it gives nullopt until Append
// adds more, and FlushInput moves pos_ to the end.
std::optional<uint8_t> TBytePort::ReadChar() {
    if (pos_ >= bytes_.size()) return std::nullopt;
    return bytes_[pos_++];
}

// ---- Helpers -------------------------------------------------------------------------------------

std::string_view SentenceBody(std::string_view line) {
    // rfind finds the last '*', so "$GPHDT,12.3,T*4F" gives "$GPHDT,12.3,T"; a line without '*'
    // comes back whole.
    const size_t star = line.rfind('*');
    if (star == std::string_view::npos) return line;
    return line.substr(0, star);
}

// Always yields at least one field: an empty body gives one empty field, and "a,,b," gives "a",
// "", "b", "". The views point into body, so body must outlive them.
std::vector<std::string_view> SplitFields(std::string_view body, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = body.find(separator, start);
        if (at == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, at - start));
        start = at + 1;
    }
}

size_t CountChar(std::string_view text, char c) {
    size_t n = 0;
    for (char x : text) n += x == c;
    return n;
}

// With degreeChars 2, "4807.038" reads 48 degrees and 7.038 minutes, giving 48.1173; std::min
// keeps the minutes substring in range when the field is shorter than degreeChars.
double ParseNmeaAngle(std::string_view field, size_t degreeChars) {
    const double degrees = ParseLeadingInt(field.substr(0, degreeChars));
    const double minutes = static_cast<double>(StrToFloatSafe(field.substr(std::min(degreeChars, field.size()))));
    return degrees + minutes / 60.0;
}

double ParseNmeaDegrees(std::string_view text) {
    // A receiver without hemisphere letters signs the field, and the sign belongs to the whole angle:
    // "-01330.0000" is 13 degrees 30 minutes west, not -13 degrees plus 30 minutes (which read -12.5),
    // and "-0030.0000" half a degree west. Leading blanks go before the sign, as the integer reader skips them.
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double sign = 1.0;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        if (text.front() == '-') sign = -1.0;
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    // Minutes start two characters before the dot, or at the last two characters when there is no
    // dot. For "01330.0000" the dot is at 5, so minutesAt is 3: degrees "013" and minutes
    // "30.0000" give 13.5. With fewer than two characters before the dot, the whole text is read
    // as minutes.
    const size_t minutesAt = dot == std::string_view::npos ? (text.size() >= 2 ? text.size() - 2 : 0)
                                                          : (dot >= 2 ? dot - 2 : 0);
    const double degrees = ParseLeadingInt(text.substr(0, minutesAt));
    const double minutes = static_cast<double>(StrToFloatSafe(text.substr(minutesAt)));
    return sign * (degrees + minutes / 60.0);
}

double ParseLeadingFloat(std::string_view text) { return static_cast<double>(StrToFloatPrefix(text)); }

double FieldFloat(std::string_view field) {
    // NaN and infinity become 0, like a field that does not convert.
    const double v = static_cast<double>(StrToFloatSafe(field));
    return std::isfinite(v) ? v : 0.0;
}

std::optional<int32_t> StrictInt(std::string_view field) {
    return platform::ParseWhole(field, platform::kSignedFieldWhole);
}

namespace {
uint64_t bigEndian(std::span<const uint8_t> b, size_t offset, size_t n) {
    // Bytes past the end of the buffer count as 0, so {0x01,0x02} read as 4 bytes from offset 0
    // gives 0x01020000 and never indexes beyond the span.
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | (offset + i < b.size() ? b[offset + i] : 0u);
    return v;
}
}  // namespace

int32_t GetBigEndianInt(std::span<const uint8_t> buffer, size_t offset) {
    // The low 32 bits are reinterpreted as signed, so 0xFFFFFFFF gives -1; the float and double
    // readers reinterpret the same bits as IEEE values through bit_cast.
    return static_cast<int32_t>(static_cast<uint32_t>(bigEndian(buffer, offset, 4)));
}
double GetBigEndianDouble(std::span<const uint8_t> buffer, size_t offset) {
    return std::bit_cast<double>(bigEndian(buffer, offset, 8));
}
float GetBigEndianSingle(std::span<const uint8_t> buffer, size_t offset) {
    return std::bit_cast<float>(static_cast<uint32_t>(bigEndian(buffer, offset, 4)));
}

// ---- Store sequence ------------------------------------------------------------------------------

TransformResult TransformRecord(TReceiverContext& ctx, aGPS& r) {
    // TransformPending is raised before the hook runs, and only StoreGeographicPosition lowers it,
    // and only when a transformation exists; with no hook, X/Y/Z stay untouched.
    r.TransformPending = 1;
    if (!ctx.hooks.WGS84ToLocal) return TransformResult::NotAvailable;
    TLocalXYZ out;
    const TransformResult result = ctx.hooks.WGS84ToLocal(r.Latitude, r.Longitude, r.Height, r.GeoidSep, out);
    if (result == TransformResult::Done) {
        r.X = out.X;
        r.Y = out.Y;
        r.Z = out.Z;
    }
    return result;
}

void CopyToFixed(aGPS& r) {
    r.FixedX = r.LastX;
    r.FixedY = r.LastY;
    r.FixedZ = r.LastZ;
}

void CopyToLast(aGPS& r) {
    r.LastX = r.X;
    r.LastY = r.Y;
    r.LastZ = r.Z;
}

// The order matters: CopyToFixed takes LastX.. before CopyToLast overwrites them, so Fixed holds
// the previous epoch. The zero-coordinate rule runs after the copies, so Last keeps the
// coordinates even when Quality is lowered. NewPosition is only ever set here, never cleared.
void FinishLocalPosition(TReceiverContext& ctx, aGPS& r, QualitySource source, bool heightPresent) {
    if (r.Quality == kQualityRtkFixed) {
        CopyToFixed(r);
        r.LastFixedTick = ctx.clock.nowMs();
    }
    CopyToLast(r);
    r.Quality = ApplyZeroCoordinateRule(source, r.Quality, r.X, r.Y, r.Z);
    // A position without its height would put the tool at the plane offset's height.
    if ((r.Quality == kQualityRtkFixed || r.Quality == kQualityRtkFloat) && heightPresent) r.NewPosition = 1;
}

// Quality is mapped after the transform, so an Invalid result forces NoFix, which also skips the
// fixed copy. With newPositionFixTypes = FixTypes({4,5}), FixType 4 sets NewPosition and FixType 2
// does not, unless newPositionAlways is set.
void StoreGeographicPosition(TReceiverContext& ctx, aGPS& r, const TStoreRule& rule, std::optional<int32_t> indicator) {
    const TransformResult t = TransformRecord(ctx, r);
    r.Quality = MapQuality(rule.source, indicator, r.Quality);
    if (t == TransformResult::Invalid) r.Quality = kQualityNoFix;
    if (r.Quality == kQualityRtkFixed) {
        CopyToFixed(r);
        if (rule.lastFixedTick) r.LastFixedTick = ctx.clock.nowMs();
    }
    CopyToLast(r);
    if (rule.lastZWithGeoid) r.LastZ = r.Z + r.GeoidSep;
    if (t != TransformResult::NotAvailable) r.TransformPending = 0;
    if (t != TransformResult::Invalid && (rule.newPositionAlways || FixTypeIn(rule.newPositionFixTypes, r.FixType)))
        r.NewPosition = 1;
}

void SetLocalGridPosition(TReceiverContext& ctx, aGPS& r, double north, double east, double height) {
    // Without the hook all offsets are 0. For example, north 100, east 50, PlanX 10, PlanY 20 with
    // CoordSystNW set give X 110 and Y -30.
    const TLocalGridOffsets o = ctx.hooks.LocalGridOffsets ? ctx.hooks.LocalGridOffsets() : TLocalGridOffsets{};
    r.X = north + o.PlanX;
    r.Y = (ctx.settings.CoordSystNW ? -east : east) + o.PlanY;
    r.Z = height + o.AltDiff + o.PlanZ;
}

void ForwardPosition(TReceiverContext& ctx, aGPS& r) {
    // Only a ForwardAtOnce of exactly 1 forwards. The receiver index comes from comparing the
    // record's address with ctx.directionRecord, so any other record is reported as the position
    // record.
    if (r.ForwardAtOnce != 1 || !ctx.hooks.NewPosition) return;
    const size_t receiver = &r == &ctx.directionRecord ? kDirectionRecord : kPositionRecord;
    ctx.hooks.NewPosition(LocalPositionOf(r, receiver, ctx.clock.nowMs()));
}

void HandNtripGGA(TReceiverContext& ctx, std::string_view line) {
    if (!ctx.hooks.SetNtripGGA) return;
    // Only a whole GGA: a line that merely holds one (a cut sentence run into it) would give the
    // caster a garbled position to build its corrections for.
    if ((line.starts_with("$GPGGA,") || line.starts_with("$GNGGA,")) && IsWholeGga(line)) ctx.hooks.SetNtripGGA(line);
}

// ---- Readers -------------------------------------------------------------------------------------

namespace {

// The checksum rule for every reader: a '$' sentence that carries "*hh" must match it.
bool passesChecksumRule(TReceiverContext& ctx, std::string_view line) {
    // Only lines that begin with '$' are checked at all; a failing one is counted before it is
    // dropped.
    if (line.empty() || line[0] != '$' || platform::PassesNmeaChecksum(line)) return true;
    ++ctx.state.ChecksumRejected;
    return false;
}

// The form rule, beside it: a line of a kind the readers take has that kind's fields, its numbers
// whole (SentenceForm.h); a line joined from a cut sentence and a whole one has not.
bool passesFormRule(TReceiverContext& ctx, std::string_view line) {
    // A GpsJavadStyle of 2 (local-grid output) selects the local-grid forms in the form check.
    if (HasSentenceForm(line, ctx.settings.GpsJavadStyle == 2)) return true;
    ++ctx.state.FormRejected;
    return false;
}

void recordSentence(TReceiverContext& ctx, aGPS& r, std::string_view line, bool stampTick) {
    // The moved-from LastSentence is then overwritten by assign, so PrevSentence holds the
    // previous line and LastSentence the current one.
    r.PrevSentence = std::move(r.LastSentence);
    r.LastSentence.assign(line);
    if (stampTick) r.LastPositionTick = ctx.clock.nowMs();
}

void endLine(TReceiverContext& ctx, const TReceiverFamily& family, aGPS& r) {
    // clear() gives the moved-from string a defined empty state for the next line. The LF of a CR
    // LF pair ends an empty line, which the length test drops without counting.
    const std::string line = std::move(r.CurrentLine);
    r.CurrentLine.clear();
    if (line.size() < kMinDispatchChars) return;
    // A dropped line is not even shown as the last sentence.
    if (!passesChecksumRule(ctx, line) || !passesFormRule(ctx, line)) return;
    // A null accept takes every line. LastPositionTick is renewed only for an accepted line of a
    // family whose tick is not ParserOnly, and only accepted lines reach dispatch.
    const bool accepted = family.accept == nullptr || family.accept(ctx, line);
    if (family.recordOnlyAccepted && !accepted) return;
    const bool tick = accepted && family.tick != LineTick::ParserOnly;
    recordSentence(ctx, r, line, tick);
    if (accepted) family.dispatch(ctx, r, line);
}

void readLines(TReceiverContext& ctx, const TReceiverFamily& family, size_t count, TReceiverPort& port, aGPS& r) {
    for (size_t i = 0; i < count; ++i) {
        const std::optional<uint8_t> c = port.ReadChar();
        // Input ran out before count bytes; CurrentLine keeps the partial line, so the next event
        // continues it.
        if (!c) {
            r.GsofPos = 0;
            return;
        }
        if (*c >= 32) {
            // Characters beyond kCurrentLineMaxChars are dropped, and the line stays at that
            // length until a control character ends it.
            if (r.CurrentLine.size() < kCurrentLineMaxChars) r.CurrentLine.push_back(static_cast<char>(*c));
        } else {
            endLine(ctx, family, r);
        }
    }
}

constexpr size_t kSirfMaxChars = 100;

void readSirf(TReceiverContext& ctx, const TReceiverFamily& family, size_t count, TReceiverPort& port, aGPS& r) {
    for (size_t i = 0; i < count; ++i) {
        const std::optional<uint8_t> c = port.ReadChar();
        if (!c) {
            r.GsofPos = 0;
            return;
        }
        // A control character discards the partial sentence and everything still waiting on the
        // port.
        if (*c < 32) {
            r.CurrentLine.clear();
            port.FlushInput();
            continue;
        }
        r.CurrentLine.push_back(static_cast<char>(*c));
        if (*c == '*') {
            // Up to two checksum characters are read straight from the port; if it is empty, the
            // line keeps fewer.
            for (int k = 0; k < 2; ++k)
                if (const std::optional<uint8_t> h = port.ReadChar()) r.CurrentLine.push_back(static_cast<char>(*h));
            const std::string line = std::move(r.CurrentLine);
            r.CurrentLine.clear();
            port.FlushInput();   // only the newest sentence counts
            // Each call handles at most one sentence, even when count bytes are not yet used up,
            // because the port was just flushed.
            if (line.size() < kMinDispatchChars || !passesChecksumRule(ctx, line) || !passesFormRule(ctx, line))
                return;
            recordSentence(ctx, r, line, true);
            family.dispatch(ctx, r, line);
            return;
        }
        // 100 characters without a '*' are discarded along with the waiting input.
        if (r.CurrentLine.size() >= kSirfMaxChars) {
            r.CurrentLine.clear();
            port.FlushInput();
        }
    }
}

void readGsof(TReceiverContext& ctx, size_t count, TReceiverPort& port, aGPS& r) {
    for (size_t i = 0; i < count; ++i) {
        const std::optional<uint8_t> c = port.ReadChar();
        if (!c) {
            r.GsofPos = 0;
            return;
        }
        // Each byte goes to the GSOF packet assembler, whose state lives in the record, so a
        // packet may span several events.
        FeedGsofByte(ctx, r, *c);
    }
}

std::string formatPositionText(const aGPS& r) {
    char text[160];
    // snprintf stays within the 160-byte buffer, with six decimals per value.
    std::snprintf(text, sizeof text, "WGS84 %.6f,%.6f,%.6f", r.Latitude, r.Longitude, r.Height);
    return text;
}

void readWithFamily(TReceiverContext& ctx, const TReceiverFamily& family, size_t count, TReceiverPort& port,
                    aGPS& r) {
    // A fault in a parser or a hook must not escape into the port event: the next sentence follows.
    try {
        // Only exceptions derived from std::exception are caught and logged; the record keeps
        // whatever the reader had stored before the throw.
        switch (family.framing) {
        case ReceiverFraming::Lines: readLines(ctx, family, count, port, r); break;
        case ReceiverFraming::SirfLines: readSirf(ctx, family, count, port, r); break;
        case ReceiverFraming::GsofPackets: readGsof(ctx, count, port, r); break;
        }
    } catch (const std::exception& e) {
        platform::warnLog("receiver", std::string(family.name) + ": " + e.what());
    }
}

}  // namespace

void ReadReceiverPort(TReceiverContext& ctx, size_t count, TReceiverPort& port, aGPS& record) {
    const ReceiverReader reader =
        ReaderForGpsType(ctx.settings.GpsType, ctx.settings.GpsJavadStyle, ctx.settings.UseLibSatio);
    const TReceiverFamily* family = FamilyForReader(reader);
    // A reader without a serial family reads nothing and leaves PositionText as it was.
    if (family == nullptr) return;
    readWithFamily(ctx, *family, count, port, record);
    // Renewed after every read, even when no sentence was completed.
    record.PositionText = formatPositionText(record);
}

// Defined in a family file; the heading reader does not go through FamilyForReader.
extern const TReceiverFamily kHeadingFamily;

void ReadHeadingPort(TReceiverContext& ctx, size_t count, TReceiverPort& port, aGPS& record) {
    readWithFamily(ctx, kHeadingFamily, count, port, record);
}

void GpsPortTriggerAvail(TReceiverContext& ctx, const TTriggerGate& gate, TReceiverPort& port, size_t count,
                         aGPS& record) {
    if (gate.SimulationMode || gate.Closing) return;
    // Only the port is flushed: the record's CurrentLine keeps its start, and a line joined to
    // later bytes is left to the checksum and form rules.
    if (port.InCount() > kTriggerFlushBytes) {
        port.FlushInput();
        return;
    }
    ReadReceiverPort(ctx, count, port, record);
}

void MachinePortTriggerAvail(TReceiverContext& ctx, const TTriggerGate& gate, TReceiverPort& port, size_t count,
                             bool isReceiverPort, aGPS& directionRecord) {
    // The machine port also waits for the main timer and for start-up to finish, unlike the GPS
    // port.
    if (gate.SimulationMode || !gate.MainTimerEnabled || gate.StartingUp || gate.Closing) return;
    if (!isReceiverPort) {
        port.FlushInput();   // the correction port only sends; its input would pile up unread
        return;
    }
    if (port.InCount() > kTriggerFlushBytes) {
        port.FlushInput();
        return;
    }
    // DualRTK takes precedence and reads a full receiver into the direction record. Otherwise only
    // MachineControl reads headings, and on other systems the bytes stay on the port until a
    // backlog above kTriggerFlushBytes is flushed.
    if (ctx.settings.DualRTK != 0)
        ReadReceiverPort(ctx, count, port, directionRecord);
    else if (ctx.settings.ExaSyst == MachineSystem::MachineControl)
        ReadHeadingPort(ctx, count, port, directionRecord);
}

// Skips transformation, quality mapping and the store sequence. The NewPosition hook is called
// without checking ForwardAtOnce, and the heading is stored in gon as given.
void ApplySimulatedPosition(TReceiverContext& ctx, int32_t quality, double x, double y, double z, double headingGon,
                            aGPS& positionRecord) {
    const platform::Millis now = ctx.clock.nowMs();
    positionRecord.X = x;
    positionRecord.Y = y;
    positionRecord.Z = z;
    positionRecord.Quality = quality;
    positionRecord.LastPositionTick = now;
    ctx.directionRecord.Heading = headingGon;
    ctx.directionRecord.LastPositionTick = now;
    positionRecord.NewPosition = 1;
    if (ctx.hooks.NewPosition) ctx.hooks.NewPosition(LocalPositionOf(positionRecord, kPositionRecord, now));
}
