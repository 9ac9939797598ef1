// The rotation centre from a compass heading: the calibrated centre is replaced only when a compass
// delivers a heading and the operator asks for it. Plain code, main thread only.
#pragma once
#include "TerrainServices.h"

#include <optional>

struct TCompassCentreInput {
    // The compass heading (gon), or none when no compass input delivers one. This system has no
    // compass source of its own, so the caller passes none unless one is fed in.
    std::optional<double> CompassHeadingGon;
    double GpsCenterAngleGon = -2.0;   // [ExcavatorSize] GPSCenterMilliAngle / 1000
    double GpsBomHeightM = 2.0;        // [ExcavatorSize] GPSBomHeight / 1000
    double DistGpsToCenterM = 0;
    double AntennaX = 0, AntennaY = 0, AntennaZ = 0;   // position receiver
};

// The centre `DistGpsToCenterM` from the antenna at bearing (compass - GpsCenterAngle), GpsBomHeight
// below it. None (the calibrated centre stays) when setCentre is false or there is no compass
// heading: a centre guessed from a fixed bearing must never replace the calibrated one.
std::optional<TWorldPoint> CalcCompassCenter(bool setCentre, const TCompassCentreInput& in);
