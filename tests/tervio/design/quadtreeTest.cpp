#include "quadtree.h"
#include "WaveGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Verts = std::vector<TAffineVector>;

void AddTriangle(Verts& v, TAffineVector a, TAffineVector b, TAffineVector c) { v.insert(v.end(), {a, b, c}); }

// n small triangles spread inside the given rectangle.
Verts SmallTriangles(int n, float x0, float y0, float x1, float y1) {
    Verts v;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ux(x0, x1 - 0.1f), uy(y0, y1 - 0.1f);
    for (int i = 0; i < n; ++i) {
        const float x = ux(rng), y = uy(rng);
        AddTriangle(v, {x, y, 0}, {x + 0.1f, y, 0}, {x, y + 0.1f, 0});
    }
    return v;
}

int LeafCount(const TQuadtree& t, int32_t node = 0) {
    const TQuadtreeNode& n = t.Node(node);
    if (n.IsLeaf()) return 1;
    int sum = 0;
    for (int32_t c : n.Children) sum += LeafCount(t, c);
    return sum;
}

const TAffineVector kLo{0, 0, 0}, kHi{100, 100, 0};

TEST(TQuadtree, SplitsOnTheTwoHundredAndFirstTriangle) {
    TQuadtree t;
    t.Build(kLo, kHi, 32, SmallTriangles(200, 0, 0, 100, 100));
    EXPECT_TRUE(t.Node(0).IsLeaf());
    EXPECT_EQ(t.Node(0).Triangles.size(), 200u);
    EXPECT_EQ(t.NodeCount(), 0);
    EXPECT_EQ(t.TriangleCount(), 200);

    // 200 small ones away from the middle plus one straddling all four quadrants.
    Verts v = SmallTriangles(200, 60, 60, 100, 100);
    AddTriangle(v, {40, 40, 0}, {60, 40, 0}, {50, 60, 0});
    t.Build(kLo, kHi, 32, v);
    const TQuadtreeNode& root = t.Node(0);
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_TRUE(root.Triangles.empty());
    EXPECT_EQ(t.NodeCount(), 4);
    std::set<int32_t> all;
    for (int c = 0; c < 4; ++c) {
        const TQuadtreeNode& child = t.Node(root.Children[c]);
        EXPECT_EQ(child.Depth, 1);
        EXPECT_TRUE(std::count(child.Triangles.begin(), child.Triangles.end(), 600)) << "straddler in child " << c;
        all.insert(child.Triangles.begin(), child.Triangles.end());
    }
    EXPECT_EQ(all.size(), 201u);
    // Child order: upper left, upper right, lower right, lower left.
    const float cells[4][4] = {{0, 50, 50, 100}, {50, 50, 100, 100}, {50, 0, 100, 50}, {0, 0, 50, 50}};
    for (int c = 0; c < 4; ++c) {
        const TQuadtreeNode& n = t.Node(root.Children[c]);
        EXPECT_EQ((std::array<float, 4>{n.MinX, n.MinY, n.MaxX, n.MaxY}),
                  (std::array<float, 4>{cells[c][0], cells[c][1], cells[c][2], cells[c][3]}));
    }
    EXPECT_EQ(t.Node(root.Children[1]).Triangles.size(), 201u) << "upper right holds all, unsplit";
    EXPECT_EQ(t.InsertCount(), 201) << "handing triangles to new children is no insertion";
}

TEST(TQuadtree, ChildrenSplitOnlyWhenALaterTriangleReachesThem) {
    TQuadtree t;
    t.Build(kLo, kHi, 32, SmallTriangles(201, 0, 60, 40, 100));   // all in the upper left
    EXPECT_EQ(t.NodeCount(), 4);
    EXPECT_EQ(t.Node(t.Node(0).Children[0]).Triangles.size(), 201u);
    t.Build(kLo, kHi, 32, SmallTriangles(202, 0, 60, 40, 100));
    EXPECT_EQ(t.NodeCount(), 8);

    t.Build(kLo, kHi, 0, SmallTriangles(1000, 0, 0, 100, 100));
    EXPECT_EQ(t.NodeCount(), 0) << "depth limit 0 never splits";
    EXPECT_EQ(t.Node(0).Triangles.size(), 1000u);
    EXPECT_EQ(t.InsertCount(), 1000);
}

// A split is left unmade when one quarter would keep more than three quarters of the triangles
// while the quarters together hold twice as many or more, and tried again at twice the count.
// Copies of a face covering the root reach all four quarters; small triangles, the same number
// in each quarter, reach one each.
TEST(TQuadtree, ASplitThatSeparatesTooLittleWaitsForTwiceTheTriangles) {
    auto pileAmong = [](int copies, int perQuarter) {
        Verts v;
        // The middle of its extent in the root, as that of a face of the surface there.
        for (int k = 0; k < copies; ++k) AddTriangle(v, {-10, -10, 1}, {210, -10, 2}, {-10, 210, 3});
        for (const auto& [x, y] : {std::pair{1.0f, 51.0f}, {51.0f, 51.0f}, {51.0f, 1.0f}, {1.0f, 1.0f}}) {
            const Verts q = SmallTriangles(perQuarter, x, y, x + 48, y + 48);
            v.insert(v.end(), q.begin(), q.end());
        }
        return v;
    };
    Verts strips;   // each across the whole root: in two quarters, half of them in each
    for (int k = 0; k < 201; ++k) {
        const float y = 1 + float(k) * 0.49f;
        AddTriangle(strips, {0, y, 0}, {100, y + 0.1f, 0}, {0, y + 0.2f, 0});
    }
    struct Row {
        const char* what;
        Verts v;
        int32_t nodes;
    };
    const Row rows[] = {
        {"137 copies and 64 small ones: a quarter keeps 153 of 201", pileAmong(137, 16), 0},
        {"133 copies and 68 small ones: a quarter keeps 150 of 201", pileAmong(133, 17), 4},
        {"137 copies and 264 small ones: left unmade at 201, not tried again before 402", pileAmong(137, 66), 0},
        {"137 copies and 265 small ones: made at 402", [&] {
             Verts v = pileAmong(137, 66);
             AddTriangle(v, {10, 10, 0}, {10.1f, 10, 0}, {10, 10.1f, 0});
             return v;
         }(), 4},
        {"strips across the root, each in two quarters", strips, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TQuadtree t;
        t.Build(kLo, kHi, 32, r.v);
        EXPECT_EQ(t.NodeCount(), r.nodes);
        if (r.nodes == 0) {
            EXPECT_EQ(t.Node(0).Triangles.size(), r.v.size() / 3);
        }
    }
}

// A face that would go into more than four leaves is kept once, on the smallest node whose cell
// holds it (the root when it reaches past the root; the first child in the order when it lies on
// the line between two), and not handed on by the splits after it; a query under it and a box
// reaching it find it there. Small triangles split the root into 64 leaves 12.5 wide first, and
// more of them split the upper right quarter's leaves after the face.
TEST(TQuadtree, AFaceReachingMoreThanFourLeavesIsKeptOnTheSmallestNodeHoldingIt) {
    const Verts before = SmallTriangles(8000, 0, 0, 100, 100), after = SmallTriangles(2000, 50, 50, 100, 100);
    struct Row {
        const char* what;
        TAffineVector a, b, c;
        bool kept;
        std::vector<size_t> path;   // child places from the root to the node keeping it
        float x, y;                 // a point in it
        bool area;                  // a ray from above hits it there
    };
    const Row rows[] = {
        {"within the upper right quarter, across its leaves", {52, 52, 5}, {98, 52, 5}, {52, 98, 5}, true, {1}, 60, 60, true},
        {"across the middle", {10, 10, 5}, {90, 20, 5}, {40, 90, 5}, true, {}, 40, 40, true},
        {"reaching past the root", {-50, -50, 5}, {200, -50, 5}, {-50, 200, 5}, true, {}, 30, 70, true},
        {"on the line between the upper quarters (no area)", {50, 52, 5}, {50, 98, 5}, {50, 75, 5}, true, {0}, 50, 60, false},
        {"within four leaves of the lower left quarter", {27, 27, 5}, {49, 27, 5}, {27, 49, 5}, false, {}, 30, 30, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Verts v = before;
        AddTriangle(v, r.a, r.b, r.c);
        v.insert(v.end(), after.begin(), after.end());
        TQuadtree t;
        t.Build(kLo, kHi, 32, v);
        constexpr int32_t kFace = 3 * 8000;
        int32_t at = 0;
        for (const size_t k : r.path) at = t.Node(at).Children[k];
        EXPECT_EQ(t.KeptCount(), r.kept ? 1 : 0);
        size_t inLeaves = 0;
        for (int32_t n = 0; n <= t.NodeCount(); ++n)
            inLeaves += size_t(std::count(t.Node(n).Triangles.begin(), t.Node(n).Triangles.end(), kFace));
        if (r.kept) {
            EXPECT_EQ(t.Node(at).Kept, std::vector<int32_t>{kFace});
            EXPECT_EQ(inLeaves, 0u);
        } else {
            EXPECT_GE(inLeaves, 1u);
            EXPECT_LE(inLeaves, 4u);
        }
        TVector4f p;
        if (r.area) {
            ASSERT_TRUE(t.RayIntersect({r.x, r.y, 50, 1}, {0, 0, -1, 0}, &p));
            EXPECT_EQ(p.z, 5);
        }
        auto listed = [&](float bx, float by) {
            Verts out;
            t.TrianglesInBox(out, {bx, by, 0}, {bx + 1, by + 1, 0});
            for (size_t k = 0; k < out.size(); k += 3)
                if (out[k].x == r.a.x && out[k].y == r.a.y && out[k].z == r.a.z) return true;
            return false;
        };
        EXPECT_TRUE(listed(r.x, r.y)) << "a box it reaches lists it";
        // The box (98.5, 0.5)-(99.5, 1.5), in the root's lower right corner.
        if (r.kept && (std::max({r.a.x, r.b.x, r.c.x}) < 98.5f || std::min({r.a.y, r.b.y, r.c.y}) > 1.5f)) {
            EXPECT_FALSE(listed(98.5f, 0.5f)) << "a box beside its extent does not";
        }
    }
}

TEST(TQuadtree, TrianglesWithNonFiniteVerticesStayOutOfTheTree) {
    // As a corrupt file could deliver them: without the check each would overlap every cell,
    // and a few hundred would split every leaf down to the depth limit.
    Verts v = SmallTriangles(300, 0, 0, 100, 100);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 300; ++i) AddTriangle(v, {inf, 1, 0}, {1, 1, 0}, {1, 2, 0});
    for (int i = 0; i < 300; ++i) AddTriangle(v, {5, 5, 0}, {nan, 6, 0}, {6, 6, 0});
    TQuadtree t;
    t.Build(kLo, kHi, 32, v);
    EXPECT_EQ(t.TriangleCount(), 900);
    EXPECT_EQ(t.NodeCount(), 4) << "the 300 finite ones split the root once";
    EXPECT_GE(t.InsertCount(), 300);
    EXPECT_LT(t.InsertCount(), 400);
    Verts out;
    t.TrianglesInBox(out, kLo, kHi);
    EXPECT_EQ(out.size(), 3 * 300u);
    EXPECT_FALSE(t.RayIntersect({1.2f, 1.1f, 10, 1}, {0, 0, -1, 0}));
}

// One coordinate that is not finite leaves a triangle out, whichever of its nine it is (x, y
// or z of any vertex), and the triangles before and after it go in as without it.
TEST(TQuadtree, ANonFiniteCoordinateAnywhereLeavesItsTriangleOut) {
    const Verts finite = SmallTriangles(300, 0, 0, 100, 100);
    TQuadtree plain;
    plain.Build(kLo, kHi, 32, finite);
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (int place = 0; place < 9; ++place)
        for (const float value : values) {
            SCOPED_TRACE(testing::Message() << "coordinate " << place << " is " << value);
            Verts v(finite.begin(), finite.begin() + 3 * 150);
            AddTriangle(v, {50, 50, 1}, {51, 50, 1}, {50, 51, 1});
            (&v[3 * 150].x)[place] = value;
            v.insert(v.end(), finite.begin() + 3 * 150, finite.end());
            TQuadtree t;
            t.Build(kLo, kHi, 32, v);
            EXPECT_EQ(t.TriangleCount(), 301);
            EXPECT_EQ(t.InsertCount(), plain.InsertCount());
            ASSERT_EQ(t.NodeCount(), plain.NodeCount());
            for (int32_t n = 0; n <= plain.NodeCount(); ++n) {
                std::vector<int32_t> shifted;   // the finite triangles' first vertices, past the one left out
                for (const int32_t k : plain.Node(n).Triangles) shifted.push_back(k < 3 * 150 ? k : k + 3);
                EXPECT_EQ(t.Node(n).Triangles, shifted) << "node " << n;
            }
        }
}

TEST(TQuadtree, TriangleCellOverlapCases) {
    struct Row {
        const char* what;
        TAffineVector a, b, c;
        bool overlaps;
    };
    // Cell (0, 0)..(10, 10).
    const Row rows[] = {
        {"vertex inside", {5, 5, 0}, {20, 5, 0}, {20, 20, 0}, true},
        {"vertex on the boundary counts", {10, 10, 0}, {20, 10, 0}, {20, 20, 0}, true},
        {"cell inside a large triangle", {-100, -100, 0}, {100, -100, 0}, {0, 100, 0}, true},
        {"long thin sliver crossing only", {-5, 4.9f, 0}, {15, 5, 0}, {-5, 5.1f, 0}, true},
        {"sliver passing just outside", {-5, 10.1f, 0}, {15, 10.2f, 0}, {-5, 10.3f, 0}, false},
        {"all left", {-3, 0, 0}, {-1, 5, 0}, {-2, 20, 0}, false},
        {"all above", {0, 11, 0}, {5, 12, 0}, {9, 13, 0}, false},
        {"around the corner, no contact", {11, 8, 0}, {13, 12, 0}, {9, 13, 0}, false},
        {"around the corner, holding it", {11, 8, 0}, {13, 12, 0}, {8, 11, 0}, true},
        // No area and no vertex inside: found where it meets the left side at the corner, while
        // the top side it runs along is parallel and never counts as crossing.
        {"degenerate along the top side", {-5, 10, 0}, {15, 10, 0}, {-5, 10, 0}, true},
        {"z is ignored", {5, 5, 1000}, {6, 5, -1000}, {5, 6, 0}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(TriangleOverlapsCell(r.a, r.b, r.c, 0, 0, 10, 10), r.overlaps);
    }
}

// Brute-force oracle: the nearest hit over every triangle.
bool BruteForce(const Verts& v, const TVector4f& start, const TVector4f& dir, TVector4f& point, TVector4f& normal) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        TVector4f p, n;
        if (!RayCastTriangleIntersect(start, dir, v[i], v[i + 1], v[i + 2], &p, &n)) continue;
        const float dz = p.z - start.z;
        if (dz * dz < best) best = dz * dz, point = p, normal = n;
    }
    return best != std::numeric_limits<float>::infinity();
}

// A jittered grid surface with waves, plus random loose triangles floating over it.
Verts RandomMesh(std::mt19937& rng, int cells, int loose) {
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), u(0, float(cells)), h(-2, 8);
    Verts v;
    wavegrid::AddGrid(v, rng, cells);
    for (int k = 0; k < loose; ++k) {
        const float x = u(rng), y = u(rng), z = h(rng);
        AddTriangle(v, {x, y, z}, {x + 3 * jitter(rng) + 1, y + jitter(rng), z + jitter(rng)},
                    {x + jitter(rng), y + 3 * jitter(rng) + 1, z});
    }
    // Importers deliver triangles in no spatial order.
    wavegrid::ShuffleTriangles(v, rng);
    return v;
}

TEST(TQuadtree, RayQueryMatchesBruteForceOnRandomMeshes) {
    std::mt19937 rng(20261212);
    for (int mesh = 0; mesh < 4; ++mesh) {
        const Verts v = RandomMesh(rng, 30 + 10 * mesh, 300);
        TQuadtree tree;
        ASSERT_TRUE(BuildSurfaceQuadtree(tree, v));
        ASSERT_GT(tree.NodeCount(), 0);
        const float size = 30.0f + 10 * mesh;
        std::uniform_real_distribution<float> u(-1, size + 1);
        for (int q = 0; q < 400; ++q) {
            // Every fourth query sits on a grid line, where cells and triangles meet.
            float x = u(rng), y = u(rng);
            if (q % 4 == 0) x = std::round(x);
            const TVector4f start{x, y, 50, 1}, down{0, 0, -1, 0};
            TVector4f tp, tn, bp, bn;
            const bool treeHit = tree.RayIntersect(start, down, &tp, &tn);
            const bool bruteHit = BruteForce(v, start, down, bp, bn);
            ASSERT_EQ(treeHit, bruteHit) << "mesh " << mesh << " at " << x << ", " << y;
            if (!treeHit) continue;
            EXPECT_EQ(tp.z, bp.z);
            EXPECT_EQ(tp.x, x);
            EXPECT_EQ(tp.y, y);
            // Equal heights may come from two triangles sharing the point; their normals agree
            // in direction only when the surface is smooth there, so compare unit vectors loosely.
            const float tl = std::sqrt(tn.x * tn.x + tn.y * tn.y + tn.z * tn.z);
            const float bl = std::sqrt(bn.x * bn.x + bn.y * bn.y + bn.z * bn.z);
            if (tl > 0 && bl > 0 && std::fabs(std::fabs(tn.z / tl) - std::fabs(bn.z / bl)) > 0.2f)
                ADD_FAILURE() << "normals differ at " << x << ", " << y;
        }
    }
}

TEST(TQuadtree, QueriesOutsideTheRootAndOnAnEmptyTreeMiss) {
    TQuadtree tree;
    const TVector4f down{0, 0, -1, 0};
    EXPECT_FALSE(tree.RayIntersect({1, 1, 10, 1}, down));
    Verts v;
    AddTriangle(v, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    ASSERT_TRUE(BuildSurfaceQuadtree(tree, v));
    EXPECT_TRUE(tree.RayIntersect({1, 1, 10, 1}, down));
    EXPECT_TRUE(tree.RayIntersect({0, 0, 10, 1}, down)) << "a vertex on the root's corner";
    EXPECT_FALSE(tree.RayIntersect({-0.01f, 1, 10, 1}, down));
    EXPECT_FALSE(tree.RayIntersect({1, 1, -10, 1}, down)) << "hits count only in front of the start";
    EXPECT_FALSE(BuildSurfaceQuadtree(tree, Verts{{1, 1, 1}, {2, 2, 2}}));
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(TQuadtree, TrianglesInBoxListsEachOnceInIndexOrder) {
    // Overlapping strips force splits; several triangles straddle leaf boundaries.
    Verts v = SmallTriangles(900, 0, 0, 100, 100);
    for (int i = 0; i < 50; ++i) AddTriangle(v, {float(i), 10, 5}, {float(i) + 60, 12, 5}, {float(i), 80, 5});
    TQuadtree tree;
    tree.Build(kLo, kHi, 32, v);
    ASSERT_GT(LeafCount(tree), 4);

    Verts out{{9, 9, 9}};
    tree.TrianglesInBox(out, {20, 20, 1000}, {70, 70, 2000});   // z range holds no triangle: ignored
    ASSERT_EQ(out.size() % 3, 0u);
    std::vector<size_t> indices;
    for (size_t k = 0; k < out.size(); k += 3) {
        const auto it = std::find_if(v.begin(), v.end(), [&](const TAffineVector& p) {
            return p.x == out[k].x && p.y == out[k].y && p.z == out[k].z;
        });
        indices.push_back(size_t(it - v.begin()));
    }
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));
    EXPECT_EQ(std::set<size_t>(indices.begin(), indices.end()).size(), indices.size()) << "each triangle once";
    // Every big straddling triangle reaches into the box, so each is listed.
    for (size_t i = 900; i < 950; ++i)
        EXPECT_TRUE(std::count(indices.begin(), indices.end(), 3 * i)) << i;

    tree.TrianglesInBox(out, {100, 100, 0}, {120, 120, 0});   // touches the root's corner
    EXPECT_FALSE(out.empty()) << "bounds are inclusive";
    tree.TrianglesInBox(out, {100.5f, 0, 0}, {120, 120, 0});
    EXPECT_TRUE(out.empty());
}

TEST(QuerySurfaceHeightOnTree, GivesWorldHeightAndWorldOrderedUnitNormal) {
    TTerrainOrigin origin;
    origin.OnDebug = nullptr;
    origin.SetOrigin(2, "a.dxf", 6500000, 150000, 100);
    const TWorldXYZ tool{6500003, 150004, 95};   // scene (4, 3, -5)

    Verts flat;
    AddTriangle(flat, {0, 0, 23.456f}, {10, 0, 23.456f}, {0, 10, 23.456f});
    TQuadtree tree;
    ASSERT_TRUE(BuildSurfaceQuadtree(tree, flat));
    TSurfaceHeightHit hit;
    ASSERT_TRUE(QuerySurfaceHeightOnTree(tree, origin, tool, hit));
    EXPECT_NEAR(hit.Z, 123.456, 1e-4);
    EXPECT_NEAR(std::fabs(hit.Normal.Z), 1, 1e-6);
    EXPECT_EQ(hit.ScenePoint.x, 4);
    EXPECT_EQ(hit.ScenePoint.y, 3);

    // A plane rising eastwards (scene x): its normal leans west, which is world -Y.
    Verts slope;
    AddTriangle(slope, {0, 0, 0}, {10, 0, 5}, {0, 10, 0});
    ASSERT_TRUE(BuildSurfaceQuadtree(tree, slope));
    ASSERT_TRUE(QuerySurfaceHeightOnTree(tree, origin, tool, hit));
    EXPECT_NEAR(hit.Z, 102, 1e-4);
    const double s = hit.Normal.Z > 0 ? 1 : -1;
    EXPECT_NEAR(s * hit.Normal.X, 0, 1e-6);
    EXPECT_NEAR(s * hit.Normal.Y, -0.5 / std::sqrt(1.25), 1e-6);
    EXPECT_NEAR(s * hit.Normal.Z, 1 / std::sqrt(1.25), 1e-6);

    // A surface more than 100 m above the tool is out of reach of the ray.
    EXPECT_FALSE(QuerySurfaceHeightOnTree(tree, origin, {6500003, 150004, -10}, hit));
    TQuadtree empty;
    EXPECT_FALSE(QuerySurfaceHeightOnTree(empty, origin, tool, hit));
}

}  // namespace
