// Speed of the design queries on the guidance path: the design height under the tool through a
// surface quadtree (against a brute-force scan of the same triangles), building that tree, and
// the nearest line sample on a long alignment.
//
// Before the detailed runs, the side-by-side comparisons, each on one processor both sides: the
// height query and the tree build beside CGAL's AABB tree over the same triangles with its cached
// primitive (the triangle held in the tree, as CGAL's documentation recommends for speed) and
// its fastest query that gives the same heights, at 1 M and 4 M triangles (peak memory beside);
// and the nearest sample beside CGAL's k-d tree over the same samples. Each checks that the
// answers agree, the built tree through its queries.
//
// Beside them, without a peer, the tree's entries a face (at most four) and its memory where
// large faces or a fan come after a surface, heights checked against a scan of all triangles.
#include "Compare.h"
#include "GridSurface.h"
#include "TlPos.h"
#include "quadtree.h"

#include <benchmark/benchmark.h>

#ifdef TERVIO_HAVE_CGAL
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Orthogonal_k_neighbor_search.h>
#include <CGAL/Search_traits_2.h>
#include <CGAL/Search_traits_adapter.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/property_map.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kCellsX = 1000;   // 1 m cells: 1000 x 500 cells, two triangles each
constexpr int kCellsY = 500;

// A terrain of 2 * cellsX * cellsY triangles in row order, as a triangulation export delivers
// them, with jittered inner vertices so that no triangle is axis-aligned.
std::vector<TAffineVector> MakeSurface(int cellsX, int cellsY) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<TAffineVector> grid;
    grid.reserve(size_t(cellsX + 1) * (cellsY + 1));
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i) {
            const bool edge = i == 0 || j == 0 || i == cellsX || j == cellsY;
            const float x = float(i) + (edge ? 0 : jitter(rng)), y = float(j) + (edge ? 0 : jitter(rng));
            grid.push_back({x, y, 5 * std::sin(x * 0.01f) + 3 * std::cos(y * 0.02f) + 0.1f * jitter(rng)});
        }
    return TriangulateGrid(grid, cellsX, cellsY);
}

// The terrain of 1,000,000 triangles the detailed runs use.
const std::vector<TAffineVector>& Surface() {
    static const std::vector<TAffineVector> triangles = MakeSurface(kCellsX, kCellsY);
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

std::vector<TVector4f> QueryStarts(size_t n, int cellsX = kCellsX, int cellsY = kCellsY) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(0, float(cellsX)), uy(0, float(cellsY));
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

// A surface of cells x cells squares over (0, 0)-(300, 300), in rows.
std::vector<TAffineVector> Square(int cells) {
    std::vector<TAffineVector> v = MakeSurface(cells, cells);
    const float side = 300.0f / float(cells);
    for (TAffineVector& p : v) p.x *= side, p.y *= side;
    return v;
}

// Odd faces after a surface: the tree's entries a face (its leaves' lists and the faces kept on
// its nodes), its memory and build time, and heights against a scan of all triangles.
void ReportOddFacesAfterASurface() {
    struct Case {
        const char* what;
        int cells;   // of the surface, a side
        bool fan;    // else 60,000 triangles with corners at random over it, 1 m above it
    };
    const Case cases[] = {{"60,000 large faces after a surface of 320,000", 400, false},
                          {"60,000 large faces after a surface of 980,000", 700, false},
                          {"a fan of 300,000 faces around the root's middle after a surface of 80,000", 200, true}};
    for (const Case& c : cases) {
        std::vector<TAffineVector> v = Square(c.cells);
        float top = -std::numeric_limits<float>::infinity();
        for (const TAffineVector& p : v) top = std::max(top, p.z);
        if (c.fan) {
            constexpr int kFaces = 300000;
            constexpr double kRadius = 150;
            for (int k = 0; k < kFaces; ++k) {
                const double a0 = 2 * M_PI * k / kFaces, a1 = 2 * M_PI * (k + 1) / kFaces;
                v.insert(v.end(), {{150, 150, top + 2}, {float(150 + kRadius * std::cos(a0)), float(150 + kRadius * std::sin(a0)), top + 1},
                                   {float(150 + kRadius * std::cos(a1)), float(150 + kRadius * std::sin(a1)), top + 1}});
            }
        } else {
            std::mt19937 rng(11);
            std::uniform_real_distribution<float> u(0, 300);
            for (int k = 0; k < 60000; ++k)
                v.insert(v.end(), {{u(rng), u(rng), top + 1}, {u(rng), u(rng), top + 1}, {u(rng), u(rng), top + 1}});
        }
        TQuadtree tree;
        double seconds = 0;
        const double memory = bench::PeakRise([&] { seconds = bench::Seconds([&] { BuildSurfaceQuadtree(tree, v); }); });
        size_t entries = 0;
        for (int32_t i = 0; i <= tree.NodeCount(); ++i) entries += tree.Node(i).Triangles.size() + tree.Node(i).Kept.size();
        const double perFace = double(entries) / double(v.size() / 3);
        const std::vector<TVector4f> starts = QueryStarts(4096, 300, 300);
        bool agree = true;
        for (size_t i = 0; i < 20; ++i) {
            TVector4f a{}, b{};
            const bool hit = tree.RayIntersect(starts[i], kDown, &a);
            agree = agree && hit == BruteForce(v, starts[i], b) && (!hit || a.z == b.z);
        }
        const double query = MedianMicros(starts.size(), [&](size_t i) {
            TVector4f p;
            benchmark::DoNotOptimize(tree.RayIntersect(starts[i], kDown, &p));
        });
        char text[160];
        std::snprintf(text, sizeof text, "%.2f entries a face, tree %s, built in %.2f s, %.0f us a height", perFace,
                      bench::Bytes(memory).c_str(), seconds, query);
        bench::ReportAtMost(std::string("surface tree entries a face, ") + c.what, text, "no peer", perFace, 4, agree);
    }
}

#ifdef TERVIO_HAVE_CGAL
using Kernel = CGAL::Simple_cartesian<double>;

// The nearest sample beside CGAL's k-d tree (one neighbour, exact search) over the same sample
// positions: the query time must also stay within 5 us.
void CompareNearestSample() {
    using Point = Kernel::Point_2;
    using Indexed = std::pair<Point, int32_t>;
    using Traits = CGAL::Search_traits_adapter<Indexed, CGAL::First_of_pair_property_map<Indexed>,
                                               CGAL::Search_traits_2<Kernel>>;
    using Search = CGAL::Orthogonal_k_neighbor_search<Traits>;
    TListPos list = LongLine();
    const auto points = NearLine(list, 2000);
    TNearestSample r;
    list.FindNearest(points[0].first, points[0].second, r);   // any index is built before timing
    std::vector<Indexed> samples;
    for (int32_t i = 0; i < list.Count(); ++i) samples.emplace_back(Point(list.At(i).X, list.At(i).Y), i);
    Search::Tree kd(samples.begin(), samples.end());
    kd.build();
    auto kdNearest = [&](double x, double y) {
        const Search search(kd, Point(x, y), 1);
        return search.begin()->first.second;
    };
    // The same distance (a tie may pick another of equally near samples).
    bool agree = true;
    for (const auto& [x, y] : points) {
        list.FindNearest(x, y, r);
        const TPosRecord& s = list.At(kdNearest(x, y));
        agree = agree && std::fabs(std::hypot(x - s.X, y - s.Y) - std::hypot(x - r.Sample.X, y - r.Sample.Y)) <= 1e-9;
    }
    double sink = 0;
    const bench::Medians m = bench::Interleaved(
        21,
        [&] {
            for (const auto& [x, y] : points) sink += list.FindNearest(x, y, r) ? r.Offset : 0;
        },
        [&] {
            for (const auto& [x, y] : points) sink += kdNearest(x, y);
        });
    benchmark::DoNotOptimize(sink);
    const double n = double(points.size()), tervio = m.tervio / n, kdTime = m.peer / n;
    const std::string peer = "CGAL k-d tree " + bench::Time(kdTime);
    bench::Report("nearest sample on a 100,000-sample line", bench::Time(tervio), peer, m.Ratio(), 2, agree);
    bench::ReportAtMost("nearest sample, microseconds a query", bench::Time(tervio), peer, tervio * 1e6, 5, agree);
}

template <class CacheDatum>
using AabbTreeOf = CGAL::AABB_tree<CGAL::AABB_traits<
    Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<Kernel::Triangle_3>::const_iterator, CacheDatum>>>;
using AabbTree = AabbTreeOf<CGAL::Tag_true>;

// CGAL's height under a point: a query of `kind` (0 the first intersection of a downward ray,
// 1 any intersection of that ray, 2 any intersection of a vertical segment through the range).
bool CgalHeight(const AabbTree& tree, int kind, const TVector4f& s, double& z) {
    const Kernel::Point_3 top(s.x, s.y, s.z);
    const Kernel::Ray_3 ray(top, Kernel::Vector_3(0, 0, -1));
    const auto point = [&](const auto& hit) {
        if (!hit) return false;
        const Kernel::Point_3* p = boost::get<Kernel::Point_3>(&hit->first);
        if (p) z = p->z();
        return p != nullptr;
    };
    switch (kind) {
    case 0: return point(tree.first_intersection(ray));
    case 1: return point(tree.any_intersection(ray));
    default: return point(tree.any_intersection(Kernel::Segment_3(top, Kernel::Point_3(s.x, s.y, -1e4))));
    }
}

constexpr const char* kQueryNames[] = {"first_intersection of a ray", "any_intersection of a ray",
                                       "any_intersection of a segment"};

// One size of terrain: the height query (and at 1 M the tree build) beside CGAL.
void CompareWithCgal(int cellsX, int cellsY, const char* size, double heightGoal, bool build, bench::OneProcessor& cpu) {
    const std::vector<TAffineVector> v = MakeSurface(cellsX, cellsY);
    std::vector<Kernel::Triangle_3> triangles;
    triangles.reserve(v.size() / 3);
    auto point = [](const TAffineVector& a) { return Kernel::Point_3(a.x, a.y, a.z); };
    for (size_t i = 0; i + 2 < v.size(); i += 3) triangles.emplace_back(point(v[i]), point(v[i + 1]), point(v[i + 2]));

    // The trees compared below are those of the last timed builds.
    auto tree = std::make_unique<TQuadtree>();
    std::unique_ptr<AabbTree> cgal;
    double treeMemory = -1, cgalMemory = -1;
    struct {
        std::string tervio, peer;
        double ratio = 0;
    } buildTimes;
    if (build) {
        const bench::Medians m = bench::Interleaved(
            9,
            [&] {
                auto t = std::make_unique<TQuadtree>();
                BuildSurfaceQuadtree(*t, v);
                tree.swap(t);
            },
            [&] {
                auto t = std::make_unique<AabbTree>(triangles.begin(), triangles.end());
                t->build();
                cgal.swap(t);
            });
        std::vector<double> threaded;
        cpu.Unpinned([&] {
            for (int i = 0; i < 5; ++i)
                threaded.push_back(bench::Seconds([&] {
                    TQuadtree t;
                    BuildSurfaceQuadtree(t, v);
                    benchmark::DoNotOptimize(t.NodeCount());
                }));
        });
        // Agreement is judged below, through the queries of these two trees.
        buildTimes = {bench::Time(m.tervio) + " (" + std::to_string(cpu.Available()) + " processors: " +
                          bench::Time(bench::Median(threaded)) + ")",
                      "CGAL AABB tree, cached primitive " + bench::Time(m.peer), m.Ratio()};
    } else {
        tree.reset();
        treeMemory = bench::PeakRise([&] {
            tree = std::make_unique<TQuadtree>();
            BuildSurfaceQuadtree(*tree, v);
        });
        cgalMemory = bench::PeakRise([&] {
            cgal = std::make_unique<AabbTree>(triangles.begin(), triangles.end());
            cgal->build();
        });
    }

    const std::vector<TVector4f> starts = QueryStarts(4096, cellsX, cellsY);
    std::vector<double> heights(starts.size());
    std::vector<char> found(starts.size());
    double worst = 0;
    bool agree = true;
    for (size_t i = 0; i < starts.size(); ++i) {
        TVector4f p;
        found[i] = tree->RayIntersect(starts[i], kDown, &p);
        heights[i] = p.z;
    }
    // Every CGAL query that gives the same heights is timed; the fastest is the peer.
    double sink = 0;
    bench::Medians best;
    int bestKind = -1;
    for (int kind = 0; kind < 3; ++kind) {
        double kindWorst = 0;
        bool same = true;
        for (size_t i = 0; i < starts.size(); ++i) {
            double z = 0;
            const bool hit = CgalHeight(*cgal, kind, starts[i], z);
            same = same && hit == bool(found[i]);
            if (hit && found[i]) kindWorst = std::max(kindWorst, std::fabs(heights[i] - z));
        }
        same = same && kindWorst <= 1e-4;
        std::printf("surface height, %s: CGAL %s: largest height difference %.3g mm, %s\n", size, kQueryNames[kind],
                    kindWorst * 1e3, same ? "same heights" : "DIFFERENT heights");
        if (kind == 0) worst = kindWorst, agree = same;
        if (!same) continue;
        const bench::Medians m = bench::Interleaved(
            15,
            [&] {
                for (const TVector4f& s : starts) {
                    TVector4f p;
                    if (tree->RayIntersect(s, kDown, &p)) sink += p.z;
                }
            },
            [&] {
                for (const TVector4f& s : starts) {
                    double z = 0;
                    if (CgalHeight(*cgal, kind, s, z)) sink += z;
                }
            });
        std::printf("  Tervio %s, CGAL %s a query\n", bench::Time(m.tervio / double(starts.size())).c_str(),
                    bench::Time(m.peer / double(starts.size())).c_str());
        if (bestKind < 0 || m.peer < best.peer) best = m, bestKind = kind;
    }
    benchmark::DoNotOptimize(sink);
    if (bestKind < 0) {
        bench::Report(std::string("surface height, vertical ray, ") + size, "-", "CGAL: no query agrees", 0, heightGoal,
                      false);
        return;
    }
    const double n = double(starts.size());
    std::string tervio = bench::Time(best.tervio / n), peer = std::string("CGAL AABB tree, cached primitive, ") +
                                                               kQueryNames[bestKind] + " " + bench::Time(best.peer / n);
    if (!build) {
        tervio += ", tree " + bench::Bytes(treeMemory);
        peer += ", tree " + bench::Bytes(cgalMemory);
    }
    bench::Report(std::string("surface height, vertical ray, ") + size, tervio, peer, best.Ratio(), heightGoal, agree);
    if (build)
        bench::Report("building that tree", buildTimes.tervio, buildTimes.peer, buildTimes.ratio, 8,
                      agree && worst <= 1e-4);
}
#else
void CompareNearestSample() { std::printf("CGAL not found at build time: no k-d tree comparison\n"); }
#endif

}  // namespace

// `--no-peers` runs only the detailed runs, without the comparisons.
int main(int argc, char** argv) {
    bool peers = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-peers") == 0) {
            peers = false;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc, --i;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifdef TERVIO_HAVE_CGAL
    if (peers) {
        bench::OneProcessor cpu;
        CompareWithCgal(kCellsX, kCellsY, "1 M triangles", 5, true, cpu);
        CompareWithCgal(2 * kCellsX, 2 * kCellsY, "4 M triangles", 4, false, cpu);
        CompareNearestSample();
    }
#else
    std::printf("CGAL not found at build time: no AABB-tree or k-d tree comparison\n");
#endif
    if (peers) ReportOddFacesAfterASurface();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
