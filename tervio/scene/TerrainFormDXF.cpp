#include "TerrainFormDXF.h"
#include "LargePages.h"
#include "ThreadParts.h"

#include "Log.h"
#include "MachineKinds.h"
#include "Paths.h"
#include "PointFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace {

constexpr scene::Color kDxfLineColor{1.0f, 0.11f, 0.68f, 1.0f};
constexpr scene::Color kDxfTextColor{1.0f, 0.5f, 0.0f, 1.0f};
constexpr double kMaxTextHeightM = 10.0;
constexpr int kCircleNodes = 19;            // every 20 degrees, the last on the first
constexpr int kArcMinStepsPerHalfTurn = 18;
constexpr int kArcMaxStepsPerHalfTurn = 1000;
constexpr double kNoHeightOrigin = 10000.0; // a placeholder height some writers put on the first point
constexpr int kPointMarkerKind = -3;

std::string FileNameOnly(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Builds the scene objects of one file from the entities the reader hands over.
class DxfImporter final : public DxfSink {
public:
    DxfImporter(TTerrain& terrain, int index, const std::string& fileName, bool swapXY, int fileNo,
                const TDxfImportHost& host)
        : T(terrain), Index(index), FileName(fileName), FileNo(fileNo), Host(host) {
        Result.SwapXY = swapXY;
        UpperName = platform::toUpperAscii(fileName);
        ShortName = FileNameOnly(fileName);
        Geoid = UpperName.find(".GEOID") != std::string::npos;
    }

    TDxfImportResult Run(DxfLines* probe, DxfLines* main, int64_t size) {
        if (!Start()) return Finish(false);
        if (probe) First = ProbeDxfFirstXY(*probe);
        DecideAxisOrder();
        if (!main) {
            Result.Ok = false;
            Result.Error = "Cannot open " + ShortName;
            return Finish(true);
        }
        Read(*main, size);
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

    void DecideAxisOrder() {
        if (Centre.X == 0) {
            std::optional<bool> northing;
            if (Host.AskYesNo) northing = Host.AskYesNo(kAxisOrderCaption, AxisOrderQuestion(First.HaveX ? First.X : 0));
            if (northing) Result.SwapXY = !*northing;
            else
                Note("No machine position while reading " + ShortName + ": DXF x is taken as " +
                     (Result.SwapXY ? "easting" : "northing") + " as the setting says");
        } else if (First.HaveX && First.HaveY) {
            Result.SwapXY = T.Origin.IsYXOrder(First.X, First.Y);
        }
    }

    // ---- The entities ----
    void Read(DxfLines& src, int64_t size) {
        if (Surface) {
            Surface->meshObjects.clear();
            Surface->meshObjects.emplace_back().name = FileName;
            Mesh = &Surface->meshObjects.back();
        }
        DxfReadOptions options;
        options.SwapXY = Result.SwapXY;
        options.Size = size;
        options.ExtentMin = &T.ExtentMin;
        options.ExtentMax = &T.ExtentMax;
        const DxfReadResult r = ReadDxfEntities(src, options, *this);
        MeshPages.Wait();
        if (Mesh) {
            // The room the estimate reserved beyond the faces read holds no memory.
            const size_t v = Mesh->vertices.size(), n = Mesh->normals.size();
            platform::ReleasePages(Mesh->vertices.data() + v, (Mesh->vertices.capacity() - v) * sizeof(scene::Vec3));
            platform::ReleasePages(Mesh->normals.data() + n, (Mesh->normals.capacity() - n) * sizeof(scene::Vec3));
        }
        Result.SkippedIncomplete = r.SkippedIncomplete;
        Result.EntitiesSection = r.EntitiesFound;
        Result.SectionEnded = r.SectionEnded;
        Result.Entities += r.SkippedIncomplete;
        Result.MissingHeights = r.MissingHeights;
        FirstIncomplete = r.FirstIncomplete;
        FirstNoHeight = r.FirstNoHeight;
        PolylinesWithoutEnd = r.PolylinesWithoutEnd;
        FirstPolylineWithoutEnd = r.FirstPolylineWithoutEnd;
        if (!r.Ok) {
            Result.Ok = false;
            Result.Error = ShortName + " line " + std::to_string(r.ErrorLine) + ": " + r.Error;
        }
    }

    void Progress(int percent) override {
        if (Host.Progress) Host.Progress(percent);
    }

    bool WantsTexts() override {
        ++Result.Entities;   // a text that is read is counted once, here
        return Host.ShowTexts && Host.ShowTexts() == 1;
    }

    void FirstCoordinate(const TWorldXYZ& p) override {
        SetOriginFromFile(T, FileName, p.X, p.Y, p.Z, Host);
        ReadMachineWindow();   // a simulated machine may just have moved to the design
    }

    scene::Vec3 Local(double x, double y, double z) const {
        const TAffineVector a = T.Origin.WorldXYZToLocal(x, y, z);
        return {a.x, a.y, a.z};
    }
    scene::Vec3 Local(const TWorldXYZ& p) const { return Local(p.X, p.Y, p.Z); }

    // Growing the mesh step by step would write every vertex several times over; room that is
    // reserved but never filled is address space only. The estimate goes by the first face and
    // never past the faces the file can hold, but a file whose first face is short and whose rest
    // is mostly other entities still reserves far more than it fills.
    void ExpectFaces(int64_t faces) override {
        if (!Mesh) return;
        Mesh->vertices.reserve(static_cast<size_t>(faces) * 3);
        Mesh->normals.reserve(static_cast<size_t>(faces) * 3);
        platform::PreferLargePages(Mesh->vertices.data(), Mesh->vertices.capacity() * sizeof(scene::Vec3));
        platform::PreferLargePages(Mesh->normals.data(), Mesh->normals.capacity() * sizeof(scene::Vec3));
        // The faces arrive on this thread, which would otherwise also take every page fault of
        // the two arrays; another thread makes their pages ready while the reading goes on, a
        // lead ahead of the faces stored, so that room the faces never reach is never touched. On
        // one processor that thread would only take the reading's time: the pages fault in as the
        // faces fill them.
        NextFillReport = kFillReportVertices;
        if (platform::UsableProcessors() > 1)
            MeshPages.Start(Mesh->vertices.data(), Mesh->vertices.capacity() * sizeof(scene::Vec3),
                            Mesh->normals.data(), Mesh->normals.capacity() * sizeof(scene::Vec3), kMeshPagesLeadBytes);
    }

    void Face(const TWorldXYZ& A, const TWorldXYZ& B, const TWorldXYZ& C) override {
        ++Result.Entities;
        if (!Geoid && !(InRange(A.X, A.Y) && InRange(B.X, B.Y) && InRange(C.X, C.Y))) {
            ++Result.TrianglesOutOfRange;
            return;
        }
        if (!Mesh) {
            ++TrianglesWithoutSlot;
            return;
        }
        const scene::Vec3 a = Local(A), b = Local(B), c = Local(C);
        const scene::Vec3 n = scene::normalized(scene::cross(a - b, c - b));
        if (n.z > 0) Store(b, a, c, n);
        else Store(a, b, c, -n);
        ++Result.Triangles;
    }

    void Store(scene::Vec3 p, scene::Vec3 q, scene::Vec3 r, scene::Vec3 n) {
        // More faces than expected: the arrays are about to move, away from the pages being made ready.
        if (Mesh->vertices.size() + 3 > Mesh->vertices.capacity() || Mesh->normals.size() + 3 > Mesh->normals.capacity())
            MeshPages.Wait();
        // One by one: a range insert of three costs more than the three corners themselves.
        std::vector<scene::Vec3>& v = Mesh->vertices;
        std::vector<scene::Vec3>& m = Mesh->normals;
        v.push_back(p), v.push_back(q), v.push_back(r);
        m.push_back(n), m.push_back(n), m.push_back(n);
        if (v.size() >= NextFillReport) {
            MeshPages.Filled(v.size() * sizeof(scene::Vec3));
            NextFillReport = v.size() + kFillReportVertices;
        }
    }

    void Point(const TWorldXYZ& p) override {
        ++Result.Entities;
        if (!InRange(p.X, p.Y)) return;
        T.AddPointMarker(kPointMarkerKind, p, FileNo, "", W);
        ++Result.Points;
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

    void AddNode(FTGLLines& line, const TWorldXYZ& p) const { line.addNode(Local(p)); }

    void Circle(const TWorldXYZ& c, double radius) override {
        ++Result.Entities;
        if (!InRange(c.X, c.Y)) return;
        auto line = NewLine(scene::SplineMode::Lines);
        for (int i = 0; i < kCircleNodes; ++i) {
            const double t = (i * 20.0) * std::numbers::pi / 180.0;
            AddNode(*line, {c.X + radius * std::cos(t), c.Y + radius * std::sin(t), c.Z});
        }
        line->structureChanged();
        T.ContainerPoint->addChild(std::move(line));
        ++Result.Circles;
    }

    void Line(const TWorldXYZ& a, const TWorldXYZ& b) override {
        ++Result.Entities;
        if (!InRange(a.X, a.Y)) return;
        if (!Segments) Segments = static_cast<FTGLLines*>(T.ContainerPoint->addChild(NewLine(scene::SplineMode::Segments)));
        AddNode(*Segments, a);
        AddNode(*Segments, b);
        Segments->structureChanged();
        ++Result.LineSegments;
    }

    // A polyline enters the scene at its end, with two vertices or more; one cut short by a bad
    // number is dropped.
    void PolylineBegin() override {
        Polyline = NewLine(scene::SplineMode::Lines);
        VertexCount = 0;
        PrevBulge = 0;
    }

    void Vertex(const TWorldXYZ& p, double bulge) override {
        ++Result.Entities;
        ++VertexCount;
        if (VertexCount > 1) AddSegment(*Polyline, Prev, PrevBulge, p, VertexCount);
        Prev = p;
        PrevBulge = bulge;
    }

    void PolylineEnd() override {
        if (VertexCount > 1) {
            Polyline->structureChanged();
            T.ContainerPoint->addChild(std::move(Polyline));
            ++Result.Polylines;
        }
        Polyline.reset();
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

    void Text(const DxfText& t) override {
        double x = t.Position.X, y = t.Position.Y;
        const double z = t.Position.Z, height = t.HeightM, rotationDeg = t.RotationDeg;
        if (!InRange(x, y)) return;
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
        label->Text = std::string(t.Text);
        label->TextHeight = static_cast<float>(std::min(height, kMaxTextHeightM));
        label->material.front.diffuse = kDxfTextColor;
        if (++T.DxfTextCount < kDxfTextLimit) {
            T.ContainerText->addChild(std::move(label));
            ++Result.Texts;
        } else {
            ++Result.TextsDiscarded;
        }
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
    DxfFirstXY First;

    TQuadFreeform* Surface = nullptr;
    scene::MeshObject* Mesh = nullptr;
    platform::PagePopulator MeshPages;   // the reserved room of Mesh's arrays, while the faces come
    // Two of its steps ahead: far enough that the faces do not catch up with it when it is kept
    // waiting for a while (a step takes the faces tens of milliseconds to fill, the thread a few
    // to make ready), near enough that a reserve the faces never reach costs a few megabytes; the
    // faces stored are told in steps of a megabyte of vertices.
    static constexpr size_t kMeshPagesLeadBytes = 2 * platform::PagePopulator::kStep;
    static constexpr size_t kFillReportVertices = (size_t{1} << 20) / sizeof(scene::Vec3);
    size_t NextFillReport = kFillReportVertices;
    FTGLLines* Segments = nullptr;
    std::unique_ptr<FTGLLines> Polyline;   // the polyline being read
    int VertexCount = 0;
    TWorldXYZ Prev;
    double PrevBulge = 0;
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

// A folder opens and reads as an empty file: it is not opened.
FilePtr OpenRegularFile(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return nullptr;
    return FilePtr(std::fopen(name.c_str(), "rb"));
}

FilePtr OpenDesignFile(const std::string& name) {
    FilePtr f = OpenRegularFile(name);
    if (!f) f = OpenRegularFile(platform::resolveCaseInsensitive(platform::toNativePath(name)).string());
    return f;
}

}  // namespace

TDxfImportResult ImportDXF(TTerrain& Terrain, int Index, const std::string& FileName, bool SwapXY, int FileNo,
                           const TDxfImportHost& Host) {
    DxfImporter importer(Terrain, Index, FileName, SwapXY, FileNo, Host);
    FilePtr probeFile = OpenDesignFile(FileName);
    std::optional<DxfLines> probe;
    if (probeFile) probe.emplace(probeFile.get());
    int64_t size = 1;
    FilePtr mainFile = OpenDesignFile(FileName);
    std::optional<DxfLines> main;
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
    DxfLines probe(Content), main(Content);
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
