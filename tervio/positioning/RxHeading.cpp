// Headings: NMEA HDT (dual-antenna receivers, gyro compasses) and the "AT," heading sentence, on
// a receiver port or on the heading sensor of machine system 3. A heading always goes into the
// direction record, whichever port delivered it.
#include "ReceiverInput.h"

#include "NmeaChecksum.h"

namespace {

// The heading sensor's lines must start with '$' and carry a correct "*hh".
bool acceptHeadingLine(TReceiverContext&, std::string_view line) {
    return line.starts_with('$') && platform::CheckNmeaChecksum(line) == platform::NmeaChecksum::Good;
}

void dispatchHeading(TReceiverContext& ctx, aGPS&, std::string_view line) {
    if (!line.starts_with("$G") && !line.starts_with("$P")) return;
    const std::string_view kind = CharsAt(line, 3, 3);
    if (kind == "HDT")
        ParseHDT(ctx, line);
    else if (kind == "AT,")
        ParseAT(ctx, line);
}

}  // namespace

void ParseHDT(TReceiverContext& ctx, std::string_view line) {
    aGPS& d = ctx.directionRecord;
    const std::string_view field = FieldAt(SplitFields(SentenceBody(line)), 1);
    if (field.empty()) {
        d.Heading = kNoHeading;
        d.Quality = kQualityNoFix;
        ctx.state.DualHeadingValid = 0;
    } else {
        const platform::Millis now = ctx.clock.nowMs();
        d.Heading = FieldFloat(field) * kDegreesToGon;
        d.LastPositionTick = now;
        d.LastFixedTick = now;
        d.Quality = kQualityRtkFixed;
    }
    ctx.state.HeadingSource = 2;
}

void ParseAT(TReceiverContext& ctx, std::string_view line) {
    aGPS& d = ctx.directionRecord;
    const std::string_view field = FieldAt(SplitFields(SentenceBody(line)), 3);
    if (field.empty()) return;
    const platform::Millis now = ctx.clock.nowMs();
    d.Heading = FieldFloat(field) * kDegreesToGon;
    d.LastPositionTick = now;
    d.LastFixedTick = now;
}

extern const TReceiverFamily kHeadingFamily{
    .reader = ReceiverReader::None,   // chosen by the machine system, not by GpsType
    .name = "Heading sensor",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::ParserOnly,
    .accept = acceptHeadingLine,
    .recordOnlyAccepted = false,
    .dispatch = dispatchHeading,
};
