// ETRS89 -> pseudo-RD (the RD chain without its grid correction) as a PROJ pipeline built from
// PROJ's own operations: geocentric on GRS80, a Molodensky-Badekas similarity about Amersfoort's
// ETRS89 position (coordinate-frame rotations), Bessel geographic and the oblique stereographic
// projection with RD's constants. Input is latitude, longitude in degrees and height. The
// cross-check test and the benchmark both measure korvo against this one text.
#pragma once

namespace korvo_test {

inline constexpr const char* kPseudoRdPipeline =
    "+proj=pipeline +step +proj=axisswap +order=2,1 "
    "+step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +proj=cart +ellps=GRS80 "
    "+step +proj=molobadekas +x=-593.0248 +y=-25.9984 +z=-478.7459 "
    "+rx=-0.398957388 +ry=0.343987817 +rz=-1.877401640 +s=-4.0725 "
    "+px=3904046.1730 +py=368161.3118 +pz=5013449.0510 +convention=coordinate_frame "
    "+step +inv +proj=cart +ellps=bessel "
    "+step +proj=sterea +lat_0=52.156160556 +lon_0=5.387638889 +k=0.9999079 +x_0=155000 +y_0=463000 "
    "+ellps=bessel";

}  // namespace korvo_test
