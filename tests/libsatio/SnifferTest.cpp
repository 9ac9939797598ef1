// Every framer against frames built from their layouts: main paths, the drops, and resync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <utility>

#include "FakeReceiver.h"
#include "PacketSniffers.h"
#include "SetAgainstBytewise.h"
#include "TestFrames.h"

using namespace satio;
using namespace satiotest;

namespace {

// Leaves the 256-bit framing chosen again at the end of a test that switches it off.
struct WideFramingRestored {
    ~WideFramingRestored() { SelectWideFraming(true); }
};

std::vector<Bytes> framesByProbe(PacketSniffer& s, const Bytes& in) {
    std::vector<Bytes> out;
    for (std::uint8_t b : in)
        if (s.Probe(static_cast<char>(b)) == kProbeComplete) out.emplace_back(s.frame(), s.frame() + s.frameLength());
    return out;
}

std::vector<Bytes> framesByScan(PacketSniffer& s, const Bytes& in, std::size_t chunk) {
    std::vector<Bytes> out;
    for (std::size_t at = 0; at < in.size(); at += chunk) {
        const std::size_t n = std::min(chunk, in.size() - at);
        s.Scan(in.data() + at, n, FrameSink{[](void* c, const PacketSniffer& sn) {
                                               static_cast<std::vector<Bytes>*>(c)->emplace_back(sn.frame(), sn.frame() + sn.frameLength());
                                           },
                                           &out});
    }
    return out;
}

Bytes withNul(const std::string& s) {
    Bytes b = bytesOf(s);
    b.push_back(0);
    return b;
}

struct Case {
    const char* legend;
    int type;
    Bytes input;
    std::vector<Bytes> expected;
};

std::vector<Case> cases() {
    const std::string gga = nmea("GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");
    std::string hdtLower = nmea("GPHDT,,T");   // "*1B": written "*1b" by some receivers
    hdtLower.back() = static_cast<char>(std::tolower(hdtLower.back()));
    std::string ggaWrongCs = gga;
    ggaWrongCs.back() = ggaWrongCs.back() == '0' ? '1' : '0';
    const std::string fits = nmea("GPXXX," + std::string(501, 'x'));      // 509 bytes up to '*'
    const std::string tooLong = nmea("GPXXX," + std::string(502, 'x'));
    const Bytes bin = navcomBinary("[PVT1B]", 40);
    const Bytes boot = navcomBoot(30);
    const std::string tag34 = "[" + std::string(31, 'X') + "B]", tag35 = "[" + std::string(32, 'X') + "B]";
    const Bytes rtcm = rtcm3Frame(Bytes(19, 0x5A));
    Bytes rtcmBadCrc = rtcm;
    rtcmBadCrc.back() ^= 0x01;
    Rtcm2Encoder enc;
    const Bytes r2a = enc.frame(1, 5, 0, {0x123456, 0x654321, 0x0F0F0F});
    const Bytes r2b = enc.frame(9, 5, 1, {0xAAAAAA, 0x555555});
    Bytes cmrNoEnd = cmr(10);
    cmrNoEnd.pop_back();
    const std::string text510(510, 'x');
    return {
        {"GGA with CR LF", MsgNmea, bytesOf(gga + "\r\n"), {withNul(gga)}},
        {"proprietary address of 7 capitals", MsgNmea, bytesOf("$PNCTGGA,1*55\r\n"), {withNul("$PNCTGGA,1*55")}},
        {"':'..'@' are no checksum digits", MsgNmea, bytesOf("$GPGGA,1*:@"), {}},
        {"lower-case address drops", MsgNmea, bytesOf("$gpGGA,1*4B\r\n"), {}},
        {"lower-case checksum digits compare by value", MsgNmea, bytesOf(hdtLower + "\r\n"), {withNul(hdtLower)}},
        {"wrong checksum drops", MsgNmea, bytesOf(ggaWrongCs + "\r\n"), {}},
        {"wrong checksum, then a good sentence", MsgNmea, bytesOf(ggaWrongCs + "\r\n" + gga + "\r\n"), {withNul(gga)}},
        {"control byte inside drops", MsgNmea, bytesOf("$GPGGA,1\n2*4F"), {}},
        {"509 bytes up to '*' fit", MsgNmea, bytesOf(fits), {withNul(fits)}},
        {"510 bytes up to '*' drop", MsgNmea, bytesOf(tooLong), {}},
        {"garbage, then a sentence", MsgNmea, cat(Bytes{0x00, '$', 'G', 0xFF}, bytesOf(gga)), {withNul(gga)}},

        {"ASCII reply up to CR", MsgNctAscii, bytesOf("[VERSION]1.2 x\r\n"), {withNul("[VERSION]1.2 x")}},
        {"']' before the 4th byte is a tag byte", MsgNctAscii, bytesOf("[]]AC]t\r"), {withNul("[]]AC]t")}},
        {"binary tag is not ASCII", MsgNctAscii, bin, {}},
        {"511 bytes and CR fit", MsgNctAscii, bytesOf("[ABC]" + std::string(506, 't') + "\r"), {withNul("[ABC]" + std::string(506, 't'))}},
        {"512 bytes without CR drop", MsgNctAscii, bytesOf("[ABC]" + text510 + "\r"), {}},

        {"binary packet", MsgNctBinary, bin, {bin}},
        {"binary body of 2000", MsgNctBinary, navcomBinary("[PVT1B]", 2000), {navcomBinary("[PVT1B]", 2000)}},
        {"binary body of 2001 drops", MsgNctBinary, navcomBinary("[PVT1B]", 2001), {}},
        {"binary body of 0 drops", MsgNctBinary, navcomBinary("[PVT1B]", 0), {}},
        {"binary tag of two bytes", MsgNctBinary, navcomBinary("[AB]", 12), {navcomBinary("[AB]", 12)}},
        {"binary tag of one byte drops", MsgNctBinary, navcomBinary("[B]", 12), {}},
        {"binary packet of 2048 bytes fits", MsgNctBinary, navcomBinary(tag34, 2000), {navcomBinary(tag34, 2000)}},
        {"binary packet over 2048 bytes drops", MsgNctBinary, navcomBinary(tag35, 2000), {}},
        {"ASCII tag is not binary", MsgNctBinary, bytesOf("[VERSION]1.2\r"), {}},
        {"boot-loader frame is not binary", MsgNctBinary, boot, {}},

        {"boot-loader frame", MsgNctBoot, boot, {boot}},
        {"boot-loader frame over 256 drops", MsgNctBoot, navcomBoot(256 - 11 - 2 - 5 + 1), {}},
        {"boot-loader frame of 256 fits", MsgNctBoot, navcomBoot(256 - 11 - 2 - 5), {navcomBoot(256 - 11 - 2 - 5)}},

        {"CMR packet", MsgCmr, cmr(10), {cmr(10)}},
        {"CMR message type 4 drops", MsgCmr, cmr(10, 4), {}},
        {"CMR status not 0 drops", MsgCmr, cmr(10, 0, 1), {}},
        {"CMR missing end byte, then a good one", MsgCmr, cat(cmrNoEnd, cmr(12)), {cmr(12)}},
        {"RTK packet is not CMR", MsgCmr, navcomRtk(20), {}},

        {"RTK packet", MsgNctRtk, navcomRtk(20), {navcomRtk(20)}},
        {"RTK length 3 drops", MsgNctRtk, navcomRtk(3), {}},
        {"RTK type below 0x50 drops", MsgNctRtk, navcomRtk(20, 0x4F), {}},

        {"RTCM 3 frame", MsgRtcm3, rtcm, {rtcm}},
        {"RTCM 3 with one changed CRC byte", MsgRtcm3, rtcmBadCrc, {}},
        {"RTCM 3 after garbage", MsgRtcm3, cat(Bytes{0xD3, 0xFF, 0x12, 0x00}, rtcm), {rtcm}},

        {"RTCM 2 frames", MsgRtcm2, cat(r2a, r2b), {r2a, r2b}},
    };
}

}  // namespace

TEST(Sniffers, TableOfFrames) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.legend);
        auto byProbe = makeSniffer(c.type);
        ASSERT_NE(byProbe, nullptr);
        EXPECT_EQ(framesByProbe(*byProbe, c.input), c.expected);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{32}, c.input.size() + 1}) {
            auto byScan = makeSniffer(c.type);
            EXPECT_EQ(framesByScan(*byScan, c.input, chunk), c.expected) << "chunk " << chunk;
        }
        EXPECT_EQ(byProbe->frameType(), c.type);
    }
}

// Streams of whole, cut, damaged and run-together frames of every kind with noise between them,
// weighted towards the bytes the framers decide on (start bytes, '*', CR, ETX, the RTCM 2
// preamble bytes, 6-of-8 bytes). Scan, fed in reads of random length, must report exactly the
// frames that Probe reports byte by byte, and leave the same last result after every read.
namespace {
Bytes randomisedStream(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Rtcm2Encoder enc;
    const std::uint8_t decisive[] = {'$', '[', ']', '*', '\r', '\n', 0x02, 0x03, 0x99, 0x66, 0x59, 0xD3, 0x00, 'B', 'A', '0', 'F'};
    Bytes s;
    while (s.size() < 20000) {
        Bytes piece;
        switch (pick(11)) {
        case 0:   // some near the 509 bytes that may come before '*'
            piece = bytesOf(nmea("GPGGA,1," + std::string(static_cast<std::size_t>(pick(4) ? pick(80) : 490 + pick(20)), 'x')));
            break;
        case 1: {
            // Some near the 511 bytes before CR. Mostly the usual tag; also tags of the edge bytes
            // ('0' and '`' are tag bytes, '/' and 'a' none), with an early ']', and holding a
            // binary tag's ending before their own.
            static const char* const kTags[] = {"[VERSION]", "[VERSION]", "[`@_]", "[0/]", "[a]", "[]]AC]", "[B]X]", "[XB]]"};
            const std::string tag = kTags[pick(static_cast<int>(std::size(kTags)))];
            piece = bytesOf(tag + std::string(static_cast<std::size_t>(pick(4) ? pick(40) : 495 + pick(15)), 't') + "\r");
            break;
        }
        case 2: {
            // Mostly the usual tag; also the shortest, long ones, a boot loader's and ones that are no binary tag.
            static const char* const kTags[] = {"[PVT1B]", "[PVT1B]", "[PVT1B]", "[AB]", "[B]", "[0B]", "[Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9B]",
                                                "[Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9Z9B]", "[BOOTLOADB]", "[XBOOTLOADB]", "[PVT1]", "[PV]T1B]"};
            const std::string tag = kTags[pick(static_cast<int>(std::size(kTags)))];
            piece = navcomBinary(tag, static_cast<std::size_t>(1 + pick(300)), static_cast<std::uint8_t>(pick(256)));
            break;
        }
        case 3: piece = navcomBoot(static_cast<std::size_t>(1 + pick(230))); break;
        case 4: piece = cmr(static_cast<std::size_t>(1 + pick(60))); break;
        case 5: piece = navcomRtk(4 + pick(100)); break;
        case 6: {
            Bytes payload(static_cast<std::size_t>(pick(200)));
            for (auto& b : payload) b = static_cast<std::uint8_t>(pick(256));
            piece = rtcm3Frame(payload);
            break;
        }
        case 7: {
            std::vector<std::uint32_t> words(static_cast<std::size_t>(1 + pick(6)));
            for (auto& w : words) w = static_cast<std::uint32_t>(rng()) & 0xFFFFFFu;
            piece = enc.frame(static_cast<unsigned>(pick(64)), static_cast<unsigned>(pick(1024)), static_cast<unsigned>(pick(8)), words);
            break;
        }
        case 8:   // 6-of-8 noise, where the RTCM 2 search does its word arithmetic
            for (int i = pick(40); i > 0; --i) piece.push_back(static_cast<std::uint8_t>(0x40 | pick(64)));
            break;
        default:
            for (int i = pick(40); i > 0; --i)
                piece.push_back(pick(2) ? decisive[pick(static_cast<int>(sizeof decisive))] : static_cast<std::uint8_t>(pick(256)));
            break;
        }
        if (!piece.empty() && pick(4) == 0) piece.resize(static_cast<std::size_t>(pick(static_cast<int>(piece.size()))));   // cut
        if (!piece.empty() && pick(4) == 0) piece[static_cast<std::size_t>(pick(static_cast<int>(piece.size())))] ^= static_cast<std::uint8_t>(1 + pick(255));
        s = cat(std::move(s), piece);
    }
    return s;
}
}  // namespace

TEST(Sniffers, ScanMatchesProbeOnRandomisedStreams) {
    std::mt19937 rng(20240611);
    std::map<int, std::size_t> framesSeen;
    for (int round = 0; round < 12; ++round) {
        const Bytes stream = randomisedStream(rng);
        for (auto& byProbe : makeSniffers(-1)) {
            SCOPED_TRACE(testing::Message() << "round " << round << " type " << byProbe->frameType());
            auto byScan = makeSniffer(byProbe->frameType());
            std::vector<Bytes> expected, got;
            auto sink = FrameSink{[](void* c, const PacketSniffer& sn) {
                                      static_cast<std::vector<Bytes>*>(c)->emplace_back(sn.frame(), sn.frame() + sn.frameLength());
                                  },
                                  &got};
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t n = std::min<std::size_t>(1 + rng() % 64, stream.size() - at);
                for (std::size_t i = at; i < at + n; ++i)
                    if (byProbe->Probe(static_cast<char>(stream[i])) == kProbeComplete)
                        expected.emplace_back(byProbe->frame(), byProbe->frame() + byProbe->frameLength());
                byScan->Scan(stream.data() + at, n, sink);
                at += n;
                ASSERT_EQ(byScan->lastResult(), byProbe->lastResult()) << "after byte " << at;
                ASSERT_EQ(got.size(), expected.size()) << "after byte " << at;
            }
            EXPECT_EQ(got, expected);
            framesSeen[byProbe->frameType()] += expected.size();
        }
    }
    for (auto& s : makeSniffers(-1)) EXPECT_GT(framesSeen[s->frameType()], 100u) << "type " << s->frameType() << " barely exercised";
}

// A hook's set classifies each read once and passes over sniffers waiting for a start byte the
// read does not hold. Held against the plain form: every sniffer of the mask fed byte by byte with
// Probe, one after the other over each read. Same frames, same order, same last results.
TEST(SnifferSet, SameFramesInTheSameOrderAsEachSnifferByteByByte) {
    std::mt19937 rng(5407);
    std::map<int, std::size_t> framesSeen;
    const int masks[] = {MsgNmea | MsgNctBinary, -1, MsgNmea, MsgNctAscii | MsgNctBoot | MsgRtcm3, MsgCmr | MsgRtcm2 | MsgNctRtk};
    for (int round = 0; round < 6; ++round) {
        const Bytes stream = randomisedStream(rng);
        for (int mask : masks) {
            SCOPED_TRACE(testing::Message() << "round " << round << " mask " << mask);
            std::vector<TaggedFrame> expected;
            // Mostly the engine's reads of up to 32 bytes; some past the 64 one classification covers.
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, [&rng] {
                const std::size_t most = rng() % 8 ? 32 : 100;
                return 1 + rng() % most;
            }, expected));
            for (const TaggedFrame& f : expected) ++framesSeen[f.first];
        }
    }
    for (auto& s : makeSniffers(-1)) EXPECT_GT(framesSeen[s->frameType()], 100u) << "type " << s->frameType() << " barely exercised";
}

// Every read size a set handles differently (under 16 bytes, 16 to 32, up to 64, beyond 64), each
// kind alone and in the usual sets, against the plain form fed byte by byte.
TEST(SnifferSet, EveryReadSizeGivesTheFramesOfTheBytesOneByOne) {
    std::mt19937 rng(90210);
    std::vector<int> masks = {MsgNmea | MsgNctBinary, -1, MsgNmea | MsgNctAscii | MsgNctBinary | MsgNctBoot};
    for (auto& s : makeSniffers(-1)) masks.push_back(s->frameType());
    std::map<int, std::size_t> framesSeen;
    const Bytes stream = randomisedStream(rng);
    for (std::size_t size = 1; size <= 70; ++size) {
        for (int mask : masks) {
            SCOPED_TRACE(testing::Message() << "reads of " << size << " mask " << mask);
            std::vector<TaggedFrame> expected;
            // A different cut of the same stream for each size.
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, ReadsOf(size, 1 + (size * 7) % 13), expected));
            for (const TaggedFrame& f : expected) ++framesSeen[f.first];
        }
    }
    for (auto& s : makeSniffers(-1)) EXPECT_GT(framesSeen[s->frameType()], 100u) << "type " << s->frameType() << " barely exercised";
}

// The frame types a set hands on to a sink that sets the stop flag at each frame, as a callback
// that unhooks its hook.
struct StoppingSink {
    std::vector<int> types;
    bool stop = false;
    FrameSink sink() {
        return {[](void* c, const PacketSniffer& sn) {
                    auto* s = static_cast<StoppingSink*>(c);
                    s->types.push_back(sn.frameType());
                    s->stop = true;
                },
                this};
    }
};

TEST(SnifferSet, StopEndsTheReadBeforeTheNextSniffer) {
    const Bytes read = cat(bytesOf(nmea("GPGGA,1,2")), navcomBinary("[PVT1B]", 10, 7));
    StoppingSink seen;
    SnifferSet set(MsgNmea | MsgNctBinary);
    const FrameSink sink = seen.sink();
    set.Scan(read.data(), read.size(), sink, &seen.stop);
    EXPECT_EQ(seen.types, std::vector<int>{MsgNmea});
    seen.stop = false;
    set.Scan(read.data(), 20, sink, &seen.stop);   // a short read: one classification, same rule
    EXPECT_EQ(seen.types, (std::vector<int>{MsgNmea, MsgNmea}));
}

// The same when the sniffer after the one that hands the frame on would take the read without a
// decision: a sentence inside a binary packet's body stops the read before the binary sniffer, which
// then never sees those bytes, as a binary sniffer fed every byte but those.
TEST(SnifferSet, StopEndsTheReadBeforeASnifferInsideABody) {
    const Bytes packet = navcomBinary("[PVT1B]", cat(cat(Bytes(40, 0x11), bytesOf(nmea("GPGGA,1,2"))), Bytes(60, 0x11)));
    const std::size_t stopped = 7 + 9 + 40 - 4;   // the read that holds the sentence, four bytes into it
    StoppingSink seen;
    SnifferSet set(MsgNmea | MsgNctBinary);
    const FrameSink sink = seen.sink();
    NCTBINSniffer alone;
    std::size_t aloneFrames = 0;
    auto feedAlone = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) aloneFrames += alone.Probe(static_cast<char>(packet[i])) == kProbeComplete;
    };
    set.Scan(packet.data(), stopped, sink, &seen.stop);
    feedAlone(0, stopped);
    set.Scan(packet.data() + stopped, 32, sink, &seen.stop);
    EXPECT_EQ(seen.types, std::vector<int>{MsgNmea});
    EXPECT_EQ(set[1].lastResult(), alone.lastResult());
    seen.stop = false;
    for (std::size_t at = stopped + 32; at < packet.size(); at += 32) {
        const std::size_t n = std::min<std::size_t>(32, packet.size() - at);
        set.Scan(packet.data() + at, n, sink, &seen.stop);
        feedAlone(at, at + n);
        ASSERT_EQ(set[1].lastResult(), alone.lastResult()) << "after byte " << at + n;
    }
    EXPECT_EQ(seen.types, std::vector<int>{MsgNmea});
    EXPECT_EQ(aloneFrames, 0u);
}

// The same when the sentence ends in a read that the main program's set takes in one pass, its start
// in an earlier read: sentences of several lengths inside a binary packet's body, their ends at every
// place of reads of 32 bytes (and, for some, their checksums cut by a read's end), the sink stopping
// the read at each one. The binary sniffer must go as one fed every read but those in which a
// sentence was handed on, with 256-bit vectors where the processor has them and without.
TEST(SnifferSet, StopAfterASentenceEndKeepsTheReadFromTheBinarySniffer) {
    const WideFramingRestored restore;
    for (bool wide : {true, false}) {
        SelectWideFraming(wide);
        for (std::size_t bodyLength : {std::size_t{20}, std::size_t{57}, std::size_t{90}}) {
            for (std::size_t lead = 0; lead < 32; ++lead) {
                SCOPED_TRACE(testing::Message() << (wide ? "wide" : "narrow") << ", body of " << bodyLength << ", lead " << lead);
                const Bytes sentence = bytesOf(nmea("GPGGA," + std::string(bodyLength, '7')) + "\r\n");
                const Bytes packet = navcomBinary("[PVT1B]", cat(cat(Bytes(lead + 20, 0x11), sentence), Bytes(70, 0x11)));
                StoppingSink seen;
                SnifferSet set(MsgNmea | MsgNctBinary);
                NMEASniffer nmeaAlone;
                NCTBINSniffer binaryAlone;
                std::size_t binaryFrames = 0;
                for (std::size_t at = 0; at < packet.size(); at += 32) {
                    const std::size_t n = std::min<std::size_t>(32, packet.size() - at);
                    bool handedOn = false;
                    for (std::size_t i = at; i < at + n; ++i) handedOn |= nmeaAlone.Probe(static_cast<char>(packet[i])) == kProbeComplete;
                    if (!handedOn)
                        for (std::size_t i = at; i < at + n; ++i) binaryFrames += binaryAlone.Probe(static_cast<char>(packet[i])) == kProbeComplete;
                    seen.stop = false;
                    set.Scan(packet.data() + at, n, seen.sink(), &seen.stop);
                    ASSERT_EQ(set[0].lastResult(), nmeaAlone.lastResult()) << "after byte " << at + n;
                    ASSERT_EQ(set[1].lastResult(), binaryAlone.lastResult()) << "after byte " << at + n;
                }
                EXPECT_EQ(seen.types, std::vector<int>{MsgNmea});
                EXPECT_EQ(binaryFrames, 0u);
            }
        }
    }
}

// A read given with the stop flag already set is taken by no sniffer, whatever their states: each
// read of a seeded stream of sentences (short and long, some with a '[' or a '$' in their bodies),
// binary packets, packets inside sentences and stray '$' bytes is given once with the flag set, which
// must leave every last result as it was and hand on nothing, then again without it. Reads of 32
// bytes and of 16 to 31, with 256-bit vectors where the processor has them and without; against the
// sniffers fed byte by byte.
TEST(SnifferSet, AReadGivenWithStopSetChangesNoSniffer) {
    const WideFramingRestored restore;
    std::mt19937 rng(5032);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    Bytes stream;
    for (int k = 0; k < 150; ++k) {
        std::string body = "GPGGA,";
        for (std::size_t length = pick(3) == 0 ? 200 + pick(300) : 8 + pick(80); body.size() < length;)
            body += static_cast<char>('0' + pick(10));
        if (pick(4) == 0) body[6 + pick(body.size() - 6)] = "[$"[pick(2)];
        const Bytes sentence = bytesOf(nmea(body) + "\r\n");
        const Bytes packet = navcomBinary("[PVT1B]", 10 + pick(150), static_cast<std::uint8_t>(pick(256)));
        if (pick(4) == 0) {
            const std::size_t cut = 1 + pick(sentence.size() - 1);
            stream = cat(cat(cat(std::move(stream), Bytes(sentence.begin(), sentence.begin() + static_cast<std::ptrdiff_t>(cut))), packet),
                         Bytes(sentence.begin() + static_cast<std::ptrdiff_t>(cut), sentence.end()));
        } else {
            stream = cat(cat(std::move(stream), sentence), pick(2) == 0 ? packet : Bytes(pick(40), pick(2) == 0 ? '$' : 0x11));
        }
    }
    std::size_t frames = 0;
    for (bool wide : {true, false}) {
        SelectWideFraming(wide);
        for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{23}, std::size_t{31}}) {
            SCOPED_TRACE(testing::Message() << (wide ? "wide" : "narrow") << ", reads of " << size);
            SnifferSet set(MsgNmea | MsgNctBinary);
            auto plain = makeSniffers(MsgNmea | MsgNctBinary);
            std::vector<TaggedFrame> got, expected;
            const FrameSink sink{[](void* c, const PacketSniffer& sn) {
                                     static_cast<std::vector<TaggedFrame>*>(c)->emplace_back(
                                         sn.frameType(), Bytes(sn.frame(), sn.frame() + sn.frameLength()));
                                 },
                                 &got};
            const bool stopped = true;
            for (std::size_t at = 0; at < stream.size(); at += size) {
                const std::size_t n = std::min(size, stream.size() - at);
                const int lastNmea = set[0].lastResult(), lastBinary = set[1].lastResult();
                set.Scan(stream.data() + at, n, sink, &stopped);
                ASSERT_TRUE(got.empty()) << "after byte " << at;
                ASSERT_EQ(set[0].lastResult(), lastNmea) << "after byte " << at;
                ASSERT_EQ(set[1].lastResult(), lastBinary) << "after byte " << at;
                set.Scan(stream.data() + at, n, sink);
                for (auto& p : plain)
                    for (std::size_t i = at; i < at + n; ++i)
                        if (p->Probe(static_cast<char>(stream[i])) == kProbeComplete)
                            expected.emplace_back(p->frameType(), Bytes(p->frame(), p->frame() + p->frameLength()));
                ASSERT_EQ(got, expected) << "after byte " << at + n;
                for (std::size_t k = 0; k < plain.size(); ++k) ASSERT_EQ(set[k].lastResult(), plain[k]->lastResult()) << "after byte " << at + n;
                frames += got.size();
                got.clear();
                expected.clear();
            }
        }
    }
    EXPECT_GT(frames, 2u * 4 * 150);
}

TEST(Sniffers, ProbeResultsAreIdleInsideComplete) {
    NMEASniffer s;
    EXPECT_EQ(s.Probe('x'), kProbeIdle);
    EXPECT_EQ(s.Probe('$'), kProbeInFrame);
    for (char c : std::string("GPGGA,1*4")) EXPECT_EQ(s.Probe(c), kProbeInFrame);
    EXPECT_EQ(s.Probe('B'), kProbeComplete);
    EXPECT_EQ(s.frameLength(), 12);   // eleven characters and the NUL
    EXPECT_EQ(s.Probe('g'), kProbeIdle);
}

TEST(Sniffers, Rtcm2ParityErrorInThirdDataWordDropsOnlyThatFrame) {
    Rtcm2Encoder enc;
    const Bytes first = enc.frame(1, 7, 0, {0x111111, 0x222222, 0x333333, 0x444444});
    const Bytes second = enc.frame(1, 7, 1, {0x555555, 0x666666});
    const Bytes third = enc.frame(3, 7, 2, {0x777777});
    Bytes broken = first;
    broken[5 * 4 + 2] ^= 0x04;   // word 5 = third data word; one data bit flipped, still a 6-of-8 byte
    RTCM2Sniffer s;
    EXPECT_EQ(framesByProbe(s, cat(cat(broken, second), third)), (std::vector<Bytes>{second, third}));
}

TEST(Sniffers, TwoRtcm2SniffersEachReportEveryFrame) {
    Rtcm2Encoder enc;
    Bytes stream = bytesOf("garbage!");
    std::vector<Bytes> frames;
    for (unsigned i = 0; i < 5; ++i) {
        frames.push_back(enc.frame(1, 3, i, {0x010203 * (i + 1), 0x0A0B0C}));
        stream = cat(std::move(stream), frames.back());
    }
    RTCM2Sniffer a, b;
    std::vector<Bytes> gotA, gotB;
    for (std::uint8_t byte : stream) {
        if (a.Probe(static_cast<char>(byte)) == kProbeComplete) gotA.emplace_back(a.frame(), a.frame() + a.frameLength());
        if (b.Probe(static_cast<char>(byte)) == kProbeComplete) gotB.emplace_back(b.frame(), b.frame() + b.frameLength());
    }
    EXPECT_EQ(gotA, frames);
    EXPECT_EQ(gotB, frames);
}

// The five address bytes are capitals, every other byte value in any of them drops the sentence:
// byte by byte, by the sniffer's own Scan and by the main program's set, the address at any place
// in the read.
TEST(Sniffers, EveryByteValueInEachAddressPlace) {
    for (int place = 1; place <= 5; ++place) {
        for (int value = 0; value < 256; ++value) {
            std::string body = "GPGGA,1";
            body[static_cast<std::size_t>(place - 1)] = static_cast<char>(value);
            const Bytes sentence = bytesOf(nmea(body) + "\r\n");
            const bool capital = value >= 'A' && value <= 'Z';
            const std::vector<Bytes> expected = capital ? std::vector<Bytes>{withNul(nmea(body))} : std::vector<Bytes>{};
            SCOPED_TRACE(testing::Message() << "place " << place << " value " << value);
            NMEASniffer byProbe;
            EXPECT_EQ(framesByProbe(byProbe, sentence), expected);
            for (std::size_t lead : {std::size_t{0}, std::size_t{9}}) {
                const Bytes read = cat(Bytes(lead, ','), sentence);
                NMEASniffer byScan;
                EXPECT_EQ(framesByScan(byScan, read, read.size()), expected) << "lead " << lead;
                SnifferSet set(MsgNmea | MsgNctBinary);
                std::vector<Bytes> got;
                set.Scan(read.data(), read.size(), FrameSink{[](void* c, const PacketSniffer& sn) {
                                                                 static_cast<std::vector<Bytes>*>(c)->emplace_back(sn.frame(), sn.frame() + sn.frameLength());
                                                             },
                                                             &got});
                EXPECT_EQ(got, expected) << "lead " << lead;
            }
        }
    }
}

// A '$' while idle is dropped on the next byte unless that byte is a capital; the main program's
// set passes over a read whose every '$' is such a false start without entering the NMEA sniffer.
// Every byte value after a '$', at every place in reads of 16 to 32 bytes (a '$' as the read's last
// byte, "$$", and binary packets whose bodies hold '$'), against the sniffers fed byte by byte.
TEST(SnifferSet, FalseSentenceStartsInEveryPlaceOfARead) {
    std::mt19937 rng(3141);
    Bytes stream;
    for (int value = 0; value < 256; ++value) {
        Bytes noise(static_cast<std::size_t>(rng() % 40), 0);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng() % 2 ? 0xD3 : 0x20 + rng() % 0x5F);
        stream = cat(std::move(stream), noise);
        stream = cat(std::move(stream), Bytes{'$', static_cast<std::uint8_t>(value)});
        if (value % 3 == 0) stream = cat(std::move(stream), bytesOf("PGGA,1,2*00\r\n"));   // a capital after the value: a start, checksum wrong
        if (value % 5 == 0) stream = cat(std::move(stream), bytesOf(nmea("GPGGA,1," + std::to_string(value)) + "\r\n"));
        if (value % 7 == 0) stream = cat(std::move(stream), navcomBinary("[PVT1B]", Bytes(static_cast<std::size_t>(30 + value % 50), '$')));
    }
    std::size_t sentences = 0;
    for (std::size_t size = 16; size <= 32; ++size) {
        for (std::size_t first = 1; first <= 17; first += 4) {
            SCOPED_TRACE(testing::Message() << "reads of " << size << " after a first of " << first);
            std::vector<TaggedFrame> expected;
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(size, first), expected));
            sentences += static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNmea; }));
        }
    }
    EXPECT_GT(sentences, 17u * 5 * 40);
}

// A control byte or '*' ends a sentence's body, any other byte continues it: every byte value at
// every place of a body that spans reads of 16 to 32 bytes (the main program's set tests both pieces
// of such a read at once), against the sniffers fed byte by byte.
TEST(SnifferSet, EveryByteValueInEveryPlaceOfASentenceBody) {
    Bytes stream;
    for (int value = 0; value < 256; ++value) {
        for (std::size_t place = 0; place < 48; place += 1 + static_cast<std::size_t>(value % 3)) {
            std::string body = "GPGGA," + std::string(60, 'x');
            body[6 + place] = static_cast<char>(value);
            stream = cat(std::move(stream), bytesOf(nmea(body) + "\r\n"));
        }
    }
    for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{23}, std::size_t{31}}) {
        SCOPED_TRACE(testing::Message() << "reads of " << size);
        std::vector<TaggedFrame> expected;
        ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(size), expected));
        EXPECT_GT(expected.size(), 3000u);
    }
}

// The main program's set ends most sentences in a read that also holds the next one's start, and
// takes such a read in one pass. Seeded streams of sentences with every kind of end: good and wrong
// checksums, lower-case digits, a checksum cut by the read's end, addresses with a byte that is no
// capital (cut by the read's end too), sentences back to back with no line
// end, lone '$' bytes, bytes from ' ' to ')' in bodies, over-long sentences and binary packets between
// them; cut at random places into reads of 16 to 32 bytes (and a few others), against the sniffers
// fed byte by byte; with 256-bit vectors where the processor has them, and without.
TEST(SnifferSet, SentenceEndsOfEveryKindInSeededReads) {
    const WideFramingRestored restore;
    for (bool wide : {true, false}) {
        SCOPED_TRACE(testing::Message() << (wide ? "256-bit vectors where the processor has them" : "128-bit vectors"));
        SelectWideFraming(wide);
        std::mt19937 rng(7719);
        auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        for (int round = 0; round < 8; ++round) {
            Bytes stream;
            for (int k = 0; k < 400; ++k) {
                std::string body = "GP";
                for (int i = 0; i < 3; ++i) body += static_cast<char>('A' + pick(26));
                if (pick(10) == 0) body[pick(5)] = "g1,*$"[pick(5)];   // an address that is none
                const std::size_t fields = pick(4) == 0 ? pick(400) : 10 + pick(90);
                for (std::size_t i = 0; i < fields; ++i) {
                    const std::size_t r = pick(40);
                    body += r == 0 ? static_cast<char>(' ' + pick(10)) : r < 8 ? ',' : static_cast<char>('0' + pick(10));
                }
                std::string sentence = nmea(body);
                switch (pick(8)) {
                case 0: sentence[sentence.size() - 1] ^= 1; break;   // wrong checksum
                case 1:                                                // lower-case digits
                    for (std::size_t i = sentence.size() - 2; i < sentence.size(); ++i)
                        sentence[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[i])));
                    break;
                case 2: sentence[sentence.size() - 2] = 'G'; break;   // no checksum digit
                default: break;
                }
                switch (pick(6)) {
                case 0: break;                                      // the next '$' at once
                case 1: sentence += "\n"; break;
                case 2: sentence += "$"; break;                     // a lone '$'
                case 3: sentence += "\r\n$G"; break;                // a start dropped on its next byte
                default: sentence += "\r\n"; break;
                }
                stream = cat(std::move(stream), bytesOf(sentence));
                if (pick(12) == 0) stream = cat(std::move(stream), navcomBinary("[PVT1B]", Bytes(20 + pick(200), static_cast<std::uint8_t>('*'))));
            }
            SCOPED_TRACE(testing::Message() << "round " << round);
            std::vector<TaggedFrame> expected;
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, [&rng, round] {
                if (round % 2 == 0) return std::size_t{32};
                return rng() % 10 ? 16 + rng() % 17 : 1 + rng() % 64;
            }, expected));
            EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNmea; }), 100);
        }
    }
}

// The main program's set takes a read of 32 bytes that ends a sentence in one pass when what follows
// the "*hh" allows it. Bodies of every length from 0 to 110 bytes (the bytes held before the read
// from a few to past 96), of any bytes from '+' up, each followed by one of the tails below (some with
// checksum characters that are no digits, a '$' among them) and then the next sentence; some sentences lie inside binary packets' bodies. Cut into reads of 32 after a
// first read of every size from 1 to 32, so that each '*' lands at every place of a read, against the
// sniffers fed byte by byte, with 256-bit vectors where the processor has them and without.
TEST(SnifferSet, SentenceEndsAtEveryPlaceOfAReadAfterBodiesOfEveryLength) {
    struct Tail {
        const char* legend;
        const char* bytes;
        bool wrongChecksum;
        const char* checksum = nullptr;   // in place of the two checksum characters
    };
    const Tail tails[] = {
        {"the next '$' at once", "", false},
        {"CR LF", "\r\n", false},
        {"wrong checksum", "\r\n", true},
        {"bytes below '+' before the next '$'", "\r\n \"", false},
        {"a next address with a byte that is no capital", "\r\n$GPGGA,0123456789012345678901234567890123456789", false},   // one replaced below
        {"a control byte after a next address", "\r\n$GPGGA,1\x01", false},
        {"a lone '$'", "$", false},
        {"a checksum character that is no digit", "\r\n", false, "G5"},
        {"a '$' after a checksum character that is no digit", "GPGGA,1\r\n", false, "G$"},
        {"a '$' for the first checksum character", "PGGA,1\r\n", false, "$G"},
        {"a '$' for the second checksum character", "GPGGA,12\r\n", false, "5$"},
        {"a control byte for the second checksum character", "\n", false, "5\r"},
    };
    constexpr std::size_t kTails = std::size(tails);
    static_assert(111 % kTails != 0);
    const WideFramingRestored restore;
    std::mt19937 rng(2718);
    Bytes stream;
    for (std::size_t k = 0; k < 111 * kTails; ++k) {
        const std::size_t bodyLength = k % 111;
        const Tail& tail = tails[k % kTails];
        std::string body = "GPGGA";
        for (std::size_t i = 0; i < bodyLength; ++i) body += static_cast<char>('+' + rng() % (256 - '+'));
        std::string sentence = nmea(body);
        if (tail.wrongChecksum) sentence.back() = sentence.back() == '0' ? '1' : '0';
        if (k % 5 == 0)   // lower-case checksum characters
            for (std::size_t i = sentence.size() - 2; i < sentence.size(); ++i) sentence[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[i])));
        if (tail.checksum != nullptr) sentence.replace(sentence.size() - 2, 2, tail.checksum);
        std::string after = tail.bytes;
        if (after.size() > 40) after[3 + k % 5] = "1g,*\x7F"[k % 5];
        const Bytes bytes = bytesOf(sentence + after);
        stream = cat(std::move(stream), k % 9 == 4 ? navcomBinary("[PVT1B]", cat(cat(Bytes(k % 40, 0x11), bytes), Bytes(40, 0x11))) : bytes);
    }
    for (bool wide : {true, false}) {
        SCOPED_TRACE(testing::Message() << (wide ? "256-bit vectors where the processor has them" : "128-bit vectors"));
        SelectWideFraming(wide);
        for (std::size_t first = 1; first <= 32; ++first) {
            SCOPED_TRACE(testing::Message() << "reads of 32 after a first of " << first);
            std::vector<TaggedFrame> expected;
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(32, first), expected));
            EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNmea; }), 500);
        }
    }
}

// A '[' begins a tag for the receiver's ASCII, binary and boot-loader sniffers; a set passes over
// the tags a read shows whole that a sniffer drops (a binary tag for the ASCII and boot-loader ones,
// a byte no tag holds). Tags of every shape, cut at every place of the reads, against the sniffers
// fed byte by byte.
TEST(SnifferSet, TagsOfEveryShapeAtEveryPlace) {
    const char* const tags[] = {"[PVT1B]",   "[BOOTLOADB]", "[B]",     "[AB]",  "[ABC]",   "[XB]]",  "[B]X]",    "[[B]",     "[A[B]",
                                "[REPLY]ok", "[R]]]text",    "[AB]]B]", "[a]",   "[AB\x7F]", "[]",     "[A]B]",    "[BOOTLOADX]", "[BOOTLOADB",
                                "[12345678901234567890123456789012345B]", "[OK]\r", "[B]]", "[\x5F\x60]"};
    std::mt19937 rng(2718);
    Bytes stream;
    for (int round = 0; round < 40; ++round) {
        for (const char* tag : tags) {
            stream = cat(std::move(stream), bytesOf(tag));
            if (rng() % 3 == 0) stream = cat(std::move(stream), bytesOf("text\r"));
            if (rng() % 5 == 0) stream = cat(std::move(stream), navcomBinary("[PVT1B]", static_cast<std::size_t>(10 + rng() % 30)));
            if (rng() % 7 == 0) stream = cat(std::move(stream), navcomBoot(static_cast<std::size_t>(5 + rng() % 20)));
            for (int k = static_cast<int>(rng() % 4); k > 0; --k) stream.push_back(static_cast<std::uint8_t>(rng() % 2 ? 'A' + rng() % 26 : rng() % 256));
        }
    }
    std::map<int, std::size_t> framesSeen;
    for (int mask : {int{MsgNctAscii}, int{MsgNctBoot}, MsgNctAscii | MsgNctBinary | MsgNctBoot, -1}) {
        for (std::size_t size : {std::size_t{32}, std::size_t{17}, std::size_t{29}, std::size_t{64}}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " reads of " << size);
            std::vector<TaggedFrame> expected;
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, ReadsOf(size), expected));
            for (const TaggedFrame& f : expected) ++framesSeen[f.first];
        }
    }
    EXPECT_GT(framesSeen[MsgNctAscii], 100u);
    EXPECT_GT(framesSeen[MsgNctBoot], 100u);
}

// The main program's set takes a read that only the binary sniffer has to decide on (a packet's
// start or end, no '$' in the read, the NMEA sniffer idle) from the read's flags. Seeded streams of
// binary packets of every size (some ending in the read they start in), bad lengths (too short, too
// long, beyond the buffer), false and long tags, '[' inside tags and bodies, '$' at every offset of a
// body, sentences between them; cut by reads of every size from 16 to 32 after a first read of every
// size, so each start and end falls at every place; with 256-bit vectors where the processor has
// them, and without; against the sniffers fed byte by byte.
TEST(SnifferSet, BinaryPacketsStartAndEndAtEveryPlaceOfTheMainProgramsReads) {
    const WideFramingRestored restore;
    auto withLength = [](const std::string& tag, int length, std::size_t bodyBytes) {
        Bytes f = bytesOf(tag);
        f.push_back(static_cast<std::uint8_t>(length & 0xFF));
        f.push_back(static_cast<std::uint8_t>(length >> 8));
        f.insert(f.end(), bodyBytes, 0x41);
        return f;
    };
    std::mt19937 rng(4242);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* const tags[] = {"[PVT1B]", "[B]", "[AB]", "[XB]]", "[[PVT1B]", "[A[B]", "[BOOTLOADB]", "[PVT1A]", "[a]",
                                "[123456789012345678901234567890123456789B]", "[]", "[P$T1B]"};
    Bytes stream;
    for (int k = 0; k < 260; ++k) {
        const std::size_t bodyBytes = pick(4) == 0 ? 1 + pick(12) : 1 + pick(120);
        Bytes body(bodyBytes);
        for (auto& b : body) b = static_cast<std::uint8_t>(pick(256));
        if (pick(2) == 0) body[pick(bodyBytes)] = '$';
        // '$' at every offset of a body in turn, followed by a capital now and then (a start).
        body[static_cast<std::size_t>(k) % bodyBytes] = '$';
        if (pick(4) == 0 && static_cast<std::size_t>(k) % bodyBytes + 1 < bodyBytes) body[static_cast<std::size_t>(k) % bodyBytes + 1] = 'G';
        if (pick(4) == 0) body[pick(bodyBytes)] = '[';
        stream = cat(std::move(stream), navcomBinary(pick(3) == 0 ? tags[pick(std::size(tags))] : "[PVT1B]", body));
        switch (pick(8)) {
        case 0: stream = cat(std::move(stream), withLength("[PVT1B]", static_cast<int>(pick(10)), 4)); break;                 // too short
        case 1: stream = cat(std::move(stream), withLength("[PVT1B]", 2010 + static_cast<int>(pick(40000)), 4)); break;       // beyond the body's bound
        case 2: stream = cat(std::move(stream), withLength("[1234567890123456789012345678901234567890B]", 2009, 6)); break;   // beyond the buffer
        case 3: stream = cat(std::move(stream), bytesOf(nmea("GPGGA,1,2,3") + "\r\n")); break;
        case 4: stream = cat(std::move(stream), Bytes(pick(40), 0x5B)); break;                                                  // a run of '['
        default: break;
        }
    }
    std::size_t packets = 0;
    for (bool wide : {true, false}) {
        SelectWideFraming(wide);
        for (std::size_t size = 16; size <= 32; ++size) {
            for (std::size_t first = 1; first <= size; first += 3) {
                SCOPED_TRACE(testing::Message() << (wide ? "wide" : "narrow") << ", reads of " << size << " after a first of " << first);
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(size, first), expected));
                packets += static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNctBinary; }));
            }
        }
    }
    EXPECT_GT(packets, 2u * 17 * 5 * 150);
}

// A read of 32 bytes of the main program's set inside a binary packet's body, the NMEA sniffer idle,
// is stored at once unless it holds a '$' or the packet's last byte. The packet begins at every
// place of a read, so that reads end at every distance from its last byte, with a '$' in its body
// (alone, before a capital, or as the body's last byte) or none, or a sentence begun in its body,
// whose text the rest of the body is. With 256-bit vectors where the processor has them and
// without; against the sniffers fed byte by byte.
TEST(SnifferSet, BinaryBodyReadsAtEveryDistanceFromThePacketsEnd) {
    const WideFramingRestored restore;
    struct Case {
        const char* what;
        std::uint8_t fill;   // the body's bytes
        std::string put;     // written into the body at `at`
        std::size_t at;
    };
    const Case cases[] = {
        {"no '$'", 0x11, "", 0},
        {"a lone '$'", 0x11, "$", 40},
        {"a '$' before a capital", 0x11, "$G", 40},
        {"a '$' as the body's last byte", 0x11, "$", 69},
        {"a sentence begun in the body", 'A', "$GPGGA,", 10},
    };
    for (bool wide : {true, false}) {
        SelectWideFraming(wide);
        for (const Case& c : cases) {
            for (std::size_t lead = 0; lead < 32; ++lead) {
                SCOPED_TRACE(testing::Message() << (wide ? "wide" : "narrow") << ", " << c.what << ", packet at " << lead);
                Bytes body(70, c.fill);
                std::copy(c.put.begin(), c.put.end(), body.begin() + static_cast<std::ptrdiff_t>(c.at));
                Bytes stream = cat(cat(bytesOf(nmea("GPRMC,1,2") + "\r\n"), Bytes(lead, 0x11)), navcomBinary("[PVT1B]", body));
                stream = cat(cat(std::move(stream), bytesOf(nmea("GPGGA,3") + "\r\n")), Bytes(64, 0x11));
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(32), expected));
                EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNctBinary; }), 1);
                EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgNmea; }), 2);
            }
        }
    }
}

// The main program's set takes most reads without a decision from either sniffer, along a path for
// each pair of states: the NMEA sniffer idle, in an address, a body or a checksum, beside the binary
// sniffer idle or inside a packet. Seeded streams of sentences whose bodies end near the bound of 509
// bytes up to the '*' (on both sides of it, where a read of 16 to 32 bytes no longer fits), with
// '[' and '$' in bodies, sentences inside binary packets (some cut by the packet's end) and packets
// that begin inside a sentence; cut into reads of every size from 16 to 32 after a first read of
// every size, with 256-bit vectors where the processor has them and without; against the sniffers
// fed byte by byte.
TEST(SnifferSet, MainProgramsQuietReadsInEveryPairOfStates) {
    const WideFramingRestored restore;
    std::mt19937 rng(6021);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto sentence = [&pick](std::size_t upToStar) {
        std::string body = "GPXXX,";
        while (body.size() + 1 < upToStar) body += pick(8) == 0 ? ',' : static_cast<char>('0' + pick(10));
        if (pick(4) == 0) body[6 + pick(body.size() - 6)] = "[$ )"[pick(4)];
        return nmea(body) + (pick(3) == 0 ? "" : "\r\n");
    };
    Bytes stream;
    for (int k = 0; k < 240; ++k) {
        // Up to the '*': around the bound, or short.
        const std::size_t upToStar = pick(4) == 0 ? 8 + pick(100) : 440 + pick(80);
        const std::string s = sentence(upToStar);
        switch (pick(5)) {
        case 0: {   // inside a binary packet's body, which may end before the sentence does
            Bytes body = cat(Bytes(pick(40), 0x11), bytesOf(s));
            if (pick(3) == 0) body.resize(1 + pick(body.size()));
            body.insert(body.end(), pick(50), '$');
            stream = cat(std::move(stream), navcomBinary("[PVT1B]", body));
            break;
        }
        case 1: {   // a packet begins inside the sentence
            const std::size_t cut = 1 + pick(s.size() - 1);
            stream = cat(std::move(stream), bytesOf(s.substr(0, cut)));
            stream = cat(std::move(stream), navcomBinary("[PVT1B]", 20 + pick(300), static_cast<std::uint8_t>(pick(256))));
            stream = cat(std::move(stream), bytesOf(s.substr(cut)));
            break;
        }
        default: stream = cat(std::move(stream), bytesOf(s)); break;
        }
        if (pick(4) == 0) stream = cat(std::move(stream), navcomBinary("[PVT1B]", 10 + pick(200), static_cast<std::uint8_t>(pick(256))));
    }
    std::map<int, std::size_t> framesSeen;
    for (bool wide : {true, false}) {
        SelectWideFraming(wide);
        for (std::size_t size = 16; size <= 32; ++size) {
            for (std::size_t first = 1; first <= size; first += 5) {
                SCOPED_TRACE(testing::Message() << (wide ? "wide" : "narrow") << ", reads of " << size << " after a first of " << first);
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(MsgNmea | MsgNctBinary, stream, ReadsOf(size, first), expected));
                for (const TaggedFrame& f : expected) ++framesSeen[f.first];
            }
        }
    }
    EXPECT_GT(framesSeen[MsgNmea], 2u * 17 * 4 * 100);
    EXPECT_GT(framesSeen[MsgNctBinary], 2u * 17 * 4 * 60);
}

// RTCM 3 frames of every length up to a few reads, good, with a damaged CRC or body, with reserved
// length bits set, and cut short, each start and end at every place of the reads: a set takes the
// length and the last bytes of a frame at once when the read holds them. Against the sniffers fed
// byte by byte.
TEST(SnifferSet, Rtcm3FramesEndAndBeginAtEveryPlace) {
    std::mt19937 rng(1618);
    Bytes stream;
    for (std::size_t payload = 0; payload < 140; ++payload) {
        Bytes body(payload);
        for (auto& b : body) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xD3 : rng() % 256);
        Bytes f = rtcm3Frame(body);
        switch (rng() % 6) {
        case 0: f[f.size() - 1 - rng() % 3] ^= 0x10; break;                                        // CRC damaged
        case 1: if (payload > 0) f[3 + rng() % payload] ^= 0x01; break;                              // body damaged
        case 2: f[1] |= static_cast<std::uint8_t>(4 << (rng() % 6)); break;                          // reserved bits set
        case 3: f.resize(1 + rng() % (f.size() - 1)); break;                                         // cut short
        default: break;
        }
        stream = cat(std::move(stream), f);
        for (int k = static_cast<int>(rng() % 3); k > 0; --k) stream.push_back(static_cast<std::uint8_t>(rng() % 256));
    }
    std::size_t frames = 0;
    for (int mask : {int{MsgRtcm3}, -1}) {
        for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{25}, std::size_t{64}}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " reads of " << size);
            std::vector<TaggedFrame> expected;
            ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, ReadsOf(size), expected));
            frames += static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgRtcm3; }));
        }
    }
    EXPECT_GT(frames, 8u * 20);
}

// A read that ends inside a run of 6-of-8 bytes leaves the RTCM 2 search in the middle of a word:
// runs of every length up to past a word (with and without a preamble byte in them) end the reads
// at every place, and frames follow them at once or after a break, against the sniffers fed byte by
// byte.
TEST(SnifferSet, Rtcm2RunsOfEveryLengthEndReadsAtEveryPlace) {
    std::mt19937 rng(2718);
    Rtcm2Encoder enc;
    Bytes stream;
    for (int round = 0; round < 300; ++round) {
        const std::size_t run = static_cast<std::size_t>(round % 8);
        // Now and then a frame's first bytes before the break, and its rest after the run: a search
        // that kept bytes from before the break would find a preamble word in them.
        Bytes rest;
        if (rng() % 2 == 0) {
            const Bytes f = enc.frame(1 + rng() % 60, rng() % 1024, static_cast<unsigned>(round), {static_cast<std::uint32_t>(rng())});
            const std::size_t cut = 1 + rng() % 9;
            stream.insert(stream.end(), f.begin(), f.begin() + static_cast<std::ptrdiff_t>(cut));
            rest.assign(f.begin() + static_cast<std::ptrdiff_t>(cut), f.end());
        }
        stream.push_back(static_cast<std::uint8_t>(rng() % 2 ? 0x20 + rng() % 0x20 : 0x80 + rng() % 0x80));   // no 6-of-8 byte
        for (std::size_t i = 0; i < run; ++i) {
            // 6-of-8 bytes; now and then a preamble byte (raw 0x59, complemented 0x66) among them.
            const unsigned r = rng() % 16;
            stream.push_back(static_cast<std::uint8_t>(r == 0 ? 0x59 : r == 1 ? 0x66 : 0x40 + rng() % 0x40));
        }
        stream = cat(std::move(stream), rest);
        if (rng() % 3 == 0) {
            Bytes f = enc.frame(1 + rng() % 60, rng() % 1024, static_cast<unsigned>(round), {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())});
            if (rng() % 4 == 0) f[5 + rng() % (f.size() - 5)] ^= 0x01;   // a data bit: its word's parity fails
            stream = cat(std::move(stream), f);
        }
    }
    std::size_t frames = 0;
    for (int mask : {int{MsgRtcm2}, -1}) {
        for (std::size_t size : {std::size_t{32}, std::size_t{16}, std::size_t{29}, std::size_t{4}, std::size_t{64}}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " reads of " << size);
            // Each cut of the stream in turn, so the runs end reads at every place.
            for (std::size_t first = 1; first <= size; first += std::max<std::size_t>(1, size / 8)) {
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(mask, stream, ReadsOf(size, first), expected));
                frames += static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), [](const TaggedFrame& f) { return f.first == MsgRtcm2; }));
            }
        }
    }
    EXPECT_GT(frames, 10u * 60);
}

namespace {
// The bits of 6-of-8 bytes moved by `shift` (0..5) bits across the byte bounds: that many random
// bits before the first one, and random bits after the last to fill the last byte. A preamble word
// then begins inside a byte, where the search must not see it, and the bytes after it are 6-of-8.
Bytes shiftedBits(const Bytes& bytes, int shift, std::mt19937& rng) {
    std::vector<int> bits;
    for (int i = 0; i < shift; ++i) bits.push_back(static_cast<int>(rng() & 1));
    for (std::uint8_t b : bytes)
        for (int i = 0; i < 6; ++i) bits.push_back((b >> i) & 1);   // the first bit sent is the byte's lowest
    while (bits.size() % 6 != 0) bits.push_back(static_cast<int>(rng() & 1));
    Bytes out;
    for (std::size_t i = 0; i < bits.size(); i += 6) {
        std::uint8_t v = 0x40;
        for (int j = 0; j < 6; ++j) v = static_cast<std::uint8_t>(v | bits[i + static_cast<std::size_t>(j)] << j);
        out.push_back(v);
    }
    return out;
}

// RTCM 2 frames with their preamble at every bit place, some shifted off the byte bounds and some
// with a bit of a word changed (its parity fails), run together or after a byte that is not 6-of-8,
// between binary packets and sentences whose bytes hold the kinds' start bytes.
Bytes rtcm2AtEveryBitPlace(std::mt19937& rng) {
    Rtcm2Encoder enc;
    Bytes s;
    for (int round = 0; round < 240; ++round) {
        std::vector<std::uint32_t> words(1 + rng() % 4);
        for (auto& w : words) w = static_cast<std::uint32_t>(rng()) & 0xFFFFFFu;
        Bytes f = enc.frame(1 + rng() % 60, rng() % 1024, static_cast<unsigned>(round), words);
        if (rng() % 5 == 0) f[rng() % f.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 6));
        s = cat(std::move(s), shiftedBits(f, round % 6 == 0 ? 0 : static_cast<int>(rng() % 6), rng));
        switch (rng() % 4) {
        case 0: s.push_back(static_cast<std::uint8_t>(rng() % 0x40)); break;   // a break in the 6-of-8 bytes
        case 1: s = cat(std::move(s), navcomBinary("[PVT1B]", 1 + rng() % 80, static_cast<std::uint8_t>(rng()))); break;
        case 2: s = cat(std::move(s), bytesOf(nmea("GPGGA,1,Y,f," + std::to_string(rng() % 1000)) + "\r\n")); break;
        default: break;   // the next frame at once
        }
    }
    return s;
}

// The engine's reads of 32 bytes, the first one of `first`; now and then a shorter one.
std::function<std::size_t()> mostlyThirtyTwo(std::mt19937& rng, std::size_t first) {
    return [&rng, first, started = false]() mutable -> std::size_t {
        if (!started) {
            started = true;
            return first;
        }
        return rng() % 16 == 0 ? 1 + rng() % 32 : 32;
    };
}

// Picks the classification of the set of all eight for the sets made in a test, and puts back the
// one the program uses after it.
struct WideFraming {
    explicit WideFraming(bool wide) : inUse(SelectWideFraming(wide)) {}
    ~WideFraming() { SelectWideFraming(true); }
    const bool inUse;
};
}  // namespace

// The set of all eight classifies a read of 32 bytes with AVX2 where the processor has it, with
// the baseline's sixteen bytes at a time otherwise, and then passes over each sniffer that waits
// for a start byte the read does not hold. Both, against the plain form: random streams of every
// kind, RTCM 2 preambles at every bit place, and the bench's stream of captures and binary packets
// (false start bytes of every kind in binary bodies), each cut at every place in the first read.
TEST(SnifferSet, AllEightWithEitherClassificationGiveTheFramesOfTheBytesOneByOne) {
    std::mt19937 rng(31337);
    std::vector<Bytes> streams;
    for (int i = 0; i < 2; ++i) streams.push_back(randomisedStream(rng));
    streams.push_back(rtcm2AtEveryBitPlace(rng));
    Bytes mixed = cat(fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/nmea-rtk.log"),
                      fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.bndm.log"));
    Bytes body(200);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13);
    for (int i = 0; i < 20; ++i) mixed = cat(std::move(mixed), navcomBinary("[PVT1B]", body));
    streams.push_back(mixed);
    for (bool wide : {false, true}) {
        const WideFraming picked(wide);
        if (wide && !picked.inUse) std::printf("no AVX2 here: the baseline's classification again\n");
        std::map<int, std::size_t> framesSeen;
        for (std::size_t k = 0; k < streams.size(); ++k) {
            for (std::size_t first = 1; first <= 32; first += k == 3 ? 1 : 5) {
                SCOPED_TRACE(testing::Message() << "wide " << wide << " stream " << k << " first read " << first);
                std::vector<TaggedFrame> expected;
                ASSERT_NO_FATAL_FAILURE(ExpectSetAsBytewise(-1, streams[k], mostlyThirtyTwo(rng, first), expected));
                for (const TaggedFrame& f : expected) ++framesSeen[f.first];
            }
        }
        for (auto& s : makeSniffers(-1)) EXPECT_GT(framesSeen[s->frameType()], 50u) << "type " << s->frameType() << " barely exercised";
    }
}

// With a sink that stops the read at every frame, the set of all eight against the plain form under
// the same rule: each sniffer fed the read byte by byte in turn, none after the one that handed on
// a frame; stop cleared after each read. Both classifications.
TEST(SnifferSet, AllEightStopTheReadAfterTheSnifferThatHandsOnAFrame) {
    std::mt19937 rng(4242);
    const Bytes stream = randomisedStream(rng);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(testing::Message() << "wide " << wide);
        const WideFraming picked(wide);
        SnifferSet set(-1);
        auto plain = makeSniffers(-1);
        StoppingSink seen;
        const FrameSink sink = seen.sink();
        std::vector<int> expected;
        for (std::size_t at = 0; at < stream.size(); at += 32) {
            const std::size_t n = std::min<std::size_t>(32, stream.size() - at);
            for (auto& p : plain) {
                bool gave = false;
                for (std::size_t i = at; i < at + n; ++i)
                    if (p->Probe(static_cast<char>(stream[i])) == kProbeComplete) {
                        expected.push_back(p->frameType());
                        gave = true;
                    }
                if (gave) break;
            }
            seen.stop = false;
            set.Scan(stream.data() + at, n, sink, &seen.stop);
            ASSERT_EQ(seen.types, expected) << "after byte " << at + n;
            for (std::size_t k = 0; k < plain.size(); ++k)
                ASSERT_EQ(set[k].lastResult(), plain[k]->lastResult()) << "type " << plain[k]->frameType() << " after byte " << at + n;
        }
        EXPECT_GT(expected.size(), 50u);
    }
}

TEST(Sniffers, LongRunOfBracketsAndCapitalsOverrunsNothing) {
    Bytes run;
    for (int i = 0; i < 3000; ++i) run.push_back(i % 5 == 0 ? '[' : static_cast<std::uint8_t>('A' + i % 26));
    for (auto& s : makeSniffers(-1)) {
        EXPECT_TRUE(framesByProbe(*s, run).empty()) << s->frameType();
        EXPECT_TRUE(framesByScan(*s, run, 64).empty()) << s->frameType();
    }
}

TEST(Sniffers, MaskMakesSniffersInFixedOrder) {
    std::vector<int> types;
    for (auto& s : makeSniffers(-1)) types.push_back(s->frameType());
    EXPECT_EQ(types, (std::vector<int>{MsgNmea, MsgNctAscii, MsgNctBinary, MsgNctBoot, MsgCmr, MsgRtcm2, MsgRtcm3, MsgNctRtk}));
    types.clear();
    for (auto& s : makeSniffers(10)) types.push_back(s->frameType());
    EXPECT_EQ(types, (std::vector<int>{MsgNmea, MsgNctBinary}));
}

TEST(Crc24q, TableMatchesBitwise) {
    Bytes data;
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    EXPECT_EQ(crc24q(data.data(), data.size()), crc24qBitwise(data.data(), data.size()));
    // Eight bytes per step plus a tail: every tail length, from every alignment.
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t n = 0; n <= 40; ++n)
            ASSERT_EQ(crc24q(data.data() + offset, n), crc24qBitwise(data.data() + offset, n)) << offset << "+" << n;
    EXPECT_EQ(crc24q(nullptr, 0), 0u);
}

// Frame-sized runs, where sixteen bytes at a time are folded, and the tables alone, against the
// bit-by-bit form.
TEST(Crc24q, EveryFormMatchesBitwiseOnRandomRuns) {
    std::mt19937 rng(24);
    Bytes data(1100);
    for (int round = 0; round < 3000; ++round) {
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        const std::size_t offset = rng() % 16;
        const std::size_t n = rng() % (data.size() - offset);
        const std::uint32_t expected = crc24qBitwise(data.data() + offset, n);
        ASSERT_EQ(crc24q(data.data() + offset, n), expected) << offset << "+" << n;
        ASSERT_EQ(crc24qByTable(data.data() + offset, n), expected) << offset << "+" << n;
    }
    // Every length from none to past a few sixteen-byte steps, each last part of 1 to 15 bytes.
    for (std::size_t n = 0; n <= 100; ++n) ASSERT_EQ(crc24q(data.data(), n), crc24qBitwise(data.data(), n)) << n;
}

TEST(ThirtyBitWord, ParityAndComplementAgainstEncoder) {
    Rtcm2Encoder enc;
    const std::uint32_t data[] = {0x66ABCD, 0x000001, 0xFFFFFF, 0x5A5A5A, 0x123456, 0x800000};
    ThirtyBitWord w;
    Bytes bytes;
    for (std::uint32_t d : data) {
        bytes.clear();
        enc.put(bytes, d);
        for (std::uint8_t b : bytes) w.append(b);
        SCOPED_TRACE(d);
        EXPECT_TRUE(w.validParity());
        EXPECT_EQ((w.value() >> 6) & 0xFFFFFFu, d);   // complement rule undone
        EXPECT_EQ(w.value2(), w.value());
    }
    ThirtyBitWord bad = w;
    bad.setAll(w.all() ^ (1u << 12));
    EXPECT_FALSE(bad.validParity());
    EXPECT_EQ(bad.value(), 0u);
    EXPECT_NE(bad.value2(), 0u);
}

TEST(ThirtyBitWord, AppendIgnoresBytesWithoutBit6AndRollsTheBits) {
    ThirtyBitWord w;
    w.append(0x41);   // lowest byte bit is the first data bit
    EXPECT_EQ(w.all(), 0x20u);
    w.append(0x81);   // no bit 6: ignored
    w.append(0x3F);
    EXPECT_EQ(w.all(), 0x20u);
    w.append(0x60);   // bit 5 of the byte is the sixth data bit
    EXPECT_EQ(w.all(), (0x20u << 6) | 0x01u);
}

TEST(ThirtyBitWord, HeaderRawOrComplemented) {
    Rtcm2Encoder enc;
    Bytes b;
    enc.put(b, 0x66 << 16);
    ThirtyBitWord w;
    for (auto x : b) w.append(x);
    EXPECT_TRUE(w.isHeader());
    enc.d30 = 1;   // the next preamble goes out complemented
    b.clear();
    enc.put(b, 0x66 << 16);
    ThirtyBitWord c;
    for (auto x : b) c.append(x);
    EXPECT_EQ((c.all() >> 22) & 0xFF, 0x99u);
    EXPECT_TRUE(c.isHeader());
    ThirtyBitWord none;
    EXPECT_FALSE(none.isHeader());
}
