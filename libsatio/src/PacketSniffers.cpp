#include "PacketSniffers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// A function kept out of line whose callers assume nothing of it beyond its declaration (GCC's
// noipa): a tail call to it passes the arguments as they came, and no clone with fewer of them is made.
#if defined(__clang__) || !defined(__GNUC__)
#define SATIO_APART [[gnu::noinline]]
#else
#define SATIO_APART [[gnu::noipa]]
#endif

namespace satio {

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kRtcm3Preamble = 0xD3;
constexpr int kTagEndMinLength = 4;   // a ']' ends a tag only as the 4th byte or later
constexpr int kNavcomTailBytes = 5;

bool holds(const std::uint8_t* data, int n, std::string_view what) {
    return std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)).find(what) !=
           std::string_view::npos;
}

// CRC-24Q tables for eight bytes per step ("slicing"): the register holds the CRC in its top 24
// bits, so each table entry is one byte's effect after k further zero bytes.
using Crc24qTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr Crc24qTables makeCrc24qTables() {
    Crc24qTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? ((c << 1) ^ (0x1864CFBu << 8)) : (c << 1);
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}
constexpr Crc24qTables kCrc24q = makeCrc24qTables();

std::uint32_t loadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Eight bytes at a time with plain integer operations. Bytes are read in stream order into the low
// end of the word, so the lowest flagged byte is the first in the stream. The flag tricks below can
// also flag a byte above a real hit (a borrow runs upward), never one below it, so the lowest flag
// is always exact.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t loadLe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
// Flags the bytes of x that are 0.
constexpr std::uint64_t zeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; }
// Flags the bytes of x that equal c.
constexpr std::uint64_t bytesEqual(std::uint64_t x, std::uint8_t c) { return zeroBytes(x ^ (kOnes * c)); }
// Flags the bytes of x below n (n at most 128).
constexpr std::uint64_t bytesBelow(std::uint64_t x, std::uint8_t n) { return (x - kOnes * n) & ~x & kHighBits; }

// The byte classes the framers look for. Each flags its bytes in a 64-bit word (bit 7 of each flagged
// byte) and, where SSE2 is at hand, in sixteen bytes at once (lanes: all ones in a flagged byte's
// lane; vec: bit i of the mask for byte i).
struct EqualTo {
    std::uint8_t c;
    bool byte(std::uint8_t b) const { return b == c; }
    std::uint64_t word(std::uint64_t w) const { return bytesEqual(w, c); }
#if defined(__SSE2__)
    __m128i lanes(__m128i v) const { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))); }
    unsigned vec(__m128i v) const { return static_cast<unsigned>(_mm_movemask_epi8(lanes(v))); }
#endif
};
#if defined(__SSE2__)
// A read of 16 to 32 bytes held as its first sixteen bytes (a) and its last (b, from byte back):
// flags(lanes) gives bit i for byte i where lanes(piece) marks it.
inline auto twoPieceFlags(__m128i a, __m128i b, std::size_t back) {
    return [a, b, back](auto lanes) {
        return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(lanes(a)))} |
               std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(lanes(b)))} << back;
    };
}
// The lanes of v that hold a capital letter: 'A'..'Z' plus 0x3F wrap to -128..-103.
constexpr auto capitalLanes = [](__m128i v) { return _mm_cmpgt_epi8(_mm_set1_epi8(-102), _mm_add_epi8(v, _mm_set1_epi8(0x3F))); };
#endif
struct EqualToEither {
    std::uint8_t a, b;
    bool byte(std::uint8_t x) const { return x == a || x == b; }
    std::uint64_t word(std::uint64_t w) const { return bytesEqual(w, a) | bytesEqual(w, b); }
#if defined(__SSE2__)
    unsigned vec(__m128i v) const {
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a))),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }
#endif
};
// A control byte (below 32) or c.
struct ControlOr {
    std::uint8_t c;
    bool byte(std::uint8_t b) const { return b < 32 || b == c; }
    std::uint64_t word(std::uint64_t w) const { return bytesBelow(w, 32) | bytesEqual(w, c); }
#if defined(__SSE2__)
    __m128i lanes(__m128i v) const {
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(31)), v);
        return _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c))));
    }
    unsigned vec(__m128i v) const { return static_cast<unsigned>(_mm_movemask_epi8(lanes(v))); }
#endif
};

// First byte in [p, end) of the class; end if none.
template <class Class>
const std::uint8_t* findFirst(const std::uint8_t* p, const std::uint8_t* end, Class cls) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        while (end - p >= 16) {
            if (const unsigned hits = cls.vec(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
                return p + std::countr_zero(hits);
            p += 16;
        }
        if (p == end) return end;
        // The last few bytes: the sixteen that end at `end`, read again from before p (within the
        // span this call was given), their flags for bytes before p shifted out.
        const int back = 16 - static_cast<int>(end - p);
        const unsigned hits = cls.vec(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16))) >> back;
        return hits ? p + std::countr_zero(hits) : end;
    }
#endif
    while (end - p >= 8) {
        if (const std::uint64_t hits = cls.word(loadLe64(p))) return p + (std::countr_zero(hits) >> 3);
        p += 8;
    }
    while (p < end && !cls.byte(*p)) ++p;
    return p;
}

// As findFirst, and copies the bytes before the flagged one to dst. dst must have room for every
// byte of [p, limit).
template <class Class>
const std::uint8_t* copyUntil(const std::uint8_t* p, const std::uint8_t* limit, std::uint8_t* dst, Class cls) {
#if defined(__SSE2__)
    while (limit - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);   // within dst's room, as below
        if (const unsigned hits = cls.vec(v)) return p + std::countr_zero(hits);
        p += 16;
        dst += 16;
    }
#endif
    while (limit - p >= 8) {
        std::memcpy(dst, p, 8);   // within dst's room even when a byte after the hit is copied too
        if (const std::uint64_t hits = cls.word(loadLe64(p))) return p + (std::countr_zero(hits) >> 3);
        p += 8;
        dst += 8;
    }
    while (p < limit && !cls.byte(*p)) *dst++ = *p++;
    return p;
}

// Copies n bytes (n at most 64), reading and writing nothing outside the two spans: pieces of 16,
// 8, 4 or 1 bytes, the last piece of each size ending exactly at the span's end.
[[gnu::always_inline]] inline void copySmall(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (n >= 16 && n <= 32) {   // the engine's reads: two pieces, overlapping when n < 32
        std::memcpy(dst, src, 16);
        std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
        if (i < n) std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

const std::uint8_t* findByte(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t c) {
    return findFirst(p, end, EqualTo{c});
}

// Idle: nothing before the next start byte can matter.
const std::uint8_t* skipToStart(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t start, int& last) {
    const std::uint8_t* found = findByte(p, end, start);
    if (found != p) last = kProbeIdle;
    return found;
}

// Known length: every byte but the last one of the frame is stored without a decision.
const std::uint8_t* takeBody(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t* buf, int& len, int frameEnd, int& last) {
    const std::size_t take = std::min(static_cast<std::size_t>(std::max(frameEnd - len - 1, 0)), static_cast<std::size_t>(end - p));
    if (take == 0) return p;
    if (take <= 64)
        copySmall(buf + len, p, take);   // a read's worth, without a call
    else
        std::memcpy(buf + len, p, take);
    len += static_cast<int>(take);
    last = kProbeInFrame;
    return p + take;
}

// The common shape of every Scan: bytes that need no decision in the current state are consumed in
// bulk by skip (which returns where it stopped and leaves last_ as Probe would have), and each byte
// that needs one goes through the sniffer's own step (Probe without the virtual call, inlined).
// Most reads end inside a skip (idle, or in the middle of a body), so the first skip is kept apart
// from the loop: such a read costs a call with almost no set-up.
template <class Skip, class Step>
[[gnu::noinline]] void scanLoop(const PacketSniffer& s, const std::uint8_t* p, const std::uint8_t* const end, FrameSink sink,
                                Skip skip, Step step) {
    for (;;) {
        if (step(*p++) == kProbeComplete) sink(s);
        if (p == end) return;
        p = skip(p, end);
        if (p == end) return;
    }
}

template <class Skip, class Step>
void scanWith(const PacketSniffer& s, const std::uint8_t* p, const std::uint8_t* const end, FrameSink sink, Skip skip,
              Step step) {
    if (p == end) return;
    p = skip(p, end);
    if (p != end) scanLoop(s, p, end, sink, skip, step);
}

}  // namespace

namespace {
// From register r (the CRC so far in the top 24 bits), eight bytes per table step.
std::uint32_t crc24qTableFrom(std::uint32_t r, const std::uint8_t* data, std::size_t n) {
    const auto& t = kCrc24q;
    for (; n >= 8; n -= 8, data += 8) {
        const std::uint32_t a = r ^ loadBe32(data);
        const std::uint32_t b = loadBe32(data + 4);
        r = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFFu] ^ t[5][(a >> 8) & 0xFFu] ^ t[4][a & 0xFFu] ^ t[3][b >> 24] ^
            t[2][(b >> 16) & 0xFFu] ^ t[1][(b >> 8) & 0xFFu] ^ t[0][b & 0xFFu];
    }
    if (n >= 4) {   // four of the last seven bytes at once: the register is shifted out whole
        const std::uint32_t a = r ^ loadBe32(data);
        r = t[3][a >> 24] ^ t[2][(a >> 16) & 0xFFu] ^ t[1][(a >> 8) & 0xFFu] ^ t[0][a & 0xFFu];
        n -= 4;
        data += 4;
    }
    for (; n > 0; --n) r = (r << 8) ^ t[0][(r >> 24) ^ *data++];
    return r;
}

#if defined(__x86_64__) || defined(__i386__)
// The register is a CRC of 32 bits over the polynomial times x^8, so a message M gives
// M(x) x^32 mod P with P = 0x1864CFB00. Sixteen bytes at a time are folded with carry-less
// multiplies: a block A followed by 128 more bits of message is congruent to
// A_hi (x^192 mod P) + A_lo (x^128 mod P) plus those bits. The last few bytes are folded in the
// same way, and the block that then stands for the whole message is reduced without tables.
constexpr std::uint64_t xPowerModP(int power) {
    std::uint64_t r = 1;
    for (int i = 0; i < power; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= 0x1864CFB00ull;
    }
    return r;
}
constexpr std::uint64_t kFold192 = xPowerModP(192);
constexpr std::uint64_t kFold128 = xPowerModP(128);

// Sixteen bytes as a polynomial: the first byte's top bit is the highest term.
[[gnu::target("pclmul,ssse3")]] inline __m128i loadReversed(const std::uint8_t* p, __m128i reverse) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// The last step of the fold and the remainder need two more constants: x^64 mod P, and for
// Barrett's reduction floor(x^96 / P), of 65 bits, without its x^64 term.
constexpr std::uint64_t kFold64 = xPowerModP(64);
constexpr std::uint64_t kBarrettMu = [] {
    // Long division, the dividend's bits shifted in one at a time from x^96 down.
    std::uint64_t rest = 0, quotient = 0;   // the quotient's bit 64 (always set) left out
    for (int bit = 96; bit >= 0; --bit) {
        rest = (rest << 1) | (bit == 96 ? 1u : 0u);
        if ((rest >> 32) & 1) {
            if (bit < 64) quotient |= std::uint64_t{1} << bit;
            rest ^= 0x1864CFB00ull;
        }
    }
    return quotient;
}();
static_assert(kBarrettMu == 0xF845FE2493242DA4ull);
// Loaded from at 16 - k: a shuffle that moves sixteen lanes up by k (the lowest k cleared); from
// 32 - k, one that moves the highest k lanes down to the lowest (the others cleared).
alignas(16) constexpr std::uint8_t kLaneShifts[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
// Loaded from at 16 - k: the lowest k lanes kept.
alignas(16) constexpr std::uint8_t kLowLanes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

[[gnu::target("pclmul,ssse3")]] inline __m128i shuffleFrom(__m128i v, const std::uint8_t* at) {
    return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// A block times x^128, congruent: its high half times x^192 mod P plus its low half times x^128 mod P.
[[gnu::target("pclmul,ssse3")]] inline __m128i fold(__m128i a, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

[[gnu::target("pclmul,ssse3")]] std::uint32_t crc24qFolded(const std::uint8_t* data, std::size_t n) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k = _mm_set_epi64x(static_cast<long long>(kFold192), static_cast<long long>(kFold128));
    const std::uint8_t* const end = data + n;
    __m128i a = loadReversed(data, reverse);
    data += 16;
    n -= 16;
    for (; n >= 16; n -= 16, data += 16) a = _mm_xor_si128(fold(a, k), loadReversed(data, reverse));
    if (n != 0) {
        // The last n bytes (1 to 15): the block moved up by n bytes with them below, and its top n
        // bytes, moved out, folded in as above. The sixteen bytes that end the message hold them.
        const __m128i tail = _mm_and_si128(loadReversed(end - 16, reverse), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowLanes + 16 - n)));
        const __m128i up = _mm_or_si128(shuffleFrom(a, kLaneShifts + 16 - n), tail);
        a = _mm_xor_si128(fold(shuffleFrom(a, kLaneShifts + 32 - n), k), up);
    }
    // The block A stands for the message; the register is A x^32 mod P. A is brought to 64 bits
    // (its high half times x^64 mod P, twice), then Barrett's reduction: with D = A x^32, the
    // quotient by P is the high half of A mu plus A itself (mu's x^64 term), and the remainder
    // the low 32 bits of the quotient times P.
    const __m128i kb = _mm_set_epi64x(static_cast<long long>(kBarrettMu), static_cast<long long>(kFold64));
    const __m128i v1 = _mm_xor_si128(_mm_clmulepi64_si128(a, kb, 0x01), _mm_move_epi64(a));
    const __m128i v2 = _mm_xor_si128(_mm_clmulepi64_si128(v1, kb, 0x01), _mm_move_epi64(v1));
    const __m128i q = _mm_xor_si128(_mm_srli_si128(_mm_clmulepi64_si128(v2, kb, 0x10), 8), v2);
    const __m128i p = _mm_set_epi64x(0, static_cast<long long>(0x1864CFB00ull));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_clmulepi64_si128(q, p, 0x00)));
}
bool canFold() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return yes;
}
#endif
}  // namespace

std::uint32_t crc24q(const std::uint8_t* data, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (n >= 16 && canFold()) return crc24qFolded(data, n) >> 8;
#endif
    return crc24qTableFrom(0, data, n) >> 8;
}

std::uint32_t crc24qByTable(const std::uint8_t* data, std::size_t n) { return crc24qTableFrom(0, data, n) >> 8; }

void PacketSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    for (std::size_t i = 0; i < n; ++i)
        if (Probe(static_cast<char>(data[i])) == kProbeComplete) sink(*this);
}

// --- NMEA: "$" + five capitals + text + "*" + two hexadecimal digits ----------------------------
// Unlike the other kinds, a sentence is handed on only when its checksum matches: every reader of
// receiver text drops a damaged sentence by the same rule.

namespace {
constexpr int kNmeaAddressEnd = 6;          // "$" and the five capitals
constexpr int kNmeaMaxUpToStar = 509;       // room left for two checksum bytes and the NUL
// Digits and letters alternate at random in checksums, so both tests below go without branches.
constexpr bool isNmeaChecksumChar(std::uint8_t b) {
    const unsigned digit = static_cast<unsigned>(b - '0') < 10;
    const unsigned letter = static_cast<unsigned>((b | 0x20) - 'a') < 6;   // 'A'..'F' or 'a'..'f'
    return (digit | letter) != 0;
}
constexpr int hexValue(std::uint8_t c) {   // only called on checksum characters
    return (c & 0xF) + 9 * (c >> 6);   // '0'..'9' are 0x30..0x39; the letters 0x41.. and 0x61..
}
#if defined(__SSE2__)
// The first k (0..16) lanes of sixteen bytes: loaded from 16 - k of 16 bytes of 0xFF then 16 of 0.
__m128i keepFirst(std::size_t k) {
    alignas(16) static constexpr std::uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - k));
}
// The sixteen lanes XORed into the low eight bytes of a word.
std::uint64_t foldLanes(__m128i acc) {
    std::uint64_t sum = 0;
    acc = _mm_xor_si128(acc, _mm_srli_si128(acc, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&sum), acc);
    return sum;
}
#endif
// The eight bytes of a word XORed into one.
unsigned foldBytes(std::uint64_t sum) {
    sum ^= sum >> 32;
    sum ^= sum >> 16;
    sum ^= sum >> 8;
    return static_cast<unsigned>(sum & 0xFFu);
}
#if defined(__SSE2__)
// The n bytes at p XORed lane by lane, sixteen at a time. Reads up to 15 bytes past them: the NMEA
// buffer keeps that much room after its capacity.
__m128i xorLanesOfBytes(const std::uint8_t* p, std::size_t n) {
    __m128i acc = _mm_setzero_si128();
    for (; n >= 16; n -= 16, p += 16) acc = _mm_xor_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (n > 0) acc = _mm_xor_si128(acc, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keepFirst(n)));
    return acc;
}
// data[from, to) XORed lane by lane, within a read of n bytes (n at least 16): nothing outside the
// read is loaded.
[[gnu::always_inline]] inline __m128i xorLanesOfRun(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to) {
    if (n <= 32) {
        // The read's first and last sixteen bytes, each byte counted once: the last piece only from
        // byte 16 on. Where the run starts and ends is random, so the lanes are chosen by masks
        // rather than by branches.
        const std::size_t back = n - 16;
        const __m128i first = _mm_andnot_si128(keepFirst(std::min<std::size_t>(from, 16)), keepFirst(std::min<std::size_t>(to, 16)));
        const __m128i last = _mm_andnot_si128(keepFirst(std::max<std::size_t>(from, 16) - back), keepFirst(std::max<std::size_t>(to, 16) - back));
        return _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), first),
                             _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + back)), last));
    }
    __m128i acc = _mm_setzero_si128();
    std::size_t i = from;
    for (; i + 16 <= to; i += 16) acc = _mm_xor_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    if (i < to) {
        // The sixteen bytes from i when the read has them, else the sixteen that end the read.
        const std::size_t at = std::min(i, n - 16);
        const __m128i lanes = _mm_andnot_si128(keepFirst(i - at), keepFirst(to - at));
        acc = _mm_xor_si128(acc, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lanes));
    }
    return acc;
}
#endif
// The XOR of the n bytes at p, sixteen (or eight) at a time; may read past them as xorLanesOfBytes.
unsigned xorOfBytes(const std::uint8_t* p, std::size_t n) {
#if defined(__SSE2__)
    return foldBytes(foldLanes(xorLanesOfBytes(p, n)));
#else
    std::uint64_t sum = 0;
    for (; n >= 8; n -= 8, p += 8) sum ^= loadLe64(p);
    for (; n > 0; --n) sum ^= *p++;
    return foldBytes(sum);
#endif
}
// The XOR of data[from, to), within a read of n bytes: nothing outside the read is loaded.
unsigned xorOfRun(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to) {
#if defined(__SSE2__)
    if (n >= 16) return foldBytes(foldLanes(xorLanesOfRun(data, n, from, to)));
#endif
    unsigned sum = 0;
    for (std::size_t i = from; i < to; ++i) sum ^= data[i];
    return sum;
}
// The XOR of held bytes, kept in lanes until it is folded with a run's: summed before the run is
// stored after them, since loading bytes that are still being stored waits for the stores.
#if defined(__SSE2__)
using HeldSum = __m128i;
HeldSum noHeldSum() { return _mm_setzero_si128(); }
// A sentence's held bytes number from a few to about ninety, at random, so up to 96 of them are
// summed in six pieces whose lanes are chosen by masks rather than by a loop's count. The mask of
// piece i keeps lane l when 16 i + l < n: 96 bytes of 0xFF then 96 of 0, loaded from 96 - n + 16 i.
// Reads up to 96 bytes from p: the NMEA buffer has them.
[[gnu::always_inline]] inline HeldSum heldSum(const std::uint8_t* p, std::size_t n) {
    constexpr std::size_t kMost = 96;
    if (n > kMost) return xorLanesOfBytes(p, n);
    alignas(64) static constexpr auto kKeep = [] {
        std::array<std::uint8_t, 2 * kMost> t{};
        for (std::size_t i = 0; i < kMost; ++i) t[i] = 0xFF;
        return t;
    }();
    const std::uint8_t* const keep = kKeep.data() + kMost - n;
    auto piece = [p, keep](std::size_t i) {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 * i)));
    };
    return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(piece(0), piece(1)), _mm_xor_si128(piece(2), piece(3))), _mm_xor_si128(piece(4), piece(5)));
}
// The sixteen lanes XORed into one byte: each step XORs the lanes with their neighbours at half the
// last distance, by shuffles that keep the source, down to two bytes that a word takes.
[[gnu::always_inline]] inline unsigned foldHeld(HeldSum held) {
    held = _mm_xor_si128(held, _mm_shuffle_epi32(held, 0x4E));
    held = _mm_xor_si128(held, _mm_shuffle_epi32(held, 0xB1));
    held = _mm_xor_si128(held, _mm_shufflelo_epi16(held, 0xB1));
    const auto pair = static_cast<unsigned>(_mm_cvtsi128_si32(held));
    return (pair ^ (pair >> 8)) & 0xFFu;
}
#else
using HeldSum = unsigned;
HeldSum noHeldSum() { return 0; }
HeldSum heldSum(const std::uint8_t* p, std::size_t n) { return xorOfBytes(p, n); }
unsigned foldHeld(HeldSum held) { return held; }
#endif
// The held sum and the XOR of data[from, to) within a read of n bytes, folded together once. Inline:
// its caller ends a sentence in most reads that need a decision.
[[gnu::always_inline]] inline unsigned xorOfHeldAndRun(HeldSum held, const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to) {
#if defined(__SSE2__)
    if (n >= 16) return foldHeld(_mm_xor_si128(held, xorLanesOfRun(data, n, from, to)));
#endif
    return foldHeld(held) ^ xorOfRun(data, n, from, to);
}
// The value of each byte as a checksum character, -1 for any other byte: the two characters are
// tested and read by two loads.
constexpr std::array<std::int8_t, 256> makeHexValues() {
    std::array<std::int8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = isNmeaChecksumChar(static_cast<std::uint8_t>(b)) ? static_cast<std::int8_t>(hexValue(static_cast<std::uint8_t>(b))) : -1;
    return t;
}
constexpr std::array<std::int8_t, 256> kHexValues = makeHexValues();
// The rule of platform's CheckNmeaChecksum: the XOR of every byte between "$" and "*" against the
// two digits read by value. `sentence` starts with the "$" and `star` is the index of the '*'.
bool nmeaChecksumMatches(const std::uint8_t* sentence, int star, std::uint8_t hi, std::uint8_t lo) {
    return xorOfBytes(sentence + 1, static_cast<std::size_t>(star - 1)) == static_cast<unsigned>(hexValue(hi) * 16 + hexValue(lo));
}
}  // namespace

inline int NMEASniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != '$') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Address;
        return last_ = kProbeInFrame;
    case State::Address:
        if (b < 'A' || b > 'Z') break;
        buf_[len_++] = b;
        if (len_ == kNmeaAddressEnd) state_ = State::Body;
        return last_ = kProbeInFrame;
    case State::Body:
        if (b < 32 || len_ >= kNmeaMaxUpToStar) break;
        buf_[len_++] = b;
        if (b == '*') state_ = State::Checksum1;
        return last_ = kProbeInFrame;
    case State::Checksum1:
        if (!isNmeaChecksumChar(b)) break;
        buf_[len_++] = b;
        state_ = State::Checksum2;
        return last_ = kProbeInFrame;
    case State::Checksum2:
        if (!isNmeaChecksumChar(b)) break;
        buf_[len_++] = b;
        if (!nmeaChecksumMatches(buf_, len_ - 3, buf_[len_ - 2], b)) break;
        buf_[len_++] = 0;
        state_ = State::Idle;
        return complete(len_);
    }
    state_ = State::Idle;
    return drop();
}

namespace {
// The five address bytes at p are capitals: two overlapping words of four, each byte tested without
// a branch. A byte is flagged when it is below 'A' (the subtraction sets its top bit), above 'Z'
// (the addition does) or above 127 (its own top bit). A borrow or carry between bytes starts only at
// a byte that is flagged itself, so no flag is lost.
bool isNmeaAddress(const std::uint8_t* p) {
    std::uint32_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 1, sizeof b);
    constexpr std::uint32_t kEach = 0x01010101u;
    auto flagged = [](std::uint32_t x) { return ((x - 'A' * kEach) | (x + (0x80 - 'Z' - 1) * kEach) | x) & (0x80 * kEach); };
    return (flagged(a) | flagged(b)) == 0;
}
// The same test for the first k (at most 8) of the eight bytes at p: a flag is exact up to the first
// byte that is flagged itself, so the bytes past k cannot flag one before it.
bool leadingCapitals(const std::uint8_t* p, std::size_t k) {
    const std::uint64_t x = loadLe64(p);
    const std::uint64_t flagged = ((x - 'A' * kOnes) | (x + (0x80 - 'Z' - 1) * kOnes) | x) & kHighBits;
    const std::uint64_t first = k >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1;
    return (flagged & first) == 0;
}

}  // namespace

// Besides the bulk moves, the two common cases are taken whole when their bytes are at hand: the
// address after "$" and the '*' with both checksum characters. Everything else goes through step.
const std::uint8_t* NMEASniffer::skip(const std::uint8_t* p, const std::uint8_t* end) {
    if (state_ == State::Idle) return skipToStart(p, end, '$', last_);
    if (state_ != State::Body) return p;
    const std::size_t room = static_cast<std::size_t>(std::max(kNmeaMaxUpToStar - len_, 0));
    const std::uint8_t* limit = p + std::min(room, static_cast<std::size_t>(end - p));
    const std::uint8_t* stop = copyUntil(p, limit, buf_ + len_, ControlOr{'*'});
    if (stop != p) {
        len_ += static_cast<int>(stop - p);
        last_ = kProbeInFrame;
    }
    return stop;
}

[[gnu::noinline]] void NMEASniffer::scanLoop(const std::uint8_t* p, const std::uint8_t* const end, FrameSink sink) {
    for (;;) {
        if (state_ == State::Idle && end - p >= kNmeaAddressEnd && *p == '$' && isNmeaAddress(p + 1)) {
            std::memcpy(buf_, p, kNmeaAddressEnd);
            len_ = kNmeaAddressEnd;
            state_ = State::Body;
            last_ = kProbeInFrame;
            p += kNmeaAddressEnd;
        } else if (state_ == State::Body && *p == '*' && len_ < kNmeaMaxUpToStar && end - p >= 3 &&
                   isNmeaChecksumChar(p[1]) && isNmeaChecksumChar(p[2])) {
            std::memcpy(buf_ + len_, p, 3);
            state_ = State::Idle;
            p += 3;
            if (nmeaChecksumMatches(buf_, len_, p[-2], p[-1])) {
                buf_[len_ + 3] = 0;
                complete(len_ += 4);
                sink(*this);
            } else {
                drop();
            }
        } else if (step(*p++) == kProbeComplete) {
            sink(*this);
        }
        if (p == end) return;
        p = skip(p, end);
        if (p == end) return;
    }
}

void NMEASniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    const std::uint8_t* const end = data + n;
    if (n == 0) return;
    const std::uint8_t* p = skip(data, end);
    if (p != end) scanLoop(p, end, sink);
}


namespace {
// Start bytes that the machine surely drops within the read, and what it drops them on: dropsAt
// gives the index of the byte that ends such a false start (the machine is idle after it, that
// byte itself consumed), or n when the read cannot tell. skipFalseStarts returns the starts left
// from the first one that is not surely false (0 when all are).
template <class DropsAt>
[[gnu::always_inline]] inline std::uint64_t skipFalseStarts(std::uint64_t starts, std::size_t n, DropsAt dropsAt) {
    while (starts != 0) {
        const std::size_t end = dropsAt(static_cast<std::size_t>(std::countr_zero(starts)));
        if (end >= n) break;
        starts &= ~((std::uint64_t{2} << end) - 1);   // end <= 63: the bits up to end
    }
    return starts;
}
bool isNmeaAddressChar(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
}  // namespace

// Most reads hold no '$' while idle, or only body text: those are taken whole here.
template <bool Inline>
[[gnu::always_inline]] inline void NMEASniffer::scanMarked(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops,
                                    FrameSink sink) {
    if (state_ == State::Idle) {
        // A '$' not followed by a capital is dropped on that byte (stray bytes in binary data).
        starts = skipFalseStarts(starts, n, [data, n](std::size_t at) {
            return at + 1 < n && !isNmeaAddressChar(data[at + 1]) ? at + 1 : n;
        });
        if (starts == 0)
            last_ = kProbeIdle;
        else if (takeFirstStart(data, n, starts, stops))
            return;
        else if constexpr (Inline)
            scanMarkedLoopInline(data, n, starts, stops, sink);
        else
            scanMarkedLoop(data, n, starts, stops, sink);
    } else if (state_ == State::Body && stops == 0 && len_ + static_cast<int>(n) <= kNmeaMaxUpToStar) {
        copySmall(buf_ + len_, data, n);
        len_ += static_cast<int>(n);
        last_ = kProbeInFrame;
    } else if (state_ == State::Body && takeEndAndStart(data, n, starts, stops, sink)) {
        return;
    } else if ((state_ == State::Checksum1 || state_ == State::Checksum2) && takeSplitEnd(data, n, starts, stops, sink)) {
        return;
    } else if (state_ == State::Address && n >= 8 && stops == 0 && leadingCapitals(data, static_cast<std::size_t>(kNmeaAddressEnd - len_))) {
        // An address cut by the last read's end, finished here, and body text after it.
        copySmall(buf_ + len_, data, n);
        len_ += static_cast<int>(n);
        state_ = State::Body;
        last_ = kProbeInFrame;
    } else if constexpr (Inline) {
        scanMarkedLoopInline(data, n, starts, stops, sink);
    } else {
        scanMarkedLoop(data, n, starts, stops, sink);
    }
}

// A run's bytes are stored at len_ in stream order, and every byte of the sentence under way that the
// read holds before the run is stored just before it; so a read of 16 to 32 bytes copied whole, placed
// where the run lands, rewrites those held bytes with themselves, the bytes before the sentence's '$'
// fall in the room before the buffer, and those after the run in the room after it. The copy is then
// of one size whatever the run's length, whose random value would mislead a choice of pieces.
[[gnu::always_inline]] inline void NMEASniffer::storeRun(const std::uint8_t* data, std::size_t n, std::size_t from, std::size_t to) {
    if (n >= 16 && n <= 32)
        copySmall(buf_ + len_ - from, data, n);
    else
        copySmall(buf_ + len_, data + from, to - from);
}

namespace {
// Whether the address bytes of a '$' at `dollar` that a read of n bytes holds are all capitals, and
// no stop follows them in the read: the machine then holds the '$' and those bytes at the read's end,
// in Address or Body.
[[gnu::always_inline]] inline bool startsCleanly(const std::uint8_t* data, std::size_t n, std::uint64_t stops, std::size_t dollar) {
    if (n - dollar >= kNmeaAddressEnd) return (stops >> (dollar + kNmeaAddressEnd)) == 0 && isNmeaAddress(data + dollar + 1);
    for (std::size_t i = dollar + 1; i < n; ++i)
        if (!isNmeaAddressChar(data[i])) return false;
    return true;   // capitals are no stops
}
}  // namespace

// The next sentence from its '$' to the read's end, stored in place as a run of the read.
[[gnu::always_inline]] inline void NMEASniffer::takeStart(const std::uint8_t* data, std::size_t n, std::size_t dollar) {
    len_ = 0;
    storeRun(data, n, dollar, n);
    len_ = static_cast<int>(n - dollar);
    state_ = len_ >= kNmeaAddressEnd ? State::Body : State::Address;
    last_ = kProbeInFrame;
}

// After a sentence's end at `after` in a read of n bytes: the first '$' from there, n when there is
// none, or n + 1 when it does not start cleanly.
[[gnu::always_inline]] inline std::size_t nextStart(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops, std::size_t after) {
    const std::uint64_t later = starts >> after;   // after <= n <= 32
    if (later == 0) return n;
    const std::size_t dollar = after + static_cast<std::size_t>(std::countr_zero(later));
    return startsCleanly(data, n, stops, dollar) ? dollar : n + 1;
}

// The sentence's sum against its two checksum characters: handed on, or dropped; then the next
// sentence from its '$' (dollar, found by nextStart), or idle to the read's end from `after`.
[[gnu::always_inline]] inline void NMEASniffer::endAndStart(unsigned sum, int hi, int lo, const std::uint8_t* data, std::size_t n, std::size_t after,
                                                            std::size_t dollar, FrameSink sink) {
    if (sum == static_cast<unsigned>(hi * 16 + lo)) {
        buf_[len_ + 3] = 0;
        complete(len_ + 4);
        sink(*this);
    } else {
        drop();
    }
    if (dollar != n) {
        takeStart(data, n, dollar);
    } else {
        state_ = State::Idle;
        if (after != n) last_ = kProbeIdle;
    }
}

// The reads that most often need a decision, taken as the loop below takes them, in one pass with
// no loop; false, and nothing done, for any other read. In the body of a sentence: the sentence ends
// in the read with "*hh", and after it the read holds no '$', or the next one's '$' starts cleanly;
// or the read ends within "*hh".
[[gnu::always_inline]] inline bool NMEASniffer::takeEndAndStart(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops,
                                                                 FrameSink sink) {
    if (n < 16 || n > 32 || stops == 0) return false;
    const std::size_t star = static_cast<std::size_t>(std::countr_zero(stops));
    if (data[star] != '*' || len_ + static_cast<int>(star) >= kNmeaMaxUpToStar) return false;
    if (star + 3 > n) {
        // The checksum characters the read holds, and the rest in the next read.
        if (star + 2 == n && kHexValues[data[star + 1]] < 0) return false;
        storeRun(data, n, 0, n);
        len_ += static_cast<int>(n);
        state_ = star + 1 == n ? State::Checksum1 : State::Checksum2;
        last_ = kProbeInFrame;
        return true;
    }
    const int hi = kHexValues[data[star + 1]], lo = kHexValues[data[star + 2]];
    if ((hi | lo) < 0) return false;
    const std::size_t dollar = nextStart(data, n, starts, stops, star + 3);
    if (dollar > n) return false;
    const HeldSum held = heldSum(buf_ + 1, static_cast<std::size_t>(len_ - 1));
    storeRun(data, n, 0, star + 3);
    len_ += static_cast<int>(star);
    endAndStart(xorOfHeldAndRun(held, data, n, 0, star), hi, lo, data, n, star + 3, dollar, sink);
    return true;
}

// A read that begins with the checksum characters the last one left out: the sentence ends, and the
// read goes on as above.
[[gnu::always_inline]] inline bool NMEASniffer::takeSplitEnd(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops,
                                                              FrameSink sink) {
    if (n < 16 || n > 32) return false;
    const std::size_t in = state_ == State::Checksum1 ? 2 : 1;   // checksum characters in this read
    const int hi = kHexValues[in == 2 ? data[0] : buf_[len_ - 1]], lo = kHexValues[data[in - 1]];
    if ((hi | lo) < 0) return false;
    const std::size_t dollar = nextStart(data, n, starts, stops, in);
    if (dollar > n) return false;
    len_ -= static_cast<int>(3 - in);   // at the '*', as takeEndAndStart leaves it
    if (in == 2) buf_[len_ + 1] = data[0];
    buf_[len_ + 2] = data[in - 1];
    endAndStart(foldHeld(heldSum(buf_ + 1, static_cast<std::size_t>(len_ - 1))), hi, lo, data, n, in, dollar, sink);
    return true;
}

// Idle: the read's first '$' (of those not surely false) starts cleanly.
[[gnu::always_inline]] inline bool NMEASniffer::takeFirstStart(const std::uint8_t* data, std::size_t n, std::uint64_t starts, std::uint64_t stops) {
    if (n < 16 || n > 32) return false;
    const std::size_t dollar = static_cast<std::size_t>(std::countr_zero(starts));
    if (!startsCleanly(data, n, stops, dollar)) return false;
    takeStart(data, n, dollar);
    return true;
}

// The same machine as scanLoop, with the next '$' and the next body stop read off the flags
// instead of searched for.
[[gnu::noinline]] void NMEASniffer::scanMarkedLoop(const std::uint8_t* data, std::size_t n, std::uint64_t starts,
                                                   std::uint64_t stops, FrameSink sink) {
    scanMarkedLoopInline(data, n, starts, stops, sink);
}

[[gnu::always_inline]] inline void NMEASniffer::scanMarkedLoopInline(const std::uint8_t* data, std::size_t n, std::uint64_t starts,
                                                                     std::uint64_t stops, FrameSink sink) {
    std::size_t p = 0;   // p < n <= 64 inside the loop, so the shifts below stay within the word
    while (p < n) {
        if (state_ == State::Idle) {
            const std::uint64_t next = starts >> p;
            if (next == 0) {
                last_ = kProbeIdle;
                return;
            }
            const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(next));
            if (at != p) last_ = kProbeIdle;
            p = at;
            if (n - p >= kNmeaAddressEnd && isNmeaAddress(data + p + 1)) {
                std::memcpy(buf_, data + p, kNmeaAddressEnd);
                len_ = kNmeaAddressEnd;
                state_ = State::Body;
                last_ = kProbeInFrame;
                p += kNmeaAddressEnd;
                continue;
            }
        } else if (state_ == State::Body) {
            const std::size_t room = static_cast<std::size_t>(std::max(kNmeaMaxUpToStar - len_, 0));
            const std::uint64_t next = stops >> p;
            std::size_t stop = next ? p + static_cast<std::size_t>(std::countr_zero(next)) : n;
            stop = std::min(stop, p + room);
            const std::size_t runFrom = p;
            // A sentence that ends here is summed over the bytes held before the run and the run.
            const HeldSum held = stop + 3 <= n && data[stop] == '*' ? heldSum(buf_ + 1, static_cast<std::size_t>(len_ - 1)) : noHeldSum();
            if (stop != p) {
                storeRun(data, n, p, stop);
                len_ += static_cast<int>(stop - p);
                last_ = kProbeInFrame;
                p = stop;
                if (p == n) return;
            }
            int hi, lo;
            if (data[p] == '*' && len_ < kNmeaMaxUpToStar && n - p >= 3 &&
                ((hi = kHexValues[data[p + 1]]) | (lo = kHexValues[data[p + 2]])) >= 0) {
                std::memcpy(buf_ + len_, data + p, 3);
                state_ = State::Idle;
                p += 3;
                // The bytes just stored are summed from the read itself: reading them back from the
                // buffer at once would wait for the stores.
                const unsigned sum = xorOfHeldAndRun(held, data, n, runFrom, p - 3);
                if (sum == static_cast<unsigned>(hi * 16 + lo)) {
                    buf_[len_ + 3] = 0;
                    complete(len_ += 4);
                    sink(*this);
                } else {
                    drop();
                }
                continue;
            }
        }
        if (step(data[p++]) == kProbeComplete) sink(*this);
    }
}

// --- receiver ASCII reply: "[" tag "]" text CR ------------------------------------------------------

inline int NCTASCSniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (b < 0x30 || b > 0x60 || len_ >= kCapacity - 1) break;
        buf_[len_++] = b;
        if (b == ']' && len_ >= kTagEndMinLength) {
            if (holds(buf_, len_, "B]")) break;   // a binary tag: not ours
            state_ = State::Text;
        }
        return last_ = kProbeInFrame;
    case State::Text:
        if (b == kCr) {
            buf_[len_++] = 0;   // len_ <= kCapacity - 1 here, so the NUL fits
            state_ = State::Idle;
            return complete(len_);
        }
        if (len_ >= kCapacity - 1) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

void NCTASCSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) return skipToStart(p, end, '[', last_);
        if (state_ != State::Text) return p;
        // Text up to CR, within the room that leaves space for the NUL.
        const std::size_t room = static_cast<std::size_t>(std::max(kCapacity - 1 - len_, 0));
        const std::uint8_t* limit = p + std::min(room, static_cast<std::size_t>(end - p));
        const std::uint8_t* stop = copyUntil(p, limit, buf_ + len_, EqualTo{kCr});
        if (stop != p) {
            len_ += static_cast<int>(stop - p);
            last_ = kProbeInFrame;
        }
        return stop;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- receiver binary packet: "[" tag "B]" + 9-byte header (LE16 length L) + L-9 body + 5 tail ------

namespace {
constexpr int kBinHeaderBytes = 9;
constexpr int kBinMaxBody = 2000;
bool isUpperTagChar(std::uint8_t b) { return b >= 0x30 && b <= 0x5A; }
// Whether a whole tag of n bytes, "[" to "]", names a binary message that is no boot loader's. Its
// ']' is its only one (tag bytes stop short of it), so "B]" and "BOOTLOADB]" can only end it.
[[gnu::always_inline]] inline bool isBinaryTag(const std::uint8_t* tag, int n) {
    auto endsWith = [tag, n](std::string_view what) {
        return n >= static_cast<int>(what.size()) && std::memcmp(tag + n - what.size(), what.data(), what.size()) == 0;
    };
    return endsWith("B]") && !endsWith("BOOTLOADB]");
}
}  // namespace

inline int NCTBINSniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (len_ >= kCapacity) break;
        if (b == ']' && len_ + 1 >= kTagEndMinLength) {
            buf_[len_++] = b;
            if (!isBinaryTag(buf_, len_)) break;
            lengthEnd_ = len_ + 2;
            state_ = State::Header;
            return last_ = kProbeInFrame;
        }
        if (!isUpperTagChar(b)) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    case State::Header:
        if (len_ >= kCapacity) break;
        buf_[len_++] = b;
        if (len_ == lengthEnd_) {
            const int length = buf_[len_ - 2] | (buf_[len_ - 1] << 8);
            const int body = length - kBinHeaderBytes;
            if (body < 1 || body > kBinMaxBody) break;   // bounded the moment it is read
            frameEnd_ = lengthEnd_ - 2 + kBinHeaderBytes + body + kNavcomTailBytes;
            if (frameEnd_ > kCapacity) break;
            state_ = State::Rest;   // the rest of the header, the body and the tail need no decision
        }
        return last_ = kProbeInFrame;
    case State::Rest:
        buf_[len_++] = b;
        if (len_ == frameEnd_) {
            state_ = State::Idle;
            return complete(len_);
        }
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

// The machine's Tag and Header states over bytes that are all at hand: "[", tag bytes, "]" as the
// 4th byte or later, the "B]" of a binary tag that is no boot loader's, and the two length bytes.
// Anything else (a tag cut by the read's end, a byte the tag cannot hold) is left to step.
const std::uint8_t* NCTBINSniffer::takeHead(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::ptrdiff_t kLongestTag = 32;   // longer tags go byte by byte
    const std::uint8_t* q = p + 1;
    const std::uint8_t* const limit = p + std::min(end - p, kLongestTag);
    while (q < limit && isUpperTagChar(*q)) ++q;
    if (end - q < 3 || *q != ']') return p;
    const int tagBytes = static_cast<int>(q - p) + 1;   // with both brackets
    // The Tag state's own test on the same bytes.
    if (tagBytes < kTagEndMinLength || !isBinaryTag(p, tagBytes)) return p;
    const int body = (q[1] | (q[2] << 8)) - kBinHeaderBytes;
    if (body < 1 || body > kBinMaxBody || tagBytes + kBinHeaderBytes + body + kNavcomTailBytes > kCapacity) {
        state_ = State::Idle;   // dropped on the second length byte
        last_ = kProbeIdle;
        return q + 3;
    }
    std::memcpy(buf_, p, static_cast<std::size_t>(tagBytes + 2));
    len_ = tagBytes + 2;
    lengthEnd_ = len_;
    frameEnd_ = tagBytes + kBinHeaderBytes + body + kNavcomTailBytes;
    state_ = State::Rest;
    last_ = kProbeInFrame;
    return q + 3;
}

const std::uint8_t* NCTBINSniffer::takeHeadAndBody(const std::uint8_t* p, const std::uint8_t* end) {
    p = takeHead(p, end);
    return state_ == State::Rest ? takeBody(p, end, buf_, len_, frameEnd_, last_) : p;
}

void NCTBINSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) {
            p = skipToStart(p, end, '[', last_);
            return p == end ? p : takeHeadAndBody(p, end);
        }
        if (state_ == State::Rest) return takeBody(p, end, buf_, len_, frameEnd_, last_);
        return p;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- boot-loader packet: tag with "BOOTLOADB]" + LE16 length L + L-2 body + 5 tail ------------------

inline int NCTBOOTSniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != '[') return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Tag;
        return last_ = kProbeInFrame;
    case State::Tag:
        if (len_ >= kCapacity) break;
        if (b == ']' && len_ + 1 >= kTagEndMinLength) {
            buf_[len_++] = b;
            if (!holds(buf_, len_, "BOOTLOADB]")) break;
            lengthAt_ = len_;
            state_ = State::Length;
            return last_ = kProbeInFrame;
        }
        if (!isUpperTagChar(b)) break;
        buf_[len_++] = b;
        return last_ = kProbeInFrame;
    case State::Length:
        if (len_ >= kCapacity) break;
        buf_[len_++] = b;
        if (len_ == lengthAt_ + 2) {
            const int body = (buf_[lengthAt_] | (buf_[lengthAt_ + 1] << 8)) - 2;
            if (body < 1) break;
            frameEnd_ = len_ + body + kNavcomTailBytes;
            if (frameEnd_ > kCapacity) break;
            state_ = State::Rest;
        }
        return last_ = kProbeInFrame;
    case State::Rest:
        buf_[len_++] = b;
        if (len_ == frameEnd_) {
            state_ = State::Idle;
            return complete(len_);
        }
        return last_ = kProbeInFrame;
    }
    state_ = State::Idle;
    return drop();
}

void NCTBOOTSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) return skipToStart(p, end, '[', last_);
        if (state_ == State::Rest) return takeBody(p, end, buf_, len_, frameEnd_, last_);
        return p;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- CMR: STX status type N data... checksum ETX, N+6 bytes -------------------------------------

namespace {
constexpr int kCmrHeaderBytes = 7;
constexpr int kCmrOverhead = 6;
constexpr int kNeedsRefeed = -1;
constexpr std::uint8_t kRtkSecondByte = 0x99;
}  // namespace

// One step of the CMR machine; kNeedsRefeed when the end byte was not ETX.
int CMRSniffer::probe(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != kStx) return kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Header;
        return kProbeInFrame;
    case State::Header: {
        if (len_ == 1 && b == kRtkSecondByte) break;   // a receiver RTK packet
        buf_[len_++] = b;
        if (len_ < kCmrHeaderBytes) return kProbeInFrame;
        const int messageType = buf_[5] >> 5;
        const int n = buf_[3];
        if (buf_[1] != 0 || messageType == 4 || messageType == 6 || messageType == 7 || n == 0) break;
        frameEnd_ = n + kCmrOverhead;   // at most 261, always within the buffer
        state_ = State::Body;
        if (len_ < frameEnd_) return kProbeInFrame;
        return b == kEtx ? (state_ = State::Idle, kProbeComplete) : kNeedsRefeed;
    }
    case State::Body:
        buf_[len_++] = b;
        if (len_ < frameEnd_) return kProbeInFrame;
        return b == kEtx ? (state_ = State::Idle, kProbeComplete) : kNeedsRefeed;
    }
    state_ = State::Idle;
    return kProbeIdle;
}

// The end byte was wrong: a start byte inside the rejected frame may begin a real one, so every held
// byte after the start byte (the rejected end byte included) goes through the machine again.
// Frames completed on the way are not reported. Iterative, so a nest of bad frames costs no stack.
int CMRSniffer::refeed() {
    std::uint8_t held[kCapacity];
    int count = len_ - 1;
    std::memcpy(held, buf_ + 1, static_cast<std::size_t>(count));
    state_ = State::Idle;
    len_ = 0;
    int frameStart = -1;
    int result = kProbeIdle;
    for (int i = 0; i < count; ++i) {
        const bool wasIdle = state_ == State::Idle;
        result = probe(held[i]);
        if (wasIdle && result == kProbeInFrame) frameStart = i;
        if (result == kNeedsRefeed) {
            state_ = State::Idle;
            len_ = 0;
            i = frameStart;   // resume right after that frame's start byte
            frameStart = -1;
            result = kProbeIdle;
        } else if (result == kProbeComplete) {
            result = kProbeIdle;
        }
    }
    return state_ == State::Idle ? kProbeIdle : kProbeInFrame;
}

inline int CMRSniffer::step(std::uint8_t b) {
    int r = probe(b);
    if (r == kNeedsRefeed) r = refeed();
    if (r == kProbeComplete) return complete(len_);
    return last_ = r;
}

void CMRSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) return skipToStart(p, end, kStx, last_);
        if (state_ == State::Body) return takeBody(p, end, buf_, len_, frameEnd_, last_);
        return p;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- receiver RTK packet: STX 0x99 0x66 type(>=0x50) LE16 L ... ETX, L+4 bytes ------------------

inline int NCTRTKSniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != kStx) return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Header;
        return last_ = kProbeInFrame;
    case State::Header: {
        buf_[len_++] = b;
        if (len_ < 7) return last_ = kProbeInFrame;
        const int length = buf_[4] | (buf_[5] << 8);
        if (buf_[1] != 0x99 || buf_[2] != 0x66 || buf_[3] < 0x50 || length < 4 || length > 255) break;
        frameEnd_ = length + 4;
        state_ = State::Body;
        return last_ = kProbeInFrame;
    }
    case State::Body:
        buf_[len_++] = b;
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        if (b != kEtx) break;
        state_ = State::Idle;
        return complete(len_);
    }
    state_ = State::Idle;
    return drop();
}

void NCTRTKSniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) return skipToStart(p, end, kStx, last_);
        if (state_ == State::Body) return takeBody(p, end, buf_, len_, frameEnd_, last_);
        return p;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- RTCM 3: 0xD3, 6 reserved bits + 10-bit length N, N bytes, CRC-24Q ---------------------------

inline int RTCM3Sniffer::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (b != kRtcm3Preamble) return last_ = kProbeIdle;
        buf_[0] = b;
        len_ = 1;
        state_ = State::Length;
        return last_ = kProbeInFrame;
    case State::Length: {
        buf_[len_++] = b;
        if (len_ < 3) return last_ = kProbeInFrame;
        const int n = (buf_[1] << 8) | buf_[2];
        if (n >= 1024) break;   // reserved bits set: not a frame
        frameEnd_ = n + 6;      // at most 1029, always within the buffer
        state_ = State::Body;
        return last_ = kProbeInFrame;
    }
    case State::Body: {
        buf_[len_++] = b;
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        const std::uint32_t sent = (std::uint32_t{buf_[len_ - 3]} << 16) | (std::uint32_t{buf_[len_ - 2]} << 8) | buf_[len_ - 1];
        if (crc24q(buf_, static_cast<std::size_t>(len_ - 3)) != sent) break;
        state_ = State::Idle;
        return complete(len_);
    }
    }
    state_ = State::Idle;
    return drop();
}

// The Length state over bytes that are all at hand; a length with reserved bits set is left to step.
const std::uint8_t* RTCM3Sniffer::takeHeadAndBody(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 3) {   // the length cut by the read's end: its bytes held, as step holds them
        buf_[0] = p[0];
        if (end - p == 2) buf_[1] = p[1];
        len_ = static_cast<int>(end - p);
        state_ = State::Length;
        last_ = kProbeInFrame;
        return end;
    }
    const int n = (p[1] << 8) | p[2];
    if (n >= 1024) return p;
    std::memcpy(buf_, p, 3);
    len_ = 3;
    frameEnd_ = n + 6;
    state_ = State::Body;
    last_ = kProbeInFrame;
    return takeBody(p + 3, end, buf_, len_, frameEnd_, last_);
}

std::size_t RTCM3Sniffer::takeRestOfLength(const std::uint8_t* data, std::size_t n) {
    if (state_ != State::Length) return 0;
    const std::size_t need = static_cast<std::size_t>(3 - len_);   // 1 or 2
    if (n < need) return 0;
    const int hi = len_ == 2 ? buf_[1] : data[0];
    const int length = (hi << 8) | data[need - 1];
    if (length >= 1024) return 0;   // reserved bits set: left to step
    if (need == 2) buf_[1] = data[0];
    buf_[2] = data[need - 1];
    len_ = 3;
    frameEnd_ = length + 6;
    state_ = State::Body;
    return need;
}

void RTCM3Sniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    scanWith(*this, data, data + n, sink, [this](const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ == State::Idle) return skipToStart(p, end, kRtcm3Preamble, last_);
        if (state_ == State::Body) return takeBody(p, end, buf_, len_, frameEnd_, last_);
        return p;
       }, [this](std::uint8_t b) { return step(b); });
}

// --- RTCM 2: 6-of-8 bytes, preamble word, second header word with the length, N data words -------

namespace {
constexpr int kRtcm2WordBytes = 5;
bool isSixOfEight(std::uint8_t b) { return (b & 0xC0) == 0x40; }
constexpr std::uint8_t kPreambleRaw = 0x66;           // rolls to 011001, the top of 0x66
constexpr std::uint8_t kPreambleComplemented = 0x59;  // rolls to 100110, the top of 0x99
bool isPreambleStart(std::uint8_t b) { return b == kPreambleRaw || b == kPreambleComplemented; }
}  // namespace

int RTCM2Sniffer::dropToSearch() {
    state_ = State::Searching;
    validRun_ = 0;
    word_.setAll(savedWord_);
    len_ = 0;
    return drop();
}

inline int RTCM2Sniffer::step(std::uint8_t b) {
    const bool valid = isSixOfEight(b);
    switch (state_) {
    case State::Searching:
        if (!valid) {
            word_.setAll(savedWord_);
            validRun_ = 0;
            return last_ = kProbeIdle;
        }
        std::memmove(window_, window_ + 1, kRtcm2WordBytes - 1);
        window_[kRtcm2WordBytes - 1] = b;
        if (validRun_ < kRtcm2WordBytes) {
            if (++validRun_ < kRtcm2WordBytes) return last_ = kProbeIdle;
            for (std::uint8_t w : window_) word_.append(w);
        } else {
            word_.append(b);
        }
        if (!word_.isHeader()) return last_ = kProbeIdle;
        std::memcpy(buf_, window_, kRtcm2WordBytes);   // the preamble word's parity is not required
        len_ = kRtcm2WordBytes;
        state_ = State::Header2;
        return last_ = kProbeInFrame;
    case State::Header2:
        if (!valid) return dropToSearch();
        word_.append(b);
        buf_[len_++] = b;
        if (len_ == 2 * kRtcm2WordBytes) {
            if (!word_.validParity()) return dropToSearch();
            const int words = static_cast<int>((word_.value2() >> 9) & 0x1Fu);
            if (words == 0) return dropToSearch();
            frameEnd_ = (2 + words) * kRtcm2WordBytes;   // at most 165, within the buffer
            state_ = State::Data;
        }
        return last_ = kProbeInFrame;
    case State::Data:
        if (!valid) return dropToSearch();
        word_.append(b);
        buf_[len_++] = b;
        if (len_ % kRtcm2WordBytes != 0) return last_ = kProbeInFrame;
        if (!word_.validParity()) return dropToSearch();
        if (len_ < frameEnd_) return last_ = kProbeInFrame;
        savedWord_ = word_.all();
        validRun_ = 0;
        state_ = State::Searching;
        return complete(len_);
    }
    return dropToSearch();
}

// While searching, the preamble is found at the fifth of five consecutive 6-of-8 bytes whose first
// byte carries the first six preamble bits, raw (0x66 rolled: byte 0x66) or complemented (0x99
// rolled: byte 0x59). Bytes far from such a byte need no word arithmetic: after any byte that is not
// 6-of-8 the search state is the same whatever came before (saved word, count 0), so a stretch
// without candidates is skipped up to its last such byte. Candidates and the four bytes after them
// go through Probe, as does everything once a frame is under way.
void RTCM2Sniffer::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + n;
    const std::uint8_t* probeUntil = p;   // bytes before this one go through Probe
    if (state_ == State::Searching) {
        // A candidate among the last four valid bytes of the previous call may complete a preamble here.
        for (int back = 0; back < std::min(validRun_, kRtcm2WordBytes - 1); ++back) {
            if (isPreambleStart(window_[kRtcm2WordBytes - 1 - back])) {
                probeUntil = p + std::min<std::ptrdiff_t>(kRtcm2WordBytes - 1 - back, end - p);
                break;
            }
        }
    }
    while (p < end) {
        if (state_ == State::Searching && p >= probeUntil) {
            const std::uint8_t* candidate = findFirst(p, end, EqualToEither{kPreambleRaw, kPreambleComplemented});
            const std::uint8_t* runStart = candidate;
            while (runStart > p && isSixOfEight(runStart[-1])) --runStart;
            if (runStart != p) {   // runStart[-1] is not 6-of-8: the same state as Probe would leave
                word_.setAll(savedWord_);
                validRun_ = 0;
                last_ = kProbeIdle;
                p = runStart;
            }
            while (p < candidate) step(*p++);   // cannot find a preamble
            if (p == end) return;
        }
        const std::uint8_t b = *p++;
        if (isPreambleStart(b) && p + (kRtcm2WordBytes - 1) > probeUntil)
            probeUntil = p + std::min<std::ptrdiff_t>(kRtcm2WordBytes - 1, end - p);
        if (step(b) == kProbeComplete) sink(*this);
    }
}

[[gnu::always_inline]] inline bool RTCM2Sniffer::carriesCandidate() const {
    if (validRun_ == 0) return false;   // most reads end on a byte that is not 6-of-8
    bool carried = false;
    for (int back = 0; back < std::min(validRun_, kRtcm2WordBytes - 1); ++back)
        carried = carried || isPreambleStart(window_[kRtcm2WordBytes - 1 - back]);
    return carried;
}

// What scanMarked does with such a read, without its tests for the others.
[[gnu::always_inline]] inline bool RTCM2Sniffer::takeQuiet(const std::uint8_t* data, std::size_t n, std::uint64_t candidates,
                                                           std::uint64_t sixOfEight) {
    if (state_ != State::Searching || candidates != 0 || n < static_cast<std::size_t>(kRtcm2WordBytes - 1)) return false;
    const std::uint64_t notSixOfEight = ~sixOfEight << (64 - n);   // as in scanMarked
    // Most reads end on a byte that is not 6-of-8: no run, and no window to keep, since only its
    // last validRun_ bytes are ever read.
    int run = 0;
    if ((notSixOfEight >> 63) == 0) {
        if (notSixOfEight == 0) return false;
        run = std::countl_zero(notSixOfEight);
        if (run >= kRtcm2WordBytes) return false;
    }
    if (carriesCandidate()) return false;
    word_.setAll(savedWord_);
    last_ = kProbeIdle;
    if (run != 0) std::memcpy(window_ + 1, data + n - (kRtcm2WordBytes - 1), kRtcm2WordBytes - 1);
    validRun_ = run;
    return true;
}

// Scan with the read's candidates and 6-of-8 bytes flagged: while searching with no live candidate
// in the read nor one carried over, only the bytes after the last byte that is not 6-of-8 can change
// the search state, so those alone go through step (the same rule as Scan's skip).
inline void RTCM2Sniffer::scanMarked(const std::uint8_t* data, std::size_t n, std::uint64_t candidates,
                                     std::uint64_t sixOfEight, FrameSink sink) {
    if (state_ == State::Searching) {
        // A candidate can begin a preamble word only with four 6-of-8 bytes after it; one that the
        // read shows without them is no candidate. Those in the last four bytes stay. Most reads
        // hold no candidate at all, and need no look at the runs.
        bool live = false;
        if (candidates != 0) {
            const std::uint64_t inRead = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
            const std::uint64_t v = sixOfEight;
            const std::uint64_t fiveInARow = v & (v >> 1) & (v >> 2) & (v >> 3) & (v >> 4);
            const std::uint64_t lastFour = inRead & ~(inRead >> 4);
            live = (candidates & (fiveInARow | lastFour)) != 0;
        }
        const bool carried = carriesCandidate();
        // The bytes that are not 6-of-8, moved to the top of the word so the read's last byte is bit
        // 63 (0 < n <= 64): the flags past the read drop out without a mask.
        const std::uint64_t notSixOfEight = ~sixOfEight << (64 - n);
        if (!live && !carried && notSixOfEight != 0) {
            word_.setAll(savedWord_);
            validRun_ = 0;
            last_ = kProbeIdle;
            const std::size_t from = n - static_cast<std::size_t>(std::countl_zero(notSixOfEight));
            // A run shorter than a word (the common case) moves only the window and the count: of the
            // window, only the last validRun_ bytes are ever read, so the read's last four bytes are
            // stored whatever lies before the run.
            if (n - from < static_cast<std::size_t>(kRtcm2WordBytes) && n >= static_cast<std::size_t>(kRtcm2WordBytes - 1)) {
                std::memcpy(window_ + 1, data + n - (kRtcm2WordBytes - 1), kRtcm2WordBytes - 1);
                validRun_ = static_cast<int>(n - from);
                return;
            }
            for (std::size_t p = from; p < n; ++p) step(data[p]);
            return;
        }
    }
    Scan(data, n, sink);
}

// --- a read inside a body of known length ---------------------------------------------------------

namespace {
// takeBody's rule when it would take the whole read: every byte before the frame's last one.
[[gnu::always_inline]] inline bool bodyHoldsRead(int len, int frameEnd, std::size_t n) { return frameEnd - len - 1 >= static_cast<int>(n); }
[[gnu::always_inline]] inline bool takeWholeRun(const std::uint8_t* data, std::size_t n, std::uint8_t* buf, int& len, int frameEnd, int& last) {
    if (!bodyHoldsRead(len, frameEnd, n)) return false;
    copySmall(buf + len, data, n);
    len += static_cast<int>(n);
    last = kProbeInFrame;
    return true;
}
}  // namespace

[[gnu::always_inline]] inline bool NCTBINSniffer::takeWhole(const std::uint8_t* data, std::size_t n) {
    return state_ == State::Rest && takeWholeRun(data, n, buf_, len_, frameEnd_, last_);
}
[[gnu::always_inline]] inline bool NCTBOOTSniffer::takeWhole(const std::uint8_t* data, std::size_t n) {
    return state_ == State::Rest && takeWholeRun(data, n, buf_, len_, frameEnd_, last_);
}

namespace {
// A frame of known length and no check at its end whose last byte lies in the read: stored,
// completed and handed on; the bytes taken, or 0 when the read ends before the frame.
template <class S>
[[gnu::always_inline]] inline std::size_t takeTailRun(S& s, const std::uint8_t* data, std::size_t n, std::uint8_t* buf, int& len,
                                                      int frameEnd, FrameSink sink) {
    const std::size_t rest = static_cast<std::size_t>(frameEnd - len);   // at least 1 while the body is read
    if (rest > n) return 0;
    copySmall(buf + len, data, rest);
    len = frameEnd;
    sink(s);
    return rest;
}
}  // namespace

[[gnu::always_inline]] inline std::size_t NCTBINSniffer::takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    if (state_ != State::Rest || frameEnd_ - len_ > static_cast<int>(n)) return 0;
    state_ = State::Idle;
    complete(frameEnd_);
    return takeTailRun(*this, data, n, buf_, len_, frameEnd_, sink);
}
[[gnu::always_inline]] inline std::size_t NCTBOOTSniffer::takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    if (state_ != State::Rest || frameEnd_ - len_ > static_cast<int>(n)) return 0;
    state_ = State::Idle;
    complete(frameEnd_);
    return takeTailRun(*this, data, n, buf_, len_, frameEnd_, sink);
}
// The Body state's last step on a frame whose last byte the read holds.
[[gnu::always_inline]] inline std::size_t RTCM3Sniffer::takeTail(const std::uint8_t* data, std::size_t n, FrameSink sink) {
    if (state_ != State::Body || frameEnd_ - len_ > static_cast<int>(n)) return 0;
    const std::size_t rest = static_cast<std::size_t>(frameEnd_ - len_);   // at least 1 while the body is read
    copySmall(buf_ + len_, data, rest);
    len_ = frameEnd_;
    state_ = State::Idle;
    const std::uint32_t sent = (std::uint32_t{buf_[len_ - 3]} << 16) | (std::uint32_t{buf_[len_ - 2]} << 8) | buf_[len_ - 1];
    if (crc24q(buf_, static_cast<std::size_t>(len_ - 3)) != sent) {
        drop();
    } else {
        complete(len_);
        sink(*this);
    }
    return rest;
}
[[gnu::always_inline]] inline bool NCTBINSniffer::wholeFits(std::size_t n) const {
    return state_ == State::Rest && bodyHoldsRead(len_, frameEnd_, n);
}
[[gnu::always_inline]] inline bool NCTBOOTSniffer::wholeFits(std::size_t n) const {
    return state_ == State::Rest && bodyHoldsRead(len_, frameEnd_, n);
}
std::size_t CMRSniffer::dropsHeader(const std::uint8_t* data, std::size_t n) const {
    if (state_ != State::Header) return n;
    if (len_ == 1 && n > 0 && data[0] == kRtkSecondByte) return 0;   // a receiver RTK packet
    const std::size_t need = static_cast<std::size_t>(kCmrHeaderBytes - len_);   // up to the header's last byte
    if (n < need) return n;
    auto header = [this, data](int i) { return i < len_ ? buf_[i] : data[i - len_]; };
    const int messageType = header(5) >> 5;
    if (header(1) != 0 || messageType == 4 || messageType == 6 || messageType == 7 || header(3) == 0) return need - 1;
    return n;
}
std::size_t NCTRTKSniffer::dropsHeader(const std::uint8_t* data, std::size_t n) const {
    if (state_ != State::Header) return n;
    const std::size_t need = static_cast<std::size_t>(7 - len_);   // up to the header's last byte
    if (n < need) return n;
    auto header = [this, data](int i) { return i < len_ ? buf_[i] : data[i - len_]; };
    const int length = header(4) | (header(5) << 8);
    if (header(1) != 0x99 || header(2) != 0x66 || header(3) < 0x50 || length < 4 || length > 255) return need - 1;
    return n;
}
[[gnu::always_inline]] inline bool CMRSniffer::takeWhole(const std::uint8_t* data, std::size_t n) {
    return state_ == State::Body && takeWholeRun(data, n, buf_, len_, frameEnd_, last_);
}
[[gnu::always_inline]] inline bool NCTRTKSniffer::takeWhole(const std::uint8_t* data, std::size_t n) {
    return state_ == State::Body && takeWholeRun(data, n, buf_, len_, frameEnd_, last_);
}
[[gnu::always_inline]] inline bool RTCM3Sniffer::takeWhole(const std::uint8_t* data, std::size_t n) {
    return state_ == State::Body && takeWholeRun(data, n, buf_, len_, frameEnd_, last_);
}

// --- the virtual entry: one byte at a time ------------------------------------------------------

int NMEASniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int NCTASCSniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int NCTBINSniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int NCTBOOTSniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int CMRSniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int NCTRTKSniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int RTCM3Sniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }
int RTCM2Sniffer::Probe(char c) { return step(static_cast<std::uint8_t>(c)); }

// --- a hook's sniffers over the same reads -------------------------------------------------------

namespace {
// The byte classes a set looks for, bit i of each mask for byte i of a read of at most 64 bytes.
using Marks = SnifferSet::Marks;
enum ByteClass : unsigned {
    kDollarClass = 1,
    kNmeaStopClass = 2,
    kBracketClass = 4,
    kStxClass = 8,
    kRtcm3Class = 16,
    kRtcm2Class = 32   // preamble starts and 6-of-8 bytes
};
constexpr ControlOr kNmeaStops{'*'};

// The classes a sniffer of this type waits for while idle (and NMEA's body stops, and what RTCM 2's
// search looks at).
unsigned classesOf(SerMsgType type) {
    switch (type) {
    case MsgNmea: return kDollarClass | kNmeaStopClass;
    case MsgNctAscii:
    case MsgNctBinary:
    case MsgNctBoot: return kBracketClass;
    case MsgCmr:
    case MsgNctRtk: return kStxClass;
    case MsgRtcm3: return kRtcm3Class;
    case MsgRtcm2: return kRtcm2Class;
    default: return 0;
    }
}

#if defined(__SSE2__)
// The flags of the classes C for the sixteen bytes at p, bit i for byte i.
template <unsigned C>
[[gnu::always_inline]] inline Marks piece(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    Marks m;
    if constexpr ((C & kDollarClass) != 0) m.dollar = EqualTo{'$'}.vec(v);
    if constexpr ((C & kNmeaStopClass) != 0) m.nmeaStop = kNmeaStops.vec(v);
    if constexpr ((C & kBracketClass) != 0) m.bracket = EqualTo{'['}.vec(v);
    if constexpr ((C & kStxClass) != 0) m.stx = EqualTo{kStx}.vec(v);
    if constexpr ((C & kRtcm3Class) != 0) m.rtcm3 = EqualTo{kRtcm3Preamble}.vec(v);
    if constexpr ((C & kRtcm2Class) != 0) {
        m.rtcm2Start = EqualToEither{kPreambleRaw, kPreambleComplemented}.vec(v);
        const __m128i top = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0)));
        m.sixOfEight = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(top, _mm_set1_epi8(0x40))));
    }
    return m;
}
// a with b's flags moved up by `at` bytes.
[[gnu::always_inline]] inline Marks joined(const Marks& a, const Marks& b, std::size_t at) {
    Marks m;
    m.dollar = a.dollar | b.dollar << at;
    m.nmeaStop = a.nmeaStop | b.nmeaStop << at;
    m.bracket = a.bracket | b.bracket << at;
    m.stx = a.stx | b.stx << at;
    m.rtcm3 = a.rtcm3 | b.rtcm3 << at;
    m.rtcm2Start = a.rtcm2Start | b.rtcm2Start << at;
    m.sixOfEight = a.sixOfEight | b.sixOfEight << at;
    return m;
}
#endif

// The flags of the classes C for a read of n bytes, n at most 64; the classes a set does not look
// for cost nothing.
template <unsigned C>
[[gnu::always_inline]] inline Marks classifyAs(const std::uint8_t* data, std::size_t n) {
#if defined(__SSE2__)
    // The engine's reads of 32 bytes on their own, so the flags are moved by a constant. Otherwise
    // the last few bytes are the sixteen that end the read, flags of bytes seen already set again.
    if (n == 32) return joined(piece<C>(data), piece<C>(data + 16), 16);
    if (n >= 16 && n < 32) return joined(piece<C>(data), piece<C>(data + n - 16), n - 16);
    if (n > 32) {
        Marks m = piece<C>(data);
        std::size_t at = 16;
        for (; at + 16 <= n; at += 16) m = joined(m, piece<C>(data + at), at);
        if (at < n) m = joined(m, piece<C>(data + n - 16), n - 16);
        return m;
    }
#endif
    Marks m;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        const std::uint64_t bit = std::uint64_t{1} << i;
        if ((C & kDollarClass) && b == '$') m.dollar |= bit;
        if ((C & kNmeaStopClass) && kNmeaStops.byte(b)) m.nmeaStop |= bit;
        if ((C & kBracketClass) && b == '[') m.bracket |= bit;
        if ((C & kStxClass) && b == kStx) m.stx |= bit;
        if ((C & kRtcm3Class) && b == kRtcm3Preamble) m.rtcm3 |= bit;
        if ((C & kRtcm2Class) && isPreambleStart(b)) m.rtcm2Start |= bit;
        if ((C & kRtcm2Class) && isSixOfEight(b)) m.sixOfEight |= bit;
    }
    return m;
}
constexpr unsigned kEverything = kDollarClass | kNmeaStopClass | kBracketClass | kStxClass | kRtcm3Class | kRtcm2Class;
}  // namespace

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
bool wideFramingAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool wideFramingAvailable() { return false; }
#endif
bool wideFramingChosen = wideFramingAvailable();

// The main program's set takes its reads of 32 bytes with AVX2 (and BMI, BMI2 and carry-less
// multiplication) where the processor has them; looked at when a set is made.
bool hasWideVectors() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("pclmul");
#else
    return false;
#endif
}
std::atomic<bool> wideVectors{hasWideVectors()};
}  // namespace

bool SelectWideFraming(bool wide) {
    wideFramingChosen = wide && wideFramingAvailable();
    wideVectors.store(wide && hasWideVectors(), std::memory_order_relaxed);
    return wideFramingChosen;
}

namespace {
// The main program's set (NMEA and receiver binary), the configuration tool's set of all eight,
// and the classes of the main program's kinds.
constexpr unsigned kNmeaAndBinary = kDollarClass | kNmeaStopClass | kBracketClass;
constexpr int kMainProgramMask = MsgNmea | MsgNctBinary;
constexpr int kAllKinds = MsgNmea | MsgNctAscii | MsgNctBinary | MsgNctBoot | MsgCmr | MsgRtcm2 | MsgRtcm3 | MsgNctRtk;
}  // namespace

SnifferSet::SnifferSet(int mask) : sniffers_(makeSniffers(mask)) {
    unsigned classes = 0;
    for (const auto& s : sniffers_) {
        classes |= classesOf(s->frameType());
        switch (s->frameType()) {
        case MsgNmea: nmea_ = static_cast<NMEASniffer*>(s.get()); break;
        case MsgNctAscii: ascii_ = static_cast<NCTASCSniffer*>(s.get()); break;
        case MsgNctBinary: binary_ = static_cast<NCTBINSniffer*>(s.get()); break;
        case MsgNctBoot: boot_ = static_cast<NCTBOOTSniffer*>(s.get()); break;
        case MsgCmr: cmr_ = static_cast<CMRSniffer*>(s.get()); break;
        case MsgRtcm2: rtcm2_ = static_cast<RTCM2Sniffer*>(s.get()); break;
        case MsgRtcm3: rtcm3_ = static_cast<RTCM3Sniffer*>(s.get()); break;
        case MsgNctRtk: rtk_ = static_cast<NCTRTKSniffer*>(s.get()); break;
        default: break;
        }
    }
    classes_ = classes;
    for (const auto& s : sniffers_) kinds_ |= s->frameType();
    if (kinds_ == kMainProgramMask && wideVectors.load(std::memory_order_relaxed)) wideMainReads_ = 32;
    if (kinds_ == kAllKinds && wideFramingChosen) wideEightReads_ = 32;
}


namespace {
// Where each kind surely drops a start byte at `at` within a read of n bytes (see skipFalseStarts).
// The receiver's ASCII and boot-loader sniffers follow a tag the read holds whole to its end: the
// tag of every binary packet is a false start for both.
std::size_t dropsAt(const NCTASCSniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    for (std::size_t i = at + 1; i < n; ++i) {
        const std::uint8_t b = d[i];
        if (b < 0x30 || b > 0x60) return i;   // no tag byte
        // A ']' late enough ends the tag: a binary one is dropped there, a reply's text follows.
        if (b == ']' && i - at + 1 >= kTagEndMinLength) return holds(d + at, static_cast<int>(i - at + 1), "B]") ? i : n;
    }
    return n;
}
std::size_t dropsAt(const NCTBINSniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    return at + 1 < n && !isUpperTagChar(d[at + 1]) ? at + 1 : n;   // no tag byte (']' is none so early)
}
std::size_t dropsAt(const NCTBOOTSniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    for (std::size_t i = at + 1; i < n; ++i) {
        const std::uint8_t b = d[i];
        if (b == ']' && i - at + 1 >= kTagEndMinLength) return holds(d + at, static_cast<int>(i - at + 1), "BOOTLOADB]") ? n : i;
        if (!isUpperTagChar(b)) return i;
    }
    return n;
}
std::size_t dropsAt(const CMRSniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    if (at + 1 >= n) return n;
    if (d[at + 1] == kRtkSecondByte) return at + 1;   // a receiver RTK packet
    // A status byte other than 0 fails the header check on its seventh byte.
    return d[at + 1] != 0 && at + kCmrHeaderBytes - 1 < n ? at + kCmrHeaderBytes - 1 : n;
}
std::size_t dropsAt(const NCTRTKSniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    return at + 6 < n && d[at + 1] != kRtkSecondByte ? at + 6 : n;   // the header check on its seventh byte
}
std::size_t dropsAt(const RTCM3Sniffer&, const std::uint8_t* d, std::size_t n, std::size_t at) {
    return at + 2 < n && d[at + 1] >= 4 ? at + 2 : n;   // reserved bits set: the length check on its third byte
}
}  // namespace

// The two common cases of a read, idle with no start byte and wholly inside a body, are taken here;
// anything else goes to feedFrom, kept out of line so the common cases cost little.
template <class S>
[[gnu::always_inline]] inline void SnifferSet::feed(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts, FrameSink sink) {
    if (!s.framing()) {
        starts = skipFalseStarts(starts, n, [&s, data, n](std::size_t at) { return dropsAt(s, data, n, at); });
        if (starts == 0) {   // idle through the whole read, as Scan would leave it
            s.last_ = kProbeIdle;
            return;
        }
    } else if (s.takeWhole(data, n)) {
        return;
    }
    feedFrom(s, data, n, starts, sink);
}

// A frame without a check at its end whose last byte the read holds is finished at once, and the
// rest of the read taken as by an idle sniffer.
template <class S>
[[gnu::noinline]] void SnifferSet::feedFrom(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts,
                                            FrameSink sink) {
    if constexpr (requires { s.takeRestOfLength(data, n); }) {
        // A length the last read cut: finished here, and the rest of the read taken as in a body.
        if (s.framing()) {
            if (const std::size_t taken = s.takeRestOfLength(data, n); taken != 0) {
                data += taken;
                n -= taken;
                starts >>= taken;
                if (n == 0 || s.takeWhole(data, n)) return;
            }
        }
    }
    if constexpr (requires { s.takeTail(data, n, sink); }) {
        if (s.framing()) {
            if (const std::size_t taken = s.takeTail(data, n, sink); taken != 0) {
                if (taken == n) return;
                starts &= ~std::uint64_t{0} << taken;   // taken < n <= 64
                starts = skipFalseStarts(starts, n, [&s, data, n](std::size_t at) { return dropsAt(s, data, n, at); });
                if (starts == 0) {
                    s.last_ = kProbeIdle;
                    return;
                }
            }
        }
    }
    if constexpr (requires { s.dropsHeader(data, n); }) {
        // A false start near the last read's end, most often, whose header this read shows wrong.
        if (s.framing()) {
            if (const std::size_t end = s.dropsHeader(data, n); end < n) {
                s.state_ = S::State::Idle;
                s.last_ = kProbeIdle;
                starts &= ~((std::uint64_t{2} << end) - 1);   // end < n <= 64
                starts = skipFalseStarts(starts, n, [&s, data, n](std::size_t at) { return dropsAt(s, data, n, at); });
                if (starts == 0) return;
            }
        }
    }
    if (!s.framing()) {   // nothing before the first start byte can matter
        const std::size_t at = static_cast<std::size_t>(std::countr_zero(starts));
        if (at != 0) s.last_ = kProbeIdle;
        data += at;
        n -= at;
        if constexpr (requires { s.takeHeadAndBody(data, data + n); }) {
            // Already at the start byte: no search for it.
            const std::uint8_t* const end = data + n;
            data = s.takeHeadAndBody(data, end);
            if (data == end) return;
            n = static_cast<std::size_t>(end - data);
        }
    }
    s.S::Scan(data, n, sink);
}

// The sniffers in the order of makeSniffers, each called directly; the kinds the classes C rule out
// are not even looked at, nor, when the mask is known (Kinds), those it leaves out.
template <unsigned C, int Kinds>
[[gnu::always_inline]] inline void SnifferSet::scanAs(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    // NMEA's classes are found only when its state needs them: an idle sniffer looks for a '$'
    // first, one in a sentence body for a control byte or '*'; only a read that holds one needs both.
    constexpr unsigned kNmeaClasses = kDollarClass | kNmeaStopClass;
    const Marks marks = classifyAs<C & ~kNmeaClasses>(data, n);
    auto stopped = [stop] { return stop && *stop; };
    auto has = [](const auto* sniffer, int type) { return Kinds != 0 ? (Kinds & type) != 0 : sniffer != nullptr; };
    if constexpr ((C & kDollarClass) != 0) {
        static_assert((C & kNmeaClasses) == kNmeaClasses, "NMEA's classes come together");
        if (has(nmea_, MsgNmea)) {
            if (stopped()) return;
            NMEASniffer& s = *nmea_;
            // What scanMarked does with a read that holds no '$' while idle, or no stop in a body.
            if (s.state_ == NMEASniffer::State::Idle && classifyAs<kDollarClass>(data, n).dollar == 0) {
                s.last_ = kProbeIdle;
            } else if (s.state_ == NMEASniffer::State::Body && s.len_ + static_cast<int>(n) <= kNmeaMaxUpToStar &&
                       classifyAs<kNmeaStopClass>(data, n).nmeaStop == 0) {
                copySmall(s.buf_ + s.len_, data, n);
                s.len_ += static_cast<int>(n);
                s.last_ = kProbeInFrame;
            } else {
                const Marks nmea = classifyAs<kNmeaClasses>(data, n);
                s.scanMarked(data, n, nmea.dollar, nmea.nmeaStop, sink);
            }
        }
    }
    if constexpr ((C & kBracketClass) != 0) {
        if (has(ascii_, MsgNctAscii)) {
            if (stopped()) return;
            feed(*ascii_, data, n, marks.bracket, sink);
        }
        if (has(binary_, MsgNctBinary)) {
            if (stopped()) return;
            feed(*binary_, data, n, marks.bracket, sink);
        }
        if (has(boot_, MsgNctBoot)) {
            if (stopped()) return;
            feed(*boot_, data, n, marks.bracket, sink);
        }
    }
    if constexpr ((C & kStxClass) != 0) {
        if (has(cmr_, MsgCmr)) {
            if (stopped()) return;
            feed(*cmr_, data, n, marks.stx, sink);
        }
    }
    if constexpr ((C & kRtcm2Class) != 0) {
        if (has(rtcm2_, MsgRtcm2)) {
            if (stopped()) return;
            rtcm2_->scanMarked(data, n, marks.rtcm2Start, marks.sixOfEight, sink);
        }
    }
    if constexpr ((C & kRtcm3Class) != 0) {
        if (has(rtcm3_, MsgRtcm3)) {
            if (stopped()) return;
            feed(*rtcm3_, data, n, marks.rtcm3, sink);
        }
    }
    if constexpr ((C & kStxClass) != 0) {
        if (has(rtk_, MsgNctRtk)) {
            if (stopped()) return;
            feed(*rtk_, data, n, marks.stx, sink);
        }
    }
}

// A read of 16 to 32 bytes as its first and last sixteen bytes (overlapping when the read is
// shorter than 32), and whether it holds any byte of a class: no flag needs moving, so each class
// costs one mask, found only when a sniffer's state asks for it. The pieces are kept, so a sniffer
// that takes the read whole stores them without loading the read again after a store into a buffer
// the compiler cannot tell from it.
// (Outside the anonymous namespace: SnifferSet's templates take it.)
struct Held {
#if defined(__SSE2__)
    __m128i first, last;
    [[gnu::always_inline]] Held(const std::uint8_t* data, std::size_t n)
        : first(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data))),
          last(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16))) {}
    [[gnu::always_inline]] bool holds(std::uint8_t c) const {
        const EqualTo cls{c};
        return _mm_movemask_epi8(_mm_or_si128(cls.lanes(first), cls.lanes(last))) != 0;
    }
    [[gnu::always_inline]] bool holdsEither(std::uint8_t c, std::uint8_t d) const {
        const EqualTo one{c}, other{d};
        return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(one.lanes(first), one.lanes(last)), _mm_or_si128(other.lanes(first), other.lanes(last)))) != 0;
    }
    // Whether it holds a byte below '+': every NMEA body stop (a control byte or '*') is one, and
    // in a sentence's body the others (' ' to ')') are rare, so a read without one is surely quiet
    // for the NMEA sniffer. A byte below it in either piece is one in their lane-wise minimum.
    [[gnu::always_inline]] bool holdsBelowPlus() const {
        const __m128i least = _mm_min_epu8(first, last);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8('*')), least)) != 0;
    }
    // The same, or a byte c.
    [[gnu::always_inline]] bool holdsBelowPlusOr(std::uint8_t c) const {
        const __m128i least = _mm_min_epu8(first, last);
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8('*')), least);
        const EqualTo cls{c};
        return _mm_movemask_epi8(_mm_or_si128(below, _mm_or_si128(cls.lanes(first), cls.lanes(last)))) != 0;
    }
    // The same read with its pieces hidden from the compiler, so that a test on it is not merged
    // with the same test on the read on another path (and computed for every path, with copies of
    // the pieces kept for the others).
    [[gnu::always_inline]] Held hidden() const {
        __m128i a = first, b = last;
#if defined(__GNUC__)
        asm("" : "+x"(a), "+x"(b));
#endif
        return Held(a, b);
    }
    [[gnu::always_inline]] Held(__m128i a, __m128i b) : first(a), last(b) {}
    // Stores the read of n bytes at dst.
    [[gnu::always_inline]] void store(std::uint8_t* dst, std::size_t n) const {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), last);
    }
#else
    const std::uint8_t* data;
    std::size_t n;
    Held(const std::uint8_t* d, std::size_t size) : data(d), n(size) {}
    bool holds(std::uint8_t c) const { return std::memchr(data, c, n) != nullptr; }
    bool holdsEither(std::uint8_t c, std::uint8_t d) const { return holds(c) || holds(d); }
    bool holdsBelowPlus() const { return std::find_if(data, data + n, [](std::uint8_t b) { return b <= '*'; }) != data + n; }
    bool holdsBelowPlusOr(std::uint8_t c) const { return holdsBelowPlus() || holds(c); }
    Held hidden() const { return *this; }
    void store(std::uint8_t* dst, std::size_t) const { copySmall(dst, data, n); }
#endif
};

template <unsigned C, int Kinds>
[[gnu::always_inline]] inline SnifferSet::Quiet SnifferSet::scanQuiet(const std::uint8_t* data, std::size_t n) {
    static_assert(Kinds != 0 && (Kinds & ~(MsgNmea | MsgNctAscii | MsgNctBinary | MsgNctBoot)) == 0,
                  "known kinds, of NMEA and the receiver's framers");
    if (n < 16 || n > 32) return Quiet::None;
    const Held read(data, n);
    if constexpr (Kinds == (MsgNmea | MsgNctBinary)) {
        // The main program's set, each pair of states on a path of its own, the buffers reached from
        // the sniffers themselves. A body with less room left than a read of 32 bytes goes to the
        // sentence's own scan, which holds the bound, so the test needs no register.
        NCTBINSniffer& bin = *binary_;
        NMEASniffer& s = *nmea_;
        constexpr int kBodyRoom = kNmeaMaxUpToStar - 32;
        auto storeNmea = [&s, &read, n] {
            read.store(s.storage_ + NMEASniffer::kFrontRoom + static_cast<unsigned>(s.len_), n);
            s.len_ += static_cast<int>(n);
            s.last_ = kProbeInFrame;
        };
        if (bin.last_ != kProbeInFrame) {
            // The binary sniffer idle: a '[' is its to decide on.
            if (s.state_ == NMEASniffer::State::Body) {
                // One mask for both: a byte below '+' or a '['.
                if (read.holdsBelowPlusOr('[') || s.len_ > kBodyRoom) return read.holds('[') ? Quiet::None : Quiet::AllButNmeaBody;
                storeNmea();
            } else if (s.state_ == NMEASniffer::State::Idle) {
                const Held idle = read.hidden();
                if (idle.holdsEither('[', '$')) return idle.holds('[') ? Quiet::AllButBinary : Quiet::AllButNmeaIdle;
                s.last_ = kProbeIdle;
            } else if (read.holds('[')) {
                return Quiet::None;
            } else {
                return s.state_ == NMEASniffer::State::Address ? Quiet::AllButNmeaAddress : Quiet::AllButNmeaChecksum;
            }
            bin.last_ = kProbeIdle;
            return Quiet::All;
        }
        // The binary sniffer inside a frame: quiet for it when the read lies before the frame's end.
        if (!bin.wholeFits(n)) return s.state_ == NMEASniffer::State::Idle ? Quiet::AllButBinary : Quiet::None;
        if (s.state_ == NMEASniffer::State::Idle) {
            if (read.holds('$')) return Quiet::AllButNmeaIdle;
            s.last_ = kProbeIdle;
        } else if (s.state_ == NMEASniffer::State::Body) {
            if (read.holdsBelowPlus() || s.len_ > kBodyRoom) return Quiet::AllButNmeaBody;
            storeNmea();
        } else {
            return s.state_ == NMEASniffer::State::Address ? Quiet::AllButNmeaAddress : Quiet::AllButNmeaChecksum;
        }
        read.store(bin.storage_ + static_cast<unsigned>(bin.len_), n);
        bin.len_ += static_cast<int>(n);
        return Quiet::All;
    }
    // The tests of feed and of NMEA's scanMarked without their loops, each sniffer's alone, and
    // stricter: any start byte in the read, even a surely false one, leaves the read to scanAs.
    // Whether each of the others is framing is read once, before any store.
    const bool asciiFraming = (Kinds & MsgNctAscii) != 0 && ascii_->framing();
    const bool binaryFraming = (Kinds & MsgNctBinary) != 0 && binary_->framing();
    const bool bootFraming = (Kinds & MsgNctBoot) != 0 && boot_->framing();
    bool idleOthers = false, others = true;
    auto quiet = [&idleOthers, &others, n](const auto& sn, bool framing) {
        if (framing)
            others &= sn.wholeFits(n);
        else
            idleOthers = true;
    };
    if constexpr ((Kinds & MsgNctAscii) != 0) quiet(*ascii_, asciiFraming);
    if constexpr ((Kinds & MsgNctBinary) != 0) quiet(*binary_, binaryFraming);
    if constexpr ((Kinds & MsgNctBoot) != 0) quiet(*boot_, bootFraming);
    // The main program's set: a binary frame's end, with the NMEA sniffer idle and no '$' about.
    constexpr bool kBinaryAlone = Kinds == (MsgNmea | MsgNctBinary);
    if (!others) {
        if constexpr (kBinaryAlone)
            if (nmea_->state_ == NMEASniffer::State::Idle) return Quiet::AllButBinary;
        return Quiet::None;
    }
    if constexpr ((Kinds & MsgNmea) != 0) {
        NMEASniffer& s = *nmea_;
        if (s.state_ == NMEASniffer::State::Idle) {
            // Most reads of binary data: no start byte for any of them, found by one mask.
            if (idleOthers ? read.holdsEither('[', '$') : read.holds('$')) {
                if (idleOthers && read.holds('[')) {
                    if constexpr (kBinaryAlone) return Quiet::AllButBinary;   // a binary packet's start
                    return Quiet::None;
                }
                return Quiet::AllButNmeaIdle;
            }
            s.last_ = kProbeIdle;
        } else if (idleOthers && read.holds('[')) {
            return Quiet::None;
        } else if (s.state_ == NMEASniffer::State::Body) {
            if (read.holdsBelowPlus() || s.len_ + static_cast<int>(n) > kNmeaMaxUpToStar) return Quiet::AllButNmeaBody;
            read.store(s.buf_ + s.len_, n);
            s.len_ += static_cast<int>(n);
            s.last_ = kProbeInFrame;
        } else if (s.state_ == NMEASniffer::State::Address) {
            return Quiet::AllButNmeaAddress;
        } else if (s.state_ == NMEASniffer::State::Checksum1 || s.state_ == NMEASniffer::State::Checksum2) {
            return Quiet::AllButNmeaChecksum;
        } else {
            return Quiet::AllButNmea;
        }
    } else if (idleOthers && read.holds('[')) {
        return Quiet::None;
    }
    auto take = [&read, n](auto& sn, bool framing) {
        if (framing) {
            read.store(sn.buf_ + sn.len_, n);
            sn.len_ += static_cast<int>(n);
        } else {
            sn.last_ = kProbeIdle;
        }
    };
    if constexpr ((Kinds & MsgNctAscii) != 0) take(*ascii_, asciiFraming);
    if constexpr ((Kinds & MsgNctBinary) != 0) take(*binary_, binaryFraming);
    if constexpr ((Kinds & MsgNctBoot) != 0) take(*boot_, bootFraming);
    return Quiet::All;
}

// The share of scanQuiet of each sniffer but NMEA's.
template <int Kinds, class Store>
[[gnu::always_inline]] inline void SnifferSet::takeQuiet(std::size_t n, Store store) {
    auto take = [n, &store](auto& s) {
        if (s.framing()) {
            store(s.buf_ + s.len_);
            s.len_ += static_cast<int>(n);
        } else {
            s.last_ = kProbeIdle;
        }
    };
    if constexpr ((Kinds & MsgNctAscii) != 0) take(*ascii_);
    if constexpr ((Kinds & MsgNctBinary) != 0) take(*binary_);
    if constexpr ((Kinds & MsgNctBoot) != 0) take(*boot_);
}

// Out of line, so that the reads taken by scanQuiet save no registers for it.
template <unsigned C, int Kinds>
[[gnu::noinline]] void SnifferSet::scanAsApart(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    // The engine's reads of 32 bytes on their own, their size a constant to the sniffers' tests.
    if (n == 32)
        scanAs<C, Kinds>(data, 32, sink, stop);
    else
        scanAs<C, Kinds>(data, n, sink, stop);
}


// A read that scanQuiet leaves to the NMEA sniffer, idle, for its '$' bytes. Binary data holds stray
// '$' bytes that the sniffer drops on the byte after them, not a capital: when every one is such, the
// read is quiet after all; when the first other one starts a sentence cleanly, the sentence is taken
// from it (kept apart from scanNmeaAlone, whose registers neither needs); otherwise as scanNmeaAlone.
template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaIdle(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__SSE2__)
    // The common read, every '$' a stray one, with nothing kept across a call: the others' share
    // stores the pieces already loaded.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16));
    // The '$' bytes followed by a capital, or last in the read: every other one is dropped on the
    // byte after it.
    if (n > 16) {
        // Lane-wise, without flags: the '$' lanes of the sixteen bytes from byte 0 and from byte
        // n - 17 against the capital lanes of the sixteen bytes one further on (the second of
        // those is b), so bytes 0 to n - 2 are looked at; the last byte on its own.
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 1));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 17));
        const EqualTo dollar{'$'};
        const __m128i live = _mm_or_si128(_mm_and_si128(dollar.lanes(a), capitalLanes(after)), _mm_and_si128(dollar.lanes(before), capitalLanes(b)));
        if (_mm_movemask_epi8(live) != 0 || data[n - 1] == '$') return scanNmeaStart<Kinds>(data, n, sink, stop);
    } else {
        const auto flags = twoPieceFlags(a, b, n - 16);
        const std::uint64_t capitals = flags(capitalLanes);
        const std::uint64_t starts = flags([](__m128i v) { return EqualTo{'$'}.lanes(v); });
        if ((starts & ((capitals >> 1) | std::uint64_t{1} << (n - 1))) != 0) return scanNmeaStart<Kinds>(data, n, sink, stop);
    }
    nmea_->last_ = kProbeIdle;
    if (stop != nullptr && *stop) return;
    takeQuiet<Kinds>(n, [a, b, n](std::uint8_t* dst) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), b);
    });
#else
    scanNmeaAlone<Kinds>(data, n, sink, stop);
#endif
}

// scanNmeaIdle's read that holds a '$' that may start a sentence: when the first such one starts
// it cleanly, the sentence is taken from it; otherwise as scanNmeaAlone.
template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaStart(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__SSE2__)
    // onlyFalseStarts and takeFirstStart over the same flags; the engine's reads of 32 bytes on
    // their own, so the flags of the second piece move by a constant.
    auto take = [this, data, sink, stop](std::size_t n) __attribute__((always_inline)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16));
        const auto flags = twoPieceFlags(a, b, n - 16);
        const std::uint64_t capitals = flags(capitalLanes);
        const std::uint64_t starts = flags([](__m128i v) { return EqualTo{'$'}.lanes(v); });
        const std::uint64_t live = starts & ((capitals >> 1) | std::uint64_t{1} << (n - 1));
        NMEASniffer& s = *nmea_;
        // The first of them starts a sentence unless the '$' before it took it as the byte that drops
        // its own start ("$$"); that sentence's address is capitals to its end or the read's, and it
        // holds no byte below '+' after it, or the read goes to scanNmeaAlone.
        const std::size_t dollar = static_cast<std::size_t>(std::countr_zero(live));
        const std::uint64_t stops = flags([](__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('*')), v); });
        if ((starts & (live >> 1)) != 0 || (~((capitals | ~std::uint64_t{0} << n) >> (dollar + 1)) & 0x1F) != 0 ||
            (stops >> (dollar + kNmeaAddressEnd)) != 0)
            return scanNmeaAlone<Kinds>(data, n, sink, stop);
        s.takeStart(data, n, dollar);
        if (stop != nullptr && *stop) return;
        // The others' share from the pieces already loaded.
        takeQuiet<Kinds>(n, [a, b, n](std::uint8_t* dst) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), b);
        });
    };
    if (n == 32) return take(32);
    take(n);
#else
    scanNmeaAlone<Kinds>(data, n, sink, stop);
#endif
}

// A read of the main program's set that only the binary sniffer has to decide on: the NMEA sniffer
// is idle and drops every '$' the read holds on the next byte, so it gives no frame, and the binary
// one takes the read as its Scan would, from the read's flags. A frame's end is taken by takeTail. A head (from a '[' while
// idle, or one the last read cut) is copied whole into the buffer after the bytes held of it; its
// tag ends at the first byte after the '[' that no tag holds, found on the flags, and is tested
// there, and the length follows it. A head that drops its '[' consumes the bytes up to the one that
// drops it, as the byte-wise machine does.
template <int Kinds>
SATIO_APART void SnifferSet::scanBinary(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    static_assert(Kinds == (MsgNmea | MsgNctBinary), "the main program's set");
    using State = NCTBINSniffer::State;
#if defined(__SSE2__)
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16));
    const auto flags = twoPieceFlags(va, vb, n - 16);
    // The NMEA sniffer's share: every '$' must be one it drops on the next byte, no capital (as in
    // scanNmeaIdle), or the read goes to the general scan before anything is done.
    const std::uint64_t dollars = flags([](__m128i v) { return EqualTo{'$'}.lanes(v); });
    if (dollars != 0) {
        const std::uint64_t capitals = flags(capitalLanes);
        if ((dollars & ((capitals >> 1) | std::uint64_t{1} << (n - 1))) != 0)
            return scanAsApart<kDollarClass | kNmeaStopClass | kBracketClass, Kinds>(data, n, sink, stop);
    }
#else
    if (std::memchr(data, '$', n) != nullptr) return scanAsApart<kDollarClass | kNmeaStopClass | kBracketClass, Kinds>(data, n, sink, stop);
#endif
    nmea_->last_ = kProbeIdle;
    NCTBINSniffer& s = *binary_;
    std::size_t at = 0;   // the bytes of the read taken
    if (s.state_ == State::Rest) {
        at = s.takeTail(data, n, sink);
        if (at == 0) return s.NCTBINSniffer::Scan(data, n, sink);
        if (at == n) return;
    }
#if defined(__SSE2__)
    std::uint64_t brackets = flags([](__m128i v) { return EqualTo{'['}.lanes(v); });
    // The bytes no tag holds (isUpperTagChar's complement), and every bit past the read.
    const std::uint64_t noTag = ~flags([](__m128i v) {
        const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(0x30));
        return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(0x5A - 0x30)), t);
    });
    for (;;) {
        brackets &= ~std::uint64_t{0} << at;   // at < n <= 32
        // The head's first byte in the read, and the bytes of it held before the read.
        std::size_t first = 0;
        int held = 0;
        if (s.state_ == State::Tag || s.state_ == State::Header) {
            held = s.len_;   // the read's first byte continues it
            if (held + static_cast<int>(n) > NCTBINSniffer::kCapacity) break;
        } else {
            if (brackets == 0) {
                s.last_ = kProbeIdle;
                return;
            }
            first = static_cast<std::size_t>(std::countr_zero(brackets));
            s.state_ = State::Tag;
        }
        copySmall(s.buf_ + held, data + first, n - first);
        // Read index i is buffer index i + shift.
        const int shift = held - static_cast<int>(first);
        std::size_t dropAt = n;
        if (s.state_ == State::Tag) {
            const std::size_t from = held != 0 ? 0 : first + 1;
            const std::size_t close = static_cast<std::size_t>(std::countr_zero(noTag & ~std::uint64_t{0} << from));
            if (close >= n) {   // the tag runs on into the next read
                s.len_ = static_cast<int>(n) + shift;
                s.last_ = kProbeInFrame;
                return;
            }
            const int tagBytes = static_cast<int>(close) + shift + 1;
            if (data[close] != ']' || tagBytes < kTagEndMinLength || !isBinaryTag(s.buf_, tagBytes)) {
                dropAt = close;
            } else {
                s.lengthEnd_ = tagBytes + 2;
                s.state_ = State::Header;
            }
        }
        if (dropAt == n) {
            const std::size_t lengthAt = static_cast<std::size_t>(s.lengthEnd_ - 1 - shift);   // the second length byte
            if (lengthAt >= n) {   // the length runs on into the next read
                s.len_ = static_cast<int>(n) + shift;
                s.last_ = kProbeInFrame;
                return;
            }
            const int body = (s.buf_[s.lengthEnd_ - 2] | (s.buf_[s.lengthEnd_ - 1] << 8)) - kBinHeaderBytes;
            const int frameEnd = s.lengthEnd_ - 2 + kBinHeaderBytes + body + kNavcomTailBytes;
            if (body < 1 || body > kBinMaxBody || frameEnd > NCTBINSniffer::kCapacity) {
                dropAt = lengthAt;
            } else {
                s.frameEnd_ = frameEnd;
                s.state_ = State::Rest;
                s.last_ = kProbeInFrame;
                const std::size_t bodyAt = lengthAt + 1;
                if (static_cast<std::size_t>(frameEnd - s.lengthEnd_) > n - bodyAt) {   // the frame runs on
                    s.len_ = static_cast<int>(n) + shift;
                    return;
                }
                s.len_ = s.lengthEnd_;
                at = bodyAt + s.takeTail(data + bodyAt, n - bodyAt, sink);
                if (at == n) return;
                continue;
            }
        }
        s.state_ = State::Idle;
        s.last_ = kProbeIdle;
        at = dropAt + 1;
        if (at == n) return;
    }
    // A head longer than the buffer leaves: the sniffer's own Scan, which drops it.
#endif
    s.NCTBINSniffer::Scan(data + at, n - at, sink);
}

// A read that only the NMEA sniffer has to decide on (a sentence ends or begins in it, in the main
// program's set mostly): its scan over the read's own flags, then the others' share of scanQuiet,
// which NMEA's frames cannot change, unless stop was set by one of those frames.
template <int Kinds>
[[gnu::noinline]] void SnifferSet::scanNmeaAlone(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    // The engine's reads of 32 bytes on their own, their size a constant to the sniffer's tests.
    if (n == 32) {
        const Marks marks = classifyAs<kDollarClass | kNmeaStopClass>(data, 32);
        nmea_->scanMarked<true>(data, 32, marks.dollar, marks.nmeaStop, sink);
    } else {
        const Marks marks = classifyAs<kDollarClass | kNmeaStopClass>(data, n);
        nmea_->scanMarked<true>(data, n, marks.dollar, marks.nmeaStop, sink);
    }
    if (stop != nullptr && *stop) return;
    takeQuiet<Kinds>(n, [data, n](std::uint8_t* dst) { copySmall(dst, data, n); });
}

namespace {
// keepBelow(at) keeps lane l of sixteen bytes when l < at, for at from -16 to 32: 32 bytes of 0xFF
// then 32 of 0, loaded from 32 - at.
#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i keepBelow(std::ptrdiff_t at) {
    alignas(64) static constexpr auto kKeep = [] {
        std::array<std::uint8_t, 64> t{};
        for (std::size_t i = 0; i < 32; ++i) t[i] = 0xFF;
        return t;
    }();
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep.data() + 32 - at));
}
#endif
}  // namespace

// What takeEndAndStart does with a read of 16 to 32 bytes, and its split checksum, as one piece
// with the flags and sums taken from the read's two pieces of sixteen; any other read goes to
// scanNmeaAlone before anything is done. The frame is handed on with the next sentence's bytes
// still in the read, and those stored after it, so only they are kept across the call.
template <int Kinds, std::size_t N>
SATIO_APART void SnifferSet::scanNmeaBody(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__SSE2__)
    if constexpr (N != 0) n = N;
    NMEASniffer& s = *nmea_;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16));
    const std::size_t back = n - 16;   // where the second piece starts
    const auto flags = twoPieceFlags(a, b, back);
    // The bytes below '+', every stop among them: the first one must be the '*', and the next
    // sentence, if any, must hold none after its address, or the read goes to scanNmeaAlone.
    const std::uint64_t stops = flags([](__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('*')), v); });
    const int len = s.len_;
    const std::size_t star = static_cast<std::size_t>(std::countr_zero(stops));
    if (stops == 0 && len + static_cast<int>(n) <= kNmeaMaxUpToStar) {
        // No stop: the read is body text after all.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len + back), b);
        s.len_ = len + static_cast<int>(n);
        s.last_ = kProbeInFrame;
    } else if (stops == 0 || data[star] != '*' || len + static_cast<int>(star) >= kNmeaMaxUpToStar) {
        return scanNmeaAlone<Kinds>(data, n, sink, stop);
    } else if (star + 3 > n) {
        // The checksum characters the read holds, and the rest in the next read.
        if (star + 2 == n && kHexValues[data[star + 1]] < 0) return scanNmeaAlone<Kinds>(data, n, sink, stop);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len + back), b);
        s.len_ = len + static_cast<int>(n);
        s.state_ = star + 1 == n ? NMEASniffer::State::Checksum1 : NMEASniffer::State::Checksum2;
        s.last_ = kProbeInFrame;
    } else {
        const int hi = kHexValues[data[star + 1]], lo = kHexValues[data[star + 2]];
        if ((hi | lo) < 0) return scanNmeaAlone<Kinds>(data, n, sink, stop);
        const std::size_t after = star + 3;
        const std::uint64_t later = flags([](__m128i v) { return EqualTo{'$'}.lanes(v); }) >> after;
        std::size_t dollar = n;
        if (later != 0) {
            dollar = after + static_cast<std::size_t>(std::countr_zero(later));
            // startsCleanly on the flags: capitals after the '$' up to the address's end or the
            // read's (the bytes past it taken for capitals), and no stop after the address.
            // A capital plus 0x3F lies in 0x80..0x99, below -102 as a signed byte; any other byte not.
            const std::uint64_t capitals =
                flags(capitalLanes) | ~std::uint64_t{0} << n;
            if ((~(capitals >> (dollar + 1)) & 0x1F) != 0 || (stops >> (dollar + kNmeaAddressEnd)) != 0)
                return scanNmeaAlone<Kinds>(data, n, sink, stop);
        }
        // The held bytes summed before the read is stored after them; the read's own bytes before
        // the '*' from its pieces, the second one's lanes that the first holds too left out.
        const HeldSum held = heldSum(s.buf_ + 1, static_cast<std::size_t>(len - 1));
        const auto at = static_cast<std::ptrdiff_t>(star);
        __m128i lastLanes = keepBelow(at - static_cast<std::ptrdiff_t>(back));
        if (N != 32) lastLanes = _mm_andnot_si128(keepBelow(static_cast<std::ptrdiff_t>(16 - back)), lastLanes);
        const __m128i run = _mm_xor_si128(_mm_and_si128(a, keepBelow(at)), _mm_and_si128(b, lastLanes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.buf_ + len + back), b);
        const int frameLen = len + static_cast<int>(star) + 4;
        s.len_ = frameLen - 4;
        s.state_ = NMEASniffer::State::Idle;
        if (foldHeld(_mm_xor_si128(held, run)) == static_cast<unsigned>(hi * 16 + lo)) {
            s.buf_[frameLen - 1] = 0;
            s.complete(frameLen);
            sink(s);
        } else {
            s.drop();
        }
        if (dollar != n) {
            s.takeStart(data, n, dollar);
        } else if (after != n) {
            s.last_ = kProbeIdle;
        }
    }
    if (stop != nullptr && *stop) return;
    takeQuiet<Kinds>(n, [data, n](std::uint8_t* dst) { copySmall(dst, data, n); });
#else
    scanNmeaAlone<Kinds>(data, n, sink, stop);
#endif
}


#if defined(__x86_64__)
namespace {
// The constants of the main program's reads of 32 bytes (a sentence's end, and the quiet reads'
// tests), read from memory by the instructions that use them (made in registers, each would cost
// three): 32 bytes each of '*', '$', 'A', 26 and '['; 96 bytes of 0xFF then 96 of 0, whose 32 from
// 96 - k keep the first k lanes; and 0x0101010101010101.
struct alignas(64) WideEndConstants {
    std::uint8_t star[32], dollar[32], capitalA[32], pastZ[32], bracket[32];
    std::uint8_t keep[192];
    std::uint64_t everyByte[2];
};
constexpr WideEndConstants kWideEnd = [] {
    WideEndConstants k{};
    for (std::size_t i = 0; i < 32; ++i) {
        k.star[i] = '*';
        k.dollar[i] = '$';
        k.capitalA[i] = 'A';
        k.pastZ[i] = 'Z' - 'A' + 1;
        k.bracket[i] = '[';
    }
    for (std::size_t i = 0; i < 96; ++i) k.keep[i] = 0xFF;
    k.everyByte[0] = 0x0101010101010101ull;
    return k;
}();
static_assert(offsetof(WideEndConstants, dollar) == 32 && offsetof(WideEndConstants, capitalA) == 64 &&
              offsetof(WideEndConstants, pastZ) == 96);

// What a sentence's end needs of a read of 32 bytes, bit i for byte i: the bytes below '+' (every
// body stop among them, and the '$'), the '$' bytes, and the bytes that are no capital (less 'A',
// their own maximum with 26). Written out as instructions, as classifyWide is; the upper halves of
// the wide registers are left in use, for endSum or wideDone to clear.
[[gnu::always_inline]] inline void endMarks(const std::uint8_t* data, std::uint64_t& below, std::uint64_t& dollars, std::uint64_t& notCapitals) {
    asm("vmovdqu %[read], %%ymm0\n\t"
        "vpminub %[star], %%ymm0, %%ymm1\n\t"
        "vpcmpeqb %%ymm1, %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[below]\n\t"
        "vpcmpeqb %[dollar], %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[dollars]\n\t"
        "vpsubb %[capitalA], %%ymm0, %%ymm1\n\t"
        "vpmaxub %[pastZ], %%ymm1, %%ymm2\n\t"
        "vpcmpeqb %%ymm2, %%ymm1, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[notCapitals]"
        : [below] "=r"(below), [dollars] "=r"(dollars), [notCapitals] "=r"(notCapitals)
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data)), [star] "m"(kWideEnd.star), [dollar] "m"(kWideEnd.dollar),
          [capitalA] "m"(kWideEnd.capitalA), [pastZ] "m"(kWideEnd.pastZ)
        : "xmm0", "xmm1", "xmm2");
}
// The index of the lowest set bit of x, 64 when there is none: a plain tzcnt, with no test of zero
// and nothing done to its result (the compiler's own adds both).
[[gnu::always_inline]] inline std::size_t lowestBit(std::uint64_t x) {
    std::size_t at;
    asm("tzcnt %[x], %[at]" : [at] "=r"(at) : [x] "r"(x) : "cc");
    return at;
}
// Clears the wide registers' upper halves on a way out that does not pass through endSum.
[[gnu::always_inline]] inline void wideDone() { asm volatile("vzeroupper" ::: "memory"); }

// The read of 32 bytes stored at `to`, and which of its bytes are below '+' and which are no capital,
// as endMarks finds them.
[[gnu::always_inline]] inline void addressMarks(const std::uint8_t* data, std::uint8_t* to, std::uint64_t& below, std::uint64_t& notCapitals) {
    asm("vmovdqu %[read], %%ymm0\n\t"
        "vmovdqu %%ymm0, %[to]\n\t"
        "vpminub %[star], %%ymm0, %%ymm1\n\t"
        "vpcmpeqb %%ymm1, %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[below]\n\t"
        "vpsubb %[capitalA], %%ymm0, %%ymm1\n\t"
        "vpmaxub %[pastZ], %%ymm1, %%ymm2\n\t"
        "vpcmpeqb %%ymm2, %%ymm1, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[notCapitals]\n\t"
        "vzeroupper"
        : [below] "=r"(below), [notCapitals] "=r"(notCapitals), [to] "=m"(*reinterpret_cast<std::uint8_t(*)[32]>(to))
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data)), [star] "m"(kWideEnd.star), [capitalA] "m"(kWideEnd.capitalA),
          [pastZ] "m"(kWideEnd.pastZ)
        : "xmm0", "xmm1", "xmm2");
}

// The read of 32 bytes stored at `to`, once the frame before it has been handed on: read again from
// the caller's bytes, which no store of ours has touched, so the load never waits on a store that
// overlaps it only in part (as one of bytes set aside in the buffer before the call would).
[[gnu::always_inline]] inline void placeRead(const std::uint8_t* data, std::uint8_t* to) {
    asm("vmovdqu %[read], %%ymm0\n\t"
        "vmovdqu %%ymm0, %[to]\n\t"
        "vzeroupper"
        : [to] "=m"(*reinterpret_cast<std::uint8_t(*)[32]>(to))
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data))
        : "xmm0");
}

// The last steps of endSum and endSumBehind: the 32 bytes XORed in ymm1 folded to one byte (the
// halves and the quarters XORed, then the carry-less product that leaves the XOR of the eight
// bytes left in byte 7) into %[sum], and the wide registers' upper halves cleared.
#define SATIO_END_SUM_FOLD                                   \
    "vextracti128 $1, %%ymm1, %%xmm2\n\t"             \
    "vpxor %%xmm2, %%xmm1, %%xmm1\n\t"                \
    "vpunpckhqdq %%xmm1, %%xmm1, %%xmm2\n\t"          \
    "vpxor %%xmm2, %%xmm1, %%xmm1\n\t"                \
    "vpclmulqdq $0, %[everyByte], %%xmm1, %%xmm1\n\t" \
    "vpextrb $7, %%xmm1, %k[sum]\n\t"                 \
    "vzeroupper"

// The XOR of the held bytes (buf[1, end), at most 96) and of the read's first k bytes, found before
// the read is stored at buf + at (loading bytes that are still being stored waits for the stores):
// three masked pieces of 32 and the masked read, the read's last (k comes from its flags, the
// longest way to the sum), the masks loaded from the constants' table at
// 97 - end + 32 i and 96 - k; then the halves and the quarters XORed, and the eight bytes left by a
// carry-less product with 0x0101010101010101, whose byte 7 is the XOR of all eight (no carry crosses
// from one byte to the next). Reads 96 bytes from buf + 1: the NMEA buffer has them.
[[gnu::always_inline]] inline std::size_t endSum(const std::uint8_t* data, std::uint8_t* buf, std::ptrdiff_t end, std::size_t k, std::ptrdiff_t at) {
    std::size_t sum;
    const std::uint8_t* const keepHeld = kWideEnd.keep + 97 - end;
    const std::uint8_t* const keepRun = kWideEnd.keep + 96 - k;
    asm("vmovdqu 1(%[buf]), %%ymm1\n\t"
        "vpand (%[keepHeld]), %%ymm1, %%ymm1\n\t"
        "vmovdqu 33(%[buf]), %%ymm2\n\t"
        "vpand 32(%[keepHeld]), %%ymm2, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu 65(%[buf]), %%ymm2\n\t"
        "vpand 64(%[keepHeld]), %%ymm2, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu %[read], %%ymm0\n\t"
        "vpand (%[keepRun]), %%ymm0, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu %%ymm0, %[at]\n\t"
        SATIO_END_SUM_FOLD
        : [sum] "=r"(sum), [at] "=m"(*reinterpret_cast<std::uint8_t(*)[32]>(buf + at))
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data)), [buf] "r"(buf), "m"(*reinterpret_cast<const std::uint8_t(*)[96]>(buf + 1)),
          [keepHeld] "r"(keepHeld), [keepRun] "r"(keepRun), "m"(kWideEnd.keep), [everyByte] "m"(kWideEnd.everyByte)
        : "xmm0", "xmm1", "xmm2");
    return sum;
}
// endSum for held bytes that end where the read is stored (end = at = len, at most 97): the held
// bytes are loaded in pieces of 32 that end there, the places where the reads that brought them
// were stored, so that a load finds the whole of a store still on its way to the caches and takes
// its bytes from it, where a load that overlapped it in part would wait for it. Piece i (1 to 3)
// starts at buf + len - 32 i, at most 95 bytes before the buffer (its front room), its lanes before
// buf[1] cleared: those of the table of 96 bytes of 0xFF then 96 of 0 that are 0xFF, loaded from
// 95 + len - 32 i, cleared.
[[gnu::always_inline]] inline std::size_t endSumBehind(const std::uint8_t* data, std::uint8_t* buf, std::ptrdiff_t len, std::size_t k) {
    std::size_t sum;
    const std::uint8_t* const clear = kWideEnd.keep + 95 + len;
    // From 96 - k on, one step after k: formed inside the table (the table's start minus k would
    // lie before it).
    const std::uint8_t* const keepRun = kWideEnd.keep + 96 - k;
    asm("vmovdqu -32(%[clear]), %%ymm1\n\t"
        "vpandn -32(%[end]), %%ymm1, %%ymm1\n\t"
        "vmovdqu -64(%[clear]), %%ymm2\n\t"
        "vpandn -64(%[end]), %%ymm2, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu -96(%[clear]), %%ymm2\n\t"
        "vpandn -96(%[end]), %%ymm2, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu %[read], %%ymm0\n\t"
        "vpand (%[keepRun]), %%ymm0, %%ymm2\n\t"
        "vpxor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vmovdqu %%ymm0, (%[end])\n\t"
        SATIO_END_SUM_FOLD
        : [sum] "=r"(sum), "=m"(*reinterpret_cast<std::uint8_t(*)[32]>(buf + len))
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data)), [end] "r"(buf + len),
          "m"(*reinterpret_cast<const std::uint8_t(*)[96 + 97]>(buf - 96)), [clear] "r"(clear), [keepRun] "r"(keepRun), "m"(kWideEnd.keep),
          [everyByte] "m"(kWideEnd.everyByte)
        : "xmm0", "xmm1", "xmm2");
    return sum;
}
#undef SATIO_END_SUM_FOLD
}  // namespace

// scanNmeaBody's common read, a sentence ending in a read of 32 bytes, over the read as one vector:
// each class of bytes one compare and one mask, the held bytes summed 32 at a time; and its read that
// ends within "*hh", stored whole. Any other read goes to scanNmeaBody before anything is done.
// With Checksum, scanNmeaChecksum's read of 32 bytes so, any other going to scanNmeaAlone.
template <int Kinds, bool Checksum>
SATIO_APART [[gnu::target("bmi,bmi2")]] void SnifferSet::scanNmeaBodyWide(const std::uint8_t* data, std::size_t, FrameSink sink, const bool* stop) {
    constexpr std::size_t kRead = 32;
    // (Its arguments passed, not captured: a closure that holds the sink is kept in memory.)
    auto other = [](SnifferSet& set, const std::uint8_t* read, FrameSink to, const bool* until) {
        wideDone();
        if constexpr (Checksum)
            return set.scanNmeaAlone<Kinds>(read, kRead, to, until);
        else
            return set.scanNmeaBody<Kinds, 32>(read, kRead, to, until);
    };
    // The others' share of the read must be nothing: each idle with its last byte giving nothing,
    // so the read leaves it as it is, and stop cannot keep the read from it.
    auto untouched = [](const PacketSniffer& o) { return o.last_ == kProbeIdle; };
    if (((Kinds & MsgNctAscii) != 0 && !untouched(*ascii_)) || ((Kinds & MsgNctBinary) != 0 && !untouched(*binary_)) ||
        ((Kinds & MsgNctBoot) != 0 && !untouched(*boot_)))
        return other(*this, data, sink, stop);
    NMEASniffer& s = *nmea_;
    std::uint64_t below;
    std::uint64_t dollars, notCapitals;
    endMarks(data, below, dollars, notCapitals);
    const std::ptrdiff_t len = s.len_;
    // The sentence's '*' lies at `star` of the buffer once the read is stored at len: the sum is
    // of the held bytes before it, buf[1, held), and of the read's first `run`. At most 96 held bytes
    // keep the sentence far below its longest.
    std::ptrdiff_t star, held;
    std::size_t run, after;
    if constexpr (Checksum) {
        // The checksum characters the last read left out begin this one.
        after = s.state_ == NMEASniffer::State::Checksum1 ? 2 : 1;
        star = held = len - static_cast<std::ptrdiff_t>(3 - after);
        run = 0;
        if (held > 97) return other(*this, data, sink, stop);
    } else {
        // The first stop, which must be the '*' (32 when there is none), with "hh" after it.
        run = lowestBit(below);
        if (run + 3 > kRead || len > 97) {
            if (run < kRead && len <= 97 && data[run] == '*' && (run + 1 == kRead || kHexValues[data[kRead - 1]] >= 0)) {
                // The checksum characters the read holds, and the rest in the next read.
                wideDone();
                copySmall(s.buf_ + len, data, kRead);
                s.len_ = static_cast<int>(len + static_cast<std::ptrdiff_t>(kRead));
                s.state_ = run + 1 == kRead ? NMEASniffer::State::Checksum1 : NMEASniffer::State::Checksum2;
                s.last_ = kProbeInFrame;
                return takeQuiet<Kinds>(kRead, [data](std::uint8_t* dst) { copySmall(dst, data, kRead); });
            }
            return other(*this, data, sink, stop);
        }
        held = len;
        star = len + static_cast<std::ptrdiff_t>(run);
        after = run + 3;
        if (data[run] != '*') return other(*this, data, sink, stop);
    }
    // The first '$' after "*hh", or kRead when there is none and bytes follow the sentence (the
    // sniffer is idle over them), kRead + 1 when none follow. The '$' must start cleanly, or the read
    // goes elsewhere: startsCleanly on the flags, from the '$' on, the bytes below '+' and, up to the
    // address's end, those that are no capital are the '$' alone (the bytes past the read count as
    // capitals).
    std::size_t dollar = kRead + after / kRead;
    if (const std::uint64_t later = dollars >> after; later != 0) {
        dollar = after + static_cast<std::size_t>(std::countr_zero(later));
        const std::uint64_t addressEnd = (std::uint64_t{1} << (dollar + kNmeaAddressEnd)) - 1;
        if ((((notCapitals & addressEnd) | below) >> dollar) != 1) return other(*this, data, sink, stop);
    }
    // Stored at len, the read puts the sentence's own bytes, and its checksum characters, in place.
    // Beyond the held bytes, this store changes nothing when the read goes elsewhere after all,
    // which stores the same bytes there.
    std::uint8_t* const buf = s.buf_;
    static_assert(NMEASniffer::kFrontRoom >= 95, "endSumBehind's pieces");
    const std::size_t sum = Checksum ? endSum(data, buf, held, run, len) : endSumBehind(data, buf, len, run);
    // The checksum characters read by value, or the read goes elsewhere when either is no digit:
    // read while the sum is being found, so that the sum's last step is one compare.
    const std::uint8_t* const sentAt = Checksum ? buf + star + 1 : data + run + 1;
    const int sent = kHexValues[sentAt[0]] * 16 | kHexValues[sentAt[1]];
    if (sent < 0) return other(*this, data, sink, stop);
    const bool matches = sum == static_cast<unsigned>(sent);
    // The sniffer's length and state are those of what follows the sentence before the call (the
    // sink sees neither), and the others' share is nothing, so that only the sniffer, the read and
    // its '$' are kept across the call; the next sentence's bytes are stored after it.
    if (matches) {
        buf[star + 3] = 0;
        s.complete(static_cast<int>(star + 4));
    } else {
        s.drop();
    }
    if (dollar < kRead) {
        // The next sentence's state by where its '$' lies: its address whole in the read or not.
        static constexpr auto kStateFrom = [] {
            std::array<NMEASniffer::State, kRead> t{};
            for (std::size_t at = 0; at < kRead; ++at)
                t[at] = kRead - at >= kNmeaAddressEnd ? NMEASniffer::State::Body : NMEASniffer::State::Address;
            return t;
        }();
        s.len_ = static_cast<int>(kRead) - static_cast<int>(dollar);
        s.state_ = kStateFrom[dollar];
        if (matches) sink(s);
        placeRead(data, buf - dollar);   // the '$' at the buffer's start, the bytes before it in the room before
        s.last_ = kProbeInFrame;
        return;
    }
    s.state_ = NMEASniffer::State::Idle;
    if (!matches) return;
    if (dollar != kRead) return sink(s);   // the sentence ends the read
    sink(s);
    s.last_ = kProbeIdle;   // over the bytes after the sentence
}
#endif

// An address cut by the last read's end, finished by capitals here, and body text after it with no
// byte below '+': what scanMarked does with it, then the others' share; any other read as
// scanNmeaAlone.
template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaAddress(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__x86_64__)
    if (n == wideMainReads_) {
        NMEASniffer& s = *nmea_;
        // A read of 32 bytes with 256-bit vectors: stored after the held bytes at once (beyond them it
        // changes nothing when the read goes to scanNmeaAlone, which stores the same bytes there), and
        // tested on its flags, the address's bytes to come (the first 6 - len) being capitals: shifted
        // to the word's top, they are all its flags.
        const int len = s.len_;
        std::uint64_t below, notCapitals;
        addressMarks(data, s.buf_ + len, below, notCapitals);
        if ((below | notCapitals << (64 - kNmeaAddressEnd + len)) != 0) return scanNmeaAlone<Kinds>(data, n, sink, stop);
        s.len_ = len + 32;
        s.state_ = NMEASniffer::State::Body;
        s.last_ = kProbeInFrame;
        return takeQuiet<Kinds>(32, [data](std::uint8_t* dst) { copySmall(dst, data, 32); });
    }
#endif
    scanNmeaAddressNarrow<Kinds>(data, n, sink, stop);
}

template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaAddressNarrow(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    NMEASniffer& s = *nmea_;
    const Held read(data, n);
    if (read.holdsBelowPlus() || !leadingCapitals(data, static_cast<std::size_t>(kNmeaAddressEnd - s.len_)))
        return scanNmeaAlone<Kinds>(data, n, sink, stop);
    read.store(s.buf_ + s.len_, n);
    s.len_ += static_cast<int>(n);
    s.state_ = NMEASniffer::State::Body;
    s.last_ = kProbeInFrame;
    takeQuiet<Kinds>(n, [&read, n](std::uint8_t* dst) { read.store(dst, n); });
}

// A read that begins with the checksum characters the last one left out: takeSplitEnd over the
// read's flags (the bytes below '+' for its stops), or scanNmeaAlone for any read it would not take.
template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaChecksum(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__x86_64__)
    if (n == wideMainReads_) return scanNmeaBodyWide<Kinds, true>(data, n, sink, stop);
#endif
    scanNmeaChecksumNarrow<Kinds>(data, n, sink, stop);
}

template <int Kinds>
SATIO_APART void SnifferSet::scanNmeaChecksumNarrow(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
#if defined(__SSE2__)
    NMEASniffer& s = *nmea_;
    const std::size_t in = s.state_ == NMEASniffer::State::Checksum1 ? 2 : 1;   // checksum characters in this read
    const int hi = kHexValues[in == 2 ? data[0] : s.buf_[s.len_ - 1]], lo = kHexValues[data[in - 1]];
    if ((hi | lo) < 0) return scanNmeaAlone<Kinds>(data, n, sink, stop);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n - 16));
    const auto flags = twoPieceFlags(a, b, n - 16);
    const std::uint64_t stops = flags([](__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('*')), v); });
    const std::uint64_t starts = flags([](__m128i v) { return EqualTo{'$'}.lanes(v); });
    const std::size_t dollar = nextStart(data, n, starts, stops, in);
    if (dollar > n) return scanNmeaAlone<Kinds>(data, n, sink, stop);
    s.len_ -= static_cast<int>(3 - in);   // at the '*', as takeEndAndStart leaves it
    if (in == 2) s.buf_[s.len_ + 1] = data[0];
    s.buf_[s.len_ + 2] = data[in - 1];
    s.endAndStart(foldHeld(heldSum(s.buf_ + 1, static_cast<std::size_t>(s.len_ - 1))), hi, lo, data, n, in, dollar, sink);
    if (stop != nullptr && *stop) return;
    takeQuiet<Kinds>(n, [data, n](std::uint8_t* dst) { copySmall(dst, data, n); });
#else
    scanNmeaAlone<Kinds>(data, n, sink, stop);
#endif
}

// A read of a set of known kinds: taken by scanQuiet when it can, by scanAs otherwise.
template <unsigned C, int Kinds>
[[gnu::always_inline]] inline void SnifferSet::scanKnown(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    if (stop != nullptr && *stop) return;
    switch (scanQuiet<C, Kinds>(data, n)) {
    case Quiet::All: return;
    case Quiet::AllButNmea: return scanNmeaAlone<Kinds>(data, n, sink, stop);
    case Quiet::AllButNmeaIdle: return scanNmeaIdle<Kinds>(data, n, sink, stop);
    case Quiet::AllButNmeaAddress: return scanNmeaAddress<Kinds>(data, n, sink, stop);
    case Quiet::AllButNmeaChecksum: return scanNmeaChecksum<Kinds>(data, n, sink, stop);
    case Quiet::AllButBinary: return scanBinary<Kinds>(data, n, sink, stop);
    case Quiet::AllButNmeaBody:
        if (n == 32) {
#if defined(__x86_64__)
            if (wideMainReads_ == 32) return scanNmeaBodyWide<Kinds>(data, n, sink, stop);
#endif
            return scanNmeaBody<Kinds, 32>(data, n, sink, stop);
        }
        return scanNmeaBody<Kinds, 0>(data, n, sink, stop);
    case Quiet::None: return scanAsApart<C, Kinds>(data, n, sink, stop);
    }
}


#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// Every class of a read of 32 bytes, one compare of the whole read each. Kept to the classes, with
// no call, so that the wide registers are saved and restored nowhere; the sniffers' code stays the
// baseline's.
alignas(32) constexpr std::uint8_t kWideClassBytes[10][32] = {
    {'$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$',
     '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$', '$'},
    {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
    {'*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*',
     '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*'},
    {'[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[',
     '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '[', '['},
    {kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx,
     kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx, kStx},
    {0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3,
     0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3, 0xD3},
    {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
     0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66},
    {0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59,
     0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59, 0x59},
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0,
     0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},
    {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
     0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
};
static_assert(kRtcm3Preamble == 0xD3 && kPreambleRaw == 0x66 && kPreambleComplemented == 0x59 && kStx == 2);

// Written out as instructions: with the wide values in the compiler's hands, the function that
// inlines this one realigns its stack on every call for them, though it never stores one. The
// constants are read from memory by the compares themselves.
[[gnu::always_inline]] inline Marks classifyWide(const std::uint8_t* data) {
    // Each mask written to the low half of a 64-bit register, which clears the upper half.
    std::uint64_t dollar, stops, bracket, stx, rtcm3, rtcm2Start, sixOfEight;
    asm("vmovdqu %[read], %%ymm0\n\t"
        "vpcmpeqb (%[k]), %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[dollar]\n\t"
        "vpminub 32(%[k]), %%ymm0, %%ymm1\n\t"       // a control byte is its own minimum with 31
        "vpcmpeqb %%ymm1, %%ymm0, %%ymm1\n\t"
        "vpcmpeqb 64(%[k]), %%ymm0, %%ymm2\n\t"
        "vpor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[stops]\n\t"
        "vpcmpeqb 96(%[k]), %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[bracket]\n\t"
        "vpcmpeqb 128(%[k]), %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[stx]\n\t"
        "vpcmpeqb 160(%[k]), %%ymm0, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[rtcm3]\n\t"
        "vpcmpeqb 192(%[k]), %%ymm0, %%ymm1\n\t"
        "vpcmpeqb 224(%[k]), %%ymm0, %%ymm2\n\t"
        "vpor %%ymm2, %%ymm1, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[rtcm2Start]\n\t"
        "vpand 256(%[k]), %%ymm0, %%ymm1\n\t"         // 6-of-8: the top two bits 01
        "vpcmpeqb 288(%[k]), %%ymm1, %%ymm1\n\t"
        "vpmovmskb %%ymm1, %k[sixOfEight]\n\t"
        "vzeroupper"
        : [dollar] "=&r"(dollar), [stops] "=&r"(stops), [bracket] "=&r"(bracket), [stx] "=&r"(stx), [rtcm3] "=&r"(rtcm3),
          [rtcm2Start] "=&r"(rtcm2Start), [sixOfEight] "=&r"(sixOfEight)
        : [read] "m"(*reinterpret_cast<const std::uint8_t(*)[32]>(data)), [k] "r"(kWideClassBytes), "m"(kWideClassBytes)
        : "xmm0", "xmm1", "xmm2");
    Marks m;
    m.dollar = dollar;
    m.nmeaStop = stops;
    m.bracket = bracket;
    m.stx = stx;
    m.rtcm3 = rtcm3;
    m.rtcm2Start = rtcm2Start;
    m.sixOfEight = sixOfEight;
    return m;
}
}  // namespace

[[gnu::noinline, gnu::target("avx2")]] void SnifferSet::scanEightWide(const std::uint8_t* data, std::size_t, FrameSink sink, const bool* stop) {
    const Marks m = classifyWide(data);
    scanEightMarked(data, m, sink, stop);
}
#else
void SnifferSet::scanEightWide(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) { scanEightNarrow(data, n, sink, stop); }
#endif

[[gnu::noinline]] void SnifferSet::scanEightNarrow(const std::uint8_t* data, std::size_t, FrameSink sink, const bool* stop) {
    const Marks m = classifyAs<kEverything>(data, 32);
    scanEightMarked(data, m, sink, stop);
}

template <class S>
[[gnu::always_inline]] inline bool SnifferSet::feedEntered(S& s, const std::uint8_t* data, std::size_t n, std::uint64_t starts, FrameSink sink) {
    if (!s.framing()) {
        if (starts != 0) starts = skipFalseStarts(starts, n, [&s, data, n](std::size_t at) { return dropsAt(s, data, n, at); });
        if (starts == 0) {   // idle through the whole read, as Scan would leave it
            s.last_ = kProbeIdle;
            return false;
        }
    } else if (s.takeWhole(data, n)) {
        return false;
    }
    feedFrom(s, data, n, starts, sink);
    return true;
}

[[gnu::always_inline]] inline void SnifferSet::scanEightMarked(const std::uint8_t* data, const Marks& m, FrameSink sink, const bool* stop) {
    constexpr std::size_t n = 32;
    auto stopped = [stop] { return stop != nullptr && *stop; };
    if (stopped()) return;
    {
        // As scanAs takes the NMEA sniffer.
        NMEASniffer& s = *nmea_;
        if (s.state_ == NMEASniffer::State::Idle && m.dollar == 0) {
            s.last_ = kProbeIdle;
        } else if (s.state_ == NMEASniffer::State::Body && s.len_ + static_cast<int>(n) <= kNmeaMaxUpToStar && m.nmeaStop == 0) {
            copySmall(s.buf_ + s.len_, data, n);
            s.len_ += static_cast<int>(n);
            s.last_ = kProbeInFrame;
        } else {
            s.scanMarked(data, n, m.dollar, m.nmeaStop, sink);
            if (stopped()) return;
        }
    }
    if (feedEntered(*ascii_, data, n, m.bracket, sink) && stopped()) return;
    if (feedEntered(*binary_, data, n, m.bracket, sink) && stopped()) return;
    if (feedEntered(*boot_, data, n, m.bracket, sink) && stopped()) return;
    if (feedEntered(*cmr_, data, n, m.stx, sink) && stopped()) return;
    if (!rtcm2_->takeQuiet(data, n, m.rtcm2Start, m.sixOfEight)) {
        rtcm2_->scanMarked(data, n, m.rtcm2Start, m.sixOfEight, sink);
        if (stopped()) return;
    }
    if (feedEntered(*rtcm3_, data, n, m.rtcm3, sink) && stopped()) return;
    feedEntered(*rtk_, data, n, m.stx, sink);
}

// The main program's set is taken here, without a call for a read scanQuiet takes; the
// configuration tool's set of all eight with every class and no look at which kinds it holds;
// another set of the main program's classes with them alone, and any other with every class. Each
// scanAs is out of line, so its registers are saved only by the reads that need it.
void SnifferSet::Scan(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    // The main program's reads of 16 to 32 bytes, the engine's, before any other test.
#if defined(__x86_64__) && defined(__GNUC__)
    // The engine's reads of 32 bytes with 256-bit vectors, when the processor
    // has them, first, one compare testing the set, the size and the processor (see wideMainReads_):
    // the commonest, the binary sniffer idle and the NMEA sniffer in a sentence's body or idle,
    // each tested by one run of instructions that branches on its own flags, the quiet body text
    // stored by it at once. A read the body's test finds ends a sentence goes straight to the wide
    // sentence end; one that holds a '[' while idle to scanBinary, and one whose '$' may start a
    // sentence to scanNmeaStart, as scanKnown sends them. Any other read as scanKnown takes it.
    if (n == wideMainReads_) {
        if (stop != nullptr && *stop) return;
        using Bytes = std::uint8_t[32];
        const auto& read = *reinterpret_cast<const Bytes*>(data);
        NCTBINSniffer& bin = *binary_;
        NMEASniffer& s = *nmea_;
        if (bin.last_ != kProbeInFrame) {
            if (s.state_ == NMEASniffer::State::Body && s.len_ <= kNmeaMaxUpToStar - 32) {
                // A byte below '+' (every stop of a body is one) or a '[': else body text.
                // No variable is made here: clang takes every label of the function for a
                // target of each asm goto, which must not pass an initialisation. Neither asm
                // goto has outputs (the store is told by the memory clobber, the scratch
                // registers by theirs): GCC 12 dropped one whose register outputs went unused.
                asm goto("vmovdqu %[read], %%ymm0\n\t"
                         "vpcmpeqb %[bracket], %%ymm0, %%ymm2\n\t"
                         "vpminub %[star], %%ymm0, %%ymm1\n\t"
                         "vpcmpeqb %%ymm1, %%ymm0, %%ymm1\n\t"
                         "vpor %%ymm2, %%ymm1, %%ymm1\n\t"
                         "vptest %%ymm1, %%ymm1\n\t"
                         "jnz 1f\n\t"
                         "vmovdqu %%ymm0, (%[to])\n\t"
                         "vzeroupper\n\t"
                         "jmp %l[bodyText]\n"
                         "1:\n\t"
                         "vptest %%ymm2, %%ymm2\n\t"
                         "vzeroupper\n\t"
                         "jnz %l[withHead]"
                         :
                         : [read] "m"(read), [star] "m"(kWideEnd.star), [bracket] "m"(kWideEnd.bracket),
                           [to] "r"(s.storage_ + NMEASniffer::kFrontRoom + static_cast<unsigned>(s.len_))
                         : "xmm0", "xmm1", "xmm2", "cc", "memory"
                         : bodyText, withHead);
                return scanNmeaBodyWide<kMainProgramMask>(data, 32, sink, stop);
            bodyText:
                s.len_ += 32;
                s.last_ = kProbeInFrame;
                bin.last_ = kProbeIdle;
                return;
            withHead:
                return scanAsApart<kNmeaAndBinary, kMainProgramMask>(data, 32, sink, stop);
            }
            if (s.state_ == NMEASniffer::State::Idle) {
                // A '$' or a '[': else the read is quiet for both. A read with '$' bytes and
                // no '[' is quiet too when the NMEA sniffer drops each one on the next byte, not
                // a capital (as scanNmeaIdle finds): the '$' lanes less those one before a
                // capital's, the last one kept.
                asm goto("vmovdqu %[read], %%ymm0\n\t"
                         "vpcmpeqb %[dollar], %%ymm0, %%ymm1\n\t"
                         "vpcmpeqb %[bracket], %%ymm0, %%ymm2\n\t"
                         "vpor %%ymm2, %%ymm1, %%ymm3\n\t"
                         "vptest %%ymm3, %%ymm3\n\t"
                         "jnz 1f\n\t"
                         "vzeroupper\n\t"
                         "jmp %l[idle]\n"
                         "1:\n\t"
                         "vptest %%ymm2, %%ymm2\n\t"
                         "jnz 2f\n\t"
                         "vpmovmskb %%ymm1, %%eax\n\t"
                         "vpsubb %[capitalA], %%ymm0, %%ymm0\n\t"   // a capital less 'A' is below 26
                         "vpmaxub %[pastZ], %%ymm0, %%ymm3\n\t"
                         "vpcmpeqb %%ymm3, %%ymm0, %%ymm0\n\t"
                         "vpmovmskb %%ymm0, %%r11d\n\t"
                         "vzeroupper\n\t"
                         "shr $1, %%r11d\n\t"
                         "andn %%eax, %%r11d, %%r11d\n\t"
                         "jz %l[idle]\n\t"
                         "jmp %l[start]\n"
                         "2:\n\t"
                         "vzeroupper"
                         :
                         : [read] "m"(read), [dollar] "m"(kWideEnd.dollar), [bracket] "m"(kWideEnd.bracket),
                           [capitalA] "m"(kWideEnd.capitalA), [pastZ] "m"(kWideEnd.pastZ)
                         : "rax", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "cc"
                         : idle, start);
                return scanBinary<kMainProgramMask>(data, 32, sink, stop);
            start:
                return scanNmeaStart<kMainProgramMask>(data, 32, sink, stop);
            idle:
                s.last_ = kProbeIdle;
                bin.last_ = kProbeIdle;
                return;
            }
        } else if (s.state_ == NMEASniffer::State::Idle && bin.wholeFits(32)) {
            // The binary sniffer in a packet's body that runs on past the read, the NMEA sniffer
            // idle: a read with no '$' is the body's, stored by the same run of instructions.
            asm goto("vmovdqu %[read], %%ymm0\n\t"
                     "vpcmpeqb %[dollar], %%ymm0, %%ymm1\n\t"
                     "vptest %%ymm1, %%ymm1\n\t"
                     "jnz 1f\n\t"
                     "vmovdqu %%ymm0, (%[to])\n\t"
                     "vzeroupper\n\t"
                     "jmp %l[binaryBody]\n"
                     "1:\n\t"
                     "vzeroupper"
                     :
                     : [read] "m"(read), [dollar] "m"(kWideEnd.dollar), [to] "r"(bin.storage_ + static_cast<unsigned>(bin.len_))
                     : "xmm0", "xmm1", "cc", "memory"
                     : binaryBody);
            return scanKnownWide(data, 32, sink, stop);
        binaryBody:
            s.last_ = kProbeIdle;
            bin.len_ += 32;
            return;
        }
        return scanKnownWide(data, 32, sink, stop);
    }
#endif
    if (n == wideEightReads_) return scanEightWide(data, n, sink, stop);
    scanOthers(data, n, sink, stop);
}

// The main program's read of 32 bytes that Scan does not take at once, as scanKnown takes it: kept
// apart, as the others below, so that the reads Scan takes at once save no registers for it.
[[gnu::noinline]] void SnifferSet::scanKnownWide(const std::uint8_t* data, std::size_t, FrameSink sink, const bool* stop) {
    scanKnown<kNmeaAndBinary, kMainProgramMask>(data, 32, sink, stop);
}

// Scan's other reads, kept apart so that the reads it takes at once save no registers for these.
[[gnu::noinline]] void SnifferSet::scanOthers(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    const bool mainProgram = kinds_ == kMainProgramMask;
    if (mainProgram && n - 16 <= 16) return scanKnown<kNmeaAndBinary, kMainProgramMask>(data, n, sink, stop);
    if (n == 32 && kinds_ == kAllKinds) return scanEightNarrow(data, n, sink, stop);
    if (n - 1 >= 64) {   // nothing, or beyond one word of flags
        if (n != 0) scanEach(data, n, sink, stop);
        return;
    }
    if (mainProgram)
        scanAsApart<kNmeaAndBinary, kMainProgramMask>(data, n, sink, stop);
    else if (kinds_ == kAllKinds)
        scanAsApart<kEverything, kAllKinds>(data, n, sink, stop);
    else if (classes_ == kNmeaAndBinary)
        scanAsApart<kNmeaAndBinary, 0>(data, n, sink, stop);
    else
        scanAsApart<kEverything, 0>(data, n, sink, stop);
}

// Each sniffer's own Scan over the whole read.
[[gnu::noinline]] void SnifferSet::scanEach(const std::uint8_t* data, std::size_t n, FrameSink sink, const bool* stop) {
    for (const auto& s : sniffers_) {
        if (stop && *stop) return;
        s->Scan(data, n, sink);
    }
}

// --- factory -----------------------------------------------------------------------------------------

std::unique_ptr<PacketSniffer> makeSniffer(int typeBit) {
    switch (typeBit) {
    case MsgNmea: return std::make_unique<NMEASniffer>();
    case MsgNctAscii: return std::make_unique<NCTASCSniffer>();
    case MsgNctBinary: return std::make_unique<NCTBINSniffer>();
    case MsgNctBoot: return std::make_unique<NCTBOOTSniffer>();
    case MsgCmr: return std::make_unique<CMRSniffer>();
    case MsgRtcm2: return std::make_unique<RTCM2Sniffer>();
    case MsgRtcm3: return std::make_unique<RTCM3Sniffer>();
    case MsgNctRtk: return std::make_unique<NCTRTKSniffer>();
    default: return nullptr;
    }
}

std::vector<std::unique_ptr<PacketSniffer>> makeSniffers(int mask) {
    static constexpr int kOrder[] = {MsgNmea, MsgNctAscii, MsgNctBinary, MsgNctBoot, MsgCmr, MsgRtcm2, MsgRtcm3, MsgNctRtk};
    std::vector<std::unique_ptr<PacketSniffer>> out;
    for (int bit : kOrder)
        if (mask & bit) out.push_back(makeSniffer(bit));
    return out;
}

}  // namespace satio
