/*
 * Turns a loaded DXF model into scene objects and keeps a model and its renderer together.
 * BuildDXFScene passes every entity, in list order, through one TSceneBuilder, which tests it
 * against the keeping box and hangs its lines, texts or triangles under a mesh node per layer,
 * found or made under the caller's parent. TGLDXFFile owns the model. LoadFromStream clears the
 * old one, points the renderer at the new header and entity list before reading, and may add text
 * children afterwards. Clear drops those pointers before it frees the model. DXFLayerObjectOf
 * climbs from a picked node to the layer node, which sits two levels below the drawings container.
 */
#include "GLDXFVectorFile.h"

#include "FileDXF.h"

#include <vector>

using scene::Vec3;

namespace {

Vec3 V(const TAffineVector& a) { return {a.x, a.y, a.z}; }

scene::Color RGBOf(const TDXFEntity& e, float alpha) {
    const TAciColor c = EntityRGB(e);
    return {c.r, c.g, c.b, alpha};
}

constexpr float kLayerAlpha = 0.8f;
constexpr float kTextScalePerHeight = 0.04f;

class TSceneBuilder {
public:
    TSceneBuilder(scene::Node& parent, const TKeepBox& box) : parent_(parent), box_(box) {}

    // The dynamic_cast chain takes the first type that matches; an entity that matches none, such
    // as a POINT or an INSERT, adds nothing and makes no layer object.
    void Entity(const TDXFEntity& e) {
        if (const auto* text = dynamic_cast<const TDXFText*>(&e)) {
            if (box_.Contains(V(text->Point))) LayerObject(e).addChild(CreateDXFText(*text));
        } else if (const auto* face = dynamic_cast<const TDXF3DFace*>(&e)) {
            const Vec3 a = V(face->Point), b = V(face->Corner2), c = V(face->Corner3);
            // Only corners 1 to 3 are tested and stored, so a fourth corner is never built.
            if (!TriangleBoxOverlap(box_, a, b, c)) return;
            scene::MeshNode& layer = LayerObject(e);
            scene::MeshObject& mesh = layer.meshObjects.front();
            // Right-hand rule: a=(0,0,0), b=(1,0,0), c=(0,1,0) gives n=(0,0,1), and all three
            // vertices share this normal.
            const Vec3 n = normalized(cross(b - a, c - a));
            mesh.vertices.insert(mesh.vertices.end(), {a, b, c});
            mesh.normals.insert(mesh.normals.end(), {n, n, n});
            // Marks the layer so that its grown triangle list is drawn again.
            layer.structureChanged();
        } else if (const auto* line = dynamic_cast<const TDXFLine*>(&e)) {
            const Vec3 a = V(line->Point), b = V(line->EndPoint);
            if (box_.Contains(a) || box_.Contains(b)) AddLine(e, {a, b});
        } else if (const auto* lw = dynamic_cast<const TDXFLwPolyline*>(&e)) {
            Polyline(e, lw->Vertices, lw->Flags);
        } else if (const auto* pl = dynamic_cast<const TDXFPolyline*>(&e)) {
            Polyline(e, pl->Vertices, pl->Flags);
        } else if (const auto* arc = dynamic_cast<const TDXFArc*>(&e)) {
            if (box_.Contains(V(arc->Point)))
                AddLine(e, ArcVertices(V(arc->Point), arc->StartAngle, ArcEndDeg(arc->StartAngle, arc->EndAngle),
                                       arc->Radius, TArcStep::Scene));
        } else if (const auto* circle = dynamic_cast<const TDXFCircle*>(&e)) {
            if (box_.Contains(V(circle->Point)))
                AddLine(e, ArcVertices(V(circle->Point), 0, 360, circle->Radius, TArcStep::Scene));
        }
    }

private:
    // Searches the parent's children one by one for a mesh whose tag is this layer pointer. A
    // reused object keeps the colour of the entity that first created it.
    scene::MeshNode& LayerObject(const TDXFEntity& e) {
        void* tag = e.Layer;
        for (int i = 0; i < parent_.childCount(); ++i)
            if (auto* mesh = dynamic_cast<scene::MeshNode*>(parent_.child(i)); mesh && mesh->tagObject == tag) return *mesh;
        auto* layer = parent_.addNew<scene::MeshNode>(e.Layer ? e.Layer->Name : std::string());
        layer->tagObject = tag;
        layer->material.front.diffuse = RGBOf(e, kLayerAlpha);
        layer->material.back.diffuse = layer->material.front.diffuse;
        layer->material.blending = scene::Blending::Transparent;
        layer->material.culling = scene::FaceCulling::Cull;
        // The 3DFACE branch writes into meshObjects.front(), so every new layer object needs this
        // empty triangle mesh first.
        layer->meshObjects.push_back(scene::MeshObject{"triangles", {}, {}, {}, true});
        return *layer;
    }

    void AddLine(const TDXFEntity& e, const std::vector<Vec3>& nodes) {
        // An empty vertex list adds no line and does not create the layer object.
        if (nodes.empty()) return;
        auto line = std::make_unique<FTGLLines>();
        line->lineColor = RGBOf(e, 1);
        line->nodesAspect = scene::NodesAspect::Invisible;
        for (const Vec3& p : nodes) line->addNode(p);
        LayerObject(e).addChild(std::move(line));
    }

    void Polyline(const TDXFEntity& e, const std::vector<std::unique_ptr<TDXFVertex>>& vertices, int32_t flags) {
        // Polyface (64) and 3D mesh (16) polylines are skipped whole.
        if (flags & (16 | 64)) return;
        bool inside = false;
        std::vector<TPolyVertex> v;
        v.reserve(vertices.size());
        for (const auto& vertex : vertices) {
            // One vertex inside the box is enough for the whole polyline to be built, including
            // the parts outside it.
            inside = inside || box_.Contains(V(vertex->Point));
            v.push_back({V(vertex->Point), vertex->Bulge});
        }
        // Bit 1 of the flags closes the strip back to its first vertex.
        if (inside) AddLine(e, PolylineVertices(v, (flags & 1) != 0, TArcStep::Scene));
    }

    scene::Node& parent_;
    const TKeepBox& box_;
};

}  // namespace

std::unique_ptr<TGLFlatText> CreateDXFText(const TDXFText& Text) {
    auto t = std::make_unique<TGLFlatText>();
    t->text = Text.Text;
    t->layout = Text.VAlign == 2 ? scene::TextLayout::Center : Text.VAlign == 3 ? scene::TextLayout::Top : scene::TextLayout::Bottom;
    t->alignment = scene::HudAlignment::Left;
    t->setPosition(V(Text.Point));
    t->setRollAngle(Text.Rotation);
    t->visible = true;
    // A Height of 2.5 gives k = 0.1, which multiplies the node's current scale on every axis.
    const float k = Text.Height * kTextScalePerHeight;
    const Vec3 s = t->scale();
    t->setScale({s.x * k, s.y * k, s.z * k});
    t->color = RGBOf(Text, 1);
    return t;
}

void BuildDXFScene(const TDXFEntitiesList& Entities, scene::Node& Parent, const TKeepBox& Box) {
    TSceneBuilder b(Parent, Box);
    for (const auto& e : Entities) b.Entity(*e);
}

TGLDXFFile::TGLDXFFile() : ownedRenderer_(std::make_unique<TGLDXFRenderer>()), renderer_(ownedRenderer_.get()) {}

TGLDXFFile::~TGLDXFFile() {
    Clear();
    // A renderer handed to the scene leaves it with its drawing.
    if (!ownedRenderer_ && renderer_ && renderer_->parent()) renderer_->parent()->freeChild(renderer_);
}

void TGLDXFFile::AttachRenderer(scene::Node& Parent) {
    // Only the first call hands the renderer over. Later calls do nothing, and renderer_ keeps
    // pointing at the renderer now held by the scene.
    if (ownedRenderer_) Parent.addChild(std::move(ownedRenderer_));
}

void TGLDXFFile::Clear() {
    // The renderer drops its pointers before DXF.reset, so it is never left pointing into a freed
    // model.
    renderer_->Header = nullptr;
    renderer_->Entities = nullptr;
    renderer_->deleteChildren();
    renderer_->structureChanged();
    DXF.reset();
}

void TGLDXFFile::LoadFromStream(TStream& Stream, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting, bool AddTexts) {
    Clear();
    DXF = std::make_unique<TFileDXF>();
    DXF->OnProgress = [this](const std::string& msg, int position, int max) {
        if (OnProgress) OnProgress(msg, position, max);
    };
    // The renderer is pointed at the new model before reading begins, and structureChanged
    // afterwards asks for a redraw of the whole result.
    renderer_->Header = DXF->Header.get();
    renderer_->Entities = DXF->Entities.get();
    DXF->LoadFromStream(Stream, Origin, ToLocal, XIsEasting);
    renderer_->structureChanged();
    if (!AddTexts) return;
    // Text children are added only after the whole file is read, so they follow the final entity
    // list.
    for (const auto& e : *DXF->Entities)
        if (const auto* text = dynamic_cast<const TDXFText*>(e.get())) renderer_->addChild(CreateDXFText(*text));
}

void TGLDXFFile::BuildScene(scene::Node& Parent, const TKeepBox& Box) const {
    if (DXF) BuildDXFScene(*DXF->Entities, Parent, Box);
}

scene::Node* DXFLayerObjectOf(const scene::Node& Drawings, const scene::Node* Node, const TDXFLayer*& Layer) {
    Layer = nullptr;
    // Climbs the ancestors until it reaches the one whose grandparent is Drawings; it gives up at
    // the root, which has no parent.
    for (const scene::Node* n = Node; n && n->parent(); n = n->parent()) {
        if (n->parent()->parent() != &Drawings) continue;
        // A node at that depth that is not a mesh is no layer object, so the search ends with
        // null.
        if (!dynamic_cast<const scene::MeshNode*>(n)) return nullptr;
        Layer = static_cast<const TDXFLayer*>(n->tagObject);
        return const_cast<scene::Node*>(n);
    }
    return nullptr;
}
