#include "DxfReader.h"
#include "LargePages.h"
#include "ThreadParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kDefaultTextHeightM = 0.5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- Lines ----

DxfLines::DxfLines(std::FILE* file, size_t ChunkBytes) : file_(file) {
    buf_.resize(std::max<size_t>(ChunkBytes, 1));
    base_ = pos_ = end_ = buf_.data();
}

// Keeps the last two lines and the unread rest, then reads more behind them. False when nothing
// more came.
bool DxfLines::Refill() {
    if (fileDone()) return false;
    const size_t keep = std::min(prevOff_, static_cast<size_t>(pos_ - base_));
    const size_t rest = static_cast<size_t>(end_ - base_) - keep;
    consumedBefore_ += static_cast<int64_t>(keep);
    const size_t unread = static_cast<size_t>(end_ - pos_);
    if (keep > 0 && rest > 0) std::memmove(buf_.data(), buf_.data() + keep, rest);
    prevOff_ -= std::min(prevOff_, keep);
    lastOff_ -= std::min(lastOff_, keep);
    if (rest * 2 > buf_.size()) buf_.resize(buf_.size() * 2);   // very long lines
    const size_t got = std::fread(buf_.data() + rest, 1, buf_.size() - rest, file_);
    if (got == 0) eof_ = true;
    base_ = buf_.data();
    end_ = base_ + rest + got;
    pos_ = end_ - got - unread;
    return got > 0;
}

bool DxfLines::NextTwoApart() {
    std::string_view line;
    return Next(line) && Next(line);
}

size_t DxfLines::TakeRaw(char* Dest, size_t N, int Threads) {
    size_t got = std::min(N, static_cast<size_t>(end_ - pos_));
    if (got > 0) std::memcpy(Dest, pos_, got);
    pos_ += got;
    // A large read from a file with a descriptor: parts of it at once, from where the stream
    // stands, which then stands after them.
    constexpr size_t kPartBytes = size_t{1} << 20;
    const int fd = file_ && !eof_ ? fileno(file_) : -1;
    const off_t at = fd >= 0 && Threads > 1 && N - got >= 2 * kPartBytes ? ftello(file_) : -1;
    if (at >= 0) {
        const size_t want = N - got;
        const size_t parts = std::min<size_t>(static_cast<size_t>(Threads), want / kPartBytes);
        std::vector<size_t> read(parts, 0);
        auto part = [&](size_t k) {
            const size_t from = want * k / parts, to = want * (k + 1) / parts;
            size_t n = 0;
            while (from + n < to) {
                const ssize_t r = pread(fd, Dest + got + from + n, to - from - n, at + static_cast<off_t>(from + n));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                n += static_cast<size_t>(r);
            }
            read[k] = n;
        };
        platform::RunParts(parts, part);
        // What came in one piece from the start; a part cut short ends it (the end of the file).
        size_t taken = 0;
        for (size_t k = 0; k < parts; ++k) {
            taken += read[k];
            if (read[k] < want * (k + 1) / parts - want * k / parts) break;
        }
        if (fseeko(file_, at + static_cast<off_t>(taken), SEEK_SET) == 0) {
            got += taken;
            if (taken < want) eof_ = true;
            return got;
        }
        // The stream could not be moved on: it reads on where it stood, over the same bytes.
    }
    while (got < N && !fileDone()) {
        const size_t n = std::fread(Dest + got, 1, N - got, file_);
        if (n == 0) eof_ = true;
        got += n;
    }
    return got;
}

void DxfLines::Resume(std::string_view Pending, int64_t LineNo, int64_t Offset) {
    if (file_) {
        if (buf_.size() < Pending.size()) buf_.resize(Pending.size());
        if (!Pending.empty()) std::memmove(buf_.data(), Pending.data(), Pending.size());
        base_ = buf_.data();
    } else {
        base_ = Pending.data();
    }
    pos_ = base_;
    end_ = base_ + Pending.size();
    prevOff_ = prevLen_ = lastOff_ = lastLen_ = 0;
    lineNo_ = LineNo;
    consumedBefore_ = Offset;
}

// ---- Numbers ----

namespace {

// A group code of any form; out of line, as the codes of three characters (nearly all) do not
// come here and the loop over a file's groups stays small without it.
[[gnu::noinline]] int32_t DxfGroupCode(std::string_view Text, int& ErrorPos) {
    size_t i = 0;
    while (i < Text.size() && IsBlank(Text[i])) ++i;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    if (i == Text.size()) {
        ErrorPos = static_cast<int>(i) + 1;
        return 0;
    }
    int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9' || v > (int64_t{1} << 31)) {
            ErrorPos = static_cast<int>(i) + 1;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) {
        ErrorPos = static_cast<int>(Text.size());
        return 0;
    }
    ErrorPos = 0;
    return static_cast<int32_t>(v);
}

// Plain decimals of up to 15 digits, as writers put coordinates: the digits as an integer divided
// by a power of ten. Both are exact doubles, so the one rounding of the division gives the same
// value as the general conversion.
inline bool PlainDecimal(std::string_view t, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = t.data();
    const char* const e = p + t.size();
    const bool negative = p < e && *p == '-';
    if (negative) ++p;
    // Integer digits, then optionally '.' and fraction digits, and nothing else.
    uint64_t m = 0;
    const char* const intStart = p;
    for (; p < e && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
    const int intDigits = static_cast<int>(p - intStart);
    int fraction = 0;
    if (p < e) {
        if (*p != '.') return false;
        const char* const fracStart = ++p;
        for (; p < e && static_cast<unsigned>(*p - '0') < 10; ++p) m = m * 10 + static_cast<uint64_t>(*p - '0');
        if (p != e) return false;
        fraction = static_cast<int>(p - fracStart);
    }
    const int digits = intDigits + fraction;
    if (digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(m) / kPow10[fraction];
    value = negative ? -v : v;
    return true;
}

bool GeneralReal(std::string_view Text, double& Value) {
    while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
    bool negative = false;
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    // Digits or a point must come first: no "inf", "nan", hexadecimal or a second sign.
    if (Text.empty() || !((Text.front() >= '0' && Text.front() <= '9') || Text.front() == '.')) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::general);
    if (ec != std::errc{} || end != Text.data() + Text.size()) return false;
    Value = negative ? -v : v;
    return true;
}

inline bool DxfReal(std::string_view Text, double& Value) { return PlainDecimal(Text, Value) || GeneralReal(Text, Value); }

// Eight decimal digits in a word, the first in its lowest byte (zero bytes count as '0'), as an
// integer: pairs, fours and eights of digits joined by three multiplications.
inline uint64_t JoinEightDigits(uint64_t w) {
    w = (w & 0x0F0F0F0F0F0F0F0FULL) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
    return (w & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32;
}
// The k (1..8) digits from p: the eight bytes from p must be readable; those after the digits
// fall out of the word and zeros come in as leading zeros.
inline uint64_t DigitsFrom(const char* p, int k) {
    uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return JoinEightDigits(w << (8 * (8 - k)));
}
// The k (1..8) digits that end at End: the eight bytes before End must be readable; those before
// the digits are cleared.
inline uint64_t DigitsBefore(const char* End, int k) {
    uint64_t w = 0;
    std::memcpy(&w, End - 8, 8);
    const int drop = 8 * (8 - k);
    return JoinEightDigits(k == 8 ? w : (w >> drop) << drop);
}

// The reader's numbers: PlainDecimal's common shapes (a sign, up to eight digits before a point
// and up to eight after, sixteen characters at most) taken in one look at sixteen bytes instead of
// character by character; ReadEnd - Text.data() >= 16 lets it look at bytes after the value. The
// digits make the same integer and the same power of ten as PlainDecimal's, so the value is the
// same to the bit; any other text goes the general way. DxfRealShort takes the sixteen bytes from
// the text's start already loaded (those after its N characters may be anything) and is false for
// any other text.
#if defined(__SSE2__)
[[gnu::always_inline]] inline bool DxfRealShort(__m128i Bytes, const char* P, size_t N, double& Value) {
    if constexpr (std::endian::native == std::endian::little) {
        static constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
        const char* const p = P;
        const size_t n = N;
        if (n - 1 < 16) {
            const __m128i v = Bytes;
            // Shifted so that '0'..'9' are the ten lowest signed bytes: one comparison finds them.
            const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
            const unsigned digitAt = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + 10)))));
            const unsigned pointAt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
            const unsigned negative = p[0] == '-';
            const unsigned all = ((1u << n) - 1) & ~negative;
            const unsigned digits = digitAt & all, point = pointAt & all;
            if ((digits | point) == all && (point & (point - 1)) == 0) {
                const int at = point ? std::countr_zero(point) : static_cast<int>(n);   // the point, or the end
                const int whole = at - static_cast<int>(negative);
                const int fraction = point ? static_cast<int>(n) - at - 1 : 0;
                if (whole <= 8 && fraction <= 8 && whole + fraction > 0 && whole + fraction <= 15) {
                    // The fraction is read up to the text's end where the text has eight bytes,
                    // so that no read passes the sixteen bytes.
                    const uint64_t w = whole > 0 ? DigitsFrom(p + negative, whole) : 0;
                    const uint64_t f = fraction == 0 ? 0
                                       : n >= 8  ? DigitsBefore(p + n, fraction)
                                                 : DigitsFrom(p + at + 1, fraction);
                    const double r = static_cast<double>(w * kPow10Int[fraction] + f) / kPow10[fraction];
                    Value = negative ? -r : r;
                    return true;
                }
            }
        }
    }
    return false;
}
// PlainDecimal's numbers of up to sixteen characters read from the sixteen bytes that end with
// the text (End - N .. End; those before it may be anything, and must be readable): the text's
// bytes are checked as digits, one point and a leading '-', the point is taken out by moving the
// digits before it one place on, and the digits are joined pairwise with multiply-adds, to the
// same integer and power of ten as PlainDecimal's, so the value is the same to the bit. False
// for any other text (it then goes another way).
[[gnu::always_inline]] inline bool DxfRealTail(const char* End, size_t N, double& Value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Sixteen clear bytes, then sixteen set: the sixteen bytes from kOnes + k have their last k
    // set, a mask in one load.
    alignas(64) static constexpr uint8_t kOnes[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (N - 1 >= 16) return false;
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(End - 16));
    const int from = 16 - static_cast<int>(N);   // the text's first byte
    const __m128i inText = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + N));
    // Shifted so that '0'..'9' are the ten lowest signed bytes: one comparison finds them.
    const __m128i digit = _mm_and_si128(
        _mm_cmplt_epi8(_mm_add_epi8(t, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), _mm_set1_epi8(static_cast<char>(0x80 + 10))),
        inText);
    const auto digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
    const auto point = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(t, _mm_set1_epi8('.')), inText)));
    const unsigned first = 1u << from;
    const unsigned negative = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(t, _mm_set1_epi8('-')))) & first;
    const unsigned all = 0xFFFFu & (0u - first);
    if ((digits | point | negative) != all || (point & (point - 1)) != 0) return false;
    const int count = static_cast<int>(N) - (point != 0) - (negative != 0);
    if (count < 1 || count > 15) return false;
    __m128i d = _mm_and_si128(_mm_sub_epi8(t, _mm_set1_epi8('0')), digit);
    int fraction = 0;
    if (point) {
        const int at = std::countr_zero(point);
        fraction = 15 - at;
        // The digits before the point one place on, over it; a zero comes in at the front.
        // `after`: the bytes after the point, the last 15 - at.
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOnes + 15 - at));
        d = _mm_or_si128(_mm_andnot_si128(after, _mm_slli_si128(d, 1)), _mm_and_si128(after, d));
    }
    // Sixteen digits (the first ones zeros), the last lowest: pairs (the first of each in the low
    // byte of a 16-bit word, taken ten times, and the second in its high byte), fours, eights.
    const __m128i pairs = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                                        _mm_srli_epi16(d, 8));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const auto high = static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(eights)));
    const auto low = static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4))));
    const double v = static_cast<double>(static_cast<int64_t>(high * 100000000u + low)) / kPow10[fraction];
    Value = negative ? -v : v;
    return true;
}

#endif

[[gnu::always_inline]] inline bool DxfRealIn(std::string_view Text, const char* ReadEnd, double& Value) {
#if defined(__SSE2__)
    if (ReadEnd - Text.data() >= 16 &&
        DxfRealShort(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data())), Text.data(), Text.size(), Value))
        return true;
#endif
    (void)ReadEnd;
    return DxfReal(Text, Value);
}

// The group codes as writers put them, three characters wide ("  0", " 10", "330"), from the three
// low bytes of V (the first lowest); false for any other three. Any other form is read by the
// general DxfGroupCode, which gives these the same value.
[[gnu::always_inline]] inline bool DxfCodeOfThree(uint32_t V, int32_t& Code) {
    // Most groups are a blank and two digits (" 10"): less each character of the three, none
    // borrows and the high halves of the bytes are clear only then, and adding six to a digit
    // sets the 16s bit only past 9.
    const uint32_t t = V - 0x303020u;
    if ((t & 0xF0F0FFu) == 0 && ((t + 0x060600u) & 0x101000u) == 0) {
        Code = static_cast<int32_t>((t >> 8 & 0xFu) * 10 + (t >> 16));
        return true;
    }
    // Without a branch on the number of blanks, which changes from group to group.
    const unsigned c0 = V & 0xFFu, c1 = V >> 8 & 0xFFu, c2 = V >> 16 & 0xFFu;
    const unsigned a = c0 - '0', b = c1 - '0', c = c2 - '0';
    const bool aBlank = c0 == ' ', bBlank = c1 == ' ';
    const bool valid = (c < 10) & ((b < 10) | (aBlank & bBlank)) & ((a < 10) | aBlank);
    Code = static_cast<int32_t>(a * !aBlank * 100 + b * !bBlank * 10 + c);
    return valid;
}

[[gnu::always_inline]] inline int32_t DxfCode(std::string_view Text, int& ErrorPos) {
    if (Text.size() == 3) {
        int32_t code = 0;
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(Text[0])) |
                           static_cast<uint32_t>(static_cast<unsigned char>(Text[1])) << 8 |
                           static_cast<uint32_t>(static_cast<unsigned char>(Text[2])) << 16;
        if (DxfCodeOfThree(v, code)) {
            ErrorPos = 0;
            return code;
        }
    }
    return DxfGroupCode(Text, ErrorPos);
}

}  // namespace

int32_t ParseGroupCode(std::string_view Text, int& ErrorPos) { return DxfCode(Text, ErrorPos); }

bool ParseDxfReal(std::string_view Text, double& Value) {
    // The reader looks at sixteen bytes from a value's start; here the bytes after the text are
    // digits, which must not be taken for part of it.
    char padded[32];
    if (Text.size() <= 16) {
        std::memset(padded, '7', sizeof padded);
        std::memcpy(padded, Text.data(), Text.size());
        return DxfRealIn({padded, Text.size()}, padded + sizeof padded, Value);
    }
    return DxfReal(Text, Value);
}

// ---- First pass: the first x and y of the entities ----

DxfFirstXY ProbeDxfFirstXY(DxfLines& Lines) {
    static constexpr std::string_view kProbeStarts[] = {"POINT", "3DFACE", "LINE", "VERTEX", "TEXT"};
    DxfFirstXY first;
    std::string_view line;
    bool inEntities = false, probing = false;
    while (Lines.Next(line)) {
        if (!inEntities) {
            inEntities = line == "ENTITIES";
            continue;
        }
        if (!probing) {
            probing = std::find(std::begin(kProbeStarts), std::end(kProbeStarts), line) != std::end(kProbeStarts);
            continue;
        }
        int err = 0;
        const int32_t code = DxfCode(line, err);
        if (err != 0 || (code != 10 && code != 20)) continue;
        if (!Lines.Next(line)) break;
        double v = 0;
        if (!DxfReal(line, v)) break;
        if (code == 10) first.X = v, first.HaveX = true;
        else first.Y = v, first.HaveY = true;
        if (first.HaveX && first.HaveY) break;
    }
    return first;
}

// ---- Second pass: the entities ----

namespace {

struct ConversionError {
    std::string Text;
};
// A reading on a helper thread met an entity that only the sink can decide on (a text).
struct NeedsSink {};

// Group-code slots of the fixed-count entities: three corners, then a radius.
enum Slot { kX1, kY1, kZ1, kX2, kY2, kZ2, kX3, kY3, kZ3, kRadius, kSlotCount };

int SlotOfCode(int code) {
    switch (code) {
    case 10: return kX1;
    case 20: return kY1;
    case 30: return kZ1;
    case 11: return kX2;
    case 21: return kY2;
    case 31: return kZ2;
    case 12: return kX3;
    case 22: return kY3;
    case 32: return kZ3;
    case 40: return kRadius;
    default: return -1;
    }
}

constexpr uint32_t Bit(int slot) { return 1u << slot; }

// The groups each fixed-count entity reads.
constexpr uint32_t kFaceGroups = Bit(kX1) | Bit(kY1) | Bit(kZ1) | Bit(kX2) | Bit(kY2) | Bit(kZ2) | Bit(kX3) |
                                 Bit(kY3) | Bit(kZ3);
constexpr uint32_t kPointGroups = Bit(kX1) | Bit(kY1) | Bit(kZ1);
constexpr uint32_t kLineGroups = kPointGroups | Bit(kX2) | Bit(kY2) | Bit(kZ2);
constexpr uint32_t kCircleGroups = kPointGroups | Bit(kRadius);
constexpr uint32_t kPlanGroups = Bit(kX1) | Bit(kY1) | Bit(kX2) | Bit(kY2) | Bit(kX3) | Bit(kY3);
constexpr uint32_t kHeightGroups = Bit(kZ1) | Bit(kZ2) | Bit(kZ3);

constexpr double kFar = std::numeric_limits<double>::max();

}  // namespace

// Surfaces are most of a design file, so the first face's size tells how many to expect; but
// never more than the rest of the file can hold, whatever else it holds.
int64_t DxfFacesToExpect(int64_t RestBytes, int64_t FirstFaceBytes) {
    RestBytes = std::max<int64_t>(RestBytes, 0);
    const int64_t byTheFirst = RestBytes / std::max(FirstFaceBytes, kDxfSmallestFaceBytes) + 16;
    // The first face, one whose group 0 its reading took already, and those the rest can hold.
    const int64_t mostThatFit = 2 + RestBytes / kDxfSmallestFaceBytes;
    return std::min(byTheFirst, mostThatFit);
}

namespace {

// What the reading carries from one entity to the next, in file order.
struct Carried {
    bool FirstOffered = false;
    bool Estimated = false;
    int LastPercent = 0;
    int64_t NextProgressCheck = 0;
    int64_t ProgressAt = 0;   // the source offset the progress was last set for
};

// The counts of a stretch of the file; lines as the stretch's reader counts them.
struct Tally {
    bool SectionEnded = false;
    int64_t MissingHeights = 0, SkippedIncomplete = 0, PolylinesWithoutEnd = 0;
    const char* FirstNoHeight = nullptr;
    const char* FirstIncomplete = nullptr;
    int64_t FirstNoHeightLine = 0, FirstIncompleteLine = 0, FirstPolylineWithoutEnd = 0;

    // Adds the tally of the stretch that follows, whose lines are Shift lines further on.
    void Add(const Tally& t, int64_t shift) {
        SectionEnded = SectionEnded || t.SectionEnded;
        if (!FirstNoHeight && t.FirstNoHeight) FirstNoHeight = t.FirstNoHeight, FirstNoHeightLine = t.FirstNoHeightLine + shift;
        if (!FirstIncomplete && t.FirstIncomplete)
            FirstIncomplete = t.FirstIncomplete, FirstIncompleteLine = t.FirstIncompleteLine + shift;
        if (PolylinesWithoutEnd == 0 && t.PolylinesWithoutEnd > 0)
            FirstPolylineWithoutEnd = t.FirstPolylineWithoutEnd + shift;
        MissingHeights += t.MissingHeights;
        SkippedIncomplete += t.SkippedIncomplete;
        PolylinesWithoutEnd += t.PolylinesWithoutEnd;
    }
};

// The entities of a stretch read on a helper thread, kept for the sink in file order.
enum class EventKind : uint8_t { First, Estimate, Face, Point, Circle, Line, PolylineBegin, Vertex, PolylineEnd };
struct Event {
    EventKind Kind;
    double V[9];
};

// Hands the entities straight to the sink.
struct ToSink {
    static constexpr bool kAsksSink = true;
    DxfSink& Sink;
    void First(const TWorldXYZ& p) { Sink.FirstCoordinate(p); }
    void Estimate(bool send, int64_t faces) {
        if (send) Sink.ExpectFaces(faces);
    }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) { Sink.Face(a, b, c); }
    void Point(const TWorldXYZ& p) { Sink.Point(p); }
    void Circle(const TWorldXYZ& c, double r) { Sink.Circle(c, r); }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) { Sink.Line(a, b); }
    void PolylineBegin() { Sink.PolylineBegin(); }
    void Vertex(const TWorldXYZ& p, double bulge) { Sink.Vertex(p, bulge); }
    void PolylineEnd() { Sink.PolylineEnd(); }
    bool WantsTexts() { return Sink.WantsTexts(); }
    void Text(const DxfText& t) { Sink.Text(t); }
    void Progress(int percent) { Sink.Progress(percent); }
};

// Keeps them as events, for a reading on a helper thread.
struct ToEvents {
    static constexpr bool kAsksSink = false;
    std::vector<Event>& Events;
    Event& Add(EventKind kind) {
        Event& e = Events.emplace_back();
        e.Kind = kind;
        return e;
    }
    static void Put(double* v, const TWorldXYZ& p) { v[0] = p.X, v[1] = p.Y, v[2] = p.Z; }
    void First(const TWorldXYZ& p) { Put(Add(EventKind::First).V, p); }
    void Estimate(bool send, int64_t faces) {
        Event& e = Add(EventKind::Estimate);
        e.V[0] = send ? 1 : 0;
        e.V[1] = static_cast<double>(faces);
    }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) {
        double* v = Add(EventKind::Face).V;
        Put(v, a), Put(v + 3, b), Put(v + 6, c);
    }
    void Point(const TWorldXYZ& p) { Put(Add(EventKind::Point).V, p); }
    void Circle(const TWorldXYZ& c, double r) {
        double* v = Add(EventKind::Circle).V;
        Put(v, c), v[3] = r;
    }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) {
        double* v = Add(EventKind::Line).V;
        Put(v, a), Put(v + 3, b);
    }
    void PolylineBegin() { Add(EventKind::PolylineBegin); }
    void Vertex(const TWorldXYZ& p, double bulge) {
        double* v = Add(EventKind::Vertex).V;
        Put(v, p), v[3] = bulge;
    }
    void PolylineEnd() { Add(EventKind::PolylineEnd); }
    bool WantsTexts() { throw NeedsSink{}; }
    void Text(const DxfText&) {}
    void Progress(int) {}
};

// How the reading of a stretch ended.
enum class StretchEnd {
    Source,      // the source (or the memory given) ended
    Arrived,     // at a group 0 where another stretch begins
    NeedsSink,   // at a text: the sink must be asked
    Error,       // a value that is not a number
    Failed       // anything else (memory): read it again on the calling thread
};

struct Stretch {
    StretchEnd End = StretchEnd::Source;
    size_t Arrival = 0;        // Arrived: which of the stops
    int64_t StopAt = 0;        // Arrived, NeedsSink: the source offset of the group 0's code line
    int64_t LinesBefore = 0;   // ... and the lines before it, as the reader counts them
    int64_t Lines = 0;         // lines read, as the reader counts them
    int64_t Consumed = 0;      // source offset reached
    std::string Error;         // Error: what, and on which line (as the reader counts)
    int64_t ErrorLine = 0;
    Tally Counts;
    TWorldXYZ Lo{kFar, kFar, kFar}, Hi{-kFar, -kFar, -kFar};
    std::vector<Event> Events;
};

template <class Out>
class EntityReader {
public:
    EntityReader(DxfLines& lines, bool swapXY, int64_t fileSize, Out out, Carried& carried, Tally& tally,
                 TWorldXYZ* lo, TWorldXYZ* hi)
        : Src(lines), Sink(out), SwapXY(swapXY), FileSize(fileSize), C(carried), T(tally), Lo(lo), Hi(hi) {}

    // Skips to the line after "ENTITIES"; false when there is none.
    bool FindEntities() {
        std::string_view line;
        for (;;) {
            if (!Src.Next(line)) return false;
            if (line == "ENTITIES") return true;
        }
    }

    // Reads the pairs from the current position; a group 0 whose code line begins at one of the
    // (ascending) Stops ends the reading before it is looked at.
    StretchEnd Read(std::span<const int64_t> stops, Stretch& s) {
        Stops = stops;
        NextStop = 0;
        try {
            return Pairs(s);
        } catch (const ConversionError& e) {
            s.Error = e.Text;
            s.ErrorLine = Src.LineNo();
            return StretchEnd::Error;
        } catch (const NeedsSink&) {
            s.StopAt = Src.PreviousAt();
            s.LinesBefore = Src.LineNo() - 2;
            return StretchEnd::NeedsSink;
        }
    }

    // Sets the progress for the reading having come to Consumed.
    void ShowProgress(int64_t consumed) {
        C.ProgressAt = consumed;
        C.NextProgressCheck = consumed + FileSize / 1000 + 1;
        const int percent = static_cast<int>(static_cast<double>(consumed) / static_cast<double>(FileSize) * 100 + 0.5);
        if (percent != C.LastPercent) {
            C.LastPercent = percent;
            Sink.Progress(percent);
        }
    }

private:
    StretchEnd Pairs(Stretch& s) {
        bool again = false;
        while (again || !Src.AtEnd()) {
            if (!again && !ReadPair()) break;
            again = false;
            if (NextStop < Stops.size()) {
                const int64_t at = Src.PreviousAt();
                while (NextStop < Stops.size() && Stops[NextStop] < at) ++NextStop;
                if (NextStop < Stops.size() && Stops[NextStop] == at) {
                    s.Arrival = NextStop;
                    s.StopAt = at;
                    s.LinesBefore = Src.LineNo() - 2;
                    return StretchEnd::Arrived;
                }
            }
            int err = 0;
            if (DxfCode(Code(), err) != 0 || err != 0) continue;
            if (Value() == "ENDSEC") T.SectionEnded = true;
            if (Src.AtEnd()) continue;
            again = Dispatch();
        }
        return StretchEnd::Source;
    }

    // One entity named by the current value. True when the handler stopped on the next entity's
    // group 0, which is then the current pair.
    bool Dispatch() {
        if (Value() == "3DFACE") return Face();
        if (Value() == "POINT") return Point();
        if (Value() == "POLYLINE") return Polyline();
        if (Value() == "CIRCLE") return Circle();
        if (Value() == "LINE") return Line();
        if ((Value() == "TEXT" || Value() == "ATTRIB") && Sink.WantsTexts()) return Text();
        return false;
    }

    // Reads a code line and a value line; false at the end of the file (a code without its value
    // counts as the end).
    [[gnu::always_inline]] bool ReadPair() {
        if (!Src.NextTwo()) return false;
        if (Out::kAsksSink && Src.Consumed() >= C.NextProgressCheck) ShowProgress(Src.Consumed());
        return true;
    }
    std::string_view Code() const { return Src.Previous(); }
    std::string_view Value() const { return Src.Last(); }

    // Group code of the current pair with x and y exchanged as the axis order says; -1 when the
    // code line is not a number.
    int CurrentCode() const {
        int err = 0;
        int code = DxfCode(Code(), err);
        if (err != 0) return -1;
        if (SwapXY) {
            if (code >= 10 && code <= 12) code += 10;
            else if (code >= 20 && code <= 22) code -= 10;
        }
        return code;
    }

    // Inline, as every coordinate of a surface is one; the error is built apart.
    [[gnu::always_inline]] double Real() const {
        double v = 0;
        if (!DxfRealIn(Value(), Src.ReadEnd(), v)) [[unlikely]]
            NotANumber();
        return v;
    }
    [[noreturn, gnu::noinline, gnu::cold]] void NotANumber() const {
        throw ConversionError{"'" + std::string(Value()) + "' is not a valid number"};
    }

    // The extents grow with every coordinate read (also of entities then skipped), but not with
    // one that no design can hold: -1e308 would take the map view's lowest surface with it.
    [[gnu::always_inline]] void Widen(int axis, double v) {
        if (!(std::abs(v) <= kDxfFarthestExtentM)) return;
        double* lo = axis == 0 ? &Lo->X : axis == 1 ? &Lo->Y : &Lo->Z;
        double* hi = axis == 0 ? &Hi->X : axis == 1 ? &Hi->Y : &Hi->Z;
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }

    // Reads the groups of a fixed-count entity until as many as it has were seen (a repeated group
    // counts again), the next entity's group 0 arrives, or the file ends. True when it stopped on a
    // group 0.
    template <uint32_t groups>
    bool ReadGroups() {
        std::fill(std::begin(V), std::end(V), 0.0);
        Seen = 0;
        constexpr int need = std::popcount(groups);
        int first = 0;
        if constexpr (groups == kFaceGroups) first = SwapXY ? FaceInOrder<true>() : FaceInOrder<false>();
        for (int count = first;;) {
            if (count < need) ShortGroups<groups>(count, need);
            if (count >= need) return false;
            // A pair the short road does not take.
            if (!ReadPair()) return false;
            const int code = CurrentCode();
            if (code == 0) return true;
            const int slot = code < 0 ? -1 : SlotOfCode(code);
            if (slot < 0 || !(groups & Bit(slot))) continue;
            V[slot] = Real();
            if (slot < kRadius) Widen(kAxisOfSlot[slot], V[slot]);
            Seen |= Bit(slot);
            ++count;
        }
    }

    static constexpr int kAxisOfSlot[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};

    // ReadGroups' loop over the pairs as writers put them: a code of three characters and an LF,
    // then a value whose LF is within its first sixteen bytes, read from the one look at those
    // bytes that also finds the number in them; the place, the count and the groups seen stay in
    // registers. It stops before the first pair of any other form, a group 0, a value that is no
    // number of the common shapes, or the pair that brings the progress up to date, with the lines
    // moved on past the pairs it took as ReadGroups' loop would leave them; that loop then reads
    // the pair it stopped before. With no groups it passes over the pairs before the next group 0.
    template <uint32_t groups>
    [[gnu::always_inline]] void ShortGroups(int& count, int need) {
#if defined(__SSE2__)
        const char* const from = Src.Place();
        const char* const limit = Src.Limit();
        // ReadPair shows the progress after a pair that takes the source to NextProgressCheck: a
        // pair ending at or after `stop` is left to it.
        const int64_t room =
            Out::kAsksSink ? C.NextProgressCheck - Src.Consumed() : std::numeric_limits<int64_t>::max();
        const uintptr_t stop = reinterpret_cast<uintptr_t>(from) +
                               static_cast<uintptr_t>(std::clamp<int64_t>(room, 0, limit - from + 1));
        const char* p = from;
        const char* last = nullptr;
        int64_t pairs = 0;
        uint32_t seen = 0;
        while (count < need && limit - p >= 20) {
            uint32_t word = 0;
            std::memcpy(&word, p, 4);
            int32_t code = 0;
            if (std::endian::native != std::endian::little || (word >> 24) != '\n' ||
                !DxfCodeOfThree(word & 0xFFFFFFu, code) || code == 0)
                break;
            const char* const v = p + 4;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
            const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
            const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
            const unsigned ends = lf | cr;
            if (ends == 0 || (cr & ends & (0u - ends)) != 0) break;   // no end, or a CR first
            const int n = std::countr_zero(ends);
            const char* const e = v + n;
            if (reinterpret_cast<uintptr_t>(e + 1) >= stop) break;
            if (SwapXY) {
                if (code >= 10 && code <= 12) code += 10;
                else if (code >= 20 && code <= 22) code -= 10;
            }
            const int slot = SlotOfCode(code);
            if (slot >= 0 && (groups & Bit(slot))) {
                double x = 0;
                if (!DxfRealShort(bytes, v, static_cast<size_t>(n), x)) break;
                V[slot] = x;
                if (slot < kRadius) Widen(kAxisOfSlot[slot], x);
                seen |= Bit(slot);
                ++count;
            }
            last = p;
            ++pairs;
            p = e + 1;
        }
        Seen |= seen;
        if (pairs > 0) Src.Advance(last, last + 3, p - 1, pairs);
#else
        (void)count, (void)need;
#endif
    }

    // A face's nine coordinate groups in the order writers put them (10, 20, 30, 11, 21, 31, 12,
    // 22, 32), each of ShortGroups' form: a code is then known from its four bytes, and the slot
    // and axis of each value from its place in the order, with the extents kept in registers. Other
    // groups of that form before them (the layer) are passed over as ShortGroups passes them. It
    // stops, with the lines moved on and the values, groups seen and extents as ShortGroups would
    // leave them after the same pairs, before the first pair it does not take so; that loop then
    // goes on from there. The number of coordinates taken.
    template <bool swap>
    [[gnu::always_inline]] int FaceInOrder() {
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            // Each value is read from the sixteen bytes that end with it, which reach back before
            // its pair: not at the very start of what the lines hold.
            if (Src.Place() - Src.Start() < 12) return 0;
            InOrder s = StartInOrder();
            s.Lo[0] = Lo->X, s.Lo[1] = Lo->Y, s.Lo[2] = Lo->Z;
            s.Hi[0] = Hi->X, s.Hi[1] = Hi->Y, s.Hi[2] = Hi->Z;
            const int taken = [&]<int... K>(std::integer_sequence<int, K...>) {
                int n = 0;
                ((InOrderStep<swap, K>(s) && (n = K + 1)) && ...);
                return n;
            }(std::make_integer_sequence<int, 9>{});
            Lo->X = s.Lo[0], Lo->Y = s.Lo[1], Lo->Z = s.Lo[2];
            Hi->X = s.Hi[0], Hi->Y = s.Hi[1], Hi->Z = s.Hi[2];
            // The slots of the first `taken` coordinates of the order.
            static constexpr auto kSeen = [] {
                std::array<uint32_t, 10> seen{};
                for (int k = 0; k < 9; ++k) seen[k + 1] = seen[k] | Bit(OrderSlot(swap, k));
                return seen;
            }();
            Seen |= kSeen[static_cast<size_t>(taken)];
            EndInOrder(s, taken);
            return taken;
        }
#endif
        return 0;
    }

    // The groups of a face's fourth corner (13, 23, 33) as writers put them after the other nine,
    // each of ShortGroups' form, passed over as PassGroups passes them. True when that leaves the
    // lines before a group 0 of ShortGroups' form, where PassGroups would stop at once; otherwise
    // PassGroups is to go on from the first pair not taken.
    [[gnu::always_inline]] bool PassFourthCorner() {
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            InOrder s = StartInOrder();
            int passed = 0;
            for (int k = 0; k < 3; ++k) {
                if (s.Limit - s.P < 20 || Load4(s.P) != CodeWord(13 + 10 * k)) break;
                __m128i bytes;
                const char* const e = ValueEndAsBefore(s.P, s.Stop, bytes, Widths[kFourthWidths + k]);
                if (!e) break;
                s.Last = s.P;
                s.P = e + 1;
                ++passed;
            }
            EndInOrder(s, passed);
            constexpr uint32_t kGroupZero = uint32_t{' '} | uint32_t{' '} << 8 | uint32_t{'0'} << 16 | uint32_t{'\n'} << 24;
            return s.Limit - s.P >= 20 && Load4(s.P) == kGroupZero;
        }
#endif
        return false;
    }

#if defined(__SSE2__)
    struct InOrder {
        const char* P;            // the next pair
        const char* Last;         // the last pair taken
        const char* Limit;
        uintptr_t Stop;           // a pair ending here or later is left to ReadPair (the progress)
        int64_t Others = 0;       // pairs passed over besides those counted by the caller
        double Lo[3], Hi[3];
    };

    InOrder StartInOrder() const {
        const char* const from = Src.Place();
        const char* const limit = Src.Limit();
        const int64_t room = Out::kAsksSink ? C.NextProgressCheck - Src.Consumed() : std::numeric_limits<int64_t>::max();
        return {from, nullptr, limit,
                reinterpret_cast<uintptr_t>(from) + static_cast<uintptr_t>(std::clamp<int64_t>(room, 0, limit - from + 1)),
                0, {}, {}};
    }
    void EndInOrder(const InOrder& s, int counted) {
        if (const int64_t pairs = counted + s.Others; pairs > 0) Src.Advance(s.Last, s.Last + 3, s.P - 1, pairs);
    }

    // The slot of the K-th coordinate of a face's order: 10 and 20 give y and x when they are
    // exchanged.
    static constexpr int OrderSlot(bool swap, int k) { return swap && k % 3 < 2 ? 3 * (k / 3) + 1 - k % 3 : k; }
    static constexpr uint32_t CodeWord(int code) {
        return uint32_t{' '} | uint32_t('0' + code / 10) << 8 | uint32_t('0' + code % 10) << 16 | uint32_t{'\n'} << 24;
    }
    static uint32_t Load4(const char* p) {
        uint32_t w = 0;
        std::memcpy(&w, p, 4);
        return w;
    }

    // The end (the LF) of the value of the pair at P when it is of ShortGroups' form and ends
    // before Stop, else null; the value's sixteen bytes go to Bytes.
    [[gnu::always_inline]] static const char* ValueEnd(const char* p, uintptr_t stop, __m128i& bytes) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
        // The LF alone places the end; a CR before it (or none at all) is another form.
        if (lf == 0 || (cr & ((lf & (0u - lf)) - 1)) != 0) return nullptr;
        const char* const e = p + 4 + std::countr_zero(lf);
        return reinterpret_cast<uintptr_t>(e + 1) >= stop ? nullptr : e;
    }

    // ValueEnd for a value of the face's order that is most likely as wide as the one at its
    // place in the face before (writers keep a column's width): taken from Width, it places the
    // end without waiting for the search, so that the next pair's place does not wait for it
    // either; the search only confirms it (and sets Width where the value is another width).
    [[gnu::always_inline]] static const char* ValueEndAsBefore(const char* p, uintptr_t stop, __m128i& bytes,
                                                               uint8_t& Width) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
        const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
        const unsigned at = 1u << Width;
        // An LF at Width and no line end before it: ValueEnd's end; else ValueEnd finds it.
        if (((lf & at) | ((lf | cr) & (at - 1))) != at) [[unlikely]] {
            const char* const e = ValueEnd(p, stop, bytes);
            if (e) Width = static_cast<uint8_t>(e - (p + 4));
            return e;
        }
        const char* const e = p + 4 + Width;
        return reinterpret_cast<uintptr_t>(e + 1) >= stop ? nullptr : e;
    }

    // Past a pair at P of ShortGroups' form that is no group 0 and none of a face's groups, as
    // ShortGroups passes it: the next pair; null for any other pair. Out of line, with the place
    // alone, so that the reading's own place and extents can stay in registers.
    [[gnu::noinline]] const char* PassOther(const char* p, uint32_t word, uintptr_t stop) const {
        int32_t code = 0;
        if ((word >> 24) != '\n' || !DxfCodeOfThree(word & 0xFFFFFFu, code) || code == 0) return nullptr;
        if (SwapXY) {
            if (code >= 10 && code <= 12) code += 10;
            else if (code >= 20 && code <= 22) code -= 10;
        }
        const int slot = SlotOfCode(code);
        if (slot >= 0 && (kFaceGroups & Bit(slot))) return nullptr;
        __m128i bytes;
        const char* const e = ValueEnd(p, stop, bytes);
        return e ? e + 1 : nullptr;
    }

    // The K-th coordinate of the order; false where FaceInOrder stops.
    template <bool swap, int K>
    [[gnu::always_inline]] bool InOrderStep(InOrder& s) {
        constexpr uint32_t word = CodeWord(10 * (K % 3 + 1) + K / 3);
        constexpr int slot = OrderSlot(swap, K);
        constexpr int axis = kAxisOfSlot[slot];
        if (s.Limit - s.P < 20) return false;
        if (Load4(s.P) != word) [[unlikely]] {
            // Other groups before the first coordinate (the layer, a colour); anything else out
            // of the order is left to ShortGroups.
            if constexpr (K != 0) return false;
            // The layer ("  8"), which nearly every face has, without the general look at its code.
            constexpr uint32_t kLayer = uint32_t{' '} | uint32_t{' '} << 8 | uint32_t{'8'} << 16 | uint32_t{'\n'} << 24;
            if (Load4(s.P) == kLayer) {
                __m128i bytes;
                const char* const e = ValueEndAsBefore(s.P, s.Stop, bytes, Widths[kLayerWidth]);
                if (!e) return false;
                s.Last = s.P;
                ++s.Others;
                s.P = e + 1;
                if (s.Limit - s.P < 20) return false;
            }
            while (Load4(s.P) != word) {
                const char* const next = PassOther(s.P, Load4(s.P), s.Stop);
                if (!next) return false;
                s.Last = s.P;
                ++s.Others;
                s.P = next;
                if (s.Limit - s.P < 20) return false;
            }
        }
        __m128i bytes;
        const char* const e = ValueEndAsBefore(s.P, s.Stop, bytes, Widths[K]);
        if (!e) return false;
        double x = 0;
        if (!DxfRealTail(e, static_cast<size_t>(e - (s.P + 4)), x)) return false;
        V[slot] = x;
        // As Widen: a value farther out widens nothing.
        if (std::abs(x) <= kDxfFarthestExtentM) {
            s.Lo[axis] = std::min(s.Lo[axis], x);
            s.Hi[axis] = std::max(s.Hi[axis], x);
        }
        s.Last = s.P;
        s.P = e + 1;
        return true;
    }
#endif

    // The groups after an entity's own up to the next group 0, where ShortGroups takes them.
    void PassGroups() {
        int none = 0;
        ShortGroups<0>(none, std::numeric_limits<int>::max());
    }

    // False (and counted) when a plan coordinate is missing; a missing height stays 0, counted.
    bool Complete(uint32_t groups, const char* entity) {
        const uint32_t missing = groups & ~Seen;
        if (missing & kPlanGroups) {
            if (T.SkippedIncomplete++ == 0) T.FirstIncomplete = entity, T.FirstIncompleteLine = Src.LineNo();
            return false;
        }
        if (missing & kHeightGroups) {
            if (T.MissingHeights++ == 0) T.FirstNoHeight = entity, T.FirstNoHeightLine = Src.LineNo();
        }
        return true;
    }

    void OfferFirst(const TWorldXYZ& p) {
        if (C.FirstOffered) return;
        C.FirstOffered = true;
        Sink.First(p);
    }

    TWorldXYZ Corner(int first) const { return {V[first], V[first + 1], V[first + 2]}; }

    // A face, and the faces straight after it whose group 0 NextFace takes.
    bool Face() {
        for (;;) {
            const int64_t start = Src.Consumed();
            const bool next = ReadGroups<kFaceGroups>();
            if (!C.Estimated) {
                C.Estimated = true;
                Sink.Estimate(FileSize > 1, DxfFacesToExpect(FileSize - Src.Consumed(), Src.Consumed() - start));
            }
            if (Complete(kFaceGroups, "3DFACE")) {
                OfferFirst(Corner(kX1));
                Sink.Face(Corner(kX1), Corner(kX2), Corner(kX3));
            }
            if (next) return true;
            if (!PassFourthCorner()) PassGroups();   // the fourth corner, or what is left of it
            if (!NextFace()) return false;
        }
    }

    // Takes the next pair when it is a face's group 0 as writers put it ("  0" and "3DFACE", LFs)
    // and Pairs would hand it to Face just so: no stops to look for, the progress not due after it,
    // and bytes after it (the source does not end there). False otherwise, with nothing taken.
    bool NextFace() {
        static constexpr char kPair[] = "  0\n3DFACE\n";
        constexpr ptrdiff_t kBytes = sizeof kPair - 1;
        const char* const p = Src.Place();
        if (!Stops.empty() || Src.Limit() - p <= kBytes || std::memcmp(p, kPair, kBytes) != 0) return false;
        if (Out::kAsksSink && Src.Consumed() + kBytes >= C.NextProgressCheck) return false;
        Src.Advance(p, p + 3, p + kBytes - 1, 1);
        return true;
    }

    bool Point() {
        const bool next = ReadGroups<kPointGroups>();
        if (!Complete(kPointGroups, "POINT")) return next;
        OfferFirst(Corner(kX1));
        Sink.Point(Corner(kX1));
        return next;
    }

    bool Circle() {
        const bool next = ReadGroups<kCircleGroups>();
        if (!Complete(kCircleGroups, "CIRCLE")) return next;
        OfferFirst(Corner(kX1));
        Sink.Circle(Corner(kX1), V[kRadius]);
        return next;
    }

    bool Line() {
        const bool next = ReadGroups<kLineGroups>();
        if (!Complete(kLineGroups, "LINE")) return next;
        OfferFirst(Corner(kX1));
        Sink.Line(Corner(kX1), Corner(kX2));
        return next;
    }

    // POLYLINE with its VERTEX entities up to SEQEND. A polyline that runs into another entity
    // without SEQEND ends there, and that entity is read as usual.
    bool Polyline() {
        Sink.PolylineBegin();
        bool next = false;
        bool atVertex = SkipToGroupZero(next);
        while (atVertex && Value() == "VERTEX") {
            TWorldXYZ p;
            double bulge = 0;
            bool hasZ = false;
            next = false;
            while (ReadPair()) {
                const int code = CurrentCode();
                if (code == 0) {
                    next = true;
                    break;
                }
                if (code == 10) p.X = Real(), Widen(0, p.X);
                else if (code == 20) p.Y = Real(), Widen(1, p.Y);
                else if (code == 30) {
                    p.Z = Real(), Widen(2, p.Z), hasZ = true;
                    OfferFirst(p);
                } else if (code == 42) bulge = Real();
            }
            if (hasZ) Sink.Vertex(p, bulge);
            if (!next) break;   // end of file
        }
        const bool sequenceEnd = next && Value() == "SEQEND";
        Sink.PolylineEnd();
        if (next && !sequenceEnd) {
            if (++T.PolylinesWithoutEnd == 1) T.FirstPolylineWithoutEnd = Src.LineNo();
            return true;
        }
        return false;
    }

    // Skips the polyline's own groups up to the first group 0; false at the end of the file.
    bool SkipToGroupZero(bool& next) {
        while (ReadPair()) {
            if (CurrentCode() == 0) return next = true;
        }
        return next = false;
    }

    // TEXT and ATTRIB: groups up to the next entity.
    bool Text() {
        TWorldXYZ p;
        double height = kDefaultTextHeightM, rotationDeg = 0;
        uint32_t seen = 0;
        std::string text;
        bool next = false;
        while (ReadPair()) {
            const int code = CurrentCode();
            if (code == 0) {
                next = true;
                break;
            }
            switch (code) {
            case 10: p.X = Real(), Widen(0, p.X), seen |= Bit(kX1); break;
            case 20: p.Y = Real(), Widen(1, p.Y), seen |= Bit(kY1); break;
            case 30: p.Z = Real(), Widen(2, p.Z), seen |= Bit(kZ1); break;
            case 1: text = Value(); break;
            case 40: height = Real(); break;
            case 50: rotationDeg = Real(); break;
            default: break;
            }
        }
        Seen = seen;
        if (!Complete(kPointGroups, "TEXT")) return next;
        OfferFirst(p);
        Sink.Text({p, text, height, rotationDeg});
        return next;
    }

    DxfLines& Src;
    Out Sink;
    const bool SwapXY;
    const int64_t FileSize;
    Carried& C;
    Tally& T;
    TWorldXYZ* const Lo;
    TWorldXYZ* const Hi;
    std::span<const int64_t> Stops;
    size_t NextStop = 0;

    double V[kSlotCount] = {};
    uint32_t Seen = 0;
    // The widths of the last face's values (ValueEndAsBefore): the nine of the order, the fourth
    // corner's three, the layer.
    static constexpr int kFourthWidths = 9, kLayerWidth = 12;
    uint8_t Widths[13] = {};
};

using DirectReader = EntityReader<ToSink>;

// ---- Reading on several threads ----
//
// The rest of the source is taken a window at a time. Each window is cut into stretches at
// group 0 lines (a code line reading 0 and an entity name after it), and each stretch is read on
// a thread of its own into events, as if the reading stood before that group 0 with nothing
// carried over. Whether it does is only known when the stretch before has been read: that one
// reads on until it comes to the pair at the next cut as the reading on one thread would, ready
// to look at it (and so not in the middle of a polyline or at a value line). The events are
// handed to the sink in file order along that chain, with the counts, lines and extents as the
// reading on one thread would have them. A stretch that is not reached so is dropped, and where
// no stretch is ready (a text the sink must decide on, a window that ends before the chain reaches
// its last cut) the calling thread reads on as on one thread.

// The first place at or after From (a source offset within the window) where a line holding
// group code 0 begins, followed by an entity name that is no polyline's part, both lines ending
// inside the window (with a byte to spare for a CRLF): -1 when there is none before Limit.
int64_t FindCut(std::string_view w, int64_t wOffset, int64_t from, int64_t limit) {
    const char* const end = w.data() + w.size();
    auto lineEnd = [end](const char* p) { return DxfLines::LineEnd(p, end); };
    auto after = [&](const char* e) { return e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1); };
    const char* p = w.data() + (from - wOffset);
    const char* const stop = w.data() + (limit - wOffset);
    // The next line start: after the first line end at or after p.
    const char* e = lineEnd(p);
    if (e + 1 >= end) return -1;
    p = after(e);
    while (p < stop) {
        const char* e1 = lineEnd(p);
        if (e1 + 1 >= end) return -1;
        int err = 0;
        if (DxfCode(std::string_view(p, static_cast<size_t>(e1 - p)), err) == 0 && err == 0) {
            const char* v = after(e1);
            const char* e2 = lineEnd(v);
            if (e2 + 2 >= end) return -1;
            const std::string_view name(v, static_cast<size_t>(e2 - v));
            // A value line reading 0 is followed by a code line, a number; an entity name is none.
            int nameErr = 0;
            DxfGroupCode(name, nameErr);
            if (nameErr != 0 && name != "VERTEX" && name != "SEQEND") return wOffset + (p - w.data());
        }
        p = after(e1);
    }
    return -1;
}

class ParallelReading {
public:
    ParallelReading(DxfLines& lines, const DxfReadOptions& options, DxfSink& sink, DirectReader& direct,
                    Carried& carried, Tally& total, TWorldXYZ* lo, TWorldXYZ* hi, int64_t fileSize)
        : Lines(lines), Options(options), Sink(sink), Direct(direct), C(carried), Total(total), Lo(lo), Hi(hi),
          FileSize(fileSize), Threads(static_cast<size_t>(std::max(1, options.Threads))),
          WindowBytes(std::max<int64_t>(options.WindowBytes, 64)) {}

    ~ParallelReading() {
        for (Window& w : Slots) Join(w);
        {
            const std::lock_guard<std::mutex> lock(CrewMutex);
            CrewStop = true;
        }
        WorkCame.notify_all();
        for (std::thread& t : Crew) t.join();
    }

    // Reads to the end of the source (or to a value that is not a number: then Error and ErrorLine
    // of `result` say what and where). While the calling thread hands one window's events to the
    // sink, the next window is read on the other threads.
    StretchEnd Run(Stretch& result) {
        for (Window& w : Slots) {
            w.Work.resize(Threads);
            // Room for a stretch's events, judged by the smallest entities a large file is made
            // of; room never filled is address space only.
            constexpr int64_t kEventBytes = 48;
            for (Stretch& s : w.Work) {
                s.Events.reserve(static_cast<size_t>(WindowBytes / static_cast<int64_t>(Threads) / kEventBytes + 64));
                platform::PreferLargePages(s.Events.data(), s.Events.capacity() * sizeof(Event));
            }
        }
        int64_t at = Lines.Consumed();   // where the chain stands: before a pair not read yet
        int64_t lineNo = Lines.LineNo();
        if (!Lines.FromFile()) {
            Memory = Lines.Unread();
            MemoryOffset = at;
        }
        std::string_view carry;   // file: bytes from `at` on taken already
        for (;;) {
            Window* cur = &Slots[0];
            Window* next = &Slots[1];
            Fill(*cur, at, carry);
            if (cur->Cuts.empty()) {
                if (Grow(*cur, at, carry)) continue;
                return OnOneThread(*cur, nullptr, at, lineNo, {}, result);
            }
            Launch(*cur);
            bool haveNext = false;
            if (cur->EndCut) Fill(*next, cur->Cuts.back(), cur->Tail(cur->Cuts.back())), haveNext = true;
            for (;;) {
                Join(*cur);
                if (haveNext && !next->Cuts.empty()) Launch(*next);
                int64_t restart = -1;
                const StretchEnd e = Chain(*cur, haveNext ? next : nullptr, lineNo, restart, result);
                if (e == StretchEnd::Arrived && !next->Cuts.empty()) {
                    // At the end cut, where the next window begins: the one after it is taken
                    // while the next is read.
                    const bool haveAfter = next->EndCut;
                    if (haveAfter) Fill(*cur, next->Cuts.back(), next->Tail(next->Cuts.back()));
                    std::swap(cur, next);
                    haveNext = haveAfter;
                    continue;
                }
                if (haveNext) Join(*next);
                if (e == StretchEnd::Arrived) {   // the next window has no cut
                    if (Grow(*next, next->Offset, carry)) {
                        at = next->Offset;
                        break;
                    }
                    return OnOneThread(*next, nullptr, next->Offset, lineNo, {}, result);
                }
                if (e != StretchEnd::Failed) return e;
                // A new window from where the chain stands.
                carry = Gather(*cur, haveNext ? next : nullptr, restart);
                at = restart;
                break;
            }
        }
    }

private:
    // A window of the source and what was read of it.
    struct Window {
        std::unique_ptr<char[]> Buffer;   // file: the window's bytes
        size_t Capacity = 0;
        int64_t Offset = 0;               // the source offset of its first byte
        std::string_view View;
        bool Last = false;                // the source ends in it
        std::vector<int64_t> Cuts;
        bool EndCut = false;              // the last cut is where the next window begins
        size_t Count = 0;                 // stretches read
        std::vector<Stretch> Work;
        size_t Pending = 0;               // stretches handed to the crew and not read yet (CrewMutex)

        int64_t End() const { return Offset + static_cast<int64_t>(View.size()); }
        std::string_view Tail(int64_t from) const { return View.substr(static_cast<size_t>(from - Offset)); }
        int64_t Begin(size_t k) const { return k == 0 ? Offset : Cuts[k - 1]; }
    };

    // The window from `at` on: a view of memory, or Carry (the bytes from `at` on already taken
    // from the file) and the file's next bytes; then its cuts: stretches of about equal size over
    // most of it and, unless the source ends in it, one cut near its end where the next window
    // begins (what follows that cut is taken again for the next window).
    void Fill(Window& w, int64_t at, std::string_view carry) {
        w.Offset = at;
        if (!Lines.FromFile()) {
            const size_t from = static_cast<size_t>(at - MemoryOffset);
            const size_t n = std::min(Memory.size() - from, static_cast<size_t>(Span));
            w.Last = from + n == Memory.size();
            w.View = Memory.substr(from, n);
        } else {
            // The lines' own buffer is emptied at the first window: every later Resume overwrites it.
            const size_t size = std::max(static_cast<size_t>(Span), carry.size() + Lines.Unread().size());
            if (w.Capacity < size) {
                // Not cleared: every byte of it that is read was filled from the file first.
                w.Buffer.reset(new char[size]);
                w.Capacity = size;
                platform::PreferLargePages(w.Buffer.get(), size);
            }
            if (!carry.empty()) std::memcpy(w.Buffer.get(), carry.data(), carry.size());
            size_t n = carry.size();
            if (!FileEnded) {
                const size_t want = w.Capacity - n;
                const size_t got = Lines.TakeRaw(w.Buffer.get() + n, want, static_cast<int>(Threads));
                n += got;
                FileEnded = got < want;
            }
            w.Last = FileEnded;
            w.View = std::string_view(w.Buffer.get(), n);
        }
        w.Cuts.clear();
        const int64_t wEnd = w.End();
        // The end cut is looked for in the window's last stretch: long enough to hold a group 0
        // however the lines fall, short enough that little of it is taken twice.
        const int64_t size = wEnd - at;
        const int64_t span = w.Last ? size : size - std::max(size / 16, std::min<int64_t>(size / 4, 4096));
        const auto n = static_cast<int64_t>(Threads);
        for (int64_t k = 1; k <= n; ++k) {
            if (k == n && w.Last) break;
            const int64_t prev = w.Cuts.empty() ? at : w.Cuts.back();
            const int64_t from = std::max(prev, at + span * k / n);
            const int64_t limit = k == n ? wEnd : at + span * (k + 1) / n;
            const int64_t cut = from < limit ? FindCut(w.View, at, from, limit) : -1;
            if (cut > prev) w.Cuts.push_back(cut);
        }
        w.EndCut = !w.Last && !w.Cuts.empty() && w.Cuts.back() > at + span;
        // Stretch k begins at the window's start (k = 0) or at Cuts[k - 1]; the one from the end
        // cut belongs to the next window.
        w.Count = w.EndCut ? w.Cuts.size() : w.Cuts.size() + 1;
    }

    // A window from `at` with no place to cut (an entity longer than it, a polyline of many
    // vertices) is to be taken again from `at`, twice as large, while windows may grow: `carry`
    // then holds its bytes. Past the largest window the calling thread reads on alone.
    bool Grow(const Window& w, int64_t at, std::string_view& carry) {
        if (w.Last || Span >= LargestSpan) return false;
        Span = std::min(Span * 2, LargestSpan);
        carry = Gather(w, nullptr, at);
        return true;
    }

    // Every stretch of the window read at once, each by a thread of the crew; each stops at the
    // first later cut it comes to as the reading on one thread. The crew lives as long as the
    // reading: a thread started for every stretch of every window would cost more than a small
    // window's reading.
    void Launch(Window& w) {
        if (Crew.empty()) {
            // A window has at most one stretch more than there are threads to read on.
            for (size_t i = 0; i <= Threads; ++i) {
                try {
                    Crew.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    break;   // fewer threads: the stretches wait their turn
                }
            }
        }
        if (Crew.empty()) {
            for (size_t k = 0; k < w.Count; ++k) ReadStretch(w, k);   // no thread to be had: read them here
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(CrewMutex);
            for (size_t k = 0; k < w.Count; ++k) Queue.push_back({&w, k});
            w.Pending += w.Count;
        }
        WorkCame.notify_all();
    }

    void Join(Window& w) {
        std::unique_lock<std::mutex> lock(CrewMutex);
        StretchRead.wait(lock, [&] { return w.Pending == 0; });
    }

    // A thread of the crew: the stretches in the order they were handed over, until the reading ends.
    void Serve() {
        std::unique_lock<std::mutex> lock(CrewMutex);
        for (;;) {
            WorkCame.wait(lock, [&] { return CrewStop || !Queue.empty(); });
            if (Queue.empty()) return;
            const auto [w, k] = Queue.front();
            Queue.pop_front();
            lock.unlock();
            ReadStretch(*w, k);
            lock.lock();
            if (--w->Pending == 0) StretchRead.notify_all();
        }
    }

    void ReadStretch(Window& w, size_t k) {
        Stretch& s = w.Work[k];
        s.Events.clear();
        s.Counts = Tally{};
        s.Lo = {kFar, kFar, kFar}, s.Hi = {-kFar, -kFar, -kFar};
        s.Error.clear();
        try {
            DxfLines lines(w.View, static_cast<size_t>(w.Begin(k) - w.Offset), w.Offset);
            Carried carried;
            EntityReader<ToEvents> reader(lines, Options.SwapXY, FileSize, ToEvents{s.Events}, carried, s.Counts, &s.Lo,
                                          &s.Hi);
            s.End = reader.Read(std::span<const int64_t>(w.Cuts.data() + k, w.Cuts.size() - k), s);
            s.Lines = lines.LineNo();
            s.Consumed = lines.Consumed();
        } catch (...) {
            s.End = StretchEnd::Failed;
        }
    }

    // Hands the window's stretches to the sink along the chain. Arrived: the chain came to the end
    // cut; Failed: it must go on from `restart` in a new window; otherwise how the reading ended.
    StretchEnd Chain(Window& w, const Window* next, int64_t& lineNo, int64_t& restart, Stretch& result) {
        const int64_t lastCut = w.EndCut ? w.Cuts.back() : -1;
        size_t cur = 0;
        for (;;) {
            Stretch& s = w.Work[cur];
            const int64_t begin = w.Begin(cur);
            // A stretch that ran to the end of a window the source goes on after, or past its end
            // cut, may have read a line cut short there: a new window from its beginning, or, when
            // the chain stands at this window's start, the calling thread reads on from there.
            if (s.End == StretchEnd::Failed ||
                (!w.Last && s.End != StretchEnd::Arrived && (lastCut < 0 || s.Consumed > lastCut))) {
                if (begin > w.Offset) {
                    restart = begin;
                    return StretchEnd::Failed;
                }
                return OnOneThread(w, next, begin, lineNo, {}, result);
            }
            Hand(s, lineNo);
            if (s.End == StretchEnd::Source) {
                EndAt(w.End(), lineNo + s.Lines);
                return StretchEnd::Source;
            }
            if (s.End == StretchEnd::Error) {
                result.Error = s.Error;
                result.ErrorLine = lineNo + s.ErrorLine;
                return StretchEnd::Error;
            }
            lineNo += s.LinesBefore;
            if (s.StopAt > C.ProgressAt) Direct.ShowProgress(s.StopAt);
            if (s.End == StretchEnd::Arrived) {
                cur += 1 + s.Arrival;   // stretch cur's stops are the cuts from Cuts[cur] on
            } else {
                // A text: the calling thread asks the sink and reads on to the next cut it comes
                // to as it reads.
                const auto later = std::upper_bound(w.Cuts.begin(), w.Cuts.end(), s.StopAt);
                const std::span<const int64_t> stops(w.Cuts.data() + (later - w.Cuts.begin()),
                                                     static_cast<size_t>(w.Cuts.end() - later));
                Stretch d;
                const StretchEnd e = OnOneThread(w, next, s.StopAt, lineNo, stops, d);
                if (e != StretchEnd::Arrived) {
                    result.Error = d.Error, result.ErrorLine = d.ErrorLine;
                    return e;
                }
                lineNo = d.LinesBefore;
                cur = static_cast<size_t>(later - w.Cuts.begin()) + d.Arrival + 1;
                // The lines hold nothing the windows need any more.
                if (Lines.FromFile()) Lines.Resume({}, lineNo, d.StopAt);
            }
            if (w.EndCut && cur == w.Cuts.size()) return StretchEnd::Arrived;
        }
    }

    // The source's bytes from `from` (within w) to the last byte taken from it: a view of memory,
    // or a copy of those the windows hold.
    std::string_view Gather(const Window& w, const Window* next, int64_t from) {
        if (!Lines.FromFile()) return {};
        Carry.assign(w.Tail(from));
        if (next) Carry.append(next->Tail(w.End()));
        return Carry;
    }

    // The calling thread reads on from Begin (before a pair not read yet, after LineNo lines) to
    // the first of Stops it comes to, or on to the end of the source.
    StretchEnd OnOneThread(const Window& w, const Window* next, int64_t begin, int64_t lineNo,
                           std::span<const int64_t> stops, Stretch& s) {
        if (Lines.FromFile()) {
            Lines.Resume(Gather(w, next, begin), lineNo, begin);
        } else {
            const size_t from = static_cast<size_t>(begin - MemoryOffset);
            Lines.Resume(Memory.substr(from), lineNo, begin);
        }
        return Direct.Read(stops, s);
    }

    // A stretch's events to the sink, its counts and extents to the totals.
    void Hand(const Stretch& s, int64_t shift) {
        auto p = [](const double* v) { return TWorldXYZ{v[0], v[1], v[2]}; };
        for (const Event& e : s.Events) {
            const double* v = e.V;
            switch (e.Kind) {
            case EventKind::First:
                if (!C.FirstOffered) {
                    C.FirstOffered = true;
                    Sink.FirstCoordinate(p(v));
                }
                break;
            case EventKind::Estimate:
                if (!C.Estimated) {
                    C.Estimated = true;
                    if (v[0] != 0) Sink.ExpectFaces(static_cast<int64_t>(v[1]));
                }
                break;
            case EventKind::Face: Sink.Face(p(v), p(v + 3), p(v + 6)); break;
            case EventKind::Point: Sink.Point(p(v)); break;
            case EventKind::Circle: Sink.Circle(p(v), v[3]); break;
            case EventKind::Line: Sink.Line(p(v), p(v + 3)); break;
            case EventKind::PolylineBegin: Sink.PolylineBegin(); break;
            case EventKind::Vertex: Sink.Vertex(p(v), v[3]); break;
            case EventKind::PolylineEnd: Sink.PolylineEnd(); break;
            }
        }
        Total.Add(s.Counts, shift);
        // In file order, as the reading on one thread widens them (the first of equal values stays).
        Lo->X = std::min(Lo->X, s.Lo.X), Lo->Y = std::min(Lo->Y, s.Lo.Y), Lo->Z = std::min(Lo->Z, s.Lo.Z);
        Hi->X = std::max(Hi->X, s.Hi.X), Hi->Y = std::max(Hi->Y, s.Hi.Y), Hi->Z = std::max(Hi->Z, s.Hi.Z);
    }

    // The caller's lines at the end of the source, as a reading on one thread leaves them.
    void EndAt(int64_t end, int64_t lineNo) {
        Lines.Resume(Lines.FromFile() ? std::string_view{} : Memory.substr(Memory.size()), lineNo, end);
        Direct.ShowProgress(end);
    }

    DxfLines& Lines;
    const DxfReadOptions& Options;
    DxfSink& Sink;
    DirectReader& Direct;
    Carried& C;
    Tally& Total;
    TWorldXYZ* const Lo;
    TWorldXYZ* const Hi;
    const int64_t FileSize;
    const size_t Threads;
    const int64_t WindowBytes;
    static constexpr int64_t kLargestWindowBytes = int64_t{16} << 20;
    const int64_t LargestSpan = std::max(WindowBytes, kLargestWindowBytes);
    int64_t Span = WindowBytes;   // the size of the windows now
    Window Slots[2];
    std::vector<std::thread> Crew;
    std::mutex CrewMutex;
    std::condition_variable WorkCame, StretchRead;
    std::deque<std::pair<Window*, size_t>> Queue;   // stretches to read (CrewMutex)
    bool CrewStop = false;                          // (CrewMutex)
    std::string_view Memory;   // memory: the content from where the reading began
    int64_t MemoryOffset = 0;
    bool FileEnded = false;
    std::string Carry;         // file: bytes taken already, for a new window or the calling thread
};

std::string AtLine(const char* entity, int64_t line) { return std::string(entity) + " at line " + std::to_string(line); }

}  // namespace

DxfReadResult ReadDxfEntities(DxfLines& Lines, const DxfReadOptions& Options, DxfSink& Sink) {
    DxfReadResult result;
    TWorldXYZ ownMin{kFar, kFar, kFar}, ownMax{-kFar, -kFar, -kFar};
    TWorldXYZ* const lo = Options.ExtentMin ? Options.ExtentMin : &ownMin;
    TWorldXYZ* const hi = Options.ExtentMax ? Options.ExtentMax : &ownMax;
    const int64_t fileSize = Options.Size > 0 ? Options.Size : 1;
    Carried carried;
    Tally tally;
    DirectReader direct(Lines, Options.SwapXY, fileSize, ToSink{Sink}, carried, tally, lo, hi);
    if (direct.FindEntities()) {
        result.EntitiesFound = true;
        const int64_t left = Lines.FromFile() ? Options.Size - Lines.Consumed() : static_cast<int64_t>(Lines.Unread().size());
        Stretch last;
        StretchEnd end;
        if (Options.Threads > 1 && platform::UsableProcessors() > 1 && left >= Options.ParallelFrom) {
            ParallelReading parallel(Lines, Options, Sink, direct, carried, tally, lo, hi, fileSize);
            end = parallel.Run(last);
        } else {
            end = direct.Read({}, last);
        }
        if (end == StretchEnd::Error) {
            result.Ok = false;
            result.ErrorLine = last.ErrorLine;
            result.Error = last.Error;
        }
    }
    result.SectionEnded = tally.SectionEnded;
    result.MissingHeights = tally.MissingHeights;
    result.SkippedIncomplete = tally.SkippedIncomplete;
    if (tally.FirstNoHeight) result.FirstNoHeight = AtLine(tally.FirstNoHeight, tally.FirstNoHeightLine);
    if (tally.FirstIncomplete) result.FirstIncomplete = AtLine(tally.FirstIncomplete, tally.FirstIncompleteLine);
    result.PolylinesWithoutEnd = tally.PolylinesWithoutEnd;
    result.FirstPolylineWithoutEnd = tally.FirstPolylineWithoutEnd;
    return result;
}
