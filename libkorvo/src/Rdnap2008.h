// ETRS89 <-> RD/NAP by the RDNAPTRANS 2008 procedure.
//
// Forward: ETRS89 geographic -> geocentric (GRS80) -> 7-parameter similarity about Amersfoort ->
// Bessel 1841 geographic -> RD oblique stereographic projection ("pseudo-RD") -> minus the RD
// corrections of the x2c/y2c grids; NAP = h - N(NLGEO2004) + 0.0088 m. The inverse runs the same
// steps backwards, taking the RD corrections at the given RD point without iterating.
//
// Two readings fixed here reproduce the published RDNAPTRANS 2008 validation points:
// - ETRS89 -> Bessel pivots about Amersfoort's ETRS89 position (its Bessel geocentric position
//   minus the translations); the inverse pivots about the Bessel position itself;
// - rotations follow the coordinate-frame convention:
//   R = [[1, rz, -ry], [-rz, 1, rx], [ry, -rx, 1]].
#pragma once

#include "DsbbGrid.h"

namespace korvo {

struct Rdnap2008Grids {
    DsbbGrid x;      // RD x correction, metres, over RD x/y
    DsbbGrid y;      // RD y correction, metres, over RD x/y
    DsbbGrid geoid;  // NLGEO2004 quasi-geoid height, metres, over ETRS89 longitude/latitude (degrees)
};

// The published grids built into the library, or null when it was built without them.
const Rdnap2008Grids* builtInGrids();

// The steps before the grid correction. Degrees and metres; heights are ellipsoidal (GRS80 for
// ETRS89, Bessel 1841 for RD).
void etrs89ToPseudoRd(double lonDeg, double latDeg, double h, double& x, double& y, double& hBessel);
void pseudoRdToEtrs89(double x, double y, double hBessel, double& lonDeg, double& latDeg, double& h);

// In place, as korvo_from_wgs84 / korvo_to_wgs84: a, b = longitude, latitude in radians and c =
// ellipsoidal height, or a, b = RD x, y and c = NAP height. 0, or -1 with three +infinities
// outside the quasi-geoid grid.
int rdnap2008FromWgs84(const Rdnap2008Grids& grids, double& a, double& b, double& c);
int rdnap2008ToWgs84(const Rdnap2008Grids& grids, double& a, double& b, double& c);

}  // namespace korvo
