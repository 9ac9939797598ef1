// Receiver family "NavCom PNCTGGA" on a serial port, and the $PNCTGGA reading it shares with the
// device binding.
#include "RxNavCom.h"

#include "RxGga.h"

namespace {

// NavMode value that triggers the RTK-extend override below.
constexpr int32_t kRtkExtendActive = 26;
constexpr double kRtkExtendDop = 10.0;

struct ModeText {
    int32_t mode;
    std::string_view text;
};
// One text per navigation mode; a mode not listed leaves NavModeText unchanged.
constexpr ModeText kModeTexts[] = {
    {0, "Standalone"},
    {1, "dGPS single freq"},
    {2, "WAAS/EGNOS single freq"},
    {3, "WAAS/EGNOS dual freq"},
    {4, "N/A"},
    {5, "N/A"},
    {6, "StarFire single freq (no tides)"},
    {7, "N/A"},
    {8, "N/A"},
    {9, "N/A"},
    {10, "dGPS dual freq"},
    {11, "StarFire dual freq (no tides)"},
    {12, "Code base single freq NCT"},
    {13, "Code base single freq RTCM2(18/19)"},
    {14, "Code base single freq RTCM2(20/21)"},
    {15, "Code base single freq CMR"},
    {16, "RTK FLOAT:NCT"},
    {17, "RTK FLOAT:RTCM2(18/19)"},
    {18, "RTK FLOAT:RTCM2(20/21)"},
    {19, "RTK FLOAT:CMR"},
    {20, "RTK FIXED:NCT"},
    {21, "RTK FIXED:RTCM2(18/19)"},
    {22, "RTK FIXED:RTCM2(20/21)"},
    {23, "RTK FIXED:CMR"},
    {24, "SF single freq (tides)"},
    {25, "SF dual freq (tides)"},
    {31, "RTK FLOAT:RTCM3"},
    {32, "RTK FIXED:RTCM3"},
};

// StarFire satellite and uplink texts, applied only on the serial path.
constexpr ModeText kStarFireTexts[] = {
    {0, "SF Sat:N/A,Uplink:Unknown"},          {1, "SF Sat:402,Uplink:Laurentides"},
    {2, "SF Sat:609,Uplink:Perth"},            {3, "SF Sat:525,Uplink:Burum"},
    {4, "SF Sat:358,Uplink:Santa Paula"},      {5, "SF Sat:643,Uplink:Auckland"},
    {6, "SF Sat:484,Uplink:Southbury"},        {9, "SF Sat:N/A,Uplink:Manual override"},
};

// Handles NTRIP first; ForwardPosition then runs after every line, parsed or not.
void dispatchNavCom(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    HandNtripGGA(ctx, line);
    if (line.starts_with("$PNCTGGA")) ParsePNCTGGA(ctx, r, line);
    ForwardPosition(ctx, r);
}

}  // namespace

// Linear search that returns the first matching mode.
std::optional<std::string_view> NavComModeText(int32_t navMode) {
    for (const ModeText& m : kModeTexts)
        if (m.mode == navMode) return m.text;
    return std::nullopt;
}

void ReadNavComGga(TReceiverContext& ctx, aGPS& r, std::string_view line, NavComPath path) {
    const bool serial = path == NavComPath::SerialPort;
    // The texts are reset for each serial sentence, so a code not found below leaves these
    // defaults.
    if (serial) {
        ctx.state.StarFireText = "StarFire satID: N/A Uplink:Unknown";
        ctx.state.NavModeText = "N/A";
    }
    const std::vector<std::string_view> f = ReadGgaFields(r, line, GgaNumbers::StrictSats);
    // The correction-age section goes on with the mode field: StarFire satellite code, then the navigation mode.
    [&] {
        // Field 15 holds two characters of StarFire code, then two of navigation mode; e.g. "0520"
        // gives code 5 and mode 20. A bad StarFire code stops both reads.
        const std::string_view mode = FieldAt(f, 15);
        const std::optional<int32_t> starFire = StrictInt(mode.substr(0, 2));
        if (!starFire) return;
        r.StarFireCode = *starFire;
        // The min keeps substr from throwing when the field is shorter than two characters.
        const std::optional<int32_t> navMode = StrictInt(mode.substr(std::min<size_t>(2, mode.size()), 2));
        if (!navMode) return;
        r.NavMode = *navMode;
        if (const std::optional<std::string_view> text = NavComModeText(r.NavMode)) ctx.state.NavModeText = *text;
    }();
    // There is no break, so the last matching entry wins.
    if (serial)
        for (const ModeText& s : kStarFireTexts)
            if (s.mode == r.StarFireCode) ctx.state.StarFireText = s.text;
    // Fix type 0 overrides the quality and both texts.
    if (r.FixType == 0) {
        r.Quality = kQualityNoFix;
        ctx.state.NavModeText = "No satellites found";
        ctx.state.StarFireText = "wait a moment or check cable and antenna";
    }
    // This runs after the no-fix check, so RTK extend wins even when FixType was 0, forcing fix
    // type 4 and DOP 10.
    if (r.NavMode == kRtkExtendActive) {
        ctx.state.NavModeText = "RTK extend active";
        r.FixType = 4;
        r.Dop = kRtkExtendDop;
    }
    // The local grid applies only on the serial path with style 2; the device path always
    // transforms a pending record.
    const bool localGrid = serial && ctx.settings.GpsJavadStyle == 2;
    TransformResult t = TransformResult::Done;
    if (localGrid)
        r.TransformPending = 0;
    else if (r.TransformPending == 1)
        t = TransformRecord(ctx, r);
    // The previous quality is not used as fallback here: kQualityUnknown is passed instead.
    r.Quality = MapQuality(QualitySource::DataGridGga, r.FixType, kQualityUnknown);
    if (t == TransformResult::Invalid) r.Quality = kQualityNoFix;
    if (r.Quality == kQualityRtkFixed) CopyToFixed(r);
    CopyToLast(r);
    if (serial) r.LastZ = r.Z + r.GeoidSep;
    // TransformPending stays set when the transform was not available, so the transform is tried
    // again on a later sentence.
    if (t != TransformResult::NotAvailable) r.TransformPending = 0;
    // The device path stamps its own tick and forwards itself; the serial path relies on
    // dispatchNavCom to forward.
    if (!serial) r.LastPositionTick = ctx.clock.nowMs();
    // A fix type from 1 to 5 marks a new position unless the transform was invalid.
    if (t != TransformResult::Invalid && FixTypeIn(FixTypes({1, 2, 3, 4, 5}), r.FixType)) r.NewPosition = 1;
    if (!serial) ForwardPosition(ctx, r);
}

void ParsePNCTGGA(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    if (line.size() < kMinGgaChars) return;
    ReadNavComGga(ctx, r, line, NavComPath::SerialPort);
}

extern const TReceiverFamily kNavComFamily{
    .reader = ReceiverReader::NavCom,
    .name = "NavCom PNCTGGA",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = nullptr,
    .recordOnlyAccepted = false,
    .dispatch = dispatchNavCom,
};
