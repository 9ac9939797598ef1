// A 2D quadtree over the triangles of a surface mesh, for vertical ray queries (the design
// height under a point) and box queries (the triangles near a profile cut).
//
// All coordinates are the mesh's own single-precision scene coordinates; the tree works in the
// horizontal plane only. A leaf holds the first-vertex index of every triangle overlapping its
// cell and splits into four when it receives its 201st triangle, unless it is at the depth limit.
// The children receive every triangle of the leaf that overlaps them, but are not split in the
// same step; they split when a later triangle reaches them. A split whose quarters would together
// hold twice the leaf's triangles or more, one of them more than three quarters, separates too
// little (faces lying on top of one another in plan, alone or among other faces, or a cell too
// small for the floats to halve): it is not made, and the leaf tries again once it holds twice
// as many. Made, it would give the pile to quarters that each hold too many again and split on
// the next triangle to reach them, copying the pile into ever more cells down to the depth limit.
// Nor is a split made that would add more entries than the faces at home in the leaf pay for, or
// take the leaves' entries past four a face given to them (many faces through one point or cell,
// as a fan of faces around one vertex).
// A face that would go into more than four leaves (a face large beside the leaves it meets, as one
// that comes after a surface has split the tree finely) goes into none: it is kept once, on the
// smallest node whose cell holds it whole, which every query whose point its extent holds passes
// through. So the leaves hold at most four entries a face given to them (and three more), the
// kept faces one each, in whatever order the faces come. Measured: 1.0 to 2.8 entries a face with
// fans, slivers, large faces and piles of copies before, among or after a surface; 1.1 to 1.4 with
// 60,000 large faces after a surface of 320,000 or 980,000, or a fan of 300,000 after one of
// 80,000 (61, 81 and 36 when such faces went into every leaf they reached). A height there
// tests every kept face on the way down whose extent holds the point: 0.14 to 0.26 ms a height
// in those three cases (0.05 to 0.16 ms with the faces copied into the leaves).
#pragma once
#include "LargePages.h"
#include "terrainorigin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose resize leaves the new elements unwritten, for the tree's large arrays that the
// build fills completely, on several threads, right after sizing them: one thread clearing them
// first would take every page fault and write them twice. Only for trivially copyable types,
// whose objects the allocation itself brings into being.
template <class T>
struct TUnfilledAllocator : std::allocator<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    template <class U>
    struct rebind {
        using other = TUnfilledAllocator<U>;
    };
    TUnfilledAllocator() = default;
    template <class U>
    TUnfilledAllocator(const TUnfilledAllocator<U>&) noexcept {}
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

struct TQuadtreeNode {
    float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;   // the cell, bounds inclusive
    int32_t Depth = 0;                               // 0 for the root
    // Node indices; -1 for a leaf. Order: upper left, upper right, lower right, lower left.
    std::array<int32_t, 4> Children{-1, -1, -1, -1};
    std::vector<int32_t> Triangles;                  // leaves only: first-vertex indices
    // Faces kept whole at this node, leaf or not, in none of the leaves: first-vertex indices in
    // ascending order. A node's kept faces are never handed on by a split.
    std::vector<int32_t> Kept;
    // The leaf's place in the tree's packed order: its triangles again, as vertex triples in
    // that place of the tree's packed copy (or, for a leaf with a block of its own, in that
    // block, in the same order), so a query reads contiguous runs instead of gathering from the
    // whole mesh. There they need not stand in the order of `Triangles`.
    int32_t PackedBegin = 0;

    bool IsLeaf() const { return Children[0] < 0; }
};

class TQuadtree {
public:
    static constexpr int32_t kLeafCapacity = 200;
    // Depth limit used for design surfaces.
    static constexpr int32_t kSurfaceDepthLimit = 32;
    // A face that would go into more leaves than this is kept on a node instead.
    static constexpr size_t kMostLeavesAFace = 4;

    // Inserts every triangle (three vertices each; a trailing partial triangle is ignored) into a
    // root cell spanning min..max in x and y. Triangles with a non-finite coordinate are left
    // out (TriangleCount still counts them). The tree keeps its own copy of the triangles,
    // grouped by leaf, and never reads `vertices` after Build returns.
    void Build(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit,
               std::span<const TAffineVector> vertices);
    // The same over packed x, y, z floats, three a vertex, as a mesh keeps its vertices; read
    // during Build only.
    void Build(const TAffineVector& min, const TAffineVector& max, int32_t depthLimit, const float* xyz,
               size_t vertexCount);
    // Drops every node and the triangle copy; the tree is then empty.
    void Clear();
    bool IsEmpty() const { return Nodes.empty(); }

    // Casts the ray against the triangles of the leaves whose cell contains the start's (x, y),
    // and the faces kept on every node whose cell contains it, so the ray is taken to be
    // vertical. True on a hit in front of the start; the nearest hit's point (w = 1) and face
    // normal (not unit length, w = 0) go to the outputs given. Of hits at the same distance the
    // first met wins, the nodes taken from the root down, a node's kept faces before its
    // children or its own triangles, children upper left first, and within one list the smaller
    // first vertex.
    bool RayIntersect(const TVector4f& start, const TVector4f& vector, TVector4f* point = nullptr,
                      TVector4f* normal = nullptr) const;

    // The three vertices of every triangle stored in a leaf whose cell overlaps the box in x and
    // y (bounds inclusive, z ignored), and of every face kept on a node whose cell overlaps the
    // box where its extent overlaps the box too; each triangle once, in ascending first-vertex
    // order.
    void TrianglesInBox(std::vector<TAffineVector>& out, const TAffineVector& min, const TAffineVector& max) const;

    const TAffineVector& Min() const { return MinV; }
    const TAffineVector& Max() const { return MaxV; }
    int32_t DepthLimit() const { return Depth; }
    int32_t NodeCount() const { return CreatedNodes; }      // children created by the last build
    int32_t TriangleCount() const { return Triangles; }
    int32_t InsertCount() const { return Inserts; }         // triangle-into-leaf insertions
    int32_t KeptCount() const { return KeptFaces; }         // faces kept on a node
    // The root is node 0 of a non-empty tree.
    const TQuadtreeNode& Node(int32_t index) const { return Nodes[index]; }

private:
    // Inserts the triangle unless a coordinate of it is not finite.
    void Insert(int32_t firstVertex, std::vector<int32_t>& stack, std::vector<int32_t>& leaves);
    // Keeps the face with that extent on the smallest node from `from` down whose cell holds it.
    void Keep(int32_t firstVertex, int32_t from, float x0, float x1, float y0, float y1);
    void AddToLeaf(int32_t leaf, int32_t firstVertex);
    void Split(int32_t leaf);
    void Pack();

    TAffineVector MinV, MaxV;
    int32_t Depth = 0;
    int32_t CreatedNodes = 0;
    int32_t Triangles = 0;
    int32_t Inserts = 0;
    int32_t KeptFaces = 0;
    // During Build: the entries of all leaf lists, and the triangles given to a leaf so far.
    int64_t Held = 0;
    int64_t Faces = 0;
    // A split is left unmade when the entries it adds pass kExtraPerHome times the leaf's
    // triangles at home in it (the middle of their extent in its cell) and kExtraRoom more, or
    // when the leaves would hold more than kEntriesPerFace entries a triangle given so far.
    static constexpr size_t kExtraPerHome = 2;
    static constexpr size_t kExtraRoom = kLeafCapacity / 8;
    static constexpr int64_t kEntriesPerFace = 4;
    std::vector<TQuadtreeNode> Nodes;
    const float* Verts = nullptr;   // the caller's vertices (x, y, z each), during Build only
    TAffineVector Vert(int32_t i) const {
        const float* p = Verts + 3 * size_t(i);
        return {p[0], p[1], p[2]};
    }
    std::vector<TAffineVector, TUnfilledAllocator<TAffineVector>> Packed;
    // During Build, each node's parent (the root's own index) and, while it is a leaf less deep
    // than SlotDepth, its triangles in a slot of its own. Such a leaf splits on its 201st; a child
    // receives at most the triangles of its parent and splits on the next one it is given, so a
    // leaf at depth d never holds more than 201 + d and a slot of SlotSize never overflows: a
    // leaf's list never moves. The lists go to the nodes' `Triangles` when the insertion ends;
    // deeper leaves keep theirs there throughout.
    static constexpr int32_t kMostSlotDepth = 64;
    int32_t SlotDepth = 0;
    size_t SlotSize = 0;
    struct TGrowing {
        int32_t* List;    // the slot; null for an internal node or a leaf without one
        int32_t Count;    // triangles in the slot
        int32_t Parent;
        int32_t Retry;    // a leaf whose split separated too little: the count at which it tries again
    };
    std::vector<TGrowing> Growing;
    // The slots, many to a chunk of a large page, mapped apart from the heap so that the
    // chunks go back to the system as soon as the insertion ends, before the packing needs room.
    // (Shared only so that a tree stays copyable; a built tree holds none.)
    struct TChunkFree {
        void operator()(int32_t* chunk) const;
    };
    std::vector<std::shared_ptr<int32_t[]>> SlotChunks;
    size_t SlotsLeft = 0;   // unused slots at the end of the last chunk
    std::vector<int32_t> Gathered;  // Split's four lists for children without slots
    int32_t Near = 0;               // during Build: the last triangle's first leaf
    int32_t* NewSlot();
    void EndInsertion();

    // The best hit so far of a ray: its squared distance, point and normal.
    struct TBestHit {
        float D2;
        TVector4f Point, Normal;
    };
    // What a ray needs of every node, 48 bytes each. A grid leaf's cell is divided into buckets,
    // and its packed triangles are ordered by the bucket holding the lower left corner of their
    // extent (their home), row after row: a vertical ray can only hit a triangle whose extent
    // holds its (x, y), whose home then lies at most Kx columns left and Ky rows below the
    // bucket under the ray. Those homes are Ky + 1 contiguous runs of the leaf's block, found
    // from the leaf's bucket starts alone, so a query reads no list of triangle numbers first.
    struct TCell {
        float MinX, MinY, MaxX, MaxY;
        int32_t Link;          // internal node: its first child (the four are consecutive); leaf: first bucket start
        // Leaf: buckets across x and y (1 by 1: no grid, the leaf is scanned whole); 0 for an
        // internal node.
        int16_t Nx, Ny;
        float ScaleX, ScaleY;  // leaf: buckets per unit of x and y (0 with a single bucket)
        int32_t PackedBegin, PackedCount;   // leaf: its place in the packed order
        // Grid leaf: the most columns and rows that a triangle's extent reaches past its home.
        int16_t Kx, Ky;
        int32_t Block;         // leaf with a block: the block's first line in Blocks; else -1
    };
    std::vector<TCell> Cells;
    struct TLeafScratch;
    void ShapeLeaf(int32_t node, int32_t homes, TLeafScratch& scratch);
    void CopyLeaf(int32_t node);
    // The first vertex of each packed triangle: in a grid leaf they are no longer in the leaf's
    // order, which decides between triangles hit at the same distance (the leaf lists its
    // triangles in ascending first vertex, so the smaller one is the one listed first).
    std::vector<int32_t, TUnfilledAllocator<int32_t>> PackedVertex;
    // Each grid leaf's bucket starts (its Nx * Ny + 1 of them, counted from its first packed
    // triangle) from Cells[leaf].Link on; each leaf has room for one more start than it has
    // triangles, so the leaves fill their parts on several threads without counting first.
    std::vector<uint16_t, TUnfilledAllocator<uint16_t>> Homes;
    // A grid leaf of few buckets and triangles, as all that a vertical ray needs of it in one
    // block of consecutive lines, so that such a query waits for memory once after its jump
    // entry, and on little of it: a query read at random from a large table waits the longer
    // the larger the table (page walks), and the leaf's own list of its vertices, shared by its
    // triangles, is about a third of its triangles' vertex triples. A block is a head, then each
    // triangle's extent in 256ths of the cell (four bytes), then its three vertices as places in
    // that list (one byte each, two with more than 256 vertices), both in the packed order, then
    // the list (the leaf's distinct vertices, bit for bit). All of it is asked for at once, so
    // the coarse extents cost no wait of their own; they sort out most of a query's runs four
    // triangles at a time, and only the few left have their vertices read.
    struct alignas(64) TLeafHead {
        float MinX, MinY, MaxX, MaxY;   // the leaf's cell
        int32_t Node;                   // the leaf
        uint8_t Nx, Ny, Kx, Ky;         // its buckets and reaches (scales follow as the build found them)
        uint16_t Count;                 // triangles
        uint8_t Wide;                   // vertex places of two bytes
        uint8_t Lines;                  // of the block, this head included
        uint8_t Ends[36];               // where each bucket's run ends; the first begins at 0
    };
    static_assert(sizeof(TLeafHead) == 64);
    static constexpr size_t kJumpBuckets = sizeof(TLeafHead::Ends);
    std::vector<TLeafHead, TUnfilledAllocator<TLeafHead>> Blocks;
    // Whether a leaf is one that gets a block: a grid of few enough buckets and triangles for
    // the head's bytes, and a finite scale for its 256ths. Such a leaf's triangles stand in its
    // block only, not in the packed copy (unless the blocks ran out of lines).
    static bool Holdable(const TCell& c);
    void AppendBlock(int32_t node, TLeafScratch& scratch);
    void JoinBlocks(const std::vector<int32_t>& leaves,
                    std::vector<std::vector<TLeafHead, TUnfilledAllocator<TLeafHead>>>& rooms,
                    const std::vector<uint32_t>& partOf);
    // Triangle k of leaf `n` in its packed order, from wherever the leaf keeps it.
    void Corners(const TCell& n, size_t k, TAffineVector* tri) const;
    // RayIntersect in a tree with kept faces or without: without, the faces of the leaves alone,
    // as tightly compiled as they would be by themselves.
    template <bool Kept>
    bool Cast(const TVector4f& start, const TVector4f& vector, TVector4f* point, TVector4f* normal) const;
    // A vertical ray from a point strictly inside the cell of the leaf of block `head`, against
    // the best hit so far (a hit of the leaf replaces it only when nearer). True when it did.
    bool HitInBlock(const TLeafHead& head, const TVector4f& start, const TVector4f& vector, bool normals,
                    TBestHit& hit) const;
    // The kept faces of all nodes, a node's after those of the nodes before it: from
    // KeptBegin[node] to KeptBegin[node + 1], each its vertices, first vertex, and extent as
    // x0, y0, -x1 and -y1 in four arrays (a point lies in it when its x, y, -x and -y are at least
    // those), which have three more at their end, so that they are read four at a time.
    // KeptUp: the nearest node above each node with kept faces, or -1. All empty in a tree
    // without kept faces.
    std::vector<int32_t> KeptBegin, KeptUp, KeptFirst;
    std::vector<TAffineVector> KeptTri;
    std::array<std::vector<float>, 4> KeptBox;
    void PackKept();
    // A shortcut past the top of the descent: the root divided into 2^JumpDepth cells a side,
    // each naming the deepest node at most that deep whose cell holds it. A query starts there
    // when its point lies strictly inside that node's cell (it is then on one side of every
    // split above, so the descent from the root would take exactly that path). An entry is a
    // node (kJumpNode set) or, where that node is a leaf with a block, the block: its first line
    // (bits 0 to 23) and how many lines of it to ask for at once (bits 24 to 30, less one). Four
    // bytes an entry keep the table small enough to stay mostly in the caches.
    static constexpr uint32_t kJumpNode = 0x80000000u;
    int32_t JumpDepth = 0;
    float JumpScaleX = 0, JumpScaleY = 0;
    std::vector<uint32_t, platform::LargePageAllocator<uint32_t>> Jump;
    void FillJump(int32_t node, int32_t depth, int32_t column, int32_t row);
};

// Whether triangle (a, b, c) overlaps the cell in x and y (bounds inclusive, z ignored).
bool TriangleOverlapsCell(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c, float minX,
                          float minY, float maxX, float maxY);

// Ray-triangle intersection (Moeller-Trumbore). Hits count only in front of the start (t > 0);
// edges and vertices count as inside. The normal is the cross product (p2 - p1) x (p3 - p1).
bool RayCastTriangleIntersect(const TVector4f& start, const TVector4f& vector, const TAffineVector& p1,
                              const TAffineVector& p2, const TAffineVector& p3, TVector4f* point = nullptr,
                              TVector4f* normal = nullptr);

// Widens lo..hi over vertices from..count of packed x, y, z floats (three a vertex) as std::min
// and std::max give it taken one by one (a tie or a NaN keeps what is there). With SSE2, four
// vertices at a time: each lane of three registers takes one coordinate of the vertices at one
// place modulo four the same way, and the four places are then taken in order. That gives the
// same values, chosen differently only between equal ones, and only 0 and -0 are equal with
// different bits: a bound that comes out zero is the first zero met (the extent's own, or that
// of the first vertex with a zero there), as nothing beyond zero came.
void WidenExtent(const float* xyz, size_t from, size_t count, TAffineVector& lo, TAffineVector& hi);

// Builds `tree` over a surface given as a flat triangle list (three vertices per triangle), over
// the extent of its vertices. With no triangle the tree is cleared and false returned.
bool BuildSurfaceQuadtree(TQuadtree& tree, std::span<const TAffineVector> triangleVertices,
                          int32_t depthLimit = TQuadtree::kSurfaceDepthLimit);

// The design height under a world point: a ray from 100 m above the point straight down onto
// the surface of `tree` (a mesh placed unrotated at the scene origin). A surface more than 100 m
// above the point is therefore never found.
struct TSurfaceHeightHit {
    double Z = 0;                 // m, world design height (origin Z added)
    TWorldXYZ Normal;             // unit normal in world axis order (X north, Y east)
    TAffineVector ScenePoint;     // the hit in scene coordinates
};
bool QuerySurfaceHeightOnTree(const TQuadtree& tree, const TTerrainOrigin& origin, const TWorldXYZ& point,
                              TSurfaceHeightHit& hit);
