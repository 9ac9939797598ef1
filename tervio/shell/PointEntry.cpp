/*
 * Turns entered measurements into points: tool offsets rotated by the heading, receiver heights
 * reduced, and the log tab's caption.
 */
#include "PointEntry.h"

#include <cmath>
#include <numbers>
#include <sstream>

TEnteredPoint OffsetFromTool(double toolX, double toolY, double toolZ, double headingGon, double a, double b,
                             double dz, double altDiff) {
    // 400 gon is a full turn, so 100 gon gives pi/2, and A = 1, B = 0 then move the point 1 m in
    // +Y.
    const double h = headingGon / 200.0 * std::numbers::pi;
    return {toolX + a * std::cos(h) - b * std::sin(h), toolY + a * std::sin(h) + b * std::cos(h), toolZ - dz - altDiff};
}

TEnteredPoint FromReceiver(double x, double y, double z, double antennaHeight, double altDiff) {
    return {x, y, z - antennaHeight - altDiff};
}

std::string PointLogTabText(double z) {
    if (z == 0) return "Log";
    std::ostringstream o;
    // The classic locale keeps a dot as the decimal mark: 1.5 gives "Log ( Z-1.5 m)".
    o.imbue(std::locale::classic());
    o.precision(15);
    o << z;
    return "Log ( Z-" + o.str() + " m)";
}
