// The surface quadtree against a plain form of itself: a tree built by inserting each triangle
// and splitting on the spot, with a vertical ray scanning every triangle of the leaves under it.
// The real tree must have the same nodes, the same leaf lists and give the very same hits (point
// and normal bit for bit, the same triangle winning a tie) on seeded random surfaces with
// overlapping, duplicated, thin and huge triangles, from points on vertices, edges and cell lines.
#include "quadtree.h"
#include "WaveGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Verts = std::vector<TAffineVector>;

bool Finite(const TAffineVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class PlainQuadtree {
public:
    struct Node {
        float MinX, MinY, MaxX, MaxY;
        int32_t Depth;
        std::array<int32_t, 4> Children{-1, -1, -1, -1};
        std::vector<int32_t> Triangles;
    };

    PlainQuadtree(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit, const Verts& v)
        : V(v), Limit(depthLimit) {
        Nodes.push_back({min.x, min.y, max.x, max.y, 0, {-1, -1, -1, -1}, {}});
        for (int32_t t = 0; t + 2 < static_cast<int32_t>(v.size()); t += 3)
            if (Finite(v[t]) && Finite(v[t + 1]) && Finite(v[t + 2])) Insert(t);
    }

    bool RayIntersect(const TVector4f& start, const TVector4f& dir, TVector4f& point, TVector4f& normal) const {
        float best = std::numeric_limits<float>::infinity();
        Visit(0, start, [&](const Node& leaf) {
            for (const int32_t t : leaf.Triangles) {
                const TAffineVector &a = V[t], &b = V[t + 1], &c = V[t + 2];
                // A vertical ray meets only triangles whose extent holds its (x, y).
                if (dir.x == 0 && dir.y == 0 &&
                    !(start.x >= std::min({a.x, b.x, c.x}) && start.x <= std::max({a.x, b.x, c.x}) &&
                      start.y >= std::min({a.y, b.y, c.y}) && start.y <= std::max({a.y, b.y, c.y})))
                    continue;
                TVector4f p, n;
                if (!RayCastTriangleIntersect(start, dir, a, b, c, &p, &n)) continue;
                const float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
                const float d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best) best = d2, point = p, normal = n;
            }
        });
        return best != std::numeric_limits<float>::infinity();
    }

    std::vector<Node> Nodes;
    int32_t Inserts = 0;

private:
    bool Overlaps(int32_t t, const Node& n) const {
        return TriangleOverlapsCell(V[t], V[t + 1], V[t + 2], n.MinX, n.MinY, n.MaxX, n.MaxY);
    }

    void Leaves(int32_t i, int32_t t, std::vector<int32_t>& out) const {
        if (!Overlaps(t, Nodes[i])) return;
        if (Nodes[i].Children[0] < 0) return out.push_back(i);
        for (const int32_t c : Nodes[i].Children) Leaves(c, t, out);
    }

    void Insert(int32_t t) {
        std::vector<int32_t> leaves;
        Leaves(0, t, leaves);
        for (const int32_t leaf : leaves) {
            Nodes[leaf].Triangles.push_back(t);
            ++Inserts;
            if (Nodes[leaf].Triangles.size() > 200 && Nodes[leaf].Depth < Limit) Split(leaf);
        }
    }

    void Split(int32_t leaf) {
        const Node n = Nodes[leaf];
        const float midX = n.MaxX / 2 + n.MinX / 2, midY = n.MaxY / 2 + n.MinY / 2;
        const float cells[4][4] = {{n.MinX, midY, midX, n.MaxY},
                                   {midX, midY, n.MaxX, n.MaxY},
                                   {midX, n.MinY, n.MaxX, midY},
                                   {n.MinX, n.MinY, midX, midY}};
        for (int c = 0; c < 4; ++c) {
            Node child{cells[c][0], cells[c][1], cells[c][2], cells[c][3], n.Depth + 1, {-1, -1, -1, -1}, {}};
            for (const int32_t t : n.Triangles)
                if (Overlaps(t, child)) child.Triangles.push_back(t);
            Nodes[leaf].Children[c] = static_cast<int32_t>(Nodes.size());
            Nodes.push_back(std::move(child));
        }
        Nodes[leaf].Triangles.clear();
    }

    // Every leaf whose cell holds (x, y), upper left first.
    template <class F>
    void Visit(int32_t i, const TVector4f& s, F&& f) const {
        const Node& n = Nodes[i];
        if (!(s.x >= n.MinX && s.x <= n.MaxX && s.y >= n.MinY && s.y <= n.MaxY)) return;
        if (n.Children[0] < 0) return f(n);
        for (const int32_t c : n.Children) Visit(c, s, f);
    }

    const Verts& V;
    int32_t Limit;
};

bool SameBits(const TVector4f& a, const TVector4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Add(Verts& v, TAffineVector a, TAffineVector b, TAffineVector c) { v.insert(v.end(), {a, b, c}); }

// A jittered grid surface, loose triangles floating over it (some exact copies of grid
// triangles or of each other, some slivers, a few spanning much of the area), in no order or
// as a triangulation export delivers them: row after row, the loose ones last.
// With `grid` the inner vertices stay on whole numbers, so that triangles meet cell lines.
Verts Surface(std::mt19937& rng, int cells, int loose, bool shuffled = true, bool grid = false) {
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), u(0, float(cells)), h(-2, 8), unit(0, 1);
    Verts v;
    wavegrid::AddGrid(v, rng, cells, grid);
    for (int k = 0; k < loose; ++k) {
        const float x = u(rng), y = u(rng), z = h(rng);
        switch (k % 6) {
        case 0: {   // a copy of an earlier triangle: the two tie everywhere
            const size_t t = 3 * (rng() % (v.size() / 3));
            const TAffineVector a = v[t], b = v[t + 1], c = v[t + 2];
            Add(v, a, b, c);
            break;
        }
        case 1:   // a sliver
            Add(v, {x, y, z}, {x + 5 * unit(rng), y + 0.001f, z}, {x + 5 * unit(rng), y - 0.001f, z + 1});
            break;
        case 2:   // a large one
            Add(v, {x, y, z}, {x + float(cells) * unit(rng), y + 2, z}, {x - 3, y + float(cells) * unit(rng), z - 1});
            break;
        case 3:   // no area
            Add(v, {x, y, z}, {x + 1, y + 1, z}, {x + 2, y + 2, z});
            break;
        default:
            Add(v, {x, y, z}, {x + 3 * jitter(rng) + 1, y + jitter(rng), z + jitter(rng)},
                {x + jitter(rng), y + 3 * jitter(rng) + 1, z});
        }
    }
    if (!shuffled) return v;
    wavegrid::ShuffleTriangles(v, rng);
    return v;
}

// Points where ties and boundaries are: vertices, points on edges, lines of the cells, and
// random points, a few outside the surface.
std::vector<std::pair<float, float>> QueryPoints(std::mt19937& rng, const Verts& v, const PlainQuadtree& plain,
                                                 int n) {
    std::uniform_real_distribution<float> unit(0, 1);
    const auto& root = plain.Nodes[0];
    std::vector<std::pair<float, float>> out;
    for (int q = 0; q < n; ++q) {
        const size_t t = 3 * (rng() % (v.size() / 3));
        const TAffineVector &a = v[t], &b = v[t + 1];
        const auto& cell = plain.Nodes[rng() % plain.Nodes.size()];
        const float s = unit(rng);
        switch (q % 5) {
        case 0: out.emplace_back(a.x, a.y); break;
        case 1: out.emplace_back(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)); break;
        case 2: out.emplace_back(cell.MinX, cell.MinY + s * (cell.MaxY - cell.MinY)); break;
        case 3: out.emplace_back(cell.MaxX / 2 + cell.MinX / 2, cell.MaxY / 2 + cell.MinY / 2); break;
        default:
            out.emplace_back(root.MinX - 1 + (root.MaxX - root.MinX + 2) * s,
                             root.MinY - 1 + (root.MaxY - root.MinY + 2) * unit(rng));
        }
    }
    return out;
}

void ExpectSameTree(const TQuadtree& tree, const PlainQuadtree& plain) {
    ASSERT_EQ(tree.NodeCount() + 1, static_cast<int32_t>(plain.Nodes.size()));
    EXPECT_EQ(tree.InsertCount(), plain.Inserts);
    for (size_t i = 0; i < plain.Nodes.size(); ++i) {
        const TQuadtreeNode& n = tree.Node(static_cast<int32_t>(i));
        const PlainQuadtree::Node& p = plain.Nodes[i];
        ASSERT_EQ((std::array<float, 4>{n.MinX, n.MinY, n.MaxX, n.MaxY}), (std::array<float, 4>{p.MinX, p.MinY, p.MaxX, p.MaxY}))
            << "node " << i;
        ASSERT_EQ(n.Depth, p.Depth) << "node " << i;
        ASSERT_EQ(n.Children, p.Children) << "node " << i;
        ASSERT_EQ(n.Triangles, p.Triangles) << "node " << i;
    }
}

void ExpectSameHits(const TQuadtree& tree, const PlainQuadtree& plain, const std::vector<std::pair<float, float>>& points,
                    std::mt19937& rng) {
    std::uniform_real_distribution<float> tilt(-0.5f, 0.5f);
    int hits = 0, q = 0;
    for (const auto& [x, y] : points) {
        // Mostly straight down from above, some straight up from below, some slanted.
        const int kind = q++ % 8;
        const TVector4f start{x, y, kind == 6 ? -50.0f : 50.0f, 1};
        const TVector4f dir = kind == 6 ? TVector4f{0, 0, 1, 0}
                            : kind == 7 ? TVector4f{tilt(rng), tilt(rng), -1, 0}
                                        : TVector4f{0, 0, -1, 0};
        TVector4f tp{}, tn{}, pp{}, pn{};
        const bool a = tree.RayIntersect(start, dir, &tp, &tn);
        const bool b = plain.RayIntersect(start, dir, pp, pn);
        ASSERT_EQ(a, b) << "at " << x << ", " << y << " kind " << kind;
        if (!a) continue;
        ++hits;
        EXPECT_TRUE(SameBits(tp, pp)) << "point at " << x << ", " << y << " kind " << kind;
        EXPECT_TRUE(SameBits(tn, pn)) << "normal (the winning triangle) at " << x << ", " << y << " kind " << kind;
    }
    EXPECT_GT(hits, static_cast<int>(points.size()) / 2);
}

TEST(TQuadtreeAgreement, SameNodesAndHitsAsThePlainTreeOnRandomSurfaces) {
    std::mt19937 rng(20261213);
    struct Case {
        int cells, loose, depthLimit;
        bool shuffled, grid;
    };
    // The design depth, in no order, in rows, and on whole numbers (the cell lines of a 64 by 64
    // root); shallow limits leaving large leaves, and a root that may not split at all.
    const Case cases[] = {{40, 600, TQuadtree::kSurfaceDepthLimit, true, false},
                          {80, 300, TQuadtree::kSurfaceDepthLimit, false, false},
                          {64, 0, TQuadtree::kSurfaceDepthLimit, false, true},
                          {250, 100, TQuadtree::kSurfaceDepthLimit, false, false},   // large: packed by several threads
                          {60, 300, 2, true, false},
                          {30, 900, 4, false, false},
                          // One leaf of more triangles than its grid could number: scanned whole.
                          {185, 0, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, depth limit " << c.depthLimit << (c.shuffled ? "" : ", in rows")
                                        << (c.grid ? ", on whole numbers" : ""));
        const Verts v = Surface(rng, c.cells, c.loose, c.shuffled, c.grid);
        TAffineVector lo = v[0], hi = v[0];
        for (const TAffineVector& p : v) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
        }
        TQuadtree tree;
        tree.Build(lo, hi, c.depthLimit, v);
        const PlainQuadtree plain(lo, hi, c.depthLimit, v);
        ExpectSameTree(tree, plain);
        ExpectSameHits(tree, plain, QueryPoints(rng, v, plain, 2500), rng);
    }
}

TEST(TQuadtreeAgreement, RootSmallerThanTheSurfaceAndCorruptTriangles) {
    std::mt19937 rng(7);
    Verts v = Surface(rng, 50, 200);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = 0; k < 50; ++k) Add(v, {float(k), 3, 0}, {nan, 4, 0}, {float(k), 5, 0});
    // Triangles outside the root stay out; those reaching into it are kept whole.
    const TAffineVector lo{10, 5, 0}, hi{30, 45, 0};
    TQuadtree tree;
    tree.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
    const PlainQuadtree plain(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
    ExpectSameTree(tree, plain);
    std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 1500);
    std::uniform_real_distribution<float> ux(10, 30), uy(5, 45);
    for (int k = 0; k < 1500; ++k) points.emplace_back(ux(rng), uy(rng));
    ExpectSameHits(tree, plain, points, rng);
}

}  // namespace
