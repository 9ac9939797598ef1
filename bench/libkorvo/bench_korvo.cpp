// Conversions per second: korvo forward and inverse against PROJ's pseudo-RD pipeline (the same
// chain without any grid step), and geoid lookups against PROJ's vgridshift on the same grid
// (a window of proj-data's EGM96 15' grid, converted into a ".geoid" file).
#include <benchmark/benchmark.h>
#include <proj.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "GeoidFileWriter.h"
#include "PseudoRdPipeline.h"
#include "korvo.h"
#include "undula.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// PROJ's data directory. The EGM96 file is read from here both to build the ".geoid" window and as
// vgridshift's search path.
constexpr const char* kProjData = "/usr/share/proj";
using korvo_test::kPseudoRdPipeline;

// One test point: latitude and longitude in degrees and a height. Each benchmark converts these
// into its own input form.
struct LatLonH {
    double latDeg, lonDeg, h;
};

// 1024 points spread over the Netherlands (inside the quasi-geoid and the correction grids).
const std::vector<LatLonH>& points() {
    // The function-local static builds the grid on the first call only, and every benchmark then
    // shares it. 32 × 32 gives 1024 points: latitude 51.6 to 52.84 in steps of 0.04, longitude 4.5
    // to 6.36 in steps of 0.06, and height 40 plus the row index.
    static const std::vector<LatLonH> p = [] {
        std::vector<LatLonH> v;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) v.push_back({51.6 + 0.04 * i, 4.5 + 0.06 * j, 40.0 + i});
        return v;
    }();
    return p;
}

void BM_KorvoForward(benchmark::State& state) {
    const korvo_handle h = korvo_init("+korvo=rdnap2008");
    if (!h) return state.SkipWithError("built without the RDNAPTRANS 2008 grids");
    std::size_t k = 0;
    for (auto _ : state) {
        // The mask 1023 cycles through exactly the 1024 points, so the grid size must stay a power
        // of two. For example, k = 1025 gives index 1.
        const LatLonH& p = points()[k++ & 1023];
        // Longitude comes first and latitude second, both in radians. korvo_from_wgs84 overwrites
        // a, b and c in place with the result.
        double a = p.lonDeg * kDeg, b = p.latDeg * kDeg, c = p.h;
        benchmark::DoNotOptimize(korvo_from_wgs84(h, &a, &b, &c));
        // Keeping the outputs live stops the compiler from dropping the conversion.
        benchmark::DoNotOptimize(a + b + c);
    }
    // One conversion per iteration, so the report reads as conversions per second.
    state.SetItemsProcessed(state.iterations());
    korvo_free(h);
}
BENCHMARK(BM_KorvoForward);

void BM_KorvoInverse(benchmark::State& state) {
    const korvo_handle h = korvo_init("+korvo=rdnap2008");
    if (!h) return state.SkipWithError("built without the RDNAPTRANS 2008 grids");
    // The RD inputs are made once, outside the timed loop, by converting every grid point forward,
    // so the inverse is timed on real forward outputs.
    std::vector<std::array<double, 3>> rd;
    for (const LatLonH& p : points()) {
        double a = p.lonDeg * kDeg, b = p.latDeg * kDeg, c = p.h;
        korvo_from_wgs84(h, &a, &b, &c);
        rd.push_back({a, b, c});
    }
    std::size_t k = 0;
    for (auto _ : state) {
        // The binding copies the entry, because korvo_to_wgs84 overwrites its arguments. This
        // leaves rd intact for the next pass through the 1024 entries.
        auto [a, b, c] = rd[k++ & 1023];
        benchmark::DoNotOptimize(korvo_to_wgs84(h, &a, &b, &c));
        benchmark::DoNotOptimize(a + b + c);
    }
    state.SetItemsProcessed(state.iterations());
    korvo_free(h);
}
BENCHMARK(BM_KorvoInverse);

// Shared body of both PROJ benchmarks; only the direction differs.
void projPseudoRd(benchmark::State& state, PJ_DIRECTION direction) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, kPseudoRdPipeline);
    if (!pj) {
        proj_context_destroy(ctx);
        return state.SkipWithError("PROJ refused the pseudo-RD pipeline");
    }
    std::vector<PJ_COORD> in;
    for (const LatLonH& p : points()) {
        // The coordinate is built with latitude first and in degrees, because the full pipeline
        // starts with an axis swap and a degrees-to-radians step.
        const PJ_COORD c = proj_coord(p.latDeg, p.lonDeg, p.h, 0);
        // For the inverse, each input is PROJ's own forward result, computed here and not timed.
        in.push_back(direction == PJ_FWD ? c : proj_trans(pj, PJ_FWD, c));
    }
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(proj_trans(pj, direction, in[k++ & 1023]));
    state.SetItemsProcessed(state.iterations());
    // The operation is destroyed before the context it was created in.
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
void BM_ProjPseudoRdForward(benchmark::State& state) { projPseudoRd(state, PJ_FWD); }
void BM_ProjPseudoRdInverse(benchmark::State& state) { projPseudoRd(state, PJ_INV); }
BENCHMARK(BM_ProjPseudoRdForward);
BENCHMARK(BM_ProjPseudoRdInverse);

// Geoid: the EGM96 window 50..54 N, 3..9 E, queried at the same points by both.
const std::filesystem::path kGtx = std::filesystem::path(kProjData) / "egm96_15.gtx";

void BM_GeoidHeight(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_korvo_egm96_window.geoid";
    // Asks for 17 × 25 nodes from 50 N, 3 E. On the 15' grid that spans 16 × 0.25 = 4 degrees of
    // latitude and 24 × 0.25 = 6 degrees of longitude, which is 50..54 N and 3..9 E and covers
    // every test point.
    const auto bytes = undula_test::gtxWindowAsGeoid(kGtx, 'L', 50.0, 3.0, 17, 25);
    // An empty result means the .gtx file could not be read, so the benchmark is skipped rather
    // than failed.
    if (bytes.empty()) return state.SkipWithError("proj-data's egm96_15.gtx is missing");
    undula_test::writeFile(file, bytes);
    const geoid_model m = geoid_init();
    const int opened = geoid_open(m, file.c_str());
    // The temporary file is removed whether or not geoid_open succeeded.
    std::filesystem::remove(file);
    if (opened != GEOID_OK) {
        geoid_free(m);
        return state.SkipWithError("could not open the converted window");
    }
    std::size_t k = 0;
    float n = 0;
    for (auto _ : state) {
        const LatLonH& p = points()[k++ & 1023];
        // Takes float degrees, latitude first, with a third argument of 0. The value is written to
        // n, which is then kept live with DoNotOptimize.
        benchmark::DoNotOptimize(geoid_height(m, static_cast<float>(p.latDeg), static_cast<float>(p.lonDeg), 0.0f, &n, nullptr));
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());
    geoid_free(m);
}
BENCHMARK(BM_GeoidHeight);

void BM_ProjVgridshift(benchmark::State& state) {
    PJ_CONTEXT* ctx = proj_context_create();
    const char* paths[] = {kProjData};
    // Gives the context a search path, so the bare grid name in the definition resolves to
    // kProjData.
    proj_context_set_search_paths(ctx, 1, paths);
    PJ* pj = proj_create(ctx, "+proj=vgridshift +grids=egm96_15.gtx +multiplier=1");
    if (!pj) {
        proj_context_destroy(ctx);
        return state.SkipWithError("PROJ could not load egm96_15.gtx");
    }
    std::vector<PJ_COORD> in;
    // vgridshift takes radians with longitude first; the height is 0 at every point. The grid is
    // the same 1024 points as the geoid benchmark, built before timing.
    for (const LatLonH& p : points()) in.push_back(proj_coord(p.lonDeg * kDeg, p.latDeg * kDeg, 0, 0));
    std::size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(proj_trans(pj, PJ_FWD, in[k++ & 1023]));
    state.SetItemsProcessed(state.iterations());
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
BENCHMARK(BM_ProjVgridshift);

}  // namespace

BENCHMARK_MAIN();
