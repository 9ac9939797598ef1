/*
 * Provides the guidance geometry: rotations, the X/Y swap between world and scene order, bearings
 * in gon, and the tool and bucket points of excavator, wheel loader, survey pole and joystick
 * set-ups derived from the antenna. Also holds small conversions: dual-antenna heading, ground
 * speed, guide-line angle, truncated millimetres and number text.
 */
#include "GuidanceGeometry.h"

#include "Angles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double kRadPerGon = std::numbers::pi / 200.0;
constexpr double kRadPerDegree = std::numbers::pi / 180.0;
// The guide-line angle has always been computed with this value of pi; the scene's guide lines
// were drawn against it, so it stays.
constexpr double kGuideLinePi = 3.14159;
}  // namespace

// These turn a vector by -rad about X and Z but by +rad about Y. For example, RotateZ of (1,0,0)
// by π/2 gives (0,-1,0), and RotateY of (1,0,0) by π/2 gives (0,0,-1).
TSceneVector RotateX(const TSceneVector& v, double rad) {
    const double c = std::cos(rad), s = std::sin(rad);
    return {v.x, c * v.y + s * v.z, c * v.z - s * v.y};
}

TSceneVector RotateY(const TSceneVector& v, double rad) {
    const double c = std::cos(rad), s = std::sin(rad);
    return {c * v.x + s * v.z, v.y, c * v.z - s * v.x};
}

TSceneVector RotateZ(const TSceneVector& v, double rad) {
    const double c = std::cos(rad), s = std::sin(rad);
    return {c * v.x + s * v.y, c * v.y - s * v.x, v.z};
}

// Scene order swaps X and Y, and WorldAxes undoes the swap.
TSceneVector SceneAxes(const TWorldPoint& p) { return {p.Y, p.X, p.Z}; }
TWorldPoint WorldAxes(const TSceneVector& v) { return {v.y, v.x, v.z}; }

static TSceneVector operator+(const TSceneVector& a, const TSceneVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Bearing 0 points along +X and 100 gon along +Y. Example: base (0,0,0), 2 m at 100 gon with dz 1
// gives about (0, 2, 1).
TWorldPoint PointAtBearing(const TWorldPoint& base, double distM, double dirGon, double dzM) {
    const double a = dirGon * kRadPerGon;
    return {base.X + distM * std::cos(a), base.Y + distM * std::sin(a), base.Z + dzM};
}

double BearingGon(const TWorldPoint& from, const TWorldPoint& to) {
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    // Coincident points have no bearing, so the result is NaN. Otherwise atan2(dy, dx) follows
    // PointAtBearing's convention.
    if (dx == 0 && dy == 0) return std::numeric_limits<double>::quiet_NaN();
    return GonNormalized(std::atan2(dy, dx) / kRadPerGon);
}

// Each bearing is the machine direction plus a machine-relative angle turned from degrees to gon.
// The bucket lies TipDist along the tip bearing and the tool CentreDist along the centre bearing,
// each raised by its own height.
TExcavatorTool ExcavatorToolPoints(const TWorldPoint& antenna, double machineDirectionGon,
                                   const TGuidanceMachineData& m) {
    TExcavatorTool t;
    t.TipDirectionGon = m.TipAngle * kGonPerDegree + machineDirectionGon;
    t.BucketPos = PointAtBearing(antenna, m.TipDist, t.TipDirectionGon, m.TipHeight);
    t.CentreAngleGon = m.CentreAngle * kGonPerDegree;
    t.ToolDirectionGon = machineDirectionGon + t.CentreAngleGon;
    t.ToolPos = PointAtBearing(antenna, m.CentreDist, t.ToolDirectionGon, m.CentreHeight);
    t.HeadingSlotGon = machineDirectionGon + kSlewHeadingFactor * m.Slew;
    return t;
}

// The chain is computed in world doubles with scene axes. The scene's own local coordinates
// differ from these only by its origin, a translation, which the offsets do not see.
TWheelLoaderTool WheelLoaderToolPoints(const TWorldPoint& antenna, double loaderHeadingGon,
                                       const TSceneVector& antennaOffset, const TGuidanceMachineData& m,
                                       int bucketEdge) {
    const double heading = loaderHeadingGon * kRadPerGon;
    TWheelLoaderTool t;
    t.a = SceneAxes(antenna);
    // The antenna offset is turned by pitch, then roll, then heading, giving r. Point p then lies
    // CentreDist ahead of r and CentreHeight above it in the heading frame.
    const TSceneVector o =
        RotateZ(RotateY(RotateX(antennaOffset, m.Pitch * kRadPerDegree), m.Roll * kRadPerDegree), heading);
    t.r = t.a + o;
    t.p = t.r + RotateZ({0, m.CentreDist, m.CentreHeight}, heading);
    TSceneVector b;
    // Any bucketEdge other than -1 or 1 leaves b at zero, so the bucket point equals p.
    if (bucketEdge == -1) b = {-m.CurrentBucketWidthLeft, 0, 0};
    if (bucketEdge == 1) b = {m.CurrentBucketWidthRight, 0, 0};
    // BucketTilt is stored as 270 minus the received value, so this is the received tilt.
    b = RotateZ(RotateY(b, (270.0 - m.BucketTilt) * kRadPerDegree), heading);
    t.q = t.p + b;
    t.ToolPos = WorldAxes(t.r);
    t.BucketPos = WorldAxes(t.q);
    t.PosePoint = WorldAxes(t.p);
    return t;
}

TWorldPoint SurveyToolPos(const TWorldPoint& antenna, double mastM) { return {antenna.X, antenna.Y, antenna.Z - mastM}; }

TJoystickTool JoystickToolPoint(const TWorldPoint& antenna, double machineDirectionGon, const TSceneVector& chassis,
                                const TSceneVector& bucket, double distGpsToCenterM, double mastHeightM) {
    TJoystickTool t;
    t.TipDist = std::hypot(bucket.x - chassis.x, bucket.y - chassis.y) + distGpsToCenterM;
    t.TipHeight = (bucket.z - chassis.z) - mastHeightM;
    t.ToolPos = PointAtBearing(antenna, t.TipDist, machineDirectionGon, t.TipHeight);
    return t;
}

double DualAntennaHeadingGon(int quality0, double x0, double y0, int quality1, double x1, double y1) {
    // A heading needs both receivers at quality 1; otherwise the no-heading marker is returned.
    if (quality0 != 1 || quality1 != 1) return kNoHeadingGon;
    return -std::atan2(x0 - x1, y0 - y1) * 200.0 / std::numbers::pi;
}

double GroundSpeedMs(double prevX, double prevY, double x, double y, double elapsedMs) {
    const double speed = std::hypot(prevX - x, prevY - y) / (elapsedMs / 1000.0);
    // A zero elapsed time gives inf or NaN, which is reported as 0.
    return std::isfinite(speed) ? speed : 0.0;
}

std::optional<double> GuideLineAngleDeg(double prevX, double prevY, double curX, double curY) {
    const double dX = prevX - curX, dY = prevY - curY;
    const double dist = std::sqrt(dX * dX + dY * dY);
    if (!(dist > 0) || !std::isfinite(dist)) return std::nullopt;
    // Rounding can put |dX| / dist a hair above 1 when dY is 0.
    const double a = std::asin(std::clamp(dX / dist, -1.0, 1.0)) * 180.0 / kGuideLinePi;
    // Example: prev (0,1) and cur (0,0) give dX 0, dY 1 and a = 0, so the angle is 270.
    return dY > 0 ? a + 270.0 : 90.0 - a;
}

std::optional<std::int32_t> TruncatedMillimetres(double metres) {
    // Truncates toward zero: -1.2345 m gives -1234. NaN, infinity or a value beyond the int32
    // range gives none.
    const double mm = std::trunc(metres * 1000.0);
    if (!std::isfinite(mm) || mm < static_cast<double>(INT32_MIN) || mm > static_cast<double>(INT32_MAX))
        return std::nullopt;
    return static_cast<std::int32_t>(mm);
}

std::string FloatToStr(double value) {
    char buf[64];
    // Produces the shortest text that reads back as the same double, always with '.' as separator;
    // 0.1 gives "0.1".
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
