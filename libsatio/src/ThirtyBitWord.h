// One RTCM 2 word as it arrives in the 6-of-8 byte format (RTCM 10402): five bytes with bit 6 set
// and bit 7 clear each carry 6 bits, least significant bit first (hence the "byte roll").
// Bits 0..29 hold the current 30-bit word: data bits D1..D24 in bits 29..6, parity D25..D30 in
// bits 5..0. Bits 30 and 31 hold D30* and D29* of the word before, which the parity rule of
// ICD-GPS-200 needs. Shared with the receiver configuration library's RTCM 2 decoder.
#pragma once
#include <cstdint>

namespace satio {

class ThirtyBitWord {
public:
    // Rolls in the low 6 bits of a byte that has bit 6 set; any other byte changes nothing.
    void append(std::uint8_t byte);
    void clear() { value_ = 0; }
    std::uint32_t all() const { return value_; }
    void setAll(std::uint32_t v) { value_ = v; }
    bool validParity() const;
    // The 30 bits with the data bits complemented when D30* is set; 0 when the parity fails.
    std::uint32_t value() const { return validParity() ? value2() : 0; }
    // As value(), without the parity test.
    std::uint32_t value2() const;
    // The top 8 data bits are the preamble 0x66, raw or complemented.
    bool isHeader() const;

private:
    std::uint32_t value_ = 0;
};

}  // namespace satio
