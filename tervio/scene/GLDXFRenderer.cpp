/*
 * Flattens DXF entities into coloured draw primitives. DXFPrimitives feeds each top-level entity
 * to a TCollector, which turns lines, arcs, circles, polylines, 3D faces and points into strips,
 * quads and points. The collector expands block inserts recursively, composing each insert's
 * placement with the matrix of the enclosing one. Vertices are transformed only inside inserts,
 * and collection stops taking new entities once the vertex budget is reached.
 */
#include "GLDXFRenderer.h"

#include "MathsDXF.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using scene::Mat4;
using scene::Vec3;

namespace {

Vec3 V(const TAffineVector& a) { return {a.x, a.y, a.z}; }

// Alpha is always opaque; only EntityRGB's r, g and b are used.
scene::Color ColorOf(const TDXFEntity& e) {
    const TAciColor c = EntityRGB(e);
    return {c.r, c.g, c.b, 1};
}

class TCollector {
public:
    std::vector<TDXFPrimitive> Out;

    void Entity(const TDXFEntity& e, const Mat4& m) {
        // The budget is checked per entity. The entity that crosses kMaxDXFDrawVertices is still
        // emitted in full, and only later ones are dropped.
        if (vertices_ >= kMaxDXFDrawVertices) return;
        if (const auto* lw = dynamic_cast<const TDXFLwPolyline*>(&e)) {
            Polyline(e, lw->Vertices, lw->Flags, m);
        } else if (const auto* pl = dynamic_cast<const TDXFPolyline*>(&e)) {
            // In DXF, polyline flag 16 marks a 3D polygon mesh and 64 a polyface mesh; these are
            // left out instead of being drawn as strips.
            if (pl->Flags & (16 | 64)) {
                DXFDebug("Polyligne non standard ignorée.");
                return;
            }
            Polyline(e, pl->Vertices, pl->Flags, m);
        } else if (const auto* line = dynamic_cast<const TDXFLine*>(&e)) {
            // A line becomes a two-vertex strip.
            Emit(TDXFPrimitive::TKind::Strip, e, {V(line->Point), V(line->EndPoint)}, m);
        } else if (const auto* arc = dynamic_cast<const TDXFArc*>(&e)) {
            Emit(TDXFPrimitive::TKind::Strip, e,
                 ArcVertices(V(arc->Point), arc->StartAngle, ArcEndDeg(arc->StartAngle, arc->EndAngle), arc->Radius,
                             TArcStep::Drawing),
                 m);
        } else if (const auto* circle = dynamic_cast<const TDXFCircle*>(&e)) {
            Emit(TDXFPrimitive::TKind::Strip, e, ArcVertices(V(circle->Point), 0, 360, circle->Radius, TArcStep::Drawing), m);
        } else if (dynamic_cast<const TDXFText*>(&e)) {
            // Texts are scene objects of their own.
        } else if (const auto* face = dynamic_cast<const TDXF3DFace*>(&e)) {
            Emit(TDXFPrimitive::TKind::Quad, e, {V(face->Point), V(face->Corner2), V(face->Corner3), V(face->Corner4)}, m);
        } else if (const auto* insert = dynamic_cast<const TDXFInsert*>(&e)) {
            Insert(*insert, m);
        } else if (const auto* point = dynamic_cast<const TDXFPoint*>(&e)) {
            Emit(TDXFPrimitive::TKind::Point, e, {V(point->Point)}, m);
        }
    }

private:
    void Emit(TDXFPrimitive::TKind kind, const TDXFEntity& e, std::vector<Vec3> vertices, const Mat4& m) {
        if (vertices.empty()) return;
        // identity_ begins with true for the top level, so top-level vertices are taken as they
        // are. Only entities reached through an insert are transformed by m.
        if (!identity_.empty() && !identity_.back())
            for (Vec3& v : vertices) v = m.transformPoint(v);
        // The count includes every vertex that arcs and bulges produce after tessellation.
        vertices_ += static_cast<int64_t>(vertices.size());
        Out.push_back({kind, ColorOf(e), std::move(vertices)});
    }

    void Polyline(const TDXFEntity& e, const std::vector<std::unique_ptr<TDXFVertex>>& vertices, int32_t flags,
                  const Mat4& m) {
        std::vector<TPolyVertex> v;
        v.reserve(vertices.size());
        for (const auto& vertex : vertices) v.push_back({V(vertex->Point), vertex->Bulge});
        // Flag bit 1 closes the polyline, and bulges become arc vertices. Fewer than two vertices
        // make no strip.
        std::vector<Vec3> strip = PolylineVertices(v, (flags & 1) != 0, TArcStep::Drawing);
        if (strip.size() >= 2) Emit(TDXFPrimitive::TKind::Strip, e, std::move(strip), m);
    }

    void Insert(const TDXFInsert& insert, const Mat4& m) {
        const TDXFBlock* block = insert.Blocks ? insert.Blocks->FindBlock(insert.BlockName) : nullptr;
        if (!block) {
            DXFDebug("Block not found : " + insert.BlockName);
            return;
        }
        // A block met again inside itself would never end.
        if (std::find(open_.begin(), open_.end(), block) != open_.end()) return;
        // A drawing read with x and y exchanged is mirrored about x = y, and so is the turn of
        // its inserts: the file's counter-clockwise angle is clockwise in the model (a block at
        // 30 degrees from the file's x, the northing, points N30E), and the file's x scale runs
        // along the model's y.
        const double turn = insert.AxesExchanged ? -insert.Rotation : insert.Rotation;
        const Vec3 scale = insert.AxesExchanged ? Vec3{insert.YScale, insert.XScale, insert.ZScale}
                                                : Vec3{insert.XScale, insert.YScale, insert.ZScale};
        // Read right to left on a vertex: subtract the block's base point, scale, turn about z,
        // then move to the insertion point. With base (1, 2, 0), all scales 2, no turn and
        // insertion at (10, 0, 0), a block vertex at (3, 2, 0) lands at (14, 0, 0).
        const Mat4 local = Mat4::translation(V(insert.Point)) *
                           Mat4::rotation({0, 0, 1}, static_cast<float>(turn * std::numbers::pi / 180)) *
                           Mat4::scaling(scale) * Mat4::translation(Vec3{} - V(block->BasePoint));
        open_.push_back(block);
        identity_.push_back(false);
        // The enclosing matrix goes on the left, so a nested block is placed by its own insert
        // first and then carried by every outer insert.
        const Mat4 inner = m * local;
        for (const auto& child : block->Entities) Entity(*child, inner);
        identity_.pop_back();
        // The stacks are popped in reverse order of the pushes once all children are done, so they
        // match the nesting again for the caller.
        open_.pop_back();
    }

    std::vector<const TDXFBlock*> open_;
    std::vector<bool> identity_{true};
    int64_t vertices_ = 0;
};

}  // namespace

std::vector<TDXFPrimitive> DXFPrimitives(const TDXFEntitiesList& Entities) {
    TCollector c;
    // Each top-level entity gets the identity matrix.
    for (const auto& e : Entities) c.Entity(*e, Mat4{});
    return std::move(c.Out);
}
