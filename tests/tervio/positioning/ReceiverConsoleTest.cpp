/*
 * Checks the receiver console's free helper functions, each through tables of inputs and expected
 * results. The helpers covered are NMEA-style checksums and framing, case-insensitive search and
 * acknowledgement tails, per-family rate codes and message names, and parsing of
 * coordinate-system, firmware and elevation-mask replies. The upload helpers are covered too:
 * block counts, file kinds, progress text and the byte layout of one upload block. No test keeps
 * state for another, so they run in any order.
 */
#include "ReceiverConsole.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// The empty and "$" rows both give "00", so the first character never enters the checksum. The
// result is always two upper-case hex digits.
TEST(ReceiverConsole, NmeaChecksumTable) {
    const struct {
        const char* sentence;
        const char* checksum;
    } cases[] = {
        {"$PLEIS,PWR,1", "27"},
        {"$PLEIS,CTL,128,1", "3E"},
        {"$PLEIQ,GSV,0,3", "2C"},
        {"", "00"},
        {"$", "00"},
        {"$\xff", "FF"},   // every character after the first counts, high bytes too
    };
    for (const auto& c : cases) EXPECT_EQ(NmeaChecksum(c.sentence), c.checksum) << c.sentence;
    // The framed sentence is the body, then "*", then the body's checksum, then CR LF.
    EXPECT_EQ(LeicaSentence("$PLEIS,CTL,128,1"), "$PLEIS,CTL,128,1*3E\r\n");
}

TEST(ReceiverConsole, FindNoCaseAndLeicaTails) {
    // The match is found at offset 2 although the haystack is lower case, so the search ignores
    // case.
    EXPECT_EQ(FindNoCase("xx$pleir,ack,CUT,0", "$PLEIR,ACK,"), 2u);
    // A haystack that holds only a prefix of the needle gives npos, not a partial match.
    EXPECT_EQ(FindNoCase("$PLEIR,AC", "$PLEIR,ACK,"), std::string::npos);
    // An empty needle matches at offset 0, as std::string::find does.
    EXPECT_EQ(FindNoCase("abc", ""), 0u);
    // A tail is accepted only when it starts with the command name followed by ",0". ",2" is
    // refused, and so is a tail with a leading space.
    EXPECT_TRUE(LeicaTailOk("CUT,0*1A\r\n", "CUT"));
    EXPECT_FALSE(LeicaTailOk("CUT,2*1A\r\n", "CUT"));
    EXPECT_FALSE(LeicaTailOk(" CUT,0", "CUT"));
    // The ORP variants are compared with their list text, which no acknowledgement begins with.
    EXPECT_FALSE(LeicaTailOk("ORP,0*00", "ORP (GRID)"));
}

// Index 0 switches output off. Indexes 8 and 9 have their own values only for Navcom; Gril and
// Leica get the index 3 codes there. Out-of-range indexes (-1 and 10) fall back to index 3 for all
// three families. Leica's column is a code of its own, not a rate value.
TEST(ReceiverConsole, RateTable) {
    const struct {
        int index;
        const char *gril, *leica, *navcom;
    } rows[] = {
        {0, "0", "0", "OFF"},    {1, "10", "8", "10"},     {2, "2", "5", "2"},       {3, "1", "4", "1"},
        {4, "0.5", "3", "0.5"},  {5, "0.2", "2", "0.2"},   {6, "0.1", "1", "0.1"},   {7, "0.05", "150", "0.05"},
        {8, "1", "4", "0.02"},   {9, "1", "4", "0.01"},    {-1, "1", "4", "1"},      {10, "1", "4", "1"},
    };
    for (const auto& r : rows) {
        const TNmeaRateCodes c = NmeaRateCodes(r.index);
        EXPECT_STREQ(c.Gril, r.gril) << r.index;
        EXPECT_STREQ(c.Leica, r.leica) << r.index;
        EXPECT_STREQ(c.Navcom, r.navcom) << r.index;
    }
}

// An empty Gril or Navcom column means that family has no message for the type. A Leica body is
// built for every type, the empty one included. The two ORP variants add fields after the rate.
TEST(ReceiverConsole, SentenceTypeTables) {
    const struct {
        const char *type, *gril, *navcom, *leica1Hz;
    } rows[] = {
        {"GGA", "/msg/nmea/GGA", "[OUTPUT]NMEAGGA,ONTIME,", "$PLEIQ,GGA,0,4"},
        {"GLL", "/msg/nmea/GLL", "", "$PLEIQ,GLL,0,4"},
        {"GNS", "/msg/nmea/GNS", "", "$PLEIQ,GNS,0,4"},
        {"GSV", "/msg/nmea/GSV", "[OUTPUT]NMEAGSV,ONTIME,", "$PLEIQ,GSV,0,4"},
        {"GSA", "/msg/nmea/GSA", "[OUTPUT]NMEAGSA,ONTIME,", "$PLEIQ,GSA,0,4"},
        {"LLQ", "", "", "$PLEIQ,LLQ,0,4"},
        {"LLK", "", "", "$PLEIQ,LLK,0,4"},
        {"NP", "/jps/NP", "", "$PLEIQ,NP,0,4"},
        {"MP", "/jps/MP", "", "$PLEIQ,MP,0,4"},
        {"PNCTGGA", "", "[OUTPUT]NMEAPNCTGGA,ONTIME,", "$PLEIQ,PNCTGGA,0,4"},
        {"ORP (WGS-84)", "", "", "$PLEIQ,ORP,0,4,2,0,0,0"},
        {"ORP (GRID)", "", "", "$PLEIQ,ORP,0,4,3,1,1,0"},
        {"", "", "", "$PLEIQ,,0,4"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GrilMessageName(r.type), r.gril) << r.type;
        EXPECT_EQ(NavcomOutputCommand(r.type), r.navcom) << r.type;
        // NmeaRateCodes(3).Leica is "4" (see RateTable), which is the fourth field of every
        // expected Leica body.
        EXPECT_EQ(LeicaNmeaBody(r.type, NmeaRateCodes(3).Leica), r.leica1Hz) << r.type;
    }
    // An empty message name leaves its field empty.
    EXPECT_EQ("%%em,," + GrilMessageName("LLQ") + ":" + NmeaRateCodes(-1).Gril, "%%em,,:1");
    // The ORP body goes through the same framing as any other sentence: its own checksum and CR
    // LF.
    EXPECT_EQ(LeicaSentence(LeicaNmeaBody("ORP (GRID)", "4")), "$PLEIQ,ORP,0,4,3,1,1,0*" +
                                                                   NmeaChecksum("$PLEIQ,ORP,0,4,3,1,1,0") + "\r\n");
}

// Complete is true in exactly the rows whose text holds a '*'. The checksum stays attached to
// whatever field it ends, as "Dutch*11" shows.
TEST(ReceiverConsole, CoordinateSystemList) {
    std::string names;
    // Builds twelve name/memo pairs, two more than the list keeps, so that the ten-name limit and
    // the start of the memo at "x10" can be seen.
    for (int i = 1; i <= 12; ++i) names += ",CS" + std::to_string(i) + ",x" + std::to_string(i);
    const struct {
        std::string collected;
        std::vector<std::string> names;
        std::string rest;
        bool complete;
    } cases[] = {
        // Fields 5, 7, ... 23: ten names at most; the memo from field 24 on.
        {"0,200,2,2" + names + "*5A\r\n",
         {"CS1", "CS2", "CS3", "CS4", "CS5", "CS6", "CS7", "CS8", "CS9", "CS10"},
         "x10,CS11,x11,CS12,x12*5A\r\n",
         true},
        {"0,200,2,2,Swiss,a,Dutch*11", {"Swiss", "Dutch*11"}, "", true},
        {"0,200,20,2,Only", {"Only"}, "", false},
        // Field 3 not beginning with "2": no names, the memo from field 3 on.
        {"0,200,3,2,Swiss*00", {}, "3,2,Swiss*00", true},
        {"0,200", {}, "", false},
        {"", {}, "", false},
    };
    for (const auto& c : cases) {
        const TCoordinateSystemList l = ParseCoordinateSystemList(c.collected);
        EXPECT_EQ(l.Names, c.names) << c.collected;
        EXPECT_EQ(l.Rest, c.rest) << c.collected;
        EXPECT_EQ(l.Complete, c.complete) << c.collected;
    }
}

// InfoCollectionComplete needs a '*' at index 24 or later. A star at index 8 or 0 is not enough,
// but a later star in the same text is. DataLineComplete accepts a star at index 4 but not at
// index 3.
TEST(ReceiverConsole, InfoCollectionEnds) {
    EXPECT_FALSE(InfoCollectionComplete("0,200,2,5*12"));                      // "*" before the 25th character
    EXPECT_FALSE(InfoCollectionComplete(std::string(24, 'a')));
    EXPECT_TRUE(InfoCollectionComplete(std::string(24, 'a') + "*"));
    EXPECT_TRUE(InfoCollectionComplete("*" + std::string(30, 'a') + "*"));
    EXPECT_FALSE(DataLineComplete("$GP*"));
    EXPECT_TRUE(DataLineComplete("$GPG*"));
}

TEST(ReceiverConsole, FirmwareVersionAndMasks) {
    // When field 3 is "5", the version starts at field 4. With any other field 3, as the next row
    // shows, it starts at field 3. Text with fewer than three commas gives "".
    EXPECT_EQ(ParseFirmwareVersion("0,200,5,3.21/1.05*2B"), "3.21/1.05*2B");
    EXPECT_EQ(ParseFirmwareVersion("0,200,2,3.21*2B"), "2,3.21*2B");
    EXPECT_EQ(ParseFirmwareVersion("0,200"), "");
    EXPECT_EQ(ParseFirmwareVersion("no commas"), "");
    const struct {
        const char *reply, *value;
    } navcom[] = {{"5.0\r\n", "5"}, {"15\r\n", "15"}, {"5\r\n", "5"}, {"", ""}, {"x5", ""}};
    for (const auto& c : navcom) EXPECT_EQ(NavcomMaskValue(c.reply), c.value) << c.reply;
    // The first three characters are skipped and the integer after them is read: "00225" gives 25.
    // "002" has nothing left and gives 0, as the empty reply does.
    EXPECT_EQ(GrilMaskValue("00225\r\nmore"), 25);
    EXPECT_EQ(GrilMaskValue("00210"), 10);
    EXPECT_EQ(GrilMaskValue("002"), 0);
    EXPECT_EQ(GrilMaskValue(""), 0);
}

TEST(ReceiverConsole, UploadPlans) {
    const struct {
        std::uint64_t size;
        int blocks;
        std::size_t last;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {256, 1, 256}, {257, 2, 1}, {300, 2, 44}, {512, 2, 256},
                 {256ull * 99999, 99999, 256}, {256ull * 99999 + 1, 100000, 1}};
    // Blocks is size/256 rounded up, and LastLength is the remainder, or 256 when there is none.
    // For 300 bytes: 2 blocks, and 300 - 256 = 44. A size of 0 gives 0 and 0.
    for (const auto& c : cases) {
        const TUploadPlan p = PlanUpload(c.size);
        EXPECT_EQ(p.Blocks, c.blocks) << c.size;
        EXPECT_EQ(p.LastLength, c.last) << c.size;
    }
    // 2^40 bytes is 2^32 blocks. PlanUpload reports that count without clamping it to
    // kMaxUploadBlocks.
    EXPECT_GT(PlanUpload(1ull << 40).Blocks, kMaxUploadBlocks);
    // Only an extension starting with lower-case "fw" gives kind 118, so "rx.fwx" does too. "FW"
    // and any other extension give 106.
    EXPECT_EQ(UploadFileKind("rx.fw"), 118);
    EXPECT_EQ(UploadFileKind("rx.FW"), 106);
    EXPECT_EQ(UploadFileKind("rx.fwx"), 118);
    EXPECT_EQ(UploadFileKind("rx.bin"), 106);
    // The total shown is one less than the second argument: 3 becomes "of 2".
    EXPECT_EQ(UploadProgressText(1, 3), "Writing block # 1 of 2");
}

TEST(ReceiverConsole, WriteDecimalDigits) {
    const struct {
        int value;
        const char* digits;
    } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {256, "256"}, {99999, "99999"}, {100000, ""}, {-1, ""}};
    for (const auto& c : cases) {
        // Zero-filled, so any byte written past the returned count would show up in no comparison;
        // only the first n bytes are compared.
        char out[8] = {};
        const int n = WriteDecimalDigits(out, c.value);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.digits) << c.value;
    }
}

TEST(ReceiverConsole, UploadBlock) {
    std::vector<std::uint8_t> data(256);
    std::iota(data.begin(), data.end(), 0);   // every byte value, '*' and NUL included
    // Arguments: flag '0', 2 blocks, block 1, kind 118, file name, then 256 data bytes written
    // raw.
    const std::vector<std::uint8_t> b = BuildUploadBlock('0', 2, 1, 118, "rx.fw", data);
    const std::string head = "$PLEIS,ULF,0,2,1,118,rx.fw,256,";
    // The 6 extra bytes are the trailer: '*', two hex digits, CR, LF and a NUL.
    ASSERT_EQ(b.size(), head.size() + 256 + 6);
    EXPECT_EQ(std::string(b.begin(), b.begin() + static_cast<long>(head.size())), head);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + static_cast<long>(head.size())));
    // The checksum covers the raw data too.
    unsigned sum = 0;
    // XOR from index 1, past the '$', through the last data byte. This is the same rule
    // NmeaChecksum applies to text.
    for (std::size_t i = 1; i < head.size() + 256; ++i) sum ^= b[i];
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    const std::string trailer(b.end() - 6, b.end());
    EXPECT_EQ(trailer, std::string("*") + hex + "\r\n" + std::string(1, '\0'));

    // The last block carries flag '2' and a one-byte payload. Its header length field reads "1".
    const std::vector<std::uint8_t> last = BuildUploadBlock('2', 2, 2, 106, "rx.FW", std::vector<std::uint8_t>{'A'});
    const std::string body = "$PLEIS,ULF,2,2,2,106,rx.FW,1,A";
    EXPECT_EQ(std::string(last.begin(), last.end()), body + "*" + NmeaChecksum(body) + "\r\n" + std::string(1, '\0'));
    // Out of range: no block.
    EXPECT_TRUE(BuildUploadBlock('0', 1, 1, 106, "a", {}).empty());
    EXPECT_TRUE(BuildUploadBlock('0', 1, 2, 106, "a", data).empty());
    EXPECT_TRUE(BuildUploadBlock('0', 100000, 1, 106, "a", data).empty());
    EXPECT_TRUE(BuildUploadBlock('0', 1, 1, 106, "a", std::vector<std::uint8_t>(257)).empty());
}

}  // namespace
