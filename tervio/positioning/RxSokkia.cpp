// Receiver family "Novatel / Sokkia": $GPGGA positions, or with local-grid output the #BESTUTMA
// log for the position and the $GPGGA fix digit for the quality.
#include "Numbers.h"
#include "RxGga.h"

namespace {

// Every line, GGA or not, ends in ForwardPosition; with GpsJavadStyle 2 the GGA is not parsed, but
// the forward still runs.
void dispatchSokkiaGga(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.starts_with("$GPGGA") && ctx.settings.GpsJavadStyle != 2) ParseSokkiaGGA(ctx, r, line);
    ForwardPosition(ctx, r);
}

// The two sentences split the work: $GPGGA only sets the fix type and quality, and the #BESTUTMA
// that follows stores the position with that quality and is the only line that forwards.
void dispatchSokkiaUtm(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.starts_with("$GPGGA")) {
        ParseUtmGgaStatus(ctx, r, line);
    } else if (line.starts_with("#BESTUTMA")) {
        ParseBestUtmPosition(ctx, r, line);
        ForwardPosition(ctx, r);
    }
}

}  // namespace

void ParseSokkiaGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    ReadGgaFields(r, line, GgaNumbers::StrictSats);
    StoreGeographicPosition(ctx, r, {QualitySource::SokkiaGga, true, false, FixTypes({2, 3})}, r.FixType);
}

void ParseUtmGgaStatus(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::string_view field = FieldAt(SplitFields(SentenceBody(line)), 6);
    const std::optional<int32_t> indicator = ReadFixIndicator(QualitySource::UtmGga, field);
    if (indicator) r.FixType = *indicator;
    r.Quality = MapQuality(QualitySource::UtmGga, indicator, r.Quality);
    // A readable indicator from 0 to 9 clears NewPosition, so a GGA alone never counts as a new
    // position; only ParseBestUtmPosition sets it back to 1.
    if (indicator && *indicator >= 0 && *indicator <= 9) r.NewPosition = 0;
    if (r.Quality == kQualityRtkFixed) r.LastFixedTick = ctx.clock.nowMs();
}

void ParseBestUtmPosition(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    // Fields are counted from after the first ';', which ends the log header; a line without one
    // is dropped untouched.
    const size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) return;
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line.substr(semicolon + 1)));
    const double north = FieldFloat(FieldAt(f, 4)), east = FieldFloat(FieldAt(f, 5));
    const double height = FieldFloat(FieldAt(f, 6));
    r.GeoidSep = FieldFloat(FieldAt(f, 7));
    r.GpsSVs = ParseLeadingInt(FieldAt(f, 15));
    // With UseGeoid 1 the geoid separation is added: a height of 42.10 and a separation of 18.30
    // store 60.40.
    SetLocalGridPosition(ctx, r, north, east, ctx.settings.UseGeoid == 1 ? height + r.GeoidSep : height);
    // This quality is the one left by the last $GPGGA status, so the fixed copy follows the GGA
    // read before this log.
    if (r.Quality == kQualityRtkFixed) {
        CopyToFixed(r);
        r.LastFixedTick = ctx.clock.nowMs();
    }
    CopyToLast(r);
    r.NewPosition = 1;
}

extern const TReceiverFamily kSokkiaGgaFamily{
    .reader = ReceiverReader::SokkiaGga,
    .name = "Novatel / Sokkia GGA",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchSokkiaGga,
};

extern const TReceiverFamily kSokkiaUtmFamily{
    .reader = ReceiverReader::SokkiaUtm,
    .name = "Novatel / Sokkia BESTUTMA",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchSokkiaUtm,
};
