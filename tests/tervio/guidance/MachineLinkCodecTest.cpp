// The machine link's records on hand-built bytes: what a machine record becomes, which values are
// refused, how a bucket name becomes a settings key, and the outgoing records byte for byte.
#include "MachineLink.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads through memcpy rather than a pointer cast, so the offset need not be aligned for a double;
// record 101 has doubles at offsets such as 68 and 76.
double readDouble(const std::uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);  // the test host is little-endian, as the wire
    return d;
}
// The same unaligned read for the records' four-byte integer fields.
std::int32_t readInt32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Gives every field its own value, so a field read from a neighbour's offset fails its check. All
// the floats are sums of powers of two, so they pass through a float exactly and EXPECT_EQ can
// compare them without a tolerance.
fakemachine::MachineValues distinctValues() {
    fakemachine::MachineValues v;
    v.bno = 101;
    v.bucketChange = 7;
    v.centreAngle = 1.5f;
    v.centreDist = 2.5f;
    v.centreHeight = -3.5f;
    v.tipAngle = 4.5f;
    v.tipDist = 5.5f;
    v.tipHeight = -6.5f;
    v.slew = 90;
    v.pitch = 7.25f;
    v.roll = -8.25f;
    v.boomAngle = 9.25f;
    v.armAngle = 10.25f;
    v.bucketAngle = 11.25f;
    v.bucketTilt = 30;
    v.gpsOff = 0.125f;
    v.centerOffset = 0.25f;
    v.centDistOffset = 0.375f;
    v.mainBoom = 5.75f;
    v.boom2 = 1.75f;
    v.dipperStick = 2.875f;
    v.bucketLength = 1.375f;
    v.bucketWidthLeft = 0.625f;
    v.bucketWidthRight = 0.6875f;
    v.bucketName = "Ditch 1.8m";
    return v;
}

TEST(MachineLinkCodec, MachineRecordFillsEveryFieldAndConvertsSlewAndTilt) {
    auto record = fakemachine::machineRecord(distinctValues());
    // Byte 0 is not a value field; it surfaces as Spare0.
    record[0] = 0x5A;
    fakemachine::putFloat(record, 28, 28.5f);  // the unread slots travel along unchanged
    fakemachine::putFloat(record, 52, 52.5f);

    // The block's tail lies outside the record, so after decoding it still holds what the caller
    // put there, including the start block's BucketChangeClass of -1.
    TMachineData d = StartMachineData();
    d.ProtocolVersion = 3.5;  // the tail is the caller's and stays
    std::string error;
    ASSERT_TRUE(DecodeMachineRecord(record, d, error)) << error;

    EXPECT_EQ(d.Spare0, 0x5A);
    EXPECT_EQ(d.SimMarker, 0);
    EXPECT_EQ(d.Bno, 101);
    EXPECT_EQ(d.BucketChange, 7);
    EXPECT_EQ(d.CentreAngle, 1.5f);
    EXPECT_EQ(d.CentreDist, 2.5f);
    EXPECT_EQ(d.CentreHeight, -3.5f);
    EXPECT_EQ(d.TipAngle, 4.5f);
    EXPECT_EQ(d.TipDist, 5.5f);
    EXPECT_EQ(d.TipHeight, -6.5f);
    EXPECT_EQ(d.Spare28[0], 28.5f);
    EXPECT_EQ(d.Spare52, 52.5f);
    EXPECT_EQ(d.Slew, 100.0f);        // 90 degrees are 100 gon
    EXPECT_EQ(d.Pitch, 7.25f);
    EXPECT_EQ(d.Roll, -8.25f);
    EXPECT_EQ(d.BoomAngle, 9.25f);
    EXPECT_EQ(d.ArmAngle, 10.25f);
    EXPECT_EQ(d.BucketAngle, 11.25f);
    EXPECT_EQ(d.BucketTilt, 240.0f);  // 270 - 30
    EXPECT_EQ(d.GpsOff, 0.125f);
    EXPECT_EQ(d.CenterOffset, 0.25f);
    EXPECT_EQ(d.CentDistOffset, 0.375f);
    EXPECT_EQ(d.MainBoom, 5.75f);
    EXPECT_EQ(d.Boom2, 1.75f);
    EXPECT_EQ(d.DipperStick, 2.875f);
    EXPECT_EQ(d.CurrentBucketLength, 1.375f);
    EXPECT_EQ(d.CurrentBucketWidthLeft, 0.625f);
    EXPECT_EQ(d.CurrentBucketWidthRight, 0.6875f);
    EXPECT_EQ(BucketNameText(d), "Ditch 1.8m");
    EXPECT_EQ(d.BucketChangeClass, -1);
    EXPECT_EQ(d.ProtocolVersion, 3.5);
}

// One refusal case: where in the record the float goes, what it is set to, and the field name that
// the error text must contain.
struct BadValueCase {
    std::size_t offset;
    float value;
    const char* field;
};

TEST(MachineLinkCodec, RecordsWithValuesThatAreNotUsableAreRefusedWhole) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const BadValueCase cases[] = {
        {4, nan, "CentreAngle"},     {8, inf, "CentreDist"},        {24, -inf, "TipHeight"},
        {36, 1.0e7f, "Slew"},        {64, -2.0e6f, "BucketTilt"},   {92, 3.0e9f, "CurrentBucketLength"},
        {100, nan, "CurrentBucketWidthRight"},
    };
    // A fresh record and block are used for each case. Bno is valid (101 in the record) yet still
    // reads 0 afterwards, so nothing from a refused record reaches the block.
    for (const auto& c : cases) {
        auto record = fakemachine::machineRecord(distinctValues());
        fakemachine::putFloat(record, c.offset, c.value);
        TMachineData d = StartMachineData();
        std::string error;
        EXPECT_FALSE(DecodeMachineRecord(record, d, error)) << c.field;
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
        EXPECT_EQ(d.Bno, 0) << "refused record changed the block: " << c.field;
        EXPECT_EQ(d.BucketTilt, 0.0f) << c.field;
    }
}

TEST(MachineLinkCodec, LimitsOfAcceptedValuesAndUnreadSlots) {
    auto record = fakemachine::machineRecord(distinctValues());
    // kMaxMachineValue itself is accepted, so the limit is inclusive. The record also decodes with
    // NaN at offset 52, because that slot lands in Spare52 and is not checked.
    fakemachine::putFloat(record, 80, float(kMaxMachineValue));  // the largest accepted length
    fakemachine::putFloat(record, 52, std::numeric_limits<float>::quiet_NaN());  // an unread slot
    TMachineData d = StartMachineData();
    std::string error;
    EXPECT_TRUE(DecodeMachineRecord(record, d, error)) << error;
    EXPECT_EQ(d.MainBoom, float(kMaxMachineValue));
}

TEST(MachineLinkCodec, RecordsOfAnotherLengthAreRefused) {
    // Both decoders refuse every one of these lengths, and the machine decoder's error names the
    // length followed by " bytes", for example "0 bytes".
    for (const std::size_t size : {0u, 1u, 119u, 121u, 160u}) {
        Bytes record(size, 0);
        TMachineData d = StartMachineData();
        TSimulatedPosition p;
        std::string error;
        EXPECT_FALSE(DecodeMachineRecord(record, d, error)) << size;
        EXPECT_NE(error.find(std::to_string(size) + " bytes"), std::string::npos) << error;
        EXPECT_FALSE(DecodeSimulatedPosition(record, p, error)) << size;
    }
}

TEST(MachineLinkCodec, SimulatedPositionRecords) {
    // The coordinates and heading are exactly representable, so the decoded values compare equal.
    // IsSimulatedPositionRecord accepts this record and rejects a machine record.
    const auto good = fakemachine::simulatedPosition(3, 6543210.125, 123456.5, 42.25, 399.5f);
    EXPECT_TRUE(IsSimulatedPositionRecord(good));
    EXPECT_FALSE(IsSimulatedPositionRecord(fakemachine::machineRecord(distinctValues())));
    TSimulatedPosition p;
    std::string error;
    ASSERT_TRUE(DecodeSimulatedPosition(good, p, error)) << error;
    EXPECT_EQ(p.Quality, 3);
    EXPECT_EQ(p.X, 6543210.125);
    EXPECT_EQ(p.Y, 123456.5);
    EXPECT_EQ(p.Z, 42.25);
    EXPECT_EQ(p.Heading, 399.5f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each record breaks one value: a NaN X, a Y of 3.0e7, a negative infinite Z, or a NaN
    // heading.
    const fakemachine::Record bad[] = {
        fakemachine::simulatedPosition(1, nan, 0, 0, 0),
        fakemachine::simulatedPosition(1, 0, 3.0e7, 0, 0),
        fakemachine::simulatedPosition(1, 0, 0, -std::numeric_limits<double>::infinity(), 0),
        fakemachine::simulatedPosition(1, 0, 0, 0, std::numeric_limits<float>::quiet_NaN()),
    };
    // Quality reads 0 afterwards although each bad record carries 1, so a refused record fills
    // nothing in.
    for (const auto& r : bad) {
        TSimulatedPosition q;
        EXPECT_FALSE(DecodeSimulatedPosition(r, q, error));
        EXPECT_EQ(q.Quality, 0);
    }
}

// Keys lose [, ], =, ;, CR, LF, tab, slashes, backslashes and bytes above 0x7F. Blanks at either
// end are trimmed but inner ones are kept, and dots survive, so "..\..\etc/pw" becomes
// "....etcpw". A name with nothing left, including an empty one, gets kUnnamedBucketKey.
TEST(MachineLinkCodec, BucketNameBecomesACleanSettingsKey) {
    const struct {
        std::string raw;
        std::string key;
    } cases[] = {
        {"Ditch 1.8m", "Ditch 1.8m"},
        {"a=b", "ab"},
        {"[Common]", "Common"},
        {"x\r\n[y]\nz=1", "xyz1"},
        {"..\\..\\etc/pw", "....etcpw"},
        {";comment", "comment"},
        {"  padded  ", "padded"},
        {"\xE4ng \xF6", "ng"},
        {"", std::string(kUnnamedBucketKey)},
        {"[]=;\t", std::string(kUnnamedBucketKey)},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},  // all 16 characters, no terminating zero
    };
    for (const auto& c : cases) {
        TMachineData d;
        // At most 16 bytes are copied, the width of BucketName, so the 16-letter name fills the
        // field with no zero after it and the key must stop at the field's end.
        std::memcpy(d.BucketName, c.raw.data(), std::min<std::size_t>(16, c.raw.size()));
        EXPECT_EQ(BucketNameKey(d), c.key) << c.raw;
    }
}

// Truncation goes toward zero: -12.5 gives -12 and -0.9 gives 0. A value that falls outside
// -2147483648 to 2147483647 after truncating, or is NaN or infinite, gives no value.
TEST(MachineLinkCodec, TruncationRefusesWhatAnInt32CannotHold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        std::optional<std::int32_t> out;
    } cases[] = {
        {-12.5, -12}, {12.9, 12}, {-0.9, 0}, {2147483647.9, 2147483647}, {-2147483648.9, -2147483647 - 1},
        {2147483648.0, std::nullopt}, {-2147483649.0, std::nullopt}, {nan, std::nullopt}, {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    // The lowest int32 is written as -2147483647 - 1 because 2147483648 alone does not fit in an
    // int before the minus applies.
    for (const auto& c : cases) EXPECT_EQ(TruncToInt32(c.in), c.out) << c.in;
}

TEST(MachineLinkCodec, Type1RecordByteForByte) {
    TMachineSendValues v;
    // The height difference is BucketZ minus AlignmentHeight: 100 - 100.0125 = -0.0125 m, or -12.5
    // mm, which is sent as the int32 -12 (F4 FF FF FF).
    v.BucketZ = 100.0;
    v.AlignmentHeight = 100.0125;  // LineDZ -0.0125 m: -12 mm after truncation
    v.CrossSlope = 2.5f;           // 0x40200000
    v.SideFlipped = true;
    // The layout is two zero bytes, the type 1 as two little-endian bytes, and the total length 20
    // (0x14) as four. Then come the millimetre difference, the cross slope float, and the
    // SideFlipped flag as one byte followed by three zeros.
    const auto r = EncodeMachineRecord1(v);
    ASSERT_TRUE(r.has_value());
    const Bytes expected = {0x00, 0x00, 0x01, 0x00, 0x14, 0x00, 0x00, 0x00,  // header 0, 1, 20, 0
                            0xF4, 0xFF, 0xFF, 0xFF,                          // -12
                            0x00, 0x00, 0x20, 0x40,                          // 2.5f
                            0x01, 0x00, 0x00, 0x00};                         // flag, zero padding
    EXPECT_EQ(Bytes(r->begin(), r->end()), expected);

    // A NaN height gives no record. So does a difference of 100 - (-3.0e6) = 3000100 m, which is
    // 3000100000 mm, above the int32 maximum of 2147483647.
    v.AlignmentHeight = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(EncodeMachineRecord1(v).has_value());
    v.AlignmentHeight = -3.0e6;  // 3000 km: more millimetres than an int32 holds
    EXPECT_FALSE(EncodeMachineRecord1(v).has_value());
}

TEST(MachineLinkCodec, Type2RecordByteForByte) {
    // Type 2 is fixed: a header with type 2 and length 10 (0x0A), then the bytes 01 00.
    const auto r = EncodeMachineRecord2();
    EXPECT_EQ(Bytes(r.begin(), r.end()), (Bytes{0x00, 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00}));
}

TEST(MachineLinkCodec, Type101RecordFieldsAtTheirOffsets) {
    TMachineSendValues v;
    v.CurrentDZ = -0.125;
    v.TargetPoint = {1.5, 2.5, 3.5};
    v.Gps1 = {6543210.5, 123456.25, 45.75};
    v.Quality1 = 1;
    v.CentreDirectionGon = 100;  // 90 degrees on the wire
    v.Gps2 = {6543211.5, 123457.25, 46.75};
    v.Quality2 = 2;
    v.Heading2Gon = 9999.0;
    v.CenterX = 6543200.0;
    v.CenterY = 123400.0;
    v.BucketEdge = -1;
    v.HeadingSource = 2;
    v.GroundSpeed = 0.75;
    // The header carries type 101 (0x65) and length 144 (0x90). The fields follow one another with
    // no alignment gaps, as 8-byte doubles and 4-byte int32s, ending with GroundSpeed at bytes 136
    // to 144.
    const auto r = EncodeMachineRecord101(v);
    const std::uint8_t* p = r.data();
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), (Bytes{0x00, 0x00, 0x65, 0x00, 0x90, 0x00, 0x00, 0x00}));
    EXPECT_EQ(readDouble(p + 8), -0.125);
    EXPECT_EQ(readDouble(p + 16), 1.5);
    EXPECT_EQ(readDouble(p + 24), 2.5);
    EXPECT_EQ(readDouble(p + 32), 3.5);
    EXPECT_EQ(readDouble(p + 40), 6543210.5);
    EXPECT_EQ(readDouble(p + 48), 123456.25);
    EXPECT_EQ(readDouble(p + 56), 45.75);
    EXPECT_EQ(readInt32(p + 64), 1);
    EXPECT_EQ(readDouble(p + 68), 90.0);
    EXPECT_EQ(readDouble(p + 76), 6543211.5);
    EXPECT_EQ(readDouble(p + 84), 123457.25);
    EXPECT_EQ(readDouble(p + 92), 46.75);
    EXPECT_EQ(readInt32(p + 100), 2);
    // Heading2Gon goes out unchanged, unlike CentreDirectionGon, which is sent in degrees: 100 gon
    // × 360 / 400 = 90.
    EXPECT_EQ(readDouble(p + 104), 9999.0);
    EXPECT_EQ(readDouble(p + 112), 6543200.0);
    EXPECT_EQ(readDouble(p + 120), 123400.0);
    EXPECT_EQ(readInt32(p + 128), -1);
    // HeadingSource 2 is sent as 1, and HeadingSource 1 as 0 (checked below).
    EXPECT_EQ(readInt32(p + 132), 1);
    EXPECT_EQ(readDouble(p + 136), 0.75);

    v.HeadingSource = 1;
    EXPECT_EQ(readInt32(EncodeMachineRecord101(v).data() + 132), 0);
}

TEST(MachineLinkCodec, WhichSystemsOpenTheWriteSide) {
    // Systems 3 and 9 want the write side once Bno reaches 100, up to 255. Systems 0, 4 and 7 do
    // not, even at Bno 200.
    const struct {
        int exaSyst;
        std::uint8_t bno;
        bool wanted;
    } cases[] = {
        {3, 99, false}, {3, 100, true}, {3, 255, true}, {9, 99, false}, {9, 100, true},
        {0, 200, false}, {4, 200, false}, {7, 200, false},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteSideWanted(c.exaSyst, c.bno), c.wanted) << c.exaSyst << "/" << int(c.bno);
}

}  // namespace
