// The one NMEA checksum rule: digits compared by value, a damaged or cut checksum refused, a
// missing one left to the reader.
#include "NmeaChecksum.h"

#include <gtest/gtest.h>

#include <string_view>

using platform::CheckNmeaChecksum;
using platform::NmeaChecksum;
using platform::PassesNmeaChecksum;

namespace {

struct Row {
    const char* legend;
    std::string_view sentence;
    NmeaChecksum expected;
};

// "GPHDT,,T" sums to 0x1B. Printable text never sets the high digit above 7, so the case of both
// letters is tried on "GPTXT," and the byte 0x88, which sum to 0xEB.
const Row kRows[] = {
    {"upper case", "$GPHDT,,T*1B", NmeaChecksum::Good},
    {"lower case", "$GPHDT,,T*1b", NmeaChecksum::Good},
    {"both letters upper", "$GPTXT,\x88*EB", NmeaChecksum::Good},
    {"mixed case", "$GPTXT,\x88*eB", NmeaChecksum::Good},
    {"both letters lower", "$GPTXT,\x88*eb", NmeaChecksum::Good},
    {"no '$': everything before '*' counts", "GPHDT,,T*1B", NmeaChecksum::Good},
    {"wrong low digit", "$GPHDT,,T*1C", NmeaChecksum::Bad},
    {"wrong high digit", "$GPHDT,,T*2B", NmeaChecksum::Bad},
    {"wrong in lower case", "$GPHDT,,T*1c", NmeaChecksum::Bad},
    {"one character changed in the body", "$GPHDT,,U*1B", NmeaChecksum::Bad},
    {"missing", "$GPHDT,,T", NmeaChecksum::Missing},
    {"empty", "", NmeaChecksum::Missing},
    {"cut after '*'", "$GPHDT,,T*", NmeaChecksum::Bad},
    {"cut after one digit", "$GPHDT,,T*1", NmeaChecksum::Bad},
    {"a third character", "$GPHDT,,T*1BX", NmeaChecksum::Bad},
    {"not a hexadecimal digit", "$GPHDT,,T*1G", NmeaChecksum::Bad},
    {"':' and '@' lie between the digits and the letters", "$GPGGA,1*:@", NmeaChecksum::Bad},
    {"the last '*' ends the sentence", "$GPHDT*,,T*31", NmeaChecksum::Good},
    {"a '*' alone", "*", NmeaChecksum::Bad},
};

TEST(NmeaChecksum, TableOfSentences) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.legend);
        EXPECT_EQ(CheckNmeaChecksum(r.sentence), r.expected);
        EXPECT_EQ(PassesNmeaChecksum(r.sentence), r.expected != NmeaChecksum::Bad);
    }
}

}  // namespace
