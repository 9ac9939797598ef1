// Frame builders and independent checks for the tests and the fake receivers, written apart from the library's framers
// (bitwise CRC, per-bit parity equations) so that the two cannot share a mistake.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace satiotest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// CRC-24Q, one bit at a time.
inline std::uint32_t crc24qBitwise(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((p[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x800000u) != 0;
            crc = (crc << 1) & 0xFFFFFFu;
            if (in != top) crc ^= 0x864CFBu;
        }
    }
    return crc;
}

inline Bytes rtcm3Frame(const Bytes& payload) {
    Bytes f{0xD3, static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size() & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    const std::uint32_t crc = crc24qBitwise(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc >> 16));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(static_cast<std::uint8_t>(crc));
    return f;
}

inline std::string nmea(const std::string& body) {   // body without "$" and "*hh"
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    char cs[4];
    std::snprintf(cs, sizeof cs, "%02X", x);
    return "$" + body + "*" + cs;
}

// ICD-GPS-200 word parity from the source data bits d[1..24] and D29*, D30* of the previous word.
inline unsigned gpsParity(std::uint32_t data24, unsigned d29, unsigned d30) {
    auto d = [&](int i) { return (data24 >> (24 - i)) & 1u; };
    const unsigned p25 = d29 ^ d(1) ^ d(2) ^ d(3) ^ d(5) ^ d(6) ^ d(10) ^ d(11) ^ d(12) ^ d(13) ^ d(14) ^ d(17) ^ d(18) ^ d(20) ^ d(23);
    const unsigned p26 = d30 ^ d(2) ^ d(3) ^ d(4) ^ d(6) ^ d(7) ^ d(11) ^ d(12) ^ d(13) ^ d(14) ^ d(15) ^ d(18) ^ d(19) ^ d(21) ^ d(24);
    const unsigned p27 = d29 ^ d(1) ^ d(3) ^ d(4) ^ d(5) ^ d(7) ^ d(8) ^ d(12) ^ d(13) ^ d(14) ^ d(15) ^ d(16) ^ d(19) ^ d(20) ^ d(22);
    const unsigned p28 = d30 ^ d(2) ^ d(4) ^ d(5) ^ d(6) ^ d(8) ^ d(9) ^ d(13) ^ d(14) ^ d(15) ^ d(16) ^ d(17) ^ d(20) ^ d(21) ^ d(23);
    const unsigned p29 = d30 ^ d(1) ^ d(3) ^ d(5) ^ d(6) ^ d(7) ^ d(9) ^ d(10) ^ d(14) ^ d(15) ^ d(16) ^ d(17) ^ d(18) ^ d(21) ^ d(22) ^ d(24);
    const unsigned p30 = d29 ^ d(3) ^ d(5) ^ d(6) ^ d(8) ^ d(9) ^ d(10) ^ d(11) ^ d(13) ^ d(15) ^ d(19) ^ d(22) ^ d(23) ^ d(24);
    return (p25 << 5) | (p26 << 4) | (p27 << 3) | (p28 << 2) | (p29 << 1) | p30;
}

// RTCM 2 encoder: 24-bit source words to 6-of-8 bytes, keeping D29*/D30* across calls.
struct Rtcm2Encoder {
    unsigned d29 = 0, d30 = 0;
    // The 30-bit transmitted word (before the byte roll).
    std::uint32_t word(std::uint32_t data24) {
        const unsigned parity = gpsParity(data24, d29, d30);
        const std::uint32_t sent = d30 ? (~data24 & 0xFFFFFFu) : data24;
        const std::uint32_t w = (sent << 6) | parity;
        d29 = (parity >> 1) & 1u;
        d30 = parity & 1u;
        return w;
    }
    void put(Bytes& out, std::uint32_t data24) {
        const std::uint32_t w = word(data24);
        for (int k = 0; k < 5; ++k) {
            const unsigned six = (w >> (24 - 6 * k)) & 0x3Fu;
            unsigned rolled = 0;   // the first transmitted bit goes into the byte's lowest bit
            for (int b = 0; b < 6; ++b)
                if (six & (1u << (5 - b))) rolled |= 1u << b;
            out.push_back(static_cast<std::uint8_t>(0x40 | rolled));
        }
    }
    Bytes frame(unsigned msgType, unsigned station, unsigned seq, const std::vector<std::uint32_t>& data) {
        Bytes out;
        put(out, (0x66u << 16) | ((msgType & 0x3F) << 10) | (station & 0x3FF));
        put(out, ((1234u & 0x1FFF) << 11) | ((seq & 7) << 8) | ((static_cast<unsigned>(data.size()) & 0x1F) << 3));
        for (std::uint32_t d : data) put(out, d & 0xFFFFFFu);
        return out;
    }
};

// Receiver frames built from their published layouts.
// "[NAME1B]", a 9-byte header whose first two bytes are the little-endian length (header + body),
// the body, and the checksum characters with the line end.
inline Bytes navcomBinary(const std::string& tag, const Bytes& body) {
    Bytes f = bytesOf(tag);
    const std::size_t length = 9 + body.size();
    Bytes header{static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8), 1, 2, 3, 4, 5, 6, 7};
    f = cat(f, header);
    f = cat(f, body);
    return cat(f, Bytes{'*', 'A', 'B', '\r', '\n'});
}

inline Bytes navcomBinary(const std::string& tag, std::size_t bodyBytes, std::uint8_t fill = 0x11) {
    return navcomBinary(tag, Bytes(bodyBytes, fill));
}

inline Bytes navcomBoot(std::size_t bodyBytes) {
    Bytes f = bytesOf("[BOOTLOADB]");
    const std::size_t length = 2 + bodyBytes;
    f.push_back(static_cast<std::uint8_t>(length & 0xFF));
    f.push_back(static_cast<std::uint8_t>(length >> 8));
    f.insert(f.end(), bodyBytes, 0x22);
    return cat(f, Bytes{'*', '1', '2', '\r', '\n'});
}

// CMR: STX status type length data checksum ETX (N = data bytes).
inline Bytes cmr(std::size_t dataBytes, std::uint8_t messageTypeBits = 0, std::uint8_t status = 0) {
    Bytes f{0x02, status, 0x93, static_cast<std::uint8_t>(dataBytes)};
    for (std::size_t i = 0; i < dataBytes; ++i) f.push_back(static_cast<std::uint8_t>(i == 1 ? (messageTypeBits << 5) | 1 : 0x30 + (i % 7)));
    f.push_back(0x55);   // checksum (not verified by the framer)
    f.push_back(0x03);
    return f;
}

inline Bytes navcomRtk(int length, std::uint8_t type = 0x51) {   // L+4 bytes
    Bytes f{0x02, 0x99, 0x66, type, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    while (static_cast<int>(f.size()) < length + 3) f.push_back(0x44);
    f.push_back(0x03);
    return f;
}

}  // namespace satiotest
