#include "TlPos.h"

#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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
    if (n == 1) {
        Items[0].Direction = 0;
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i)
        Items[i].Direction = BearingGon(Items[i].X, Items[i].Y, Items[i + 1].X, Items[i + 1].Y);
    Items[n - 1].Direction = Items[n - 2].Direction;
}

namespace {
// Leaves of the tree hold at most this many samples.
constexpr size_t kLeafSamples = 8;
}  // namespace

void TListPos::BuildIndex() {
    TNearestIndex& ix = Index;
    const size_t n = Items.size();
    ix.Revision = Revision;
    ix.Count = n;
    ix.Usable = std::all_of(Items.begin(), Items.end(),
                            [](const TPosRecord& r) { return std::isfinite(r.X) && std::isfinite(r.Y); });
    ix.X.clear();
    ix.Y.clear();
    ix.Sample.clear();
    ix.Axis.clear();
    if (!ix.Usable) return;
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    ix.Axis.assign(n, 0);
    // Each range [lo, hi) above leaf size puts its median along the wider axis at the middle,
    // the smaller coordinates before it and the larger after it.
    struct Range {
        size_t lo, hi;
    };
    std::vector<Range> todo{{0, n}};
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        if (r.hi - r.lo <= kLeafSamples) continue;
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (size_t i = r.lo; i < r.hi; ++i) {
            const TPosRecord& s = Items[order[i]];
            minX = std::min(minX, s.X), maxX = std::max(maxX, s.X);
            minY = std::min(minY, s.Y), maxY = std::max(maxY, s.Y);
        }
        const uint8_t axis = maxY - minY > maxX - minX ? 1 : 0;
        const size_t m = r.lo + (r.hi - r.lo) / 2;
        std::nth_element(order.begin() + long(r.lo), order.begin() + long(m), order.begin() + long(r.hi),
                         [&](int32_t a, int32_t b) { return axis ? Items[a].Y < Items[b].Y : Items[a].X < Items[b].X; });
        ix.Axis[m] = axis;
        todo.push_back({r.lo, m});
        todo.push_back({m + 1, r.hi});
    }
    ix.X.resize(n);
    ix.Y.resize(n);
    for (size_t i = 0; i < n; ++i) ix.X[i] = Items[order[i]].X, ix.Y[i] = Items[order[i]].Y;
    ix.Sample = std::move(order);
}

void TListPos::SearchIndex(size_t lo, size_t hi, double x, double y, int32_t& best, double& bestD) const {
    const TNearestIndex& ix = Index;
    auto visit = [&](size_t i) {
        const double dx = x - ix.X[i], dy = y - ix.Y[i];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < bestD || (d == bestD && ix.Sample[i] < best)) bestD = d, best = ix.Sample[i];
    };
    while (hi - lo > kLeafSamples) {
        const size_t m = lo + (hi - lo) / 2;
        visit(m);
        const double diff = ix.Axis[m] ? y - ix.Y[m] : x - ix.X[m];
        // Every sample past the split is at least |diff| away; the margin covers rounding, so a
        // sample as near as the best (a tie) is never skipped.
        if (diff < 0) {
            SearchIndex(lo, m, x, y, best, bestD);
            if (-diff > bestD * (1 + 1e-9)) return;
            lo = m + 1;
        } else {
            SearchIndex(m + 1, hi, x, y, best, bestD);
            if (diff > bestD * (1 + 1e-9)) return;
            hi = m;
        }
    }
    for (size_t i = lo; i < hi; ++i) visit(i);
}

bool TListPos::FindNearest(double x, double y, TNearestSample& result, int32_t lineSideChoice) {
    if (Items.empty()) {
        result.Sample.CrossfallLeft = 0;
        result.Sample.CrossfallRight = 0;
        return false;
    }
    const int32_t n = static_cast<int32_t>(Items.size());
    int32_t best = 0;
    double bestD = Distance(x, y, Items[0]);
    if (n >= kIndexedFrom && Index.Revision != Revision) BuildIndex();
    if (n >= kIndexedFrom && Index.Usable && Index.Count == Items.size() && std::isfinite(x) && std::isfinite(y)) {
        best = INT32_MAX;
        bestD = INFINITY;
        SearchIndex(0, Items.size(), x, y, best, bestD);
    } else {
        for (int32_t i = 1; i < n; ++i) {
            const double d = Distance(x, y, Items[i]);
            if (d < bestD) {   // strictly nearer: ties stay with the sample nearer the head
                bestD = d;
                best = i;
            }
        }
    }
    Cursor = n - 1;   // the scan walks the cursor to the tail

    const TPosRecord& N = Items[best];
    const bool hasPrev = best > 0;
    const bool hasNext = best + 1 < n;
    const double d = bestD;
    double offset = 0;
    double along = 0;
    if (d <= kOnSampleM) {
        offset = d;
    } else {
        const double phi = std::atan2(y - N.Y, x - N.X) * kRadToGon;
        const double a0 = d * std::cos((phi - N.Direction) * kGonToRad);
        double ref = N.Direction;
        if (a0 < 0 && hasPrev)
            ref = BearingGon(Items[best - 1].X, Items[best - 1].Y, N.X, N.Y);
        else if (a0 >= 0 && hasNext)
            ref = BearingGon(N.X, N.Y, Items[best + 1].X, Items[best + 1].Y);
        // sin and cos make the difference wrap at 0/400 gon by themselves.
        offset = d * std::sin((phi - ref) * kGonToRad);
        along = d * std::cos((phi - ref) * kGonToRad);
    }

    double lineHeight = N.Height;
    const int32_t gradeIndex = along < 0 ? best - 1 : best + 1;
    if (gradeIndex >= 0 && gradeIndex < n) {
        const TPosRecord& G = Items[gradeIndex];
        const double dS = G.Station - N.Station;
        if (std::fabs(dS) > kMinGradeStationM) lineHeight = N.Height + along * ((G.Height - N.Height) / dS);
    }

    const int32_t offsetMm = SafeRound(offset * 1000.0);
    const bool leftRule = offsetMm < 0 || (offsetMm == 0 && lineSideChoice == kLineSideLeft);
    result.Sample = N;
    if (leftRule) {
        result.Crossfall = N.CrossfallLeft;
        result.Sample.Height = lineHeight - offset * result.Crossfall / 100.0;
    } else {
        result.Crossfall = N.CrossfallRight;
        result.Sample.Height = lineHeight + offset * result.Crossfall / 100.0;
    }
    result.Sample.Station = N.Station + along;
    result.Offset = offset;
    result.LineHeight = lineHeight;
    return true;
}
