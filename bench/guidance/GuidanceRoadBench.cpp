// One position's road without the window, per position: a GGA sentence's bytes through the
// generic reader and the project's transformation (PROJ), the guidance step and the status step,
// to record 101 built and encoded. Once on a design surface of 1,000,000 triangles (a quadtree
// query for the height under the tool) and once on a LIN-style centre line (the nearest sample
// on a 5 km alignment). The goal is well under 1 ms per position: the loop runs every 200 ms.
//
// The scene is replaced by a stand-in that answers the surface query with the design layer's
// quadtree query and ignores the drawing calls; the machine-control program by a fixed machine
// record (the bucket 2 m straight under the antenna).
#include "GPS.h"
#include "GridSurface.h"
#include "QuietTerrain.h"
#include "GuidanceResult.h"
#include "GuidanceStep.h"
#include "MachineLink.h"
#include "MainState.h"
#include "ReceiverInput.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "TlPos.h"
#include "Transformation.h"
#include "quadtree.h"
#include "terrainorigin.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kProjDefinition =
    "+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m +no_defs";
constexpr double kLat0 = 59.3333, kLon0 = 15.1667;   // south-west corner of the site
constexpr int kCellsX = 1000, kCellsY = 500;          // 1 m cells, two triangles each: 1,000,000
constexpr int kPositions = 1000;

struct Local {
    double X = 0, Y = 0;
};

Local localOf(double lat, double lon) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, kProjDefinition);
    const PJ_COORD out = proj_trans(p, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
    proj_destroy(p);
    proj_context_destroy(ctx);
    return {out.enu.n, out.enu.e};
}

double groundZ(double dx, double dy) { return 30 + 2 * std::sin(dx * 0.01) + std::cos(dy * 0.02); }

// The coordinate-system file of the run, removed at exit.
struct BenchFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tervio-road-bench-" + std::to_string(::getpid()));
    BenchFolder() { std::filesystem::create_directories(dir); }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

bool LoadProjectTransformation() {
    static BenchFolder folder;
    const auto path = folder.dir / "road.prm";
    std::ofstream(path, std::ios::binary) << "[TranslationMode]\ntm=11\n[Proj]\nParam=" << kProjDefinition << "\n";
    MainSettings().StartFilePath = folder.dir.string() + "/";
    return LoadTransformation(path.string(), false).Usable;
}

// GGA sentences at positions spread over the site (inside the surface, beside the line).
std::vector<std::string> Sentences() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dLat(0.0005, 0.0040), dLon(0.0010, 0.0150), h(30, 36);
    std::vector<std::string> out;
    for (int i = 0; i < kPositions; ++i) {
        const double lat = kLat0 + dLat(rng), lon = kLon0 + dLon(rng);
        const double latMin = (lat - 59) * 60, lonMin = (lon - 15) * 60;
        char body[160];
        std::snprintf(body, sizeof body, "GPGGA,120000.00,59%08.5f,N,015%08.5f,E,4,12,0.9,%.3f,M,0.000,M,1.0,0000",
                      latMin, lonMin, h(rng));
        unsigned char sum = 0;
        for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
        char line[200];
        std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
        out.emplace_back(line);
    }
    return out;
}

// The scene as guidance sees it: the surface query on the design quadtree, nothing drawn.
class SurfaceOnlyTerrain final : public QuietTerrain {
public:
    TTerrainOrigin Origin;
    TQuadtree Tree;
    bool QuerySurfaceHeight(int, const TWorldPoint& point, int, TSurfaceHit& hit, double, double) override {
        TSurfaceHeightHit h;
        if (!QuerySurfaceHeightOnTree(Tree, Origin, {point.X, point.Y, point.Z}, h)) return false;
        hit.Point = {point.X, point.Y, h.Z};
        hit.Normal = {h.Normal.X, h.Normal.Y, h.Normal.Z};
        return true;
    }
};

// The surface of 1,000,000 triangles over the site, in scene coordinates of the origin.
void BuildSurface(SurfaceOnlyTerrain& t, const Local& corner) {
    t.Origin.SetOrigin(1, "bench", corner.X, corner.Y, 30);
    std::vector<TAffineVector> grid;
    grid.reserve(size_t(kCellsX + 1) * (kCellsY + 1));
    for (int j = 0; j <= kCellsY; ++j)
        for (int i = 0; i <= kCellsX; ++i)
            grid.push_back(t.Origin.WorldXYZToLocal(corner.X + j, corner.Y + i, groundZ(j, i)));
    BuildSurfaceQuadtree(t.Tree, TriangulateGrid(grid, kCellsX, kCellsY));
}

// A centre line through the site, one sample every 0.5 m over 5 km, gently curving.
void BuildLine(TListPos& list, const Local& corner) {
    double x = corner.X + 250, y = corner.Y - 2000, dir = 1.5;
    for (int i = 0; i < 10000; ++i) {
        TPosRecord r;
        r.Station = 0.5 * i;
        r.X = x;
        r.Y = y;
        r.Height = 30 + 0.001 * i;
        r.CrossfallLeft = -2.5;
        r.CrossfallRight = 1.5;
        list.Append(r);
        dir += 0.0002 * std::sin(i * 0.001);
        x += 0.5 * std::cos(dir);
        y += 0.5 * std::sin(dir);
    }
    list.ComputeDirections();
}

// The windows around guidance, as the program's wiring joins them: the status window's two steps
// and record 101 built from the status window's result.
class RoadHooks final : public TGuidanceHooks {
public:
    RoadHooks(TStatusGuidance& status, TGuidanceState& state) : status_(status), state_(state) {}
    TMachineRecord101 Record{};
    size_t Records = 0;

    TStatusStepInput Input() const {
        TStatusStepInput in;
        in.ExaSyst = 3;
        in.TimerPeriodMs = 200;
        in.HeadingSource = 2;
        const aGPS& p = GpsData[kPositionRecord];
        in.Gps = {p.X, p.Y, p.Z, p.Latitude, p.Longitude, p.Quality, kNoHeading, 0};
        in.Machine = &machine_;
        in.WritePipeOpen = true;
        return in;
    }
    // The values the wiring gathers for record 101, then the one builder and the encoder.
    void SendMachineRecord101() override {
        TMachineSendValues v;
        v.BucketZ = state_.BucketPos.Z;
        v.AlignmentHeight = state_.AlignmentSample.Height;
        const aGPS& p = GpsData[kPositionRecord];
        v.Gps1 = {p.X, p.Y, p.Z};
        v.Quality1 = p.Quality;
        v.CentreDirectionGon = state_.CentreDirection;
        Record = EncodeMachineRecord101(MachineRecordValues(v, &status_.Result));
        ++Records;
    }
    bool HasStatusWindow() override { return true; }
    void StatusNewXYZPos(bool fromCentre, double x, double y, double z) override {
        status_.NewXYZPos(Input(), fromCentre, x, y, z);
    }
    void StatusNewHalvoricData() override { status_.NewHalvoricData(Input()); }
    bool TakeNewMachineData(TGuidanceMachineData& m) override {
        m = GuidanceMachineView(machine_, "Std");
        return true;
    }
    bool WritePipeOpen() override { return true; }
    void SetMachine(const TMachineData& m) { machine_ = m; }

private:
    TStatusGuidance& status_;
    TGuidanceState& state_;
    TMachineData machine_{};
};

enum class Design { Surface, Line };

void RunRoad(benchmark::State& state, Design design) {
    if (!LoadProjectTransformation()) {
        state.SkipWithError(Transformation().LoadProblem.c_str());
        return;
    }
    const Local corner = localOf(kLat0, kLon0);
    static SurfaceOnlyTerrain terrain;
    static bool surfaceBuilt = false;
    if (design == Design::Surface && !surfaceBuilt) {
        BuildSurface(terrain, corner);
        surfaceBuilt = true;
    }
    TListPos line;
    if (design == Design::Line) BuildLine(line, corner);

    TMainSettings& ms = MainSettings();
    ms.ExaSyst = 3;
    ms.GpsType = 2;
    ms.TimerPeriodMs = 200;
    ms.UseAutoReload = 0;
    MainState() = TMainState{};
    MainState().StartingUp = 0;
    InitReceiverRecords();
    GpsData[kPositionRecord].ForwardAtOnce = 1;

    platform::FakeClock clock{1'000'000};
    TGuidanceState guidance;
    guidance.ActiveFileKind = design == Design::Surface ? kFileDxf : kFileLin;
    int32_t outside = 0;
    TSettingsXYZ centre{corner.X, corner.Y, 30};
    TStatusGuidance status(guidance, outside, centre, clock);
    status.Terrain = &terrain;
    status.Design.ActiveFileKind = guidance.ActiveFileKind;
    status.Design.ActiveSurface = design == Design::Surface ? 1 : 0;
    status.Design.Line = design == Design::Line ? &line : nullptr;
    RoadHooks hooks(status, guidance);
    TMachineData bucket{};
    bucket.Bno = 100;
    bucket.TipHeight = -2.0f;
    hooks.SetMachine(bucket);
    status.Hooks.SendMachineRecord101 = [&hooks] { hooks.SendMachineRecord101(); };
    // On a line only the drawing calls reach the scene; the surface query is not asked.
    TGuidanceContext gctx{guidance, &terrain, hooks, clock};

    TReceiverHooks rxHooks;
    rxHooks.WGS84ToLocal = [](double lat, double lon, double h, double sep, TLocalXYZ& out) {
        return WGS84ToLocal(out.X, out.Y, out.Z, lat, lon, h, sep) ? TransformResult::Done : TransformResult::Invalid;
    };
    rxHooks.NewPosition = [&gctx](const TLocalPosition& p) { NewXYZPos(gctx, p); };
    TReceiverInputState inputState;
    TReceiverContext rx{TReceiverSettings{}, inputState, rxHooks, clock, GpsData[kDirectionRecord]};
    rx.settings.GpsType = 2;
    rx.settings.GpsJavadStyle = 1;

    const std::vector<std::string> sentences = Sentences();
    size_t i = 0, onDesign = 0;
    for (auto _ : state) {
        clock.advance(1000);   // a new loop period: neither step is throttled
        TBytePort port(sentences[i]);
        i = (i + 1) % sentences.size();
        ReadReceiverPort(rx, port.InCount(), port, GpsData[kPositionRecord]);
        onDesign += status.Result.DZCurrent;
        benchmark::DoNotOptimize(hooks.Record);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records_per_position"] = double(hooks.Records) / double(state.iterations());
    state.counters["on_design"] = double(onDesign) / double(state.iterations());
}

void BM_GgaToRecord101_Surface1MTriangles(benchmark::State& s) { RunRoad(s, Design::Surface); }
void BM_GgaToRecord101_Line(benchmark::State& s) { RunRoad(s, Design::Line); }
BENCHMARK(BM_GgaToRecord101_Surface1MTriangles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GgaToRecord101_Line)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
