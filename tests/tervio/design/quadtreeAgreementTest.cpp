// The surface quadtree against a plain form of itself: a tree built by inserting each triangle
// and splitting on the spot (or keeping it on a node when it reaches more than four leaves), with
// a vertical ray scanning every triangle of the leaves under it and of the nodes above them.
// The real tree must have the same nodes, the same leaf lists and give the very same hits (point
// and normal bit for bit, the same triangle winning a tie) on seeded random surfaces with
// overlapping, duplicated, thin and huge triangles, from points on vertices, edges and cell lines.
#include "quadtree.h"
#include "WaveGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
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
        size_t Retry = 0;
        std::vector<int32_t> Kept;   // faces kept whole on this node
    };

    PlainQuadtree(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit, const Verts& v)
        : V(v), Limit(depthLimit) {
        for (size_t t = 0; t + 2 < v.size(); t += 3) {
            const TAffineVector &a = v[t], &b = v[t + 1], &c = v[t + 2];
            Extents.push_back({std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                               std::max({a.y, b.y, c.y})});
        }
        Nodes.push_back({min.x, min.y, max.x, max.y, 0, {-1, -1, -1, -1}, {}, 0, {}});
        for (int32_t t = 0; t + 2 < static_cast<int32_t>(v.size()); t += 3)
            if (Finite(v[t]) && Finite(v[t + 1]) && Finite(v[t + 2])) Insert(t);
    }

    bool RayIntersect(const TVector4f& start, const TVector4f& dir, TVector4f& point, TVector4f& normal) const {
        float best = std::numeric_limits<float>::infinity();
        Visit(0, start, [&](const std::vector<int32_t>& list) {
            for (const int32_t t : list) {
                const TAffineVector &a = V[t], &b = V[t + 1], &c = V[t + 2];
                // A vertical ray meets only triangles whose extent holds its (x, y).
                const std::array<float, 4>& e = Extents[size_t(t) / 3];
                if (dir.x == 0 && dir.y == 0 && !(start.x >= e[0] && start.x <= e[1] && start.y >= e[2] && start.y <= e[3]))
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

    // The triangles of every leaf whose cell overlaps the box and the faces kept on a node whose
    // cell overlaps it whose extent overlaps it too, each once, in index order.
    Verts TrianglesInBox(const TAffineVector& lo, const TAffineVector& hi) const {
        std::vector<int32_t> found;
        for (const Node& n : Nodes) {
            if (n.MinX > hi.x || n.MaxX < lo.x || n.MinY > hi.y || n.MaxY < lo.y) continue;
            if (n.Children[0] < 0) found.insert(found.end(), n.Triangles.begin(), n.Triangles.end());
            for (const int32_t t : n.Kept) {
                const TAffineVector &a = V[t], &b = V[t + 1], &c = V[t + 2];
                if (!(std::min({a.x, b.x, c.x}) > hi.x || std::max({a.x, b.x, c.x}) < lo.x ||
                      std::min({a.y, b.y, c.y}) > hi.y || std::max({a.y, b.y, c.y}) < lo.y))
                    found.push_back(t);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        Verts out;
        for (const int32_t t : found) out.insert(out.end(), {V[t], V[t + 1], V[t + 2]});
        return out;
    }

    std::vector<Node> Nodes;
    int32_t Inserts = 0;
    int64_t Held = 0;    // entries of all leaf lists
    int64_t Faces = 0;   // triangles given to a leaf so far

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
        if (leaves.size() > 4) return Keep(t);
        Faces += leaves.empty() ? 0 : 1;
        for (const int32_t leaf : leaves) {
            Nodes[leaf].Triangles.push_back(t);
            ++Inserts;
            ++Held;
            const size_t size = Nodes[leaf].Triangles.size();
            if (size > 200 && Nodes[leaf].Depth < Limit && size >= Nodes[leaf].Retry) Split(leaf);
        }
    }

    // On the smallest node whose cell holds the face's extent (the root when none does), the
    // first child in the order when two do.
    void Keep(int32_t t) {
        const TAffineVector &a = V[t], &b = V[t + 1], &c = V[t + 2];
        const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        int32_t at = 0;
        for (bool deeper = true; deeper && Nodes[at].Children[0] >= 0;) {
            deeper = false;
            for (const int32_t k : Nodes[at].Children) {
                const Node& n = Nodes[k];
                if (x0 >= n.MinX && x1 <= n.MaxX && y0 >= n.MinY && y1 <= n.MaxY) {
                    at = k, deeper = true;
                    break;
                }
            }
        }
        Nodes[at].Kept.push_back(t);
    }

    void Split(int32_t leaf) {
        const Node n = Nodes[leaf];
        const float midX = n.MaxX / 2 + n.MinX / 2, midY = n.MaxY / 2 + n.MinY / 2;
        const float cells[4][4] = {{n.MinX, midY, midX, n.MaxY},
                                   {midX, midY, n.MaxX, n.MaxY},
                                   {midX, n.MinY, n.MaxX, midY},
                                   {n.MinX, n.MinY, midX, midY}};
        std::vector<Node> children;
        size_t most = 0, held = 0, homed = 0;
        // At home: the middle of the triangle's extent in the cell.
        for (const int32_t t : n.Triangles) {
            const TAffineVector &a = V[t], &b = V[t + 1], &c = V[t + 2];
            const float mx = std::min({a.x, b.x, c.x}) + std::max({a.x, b.x, c.x});
            const float my = std::min({a.y, b.y, c.y}) + std::max({a.y, b.y, c.y});
            if (mx >= 2 * n.MinX && mx <= 2 * n.MaxX && my >= 2 * n.MinY && my <= 2 * n.MaxY) ++homed;
        }
        for (int c = 0; c < 4; ++c) {
            Node child{cells[c][0], cells[c][1], cells[c][2], cells[c][3], n.Depth + 1, {-1, -1, -1, -1}, {}, 0, {}};
            for (const int32_t t : n.Triangles)
                if (Overlaps(t, child)) child.Triangles.push_back(t);
            most = std::max(most, child.Triangles.size());
            held += child.Triangles.size();
            children.push_back(std::move(child));
        }
        // The quarters would hold twice as many triangles or more, one of them more than three
        // quarters of them; or the entries it adds would pass twice the triangles at home in the
        // cell and 25 more; or all leaves would hold more than four entries a triangle given so
        // far: no split; another try at twice as many.
        const auto count = static_cast<int64_t>(n.Triangles.size()), added = static_cast<int64_t>(held) - count;
        if ((4 * most > 3 * n.Triangles.size() && held >= 2 * n.Triangles.size()) ||
            added > 2 * static_cast<int64_t>(homed) + 25 || Held + added > 4 * Faces) {
            Nodes[leaf].Retry = 2 * n.Triangles.size();
            return;
        }
        Held += added;
        for (int c = 0; c < 4; ++c) {
            Nodes[leaf].Children[c] = static_cast<int32_t>(Nodes.size());
            Nodes.push_back(std::move(children[size_t(c)]));
        }
        Nodes[leaf].Triangles.clear();
    }

    // The lists of every node whose cell holds (x, y), from the root down, upper left first: its
    // kept faces, then a leaf's triangles or its children's lists.
    template <class F>
    void Visit(int32_t i, const TVector4f& s, F&& f) const {
        const Node& n = Nodes[i];
        if (!(s.x >= n.MinX && s.x <= n.MaxX && s.y >= n.MinY && s.y <= n.MaxY)) return;
        f(n.Kept);
        if (n.Children[0] < 0) return f(n.Triangles);
        for (const int32_t c : n.Children) Visit(c, s, f);
    }

    const Verts& V;
    std::vector<std::array<float, 4>> Extents;   // x0, x1, y0, y1 of each triangle
    int32_t Limit;
};

bool SameBits(const TVector4f& a, const TVector4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const Verts& a, const Verts& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

void Add(Verts& v, TAffineVector a, TAffineVector b, TAffineVector c) { v.insert(v.end(), {a, b, c}); }

// The corners of the vertices' extent in x and y (z 0), the root cell a surface's tree is built over.
std::pair<TAffineVector, TAffineVector> Extent(const Verts& v) {
    TAffineVector lo = v[0], hi = v[0];
    for (const TAffineVector& p : v) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
    }
    return {lo, hi};
}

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
        ASSERT_EQ(n.Kept, p.Kept) << "node " << i;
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
        int queries = 2500;
    };
    // The design depth, in no order, in rows, and on whole numbers (the cell lines of a 64 by 64
    // root); shallow limits leaving large leaves, and a root that may not split at all.
    const Case cases[] = {{40, 600, TQuadtree::kSurfaceDepthLimit, true, false},
                          {80, 300, TQuadtree::kSurfaceDepthLimit, false, false},
                          {64, 0, TQuadtree::kSurfaceDepthLimit, false, true},
                          {250, 100, TQuadtree::kSurfaceDepthLimit, false, false},   // large: packed by several threads
                          {60, 300, 2, true, false},
                          {30, 900, 4, false, false},
                          // One leaf of more triangles than its grid could number (68,450): scanned
                          // whole by each ray, so fewer rays, each kind of point and ray still many times.
                          {185, 0, 0, false, false, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells, depth limit " << c.depthLimit << (c.shuffled ? "" : ", in rows")
                                        << (c.grid ? ", on whole numbers" : ""));
        const Verts v = Surface(rng, c.cells, c.loose, c.shuffled, c.grid);
        const auto [lo, hi] = Extent(v);
        TQuadtree tree;
        tree.Build(lo, hi, c.depthLimit, v);
        const PlainQuadtree plain(lo, hi, c.depthLimit, v);
        ExpectSameTree(tree, plain);
        ExpectSameHits(tree, plain, QueryPoints(rng, v, plain, c.queries), rng);
    }
}

// Triangles piled on one spot: every split passes all of them to the same child, which splits
// again on the next one, so a leaf holds one more at each level down to the depth limit, and
// the leaves below the deepest level whose lists have room set aside split as well. The pile
// lies by the root's lower left corner at the origin, whose quarters halve exactly, so that
// its triangles stay within one quarter to the deepest limit here.
TEST(TQuadtreeAgreement, TrianglesPiledOnOneSpotSplitDownToTheDepthLimit) {
    std::mt19937 rng(11);
    Verts v = Surface(rng, 20, 0, false);
    constexpr float kAt = 3e-21f, kSide = 1e-21f;
    for (int k = 0; k < 700; ++k) {
        const float dz = float(k % 7) * 0.25f;   // ties among the copies of one height
        Add(v, {kAt, kAt, 1 + dz}, {kAt + kSide, kAt, 1 + dz}, {kAt, kAt + kSide, 2 + dz});
        if (k % 50 == 0) Add(v, {kAt, kAt + kSide, 0}, {kAt + kSide, kAt, 0}, {kAt + kSide, kAt + kSide, 3});
    }
    const auto [lo, hi] = Extent(v);
    for (const int32_t depthLimit : {TQuadtree::kSurfaceDepthLimit, 63, 64, 65, 70}) {
        SCOPED_TRACE(testing::Message() << "depth limit " << depthLimit);
        TQuadtree tree;
        tree.Build(lo, hi, depthLimit, v);
        const PlainQuadtree plain(lo, hi, depthLimit, v);
        int32_t deepest = 0;
        for (const auto& n : plain.Nodes) deepest = std::max(deepest, n.Depth);
        EXPECT_EQ(deepest, depthLimit);
        ExpectSameTree(tree, plain);
        std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 500);
        std::uniform_real_distribution<float> near(kAt - kSide, kAt + 2 * kSide);
        for (int k = 0; k < 500; ++k) points.emplace_back(near(rng), near(rng));
        ExpectSameHits(tree, plain, points, rng);
    }
}

// Faces lying on top of one another in plan: a split hands all of them to every quarter they
// reach, so splitting them again on each later face would double the leaves they fill at each
// level, past any memory, long before the depth limit. Such a split is left unmade, and made
// once more faces (here the surface around them) come in. Each case builds in a bounded tree,
// the same as the plain one, with the same hits.
TEST(TQuadtreeAgreement, FacesOnTopOfOneAnotherInPlanLeaveTheirSplitUnmade) {
    std::mt19937 rng(1215);
    enum class Pile { Copies, Lifts, Fan };
    struct Case {
        const char* what;
        Pile pile;
        int count;
        bool surfaceFirst;
    };
    const Case cases[] = {{"one face exported 300 times, then the surface", Pile::Copies, 300, false},
                          {"the surface, then 1000 copies of one face", Pile::Copies, 1000, true},
                          {"240 lifts of one small surface at rising heights", Pile::Lifts, 240, false},
                          {"a fan of 260 faces around the root's middle", Pile::Fan, 260, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Verts v = c.surfaceFirst ? Surface(rng, 20, 0, false) : Verts{};
        for (int k = 0; k < c.count; ++k) {
            if (c.pile == Pile::Copies) {
                Add(v, {3.5f, 4.25f, 1}, {7.75f, 4.25f, 2}, {3.5f, 9, 3});
            } else if (c.pile == Pile::Lifts) {
                const float z = 0.25f * float(k);
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const float x = 5 + 2 * float(i), y = 5 + 2 * float(j);
                        Add(v, {x, y, z}, {x + 2, y, z}, {x, y + 2, z + 1});
                        Add(v, {x + 2, y, z}, {x + 2, y + 2, z + 1}, {x, y + 2, z + 1});
                    }
            } else {
                const double a0 = 2 * M_PI * k / c.count, a1 = 2 * M_PI * (k + 1) / c.count;
                Add(v, {10, 10, 5}, {float(10 + 10 * std::cos(a0)), float(10 + 10 * std::sin(a0)), 0},
                    {float(10 + 10 * std::cos(a1)), float(10 + 10 * std::sin(a1)), 0});
            }
        }
        if (!c.surfaceFirst) {
            const Verts around = Surface(rng, 20, 0, false);
            v.insert(v.end(), around.begin(), around.end());
        }
        const TAffineVector lo{0, 0, 0}, hi{20, 20, 0};
        TQuadtree tree;
        tree.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        const PlainQuadtree plain(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        EXPECT_LT(tree.NodeCount(), 10000);
        ExpectSameTree(tree, plain);
        std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 1000);
        std::uniform_real_distribution<float> pile(3, 10);
        for (int k = 0; k < 500; ++k) points.emplace_back(pile(rng), pile(rng));
        ExpectSameHits(tree, plain, points, rng);
    }
}

// The entries of the tree's leaf lists (the packed copy and the blocks grow with them) and its
// leaves.
std::pair<size_t, size_t> ListsAndLeaves(const TQuadtree& tree) {
    size_t entries = 0, leaves = 0;
    for (int32_t i = 0; i <= tree.NodeCount(); ++i)
        if (const TQuadtreeNode& n = tree.Node(i); n.IsLeaf()) entries += n.Triangles.size(), ++leaves;
    return {entries, leaves};
}

// The entries of a tree: its leaves' lists and the faces kept on its nodes.
size_t Entries(const TQuadtree& tree) {
    size_t entries = 0;
    for (int32_t i = 0; i <= tree.NodeCount(); ++i) entries += tree.Node(i).Triangles.size() + tree.Node(i).Kept.size();
    return entries;
}

// A surface of cells x cells squares in rows over (0, 0)-(cells, cells), and its tree alone, for
// the tests that add odd faces to it.
struct RowSurface {
    RowSurface(std::mt19937& rng, int cells) : hi{float(cells), float(cells), 0} {
        wavegrid::AddGrid(faces, rng, cells);
        alone.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, faces);
    }
    Verts faces;
    TAffineVector lo{0, 0, 0}, hi;
    TQuadtree alone;
};

// Where odd faces stand in the file: before the surface's faces, after them, or among them.
enum class Order { Before, After, Mixed };
Verts Arranged(const Verts& surface, const Verts& odd, Order order, std::mt19937& rng) {
    Verts v = order == Order::After ? surface : odd;
    const Verts& rest = order == Order::After ? odd : surface;
    v.insert(v.end(), rest.begin(), rest.end());
    if (order == Order::Mixed) wavegrid::ShuffleTriangles(v, rng);
    return v;
}

// Faces on top of one another in plan among the faces of a surface: a split that separates the
// surface's faces hands the pile to every quarter it reaches, each of which then holds too many
// at once; split again by each later face that reaches it, the pile was copied into ever smaller
// cells, a cell for a few faces, down to the depth limit. Whatever the pile and wherever it
// stands in the file, the tree stays near the surface's own over the same root: a few times its
// nodes (a fan's middle, which every face of the fan touches, is split down towards the depth
// limit as a pile on one spot is), and lists a few times those of the surface's tree with the
// whole pile in each of its leaves (which the copies of a face covering the surface take at
// least); and it is the plain tree, with the same hits.
TEST(TQuadtreeAgreement, PilesAmongASurfaceKeepTheTreeNearTheSurfacesOwn) {
    std::mt19937 rng(1216);
    constexpr int kCells = 40;
    const RowSurface rows(rng, kCells);
    const Verts& surface = rows.faces;
    const TAffineVector &lo = rows.lo, &hi = rows.hi;
    const TQuadtree& alone = rows.alone;
    const auto [aloneLists, aloneLeaves] = ListsAndLeaves(alone);
    ASSERT_GT(alone.NodeCount(), 40);
    RecordProperty("nodes, lists: the surface alone", testing::PrintToString(std::pair{alone.NodeCount(), aloneLists}));

    enum class Pile { Covering, Oblique, Upright, OwnFace, Lifts, Fan };
    struct Case {
        const char* what;
        Pile pile;
        Order order;
    };
    const Case cases[] = {
        {"210 copies of a face covering the surface, before it", Pile::Covering, Order::Before},
        {"210 copies of a face covering the surface, after it", Pile::Covering, Order::After},
        {"210 copies of a face covering the surface, among its faces", Pile::Covering, Order::Mixed},
        {"210 copies of a face whose side crosses the surface aslant, among its faces", Pile::Oblique, Order::Mixed},
        {"210 copies of a face with a side along the surface's rows, before it", Pile::Upright, Order::Before},
        {"210 copies of one of the surface's own faces, among its faces", Pile::OwnFace, Order::Mixed},
        {"210 lifts of a patch of eight faces on the root's middle, before the surface", Pile::Lifts, Order::Before},
        {"210 lifts of a patch of eight faces on the root's middle, after the surface", Pile::Lifts, Order::After},
        {"a fan of 260 faces around the root's middle, among the surface's faces", Pile::Fan, Order::Mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Verts pile;
        const int count = c.pile == Pile::Fan ? 260 : 210;
        for (int k = 0; k < count; ++k) {
            const float z = 0.25f * float(k);
            switch (c.pile) {
            case Pile::Covering: Add(pile, {-1, -1, 10}, {90, -1, 12}, {-1, 90, 11}); break;
            case Pile::Oblique: Add(pile, {-1, -1, 10}, {17.3f, -1, 10}, {-1, 55, 12}); break;
            case Pile::Upright: Add(pile, {-1, -1, 10}, {14.8f, -1, 11}, {14.8f, 41, 12}); break;
            case Pile::OwnFace: {
                const size_t t = 3 * (surface.size() / 6 + kCells);
                Add(pile, surface[t], surface[t + 1], surface[t + 2]);
                break;
            }
            case Pile::Lifts:
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const float x = 18 + 2 * float(i), y = 18 + 2 * float(j);
                        Add(pile, {x, y, z}, {x + 2, y, z}, {x, y + 2, z + 1});
                        Add(pile, {x + 2, y, z}, {x + 2, y + 2, z + 1}, {x, y + 2, z + 1});
                    }
                break;
            case Pile::Fan: {
                const double a0 = 2 * M_PI * k / count, a1 = 2 * M_PI * (k + 1) / count;
                Add(pile, {20, 20, 9}, {float(20 + 3 * std::cos(a0)), float(20 + 3 * std::sin(a0)), 6},
                    {float(20 + 3 * std::cos(a1)), float(20 + 3 * std::sin(a1)), 6});
                break;
            }
            }
        }
        const Verts v = Arranged(surface, pile, c.order, rng);
        TQuadtree tree;
        tree.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        const auto [lists, leaves] = ListsAndLeaves(tree);
        EXPECT_LE(tree.NodeCount(), 6 * alone.NodeCount());
        EXPECT_LE(lists, 4 * (aloneLists + pile.size() / 3 * aloneLeaves));
        const PlainQuadtree plain(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        ExpectSameTree(tree, plain);
        std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 800);
        std::uniform_real_distribution<float> middle(16, 24), anywhere(0, float(kCells));
        for (int k = 0; k < 400; ++k) points.emplace_back(middle(rng), middle(rng));
        for (int k = 0; k < 400; ++k) points.emplace_back(anywhere(rng), anywhere(rng));
        ExpectSameHits(tree, plain, points, rng);
        RecordProperty(std::string("nodes, lists: ") + c.what, testing::PrintToString(std::pair{tree.NodeCount(), lists}));
    }
}

// A fan of many faces around one vertex among a surface: every face of the fan passes through
// the cells at its apex, and its long thin faces through every cell of its disc, so that splits
// which each separate the faces well enough still copied the fan into ever more cells: the tree
// grew with the square of the fan (a fan of 20,000 faces here made over 10,000 nodes and hundreds
// of entries a face). Split no further than the faces at home in a cell pay for, the tree keeps
// close to the surface's own nodes and a bounded number of entries a face, wherever the apex
// stands and whenever the fan comes; and it is the plain tree, with the same heights, around the
// apex too.
TEST(TQuadtreeAgreement, FanOfFacesAroundOneVertexKeepsTheTreeBounded) {
    std::mt19937 rng(1217);
    const RowSurface rows(rng, 100);
    const Verts& surface = rows.faces;
    const TAffineVector &lo = rows.lo, &hi = rows.hi;
    const TQuadtree& alone = rows.alone;
    ASSERT_GT(alone.NodeCount(), 200);

    struct Case {
        int faces;
        float apexX, apexY;   // (50, 50) lies on the split lines of every depth
        Order order;
    };
    const Case cases[] = {{2000, 50, 50, Order::Mixed},        {2000, 50, 50, Order::After},
                          {2000, 37.3f, 61.7f, Order::Before}, {20000, 37.3f, 61.7f, Order::Mixed},
                          {60000, 37.3f, 61.7f, Order::Before}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a fan of " << c.faces << " faces around (" << c.apexX << ", " << c.apexY
                                        << ")" << (c.order == Order::Before ? ", before the surface"
                                                   : c.order == Order::After ? ", after the surface"
                                                                              : ", among its faces"));
        Verts fan;
        constexpr double kRadius = 30;
        for (int k = 0; k < c.faces; ++k) {
            const double a0 = 2 * M_PI * k / c.faces, a1 = 2 * M_PI * (k + 1) / c.faces;
            Add(fan, {c.apexX, c.apexY, 9}, {float(c.apexX + kRadius * std::cos(a0)), float(c.apexY + kRadius * std::sin(a0)), 6},
                {float(c.apexX + kRadius * std::cos(a1)), float(c.apexY + kRadius * std::sin(a1)), 6});
        }
        const Verts v = Arranged(surface, fan, c.order, rng);
        TQuadtree tree;
        tree.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        const auto [lists, leaves] = ListsAndLeaves(tree);
        RecordProperty("nodes, lists: a fan of " + std::to_string(c.faces),
                       testing::PrintToString(std::pair{tree.NodeCount(), lists}));
        ASSERT_LE(tree.NodeCount(), 3 * alone.NodeCount());
        ASSERT_LE(Entries(tree), 4 * v.size() / 3);
        const PlainQuadtree plain(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
        ExpectSameTree(tree, plain);
        // Anywhere, around the apex, and along a line through it.
        std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 100);
        std::uniform_real_distribution<float> near(-1, 1);
        for (int k = 0; k < 50; ++k) points.emplace_back(c.apexX + near(rng), c.apexY + near(rng));
        for (int k = 0; k < 10; ++k) points.emplace_back(c.apexX + near(rng) * 1e-3f, c.apexY);
        points.emplace_back(c.apexX, c.apexY);
        ExpectSameHits(tree, plain, points, rng);
    }
}

// Odd faces before, among or after the faces of a surface. Copied into every leaf it reached, a
// face coming after the surface had split the tree went into every leaf of the surface under it:
// 60,000 triangles at random over a surface of 320,000 made 61 entries a face and a gigabyte, a
// fan of 300,000 after a surface of 80,000 36 a face. A face that would go into more than four
// leaves is kept once, on the smallest node whose cell holds it, so that the tree holds at most
// four entries a face whatever the geometry and the order (measured here: 1.0 to 2.8; copied
// into every leaf they reached, the same faces made up to 16 a face); and it is the plain tree,
// with the same hits and the same box lists. The full-size cases are rows of the design bench.
TEST(TQuadtreeAgreement, OddFacesAnywhereInTheFileKeepTheTreeWithinFourEntriesAFace) {
    std::mt19937 rng(1218);
    constexpr int kCells = 40;
    const RowSurface rows(rng, kCells);
    const Verts& surface = rows.faces;
    const TAffineVector &lo = rows.lo, &hi = rows.hi;
    ASSERT_GT(rows.alone.NodeCount(), 40);
    enum class Odd { Fan, RandomLarge, Slivers, CopiesOfALargeFace, CopiesOfASmallFace };
    struct Case {
        const char* what;
        Odd odd;
        int count;
        float x, y;   // a fan's apex, a small face's corner
    };
    const float c = kCells;
    const Case cases[] = {
        {"a fan around the root's middle, on the split lines of every depth", Odd::Fan, 2000, c / 2, c / 2},
        {"a fan around a point off the split lines", Odd::Fan, 2000, 12.3f, 27.1f},
        {"triangles with corners at random over the surface", Odd::RandomLarge, 2000, 0, 0},
        {"slivers across the whole surface", Odd::Slivers, 2000, 0, 0},
        {"copies of a face covering the surface", Odd::CopiesOfALargeFace, 1000, 0, 0},
        {"copies of a small face off the split lines", Odd::CopiesOfASmallFace, 1000, 31.3f, 12.6f},
    };
    double most = 0;
    for (const Case& k : cases) {
        Verts odd;
        std::uniform_real_distribution<float> u(0, c), side(0, 1);
        for (int n = 0; n < k.count; ++n) {
            switch (k.odd) {
            case Odd::Fan: {
                // Reaching past the root's sides, as far as its corners.
                const double a0 = 2 * M_PI * n / k.count, a1 = 2 * M_PI * (n + 1) / k.count, r = 0.75 * c;
                Add(odd, {k.x, k.y, 9}, {float(k.x + r * std::cos(a0)), float(k.y + r * std::sin(a0)), 6},
                    {float(k.x + r * std::cos(a1)), float(k.y + r * std::sin(a1)), 6});
                break;
            }
            case Odd::RandomLarge: Add(odd, {u(rng), u(rng), 7}, {u(rng), u(rng), 7}, {u(rng), u(rng), 7}); break;
            case Odd::Slivers: {
                const float y = u(rng), z = 5 + side(rng);
                if (n % 2)
                    Add(odd, {-1, y, z}, {c + 1, y + 0.01f, z}, {-1, y + 0.02f, z + 1});
                else   // corner to corner
                    Add(odd, {0, y / 50, z}, {c, c - y / 50, z + 1}, {0.01f, y / 50 + 0.01f, z});
                break;
            }
            case Odd::CopiesOfALargeFace: Add(odd, {-1, -1, 10}, {2 * c, -1, 12}, {-1, 2 * c, 11}); break;
            case Odd::CopiesOfASmallFace: Add(odd, {k.x, k.y, 8}, {k.x + 0.7f, k.y, 8}, {k.x, k.y + 0.7f, 9}); break;
            }
        }
        for (const Order order : {Order::Before, Order::Mixed, Order::After}) {
            SCOPED_TRACE(testing::Message() << k.count << " " << k.what
                                            << (order == Order::Before  ? ", before the surface"
                                                : order == Order::After ? ", after the surface"
                                                                        : ", among its faces"));
            const Verts v = Arranged(surface, odd, order, rng);
            TQuadtree tree;
            tree.Build(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
            const size_t faces = v.size() / 3;
            const double perFace = double(Entries(tree)) / double(faces);
            most = std::max(most, perFace);
            RecordProperty(std::to_string(k.count) + " " + k.what +
                               (order == Order::Before ? ", before" : order == Order::After ? ", after" : ", among"),
                           testing::PrintToString(perFace));
            // Four a face in the leaves, three more at most, one a kept face.
            EXPECT_LE(Entries(tree), 4 * faces + 3);
            const PlainQuadtree plain(lo, hi, TQuadtree::kSurfaceDepthLimit, v);
            ExpectSameTree(tree, plain);
            std::vector<std::pair<float, float>> points = QueryPoints(rng, v, plain, 150);
            std::uniform_real_distribution<float> near(-1, 1);
            for (int n = 0; n < 30; ++n) points.emplace_back(k.x + near(rng), k.y + near(rng));
            points.emplace_back(k.x, k.y);
            ExpectSameHits(tree, plain, points, rng);
            for (int n = 0; n < 20; ++n) {
                const float x = u(rng), y = u(rng), w = 4 * side(rng);
                const TAffineVector a{x, y, 0}, b{x + w, y + w, 0};
                Verts out;
                tree.TrianglesInBox(out, a, b);
                ASSERT_TRUE(SameBits(out, plain.TrianglesInBox(a, b))) << "box at " << x << ", " << y;
            }
        }
    }
    RecordProperty("most entries a face", testing::PrintToString(most));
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

// A surface's tree spans the extent of its vertices as std::min and std::max take it one by one
// from the first, bit for bit: on seeded surfaces of every length around groups of four, with
// signed zeros, NaNs and infinities now and then or everywhere (the first vertex too).
TEST(TQuadtreeAgreement, SurfaceExtentAsTakenOneByOne) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-5, 5), unit(0, 1);
    const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    auto bits = [](const TAffineVector& a) {
        std::array<uint32_t, 3> b;
        std::memcpy(b.data(), &a, sizeof a);
        return b;
    };
    int trees = 0;
    for (const float share : {0.0f, 0.05f, 0.5f, 1.0f})
        for (size_t n = 3; n <= 40; ++n)
            for (int trial = 0; trial < 6; ++trial) {
                Verts v(n);
                for (TAffineVector& p : v)
                    for (float* c : {&p.x, &p.y, &p.z}) *c = unit(rng) < share ? specials[rng() % 5] : (trial % 2 ? u(rng) : std::fabs(u(rng)));
                TAffineVector lo = v[0], hi = v[0];
                for (const TAffineVector& p : v) {
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
                TQuadtree tree;
                ASSERT_TRUE(BuildSurfaceQuadtree(tree, v, 4));
                ASSERT_EQ(bits(tree.Min()), bits(lo)) << n << " vertices, share " << share << ", trial " << trial;
                ASSERT_EQ(bits(tree.Max()), bits(hi)) << n << " vertices, share " << share << ", trial " << trial;
                ++trees;
            }
    EXPECT_EQ(trees, 4 * 38 * 6);
}


// The box query lists the same triangles as the plain tree's leaves, though a leaf's block keeps
// them in another order than its list.
TEST(TQuadtreeAgreement, TrianglesInBoxAsThePlainTree) {
    std::mt19937 rng(31);
    const Verts v = Surface(rng, 60, 400);
    const auto [lo, hi] = Extent(v);
    for (const int32_t depthLimit : {TQuadtree::kSurfaceDepthLimit, 2}) {
        TQuadtree tree;
        tree.Build(lo, hi, depthLimit, v);
        const PlainQuadtree plain(lo, hi, depthLimit, v);
        std::uniform_real_distribution<float> ux(lo.x - 5, hi.x + 5), uy(lo.y - 5, hi.y + 5), size(0, 8);
        for (int k = 0; k < 300; ++k) {
            const float x = ux(rng), y = uy(rng);
            const TAffineVector a{x, y, 0}, b{x + size(rng), y + size(rng), 0};
            Verts out;
            tree.TrianglesInBox(out, a, b);
            ASSERT_TRUE(SameBits(out, plain.TrianglesInBox(a, b))) << "depth limit " << depthLimit << ", box at " << x << ", " << y;
        }
    }
}

// Straight down and up (zeros of either sign across), slanted, and from heights where the
// vertical hit test's terms leave the float range or the start is not finite at all.
constexpr float kInf = std::numeric_limits<float>::infinity();
const std::pair<TVector4f, float> kRays[] = {
    {{0, 0, -1, 0}, 50.0f},         {{0, 0, 1, 0}, -50.0f},         {{0.2f, -0.1f, -1, 0}, 50.0f},
    {{-0.0f, -0.0f, -1, 0}, 50.0f}, {{0.0f, -0.0f, 1, 0}, -50.0f},  {{-0.0f, 0.0f, -3.5f, 0}, 7.25f},
    {{0, 0, -1, 0}, 3e38f},         {{0, 0, 1, 0}, -3e38f},         {{0, 0, -1e30f, 0}, 1e30f},
    {{0, 0, -1, 0}, kInf},          {{0, 0, 1, 0}, -kInf},          {{0, 0, -kInf, 0}, 50.0f},
    {{0, 0, -1, 0}, std::numeric_limits<float>::quiet_NaN()},       {{0, 0, 0, 0}, 50.0f},
    {{0, 0, -1, 0}, 0.0f},          {{0, 0, -1, 0}, -0.0f},
};

// Each way a ray finds its triangles, from points chosen for it, against the plain tree: straight
// down, straight up and slanted.
TEST(TQuadtreeAgreement, EachWayToTheTrianglesGivesThePlainTreesHits) {
    std::mt19937 rng(5);
    // A terrain in rows with a copy of every seventh triangle after it, so that the two tie.
    Verts terrain = Surface(rng, 40, 0, false);
    const size_t grid = terrain.size();
    for (size_t t = 0; t < grid; t += 21) terrain.insert(terrain.end(), {terrain[t], terrain[t + 1], terrain[t + 2]});
    const Verts whole = Surface(rng, 64, 0, false, true);   // vertices on the 256ths of its leaves
    // Heights at both ends of the float range: edges whose difference is not finite.
    Verts huge = Surface(rng, 30, 0, false);
    for (size_t t = 0; t < huge.size(); t += 3 * 3) huge[t].z = 3e38f, huge[t + 1 + t % 2].z = -3e38f;
    // No vertex shared: each corner of a terrain triangle moved in height by its own number of
    // steps of the float, so that a leaf's list of distinct vertices outgrows places of one byte.
    Verts apart = Surface(rng, 30, 0, false);
    for (size_t k = 0; k < apart.size(); ++k)
        apart[k].z = std::bit_cast<float>(std::bit_cast<uint32_t>(apart[k].z) + uint32_t(k + 1));
    // Ten layers of a terrain in no order, the lowest two and the highest four at the same
    // heights: a point has a score of triangles whose extents hold it, found a few at a time,
    // and copies tying from above and from below, met in any order.
    Verts layers;
    {
        const Verts one = Surface(rng, 12, 0, false);
        for (int layer = 0; layer < 10; ++layer)
            for (const TAffineVector& p : one)
                layers.push_back({p.x, p.y, p.z + (layer < 2 ? 0.0f : layer < 6 ? float(layer) : 20.0f)});
        wavegrid::ShuffleTriangles(layers, rng);
    }
    // A terrain across the origin, away from the splits: a point on x = -0 or y = -0 lies
    // strictly inside a leaf, where the hit's x and y keep or lose the zero's sign.
    Verts across;
    {
        std::mt19937 own(11);
        across = Surface(own, 40, 0, false);
        for (TAffineVector& p : across) p.x -= 12.3f, p.y -= 17.7f;
    }
    Verts few;   // too few for a grid: the leaf is scanned whole
    for (int k = 0; k < 5; ++k) Add(few, {float(k), 0, 1}, {float(k) + 1.5f, 0, 2}, {float(k), 3, 3});
    struct Row {
        const char* what;
        const Verts* surface;
        int32_t depthLimit;
        int point;   // 0 inside a leaf, 1 on a leaf's side, 2 on a vertex, 3 on an edge, 4 on a 256th of its cell,
                     // 5 on x = -0 or y = -0
    };
    const Row rows[] = {
        {"a leaf held in its jump cell, point inside", &terrain, TQuadtree::kSurfaceDepthLimit, 0},
        {"a leaf held in its jump cell, on a vertex (copies tie)", &terrain, TQuadtree::kSurfaceDepthLimit, 2},
        {"a leaf held in its jump cell, on an edge", &terrain, TQuadtree::kSurfaceDepthLimit, 3},
        {"on a leaf's side: the descent from the root", &terrain, TQuadtree::kSurfaceDepthLimit, 1},
        {"a leaf held in its jump cell, on a 256th of its cell", &terrain, TQuadtree::kSurfaceDepthLimit, 4},
        {"vertices on the 256ths of the cells, on a vertex", &whole, TQuadtree::kSurfaceDepthLimit, 2},
        {"vertices on the 256ths of the cells, on an edge", &whole, TQuadtree::kSurfaceDepthLimit, 3},
        {"vertices on the 256ths of the cells, on a 256th", &whole, TQuadtree::kSurfaceDepthLimit, 4},
        {"a leaf held in its jump cell, no vertex shared, inside", &apart, TQuadtree::kSurfaceDepthLimit, 0},
        {"a leaf held in its jump cell, no vertex shared, on a vertex", &apart, TQuadtree::kSurfaceDepthLimit, 2},
        {"layers tying above and below, inside", &layers, TQuadtree::kSurfaceDepthLimit, 0},
        {"layers tying above and below, on a vertex", &layers, TQuadtree::kSurfaceDepthLimit, 2},
        {"layers tying above and below, on a 256th of a cell", &layers, TQuadtree::kSurfaceDepthLimit, 4},
        {"heights at the float range's ends, inside", &huge, TQuadtree::kSurfaceDepthLimit, 0},
        {"heights at the float range's ends, on a vertex", &huge, TQuadtree::kSurfaceDepthLimit, 2},
        {"a leaf of too many triangles for a jump cell, inside", &terrain, 1, 0},
        {"a leaf of too many triangles for a jump cell, on a vertex", &terrain, 1, 2},
        {"a leaf of too many triangles for a jump cell, on its side", &terrain, 1, 1},
        {"a terrain across the origin, on x = -0 or y = -0", &across, TQuadtree::kSurfaceDepthLimit, 5},
        {"a leaf without a grid, inside", &few, TQuadtree::kSurfaceDepthLimit, 0},
        {"a leaf without a grid, on a vertex", &few, TQuadtree::kSurfaceDepthLimit, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Verts& v = *row.surface;
        const auto [lo, hi] = Extent(v);
        TQuadtree tree;
        tree.Build(lo, hi, row.depthLimit, v);
        const PlainQuadtree plain(lo, hi, row.depthLimit, v);
        std::vector<const PlainQuadtree::Node*> leaves;
        for (const auto& n : plain.Nodes)
            if (n.Children[0] < 0 && !n.Triangles.empty()) leaves.push_back(&n);
        std::uniform_real_distribution<float> unit(0.01f, 0.99f);
        int hits = 0;
        for (int q = 0; q < 400; ++q) {
            const auto& leaf = *leaves[rng() % leaves.size()];
            const int32_t t = leaf.Triangles[rng() % leaf.Triangles.size()];
            const float s = unit(rng);
            float x = 0, y = 0;
            switch (row.point) {
            case 0: x = leaf.MinX + s * (leaf.MaxX - leaf.MinX), y = leaf.MinY + unit(rng) * (leaf.MaxY - leaf.MinY); break;
            case 1: x = leaf.MaxX, y = leaf.MinY + s * (leaf.MaxY - leaf.MinY); break;
            case 2: x = v[t].x, y = v[t].y; break;
            case 4:
                x = leaf.MinX + float(rng() % 256) / 256 * (leaf.MaxX - leaf.MinX);
                y = rng() % 2 ? v[t].y : leaf.MinY + float(rng() % 256) / 256 * (leaf.MaxY - leaf.MinY);
                break;
            case 5:
                x = rng() % 2 ? -0.0f : lo.x + s * (hi.x - lo.x);
                y = x == 0 && rng() % 2 ? lo.y + unit(rng) * (hi.y - lo.y) : -0.0f;
                break;
            default: x = v[t].x + s * (v[t + 1].x - v[t].x), y = v[t].y + s * (v[t + 1].y - v[t].y);
            }
            for (const auto& [dir, z] : kRays) {
                const TVector4f start{x, y, z, 1};
                TVector4f tp{}, tn{}, pp{}, pn{};
                const bool a = tree.RayIntersect(start, dir, &tp, &tn);
                ASSERT_EQ(a, plain.RayIntersect(start, dir, pp, pn)) << "at " << x << ", " << y << ", " << z << " going " << dir.x << ", " << dir.y << ", " << dir.z;
                if (!a) continue;
                ++hits;
                ASSERT_TRUE(SameBits(tp, pp)) << "point at " << x << ", " << y << ", " << z << " going " << dir.x << ", " << dir.z;
                ASSERT_TRUE(SameBits(tn, pn)) << "normal at " << x << ", " << y << ", " << z << " going " << dir.x << ", " << dir.z;
            }
        }
        EXPECT_GT(hits, 400);
    }
}

}  // namespace
