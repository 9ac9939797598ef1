#include "QuadGLFreeForm.h"

namespace {

TAffineVector toAffine(scene::Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

std::vector<TAffineVector> TQuadFreeform::TriangleVertices() const {
    std::vector<TAffineVector> out;
    for (const scene::Vec3& v : extractTriangles()) out.push_back(toAffine(v));
    return out;
}

void TQuadFreeform::BuildQuadtree(int32_t depthLimit) {
    const std::vector<TAffineVector> vertices = TriangleVertices();
    scene::Vec3 lo, hi;
    if (vertices.empty() || !extent(lo, hi)) {
        tree_.reset();
        return;
    }
    if (!tree_) tree_ = std::make_unique<TQuadtree>();
    tree_->Clear();
    tree_->Build(toAffine(lo), toAffine(hi), depthLimit, vertices);
    treeRevision_ = revision();
}

const TQuadtree* TQuadFreeform::Quadtree() {
    if (tree_ && treeRevision_ != revision()) tree_.reset();
    return tree_.get();
}

bool TQuadFreeform::RayCastIntersect(const TVector4f& start, const TVector4f& vector, TVector4f* normal,
                                     TVector4f* point) {
    const TQuadtree* tree = Quadtree();
    if (!tree) return false;
    const scene::Mat4 toLocal = absoluteMatrix().inverted();
    const scene::Vec3 s = toLocal.transformPoint({start.x, start.y, start.z});
    const scene::Vec3 v = toLocal.transformVector({vector.x, vector.y, vector.z});
    TVector4f hit, n;
    if (!tree->RayIntersect({s.x, s.y, s.z, 1}, {v.x, v.y, v.z, 0}, &hit, &n)) return false;
    if (normal) *normal = n;
    if (point) {
        const scene::Vec3 p = localToAbsolute({hit.x, hit.y, hit.z});
        *point = {p.x, p.y, p.z, 1};
    }
    return true;
}
