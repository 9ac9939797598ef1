// Directions brought into one turn (gon and radians) and the distance in the plane, as every
// reader and the guidance use them.
#pragma once
#include <cmath>
#include <cstdint>

// Into (0, 400]: 0 stays 0, an exact positive multiple of 400 stays 400. NaN and magnitudes
// beyond 1e10 give 0. Never negative zero.
double GonNormalized(double gon);
void NormalizeGon(double& gon);
// The same turn rule for whole gon.
void NormalizeGonInt(int32_t& gon);
// Into [0, 2 pi] by the same rule; infinities and NaN are returned unchanged. Returns the result.
double NormalizeRad(double& rad);

// Distance in the plane from any point with members x and y.
template <class P>
double Distance2D(const P& point, double x, double y) {
    const double dx = point.x - x, dy = point.y - y;
    return std::sqrt(dx * dx + dy * dy);
}
