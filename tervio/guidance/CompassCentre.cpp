/*
 * Puts the rotation centre DistGpsToCenterM from the antenna at bearing compass minus
 * GpsCenterAngle (gon times pi / 200), and GpsBomHeightM lower.
 */
#include "CompassCentre.h"

#include <cmath>
#include <numbers>

std::optional<TWorldPoint> CalcCompassCenter(bool setCentre, const TCompassCentreInput& in) {
    if (!setCentre) return std::nullopt;
    const double a = (in.CompassHeadingGon - in.GpsCenterAngleGon) * std::numbers::pi / 200.0;
    return TWorldPoint{in.AntennaX + in.DistGpsToCenterM * std::cos(a), in.AntennaY + in.DistGpsToCenterM * std::sin(a),
                       in.AntennaZ - in.GpsBomHeightM};
}
