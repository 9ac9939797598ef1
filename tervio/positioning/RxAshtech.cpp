// Receiver family Ashtech: "Ashtech GGA" ($GPGGA) and "Ashtech PASHR" ($PASHR position messages).
#include "RxGga.h"

namespace {

// Any GpsJavadStyle other than 2 counts as geographic; with style 2 neither Ashtech parser runs,
// but the record is still forwarded.
bool geographic(const TReceiverContext& ctx) { return ctx.settings.GpsJavadStyle != 2; }

void dispatchAshtechGga(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    // Every line goes to the NTRIP GGA handling first, whatever sentence it is.
    HandNtripGGA(ctx, line);
    if (line.starts_with("$GPGGA") && geographic(ctx)) ParseAshtechGGA(ctx, r, line);
    // ForwardPosition runs after every line, whether or not it was parsed.
    ForwardPosition(ctx, r);
}

void dispatchAshtechPashr(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.starts_with("$PASHR") && geographic(ctx)) ParsePASHR(ctx, r, line);
    ForwardPosition(ctx, r);
}

}  // namespace

void ParseAshtechGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    // Short sentences are dropped before any field of the record is touched.
    if (line.size() < kMinGgaChars) return;
    // A non-numeric fix digit or satellite count stops the longitude section, so latitude is
    // renewed while later fields keep their old values.
    ReadGgaFields(r, line, GgaNumbers::StrictFixAndSats);
    StoreGeographicPosition(ctx, r, {QualitySource::AshtechGga, true, true, FixTypes({2, 3})}, r.FixType);
}

void ParsePASHR(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    const std::optional<int32_t> sats = StrictInt(FieldAt(f, 4));
    if (!sats) return;   // not a position message (e.g. heading, pitch and roll)
    // Field 17 is read as the fix code; without it the message is ignored and the record is left
    // unchanged.
    const std::string_view code = FieldAt(f, 17);
    if (code.empty()) return;
    r.GpsSVs = *sats;
    r.Dop = FieldFloat(FieldAt(f, 5));
    r.Latitude = ParseNmeaAngle(FieldAt(f, 6), 2);
    if (FieldAt(f, 7) == "S") r.Latitude = -r.Latitude;
    r.Longitude = ParseNmeaAngle(FieldAt(f, 8), 3);
    if (FieldAt(f, 9) == "W") r.Longitude = -r.Longitude;
    r.Height = FieldFloat(FieldAt(f, 10));
    // A code that yields no fix indicator leaves FixType at its previous value.
    if (const std::optional<int32_t> fixType = ReadFixIndicator(QualitySource::AshtechPashr, code)) r.FixType = *fixType;
    // Both are zeroed here so that values from an earlier sentence do not carry over.
    r.GeoidSep = 0.0;
    r.CorrectionAge = 0.0;
    StoreGeographicPosition(ctx, r, {QualitySource::AshtechPashr, true, true, FixTypes({2, 3})}, r.FixType);
}

extern const TReceiverFamily kAshtechGgaFamily{
    .reader = ReceiverReader::AshtechGga,
    .name = "Ashtech GGA",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchAshtechGga,
};

extern const TReceiverFamily kAshtechPashrFamily{
    .reader = ReceiverReader::AshtechPashr,
    .name = "Ashtech PASHR",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchAshtechPashr,
};
