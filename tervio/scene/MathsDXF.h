// Plane geometry of DXF drawings: directions, polyline bulge arcs, the vertex lists of arcs and
// polylines, and the keeping box with its triangle test. Angles are degrees counter-clockwise
// from +x in the x-y plane (x east, y north) unless a name says radians. Pure functions: the
// drawing renderer and the scene drawings only emit what these give.
#pragma once
#include "scene/SceneMath.h"

#include <span>
#include <vector>

// The direction of P2 - P1 in the x-y plane, in [0, 360). The differences are taken in single
// precision; an exactly zero x difference gives 90 or 270, an exactly zero y difference 0 or 180.
float AngleDeg(scene::Vec3 P1, scene::Vec3 P2);

// P + Distance * (cos a, sin a, 0).
scene::Vec3 PolarPoint(scene::Vec3 P, double Distance, double AngleRad);

// The arc of a polyline vertex V1 with bulge b towards V2: centre (at V1's height), radius, and
// the angles it runs between counter-clockwise (StartDeg < EndDeg). For b > 0 the arc runs from
// V1 to V2, for b < 0 from V2 to V1.
struct TBulgeArc {
    scene::Vec3 Centre;
    double Radius = 0;
    double StartDeg = 0, EndDeg = 0;
};
TBulgeArc BulgeArcOf(scene::Vec3 V1, double Bulge, scene::Vec3 V2);

// The end angle an ARC entity is drawn to: EndAngle, plus 360 when StartAngle is larger, rounded
// to a whole degree.
double ArcEndDeg(double StartDeg, double EndDeg);

// How far apart arc vertices lie.
enum class TArcStep {
    Drawing,   // about 0.393 drawing units along the arc, never more than 1000 per half turn
    Scene,     // 0.15 rad
};
inline constexpr double kDrawingArcStep = 0.393;
inline constexpr double kSceneArcStepRad = 0.15;
inline constexpr int kMaxArcStepsPerHalfTurn = 1000;

// The vertices of a circle arc around C from StartDeg to EndDeg counter-clockwise: one at the
// start, then one every step, the last exactly at the end. Nothing for a radius of 0 or less, an
// end before the start or values that are not numbers; an arc of more than one turn is drawn as
// one turn.
std::vector<scene::Vec3> ArcVertices(scene::Vec3 C, double StartDeg, double EndDeg, double Radius, TArcStep Step);

// One vertex of a polyline: its point and the bulge of the segment that starts at it.
struct TPolyVertex {
    scene::Vec3 P;
    double Bulge = 0;
};
// The line through a polyline's vertices: straight segments where the bulge is 0, bulge arcs
// (running from the segment's first vertex to its second) elsewhere; a closed polyline adds the
// segment from the last vertex back to the first. An arc that yields no vertices (a segment
// without length) is taken as straight.
std::vector<scene::Vec3> PolylineVertices(std::span<const TPolyVertex> Vertices, bool Closed, TArcStep Step);

// The box around the machine in which scene drawings are built: +-MapDist across, +-(MapDist +
// 200) in height around L (scene-local). Bounds are inclusive.
struct TKeepBox {
    scene::Vec3 Min, Max;
    bool Contains(scene::Vec3 P) const {
        return Min.x <= P.x && P.x <= Max.x && Min.y <= P.y && P.y <= Max.y && Min.z <= P.z && P.z <= Max.z;
    }
};
TKeepBox KeepingBox(scene::Vec3 L, double MapDist);

// Whether the triangle (A, B, C) and the box share a point (the separating-axis test over the
// three box axes, the triangle's plane and the nine edge-axis cross products). Touching counts.
bool TriangleBoxOverlap(const TKeepBox& Box, scene::Vec3 A, scene::Vec3 B, scene::Vec3 C);
