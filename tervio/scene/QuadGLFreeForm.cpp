#include "QuadGLFreeForm.h"
#include "LargePages.h"

#include <algorithm>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

#if defined(__SSE2__)
// widen over every vertex of `v` in turn, four vertices at a time: each lane of the three
// registers holds one coordinate of the vertices at one place modulo four and takes them as widen
// does (min(v, m) and max(v, m) keep m on a tie and on a NaN v), from the extent so far; the four
// places are then taken in order. That gives widen's values, which differ from it only in which of
// two equal values is kept: only 0 and -0 are equal with different bits. An extent that comes out
// zero is the first zero widen met (the extent so far, or the first vertex after it with a zero
// there), as nothing beyond zero came, and it moves only past what it holds.
void WidenOver(const std::vector<scene::Vec3>& v, scene::Vec3& min, scene::Vec3& max, bool& any) {
    if (v.empty()) return;
    size_t i = 0;
    if (!any) widen(min, max, any, v[i++]);
    const size_t from = i;
    const scene::Vec3 min0 = min, max0 = max;
    const float* p = &v.data()->x;
    __m128 lo0 = _mm_setr_ps(min.x, min.y, min.z, min.x), lo1 = _mm_setr_ps(min.y, min.z, min.x, min.y),
           lo2 = _mm_setr_ps(min.z, min.x, min.y, min.z);
    __m128 hi0 = _mm_setr_ps(max.x, max.y, max.z, max.x), hi1 = _mm_setr_ps(max.y, max.z, max.x, max.y),
           hi2 = _mm_setr_ps(max.z, max.x, max.y, max.z);
    for (; i + 4 <= v.size(); i += 4) {
        const __m128 a = _mm_loadu_ps(p + 3 * i), b = _mm_loadu_ps(p + 3 * i + 4), c = _mm_loadu_ps(p + 3 * i + 8);
        lo0 = _mm_min_ps(a, lo0), lo1 = _mm_min_ps(b, lo1), lo2 = _mm_min_ps(c, lo2);
        hi0 = _mm_max_ps(a, hi0), hi1 = _mm_max_ps(b, hi1), hi2 = _mm_max_ps(c, hi2);
    }
    float lo[12], hi[12];
    _mm_storeu_ps(lo, lo0), _mm_storeu_ps(lo + 4, lo1), _mm_storeu_ps(lo + 8, lo2);
    _mm_storeu_ps(hi, hi0), _mm_storeu_ps(hi + 4, hi1), _mm_storeu_ps(hi + 8, hi2);
    min = {lo[0], lo[1], lo[2]}, max = {hi[0], hi[1], hi[2]};
    for (int k = 1; k < 4; ++k) {
        min = {std::min(min.x, lo[3 * k]), std::min(min.y, lo[3 * k + 1]), std::min(min.z, lo[3 * k + 2])};
        max = {std::max(max.x, hi[3 * k]), std::max(max.y, hi[3 * k + 1]), std::max(max.z, hi[3 * k + 2])};
    }
    for (; i < v.size(); ++i) widen(min, max, any, v[i]);
    // The first zero of coordinate c from the extent so far (`start`) on.
    auto firstZero = [&](float start, int c) {
        if (start == 0) return start;
        for (size_t k = from; k < v.size(); ++k) {
            const float w = c == 0 ? v[k].x : c == 1 ? v[k].y : v[k].z;
            if (w == 0) return w;
        }
        return start;   // not reached: a zero came
    };
    if (min.x == 0) min.x = firstZero(min0.x, 0);
    if (min.y == 0) min.y = firstZero(min0.y, 1);
    if (min.z == 0) min.z = firstZero(min0.z, 2);
    if (max.x == 0) max.x = firstZero(max0.x, 0);
    if (max.y == 0) max.y = firstZero(max0.y, 1);
    if (max.z == 0) max.z = firstZero(max0.z, 2);
}
#else
void WidenOver(const std::vector<scene::Vec3>& v, scene::Vec3& min, scene::Vec3& max, bool& any) {
    for (const scene::Vec3& w : v) widen(min, max, any, w);
}
#endif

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
