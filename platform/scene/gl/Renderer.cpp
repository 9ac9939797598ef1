/*
 * Draws a scene tree with fixed-function OpenGL. renderScene sets up the frame, places lights
 * through setupLights, then walks the drawn nodes and asks drawerFor for each node's NodeDrawer:
 * drawers registered by exact dynamic type come first, then the built-in solid, line, grid and
 * text drawers chosen by kind. A drawer's build emits GL calls, which NodeDrawer::render either
 * runs directly or hands to rc.drawCached; ListCache::call keeps one display list per node id and
 * recompiles it when the node's revision changes. Opaque nodes draw during the walk, and blended
 * ones draw afterwards with blending on.
 */
#include "Renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QString>

#include <array>
#include <cmath>
#include <deque>
#include <vector>

namespace scene::gl {
namespace {

// A function-local static exists on first use whatever the static initialisation order; keys are
// exact dynamic types.
std::unordered_map<std::type_index, std::shared_ptr<const NodeDrawer>>& typeDrawers() {
    static std::unordered_map<std::type_index, std::shared_ptr<const NodeDrawer>> drawers;
    return drawers;
}

void setMaterialFace(GLenum face, const MaterialFace& f) {
    // Passing &ambient.r reads four floats starting at r, relying on Color holding r, g, b, a
    // contiguously.
    glMaterialfv(face, GL_AMBIENT, &f.ambient.r);
    glMaterialfv(face, GL_DIFFUSE, &f.diffuse.r);
    glMaterialfv(face, GL_EMISSION, &f.emission.r);
    glMaterialfv(face, GL_SPECULAR, &f.specular.r);
    // GL accepts shininess only in 0..128, so the value is clamped.
    glMaterialf(face, GL_SHININESS, std::min(128.0f, std::max(0.0f, f.shininess)));
}

// Solid primitives: material, culling and polygon mode, lit triangles.
class SolidDrawer : public NodeDrawer {
public:
    void build(const Node& node, RenderContext&) const override {
        Geometry g;
        node.buildGeometry(g);
        // The material is set before the triangles so its colours and culling apply to them; when
        // cached, these calls are recorded into the list too.
        applyMaterial(node.material);
        drawTriangles(g);
    }
};

void drawSegments(const std::vector<Vec3>& s) {
    glBegin(GL_LINES);
    for (const Vec3& v : s) glVertex3f(v.x, v.y, v.z);
    glEnd();
}

// Lines, unlit, in their line colour; node markers as small cubes or axes.
class LinesDrawer : public NodeDrawer {
public:
    void build(const Node& node, RenderContext&) const override {
        // The cast relies on this drawer being chosen only for Lines nodes.
        const auto& lines = static_cast<const LinesNode&>(node);
        Geometry g;
        lines.buildGeometry(g);
        glDisable(GL_LIGHTING);
        glLineWidth(lines.lineWidth);
        glColor(lines.lineColor);
        drawSegments(g.segments);
        if (lines.nodesAspect == NodesAspect::Invisible) return;
        // h is half the node size, so axis markers are half as long as cube markers are wide.
        const float h = lines.nodeSize / 2;
        for (const LineNode& n : lines.nodes) {
            const Vec3 p = n.position;
            if (lines.nodesAspect == NodesAspect::Axes) {
                // Axis markers are always one pixel wide, coloured x red, y green, z blue.
                glLineWidth(1);
                glBegin(GL_LINES);
                glColor3f(1, 0, 0), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x + h, p.y, p.z);
                glColor3f(0, 1, 0), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x, p.y + h, p.z);
                glColor3f(0, 0, 1), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x, p.y, p.z + h);
                glEnd();
            } else {
                // A temporary cube supplies the marker triangles; each vertex is shifted to the
                // node position, and the node's own colour shows because lighting is off.
                CubeNode cube;
                cube.width = cube.height = cube.depth = lines.nodeSize;
                Geometry cg;
                cube.buildGeometry(cg);
                for (Vec3& v : cg.triangles) v = v + p;
                glColor(n.color);
                drawTriangles(cg);
            }
        }
    }
};

class GridDrawer : public NodeDrawer {
public:
    void build(const Node& node, RenderContext&) const override {
        Geometry g;
        node.buildGeometry(g);
        glDisable(GL_LIGHTING);
        glLineWidth(1);
        glColor(static_cast<const GridNode&>(node).lineColor);
        drawSegments(g.segments);
    }
};

// Glyph outlines are laid out at this pixel size and scaled to the node's height, so that small
// texts keep their curves.
constexpr float kTextLayoutPixels = 64;

// Owns every vertex handed to the tessellator for one polygon; the tessellator reads them until
// gluTessEndPolygon, so the store must live until then.
struct TessStore {
    std::deque<std::array<GLdouble, 3>> vertices;   // stable addresses for the tessellator
};

void GLAPIENTRY tessBegin(GLenum mode) { glBegin(mode); }
void GLAPIENTRY tessVertex(void* v) { glVertex3dv(static_cast<const GLdouble*>(v)); }
void GLAPIENTRY tessEnd() { glEnd(); }
// Called where contours cross; the new vertex goes into the same deque so its address stays valid
// until the polygon ends.
void GLAPIENTRY tessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto* store = static_cast<TessStore*>(data);
    store->vertices.push_back({coords[0], coords[1], coords[2]});
    *out = store->vertices.back().data();
}
// Tessellation errors are ignored.
void GLAPIENTRY tessError(GLenum) {}

// Texts as filled outlines, tessellated once into the node's display list.
class TextDrawer : public NodeDrawer {
public:
    void build(const Node& node, RenderContext&) const override {
        const auto& t = static_cast<const TextNode&>(node);
        const QString text = QString::fromStdString(t.drawnText());
        // Empty text or a height that is zero, negative or NaN draws nothing; the negated
        // comparison also catches NaN.
        if (text.isEmpty() || !(t.drawnHeight() > 0)) return;
        QFont font(QString::fromStdString(t.fontFamily));
        font.setPixelSize(static_cast<int>(kTextLayoutPixels));
        const QFontMetricsF fm(font);
        QPainterPath path;
        path.addText(QPointF(0, 0), font, text);
        const double width = fm.horizontalAdvance(text);
        // Horizontal shift from alignment, in layout pixels: a 200-pixel-wide text moves by -100
        // when centred and by -200 when right-aligned.
        const double dx = t.alignment == HudAlignment::Right ? -width : t.alignment == HudAlignment::Center ? -width / 2 : 0;
        // Qt's rows run down from the baseline; the scene's y runs up.
        const double dy = t.layout == TextLayout::Bottom ? fm.descent()
                          : t.layout == TextLayout::Top  ? -fm.ascent()
                                                         : (fm.descent() - fm.ascent()) / 2;
        // Layout pixels to scene units: drawnHeight 16 gives k = 0.25. With y negated, dy puts the
        // lowest descender at 0 for Bottom, the highest ascender at 0 for Top, and centres the box
        // otherwise.
        const double k = t.drawnHeight() / kTextLayoutPixels;

        // Text is flat, unlit, visible from both sides and always filled, whatever state earlier
        // nodes left.
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor(t.drawnColor());
        glNormal3f(0, 0, 1);
        TessStore store;
        GLUtesselator* tess = gluNewTess();
        if (!tess) return;
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(GLAPIENTRY*)()>(&tessBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(GLAPIENTRY*)()>(&tessVertex));
        gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(GLAPIENTRY*)()>(&tessEnd));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&tessCombine));
        gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<void(GLAPIENTRY*)()>(&tessError));
        // The winding rule follows the path's fill rule, so holes inside glyphs stay empty.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                        path.fillRule() == Qt::WindingFill ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
        // A fixed normal keeps the tessellator from estimating one.
        gluTessNormal(tess, 0, 0, 1);
        gluTessBeginPolygon(tess, &store);
        for (const QPolygonF& contour : path.toSubpathPolygons()) {
            gluTessBeginContour(tess);
            for (const QPointF& p : contour) {
                // Each outline point is shifted, has y flipped to point up, and is scaled to scene
                // units before being stored.
                store.vertices.push_back({(p.x() + dx) * k, (-p.y() + dy) * k, 0});
                gluTessVertex(tess, store.vertices.back().data(), store.vertices.back().data());
            }
            gluTessEndContour(tess);
        }
        // The begin, vertex and end callbacks emit GL primitives during this call, so they land in
        // the current display list when cached.
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
    }
};

// Unlike the picking walk, overlay nodes are passed to f too.
template <class F>
void forEachDrawn(Node& node, const Mat4& parentMatrix, F&& f) {
    if (!node.visible) return;
    const Mat4 m = parentMatrix * node.localMatrix();
    f(node, m);
    if (!node.renderChildren()) return;
    for (int i = 0; i < node.childCount(); ++i) forEachDrawn(*node.child(i), m, f);
}

// Pushed around each node's drawing so that state a drawer changes, such as lighting, line width,
// culling or polygon mode, is undone before the next node.
constexpr GLbitfield kNodeState = GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT |
                                  GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT;

// The frame of the camera that draws, in node axes (x = Up x Direction, y = Up, z = Direction).
Mat4 drawingCameraFrame(const Mat4& view) {
    // The rows of the view matrix's rotation are the camera's right, up and backward axes in scene
    // coordinates; the third is negated to get the forward direction.
    const Vec3 s{view.at(0, 0), view.at(0, 1), view.at(0, 2)};
    const Vec3 u{view.at(1, 0), view.at(1, 1), view.at(1, 2)};
    const Vec3 f{-view.at(2, 0), -view.at(2, 1), -view.at(2, 2)};
    // Negating s gives Up x Direction as x; the camera position is the inverse view applied to the
    // origin.
    return Mat4::fromAxes(s * -1.0f, u, f, view.inverted().transformPoint({}));
}

// A line of sight within about five degrees of the scene's horizontal (z is up).
bool acrossTheGround(const Mat4& cameraFrame) {
    // The frame's z axis is the viewing direction; 0.09 is the largest vertical component it may
    // have.
    return std::abs(normalized(cameraFrame.transformVector({0, 0, 1})).z) < 0.09f;
}

void setLight(GLenum id, const LightNode& light, const float (&pos)[4], Vec3 d, float cutOff) {
    glEnable(id);
    // GL transforms GL_POSITION and the spot direction by the current modelview, which setupLights
    // sets to the view, so both are given in scene coordinates.
    glLightfv(id, GL_POSITION, pos);
    glLightfv(id, GL_AMBIENT, &light.ambient.r);
    glLightfv(id, GL_DIFFUSE, &light.diffuse.r);
    glLightfv(id, GL_SPECULAR, &light.specular.r);
    const float dir[3] = {d.x, d.y, d.z};
    glLightfv(id, GL_SPOT_DIRECTION, dir);
    // A cutoff of 180 makes the light shine in all directions.
    glLightf(id, GL_SPOT_CUTOFF, cutOff);
}

// Every view of the scene sees each light where it stands in the world. A light carried by a
// camera usually stands high above what the views look at; orthogonal views that look across the
// ground (side and front sections) see upright faces such a light hardly reaches, and they would
// stay near black. Such a view gets a second, parallel lamp of that light shining along its line
// of sight, so that what it looks at shows its colours. Views looking down keep the one lamp.
void setupLights(Node& root, const CameraNode& camera, const Mat4& view) {
    int next = 0;
    GLint maxLights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.data());
    const Mat4 drawingCamera = drawingCameraFrame(view);
    // Lights take GL slots in traversal order; once every slot is used, later lights are ignored.
    forEachDrawn(root, Mat4{}, [&](Node& n, const Mat4& m) {
        if (n.kind() != NodeKind::Light || next >= maxLights) return;
        const auto& light = static_cast<const LightNode&>(n);
        if (!light.shining) return;
        const bool onCamera = light.parent() && light.parent()->kind() == NodeKind::Camera;
        const Vec3 p = m.transformPoint({});
        // A light's node z axis is its direction.
        const Vec3 d = normalized(m.transformVector({0, 0, 1}));
        const bool parallel = light.style == LightStyle::Parallel;
        // Parallel lights use w = 0, where GL reads the position as the direction toward the
        // light, hence -d.
        const float pos[4] = {parallel ? -d.x : p.x, parallel ? -d.y : p.y, parallel ? -d.z : p.z, parallel ? 0.0f : 1.0f};
        setLight(static_cast<GLenum>(GL_LIGHT0 + next++), light, pos, d, light.style == LightStyle::Spot ? light.spotCutOff : 180.0f);
        // The extra lamp needs a free slot of its own; if none is left, only the first lamp is
        // set.
        if (onCamera && !parallel && camera.style == CameraStyle::Orthogonal && acrossTheGround(drawingCamera) && next < maxLights) {
            const Vec3 sight = normalized(drawingCamera.transformVector({0, 0, 1}));
            const float along[4] = {-sight.x, -sight.y, -sight.z, 0.0f};
            setLight(static_cast<GLenum>(GL_LIGHT0 + next++), light, along, sight, 180.0f);
        }
    });
    // Slots unused this frame are switched off so lights set in earlier frames do not remain.
    for (int i = next; i < maxLights; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}

}  // namespace

void NodeDrawer::render(const Node& node, RenderContext& rc) const {
    // directDraw nodes rebuild their GL calls every frame instead of going through the render
    // context's cache.
    if (node.directDraw) build(node, rc);
    else rc.drawCached(node, *this);
}

void registerDrawer(std::type_index type, std::shared_ptr<const NodeDrawer> drawer) {
    // A later registration for the same type replaces the earlier one.
    typeDrawers()[type] = std::move(drawer);
}

const NodeDrawer* drawerFor(const Node& node) {
    auto& drawers = typeDrawers();
    // A registered drawer wins over the built-in choice by kind.
    if (auto it = drawers.find(std::type_index(typeid(node))); it != drawers.end()) return it->second.get();
    static const SolidDrawer solid;
    static const LinesDrawer lines;
    static const GridDrawer grid;
    static const TextDrawer text;
    switch (node.kind()) {
    case NodeKind::Disk:
    case NodeKind::Cylinder:
    case NodeKind::Torus:
    case NodeKind::Cube:
    case NodeKind::Arrow:
    case NodeKind::Mesh: return &solid;
    case NodeKind::Lines: return &lines;
    case NodeKind::Grid: return &grid;
    case NodeKind::Text: return &text;
    // Other kinds, such as cameras and lights, have no drawer and are skipped by renderScene.
    default: return nullptr;
    }
}

void ListCache::call(const Node& node, const NodeDrawer& drawer, RenderContext& rc) {
    // operator[] creates an entry the first time a node is seen; list 0 means no list is allocated
    // yet.
    Entry& e = entries_[node.id()];
    if (e.list == 0) e.list = glGenLists(1);
    if (e.list == 0) {   // out of lists: draw directly rather than not at all
        entries_.erase(node.id());
        drawer.build(node, rc);
        return;
    }
    // A changed revision recompiles the list and an unchanged one reuses it, so a node's revision
    // must change whenever its drawing would.
    if (e.revision != node.revision()) {
        glNewList(e.list, GL_COMPILE);
        drawer.build(node, rc);
        glEndList();
        e.revision = node.revision();
        // builds_ counts compilations.
        ++builds_;
    }
    // GL_COMPILE only records, so the list is called afterwards whether or not it was rebuilt.
    glCallList(e.list);
}

void ListCache::releaseDestroyed() {
    // Each released id frees its display list; ids with no cached entry are passed over.
    for (uint64_t id : takeReleasedNodeIds()) {
        auto it = entries_.find(id);
        if (it == entries_.end()) continue;
        glDeleteLists(it->second.list, 1);
        entries_.erase(it);
    }
}

ListCache& sharedListCache() {
    static ListCache cache;
    return cache;
}

void glColor(Color c) { glColor4f(c.r, c.g, c.b, c.a); }

void applyMaterial(const Material& m) {
    setMaterialFace(GL_FRONT, m.front);
    setMaterialFace(GL_BACK, m.back);
    // Unlit views see the diffuse colour.
    glColor(m.front.diffuse);
    // Culling is set per material; drawers run inside the per-node attribute push, so the setting
    // does not leak.
    if (m.culling == FaceCulling::Cull) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    const GLenum mode = m.polygonMode == PolygonMode::Fill ? GL_FILL : m.polygonMode == PolygonMode::Lines ? GL_LINE : GL_POINT;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void drawTriangles(const Geometry& g) {
    // Per-vertex normals are used only when there is exactly one for each triangle vertex;
    // otherwise each triangle gets its face normal from its counter-clockwise winding.
    const bool smooth = g.normals.size() == g.triangles.size();
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i + 2 < g.triangles.size(); i += 3) {
        const Vec3 a = g.triangles[i], b = g.triangles[i + 1], c = g.triangles[i + 2];
        // A degenerate triangle gets a zero normal, since normalized leaves zero vectors
        // unchanged.
        const Vec3 flat = normalized(cross(b - a, c - a));
        for (size_t k = 0; k < 3; ++k) {
            const Vec3 n = smooth ? g.normals[i + k] : flat;
            const Vec3 v = g.triangles[i + k];
            glNormal3f(n.x, n.y, n.z);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    glEnd();
}

void renderScene(Node& root, const CameraNode& camera, int width, int height, const ViewOptions& options) {
    // Lists of destroyed nodes are freed before any list is called this frame.
    sharedListCache().releaseDestroyed();
    RenderContext rc;
    rc.width = width;
    rc.height = height;
    rc.projection = camera.projectionMatrix(width, height);
    rc.view = camera.viewMatrix();

    // All GL state is saved here and restored at the end, so the caller's state survives the
    // frame.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, width, height);
    glClearColor(options.background.r, options.background.g, options.background.b, options.background.a);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(rc.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets a later draw at the same depth cover an earlier one.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_NORMALIZE);   // scaled nodes keep unit normals
    glShadeModel(options.smoothShading ? GL_SMOOTH : GL_FLAT);
    // Two-sided lighting lights back faces with the back material.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    if (options.lighting) glEnable(GL_LIGHTING);
    else glDisable(GL_LIGHTING);
    // Lights are placed after the lighting switch and before any node, with the view as modelview,
    // so they stay fixed in the scene.
    setupLights(root, camera, rc.view);
    if (options.fog.enabled) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, options.fog.start);
        glFogf(GL_FOG_END, options.fog.end);
        glFogfv(GL_FOG_COLOR, &options.fog.color.r);
    } else {
        glDisable(GL_FOG);
    }

    struct Deferred {
        const Node* node;
        const NodeDrawer* drawer;
        Mat4 matrix;
    };
    // Blended nodes draw after every opaque node, over a finished depth buffer; they keep
    // traversal order and are not sorted by depth.
    std::vector<Deferred> blended;
    auto draw = [&](const Node& node, const NodeDrawer& drawer, const Mat4& m) {
        // Each node gets view times its scene matrix as modelview, so drawers work in local
        // coordinates.
        glLoadMatrixf((rc.view * m).data());
        glPushAttrib(kNodeState);
        drawer.render(node, rc);
        glPopAttrib();
    };
    forEachDrawn(root, Mat4{}, [&](Node& node, const Mat4& m) {
        const NodeDrawer* drawer = drawerFor(node);
        if (!drawer) return;
        if (drawer->blended(node)) blended.push_back({&node, drawer, m});
        else draw(node, *drawer, m);
    });
    glEnable(GL_BLEND);
    for (const Deferred& d : blended) {
        // Additive blending adds the alpha-weighted source colour; otherwise ordinary alpha
        // blending is used.
        glBlendFunc(GL_SRC_ALPHA,
                    d.node->material.blending == Blending::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        draw(*d.node, *d.drawer, d.matrix);
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // This pop also undoes GL_BLEND and every other switch set above.
    glPopAttrib();
}

}  // namespace scene::gl
