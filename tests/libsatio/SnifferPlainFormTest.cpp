// The NMEA framer moves body text sixteen bytes at a time and sums the stored sentence sixteen bytes
// at a time when its checksum arrives; here it is held against the plain byte-by-byte machine that
// checks each finished sentence with platform's CheckNmeaChecksum, on seeded streams of a few
// thousand sentences, good and damaged.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string_view>

#include "NmeaChecksum.h"
#include "PacketSniffers.h"
#include "TestFrames.h"

using namespace satio;
using namespace satiotest;

namespace {

// The plain form: every byte through one switch, the checksum read back from the finished sentence.
class PlainNmeaFramer {
public:
    // The completed sentence (with its NUL), or nothing.
    bool feed(std::uint8_t b, Bytes& frame) {
        switch (state_) {
        case State::Idle:
            if (b != '$') return false;
            buf_.assign(1, b);
            state_ = State::Address;
            return false;
        case State::Address:
            if (b < 'A' || b > 'Z') break;
            buf_.push_back(b);
            if (buf_.size() == 6) state_ = State::Body;
            return false;
        case State::Body:
            if (b < 32 || buf_.size() >= 509) break;
            buf_.push_back(b);
            if (b == '*') state_ = State::Checksum1;
            return false;
        case State::Checksum1:
        case State::Checksum2: {
            if (!std::isxdigit(b)) break;
            buf_.push_back(b);
            if (state_ == State::Checksum1) {
                state_ = State::Checksum2;
                return false;
            }
            const std::string_view text(reinterpret_cast<const char*>(buf_.data()), buf_.size());
            if (platform::CheckNmeaChecksum(text) != platform::NmeaChecksum::Good) break;
            buf_.push_back(0);
            frame = buf_;
            state_ = State::Idle;
            return true;
        }
        }
        state_ = State::Idle;
        return false;
    }

private:
    enum class State { Idle, Address, Body, Checksum1, Checksum2 };
    State state_ = State::Idle;
    Bytes buf_;
};

// Sentences of every length up to past the limit, their checksums in either case, some damaged in
// one byte (a body byte, a checksum digit, a control byte, a second '*'), some cut, with noise and
// line ends between them.
Bytes sentenceStream(std::mt19937& rng, int sentences) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char kBodyChars[] = "0123456789,.-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefxyz !#%&/()=?$[]";
    Bytes s;
    for (int i = 0; i < sentences; ++i) {
        std::string body = "GP";
        for (int k = 0; k < 3; ++k) body += static_cast<char>('A' + pick(26));
        const int length = pick(8) ? pick(120) : 480 + pick(40);
        for (int k = 0; k < length; ++k) body += kBodyChars[pick(static_cast<int>(sizeof kBodyChars - 1))];
        std::string sentence = nmea(body);
        if (pick(3) == 0)
            for (std::size_t k = sentence.size() - 2; k < sentence.size(); ++k)
                sentence[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[k])));
        Bytes piece = bytesOf(sentence + (pick(2) ? "\r\n" : ""));
        switch (pick(6)) {
        case 0: piece[static_cast<std::size_t>(1 + pick(static_cast<int>(piece.size()) - 1))] ^= static_cast<std::uint8_t>(1 + pick(255)); break;
        case 1: piece[static_cast<std::size_t>(pick(static_cast<int>(piece.size())))] = pick(2) ? '*' : '\n'; break;
        case 2: piece.resize(static_cast<std::size_t>(pick(static_cast<int>(piece.size())))); break;
        default: break;
        }
        s.insert(s.end(), piece.begin(), piece.end());
        for (int k = pick(4) ? 0 : pick(20); k > 0; --k) s.push_back(static_cast<std::uint8_t>(pick(3) ? pick(256) : '$'));
    }
    return s;
}

}  // namespace

TEST(NmeaFramer, SameSentencesAsThePlainFormWithCheckNmeaChecksum) {
    std::mt19937 rng(7103);
    std::size_t good = 0, total = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Bytes stream = sentenceStream(rng, 1000);
        PlainNmeaFramer plain;
        NMEASniffer byProbe, byScan;
        std::vector<Bytes> expected, probed, scanned;
        Bytes frame;
        for (std::uint8_t b : stream) {
            if (plain.feed(b, frame)) expected.push_back(frame);
            if (byProbe.Probe(static_cast<char>(b)) == kProbeComplete)
                probed.emplace_back(byProbe.frame(), byProbe.frame() + byProbe.frameLength());
        }
        const FrameSink sink{[](void* c, const PacketSniffer& sn) {
                                 static_cast<std::vector<Bytes>*>(c)->emplace_back(sn.frame(), sn.frame() + sn.frameLength());
                             },
                             &scanned};
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 80, stream.size() - at);
            byScan.Scan(stream.data() + at, n, sink);
            at += n;
        }
        EXPECT_EQ(probed, expected);
        EXPECT_EQ(scanned, expected);
        good += expected.size();
        total += 1000;
    }
    // Both kinds are well represented: sentences taken and sentences dropped.
    EXPECT_GT(good, total / 3);
    EXPECT_LT(good, total * 9 / 10);
}
