// Reading a large DXF design surface: a generated file of at least 100 MB of 3DFACEs (a 1 m TIN
// at grid coordinates, as survey software exports it) read into the scene's surface mesh, with
// the surface quadtree built over it, as the guidance needs it before its first height query.
// Reported in MB/s and triangles/s, and so is the DXF reading alone, without building anything.
//
// Beside it, when /usr/bin/python3 can import ezdxf, the time ezdxf.readfile takes on the same
// file (timed inside the interpreter; its start-up is timed apart), the two run alternately the
// same number of times, and the ratio of the medians.
#include "Compare.h"
#include "DxfReader.h"
#include "EzdxfRunner.h"
#include "TerrainFormDXF.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t kMinFileBytes = 100'000'000;
constexpr double kEast0 = 412000.0, kNorth0 = 6712000.0;

std::string g_path;
int64_t g_bytes = 0;
int64_t g_triangles = 0;
double g_bestSeconds = 0;
double g_importSeconds = 0, g_treeSeconds = 0;   // of the best run

double Height(int i, int j) { return 100 + 5 * std::sin(i * 0.01) + 3 * std::cos(j * 0.02) + 0.001 * ((i * 7 + j * 13) % 97); }

// Rows of 1 m squares, two faces each, until the file is large enough.
void WriteSurface(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fputs("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n", f);
    constexpr int kColumns = 600;
    auto face = [&](double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3, double z3) {
        std::fprintf(f,
                     "  0\n3DFACE\n  8\nTIN\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 11\n%.3f\n 21\n%.3f\n 31\n%.3f\n"
                     " 12\n%.3f\n 22\n%.3f\n 32\n%.3f\n 13\n%.3f\n 23\n%.3f\n 33\n%.3f\n",
                     x1, y1, z1, x2, y2, z2, x3, y3, z3, x3, y3, z3);
    };
    for (int j = 0; std::ftell(f) < kMinFileBytes; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const double x = kEast0 + i, y = kNorth0 + j;
            face(x, y, Height(i, j), x + 1, y, Height(i + 1, j), x + 1, y + 1, Height(i + 1, j + 1));
            face(x, y, Height(i, j), x + 1, y + 1, Height(i + 1, j + 1), x, y + 1, Height(i, j + 1));
        }
    std::fputs("  0\nENDSEC\n  0\nEOF\n", f);
    std::fclose(f);
}

TDxfImportHost Host() {
    TDxfImportHost host;
    host.CenterPos = [] { return TWorldXYZ{kNorth0 + 100, kEast0 + 300, 0}; };
    host.MapDist = [] { return 1e6; };
    return host;
}

void BM_ImportDxfSurface(benchmark::State& state) {
    const TDxfImportHost host = Host();
    for (auto _ : state) {
        state.PauseTiming();
        auto terrain = std::make_unique<TTerrain>();
        terrain->FormCreate();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const TDxfImportResult r = ImportDXF(*terrain, 103, g_path, false, 3, host);
        const auto t1 = std::chrono::steady_clock::now();
        TQuadFreeform* surface = terrain->SurfaceObjects[103];
        surface->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
        const auto t2 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t2 - t0).count();
        if (!r.Ok || !surface->Quadtree()) state.SkipWithError("import failed");
        g_triangles = r.Triangles;
        if (g_bestSeconds == 0 || s < g_bestSeconds) {
            g_bestSeconds = s;
            g_importSeconds = std::chrono::duration<double>(t1 - t0).count();
            g_treeSeconds = std::chrono::duration<double>(t2 - t1).count();
        }
        state.PauseTiming();
        terrain.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(g_triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(g_bytes) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportDxfSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reading alone (lines, group codes, numbers, entities) with a sink that only counts: the
// share of the import that is DXF parsing rather than building the scene.
class CountingSink final : public DxfSink {
public:
    void FirstCoordinate(const TWorldXYZ&) override {}
    void Face(const TWorldXYZ&, const TWorldXYZ&, const TWorldXYZ&) override { ++Faces; }
    void Point(const TWorldXYZ&) override {}
    void Circle(const TWorldXYZ&, double) override {}
    void Line(const TWorldXYZ&, const TWorldXYZ&) override {}
    void PolylineBegin() override {}
    void Vertex(const TWorldXYZ&, double) override {}
    void PolylineEnd() override {}
    int64_t Faces = 0;
};

void BM_ReadDxfSurface(benchmark::State& state) {
    int64_t faces = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(g_path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot open the file");
            break;
        }
        DxfLines lines(f);
        CountingSink sink;
        DxfReadOptions options;
        options.Size = g_bytes;
        const DxfReadResult r = ReadDxfEntities(lines, options, sink);
        std::fclose(f);
        if (!r.Ok) state.SkipWithError("reading failed");
        faces = sink.Faces;
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(faces) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(g_bytes) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadDxfSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One import with its quadtree, as timed for the comparison; seconds, or -1 on failure.
double TervioImport() {
    const TDxfImportHost host = Host();
    auto terrain = std::make_unique<TTerrain>();
    terrain->FormCreate();
    const auto t0 = std::chrono::steady_clock::now();
    const TDxfImportResult r = ImportDXF(*terrain, 103, g_path, false, 3, host);
    g_triangles = r.Triangles;
    TQuadFreeform* surface = r.Ok ? terrain->SurfaceObjects[103] : nullptr;
    if (surface) surface->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return surface && surface->Quadtree() ? s : -1;
}

int64_t g_ezdxfFaces = 0;   // 3DFACEs ezdxf found in the file

// ezdxf.readfile on the file, timed inside the interpreter; seconds, or -1 on failure.
double EzdxfRead() {
    const std::string out = g_path + ".ezdxf-seconds";
    const int rc = bench::RunProgram({bench::kEzdxfPython, "-c",
                        "import sys, time, ezdxf\nt = time.perf_counter()\ndoc = ezdxf.readfile(sys.argv[1])\n"
                        "t = time.perf_counter() - t\n"
                        "open(sys.argv[2], 'w').write('%r %d' % (t, len(doc.modelspace().query('3DFACE'))))\n",
                        g_path, out});
    double seconds = -1;
    if (rc == 0) std::ifstream(out) >> seconds >> g_ezdxfFaces;
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return seconds;
}

void CompareWithEzdxf() {
    if (g_bestSeconds > 0) std::printf("\nbest run: reading %.3f s, quadtree %.3f s\n", g_importSeconds, g_treeSeconds);
    if (!bench::HaveEzdxf()) {
        std::printf("ezdxf not installed for %s: no comparison\n", bench::kEzdxfPython);
        return;
    }
    constexpr int kRuns = 3;
    std::vector<int> order;
    for (int i = 0; i < 2 * kRuns; ++i) order.push_back(i % 2);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<double> tervio, ezdxf, startup;
    bool ok = true;
    for (int who : order) {
        const double s = who == 0 ? TervioImport() : EzdxfRead();
        ok = ok && s > 0;
        (who == 0 ? tervio : ezdxf).push_back(s);
    }
    startup.resize(kRuns);
    for (double& s : startup) s = bench::Seconds([] { bench::RunProgram({bench::kEzdxfPython, "-c", "import ezdxf"}); });
    if (!ok) {
        std::printf("a run failed: no comparison\n");
        return;
    }
    const double t = bench::Median(tervio), e = bench::Median(ezdxf);
    const double mb = static_cast<double>(g_bytes) / 1e6;
    std::printf("\nfile: %.1f MB, %lld triangles\n", mb, static_cast<long long>(g_triangles));
    std::printf("ImportDXF + quadtree: %8.3f s  %8.1f MB/s  (median of %d)\n", t, mb / t, kRuns);
    std::printf("ezdxf.readfile:       %8.3f s  %8.1f MB/s  (median of %d, timed inside the interpreter)\n", e,
                mb / e, kRuns);
    std::printf("interpreter start with import ezdxf, apart: %.3f s\n", bench::Median(startup));
    bench::Report("DXF 3DFACE import with mesh and quadtree, 100 MB", bench::Time(t), "ezdxf readfile " + bench::Time(e),
                  e / t, 100, g_triangles > 0 && g_triangles == g_ezdxfFaces);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_path = (std::filesystem::temp_directory_path() / ("tervio-bench-dxf-" + std::to_string(getpid()) + ".dxf")).string();
    int rc = 0;
    try {
        WriteSurface(g_path);
        g_bytes = static_cast<int64_t>(std::filesystem::file_size(g_path));
        benchmark::RunSpecifiedBenchmarks();
        CompareWithEzdxf();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_design_dxf: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(g_path, ec);
    return rc;
}
