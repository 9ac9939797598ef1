#include "TlPos.h"

#include "Numbers.h"

#include <cmath>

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

bool TListPos::FindNearest(double x, double y, TNearestSample& result, int32_t lineSideChoice) {
    if (Items.empty()) {
        result.Sample.CrossfallLeft = 0;
        result.Sample.CrossfallRight = 0;
        return false;
    }
    const int32_t n = static_cast<int32_t>(Items.size());
    int32_t best = 0;
    double bestD = Distance(x, y, Items[0]);
    for (int32_t i = 1; i < n; ++i) {
        const double d = Distance(x, y, Items[i]);
        if (d < bestD) {   // strictly nearer: ties stay with the sample nearer the head
            bestD = d;
            best = i;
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
