// Serial receiver input: sentences and packets of every receiver family -> receiver record fields.
#include <gtest/gtest.h>

#include "ReceiverTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using rxtest::Rig;
using rxtest::withChecksum;

namespace {

using Parser = void (*)(TReceiverContext&, aGPS&, std::string_view);

// Every sentence built here has 52°30.5' S and 13°30' W (52 + 30.5/60 = 52.508333, made negative),
// 8 satellites, HDOP 0.9, height 545.4, geoid separation 46.9 and correction age 1.5. Only the fix
// digit changes. The tail goes in before the checksum is added.
std::string gga(const std::string& header, char fix, const std::string& tail = "") {
    return withChecksum(header + ",123519,5230.5000,S,01330.0000,W," + fix + ",08,0.9,545.4,M,46.9,M,1.5,0000" + tail);
}

// One row of the GGA family table: the parser under test, the header and tail it needs, the fix
// digit sent, and what the record should hold afterwards.
struct GgaCase {
    const char* name;
    Parser parse;
    const char* header;
    const char* tail;
    char fix;
    int32_t quality;
    bool newPosition;
    bool lastZWithGeoid;
};

// Fix digit -> Quality and NewPosition for each GGA-family parser, and which of them keep the
// geoid separation in LastZ.
const GgaCase kGgaCases[] = {
    {"generic fixed", ParseGenericGGA, "$GPGGA", "", '4', 1, true, false},
    {"generic dgps", ParseGenericGGA, "$GPGGA", "", '2', 9, false, false},
    {"generic float", ParseGenericGGA, "$GPGGA", "", '5', 2, true, false},
    {"generic none", ParseGenericGGA, "$GPGGA", "", '0', 0, false, false},
    {"sirf 1", ParseSirfGGA, "$GPGGA", "", '1', 1, true, false},
    {"sirf 4", ParseSirfGGA, "$GPGGA", "", '4', 0, true, false},
    {"sirf 2", ParseSirfGGA, "$GPGGA", "", '2', 1, false, false},
    {"ashtech 2", ParseAshtechGGA, "$GPGGA", "", '2', 9, true, true},
    {"ashtech 4", ParseAshtechGGA, "$GPGGA", "", '4', 1, false, true},
    {"datagrid 3", ParseDataGridGGA, "$GPGGA", "", '3', 6, true, true},
    {"datagrid 7", ParseDataGridGGA, "$GPGGA", "", '7', 4, false, true},
    {"sokkia 2", ParseSokkiaGGA, "$GPGGA", "", '2', 1, true, false},
    {"sokkia 1", ParseSokkiaGGA, "$GPGGA", "", '1', 2, false, false},
    {"navcom 4", ParsePNCTGGA, "$PNCTGGA", ",0320", '4', 1, true, true},
    {"navcom 5", ParsePNCTGGA, "$PNCTGGA", ",0316", '5', 2, true, true},
};

}  // namespace

TEST(ReceiverParser, GgaFamilyFieldsQualityAndStore) {
    for (const GgaCase& c : kGgaCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // X, not LastX, is the value the parse must produce; LastX is only the source of the
        // FixedX copy.
        rig.position.LastX = 7.0;   // the previous epoch, copied to FixedX for Quality 1
        TReceiverContext ctx = rig.ctx();
        c.parse(ctx, rig.position, gga(c.header, c.fix, c.tail));
        const aGPS& r = rig.position;
        // The expected X is the latitude times 1000. Z is 545.4 + 46.9 = 592.3. Parsers marked
        // lastZWithGeoid add 46.9 once more to LastZ, giving 639.2.
        EXPECT_NEAR(r.Latitude, -52.508333333, 1e-8);
        EXPECT_NEAR(r.Longitude, -13.5, 1e-12);
        EXPECT_EQ(r.GpsSVs, 8);
        EXPECT_DOUBLE_EQ(r.Dop, 0.9);
        EXPECT_DOUBLE_EQ(r.CorrectionAge, 1.5);
        EXPECT_EQ(r.Quality, c.quality);
        EXPECT_EQ(r.NewPosition, c.newPosition ? 1 : 0);
        EXPECT_NEAR(r.X, -52508.333333, 1e-5);
        EXPECT_NEAR(r.Z, 592.3, 1e-9);
        EXPECT_NEAR(r.LastZ, c.lastZWithGeoid ? 592.3 + 46.9 : 592.3, 1e-9);
        EXPECT_EQ(r.TransformPending, 0);
        EXPECT_EQ(r.FixedX, c.quality == 1 ? 7.0 : 0.0);
    }
}

TEST(ReceiverParser, GgaReaderRulesAndStrictSections) {
    Rig rig;
    // Receiver type 2 routes lines through the generic GGA reader.
    rig.settings.GpsType = 2;
    // Developer test mode reads every generic fix as RTK fixed.
    rig.settings.GarminTestMode = true;
    rig.feedLine(gga("$GPGGA", '1'));
    // Without the test mode, fix digit '1' gives no Quality 1 in the generic rows of the table.
    EXPECT_EQ(rig.position.Quality, 1);
    EXPECT_EQ(rig.position.NewPosition, 1);
    ASSERT_EQ(rig.forwarded.size(), 0u);   // ForwardAtOnce is 0
    // The sentence is still handed to the NTRIP side once, even though nothing is forwarded.
    ASSERT_EQ(rig.ntrip.size(), 1u);

    // A strict satellite count that does not convert abandons the rest of its section only:
    // DOP/height stay, latitude and correction age are read.
    Rig sokkia;
    TReceiverContext ctx = sokkia.ctx();
    // Preset so that the check can tell whether the DOP field was read.
    sokkia.position.Dop = 3.0;
    ParseSokkiaGGA(ctx, sokkia.position,
                   withChecksum("$GPGGA,123519,5230.5000,N,01330.0000,E,4,x8,0.9,545.4,M,46.9,M,2.5,0000"));
    EXPECT_NEAR(sokkia.position.Latitude, 52.508333333, 1e-8);
    // FixType 4 shows that the fix digit, which comes before the bad field, was still read.
    EXPECT_EQ(sokkia.position.FixType, 4);
    EXPECT_DOUBLE_EQ(sokkia.position.Dop, 3.0);
    EXPECT_DOUBLE_EQ(sokkia.position.CorrectionAge, 2.5);

    // Short sentences hold no position.
    Rig shortRig;
    TReceiverContext sc = shortRig.ctx();
    // All fields are empty and the fix digit is '0', so no position is made and no transformation
    // is asked for.
    ParseGenericGGA(sc, shortRig.position, withChecksum("$GPGGA,,,,,,0,,,,M,,M,,"));
    EXPECT_EQ(shortRig.position.Quality, 0);
    EXPECT_EQ(shortRig.position.TransformPending, 0);
}

TEST(ReceiverParser, RefusedTransformationNeverGivesAValidPosition) {
    Rig rig;
    // The rig's transformation refuses every position. The preset X of 11 shows that nothing of
    // the refused result was written.
    rig.transformResult = TransformResult::Invalid;
    rig.position.X = 11.0;
    TReceiverContext ctx = rig.ctx();
    ParseGenericGGA(ctx, rig.position, gga("$GPGGA", '4'));
    EXPECT_EQ(rig.position.Quality, 0);
    EXPECT_EQ(rig.position.NewPosition, 0);
    EXPECT_EQ(rig.position.X, 11.0);

    // Without a transformation the position stays pending, local X/Y/Z untouched.
    Rig bare;
    // With no conversion hook, Quality is still set from the fix digit and the record is flagged
    // for a later transformation.
    bare.hooks.WGS84ToLocal = nullptr;
    TReceiverContext bc = bare.ctx();
    ParseGenericGGA(bc, bare.position, gga("$GPGGA", '4'));
    EXPECT_EQ(bare.position.TransformPending, 1);
    EXPECT_EQ(bare.position.X, 0.0);
    EXPECT_EQ(bare.position.Quality, 1);
}

namespace {

// One row of the line reader: the rig (receiver type 2, its clock 100 ms on) reads the events, each
// one trigger event, after a good sentence when primed, and the check says what the record shows.
struct LineCase {
    // The name shown in test output, through PrintTo and the instantiation below.
    const char* name;
    bool primed;
    std::vector<std::string> events;
    std::function<void(const Rig&)> check;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

constexpr platform::Millis kRigStart = 5'000'000;  // Rig's clock at construction
const std::string kGoodGga = gga("$GPGGA", '4');

// Swaps the last character, the second checksum digit, between '0' and other digits. The checksum
// can then never match, whatever its value.
std::string withWrongChecksumDigit(std::string s) {
    s[s.size() - 1] = s.back() == '0' ? '1' : '0';
    return s;
}

const LineCase kLineCases[] = {
    {"TenCharactersAreNoise", false, {"0123456789\r"},
     [](const Rig& r) {
         // A ten-character line ending in CR is too short to be taken as a sentence, so nothing is
         // stored.
         EXPECT_EQ(r.position.LastPositionTick, 0);
         EXPECT_TRUE(r.position.LastSentence.empty());
     }},
    {"FirstPartOfASplitSentenceWaits", false, {"0123456789\r", kGoodGga.substr(0, 20)},
     [](const Rig& r) { EXPECT_TRUE(r.position.LastSentence.empty()); }},
    {"SplitSentenceIsReadWhenItsEndArrives", false,
     {"0123456789\r", kGoodGga.substr(0, 20), kGoodGga.substr(20) + "\r\n"},
     [](const Rig& r) {
         EXPECT_EQ(r.position.LastSentence, kGoodGga);
         // The tick is the clock after the 100 ms advance, so the sentence counts when its end
         // arrives, not when its first part did.
         EXPECT_EQ(r.position.LastPositionTick, kRigStart + 100);
         // Latitude, longitude and height, each printed with six decimals.
         EXPECT_EQ(r.position.PositionText, "WGS84 -52.508333,-13.500000,545.400000");
     }},
    {"WrongChecksumDigitIsDroppedAndCounted", true, {withWrongChecksumDigit(kGoodGga) + "\r\n"},
     [](const Rig& r) {
         EXPECT_EQ(r.state.ChecksumRejected, 1u);
         EXPECT_EQ(r.position.NewPosition, 0);
         // The rejected line does not replace the one stored by the primed sentence.
         EXPECT_EQ(r.position.LastSentence, kGoodGga) << "the previous sentence stays";
     }},
    {"TruncatedChecksumIsCorrupt", true, {kGoodGga.substr(0, kGoodGga.size() - 1) + "\r\n"},
     [](const Rig& r) {
         EXPECT_EQ(r.state.ChecksumRejected, 1u);
         EXPECT_EQ(r.position.LastSentence, kGoodGga);
     }},
    {"EachCorruptSentenceIsCounted", true,
     {withWrongChecksumDigit(kGoodGga) + "\r\n", kGoodGga.substr(0, kGoodGga.size() - 1) + "\r\n"},
     [](const Rig& r) { EXPECT_EQ(r.state.ChecksumRejected, 2u); }},
    {"NoChecksumIsAccepted", true,
     {"$GPGGA,123519,5230.5000,N,01330.0000,E,5,08,0.9,545.4,M,46.9,M,1.5,0000\r\n"},
     [](const Rig& r) { EXPECT_EQ(r.position.Quality, 2); }},
    {"LinesAreCutAt1000Characters", false, {std::string(1500, 'A') + "\n"},
     [](const Rig& r) { EXPECT_EQ(r.position.LastSentence.size(), kCurrentLineMaxChars); }},
};

class LineReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReader, Reads) {
    const LineCase& c = GetParam();
    Rig rig;
    ASSERT_EQ(rig.clock.nowMs(), kRigStart);
    rig.settings.GpsType = 2;
    if (c.primed) {
        rig.feedLine(kGoodGga);
        ASSERT_EQ(rig.position.LastSentence, kGoodGga);
        // Cleared after priming, so a case sees only the NewPosition its own events set.
        rig.position.NewPosition = 0;
    }
    // Events are fed after the advance, so every tick they set is kRigStart + 100.
    rig.clock.advance(100);
    for (const std::string& e : c.events) rig.feed(e);
    c.check(rig);
}

INSTANTIATE_TEST_SUITE_P(Framing, LineReader, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST(ReceiverParser, LineReaderFlushesMoreThan1280WaitingBytesUnread) {
    Rig rig;
    rig.settings.GpsType = 2;
    // A fix '5' sentence makes LastSentence differ from kGoodGga. A parse of the good sentence
    // after the flood would then be visible.
    rig.feedLine(gga("$GPGGA", '5'));
    const std::string before = rig.position.LastSentence;
    ASSERT_NE(before, kGoodGga);
    // 1281 bytes wait before the first line end, one more than the limit. The good sentence behind
    // them is thrown away with them.
    TBytePort port(std::string(1281, 'B') + "\n" + kGoodGga + "\n");
    TReceiverContext ctx = rig.ctx();
    GpsPortTriggerAvail(ctx, TTriggerGate{}, port, port.InCount(), rig.position);
    EXPECT_EQ(port.InCount(), 0u);
    EXPECT_EQ(rig.position.LastSentence, before) << "nothing was parsed";
}

TEST(ReceiverParser, MachinePortReadsOnlyTheReceiverPort) {
    Rig rig;
    rig.settings.GpsType = 2;
    rig.settings.ExaSyst = 3;
    TReceiverContext ctx = rig.ctx();
    const std::string hdt = withChecksum("$GPHDT,90.0,T") + "\r\n";
    TBytePort correction(hdt);
    // false marks this as a port other than the receiver's. Its bytes are consumed and the heading
    // stays unset.
    MachinePortTriggerAvail(ctx, TTriggerGate{}, correction, correction.InCount(), false, rig.direction);
    EXPECT_EQ(rig.direction.Heading, kNoHeading);
    EXPECT_EQ(correction.InCount(), 0u);   // drained, not read
    TBytePort receiver(hdt);
    // During start-up the sentence is not read. The next call still finds it in the port and reads
    // it.
    MachinePortTriggerAvail(ctx, TTriggerGate{.StartingUp = true}, receiver, receiver.InCount(), true, rig.direction);
    EXPECT_EQ(rig.direction.Heading, kNoHeading);
    MachinePortTriggerAvail(ctx, TTriggerGate{}, receiver, receiver.InCount(), true, rig.direction);
    EXPECT_NEAR(rig.direction.Heading, 99.9999, 1e-9);
}

TEST(ReceiverParser, Headings) {
    struct Case {
        const char* name;
        std::string line;
        double heading;
        int32_t quality;
        bool ticks;
    };
    const Case cases[] = {
        {"HDT 90 degrees", withChecksum("$GPHDT,90.0,T"), 99.9999, 1, true},
        {"HDT empty", withChecksum("$GPHDT,,T"), kNoHeading, 0, false},
        {"AT heading", withChecksum("$PTAT,1,2,180.0,T"), 199.9998, 77, true},
        {"lower-case checksum taken by value", withChecksum("$GPHDT,28.5,T", true), 28.5 * kDegreesToGon, 1, true},
        {"wrong checksum refused", "$GPHDT,28.5,T*00", 5.0, 77, false},
        {"no checksum refused", "$GPHDT,45.0,T", 5.0, 77, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.direction.Heading = 5.0;
        rig.direction.Quality = 77;
        rig.state.DualHeadingValid = 1;
        TReceiverContext ctx = rig.ctx();
        TBytePort port(c.line + "\r\n");
        // The heading reader writes the direction record whatever record it reads for.
        ReadHeadingPort(ctx, port.InCount(), port, rig.position);
        EXPECT_NEAR(rig.direction.Heading, c.heading, 1e-9);
        EXPECT_EQ(rig.direction.Quality, c.quality);
        // The refused rows keep the preset heading 5.0 and Quality 77 and set no tick. The PTAT
        // row also leaves Quality at 77.
        EXPECT_EQ(rig.direction.LastPositionTick != 0, c.ticks);
        EXPECT_EQ(rig.position.Heading, kNoHeading);
        if (c.heading == kNoHeading) {
            EXPECT_EQ(rig.state.DualHeadingValid, 0);
        }
    }
}

TEST(ReceiverParser, GrilMessages) {
    Rig rig;
    rig.settings.GpsType = 2;
    rig.settings.GpsJavadStyle = 2;
    // Offsets as used below: X = north + 1000, Y = east + 2000, Z = height + 3 + 0.5.
    rig.offsets = {1000.0, 2000.0, 3.0, 0.5};
    // MP: 8 north, 9 east, 10 height after its first character; exactly 11 commas.
    rig.feedLine("MP,1,2,3,4,5,6,7,6500123.250,150321.500,H12.750,0");
    // 6500123.25 + 1000 and 150321.5 + 2000. For Z, the 'H' is skipped and 12.75 + 3.5 = 16.25.
    EXPECT_DOUBLE_EQ(rig.position.X, 6501123.25);
    EXPECT_DOUBLE_EQ(rig.position.Y, 152321.5);
    EXPECT_DOUBLE_EQ(rig.position.Z, 16.25);
    rig.feedLine("MP,1,2,3,4,5,6,7,1.0,2.0,H1.0");   // 10 commas: replaced by "X"
    // The 10-comma line is refused, so X keeps the value from the good line.
    EXPECT_DOUBLE_EQ(rig.position.X, 6501123.25);

    // NP: 4 error, 5 solution letter, 6 satellites, 14 HDOP, 15 VDOP; exactly 27 commas.
    auto np = [](const char* err, const char* letter) {
        std::string s = std::string("NP,a,b,c,") + err + "," + letter + ",S12";
        for (int i = 7; i <= 13; ++i) s += ",0";
        s += ",0.6,V0.8";
        for (int i = 16; i <= 27; ++i) s += ",0";
        return s;
    };
    struct Case {
        const char* err;
        const char* letter;
        int32_t quality;
        bool newPosition;
    };
    // F gives 1 and S gives 2, both new. C gives 8, not new. A nonzero error field or an unknown
    // letter gives 4.
    for (const Case& c : {Case{"0", "F", 1, true}, Case{"0", "S", 2, true}, Case{"0", "C", 8, false},
                          Case{"3", "F", 4, false}, Case{"0", "Q", 4, false}}) {
        SCOPED_TRACE(std::string(c.err) + c.letter);
        rig.position.NewPosition = 0;
        rig.feedLine(np(c.err, c.letter));
        EXPECT_EQ(rig.position.Quality, c.quality);
        EXPECT_EQ(rig.position.NewPosition, c.newPosition ? 1 : 0);
        EXPECT_EQ(rig.position.GpsSVs, 12);
        // Dop combines the two DOPs: sqrt(0.6² + 0.8²) = 1.0. The 'V' before the VDOP is skipped.
        EXPECT_DOUBLE_EQ(rig.position.Dop, 1.0);
    }
    // A coordinate exactly 0 marks the local position as code 10.
    rig.position.Z = 0.0;
    // NP carries no coordinates, so the zero Z just set stays and is caught.
    rig.feedLine(np("0", "F"));
    EXPECT_EQ(rig.position.Quality, kQualityZeroCoordinate);
}

namespace {

// A GSOF report packet from records, with its checksum.
std::vector<uint8_t> gsofPacket(const std::vector<std::vector<uint8_t>>& records, int checksumDelta = 0) {
    std::vector<uint8_t> body{0x00, 0x00, 0x00};   // transmission number, page, max page
    for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
    std::vector<uint8_t> p{0x02, 0x28, 0x40, static_cast<uint8_t>(body.size())};
    p.insert(p.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (size_t i = 1; i < p.size(); ++i) sum += p[i];
    p.push_back(static_cast<uint8_t>(sum + checksumDelta));
    p.push_back(0x03);
    return p;
}

// Appends the low `bytes` bytes of `bits`, most significant first.
void putBig(std::vector<uint8_t>& v, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Record type 1 with 10 data bytes. The satellite count and the two flag bytes sit in data bytes 6
// to 8.
std::vector<uint8_t> positionTime(uint8_t svs, uint8_t f1, uint8_t f2) {
    std::vector<uint8_t> r{1, 10, 0, 0, 0, 0, 0, 0, svs, f1, f2, 0};
    return r;
}

// Record type 2 with 24 data bytes: latitude and longitude in radians, then height, as big-endian
// doubles.
std::vector<uint8_t> latLonHeight(double latDeg, double lonDeg, double h) {
    std::vector<uint8_t> r{2, 24};
    putBig(r, std::bit_cast<uint64_t>(latDeg * M_PI / 180.0), 8);
    putBig(r, std::bit_cast<uint64_t>(lonDeg * M_PI / 180.0), 8);
    putBig(r, std::bit_cast<uint64_t>(h), 8);
    return r;
}

// Record type 9 with 16 data bytes: four big-endian floats, of which HDOP and VDOP are checked
// below.
std::vector<uint8_t> dops(float p, float h, float v, float t) {
    std::vector<uint8_t> r{9, 16};
    for (float x : {p, h, v, t}) putBig(r, std::bit_cast<uint32_t>(x), 4);
    return r;
}

}  // namespace

TEST(ReceiverParser, GsofPackets) {
    struct Case {
        uint8_t f1, f2;
        int32_t quality;
    };
    // Each pair of flag bytes maps to the Quality in the third column.
    for (const Case& c : {Case{63, 7, 1}, Case{191, 3, 2}, Case{191, 1, 3}, Case{0, 0, 4}}) {
        SCOPED_TRACE(int(c.f1) * 1000 + c.f2);
        Rig rig;
        rig.settings.GpsType = 1;
        rig.position.ForwardAtOnce = 1;
        const auto packet = gsofPacket({positionTime(14, c.f1, c.f2), dops(1.5f, 0.75f, 1.25f, 0.5f),
                                        latLonHeight(59.25, 17.5, 33.125)});
        // Split over two events, with leading garbage.
        TReceiverContext ctx = rig.ctx();
        // Three bytes of garbage come first; 0x40 and 0x03 among them must not start or end a
        // packet.
        TBytePort port(std::vector<uint8_t>{0x55, 0x40, 0x03});
        port.Append(std::span(packet).first(20));
        ReadReceiverPort(ctx, port.InCount(), port, rig.position);
        // After the first read, 20 bytes of the packet are held and the garbage is not counted.
        EXPECT_EQ(rig.position.GsofPos, 20);
        port.Append(std::span(packet).subspan(20));
        ReadReceiverPort(ctx, port.InCount(), port, rig.position);
        EXPECT_EQ(rig.position.GsofPos, 0);
        EXPECT_EQ(rig.position.Quality, c.quality);
        EXPECT_EQ(rig.position.GpsSVs, 14);
        EXPECT_NEAR(rig.position.Latitude, 59.25, 1e-12);
        EXPECT_NEAR(rig.position.Longitude, 17.5, 1e-12);
        EXPECT_DOUBLE_EQ(rig.position.Height, 33.125);
        EXPECT_DOUBLE_EQ(rig.position.HDop, 0.75);
        EXPECT_DOUBLE_EQ(rig.position.VDop, 1.25);
        EXPECT_EQ(rig.position.NewPosition, 1);
        EXPECT_EQ(rig.position.LastSentence, "Binary data");
        // ForwardAtOnce 1 sends the new position out once, during the read that completes the
        // packet.
        EXPECT_EQ(rig.forwarded.size(), 1u);
    }
}

TEST(ReceiverParser, GsofPacketsRefusedOrReadWhole) {
    // A wrong checksum drops the packet; a record claiming more than the packet holds is refused;
    // a packet longer than 200 bytes (N up to 255) is read. Each row on a fresh rig.
    auto lying = latLonHeight(1, 2, 3);
    // The record now claims 40 data bytes, but only 24 follow in a packet of this size.
    lying[1] = 40;
    std::vector<uint8_t> filler{40, 200};
    // A record of type 40 whose 200 data bytes fill it to 202 bytes. With the header and the
    // position record after it, the body reaches 231 bytes, still within one length byte.
    filler.resize(202, 0xEE);
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        double latitude;
        uint64_t rejected;
    };
    const Case cases[] = {
        {"wrong checksum", gsofPacket({latLonHeight(1, 2, 3)}, 1), 0.0, 1},
        {"record longer than the packet", gsofPacket({lying}), 0.0, 1},
        {"packet over 200 bytes", gsofPacket({filler, latLonHeight(10, 20, 30)}), 10.0, 0},
    };
    ASSERT_GT(cases[2].packet.size(), 200u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.settings.GpsType = 1;
        rig.feed(std::string(c.packet.begin(), c.packet.end()));
        EXPECT_NEAR(rig.position.Latitude, c.latitude, 1e-12);
        EXPECT_EQ(rig.position.GsofPos, 0);
        EXPECT_EQ(rig.state.PacketsRejected, c.rejected);
    }
    // Two refused packets count twice.
    Rig rig;
    rig.settings.GpsType = 1;
    for (const Case& c : {cases[0], cases[1]}) rig.feed(std::string(c.packet.begin(), c.packet.end()));
    EXPECT_EQ(rig.state.PacketsRejected, 2u);
}

TEST(ReceiverParser, LeicaChecksumDigitsCompareByValue) {
    Rig rig;
    rig.settings.GpsType = 3;
    rig.settings.GpsJavadStyle = 2;
    // Its checksum is 2B, written "2b".
    const std::string llk = withChecksum("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,3,08,0.010,324.12,M", true);
    ASSERT_EQ(llk.substr(llk.size() - 3), "*2b");
    rig.feedLine(llk);
    EXPECT_EQ(rig.position.Quality, 1);
    EXPECT_EQ(rig.position.NewPosition, 1);
}

TEST(ReceiverParser, LeicaSentences) {
    Rig rig;
    rig.settings.GpsType = 3;
    rig.settings.GpsJavadStyle = 2;
    rig.offsets = {100.0, 200.0, 1.0, 0.5};
    const std::string llk = withChecksum("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,3,08,0.010,324.11,M");
    rig.feedLine(llk);
    // The northing is the sixth field and the easting the fourth: X = 6537589.672 + 100, Y =
    // 764413.024 + 200, Z = 324.11 + 1 + 0.5.
    EXPECT_DOUBLE_EQ(rig.position.X, 6537689.672);
    EXPECT_DOUBLE_EQ(rig.position.Y, 764613.024);
    EXPECT_DOUBLE_EQ(rig.position.Z, 325.61);
    EXPECT_EQ(rig.position.Quality, 1);
    EXPECT_EQ(rig.position.NewPosition, 1);
    EXPECT_DOUBLE_EQ(rig.position.FixedX, rig.position.X);   // LLK copies the current epoch
    EXPECT_EQ(rig.position.LastPositionTick, rig.clock.nowMs());

    // Refused: a wrong checksum, a wrong comma count, a line cut short.
    std::string wrongChecksum = withChecksum("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,2,08,0.010,324.12,M");
    // Same last-digit swap as withWrongChecksumDigit.
    wrongChecksum.back() = wrongChecksum.back() == '0' ? '1' : '0';
    for (const std::string& line :
         {wrongChecksum,
          withChecksum("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,2,08,0.010,M"),
          std::string("$GPLLK,113616.00,041006,764413.024,M,6537589.672,M,2,08,0.010,324.11,M")}) {
        rig.feedLine(line);
        EXPECT_EQ(rig.position.Quality, 1) << line;   // accepted, it would read as 13
    }

    // LLQ: coordinate quality into Fom; the copy to FixedX.. holds the previous epoch.
    rig.position.NewPosition = 0;
    rig.feedLine(withChecksum("$GPLLQ,113616.00,041006,764414.000,M,6537590.000,M,3,09,0.020,324.50,M"));
    // The copy to FixedX is made before X is updated from this line, so it holds the LLK value.
    EXPECT_DOUBLE_EQ(rig.position.Fom, 0.02);
    EXPECT_DOUBLE_EQ(rig.position.X, 6537690.0);
    EXPECT_DOUBLE_EQ(rig.position.FixedX, 6537689.672);
    EXPECT_EQ(rig.position.GpsSVs, 9);
    // An empty height keeps the position from being handed on as new.
    rig.position.NewPosition = 0;
    rig.feedLine(withChecksum("$GPLLQ,113616.00,041006,764414.000,M,6537590.000,M,3,09,0.020,,M"));
    // Height field empty.
    EXPECT_EQ(rig.position.NewPosition, 0);

    // GLONASS lines switch to $GN positions; 100 accepted lines without them switch back.
    rig.feedLine(withChecksum("$GLLLK,113616.00,041006,,M,,M,3,05,0.010,,M"));
    EXPECT_TRUE(rig.state.GlonassActive);
    EXPECT_EQ(rig.position.GlonassSVs, 5);
    const double x = rig.position.X;
    // Counting starts with the first accepted $GPLLK after the GLONASS line, so the 100th one
    // below ends GLONASS mode and resets the counter.
    for (int i = 0; i < 99; ++i) rig.feedLine(llk);   // the GLONASS line itself does not count
    EXPECT_TRUE(rig.state.GlonassActive);
    EXPECT_EQ(rig.position.X, x);   // $GPLLK ignored while GLONASS is active
    rig.feedLine(llk);
    EXPECT_FALSE(rig.state.GlonassActive);
    EXPECT_EQ(rig.state.GlonassIdleCount, 0);
}

TEST(ReceiverParser, LeicaOrpHeadingFromTheTwoAntennas) {
    Rig rig;
    rig.settings.GpsType = 3;
    rig.settings.GpsJavadStyle = 2;
    // 26 commas: antenna 1 at 14-16, antenna 2 north/east at 25/26, heading field 32 absent.
    std::vector<std::string> f(27, "");
    f[0] = "$PLEIR";
    f[1] = "ORP";
    f[4] = "254";
    f[11] = "1.2";
    f[12] = "9";
    f[13] = "6";
    f[14] = "1000.0";
    f[15] = "500.0";
    f[16] = "20.0";
    f[25] = "1001.0";   // antenna 2 one metre north
    f[26] = "500.0";
    std::string body;
    for (size_t i = 0; i < f.size(); ++i) body += (i ? "," : "") + f[i];
    rig.feedLine(withChecksum(body));
    // One metre north gives the same heading as HDT's 90-degree row.
    EXPECT_NEAR(rig.direction.Heading, 99.9999, 1e-9);
    EXPECT_EQ(rig.position.Quality, 1);
    EXPECT_EQ(rig.position.NewPosition, 1);
    EXPECT_DOUBLE_EQ(rig.position.X, 1000.0);
    EXPECT_EQ(rig.position.GlonassSVs, 6);
    EXPECT_TRUE(rig.state.SatCountsSeparate);
    // Antenna 2 one metre south: -90 degrees comes out as 300 gon, not -100.
    f[25] = "999.0";
    body.clear();
    for (size_t i = 0; i < f.size(); ++i) body += (i ? "," : "") + f[i];
    rig.feedLine(withChecksum(body));
    // The south offset wraps to 400 minus the north result and is not reported as negative.
    EXPECT_NEAR(rig.direction.Heading, 400.0 - 99.9999, 1e-9);
}

TEST(ReceiverParser, LocalGridLogs) {
    Rig rig;
    // Receiver type 7: GGA gives only the quality, and BESTUTMA gives the position.
    rig.settings.GpsType = 7;
    rig.settings.GpsJavadStyle = 2;
    rig.offsets = {10.0, 20.0, 0.25, 0.5};
    // The GGA fix digit on this reader gives the quality; BESTUTMA gives the position.
    rig.feedLine(withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,"));
    EXPECT_EQ(rig.position.Quality, 1);
    const std::string best =
        "#BESTUTMA,COM1,0,73.0,FINESTEERING,1419,336209.000,00000040,eb16,2724;SOL_COMPUTED,NARROW_INT,11,U,"
        "5666936.4417,707279.3875,1063.8401,-16.2712,WGS84,0.0135,0.0084,0.0173,\"AAAA\",1.000,0.000,8,8,8,8,0,01,0,"
        "03*a6d06321";
    for (int useGeoid : {0, 1}) {
        rig.settings.UseGeoid = useGeoid;
        rig.position.NewPosition = 0;
        rig.feedLine(best);
        // X = northing + 10, Y = easting + 20, Z = height + (the -16.2712 separation when UseGeoid
        // is set) + 0.25 + 0.5.
        EXPECT_DOUBLE_EQ(rig.position.X, 5666946.4417);
        EXPECT_DOUBLE_EQ(rig.position.Y, 707299.3875);
        EXPECT_NEAR(rig.position.Z, 1063.8401 + (useGeoid ? -16.2712 : 0.0) + 0.75, 1e-9);
        EXPECT_DOUBLE_EQ(rig.position.GeoidSep, -16.2712);
        EXPECT_EQ(rig.position.GpsSVs, 8);
        EXPECT_EQ(rig.position.NewPosition, 1);
        EXPECT_EQ(rig.position.Quality, 1);
    }
    rig.feedLine(withChecksum("$GPGGA,123519,4807.038,N,01131.000,E,2,08,0.9,545.4,M,46.9,M,,"));
    // On this reader, fix digit 2 maps to Quality 0.
    EXPECT_EQ(rig.position.Quality, 0);

    // Trimble PJK: "EHT" before the height; the copy to FixedX.. follows the previous Quality.
    Rig t;
    t.settings.GpsType = 1;
    t.settings.GpsJavadStyle = 2;
    const std::string pjk3 = withChecksum("$PTNL,PJK,202831.50,011112,+805083.350,N,+388997.346,E,3,15,1.2,EHT+25.478,M");
    t.feedLine(pjk3);
    EXPECT_DOUBLE_EQ(t.position.X, 805083.35);
    EXPECT_DOUBLE_EQ(t.position.Y, 388997.346);
    EXPECT_DOUBLE_EQ(t.position.Z, 25.478);
    EXPECT_EQ(t.position.Quality, 1);
    // FixedX is copied only when the Quality before the sentence was 1, so it is set on the second
    // sentence, not the first.
    EXPECT_EQ(t.position.FixedX, 0.0);   // Quality was 0 before this sentence
    EXPECT_EQ(t.position.GpsSVs, 15);
    t.feedLine(pjk3);
    EXPECT_DOUBLE_EQ(t.position.FixedX, 805083.35);
    t.feedLine(withChecksum("$PTNL,PJK,202831.50,011112,+805090.000,N,+388997.346,E,2,15,1.2,EHT+25.478,M"));
    EXPECT_EQ(t.position.Quality, 2);
    // The Trimble text reader needs "*hh" and one sentence per line.
    t.feedLine("$PTNL,PJK,202831.50,011112,+1.000,N,+2.000,E,3,15,1.2,EHT+25.478,M");
    t.feedLine(pjk3.substr(0, 20) + pjk3);
    // The line without a checksum and the line with two sentences are both ignored, so X keeps the
    // last accepted value.
    EXPECT_DOUBLE_EQ(t.position.X, 805090.0);
}

TEST(ReceiverParser, PashrCodes) {
    struct Case {
        const char* code;
        int32_t fixType;
        int32_t quality;
        bool newPosition;
    };
    // The trailing code sets FixType and Quality. Only codes 221 and 77 give a new position, and
    // code 3 clears the preset FixType 3.
    for (const Case& c : {Case{"0", 0, 0, false}, Case{"1", 1, 2, false}, Case{"3", 0, 0, false},
                          Case{"221", 2, 1, true}, Case{"77", 3, 1, true}}) {
        SCOPED_TRACE(c.code);
        Rig rig;
        rig.settings.GpsType = 6;
        rig.position.FixType = 3;
        rig.feedLine(withChecksum(std::string("$PASHR,POS,0,123519.00,07,1.6,5230.5000,S,01330.0000,W,45.25,,,,,,,") +
                                  c.code));
        EXPECT_EQ(rig.position.FixType, c.fixType);
        EXPECT_EQ(rig.position.Quality, c.quality);
        EXPECT_EQ(rig.position.NewPosition, c.newPosition ? 1 : 0);
        EXPECT_EQ(rig.position.GpsSVs, 7);
        EXPECT_NEAR(rig.position.Latitude, -52.508333333, 1e-8);
        EXPECT_NEAR(rig.position.Longitude, -13.5, 1e-12);
        EXPECT_DOUBLE_EQ(rig.position.Height, 45.25);
        // LastZ takes the height field as it stands, with no geoid added.
        EXPECT_NEAR(rig.position.LastZ, 45.25, 1e-12);
    }
}

TEST(ReceiverParser, SirfKeepsOnlyTheNewestSentence) {
    Rig rig;
    rig.settings.GpsType = 13;
    const std::string first = gga("$GPGGA", '1');
    TBytePort port(first + "\r\n" + gga("$GPGGA", '4') + "\r\n");
    TReceiverContext ctx = rig.ctx();
    // Type 13 parses only the first sentence of the burst and flushes the rest of the port, so the
    // fix-4 sentence is never read.
    ReadReceiverPort(ctx, port.InCount(), port, rig.position);
    EXPECT_EQ(rig.position.LastSentence, first);
    EXPECT_EQ(rig.position.Quality, 1);
    EXPECT_EQ(port.InCount(), 0u);
    EXPECT_GE(port.Flushes(), 1u);
}

TEST(ReceiverParser, SimulatedPosition) {
    Rig rig;
    TReceiverContext ctx = rig.ctx();
    // Quality 21 is passed through as it is. The heading goes to the direction record, which gets
    // the current tick.
    ApplySimulatedPosition(ctx, 21, 6500000.5, 150000.25, 12.5, 123.5, rig.position);
    EXPECT_EQ(rig.position.Quality, 21);
    EXPECT_EQ(rig.position.NewPosition, 1);
    EXPECT_DOUBLE_EQ(rig.direction.Heading, 123.5);
    EXPECT_EQ(rig.direction.LastPositionTick, rig.clock.nowMs());
    ASSERT_EQ(rig.forwarded.size(), 1u);
    // Index 1 of the forwarded entry holds the Y coordinate.
    EXPECT_DOUBLE_EQ(rig.forwarded[0][1], 150000.25);
}

TEST(ReceiverParser, NmeaHelpers) {
    // Signed fields (a receiver without hemisphere letters): the sign holds for degrees and minutes alike.
    const struct { const char* field; double degrees; } angles[] = {
        {"5230.5000", 52.508333333333}, {"01330.0000", 13.5},  {"-01330.0000", -13.5}, {"+01330.0000", 13.5},
        {"-5230.5000", -52.508333333333}, {"-0030.0000", -0.5}, {" -01330.0000", -13.5}, {"01330", 13.5},
    };
    // Fields are ddmm.mmmm. A sign, or a leading space before the sign, applies to the whole
    // value, and a field without a fraction ("01330") is read too.
    for (const auto& a : angles) EXPECT_NEAR(ParseNmeaDegrees(a.field), a.degrees, 1e-9) << a.field;
    EXPECT_DOUBLE_EQ(ParseLeadingFloat("+25.478M"), 25.478);
    // Reads the longest numeric prefix, giving 0 when there is none.
    EXPECT_DOUBLE_EQ(ParseLeadingFloat("x"), 0.0);
    EXPECT_EQ(StrictInt("12"), 12);
    // StrictInt refuses any trailing character rather than stopping at it.
    EXPECT_EQ(StrictInt("1x"), std::nullopt);
    const uint8_t be[] = {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
    EXPECT_DOUBLE_EQ(GetBigEndianDouble(be, 0), 3.141592653589793);
    // The integer reads the first four bytes big-endian, the same order as the double.
    EXPECT_EQ(GetBigEndianInt(be, 0), 0x400921FB);
}
