#include "scene/Picking.h"

#include <gtest/gtest.h>

using namespace scene;

namespace {

// Orthogonal camera looking straight down at the scene origin, 10 pixels per metre, 200 x 200.
struct TopView {
    Node root;
    CameraNode* cam = root.addNew<CameraNode>("cam");
    TopView() {
        cam->style = CameraStyle::Orthogonal;
        cam->focalLength = 10 / CameraNode::kOrthoPixelsPerMetre;
        cam->setPosition({0, 0, 50});
        cam->setDirection({0, 0, -1});
        cam->setUp({0, 1, 0});
    }
    DiskNode* disk(const char* name, Vec3 at, float r) {
        auto* d = root.addNew<DiskNode>(name);
        d->setPosition(at);
        d->outerRadius = r;
        return d;
    }
    std::vector<PickHit> pick(float x, float y, int half = 10, int max = 10) {
        return pickObjects(root, *cam, 200, 200, x, y, half, max);
    }
};

}  // namespace

TEST(ScenePicking, NearestFirstAndOnlyWhatIsDrawn) {
    TopView v;
    DiskNode* low = v.disk("low", {0, 0, 0}, 1);
    DiskNode* high = v.disk("high", {0, 0, 5}, 1);
    auto hits = v.pick(100, 100);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].node, high);
    EXPECT_EQ(hits[1].node, low);
    EXPECT_LT(hits[0].minDepth, hits[1].minDepth);
    EXPECT_EQ(v.pick(100, 100, 10, 1).size(), 1u);

    high->visible = false;
    hits = v.pick(100, 100);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node, low);

    // A hidden parent hides its subtree; a node that does not draw its children hides them too.
    struct Closed : Node {
        bool renderChildren() const override { return false; }
    };
    auto* closed = v.root.addNew<Closed>();
    closed->addChild(std::make_unique<DiskNode>("inside"));
    low->visible = false;
    EXPECT_TRUE(v.pick(100, 100).empty());
}

TEST(ScenePicking, SquareBoundsForPointsSegmentsAndTriangles) {
    TopView v;
    // A disk of radius 1 m at (5, 0): its rim is 40 px right of centre, i.e. x 140..160.
    DiskNode* d = v.disk("d", {5, 0, 0}, 1);
    d->slices = 32;
    auto* line = v.root.addNew<LinesNode>("line");
    line->addNode({-5, -8, 0});
    line->addNode({-5, 8, 0});   // vertical line at x = 50 px
    struct Row {
        float x, y;
        Node* expected;
    } rows[] = {
        {150, 100, d},        // inside the disk
        {131, 100, d},        // square reaches the rim at 140
        {129, 100, nullptr},  // 1 px short
        {60, 30, line},       // square touches the line at x 50
        {61, 30, nullptr},
        {100, 100, nullptr},
    };
    for (const Row& r : rows) {
        const auto hits = v.pick(r.x, r.y);
        if (!r.expected) {
            EXPECT_TRUE(hits.empty()) << r.x << "," << r.y;
        } else {
            ASSERT_EQ(hits.size(), 1u) << r.x << "," << r.y;
            EXPECT_EQ(hits[0].node, r.expected);
        }
    }
}

TEST(ScenePicking, RayThroughPixelHitsNearestTriangle) {
    TopView v;
    auto* mesh = v.root.addNew<MeshNode>("surface");
    mesh->setPosition({0, 0, 2});
    mesh->meshObjects.push_back({"t", {{-10, -10, 0}, {10, -10, 0}, {0, 10, 4}}, {}, {}, true});
    v.disk("far below", {8, 8, -5}, 1.5f);

    const Ray ray = rayFromPixel(*v.cam, 200, 200, 100, 100);
    EXPECT_NEAR(ray.direction.z, -1, 1e-5);
    RayHit hit;
    ASSERT_TRUE(rayCast(v.root, ray, hit));
    EXPECT_EQ(hit.node, mesh);
    // The plane rises 4 m over 20 m of y; at y = 0 it is 2 m up, plus the mesh position.
    EXPECT_NEAR(hit.point.z, 4, 1e-3);
    EXPECT_NEAR(hit.point.x, 0, 1e-3);

    // Off the mesh the disk below is found; off both nothing.
    ASSERT_TRUE(rayCast(v.root, rayFromPixel(*v.cam, 200, 200, 180, 20), hit));
    EXPECT_EQ(hit.node->name, "far below");
    EXPECT_FALSE(rayCast(v.root, rayFromPixel(*v.cam, 200, 200, 10, 10), hit));
}

TEST(ScenePicking, RayTriangleEdgesAndBehind) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    float t = 0;
    EXPECT_TRUE(rayTriangle({0.5f, 0.5f, 1}, {0, 0, -1}, a, b, c, t));   // on the hypotenuse
    EXPECT_FLOAT_EQ(t, 1);
    EXPECT_FALSE(rayTriangle({0.6f, 0.6f, 1}, {0, 0, -1}, a, b, c, t));
    EXPECT_FALSE(rayTriangle({0.2f, 0.2f, -1}, {0, 0, -1}, a, b, c, t));  // behind the start
    EXPECT_FALSE(rayTriangle({0.2f, 0.2f, 1}, {1, 0, 0}, a, b, c, t));    // parallel
}
