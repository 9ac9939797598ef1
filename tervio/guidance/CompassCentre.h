// The rotation centre from a compass heading, placed when the centre watch or the calibration
// window restarts the direction calculation. Plain code, main thread only.
#pragma once
#include "TerrainServices.h"

#include <optional>

struct TCompassCentreInput {
    // The compass heading (gon). This system has no compass source of its own: it stays 0.0, so
    // the centre goes to the fixed bearing -GpsCenterAngle from the antenna.
    double CompassHeadingGon = 0.0;
    double GpsCenterAngleGon = -2.0;   // [ExcavatorSize] GPSCenterMilliAngle / 1000
    double GpsBomHeightM = 2.0;        // [ExcavatorSize] GPSBomHeight / 1000
    double DistGpsToCenterM = 0;
    double AntennaX = 0, AntennaY = 0, AntennaZ = 0;   // position receiver
};

// The centre `DistGpsToCenterM` from the antenna at bearing (compass - GpsCenterAngle), GpsBomHeight
// below it. None (nothing changes) when setCentre is false.
std::optional<TWorldPoint> CalcCompassCenter(bool setCentre, const TCompassCentreInput& in);
