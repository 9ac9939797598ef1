// The design surface's tree is built from one pass over its mesh (the triangle copy and the extent
// together): held against the plain form, the mesh's own triangle list and extent, on seeded
// random meshes of several parts, with indices, indices out of range, partial triangles, signed
// zeros and values that are not finite.
#include "QuadGLFreeForm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

float RandomCoordinate(std::mt19937& rng) {
    switch (rng() % 24) {
    case 0: return 0.0f;
    case 1: return -0.0f;
    case 2: return std::numeric_limits<float>::quiet_NaN();
    case 3: return std::numeric_limits<float>::infinity();
    default: return static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 16.0f;
    }
}

void RandomMesh(std::mt19937& rng, TQuadFreeform& mesh) {
    mesh.meshObjects.clear();
    for (int parts = 1 + static_cast<int>(rng() % 3); parts > 0; --parts) {
        scene::MeshObject& mo = mesh.meshObjects.emplace_back();
        for (int n = static_cast<int>(rng() % 40); n > 0; --n)
            mo.vertices.push_back({RandomCoordinate(rng), RandomCoordinate(rng), RandomCoordinate(rng)});
        if (rng() % 2)
            for (int n = static_cast<int>(rng() % 40); n > 0; --n)
                mo.indices.push_back(static_cast<uint32_t>(rng() % (mo.vertices.size() + 3)));
    }
    mesh.structureChanged();
}

// The tree's root spans the mesh's extent, bit for bit.
void ExpectExtent(const TQuadtree& tree, const scene::Vec3& lo, const scene::Vec3& hi) {
    EXPECT_EQ(Bits(tree.Min().x), Bits(lo.x));
    EXPECT_EQ(Bits(tree.Min().y), Bits(lo.y));
    EXPECT_EQ(Bits(tree.Min().z), Bits(lo.z));
    EXPECT_EQ(Bits(tree.Max().x), Bits(hi.x));
    EXPECT_EQ(Bits(tree.Max().y), Bits(hi.y));
    EXPECT_EQ(Bits(tree.Max().z), Bits(hi.z));
}

TEST(TQuadFreeform, TreeFromOnePassAsFromThePlainForm) {
    std::mt19937 rng(7031);
    int trees = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TQuadFreeform mesh;
        RandomMesh(rng, mesh);
        // The plain form: the mesh's triangle list and extent.
        std::vector<TAffineVector> expected;
        for (const scene::Vec3& v : mesh.extractTriangles()) expected.push_back({v.x, v.y, v.z});
        const std::vector<TAffineVector> got = mesh.TriangleVertices();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(Bits(got[i].x), Bits(expected[i].x));
            ASSERT_EQ(Bits(got[i].y), Bits(expected[i].y));
            ASSERT_EQ(Bits(got[i].z), Bits(expected[i].z));
        }
        scene::Vec3 lo, hi;
        const bool any = mesh.extent(lo, hi);
        mesh.BuildQuadtree(8);
        const TQuadtree* tree = mesh.Quadtree();
        ASSERT_EQ(tree != nullptr, any && !expected.empty());
        if (!tree) continue;
        ++trees;
        ExpectExtent(*tree, lo, hi);
        TQuadtree plain;
        plain.Build({lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, 8, expected);
        ASSERT_EQ(tree->NodeCount(), plain.NodeCount());
        EXPECT_EQ(tree->TriangleCount(), plain.TriangleCount());
        EXPECT_EQ(tree->InsertCount(), plain.InsertCount());
        for (int32_t n = 0; n <= plain.NodeCount(); ++n) EXPECT_EQ(tree->Node(n).Triangles, plain.Node(n).Triangles);
    }
    EXPECT_GT(trees, 1000);
}

// The extent of a single part without indices is taken four vertices at a time: the tree's
// extent must be the plain form's bit for bit, for parts of every length around the groups of four,
// with signed zeros, NaNs and infinities now and then (the first vertex too), at any place, and
// for parts on one side of zero in each coordinate, whose extent is a zero of either sign.
TEST(TQuadFreeform, SinglePartExtentAsThePlainForm) {
    std::mt19937 rng(4418);
    auto coordinate = [&](int rare) {
        switch (rng() % static_cast<unsigned>(rare)) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return std::numeric_limits<float>::quiet_NaN();
        case 3: return -std::numeric_limits<float>::infinity();
        case 4: return std::numeric_limits<float>::infinity();
        default: return static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 16.0f;
        }
    };
    int trees = 0;
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TQuadFreeform mesh;
        scene::MeshObject& mo = mesh.meshObjects.emplace_back();
        // Specials everywhere, now and then, or not at all; lengths around the groups of four.
        const int rare = round % 4 == 0 ? 6 : round % 4 == 1 ? 60 : round % 4 == 2 ? 600 : 1 << 30;
        const int n = round % 10 == 0 ? static_cast<int>(rng() % 3000) : 3 * static_cast<int>(1 + rng() % 12);
        for (int k = 0; k < n; ++k) mo.vertices.push_back({coordinate(rare), coordinate(rare), coordinate(rare)});
        // A surface around its origin as a design file's is read: one side of zero in each
        // coordinate, zeros of either sign, the first vertex often on the origin.
        if (round % 8 == 3 || round % 8 == 7) {
            const float side = round % 8 == 3 ? 1.0f : -1.0f;
            for (scene::Vec3& w : mo.vertices)
                for (float* c : {&w.x, &w.y, &w.z})
                    *c = rng() % 50 == 0 ? (rng() % 2 ? 0.0f : -0.0f) : side * std::fabs(*c);
            if (!mo.vertices.empty() && rng() % 2)
                mo.vertices.front() = {rng() % 2 ? 0.0f : -0.0f, rng() % 2 ? 0.0f : -0.0f, rng() % 2 ? 0.0f : -0.0f};
        }
        mesh.structureChanged();
        scene::Vec3 lo, hi;
        const bool any = mesh.extent(lo, hi);
        mesh.BuildQuadtree(4);
        const TQuadtree* tree = mesh.Quadtree();
        ASSERT_EQ(tree != nullptr, any && n >= 3);
        if (!tree) continue;
        ++trees;
        ExpectExtent(*tree, lo, hi);
        if (HasFailure()) break;
    }
    EXPECT_GT(trees, 3500);
}

// A single mesh part without indices, as a design file's surface is read, is read by the tree
// where it lies: nodes, triangle lists, ray hits and box queries as from the plain form's copy.
TEST(TQuadFreeform, SinglePartTreeAsFromThePlainFormsCopy) {
    std::mt19937 rng(4417);
    int hits = 0;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TQuadFreeform mesh;
        scene::MeshObject& mo = mesh.meshObjects.emplace_back();
        for (int n = static_cast<int>(rng() % 700); n > 0; --n)
            mo.vertices.push_back({RandomCoordinate(rng), RandomCoordinate(rng), RandomCoordinate(rng)});
        mesh.structureChanged();
        std::vector<TAffineVector> copy;
        for (const scene::Vec3& v : mesh.extractTriangles()) copy.push_back({v.x, v.y, v.z});
        scene::Vec3 lo, hi;
        const bool any = mesh.extent(lo, hi);
        const int32_t depth = 3 + static_cast<int32_t>(rng() % 6);
        mesh.BuildQuadtree(depth);
        const TQuadtree* tree = mesh.Quadtree();
        ASSERT_EQ(tree != nullptr, any && !copy.empty());
        if (!tree) continue;
        TQuadtree plain;
        plain.Build({lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}, depth, copy);
        ASSERT_EQ(tree->NodeCount(), plain.NodeCount());
        EXPECT_EQ(tree->TriangleCount(), plain.TriangleCount());
        EXPECT_EQ(tree->InsertCount(), plain.InsertCount());
        for (int32_t n = 0; n <= plain.NodeCount(); ++n) ASSERT_EQ(tree->Node(n).Triangles, plain.Node(n).Triangles);
        for (int q = 0; q < 20; ++q) {
            const float x = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 16.0f;
            const float y = static_cast<float>(static_cast<int>(rng() % 20001) - 10000) / 16.0f;
            TVector4f p1, n1, p2, n2;
            const bool h1 = tree->RayIntersect({x, y, 1e4f, 1}, {0, 0, -1, 0}, &p1, &n1);
            const bool h2 = plain.RayIntersect({x, y, 1e4f, 1}, {0, 0, -1, 0}, &p2, &n2);
            ASSERT_EQ(h1, h2);
            if (!h1) continue;
            ++hits;
            EXPECT_EQ(Bits(p1.z), Bits(p2.z));
            EXPECT_EQ(Bits(n1.x), Bits(n2.x));
            EXPECT_EQ(Bits(n1.y), Bits(n2.y));
            EXPECT_EQ(Bits(n1.z), Bits(n2.z));
            std::vector<TAffineVector> b1, b2;
            tree->TrianglesInBox(b1, {x - 50, y - 50, 0}, {x + 50, y + 50, 0});
            plain.TrianglesInBox(b2, {x - 50, y - 50, 0}, {x + 50, y + 50, 0});
            ASSERT_EQ(b1.size(), b2.size());
            for (size_t k = 0; k < b1.size(); ++k) {
                EXPECT_EQ(Bits(b1[k].x), Bits(b2[k].x));
                EXPECT_EQ(Bits(b1[k].y), Bits(b2[k].y));
                EXPECT_EQ(Bits(b1[k].z), Bits(b2[k].z));
            }
        }
    }
    EXPECT_GT(hits, 500);
}

}  // namespace
