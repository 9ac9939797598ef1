#include "quadtree.h"
#include "LargePages.h"
#include "ThreadParts.h"

#include <algorithm>
#include <array>
#include <bit>
#ifdef __SSE2__
#include <immintrin.h>
#endif
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

// Two segment directions whose determinant is smaller than this are parallel: no crossing.
constexpr double kParallelDet = 1e-6;
// A ray this close to parallel with a triangle's plane does not hit it.
constexpr float kRayParallelDet = 1e-12f;

struct P2 {
    double x, y;
};

bool InsideCell(const TAffineVector& v, float minX, float minY, float maxX, float maxY) {
    return v.x >= minX && v.x <= maxX && v.y >= minY && v.y <= maxY;
}

double Cross(const P2& o, const P2& a, const P2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Inclusive point-in-triangle test; the triangle must have a non-zero area.
bool InsideTriangle(const P2& p, const P2& a, const P2& b, const P2& c) {
    const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// A vertex with an infinite or undefined coordinate (a corrupt design file) cannot be hit by a
// ray, and its triangle would seem to overlap every cell: such triangles are left out of the tree,
// or a few hundred of them would split every leaf down to the depth limit.
[[maybe_unused]] bool Finite(const TAffineVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool InRange(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Segments p1-p2 and p3-p4 cross when their lines meet at a point inside the x and y ranges of
// both segments (bounds inclusive).
bool SegmentsCross(const P2& p1, const P2& p2, const P2& p3, const P2& p4) {
    const double det = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (std::fabs(det) < kParallelDet) return false;
    const double a = p1.x * p2.y - p1.y * p2.x;
    const double b = p3.x * p4.y - p3.y * p4.x;
    const double x = (a * (p3.x - p4.x) - (p1.x - p2.x) * b) / det;
    const double y = (a * (p3.y - p4.y) - (p1.y - p2.y) * b) / det;
    return InRange(x, p1.x, p2.x) && InRange(y, p1.y, p2.y) && InRange(x, p3.x, p4.x) && InRange(y, p3.y, p4.y);
}

// A branch-free first look at a triangle: the barycentric tests of the exact intersection with a
// small allowance, so that it never turns away a triangle the exact test would accept. Most
// triangles of a leaf lie beside the ray; without branches their rejection costs no mispredicted
// jumps, and the exact test runs for the few left.
inline bool MayHit(const TVector4f& start, const TVector4f& vector, const TAffineVector& p1, const TAffineVector& p2,
                   const TAffineVector& p3) {
    constexpr float kSlack = 1e-4f;
    const float e1x = p2.x - p1.x, e1y = p2.y - p1.y, e1z = p2.z - p1.z;
    const float e2x = p3.x - p1.x, e2y = p3.y - p1.y, e2z = p3.z - p1.z;
    const float px = vector.y * e2z - vector.z * e2y;
    const float py = vector.z * e2x - vector.x * e2z;
    const float pz = vector.x * e2y - vector.y * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    const float inv = 1.0f / (det == 0 ? 1.0f : det);
    const float tx = start.x - p1.x, ty = start.y - p1.y, tz = start.z - p1.z;
    const float u = (tx * px + ty * py + tz * pz) * inv;
    const float qx = ty * e1z - tz * e1y;
    const float qy = tz * e1x - tx * e1z;
    const float qz = tx * e1y - ty * e1x;
    const float v = (vector.x * qx + vector.y * qy + vector.z * qz) * inv;
    return (det != 0) & (u >= -kSlack) & (u <= 1 + kSlack) & (v >= -kSlack) & (u + v <= 1 + kSlack);
}

// Whether the extent of the triangle in x and y holds the start's (x, y): only then can a
// vertical ray from there hit it.
inline bool Within(const TVector4f& start, const TAffineVector* tri) {
    const TAffineVector &a = tri[0], &b = tri[1], &c = tri[2];
    return start.x >= std::min({a.x, b.x, c.x}) && start.x <= std::max({a.x, b.x, c.x}) &&
           start.y >= std::min({a.y, b.y, c.y}) && start.y <= std::max({a.y, b.y, c.y});
}

// The same as 0 or 1, without a branch, for three vertices given by where their bytes are (in a
// leaf's block). With SSE2 (every x86-64 has it) in a few vector steps
// on (x, y) pairs: the tree holds finite vertices only and the start has passed the root's
// bounds, so that the vector minimum and maximum agree with std::min and std::max.
#ifdef __SSE2__
using TPoint2 = __m128;
inline TPoint2 Point2(const TVector4f& start) { return _mm_setr_ps(start.x, start.y, 0, 0); }
inline int32_t WithinNoBranch(TPoint2 xy, const unsigned char* p, const unsigned char* q, const unsigned char* r) {
    auto pair = [](const unsigned char* v) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))); };
    const __m128 a = pair(p), b = pair(q), c = pair(r);
    const __m128 lo = _mm_min_ps(a, _mm_min_ps(b, c)), hi = _mm_max_ps(a, _mm_max_ps(b, c));
    const __m128 in = _mm_and_ps(_mm_cmpge_ps(xy, lo), _mm_cmple_ps(xy, hi));
    return (_mm_movemask_ps(in) & 3) == 3;
}
#else
using TPoint2 = TVector4f;
inline TPoint2 Point2(const TVector4f& start) { return start; }
inline int32_t WithinNoBranch(const TPoint2& start, const TAffineVector* tri) {
    const TAffineVector &a = tri[0], &b = tri[1], &c = tri[2];
    return int32_t(start.x >= std::min({a.x, b.x, c.x})) & int32_t(start.x <= std::max({a.x, b.x, c.x})) &
           int32_t(start.y >= std::min({a.y, b.y, c.y})) & int32_t(start.y <= std::max({a.y, b.y, c.y}));
}
inline int32_t WithinNoBranch(const TPoint2& start, const unsigned char* p, const unsigned char* q, const unsigned char* r) {
    TAffineVector tri[3];
    std::memcpy(&tri[0], p, sizeof(TAffineVector));
    std::memcpy(&tri[1], q, sizeof(TAffineVector));
    std::memcpy(&tri[2], r, sizeof(TAffineVector));
    return WithinNoBranch(start, tri);
}
#endif

// Asks for the N cache lines from `line` on, one prefetch after another without a count.
template <size_t N>
inline void PrefetchLines(const unsigned char* line) {
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) __builtin_prefetch(line + 64 * i);
}

// Asks for every cache line of the triangles from `first` up to `end`.
inline void PrefetchRun(const TAffineVector* first, const TAffineVector* end) {
    constexpr uintptr_t kLine = 64;
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    for (uintptr_t at = reinterpret_cast<uintptr_t>(first) & ~(kLine - 1); at < last; at += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

constexpr size_t kPackThreads = 4;

// The pages of a large block made ready on several threads at once, each its own part: the one
// thread that fills or clears the block would otherwise take every page fault.
void PopulateInParts(const void* data, size_t bytes) {
    constexpr size_t kPart = size_t{2} << 20;
    constexpr size_t kFrom = 4 * kPart;
    if (bytes < kFrom) return;
    const size_t parts = std::min<size_t>({kPackThreads, platform::UsableProcessors(), bytes / kPart});
    const auto* p = static_cast<const char*>(data);
    auto part = [&](size_t k) {
        const size_t from = bytes * k / parts, to = bytes * (k + 1) / parts;
        platform::PopulatePages(p + from, to - from);
    };
    platform::RunParts(parts, part);
}

template <class T, class A>
void ReserveLarge(std::vector<T, A>& v, size_t n) {
    v.reserve(n);
    platform::PreferLargePages(v.data(), v.capacity() * sizeof(T));
    PopulateInParts(v.data(), n * sizeof(T));
}

// A leaf's grid: about one bucket per mean triangle extent, at most kMaxBuckets across and no
// more buckets than triangles, so that a bucket is the home of a handful of triangles.
constexpr int32_t kMaxBuckets = 64;
constexpr size_t kGridFrom = 16;   // smaller leaves keep a single bucket
constexpr int32_t kMaxJumpDepth = 12;
constexpr size_t kMaxGridLeaf = std::numeric_limits<uint16_t>::max();   // bucket starts are two bytes
// A leaf's block: at most so many of its lines are asked for at once (a jump entry has seven bits
// for them), and the blocks end within the 2^24 lines a jump entry can name.
constexpr int32_t kAskedLines = 64;
constexpr size_t kBlockLines = size_t{1} << 24;
// A block's lines: the head, then the coarse extents (four bytes a triangle), the vertex places
// (to four bytes) and the vertices.
size_t BlockLines(size_t triangles, size_t vertices, bool wide) {
    // Four bytes more: a vertex is read sixteen bytes at a time.
    const size_t bytes = 4 * triangles + ((3 * triangles * (wide ? 2 : 1) + 3) & ~size_t{3}) + 12 * vertices + 4;
    return 1 + (bytes + 63) / 64;
}

// For each set of four flags, the places of the set ones counted from the first, a byte each
// from the lowest, and how many they are.
constexpr auto kFoundPlaces = [] {
    std::array<uint32_t, 16> places{};
    for (uint32_t f = 0; f < 16; ++f)
        for (uint32_t i = 0, n = 0; i < 4; ++i)
            if (f >> i & 1u) places[f] |= i << (8 * n++);
    return places;
}();
constexpr auto kFoundCount = [] {
    std::array<int32_t, 16> counts{};
    for (uint32_t f = 0; f < 16; ++f) counts[f] = std::popcount(f);
    return counts;
}();

// A block's coarse extents are in 256ths of its cell along each axis: the 256th of coordinate x,
// with the cell from min over `scale` = 256 / (max - min). Monotonic in x, as BucketOf, so the
// 256ths of an extent's ends hold the 256th of every point the extent holds.
inline float QuantumScale(float min, float max) { return 256.0f / (max - min); }
inline uint32_t QuantumOf(float x, float min, float scale) {
    return static_cast<uint32_t>(std::clamp((x - min) * scale, 0.0f, 255.0f));
}

// A triangle's extent in 256ths of a leaf's cell, as four bytes in memory order: the 256ths of
// its lower ends as they are, those of its upper ends from 255 down, so that a point's own four
// bytes, made the same way, bound all four from above exactly when its 256ths lie in the
// extent's. With SSE2 (every x86-64) in a few vector steps, which round as the scalar ones.
struct TCoarse {
    float MinX, MinY, ScaleX, ScaleY;
    TCoarse(float minX, float minY, float maxX, float maxY)
        : MinX(minX), MinY(minY), ScaleX(QuantumScale(minX, maxX)), ScaleY(QuantumScale(minY, maxY)) {}
    // From an extent x0, x1, y0, y1.
    uint32_t Of(const float* e) const {
#ifdef __SSE2__
        const __m128 q = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(e), _mm_setr_ps(MinX, MinX, MinY, MinY)),
                                                          _mm_setr_ps(ScaleX, ScaleX, ScaleY, ScaleY)),
                                               _mm_setzero_ps()),
                                    _mm_set1_ps(255.0f));
        const __m128i b = _mm_xor_si128(_mm_cvttps_epi32(q), _mm_setr_epi32(0, 255, 0, 255));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(b, b), _mm_setzero_si128())));
#else
        return QuantumOf(e[0], MinX, ScaleX) | (255 - QuantumOf(e[1], MinX, ScaleX)) << 8 |
               QuantumOf(e[2], MinY, ScaleY) << 16 | (255 - QuantumOf(e[3], MinY, ScaleY)) << 24;
#endif
    }
    // The key of point (x, y).
    uint32_t Key(float x, float y) const {
        const uint32_t qx = QuantumOf(x, MinX, ScaleX), qy = QuantumOf(y, MinY, ScaleY);
        return qx | (255 - qx) << 8 | qy << 16 | (255 - qy) << 24;
    }
};

// The bucket of coordinate x along one axis of a leaf's grid. Monotonic in x (every step
// rounds monotonically), so a triangle listed in the buckets of its extent's two ends is found
// from every point of that extent. Clamped as a float first: an extent reaching far past the
// cell must not overflow the conversion.
inline int32_t BucketOf(float x, float min, float scale, int32_t n) {
    if (n <= 1) return 0;
    return static_cast<int32_t>(std::clamp((x - min) * scale, 0.0f, float(n - 1)));
}

int32_t BucketsAcross(float cell, double meanExtent) {
    if (!(cell > 0) || !std::isfinite(cell)) return 1;
    const double n = meanExtent > 0 ? double(cell) / meanExtent : double(kMaxBuckets);
    return static_cast<int32_t>(std::clamp(n, 1.0, double(kMaxBuckets)));
}

}  // namespace

bool TriangleOverlapsCell(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c, float minX,
                          float minY, float maxX, float maxY) {
    if ((a.x < minX && b.x < minX && c.x < minX) || (a.x > maxX && b.x > maxX && c.x > maxX) ||
        (a.y < minY && b.y < minY && c.y < minY) || (a.y > maxY && b.y > maxY && c.y > maxY))
        return false;
    if (InsideCell(a, minX, minY, maxX, maxY) || InsideCell(b, minX, minY, maxX, maxY) ||
        InsideCell(c, minX, minY, maxX, maxY))
        return true;
    const P2 t[3] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
    const P2 corner[4] = {{minX, minY}, {minX, maxY}, {maxX, maxY}, {maxX, minY}};
    // A triangle without area contains no corner; its own points are covered by the tests
    // before and after this one.
    if (Cross(t[0], t[1], t[2]) != 0)
        for (const P2& k : corner)
            if (InsideTriangle(k, t[0], t[1], t[2])) return true;
    for (int s = 0; s < 4; ++s)
        for (int e = 0; e < 3; ++e)
            if (SegmentsCross(corner[s], corner[(s + 1) % 4], t[e], t[(e + 1) % 3])) return true;
    return false;
}

bool RayCastTriangleIntersect(const TVector4f& start, const TVector4f& vector, const TAffineVector& p1,
                              const TAffineVector& p2, const TAffineVector& p3, TVector4f* point,
                              TVector4f* normal) {
    const float e1x = p2.x - p1.x, e1y = p2.y - p1.y, e1z = p2.z - p1.z;
    const float e2x = p3.x - p1.x, e2y = p3.y - p1.y, e2z = p3.z - p1.z;
    // pvec = vector x e2
    const float px = vector.y * e2z - vector.z * e2y;
    const float py = vector.z * e2x - vector.x * e2z;
    const float pz = vector.x * e2y - vector.y * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    if (det > -kRayParallelDet && det < kRayParallelDet) return false;
    const float inv = 1.0f / det;
    const float tx = start.x - p1.x, ty = start.y - p1.y, tz = start.z - p1.z;
    const float u = (tx * px + ty * py + tz * pz) * inv;
    if (u < 0 || u > 1) return false;
    // qvec = tvec x e1
    const float qx = ty * e1z - tz * e1y;
    const float qy = tz * e1x - tx * e1z;
    const float qz = tx * e1y - ty * e1x;
    const float v = (vector.x * qx + vector.y * qy + vector.z * qz) * inv;
    if (v < 0 || u + v > 1) return false;
    const float t = (e2x * qx + e2y * qy + e2z * qz) * inv;
    if (!(t > 0)) return false;
    if (point) *point = {start.x + t * vector.x, start.y + t * vector.y, start.z + t * vector.z, 1};
    if (normal) *normal = {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x, 0};
    return true;
}

namespace {

// RayCastTriangleIntersect for a ray whose direction has x and y zero (either sign) and a finite
// z, from a finite height: the same arithmetic less the products with those zeros, which leave
// every sum they join as it was while their other factors are finite (a sum that comes out zero
// either way is a rejection in both, or a zero whose sign no later test sees). Where such a
// factor is not finite (a difference past the float range), the full form answers.
inline bool CastAlongZ(const TVector4f& start, const TVector4f& vector, const TAffineVector& p1, const TAffineVector& p2,
                       const TAffineVector& p3, TVector4f& point, TVector4f& normal) {
    const float e1x = p2.x - p1.x, e1y = p2.y - p1.y, e1z = p2.z - p1.z;
    const float e2x = p3.x - p1.x, e2y = p3.y - p1.y, e2z = p3.z - p1.z;
    const float tx = start.x - p1.x, ty = start.y - p1.y, tz = start.z - p1.z;
    const float qx = ty * e1z - tz * e1y;
    const float qy = tz * e1x - tx * e1z;
    const float qz = tx * e1y - ty * e1x;
    if (!std::isfinite(e2x + e2y + e2z + e1z + tz + qx + qy))
        return RayCastTriangleIntersect(start, vector, p1, p2, p3, &point, &normal);
    const float px = -(vector.z * e2y);
    const float py = vector.z * e2x;
    const float det = e1x * px + e1y * py;
    if (det > -kRayParallelDet && det < kRayParallelDet) return false;
    const float inv = 1.0f / det;
    const float u = (tx * px + ty * py) * inv;
    if (u < 0 || u > 1) return false;
    const float v = (vector.z * qz) * inv;
    if (v < 0 || u + v > 1) return false;
    const float t = (e2x * qx + e2y * qy + e2z * qz) * inv;
    if (!(t > 0)) return false;
    point = {start.x + t * vector.x, start.y + t * vector.y, start.z + t * vector.z, 1};
    normal = {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x, 0};
    return true;
}

}  // namespace

void TQuadtree::Clear() {
    Nodes.clear();
    EndInsertion();   // what a build cut short by an exception left
    Verts = nullptr;
    Packed.clear();
    PackedVertex.clear();
    Blocks.clear();
    Cells.clear();
    Homes.clear();
    Jump.clear();
    JumpDepth = 0;
    KeptBegin.clear();
    KeptUp.clear();
    KeptFirst.clear();
    KeptTri.clear();
    for (std::vector<float>& side : KeptBox) side.clear();
    CreatedNodes = Triangles = Inserts = KeptFaces = 0;
    Held = Faces = 0;
}

static_assert(sizeof(TAffineVector) == 3 * sizeof(float) && std::is_standard_layout_v<TAffineVector>);

void TQuadtree::Build(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit,
                      std::span<const TAffineVector> vertices) {
    Build(min, max, depthLimit, vertices.empty() ? nullptr : &vertices.data()->x, vertices.size());
}

void TQuadtree::Build(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit, const float* xyz,
                      size_t vertexCount) {
    Clear();
    MinV = min;
    MaxV = max;
    Depth = depthLimit;
    const size_t triangles = std::min<size_t>(vertexCount / 3, std::numeric_limits<int32_t>::max() / 3);
    Verts = xyz;
    Triangles = static_cast<int32_t>(triangles);
    TQuadtreeNode root;
    root.MinX = min.x, root.MinY = min.y, root.MaxX = max.x, root.MaxY = max.y;
    Nodes.push_back(std::move(root));
    SlotDepth = std::clamp(Depth, 0, kMostSlotDepth);
    SlotSize = size_t(kLeafCapacity) + 1 + size_t(SlotDepth);
    Growing.assign(1, {SlotDepth > 0 ? NewSlot() : nullptr, 0, 0, 0});
    Near = 0;
    // Room for the nodes of a surface's usual leaves, a few dozen triangles each, so that the
    // nodes are seldom moved as they grow (room not written is never made ready).
    Nodes.reserve(1 + triangles / 16);
    Growing.reserve(1 + triangles / 16);
    std::vector<int32_t> stack, leaves;
    for (int32_t t = 0; t < Triangles; ++t) Insert(3 * t, stack, leaves);
    EndInsertion();
    Pack();
    Verts = nullptr;
}

static_assert(std::is_copy_constructible_v<TQuadtree> && std::is_copy_assignable_v<TQuadtree>);

void TQuadtree::TChunkFree::operator()(int32_t* chunk) const {
    platform::FreeLargePages(chunk, platform::kLargePageBytes, alignof(int32_t));
}

int32_t* TQuadtree::NewSlot() {
    const size_t perChunk = platform::kLargePageBytes / sizeof(int32_t) / SlotSize;
    if (SlotsLeft == 0) {
        std::shared_ptr<int32_t[]> chunk(
            static_cast<int32_t*>(platform::AllocateLargePages(platform::kLargePageBytes, alignof(int32_t))), TChunkFree{});
        SlotChunks.push_back(std::move(chunk));
        SlotsLeft = perChunk;
    }
    return SlotChunks.back().get() + (perChunk - SlotsLeft--) * SlotSize;
}

// Each leaf's list from its slot into its `Triangles`, exactly as long as it is; the slots and
// the rest of what only the insertion needs go.
void TQuadtree::EndInsertion() {
    for (size_t i = 0; i < std::min(Nodes.size(), Growing.size()); ++i)
        if (const TGrowing& g = Growing[i]; g.List) Nodes[i].Triangles.assign(g.List, g.List + g.Count);
    std::vector<TGrowing>().swap(Growing);
    decltype(SlotChunks)().swap(SlotChunks);
    SlotsLeft = 0;
    std::vector<int32_t>().swap(Gathered);
}

namespace {

// Runs work(first, last) over consecutive parts of 0..count, on several threads when there is
// enough of it; each part is sized by weight(i). The parts write disjoint places, so the result
// is the same whichever thread does which.
template <class W, class F>
void InParts(size_t count, size_t totalWeight, W&& weight, F&& work) {
    constexpr size_t kWeightPerThread = 50000;
    const size_t threads = std::min<size_t>({kPackThreads, platform::UsableProcessors(),
                                             std::max<size_t>(1, totalWeight / kWeightPerThread)});
    if (threads <= 1 || count < threads) return work(size_t{0}, count);
    std::vector<std::thread> pool;
    size_t first = 0, sum = 0;
    for (size_t i = 0; i < count && pool.size() + 1 < threads; ++i) {
        sum += weight(i);
        if (sum * threads >= totalWeight * (pool.size() + 1)) {
            try {
                pool.emplace_back([&work, first, last = i + 1] { work(first, last); });
            } catch (const std::system_error&) {
                break;   // no thread to be had: this one does the rest
            }
            first = i + 1;
        }
    }
    work(first, count);
    for (std::thread& t : pool) t.join();
}

}  // namespace

struct TQuadtree::TLeafScratch {
    std::vector<float> Extents;      // x0, x1, y0, y1 of each triangle
    std::vector<uint16_t> Home;      // each triangle's home bucket
    std::vector<int32_t> Starts;     // each bucket's first triangle, then its next free place
    // A leaf with a block: its triangles in the packed order, their vertex places and its
    // distinct vertices; the blocks of this part's leaves one after the other, with room for
    // every one of them having only distinct vertices; the hash table telling vertices apart
    // (see AppendBlock) and the stamp that marks its slots as the current leaf's.
    std::vector<TAffineVector> Tri, Distinct;
    std::vector<uint32_t> Coarse;   // each triangle's coarse extent (see AppendBlock)
    std::vector<uint16_t> Places;
    std::vector<TLeafHead, TUnfilledAllocator<TLeafHead>> Blocks;
    std::vector<uint32_t> Slots;
    uint32_t Stamp = 0;
};

void TQuadtree::Pack() {
    // Where each node's triangles go in the packed copy, in node order; the cells as they stand.
    size_t total = 0, homes = 0;
    std::vector<int32_t> leaves, homeBegin;
    Cells.resize(Nodes.size());
    for (int32_t i = 0; i < static_cast<int32_t>(Nodes.size()); ++i) {
        TQuadtreeNode& n = Nodes[i];
        n.PackedBegin = static_cast<int32_t>(total);
        Cells[i] = {n.MinX, n.MinY, n.MaxX, n.MaxY, n.Children[0], 0, 0, 0, 0, n.PackedBegin, 0, 0, 0, -1};
        if (!n.IsLeaf()) continue;
        leaves.push_back(i);
        homeBegin.push_back(static_cast<int32_t>(std::min<size_t>(homes, std::numeric_limits<int32_t>::max())));
        total += n.Triangles.size();
        homes += n.Triangles.size() + 1;
    }
    // Only the leaves without a block fill their part of the packed copy: its pages are made
    // ready as they are written, so those of the others are never touched.
    Packed.reserve(total * 3);
    platform::PreferLargePages(Packed.data(), Packed.capacity() * sizeof(TAffineVector));
    Packed.resize(total * 3);
    ReserveLarge(PackedVertex, total);
    PackedVertex.resize(total);
    const bool grids = homes <= size_t(std::numeric_limits<int32_t>::max());   // else every leaf is scanned whole
    if (grids) {
        ReserveLarge(Homes, homes);
        Homes.resize(homes);
    }
    auto weight = [&](size_t k) { return Nodes[leaves[k]].Triangles.size(); };
    // Each leaf's copy and its grid.
    // Each part of the leaves makes its blocks in a room of its own, and the rooms are joined
    // after (or the only one kept as it is).
    std::vector<std::vector<TLeafHead, TUnfilledAllocator<TLeafHead>>> rooms(leaves.size());
    std::vector<uint32_t> partOf(leaves.size());
    InParts(leaves.size(), total, weight, [&](size_t first, size_t last) {
        TLeafScratch scratch;
        if (grids) {
            size_t most = 0;
            for (size_t k = first; k < last; ++k)
                if (const size_t count = Nodes[leaves[k]].Triangles.size(); count <= std::numeric_limits<uint8_t>::max())
                    most += BlockLines(count, 3 * count, true);
            scratch.Blocks.reserve(most);
            platform::PreferLargePages(scratch.Blocks.data(), most * sizeof(TLeafHead));
        }
        for (size_t k = first; k < last; ++k) {
            partOf[k] = static_cast<uint32_t>(first);
            if (grids)
                ShapeLeaf(leaves[k], homeBegin[k], scratch);
            else
                CopyLeaf(leaves[k]);
        }
        rooms[first] = std::move(scratch.Blocks);
    });
    JoinBlocks(leaves, rooms, partOf);
    PackKept();

    // About as many jump cells as nodes.
    JumpDepth = 0;
    while (JumpDepth < std::min(Depth, kMaxJumpDepth) && (size_t{4} << (2 * JumpDepth)) <= 2 * Nodes.size()) ++JumpDepth;
    const float side = float(int32_t{1} << JumpDepth);
    JumpScaleX = side / (MaxV.x - MinV.x);
    JumpScaleY = side / (MaxV.y - MinV.y);
    if (JumpDepth == 0 || !(std::isfinite(JumpScaleX) && std::isfinite(JumpScaleY) && JumpScaleX > 0 && JumpScaleY > 0)) {
        JumpDepth = 0;
        return;
    }
    // A table of half a large page or more gets a whole one, so that it is mapped on one: every
    // query reads it at random. Smaller ones (small surfaces) stay on the heap.
    const size_t cells = size_t{1} << (2 * JumpDepth);
    constexpr size_t kLargePageCells = platform::kLargePageBytes / sizeof(uint32_t);
    Jump.reserve(cells >= kLargePageCells / 2 ? std::max(cells, kLargePageCells) : cells);
    Jump.resize(cells);
    FillJump(0, 0, 0, 0);
}

void TQuadtree::PackKept() {
    if (KeptFaces == 0) return;
    const size_t nodes = Nodes.size();
    KeptBegin.assign(nodes + 1, 0);
    KeptUp.assign(nodes, -1);
    KeptFirst.reserve(size_t(KeptFaces));
    KeptTri.reserve(3 * size_t(KeptFaces) + 1);
    for (std::vector<float>& side : KeptBox) side.reserve(size_t(KeptFaces) + 3);
    for (size_t i = 0; i < nodes; ++i) {
        const TQuadtreeNode& n = Nodes[i];
        KeptBegin[i] = static_cast<int32_t>(KeptFirst.size());
        for (const int32_t v : n.Kept) {
            const TAffineVector a = Vert(v), b = Vert(v + 1), c = Vert(v + 2);
            KeptFirst.push_back(v);
            KeptTri.insert(KeptTri.end(), {a, b, c});
            KeptBox[0].push_back(std::min({a.x, b.x, c.x}));
            KeptBox[1].push_back(std::min({a.y, b.y, c.y}));
            KeptBox[2].push_back(-std::max({a.x, b.x, c.x}));
            KeptBox[3].push_back(-std::max({a.y, b.y, c.y}));
        }
        // A child comes after its parent.
        if (!n.IsLeaf())
            for (const int32_t c : n.Children) KeptUp[size_t(c)] = n.Kept.empty() ? KeptUp[i] : static_cast<int32_t>(i);
    }
    KeptBegin[nodes] = static_cast<int32_t>(KeptFirst.size());
    for (std::vector<float>& side : KeptBox) side.insert(side.end(), 3, std::numeric_limits<float>::infinity());
    KeptTri.push_back({0, 0, 0});   // room for the last vertex's fourth float
}

// The leaf's triangles into its block in the leaf's order, scanned whole by every query.
void TQuadtree::CopyLeaf(int32_t i) {
    const TQuadtreeNode& n = Nodes[i];
    TCell& cell = Cells[i];
    cell.PackedCount = static_cast<int32_t>(n.Triangles.size());
    cell.Nx = cell.Ny = 1;
    TAffineVector* out = Packed.data() + size_t(n.PackedBegin) * 3;
    int32_t* first = PackedVertex.data() + n.PackedBegin;
    for (const int32_t v : n.Triangles) {
        out[0] = Vert(v), out[1] = Vert(v + 1), out[2] = Vert(v + 2);
        out += 3;
        *first++ = v;
    }
}

void TQuadtree::ShapeLeaf(int32_t i, int32_t homes, TLeafScratch& scratch) {
    const TQuadtreeNode& n = Nodes[i];
    TCell& cell = Cells[i];
    const size_t count = n.Triangles.size();
    if (count < kGridFrom || count > kMaxGridLeaf) return CopyLeaf(i);
    // Each triangle's extent, and the mean of the extents within the cell.
    scratch.Extents.resize(count * 4);
    float* e = scratch.Extents.data();
    double sumW = 0, sumH = 0;
#ifdef __SSE2__
    // On (x, y) pairs: the vertices are finite, and which of two equal ends (zeros of either
    // sign) is taken changes neither a bucket, nor a 256th, nor a width.
    {
        auto pair = [&](int32_t v) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Verts + 3 * size_t(v)))); };
        const __m128 cellMin = _mm_setr_ps(n.MinX, n.MinY, 0, 0), cellMax = _mm_setr_ps(n.MaxX, n.MaxY, 0, 0);
        __m128d sums = _mm_setzero_pd();
        for (const int32_t v : n.Triangles) {
            const __m128 a = pair(v), b = pair(v + 1), c = pair(v + 2);
            const __m128 lo = _mm_min_ps(a, _mm_min_ps(b, c)), hi = _mm_max_ps(a, _mm_max_ps(b, c));
            _mm_storeu_ps(e, _mm_unpacklo_ps(lo, hi));
            e += 4;
            const __m128d inside = _mm_sub_pd(_mm_cvtps_pd(_mm_min_ps(hi, cellMax)), _mm_cvtps_pd(_mm_max_ps(lo, cellMin)));
            sums = _mm_add_pd(sums, _mm_max_pd(inside, _mm_setzero_pd()));
        }
        sumW = _mm_cvtsd_f64(sums);
        sumH = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    }
#else
    for (const int32_t v : n.Triangles) {
        const TAffineVector a = Vert(v), b = Vert(v + 1), c = Vert(v + 2);
        const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        e[0] = x0, e[1] = x1, e[2] = y0, e[3] = y1;
        e += 4;
        sumW += std::max(0.0, double(std::min(x1, n.MaxX)) - std::max(x0, n.MinX));
        sumH += std::max(0.0, double(std::min(y1, n.MaxY)) - std::max(y0, n.MinY));
    }
#endif
    int32_t nx = BucketsAcross(n.MaxX - n.MinX, sumW / double(count));
    int32_t ny = BucketsAcross(n.MaxY - n.MinY, sumH / double(count));
    // No more buckets than triangles; a leaf whose bucket ends fit a jump cell keeps few enough
    // buckets to be held there.
    const size_t most = count <= std::numeric_limits<uint8_t>::max() ? std::min(count, kJumpBuckets) : count;
    while (size_t(nx) * size_t(ny) > most) --(nx >= ny ? nx : ny);
    const float scaleX = float(nx) / (n.MaxX - n.MinX), scaleY = float(ny) / (n.MaxY - n.MinY);
    if (nx * ny == 1 || !(std::isfinite(scaleX) && std::isfinite(scaleY))) return CopyLeaf(i);
    cell.PackedCount = static_cast<int32_t>(count);
    cell.Link = homes;
    cell.Nx = static_cast<int16_t>(nx), cell.Ny = static_cast<int16_t>(ny);
    cell.ScaleX = nx > 1 ? scaleX : 0, cell.ScaleY = ny > 1 ? scaleY : 0;
    // Homes and reaches; a counting sort by home, which keeps the leaf's order within a bucket.
    const size_t buckets = size_t(nx) * size_t(ny);
    scratch.Home.resize(count);
    scratch.Starts.assign(buckets + 1, 0);
    int32_t kx = 0, ky = 0;
    e = scratch.Extents.data();
#ifdef __SSE2__
    // The buckets of an extent's four ends at once, as BucketOf finds them (a single bucket has
    // a scale of 0: every end in bucket 0); the reaches kept as the largest of 16-bit lanes.
    {
        const __m128 cellMin = _mm_setr_ps(cell.MinX, cell.MinX, cell.MinY, cell.MinY);
        const __m128 scale = _mm_setr_ps(cell.ScaleX, cell.ScaleX, cell.ScaleY, cell.ScaleY);
        const __m128 last = _mm_setr_ps(float(nx - 1), float(nx - 1), float(ny - 1), float(ny - 1));
        __m128i reach = _mm_setzero_si128();
        for (size_t k = 0; k < count; ++k, e += 4) {
            const __m128i b = _mm_cvttps_epi32(
                _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(e), cellMin), scale), _mm_setzero_ps()), last));
            // Lanes: the lower and upper ends' buckets in x, then in y.
            reach = _mm_max_epi16(reach, _mm_sub_epi32(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 1, 1)), b));
            const int32_t hx = _mm_cvtsi128_si32(b), hy = _mm_cvtsi128_si32(_mm_unpackhi_epi64(b, b));
            const auto home = static_cast<uint16_t>(hy * nx + hx);
            scratch.Home[k] = home;
            ++scratch.Starts[size_t(home) + 1];
        }
        kx = _mm_cvtsi128_si32(reach) & 0xFFFF;
        ky = _mm_cvtsi128_si32(_mm_unpackhi_epi64(reach, reach)) & 0xFFFF;
    }
#else
    for (size_t k = 0; k < count; ++k, e += 4) {
        const int32_t hx = BucketOf(e[0], cell.MinX, cell.ScaleX, nx), hy = BucketOf(e[2], cell.MinY, cell.ScaleY, ny);
        kx = std::max(kx, BucketOf(e[1], cell.MinX, cell.ScaleX, nx) - hx);
        ky = std::max(ky, BucketOf(e[3], cell.MinY, cell.ScaleY, ny) - hy);
        const auto home = static_cast<uint16_t>(hy * nx + hx);
        scratch.Home[k] = home;
        ++scratch.Starts[size_t(home) + 1];
    }
#endif
    cell.Kx = static_cast<int16_t>(kx), cell.Ky = static_cast<int16_t>(ky);
    int32_t* starts = scratch.Starts.data();
    uint16_t* out = Homes.data() + homes;
    for (size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
    for (size_t b = 0; b <= buckets; ++b) out[b] = static_cast<uint16_t>(starts[b]);
    int32_t* first = PackedVertex.data() + n.PackedBegin;
    if (Holdable(cell)) {
        // Its block holds its vertices and coarse extents; the first vertices give the order.
        scratch.Tri.resize(3 * count);
        scratch.Coarse.resize(count);
        const TCoarse coarse(cell.MinX, cell.MinY, cell.MaxX, cell.MaxY);
        e = scratch.Extents.data();
        for (size_t k = 0; k < count; ++k, e += 4) {
            const int32_t v = n.Triangles[k];
            const int32_t at = starts[scratch.Home[k]]++;
            TAffineVector* t = scratch.Tri.data() + size_t(at) * 3;
            std::memcpy(static_cast<void*>(t), Verts + 3 * size_t(v), 3 * sizeof(TAffineVector));
            first[at] = v;
            scratch.Coarse[size_t(at)] = coarse.Of(e);
        }
        return AppendBlock(i, scratch);
    }
    TAffineVector* block = Packed.data() + size_t(n.PackedBegin) * 3;
    for (size_t k = 0; k < count; ++k) {
        const int32_t v = n.Triangles[k];
        const int32_t at = starts[scratch.Home[k]]++;
        TAffineVector* t = block + size_t(at) * 3;
        std::memcpy(static_cast<void*>(t), Verts + 3 * size_t(v), 3 * sizeof(TAffineVector));
        first[at] = v;
    }
}

void TQuadtree::FillJump(int32_t node, int32_t depth, int32_t column, int32_t row) {
    const int32_t size = int32_t{1} << (JumpDepth - depth);
    const TQuadtreeNode& n = Nodes[node];
    if (n.IsLeaf() || depth == JumpDepth) {
        const int32_t block = Cells[node].Block;
        const uint32_t entry =
            block >= 0 ? uint32_t(block) | uint32_t(std::min<int32_t>(Blocks[size_t(block)].Lines, kAskedLines) - 1) << 24
                       : kJumpNode | uint32_t(node);
        for (int32_t r = row; r < row + size; ++r)
            std::fill_n(Jump.begin() + (size_t(r) << JumpDepth) + column, size, entry);
        return;
    }
    const int32_t half = size / 2;
    FillJump(n.Children[0], depth + 1, column, row + half);          // upper left
    FillJump(n.Children[1], depth + 1, column + half, row + half);   // upper right
    FillJump(n.Children[2], depth + 1, column + half, row);          // lower right
    FillJump(n.Children[3], depth + 1, column, row);                 // lower left
}

bool TQuadtree::Holdable(const TCell& c) {
    return c.Nx * c.Ny > 1 && size_t(c.Nx) * size_t(c.Ny) <= kJumpBuckets &&
           c.PackedCount <= std::numeric_limits<uint8_t>::max() && c.Kx <= std::numeric_limits<uint8_t>::max() &&
           c.Ky <= std::numeric_limits<uint8_t>::max() && std::isfinite(QuantumScale(c.MinX, c.MaxX)) &&
           std::isfinite(QuantumScale(c.MinY, c.MaxY));
}

namespace {

// Where the parts of a block begin: its triangles' coarse extents right after the head, then
// their vertex places, then the vertices.
struct TBlockParts {
    const unsigned char *Extents, *Places, *Vertices;
};

template <class Head>
TBlockParts PartsOf(const Head& head) {
    const auto* extents = reinterpret_cast<const unsigned char*>(&head + 1);
    const unsigned char* places = extents + 4 * size_t(head.Count);
    return {extents, places, places + ((3 * size_t(head.Count) * (head.Wide ? 2 : 1) + 3) & ~size_t{3})};
}

// Where corner c of triangle k of a block is.
inline const unsigned char* CornerAt(const TBlockParts& parts, bool wide, size_t k, size_t c) {
    size_t place = parts.Places[3 * k + c];
    if (wide) {
        uint16_t two;
        std::memcpy(&two, parts.Places + 2 * (3 * k + c), 2);
        place = two;
    }
    return parts.Vertices + sizeof(TAffineVector) * place;
}

// The vertex there, read a float at a time (a copy of the twelve bytes at once, read back in
// other pieces, would wait on the store).
inline TAffineVector VertexAt(const unsigned char* at) {
    float x, y, z;
    std::memcpy(&x, at, 4);
    std::memcpy(&y, at + 4, 4);
    std::memcpy(&z, at + 8, 4);
    return {x, y, z};
}

}  // namespace

void TQuadtree::Corners(const TCell& n, size_t k, TAffineVector* tri) const {
    if (n.Block < 0) {
        const TAffineVector* t = Packed.data() + (size_t(n.PackedBegin) + k) * 3;
        tri[0] = t[0], tri[1] = t[1], tri[2] = t[2];
        return;
    }
    const TLeafHead& head = Blocks[size_t(n.Block)];
    const TBlockParts parts = PartsOf(head);
    for (size_t c = 0; c < 3; ++c) tri[c] = VertexAt(CornerAt(parts, head.Wide != 0, k, c));
}

// The block of leaf i, Holdable, its triangles in scratch.Tri, after the part's blocks so far.
void TQuadtree::AppendBlock(int32_t i, TLeafScratch& scratch) {
    TCell& c = Cells[i];
    // The distinct vertices of a leaf through a small open hash of their bits; a slot is free
    // unless it carries the leaf's stamp.
    constexpr uint32_t kSlots = 1024;   // more than the 3 * 255 vertices of a leaf
    if (scratch.Slots.empty() || ++scratch.Stamp > std::numeric_limits<uint16_t>::max()) {
        scratch.Slots.assign(kSlots, 0);
        scratch.Stamp = 1;
    }
    const uint32_t stamp = scratch.Stamp;
    uint32_t* slots = scratch.Slots.data();
    const size_t count = size_t(c.PackedCount);
    const TAffineVector* tri = scratch.Tri.data();
    std::vector<TAffineVector>& vertices = scratch.Distinct;
    std::vector<uint16_t>& places = scratch.Places;
    // Room for every corner being distinct, cut to the distinct ones after.
    vertices.resize(3 * count);
    places.resize(3 * count);
    TAffineVector* const distinct = vertices.data();
    uint16_t* const place = places.data();
    uint32_t found = 0;
    for (size_t k = 0; k < 3 * count; ++k) {
        uint64_t xy;
        uint32_t z;
        std::memcpy(&xy, &tri[k], 8);
        std::memcpy(&z, reinterpret_cast<const unsigned char*>(&tri[k]) + 8, 4);
        uint32_t h = uint32_t(xy) * 0x9E3779B1u ^ uint32_t(xy >> 32) * 0x85EBCA77u ^ z * 0xC2B2AE3Du;
        h = (h ^ h >> 16) * 0x7FEB352Du >> 22;
        for (;; h = (h + 1) & (kSlots - 1)) {
            const uint32_t slot = slots[h];
            if (slot >> 16 != stamp) {
                slots[h] = stamp << 16 | found;
                place[k] = static_cast<uint16_t>(found);
                distinct[found++] = tri[k];
                break;
            }
            uint64_t seenXY;
            uint32_t seenZ;
            std::memcpy(&seenXY, &distinct[slot & 0xFFFFu], 8);
            std::memcpy(&seenZ, reinterpret_cast<const unsigned char*>(&distinct[slot & 0xFFFFu]) + 8, 4);
            if (seenXY == xy && seenZ == z) {
                place[k] = static_cast<uint16_t>(slot);
                break;
            }
        }
    }
    vertices.resize(found);
    const bool wide = vertices.size() > 256;
    const size_t lines = BlockLines(count, vertices.size(), wide);
    const size_t at = scratch.Blocks.size();
    scratch.Blocks.resize(at + lines);   // within the room reserved
    TLeafHead& head = scratch.Blocks[at];
    head = {c.MinX, c.MinY, c.MaxX, c.MaxY, i, static_cast<uint8_t>(c.Nx), static_cast<uint8_t>(c.Ny),
            static_cast<uint8_t>(c.Kx), static_cast<uint8_t>(c.Ky), static_cast<uint16_t>(count),
            static_cast<uint8_t>(wide), static_cast<uint8_t>(lines), {}};
    for (size_t b = 0; b < size_t(c.Nx) * size_t(c.Ny); ++b)
        head.Ends[b] = static_cast<uint8_t>(Homes[size_t(c.Link) + b + 1]);
    unsigned char* out = reinterpret_cast<unsigned char*>(&scratch.Blocks[at + 1]);
    std::memcpy(out, scratch.Coarse.data(), 4 * count);
    out += 4 * count;
    if (wide) {
        std::memcpy(out, places.data(), 2 * places.size());
    } else {
        size_t k = 0;
#ifdef __SSE2__
        // Sixteen at a time; the places end before the vertices, written after them.
        for (; k + 16 <= places.size(); k += 16) {
            const auto* from = reinterpret_cast<const __m128i*>(places.data() + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(_mm_loadu_si128(from), _mm_loadu_si128(from + 1)));
        }
#endif
        for (; k < places.size(); ++k) out[k] = static_cast<unsigned char>(places[k]);
    }
    out += (3 * count * (wide ? 2 : 1) + 3) & ~size_t{3};
    std::memcpy(out, vertices.data(), vertices.size() * sizeof(TAffineVector));
    c.Block = static_cast<int32_t>(at);   // within its part until the parts are joined
}

// The parts' blocks into one, each leaf's block then counted from its start; a leaf whose block
// would end past the lines a jump entry can name keeps its triangles in the packed copy instead.
void TQuadtree::JoinBlocks(const std::vector<int32_t>& leaves,
                           std::vector<std::vector<TLeafHead, TUnfilledAllocator<TLeafHead>>>& rooms,
                           const std::vector<uint32_t>& partOf) {
    std::vector<size_t> base(leaves.size(), 0);
    size_t lines = 0, parts = 0;
    for (size_t k = 0; k < leaves.size(); ++k)
        if (partOf[k] == k && !rooms[k].empty()) base[k] = lines, lines += rooms[k].size(), ++parts;
    if (lines == 0) return;
    if (parts == 1 && !rooms[0].empty()) {
        Blocks = std::move(rooms[0]);
    } else {
        Blocks.reserve(lines);
        platform::PreferLargePages(Blocks.data(), lines * sizeof(TLeafHead));
        Blocks.resize(lines);
        for (size_t k = 0; k < leaves.size(); ++k)
            if (partOf[k] == k && !rooms[k].empty())
                std::copy(rooms[k].begin(), rooms[k].end(), Blocks.begin() + std::ptrdiff_t(base[k]));
    }
    rooms.clear();
    for (size_t k = 0; k < leaves.size(); ++k) {
        TCell& c = Cells[leaves[k]];
        if (c.Block < 0) continue;
        c.Block += static_cast<int32_t>(base[partOf[k]]);
        if (size_t(c.Block) + Blocks[size_t(c.Block)].Lines <= kBlockLines) continue;
        TAffineVector* out = Packed.data() + size_t(c.PackedBegin) * 3;
        for (size_t t = 0; t < size_t(c.PackedCount); ++t) Corners(c, t, out + 3 * t);
        c.Block = -1;
    }
}

namespace {

// Whether a triangle with extent x0..x1, y0..y1 overlaps the cell: the extent decides alone
// when it lies beside the cell or (vertices inside) within it; the full test settles the rest.
inline bool ExtentOverlaps(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c, float x0, float x1,
                           float y0, float y1, float minX, float minY, float maxX, float maxY) {
    if (x1 < minX || x0 > maxX || y1 < minY || y0 > maxY) return false;
    if (x0 >= minX && x1 <= maxX && y0 >= minY && y1 <= maxY) return true;
    // A triangle reaching across a side of the cell mostly has a vertex inside it, which the
    // full test would find first after the extent test already made.
    if (InsideCell(a, minX, minY, maxX, maxY) || InsideCell(b, minX, minY, maxX, maxY) ||
        InsideCell(c, minX, minY, maxX, maxY))
        return true;
    return TriangleOverlapsCell(a, b, c, minX, minY, maxX, maxY);
}

// The four quarters Split makes of a cell, in its order (upper left, upper right, lower right,
// lower left), as minX, minY, maxX, maxY each.
struct TQuarters {
    float Cell[4][4];
    TQuarters(float minX, float minY, float maxX, float maxY) {
        const float midX = maxX / 2 + minX / 2, midY = maxY / 2 + minY / 2;
        const float cells[4][4] = {{minX, midY, midX, maxY}, {midX, midY, maxX, maxY}, {midX, minY, maxX, midY}, {minX, minY, midX, midY}};
        std::memcpy(Cell, cells, sizeof Cell);
    }
};

// ExtentOverlaps for each of the four quarters at once: bit k set when the triangle (extent
// x0..x1, y0..y1) overlaps quarter k. The extent and vertex tests are the same comparisons, four
// quarters a step; the full test runs only for a quarter they leave open. A triangle lying
// beside a quarter has neither its extent nor a vertex inside it, so the two kinds of answer
// never meet in one quarter.
inline uint32_t QuartersOverlapped(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c, float x0,
                                   float x1, float y0, float y1, const TQuarters& q) {
    uint32_t sure = 0, beside = 0;
#ifdef __SSE2__
    const __m128 lx = _mm_setr_ps(q.Cell[0][0], q.Cell[1][0], q.Cell[2][0], q.Cell[3][0]);
    const __m128 ly = _mm_setr_ps(q.Cell[0][1], q.Cell[1][1], q.Cell[2][1], q.Cell[3][1]);
    const __m128 hx = _mm_setr_ps(q.Cell[0][2], q.Cell[1][2], q.Cell[2][2], q.Cell[3][2]);
    const __m128 hy = _mm_setr_ps(q.Cell[0][3], q.Cell[1][3], q.Cell[2][3], q.Cell[3][3]);
    // Whether [px, qx] x [py, qy] lies within each quarter (bounds inclusive).
    auto within = [&](float px, float py, float qx, float qy) {
        return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(_mm_set1_ps(px), lx), _mm_cmple_ps(_mm_set1_ps(qx), hx)),
                          _mm_and_ps(_mm_cmpge_ps(_mm_set1_ps(py), ly), _mm_cmple_ps(_mm_set1_ps(qy), hy)));
    };
    const __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(_mm_set1_ps(x1), lx), _mm_cmpgt_ps(_mm_set1_ps(x0), hx)),
                                 _mm_or_ps(_mm_cmplt_ps(_mm_set1_ps(y1), ly), _mm_cmpgt_ps(_mm_set1_ps(y0), hy)));
    const __m128 in = _mm_or_ps(_mm_or_ps(within(x0, y0, x1, y1), within(a.x, a.y, a.x, a.y)),
                                _mm_or_ps(within(b.x, b.y, b.x, b.y), within(c.x, c.y, c.x, c.y)));
    beside = uint32_t(_mm_movemask_ps(out));
    sure = uint32_t(_mm_movemask_ps(in)) & ~beside;
#else
    for (uint32_t k = 0; k < 4; ++k) {
        const float minX = q.Cell[k][0], minY = q.Cell[k][1], maxX = q.Cell[k][2], maxY = q.Cell[k][3];
        if (x1 < minX || x0 > maxX || y1 < minY || y0 > maxY)
            beside |= 1u << k;
        else if ((x0 >= minX && x1 <= maxX && y0 >= minY && y1 <= maxY) || InsideCell(a, minX, minY, maxX, maxY) ||
                 InsideCell(b, minX, minY, maxX, maxY) || InsideCell(c, minX, minY, maxX, maxY))
            sure |= 1u << k;
    }
#endif
    for (uint32_t open = ~(sure | beside) & 15u; open != 0; open &= open - 1) {
        const int k = __builtin_ctz(open);
        if (TriangleOverlapsCell(a, b, c, q.Cell[k][0], q.Cell[k][1], q.Cell[k][2], q.Cell[k][3])) sure |= 1u << k;
    }
    return sure;
}

}  // namespace

inline void TQuadtree::AddToLeaf(int32_t leaf, int32_t v) {
    ++Inserts;
    ++Held;
    if (TGrowing& g = Growing[size_t(leaf)]; g.List) {
        g.List[g.Count++] = v;
        if (g.Count > kLeafCapacity) Split(leaf);
        return;
    }
    std::vector<int32_t>& list = Nodes[leaf].Triangles;
    list.push_back(v);
    const auto size = static_cast<int32_t>(list.size());
    if (size > kLeafCapacity && Nodes[leaf].Depth < Depth && size >= Growing[size_t(leaf)].Retry) Split(leaf);
}

void TQuadtree::Insert(int32_t v, std::vector<int32_t>& stack, std::vector<int32_t>& leaves) {
    const TAffineVector a = Vert(v), b = Vert(v + 1), c = Vert(v + 2);
#ifdef __SSE2__
    // Finite coordinates times zero give zero; infinities and NaNs give NaN. The nine floats of
    // the triangle as two groups of four and the last.
    {
        const float* p = Verts + 3 * size_t(v);
        const __m128 zero = _mm_setzero_ps();
        const __m128 first = _mm_mul_ps(_mm_loadu_ps(p), zero), second = _mm_mul_ps(_mm_loadu_ps(p + 4), zero);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(first, zero), _mm_cmpeq_ps(second, zero))) != 15 || !(p[8] * 0.0f == 0.0f))
            return;
    }
#else
    if (!(Finite(a) && Finite(b) && Finite(c))) return;
#endif
    const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
    const float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
    // Triangles come in runs of neighbours: the descent starts at the lowest node around the last
    // triangle's first leaf whose cell holds this extent strictly inside. Above that node the
    // extent stays clear of every sibling cell, so the descent from the root would reach the
    // same leaves in the same order.
    int32_t from = Near;
    while (from != 0 && !(x0 > Nodes[from].MinX && x1 < Nodes[from].MaxX && y0 > Nodes[from].MinY && y1 < Nodes[from].MaxY))
        from = Growing[size_t(from)].Parent;
    if (from != 0 && Nodes[from].IsLeaf()) {
        // Most triangles lie inside the last one's leaf: that leaf alone takes them.
        ++Faces;
        AddToLeaf(from, v);
        return;
    }
    leaves.clear();
    stack.clear();
    if (from != 0 || ExtentOverlaps(a, b, c, x0, x1, y0, y1, Nodes[0].MinX, Nodes[0].MinY, Nodes[0].MaxX, Nodes[0].MaxY))
        stack.push_back(from);
    // Every node on the stack overlaps the triangle. A child's cell is the quarter of its
    // parent's that Split made, so it is tested from the parent's bounds without reading the child.
    // A face reaching more than kMostLeavesAFace leaves is kept on a node instead: copied into
    // each, a face after a surface went into every leaf of the surface it covers, and a few
    // thousand large faces made hundreds of millions of entries.
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        const TQuadtreeNode& n = Nodes[i];
        if (n.IsLeaf()) {
            leaves.push_back(i);
            if (leaves.size() > kMostLeavesAFace) return Keep(v, from, x0, x1, y0, y1);
            continue;
        }
        const uint32_t mask = QuartersOverlapped(a, b, c, x0, x1, y0, y1, TQuarters(n.MinX, n.MinY, n.MaxX, n.MaxY));
        const std::array<int32_t, 4> children = n.Children;
        // Pushed in reverse so the children are visited upper left first.
        for (int k = 3; k >= 0; --k)
            if (mask >> k & 1u) stack.push_back(children[size_t(k)]);
    }
    if (!leaves.empty()) Near = leaves[0], ++Faces;
    for (const int32_t leaf : leaves) AddToLeaf(leaf, v);
}

// The descent for a face reaching many leaves started at `from`, whose cell holds the extent
// strictly inside (or the root), so that no cell beside its path holds the extent: the descent
// from the root would pass through it. A face reaching past the root is kept on the root, through
// which every query inside the root passes. Of two children holding the extent (it lies on the
// line between them) the first in the child order takes it.
void TQuadtree::Keep(int32_t v, int32_t from, float x0, float x1, float y0, float y1) {
    int32_t at = from;
    while (!Nodes[at].IsLeaf()) {
        int32_t next = -1;
        for (const int32_t c : Nodes[at].Children) {
            const TQuadtreeNode& n = Nodes[c];
            if (x0 >= n.MinX && x1 <= n.MaxX && y0 >= n.MinY && y1 <= n.MaxY) {
                next = c;
                break;
            }
        }
        if (next < 0) break;
        at = next;
    }
    Nodes[at].Kept.push_back(v);
    ++KeptFaces;
}

void TQuadtree::Split(int32_t leaf) {
    // Copies: Nodes and Growing grow below, which moves the leaf.
    const TQuarters quarters(Nodes[leaf].MinX, Nodes[leaf].MinY, Nodes[leaf].MaxX, Nodes[leaf].MaxY);
    const int32_t depth = Nodes[leaf].Depth;
    std::vector<int32_t> own;   // the leaf's list where it has no slot
    int32_t* list = Growing[size_t(leaf)].List;
    size_t count = size_t(Growing[size_t(leaf)].Count);
    // The children's lists: slots of their own (then the leaf has one too), the first child's
    // gathered first and moved into the leaf's slot once the split is made, so that the leaf's
    // list stays whole should the split be left unmade; else lists in Gathered first. A leaf
    // that left its slot after a split that separated too little has children without slots too.
    const bool inSlot = list != nullptr, slots = inSlot && depth + 1 < SlotDepth;
    if (!inSlot) {
        own = std::move(Nodes[leaf].Triangles);
        Nodes[leaf].Triangles = {};
        list = own.data();
        count = own.size();
    }
    int32_t* out[4];
    const size_t chunks = SlotChunks.size(), slotsLeft = SlotsLeft;
    if (slots) {
        Gathered.resize(count);
        out[0] = Gathered.data();
        for (size_t k = 1; k < 4; ++k) out[k] = NewSlot();
    } else {
        Gathered.resize(4 * count);
        for (size_t k = 0; k < 4; ++k) out[k] = Gathered.data() + k * count;
    }
    // One pass over the leaf: each triangle's extent once, the quarters it overlaps found
    // together, and the triangle written to all four children's lists without a branch (a
    // branch on the quarters would be mispredicted at every turn), each list advancing only
    // where the triangle overlaps.
    // Beside them, how many of the triangles are at home in the leaf: the middle of their extent
    // (x0 + x1, y0 + y1, doubled) lies in its cell, bounds inclusive.
    size_t fill[4] = {0, 0, 0, 0}, homed = 0;
    const float homeX0 = 2 * Nodes[leaf].MinX, homeX1 = 2 * Nodes[leaf].MaxX;
    const float homeY0 = 2 * Nodes[leaf].MinY, homeY1 = 2 * Nodes[leaf].MaxY;
    for (size_t t = 0; t < count; ++t) {
        const int32_t v = list[t];
        const TAffineVector a = Vert(v), b = Vert(v + 1), c = Vert(v + 2);
        const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        const float middleX = x0 + x1, middleY = y0 + y1;
        homed += size_t(middleX >= homeX0) & size_t(middleX <= homeX1) & size_t(middleY >= homeY0) & size_t(middleY <= homeY1);
        const uint32_t mask = QuartersOverlapped(a, b, c, x0, x1, y0, y1, quarters);
        for (size_t k = 0; k < 4; ++k) {
            out[k][fill[k]] = v;
            fill[k] += mask >> k & 1u;
        }
    }
    // A split separates too little when one quarter would keep more than three quarters of the
    // triangles while the four together hold twice as many or more: most of them reach more than
    // one quarter, as where faces lie on top of one another in plan (copies of one face, lifts
    // of one surface, a fan whose middle lies on a split), alone or among other faces. Made, it
    // would hand such a pile to quarters that at once hold too many again, each of which every
    // later face reaching it would split in turn, copying the pile into ever more cells. A split
    // that hands nearly all to one quarter but few to more than one, or that takes each
    // triangle to two quarters but leaves each quarter a part of them, is made: it separates, or
    // the next one does. Left unmade, the leaf keeps its list outside any slot, since it now
    // grows past a slot's room, and tries again at twice its count, when the faces it gains may
    // outweigh the pile.
    //
    // A split that separates, too, may add entries past any bound where many faces pass through
    // a cell or meet in one point (a fan of faces around one vertex): the quarters hold nearly
    // every face again, the apex's quarter all of them, and each later face through that point
    // is copied into every cell made there. So a split is also left unmade when the entries it
    // adds (those of faces reaching more than one quarter) would pass twice the faces at home in
    // the leaf, with a little room for the faces of a neighbour that only reach into the cell,
    // or when the entries of all leaves would pass four times the faces held so far. A surface's
    // splits add a fraction of the faces at home, and its leaves hold about one and a half
    // entries a face, so they are all made as before; a leaf left whole answers as any other,
    // its faces scanned by its grid.
    const size_t most = std::max({fill[0], fill[1], fill[2], fill[3]}), held = fill[0] + fill[1] + fill[2] + fill[3];
    const bool piled = 4 * most > 3 * count && held >= 2 * count;
    const bool costly = int64_t(held) - int64_t(count) > int64_t(kExtraPerHome * homed + kExtraRoom) ||
                        Held - int64_t(count) + int64_t(held) > kEntriesPerFace * Faces;
    if (piled || costly) {
        if (inSlot)
            Nodes[leaf].Triangles.assign(list, list + count);
        else
            Nodes[leaf].Triangles = std::move(own);
        // The three slots just taken go back unless a chunk was begun for them.
        if (slots && SlotChunks.size() == chunks) SlotsLeft = slotsLeft;
        Growing[size_t(leaf)].List = nullptr;
        Growing[size_t(leaf)].Count = 0;
        Growing[size_t(leaf)].Retry = static_cast<int32_t>(std::min<size_t>(2 * count, std::numeric_limits<int32_t>::max()));
        return;
    }
    Held += int64_t(held) - int64_t(count);
    if (slots) {
        std::copy_n(out[0], fill[0], list);
        out[0] = list;
    }
    Growing[size_t(leaf)].List = nullptr;
    Growing[size_t(leaf)].Count = 0;
    const int32_t first = static_cast<int32_t>(Nodes.size());
    for (size_t k = 0; k < 4; ++k) {
        TQuadtreeNode child;
        child.MinX = quarters.Cell[k][0], child.MinY = quarters.Cell[k][1];
        child.MaxX = quarters.Cell[k][2], child.MaxY = quarters.Cell[k][3];
        child.Depth = depth + 1;
        if (!slots) child.Triangles.assign(out[k], out[k] + fill[k]);
        Nodes.push_back(std::move(child));
        Growing.push_back({slots ? out[k] : nullptr, static_cast<int32_t>(fill[k]), leaf, 0});
        Nodes[leaf].Children[k] = first + static_cast<int32_t>(k);
        ++CreatedNodes;
    }
}

namespace {

#ifdef __SSE2__
// Four triangles at a time, each lane the very steps of CastAlongZ and of the extent test (the
// same operations in the same order, so the same bits), without a branch on any of them:
// which of a few triangles the ray meets is as good as random. A batch where a term leaves
// the float range goes one by one instead.
// at(i, c): where corner c of the batch's triangle i is, sixteen bytes readable there; `count`:
// the batch's triangles (1 to 4; the lanes past them repeat a real one); one(i): triangle i by
// the scalar steps; offer(i, d2, point, normal): a hit no farther than `best`.
template <class At, class One, class Offer>
inline void CastFourAlongZ(const TVector4f& start, const TVector4f& vector, int32_t count, float best, bool normals,
                           At&& at, One&& one, Offer&& offer) {
    __m128 x[3], y[3], z[3];
    for (int32_t corner = 0; corner < 3; ++corner) {
        __m128 r[4];
        for (int32_t i = 0; i < 4; ++i) r[i] = _mm_loadu_ps(reinterpret_cast<const float*>(at(i, corner)));
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        x[corner] = r[0], y[corner] = r[1], z[corner] = r[2];
    }
    const __m128 sx = _mm_set1_ps(start.x), sy = _mm_set1_ps(start.y), sz = _mm_set1_ps(start.z);
    const __m128 vz = _mm_set1_ps(vector.z), zero = _mm_setzero_ps(), one1 = _mm_set1_ps(1.0f);
    const __m128 within = _mm_and_ps(
        _mm_and_ps(_mm_cmpge_ps(sx, _mm_min_ps(x[0], _mm_min_ps(x[1], x[2]))),
                   _mm_cmple_ps(sx, _mm_max_ps(x[0], _mm_max_ps(x[1], x[2])))),
        _mm_and_ps(_mm_cmpge_ps(sy, _mm_min_ps(y[0], _mm_min_ps(y[1], y[2]))),
                   _mm_cmple_ps(sy, _mm_max_ps(y[0], _mm_max_ps(y[1], y[2])))));
    const __m128 e1x = _mm_sub_ps(x[1], x[0]), e1y = _mm_sub_ps(y[1], y[0]), e1z = _mm_sub_ps(z[1], z[0]);
    const __m128 e2x = _mm_sub_ps(x[2], x[0]), e2y = _mm_sub_ps(y[2], y[0]), e2z = _mm_sub_ps(z[2], z[0]);
    const __m128 tx = _mm_sub_ps(sx, x[0]), ty = _mm_sub_ps(sy, y[0]), tz = _mm_sub_ps(sz, z[0]);
    const __m128 qx = _mm_sub_ps(_mm_mul_ps(ty, e1z), _mm_mul_ps(tz, e1y));
    const __m128 qy = _mm_sub_ps(_mm_mul_ps(tz, e1x), _mm_mul_ps(tx, e1z));
    const __m128 qz = _mm_sub_ps(_mm_mul_ps(tx, e1y), _mm_mul_ps(ty, e1x));
    const __m128 terms = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(e2x, e2y), e2z), e1z), tz), qx), qy);
    const int lanes = (1 << count) - 1;
    const int valid = _mm_movemask_ps(within) & lanes;
    if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(terms, terms), zero)) & valid) != valid) {
        for (int32_t i = 0; i < 4; ++i)
            if (valid >> i & 1) one(i);
        return;
    }
    const __m128 px = _mm_xor_ps(_mm_mul_ps(vz, e2y), _mm_set1_ps(-0.0f));
    const __m128 py = _mm_mul_ps(vz, e2x);
    const __m128 det = _mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py));
    const __m128 flat = _mm_and_ps(_mm_cmpgt_ps(det, _mm_set1_ps(-kRayParallelDet)), _mm_cmplt_ps(det, _mm_set1_ps(kRayParallelDet)));
    const __m128 inv = _mm_div_ps(one1, det);
    const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(tx, px), _mm_mul_ps(ty, py)), inv);
    const __m128 v = _mm_mul_ps(_mm_mul_ps(vz, qz), inv);
    const __m128 t = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), inv);
    const __m128 out = _mm_or_ps(_mm_or_ps(flat, _mm_or_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(u, one1))),
                                 _mm_or_ps(_mm_cmplt_ps(v, zero), _mm_cmpgt_ps(_mm_add_ps(u, v), one1)));
    // The ray is vertical: for a finite t the hit's x and y are the start's but for a zero's
    // sign, so its distance's x and y parts are +0 and the square is that of the z part
    // alone; an infinite t, whose x and y would be NaN, is no hit. The hit's x and y are
    // made for the lanes taken only, by the same scalar steps.
    const __m128 hz = _mm_add_ps(sz, _mm_mul_ps(t, vz));
    const __m128 dz = _mm_sub_ps(hz, sz);
    const __m128 d2 = _mm_mul_ps(dz, dz);
    const __m128 taken = _mm_andnot_ps(
        out, _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(t, zero), _mm_cmplt_ps(t, _mm_set1_ps(std::numeric_limits<float>::infinity()))),
                        _mm_cmple_ps(d2, _mm_set1_ps(best))));
    int hits = _mm_movemask_ps(taken) & valid;
    if (hits == 0) return;
    alignas(16) float d2s[4], ts[4], hzs[4], nxs[4], nys[4], nzs[4];
    _mm_store_ps(d2s, d2);
    _mm_store_ps(ts, t), _mm_store_ps(hzs, hz);
    // The normals only when asked for (a height alone needs none).
    const __m128 nxv = normals ? _mm_sub_ps(_mm_mul_ps(e1y, e2z), _mm_mul_ps(e1z, e2y)) : zero;
    const __m128 nyv = normals ? _mm_sub_ps(_mm_mul_ps(e1z, e2x), _mm_mul_ps(e1x, e2z)) : zero;
    const __m128 nzv = normals ? _mm_sub_ps(_mm_mul_ps(e1x, e2y), _mm_mul_ps(e1y, e2x)) : zero;
    _mm_store_ps(nxs, nxv), _mm_store_ps(nys, nyv), _mm_store_ps(nzs, nzv);
    for (; hits != 0; hits &= hits - 1) {
        const int i = std::countr_zero(static_cast<unsigned>(hits));
        offer(i, d2s[i], {start.x + ts[i] * vector.x, start.y + ts[i] * vector.y, hzs[i], 1},
              {nxs[i], nys[i], nzs[i], 0});
    }
}
#endif

}  // namespace

bool TQuadtree::HitInBlock(const TLeafHead& j, const TVector4f& start, const TVector4f& vector, bool normals,
                           TBestHit& hit) const {
    // Its scales are computed as the build did, so the point falls in the very bucket the build
    // would name.
    const int32_t nx = j.Nx;
#ifdef __SSE2__
    // The buckets and the point's 256ths in one set of vector steps (each lane the scalar steps:
    // the same bits), so that the point's runs are known a few steps after the head comes. The
    // point lies strictly inside the cell: no lane is NaN, where the clamps would differ.
    const __m128 cell = _mm_load_ps(&j.MinX);
    const __m128 lows = _mm_shuffle_ps(cell, cell, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 scales = _mm_div_ps(_mm_setr_ps(float(nx), float(j.Ny), 256.0f, 256.0f),
                                     _mm_sub_ps(_mm_shuffle_ps(cell, cell, _MM_SHUFFLE(3, 2, 3, 2)), lows));
    const __m128 at = _mm_setr_ps(start.x, start.y, start.x, start.y);
    const __m128i quanta = _mm_cvttps_epi32(
        _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(at, lows), scales), _mm_setzero_ps()),
                   _mm_setr_ps(float(nx - 1), float(j.Ny - 1), 255.0f, 255.0f)));
    const int32_t bx = _mm_cvtsi128_si32(quanta), by = _mm_cvtsi128_si32(_mm_srli_si128(quanta, 4));
    const __m128i keyLanes = _mm_xor_si128(_mm_shuffle_epi32(quanta, _MM_SHUFFLE(3, 3, 2, 2)), _mm_setr_epi32(0, 255, 0, 255));
    const uint32_t key = static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(keyLanes, keyLanes), _mm_setzero_si128())));
#else
    const int32_t bx = BucketOf(start.x, j.MinX, float(nx) / (j.MaxX - j.MinX), nx);
    const int32_t by = BucketOf(start.y, j.MinY, float(j.Ny) / (j.MaxY - j.MinY), j.Ny);
    const uint32_t key = TCoarse(j.MinX, j.MinY, j.MaxX, j.MaxY).Key(start.x, start.y);
#endif
    const int32_t x0 = std::max(0, bx - int32_t{j.Kx}), y0 = std::max(0, by - int32_t{j.Ky});
    const TBlockParts parts = PartsOf(j);
    auto vertex = [&](int32_t k, int32_t c) { return CornerAt(parts, j.Wide != 0, size_t(k), size_t(c)); };
    // Most of the runs' triangles lie beside the point: their coarse extents sort them out, four
    // at a time and without a branch each, which would be mispredicted at every turn. A coarse
    // extent holds every point its triangle's extent holds, and a little more.
    uint8_t near[std::numeric_limits<uint8_t>::max() + 8];   // with room to store four at once
    near[0] = 0;
    int32_t count = 0;
#ifdef __SSE2__
    // Eight triangles at a time, which is most runs whole: their eight extents read may reach
    // past the run's end into the vertex places and vertices that follow them (28 bytes at most;
    // a block has more), never past the block.
    const __m128i keys = _mm_set1_epi32(static_cast<int32_t>(key)), all = _mm_set1_epi32(-1);
    for (int32_t r = y0; r <= by; ++r) {
        const int32_t b = r * nx + x0, end = j.Ends[r * nx + bx];
        for (int32_t k = b > 0 ? j.Ends[b - 1] : 0; k < end; k += 8) {
            const auto* e = reinterpret_cast<const __m128i*>(parts.Extents + 4 * size_t(k));
            const __m128i e0 = _mm_loadu_si128(e), e1 = _mm_loadu_si128(e + 1);
            // Lane i: all four bytes of triangle k + i within the key's; bit i of `found`.
            const __m128i in0 = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_max_epu8(e0, keys), keys), all);
            const __m128i in1 = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_max_epu8(e1, keys), keys), all);
            uint32_t found = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(in0, in1), _mm_setzero_si128())));
            if (end - k < 8) found &= (1u << (end - k)) - 1;
            // Each half's triangles' places go to the list in one store.
            const uint32_t low = found & 0xFu, high = found >> 4;
            const uint32_t places = static_cast<uint32_t>(k) * 0x01010101u;
            const uint32_t lowPlaces = places + kFoundPlaces[low], highPlaces = places + 0x04040404u + kFoundPlaces[high];
            std::memcpy(near + count, &lowPlaces, 4);
            count += kFoundCount[low];
            std::memcpy(near + count, &highPlaces, 4);
            count += kFoundCount[high];
        }
    }
#else
    for (int32_t r = y0; r <= by; ++r) {
        const int32_t b = r * nx + x0, end = j.Ends[r * nx + bx];
        for (int32_t k = b > 0 ? j.Ends[b - 1] : 0; k < end; k += 4) {
            // Bit i: all four bytes of triangle k + i within the key's.
            uint32_t found = 0;
            for (int32_t i = 0; i < 4 && k + i < end; ++i) {
                const unsigned char* e = parts.Extents + 4 * size_t(k + i);
                found |= uint32_t(e[0] <= (key & 0xFF) && e[1] <= (key >> 8 & 0xFF) &&
                                  e[2] <= (key >> 16 & 0xFF) && e[3] <= key >> 24)
                         << i;
            }
            // Their triangles' places go to the list in one store.
            const uint32_t places = static_cast<uint32_t>(k) * 0x01010101u + kFoundPlaces[found];
            std::memcpy(near + count, &places, 4);
            count += kFoundCount[found];
        }
    }
#endif
    // Of two hits at the same distance the one the leaf lists first wins: the one with the
    // smaller first vertex, looked up only then.
    auto first = [&](int32_t k) { return PackedVertex[size_t(Cells[size_t(j.Node)].PackedBegin) + size_t(k)]; };
    const bool alongZ = std::isfinite(start.z) && std::isfinite(vector.z);
    // A hit before the leaf's (a kept face's) wins a tie: bestK stays -1 for it.
    float best = hit.D2;
    TVector4f bestPoint, bestNormal;
    int32_t bestK = -1;
    auto offer = [&](int32_t k, float d2, const TVector4f& p, const TVector4f& nrm) {
        if (d2 < best || (d2 == best && bestK >= 0 && first(k) < first(bestK))) {
            best = d2;
            bestPoint = p;
            bestNormal = nrm;
            bestK = k;
        }
    };
    const TPoint2 xy = Point2(start);
    auto one = [&](int32_t k) {
        const unsigned char *pa = vertex(k, 0), *pb = vertex(k, 1), *pd = vertex(k, 2);
        // The exact extent decides, as for every leaf.
        if (!WithinNoBranch(xy, pa, pb, pd)) return;
        const TAffineVector a = VertexAt(pa), b = VertexAt(pb), d = VertexAt(pd);
        TVector4f p, nrm;
        if (!(alongZ ? CastAlongZ(start, vector, a, b, d, p, nrm) : RayCastTriangleIntersect(start, vector, a, b, d, &p, &nrm)))
            return;
        const float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
        offer(k, dx * dx + dy * dy + dz * dz, p, nrm);
    };
    int32_t c = 0;
#ifdef __SSE2__
    // Four triangles at a time (CastFourAlongZ).
    // Past the list's end, its first again, so that a last batch of fewer than four reads
    // real triangles without a branch a lane.
    const uint32_t firstAgain = near[0] * 0x01010101u;   // unused with an empty list (near[0] set)
    std::memcpy(near + count, &firstAgain, 4);
    for (; alongZ && c < count; c += 4)
        CastFourAlongZ(
            start, vector, std::min(4, count - c), best, normals, [&](int32_t i, int32_t k) { return vertex(near[c + i], k); },
            [&](int32_t i) { one(near[c + i]); },
            [&](int32_t i, float d2, const TVector4f& p, const TVector4f& nrm) { offer(near[c + i], d2, p, nrm); });
#endif
    for (; c < count; ++c) one(near[c]);
    if (bestK < 0) return false;
    hit = {best, bestPoint, bestNormal};
    return true;
}

bool TQuadtree::RayIntersect(const TVector4f& start, const TVector4f& vector, TVector4f* point,
                             TVector4f* normal) const {
    return KeptUp.empty() ? Cast<false>(start, vector, point, normal) : Cast<true>(start, vector, point, normal);
}

template <bool Kept>
bool TQuadtree::Cast(const TVector4f& start, const TVector4f& vector, TVector4f* point, TVector4f* normal) const {
    if (Nodes.empty()) return false;
    const TCell& root = Cells[0];
    if (!(start.x >= root.MinX && start.x <= root.MaxX && start.y >= root.MinY && start.y <= root.MaxY)) return false;
    // Design heights are asked straight down: such a ray can only meet a triangle whose extent
    // holds its (x, y), and the homes around the bucket under the ray hold all of those. Any
    // other direction takes the first look of MayHit over the whole leaf.
    const bool vertical = vector.x == 0 && vector.y == 0;
    float best = std::numeric_limits<float>::infinity();
    TVector4f bestPoint, bestNormal;
    // Of two hits at the same distance the one met first in the visiting order wins: the one in
    // the list visited first (a node's kept faces, a leaf's triangles), and within a list the one
    // it lists first, which is the one with the smaller first vertex.
    int32_t leafSeen = 0, bestLeaf = -1;
    const int32_t* bestFirst = nullptr;
    // A ray straight down or up from a finite height takes the hit test less its products with
    // the direction's zero x and y.
    const bool alongZ = vertical && std::isfinite(start.z) && std::isfinite(vector.z);
    auto offer = [&](float d2, const TVector4f& p, const TVector4f& nrm, const int32_t* first) {
        if (d2 < best || (d2 == best && bestLeaf == leafSeen && *first < *bestFirst)) {
            best = d2;
            bestPoint = p;
            bestNormal = nrm;
            bestLeaf = leafSeen;
            bestFirst = first;
        }
    };
    auto consider = [&](const TAffineVector* tri, const int32_t* first) {
        TVector4f p, nrm;
        if (!(alongZ ? CastAlongZ(start, vector, tri[0], tri[1], tri[2], p, nrm)
                     : RayCastTriangleIntersect(start, vector, tri[0], tri[1], tri[2], &p, &nrm)))
            return;
        const float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
        offer(dx * dx + dy * dy + dz * dz, p, nrm, first);
    };
    // The faces kept on node i, a list of their own in ascending first vertex. A vertical ray
    // tests their extents first, four at a time and without a branch each (most lie beside the
    // point, as good as at random): x, y, -x and -y against x0, y0, -x1 and -y1, the same
    // comparisons as Within's. Those left, in their order, go to the hit test four at a time.
    auto scanKept = [&](int32_t i) {
        const int32_t from = KeptBegin[size_t(i)], to = KeptBegin[size_t(i) + 1];
        if (from == to) return;
        ++leafSeen;
        auto take = [&](int32_t k) { consider(KeptTri.data() + 3 * size_t(k), KeptFirst.data() + k); };
        // The faces of list `near` (with room for three more), in its order.
        auto hitTest = [&](int32_t* near, int32_t count) {
            if (count == 0) return;
            int32_t c = 0;
#ifdef __SSE2__
            // Past the list's end, its first again (KeptTri has room for a vertex read sixteen
            // bytes at a time).
            std::fill_n(near + count, 3, near[0]);
            for (; alongZ && c < count; c += 4)
                CastFourAlongZ(
                    start, vector, std::min(4, count - c), best, normal != nullptr,
                    [&](int32_t l, int32_t corner) { return KeptTri.data() + 3 * size_t(near[c + l]) + corner; },
                    [&](int32_t l) { take(near[c + l]); },
                    [&](int32_t l, float d2, const TVector4f& p, const TVector4f& nrm) {
                        offer(d2, p, nrm, KeptFirst.data() + near[c + l]);
                    });
#endif
            for (; c < count; ++c) take(near[c]);
        };
        if (!vertical) {
            for (int32_t k = from; k < to; ++k) {
                const TAffineVector* tri = KeptTri.data() + 3 * size_t(k);
                if (MayHit(start, vector, tri[0], tri[1], tri[2])) take(k);
            }
            return;
        }
        const float *x0 = KeptBox[0].data(), *y0 = KeptBox[1].data(), *x1 = KeptBox[2].data(), *y1 = KeptBox[3].data();
        // A batch is handed on once it holds kBatch or more: at most three more, and three
        // repeated past them.
        constexpr int32_t kBatch = 256;
        int32_t near[kBatch + 6];
        int32_t count = 0;
#ifdef __SSE2__
        const __m128 px = _mm_set1_ps(start.x), py = _mm_set1_ps(start.y);
        const __m128 nx = _mm_set1_ps(-start.x), ny = _mm_set1_ps(-start.y);
#endif
        for (int32_t k = from; k < to; k += 4) {
#ifdef __SSE2__
            const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(px, _mm_loadu_ps(x0 + k)), _mm_cmpge_ps(py, _mm_loadu_ps(y0 + k))),
                                         _mm_and_ps(_mm_cmpge_ps(nx, _mm_loadu_ps(x1 + k)), _mm_cmpge_ps(ny, _mm_loadu_ps(y1 + k))));
            uint32_t found = static_cast<uint32_t>(_mm_movemask_ps(in));
#else
            uint32_t found = 0;
            for (int32_t l = 0; l < 4; ++l)
                found |= uint32_t(start.x >= x0[k + l] && start.y >= y0[k + l] && -start.x >= x1[k + l] &&
                                  -start.y >= y1[k + l])
                         << l;
#endif
            if (to - k < 4) found &= (1u << (to - k)) - 1;
            for (int32_t l = 0; l < 4; ++l) {
                near[count] = k + l;
                count += int32_t(found >> l & 1u);
            }
            if (count >= kBatch) hitTest(near, count), count = 0;
        }
        hitTest(near, count);
    };
    // The kept faces of the nodes above node i, the root's first: a descent from there would
    // have met them before it.
    auto scanAbove = [&](auto& self, int32_t i) -> void {
        const int32_t up = KeptUp[size_t(i)];
        if (up < 0) return;
        self(self, up);
        scanKept(up);
    };
    auto result = [&] {
        if (best == std::numeric_limits<float>::infinity()) return false;
        if (point) *point = bestPoint;
        if (normal) *normal = bestNormal;
        return true;
    };
    int32_t from = 0;
    if (JumpDepth > 0) {
        const int32_t last = (int32_t{1} << JumpDepth) - 1;
        const int32_t column = std::min(last, static_cast<int32_t>((start.x - root.MinX) * JumpScaleX));
        const int32_t row = std::min(last, static_cast<int32_t>((start.y - root.MinY) * JumpScaleY));
        const uint32_t entry = Jump[(size_t(row) << JumpDepth) + size_t(column)];
        if (entry & kJumpNode) {
            const int32_t node = static_cast<int32_t>(entry & ~kJumpNode);
            const TCell& c = Cells[size_t(node)];
            if (start.x > c.MinX && start.x < c.MaxX && start.y > c.MinY && start.y < c.MaxY) from = node;
        } else {
            // The leaf's block, all of it asked for before its head is read: its first sixteen
            // lines without a count or a branch (a smaller block's are those of the next, and a
            // prefetch past the end of the blocks does no harm), the few more of a larger block
            // by a loop.
            const TLeafHead& j = Blocks[entry & (kBlockLines - 1)];
            const auto* line = reinterpret_cast<const unsigned char*>(&j);
            const unsigned char* const end = line + 64 * size_t((entry >> 24 & 0x7Fu) + 1);
            PrefetchLines<16>(line);
            for (line += 64 * 16; line < end; line += 128) {
                __builtin_prefetch(line);
                __builtin_prefetch(line + 64);   // at most one line past the block's end
            }
            if (start.x > j.MinX && start.x < j.MaxX && start.y > j.MinY && start.y < j.MaxY) {
                from = j.Node;
                if (vertical) {
                    // The kept faces on the way down come first; the leaf's own hits replace
                    // theirs only when nearer.
                    TBestHit hit{std::numeric_limits<float>::infinity(), {}, {}};
                    if constexpr (Kept) {
                        scanAbove(scanAbove, from), scanKept(from);
                        hit = {best, bestPoint, bestNormal};
                    }
                    HitInBlock(j, start, vector, normal != nullptr, hit);
                    if (hit.D2 == std::numeric_limits<float>::infinity()) return false;
                    if (point) *point = hit.Point;
                    if (normal) *normal = hit.Normal;
                    return true;
                }
            }
        }
    }
    if constexpr (Kept) scanAbove(scanAbove, from);
    int32_t stack[4 * (kSurfaceDepthLimit + 2)];
    std::vector<int32_t> deepStack;   // only for trees built deeper than design surfaces
    int32_t top = 0;
    stack[top++] = from;
    auto push = [&](int32_t i) {
        // Once spilled, the spill stays the top of the stack, so the visiting order holds.
        if (deepStack.empty() && top < static_cast<int32_t>(std::size(stack)))
            stack[top++] = i;
        else
            deepStack.push_back(i);
    };
    while (top > 0 || !deepStack.empty()) {
        int32_t i;
        if (!deepStack.empty()) {
            i = deepStack.back();
            deepStack.pop_back();
        } else {
            i = stack[--top];
        }
        if constexpr (Kept) scanKept(i);
        const TCell& n = Cells[i];
        if (n.Nx == 0) {
            // The children's cells are the halves Split made, so which of them hold the point
            // follows from this cell alone, without reading the ones that do not. Pushed in
            // reverse so that they are visited upper left first.
            const float midX = n.MaxX / 2 + n.MinX / 2, midY = n.MaxY / 2 + n.MinY / 2;
            const bool left = start.x <= midX, right = start.x >= midX;
            const bool lower = start.y <= midY, upper = start.y >= midY;
            if (left && lower) push(n.Link + 3);
            if (right && lower) push(n.Link + 2);
            if (right && upper) push(n.Link + 1);
            if (left && upper) push(n.Link);
            continue;
        }
        ++leafSeen;
        // A leaf with a block keeps its triangles there only.
        const bool inBlock = n.Block >= 0;
        const TAffineVector* leaf = inBlock ? nullptr : Packed.data() + size_t(n.PackedBegin) * 3;
        const int32_t* firsts = PackedVertex.data() + n.PackedBegin;
        TAffineVector own[3];
        auto triangle = [&](int32_t k) -> const TAffineVector* {
            if (!inBlock) return leaf + size_t(k) * 3;
            Corners(n, size_t(k), own);
            return own;
        };
        if (vertical && n.Nx * n.Ny > 1) {
            // The runs of the homes that can reach the bucket under the ray, one a row; all of
            // them are asked for before the first is read.
            const int32_t bx = BucketOf(start.x, n.MinX, n.ScaleX, n.Nx), by = BucketOf(start.y, n.MinY, n.ScaleY, n.Ny);
            const int32_t x0 = std::max(0, bx - n.Kx), y0 = std::max(0, by - n.Ky);
            const uint16_t* homes = Homes.data() + n.Link;
            if (!inBlock)
                for (int32_t r = y0; r <= by; ++r)
                    PrefetchRun(leaf + size_t(homes[r * n.Nx + x0]) * 3, leaf + size_t(homes[r * n.Nx + bx + 1]) * 3);
            for (int32_t r = y0; r <= by; ++r) {
                const int32_t end = homes[r * n.Nx + bx + 1];
                for (int32_t k = homes[r * n.Nx + x0]; k < end; ++k) {
                    const TAffineVector* tri = triangle(k);
                    if (Within(start, tri)) consider(tri, firsts + k);
                }
            }
            continue;
        }
        for (int32_t k = 0; k < n.PackedCount; ++k) {
            const TAffineVector* tri = triangle(k);
            if (vertical ? Within(start, tri) : MayHit(start, vector, tri[0], tri[1], tri[2])) consider(tri, firsts + k);
        }
    }
    return result();
}

void TQuadtree::TrianglesInBox(std::vector<TAffineVector>& out, const TAffineVector& min,
                               const TAffineVector& max) const {
    out.clear();
    if (Nodes.empty()) return;
    // (first-vertex index, the triangle's place in the packed order or among the kept faces, its
    // leaf or -1 for a kept face)
    std::vector<std::tuple<int32_t, size_t, int32_t>> found;
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        const int32_t i = stack.back();
        const TQuadtreeNode& n = Nodes[i];
        stack.pop_back();
        if (n.MinX > max.x || n.MaxX < min.x || n.MinY > max.y || n.MaxY < min.y) continue;
        // A kept face reaches many leaves, most of them perhaps far from the box: it is listed
        // where its own extent overlaps the box too.
        if (!KeptBegin.empty())
            for (int32_t k = KeptBegin[size_t(i)]; k < KeptBegin[size_t(i) + 1]; ++k)
                if (KeptBox[0][size_t(k)] <= max.x && -KeptBox[2][size_t(k)] >= min.x && KeptBox[1][size_t(k)] <= max.y &&
                    -KeptBox[3][size_t(k)] >= min.y)
                    found.emplace_back(KeptFirst[size_t(k)], size_t(k), -1);
        if (n.IsLeaf()) {
            for (size_t k = size_t(n.PackedBegin); k < size_t(n.PackedBegin) + n.Triangles.size(); ++k)
                found.emplace_back(PackedVertex[k], k, i);
        } else {
            stack.insert(stack.end(), n.Children.begin(), n.Children.end());
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return std::get<0>(a) == std::get<0>(b); }),
                found.end());
    out.reserve(found.size() * 3);
    for (const auto& [index, at, leaf] : found) {
        if (leaf < 0) {
            const TAffineVector* tri = KeptTri.data() + 3 * at;
            out.insert(out.end(), {tri[0], tri[1], tri[2]});
            continue;
        }
        TAffineVector tri[3];
        Corners(Cells[size_t(leaf)], at - size_t(Cells[size_t(leaf)].PackedBegin), tri);
        out.insert(out.end(), {tri[0], tri[1], tri[2]});
    }
}

void WidenExtent(const float* xyz, size_t from, size_t count, TAffineVector& lo, TAffineVector& hi) {
    const TAffineVector lo0 = lo, hi0 = hi;
    size_t i = from;
#ifdef __SSE2__
    __m128 lo0v = _mm_setr_ps(lo.x, lo.y, lo.z, lo.x), lo1v = _mm_setr_ps(lo.y, lo.z, lo.x, lo.y),
           lo2v = _mm_setr_ps(lo.z, lo.x, lo.y, lo.z);
    __m128 hi0v = _mm_setr_ps(hi.x, hi.y, hi.z, hi.x), hi1v = _mm_setr_ps(hi.y, hi.z, hi.x, hi.y),
           hi2v = _mm_setr_ps(hi.z, hi.x, hi.y, hi.z);
    for (; i + 4 <= count; i += 4) {
        const __m128 a = _mm_loadu_ps(xyz + 3 * i), b = _mm_loadu_ps(xyz + 3 * i + 4), c = _mm_loadu_ps(xyz + 3 * i + 8);
        lo0v = _mm_min_ps(a, lo0v), lo1v = _mm_min_ps(b, lo1v), lo2v = _mm_min_ps(c, lo2v);
        hi0v = _mm_max_ps(a, hi0v), hi1v = _mm_max_ps(b, hi1v), hi2v = _mm_max_ps(c, hi2v);
    }
    float l[12], h[12];
    _mm_storeu_ps(l, lo0v), _mm_storeu_ps(l + 4, lo1v), _mm_storeu_ps(l + 8, lo2v);
    _mm_storeu_ps(h, hi0v), _mm_storeu_ps(h + 4, hi1v), _mm_storeu_ps(h + 8, hi2v);
    lo = {l[0], l[1], l[2]}, hi = {h[0], h[1], h[2]};
    for (size_t k = 1; k < 4; ++k) {
        lo = {std::min(lo.x, l[3 * k]), std::min(lo.y, l[3 * k + 1]), std::min(lo.z, l[3 * k + 2])};
        hi = {std::max(hi.x, h[3 * k]), std::max(hi.y, h[3 * k + 1]), std::max(hi.z, h[3 * k + 2])};
    }
#endif
    for (; i < count; ++i) {
        const float* w = xyz + 3 * i;
        lo = {std::min(lo.x, w[0]), std::min(lo.y, w[1]), std::min(lo.z, w[2])};
        hi = {std::max(hi.x, w[0]), std::max(hi.y, w[1]), std::max(hi.z, w[2])};
    }
    // A bound that came out zero: the extent's own if it had one there, else the first vertex's
    // zero from `from` on.
    auto firstZero = [&](float& bound, float start, size_t c) {
        if (bound != 0) return;
        if (start == 0) {
            bound = start;
            return;
        }
        for (size_t k = from; k < count; ++k)
            if (xyz[3 * k + c] == 0) {
                bound = xyz[3 * k + c];
                return;
            }
    };
    firstZero(lo.x, lo0.x, 0), firstZero(lo.y, lo0.y, 1), firstZero(lo.z, lo0.z, 2);
    firstZero(hi.x, hi0.x, 0), firstZero(hi.y, hi0.y, 1), firstZero(hi.z, hi0.z, 2);
}

bool BuildSurfaceQuadtree(TQuadtree& tree, std::span<const TAffineVector> vertices, int32_t depthLimit) {
    if (vertices.size() < 3) {
        tree.Clear();
        return false;
    }
    TAffineVector lo = vertices[0], hi = vertices[0];
    WidenExtent(&vertices.data()->x, 1, vertices.size(), lo, hi);

    tree.Build(lo, hi, depthLimit, vertices);
    return true;
}

bool QuerySurfaceHeightOnTree(const TQuadtree& tree, const TTerrainOrigin& origin, const TWorldXYZ& point,
                              TSurfaceHeightHit& hit) {
    // Raised so that a tool below the design surface still finds it.
    constexpr float kRayLiftM = 100.0f;
    const TAffineVector scene = origin.WorldToLocal(point);
    const TVector4f start{scene.x, scene.y, scene.z + kRayLiftM, 1};
    const TVector4f down{0, 0, -1, 0};
    TVector4f p, n;
    if (!tree.RayIntersect(start, down, &p, &n)) return false;
    hit.Z = origin.GetZ() + p.z;
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    hit.Normal = len > 0 ? TWorldXYZ{n.y / len, n.x / len, n.z / len} : TWorldXYZ{};
    hit.ScenePoint = {p.x, p.y, p.z};
    return true;
}
