// The projection mathematics against PROJ 9 doing the same computation. Each table names the
// PROJ operation it is compared with and the agreement required; the tolerances are what the
// formulas can reach (closed formulas: rounding; one Bowring step; four-term series), not slack.
#include "Geodesy.h"
#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using transform_test::kDeg;
using transform_test::ProjOperation;

struct GeoPoint {
    double latDeg, lonDeg, h;
};

// Points over the range the national systems use, plus the equator and a near-polar one.
constexpr GeoPoint kWorldPoints[] = {
    {0.0, 0.0, 0.0},        {52.155, 5.387, 43.3},   {59.3, 18.1, 25.0},    {68.4, 22.5, 2000.0},
    {-33.9, 151.2, 100.0},  {89.5, -120.0, 1500.0},  {45.0, -75.0, -30.0},
};

struct EllipsoidCase {
    const char* name;
    TEllipsoid ellipsoid;
    const char* proj;  // the same ellipsoid for PROJ
};
const EllipsoidCase kEllipsoids[] = {
    {"GRS80 axis with the stored WGS84 flattening", kWGS84Ellipsoid, "+a=6378137 +rf=298.257222101"},
    {"Bessel 1841", {6377397.155, 1.0 / 299.1528128}, "+a=6377397.155 +rf=299.1528128"},
    {"International 1924", {6378388.0, 1.0 / 297.0}, "+a=6378388 +rf=297"},
};

TEST(GeodesyProj, GeodeticToEcefMatchesProjCart) {
    // PROJ +proj=cart is the same closed formula: agreement to rounding (1 micrometre).
    for (const EllipsoidCase& e : kEllipsoids) {
        ProjOperation cart(std::string("+proj=cart ") + e.proj);
        ASSERT_TRUE(cart.ok());
        for (const GeoPoint& p : kWorldPoints) {
            double x = 0, y = 0, z = 0;
            GeodeticToEcef(e.ellipsoid, x, y, z, p.latDeg, p.lonDeg, p.h);
            const PJ_COORD r = cart.fromDegrees(p.latDeg, p.lonDeg, p.h);
            EXPECT_NEAR(x, r.xyz.x, 1e-6) << e.name << " at " << p.latDeg << "," << p.lonDeg;
            EXPECT_NEAR(y, r.xyz.y, 1e-6) << e.name << " at " << p.latDeg << "," << p.lonDeg;
            EXPECT_NEAR(z, r.xyz.z, 1e-6) << e.name << " at " << p.latDeg << "," << p.lonDeg;
        }
    }
}

TEST(GeodesyProj, EcefToGeodeticOneBowringStepMatchesProjInverseCart) {
    // One Bowring step against PROJ's iterated inverse: 1e-10 degrees (about 0.01 mm) up to 2000 m.
    for (const EllipsoidCase& e : kEllipsoids) {
        ProjOperation cart(std::string("+proj=cart ") + e.proj);
        for (const GeoPoint& p : kWorldPoints) {
            const PJ_COORD xyz = cart.fromDegrees(p.latDeg, p.lonDeg, p.h);
            double lat = 0, lon = 0;
            EcefToGeodetic(e.ellipsoid, lat, lon, xyz.xyz.x, xyz.xyz.y, xyz.xyz.z);
            EXPECT_NEAR(lat, p.latDeg, 1e-10) << e.name << " at " << p.latDeg << "," << p.lonDeg;
            EXPECT_NEAR(lon, p.lonDeg, 1e-10) << e.name << " at " << p.latDeg << "," << p.lonDeg;
        }
    }
}

TEST(GeodesyProj, Helmert7IsTheCoordinateFrameConvention) {
    // PROJ +proj=helmert +exact with the coordinate-frame convention, scale in ppm: 0.1 mm.
    // The position-vector convention would differ by tens of metres with these rotations.
    struct Case {
        const char* name;
        THelmert7Params p;  // rotations in arc seconds, scale as a factor difference
    };
    const Case cases[] = {
        {"typical national datum", {414.1, 41.3, 603.1, -0.855, 2.141, -7.023, 0.0000001}},
        {"negative scale, large rotations", {-86.202, -113.394, -104.238, -4.021, -0.410, 0.409, -0.000000804}},
        {"translation only", {100.0, -200.0, 300.0, 0, 0, 0, 0}},
    };
    ProjOperation cart("+proj=cart +a=6378137 +rf=298.257222101");
    for (const Case& c : cases) {
        char def[512];
        std::snprintf(def, sizeof def,
                      "+proj=helmert +x=%.17g +y=%.17g +z=%.17g +rx=%.17g +ry=%.17g +rz=%.17g +s=%.17g +exact "
                      "+convention=coordinate_frame",
                      c.p.dx, c.p.dy, c.p.dz, c.p.rx, c.p.ry, c.p.rz, c.p.scale * 1e6);
        ProjOperation helmert(def);
        ASSERT_TRUE(helmert.ok()) << def;
        for (const GeoPoint& g : kWorldPoints) {
            const PJ_COORD in = cart.fromDegrees(g.latDeg, g.lonDeg, g.h);
            double x = 0, y = 0, z = 0;
            Helmert7(c.p, x, y, z, in.xyz.x, in.xyz.y, in.xyz.z);
            const PJ_COORD r = helmert.forward(in.xyz.x, in.xyz.y, in.xyz.z);
            EXPECT_NEAR(x, r.xyz.x, 1e-4) << c.name;
            EXPECT_NEAR(y, r.xyz.y, 1e-4) << c.name;
            EXPECT_NEAR(z, r.xyz.z, 1e-4) << c.name;
        }
    }
}

TEST(GeodesyProj, GaussKrugerBesselSeriesWithinOneMillimetreOfProjTmerc) {
    // The fixed series adds 1.2 mm north and 0.2 mm east; against PROJ tmerc on Bessel the
    // difference stays within 1 mm over 56-68 N, 12-22 E. Central meridian 0 and false easting 0
    // mean 15.808277777777778 degrees and 1500000 m.
    struct Case {
        double cmArg, feArg;       // as given to GaussKruger
        const char* projCentre;    // what PROJ is told
    };
    const Case cases[] = {
        {0.0, 0.0, "+lon_0=15.808277777777778 +x_0=1500000"},
        {18.0, 150000.0, "+lon_0=18 +x_0=150000"},
    };
    for (const Case& c : cases) {
        ProjOperation tmerc(std::string("+proj=tmerc +k=1 +ellps=bessel ") + c.projCentre);
        for (double lat = 56.0; lat <= 68.0; lat += 3.0)
            for (double lon = 12.0; lon <= 22.0; lon += 2.5) {
                double x = 0, y = 0;
                GaussKruger(x, y, lat, lon, c.cmArg, c.feArg);
                const PJ_COORD r = tmerc.fromDegrees(lat, lon);
                EXPECT_NEAR(x, r.enu.n, 1e-3) << c.projCentre << " at " << lat << "," << lon;
                EXPECT_NEAR(y, r.enu.e, 1e-3) << c.projCentre << " at " << lat << "," << lon;
            }
    }
}

TEST(GeodesyProj, ZoneSeriesWithinTwentiethOfAMillimetreOfProjTmerc) {
    // KrugerForward with the International 1924 constants of the zone modes, and the meridian
    // projection of mode 6 on GRS80, against PROJ tmerc with scale 1: 0.05 mm.
    TProjectionConstants intl, grs80;
    SelectProjectionConstants(intl, {}, {}, {}, 2);
    SelectProjectionConstants(grs80, {}, {}, {}, 6);
    ProjOperation tmercIntl("+proj=tmerc +lon_0=24 +k=1 +x_0=500000 +ellps=intl");
    ProjOperation tmercGrs80("+proj=tmerc +lon_0=27 +k=1 +x_0=500000 +ellps=GRS80");
    for (double lat = 59.0; lat <= 70.0; lat += 2.75)
        for (double lon = 20.0; lon <= 30.0; lon += 2.5) {
            double x = 0, y = 0;
            KrugerForward(intl, x, y, lat * kDeg, (lon - 24.0) * kDeg);
            PJ_COORD r = tmercIntl.fromDegrees(lat, lon);
            EXPECT_NEAR(x, r.enu.n, 5e-5) << "intl at " << lat << "," << lon;
            EXPECT_NEAR(y, r.enu.e, 5e-5) << "intl at " << lat << "," << lon;

            NationalGridZone(grs80, 27, x, y, lon * kDeg, lat * kDeg);  // mode 6: (longitude, latitude)
            r = tmercGrs80.fromDegrees(lat, lon);
            EXPECT_NEAR(x, r.enu.n, 5e-5) << "GRS80 at " << lat << "," << lon;
            EXPECT_NEAR(y, r.enu.e, 5e-5) << "GRS80 at " << lat << "," << lon;
        }
}

TEST(GeodesyProj, ZoneChainWithDefaultDatumMatchesProjPipeline) {
    // The whole zone chain of modes 2 and 7 with the built-in [7Param2] values and strip 2, against
    // cart -> helmert (parameters negated, coordinate frame) -> inverse cart on International
    // 1924 -> tmerc about 24 E with false easting 2500000: 1 mm. Input height 0 on both sides.
    const THelmert7Params datum{-86.202, -113.394, -104.238, -4.021 * kArcSecondsToRad,
                                -0.410 * kArcSecondsToRad, 0.409 * kArcSecondsToRad, -0.000000804};
    TProjectionConstants c;
    SelectProjectionConstants(c, datum, {6378137.0, 1.0 / 298.257222101}, {6378388.0, 1.0 / 297.0}, 2);
    ProjOperation pipeline(
        "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 "
        "+step +proj=helmert +x=86.202 +y=113.394 +z=104.238 +rx=4.021 +ry=0.410 +rz=-0.409 +s=0.804 "
        "+convention=coordinate_frame +step +inv +proj=cart +ellps=intl "
        "+step +proj=tmerc +lon_0=24 +k=1 +x_0=2500000 +ellps=intl");
    ASSERT_TRUE(pipeline.ok());
    for (double lat = 59.8; lat <= 70.0; lat += 2.5)
        for (double lon = 20.0; lon <= 29.0; lon += 3.0) {
            double x = 0, y = 0;
            NationalGridZone(c, 2, x, y, lat * kDeg, lon * kDeg);
            const PJ_COORD r = pipeline.fromDegrees(lat, lon, 0.0);
            EXPECT_NEAR(x, r.enu.n, 1e-3) << lat << "," << lon;
            EXPECT_NEAR(y, r.enu.e, 1e-3) << lat << "," << lon;
        }
}

TEST(GeodesyProj, FixedDatumGridWithinTwoCentimetresOfRdNew) {
    // What proj_create_crs_to_crs("EPSG:4258", "EPSG:28992") picks ("Inverse of Amersfoort to
    // ETRS89 (8)" + "RD New"), written out as a pipeline. The approximation stays within 9 mm over
    // the Netherlands; 2 cm allowed. X is the RD x (easting) series, Y the RD y series.
    ProjOperation rdNew(
        "+proj=pipeline +step +proj=cart +ellps=GRS80 "
        "+step +inv +proj=helmert +x=565.7381 +y=50.4018 +z=465.2904 +rx=0.395025981036064 "
        "+ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 +convention=coordinate_frame "
        "+step +inv +proj=cart +ellps=bessel "
        "+step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 "
        "+y_0=463000 +ellps=bessel");
    ASSERT_TRUE(rdNew.ok());
    for (double lat = 50.75; lat <= 53.55; lat += 0.35)
        for (double lon = 3.4; lon <= 7.2; lon += 0.475) {
            double x = 0, y = 0;
            FixedDatumGrid(x, y, lat * kDeg, lon * kDeg);
            const PJ_COORD r = rdNew.fromDegrees(lat, lon, 0.0);
            EXPECT_NEAR(x, r.enu.e, 0.02) << lat << "," << lon;
            EXPECT_NEAR(y, r.enu.n, 0.02) << lat << "," << lon;
        }
}

// The fixed adjustments are fitted local affines that no reference computes; these values are
// worked by hand from the published constants. Modes 4, 8 and 9 feed the new X into the Y
// formula: with the old X the Y values below would differ by 8 m, 298 m and 55 m.
TEST(Geodesy, ZoneAdjustmentsGiveTheHandWorkedValues) {
    struct Case {
        const char* name;
        void (*adjust)(double&, double&);
        double x, y, wantX, wantY;
    };
    const Case cases[] = {
        {"mode 4", AdjustZoneMode4, 6800000.0, 2400000.0, 0.3195415, 6.1060395},
        {"mode 8 at its origin", AdjustZoneMode8, 6676543.079, 2554561.907, 21411.896, 52023.9012},
        {"mode 9 at its origin", AdjustZoneMode9, 6680055.987, 2538283.263, 6680057.294, 538336.4665},
        {"mode 5 strip 2", [](double& x, double& y) { AdjustZoneMode5(2, x, y); }, 7200000.0, 2500000.0, 21.6377,
         -112.1551},
        {"mode 5 strip 3", [](double& x, double& y) { AdjustZoneMode5(3, x, y); }, 7200000.0, 3500000.0, 3393.7438,
         141921.5922},
        {"mode 5 strip 1 unchanged", [](double& x, double& y) { AdjustZoneMode5(1, x, y); }, 7200000.0, 1500000.0,
         7200000.0, 1500000.0},
        {"mode 5 strip 4 unchanged", [](double& x, double& y) { AdjustZoneMode5(4, x, y); }, 7200000.0, 4500000.0,
         7200000.0, 4500000.0},
    };
    for (const Case& c : cases) {
        double x = c.x, y = c.y;
        c.adjust(x, y);
        EXPECT_NEAR(x, c.wantX, 1e-4) << c.name;
        EXPECT_NEAR(y, c.wantY, 1e-4) << c.name;
    }
}

TEST(Geodesy, SelectProjectionConstantsKeepsSeriesForOtherModes) {
    TProjectionConstants c;
    SelectProjectionConstants(c, {1, 2, 3, 4, 5, 6, 7}, {10, 0.1}, {20, 0.2}, 6);
    const double grs80Radius = c.RectifyingRadius;
    SelectProjectionConstants(c, {8, 9, 10, 11, 12, 13, 14}, {30, 0.3}, {40, 0.4}, 3);
    EXPECT_EQ(c.RectifyingRadius, grs80Radius);  // mode 3 leaves e, β and â alone
    EXPECT_EQ(c.SystemMode, 3);
    EXPECT_EQ(c.Dx, 8);
    EXPECT_EQ(c.Scale, 14);
    EXPECT_EQ(c.OutputEllipsoid.A, 40);
}

TEST(Geodesy, NotANumberInGivesNotANumberOut) {
    TProjectionConstants c;
    SelectProjectionConstants(c, {}, kWGS84Ellipsoid, {6378388.0, 1.0 / 297.0}, 2);
    double x = 0, y = 0;
    NationalGridZone(c, 2, x, y, std::nan(""), 0.4);
    EXPECT_TRUE(std::isnan(x) || std::isnan(y));
    GaussKruger(x, y, std::nan(""), 15.0, 0, 0);
    EXPECT_TRUE(std::isnan(x));
}

}  // namespace
