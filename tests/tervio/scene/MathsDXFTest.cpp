// Plane geometry of DXF drawings: directions, bulge arcs, arc and polyline vertex lists, the
// keeping box and the triangle-box test (checked against clipping the triangle by the box).
#include "MathsDXF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using scene::Vec3;

constexpr float kEps = 1e-4f;

void ExpectNear(Vec3 a, Vec3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathsDXF, AngleDegCoversTheQuadrantsAndTheAxes) {
    struct Row {
        Vec3 p2;
        float deg;
    } rows[] = {
        {{0, 5, 0}, 90},   {{0, -5, 0}, 270}, {{0, 0, 0}, 90},    // zero x difference
        {{5, 0, 0}, 0},    {{-5, 0, 0}, 180},                      // zero y difference
        {{1, 1, 0}, 45},   {{-1, 1, 0}, 135}, {{-1, -1, 0}, 225}, {{1, -1, 0}, 315},
        {{2, 1, 7}, static_cast<float>(std::atan(0.5) * 180 / std::numbers::pi)},   // z plays no part
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p2.x << "," << r.p2.y);
        EXPECT_NEAR(AngleDeg({0, 0, 0}, r.p2), r.deg, 1e-3);
    }
    EXPECT_NEAR(AngleDeg({10, 10, 0}, {11, 9, 0}), 315, 1e-3);   // relative to P1
}

TEST(MathsDXF, PolarPointKeepsTheHeight) {
    ExpectNear(PolarPoint({1, 2, 3}, 2, std::numbers::pi / 2), {1, 4, 3});
}

TEST(MathsDXF, BulgeOneIsTheLowerHalfCircleAndMinusOneTheUpper) {
    const TBulgeArc down = BulgeArcOf({0, 0, 0}, 1, {2, 0, 0});
    ExpectNear(down.Centre, {1, 0, 0});
    EXPECT_NEAR(down.Radius, 1, 1e-6);
    EXPECT_NEAR(down.StartDeg, 180, 1e-4);
    EXPECT_NEAR(down.EndDeg, 360, 1e-4);
    // The middle of the arc is (1, -1).
    ExpectNear(PolarPoint(down.Centre, down.Radius, (down.StartDeg + down.EndDeg) / 2 * std::numbers::pi / 180), {1, -1, 0});

    const TBulgeArc up = BulgeArcOf({0, 0, 0}, -1, {2, 0, 0});
    ExpectNear(up.Centre, {1, 0, 0});
    EXPECT_NEAR(up.StartDeg, 0, 1e-4);
    EXPECT_NEAR(up.EndDeg, 180, 1e-4);

    // A quarter bulge (tan 22.5 deg) of a 90-degree arc: radius chord / sqrt 2, centre on the
    // left of the chord for a counter-clockwise arc.
    const TBulgeArc quarter = BulgeArcOf({0, 0, 5}, std::tan(std::numbers::pi / 8), {2, 0, 5});
    EXPECT_NEAR(quarter.Radius, std::sqrt(2.0), 1e-5);
    ExpectNear(quarter.Centre, {1, 1, 5});
    EXPECT_NEAR(quarter.EndDeg - quarter.StartDeg, 90, 1e-3);
}

TEST(MathsDXF, ArcEndRunsPastFullTurnAndIsRounded) {
    EXPECT_EQ(ArcEndDeg(350, 10), 370);
    EXPECT_EQ(ArcEndDeg(10, 80.4), 80);
    EXPECT_EQ(ArcEndDeg(0, 360), 360);
}

TEST(MathsDXF, DrawingArcVerticesLieAboutFourDecimetresApartAndEndExactly) {
    const std::vector<Vec3> circle = ArcVertices({5, 5, 2}, 0, 360, 10, TArcStep::Drawing);
    // 2 pi / 0.0393 = 159.9 steps: 160 on the way, then the end.
    EXPECT_EQ(circle.size(), 161u);
    ExpectNear(circle.front(), {15, 5, 2});
    ExpectNear(circle.back(), {15, 5, 2});
    for (size_t i = 1; i + 1 < circle.size(); ++i) EXPECT_NEAR(length(circle[i] - circle[i - 1]), 0.393, 1e-3);

    const std::vector<Vec3> arc = ArcVertices({0, 0, 0}, 350, ArcEndDeg(350, 10), 1, TArcStep::Drawing);
    ExpectNear(arc.front(), PolarPoint({}, 1, 350 * std::numbers::pi / 180));
    ExpectNear(arc.back(), PolarPoint({}, 1, 10 * std::numbers::pi / 180));
    EXPECT_EQ(arc.size(), 2u);   // 20 degrees of a unit circle are shorter than one step

    for (double r : {0.0, -1.0, std::nan("")}) EXPECT_TRUE(ArcVertices({}, 0, 360, r, TArcStep::Drawing).empty());
    EXPECT_TRUE(ArcVertices({}, 90, 10, 1, TArcStep::Drawing).empty());
}

TEST(MathsDXF, HugeRadiiAndSweepsAreCapped) {
    // A 2 km circle in millimetres: at most 1000 steps per half turn.
    EXPECT_EQ(ArcVertices({}, 0, 360, 2e6, TArcStep::Drawing).size(), 2001u);
    EXPECT_EQ(ArcVertices({}, 0, 90, 1e12, TArcStep::Drawing).size(), 501u);
    // A garbage sweep draws one turn.
    EXPECT_EQ(ArcVertices({}, 0, 1e30, 1, TArcStep::Scene).size(), 43u);
}

TEST(MathsDXF, SceneArcsStepByFifteenHundredthsOfARadian) {
    const std::vector<Vec3> circle = ArcVertices({}, 0, 360, 3, TArcStep::Scene);
    EXPECT_EQ(circle.size(), 43u);
    const double stepAngle = 2 * std::asin(length(circle[1] - circle[0]) / 2 / 3);
    EXPECT_NEAR(stepAngle, 0.15, 1e-4);
}

TEST(MathsDXF, PolylinesJoinTheirSegmentsAndClose) {
    const std::vector<TPolyVertex> tri = {{{0, 0, 0}, 0}, {{4, 0, 0}, 0}, {{0, 3, 0}, 0}};
    const std::vector<Vec3> open = PolylineVertices(tri, false, TArcStep::Scene);
    ASSERT_EQ(open.size(), 3u);   // two segments
    const std::vector<Vec3> closed = PolylineVertices(tri, true, TArcStep::Scene);
    ASSERT_EQ(closed.size(), 4u);   // three segments
    ExpectNear(closed.back(), {0, 0, 0});
    EXPECT_TRUE(PolylineVertices({}, true, TArcStep::Scene).empty());

    // A bulged segment runs from its first vertex to its second, either way round.
    for (double bulge : {1.0, -1.0}) {
        SCOPED_TRACE(bulge);
        const std::vector<TPolyVertex> arc = {{{0, 0, 1}, bulge}, {{2, 0, 1}, 0}, {{2, 5, 1}, 0}};
        const std::vector<Vec3> v = PolylineVertices(arc, false, TArcStep::Scene);
        ASSERT_GT(v.size(), 20u);
        ExpectNear(v.front(), {0, 0, 1});
        ExpectNear(v[v.size() - 2], {2, 0, 1});
        ExpectNear(v.back(), {2, 5, 1});
        const Vec3 mid = v[(v.size() - 2) / 2];
        EXPECT_NEAR(mid.y, -bulge, 0.01);
    }
    // A bulge between two equal points has no arc: the segment stays straight.
    const std::vector<TPolyVertex> still = {{{1, 1, 0}, 1}, {{1, 1, 0}, 0}};
    EXPECT_EQ(PolylineVertices(still, false, TArcStep::Drawing).size(), 2u);
}

TEST(MathsDXF, KeepingBoxIsInclusive) {
    const TKeepBox box = KeepingBox({10, 20, 30}, 50);
    ExpectNear(box.Min, {-40, -30, -220});
    ExpectNear(box.Max, {60, 70, 280});
    EXPECT_TRUE(box.Contains({60, 70, 280}));
    EXPECT_TRUE(box.Contains({-40, -30, -220}));
    EXPECT_FALSE(box.Contains({60.01f, 0, 0}));
    EXPECT_FALSE(box.Contains({0, 0, 280.1f}));
}

// Sutherland-Hodgman: the triangle clipped by the six faces of the box grown by `grow`.
bool ClippedNonEmpty(const TKeepBox& b, Vec3 a, Vec3 c1, Vec3 c2, double grow) {
    struct P {
        double v[3];
    };
    std::vector<P> poly = {{{a.x, a.y, a.z}}, {{c1.x, c1.y, c1.z}}, {{c2.x, c2.y, c2.z}}};
    const double lo[3] = {b.Min.x - grow, b.Min.y - grow, b.Min.z - grow};
    const double hi[3] = {b.Max.x + grow, b.Max.y + grow, b.Max.z + grow};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const auto dist = [&](const P& p) { return side == 0 ? p.v[axis] - lo[axis] : hi[axis] - p.v[axis]; };
            std::vector<P> out;
            for (size_t i = 0; i < poly.size(); ++i) {
                const P& s = poly[i];
                const P& e = poly[(i + 1) % poly.size()];
                const double ds = dist(s), de = dist(e);
                if (ds >= 0) out.push_back(s);
                if ((ds >= 0) != (de >= 0)) {
                    const double t = ds / (ds - de);
                    P x;
                    for (int k = 0; k < 3; ++k) x.v[k] = s.v[k] + t * (e.v[k] - s.v[k]);
                    out.push_back(x);
                }
            }
            poly = std::move(out);
            if (poly.empty()) return false;
        }
    return true;
}

TEST(MathsDXF, TriangleBoxOverlapAgreesWithClipping) {
    const TKeepBox box{{-1, -2, -0.5f}, {3, 1, 0.5f}};
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> coord(-6, 6);
    int overlapping = 0, apart = 0;
    for (int i = 0; i < 6000; ++i) {
        Vec3 t[3];
        for (Vec3& v : t) v = {coord(rng), coord(rng), coord(rng) / 4};
        const bool inner = ClippedNonEmpty(box, t[0], t[1], t[2], -1e-4);
        const bool outer = ClippedNonEmpty(box, t[0], t[1], t[2], 1e-4);
        if (inner != outer) continue;   // grazing: either answer is right
        ASSERT_EQ(TriangleBoxOverlap(box, t[0], t[1], t[2]), inner)
            << t[0].x << "," << t[0].y << "," << t[0].z << " " << t[1].x << "," << t[1].y << "," << t[1].z << " "
            << t[2].x << "," << t[2].y << "," << t[2].z;
        (inner ? overlapping : apart)++;
    }
    EXPECT_GT(overlapping, 600);
    EXPECT_GT(apart, 600);
}

TEST(MathsDXF, TriangleCrossingTheBoxWithEveryCornerOutsideOverlaps) {
    const TKeepBox box{{-1, -1, -1}, {1, 1, 1}};
    struct Row {
        Vec3 a, b, c;
        bool overlaps;
    } rows[] = {
        {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},     // a large flat triangle around the box
        {{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}, true},          // upright, through the middle
        {{-5, -5, 0}, {5, 5, 0}, {5, 5, 0.1f}, true},        // a sliver along the diagonal
        {{2, -5, 0}, {2, 5, 0}, {8, 0, 0}, false},           // beside the box
        {{1, -1, -3}, {0, -3, -1}, {-4, -4, 4}, false},      // neither the box axes nor the plane separate
        {{1, -5, 0}, {1, 5, 0}, {6, 0, 0}, true},            // touching a face
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a.x << "," << r.a.y << "," << r.a.z);
        for (const Vec3& v : {r.a, r.b, r.c}) ASSERT_FALSE(box.Contains(v));
        EXPECT_EQ(TriangleBoxOverlap(box, r.a, r.b, r.c), r.overlaps);
        EXPECT_EQ(TriangleBoxOverlap(box, r.c, r.a, r.b), r.overlaps);
    }
}

}  // namespace
