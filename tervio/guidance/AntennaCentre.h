// The geometry of the antenna-centre calibration: an excavator with one antenna on its upper
// carriage finds its slewing centre from the circle the antenna describes, three ways (a deliberate
// half circle, the newest positions, and positions collected per whole gon of heading), and blade
// machines and wheel loaders get a travel direction from their last positions. Plain functions over
// the collected points; the calibration window holds the state and applies the results.
//
// Points are local grid metres: X north, Y east, Z up.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct TCentrePoint {
    double X = 0, Y = 0, Z = 0;
};

// The axis of the circle through three points, where the perpendicular bisector planes of AB and
// BC meet: X = X0 + Z * DX, Y = Y0 + Z * DY.
struct TCircleAxis {
    double X0 = 0, Y0 = 0, DX = 0, DY = 0;
    TCentrePoint At(double h) const { return {X0 + h * DX, Y0 + h * DY, h}; }
};

// None when the three points are collinear in plan (no circle) or the result is not finite.
std::optional<TCircleAxis> CircleAxis(const TCentrePoint& a, const TCentrePoint& b, const TCentrePoint& c);

inline constexpr int kDirectionSlots = 400;
inline constexpr size_t kHalfCircleMaxPoints = 100;
inline constexpr size_t kHalfCircleMinPoints = 11;
inline constexpr size_t kTriangleStoreMax = 1200;
inline constexpr double kMaxAntennaRadius = 10.0;

struct TAntennaCentreState {
    // Slot 5 is the newest accepted position, 1..4 the older ones; slot 0 is only reset.
    std::array<TCentrePoint, 6> LatestPoints{};
    // One point per whole gon of machine heading; X = 0 marks an empty slot.
    std::array<TCentrePoint, kDirectionSlots> DirectionPoints{};
    int DirectionPointCount = 0;
    std::vector<TCentrePoint> HalfCirclePoints;   // at most kHalfCircleMaxPoints
    // Three vertices and the centre of each accepted triangle.
    std::vector<TCentrePoint> TriangleStore;
    TCentrePoint FoundCentre;
    double FoundAxisDX = 0, FoundAxisDY = 0;
    double CentreDeviation = 0;
    int LastEmptySlot = 0;
};

// The latest points move on when the position is farther than radius / 5 from slot 5 in X or in Y;
// true when they moved.
bool AddLatestPoint(TAntennaCentreState& s, const TCentrePoint& p, double distGpsToCenter);
// A half-circle point when 0.05 m or more (in plan) from the last one; the 100th slot is overwritten
// after that. True when taken.
bool AddHalfCirclePoint(TAntennaCentreState& s, const TCentrePoint& p);
// The direction slot of a heading: the nearest whole gon, in 0..399 (399.6 -> 0).
int DirectionSlot(double machineDirectionGon);
void ClearDirectionPoints(TAntennaCentreState& s);

// The half-circle centre: triangles over the collected points at their mean height. None with fewer
// than 11 points or no usable triangle. `Radius` is the mean plan distance of the points, unlimited.
struct THalfCircleResult {
    TCentrePoint Centre;   // at the mean antenna height
    double Radius = 0;
};
std::optional<THalfCircleResult> HalfCircleCentre(TAntennaCentreState& s);

// The centre from the three triangles of the latest points: triangles whose radius differs from
// `distGpsToCenter` by more than 0.3 m are left out. Sets FoundCentre and CentreDeviation; the
// centre at the height of slot 5.
std::optional<TCentrePoint> LatestPointsCentre(TAntennaCentreState& s, double distGpsToCenter);

// The centre from 1000 random triangles of the direction slots (more than 10 used). `Accepted` is
// the number of trials that passed; a result needs at least 5. Sets FoundCentre, FoundAxisDX/DY,
// CentreDeviation and LastEmptySlot.
struct TDirectionCentreResult {
    TCentrePoint Centre;   // at the mean slot height
    int Accepted = 0;
    double LastRejectedDeviation = -1;   // for the status text; -1: none rejected
    bool FarTrial = false;               // an accepted trial more than 10 m from the old centre
};
std::optional<TDirectionCentreResult> DirectionPointsCentre(TAntennaCentreState& s, double distGpsToCenter,
                                                            const TCentrePoint& centerPos, std::mt19937& random);
// Whether a direction-points result replaces the centre: 10 accepted trials, deviation figure at
// most 0.02, and not a move below 0.002 m of a centre that already is the heading source.
bool DirectionCentreApplies(const TAntennaCentreState& s, const TDirectionCentreResult& r, int headingSource,
                            const TCentrePoint& centerPos);

// Travel direction from Q to P, gon, 0 north, clockwise.
double TravelDirection(const TCentrePoint& p, const TCentrePoint& q);
struct TTravelState {
    double Reference = 0;   // gon
    bool Reversed = false;
};
// The machine's travel direction from its latest points. With `travelMode` the direction of the
// last three moves is compared with the forward reference (taken once when `capture` is set, which
// is then cleared); more than about 108 gon off the reference counts as reversing.
double CalculateTravelDirection(const TAntennaCentreState& s, bool travelMode, bool& capture, TTravelState& t);

// The plot: pixel of a local point, origin at the top-left corner, `scale` pixels per metre.
struct TPlotPixel {
    int x = 0, y = 0;
    bool operator==(const TPlotPixel&) const = default;
};
TPlotPixel PlotPixel(double X, double Y, double originX, double originY, double scale);
// A double click: x10 below 200, else /10.
double NextPlotScale(double scale);

// The calibration window's three direction lines, renewed on every main-timer tick: the direction
// from the rotation centre (one antenna), the dual-antenna direction (negative: the direction
// receiver has none) and the machine direction guidance uses, all gon, each as "000.0".
struct TDirectionTexts {
    std::string Single, Dual, Combined;
};
TDirectionTexts DirectionTexts(double singleGon, double dualGon, double combinedGon);
// The lines' captions until the first tick.
inline constexpr const char* kDirectionCaptionCombined = "Direction (Combined)";
inline constexpr const char* kDirectionCaptionDual = "Direction (Dual GPS)";
inline constexpr const char* kDirectionCaptionSingle = "Direction (Single GPS)";
