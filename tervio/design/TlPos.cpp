#include "TlPos.h"

#include "Numbers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cfloat>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kGonToRad = M_PI / 200.0;
constexpr double kRadToGon = 200.0 / M_PI;
// A point this close to a sample is on it: no direction can be taken from so short a vector.
constexpr double kOnSampleM = 0.005;
// Below this station difference two samples give no usable grade.
constexpr double kMinGradeStationM = 0.01;

double Distance(double x, double y, const TPosRecord& s) {
    const double dx = x - s.X, dy = y - s.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// The sign of cos(t), t in radians: -1 below zero, 1 at or above, 0 for NaN. Farther than
// kMargin from a zero of the cosine its sign follows from where t lies in the turn, which
// costs far less than the cosine; nearer, far out or for NaN the cosine itself decides, so the
// answer is always that of std::cos.
int CosineSign(double t) {
    constexpr double kTurn = 2 * M_PI, kQuarter = M_PI / 2, kMargin = 1e-9;
    const double v = std::fabs(t);
    if (v < 64) {
        const double w = v - kTurn * static_cast<int>(v / kTurn);   // [0, 2 pi) give or take 1e-14
        // Without jumps: the side of the sample a point lies on is as good as random.
        const bool ahead = (w < kQuarter - kMargin) | (w > 3 * kQuarter + kMargin);
        const bool behind = (w > kQuarter + kMargin) & (w < 3 * kQuarter - kMargin);
        if (ahead | behind) return int(ahead) - int(behind);
    }
    const double c = std::cos(t);
    return c < 0 ? -1 : c >= 0 ? 1 : 0;
}

// The first slot to look at for a grid cell's key in a table of 2^(64 - shift) slots.
inline size_t CellSlot(uint64_t key, int shift) { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift); }

// `first` ? a : b, bit for bit, without a jump.
inline double Pick(bool first, double a, double b) {
    const uint64_t mask = uint64_t{0} - uint64_t(first);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & mask) | (std::bit_cast<uint64_t>(b) & ~mask));
}

}  // namespace

double BearingGon(double fromX, double fromY, double toX, double toY) {
    // The reversed difference plus 200 gon keeps the result in (0, 400] rather than (-200, 200].
    return std::atan2(fromY - toY, fromX - toX) * kRadToGon + 200.0;
}

bool TListPos::Get(TPosRecord& sample) const {
    if (!TCursorList::Get(sample)) {
        sample = TPosRecord{};
        return false;
    }
    return true;
}

void TListPos::ComputeDirections() {
    const size_t n = Items.size();
    if (n == 0) return;
    ++Revision;   // what was derived from the directions is stale
    if (n == 1) {
        Items[0].Direction = 0;
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i)
        Items[i].Direction = BearingGon(Items[i].X, Items[i].Y, Items[i + 1].X, Items[i + 1].Y);
    Items[n - 1].Direction = Items[n - 2].Direction;
}

namespace {

// Square of the distance from (x, y) to the nearest point of a box; never above the squared
// distance computed for a sample inside it, as rounding keeps the order of the differences.
inline double BoxDistance2(double x, double y, double minX, double maxX, double minY, double maxY) {
    const double gx = std::max(std::max(minX - x, x - maxX), 0.0);
    const double gy = std::max(std::max(minY - y, y - maxY), 0.0);
    return gx * gx + gy * gy;
}

// Squares of the distances from (x, y) to the two boxes of a node, both at once where the
// instructions are at hand: the same operations, so the same values.
inline void ChildLows(const double* minX, const double* maxX, const double* minY, const double* maxY, double x,
                      double y, double& low0, double& low1) {
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y), zero = _mm_setzero_pd();
    const __m128d gx = _mm_max_pd(_mm_max_pd(_mm_sub_pd(_mm_loadu_pd(minX), px), _mm_sub_pd(px, _mm_loadu_pd(maxX))), zero);
    const __m128d gy = _mm_max_pd(_mm_max_pd(_mm_sub_pd(_mm_loadu_pd(minY), py), _mm_sub_pd(py, _mm_loadu_pd(maxY))), zero);
    const __m128d low = _mm_add_pd(_mm_mul_pd(gx, gx), _mm_mul_pd(gy, gy));
    low0 = _mm_cvtsd_f64(low);
    low1 = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
#else
    low0 = BoxDistance2(x, y, minX[0], maxX[0], minY[0], maxY[0]);
    low1 = BoxDistance2(x, y, minX[1], maxX[1], minY[1], maxY[1]);
#endif
}

// Squared distances from (x, y) to the `count` samples of a leaf (count even) into d2; returns
// the lowest of them, a NaN pad left out.
inline double LeafDistances(const double* cx, const double* cy, size_t count, double x, double y, double* d2) {
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y);
    __m128d lowest = _mm_set1_pd(INFINITY);
    for (size_t i = 0; i < count; i += 2) {
        const __m128d dx = _mm_sub_pd(px, _mm_loadu_pd(cx + i)), dy = _mm_sub_pd(py, _mm_loadu_pd(cy + i));
        const __m128d d = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        _mm_storeu_pd(d2 + i, d);
        lowest = _mm_min_pd(d, lowest);   // takes the second operand when the first is NaN
    }
    return std::min(_mm_cvtsd_f64(lowest), _mm_cvtsd_f64(_mm_unpackhi_pd(lowest, lowest)));
#else
    double lowest = INFINITY;
    for (size_t i = 0; i < count; ++i) {
        const double dx = x - cx[i], dy = y - cy[i];
        d2[i] = dx * dx + dy * dy;
        if (d2[i] < lowest) lowest = d2[i];
    }
    return lowest;
#endif
}

// The same for `count` positions side by side (x, y, x, y, ...), by the same operations.
inline double PairDistances(const double* xy, size_t count, double x, double y, double* d2) {
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y);
    __m128d lowest = _mm_set1_pd(INFINITY);
    for (size_t i = 0; i < count; i += 2) {
        const __m128d a = _mm_loadu_pd(xy + 2 * i), b = _mm_loadu_pd(xy + 2 * i + 2);
        const __m128d dx = _mm_sub_pd(px, _mm_unpacklo_pd(a, b)), dy = _mm_sub_pd(py, _mm_unpackhi_pd(a, b));
        const __m128d d = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        _mm_storeu_pd(d2 + i, d);
        lowest = _mm_min_pd(d, lowest);   // takes the second operand when the first is NaN
    }
    return std::min(_mm_cvtsd_f64(lowest), _mm_cvtsd_f64(_mm_unpackhi_pd(lowest, lowest)));
#else
    double lowest = INFINITY;
    for (size_t i = 0; i < count; ++i) {
        const double dx = x - xy[2 * i], dy = y - xy[2 * i + 1];
        d2[i] = dx * dx + dy * dy;
        if (d2[i] < lowest) lowest = d2[i];
    }
    return lowest;
#endif
}

// Bit i set where d2[i] <= bound, for the `count` values of a leaf (count even, at most 32).
inline uint32_t LeafWithin(const double* d2, size_t count, double bound) {
    uint32_t within = 0;
#if defined(__SSE2__)
    const __m128d b = _mm_set1_pd(bound);
    for (size_t i = 0; i < count; i += 2)
        within |= uint32_t(_mm_movemask_pd(_mm_cmple_pd(_mm_loadu_pd(d2 + i), b))) << i;
#else
    for (size_t i = 0; i < count; ++i) within |= uint32_t(d2[i] <= bound) << i;
#endif
    return within;
}

// A grid cell is this many sample spacings wide, and the grid reaches this many cells beyond the
// samples' lowest coordinates.
constexpr double kCellSpacings = 8;
constexpr double kCellMargin = 64;
// The most slots of the cell table (32 MB, some 260,000 cells at a quarter full); a table that
// full is emptied and fills again.
constexpr size_t kCellSlotsMax = size_t{1} << 20;

// A coordinate rounded to float for steering, clamped into float's range.
inline float SteeringFloat(double v) { return static_cast<float>(std::clamp(v, double(-FLT_MAX), double(FLT_MAX))); }

// A squared distance at or below this has the same rounded root as `d2` or a smaller one: the
// search compares squares and takes roots only for such near-ties, and the scan's answer (among
// equal rounded distances, the sample nearest the head) stays its answer. Two squares with the
// same rounded root differ by less than 2^-51 of them.
inline double TieBound(double d2) { return d2 * (1 + 1e-15); }

}  // namespace

void TListPos::FillAnswer(size_t i, TNearestAnswer& a) const {
    const size_t n = Items.size();
    const TPosRecord& N = Items[i];
    a.Sample = N;
    a.RefBehind = i > 0 ? BearingGon(Items[i - 1].X, Items[i - 1].Y, N.X, N.Y) : N.Direction;
    a.RefAhead = i + 1 < n ? BearingGon(N.X, N.Y, Items[i + 1].X, Items[i + 1].Y) : N.Direction;
    a.GradeBehind = a.GradeAhead = 0;
    a.HasGradeBehind = a.HasGradeAhead = false;
    if (i > 0) {
        const TPosRecord& G = Items[i - 1];
        const double dS = G.Station - N.Station;
        a.HasGradeBehind = std::fabs(dS) > kMinGradeStationM;
        a.GradeBehind = (G.Height - N.Height) / dS;
    }
    if (i + 1 < n) {
        const TPosRecord& G = Items[i + 1];
        const double dS = G.Station - N.Station;
        a.HasGradeAhead = std::fabs(dS) > kMinGradeStationM;
        a.GradeAhead = (G.Height - N.Height) / dS;
    }
}

void TListPos::BuildIndex() {
    TNearestIndex& ix = Index;
    const size_t n = Items.size();
    ix.Revision = Revision;
    ix.Count = n;
    ix.Usable = std::all_of(Items.begin(), Items.end(),
                            [](const TPosRecord& r) { return std::isfinite(r.X) && std::isfinite(r.Y); });
    ix.Splits.clear();
    ix.Nodes.clear();
    ix.Leaves.clear();
    ix.LeafUsed = 0;
    ix.Answers.clear();
    ix.XY.clear();
    ix.OriginX = ix.OriginY = ix.CellSize = ix.CellScale = 0;
    ix.Cells.clear();
    ix.CellsUsed = ix.CellsMax = 0;
    ix.CellShift = 64;
    if (!ix.Usable || n == 0) return;
    // Halving a range leaves halves of sizes that differ by at most one, so every leaf sits at
    // the same depth: the first at which ceil(n / 2^depth) fits a leaf.
    int depth = 0;
    while (((n - 1) >> depth) + 1 > kLeafSlots) ++depth;
    // The leaves hold ceil(n / 2^depth) samples or one fewer: a scan needs look no further.
    ix.LeafUsed = (((n - 1) >> depth) + 2) & ~size_t{1};
    // The samples are put in tree order through their indices: a copy of the positions would
    // cost as much fresh memory again.
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    ix.Splits.assign((size_t{1} << depth) - 1, TNearestSplit{});
    ix.Nodes.assign(ix.Splits.size(), TNearestNode{});
    // Level by level, the ranges [cuts[j], cuts[j + 1]) of its nodes: each puts its median along
    // its wider axis at the middle, the smaller coordinates before it and the larger after.
    std::vector<size_t> cuts{0, n}, next;
    for (int d = 0; d <= depth; ++d) {
        const size_t first = (size_t{1} << d) - 1;
        next.clear();
        for (size_t j = 0; j + 1 < cuts.size(); ++j) {
            const size_t lo = cuts[j], hi = cuts[j + 1];
            double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
            for (size_t i = lo; i < hi; ++i) {
                const TPosRecord& r = Items[size_t(order[i])];
                minX = std::min(minX, r.X), maxX = std::max(maxX, r.X);
                minY = std::min(minY, r.Y), maxY = std::max(maxY, r.Y);
            }
            if (const size_t k = first + j; k > 0) {
                TNearestNode& parent = ix.Nodes[(k - 1) / 2];
                const size_t c = (k - 1) & 1;
                parent.MinX[c] = minX, parent.MaxX[c] = maxX, parent.MinY[c] = minY, parent.MaxY[c] = maxY;
            }
            if (d == depth) continue;
            const bool alongY = maxY - minY > maxX - minX;
            const size_t m = lo + (hi - lo) / 2;
            const TPosRecord* items = Items.data();
            std::nth_element(order.begin() + long(lo), order.begin() + long(m), order.begin() + long(hi),
                             [alongY, items](int32_t a, int32_t b) {
                                 return alongY ? items[a].Y < items[b].Y : items[a].X < items[b].X;
                             });
            const TPosRecord& median = Items[size_t(order[m])];
            ix.Splits[first + j] = alongY ? TNearestSplit{INFINITY, SteeringFloat(median.Y)}
                                          : TNearestSplit{SteeringFloat(median.X), INFINITY};
            next.push_back(lo);
            next.push_back(m);
        }
        if (d == depth) break;
        next.push_back(n);
        cuts.swap(next);
    }
    // The foot point's reference directions (the bearings between the sample and a neighbour)
    // and the grades to the neighbours, taken once here for every sample, by the same operations
    // as the step without the index, rather than on each query.
    const size_t leaves = cuts.size() - 1;
    ix.Answers.assign(n, TNearestAnswer{});
    for (size_t i = 0; i < n; ++i) FillAnswer(i, ix.Answers[i]);
    ix.XY.resize(2 * (n + kCellRun), NAN);
    for (size_t i = 0; i < n; ++i) ix.XY[2 * i] = Items[i].X, ix.XY[2 * i + 1] = Items[i].Y;
    // The grid's cells are kCellSpacings sample spacings wide (the median spacing, duplicates
    // left out): a cell then meets the nearest-sample regions of about that many samples, a
    // short run to scan. Its origin lies kCellMargin cells before the samples' lowest
    // coordinates; farther out, and for lines without a usable spacing, the tree answers.
    std::vector<double> spacing;
    spacing.reserve(n);
    double minX = INFINITY, minY = INFINITY;
    for (size_t i = 0; i < n; ++i) {
        minX = std::min(minX, Items[i].X), minY = std::min(minY, Items[i].Y);
        if (i + 1 < n)
            if (const double h = Distance(Items[i].X, Items[i].Y, Items[i + 1]); h > 0) spacing.push_back(h);
    }
    if (!spacing.empty()) {
        std::nth_element(spacing.begin(), spacing.begin() + long(spacing.size() / 2), spacing.end());
        const double size = kCellSpacings * spacing[spacing.size() / 2];
        const double originX = minX - kCellMargin * size, originY = minY - kCellMargin * size;
        if (std::isnormal(size) && std::isnormal(1 / size) && std::isfinite(originX) && std::isfinite(originY)) {
            ix.CellSize = size;
            ix.CellScale = 1 / size;
            ix.OriginX = originX;
            ix.OriginY = originY;
            ix.CellsMax = std::clamp(std::bit_ceil(4 * n), size_t{4096}, kCellSlotsMax);
        }
    }
    TNearestLeaf empty;
    std::fill(std::begin(empty.X), std::end(empty.X), NAN);   // a pad is never near: NaN compares false
    std::fill(std::begin(empty.Y), std::end(empty.Y), NAN);
    std::fill(std::begin(empty.Sample), std::end(empty.Sample), INT32_MAX);
    ix.Leaves.assign(leaves, empty);
    for (size_t j = 0; j < leaves; ++j)
        for (size_t i = cuts[j]; i < cuts[j + 1]; ++i) {
            TNearestLeaf& leaf = ix.Leaves[j];
            leaf.X[i - cuts[j]] = Items[size_t(order[i])].X;
            leaf.Y[i - cuts[j]] = Items[size_t(order[i])].Y;
            leaf.Sample[i - cuts[j]] = order[i];
        }
}

void TListPos::SearchIndex(double x, double y, int32_t& best, double& bestD, double& bestX, double& bestY) const {
    static_assert(kLeafSlots % 2 == 0 && kLeafSlots <= 32, "a leaf's slots are taken in pairs into one mask");
    const TNearestIndex& ix = Index;
    const size_t firstLeaf = ix.Nodes.size();
    best = INT32_MAX;
    bestD = INFINITY;
    double bound = INFINITY;   // TieBound of the best so far
    bool fetched = false;
    // Children left for later, with the squared distance to their box.
    struct Pending {
        size_t node;
        double low;
    } pending[64];
    size_t top = 0;
    size_t k = 0;
    const float fx = SteeringFloat(x), fy = SteeringFloat(y);
    // The side of a split the point lies on: 0 the first child, 1 the second.
    const auto side = [fx, fy](const TNearestSplit& split) { return size_t((fx >= split.X) | (fy >= split.Y)); };
    // Leaves the child of `node` away from the point for later, when its box is within reach;
    // false when the child on the point's side is out of reach itself.
    const auto leave = [&](size_t node, size_t second) {
        const TNearestNode& boxes = ix.Nodes[node];
        double low[2];
        ChildLows(boxes.MinX, boxes.MaxX, boxes.MinY, boxes.MaxY, x, y, low[0], low[1]);
        pending[top] = {2 * node + 2 - second, low[1 - second]};
        if (pending[top].node >= firstLeaf) {
            const char* far = reinterpret_cast<const char*>(&ix.Leaves[pending[top].node - firstLeaf]);
            for (size_t line = 0; line < sizeof(TNearestLeaf); line += 64) __builtin_prefetch(far + line);
        }
        top += pending[top].low <= bound;
        return low[second] <= bound;
    };
    for (;;) {
        bool reached = true;
        // Down along the split planes to the point's side, leaving the other child of each node
        // for later. The choices are data, not branches: a random point would mispredict half.
        // (Indexing small arrays keeps the compiler from turning the choices back into jumps.)
        // Two levels a step where the children are inner nodes too: the grandchild on the point's
        // side comes from both children's splits, read beside the node's own, so the walk waits
        // on its loads once per two levels.
        while (k < firstLeaf) {
            const size_t first = 2 * k + 1, second = side(ix.Splits[k]);
            if (first + 1 < firstLeaf) {
                const size_t g0 = side(ix.Splits[first]), g1 = side(ix.Splits[first + 1]);
                const size_t g = g0 ^ ((g0 ^ g1) & second);
                const size_t child = first + second;
                if (!leave(k, second) || !leave(child, g)) {
                    reached = false;
                    break;
                }
                k = 2 * child + 1 + g;
            } else {
                if (!leave(k, second)) {
                    reached = false;
                    break;
                }
                k = first + second;
            }
        }
        if (reached) {
            const TNearestLeaf& leaf = ix.Leaves[k - firstLeaf];
            double d2[kLeafSlots];
            const double lowest = LeafDistances(leaf.X, leaf.Y, ix.LeafUsed, x, y, d2);
            if (lowest <= bound) {
                // Only the near-ties of the leaf's nearest can still be the answer.
                bound = std::min(bound, TieBound(lowest));
                uint32_t near = LeafWithin(d2, ix.LeafUsed, bound);
                for (; near != 0; near &= near - 1) {
                    const size_t i = size_t(std::countr_zero(near));
                    const double d = std::sqrt(d2[i]);
                    const int32_t s = leaf.Sample[i];
                    if (d < bestD || (d == bestD && s < best))
                        best = s, bestD = d, bestX = leaf.X[i], bestY = leaf.Y[i];
                }
                if (!fetched) {
                    // Most often already the answer: its record is read right after the search.
                    const char* answer = reinterpret_cast<const char*>(&ix.Answers[size_t(best)]);
                    for (size_t line = 0; line < sizeof(TNearestAnswer); line += 64) __builtin_prefetch(answer + line);
                    fetched = true;
                }
            }
        }
        do {
            if (top == 0) return;
            --top;
        } while (pending[top].low > bound);
        k = pending[top].node;
    }
}

bool TListPos::SamplesWithin(double x, double y, double r, size_t limit, std::vector<int32_t>& found) const {
    const TNearestIndex& ix = Index;
    const size_t firstLeaf = ix.Nodes.size();
    const double r2 = r * r;
    found.clear();
    size_t stack[64];
    size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const size_t k = stack[--top];
        if (k >= firstLeaf) {
            const TNearestLeaf& leaf = ix.Leaves[k - firstLeaf];
            for (size_t i = 0; i < ix.LeafUsed; ++i) {
                const double dx = x - leaf.X[i], dy = y - leaf.Y[i];
                if (dx * dx + dy * dy <= r2) {   // never a NaN pad
                    if (found.size() == limit) return false;
                    found.push_back(leaf.Sample[i]);
                }
            }
            continue;
        }
        const TNearestNode& boxes = ix.Nodes[k];
        for (size_t c = 0; c < 2; ++c)
            if (BoxDistance2(x, y, boxes.MinX[c], boxes.MaxX[c], boxes.MinY[c], boxes.MaxY[c]) <= r2)
                stack[top++] = 2 * k + 1 + c;
    }
    return true;
}

bool TListPos::SettleCell(uint64_t i, uint64_t j, TNearestCell& cell) const {
    const TNearestIndex& ix = Index;
    const double size = ix.CellSize;
    // The cell's centre, and half its side widened so that the square around that centre holds
    // every point a query puts into the cell, whatever the rounding of its cell number.
    const double cx = ix.OriginX + (double(i) + 0.5) * size, cy = ix.OriginY + (double(j) + 0.5) * size;
    const double magnitude = std::fabs(cx) + std::fabs(cy) + std::fabs(ix.OriginX) + std::fabs(ix.OriginY) + size;
    const double half = 0.5 * size + 1e-6 * size + 1e-11 * magnitude;
    // Any point of the cell has a sample within centreDistance + half * sqrt(2); the nearest
    // sample of such a point thus lies within centreDistance + half * 2 sqrt(2) of the centre.
    int32_t centreBest;
    double centreD, bx, by;
    SearchIndex(cx, cy, centreBest, centreD, bx, by);
    if (!std::isfinite(centreD)) return false;
    const double reach = (centreD + 2.8285 * half) * (1 + 1e-9);
    std::vector<int32_t> near;
    if (!SamplesWithin(cx, cy, reach, 1024, near) || near.empty()) return false;
    // Of those, a sample that a neighbour in the list beats all over the cell is never the
    // answer: the difference of the two squared distances is linear in the point, so its
    // lowest over the square is at a corner. It must beat it by a margin far above the rounding
    // of the positions relative to the centre and of the query's own distances.
    const double slack = 1e-6 + 1e-14 * magnitude;
    const double corners[4][2] = {{-half, -half}, {-half, half}, {half, -half}, {half, half}};
    const auto beats = [&](size_t k, size_t s) {
        const double ax = ix.XY[2 * s] - cx, ay = ix.XY[2 * s + 1] - cy, bx = ix.XY[2 * k] - cx,
                     by = ix.XY[2 * k + 1] - cy;
        for (const auto& q : corners) {
            const double ls = (q[0] - ax) * (q[0] - ax) + (q[1] - ay) * (q[1] - ay);
            const double lk = (q[0] - bx) * (q[0] - bx) + (q[1] - by) * (q[1] - by);
            if (!(ls - lk > slack * (1 + ls))) return false;
        }
        return true;
    };
    const size_t n = ix.Count;
    int32_t lo = INT32_MAX, hi = -1;
    for (const int32_t s : near) {
        if (s >= lo && s <= hi) continue;
        const size_t u = size_t(s);
        if ((u > 0 && beats(u - 1, u)) || (u + 1 < n && beats(u + 1, u))) continue;
        lo = std::min(lo, s), hi = std::max(hi, s);
    }
    if (hi < lo || uint32_t(hi - lo) >= kCellRun) return false;
    cell.First = uint32_t(lo);
    cell.Count = uint32_t(hi - lo + 1);
    // The guess: the point's place along the chord from the run's first sample to its last.
    const double* from = &ix.XY[2 * size_t(lo)];
    const double vx = ix.XY[2 * size_t(hi)] - from[0], vy = ix.XY[2 * size_t(hi) + 1] - from[1];
    const double length2 = vx * vx + vy * vy;
    if (hi > lo && length2 > 0) {
        const double ax = vx / length2 * (hi - lo), ay = vy / length2 * (hi - lo);
        cell.AlongX = float(ax);
        cell.AlongY = float(ay);
        cell.Start = float(-((from[0] - cx) * ax + (from[1] - cy) * ay) + 0.5);
    }
    return true;
}

const TListPos::TNearestCell* TListPos::AddCell(uint64_t i, uint64_t j, uint64_t key) {
    // A cell not seen before: its run is worked out now and kept, the table at most a quarter
    // full so that a probe mostly ends at its first slot. A full table of the largest size is
    // emptied and fills again with the cells asked for from then on.
    TNearestIndex& ix = Index;
    if (4 * (ix.CellsUsed + 1) > ix.Cells.size()) {
        const size_t slots = std::max(ix.Cells.size() * 2, size_t{1024});
        if (slots > ix.CellsMax) {
            std::fill(ix.Cells.begin(), ix.Cells.end(), TNearestCell{0, 0, 0, 0, 0, 0});
            ix.CellsUsed = 0;
        } else {
            std::vector<TNearestCell, platform::LargePageAllocator<TNearestCell>> grown(slots, TNearestCell{0, 0, 0, 0, 0, 0});
            ix.CellShift = 64 - std::countr_zero(slots);
            for (const TNearestCell& c : ix.Cells)
                if (c.Key != 0) {
                    size_t s = CellSlot(c.Key, ix.CellShift);
                    while (grown[s].Key != 0) s = (s + 1) & (slots - 1);
                    grown[s] = c;
                }
            ix.Cells.swap(grown);
        }
    }
    TNearestCell settled{key, 0, 0, 0, 0, 0};
    if (!SettleCell(i, j, settled)) settled.Count = 0;
    size_t s = CellSlot(key, ix.CellShift);
    while (ix.Cells[s].Key != 0) s = (s + 1) & (ix.Cells.size() - 1);
    ix.Cells[s] = settled;
    ++ix.CellsUsed;
    return &ix.Cells[s];
}

inline bool TListPos::SearchCell(double x, double y, int32_t& best, double& bestD, double& bestX, double& bestY) {
    TNearestIndex& ix = Index;
    // The point's cell; outside the grid (and for a grid-less index) the tree answers.
    constexpr double kCells = double(uint64_t{1} << 31);
    const double fx = (x - ix.OriginX) * ix.CellScale, fy = (y - ix.OriginY) * ix.CellScale;
    if (!(fx >= 0 && fx < kCells && fy >= 0 && fy < kCells) || ix.CellScale == 0) return false;
    const uint64_t i = uint64_t(fx), j = uint64_t(fy);
    const uint64_t key = (j << 31 | i) + 1;
    const TNearestCell* cell = nullptr;
    if (!ix.Cells.empty()) {
        const size_t mask = ix.Cells.size() - 1;
        for (size_t s = CellSlot(key, ix.CellShift);; s = (s + 1) & mask) {
            if (ix.Cells[s].Key == key) {
                cell = &ix.Cells[s];
                break;
            }
            if (ix.Cells[s].Key == 0) break;
        }
    }
    if (cell == nullptr) cell = AddCell(i, j, key);
    if (cell->Count == 0) return false;
    const size_t first = cell->First;
    {
        // The guessed nearest sample's answer block is asked for now, beside the run's positions,
        // rather than after the scan. NaN and far guesses end at the run's ends.
        const double cx = ix.OriginX + (double(i) + 0.5) * ix.CellSize, cy = ix.OriginY + (double(j) + 0.5) * ix.CellSize;
        const float t = cell->AlongX * float(x - cx) + cell->AlongY * float(y - cy) + cell->Start;
        const uint32_t guess = t >= 1 ? std::min(uint32_t(std::min(t, 1e9f)), cell->Count - 1) : 0;
        const char* block = reinterpret_cast<const char*>(&ix.Answers[first + guess]);
        static_assert(sizeof(TNearestAnswer) == 128, "a block is two lines");
        __builtin_prefetch(block);
        __builtin_prefetch(block + 64);
    }
    // The run's samples, in list order: the first of the equally near is the one nearest the
    // head. Always half or all of kCellRun of them, so that the loops have a fixed length: the
    // samples after the run (or the NaN pads after the last) are farther than the run's nearest,
    // or as near and later in the list, and never change the answer.
    double d2[kCellRun];
    const bool half = cell->Count <= kCellRun / 2;
    const double* run = &ix.XY[2 * first];
    const double lowest = half ? PairDistances(run, kCellRun / 2, x, y, d2) : PairDistances(run, kCellRun, x, y, d2);
    const double bound = TieBound(lowest);
    best = INT32_MAX;
    bestD = INFINITY;
    for (uint32_t near = half ? LeafWithin(d2, kCellRun / 2, bound) : LeafWithin(d2, kCellRun, bound); near != 0;
         near &= near - 1) {
        const size_t k = size_t(std::countr_zero(near));
        const double d = std::sqrt(d2[k]);
        if (d < bestD || (d == bestD && best == INT32_MAX)) best = int32_t(first + k), bestD = d;
    }
    bestX = ix.XY[2 * size_t(best)], bestY = ix.XY[2 * size_t(best) + 1];
    return true;
}

bool TListPos::FindNearest(double x, double y, TNearestSample& result, int32_t lineSideChoice) {
    if (Items.empty()) {
        result.Sample.CrossfallLeft = 0;
        result.Sample.CrossfallRight = 0;
        return false;
    }
    const int32_t n = static_cast<int32_t>(Items.size());
    if (n >= kIndexedFrom && Index.Revision != Revision) BuildIndex();
    const bool indexed =
        n >= kIndexedFrom && Index.Usable && Index.Count == Items.size() && std::isfinite(x) && std::isfinite(y);
    int32_t best = 0;
    double bestD = 0, bestX = 0, bestY = 0;
    if (indexed) {
        if (!SearchCell(x, y, best, bestD, bestX, bestY)) SearchIndex(x, y, best, bestD, bestX, bestY);
    } else {
        bestD = Distance(x, y, Items[0]);
        for (int32_t i = 1; i < n; ++i) {
            const double d = Distance(x, y, Items[i]);
            if (d < bestD) {   // strictly nearer: ties stay with the sample nearer the head
                bestD = d;
                best = i;
            }
        }
        bestX = Items[best].X, bestY = Items[best].Y;
    }
    Cursor = n - 1;   // the scan walks the cursor to the tail

    // Everything the foot point needs of the nearest sample: read from the index in one place
    // (two cache lines, fetched while the search went on), or gathered from the list.
    TNearestAnswer gathered;
    if (!indexed) FillAnswer(size_t(best), gathered);
    const TNearestAnswer& A = indexed ? Index.Answers[size_t(best)] : gathered;
    const TPosRecord& N = A.Sample;
    const double d = bestD;
    double offset = 0;
    double along = 0;
    if (d <= kOnSampleM) {
        offset = d;
    } else {
        // From the position the search gives: the arctangent need not wait for the record.
        const double phi = std::atan2(y - bestY, x - bestX) * kRadToGon;
        // Ahead of the sample or behind it: the sign of d * cos((phi - N.Direction) * kGonToRad).
        // Behind the head or ahead of the tail (and for a NaN) the sample's own direction holds.
        const int ahead = CosineSign((phi - N.Direction) * kGonToRad);
        const double ref = ahead < 0 ? A.RefBehind : ahead > 0 ? A.RefAhead : N.Direction;
        // sin and cos make the difference wrap at 0/400 gon by themselves.
        offset = d * std::sin((phi - ref) * kGonToRad);
        along = d * std::cos((phi - ref) * kGonToRad);
    }

    // The grade towards the neighbour on the foot point's side, where there is one whose
    // station lies far enough away.
    double lineHeight = N.Height;
    if (along < 0 ? A.HasGradeBehind : A.HasGradeAhead)
        lineHeight = N.Height + along * (along < 0 ? A.GradeBehind : A.GradeAhead);

    const int32_t offsetMm = SafeRound(offset * 1000.0);
    const bool leftRule = (offsetMm < 0) | ((offsetMm == 0) & (lineSideChoice == kLineSideLeft));
    result.Sample = N;
    // Both sides' heights, one kept: the side changes from one query to the next as it will.
    result.Crossfall = Pick(leftRule, N.CrossfallLeft, N.CrossfallRight);
    const double rise = offset * result.Crossfall / 100.0;
    result.Sample.Height = Pick(leftRule, lineHeight - rise, lineHeight + rise);
    result.Sample.Station = N.Station + along;
    result.Offset = offset;
    result.LineHeight = lineHeight;
    return true;
}

