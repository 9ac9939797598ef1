// WGS84ToLocal for every transformation mode, each loaded from a coordinate-system file and,
// where PROJ can compute the same thing, compared with PROJ; then the steps around the
// projection (geoid, north-west axes, offsets) and the positions that must come out invalid.
#include "GPS.h"
#include "Orvanta.h"
#include "TransformTestSupport.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using transform_test::ProjOperation;
using transform_test::TransformStateTest;

// Loads coordinate-system texts the way the program reads its files, with StartFilePath set to
// this test's temporary folder ending in a slash.
class TransformModes : public TransformStateTest {
protected:
    void SetUp() override {
        TransformStateTest::SetUp();
        MainSettings().StartFilePath = folder_.path().string() + "/";
    }
    // Every call overwrites system.prm and reloads it. false asks for no copy onto the default
    // file; true is the flag that sets Copied in TransformSetupTest.
    TLoadOutcome load(const std::string& text) { return LoadTransformation(folder_.write("system.prm", text), false); }
    TempFolder folder_;
};

struct LatLon {
    double lat, lon;
};

// Each mode against a PROJ operation that computes the same projection. `projNorthIsX`: PROJ's
// northing is compared with X and its easting with Y; otherwise (mode 3) the other way round.
struct ModeCase {
    const char* name;
    const char* prm;
    const char* proj;
    // Allowed difference from PROJ, in metres, applied to both X and Y.
    double tolM;
    bool projNorthIsX;
    LatLon from, to;  // corners of the test area
};

// The .prm texts write decimals with a comma (dx=414,1) while the PROJ strings use points
// (+x=414.1). Each pair must describe the same numbers.
const ModeCase kModeCases[] = {
    // Helmert7 (coordinate frame), Bowring on the input ellipsoid, the Bessel Gauss-Krueger series
    // (1 mm from tmerc), then the plane Helmert as PROJ's affine on (easting, northing).
    {"mode 1: 7 parameters, Gauss-Krueger and plane Helmert",
     "[TranslationMode]\ntm=1\n[7Param]\ndx=414,1\ndy=41,3\ndz=603,1\nwx=-0,855\nwy=2,141\nwz=-7,023\nds=0,0000001\n"
     "[Helmert]\nxt0=-6,5\nyt0=12,25\na=1,00001\nb=0,00002\nvx=0,5\nvy=-0,75\n"
     "[Ellips]\nFlat=299,1528128\nradie=6377397,155\n[lltoxy]\nmedelmeridian=15,808277777777778\nymedelmeridian=1500000\n",
     "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 "
     "+step +proj=helmert +x=414.1 +y=41.3 +z=603.1 +rx=-0.855 +ry=2.141 +rz=-7.023 +s=0.1 +exact "
     "+convention=coordinate_frame +step +inv +proj=cart +ellps=bessel "
     "+step +proj=tmerc +lon_0=15.808277777777778 +k=1 +x_0=1500000 +ellps=bessel "
     "+step +proj=affine +xoff=13 +yoff=-7 +s11=1.00001 +s12=0.00002 +s21=-0.00002 +s22=1.00001",
     1e-3, true, {56.0, 12.0}, {68.0, 22.0}},
    // The whole zone chain with the built-in datum values and strip 2: 1 mm.
    {"mode 2: zone projection with the built-in datum", "[TranslationMode]\ntm=2\n",
     "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 "
     "+step +proj=helmert +x=86.202 +y=113.394 +z=104.238 +rx=4.021 +ry=0.410 +rz=-0.409 +s=0.804 "
     "+convention=coordinate_frame +step +inv +proj=cart +ellps=intl "
     "+step +proj=tmerc +lon_0=24 +k=1 +x_0=2500000 +ellps=intl",
     1e-3, true, {59.8, 20.0}, {70.0, 29.0}},
    {"mode 7: same projection as mode 2, strip 3", "[TranslationMode]\ntm=7\n[strip]\nstrip=3\n",
     "+proj=pipeline +step +proj=cart +a=6378137 +rf=298.257222101 "
     "+step +proj=helmert +x=86.202 +y=113.394 +z=104.238 +rx=4.021 +ry=0.410 +rz=-0.409 +s=0.804 "
     "+convention=coordinate_frame +step +inv +proj=cart +ellps=intl "
     "+step +proj=tmerc +lon_0=27 +k=1 +x_0=3500000 +ellps=intl",
     1e-3, true, {59.8, 24.0}, {70.0, 31.0}},
    // UTM-like meridian projection on GRS80 about `strip` degrees, no zone prefix: 0.05 mm.
    {"mode 6: meridian projection, strip 27", "[TranslationMode]\ntm=6\n[strip]\nstrip=27\n",
     "+proj=tmerc +lon_0=27 +k=1 +x_0=500000 +ellps=GRS80", 5e-5, true, {59.0, 24.0}, {70.0, 30.0}},
    // RD New as PROJ picks it; the built-in approximation is within 9 mm, 2 cm allowed.
    {"mode 3: approximate RD, X = RD x", "[TranslationMode]\ntm=3\n",
     "+proj=pipeline +step +proj=cart +ellps=GRS80 "
     "+step +inv +proj=helmert +x=565.7381 +y=50.4018 +z=465.2904 +rx=0.395025981036064 "
     "+ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 +convention=coordinate_frame "
     "+step +inv +proj=cart +ellps=bessel "
     "+step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 "
     "+y_0=463000 +ellps=bessel",
     0.02, false, {50.75, 3.4}, {53.55, 7.2}},
    // PROJ through the translator: X is the northing, Y the easting, as PROJ gives them.
    {"mode 11: UTM definition", "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=utm +zone=32 +ellps=GRS80\n",
     "+proj=utm +zone=32 +ellps=GRS80", 1e-6, true, {47.0, 6.0}, {55.0, 12.0}},
    {"mode 11: datum shifts are not applied (projection only)",
     "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=tmerc +lat_0=0 +lon_0=9 +k=0.9996 +x_0=500000 +ellps=intl "
     "+towgs84=-87,-98,-121 +nadgrids=@null\n",
     "+proj=tmerc +lat_0=0 +lon_0=9 +k=0.9996 +x_0=500000 +ellps=intl", 1e-6, true, {47.0, 6.0}, {55.0, 12.0}},
    {"mode 11: +datum= stands for its ellipsoid only",
     "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=tmerc +lon_0=9 +k=1 +x_0=3500000 +datum=potsdam +units=m\n",
     "+proj=tmerc +lon_0=9 +k=1 +x_0=3500000 +ellps=bessel +units=m", 1e-6, true, {47.0, 6.0}, {55.0, 12.0}},
};

// Every case is checked on a 5 by 5 grid spanning its corners, 25 points per mode, each at height
// 0 with geoid separation 0.
TEST_F(TransformModes, EachModeAgreesWithProj) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        const TLoadOutcome o = load(c.prm);
        ASSERT_TRUE(o.Usable) << o.Message;
        ProjOperation proj(c.proj);
        ASSERT_TRUE(proj.ok()) << c.proj;
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j) {
                // Steps are a quarter of the span. For mode 6, from 59 to 70, that gives latitudes
                // 59, 61.75, 64.5, 67.25 and 70.
                const double lat = c.from.lat + (c.to.lat - c.from.lat) * i / 4.0;
                const double lon = c.from.lon + (c.to.lon - c.from.lon) * j / 4.0;
                double x = 0, y = 0, z = 0;
                // A failed transform stops the case and prints TransformStatusText, which holds
                // the reason.
                ASSERT_TRUE(WGS84ToLocal(x, y, z, lat, lon, 0.0, 0.0)) << TransformStatusText();
                const PJ_COORD r = proj.fromDegrees(lat, lon, 0.0);
                // enu.n is PROJ's northing and enu.e its easting; only mode 3 compares them the
                // other way round.
                const double wantX = c.projNorthIsX ? r.enu.n : r.enu.e;
                const double wantY = c.projNorthIsX ? r.enu.e : r.enu.n;
                EXPECT_NEAR(x, wantX, c.tolM) << lat << "," << lon;
                EXPECT_NEAR(y, wantY, c.tolM) << lat << "," << lon;
            }
    }
}

// Computes the mode 2 result once at 65 N 25.5 E. Each adjusted mode must then reproduce that
// result passed through its own adjust function, within EXPECT_DOUBLE_EQ's four units in the last
// place.
TEST_F(TransformModes, ZoneModesWithLocalAdjustmentsApplyThemAfterTheProjection) {
    // Modes 4, 5, 8, 9 are mode 2 followed by their fixed affine (values pinned in GeodesyTest).
    ASSERT_TRUE(load("[TranslationMode]\ntm=2\n[strip]\nstrip=2\n").Usable);
    const double lat = 65.0, lon = 25.5;
    double x2 = 0, y2 = 0, z = 0;
    ASSERT_TRUE(WGS84ToLocal(x2, y2, z, lat, lon, 0, 0));
    struct Row {
        int mode;
        void (*adjust)(double&, double&);
    };
    // Only a lambda without captures converts to the function pointer in Row. Mode 5's
    // two-argument adjustment is therefore wrapped with strip 2 written in, matching the strip of
    // the file loaded for it.
    const Row rows[] = {{4, AdjustZoneMode4},
                        {5, [](double& x, double& y) { AdjustZoneMode5(2, x, y); }},
                        {8, AdjustZoneMode8},
                        {9, AdjustZoneMode9}};
    for (const Row& r : rows) {
        ASSERT_TRUE(load("[TranslationMode]\ntm=" + std::to_string(r.mode) + "\n[strip]\nstrip=2\n").Usable);
        double x = 0, y = 0, wantX = x2, wantY = y2;
        r.adjust(wantX, wantY);
        ASSERT_TRUE(WGS84ToLocal(x, y, z, lat, lon, 0, 0));
        EXPECT_DOUBLE_EQ(x, wantX) << "mode " << r.mode;
        EXPECT_DOUBLE_EQ(y, wantY) << "mode " << r.mode;
    }
    // At strip 4 and 30 E, mode 5 must give exactly what mode 2 gives, so its adjustment leaves
    // that strip alone.
    ASSERT_TRUE(load("[TranslationMode]\ntm=2\n[strip]\nstrip=4\n").Usable);
    double x4 = 0, y4 = 0, x5 = 0, y5 = 0;
    ASSERT_TRUE(WGS84ToLocal(x4, y4, z, lat, 30.0, 0, 0));
    ASSERT_TRUE(load("[TranslationMode]\ntm=5\n[strip]\nstrip=4\n").Usable);
    ASSERT_TRUE(WGS84ToLocal(x5, y5, z, lat, 30.0, 0, 0));
    EXPECT_EQ(x5, x4);  // mode 5 leaves strip 4 as the zone projection gave it
    EXPECT_EQ(y5, y4);
}

// The skip check comes before the Usable check, so a build without the grids is reported as
// skipped rather than failed.
TEST_F(TransformModes, Mode13MatchesThePublishedRdnaptransPoints) {
    const TLoadOutcome o = load("[TranslationMode]\ntm=13\n[Proj]\nParam=+korvo=rdnap2008\n");
    if (Transformation().KorvoHandle == 0) GTEST_SKIP() << "libkorvo built without the RDNAPTRANS 2008 grids";
    ASSERT_TRUE(o.Usable);
    // RDNAPTRANS 2008 validation points (ETRS89 -> RD/NAP), 1 mm. X is RD y, Y is RD x.
    struct Point {
        const char* name;
        double lat, lon, h, rdX, rdY, nap;
    };
    // Each point's height goes in as given with geoid separation 0, and Z must equal the published
    // NAP height within 1 mm.
    const Point points[] = {
        {"Amersfoort", 52.155172897, 5.387203657, 43.2551, 155000.0000, 463000.0000, 0.0000},
        {"Texel", 53.160753042, 4.824761912, 42.8614, 117380.1200, 575040.3400, 1.0000},
        {"Zuid-Limburg", 50.792584916, 5.773795548, 245.9478, 182260.4500, 311480.6700, 200.0000},
    };
    ProjOperation rdNew(
        "+proj=pipeline +step +proj=cart +ellps=GRS80 "
        "+step +inv +proj=helmert +x=565.7381 +y=50.4018 +z=465.2904 +rx=0.395025981036064 "
        "+ry=-0.330772431242031 +rz=1.87607329462821 +s=4.07244 +convention=coordinate_frame "
        "+step +inv +proj=cart +ellps=bessel "
        "+step +proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 "
        "+y_0=463000 +ellps=bessel");
    for (const Point& p : points) {
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(WGS84ToLocal(x, y, z, p.lat, p.lon, p.h, 0.0)) << p.name << ": " << TransformStatusText();
        EXPECT_NEAR(x, p.rdY, 1e-3) << p.name;
        EXPECT_NEAR(y, p.rdX, 1e-3) << p.name;
        EXPECT_NEAR(z, p.nap, 1e-3) << p.name;
        // PROJ's RD New without the correction grids: within a few decimetres (the grids add ~0.25 m).
        const PJ_COORD r = rdNew.fromDegrees(p.lat, p.lon, p.h);
        EXPECT_NEAR(x, r.enu.n, 0.5) << p.name;
        EXPECT_NEAR(y, r.enu.e, 0.5) << p.name;
    }
}

// Writes fitted parameters with orvanta::WriteParams and loads the file as mode 12. WGS84ToLocal
// must then match orvanta::ToLocal on the same point bit for bit, so no later step may change the
// values for this file.
TEST_F(TransformModes, Mode12UsesTheFittedParametersOfTheFile) {
    orvanta::TFitParams p;
    p.Valid = true;
    p.OriginLatitude = 60.2;
    p.OriginLongitude = 24.9;
    p.OriginHeight = 30;
    p.Tx = 6676000;
    p.Ty = 25496000;
    p.A = 0.99999;
    p.B = 0.001;
    p.Z0 = -18.5;
    p.ZN = 1e-5;
    p.ZE = -2e-5;
    std::string message;
    const std::string path = folder_.file("fit.prm");
    ASSERT_TRUE(orvanta::WriteParams(path, p, "fit", message)) << message;
    ASSERT_TRUE(LoadTransformation(path, false).Usable);
    double wantX = 0, wantY = 0, wantZ = 0, x = 0, y = 0, z = 0;
    ASSERT_TRUE(orvanta::ToLocal(p, 60.21, 24.89, 35.0, wantX, wantY, wantZ));
    ASSERT_TRUE(WGS84ToLocal(x, y, z, 60.21, 24.89, 35.0, 0.0));
    EXPECT_EQ(x, wantX);
    EXPECT_EQ(y, wantY);
    EXPECT_EQ(z, wantZ);
}

TEST_F(TransformModes, GeoidSignAndOffsetSteps) {
    // UseGeoid 1, GeoidSep 40, Height 10: h = 50 in every mode but mode 1, whose Z is Height.
    // With CoordSystNW the sign change comes before PlanY; AltDiff and PlanZ add to Z.
    const std::string offsets = "[AltDiff]\nAltDiff=0,5\n[PlanXYZDiff]\nPlanX=1000\nPlanY=2000\nPlanZ=0,25\n";
    const std::string mode1 =
        "[TranslationMode]\ntm=1\n[Helmert]\na=1\n[Ellips]\nFlat=299,1528128\nradie=6377397,155\n" + offsets;
    const std::string mode2 = "[TranslationMode]\ntm=2\n" + offsets;
    const std::string mode11 = "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=utm +zone=35 +ellps=GRS80\n" + offsets;
    struct Row {
        const char* name;
        const std::string* prm;
        double wantZ;
    };
    // Mode 1 keeps Height 10 and adds AltDiff 0.5 and PlanZ 0.25, for 10.75. The others add geoid
    // separation 40 first: 10 + 40 + 0.75 = 50.75.
    const Row rows[] = {{"mode 1", &mode1, 10.0 + 0.75}, {"mode 2", &mode2, 50.0 + 0.75}, {"mode 11", &mode11, 50.75}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(load(*r.prm).Usable);
        // The baseline runs with UseGeoid 0 and CoordSystNW false, which is why z0 is 10.75 in
        // every mode.
        MainSettings().UseGeoid = 0;
        double x0 = 0, y0 = 0, z0 = 0;
        ASSERT_TRUE(WGS84ToLocal(x0, y0, z0, 61.0, 25.0, 10.0, 40.0));
        MainSettings().UseGeoid = 1;
        MainSettings().CoordSystNW = true;
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(WGS84ToLocal(x, y, z, 61.0, 25.0, 10.0, 40.0));
        // CoordSystNW is reset right after use, so the next row's baseline and later tests run
        // without the sign change.
        MainSettings().CoordSystNW = false;
        EXPECT_NEAR(z, r.wantZ, 1e-9);
        EXPECT_NEAR(z0, 10.75, 1e-9);
        if (std::string(r.name) != "mode 1") {
            EXPECT_NEAR(x, x0, 1e-6);  // a 40 m height change does not move the zone projections
        }
        // y0 already includes PlanY, and the sign change comes before PlanY, so y = -(y0 - 2000) +
        // 2000. If y0 is 502000, the projected 500000 becomes -500000 and then -498000.
        EXPECT_NEAR(y, -(y0 - 2000.0) + 2000.0, 1e-3);
    }
}

// The record overload reads Latitude, Longitude, Height and GeoidSep from the record. It must
// write the same X, Y and Z as the explicit call.
TEST_F(TransformModes, RecordEntryTransformsTheRecordFields) {
    ASSERT_TRUE(load("[TranslationMode]\ntm=6\n[strip]\nstrip=27\n[PlanXYZDiff]\nPlanX=5\n").Usable);
    aGPS& gps = GpsData[2];  // no reader writes record 2
    gps.Latitude = 61.5;
    gps.Longitude = 27.25;
    gps.Height = 101.0;
    gps.GeoidSep = 17.0;
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(WGS84ToLocal(x, y, z, 61.5, 27.25, 101.0, 17.0));
    ASSERT_TRUE(WGS84ToLocal(gps));
    EXPECT_EQ(gps.X, x);
    EXPECT_EQ(gps.Y, y);
    EXPECT_EQ(gps.Z, z);
    // GpsData is shared, so the record is cleared for later tests.
    ClearReceiverRecord(gps);
}

// Positions that must never come out as valid-looking ones: false, X/Y/Z untouched (so nothing
// drifts when it repeats), and a status text that says why.
TEST_F(TransformModes, UntransformablePositionsAreFlaggedAndLeaveXYZAlone) {
    struct Row {
        const char* name;
        std::string prm;
        double lat, lon;
        const char* statusPart;
    };
    const Row rows[] = {
        {"unknown mode", "[TranslationMode]\ntm=10\n[PlanXYZDiff]\nPlanX=100\n", 60.0, 25.0, "not supported"},
        {"mode 0", "[TranslationMode]\ntm=0\n", 60.0, 25.0, "not supported"},
        {"rejected PROJ definition", "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=lcc +ellps=WGS84\n", 60.0, 25.0,
         kProjInitFailedText},
        {"PROJ cannot project the point", "[TranslationMode]\ntm=11\n[Proj]\nParam=+proj=merc +ellps=GRS80\n", 91.0,
         25.0, "PROJ cannot project"},
        {"mode 12 file of another program", "[TranslationMode]\ntm=12\n[Name]\nName=old\n[Params]\nblob=00ff\n", 60.0,
         25.0, "re-create the coordinate system"},
        {"mode 13 without libkorvo", "[TranslationMode]\ntm=13\n[Proj]\nParam=\n", 52.0, 5.0, "Libkorvo"},
        {"mode 1 with Flat 0", "[TranslationMode]\ntm=1\n[Ellips]\nFlat=0\nradie=6377397\n", 60.0, 15.0, "Flat"},
        {"not a number in", "[TranslationMode]\ntm=2\n", std::nan(""), 25.0, "gives no position"},
    };
    // The load result is ignored. Some rows are refused at load; others, such as latitude 91 or
    // NaN, load but fail to transform.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        (void)load(r.prm);
        // Sentinel outputs. Three failing calls in a row must leave them unchanged, so a repeated
        // failure cannot make X, Y or Z drift.
        double x = 1.5, y = 2.5, z = 3.5;
        for (int repeat = 0; repeat < 3; ++repeat) EXPECT_FALSE(WGS84ToLocal(x, y, z, r.lat, r.lon, 10.0, 0.0));
        EXPECT_EQ(x, 1.5);
        EXPECT_EQ(y, 2.5);
        EXPECT_EQ(z, 3.5);
        EXPECT_NE(TransformStatusText().find(r.statusPart), std::string::npos) << TransformStatusText();
    }
    // A good position afterwards clears the status.
    ASSERT_TRUE(load("[TranslationMode]\ntm=2\n").Usable);
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(WGS84ToLocal(x, y, z, 60.0, 25.0, 0, 0));
    EXPECT_TRUE(TransformStatusText().empty());
}

// The file adds PlanX 7, yet a point outside the grids must leave X at its sentinel rather than
// gain the offset.
TEST_F(TransformModes, Mode13OutsideTheGridsIsInvalid) {
    (void)load("[TranslationMode]\ntm=13\n[Proj]\nParam=+korvo=rdnap2008\n[PlanXYZDiff]\nPlanX=7\n");
    if (Transformation().KorvoHandle == 0) GTEST_SKIP() << "libkorvo built without the RDNAPTRANS 2008 grids";
    double x = 1.5, y = 2.5, z = 3.5;
    EXPECT_FALSE(WGS84ToLocal(x, y, z, 48.843030210, 8.723260235, 52.0289, 0.0));  // southern Germany
    EXPECT_EQ(x, 1.5);
    EXPECT_NE(TransformStatusText().find("outside the RDNAPTRANS grids"), std::string::npos);
}

// The rows show the rules. +towgs84, +nadgrids in any letter case and +geoidgrids are removed, and
// spaces collapse and trim. +datum=potsdam becomes +ellps=bessel unless an +ellps is already
// present. Other datum names pass through, and an empty definition stays empty.
TEST(TransformTranslator, ProjectionOnlyDefinition) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"+proj=tmerc +ellps=intl +towgs84=1,2,3", "+proj=tmerc +ellps=intl"},
        {"  +proj=utm   +zone=32 +NADGRIDS=@null +geoidgrids=egm08.gtx ", "+proj=utm +zone=32"},
        {"+proj=tmerc +datum=potsdam", "+proj=tmerc +ellps=bessel"},
        {"+proj=tmerc +ellps=intl +datum=potsdam", "+proj=tmerc +ellps=intl"},
        {"+proj=tmerc +datum=ED50", "+proj=tmerc +datum=ED50"},  // PROJ decides about names it knows
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(ProjectionOnlyDefinition(r.in), r.out) << r.in;
}

// The Windows-style data path comes back as /Road/, with the drive dropped and backslashes turned
// into slashes. The start definition gets no handle, so Forward fails and leaves p alone.
// SetDefinition then refuses a CRS and accepts a UTM projection.
TEST(TransformTranslator, RejectedStartDefinitionLeavesNoHandleAndNoException) {
    TCoordinateTranslator t("C:\\Road\\");
    EXPECT_EQ(t.ProjDefinition(), kDefaultProjDefinition);
    EXPECT_EQ(t.DataPath(), "/Road/");
    EXPECT_FALSE(t.HasHandle());
    TProjected p{1, 2};
    EXPECT_FALSE(t.Forward(60, 25, p));
    EXPECT_EQ(p.Easting, 1);
    EXPECT_NE(t.ErrorText().find(kProjInitFailedText), std::string::npos);
    EXPECT_TRUE(t.SetDefinition("+proj=longlat +ellps=WGS84 +type=crs") == false);  // a CRS is not a projection
    EXPECT_TRUE(t.SetDefinition("+proj=utm +zone=35 +ellps=GRS80"));
    EXPECT_TRUE(t.Forward(60, 25, p));
}

}  // namespace
