/*
 * Checks the two hexadecimal digits after the last '*' of a sentence by XOR-ing every byte between
 * an optional leading '$' and that '*', then comparing the sum with the digits read in either
 * letter case.
 */
#include "NmeaChecksum.h"

namespace platform {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

NmeaChecksum CheckNmeaChecksum(std::string_view sentence) {
    const size_t star = sentence.rfind('*');
    if (star == std::string_view::npos) return NmeaChecksum::Missing;
    // Exactly two characters must follow the '*', so "*4" and "*4AX" are both Bad.
    if (sentence.size() != star + 3) return NmeaChecksum::Bad;
    const int hi = hexDigitValue(sentence[star + 1]);
    const int lo = hexDigitValue(sentence[star + 2]);
    if (hi < 0 || lo < 0) return NmeaChecksum::Bad;
    // A '*' was found, so the sentence is not empty and front() is valid.
    const size_t first = sentence.front() == '$' ? 1 : 0;
    unsigned sum = 0;
    for (size_t i = first; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    return sum == static_cast<unsigned>(hi * 16 + lo) ? NmeaChecksum::Good : NmeaChecksum::Bad;
}

}  // namespace platform
