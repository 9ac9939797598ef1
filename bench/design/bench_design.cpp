// Speed of the design queries on the guidance path: the design height under the tool through a
// surface quadtree (against a brute-force scan of the same triangles), building that tree, and
// the nearest line sample on a long alignment.
//
// Before the detailed runs, the side-by-side comparisons: the height query and the tree build
// beside CGAL's AABB tree on the same triangles and rays (when CGAL was found), and the nearest
// sample beside a plain scan of every sample, each with its check that the answers agree.
#include "Compare.h"
#include "GridSurface.h"
#include "TlPos.h"
#include "quadtree.h"

#include <benchmark/benchmark.h>

#ifdef TERVIO_HAVE_CGAL
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#endif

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
TListPos LongLine() {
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
    return list;
}

// Points within 20 m of the line.
std::vector<std::pair<double, double>> NearLine(const TListPos& list, size_t n) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, list.Count() - 1);
    std::uniform_real_distribution<double> off(-20, 20);
    std::vector<std::pair<double, double>> points(n);
    for (auto& p : points) {
        const TPosRecord& r = list.At(pick(rng));
        p = {r.X + off(rng), r.Y + off(rng)};
    }
    return points;
}

void BM_FindNearest(benchmark::State& state) {
    TListPos list = LongLine();
    const auto points = NearLine(list, 1024);
    size_t i = 0;
    TNearestSample result;
    for (auto _ : state) {
        const auto& p = points[i++ & 1023];
        benchmark::DoNotOptimize(list.FindNearest(p.first, p.second, result));
    }
    state.counters["samples"] = list.Count();
}
BENCHMARK(BM_FindNearest)->Unit(benchmark::kMicrosecond);

// The nearest sample by a scan of every sample (the first of equally near ones).
int32_t ScanNearest(const TListPos& list, double x, double y) {
    int32_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TPosRecord& r = list.At(i);
        const double d = std::sqrt((x - r.X) * (x - r.X) + (y - r.Y) * (y - r.Y));
        if (d < bestD) bestD = d, best = i;
    }
    return best;
}

void CompareNearestSample() {
    TListPos list = LongLine();
    const auto points = NearLine(list, 2000);
    TNearestSample r;
    list.FindNearest(points[0].first, points[0].second, r);   // any index is built before timing
    bool agree = true;
    for (const auto& [x, y] : points) {
        list.FindNearest(x, y, r);
        const TPosRecord& s = list.At(ScanNearest(list, x, y));
        agree = agree && s.X == r.Sample.X && s.Y == r.Sample.Y;
    }
    constexpr size_t kScanned = 50;   // the scan is slow: fewer points per repetition
    double sink = 0;
    const bench::Medians m = bench::Interleaved(
        15,
        [&] {
            for (const auto& [x, y] : points) sink += list.FindNearest(x, y, r) ? r.Offset : 0;
        },
        [&] {
            for (size_t i = 0; i < kScanned; ++i) sink += ScanNearest(list, points[i].first, points[i].second);
        });
    benchmark::DoNotOptimize(sink);
    const double tervio = m.tervio / double(points.size()), scan = m.peer / double(kScanned);
    std::printf("nearest sample: %s a query through FindNearest, %s by a scan of %d samples (goal: at most 5 us)\n",
                bench::Time(tervio).c_str(), bench::Time(scan).c_str(), list.Count());
    bench::Report("nearest sample on a 100,000-sample line (goal: 5 us or less)", bench::Time(tervio),
                  "scan of every sample " + bench::Time(scan), scan / tervio, scan / 5e-6, agree);
}

#ifdef TERVIO_HAVE_CGAL
using Kernel = CGAL::Simple_cartesian<double>;
using Triangles = std::vector<Kernel::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, Triangles::const_iterator>;
using AabbTree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

void CompareWithCgal() {
    const std::vector<TAffineVector>& v = Surface();
    Triangles triangles;
    triangles.reserve(v.size() / 3);
    auto point = [](const TAffineVector& a) { return Kernel::Point_3(a.x, a.y, a.z); };
    for (size_t i = 0; i + 2 < v.size(); i += 3) triangles.emplace_back(point(v[i]), point(v[i + 1]), point(v[i + 2]));

    // Building: the quadtree over the float vertices, CGAL's tree over the same triangles.
    const bench::Medians build = bench::Interleaved(
        9,
        [&] {
            TQuadtree t;
            BuildSurfaceQuadtree(t, v);
            benchmark::DoNotOptimize(t.NodeCount());
        },
        [&] {
            AabbTree t(triangles.begin(), triangles.end());
            t.build();
            benchmark::DoNotOptimize(t.size());
        });

    const TQuadtree& tree = SurfaceTree();
    AabbTree cgal(triangles.begin(), triangles.end());
    cgal.build();
    const std::vector<TVector4f> starts = QueryStarts(4096);
    auto cgalHeight = [&](const TVector4f& s, double& z) {
        const auto hit = cgal.first_intersection(Kernel::Ray_3(Kernel::Point_3(s.x, s.y, s.z), Kernel::Vector_3(0, 0, -1)));
        if (!hit) return false;
        const Kernel::Point_3* p = boost::get<Kernel::Point_3>(&hit->first);
        if (!p) return false;
        z = p->z();
        return true;
    };
    bool agree = true;
    double worst = 0;
    for (const TVector4f& s : starts) {
        TVector4f p;
        double z = 0;
        const bool a = tree.RayIntersect(s, kDown, &p), b = cgalHeight(s, z);
        agree = agree && a == b;
        if (a && b) worst = std::max(worst, std::fabs(double(p.z) - z));
    }
    agree = agree && worst <= 1e-4;
    double sink = 0;
    const bench::Medians query = bench::Interleaved(
        15,
        [&] {
            for (const TVector4f& s : starts) {
                TVector4f p;
                if (tree.RayIntersect(s, kDown, &p)) sink += p.z;
            }
        },
        [&] {
            for (const TVector4f& s : starts) {
                double z = 0;
                if (cgalHeight(s, z)) sink += z;
            }
        });
    benchmark::DoNotOptimize(sink);
    const double n = double(starts.size());
    std::printf("surface height: largest height difference to CGAL %.3g mm over %zu rays\n", worst * 1e3, starts.size());
    bench::Report("surface height, vertical ray, 1 M triangles", bench::Time(query.tervio / n),
                  "CGAL AABB tree " + bench::Time(query.peer / n), query.Ratio(), 4, agree);
    bench::Report("building that tree", bench::Time(build.tervio), "CGAL AABB tree " + bench::Time(build.peer),
                  build.Ratio(), 3, true);
}
#else
void CompareWithCgal() { std::printf("CGAL not found at build time: no AABB-tree comparison\n"); }
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CompareWithCgal();
    CompareNearestSample();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
