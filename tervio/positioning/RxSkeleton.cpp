// The shape of a receiver family, for the author of the next one. Copy this file to Rx<Family>.cpp
// and touch these places:
//  1. GPS.h: a ReceiverReader value, its GpsType in ReaderForGpsType and the settings caption in
//     GpsTypeCaption; a QualitySource row when the receiver has its own fix indicator.
//  2. This file: the parsers (sentence -> record fields) and the dispatch of one complete line.
//     Read fields with SplitFields(SentenceBody(line)) and FieldAt (a missing field is empty);
//     numbers with FieldFloat / ParseLeadingInt, or StrictInt where a bad field must stop the
//     section. Finish a geographic position with StoreGeographicPosition, a local-grid one with
//     SetLocalGridPosition plus the copies; never touch X/Y/Z of WGS84 input directly.
//  3. ReceiverInput.h: declare the parsers, so the table tests and the fuzzer reach them.
//  4. RxFamilies.cpp: add the descriptor to the list.
//  5. SentenceForm.cpp: the form of each sentence kind the parsers read (field count; each field a
//     parser reads, as it reads it, in the range its format allows; every other field only free of
//     delimiters), so that a sentence cut short and joined to the next is dropped before it reaches
//     a parser while every sentence a working receiver sends is still taken.
//  6. Tests: a table of real-looking sentences in tests/tervio/positioning/ReceiverParserTest.cpp,
//     a capture if one exists, and a seed in fuzz/corpus/fuzz_positioning_sentences/.
// The NMEA checksum rule and the form rule run before `accept`, so a family sees only lines whose
// "*hh" matched and whose form holds.
#include "Numbers.h"
#include "ReceiverInput.h"

namespace {

// One parser per sentence kind.
void parseSkeletonPosition(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    r.Latitude = ParseNmeaAngle(FieldAt(f, 2), 2);
    r.Longitude = ParseNmeaAngle(FieldAt(f, 4), 3);
    r.Height = FieldFloat(FieldAt(f, 9));
    r.FixType = ParseLeadingInt(FieldAt(f, 6));
    StoreGeographicPosition(ctx, r, {QualitySource::GenericGga, true, false, FixTypes({4, 5})}, r.FixType);
}

// The family's acceptance test beyond the checksum rule; nullptr in the descriptor when none.
bool acceptSkeletonLine(TReceiverContext&, std::string_view line) { return line.starts_with('$'); }

// One complete line: hand GGA to NTRIP if the receiver sends it, parse, forward.
void dispatchSkeleton(TReceiverContext& ctx, aGPS& r, std::string_view line) {
    HandNtripGGA(ctx, line);
    if (line.starts_with("$XXPOS")) parseSkeletonPosition(ctx, r, line);
    ForwardPosition(ctx, r);
}

}  // namespace

// Not listed in RxFamilies.cpp: compiled only so that the example keeps up with the interfaces.
extern const TReceiverFamily kSkeletonFamily{
    .reader = ReceiverReader::None,
    .name = "Skeleton",
    .framing = ReceiverFraming::Lines,
    .tick = LineTick::EveryLine,
    .accept = acceptSkeletonLine,
    .recordOnlyAccepted = false,
    .dispatch = dispatchSkeleton,
};
