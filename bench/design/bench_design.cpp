// Speed of the design queries on the guidance path: the design height under the tool through a
// surface quadtree (against a brute-force scan of the same triangles), building that tree, and
// the nearest line sample on a long alignment.
#include "GridSurface.h"
#include "TlPos.h"
#include "quadtree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int kCellsX = 1000;   // 1 m cells: 1000 x 500 cells, two triangles each
constexpr int kCellsY = 500;

// A terrain of 1,000,000 triangles in row order, as a triangulation export delivers them, with
// jittered inner vertices so that no triangle is axis-aligned.
const std::vector<TAffineVector>& Surface() {
    static const std::vector<TAffineVector> triangles = [] {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        std::vector<TAffineVector> grid;
        grid.reserve(size_t(kCellsX + 1) * (kCellsY + 1));
        for (int j = 0; j <= kCellsY; ++j)
            for (int i = 0; i <= kCellsX; ++i) {
                const bool edge = i == 0 || j == 0 || i == kCellsX || j == kCellsY;
                const float x = float(i) + (edge ? 0 : jitter(rng)), y = float(j) + (edge ? 0 : jitter(rng));
                grid.push_back({x, y, 5 * std::sin(x * 0.01f) + 3 * std::cos(y * 0.02f) + 0.1f * jitter(rng)});
            }
        return TriangulateGrid(grid, kCellsX, kCellsY);
    }();
    return triangles;
}

const TQuadtree& SurfaceTree() {
    static const TQuadtree tree = [] {
        TQuadtree t;
        BuildSurfaceQuadtree(t, Surface());
        return t;
    }();
    return tree;
}

std::vector<TVector4f> QueryStarts(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, kCellsX), uy(0, kCellsY);
    std::vector<TVector4f> starts(n);
    for (auto& s : starts) s = {ux(rng), uy(rng), 100, 1};
    return starts;
}

constexpr TVector4f kDown{0, 0, -1, 0};

bool BruteForce(const std::vector<TAffineVector>& v, const TVector4f& start, TVector4f& point) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        TVector4f p;
        if (!RayCastTriangleIntersect(start, kDown, v[i], v[i + 1], v[i + 2], &p)) continue;
        const float dz = p.z - start.z;
        if (dz * dz < best) best = dz * dz, point = p;
    }
    return best != std::numeric_limits<float>::infinity();
}

template <class F>
double MedianMicros(size_t n, F&& query) {
    std::vector<double> us(n);
    for (size_t i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        query(i);
        us[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    std::nth_element(us.begin(), us.begin() + long(n / 2), us.end());
    return us[n / 2];
}

void BM_SurfaceHeightQuery(benchmark::State& state) {
    const TQuadtree& tree = SurfaceTree();
    const std::vector<TVector4f> starts = QueryStarts(4096);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        TVector4f p;
        hits += tree.RayIntersect(starts[i++ & 4095], kDown, &p);
        benchmark::DoNotOptimize(p);
    }
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SurfaceHeightQuery)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Median per-query times of the tree and of a scan over all triangles, on the same points.
void BM_SurfaceHeightQueryVsBruteForce(benchmark::State& state) {
    const TQuadtree& tree = SurfaceTree();
    const std::vector<TAffineVector>& v = Surface();
    const std::vector<TVector4f> starts = QueryStarts(2000);
    constexpr size_t kBruteQueries = 25;
    for (auto _ : state) {
        const double treeUs = MedianMicros(starts.size(), [&](size_t i) {
            TVector4f p;
            benchmark::DoNotOptimize(tree.RayIntersect(starts[i], kDown, &p));
        });
        const double bruteUs = MedianMicros(kBruteQueries, [&](size_t i) {
            TVector4f p;
            benchmark::DoNotOptimize(BruteForce(v, starts[i], p));
        });
        for (size_t i = 0; i < kBruteQueries; ++i) {
            TVector4f a{}, b{};
            if (tree.RayIntersect(starts[i], kDown, &a) != BruteForce(v, starts[i], b) || a.z != b.z) {
                state.SkipWithError("tree and brute-force scan disagree");
                return;
            }
        }
        state.counters["tree_median_us"] = treeUs;
        state.counters["brute_median_us"] = bruteUs;
        state.counters["brute_over_tree"] = bruteUs / treeUs;
    }
}
BENCHMARK(BM_SurfaceHeightQueryVsBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuadtreeBuild(benchmark::State& state) {
    const std::vector<TAffineVector>& v = Surface();
    for (auto _ : state) {
        TQuadtree t;
        BuildSurfaceQuadtree(t, v);
        benchmark::DoNotOptimize(t.NodeCount());
        state.counters["nodes"] = t.NodeCount();
        state.counters["inserts"] = t.InsertCount();
    }
    state.counters["triangles"] = double(v.size() / 3);
}
BENCHMARK(BM_QuadtreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 50 km alignment of gentle curves, one sample every 0.5 m.
void BM_FindNearest(benchmark::State& state) {
    TListPos list;
    double x = 6500000, y = 150000, dir = 0.3;
    for (int i = 0; i < 100000; ++i) {
        TPosRecord r;
        r.Station = 0.5 * i;
        r.X = x;
        r.Y = y;
        r.Height = 50 + 0.001 * i;
        r.CrossfallLeft = r.CrossfallRight = 2.5;
        list.Append(r);
        dir += 0.0004 * std::sin(i * 0.0005);
        x += 0.5 * std::cos(dir);
        y += 0.5 * std::sin(dir);
    }
    list.ComputeDirections();
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, list.Count() - 1);
    std::uniform_real_distribution<double> off(-20, 20);
    std::vector<std::pair<double, double>> points(1024);
    for (auto& p : points) {
        const TPosRecord& r = list.At(pick(rng));
        p = {r.X + off(rng), r.Y + off(rng)};
    }
    size_t i = 0;
    TNearestSample result;
    for (auto _ : state) {
        const auto& p = points[i++ & 1023];
        benchmark::DoNotOptimize(list.FindNearest(p.first, p.second, result));
    }
    state.counters["samples"] = list.Count();
}
BENCHMARK(BM_FindNearest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
