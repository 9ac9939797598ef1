// The node kinds of the scene: cameras, lights and the drawable primitives. Each primitive
// describes its shape as local geometry (Node::buildGeometry), which both the GL renderer and the
// CPU picker use, so what is drawn is what is picked.
#pragma once
#include "Node.h"

namespace scene {

// A grouping node (a "dummy cube"): a frame for its children, nothing drawn.
using GroupNode = Node;

enum class CameraStyle { Perspective, Orthogonal };

// A camera looks along its absolute Direction, or at its target node when it has one.
//
// Projection from the focal length (our own, fixed convention; zoom steps and the thresholds of the
// views are tuned to it):
//   - orthogonal: the view shows kOrthoPixelsPerMetre x FocalLength pixels per metre, centred;
//     near and far planes at -DepthOfView and +DepthOfView;
//   - perspective: tan(half the vertical field of view) = (viewport height / 2) /
//     (kPerspectivePixelsPerFocal x FocalLength); near plane kPerspectiveNear, far DepthOfView.
class CameraNode : public Node {
public:
    static constexpr float kOrthoPixelsPerMetre = 5.0f;
    static constexpr float kPerspectivePixelsPerFocal = 10.0f;
    static constexpr float kPerspectiveNear = 0.1f;

    using Node::Node;
    NodeKind kind() const override { return NodeKind::Camera; }

    CameraStyle style = CameraStyle::Perspective;
    float depthOfView = 1000;
    float focalLength = 50;
    Node* targetObject = nullptr;   // not owned; clear it before freeing the target

    Mat4 projectionMatrix(int viewportWidth, int viewportHeight) const;
    Mat4 viewMatrix() const;
    // Orbits the camera about its target (or about the point one unit ahead) by the given angles
    // in degrees: pitch about the camera's right axis, turn about its up axis. The camera keeps
    // looking at the centre.
    void moveAroundTarget(float pitchDeltaDeg, float turnDeltaDeg);
    Vec3 lookAtPoint() const;
};

enum class LightStyle { Omni, Spot, Parallel };

// Placed each frame at its absolute position (its parent's motion carries it).
class LightNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Light; }
    LightStyle style = LightStyle::Omni;
    Color ambient{0, 0, 0, 1};
    Color diffuse{1, 1, 1, 1};
    Color specular{1, 1, 1, 1};
    float spotCutOff = 180;
    bool shining = true;
};

struct LineNode {
    Vec3 position;
    Color color{1, 1, 1, 1};
};
enum class NodesAspect { Invisible, Axes, Cube };
enum class SplineMode { Lines, Segments };

// A polyline, or separate segments (pairs of nodes).
class LinesNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Lines; }
    std::vector<LineNode> nodes;
    Color lineColor{1, 1, 1, 1};
    float lineWidth = 2;
    NodesAspect nodesAspect = NodesAspect::Axes;
    Color nodeColor{0, 0, 1, 1};
    float nodeSize = 1;
    SplineMode splineMode = SplineMode::Lines;

    void addNode(Vec3 p) { nodes.push_back({p, nodeColor}); }
    // The vertex pairs that are drawn: a strip as consecutive pairs, segments mode drops an
    // unpaired last node.
    void buildGeometry(Geometry& g) const override;
};

// A flat disk (or ring) in the local x-y plane, facing +z.
class DiskNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Disk; }
    float innerRadius = 0;
    float outerRadius = 0.5f;
    int slices = 16;
    void buildGeometry(Geometry& g) const override;
};

// A cylinder or cone along the local y axis, centred on the origin, capped.
class CylinderNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Cylinder; }
    float bottomRadius = 0.5f;
    float topRadius = 0.5f;
    float height = 1;
    int slices = 16;
    void buildGeometry(Geometry& g) const override;
};

// A torus round the local z axis.
class TorusNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Torus; }
    float majorRadius = 0.4f;
    float minorRadius = 0.1f;
    int rings = 25;
    int sides = 15;
    void buildGeometry(Geometry& g) const override;
};

// A box centred on the origin: width along x, height along y, depth along z.
class CubeNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Cube; }
    float width = 1, height = 1, depth = 1;
    void buildGeometry(Geometry& g) const override;
};

// An arrow along the local z axis from -height/2 to +height/2, head at +z.
class ArrowNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Arrow; }
    float height = 1;
    float radius = 0.05f;
    float headRadius = 0.1f;
    float headLength = 0.2f;
    int slices = 8;
    void buildGeometry(Geometry& g) const override;
};

// One part of a free-form mesh: triangles given as consecutive vertices, or through indices.
struct MeshObject {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;        // one per vertex, or empty
    std::vector<uint32_t> indices;    // three per triangle; empty: vertices are the triangles
    bool visible = true;
};

// A free-form mesh. Callers that change `meshObjects` call structureChanged().
class MeshNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Mesh; }
    std::vector<MeshObject> meshObjects;

    // Every mesh object's triangles as one flat list (three vertices each), local coordinates.
    // Out-of-range indices and a trailing partial triangle are skipped.
    std::vector<Vec3> extractTriangles() const;
    // Local extent of all vertices; false when there are none.
    bool extent(Vec3& min, Vec3& max) const;
    int vertexCount() const;
    void buildGeometry(Geometry& g) const override;
};

// Lines in the local x-y plane every step across the ranges (z range: its own lines along z at
// the x-y origin when zStep > 0).
class GridNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Grid; }
    float xMin = -100, xMax = 100, xStep = 1;
    float yMin = -100, yMax = 100, yStep = 1;
    float zMin = -1, zMax = 1, zStep = 0.1f;
    Color lineColor{0.5f, 0.5f, 0.5f, 1};
    void buildGeometry(Geometry& g) const override;
};

enum class HudAlignment { Left, Center, Right };

// Text over the picture at a pixel position (x right, y down from the view's top left). A
// carriage return starts a new row. Drawn after the 3D pass; not pickable.
class HudTextNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::HudText; }
    std::string text;
    float x = 0, y = 0;
    Color modulateColor{1, 1, 1, 1};
    std::string fontFamily = "Arial";
    int pixelSize = 21;
    bool bold = false;
    HudAlignment alignment = HudAlignment::Left;
};

// Where a scene text stands relative to its node's origin, vertically.
enum class TextLayout { Bottom, Center, Top };

// A text lying in the node's local x-y plane, reading along +x with its rows upright along +y,
// drawn as filled glyph outlines in `color`, unlit and seen from both sides. `height` is the
// font's pixel size in local units (the node's scale scales it further). Bottom puts the lowest
// descender on the origin, Top the highest ascender, Center the middle between them; alignment
// is horizontal about the origin. Not pickable.
class TextNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::Text; }
    std::string text;
    float height = 1;
    Color color{1, 1, 1, 1};
    std::string fontFamily = "Arial";
    TextLayout layout = TextLayout::Bottom;
    HudAlignment alignment = HudAlignment::Left;

    // What the drawing uses; node classes that keep their text and colour in fields of their
    // own override these.
    virtual std::string drawnText() const { return text; }
    virtual float drawnHeight() const { return height; }
    virtual Color drawnColor() const { return color; }
};

// An image over the picture, centred at (x, y) pixels.
class HudSpriteNode : public Node {
public:
    using Node::Node;
    NodeKind kind() const override { return NodeKind::HudSprite; }
    float x = 0, y = 0;
    float width = 16, height = 16;
    Color modulateColor{1, 1, 1, 1};
};

// Linear fog as the views use it (per viewer).
struct FogSettings {
    bool enabled = false;
    float start = 20;
    float end = 300;
    Color color{0, 0, 0, 1};
    bool eyePlaneDistance = true;
};

}  // namespace scene
