/*
 * Finds an excavator's slewing centre by fitting circles through triples of antenna positions.
 * CircleAxis intersects the bisector planes of two chords. Each centre finder flattens its points
 * to one mean height, evaluates the axis there and averages the accepted centres. HalfCircleCentre
 * and DirectionPointsCentre record their triangles in TriangleStore, while LatestPointsCentre only
 * clears it. The last two also write FoundCentre into the shared state. The remaining functions
 * give the travel direction, plot pixels and direction texts.
 */
#include "AntennaCentre.h"

#include "Angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double planDistance(const TCentrePoint& a, const TCentrePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

void storeTriangle(TAntennaCentreState& s, const TCentrePoint& a, const TCentrePoint& b, const TCentrePoint& c,
                   const TCentrePoint& centre) {
    // A full store keeps its size: the newest triangle takes the last four entries.
    if (s.TriangleStore.size() > kTriangleStoreMax) s.TriangleStore.resize(s.TriangleStore.size() - 4);
    // Entries grow four at a time and only a size above 1200 is trimmed, so the store stops at
    // 1204 entries (301 triangles), and each newest triangle replaces the previous newest.
    s.TriangleStore.insert(s.TriangleStore.end(), {a, b, c, centre});
}

bool slotUsed(const TCentrePoint& p) { return p.X != 0; }

}  // namespace

std::optional<TCircleAxis> CircleAxis(const TCentrePoint& a, const TCentrePoint& b, const TCentrePoint& c) {
    // n1 . P = d1 and n2 . P = d2, solved for X and Y as functions of Z.
    const double n1x = b.X - a.X, n1y = b.Y - a.Y, n1z = b.Z - a.Z;
    const double n2x = c.X - b.X, n2y = c.Y - b.Y, n2z = c.Z - b.Z;
    // Each d is its normal dotted with the chord's midpoint, so the planes hold the points
    // equidistant from a and b, and from b and c.
    const double d1 = (n1x * (a.X + b.X) + n1y * (a.Y + b.Y) + n1z * (a.Z + b.Z)) / 2;
    const double d2 = (n2x * (b.X + c.X) + n2y * (b.Y + c.Y) + n2z * (b.Z + c.Z)) / 2;
    const double det = n1x * n2y - n1y * n2x;
    // Collinear in plan (or two points on top of each other): the planes do not meet in a line
    // that crosses every height, and there is no circle.
    const double scale = std::hypot(n1x, n1y) * std::hypot(n2x, n2y);
    // det divided by scale is the sine of the plan angle between AB and BC, so the test does not
    // depend on the chord lengths.
    if (!(scale > 0) || std::fabs(det) <= 1e-9 * scale) return std::nullopt;
    TCircleAxis axis;
    // Cramer's rule on n1x X + n1y Y = d1 - n1z Z and its n2 twin. Example: a (0,0,0), b (1,1,0),
    // c (2,0,0) give d1 = d2 = 1, det = -2, X0 = 1 and Y0 = 0.
    axis.X0 = (d1 * n2y - d2 * n1y) / det;
    axis.Y0 = (n1x * d2 - n2x * d1) / det;
    axis.DX = (n2z * n1y - n1z * n2y) / det;
    axis.DY = (n1z * n2x - n1x * n2z) / det;
    if (!std::isfinite(axis.X0) || !std::isfinite(axis.Y0) || !std::isfinite(axis.DX) || !std::isfinite(axis.DY))
        return std::nullopt;
    return axis;
}

bool AddLatestPoint(TAntennaCentreState& s, const TCentrePoint& p, double distGpsToCenter) {
    const TCentrePoint& newest = s.LatestPoints[5];
    const double step = distGpsToCenter / 5;
    // Either plan coordinate must move strictly more than radius / 5, which is 1 m for a 5 m
    // radius. A NaN comparison fails, so a NaN point is not taken.
    if (!(std::fabs(p.X - newest.X) > step || std::fabs(p.Y - newest.Y) > step)) return false;
    for (int i = 1; i < 5; ++i) s.LatestPoints[i] = s.LatestPoints[i + 1];
    s.LatestPoints[5] = p;
    return true;
}

bool AddHalfCirclePoint(TAntennaCentreState& s, const TCentrePoint& p) {
    if (!s.HalfCirclePoints.empty() && planDistance(p, s.HalfCirclePoints.back()) < 0.05) return false;
    // Once full, each new point replaces only the newest one, so the first 99 stay fixed.
    if (s.HalfCirclePoints.size() >= kHalfCircleMaxPoints) s.HalfCirclePoints.back() = p;
    else s.HalfCirclePoints.push_back(p);
    return true;
}

int DirectionSlot(double machineDirectionGon) {
    const long slot = std::lround(machineDirectionGon);
    // The double modulo keeps negative gons in range: -1.2 rounds to -1, and (-1 % 400 + 400) %
    // 400 gives 399.
    return static_cast<int>(((slot % kDirectionSlots) + kDirectionSlots) % kDirectionSlots);
}

void ClearDirectionPoints(TAntennaCentreState& s) {
    s.DirectionPoints.fill({});
    s.DirectionPointCount = 0;
}

std::optional<THalfCircleResult> HalfCircleCentre(TAntennaCentreState& s) {
    std::vector<TCentrePoint>& pts = s.HalfCirclePoints;
    const int n = static_cast<int>(pts.size());
    if (n < static_cast<int>(kHalfCircleMinPoints)) return std::nullopt;
    double h = 0;
    for (const TCentrePoint& p : pts) h += p.Z;
    h /= n;
    // The mean height overwrites the points in the shared state, so every circle axis is evaluated
    // at one height.
    for (TCentrePoint& p : pts) p.Z = h;
    const auto P = [&pts](int oneBased) -> const TCentrePoint& { return pts[static_cast<size_t>(oneBased - 1)]; };
    double sumX = 0, sumY = 0;
    int count = 0;
    const auto triangle = [&](const TCentrePoint& a, const TCentrePoint& b, const TCentrePoint& c) {
        const std::optional<TCircleAxis> axis = CircleAxis(a, b, c);
        if (!axis) return;
        const TCentrePoint centre = axis->At(h);
        storeTriangle(s, a, b, c, centre);
        sumX += centre.X;
        sumY += centre.Y;
        ++count;
    };
    // Indices are one-based with integer division. For n = 12 this loop gives (1,6,12), (2,6,11)
    // and (3,6,10), and the next gives three triangles for o = 1 and five for o = 2. That is
    // eleven in all, with (2,6,11) counted twice in the mean.
    for (int i = 1; i <= n / 4; ++i) triangle(P(i), P(n / 2), P(n + 1 - i));
    for (int o = 1; o <= n / 6; ++o)
        for (int j = 0; j <= 2 * o; ++j) triangle(P(1 + j), P((n - 2 * o) / 2 + j), P(n - 2 * o + j));
    if (count == 0) return std::nullopt;
    THalfCircleResult r;
    r.Centre = {sumX / count, sumY / count, h};
    double radius = 0;
    for (const TCentrePoint& p : pts) radius += planDistance(p, r.Centre);
    r.Radius = radius / n;
    return r;
}

std::optional<TCentrePoint> LatestPointsCentre(TAntennaCentreState& s, double distGpsToCenter) {
    s.TriangleStore.clear();
    const double h = s.LatestPoints[5].Z;
    for (TCentrePoint& p : s.LatestPoints)
        if (p.Z == 0) p.Z = h;
    double sumX = 0, sumY = 0, lastDeviation = 0;
    int count = 0;
    for (int first = 1; first <= 3; ++first) {
        const TCentrePoint &a = s.LatestPoints[first], &b = s.LatestPoints[first + 1], &c = s.LatestPoints[first + 2];
        const std::optional<TCircleAxis> axis = CircleAxis(a, b, c);
        if (!axis) continue;
        const TCentrePoint centre = axis->At(h);
        const double d = std::fabs(planDistance(centre, a) - distGpsToCenter);
        if (d > 0.3) continue;
        sumX += centre.X;
        sumY += centre.Y;
        lastDeviation = d;
        ++count;
    }
    if (count == 0) return std::nullopt;
    s.FoundCentre = {sumX / count, sumY / count, h};
    s.CentreDeviation = lastDeviation / count;
    return s.FoundCentre;
}

std::optional<TDirectionCentreResult> DirectionPointsCentre(TAntennaCentreState& s, double distGpsToCenter,
                                                            const TCentrePoint& centerPos, std::mt19937& random) {
    if (s.DirectionPointCount <= 10) return std::nullopt;
    s.TriangleStore.clear();
    std::vector<int> used;
    double sumZ = 0;
    for (int i = 0; i < kDirectionSlots; ++i) {
        TCentrePoint& p = s.DirectionPoints[static_cast<size_t>(i)];
        // Heights outside -500..10000 become 0 before the used slots are averaged, and so does
        // NaN, which fails both comparisons.
        if (!(p.Z > -500 && p.Z < 10000)) p.Z = 0;
        if (slotUsed(p)) {
            used.push_back(i);
            sumZ += p.Z;
        } else {
            s.LastEmptySlot = i;
        }
    }
    if (used.size() < 3) return std::nullopt;
    const double h = sumZ / static_cast<double>(used.size());
    for (int i : used) s.DirectionPoints[static_cast<size_t>(i)].Z = h;

    std::uniform_int_distribution<int> anySlot(0, kDirectionSlots - 1);
    // A used slot other than the ones already chosen, by up to 10000 draws.
    const auto pick = [&](int notA, int notB) -> std::optional<int> {
        for (int draw = 0; draw < 10000; ++draw) {
            const int k = anySlot(random);
            if (k != notA && k != notB && slotUsed(s.DirectionPoints[static_cast<size_t>(k)])) return k;
        }
        return std::nullopt;
    };
    TDirectionCentreResult r;
    double sumX = 0, sumY = 0, sumDX = 0, sumDY = 0, lastDeviation = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        const std::optional<int> i1 = pick(-1, -1);
        const std::optional<int> i2 = i1 ? pick(*i1, -1) : std::nullopt;
        const std::optional<int> i3 = i2 ? pick(*i1, *i2) : std::nullopt;
        // A trial is skipped when any of its three picks finds no used slot within its draws.
        if (!i3) continue;
        std::array<int, 3> k{*i1, *i2, *i3};
        std::sort(k.begin(), k.end());
        const auto gap = [](int from, int to) { return ((to - from) % kDirectionSlots + kDirectionSlots) % kDirectionSlots; };
        // After sorting, the gaps are plain differences, and consecutive picks must lie 5 slots
        // (gon) apart. The same triple may be drawn and counted in several trials.
        if (gap(k[0], k[1]) < 5 || gap(k[1], k[2]) < 5) continue;
        const TCentrePoint &e = s.DirectionPoints[static_cast<size_t>(k[0])], &f = s.DirectionPoints[static_cast<size_t>(k[1])],
                           &g = s.DirectionPoints[static_cast<size_t>(k[2])];
        const std::optional<TCircleAxis> axis = CircleAxis(e, f, g);
        if (!axis) continue;
        const TCentrePoint centre = axis->At(h);
        // The radius is measured to the middle slot f, and the tolerance is a tenth of the
        // expected radius, e.g. 0.4 m for 4 m.
        const double deviation = std::fabs(distGpsToCenter - planDistance(centre, f));
        if (deviation > distGpsToCenter / 10) {
            r.LastRejectedDeviation = deviation;
            continue;
        }
        // Kept even far from the old centre: the machine may have driven away from it.
        if (std::fabs(centre.X - centerPos.X) > 10 || std::fabs(centre.Y - centerPos.Y) > 10) r.FarTrial = true;
        storeTriangle(s, e, f, g, centre);
        sumX += centre.X;
        sumY += centre.Y;
        sumDX += axis->DX;
        sumDY += axis->DY;
        lastDeviation = deviation;
        ++r.Accepted;
    }
    if (r.Accepted < 5) return std::nullopt;
    s.FoundCentre = {sumX / r.Accepted, sumY / r.Accepted, h};
    s.FoundAxisDX = sumDX / r.Accepted;
    s.FoundAxisDY = sumDY / r.Accepted;
    s.CentreDeviation = lastDeviation / r.Accepted;
    r.Centre = s.FoundCentre;
    return r;
}

bool DirectionCentreApplies(const TAntennaCentreState& s, const TDirectionCentreResult& r, int headingSource,
                            const TCentrePoint& centerPos) {
    if (r.Accepted < 10 || s.CentreDeviation > 0.02) return false;
    return !(headingSource == 2 && planDistance(r.Centre, centerPos) < 0.002);
}

double TravelDirection(const TCentrePoint& p, const TCentrePoint& q) {
    // Example: P one metre north of Q gives atan2(1, 0) = pi / 2 and a raw value of -200 gon
    // before NormalizeGon, and P one metre east of Q gives -100.
    double gon = -std::atan2(p.X - q.X, p.Y - q.Y) * 200 / std::numbers::pi - 100;
    NormalizeGon(gon);
    return gon;
}

double CalculateTravelDirection(const TAntennaCentreState& s, bool travelMode, bool& capture, TTravelState& t) {
    // The older slot is passed first: slot 4 then slot 5 here, and slot 1 then slot 4 in travel
    // mode.
    if (!travelMode) return TravelDirection(s.LatestPoints[4], s.LatestPoints[5]);
    double a = TravelDirection(s.LatestPoints[1], s.LatestPoints[4]);
    if (capture) {
        capture = false;
        t.Reference = a;
    }
    const double ra = a * std::numbers::pi / 200, rr = t.Reference * std::numbers::pi / 200;
    const double chord = std::hypot(std::cos(ra) - std::cos(rr), std::sin(ra) - std::sin(rr));
    // The chord between the two unit directions is 2 sin(delta / 2). Exactly opposite directions
    // give 2, so the result is turned by 200 gon.
    t.Reversed = chord > 1.5;
    if (t.Reversed) {
        a -= 200;
        NormalizeGon(a);
    }
    return a;
}

TPlotPixel PlotPixel(double X, double Y, double originX, double originY, double scale) {
    // Screen y grows southwards. Example: scale 10 with a point 1.26 m east and 0.5 m north of the
    // origin gives pixel (13, -5).
    return {static_cast<int>(std::lround((Y - originY) * scale)), static_cast<int>(std::lround((originX - X) * scale))};
}

double NextPlotScale(double scale) { return scale < 200 ? scale * 10 : scale / 10; }

namespace {
// "000.0": at least three digits before the point, one after, rounded half away from zero.
std::string ThreeDigitsOneDecimal(double v) {
    if (!std::isfinite(v)) v = 0;
    const long long tenths = std::llround(std::fabs(v) * 10.0);
    std::string whole = std::to_string(tenths / 10);
    if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
    // Example: -3.96 gives 40 tenths and "-004.0", -0.04 rounds to 0 tenths and loses its sign,
    // and 1234.56 gives "1234.6".
    return (v < 0 && tenths != 0 ? "-" : "") + whole + "." + std::to_string(tenths % 10);
}
}  // namespace

TDirectionTexts DirectionTexts(double singleGon, double dualGon, double combinedGon) {
    // The spacing lines the three numbers up under each other.
    return {"Single GPS direction: " + ThreeDigitsOneDecimal(singleGon),
            "Dual GPS direction:   " + ThreeDigitsOneDecimal(dualGon),
            "Combined direction:   " + ThreeDigitsOneDecimal(combinedGon)};
}
