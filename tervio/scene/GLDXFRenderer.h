// A whole background drawing as one scene object: TGLDXFRenderer draws every entity of a loaded
// DXF model (its texts are separate children). What it draws is worked out here as a list of
// coloured primitives, without a display; the views' drawer (DXFRendererGL) only emits them into
// the object's display list.
//
//   LWPOLYLINE, POLYLINE   one strip through the vertices, bulges as arcs, closed when flag 1 is
//                          set; 3D and polyface meshes (flags 16, 64) are not drawn
//   LINE                   one strip of two vertices
//   ARC, CIRCLE            strips of vertices about 0.393 drawing units apart (MathsDXF)
//   3DFACE, SOLID          one quadrilateral, both faces filled
//   INSERT                 the block's entities, moved from the block's base point to the
//                          insertion point, scaled on all three axes and rotated about the
//                          vertical (the other way round in a drawing read with x and y
//                          exchanged, so that blocks turn as the file means); a block that
//                          inserts itself, directly or through others, is drawn once
//   POINT, VERTEX          one point
//   TEXT                   nothing here
#pragma once
#include "ObjectsDXF.h"
#include "scene/Objects.h"

#include <cstdint>
#include <vector>

struct TDXFPrimitive {
    enum class TKind : uint8_t { Strip, Quad, Point };
    TKind Kind = TKind::Strip;
    scene::Color Color{1, 1, 1, 1};
    std::vector<scene::Vec3> Vertices;
};

// The most vertices one drawing gives; a file whose blocks multiply beyond it is drawn cut short
// rather than exhausting memory.
inline constexpr int64_t kMaxDXFDrawVertices = 20'000'000;

// The primitives of the entities, in list order; Debug receives the texts of what is skipped
// ("Polyligne non standard ignorée.", "Block not found : NAME").
std::vector<TDXFPrimitive> DXFPrimitives(const TDXFEntitiesList& Entities);

class TGLDXFRenderer : public scene::Node {
public:
    explicit TGLDXFRenderer(std::string name = "GLDXFRenderer") : Node(std::move(name)) {}
    scene::NodeKind kind() const override { return scene::NodeKind::Custom; }

    TDXFHeader* Header = nullptr;              // not owned; not used for drawing
    TDXFEntitiesList* Entities = nullptr;      // not owned

    std::vector<TDXFPrimitive> Primitives() const {
        return Entities ? DXFPrimitives(*Entities) : std::vector<TDXFPrimitive>{};
    }
};
