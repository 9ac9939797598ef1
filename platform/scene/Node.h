// The scene graph's object: an ordered tree of nodes, each placed in its parent by a position,
// a direction, an up vector and a scale. Pure data; drawing lives in scene_gl and reads it.
//
// Orientation follows the convention of the scene library the program was written against:
//   - a new node has Direction (0, 0, 1) and Up (0, 1, 0); its local axes are
//     x = Up x Direction, y = Up, z = Direction, so the defaults give the identity;
//   - the angle properties PitchAngle, TurnAngle and RollAngle (degrees) are relative: setting a
//     new value rotates Direction and Up by (new - stored) about the node's own x axis (pitch),
//     its Up (turn) or its Direction (roll), right-handed. With z up in this scene, a new node's
//     roll therefore turns it about the vertical. Direction and Up written directly do not change
//     the stored angles.
#pragma once
#include "SceneMath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scene {

enum class NodeKind { Group, Camera, Light, Lines, Disk, Cylinder, Torus, Cube, Arrow, Mesh, HudText, HudSprite, Grid, Text, Custom };

enum class Blending { Opaque, Transparent, Additive };
enum class FaceCulling { Cull, None };
enum class PolygonMode { Fill, Lines, Points };

struct MaterialFace {
    Color ambient{0.2f, 0.2f, 0.2f, 1};
    Color diffuse{0.8f, 0.8f, 0.8f, 1};
    Color emission{0, 0, 0, 1};
    Color specular{0, 0, 0, 1};
    float shininess = 0;
};

struct Material {
    MaterialFace front, back;
    Blending blending = Blending::Opaque;
    FaceCulling culling = FaceCulling::Cull;
    PolygonMode polygonMode = PolygonMode::Fill;
    std::string texturePath;   // image file; empty for none

    // Front and back at once, as most callers want.
    void setDiffuse(Color c) { front.diffuse = back.diffuse = c; }
    void setEmission(Color c) { front.emission = back.emission = c; }
};

// Geometry in a node's local coordinates, as drawing and picking see it.
struct Geometry {
    std::vector<Vec3> triangles;   // three vertices per triangle, counter-clockwise = front
    std::vector<Vec3> normals;     // one per triangle vertex, or empty (flat normals then)
    std::vector<Vec3> segments;    // two vertices per segment
    std::vector<Vec3> points;
};

class Node {
public:
    explicit Node(std::string name = {});
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual NodeKind kind() const { return NodeKind::Group; }

    // --- Tree ---
    Node* parent() const { return parent_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Node* child(int i) const { return children_.at(static_cast<size_t>(i)).get(); }
    int index() const;   // position among the parent's children; -1 without parent
    Node* addChild(std::unique_ptr<Node> node);
    Node* insertChild(int index, std::unique_ptr<Node> node);
    template <class T, class... Args>
    T* addNew(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        addChild(std::move(owned));
        return raw;
    }
    // Detaches a child and hands it to the caller ("remove"); dropping the result frees it. Null
    // when `node` is not a child of this one.
    std::unique_ptr<Node> removeChild(Node* node);
    // Frees the child and its subtree; false when it is not a child.
    bool freeChild(Node* node) { return removeChild(node) != nullptr; }
    void deleteChildren();
    // Depth-first search of the subtree below this node (this node excluded).
    Node* findChild(std::string_view name) const;
    // Visits this node and every node below it in tree order.
    template <class F>
    void forEach(F&& f) {
        f(*this);
        for (auto& c : children_) c->forEach(f);
    }

    // --- Identity and user data ---
    std::string name;
    int tag = 0;
    float tagFloat = 0;
    std::string hint;
    void* tagObject = nullptr;   // not owned
    bool visible = true;         // a hidden node hides its subtree

    // --- Placement in the parent ---
    Vec3 position() const { return position_; }
    void setPosition(Vec3 p) { position_ = p; }
    Vec3 scale() const { return scale_; }
    void setScale(Vec3 s) { scale_ = s; }
    Vec3 direction() const { return direction_; }
    Vec3 up() const { return up_; }
    // Normalised; Up is re-orthogonalised against it (a parallel Up is replaced by a
    // perpendicular one).
    void setDirection(Vec3 d);
    // Normalised and made perpendicular to Direction.
    void setUp(Vec3 u);
    Vec3 rightAxis() const { return cross(up_, direction_); }

    float pitchAngle() const { return pitch_; }
    float turnAngle() const { return turn_; }
    float rollAngle() const { return roll_; }
    void setPitchAngle(float degrees);
    void setTurnAngle(float degrees);
    void setRollAngle(float degrees);

    Mat4 localMatrix() const;
    Mat4 absoluteMatrix() const;
    Vec3 absolutePosition() const;
    // Moves the node so that its origin sits at `p` in scene coordinates.
    void setAbsolutePosition(Vec3 p);
    Vec3 absoluteDirection() const;
    Vec3 absoluteUp() const;
    Vec3 localToAbsolute(Vec3 p) const { return absoluteMatrix().transformPoint(p); }
    Vec3 absoluteToLocal(Vec3 p) const { return absoluteMatrix().inverted().transformPoint(p); }

    // --- Drawing bookkeeping ---
    Material material;
    // Drawn every frame instead of from a cached display list.
    bool directDraw = false;
    // Whether the renderer descends into the children.
    virtual bool renderChildren() const { return true; }
    // Marks the drawable content as changed: a cached display list is rebuilt.
    void structureChanged() { ++revision_; }
    uint64_t revision() const { return revision_; }
    // Unique for the process' lifetime (never reused, unlike addresses).
    uint64_t id() const { return id_; }

    // Local geometry for drawing and picking; nothing for grouping nodes.
    virtual void buildGeometry(Geometry&) const {}

private:
    void rotateAxes(Vec3 axis, float degrees);

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    Vec3 position_{};
    Vec3 scale_{1, 1, 1};
    Vec3 direction_{0, 0, 1};
    Vec3 up_{0, 1, 0};
    float pitch_ = 0, turn_ = 0, roll_ = 0;
    uint64_t revision_ = 1;
    uint64_t id_;
};

// Ids of nodes destroyed since the last call, so that a renderer can release what it cached for
// them. GUI thread only, like the scene itself.
std::vector<uint64_t> takeReleasedNodeIds();

// Counts the nodes of `root`'s subtree (root included) for which `pred` holds.
template <class Pred>
int countNodes(Node& root, Pred pred) {
    int n = 0;
    root.forEach([&](Node& node) { n += pred(node) ? 1 : 0; });
    return n;
}

}  // namespace scene
