// A DXF drawing held for the scene: the model read from the file, the renderer that draws it whole
// (background drawings) and the conversion of its entities into scene objects grouped by layer
// (scene drawings).
//
// Scene objects of a scene drawing, under the container the caller gives:
//   layer object   a mesh per DXF layer (tag object: the TDXFLayer; entities without a layer
//                  share one with none), semi-transparent in the colour of the first entity that
//                  created it, back faces culled; its first mesh object holds the layer's 3DFACE
//                  and SOLID triangles (corners 1, 2, 3) with their upward normals
//   line objects   FTGLLines children of the layer object: one per LINE, POLYLINE, LWPOLYLINE,
//                  ARC and CIRCLE, in the entity's colour; arcs in steps of 0.15 rad
//   texts          TGLFlatText children of the layer object
// Only what lies in the keeping box is built: a TEXT, ARC or CIRCLE by its insertion point or
// centre, a LINE by either end, a polyline by any vertex, a 3DFACE by the overlap of its first
// triangle with the box. Polyface and 3D meshes (polyline flags 16, 64), POINT, INSERT and loose
// VERTEX entities are not built. A layer object is made when its first entity is built.
#pragma once
#include "FastTGLLines.h"
#include "GLDXFRenderer.h"
#include "MathsDXF.h"
#include "ObjectsDXF.h"

#include <functional>
#include <memory>
#include <string>

// A flat text of a drawing: laid out with a 24-unit font and scaled by the node's scale.
class TGLFlatText : public scene::TextNode {
public:
    static constexpr float kFontSize = 24;
    explicit TGLFlatText(std::string name = {}) : TextNode(std::move(name)) { height = kFontSize; }
};

// The text object of a TEXT entity: layout from VAlign (2 centre, 3 top, anything else bottom),
// left aligned at the insertion point, turned by Rotation, scaled by Height x 0.04, in the
// entity's colour.
std::unique_ptr<TGLFlatText> CreateDXFText(const TDXFText& Text);

// Builds the scene objects of the entities that lie in Box under Parent (see above).
void BuildDXFScene(const TDXFEntitiesList& Entities, scene::Node& Parent, const TKeepBox& Box);

class TFileDXF;

using TDXFProgressHandler = std::function<void(const std::string& Msg, int Position, int Max)>;

class TGLDXFFile {
public:
    TGLDXFFile();
    ~TGLDXFFile();
    TGLDXFFile(const TGLDXFFile&) = delete;
    TGLDXFFile& operator=(const TGLDXFFile&) = delete;

    TDXFProgressHandler OnProgress;   // forwarded progress reports; may be unset
    std::unique_ptr<TFileDXF> DXF;    // none before the first load

    // The renderer, owned here until AttachRenderer hands it to the scene; it leaves the scene
    // again when this drawing is freed.
    TGLDXFRenderer* Renderer() const { return renderer_; }
    void AttachRenderer(scene::Node& Parent);

    // Frees the model and the renderer's children.
    void Clear();
    // Reads a new model (Clear first); AddTexts makes every TEXT entity a flat text child of the
    // renderer. Read errors leave the load with what was read kept.
    void LoadFromStream(TStream& Stream, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting, bool AddTexts);
    void BuildScene(scene::Node& Parent, const TKeepBox& Box) const;

private:
    std::unique_ptr<TGLDXFRenderer> ownedRenderer_;
    TGLDXFRenderer* renderer_ = nullptr;
};

// The layer object of a scene drawing under `Drawings` (DXFTest) that Node is, or that Node (one
// of its lines or texts) belongs to, with that object's layer (none for the entities without
// one); null when Node is no part of a scene drawing.
scene::Node* DXFLayerObjectOf(const scene::Node& Drawings, const scene::Node* Node, const TDXFLayer*& Layer);
