// Reading DXF design files: the group pairs of the ENTITIES section turned into plain entities,
// handed one at a time to a sink that makes of them what it needs (the scene builds objects, the
// fuzz target checks them). A surface of millions of faces passes through without a copy of the
// whole: a large source is read a window at a time (DxfReadOptions), whose entities wait for the
// sink only until the window before them has been handed over.
//
//   3DFACE            -> Face (three corners; the fourth is not read)
//   POINT             -> Point
//   POLYLINE/VERTEX   -> PolylineBegin, Vertex for every vertex with a height, PolylineEnd at SEQEND
//   CIRCLE            -> Circle
//   LINE              -> Line
//   TEXT, ATTRIB      -> Text, when the sink wants texts
//
// A value that is not a number ('.' is the decimal separator, so "1,5" is not one) ends the reading:
// what was handed over so far stays handed over, and the result says why and on which line. An
// entity whose groups end early is not allowed to take the groups of the next entity: a missing
// height is read as 0, an entity missing a plan coordinate is skipped, and both are counted.
#pragma once
#include "terrainorigin.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Lines of a DXF file, from memory or from an open file: CR, LF and CRLF all end a line, and empty
// lines are lines. The last two lines read (a group's code and value) stay readable through
// Previous() and Last() until the next read; the views Next() hands out stay valid until the next
// call only. A file is read in chunks, so memory does not grow with its size.
class DxfLines {
public:
    static constexpr size_t kChunkBytes = size_t{1} << 18;

    explicit DxfLines(std::string_view content)
        : base_(content.data()), pos_(content.data()), end_(content.data() + content.size()) {}
    // ChunkBytes: the first read (at least 1); the buffer grows when two lines do not fit.
    explicit DxfLines(std::FILE* file, size_t ChunkBytes = kChunkBytes);

    bool Next(std::string_view& line) {
        for (;;) {
            const char* p = LineEnd(pos_, end_);
            // A CR on the last byte may be the first half of a CRLF still unread.
            if (p < end_ && !(*p == '\r' && p + 1 == end_ && !fileDone())) {
                Keep(pos_, p);
                if (*p == '\r' && p + 1 < end_ && p[1] == '\n') ++p;
                pos_ = p + 1;
                line = Last();
                return true;
            }
            if (!Refill()) {
                if (pos_ == end_) return false;
                const char* e = end_;
                if (e[-1] == '\r') --e;
                Keep(pos_, e);
                pos_ = end_;
                line = Last();
                return true;
            }
        }
    }
    // Two lines (a group's code and its value): Previous() and Last() then hold them. The line
    // ends of both are looked for at once where the next 32 bytes hold them and both are LFs,
    // the common case; otherwise as two calls of Next.
    [[gnu::always_inline]] bool NextTwo() {
#if defined(__SSE2__)
        if (end_ - pos_ >= 32) {
            const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos_ + 16));
            const auto ea = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(a, cr))));
            const auto eb = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, cr))));
            const uint32_t ends = ea | (eb << 16);
            const uint32_t rest = ends & (ends - 1);
            if (rest != 0) {
                const int e1 = std::countr_zero(ends), e2 = std::countr_zero(rest);
                if (pos_[e1] == '\n' && pos_[e2] == '\n') {
                    const size_t at = static_cast<size_t>(pos_ - base_);
                    prevOff_ = at, prevLen_ = static_cast<size_t>(e1);
                    lastOff_ = at + static_cast<size_t>(e1) + 1, lastLen_ = static_cast<size_t>(e2 - e1 - 1);
                    lineNo_ += 2;
                    pos_ += e2 + 1;
                    return true;
                }
            }
        }
#endif
        return NextTwoApart();
    }
    // For a loop over many pairs that keeps its place in a register rather than in the members,
    // which would be stored and loaded again for every pair: where the lines stand, how far bytes
    // may be read, and the move past Pairs pairs read from Place(), the last of them with its code
    // line at P and its two lines ending in LFs at E1 and E2.
    const char* Place() const { return pos_; }
    const char* Limit() const { return end_; }
    // Bytes from here on may be read, up to Limit().
    const char* Start() const { return base_; }
    [[gnu::always_inline]] void Advance(const char* P, const char* E1, const char* E2, int64_t Pairs) {
        prevOff_ = static_cast<size_t>(P - base_), prevLen_ = static_cast<size_t>(E1 - P);
        lastOff_ = static_cast<size_t>(E1 + 1 - base_), lastLen_ = static_cast<size_t>(E2 - E1 - 1);
        lineNo_ += 2 * Pairs;
        pos_ = E2 + 1;
    }
    std::string_view Previous() const { return {base_ + prevOff_, prevLen_}; }
    std::string_view Last() const { return {base_ + lastOff_, lastLen_}; }
    // Bytes up to here may be read after the Last() line (not all of them are lines of the source).
    const char* ReadEnd() const { return end_; }
    // Nothing left to read.
    bool AtEnd() { return pos_ == end_ && !Refill(); }
    int64_t LineNo() const { return lineNo_; }
    // Bytes taken from the source so far.
    int64_t Consumed() const { return consumedBefore_ + (pos_ - base_); }

    // For reading a large source on several threads (ReadDxfEntities):
    // A stretch of memory whose first byte is byte `Offset` of the source, read from `Start` on
    // (its end counts as the end of the source).
    DxfLines(std::string_view Window, size_t Start, int64_t Offset)
        : base_(Window.data()), pos_(Window.data() + Start), end_(Window.data() + Window.size()),
          consumedBefore_(Offset) {}
    bool FromFile() const { return file_ != nullptr; }
    // Where the Previous() line begins in the source.
    int64_t PreviousAt() const { return consumedBefore_ + static_cast<int64_t>(prevOff_); }
    // Memory: what is not read yet.
    std::string_view Unread() const { return {pos_, static_cast<size_t>(end_ - pos_)}; }
    // File: moves up to N unread bytes to Dest, those already in the buffer first; fewer only at
    // the end of the file. A large read from a regular file runs on up to Threads threads. Lines
    // are then not to be read before Resume.
    size_t TakeRaw(char* Dest, size_t N, int Threads = 1);
    // Goes on with Pending as the next bytes: at byte Offset of the source, after LineNo lines.
    // A file copies them and reads on after them; memory takes them as the rest of its content.
    void Resume(std::string_view Pending, int64_t LineNo, int64_t Offset);
    // The first CR or LF in [p, end), or end: sixteen bytes at a time where they are at hand.
    static const char* LineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
            if (hits) return p + std::countr_zero(hits);
            p += 16;
        }
#endif
        while (p < end && *p != '\n' && *p != '\r') ++p;
        return p;
    }

private:
    bool fileDone() const { return !file_ || eof_; }
    void Keep(const char* from, const char* to) {
        prevOff_ = lastOff_, prevLen_ = lastLen_;
        lastOff_ = static_cast<size_t>(from - base_), lastLen_ = static_cast<size_t>(to - from);
        ++lineNo_;
    }
    bool Refill();
    bool NextTwoApart();

    std::FILE* file_ = nullptr;
    bool eof_ = false;
    std::vector<char> buf_;
    const char* base_ = nullptr;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    size_t prevOff_ = 0, prevLen_ = 0, lastOff_ = 0, lastLen_ = 0;
    int64_t lineNo_ = 0;
    int64_t consumedBefore_ = 0;
};

// A group-code line: a decimal integer after optional blanks. ErrorPos is 0 for a valid text,
// otherwise the 1-based position of the first bad character.
int32_t ParseGroupCode(std::string_view Text, int& ErrorPos);

// A DXF real: optional blanks, sign, digits with '.', exponent. False for anything else (a decimal
// comma, "INF", an empty value, a value beyond double range).
bool ParseDxfReal(std::string_view Text, double& Value);

// The first x (group 10) and y (group 20) of the entities that carry a position (POINT, 3DFACE,
// LINE, VERTEX, TEXT), as written: the axis order is decided from them before the entities are read.
// A value that is not a number ends the search quietly; the reading reports it.
struct DxfFirstXY {
    bool HaveX = false, HaveY = false;
    double X = 0, Y = 0;
};
DxfFirstXY ProbeDxfFirstXY(DxfLines& Lines);

struct DxfText {
    TWorldXYZ Position;
    std::string_view Text;        // valid during the call only
    double HeightM = 0.5;         // group 40; 0.5 when absent
    double RotationDeg = 0;       // group 50
};

// Receives the entities in file order. Coordinates are world X, Y, Z in the axis order of the
// reading (DxfReadOptions::SwapXY).
class DxfSink {
public:
    virtual ~DxfSink() = default;
    // Once, before the entity it belongs to: the position of the first complete entity, or the
    // first vertex's position as read up to its height.
    virtual void FirstCoordinate(const TWorldXYZ& P) = 0;
    // Once, after the first 3DFACE's groups: the number of faces to expect, that one included
    // (DxfFacesToExpect). Not called when the size of the source is unknown.
    virtual void ExpectFaces(int64_t /*Faces*/) {}
    virtual void Face(const TWorldXYZ& A, const TWorldXYZ& B, const TWorldXYZ& C) = 0;
    virtual void Point(const TWorldXYZ& P) = 0;
    virtual void Circle(const TWorldXYZ& Centre, double Radius) = 0;
    virtual void Line(const TWorldXYZ& A, const TWorldXYZ& B) = 0;
    // A polyline's vertices follow PolylineBegin; PolylineEnd comes when its groups end (SEQEND,
    // another entity or the end of the file). A reading that stops on a bad number ends none.
    virtual void PolylineBegin() = 0;
    virtual void Vertex(const TWorldXYZ& P, double Bulge) = 0;
    virtual void PolylineEnd() = 0;
    // Asked at each TEXT or ATTRIB: false skips its groups unread (a bad number in them is then no
    // error).
    virtual bool WantsTexts() { return false; }
    virtual void Text(const DxfText& /*T*/) {}
    // The share of the source read, 0..100, each time it changes.
    virtual void Progress(int /*Percent*/) {}
};

// A coordinate farther out than this (m) widens no extents: it is no place of any design, and a
// value such as -1e308 would stand for the lowest height of the whole scene.
inline constexpr double kDxfFarthestExtentM = 1e10;

// The fewest bytes of a face the reader stores: its group 0 ("0" and "3DFACE") and the six plan
// coordinates (the heights may be missing), each a code of two characters and a value of one,
// every line with an end of one byte.
inline constexpr int64_t kDxfSmallestFaceBytes = 39;

// The faces ExpectFaces announces when the first face took FirstFaceBytes (from after its group 0
// to where its reading stopped) and RestBytes of the source follow: as many more faces of that
// size as the rest holds, with some room; never more than the rest could hold of the smallest
// faces, so that a file of other entities after a short first face reserves no more than a file
// of faces alone would fill.
int64_t DxfFacesToExpect(int64_t RestBytes, int64_t FirstFaceBytes);

struct DxfReadOptions {
    bool SwapXY = false;     // DXF x is world Y (the easting): groups 10-12 and 20-22 exchange
    int64_t Size = 0;        // bytes of the source (progress, the face estimate); 0: unknown
    // A source with at least ParallelFrom bytes left (Size, or what memory holds) is read on up
    // to Threads threads, WindowBytes at a time, with the same result as on one. The sink is
    // called on the calling thread only, in file order; progress then comes in fewer steps.
    // Windows are small: the two window buffers and their events are memory taken fresh from the
    // system for each import, which costs about as much to fault in as the bytes cost to read, and
    // the threads start on the first window sooner. A window holding one entity longer than itself
    // is taken again twice as large, up to 16 MB (or WindowBytes when larger).
    int64_t ParallelFrom = int64_t{8} << 20;
    int64_t WindowBytes = int64_t{2} << 20;
    int Threads = 4;
    // Grown by every coordinate read, also of entities then skipped (within kDxfFarthestExtentM);
    // unset: not kept.
    TWorldXYZ* ExtentMin = nullptr;
    TWorldXYZ* ExtentMax = nullptr;
};

struct DxfReadResult {
    bool Ok = true;                   // false: a value was not a number
    bool EntitiesFound = false;       // the source has an ENTITIES section
    bool SectionEnded = false;        // ... and an ENDSEC after it (else the file may be cut short)
    int64_t ErrorLine = 0;            // the line where it was found
    std::string Error;                // what was found there
    int64_t MissingHeights = 0;       // entities read with a missing height as 0
    int64_t SkippedIncomplete = 0;    // entities skipped for a missing plan coordinate
    std::string FirstNoHeight, FirstIncomplete;   // "3DFACE at line 12"
    int64_t PolylinesWithoutEnd = 0;  // polylines ended by another entity instead of SEQEND
    int64_t FirstPolylineWithoutEnd = 0;          // its line
};

// Reads the ENTITIES section from the current position of `Lines` to the end of the source.
DxfReadResult ReadDxfEntities(DxfLines& Lines, const DxfReadOptions& Options, DxfSink& Sink);
