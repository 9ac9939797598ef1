// Reading a large DXF design surface: a generated file of at least 100 MB of 3DFACEs (a 1 m TIN
// at grid coordinates, as survey software exports it) read into the scene's surface mesh, with
// the surface quadtree built over it, as the guidance needs it before its first height query.
// Reported in MB/s and triangles/s, and so is the DXF reading alone, without building anything.
//
// Beside it, on one processor each side, two peers reading the same file into a vertex list:
// ezdxf's fastest reading (its single-pass iteration over the modelspace, 3DFACE only, timed
// inside the interpreter) when /usr/bin/python3 can import ezdxf, and dxflib (C++) when it was
// found at build time. The runs alternate, the ratio is that of the medians, and each peer's
// vertices are checked against Tervio's mesh. Then the same at four times the size (400 MB),
// with the peak memory of each side; `--no-scale` leaves that one out, `--no-peers` every
// comparison.
#include "Compare.h"
#include "DxfReader.h"
#include "EzdxfRunner.h"
#include "TerrainFormDXF.h"

#include <benchmark/benchmark.h>

#ifdef TERVIO_HAVE_DXFLIB
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kMinFileBytes = 100'000'000;
constexpr int64_t kScaleFileBytes = 400'000'000;
constexpr double kEast0 = 412000.0, kNorth0 = 6712000.0;

std::string g_path;
int64_t g_bytes = 0;
int64_t g_triangles = 0;
double g_bestSeconds = 0;
double g_importSeconds = 0, g_treeSeconds = 0;   // of the best run

double Height(int i, int j) { return 100 + 5 * std::sin(i * 0.01) + 3 * std::cos(j * 0.02) + 0.001 * ((i * 7 + j * 13) % 97); }

// Rows of 1 m squares, two faces each, until the file holds minBytes; a note (a TEXT, which no
// surface reading takes) closes the section, as survey exports often do.
void WriteSurface(const std::string& path, int64_t minBytes) {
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
    for (int j = 0; std::ftell(f) < minBytes; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const double x = kEast0 + i, y = kNorth0 + j;
            face(x, y, Height(i, j), x + 1, y, Height(i + 1, j), x + 1, y + 1, Height(i + 1, j + 1));
            face(x, y, Height(i, j), x + 1, y + 1, Height(i + 1, j + 1), x, y + 1, Height(i, j + 1));
        }
    std::fputs("  0\nTEXT\n  8\nNOTES\n 10\n412000.0\n 20\n6712000.0\n 30\n0.0\n 40\n1.0\n  1\nTIN\n", f);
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

// Tervio's side: ImportDXF into a new terrain and the surface's quadtree, as the guidance needs
// them. The terrain stays for the caller when `keep` is given.
struct TervioRun {
    double seconds = -1;
    int64_t triangles = 0;
};

TervioRun TervioImport(const std::string& path, std::unique_ptr<TTerrain>* keep = nullptr) {
    const TDxfImportHost host = Host();
    auto terrain = std::make_unique<TTerrain>();
    terrain->FormCreate();
    TervioRun run;
    const auto t0 = std::chrono::steady_clock::now();
    const TDxfImportResult r = ImportDXF(*terrain, 103, path, false, 3, host);
    TQuadFreeform* surface = r.Ok ? terrain->SurfaceObjects[103] : nullptr;
    if (surface) surface->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.triangles = r.Triangles;
    run.seconds = surface && surface->Quadtree() ? s : -1;
    if (keep) *keep = std::move(terrain);
    return run;
}

// A peer's reading: seconds, its own peak memory when it knows it, and the corners of every
// face in file order (x, y, z each).
struct PeerRun {
    double seconds = -1;
    double peakBytes = -1;
    std::vector<double> xyz;
};

// ezdxf's single-pass iteration over the modelspace's 3DFACEs (its fastest reading, and the one
// its documentation gives for large files), collecting the corners; timed inside the interpreter.
// The corners and the interpreter's peak memory are written out after the timing.
PeerRun EzdxfRead(const std::string& path, bool keepVertices) {
    const std::string out = path + ".ezdxf";
    const int rc = bench::RunProgram(
        {bench::kEzdxfPython, "-c",
         "import sys, time, array, resource\n"
         "from ezdxf.addons import iterdxf\n"
         "t = time.perf_counter()\n"
         "xyz = []\n"
         "with open(sys.argv[1], 'rb') as f:\n"
         "    for e in iterdxf.single_pass_modelspace(f, types=['3DFACE']):\n"
         "        v = (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3)\n"
         "        for k in ((0, 1, 2), (0, 2, 3)) if v[3] != v[2] else ((0, 1, 2),):\n"
         "            for i in k: xyz.extend(v[i])\n"
         "t = time.perf_counter() - t\n"
         "if sys.argv[3] == '1': array.array('d', xyz).tofile(open(sys.argv[2] + '.xyz', 'wb'))\n"
         "open(sys.argv[2], 'w').write('%r %d' % (t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n",
         path, out, keepVertices ? "1" : "0"});
    PeerRun run;
    double maxRssKb = -1;
    if (rc == 0) std::ifstream(out) >> run.seconds >> maxRssKb;
    run.peakBytes = maxRssKb * 1024;
    if (rc == 0 && keepVertices) {
        std::ifstream in(out + ".xyz", std::ios::binary);
        const auto bytes = std::filesystem::file_size(out + ".xyz");
        run.xyz.resize(bytes / sizeof(double));
        in.read(reinterpret_cast<char*>(run.xyz.data()), static_cast<std::streamsize>(run.xyz.size() * sizeof(double)));
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove(out + ".xyz", ec);
    return run;
}

#ifdef TERVIO_HAVE_DXFLIB
// dxflib's reading with a creation interface that keeps each 3DFACE's corners.
class VertexList final : public DL_CreationAdapter {
public:
    void add3dFace(const DL_3dFaceData& d) override {
        auto corner = [&](int i) { xyz.insert(xyz.end(), {d.x[i], d.y[i], d.z[i]}); };
        corner(0), corner(1), corner(2);
        if (d.x[3] != d.x[2] || d.y[3] != d.y[2] || d.z[3] != d.z[2]) corner(0), corner(2), corner(3);
    }
    std::vector<double> xyz;
};

PeerRun DxflibRead(const std::string& path) {
    PeerRun run;
    VertexList list;
    run.seconds = bench::Seconds([&] {
        DL_Dxf dxf;
        if (!dxf.in(path, &list)) run.seconds = -1;
    });
    run.xyz.swap(list.xyz);
    return run;
}
constexpr bool kHaveDxflib = true;
#else
PeerRun DxflibRead(const std::string&) { return {}; }
constexpr bool kHaveDxflib = false;
#endif

// The largest distance, along any axis, between the mesh's triangle corners (back in world
// coordinates) and a peer's, in file order; infinity when they differ in count.
double WorstDifference(TTerrain& terrain, const std::vector<double>& xyz) {
    TQuadFreeform* surface = terrain.SurfaceObjects[103];
    if (!surface) return INFINITY;
    const std::vector<TAffineVector> mesh = surface->TriangleVertices();
    if (mesh.size() * 3 != xyz.size() || mesh.empty()) return INFINITY;
    // The reader may take the file's columns in either order; the first corner says which.
    const TWorldXYZ first = terrain.Origin.LocalToWorld(mesh[0]);
    const bool swapped = std::fabs(first.X - xyz[0]) > std::fabs(first.Y - xyz[0]);
    double worst = 0;
    for (size_t i = 0; i < mesh.size(); ++i) {
        const TWorldXYZ w = terrain.Origin.LocalToWorld(mesh[i]);
        const double x = swapped ? w.Y : w.X, y = swapped ? w.X : w.Y;
        worst = std::max({worst, std::fabs(x - xyz[3 * i]), std::fabs(y - xyz[3 * i + 1]), std::fabs(w.Z - xyz[3 * i + 2])});
    }
    return worst;
}

constexpr double kToleranceM = 1e-3;   // the mesh holds float offsets from the origin

// One size: `runs` alternating runs of Tervio and each peer (ezdxf `ezdxfRuns` times, it is
// slow), the medians, the coordinates of each peer against Tervio's mesh; at scale the peak
// memory of each side stands beside its time.
void Compare(const std::string& path, const char* size, int runs, int ezdxfRuns, bool memory, bench::OneProcessor& cpu) {
    const int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    const bool ezdxf = bench::HaveEzdxf();
    if (!ezdxf) std::printf("ezdxf not installed for %s: no comparison with it\n", bench::kEzdxfPython);
    if (!kHaveDxflib) std::printf("dxflib not found at build time: no comparison with it\n");

    // The outputs first: one run of each side keeping what it read.
    std::unique_ptr<TTerrain> terrain;
    double tervioPeak = -1;
    TervioRun first;
    tervioPeak = bench::PeakRise([&] { first = TervioImport(path, &terrain); });
    const int64_t triangles = first.triangles;
    double dxflibWorst = INFINITY, ezdxfWorst = INFINITY, dxflibPeak = -1, ezdxfPeak = -1;
    if (kHaveDxflib) {
        PeerRun r;
        dxflibPeak = bench::PeakRise([&] { r = DxflibRead(path); });
        dxflibWorst = r.seconds > 0 && first.seconds > 0 ? WorstDifference(*terrain, r.xyz) : INFINITY;
    }
    if (ezdxf) {
        PeerRun r = EzdxfRead(path, true);
        ezdxfPeak = r.peakBytes;
        ezdxfWorst = r.seconds > 0 && first.seconds > 0 ? WorstDifference(*terrain, r.xyz) : INFINITY;
    }
    terrain.reset();

    std::vector<int> order;
    for (int i = 0; i < runs; ++i) {
        order.push_back(0);
        if (kHaveDxflib) order.push_back(1);
        if (ezdxf && i < ezdxfRuns) order.push_back(2);
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<double> times[3];
    bool ok = first.seconds > 0;
    for (int who : order) {
        const double s = who == 0 ? TervioImport(path).seconds : who == 1 ? DxflibRead(path).seconds : EzdxfRead(path, false).seconds;
        ok = ok && s > 0;
        times[who].push_back(s);
    }
    std::vector<double> threaded;
    cpu.Unpinned([&] {
        for (int i = 0; i < runs; ++i) threaded.push_back(TervioImport(path).seconds);
    });
    if (!ok) {
        std::printf("a run failed: no comparison\n");
        return;
    }
    const double mb = static_cast<double>(bytes) / 1e6, t = bench::Median(times[0]);
    std::printf("\nfile: %.1f MB, %lld triangles\n", mb, static_cast<long long>(triangles));
    std::printf("ImportDXF + quadtree, one processor: %8.3f s  %8.1f MB/s  (median of %zu), peak memory %s\n", t,
                mb / t, times[0].size(), bench::Bytes(tervioPeak).c_str());
    std::printf("ImportDXF + quadtree, %d processors: %8.3f s  %8.1f MB/s\n", cpu.Available(), bench::Median(threaded),
                mb / bench::Median(threaded));
    std::string tervio = bench::Time(t) + " (" + std::to_string(cpu.Available()) +
                         " processors: " + bench::Time(bench::Median(threaded)) + ")";
    if (memory) tervio += ", peak " + bench::Bytes(tervioPeak);
    const std::string kernel = std::string("DXF 3DFACE import with mesh and quadtree, ") + size;
    if (ezdxf) {
        const double e = bench::Median(times[2]);
        std::printf("ezdxf single-pass reading:          %8.3f s  %8.1f MB/s  (median of %zu, timed inside the "
                    "interpreter), peak memory %s; largest difference to Tervio's mesh %.3g mm\n",
                    e, mb / e, times[2].size(), bench::Bytes(ezdxfPeak).c_str(), ezdxfWorst * 1e3);
        bench::Report(kernel + ", against ezdxf", tervio,
                      "ezdxf single-pass " + bench::Time(e) + (memory ? ", peak " + bench::Bytes(ezdxfPeak) : ""), e / t,
                      100, triangles > 0 && ezdxfWorst <= kToleranceM);
    }
    if (kHaveDxflib) {
        const double d = bench::Median(times[1]);
        std::printf("dxflib reading:                     %8.3f s  %8.1f MB/s  (median of %zu), peak memory %s; "
                    "largest difference to Tervio's mesh %.3g mm\n",
                    d, mb / d, times[1].size(), bench::Bytes(dxflibPeak).c_str(), dxflibWorst * 1e3);
        bench::Report(kernel + ", against dxflib", tervio,
                      "dxflib " + bench::Time(d) + (memory ? ", peak " + bench::Bytes(dxflibPeak) : ""), d / t, 20,
                      triangles > 0 && dxflibWorst <= kToleranceM);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool scale = true, peers = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-scale") == 0 || std::strcmp(argv[i], "--no-peers") == 0) {
            (argv[i][5] == 's' ? scale : peers) = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc, --i;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tervio-bench-dxf-" + std::to_string(getpid()));
    int rc = 0;
    try {
        std::filesystem::create_directories(dir);
        g_path = (dir / "surface.dxf").string();
        WriteSurface(g_path, kMinFileBytes);
        g_bytes = static_cast<int64_t>(std::filesystem::file_size(g_path));
        benchmark::RunSpecifiedBenchmarks();
        if (g_bestSeconds > 0) std::printf("\nbest run: reading %.3f s, quadtree %.3f s\n", g_importSeconds, g_treeSeconds);
        bench::OneProcessor cpu;
        if (peers) Compare(g_path, "100 MB", 3, 3, false, cpu);
        if (peers && scale) {
            std::error_code ec;
            std::filesystem::remove(g_path, ec);
            const std::string large = (dir / "surface-400.dxf").string();
            WriteSurface(large, kScaleFileBytes);
            Compare(large, "400 MB", 3, 1, true, cpu);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_design_dxf: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
