// A design surface: a free-form mesh of the scene that carries a quadtree over its triangles for
// the vertical ray queries of the guidance and the profile cuts.
#pragma once
#include "quadtree.h"
#include "scene/Objects.h"

#include <memory>
#include <vector>

class TQuadFreeform : public scene::MeshNode {
public:
    explicit TQuadFreeform(std::string name = {}) : MeshNode(std::move(name)) {}

    // Builds the tree over all mesh objects' triangles (local coordinates) within the mesh's
    // extent; a mesh without triangles keeps no tree.
    void BuildQuadtree(int32_t depthLimit);
    // The tree, or null when there is none. A tree built before the mesh last reported a
    // structure change is dropped here, so a refilled mesh is never queried through a stale tree.
    const TQuadtree* Quadtree();

    // Ray in scene coordinates; the hit point comes back in scene coordinates, the normal in the
    // mesh's own (design meshes sit unrotated at the scene origin, so the two agree).
    bool RayCastIntersect(const TVector4f& start, const TVector4f& vector, TVector4f* normal = nullptr,
                          TVector4f* point = nullptr);

    // Every triangle as three vertices, in the mesh's own coordinates.
    std::vector<TAffineVector> TriangleVertices() const;

private:
    // The triangles as TriangleVertices gives them (when `out` is set) and the extent of all
    // vertices as MeshNode::extent gives it (when `min` and `max` are set); false without vertices.
    bool CollectTriangles(std::vector<TAffineVector>* out, scene::Vec3* min, scene::Vec3* max) const;
    std::unique_ptr<TQuadtree> tree_;
    uint64_t treeRevision_ = 0;
};
