// Drawing of the scene with legacy OpenGL 2.1 (fixed function, display lists).
//
// Each node kind has a drawer; node classes of the program register their own drawers by type.
// A node that is not in direct-draw mode is compiled once into a display list and replayed until
// its revision changes. All views share one OpenGL context group
// (Qt::AA_ShareOpenGLContexts), so one cache of lists serves every view.
#pragma once
#include "scene/Objects.h"

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace scene::gl {

class RenderContext;

class NodeDrawer {
public:
    virtual ~NodeDrawer() = default;
    // The node's OpenGL commands, in its local coordinates; compiled into its display list unless
    // it draws directly. The caller saves and restores the OpenGL state around each node.
    virtual void build(const Node& node, RenderContext& rc) const = 0;
    // Draws the node: by default from the cached list, or directly in direct-draw mode.
    virtual void render(const Node& node, RenderContext& rc) const;
    // Drawn in the second pass, after every opaque object.
    virtual bool blended(const Node& node) const { return node.material.blending != Blending::Opaque; }
};

// Registers the drawer for nodes of exactly this dynamic type (it replaces any earlier one).
void registerDrawer(std::type_index type, std::shared_ptr<const NodeDrawer> drawer);
template <class T>
void registerDrawer(std::shared_ptr<const NodeDrawer> drawer) {
    registerDrawer(std::type_index(typeid(T)), std::move(drawer));
}
// The drawer for a node: its type's own, else the one of its kind; null for nothing to draw.
const NodeDrawer* drawerFor(const Node& node);

// Display lists by node id; built on first use and after a structure change, released when the
// node is destroyed. Needs a current context of the shared group.
class ListCache {
public:
    void call(const Node& node, const NodeDrawer& drawer, RenderContext& rc);
    // Frees the lists of destroyed nodes.
    void releaseDestroyed();
    int listCount() const { return static_cast<int>(entries_.size()); }
    int buildCount() const { return builds_; }

private:
    struct Entry {
        unsigned list = 0;
        uint64_t revision = 0;
    };
    std::unordered_map<uint64_t, Entry> entries_;
    int builds_ = 0;
};
ListCache& sharedListCache();

struct ViewOptions {
    Color background{0, 0, 0, 1};
    FogSettings fog;
    bool smoothShading = false;
    bool lighting = true;
};

class RenderContext {
public:
    Mat4 projection;
    Mat4 view;
    int width = 0;
    int height = 0;
    void drawCached(const Node& node, const NodeDrawer& drawer) { sharedListCache().call(node, drawer, *this); }
};

// Helpers for drawers.
void applyMaterial(const Material& m);
void glColor(Color c);
void drawTriangles(const Geometry& g);

// Draws the subtree of `root` as seen by `camera` into the current context's viewport.
void renderScene(Node& root, const CameraNode& camera, int width, int height, const ViewOptions& options);

}  // namespace scene::gl
