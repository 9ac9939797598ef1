// Receiver family "Trimble": binary GSOF report packets (geographic), or with local-grid output
// the $PTNL,PJK sentence.
//
// GSOF report packet: STX 0x02, status, type 0x40, length N, transmission number, page index,
// maximum page index, N-3 bytes of records (type, length L, L bytes), checksum (sum of the bytes
// from status to the last record byte, modulo 256), ETX. Multi-byte record fields are big-endian.
// N is one byte, so a packet is at most 261 bytes; each record is bounded by the packet and must be
// long enough for the fields read from it, so no stale byte of an earlier packet is ever read.
#include "Numbers.h"
#include "RxGga.h"
#include "SentenceForm.h"

#include <numbers>

namespace {

constexpr uint8_t kGsofStx = 0x02;
constexpr uint8_t kGsofReportType = 0x40;
constexpr size_t kGsofOverhead = 6;       // STX, status, type, N, checksum, ETX
constexpr size_t kGsofRecordsStart = 7;
constexpr uint8_t kRecordPositionTime = 1, kRecordLatLonHeight = 2, kRecordDop = 9;
constexpr size_t kPositionTimeMinLength = 9;    // flags 2 at record offset 10
constexpr size_t kLatLonHeightMinLength = 24;   // height double at record offset 18
constexpr size_t kDopMinLength = 16;            // TDOP single at record offset 14

void decodeGsofPacket(TReceiverContext& ctx, aGPS& r, size_t length) {
    const std::span<const uint8_t> p(r.GsofBuffer.data(), length);
    const size_t n = p[3];
    const size_t checksumAt = 4 + n;
    unsigned sum = 0;
    for (size_t i = 1; i < checksumAt; ++i) sum += p[i];
    if ((sum & 0xFFu) != p[checksumAt]) {
        ++ctx.state.PacketsRejected;
        return;
    }
    r.PrevSentence = std::move(r.LastSentence);
    r.LastSentence = "Binary data";
    for (size_t at = kGsofRecordsStart; at + 2 <= checksumAt;) {
        const uint8_t type = p[at];
        const size_t recordLength = p[at + 1];
        if (at + 2 + recordLength > checksumAt) {
            ++ctx.state.PacketsRejected;   // a record that claims more than the packet holds
            return;
        }
        const std::span<const uint8_t> rec = p.subspan(at, 2 + recordLength);
        if (type == kRecordPositionTime && recordLength >= kPositionTimeMinLength) {
            r.GpsSVs = rec[8];
            r.GsofFlags1 = rec[9];
            r.GsofFlags2 = rec[10];
        } else if (type == kRecordDop && recordLength >= kDopMinLength) {
            r.Dop = GetBigEndianSingle(rec, 2);
            r.HDop = GetBigEndianSingle(rec, 6);
            r.VDop = GetBigEndianSingle(rec, 10);
            r.TDop = GetBigEndianSingle(rec, 14);
        } else if (type == kRecordLatLonHeight && recordLength >= kLatLonHeightMinLength) {
            r.Latitude = GetBigEndianDouble(rec, 2) * 180.0 / std::numbers::pi;
            r.Longitude = GetBigEndianDouble(rec, 10) * 180.0 / std::numbers::pi;
            r.Height = GetBigEndianDouble(rec, 18);
            r.GeoidSep = 0.0;
            r.LastPositionTick = ctx.clock.nowMs();
            const int32_t indicator =
                GsofFlagsIndicator(static_cast<uint8_t>(r.GsofFlags1), static_cast<uint8_t>(r.GsofFlags2));
            StoreGeographicPosition(ctx, r, {QualitySource::Gsof, false, false, 0, true}, indicator);
            ForwardPosition(ctx, r);
        }
        at += 2 + recordLength;
    }
}

void feedGsofBytes(TReceiverContext& ctx, aGPS& r, std::string_view bytes) {
    for (char c : bytes) FeedGsofByte(ctx, r, static_cast<uint8_t>(c));
}

// ---- $PTNL,PJK ----

bool acceptTrimbleLine(TReceiverContext&, std::string_view line) {
    if (line.size() < 3 || line[line.size() - 3] != '*') return false;
    return line.find('$', 1) == std::string_view::npos;   // two sentences run together
}

void dispatchTrimbleText(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.starts_with("$PTNL,PJK,")) {
        ParsePTNLPJK(ctx, r, line);
    } else {
        const std::string_view kind = CharsAt(line, 3, 3);
        if (kind == "HDT")
            ParseHDT(ctx, line);
        else if (kind == "GGA" && ctx.hooks.SetNtripGGA && IsWholeGga(line))
            ctx.hooks.SetNtripGGA(line);
    }
    ForwardPosition(ctx, r);
}

}  // namespace

void FeedGsofByte(TReceiverContext& ctx, aGPS& r, uint8_t byte) {
    if (r.GsofPos < 0 || static_cast<size_t>(r.GsofPos) >= r.GsofBuffer.size()) r.GsofPos = 0;
    if (r.GsofPos == 0 && byte != kGsofStx) return;
    r.GsofBuffer[static_cast<size_t>(r.GsofPos++)] = byte;
    if (r.GsofPos == 3 && byte != kGsofReportType) {
        r.GsofPos = 0;
        return;
    }
    if (r.GsofPos >= 4 && static_cast<size_t>(r.GsofPos) == r.GsofBuffer[3] + kGsofOverhead) {
        const size_t length = static_cast<size_t>(r.GsofPos);
        r.GsofPos = 0;
        decodeGsofPacket(ctx, r, length);
    }
}

void ParsePTNLPJK(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    const double north = ParseLeadingFloat(FieldAt(f, 4)), east = ParseLeadingFloat(FieldAt(f, 6));
    const std::optional<int32_t> indicator = ReadFixIndicator(QualitySource::TrimblePjk, FieldAt(f, 8));
    if (indicator) r.FixType = *indicator;
    r.GpsSVs = ParseLeadingInt(FieldAt(f, 9).substr(0, 2));
    r.Dop = FieldFloat(FieldAt(f, 10));
    const std::string_view height = FieldAt(f, 11);   // "EHT" + ellipsoid height
    if (r.Quality == kQualityRtkFixed) {
        CopyToFixed(r);
        r.LastFixedTick = ctx.clock.nowMs();
    }
    SetLocalGridPosition(ctx, r, north, east, ParseLeadingFloat(height.substr(std::min<size_t>(3, height.size()))));
    CopyToLast(r);
    r.NewPosition = 1;
    r.Quality = MapQuality(QualitySource::TrimblePjk, indicator, r.Quality);
}

extern const TReceiverFamily kTrimbleGsofFamily{
    .reader = ReceiverReader::Gsof,
    .name = "Trimble GSOF",
    .framing = ReceiverFraming::GsofPackets,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = feedGsofBytes,
};

extern const TReceiverFamily kTrimbleTextFamily{
    .reader = ReceiverReader::TrimbleText,
    .name = "Trimble PJK",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = acceptTrimbleLine,
    .recordOnlyAccepted = true,
    .dispatch = dispatchTrimbleText,
};
