// Reading fixed-width values from file bytes in a stated byte order. Both grid formats of the
// geodetic libraries (Surfer "DSBB" grids and ".geoid" models) are read through these helpers:
// values are copied out with memcpy, never by laying a type over the bytes, because several
// fields sit at unaligned offsets.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

enum class ByteOrder { Little, Big };

namespace detail {
template <typename U>
constexpr U byteSwap(U v) {
    U r = 0;
    for (unsigned i = 0; i < sizeof(U); ++i) {
        r = static_cast<U>((r << 8) | (v & 0xFFu));
        v = static_cast<U>(v >> 8);
    }
    return r;
}
template <typename U>
inline U loadUnsigned(const unsigned char* p, ByteOrder order) {
    U v;
    std::memcpy(&v, p, sizeof v);
    const bool hostLittle = std::endian::native == std::endian::little;
    if ((order == ByteOrder::Little) != hostLittle) v = byteSwap(v);
    return v;
}
}  // namespace detail

inline uint16_t readU16(const unsigned char* p, ByteOrder o) { return detail::loadUnsigned<uint16_t>(p, o); }
inline int16_t readI16(const unsigned char* p, ByteOrder o) { return static_cast<int16_t>(readU16(p, o)); }
inline uint32_t readU32(const unsigned char* p, ByteOrder o) { return detail::loadUnsigned<uint32_t>(p, o); }
inline float readF32(const unsigned char* p, ByteOrder o) { return std::bit_cast<float>(readU32(p, o)); }
inline double readF64(const unsigned char* p, ByteOrder o) {
    return std::bit_cast<double>(detail::loadUnsigned<uint64_t>(p, o));
}

}  // namespace platform
