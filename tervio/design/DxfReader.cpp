#include "DxfReader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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

// ---- Numbers ----

namespace {

// The reader's copies, inline: two of them run for every group of a file.
inline int32_t DxfGroupCode(std::string_view Text, int& ErrorPos) {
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

}  // namespace

int32_t ParseGroupCode(std::string_view Text, int& ErrorPos) { return DxfGroupCode(Text, ErrorPos); }

bool ParseDxfReal(std::string_view Text, double& Value) { return DxfReal(Text, Value); }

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
        const int32_t code = DxfGroupCode(line, err);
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

class EntityReader {
public:
    EntityReader(DxfLines& lines, const DxfReadOptions& options, DxfSink& sink)
        : Src(lines), Sink(sink), SwapXY(options.SwapXY), FileSize(options.Size > 0 ? options.Size : 1),
          Lo(options.ExtentMin ? options.ExtentMin : &OwnMin), Hi(options.ExtentMax ? options.ExtentMax : &OwnMax) {}

    DxfReadResult Run() {
        try {
            Read();
        } catch (const ConversionError& e) {
            Result.Ok = false;
            Result.ErrorLine = Src.LineNo();
            Result.Error = e.Text;
        }
        return std::move(Result);
    }

private:
    void Read() {
        std::string_view line;
        for (;;) {
            if (!Src.Next(line)) return;
            if (line == "ENTITIES") break;
        }
        Result.EntitiesFound = true;
        bool again = false;
        while (again || !Src.AtEnd()) {
            if (!again && !ReadPair()) break;
            again = false;
            int err = 0;
            if (DxfGroupCode(Code(), err) != 0 || err != 0) continue;
            if (Value() == "ENDSEC") Result.SectionEnded = true;
            if (Src.AtEnd()) continue;
            again = Dispatch();
        }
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
    bool ReadPair() {
        std::string_view line;
        if (!Src.Next(line) || !Src.Next(line)) return false;
        if (Src.Consumed() >= NextProgressCheck) ShowProgress();
        return true;
    }
    std::string_view Code() const { return Src.Previous(); }
    std::string_view Value() const { return Src.Last(); }

    void ShowProgress() {
        NextProgressCheck = Src.Consumed() + FileSize / 1000 + 1;
        const int percent = static_cast<int>(static_cast<double>(Src.Consumed()) / static_cast<double>(FileSize) * 100 + 0.5);
        if (percent != LastPercent) {
            LastPercent = percent;
            Sink.Progress(percent);
        }
    }

    // Group code of the current pair with x and y exchanged as the axis order says; -1 when the
    // code line is not a number.
    int CurrentCode() const {
        int err = 0;
        int code = DxfGroupCode(Code(), err);
        if (err != 0) return -1;
        if (SwapXY) {
            if (code >= 10 && code <= 12) code += 10;
            else if (code >= 20 && code <= 22) code -= 10;
        }
        return code;
    }

    double Real() const {
        double v = 0;
        if (!DxfReal(Value(), v)) throw ConversionError{"'" + std::string(Value()) + "' is not a valid number"};
        return v;
    }

    // The extents grow with every coordinate read (also of entities then skipped), but not with
    // one that no design can hold: -1e308 would take the map view's lowest surface with it.
    void Widen(int axis, double v) {
        if (!(std::abs(v) <= kDxfFarthestExtentM)) return;
        double* lo = axis == 0 ? &Lo->X : axis == 1 ? &Lo->Y : &Lo->Z;
        double* hi = axis == 0 ? &Hi->X : axis == 1 ? &Hi->Y : &Hi->Z;
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }

    // Reads the groups of a fixed-count entity until as many as it has were seen (a repeated group
    // counts again), the next entity's group 0 arrives, or the file ends. True when it stopped on a
    // group 0.
    bool ReadGroups(uint32_t groups) {
        std::fill(std::begin(V), std::end(V), 0.0);
        Seen = 0;
        const int need = std::popcount(groups);
        for (int count = 0; count < need;) {
            if (!ReadPair()) return false;
            const int code = CurrentCode();
            if (code == 0) return true;
            const int slot = code < 0 ? -1 : SlotOfCode(code);
            if (slot < 0 || !(groups & Bit(slot))) continue;
            V[slot] = Real();
            if (slot < kRadius) Widen(slot % 3, V[slot]);
            Seen |= Bit(slot);
            ++count;
        }
        return false;
    }

    // False (and counted) when a plan coordinate is missing; a missing height stays 0, counted.
    bool Complete(uint32_t groups, const char* entity) {
        const uint32_t missing = groups & ~Seen;
        if (missing & kPlanGroups) {
            if (Result.SkippedIncomplete++ == 0)
                Result.FirstIncomplete = std::string(entity) + " at line " + std::to_string(Src.LineNo());
            return false;
        }
        if (missing & kHeightGroups) {
            if (Result.MissingHeights++ == 0)
                Result.FirstNoHeight = std::string(entity) + " at line " + std::to_string(Src.LineNo());
        }
        return true;
    }

    void OfferFirst(const TWorldXYZ& p) {
        if (FirstOffered) return;
        FirstOffered = true;
        Sink.FirstCoordinate(p);
    }

    TWorldXYZ Corner(int first) const { return {V[first], V[first + 1], V[first + 2]}; }

    bool Face() {
        const int64_t start = Src.Consumed();
        const bool next = ReadGroups(kFaceGroups);
        if (!Estimated) {
            Estimated = true;
            // Surfaces are most of a design file, so the first face's size tells how many to expect.
            constexpr int64_t kSmallestFaceBytes = 40;
            if (FileSize > 1)
                Sink.ExpectFaces((FileSize - Src.Consumed()) / std::max(Src.Consumed() - start, kSmallestFaceBytes) + 16);
        }
        if (!Complete(kFaceGroups, "3DFACE")) return next;
        OfferFirst(Corner(kX1));
        Sink.Face(Corner(kX1), Corner(kX2), Corner(kX3));
        return next;
    }

    bool Point() {
        const bool next = ReadGroups(kPointGroups);
        if (!Complete(kPointGroups, "POINT")) return next;
        OfferFirst(Corner(kX1));
        Sink.Point(Corner(kX1));
        return next;
    }

    bool Circle() {
        const bool next = ReadGroups(kCircleGroups);
        if (!Complete(kCircleGroups, "CIRCLE")) return next;
        OfferFirst(Corner(kX1));
        Sink.Circle(Corner(kX1), V[kRadius]);
        return next;
    }

    bool Line() {
        const bool next = ReadGroups(kLineGroups);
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
            if (++Result.PolylinesWithoutEnd == 1) Result.FirstPolylineWithoutEnd = Src.LineNo();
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
    DxfSink& Sink;
    const bool SwapXY;
    const int64_t FileSize;
    TWorldXYZ OwnMin{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    TWorldXYZ OwnMax{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                     -std::numeric_limits<double>::max()};
    TWorldXYZ* const Lo;
    TWorldXYZ* const Hi;
    DxfReadResult Result;

    int LastPercent = 0;
    int64_t NextProgressCheck = 0;
    double V[kSlotCount] = {};
    uint32_t Seen = 0;
    bool Estimated = false;
    bool FirstOffered = false;
};

}  // namespace

DxfReadResult ReadDxfEntities(DxfLines& Lines, const DxfReadOptions& Options, DxfSink& Sink) {
    return EntityReader(Lines, Options, Sink).Run();
}
