// Importing a large LandXML design surface: a generated file of 1,000,000 triangles (a 1 m TIN at
// grid coordinates, one P per vertex and one F per triangle, as design programs export it) read
// into the scene's surface mesh, in triangles/s. Beside it, in the same run, pugixml's bare parse
// of the same file, and the ratio of the two (target: the import within 5 times the parse). The
// surface quadtree the guidance builds before its first height query is timed apart.
//
// The import parses the file once (its counting and filling runs share the document), finds the
// three points of every face through the id index and places each point in the scene once; a
// search of the points for every corner would take hours here. The two are timed in turns, each
// going first in every other round, and the medians compared: timed one after the other, the
// second met a heap the first had already paged in, and the ratio swung with the order.
#include "TerrainFormXML.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCellsEast = 1000, kCellsNorth = 500;   // two triangles per cell: 1,000,000
constexpr double kNorth0 = 6712000.0, kEast0 = 412000.0;

std::string g_path;
int64_t g_bytes = 0;
int64_t g_triangles = 0;
std::vector<double> g_import, g_tree, g_parse;   // seconds, one per round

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

// One import, with its quadtree apart, as the guidance would make it.
bool ImportOnce(const TLandXmlImportHost& host) {
    auto terrain = std::make_unique<TTerrain>();
    terrain->FormCreate();
    const auto t0 = std::chrono::steady_clock::now();
    const TLandXmlImportResult r = ImportLandXML(*terrain, g_path, 3, host);
    const auto t1 = std::chrono::steady_clock::now();
    TQuadFreeform* surface = terrain->SurfaceObjects[103];
    if (!r.Ok || !surface) return false;
    surface->BuildQuadtree(TQuadtree::kSurfaceDepthLimit);
    const auto t2 = std::chrono::steady_clock::now();
    g_triangles = r.Triangles;
    g_import.push_back(std::chrono::duration<double>(t1 - t0).count());
    g_tree.push_back(std::chrono::duration<double>(t2 - t1).count());
    return true;
}

// pugixml alone: the file read and parsed into a document, nothing taken from it.
bool ParseOnce() {
    const auto t0 = std::chrono::steady_clock::now();
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_file(g_path.c_str());
    g_parse.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return static_cast<bool>(r);
}

// The two take turns, each going first in every other round, so that both meet the same state of
// the heap and the page cache; a shared machine's load falls on both alike.
void BM_ImportBesideParse(benchmark::State& state) {
    const TLandXmlImportHost host = Host();
    int round = 0;
    for (auto _ : state) {
        const bool importFirst = round++ % 2 == 0;
        if (!importFirst && !ParseOnce()) return state.SkipWithError("parse failed");
        if (!ImportOnce(host)) return state.SkipWithError("import failed");
        if (importFirst && !ParseOnce()) return state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * g_bytes);
}
BENCHMARK(BM_ImportBesideParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Summary() {
    const double mb = static_cast<double>(g_bytes) / 1e6;
    const double import = Median(g_import), tree = Median(g_tree), parse = Median(g_parse);
    std::printf("\nfile: %.1f MB, %lld triangles stored; medians of %zu interleaved rounds\n", mb,
                static_cast<long long>(g_triangles), g_import.size());
    std::printf("ImportLandXML (to the finished mesh): %8.3f s  %10.0f triangles/s\n", import,
                static_cast<double>(g_triangles) / import);
    std::printf("quadtree build, apart:                %8.3f s\n", tree);
    std::printf("pugixml bare parse:                   %8.3f s  %8.1f MB/s\n", parse, mb / parse);
    std::printf("fastest rounds: import %.3f s, parse %.3f s\n", *std::min_element(g_import.begin(), g_import.end()),
                *std::min_element(g_parse.begin(), g_parse.end()));
    std::printf("ratio: the import takes %.1f times the bare parse (target: at most 5)\n", import / parse);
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
        if (!g_import.empty() && !g_parse.empty()) Summary();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_design_landxml: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(g_path, ec);
    return rc;
}
