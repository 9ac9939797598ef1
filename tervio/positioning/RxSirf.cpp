// Receiver family "Sirf Star III": $GPGGA positions and $GLGGA GLONASS counts. The reader keeps
// only the newest sentence: it flushes the port after every sentence (see ReceiverFraming::SirfLines).
#include "RxGga.h"

namespace {

void dispatchSirf(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (!line.starts_with('$') || ctx.settings.GpsJavadStyle == 2) return;
    if (line.starts_with("$GPGGA")) {
        ParseSirfGGA(ctx, r, line);
        ForwardPosition(ctx, r);
    } else if (line.starts_with("$GLGGA")) {
        ParseGlonassSatCount(ctx, r, line);
    }
}

}  // namespace

void ParseSirfGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    ReadGgaFields(r, line, GgaNumbers::Tolerant);
    StoreGeographicPosition(ctx, r, {QualitySource::SirfGga, true, false, FixTypes({1, 4, 5})}, r.FixType);
}

extern const TReceiverFamily kSirfFamily{
    .reader = ReceiverReader::Sirf,
    .name = "Sirf Star III",
    .framing = ReceiverFraming::SirfLines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchSirf,
};
