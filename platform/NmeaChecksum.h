// The NMEA 0183 sentence checksum, one rule for every reader of receiver text (the program's serial
// ports and the device library alike): "*hh" ends the sentence, hh being the XOR of every character
// between the leading '$' and the '*', written as two hexadecimal digits. Receivers differ in the
// case of the letters, so the digits are compared by value.
#pragma once
#include <string_view>

namespace platform {

enum class NmeaChecksum {
    Missing,   // no '*' in the sentence
    Good,      // "*hh" ends the sentence and matches
    Bad,       // a '*' without exactly two hexadecimal digits after it, or digits that do not match
};

// The sentence without its line end; a leading '$' is not part of the sum. The last '*' counts.
NmeaChecksum CheckNmeaChecksum(std::string_view sentence);

// True unless the sentence carries a checksum that is wrong or cut short: a sentence without one
// is taken (many receivers leave it off), a damaged one never is.
inline bool PassesNmeaChecksum(std::string_view sentence) {
    return CheckNmeaChecksum(sentence) != NmeaChecksum::Bad;
}

}  // namespace platform
