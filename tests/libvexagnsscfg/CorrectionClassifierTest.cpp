// Which correction messages a stream sends, and the statistics of those it accepts.
#include <gtest/gtest.h>

#include <cstring>

#include "CorrectionClassifier.h"
#include "TestFrames.h"
#include "satio.h"

using satiotest::Bytes;
using vexacfg::ClassifyHeader;
using vexacfg::MessageHeader;

namespace {

// Writes the 12-bit message number into the first payload bits: its high 8 bits fill byte 0 and
// its low 4 bits the top of byte 1. For 1005 = 0x3ED that gives 0x3E and 0xD3.
Bytes rtcm3(unsigned number, std::size_t payloadBytes) {
    Bytes payload(payloadBytes, 0x5A);
    payload[0] = static_cast<std::uint8_t>(number >> 4);
    payload[1] = static_cast<std::uint8_t>(((number & 0xF) << 4) | 0x3);
    return satiotest::rtcm3Frame(payload);
}

// The CMR message type sits in the top three bits of byte 5: 0x20 is type 1, 0xA0 type 5, 0xC0
// type 6.
Bytes cmrWithByte5(std::uint8_t byte5, std::uint8_t byte1 = 0) {
    Bytes f = satiotest::cmr(10, 0, byte1);
    f[5] = byte5;
    return f;
}

// Drops the last n bytes, leaving a frame shorter than its header announces.
Bytes cut(const Bytes& f, std::size_t n) { return Bytes(f.begin(), f.end() - static_cast<std::ptrdiff_t>(n)); }

// One classifier case: stream format, frame, whether it is accepted, and the expected number and
// total length when it is.
struct Case {
    const char* what;
    std::uint16_t format;
    Bytes frame;
    bool accepted;
    std::uint32_t number;
    std::uint32_t length;
};

class ClassifyTable : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifyTable, HeaderDecidesNumberLengthAndAcceptance) {
    const Case& c = GetParam();
    satio::ThirtyBitWord word;
    const auto h = ClassifyHeader(c.format, c.frame.data(), static_cast<int>(c.frame.size()), word);
    ASSERT_EQ(h.has_value(), c.accepted) << c.what;
    if (!h) return;
    EXPECT_EQ(h->number, c.number) << c.what;
    EXPECT_EQ(h->length, c.length) << c.what;
}

// Lays out an RTCM 3 header by hand with any 16-bit length field and frame size. This reaches
// sizes the payload helper does not. The reported length is field+6, so 2041 gives 2047, while a
// field of 2042 would reach 2048 and is refused.
Bytes big(std::uint16_t field, unsigned number, std::size_t total) {
    Bytes f(total, 0x11);
    f[0] = 0xD3;
    f[1] = static_cast<std::uint8_t>(field >> 8);
    f[2] = static_cast<std::uint8_t>(field);
    f[3] = static_cast<std::uint8_t>(number >> 4);
    f[4] = static_cast<std::uint8_t>((number & 0xF) << 4);
    return f;
}

// Each RTCM 3 payload of n bytes reports n+6, and NavCom frames report 4 more than the helper's
// first argument. Format 0xFFFF matches no decoder, so every frame is refused.
INSTANTIATE_TEST_SUITE_P(
    Formats, ClassifyTable,
    ::testing::Values(
        Case{"CMR type 1", MsgCmr, cmrWithByte5(0x20), true, 1, 16},
        Case{"CMR type 5", MsgCmr, cmrWithByte5(0xA0), true, 5, 16},
        Case{"CMR type 6", MsgCmr, cmrWithByte5(0xC0), false, 0, 0},
        Case{"CMR status byte set", MsgCmr, cmrWithByte5(0x20, 1), false, 0, 0},
        Case{"CMR cut short", MsgCmr, cut(cmrWithByte5(0x20), 1), false, 0, 0},
        Case{"RTCM 3 length field 19", MsgRtcm3, rtcm3(1005, 19), true, 1005, 25},
        Case{"RTCM 3 1001", MsgRtcm3, rtcm3(1001, 8), true, 1001, 14},
        Case{"RTCM 3 1033", MsgRtcm3, rtcm3(1033, 8), true, 1033, 14},
        Case{"RTCM 3 1000", MsgRtcm3, rtcm3(1000, 8), false, 0, 0},
        Case{"RTCM 3 1034", MsgRtcm3, rtcm3(1034, 8), false, 0, 0},
        Case{"RTCM 3 MSM 1077", MsgRtcm3, rtcm3(1077, 8), false, 0, 0},
        Case{"RTCM 3 reaching 2048", MsgRtcm3, big(2042, 1005, 2048), false, 0, 0},
        Case{"RTCM 3 at 2047", MsgRtcm3, big(2041, 1005, 2047), true, 1005, 2047},
        Case{"RTCM 3 cut short", MsgRtcm3, cut(rtcm3(1005, 19), 1), false, 0, 0},
        Case{"NavCom RTK", MsgNctRtk, satiotest::navcomRtk(20, 0x51), true, 0x51, 24},
        Case{"NavCom RTK type 0", MsgNctRtk, satiotest::navcomRtk(8, 0x00), true, 0, 12},
        Case{"NavCom RTK cut short", MsgNctRtk, cut(satiotest::navcomRtk(20, 0x51), 1), false, 0, 0},
        Case{"no format: RTCM 3", 0xFFFF, rtcm3(1005, 19), false, 0, 0},
        Case{"no format: CMR", 0xFFFF, cmrWithByte5(0x20), false, 0, 0},
        Case{"no format: NavCom", 0xFFFF, satiotest::navcomRtk(20), false, 0, 0}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Google Test case names may hold only letters, digits and underscores, so every other
        // character of the label becomes '_'.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

struct Rtcm2Result {
    bool accepted;
    std::uint32_t number;
    std::uint32_t length;
};

// The word is owned by the caller, so RTCM 2 state carries from one frame to the next. A negative
// received count means the whole frame arrived.
Rtcm2Result classify2(satio::ThirtyBitWord& word, const Bytes& f, int received = -1) {
    const auto h = ClassifyHeader(MsgRtcm2, f.data(), received < 0 ? static_cast<int>(f.size()) : received, word);
    return h ? Rtcm2Result{true, h->number, h->length} : Rtcm2Result{false, 0, 0};
}

TEST(ClassifyRtcm2, TypeAndLengthFromTheFirstTwoWords) {
    satiotest::Rtcm2Encoder enc;
    satio::ThirtyBitWord word;
    const auto r = classify2(word, enc.frame(9, 17, 1, {0x123456, 0x654321, 0x0F0F0F}));
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.number, 9u);
    // Three data words give length 15, and two give 10 further down, five bytes per data word.
    EXPECT_EQ(r.length, 15u);
}

TEST(ClassifyRtcm2, RejectedFramesStillAdvanceTheWordChain) {
    // A type-0 frame whose last word leaves D30* set: the next frame's words are sent complemented,
    // so its first word passes only when the rejected frame was fed through the same word.
    satiotest::Rtcm2Encoder enc;
    Bytes zero;
    // Tries data values until a type-0 frame leaves D30* set. It then replays that same frame on a
    // fresh encoder so that enc continues from that frame's state; zero keeps the matching frame.
    for (std::uint32_t d = 0; d < 64; ++d) {
        satiotest::Rtcm2Encoder probe;
        zero = probe.frame(0, 5, 2, {d});
        if (probe.d30 == 1) {
            enc = satiotest::Rtcm2Encoder{};
            enc.frame(0, 5, 2, {d});
            break;
        }
    }
    ASSERT_EQ(enc.d30, 1u);
    const Bytes next = enc.frame(3, 5, 3, {0xABCDEF});

    satio::ThirtyBitWord chained;
    // The refused type-0 frame must still pass through the word, otherwise the complemented next
    // frame fails, as the fresh word below shows.
    EXPECT_FALSE(classify2(chained, zero).accepted) << "type 0";
    EXPECT_TRUE(classify2(chained, next).accepted);
    satio::ThirtyBitWord alone;
    EXPECT_FALSE(classify2(alone, next).accepted) << "out of step without the rejected frame";

    // Bad parity in the first word: rejected, and the frame after it still passes.
    satiotest::Rtcm2Encoder enc2;
    Bytes bad = enc2.frame(1, 5, 1, {1, 2});
    // Flipping one bit of the first word breaks its parity.
    bad[2] ^= 0x01;
    const Bytes after = enc2.frame(1, 5, 2, {3, 4});
    satio::ThirtyBitWord word;
    EXPECT_FALSE(classify2(word, bad).accepted);
    const auto r = classify2(word, after);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.length, 10u);
}

TEST(ClassifyRtcm2, ShorterThanItsHeaderIsRejectedAndFeedsOnlyWhatArrived) {
    satiotest::Rtcm2Encoder enc;
    Bytes f = enc.frame(1, 5, 1, {1, 2, 3});
    f.insert(f.end(), 20, 0x7F);   // stale buffer bytes beyond the received length
    satio::ThirtyBitWord word;
    // Only 20 of the 25 frame bytes count as received, so the header is incomplete.
    EXPECT_FALSE(classify2(word, f, 20).accepted);
    satio::ThirtyBitWord fed;
    for (int i = 0; i < 20; ++i) fed.append(f[static_cast<std::size_t>(i)]);
    // The classifier must feed the word only the received bytes, not the stale ones after them.
    EXPECT_EQ(word.all(), fed.all()) << "only the 20 received bytes go through the word";
    satio::ThirtyBitWord whole;
    EXPECT_TRUE(classify2(whole, f, 25).accepted);
}

// Per message number it keeps a count and the seconds between the last two arrivals: 2000 clock
// units give 2.0, and -1 marks a number seen once. It also keeps the last length (19+6 = 25, 30+6
// = 36). A refused message such as 1077 is not counted.
TEST(MessageClassifier, CountsIntervalsAndLengthsPerNumber) {
    vexacfg::cNtripServerInfo info;
    platform::FakeClock clock;
    vexacfg::MessageClassifier c(MsgRtcm3, info, clock);
    const Bytes a = rtcm3(1005, 19);
    const Bytes b = rtcm3(1004, 30);
    auto send = [&](const Bytes& f) { return c.Classify(reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size())); };
    EXPECT_TRUE(send(a));
    EXPECT_TRUE(send(b));
    clock.advance(2000);
    EXPECT_TRUE(send(a));
    EXPECT_FALSE(send(rtcm3(1077, 8)));
    const auto s = vexacfg::TakeSnapshot(info);
    EXPECT_EQ(s.MsgCount, (std::map<std::uint32_t, std::uint32_t>{{1004, 1}, {1005, 2}}));
    EXPECT_EQ(s.MsgInterval.at(1004), -1.0f);
    EXPECT_FLOAT_EQ(s.MsgInterval.at(1005), 2.0f);
    EXPECT_EQ(s.MsgLength.at(1004), 36u);
    EXPECT_EQ(s.MsgLength.at(1005), 25u);
}

}  // namespace
