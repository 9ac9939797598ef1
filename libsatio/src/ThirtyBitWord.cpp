/*
 * Assembles RTCM 2 words from 6-of-8 bytes and checks them. append shifts each byte's payload bits
 * in reversed order into a 32-bit register, so the previous word's last two parity bits end up in
 * the top two bits. validParity recomputes the six parity bits from the data bits and those two.
 * value2 undoes the complement applied to the data bits after a D30* of 1.
 */
#include "ThirtyBitWord.h"

#include <array>
#include <bit>
#include <initializer_list>

namespace satio {

namespace {

// Reverses the 6 bits of each index, so 0b000001 becomes 0b100000 and the first-sent bit becomes
// the most significant.
constexpr std::array<std::uint8_t, 64> makeSwap() {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) {
        unsigned r = 0;
        for (unsigned b = 0; b < 6; ++b)
            if (i & (1u << b)) r |= 1u << (5 - b);
        t[i] = static_cast<std::uint8_t>(r);
    }
    return t;
}
constexpr auto swap = makeSwap();

// Source data bits d1..d24 that enter each parity bit D25..D30 (ICD-GPS-200, table 20-XIV).
constexpr std::uint32_t dataMask(std::initializer_list<int> bits) {
    std::uint32_t m = 0;
    for (int d : bits) m |= 1u << (24 - d);   // d1 is the most significant of the 24 data bits
    return m;
}
constexpr std::array<std::uint32_t, 6> kParityMask = {
    dataMask({1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23}),
    dataMask({2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24}),
    dataMask({1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22}),
    dataMask({2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23}),
    dataMask({1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24}),
    dataMask({3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24}),
};
// Which of D29* (false) or D30* (true) enters each parity bit.
constexpr std::array<bool, 6> kUsesD30 = {false, true, false, true, true, false};

constexpr std::uint32_t kD30Star = 1u << 30;
constexpr std::uint32_t kD29Star = 1u << 31;
constexpr std::uint32_t kDataBits = 0x3FFFFFC0u;

}  // namespace

void ThirtyBitWord::append(std::uint8_t byte) {
    // A byte without bit 6 is ignored, and bit 7 is dropped with the rest of the top bits.
    if (!(byte & 0x40)) return;
    value_ = (value_ << 6) | swap[byte & 0x3F];
}

bool ThirtyBitWord::validParity() const {
    std::uint32_t data = (value_ >> 6) & 0xFFFFFFu;
    if (value_ & kD30Star) data ^= 0xFFFFFFu;   // transmitted bits are complemented after D30* = 1
    const unsigned d29 = (value_ & kD29Star) ? 1u : 0u;
    const unsigned d30 = (value_ & kD30Star) ? 1u : 0u;
    unsigned parity = 0;
    for (int i = 0; i < 6; ++i) {
        // Each parity bit is the even parity of its selected data bits XOR D29* or D30*. The bits
        // are built from D25 down to D30 and must equal bits 5..0.
        const unsigned bit = (static_cast<unsigned>(std::popcount(data & kParityMask[i])) & 1u) ^ (kUsesD30[i] ? d30 : d29);
        parity = (parity << 1) | bit;
    }
    return parity == (value_ & 0x3Fu);
}

std::uint32_t ThirtyBitWord::value2() const {
    std::uint32_t v = value_ & 0x3FFFFFFFu;
    if (value_ & kD30Star) v ^= kDataBits;
    return v;
}

bool ThirtyBitWord::isHeader() const {
    // Bits 29..22 are the top 8 data bits, and 0x99 is 0x66 complemented.
    const std::uint32_t top = (value_ >> 22) & 0xFFu;
    return top == 0x66u || top == 0x99u;
}

}  // namespace satio
