// Receiver family "Leica": $PLEIR,ORP (two-antenna position and heading), $G?LLK and $G?LLQ
// local-grid positions, $GLLLK GLONASS counts.
//
// Every line must start with '$' and end in a "*hh" that matches; with local-grid
// output the field count must also be one the receiver sends (11 commas for LLK/LLQ, 26, 28 or 33
// for ORP), so a line cut short on the way is not read as a position.
#include "Angles.h"
#include "NmeaChecksum.h"
#include "Numbers.h"
#include "ReceiverInput.h"

#include <cmath>
#include <numbers>

namespace {

// Number of lines in a row without GLONASS data after which GlonassActive is cleared.
constexpr int32_t kGlonassIdleLimit = 100;
constexpr size_t kLlkCommas = 11;
// Comma counts accepted for ORP lines in local-grid mode.
constexpr size_t kOrpCommas[] = {26, 28, 33};

// In this family any style other than 1 counts as local grid, unlike the Ashtech and Generic
// families.
bool localGrid(const TReceiverContext& ctx) { return ctx.settings.GpsJavadStyle != 1; }

bool acceptLeicaLine(TReceiverContext& ctx, std::string_view line) {
    // NTRIP GGA handling sees every line, including those rejected below.
    HandNtripGGA(ctx, line);
    // The '*' must sit third from the end, so "*hh" closes the line with nothing after it.
    if (!line.starts_with('$') || line.size() < 3 || line[line.size() - 3] != '*') return false;
    if (platform::CheckNmeaChecksum(line) != platform::NmeaChecksum::Good) return false;
    // Outside local-grid mode the checksum alone decides.
    if (!localGrid(ctx)) return true;
    const size_t commas = CountChar(line, ',');
    // inner is the text between '$' and "*hh"; an 11-comma line with another '*' or '$' inside,
    // such as two sentences run together, is rejected.
    const std::string_view inner = line.substr(1, line.size() - 4);
    if (commas == kLlkCommas) return inner.find_first_of("*$") == std::string_view::npos;
    for (size_t n : kOrpCommas)
        if (commas == n) return true;
    return false;
}

// Refreshes GLONASS activity, restarts the idle count and sets the caller's per-line flag.
void glonassSeen(TReceiverContext& ctx, bool& seen) {
    ctx.state.GlonassActive = true;
    ctx.state.GlonassIdleCount = 0;
    seen = true;
}

void dispatchLeica(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const bool style2 = ctx.settings.GpsJavadStyle == 2;
    const bool gnLine = line.starts_with("$GNLLK") || line.starts_with("$GNLLQ");
    bool seen = false;   // this line showed GLONASS data
    // An ORP line counts as GLONASS data only when parsing left X finite.
    if (line.starts_with("$PLEIR,ORP")) {
        ParseLeicaORP(ctx, r, line);
        if (std::isfinite(r.X)) {
            ForwardPosition(ctx, r);
            glonassSeen(ctx, seen);
        }
    } else if (line.starts_with("$GLLLK")) {
        ParseLeicaGlonassLLK(ctx, r, line);
        glonassSeen(ctx, seen);
    } else if (line.starts_with("$GLLLQ")) {
        glonassSeen(ctx, seen);
    } else if (gnLine) {
        glonassSeen(ctx, seen);
        if (style2) {
            if (line.starts_with("$GNLLK"))
                ParseLeicaLLK(ctx, r, line);
            else
                ParseLeicaLLQ(ctx, r, line);
            ForwardPosition(ctx, r);
        }
    }
    // Each other line without GLONASS data advances the idle count; e.g. after 100 such lines
    // GlonassActive is cleared and the count restarts at 0.
    if (!gnLine && !seen && ctx.state.GlonassActive) {
        if (++ctx.state.GlonassIdleCount >= kGlonassIdleLimit) {
            ctx.state.GlonassIdleCount = 0;
            ctx.state.GlonassActive = false;
        }
    }
    // $GP positions are used only while GLONASS is inactive. This runs after the idle check, so
    // the very line that clears GlonassActive can already deliver a $GP position.
    if (!ctx.state.GlonassActive && style2) {
        if (line.starts_with("$GPLLK")) {
            ParseLeicaLLK(ctx, r, line);
            ForwardPosition(ctx, r);
        } else if (line.starts_with("$GPLLQ")) {
            ParseLeicaLLQ(ctx, r, line);
            ForwardPosition(ctx, r);
        }
    }
}

// Maps the fix indicator onto Quality before the shared finish step, which is also told whether a
// height was sent.
void finishLocalQuality(TReceiverContext& ctx, aGPS& r, QualitySource source, std::optional<int32_t> indicator,
                        bool heightPresent) {
    r.Quality = MapQuality(source, indicator, r.Quality);
    FinishLocalPosition(ctx, r, source, heightPresent);
}

}  // namespace

void ParseLeicaLLK(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    r.GpsSVs = ParseLeadingInt(FieldAt(f, 8));
    r.Dop = FieldFloat(FieldAt(f, 9));
    const std::string_view height = FieldAt(f, 10);
    SetLocalGridPosition(ctx, r, FieldFloat(FieldAt(f, 5)), FieldFloat(FieldAt(f, 3)), FieldFloat(height));
    CopyToLast(r);   // so that the copy to FixedX.. below holds the current position
    // NewPosition is cleared here and left to FinishLocalPosition.
    r.NewPosition = 0;
    finishLocalQuality(ctx, r, QualitySource::LeicaLlkLlq,
                       ReadFixIndicator(QualitySource::LeicaLlkLlq, FieldAt(f, 7)), !height.empty());
}

void ParseLeicaLLQ(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    // Without the hook, default-constructed offsets are used.
    const TLocalGridOffsets o = ctx.hooks.LocalGridOffsets ? ctx.hooks.LocalGridOffsets() : TLocalGridOffsets{};
    const std::string_view east = FieldAt(f, 3), north = FieldAt(f, 5), height = FieldAt(f, 10);
    // CoordSystNW negates the east value before the offset is added; an empty east field leaves Y
    // unchanged.
    if (!east.empty()) r.Y = (ctx.settings.CoordSystNW ? -FieldFloat(east) : FieldFloat(east)) + o.PlanY;
    std::optional<int32_t> indicator;
    // The fix indicator and satellite count are read only when north is present; otherwise an
    // empty indicator goes to MapQuality.
    if (!north.empty()) {
        r.X = FieldFloat(north) + o.PlanX;
        indicator = ReadFixIndicator(QualitySource::LeicaLlkLlq, FieldAt(f, 7));
        r.GpsSVs = ParseLeadingInt(FieldAt(f, 8));
    }
    if (!FieldAt(f, 9).empty()) r.Fom = FieldFloat(FieldAt(f, 9));
    // Z is always rewritten; whether a height was actually sent is passed on separately.
    r.Z = FieldFloat(height) + o.AltDiff + o.PlanZ;
    r.NewPosition = 0;
    finishLocalQuality(ctx, r, QualitySource::LeicaLlkLlq, indicator, !height.empty());
}

void ParseLeicaGlonassLLK(TReceiverContext&, aGPS& r, std::string_view line) {
    const std::string_view sats = FieldAt(SplitFields(SentenceBody(line)), 8);
    // An empty field keeps the previous GLONASS count.
    if (!sats.empty()) r.GlonassSVs = ParseLeadingInt(sats);
}

void ParseLeicaORP(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    TReceiverInputState& s = ctx.state;
    s.SatCountsSeparate = true;
    if (ctx.settings.NtripEnabled && ctx.hooks.EnsureCorrectionPortOpen) ctx.hooks.EnsureCorrectionPortOpen();
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    // Both readers leave the target unchanged on an empty field, so earlier values persist.
    auto readFloat = [&](size_t i, double& target) {
        if (!FieldAt(f, i).empty()) target = FieldFloat(FieldAt(f, i));
    };
    auto readInt = [&](size_t i, int32_t& target) {
        if (!FieldAt(f, i).empty()) target = ParseLeadingInt(FieldAt(f, i));
    };
    const std::optional<int32_t> indicator = ReadFixIndicator(QualitySource::LeicaOrp, FieldAt(f, 4));
    readFloat(11, r.Dop);
    readInt(12, r.GpsSVs);
    readInt(13, r.GlonassSVs);
    const bool style2 = ctx.settings.GpsJavadStyle == 2;
    double north1 = r.X, east1 = r.Y, z1 = r.Z;
    // The heading sits one field later with style 2.
    const size_t headingField = style2 ? 32 : 31;
    const bool headingGiven = !FieldAt(f, headingField).empty();
    readFloat(headingField, s.OrpHeadingDeg);
    TransformResult t = TransformResult::Done;
    double north2 = 0.0, east2 = 0.0;
    // Geographic output: antenna 1 in fields 14 to 16 and antenna 2 in fields 24 and 25,
    // transformed to local coordinates here.
    if (!style2) {
        if (!FieldAt(f, 14).empty()) r.Latitude = ParseNmeaDegrees(FieldAt(f, 14));
        if (!FieldAt(f, 15).empty()) r.Longitude = ParseNmeaDegrees(FieldAt(f, 15));
        readFloat(16, r.Height);
        if (!FieldAt(f, 24).empty()) s.OrpLatitude2 = ParseNmeaDegrees(FieldAt(f, 24));
        if (!FieldAt(f, 25).empty()) s.OrpLongitude2 = ParseNmeaDegrees(FieldAt(f, 25));
        r.GeoidSep = 0.0;
        t = TransformRecord(ctx, r);
        north1 = r.X;
        east1 = r.Y;
        z1 = r.Z;
        TLocalXYZ second;
        // If the hook is missing or does not return Done, antenna 2 stays at 0,0 for the heading
        // below.
        if (ctx.hooks.WGS84ToLocal &&
            ctx.hooks.WGS84ToLocal(s.OrpLatitude2, s.OrpLongitude2, r.Height, 0.0, second) == TransformResult::Done) {
            north2 = second.X;
            east2 = second.Y;
        }
    } else {
        // Local grid: antenna 1 north/east/height, antenna 2 north/east; offsets added below.
        const TLocalGridOffsets o = ctx.hooks.LocalGridOffsets ? ctx.hooks.LocalGridOffsets() : TLocalGridOffsets{};
        // Starting from the current position with the offsets removed means an empty field keeps
        // the old coordinate once the offsets are added again.
        double n1 = r.X - o.PlanX, e1 = r.Y - o.PlanY, h1 = r.Z - o.AltDiff - o.PlanZ;
        readFloat(14, n1);
        if (!FieldAt(f, 15).empty()) e1 = ctx.settings.CoordSystNW ? -FieldFloat(FieldAt(f, 15)) : FieldFloat(FieldAt(f, 15));
        readFloat(16, h1);
        readFloat(25, s.OrpNorth2);
        if (!FieldAt(f, 26).empty())
            s.OrpEast2 = ctx.settings.CoordSystNW ? -FieldFloat(FieldAt(f, 26)) : FieldFloat(FieldAt(f, 26));
        north1 = n1 + o.PlanX;
        east1 = e1 + o.PlanY;
        z1 = h1 + o.AltDiff + o.PlanZ;
        north2 = s.OrpNorth2 + o.PlanX;
        east2 = s.OrpEast2 + o.PlanY;
    }
    // Without a heading field, the heading is derived from the two antennas; e.g. antenna 1
    // exactly 1 m north of antenna 2 gives atan2(1, 0) = 90°, stored as −90° before normalizing.
    if (!headingGiven) s.OrpHeadingDeg = -std::atan2(north1 - north2, east1 - east2) * 180.0 / std::numbers::pi;
    r.X = north1;
    r.Y = east1;
    r.Z = z1;
    CopyToLast(r);
    // TransformPending stays 1 only when the transform was not available; with style 2 t stays
    // Done, so it is always cleared.
    r.TransformPending = t == TransformResult::NotAvailable ? 1 : 0;
    r.NewPosition = 0;
    double headingGon = s.OrpHeadingDeg * kDegreesToGon;
    NormalizeGon(headingGon);
    ctx.directionRecord.Heading = headingGon;
    r.Quality = MapQuality(QualitySource::LeicaOrp, indicator, r.Quality);
    // An invalid transform overrides the mapped quality.
    if (t == TransformResult::Invalid) r.Quality = kQualityNoFix;
    FinishLocalPosition(ctx, r, QualitySource::LeicaOrp);
}

extern const TReceiverFamily kLeicaFamily{
    .reader = ReceiverReader::Leica,
    .name = "Leica",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::AcceptedLine,
    .accept = acceptLeicaLine,
    .recordOnlyAccepted = false,
    .dispatch = dispatchLeica,
};
