// Importing a large LandXML design surface: a generated file of 1,000,000 triangles (a 1 m TIN at
// grid coordinates, one P per vertex and one F per triangle, as design programs export it) read
// into the scene's surface mesh, in triangles/s. Beside it, in the same run, pugixml's bare parse
// of the same file, and the ratio of the two (target: the import within 5 times the parse). The
// surface quadtree the guidance builds before its first height query is timed apart.
//
// The import reads the file twice (counting, then filling), finds the three points of every face
// through the id index and places each point in the scene once; a search of the points for every
// corner would take hours here.
#include "TerrainFormXML.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCellsEast = 1000, kCellsNorth = 500;   // two triangles per cell: 1,000,000
constexpr double kNorth0 = 6712000.0, kEast0 = 412000.0;

std::string g_path;
int64_t g_bytes = 0;
int64_t g_triangles = 0;
double g_bestImport = 0, g_bestTree = 0, g_bestParse = 0;

double Height(int i, int j) { return 100 + 5 * std::sin(i * 0.01) + 3 * std::cos(j * 0.02) + 0.001 * ((i * 7 + j * 13) % 97); }

int Id(int i, int j) { return 1 + j * (kCellsEast + 1) + i; }

void WriteSurface(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" date=\"2024-05-17\" time=\"10:20:30\" "
               "version=\"1.1\">\n  <Units><Metric linearUnit=\"meter\"/></Units>\n"
               "  <Application name=\"Bench\" manufacturer=\"Bench\"/>\n"
               "  <Surfaces name=\"Bench\">\n    <Surface name=\"TIN\">\n      <Definition surfType=\"TIN\">\n"
               "        <Pnts>\n", f);
    for (int j = 0; j <= kCellsNorth; ++j)
        for (int i = 0; i <= kCellsEast; ++i)
            std::fprintf(f, "          <P id=\"%d\">%.3f %.3f %.3f</P>\n", Id(i, j), kNorth0 + j, kEast0 + i, Height(i, j));
    std::fputs("        </Pnts>\n        <Faces>\n", f);
    for (int j = 0; j < kCellsNorth; ++j)
        for (int i = 0; i < kCellsEast; ++i) {
            std::fprintf(f, "          <F>%d %d %d</F>\n", Id(i, j), Id(i + 1, j), Id(i + 1, j + 1));
            std::fprintf(f, "          <F>%d %d %d</F>\n", Id(i, j), Id(i + 1, j + 1), Id(i, j + 1));
        }
    std::fputs("        </Faces>\n      </Definition>\n    </Surface>\n  </Surfaces>\n</LandXML>\n", f);
    std::fclose(f);
}

TLandXmlImportHost Host() {
    TLandXmlImportHost host;
    host.CenterPos = [] { return TWorldXYZ{kNorth0 + 250, kEast0 + 500, 0}; };
    host.MapDist = [] { return 1e6; };
    return host;
}

void BM_ImportLandXml(benchmark::State& state) {
    const TLandXmlImportHost host = Host();
    for (auto _ : state) {
        state.PauseTiming();
        auto terrain = std::make_unique<TTerrain>();
        terrain->FormCreate();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const TLandXmlImportResult r = ImportLandXML(*terrain, g_path, 3, host);
        const auto t1 = std::chrono::steady_clock::now();
        TQuadFreeform* surface = terrain->SurfaceObjects[103];
        if (!r.Ok || !surface) {
            state.SkipWithError("import failed");
            break;
        }
        surface->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
        const auto t2 = std::chrono::steady_clock::now();
        g_triangles = r.Triangles;
        const double import = std::chrono::duration<double>(t1 - t0).count();
        if (g_bestImport == 0 || import < g_bestImport) g_bestImport = import;
        const double tree = std::chrono::duration<double>(t2 - t1).count();
        if (g_bestTree == 0 || tree < g_bestTree) g_bestTree = tree;
        state.PauseTiming();
        terrain.reset();
        state.ResumeTiming();
    }
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(g_triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportLandXml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// pugixml alone: the file read and parsed into a document, nothing taken from it.
void BM_PugixmlParse(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_file(g_path.c_str());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!r) state.SkipWithError("parse failed");
        if (g_bestParse == 0 || s < g_bestParse) g_bestParse = s;
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
    state.counters["triangles/s"] = benchmark::Counter(2.0 * kCellsEast * kCellsNorth * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Summary() {
    const double mb = static_cast<double>(g_bytes) / 1e6;
    std::printf("\nfile: %.1f MB, %lld triangles stored\n", mb, static_cast<long long>(g_triangles));
    std::printf("ImportLandXML (to the finished mesh): %8.3f s  %10.0f triangles/s\n", g_bestImport,
                static_cast<double>(g_triangles) / g_bestImport);
    std::printf("quadtree build, apart:                %8.3f s\n", g_bestTree);
    std::printf("pugixml bare parse:                   %8.3f s  %8.1f MB/s\n", g_bestParse, mb / g_bestParse);
    std::printf("ratio: the import takes %.1f times the bare parse (target: at most 5)\n", g_bestImport / g_bestParse);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    g_path = (std::filesystem::temp_directory_path() / ("tervio-bench-landxml-" + std::to_string(getpid()) + ".xml")).string();
    int rc = 0;
    try {
        WriteSurface(g_path);
        g_bytes = static_cast<int64_t>(std::filesystem::file_size(g_path));
        benchmark::RunSpecifiedBenchmarks();
        if (g_bestImport > 0 && g_bestParse > 0) Summary();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_design_landxml: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(g_path, ec);
    return rc;
}
