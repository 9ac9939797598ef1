/*
 * Supplies OpenGL immediate-mode drawers for four scene node types and registers them with the
 * scene's renderer through RegisterFastObjectDrawers. Each drawer's build emits glBegin/glEnd
 * geometry straight from the node's data. Lines2Drawer and PointsDrawer also override render,
 * drawing at once when node.directDraw is set and otherwise handing the node to rc.drawCached. The
 * line drawers switch lighting off while drawing and switch it back on only if it was on before.
 * The cloud drawer chooses quads or points by comparing the projection's zoom measure with the
 * node's threshold.
 */
#include "FastObjectsGL.h"

#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "GLDXFRenderer.h"
#include "scene/gl/Renderer.h"

#include <GL/gl.h>

namespace {

using scene::gl::RenderContext;

// Emits one vertex per element with no normal or colour; the caller sets the current colour first.
void drawVertices(GLenum mode, const std::vector<scene::Vec3>& v) {
    glBegin(mode);
    for (const scene::Vec3& p : v) glVertex3f(p.x, p.y, p.z);
    glEnd();
}

class LinesDrawer : public scene::gl::NodeDrawer {
public:
    void build(const scene::Node& node, RenderContext&) const override {
        // The cast relies on this drawer being registered only for FTGLLines.
        const auto& l = static_cast<const FTGLLines&>(node);
        const auto v = l.DrawVertices();
        // Fewer than two vertices cannot form a line, so the function returns before touching any
        // GL state.
        if (v.size() < 2) return;
        // The lighting state is read so it can be restored exactly; if it was already off, it
        // stays off.
        const bool lit = glIsEnabled(GL_LIGHTING);
        if (lit) glDisable(GL_LIGHTING);
        glLineWidth(l.lineWidth);
        glColor3f(l.lineColor.r, l.lineColor.g, l.lineColor.b);
        // GL_LINES pairs the vertices, so a trailing odd vertex is not drawn. Any other mode joins
        // the vertices into one strip.
        drawVertices(l.splineMode == scene::SplineMode::Segments ? GL_LINES : GL_LINE_STRIP, v);
        if (lit) glEnable(GL_LIGHTING);
    }
};

// Draws 12 edges. For each axis, the four +/- h combinations on the other two axes give one edge
// from -h to +h along that axis. Example: axis 0, a -1, b 1 gives the edge from p + (-h, -h, h) to
// p + (h, -h, h), so the side is 2h.
void wireCube(scene::Vec3 p, float h) {
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis)
        for (int a = -1; a <= 1; a += 2)
            for (int b = -1; b <= 1; b += 2) {
                float lo[3], hi[3];
                const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                lo[axis] = -h, hi[axis] = h;
                lo[u] = hi[u] = static_cast<float>(a) * h;
                lo[w] = hi[w] = static_cast<float>(b) * h;
                glVertex3f(p.x + lo[0], p.y + lo[1], p.z + lo[2]);
                glVertex3f(p.x + hi[0], p.y + hi[1], p.z + hi[2]);
            }
    glEnd();
}

class Lines2Drawer : public scene::gl::NodeDrawer {
public:
    void build(const scene::Node& node, RenderContext&) const override {
        const auto& l = static_cast<const FTGLLines2&>(node);
        const auto v = l.DrawVertices();
        if (v.size() < 2) return;
        const bool lit = glIsEnabled(GL_LIGHTING);
        if (lit) glDisable(GL_LIGHTING);
        glLineWidth(l.LineWidth);
        scene::gl::glColor(l.Color);
        drawVertices(l.LineMode == FTGLLines2::kSegmentsMode ? GL_LINES : GL_LINE_STRIP, v);
        // h is half of NodeSize: the length of the axis-marker arms and the cube's half-extent.
        const float h = l.NodeSize / 2;
        for (const scene::Vec3& p : l.Points) {
            switch (l.NodesAspect) {
            case FTGLLines2::kAxesMarker:
                glEnable(GL_LINE_STIPPLE);
                glLineStipple(1, 0xCCCC);
                glBegin(GL_LINES);
                // Each arm runs from the point along one axis for length h: x in red, y in green,
                // z in blue.
                glColor3f(1, 0, 0), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x + h, p.y, p.z);
                glColor3f(0, 1, 0), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x, p.y + h, p.z);
                glColor3f(0, 0, 1), glVertex3f(p.x, p.y, p.z), glVertex3f(p.x, p.y, p.z + h);
                glEnd();
                glDisable(GL_LINE_STIPPLE);
                break;
            case FTGLLines2::kWireCubeMarker:
            case FTGLLines2::kDodecahedronMarker:   // a small solid stands in as a wire cube
                scene::gl::glColor(l.Color);
                wireCube(p, h);
                break;
            case FTGLLines2::kTickMarker:
                glLineWidth(1);
                glColor3f(1, 1, 1);
                glBegin(GL_LINES);
                // A vertical tick of length 2h centred on the point.
                glVertex3f(p.x, p.y, p.z + h), glVertex3f(p.x, p.y, p.z - h);
                glEnd();
                break;
            default: break;
            }
        }
        if (lit) glEnable(GL_LIGHTING);
    }
    void render(const scene::Node& node, RenderContext& rc) const override {
        if (node.directDraw) {
            // Direct drawing uses the Points count (more than one), not the vertex count, to
            // decide whether to build. Nodes that are not drawn directly go through the cache.
            if (static_cast<const FTGLLines2&>(node).Points.size() > 1) build(node, rc);
        } else {
            rc.drawCached(node, *this);
        }
    }
};

// Painter clouds: tiles in their own colours, unlit, no depth writes. The caller's state is
// saved around every node, so nothing leaks into the objects drawn after.
class PointsDrawer : public scene::gl::NodeDrawer {
public:
    void build(const scene::Node& node, RenderContext& rc) const override {
        const auto& c = static_cast<const TGLPPoints&>(node);
        if (c.Points.empty()) return;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        // Quads are used only when drawing directly and zoomed in (measure <= threshold). A cached
        // build always draws points, at the size render set.
        const bool quads = node.directDraw && TGLPPoints::ZoomMeasure(rc.projection) <= c.ZoomThreshold;
        if (node.directDraw && !quads) glPointSize(static_cast<float>(c.FarPointSize));
        auto colour = [&](size_t i) {
            const scene::Color k = c.TileColor(i);
            glColor4f(k.r, k.g, k.b, TGLPPoints::kAlpha);
        };
        if (quads) {
            glBegin(GL_QUADS);
            // Each tile needs four corners. With 10 points and 38 corners, tile 9 needs index 39
            // and stops the loop, so 9 quads are drawn.
            for (size_t i = 0; i < c.Points.size() && 4 * i + 3 < c.Corners.size(); ++i) {
                colour(i);
                for (size_t k = 0; k < 4; ++k) {
                    const scene::Vec3& p = c.Corners[4 * i + k];
                    glVertex3f(p.x, p.y, p.z);
                }
            }
            glEnd();
        } else {
            glBegin(GL_POINTS);
            for (size_t i = 0; i < c.Points.size(); ++i) {
                colour(i);
                glVertex3f(c.Points[i].x, c.Points[i].y, c.Points[i].z);
            }
            glEnd();
        }
        // Depth writes are switched back on before returning.
        glDepthMask(GL_TRUE);
    }
    void render(const scene::Node& node, RenderContext& rc) const override {
        const auto& c = static_cast<const TGLPPoints&>(node);
        if (node.directDraw) {
            build(node, rc);
            return;
        }
        if (c.Points.empty()) return;
        // Zoomed out past the threshold uses FarPointSize, otherwise NearPointSize; it is set
        // before the cached draw.
        const bool far = TGLPPoints::ZoomMeasure(rc.projection) > c.ZoomThreshold;
        glPointSize(static_cast<float>(far ? c.FarPointSize : c.NearPointSize));
        rc.drawCached(node, *this);
    }
};

// A background drawing: its primitives unlit in their own colours, faces filled on both sides.
class DXFRendererDrawer : public scene::gl::NodeDrawer {
public:
    void build(const scene::Node& node, RenderContext&) const override {
        const auto& r = static_cast<const TGLDXFRenderer&>(node);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLineWidth(1);
        for (const TDXFPrimitive& p : r.Primitives()) {
            glColor3f(p.Color.r, p.Color.g, p.Color.b);
            // Any kind other than Strip or Quad is drawn as points.
            drawVertices(p.Kind == TDXFPrimitive::TKind::Strip  ? GL_LINE_STRIP
                         : p.Kind == TDXFPrimitive::TKind::Quad ? GL_QUADS
                                                                : GL_POINTS,
                         p.Vertices);
        }
    }
};

}  // namespace

// Each node type is linked to its own drawer instance.
void RegisterFastObjectDrawers() {
    scene::gl::registerDrawer<FTGLLines>(std::make_shared<LinesDrawer>());
    scene::gl::registerDrawer<FTGLLines2>(std::make_shared<Lines2Drawer>());
    scene::gl::registerDrawer<TGLPPoints>(std::make_shared<PointsDrawer>());
    scene::gl::registerDrawer<TGLDXFRenderer>(std::make_shared<DXFRendererDrawer>());
    // FTGLDisk and TQuadFreeform draw as the scene's disks and meshes.
}
