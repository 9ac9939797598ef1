#include "TerrainFormDXF.h"

#include "Log.h"
#include "MachineKinds.h"
#include "Paths.h"
#include "PointFiles.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <sys/mman.h>

namespace {

constexpr scene::Color kDxfLineColor{1.0f, 0.11f, 0.68f, 1.0f};
constexpr scene::Color kDxfTextColor{1.0f, 0.5f, 0.0f, 1.0f};
constexpr double kDefaultTextHeightM = 0.5;
constexpr double kMaxTextHeightM = 10.0;
constexpr int kCircleNodes = 19;            // every 20 degrees, the last on the first
constexpr int kArcMinStepsPerHalfTurn = 18;
constexpr int kArcMaxStepsPerHalfTurn = 1000;
constexpr double kNoHeightOrigin = 10000.0; // a placeholder height some writers put on the first point
constexpr size_t kReadChunk = 1 << 18;
constexpr int kPointMarkerKind = -3;

// ---- Lines of a DXF file: CR, LF and CRLF all end a line; empty lines are lines. ----

// The last two lines read (a group's code and value) stay readable through Previous() and Last()
// until the next read; the views Next() hands out stay valid until the next call only.
class LineSource {
public:
    explicit LineSource(std::string_view content)
        : base_(content.data()), pos_(content.data()), end_(content.data() + content.size()) {}
    explicit LineSource(std::FILE* file) : file_(file) {
        buf_.resize(kReadChunk);
        base_ = pos_ = end_ = buf_.data();
    }

    bool Next(std::string_view& line) {
        for (;;) {
            const char* p = pos_;
            while (p < end_ && *p != '\n' && *p != '\r') ++p;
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
    std::string_view Previous() const { return {base_ + prevOff_, prevLen_}; }
    std::string_view Last() const { return {base_ + lastOff_, lastLen_}; }
    // Nothing left to read.
    bool AtEnd() { return pos_ == end_ && !Refill(); }
    int64_t LineNo() const { return lineNo_; }
    // Bytes taken from the source so far.
    int64_t Consumed() const { return consumedBefore_ + (pos_ - base_); }

private:
    bool fileDone() const { return !file_ || eof_; }

    void Keep(const char* from, const char* to) {
        prevOff_ = lastOff_, prevLen_ = lastLen_;
        lastOff_ = static_cast<size_t>(from - base_), lastLen_ = static_cast<size_t>(to - from);
        ++lineNo_;
    }

    // Keeps the last two lines and the unread rest, then reads more behind them. False when
    // nothing more came.
    bool Refill() {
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

// Filling a surface of a few million vertices page by page is much of the reading time where
// page faults are dear (virtual machines); large pages cut their number by 512.
void PreferLargePages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

struct ConversionError {
    std::string Text;
};

std::string FileNameOnly(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

class DxfImporter {
public:
    DxfImporter(TTerrain& terrain, int index, const std::string& fileName, bool swapXY, int fileNo,
                const TDxfImportHost& host)
        : T(terrain), Index(index), FileName(fileName), FileNo(fileNo), Host(host) {
        Result.SwapXY = swapXY;
        UpperName = platform::toUpperAscii(fileName);
        ShortName = FileNameOnly(fileName);
        Geoid = UpperName.find(".GEOID") != std::string::npos;
    }

    TDxfImportResult Run(LineSource* probe, LineSource* main, int64_t size) {
        if (!Start()) return Finish(false);
        if (probe) Probe(*probe);
        DecideAxisOrder();
        FileSize = size > 0 ? size : 1;
        if (!main) {
            Result.Ok = false;
            Result.Error = "Cannot open " + FileName;
            return Finish(true);
        }
        try {
            Read(*main);
        } catch (const ConversionError& e) {
            Result.Ok = false;
            Result.Error = ShortName + " line " + std::to_string(main->LineNo()) + ": " + e.Text;
        }
        return Finish(true);
    }

private:
    // ---- Start: warning distance, status, the surface ----
    bool Start() {
        const size_t w = UpperName.find("!W=");
        if (w != std::string::npos) {
            const std::string digits = UpperName.substr(w + 3, 3);
            int err = 0;
            const int32_t cm = ParseGroupCode(digits, err);
            if (err != 0) {
                Result.Ok = false;
                Result.Error = "'" + digits + "' after !W= in " + ShortName + " is not a distance in cm";
                return false;
            }
            W = cm / 100.0;
        }
        Result.WarningDistanceM = W;
        if (Host.StatusBarText) Host.StatusBarText(ShortName);
        if (Host.StatusText) Host.StatusText("Reading file:" + ShortName);
        if (Host.Progress) Host.Progress(0);
        if (Host.ShowStatus) Host.ShowStatus(true);
        LastPercent = 0;
        if (Index >= 0 && Index < TTerrain::kSurfaceSlots) {
            Surface = T.SurfaceObjects[static_cast<size_t>(Index)];
            if (!Surface) {
                auto s = std::make_unique<TQuadFreeform>();
                s->tag = FileNo;
                const std::string upperShort = platform::toUpperAscii(ShortName);
                if (upperShort.size() > 1 && upperShort.find("GEO", 1) != std::string::npos) s->hint = "Geo";
                Surface = T.SetSurfaceObject(Index, std::move(s));
            }
        }
        ReadMachineWindow();
        return true;
    }

    void ReadMachineWindow() {
        Centre = Host.CenterPos ? Host.CenterPos() : TWorldXYZ{};
        Range = Host.MapDist ? Host.MapDist() : TTerrain::kDefaultMapDistM;
    }

    bool InRange(double x, double y) const { return std::abs(Centre.X - x) < Range && std::abs(Centre.Y - y) < Range; }

    // ---- First pass: the first x and y of the entities ----
    void Probe(LineSource& src) {
        static constexpr std::string_view kProbeStarts[] = {"POINT", "3DFACE", "LINE", "VERTEX", "TEXT"};
        std::string_view line;
        bool inEntities = false, probing = false;
        while (src.Next(line)) {
            if (!inEntities) {
                inEntities = line == "ENTITIES";
                continue;
            }
            if (!probing) {
                probing = std::find(std::begin(kProbeStarts), std::end(kProbeStarts), line) != std::end(kProbeStarts);
                continue;
            }
            int err = 0;
            const int32_t code = ParseGroupCode(line, err);
            if (err != 0 || (code != 10 && code != 20)) continue;
            if (!src.Next(line)) break;
            double v = 0;
            if (!ParseDxfReal(line, v)) break;   // the probe gives up quietly; the second pass reports
            if (code == 10) ProbeX = v, HaveProbeX = true;
            else ProbeY = v, HaveProbeY = true;
            if (HaveProbeX && HaveProbeY) break;
        }
    }

    void DecideAxisOrder() {
        if (Centre.X == 0) {
            std::optional<bool> northing;
            if (Host.AskYesNo) northing = Host.AskYesNo(kAxisOrderCaption, AxisOrderQuestion(HaveProbeX ? ProbeX : 0));
            if (northing) Result.SwapXY = !*northing;
            else
                Note("No machine position while reading " + ShortName + ": DXF x is taken as " +
                     (Result.SwapXY ? "easting" : "northing") + " as the setting says");
        } else if (HaveProbeX && HaveProbeY) {
            Result.SwapXY = T.Origin.IsYXOrder(ProbeX, ProbeY);
        }
    }

    // ---- Second pass ----
    void Read(LineSource& src) {
        Src = &src;
        if (Surface) {
            Surface->meshObjects.clear();
            Surface->meshObjects.emplace_back().name = FileName;
            Mesh = &Surface->meshObjects.back();
        }
        std::string_view line;
        for (;;) {
            if (!src.Next(line)) return;
            if (line == "ENTITIES") break;
        }
        bool again = false;
        while (again || !src.AtEnd()) {
            if (!again && !ReadPair()) break;
            again = false;
            int err = 0;
            if (ParseGroupCode(Code(), err) != 0 || err != 0 || src.AtEnd()) continue;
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
        if ((Value() == "TEXT" || Value() == "ATTRIB") && ShowTexts()) return Text();
        return false;
    }

    bool ShowTexts() const { return Host.ShowTexts && Host.ShowTexts() == 1; }

    // Reads a code line and a value line; false at the end of the file (a code without its value
    // counts as the end).
    bool ReadPair() {
        std::string_view line;
        if (!Src->Next(line) || !Src->Next(line)) return false;
        if (Src->Consumed() >= NextProgressCheck) ShowProgress();
        return true;
    }
    std::string_view Code() const { return Src->Previous(); }
    std::string_view Value() const { return Src->Last(); }

    void ShowProgress() {
        NextProgressCheck = Src->Consumed() + FileSize / 1000 + 1;
        if (!Host.Progress) return;
        const int percent = static_cast<int>(static_cast<double>(Src->Consumed()) / static_cast<double>(FileSize) * 100 + 0.5);
        if (percent != LastPercent) {
            LastPercent = percent;
            Host.Progress(percent);
        }
    }

    // Group code of the current pair with x and y exchanged as the axis order says; -1 when the
    // code line is not a number.
    int CurrentCode() const {
        int err = 0;
        int code = ParseGroupCode(Code(), err);
        if (err != 0) return -1;
        if (Result.SwapXY) {
            if (code >= 10 && code <= 12) code += 10;
            else if (code >= 20 && code <= 22) code -= 10;
        }
        return code;
    }

    double Real() const {
        double v = 0;
        if (!ParseDxfReal(Value(), v)) throw ConversionError{"'" + std::string(Value()) + "' is not a valid number"};
        return v;
    }

    // World extents grow with every coordinate read (also of objects not made).
    void Widen(int axis, double v) {
        double* lo = axis == 0 ? &T.ExtentMin.X : axis == 1 ? &T.ExtentMin.Y : &T.ExtentMin.Z;
        double* hi = axis == 0 ? &T.ExtentMax.X : axis == 1 ? &T.ExtentMax.Y : &T.ExtentMax.Z;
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
            if (Result.SkippedIncomplete++ == 0) FirstIncomplete = std::string(entity) + " at line " + std::to_string(Src->LineNo());
            return false;
        }
        if (missing & kHeightGroups) {
            if (Result.MissingHeights++ == 0) FirstNoHeight = std::string(entity) + " at line " + std::to_string(Src->LineNo());
        }
        return true;
    }

    void OfferOrigin(double x, double y, double z) {
        if (OriginOffered) return;
        OriginOffered = true;
        SetOriginFromFile(T, FileName, x, y, z, Host);
        ReadMachineWindow();   // a simulated machine may just have moved to the design
    }

    scene::Vec3 Local(double x, double y, double z) const {
        const TAffineVector a = T.Origin.WorldXYZToLocal(x, y, z);
        return {a.x, a.y, a.z};
    }

    bool Face() {
        const int64_t start = Src->Consumed();
        const bool next = ReadGroups(kFaceGroups);
        if (!Reserved) ReserveFaces(Src->Consumed() - start);
        if (!Complete(kFaceGroups, "3DFACE")) return next;
        OfferOrigin(V[kX1], V[kY1], V[kZ1]);
        if (!Geoid && !(InRange(V[kX1], V[kY1]) && InRange(V[kX2], V[kY2]) && InRange(V[kX3], V[kY3]))) {
            ++Result.TrianglesOutOfRange;
            return next;
        }
        if (!Mesh) {
            ++TrianglesWithoutSlot;
            return next;
        }
        const scene::Vec3 a = Local(V[kX1], V[kY1], V[kZ1]);
        const scene::Vec3 b = Local(V[kX2], V[kY2], V[kZ2]);
        const scene::Vec3 c = Local(V[kX3], V[kY3], V[kZ3]);
        const scene::Vec3 n = scene::normalized(scene::cross(a - b, c - b));
        if (n.z > 0) Store(b, a, c, n);
        else Store(a, b, c, -n);
        ++Result.Triangles;
        return next;
    }

    // Surfaces are most of a design file, so the first face's size gives the number of faces to
    // expect. Growing the mesh step by step would write every vertex several times over; room that
    // is reserved but never filled is address space only.
    void ReserveFaces(int64_t faceBytes) {
        Reserved = true;
        if (!Mesh || FileSize <= 1) return;
        constexpr int64_t kSmallestFaceBytes = 40;
        const int64_t faces = (FileSize - Src->Consumed()) / std::max(faceBytes, kSmallestFaceBytes) + 16;
        Mesh->vertices.reserve(static_cast<size_t>(faces) * 3);
        Mesh->normals.reserve(static_cast<size_t>(faces) * 3);
        PreferLargePages(Mesh->vertices.data(), Mesh->vertices.capacity() * sizeof(scene::Vec3));
        PreferLargePages(Mesh->normals.data(), Mesh->normals.capacity() * sizeof(scene::Vec3));
    }

    void Store(scene::Vec3 p, scene::Vec3 q, scene::Vec3 r, scene::Vec3 n) {
        Mesh->vertices.insert(Mesh->vertices.end(), {p, q, r});
        Mesh->normals.insert(Mesh->normals.end(), {n, n, n});
    }

    bool Point() {
        const bool next = ReadGroups(kPointGroups);
        if (!Complete(kPointGroups, "POINT")) return next;
        OfferOrigin(V[kX1], V[kY1], V[kZ1]);
        if (InRange(V[kX1], V[kY1])) {
            T.AddPointMarker(kPointMarkerKind, {V[kX1], V[kY1], V[kZ1]}, FileNo, "", W);
            ++Result.Points;
        }
        return next;
    }

    std::unique_ptr<FTGLLines> NewLine(scene::SplineMode mode) const {
        auto line = std::make_unique<FTGLLines>();
        T.SetLineColor(line.get(), kDxfLineColor);
        line->nodesAspect = scene::NodesAspect::Invisible;
        line->splineMode = mode;
        line->tag = FileNo;
        line->tagFloat = static_cast<float>(W);
        return line;
    }

    void AddNode(FTGLLines& line, const TWorldXYZ& p) const { line.addNode(Local(p.X, p.Y, p.Z)); }

    bool Circle() {
        const bool next = ReadGroups(kCircleGroups);
        if (!Complete(kCircleGroups, "CIRCLE")) return next;
        OfferOrigin(V[kX1], V[kY1], V[kZ1]);
        if (!InRange(V[kX1], V[kY1])) return next;
        auto line = NewLine(scene::SplineMode::Lines);
        for (int i = 0; i < kCircleNodes; ++i) {
            const double t = (i * 20.0) * std::numbers::pi / 180.0;
            AddNode(*line, {V[kX1] + V[kRadius] * std::cos(t), V[kY1] + V[kRadius] * std::sin(t), V[kZ1]});
        }
        line->structureChanged();
        T.ContainerPoint->addChild(std::move(line));
        ++Result.Circles;
        return next;
    }

    bool Line() {
        const bool next = ReadGroups(kLineGroups);
        if (!Complete(kLineGroups, "LINE")) return next;
        OfferOrigin(V[kX1], V[kY1], V[kZ1]);
        if (!InRange(V[kX1], V[kY1])) return next;
        if (!Segments) Segments = static_cast<FTGLLines*>(T.ContainerPoint->addChild(NewLine(scene::SplineMode::Segments)));
        AddNode(*Segments, {V[kX1], V[kY1], V[kZ1]});
        AddNode(*Segments, {V[kX2], V[kY2], V[kZ2]});
        Segments->structureChanged();
        ++Result.LineSegments;
        return next;
    }

    // POLYLINE with its VERTEX entities up to SEQEND. A polyline that runs into another entity
    // without SEQEND ends there, and that entity is read as usual.
    bool Polyline() {
        auto line = NewLine(scene::SplineMode::Lines);
        int count = 0;
        TWorldXYZ prev;
        double prevBulge = 0;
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
                    OfferOrigin(p.X, p.Y, p.Z);
                } else if (code == 42) bulge = Real();
            }
            if (hasZ) {
                ++count;
                if (count > 1) AddSegment(*line, prev, prevBulge, p, count);
                prev = p;
                prevBulge = bulge;
            }
            if (!next) break;   // end of file
        }
        const bool sequenceEnd = next && Value() == "SEQEND";
        if (count > 1) {
            line->structureChanged();
            T.ContainerPoint->addChild(std::move(line));
            ++Result.Polylines;
        }
        if (next && !sequenceEnd) {
            if (++PolylinesWithoutEnd == 1) FirstPolylineWithoutEnd = Src->LineNo();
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

    void AddSegment(FTGLLines& line, const TWorldXYZ& p1, double bulge, const TWorldXYZ& p2, int count) {
        if (bulge == 0) {
            if (count == 2) {
                if (InRange(p1.X, p1.Y) && InRange(p2.X, p2.Y)) AddNode(line, p1), AddNode(line, p2);
            } else if (InRange(p2.X, p2.Y)) {
                AddNode(line, p2);
            }
            return;
        }
        ArcNodes.clear();
        BulgeArc(p1, p2, bulge, ArcNodes);
        for (const TWorldXYZ& n : ArcNodes)
            if (InRange(n.X, n.Y)) AddNode(line, n);
    }

    // TEXT and ATTRIB: groups up to the next entity.
    bool Text() {
        double x = 0, y = 0, z = 0, height = kDefaultTextHeightM, rotationDeg = 0;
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
            case 10: x = Real(), Widen(0, x), seen |= Bit(kX1); break;
            case 20: y = Real(), Widen(1, y), seen |= Bit(kY1); break;
            case 30: z = Real(), Widen(2, z), seen |= Bit(kZ1); break;
            case 1: text = Value(); break;
            case 40: height = Real(); break;
            case 50: rotationDeg = Real(); break;
            default: break;
            }
        }
        Seen = seen;
        if (!Complete(kPointGroups, "TEXT")) return next;
        OfferOrigin(x, y, z);
        if (!InRange(x, y)) return next;
        auto label = std::make_unique<TGLSpaceText>();
        if (Result.SwapXY) {
            label->setRollAngle(static_cast<float>(rotationDeg));
        } else if (rotationDeg == 0) {
            label->setRollAngle(90);
            y += height / 2;
        } else {
            // The direction of 90 - r, in (-180, 180].
            double roll = std::fmod(90.0 - rotationDeg, 360.0);
            if (roll <= -180) roll += 360;
            else if (roll > 180) roll -= 360;
            label->setRollAngle(static_cast<float>(roll));
        }
        label->visible = true;
        label->setPosition(Local(x, y, z));
        label->tag = FileNo;
        label->Text = text;
        label->TextHeight = static_cast<float>(std::min(height, kMaxTextHeightM));
        label->material.front.diffuse = kDxfTextColor;
        if (++T.DxfTextCount < kDxfTextLimit) {
            T.ContainerText->addChild(std::move(label));
            ++Result.Texts;
        } else {
            ++Result.TextsDiscarded;
        }
        return next;
    }

    // ---- End ----
    TDxfImportResult Finish(bool started) {
        if (started) {
            T.ExtentCentre = {(T.ExtentMin.X + T.ExtentMax.X) / 2, (T.ExtentMin.Y + T.ExtentMax.Y) / 2,
                              (T.ExtentMin.Z + T.ExtentMax.Z) / 2};
            if (Surface) {
                Surface->structureChanged();
                if (Geoid) {
                    Surface->material.polygonMode = scene::PolygonMode::Points;
                }
            }
            if (Host.StatusText) Host.StatusText("Building triangles:" + ShortName);
        }
        if (TrianglesWithoutSlot > 0)
            Note("Surface slot " + std::to_string(Index) + " of " + ShortName + " does not exist: " +
                 std::to_string(TrianglesWithoutSlot) + " triangles are not kept");
        if (Result.SkippedIncomplete > 0)
            Note(std::to_string(Result.SkippedIncomplete) + " entities of " + ShortName +
                 " without an x or y coordinate were skipped (first: " + FirstIncomplete + ")");
        if (Result.MissingHeights > 0)
            Note(std::to_string(Result.MissingHeights) + " entities of " + ShortName +
                 " without a height were read with height 0 (first: " + FirstNoHeight + ")");
        if (PolylinesWithoutEnd > 0)
            Note(std::to_string(PolylinesWithoutEnd) + " polylines of " + ShortName +
                 " end without SEQEND (first at line " + std::to_string(FirstPolylineWithoutEnd) + ")");
        if (Result.TextsDiscarded > 0)
            Note(std::to_string(Result.TextsDiscarded) + " texts of " + ShortName + " are beyond the limit of " +
                 std::to_string(kDxfTextLimit - 1) + " texts and are not shown");
        if (!Result.Ok) Note(Result.Error);
        if (Host.ShowStatus) Host.ShowStatus(false);
        return std::move(Result);
    }

    void Note(const std::string& text) {
        Result.Report.push_back(text);
        platform::warnLog("DXF", text);
    }

    TTerrain& T;
    const int Index;
    const std::string FileName;
    const int FileNo;
    const TDxfImportHost& Host;
    std::string UpperName, ShortName;
    bool Geoid = false;
    TDxfImportResult Result;

    double W = 0;
    TWorldXYZ Centre;
    double Range = 0;
    double ProbeX = 0, ProbeY = 0;
    bool HaveProbeX = false, HaveProbeY = false;
    bool OriginOffered = false;

    LineSource* Src = nullptr;
    int64_t FileSize = 1;
    int LastPercent = 0;
    int64_t NextProgressCheck = 0;
    double V[kSlotCount] = {};
    uint32_t Seen = 0;
    TQuadFreeform* Surface = nullptr;
    scene::MeshObject* Mesh = nullptr;
    bool Reserved = false;
    FTGLLines* Segments = nullptr;
    std::vector<TWorldXYZ> ArcNodes;

    std::string FirstIncomplete, FirstNoHeight;
    int64_t TrianglesWithoutSlot = 0;
    int64_t PolylinesWithoutEnd = 0, FirstPolylineWithoutEnd = 0;
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenDesignFile(const std::string& name) {
    FilePtr f(std::fopen(name.c_str(), "rb"));
    if (!f) f.reset(std::fopen(platform::resolveCaseInsensitive(platform::toNativePath(name)).string().c_str(), "rb"));
    return f;
}

}  // namespace

TDxfImportResult ImportDXF(TTerrain& Terrain, int Index, const std::string& FileName, bool SwapXY, int FileNo,
                           const TDxfImportHost& Host) {
    DxfImporter importer(Terrain, Index, FileName, SwapXY, FileNo, Host);
    FilePtr probeFile = OpenDesignFile(FileName);
    std::optional<LineSource> probe;
    if (probeFile) probe.emplace(probeFile.get());
    int64_t size = 1;
    FilePtr mainFile = OpenDesignFile(FileName);
    std::optional<LineSource> main;
    if (mainFile) {
        if (std::fseek(mainFile.get(), 0, SEEK_END) == 0) size = std::ftell(mainFile.get());
        std::rewind(mainFile.get());
        main.emplace(mainFile.get());
    }
    return importer.Run(probe ? &*probe : nullptr, main ? &*main : nullptr, size);
}

TDxfImportResult ImportDXFBuffer(TTerrain& Terrain, int Index, const std::string& FileName, std::string_view Content,
                                 bool SwapXY, int FileNo, const TDxfImportHost& Host) {
    DxfImporter importer(Terrain, Index, FileName, SwapXY, FileNo, Host);
    LineSource probe(Content), main(Content);
    return importer.Run(&probe, &main, static_cast<int64_t>(Content.size()));
}

void SetOriginFromFile(TTerrain& Terrain, const std::string& FileName, double X, double Y, double Z,
                       const TDxfImportHost& Host) {
    if (Z == kNoHeightOrigin) Z = 0;
    Terrain.Origin.SetOrigin(kOriginPriorityProjectFile, FileName, X, Y, Z);
    const int gpsType = Host.GpsType ? Host.GpsType() : 0;
    const TWorldXYZ centre = Host.CenterPos ? Host.CenterPos() : TWorldXYZ{};
    if (gpsType == ReceiverType::Joystick && centre.X == 0 && Host.SetSimulatedPosition)
        Host.SetSimulatedPosition(Terrain.Origin.LocalToWorld(TAffineVector{0, 0, 0}));
}

void SetCullingSurface(TTerrain& Terrain, int Index) { Terrain.CullingSurfaceIndex = Index; }

int32_t ParseGroupCode(std::string_view Text, int& ErrorPos) {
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

namespace {

// Plain decimals of up to 15 digits, as writers put coordinates: the digits as an integer divided
// by a power of ten. Both are exact doubles, so the one rounding of the division gives the same
// value as the general conversion.
bool PlainDecimal(std::string_view t, double& value) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = t.data();
    const char* const e = p + t.size();
    const bool negative = p < e && *p == '-';
    if (negative) ++p;
    uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; p < e; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            m = m * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(m) / kPow10[fraction < 0 ? 0 : fraction];
    value = negative ? -v : v;
    return true;
}

}  // namespace

bool ParseDxfReal(std::string_view Text, double& Value) {
    if (PlainDecimal(Text, Value)) return true;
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

void BulgeArc(const TWorldXYZ& P1, const TWorldXYZ& P2, double Bulge, std::vector<TWorldXYZ>& Nodes) {
    const double dx = P2.X - P1.X, dy = P2.Y - P1.Y;
    const double c = std::hypot(dx, dy);
    const double r = std::abs(c / (2 * std::sin(2 * std::atan(Bulge))));
    if (!(c > 0) || !std::isfinite(r) || !(r > 0)) {
        Nodes.push_back(P2);
        return;
    }
    // Rounding can leave r just below c/2 for a bulge near 1: the centre is then on the chord.
    const double h = std::sqrt(std::max(0.0, r * r - c * c / 4));
    const double ux = -dy / c, uy = dx / c;
    const double mx = (P1.X + P2.X) / 2, my = (P1.Y + P2.Y) / 2;
    const double side = (Bulge > 1 || (Bulge > -1 && Bulge < 0)) ? 1.0 : -1.0;
    const double cx = mx + side * h * ux, cy = my + side * h * uy;

    constexpr double kTurn = 2 * std::numbers::pi;
    auto wrap = [&](double a) {
        a = std::fmod(a, kTurn);
        return a < 0 ? a + kTurn : a;
    };
    // Angles run from +Y towards +X: a point at angle a is centre + r (sin a, cos a).
    double start = wrap(std::atan2(P1.X - cx, P1.Y - cy));
    double end = wrap(start + 4 * std::atan(Bulge));
    if (Bulge > 0 && end < start) end += kTurn;
    if (Bulge < 0 && start < end) start += kTurn;

    const float rf = static_cast<float>(r);
    const int steps = rf / 2 >= kArcMaxStepsPerHalfTurn ? kArcMaxStepsPerHalfTurn
                                                        : std::max(kArcMinStepsPerHalfTurn, static_cast<int>(rf / 2));
    const double step = std::numbers::pi / steps * (Bulge > 0 ? 1 : -1);
    // Node k at start + k * step until the end is reached; the tolerance keeps rounding from
    // giving a second node on top of the end.
    constexpr double kSameAngle = 1e-9;
    for (int k = 0;; ++k) {
        const double a = start + k * step;
        if (Bulge > 0 ? a >= end - kSameAngle : a <= end + kSameAngle) break;
        Nodes.push_back({cx + r * std::sin(a), cy + r * std::cos(a), P2.Z});
    }
    Nodes.push_back({cx + r * std::sin(end), cy + r * std::cos(end), P2.Z});
}

std::string AxisOrderQuestion(double ProbeX) {
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", ProbeX);
    return std::string("Is ") + number + " your northing (X) coordinate?";
}
