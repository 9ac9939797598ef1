#include "Angles.h"

double GonNormalized(double gon) {
    if (std::isnan(gon) || gon > 1e10 || gon < -1e10) return 0;
    if (gon > 400) {
        gon = std::fmod(gon, 400.0);
        if (gon == 0) gon = 400;  // an exact multiple stops at 400, as repeated subtraction does
    } else if (gon < 0) {
        gon = std::fmod(gon, 400.0);
        if (gon < 0) gon += 400;
    }
    return gon + 0.0;  // no negative zero
}

void NormalizeGon(double& gon) { gon = GonNormalized(gon); }

void NormalizeGonInt(int32_t& gon) {
    if (gon > 400) {
        gon %= 400;
        if (gon == 0) gon = 400;
    } else if (gon < 0) {
        gon %= 400;
        if (gon < 0) gon += 400;
    }
}

double NormalizeRad(double& rad) {
    if (!std::isfinite(rad)) return rad;  // no turn count can bring these into range
    constexpr double twoPi = 2 * M_PI;
    if (rad > twoPi) {
        rad = std::fmod(rad, twoPi);
        if (rad == 0) rad = twoPi;
    } else if (rad < 0) {
        rad = std::fmod(rad, twoPi);
        if (rad < 0) rad += twoPi;
    }
    return rad;
}
