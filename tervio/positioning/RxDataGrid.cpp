// Receiver family "DataGrid GGA": $GPGGA, geographic, or with local-grid coordinates written into
// the latitude (east) and longitude (north) fields.
#include "RxGga.h"

namespace {

void dispatchDataGrid(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.starts_with("$GPGGA")) ParseDataGridGGA(ctx, r, line);
    ForwardPosition(ctx, r);
}

}  // namespace

void ParseDataGridGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    const TStoreRule rule{QualitySource::DataGridGga, true, true, FixTypes({1, 2, 3, 4, 5})};
    if (ctx.settings.GpsJavadStyle != 2) {
        ReadGgaFields(r, line, GgaNumbers::StrictSats);
        StoreGeographicPosition(ctx, r, rule, r.FixType);
        return;
    }
    // Local grid: the two coordinate fields are plain numbers; the height is not renewed.
    const double latitude = r.Latitude, longitude = r.Longitude;
    const std::vector<std::string_view> f = ReadGgaFields(r, line, GgaNumbers::StrictSats);
    r.Latitude = latitude;
    r.Longitude = longitude;
    r.TransformPending = 0;
    const double z = r.Z;
    SetLocalGridPosition(ctx, r, FieldFloat(FieldAt(f, 4)), FieldFloat(FieldAt(f, 2)), 0.0);
    r.Z = z;
    r.Quality = MapQuality(rule.source, r.FixType, r.Quality);
    if (r.Quality == kQualityRtkFixed) {
        CopyToFixed(r);
        r.LastFixedTick = ctx.clock.nowMs();
    }
    CopyToLast(r);
    r.LastZ = r.Z + r.GeoidSep;
    if (FixTypeIn(rule.newPositionFixTypes, r.FixType)) r.NewPosition = 1;
}

extern const TReceiverFamily kDataGridFamily{
    .reader = ReceiverReader::DataGrid,
    .name = "DataGrid GGA",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchDataGrid,
};
