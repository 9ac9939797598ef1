/*
 * Checks the scene graph without drawing anything: node transforms built from angles, position,
 * direction and up; absolute and local coordinates through rotated and scaled parents; and
 * ownership when children are added, removed, freed or moved. It also checks camera projection,
 * for both orthogonal and perspective cameras, and orbiting a target. Finally it checks how lines
 * turn into segments and how meshes turn into triangles and extents.
 */
#include "scene/Objects.h"
#include "scene/Picking.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scene;

namespace {

// Compares each component within tol.
void expectNear(Vec3 a, Vec3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A node that keeps a flag when destroyed, to tell "remove" from "free".
struct Probe : Node {
    explicit Probe(bool* gone) : gone(gone) {}
    // Writes through a pointer to the caller's flag, so the flag must outlive the probe.
    ~Probe() override { *gone = true; }
    bool* gone;
};

}  // namespace

TEST(SceneNode, DefaultsGiveIdentityAndAnglesAreRelativeRotations) {
    Node n;
    // A node with default settings maps every point to itself.
    expectNear(n.localMatrix().transformPoint({1, 2, 3}), {1, 2, 3});

    // z is up in the scene: a roll turns a new node about the vertical, right-handed.
    n.setRollAngle(90);
    // A 90 degree roll takes the x axis to the y axis, counter-clockwise as seen from above.
    expectNear(n.localMatrix().transformVector({1, 0, 0}), {0, 1, 0});
    expectNear(n.direction(), {0, 0, 1});

    // A new value rotates by the difference from the stored one, not from zero.
    Node stepwise;
    stepwise.setRollAngle(30);
    // The second call turns by the further 60 degrees, so the total is 90 and the stored angle
    // reads 90.
    stepwise.setRollAngle(90);
    expectNear(stepwise.localMatrix().transformVector({1, 0, 0}), {0, 1, 0});
    EXPECT_FLOAT_EQ(stepwise.rollAngle(), 90);

    // Pitch rotates about the node's own x axis: Direction (0,0,1) tips towards -y.
    Node p;
    p.setPitchAngle(90);
    // A 90 degree turn about x takes z to -y and y to z, so Direction goes from (0,0,1) to
    // (0,-1,0), and Up goes from (0,1,0) to (0,0,1).
    expectNear(p.direction(), {0, -1, 0});
    expectNear(p.up(), {0, 0, 1});

    // Angle writes do not commute: roll after pitch turns about the new Direction.
    Node a, b;
    a.setPitchAngle(90), a.setRollAngle(90);
    b.setRollAngle(90), b.setPitchAngle(90);
    // The two Up vectors are unit length, so a gap above 0.5 shows that the order of the writes
    // changed the result.
    EXPECT_GT(length(a.up() - b.up()), 0.5f);
}

TEST(SceneNode, AbsoluteTransformsThroughRotatedScaledParents) {
    Node root;
    Node* parent = root.addNew<Node>("parent");
    parent->setPosition({10, 0, 0});
    parent->setRollAngle(90);   // parent's x axis points along scene y
    parent->setScale({2, 2, 2});
    Node* child = parent->addNew<Node>("child");
    child->setPosition({1, 0, 0});

    // The child's local (1,0,0) is rolled to (0,1,0), scaled to (0,2,0) and moved by the parent to
    // (10,2,0).
    expectNear(child->absolutePosition(), {10, 2, 0});
    expectNear(child->absoluteDirection(), {0, 0, 1});
    // (0,1,0) in the child's frame is (1,1,0) for the parent; the roll gives (-1,1,0), the scale
    // (-2,2,0) and the parent's position (8,2,0).
    expectNear(child->localToAbsolute({0, 1, 0}), {8, 2, 0});

    child->setAbsolutePosition({4, 6, 1});
    expectNear(child->absolutePosition(), {4, 6, 1}, 1e-4f);
    expectNear(child->absoluteToLocal({4, 6, 1}), {0, 0, 0}, 1e-4f);
    // Back into the parent: (4,6,1) - (10,0,0) = (-6,6,1), divided by 2 gives (-3,3,0.5), and
    // undoing the roll gives (3,3,0.5).
    expectNear(child->position(), {3, 3, 0.5f}, 1e-4f);
}

TEST(SceneNode, DirectionAndUpStayOrthonormal) {
    Node n;
    // (0,3,0) is normalized to (0,1,0), which is parallel to the default Up, so Up has to change
    // to stay at right angles.
    n.setDirection({0, 3, 0});   // parallel to Up: Up must be replaced
    expectNear(n.direction(), {0, 1, 0});
    EXPECT_NEAR(dot(n.up(), n.direction()), 0, 1e-6f);
    EXPECT_NEAR(length(n.up()), 1, 1e-6f);
    n.setUp({0, 0, 5});
    expectNear(n.up(), {0, 0, 1});
    // An Up along Direction cannot be made orthogonal to it, so the call leaves Up unchanged.
    n.setUp({0, 2, 0});   // parallel to Direction: ignored
    expectNear(n.up(), {0, 0, 1});
}

TEST(SceneTree, RemoveHandsOverFreeDestroysAndReparentingMoves) {
    Node root;
    bool removedGone = false, freedGone = false;
    // addChild takes ownership and returns a plain pointer to the node.
    Node* a = root.addChild(std::make_unique<Probe>(&removedGone));
    Node* b = root.addChild(std::make_unique<Probe>(&freedGone));
    Node* c = root.addNew<Node>("c");
    c->addNew<Node>("deep");
    EXPECT_EQ(b->index(), 1);
    EXPECT_EQ(root.findChild("deep")->parent(), c);
    EXPECT_EQ(root.findChild("nothing"), nullptr);

    // Takes out any ids already released, so the next call lists only what this test frees.
    takeReleasedNodeIds();
    const uint64_t bId = b->id();
    // removeChild hands ownership back without destroying the node.
    std::unique_ptr<Node> kept = root.removeChild(a);
    ASSERT_EQ(kept.get(), a);
    EXPECT_FALSE(removedGone);
    EXPECT_EQ(a->parent(), nullptr);
    // A node that is no longer a child gives nullptr back.
    EXPECT_EQ(root.removeChild(a), nullptr);   // no longer a child

    // freeChild destroys the node and records its id as released.
    EXPECT_TRUE(root.freeChild(b));
    EXPECT_TRUE(freedGone);
    const auto released = takeReleasedNodeIds();
    EXPECT_NE(std::find(released.begin(), released.end(), bId), released.end());

    // Adding a child that has a parent moves it; it is never owned twice.
    Node other;
    // deep moves with c, since a subtree travels with its root.
    other.insertChild(0, root.removeChild(c));
    Node* deep = other.findChild("deep");
    root.addChild(other.removeChild(c));
    EXPECT_EQ(other.childCount(), 0);
    EXPECT_EQ(deep->parent()->parent(), &root);
    root.deleteChildren();
    EXPECT_EQ(root.childCount(), 0);
}

TEST(SceneCamera, OrthogonalScaleFollowsFocalLength) {
    CameraNode cam;
    cam.style = CameraStyle::Orthogonal;
    cam.focalLength = 6;
    cam.setPosition({0, 0, 30});
    cam.setDirection({0, 0, -1});
    cam.setUp({0, 1, 0});
    const Mat4 vp = cam.projectionMatrix(600, 400) * cam.viewMatrix();
    // focalLength 6 gives 6 * kOrthoPixelsPerMetre pixels per metre, and the origin falls on the
    // centre of the 600 x 400 window.
    const WindowPoint centre = projectToWindow(vp, {0, 0, 0}, 600, 400);
    const WindowPoint east = projectToWindow(vp, {1, 0, 0}, 600, 400);
    const WindowPoint north = projectToWindow(vp, {0, 1, 0}, 600, 400);
    EXPECT_NEAR(centre.x, 300, 1e-3);
    EXPECT_NEAR(centre.y, 200, 1e-3);
    EXPECT_NEAR(east.x - centre.x, CameraNode::kOrthoPixelsPerMetre * 6, 1e-3);   // east is right
    // Window y grows downward, so north has the smaller y.
    EXPECT_NEAR(centre.y - north.y, CameraNode::kOrthoPixelsPerMetre * 6, 1e-3);  // north is up
}

TEST(SceneCamera, PerspectiveTargetAndOrbit) {
    Node root;
    Node* target = root.addNew<Node>("target");
    target->setPosition({5, 5, 0});
    auto* cam = root.addNew<CameraNode>("cam");
    cam->style = CameraStyle::Perspective;
    cam->focalLength = 50;
    cam->targetObject = target;
    cam->setPosition({5, -15, 20});
    // With targetObject set, the camera looks at the target, which therefore projects to the
    // window centre checked below.
    cam->setUp({0, 0, 1});

    const Mat4 vp = cam->projectionMatrix(800, 600) * cam->viewMatrix();
    const WindowPoint t = projectToWindow(vp, target->absolutePosition(), 800, 600);
    EXPECT_NEAR(t.x, 400, 1e-2);
    EXPECT_NEAR(t.y, 300, 1e-2);
    // Half the viewport height subtends the focal-length angle: tan = 300 / (10 * 50).
    const float dist = length(cam->absolutePosition() - target->absolutePosition());
    const Vec3 toTarget = normalized(target->absolutePosition() - cam->absolutePosition());
    const Vec3 right = normalized(cross(toTarget, {0, 0, 1}));
    const Vec3 upv = cross(right, toTarget);
    // An offset of dist * 0.6 along the view's up gives tan = 0.6 = 300 / 500, which reaches the
    // top edge at y = 0.
    const WindowPoint high = projectToWindow(vp, target->absolutePosition() + upv * (dist * 0.6f), 800, 600);
    EXPECT_NEAR(high.y, 0, 0.05);

    const Vec3 before = cam->absolutePosition();
    cam->moveAroundTarget(10, 25);
    // Orbiting keeps the distance to the target.
    EXPECT_NEAR(length(cam->absolutePosition() - target->absolutePosition()), dist, 1e-3);
    EXPECT_GT(length(cam->absolutePosition() - before), 1);
    // Undoing the two turns in the opposite order returns the camera to its starting point.
    cam->moveAroundTarget(0, -25);
    cam->moveAroundTarget(-10, 0);
    expectNear(cam->absolutePosition(), before, 1e-3f);
}

TEST(SceneGeometry, LinesStripSegmentsAndMeshTriangles) {
    struct Case {
        SplineMode mode;
        int nodes;
        size_t segments;
    } cases[] = {{SplineMode::Lines, 1, 0}, {SplineMode::Lines, 4, 3}, {SplineMode::Segments, 4, 2},
                 {SplineMode::Segments, 5, 2}, {SplineMode::Segments, 1, 0}};
    for (const Case& c : cases) {
        LinesNode l;
        l.splineMode = c.mode;
        for (int i = 0; i < c.nodes; ++i) l.addNode({static_cast<float>(i), 0, 0});
        Geometry g;
        l.buildGeometry(g);
        EXPECT_EQ(g.segments.size(), 2 * c.segments) << c.nodes;
    }

    MeshNode mesh;
    // flat has no indices and 4 vertices, so only the first three make a triangle and (9,9,9) is
    // left over; in indexed, (0,1,2) is used, (2,1,7) is skipped for index 7, and the last 1 is a
    // partial triangle.
    mesh.meshObjects.push_back({"flat", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {9, 9, 9}}, {}, {}, true});
    mesh.meshObjects.push_back({"indexed", {{0, 0, 0}, {2, 0, 0}, {0, 2, -3}}, {}, {0, 1, 2, 2, 1, 7, 1}, true});
    const auto tris = mesh.extractTriangles();
    // Two triangles of three vertices each make six entries; the last entry is vertex 2 of
    // indexed.
    ASSERT_EQ(tris.size(), 6u);   // the partial triangle and the bad index are skipped
    expectNear(tris[5], {0, 2, -3});
    Vec3 lo, hi;
    ASSERT_TRUE(mesh.extent(lo, hi));
    // The extent covers every vertex, including (9,9,9) that no triangle uses.
    expectNear(lo, {0, 0, -3});
    expectNear(hi, {9, 9, 9});
    // 4 + 3 vertices; vertices that no triangle uses still count.
    EXPECT_EQ(mesh.vertexCount(), 7);
    MeshNode empty;
    // A mesh with no vertices has no extent and reports false.
    EXPECT_FALSE(empty.extent(lo, hi));
}
