// The DXF reader over arbitrary bytes, without a scene. The first byte picks the reading's situation
// (axis order, texts wanted, the source's size known, a second reading from a file and its chunk
// size); the rest is the file. The entities must come in a well-formed order (vertices only inside a polyline, the first
// coordinate once and before every entity) with finite numbers, and a file read in chunks must give
// exactly what the same bytes in memory give, and so must a reading on several threads.
#include "DxfReader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr double kFar = std::numeric_limits<double>::max();

void Check(bool ok) {
    if (!ok) std::abort();
}

class CheckingSink final : public DxfSink {
public:
    CheckingSink(bool texts, bool sizeKnown) : texts_(texts), sizeKnown_(sizeKnown) {}

    void FirstCoordinate(const TWorldXYZ& p) override {
        Check(!firstSeen_ && entities_ == 0);
        firstSeen_ = true;
        Take(p);
    }
    void ExpectFaces(int64_t faces) override {
        Check(!expected_ && faces > 0);
        expected_ = true;
        Mix(static_cast<uint64_t>(faces));
    }
    void Face(const TWorldXYZ& a, const TWorldXYZ& b, const TWorldXYZ& c) override {
        Entity(1, false);
        Take(a), Take(b), Take(c);
    }
    void Point(const TWorldXYZ& p) override { Entity(2, false), Take(p); }
    void Circle(const TWorldXYZ& c, double radius) override {
        Entity(3, false), Take(c);
        Check(std::isfinite(radius));
        Mix(Bits(radius));
    }
    void Line(const TWorldXYZ& a, const TWorldXYZ& b) override { Entity(4, false), Take(a), Take(b); }
    void PolylineBegin() override {
        Check(!inPolyline_);
        inPolyline_ = true;
        Mix(5);
    }
    void Vertex(const TWorldXYZ& p, double bulge) override {
        Entity(6, true), Take(p);
        Check(std::isfinite(bulge));
        Mix(Bits(bulge));
    }
    void PolylineEnd() override {
        Check(inPolyline_);
        inPolyline_ = false;
        Mix(7);
    }
    bool WantsTexts() override { return texts_; }
    void Text(const DxfText& t) override {
        Check(texts_);
        Entity(8, false), Take(t.Position);
        Check(std::isfinite(t.HeightM) && std::isfinite(t.RotationDeg));
        for (char c : t.Text) Mix(static_cast<unsigned char>(c));
    }
    void Progress(int percent) override {
        // Unknown, the size counts as one byte.
        Check(percent > lastPercent_ && (percent <= 100 || !sizeKnown_));
        lastPercent_ = percent;
    }

    TWorldXYZ Min{kFar, kFar, kFar}, Max{-kFar, -kFar, -kFar};
    uint64_t Hash = 14695981039346656037ull;
    bool InPolyline() const { return inPolyline_; }

private:
    static uint64_t Bits(double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    void Mix(uint64_t v) { Hash = (Hash ^ v) * 1099511628211ull; }
    void Take(const TWorldXYZ& p) {
        Check(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
        Mix(Bits(p.X)), Mix(Bits(p.Y)), Mix(Bits(p.Z));
    }
    void Entity(uint64_t kind, bool vertex) {
        Check(firstSeen_ && vertex == inPolyline_);
        ++entities_;
        Mix(kind);
    }

    bool texts_, sizeKnown_;
    bool firstSeen_ = false, expected_ = false, inPolyline_ = false;
    int64_t entities_ = 0;
    int lastPercent_ = 0;
};

struct Reading {
    DxfReadResult Result;
    uint64_t Hash = 0;
    TWorldXYZ Min, Max;
};

// Threads 0: the reading on one thread; otherwise on that many, with windows of Window bytes.
Reading Read(DxfLines& lines, uint8_t flags, int64_t size, int threads = 0, int64_t window = 0) {
    CheckingSink sink(flags & 0x02, flags & 0x04);
    DxfReadOptions options;
    if (threads > 0) options.ParallelFrom = 0, options.Threads = threads, options.WindowBytes = window;
    else options.ParallelFrom = std::numeric_limits<int64_t>::max();
    options.SwapXY = flags & 0x01;
    options.Size = (flags & 0x04) ? size : 0;
    options.ExtentMin = &sink.Min;
    options.ExtentMax = &sink.Max;
    Reading r{ReadDxfEntities(lines, options, sink), sink.Hash, sink.Min, sink.Max};
    Check(r.Result.Ok == r.Result.Error.empty());
    Check(r.Result.Ok || r.Result.ErrorLine > 0);
    Check(!sink.InPolyline() || !r.Result.Ok);   // only a bad number leaves a polyline open
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    const int64_t bytes = static_cast<int64_t>(content.size());

    DxfLines probe(content);
    const DxfFirstXY first = ProbeDxfFirstXY(probe);
    Check(std::isfinite(first.X) && std::isfinite(first.Y));

    DxfLines memory(content);
    const Reading fromMemory = Read(memory, flags, bytes);
    // The same bytes read on several threads, in windows that cut entities everywhere.
    auto same = [&](const Reading& r) {
        Check(r.Hash == fromMemory.Hash);
        Check(std::memcmp(&r.Min, &fromMemory.Min, sizeof(TWorldXYZ)) == 0 &&
              std::memcmp(&r.Max, &fromMemory.Max, sizeof(TWorldXYZ)) == 0);
        Check(r.Result.Ok == fromMemory.Result.Ok && r.Result.ErrorLine == fromMemory.Result.ErrorLine &&
              r.Result.Error == fromMemory.Result.Error && r.Result.SectionEnded == fromMemory.Result.SectionEnded);
        Check(r.Result.SkippedIncomplete == fromMemory.Result.SkippedIncomplete &&
              r.Result.MissingHeights == fromMemory.Result.MissingHeights &&
              r.Result.PolylinesWithoutEnd == fromMemory.Result.PolylinesWithoutEnd &&
              r.Result.FirstIncomplete == fromMemory.Result.FirstIncomplete &&
              r.Result.FirstNoHeight == fromMemory.Result.FirstNoHeight &&
              r.Result.FirstPolylineWithoutEnd == fromMemory.Result.FirstPolylineWithoutEnd);
    };
    DxfLines threaded(content);
    same(Read(threaded, flags, bytes, 2 + (flags >> 6), 64 + (flags >> 4) * 40));
    if (flags & 0x08) {
        std::FILE* file = fmemopen(const_cast<char*>(content.data()), content.size(), "rb");
        if (!file) return 0;   // fmemopen refuses an empty buffer
        // Small chunks put a chunk's edge inside every kind of line, CRLF and group.
        DxfLines chunks(file, 1 + (flags >> 4) * 3);
        const Reading fromFile = Read(chunks, flags, bytes);
        std::fclose(file);
        if (std::FILE* again = fmemopen(const_cast<char*>(content.data()), content.size(), "rb")) {
            DxfLines threadedFile(again, 1 + (flags >> 4) * 3);
            same(Read(threadedFile, flags, bytes, 3, 64 + (flags >> 4) * 24));
            std::fclose(again);
        }
        Check(fromFile.Hash == fromMemory.Hash);
        Check(std::memcmp(&fromFile.Min, &fromMemory.Min, sizeof(TWorldXYZ)) == 0 &&
              std::memcmp(&fromFile.Max, &fromMemory.Max, sizeof(TWorldXYZ)) == 0);
        Check(fromFile.Result.Ok == fromMemory.Result.Ok && fromFile.Result.ErrorLine == fromMemory.Result.ErrorLine &&
              fromFile.Result.Error == fromMemory.Result.Error);
        Check(fromFile.Result.SkippedIncomplete == fromMemory.Result.SkippedIncomplete &&
              fromFile.Result.MissingHeights == fromMemory.Result.MissingHeights &&
              fromFile.Result.PolylinesWithoutEnd == fromMemory.Result.PolylinesWithoutEnd);
    }
    return 0;
}
