// The geometry of the guidance step as plain functions: where the tool and the bucket are for
// each machine system, given the antenna position, the machine direction and the values the
// machine-control program reports. No state, no scene, no settings file.
//
// Conventions. World positions: local grid metres, X north, Y east, Z up. Directions: grid
// bearings in gon (400 to the turn); a point at distance d in direction a from a base lies at
// (base.X + d cos(a pi/200), base.Y + d sin(a pi/200)). Scene vectors: x east, y north, z up.
// Machine angles arrive in degrees; degrees become gon by x 400/360.
#pragma once
#include "TerrainServices.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr double kGonPerDegree = 400.0 / 360.0;
inline constexpr double kNoHeadingGon = 9999.0;

// The machine record's values the guidance step uses, as the machine link publishes them:
// `Slew` already in gon, `BucketTilt` stored as 270 - received value, the rest in degrees and
// metres. `CentreAngle` stays in degrees here; the guidance step converts its own copy.
struct TGuidanceMachineData {
    std::uint8_t Bno = 0;
    std::uint8_t BucketChange = 0;
    double CentreAngle = 0, CentreDist = 0, CentreHeight = 0;
    double TipAngle = 0, TipDist = 0, TipHeight = 0;
    double Slew = 0, Pitch = 0, Roll = 0, BucketTilt = 0;
    double GpsOff = 0, CenterOffset = 0, CentDistOffset = 0, MainBoom = 0, Boom2 = 0, DipperStick = 0;
    double CurrentBucketLength = 0, CurrentBucketWidthLeft = 0, CurrentBucketWidthRight = 0;
    double ProtocolVersion = 0;
    // The bucket name as it may be used as a settings key (already cleaned by the machine link).
    std::string BucketKey;
    // The machine link's reader session the record came on (0: not from the link).
    std::uint64_t LinkSession = 0;
};

// Copies the fields of the machine link's block (any record with these field names) into the
// guidance view. `bucketKey` is the link's cleaned bucket name.
template <class MachineRecord>
TGuidanceMachineData GuidanceMachineView(const MachineRecord& m, std::string bucketKey) {
    TGuidanceMachineData v;
    v.Bno = m.Bno;
    v.BucketChange = m.BucketChange;
    v.CentreAngle = m.CentreAngle;
    v.CentreDist = m.CentreDist;
    v.CentreHeight = m.CentreHeight;
    v.TipAngle = m.TipAngle;
    v.TipDist = m.TipDist;
    v.TipHeight = m.TipHeight;
    v.Slew = m.Slew;
    v.Pitch = m.Pitch;
    v.Roll = m.Roll;
    v.BucketTilt = m.BucketTilt;
    v.GpsOff = m.GpsOff;
    v.CenterOffset = m.CenterOffset;
    v.CentDistOffset = m.CentDistOffset;
    v.MainBoom = m.MainBoom;
    v.Boom2 = m.Boom2;
    v.DipperStick = m.DipperStick;
    v.CurrentBucketLength = m.CurrentBucketLength;
    v.CurrentBucketWidthLeft = m.CurrentBucketWidthLeft;
    v.CurrentBucketWidthRight = m.CurrentBucketWidthRight;
    v.ProtocolVersion = m.ProtocolVersion;
    v.BucketKey = std::move(bucketKey);
    return v;
}

using TSceneVector = TScenePoint;  // east, north, up

// Rotations of a scene vector by an angle in radians, with the sign conventions of the machine
// frame: Rz((0, 1, 0), 100 gon) = (1, 0, 0), i.e. a forward offset of a machine heading east
// points east.
TSceneVector RotateX(const TSceneVector& v, double rad);  // y' = c y + s z, z' = c z - s y
TSceneVector RotateY(const TSceneVector& v, double rad);  // x' = c x + s z, z' = c z - s x
TSceneVector RotateZ(const TSceneVector& v, double rad);  // x' = c x + s y, y' = c y - s x

TSceneVector SceneAxes(const TWorldPoint& p);       // (Y, X, Z)
TWorldPoint WorldAxes(const TSceneVector& v);       // (y, x, z)

// The point at horizontal distance `distM` in direction `dirGon` from `base`, `dzM` higher.
TWorldPoint PointAtBearing(const TWorldPoint& base, double distM, double dirGon, double dzM);
// Grid bearing from `from` to `to`, gon in [0, 400); NaN when the two coincide horizontally.
double BearingGon(const TWorldPoint& from, const TWorldPoint& to);

// Excavator of machine system 3.
struct TExcavatorTool {
    TWorldPoint BucketPos;        // the bucket tip: the measuring point
    double TipDirectionGon = 0;
    TWorldPoint ToolPos;          // the bucket centre point handed to the scene
    double ToolDirectionGon = 0;  // machine direction + centre angle
    double CentreAngleGon = 0;    // the record's centre angle in gon
    double HeadingSlotGon = 0;    // the alignment sample's heading slot
};
// The slew enters the heading slot scaled by this factor; `Slew` is already in gon.
inline constexpr double kSlewHeadingFactor = 1.1;
TExcavatorTool ExcavatorToolPoints(const TWorldPoint& antenna, double machineDirectionGon,
                                   const TGuidanceMachineData& m);

// Wheel loader (model type 6) of machine system 3: the chain antenna a -> reference point r ->
// bucket pivot p -> bucket edge point q, in scene axes relative to the world origin.
struct TWheelLoaderTool {
    TSceneVector a, r, p, q;
    TWorldPoint ToolPos;    // world(r)
    TWorldPoint BucketPos;  // world(q)
    TWorldPoint PosePoint;  // world(p): where the model is posed
};
// `antennaOffset`: antenna-to-reference offset in the machine frame (x right, y forward, z up), m.
// `bucketEdge`: -1 left edge, 0 centre, 1 right edge.
TWheelLoaderTool WheelLoaderToolPoints(const TWorldPoint& antenna, double loaderHeadingGon,
                                       const TSceneVector& antennaOffset, const TGuidanceMachineData& m,
                                       int bucketEdge);

// Survey pole (machine system 7): the pole foot.
TWorldPoint SurveyToolPos(const TWorldPoint& antenna, double mastM);

// Joystick mode (machine system 4): the tool follows the posed model. `chassis` and `bucket`
// are the scene positions of the model parts.
struct TJoystickTool {
    double TipDist = 0, TipHeight = 0;
    TWorldPoint ToolPos;
};
TJoystickTool JoystickToolPoint(const TWorldPoint& antenna, double machineDirectionGon, const TSceneVector& chassis,
                                const TSceneVector& bucket, double distGpsToCenterM, double mastHeightM);

// Direction from the direction receiver to the position receiver, gon; kNoHeadingGon unless both
// have quality 1 (RTK fixed).
double DualAntennaHeadingGon(int quality0, double x0, double y0, int quality1, double x1, double y1);

// Horizontal speed, m/s; 0 when the elapsed time is 0 or the result is not a finite number.
double GroundSpeedMs(double prevX, double prevY, double x, double y, double elapsedMs);

// Direction of the guide-line segment from the previous to the current guide point, degrees, in
// the scene's convention; nullopt when the points coincide (the caller keeps its last angle).
std::optional<double> GuideLineAngleDeg(double prevX, double prevY, double curX, double curY);

// Whole millimetres of a length in metres, truncated toward zero; nullopt when the value is not
// finite or does not fit an int32.
std::optional<std::int32_t> TruncatedMillimetres(double metres);

// Shortest text that reads back as the same double, "." as separator.
std::string FloatToStr(double value);
