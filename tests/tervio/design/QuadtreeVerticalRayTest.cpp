// The tree's vertical-ray query against its plain form: walk the cells that hold the start, test
// every triangle of each leaf in leaf order with the exact ray-triangle test, keep the nearest
// hit (the first of equally near ones). Seeded random surfaces, overlapping layers and slivers
// included; the point and normal must be the same to the bit.
#include "quadtree.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

bool PlainRayIntersect(const TQuadtree& tree, const std::vector<TAffineVector>& v, const TVector4f& start,
                       const TVector4f& vector, TVector4f& point, TVector4f& normal) {
    if (tree.IsEmpty()) return false;
    float best = std::numeric_limits<float>::infinity();
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        const TQuadtreeNode& n = tree.Node(stack.back());
        stack.pop_back();
        if (!(start.x >= n.MinX && start.x <= n.MaxX && start.y >= n.MinY && start.y <= n.MaxY)) continue;
        if (!n.IsLeaf()) {
            for (int c = 3; c >= 0; --c) stack.push_back(n.Children[c]);
            continue;
        }
        for (const int32_t i : n.Triangles) {
            TVector4f p, nrm;
            if (!RayCastTriangleIntersect(start, vector, v[i], v[i + 1], v[i + 2], &p, &nrm)) continue;
            const float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < best) best = d2, point = p, normal = nrm;
        }
    }
    return best != std::numeric_limits<float>::infinity();
}

// A jittered terrain grid, a second layer above part of it, and a few slivers.
std::vector<TAffineVector> RandomSurface(std::mt19937& rng, int cells) {
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), z(-5, 5), u(0, float(cells));
    std::vector<TAffineVector> v;
    auto at = [&](int i, int j) { return TAffineVector{float(i) + jitter(rng) * (i % cells != 0), float(j), z(rng)}; };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const TAffineVector a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            v.insert(v.end(), {a, b, c, a, c, d});
        }
    for (int k = 0; k < cells * 4; ++k) {
        const float x = u(rng), y = u(rng);
        v.insert(v.end(), {{x, y, 10 + z(rng)}, {x + 2, y + 0.5f, 10 + z(rng)}, {x + 0.3f, y + 2, 10 + z(rng)}});
        v.insert(v.end(), {{x, y, 0}, {x + 3, y + 1e-4f, 0}, {x + 6, y, 0.1f}});   // a sliver
    }
    return v;
}

TEST(QuadtreeVerticalRay, LeafLookGivesThePlainFormsHits) {
    std::mt19937 rng(1213);
    int rays = 0, hits = 0;
    for (int surface = 0; surface < 6; ++surface) {
        const int cells = 20 + 12 * surface;
        const std::vector<TAffineVector> v = RandomSurface(rng, cells);
        TQuadtree tree;
        ASSERT_TRUE(BuildSurfaceQuadtree(tree, v));
        std::uniform_real_distribution<float> u(-1, float(cells) + 1);
        std::uniform_int_distribution<size_t> vertex(0, v.size() - 1);
        for (int q = 0; q < 600; ++q, ++rays) {
            // Every third ray starts over a vertex, where several triangles tie.
            const TAffineVector& on = v[vertex(rng)];
            const float x = q % 3 ? u(rng) : on.x, y = q % 3 ? u(rng) : on.y;
            const TVector4f start{x, y, q % 5 ? 100.0f : 0.0f, 1};
            const TVector4f down{0, 0, q % 7 ? -1.0f : -0.5f, 0};
            TVector4f p{}, n{}, pp{}, pn{};
            const bool hit = tree.RayIntersect(start, down, &p, &n);
            ASSERT_EQ(hit, PlainRayIntersect(tree, v, start, down, pp, pn)) << x << "," << y;
            if (!hit) continue;
            ++hits;
            EXPECT_EQ(p.x, pp.x);
            EXPECT_EQ(p.y, pp.y);
            EXPECT_EQ(p.z, pp.z);
            EXPECT_EQ(n.x, pn.x);
            EXPECT_EQ(n.y, pn.y);
            EXPECT_EQ(n.z, pn.z);
        }
    }
    EXPECT_EQ(rays, 3600);
    EXPECT_GT(hits, 2000);
}

}  // namespace
