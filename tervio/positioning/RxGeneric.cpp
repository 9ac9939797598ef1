// Receiver family "Generic GGA (+HDT)": $GPGGA positions, $GLGGA GLONASS counts, HDT headings,
// and GRIL "MP"/"NP" local-grid messages when the receiver sends local coordinates.
#include "Numbers.h"
#include "RxGga.h"

#include <cmath>

namespace {

// Lines starting "MP" must have exactly this many commas, and "NP" lines kGrilNpCommas; other
// lines are replaced by "X" so that no branch below matches.
constexpr size_t kGrilMpCommas = 11;
constexpr size_t kGrilNpCommas = 27;

bool localGrid(const TReceiverContext& ctx) { return ctx.settings.GpsJavadStyle == 2; }

void dispatchGeneric(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    HandNtripGGA(ctx, line);
    // A GRIL message with a wrong field count is no message at all.
    if ((line.starts_with("MP") && CountChar(line, ',') != kGrilMpCommas) ||
        (line.starts_with("NP") && CountChar(line, ',') != kGrilNpCommas))
        line = "X";
    // With any GpsJavadStyle other than 2, only $GPGGA positions are read; $GLGGA updates the
    // GLONASS count and is not forwarded.
    if (!localGrid(ctx)) {
        if (line.starts_with("$GPGGA")) {
            ParseGenericGGA(ctx, r, line);
            ForwardPosition(ctx, r);
        } else if (line.starts_with("$GLGGA")) {
            ParseGlonassSatCount(ctx, r, line);
        }
    } else {
        // In local-grid mode MP carries the position and is forwarded, while NP only updates
        // satellites, DOP and quality.
        if (line.starts_with("MP")) {
            ParseTopconMP(ctx, r, line);
            ForwardPosition(ctx, r);
        } else if (line.starts_with("NP")) {
            ParseTopconNP(ctx, r, line);
        }
    }
    // HDT is checked in both modes on characters 3 to 5, so "$GPHDT" matches; a rejected GRIL
    // line, now "X", never does.
    if (CharsAt(line, 3, 3) == "HDT") ParseHDT(ctx, line);
}

}  // namespace

void ParseGenericGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    // Tolerant: a malformed fix or satellite field reads as 0 instead of stopping the section.
    ReadGgaFields(r, line, GgaNumbers::Tolerant);
    // GarminTestMode forces fix type 4, one of the new-position fix types passed below.
    if (ctx.settings.GarminTestMode) r.FixType = 4;
    StoreGeographicPosition(ctx, r, {QualitySource::GenericGga, true, false, FixTypes({4, 5})}, r.FixType);
}

void ParseGlonassSatCount(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    // Reading the count from field 7 also marks GLONASS as active.
    r.GlonassSVs = ParseLeadingInt(FieldAt(f, 7));
    ctx.state.GlonassActive = true;
}

void ParseTopconMP(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::vector<std::string_view> f = SplitFields(line);
    const std::string_view height = FieldAt(f, 10);
    SetLocalGridPosition(ctx, r, FieldFloat(FieldAt(f, 8)), FieldFloat(FieldAt(f, 9)),
                         FieldFloat(height.substr(std::min<size_t>(1, height.size()))));
    CopyToLast(r);
}

void ParseTopconNP(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::vector<std::string_view> f = SplitFields(line);
    const int32_t error = ParseLeadingInt(FieldAt(f, 4));
    const std::string_view sats = FieldAt(f, 6), vdop = FieldAt(f, 15);
    // The satellite field and the VDOP field also lose their first character.
    r.GpsSVs = ParseLeadingInt(sats.substr(std::min<size_t>(1, sats.size())));
    r.HDop = FieldFloat(FieldAt(f, 14));
    r.VDop = FieldFloat(vdop.substr(std::min<size_t>(1, vdop.size())));
    // The combined DOP is sqrt(HDOP² + VDOP²); e.g. HDOP 0.6 and VDOP 0.8 give 1.0.
    r.Dop = std::sqrt(r.VDop * r.VDop + r.HDop * r.HDop);
    // Quality comes from the indicator in field 5 together with the error value from field 4.
    r.Quality = MapQuality(QualitySource::GrilNp, GrilNpIndicator(FieldAt(f, 5), error), r.Quality);
    FinishLocalPosition(ctx, r, QualitySource::GrilNp);
}

extern const TReceiverFamily kGenericFamily{
    .reader = ReceiverReader::Generic,
    .name = "Generic GGA (+HDT)",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchGeneric,
};
