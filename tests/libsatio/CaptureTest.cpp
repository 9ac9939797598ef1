// Real receiver captures straight into the framers; counts come from the independent scans of
// CaptureIndependent.h. (The replay through a pseudo-terminal is in ApiTest.cpp.)
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "CaptureIndependent.h"
#include "PacketSniffers.h"
#include "SetAgainstBytewise.h"

using namespace satio;
using namespace satiotest;

namespace {

std::vector<Bytes> frame(int type, const Bytes& stream) {
    auto s = makeSniffer(type);
    std::vector<Bytes> out;
    for (std::size_t at = 0; at < stream.size(); at += 32) {   // reads of 32 bytes, as the engine does
        s->Scan(stream.data() + at, std::min<std::size_t>(32, stream.size() - at),
                FrameSink{[](void* c, const PacketSniffer& sn) {
                              static_cast<std::vector<Bytes>*>(c)->emplace_back(sn.frame(), sn.frame() + sn.frameLength());
                          },
                          &out});
    }
    return out;
}

}  // namespace

TEST(Captures, NmeaSentencesWithGoodChecksumAllArrive) {
    for (const char* name : {"nmea-rtk.log", "nmea-fuzzy-cases.log", "hemi.log", "rst39.log", "saab-r4.log",
                             "skytraq-PX1172RH_DS.log", "quectel-l76k-nmea.log"}) {
        SCOPED_TRACE(name);
        const Bytes stream = fakereceiver::loadCapture(capturePath(name));
        const int expected = countNmeaLinesWithGoodChecksum(stream);
        ASSERT_GT(expected, 10);
        int good = 0;
        for (const Bytes& f : frame(MsgNmea, stream)) {
            ASSERT_EQ(f.back(), 0);
            if (nmeaChecksumOk(std::string(f.begin(), f.end() - 1))) ++good;
        }
        EXPECT_EQ(good, expected);
    }
}

TEST(Captures, Rtcm3FramesMatchIndependentCrcScan) {
    for (const char* name : {"rtcm3.log", "rtcm3.2.log", "rtcm3.bndm.log", "rtcm3_102x135.log", "ublox-zed-f9t-rtcm3.log",
                             "ublox-f9p-rtcm.log"}) {
        SCOPED_TRACE(name);
        const Bytes stream = fakereceiver::loadCapture(capturePath(name));
        const int expected = countRtcm3Frames(stream);
        ASSERT_GT(expected, 0);
        const auto frames = frame(MsgRtcm3, stream);
        EXPECT_EQ(static_cast<int>(frames.size()), expected);
        for (const Bytes& f : frames) EXPECT_EQ(crc24qBitwise(f.data(), f.size() - 3), (std::uint32_t{f[f.size() - 3]} << 16) | (f[f.size() - 2] << 8) | f.back());
    }
}

TEST(Captures, Rtcm2FramesHaveValidWordsAndFollowEachOther) {
    for (const char* name : {"rtcm2.bend.log", "naujoks-rtcm2.log"}) {
        SCOPED_TRACE(name);
        const Bytes stream = fakereceiver::loadCapture(capturePath(name));
        const auto frames = frame(MsgRtcm2, stream);
        std::printf("%s: %zu RTCM 2 frames\n", name, frames.size());
        ASSERT_GT(frames.size(), 0u);
        // Each frame checked word by word with the test's own parity equations.
        for (const Bytes& f : frames) {
            ASSERT_EQ(f.size() % 5, 0u);
            std::uint32_t prev = 0;
            for (std::size_t w = 0; w < f.size() / 5; ++w) {
                std::uint32_t word = 0;
                for (std::size_t k = 0; k < 5; ++k) {
                    const unsigned six = f[w * 5 + k] & 0x3F;
                    unsigned unrolled = 0;
                    for (int b = 0; b < 6; ++b)
                        if (six & (1u << b)) unrolled |= 1u << (5 - b);
                    word = (word << 6) | unrolled;
                }
                const unsigned d29 = (prev >> 1) & 1, d30 = prev & 1;
                std::uint32_t data = (word >> 6) & 0xFFFFFF;
                if (d30) data ^= 0xFFFFFF;
                if (w > 0) {
                    EXPECT_EQ(gpsParity(data, d29, d30), word & 0x3F) << "word " << w;
                }
                if (w == 1) {
                    EXPECT_EQ(f.size() / 5 - 2, (data >> 3) & 0x1F);   // length field
                }
                prev = word;
            }
        }
    }
}

// Every capture, alone and as the framing benchmark mixes them with binary packets, through the
// main program's set and the set of all eight in the engine's reads of 32 bytes (and reads of 16 to
// 31, the first of each cut differently): the same frames in the same order as each sniffer of the
// set fed the same bytes one by one.
TEST(Captures, SnifferSetsGiveTheFramesOfTheBytesOneByOne) {
    std::vector<Bytes> streams;
    Bytes mixed;
    for (const char* name : {"hemi.log", "naujoks-rtcm2.log", "nmea-fuzzy-cases.log", "nmea-rtk.log", "quectel-l76k-nmea.log", "rst39.log",
                             "rtcm2.bend.log", "rtcm2.log", "rtcm3.2.log", "rtcm3.bndm.log", "rtcm3.log", "rtcm3_102x135.log", "saab-r4.log",
                             "skytraq-PX1172RH_DS.log", "ublox-f9p-rtcm.log", "ublox-zed-f9t-rtcm3.log"}) {
        streams.push_back(fakereceiver::loadCapture(capturePath(name)));
        mixed = cat(mixed, streams.back());
        Bytes body(static_cast<std::size_t>(60 + 11 * streams.size()));
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13);
        for (int k = 0; k < 3; ++k) mixed = cat(mixed, navcomBinary("[PVT1B]", body));
    }
    streams.push_back(mixed);
    std::size_t frames = 0;
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const Bytes& stream = streams[k];
        for (int mask : {MsgNmea | MsgNctBinary, -1}) {
            for (std::size_t size : {std::size_t{32}, 16 + k % 16}) {
                SCOPED_TRACE(testing::Message() << "stream " << k << " mask " << mask << " reads of " << size);
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, ReadsOf(size, size == 32 ? 32 : 1 + k), expected));
                frames += expected.size();
            }
        }
    }
    EXPECT_GT(frames, 10000u);
}
