// Frame counts of real captures established without the library's framers.
#pragma once
#include <string>

#include "FakeReceiver.h"
#include "TestFrames.h"

namespace satiotest {

inline std::string capturePath(const std::string& name) { return std::string(TERVIO_CAPTURES) + "/" + name; }

// NMEA lines "$" + five capitals ... "*HH" whose XOR checksum is right.
inline bool nmeaChecksumOk(const std::string& s) {
    // Nine characters is the shortest line that can pass: "$", five capitals, "*" and two hex
    // digits.
    if (s.size() < 9 || s[0] != '$') return false;
    for (std::size_t i = 1; i <= 5; ++i)
        if (s[i] < 'A' || s[i] > 'Z') return false;   // the address: five capitals
    const auto star = s.rfind('*');
    // The last "*" must have exactly two characters after it, so any trailing text rejects the
    // line.
    if (star == std::string::npos || star + 3 != s.size()) return false;
    unsigned x = 0;
    // The XOR covers every byte between "$" and "*", neither included, and is compared as two
    // uppercase hex digits.
    for (std::size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", x);
    return s.compare(star + 1, 2, cs) == 0;
}

inline int countNmeaLinesWithGoodChecksum(const Bytes& b) {
    int count = 0;
    std::string line;
    // CR and LF both end a line; the empty line between a CR and its LF fails the size check and
    // adds nothing.
    for (std::uint8_t c : b) {
        if (c == '\r' || c == '\n') {
            if (nmeaChecksumOk(line)) ++count;
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // A last line without a line end still counts.
    if (nmeaChecksumOk(line)) ++count;
    return count;
}

// RTCM 3 frames whose bitwise CRC-24Q holds, taken greedily from the start.
inline int countRtcm3Frames(const Bytes& b) {
    int count = 0;
    std::size_t i = 0;
    while (i + 6 <= b.size()) {
        // The byte 0xD3 with the six top bits of the next byte zero starts a candidate; the length
        // is the low 10 bits.
        if (b[i] == 0xD3 && (b[i + 1] & 0xFC) == 0) {
            const std::size_t n = (std::size_t{b[i + 1]} << 8 | b[i + 2]) & 0x3FF;
            // A frame is 3 header bytes, n payload bytes and 3 CRC bytes, so it must fit in n + 6.
            if (i + n + 6 <= b.size()) {
                const std::uint32_t crc = crc24qBitwise(&b[i], n + 3);
                const std::uint32_t sent = (std::uint32_t{b[i + n + 3]} << 16) | (std::uint32_t{b[i + n + 4]} << 8) | b[i + n + 5];
                if (crc == sent) {
                    ++count;
                    i += n + 6;
                    continue;
                }
            }
        }
        // A failed candidate moves on by one byte, so a frame hidden inside rejected bytes can
        // still be found.
        ++i;
    }
    return count;
}

}  // namespace satiotest
