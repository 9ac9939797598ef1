#include "QuadGLFreeForm.h"
#include "LargePages.h"

#include <algorithm>
#include <type_traits>

namespace {

TAffineVector toAffine(scene::Vec3 v) { return {v.x, v.y, v.z}; }

void widen(scene::Vec3& min, scene::Vec3& max, bool& any, const scene::Vec3& v) {
    if (!any) {
        min = max = v;
        any = true;
        return;
    }
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
}

// widen over every vertex of `v` in turn (WidenExtent from the extent so far).
void WidenOver(const std::vector<scene::Vec3>& v, scene::Vec3& min, scene::Vec3& max, bool& any) {
    if (v.empty()) return;
    size_t i = 0;
    if (!any) widen(min, max, any, v[i++]);
    TAffineVector lo = toAffine(min), hi = toAffine(max);
    WidenExtent(&v.data()->x, i, v.size(), lo, hi);
    min = {lo.x, lo.y, lo.z}, max = {hi.x, hi.y, hi.z};
}

}  // namespace

// One pass over the vertices for both the triangle copy and the extent, into a block sized
// beforehand: a surface of millions of triangles is otherwise copied twice and grown step by step.
bool TQuadFreeform::CollectTriangles(std::vector<TAffineVector>* out, scene::Vec3* min, scene::Vec3* max) const {
    if (out) {
        size_t count = 0;
        for (const scene::MeshObject& mo : meshObjects)
            count += mo.indices.empty() ? mo.vertices.size() / 3 * 3 : mo.indices.size() / 3 * 3;
        out->clear();
        out->reserve(count);
        platform::PreferLargePages(out->data(), out->capacity() * sizeof(TAffineVector));
    }
    bool any = false;
    for (const scene::MeshObject& mo : meshObjects) {
        if (!out) {   // the extent alone
            if (min) WidenOver(mo.vertices, *min, *max, any);
            continue;
        }
        if (mo.indices.empty()) {
            const size_t n = mo.vertices.size() / 3 * 3;
            for (size_t i = 0; i < mo.vertices.size(); ++i) {
                const scene::Vec3& v = mo.vertices[i];
                if (min) widen(*min, *max, any, v);
                if (out && i < n) out->push_back(toAffine(v));
            }
            continue;
        }
        if (min)
            for (const scene::Vec3& v : mo.vertices) widen(*min, *max, any, v);
        if (!out) continue;
        for (size_t i = 0; i + 2 < mo.indices.size(); i += 3) {
            const uint32_t a = mo.indices[i], b = mo.indices[i + 1], c = mo.indices[i + 2];
            if (a >= mo.vertices.size() || b >= mo.vertices.size() || c >= mo.vertices.size()) continue;
            out->insert(out->end(), {toAffine(mo.vertices[a]), toAffine(mo.vertices[b]), toAffine(mo.vertices[c])});
        }
    }
    return any;
}

std::vector<TAffineVector> TQuadFreeform::TriangleVertices() const {
    std::vector<TAffineVector> out;
    CollectTriangles(&out, nullptr, nullptr);
    return out;
}

static_assert(sizeof(scene::Vec3) == 3 * sizeof(float) && std::is_standard_layout_v<scene::Vec3>);

void TQuadFreeform::BuildQuadtree(int32_t depthLimit) {
    // A single mesh object without indices, as a design file's surface is read, already holds its
    // triangles' vertices in the order the tree wants them: the tree reads them there, without a
    // copy of the whole surface. Anything else is copied into triangles first.
    std::vector<TAffineVector> copy;
    const float* xyz = nullptr;
    size_t count = 0;
    scene::Vec3 lo, hi;
    bool any = false;
    if (meshObjects.size() == 1 && meshObjects.front().indices.empty()) {
        const std::vector<scene::Vec3>& v = meshObjects.front().vertices;
        any = CollectTriangles(nullptr, &lo, &hi);
        xyz = v.empty() ? nullptr : &v.data()->x;
        count = v.size() / 3 * 3;
    } else {
        any = CollectTriangles(&copy, &lo, &hi);
        xyz = copy.empty() ? nullptr : &copy.data()->x;
        count = copy.size();
    }
    if (count == 0 || !any) {
        tree_.reset();
        return;
    }
    if (!tree_) tree_ = std::make_unique<TQuadtree>();
    tree_->Clear();
    tree_->Build(toAffine(lo), toAffine(hi), depthLimit, xyz, count);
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
