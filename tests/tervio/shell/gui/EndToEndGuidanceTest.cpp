// The whole road from a receiver to the guidance values, with no display: the main window reads a
// project (a coordinate system and a plane design surface), a scripted receiver on a
// pseudo-terminal reports positions along a known path through the receiver library, and the
// status window's dZ and side distance at each position are checked against values worked out
// here. The second run adds RTKLIB's str2str as the NTRIP caster on 127.0.0.1 and watches the
// correction bytes come out at the receiver's end of the pseudo-terminal. A line run opens a LIN
// centre line (with its profile and crossfalls) instead of the surface and checks the side
// distance, station and dZ against the line's own geometry.
#include "GuidanceStep.h"
#include "KartF.h"
#include "LevelForm.h"
#include "Main.h"
#include "TerrainForm.h"
#include "MainState.h"
#include "Paths.h"
#include "Satio.h"
#include "StatusGuidance.h"

#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/TempFolder.h"
#include "FakeCaster.h"
#include "FakeReceiver.h"
#include "Ntrip_test.h"
#include "ReceiverInput.h"
#include "PlaneProject.h"
#include "Str2strPeer.h"
#include "WaitFor.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

using planeproject::kProjDefinition;
using planeproject::Local;
using planeproject::localOf;
using planeproject::minutesToDegrees;
using planeproject::withChecksum;

// The survey pole: the tool point is the antenna less the mast, straight down.
constexpr double kMastM = 2.0;

// The design surface: a plane through the first position at 25.000 m, rising 2 % to the north
// (local X) and falling 3 % to the east (local Y):
//     z(X, Y) = 25.000 + 0.02 * (X - X1) - 0.03 * (Y - Y1)
constexpr double kPlaneZ = 25.0;
constexpr double kSlopeNorth = 0.02;
constexpr double kSlopeEast = -0.03;
constexpr double kPlaneHalfSizeM = 50.0;

// One position of the path, as the receiver reports it (latitude and longitude minutes as they
// stand in the sentence, height above the ellipsoid, geoid separation 0).
struct Epoch {
    const char* latMinutes;   // 59 degrees north and these minutes
    const char* lonMinutes;   // 15 degrees east and these minutes
    double height;
    bool onDesign;
};

// North 0.001' is about 1.85 m, east 0.001' about 0.95 m at this latitude; the exact local
// offsets come from PROJ below.
constexpr Epoch kPath[] = {
    {"20.0000", "10.0000", 26.500, true},    // on the plane's anchor: dZ = 26.500 - 2.000 - 25.000 = -0.500
    {"20.0010", "10.0000", 26.000, true},    // about 1.85 m north: plane about 25.037, dZ about -1.037
    {"20.0020", "10.0020", 27.250, true},    // about 3.71 m north, 1.89 m east: plane about 25.017, dZ about 0.233
    {"20.0030", "10.0040", 25.125, true},    // about 5.56 m north, 3.78 m east: plane about 24.998, dZ about -1.873
    {"20.2000", "10.0000", 26.000, false},   // about 370 m north: off the surface
};

// ---- The line design ----
// A centre line of two straights in the local system, placed relative to the first position A:
// from A + (-4, +1.5) due north (0 gon) for 8 m to the bend V = A + (4, 1.5), then north-east
// (50 gon) for 12 m. The profile rises 2 % to 25.200 at station 10 and falls 3 % to 24.900 at
// station 20; the crossfall is -2.5 % on the left and +1.5 % on the right all along (positive
// rises away from the line). The line's files only go into the project of the line run.
constexpr double kLineStartX = -4.0, kLineStartY = 1.5;
struct Straight {
    double directionGon;   // from X (north) towards Y (east)
    double length;
};
constexpr Straight kStraights[] = {{0.0, 8.0}, {50.0, 12.0}};
struct ProfilePoint {
    double station, height;
};
constexpr ProfilePoint kProfile[] = {{0.0, 25.000}, {10.0, 25.200}, {20.0, 24.900}};
constexpr double kCrossfallLeftPct = -2.5, kCrossfallRightPct = 1.5;
constexpr double kLineJusteringMm = 40.0;

// Positions round the line: both sides of both straights, and one left of the bend whose
// nearest point on the line is on the first straight just before it. Antenna heights differ
// from one position to the next, so a status step that has not seen the new position shows.
constexpr Epoch kLinePath[] = {
    {"20.0000", "10.0000", 27.200, true},     // 1.500 m left of the first straight at station 4.000
    {"20.0010", "10.0030", 27.500, true},     // about 1.34 m right of the first straight, station about 5.86
    {"20.00212", "10.00053", 27.300, true},   // about 1.01 m left, station about 7.94, beside the bend
    {"20.0040", "10.0080", 26.750, true},     // about 1.86 m right of the second straight, station about 14.72
    {"20.0060", "10.0060", 27.125, true},     // about 2.11 m left of the second straight, station about 16.00
};

Local localOf(const Epoch& e) { return localOf(minutesToDegrees(59, e.latMinutes), minutesToDegrees(15, e.lonMinutes)); }

// What the receiver sends each second: the position sentence the guidance reads and the plain GGA
// the NTRIP client passes on to the caster.
std::string sentencesFor(const Epoch& e) {
    char height[32];
    std::snprintf(height, sizeof height, "%.3f", e.height);
    const std::string where = std::string("120000.00,59") + e.latMinutes + ",N,015" + e.lonMinutes + ",E,";
    return withChecksum("$PNCTGGA," + where + "4,12,0.9," + height + ",M,0.000,M,1.0,0000,0132") +
           withChecksum("$GPGGA," + where + "4,12,0.9," + height + ",M,0.000,M,1.0,0000");
}

planeproject::Plane plane(const Local& anchor) { return {anchor, kPlaneZ, kSlopeNorth, kSlopeEast, kPlaneHalfSizeM}; }

double planeZ(const Local& anchor, double X, double Y) { return plane(anchor).zAt(X, Y); }

std::string planeDxf(const Local& anchor) { return planeproject::planeDxf(plane(anchor)); }

// The line files. LIN: name, X, Y, station, start radius, direction (gon), clothoid parameter,
// end radius, length; a closing element of length 0 marks the end. PRF: name, station, height,
// grade, vertical radius. SKV (two header lines): name, station, left and right crossfall in %.
struct LineFiles {
    std::string lin, prf, skv;
};
LineFiles lineFiles(const Local& a) {
    char row[200];
    std::string lin = "E2E centre line\r\n";
    double x = a.X + kLineStartX, y = a.Y + kLineStartY, station = 0;
    int n = 0;
    for (const Straight& s : kStraights) {
        std::snprintf(row, sizeof row, "S%d %.6f %.6f %.3f 0.000 %.4f 0.000 0.000 %.3f\r\n", ++n, x, y, station,
                      s.directionGon, s.length);
        lin += row;
        const double t = s.directionGon * std::numbers::pi / 200.0;
        x += s.length * std::cos(t), y += s.length * std::sin(t), station += s.length;
    }
    std::snprintf(row, sizeof row, "END %.6f %.6f %.3f 0.000 %.4f 0.000 0.000 0.000\r\n", x, y, station,
                  kStraights[std::size(kStraights) - 1].directionGon);
    lin += row;
    std::string prf = "E2E profile\r\n";
    for (size_t i = 0; i < std::size(kProfile); ++i) {
        const ProfilePoint& p = kProfile[i];
        const ProfilePoint& q = kProfile[i + 1 < std::size(kProfile) ? i + 1 : i];
        const double grade = i + 1 < std::size(kProfile) ? (q.height - p.height) / (q.station - p.station) : 0.0;
        std::snprintf(row, sizeof row, "P%zu %.3f %.3f %.5f 0.000 0\r\n", i + 1, p.station, p.height, grade);
        prf += row;
    }
    std::string skv = "E2E crossfalls\r\nname station left right\r\n";
    std::snprintf(row, sizeof row, "SKV01 0.000 %.3f %.3f\r\nSKV02 %.3f %.3f %.3f\r\n", kCrossfallLeftPct,
                  kCrossfallRightPct, station, kCrossfallLeftPct, kCrossfallRightPct);
    skv += row;
    return {lin, prf, skv};
}

// What the line asks for at a point, from first principles: the perpendicular foot on the
// straight whose extent holds it (the nearer one if both do), the offset positive to the right
// looking towards increasing station, the profile height at the foot's station, and the
// crossfall of that side taken out to the offset.
struct LineExpectation {
    double station = 0, offset = 0, crossfallPct = 0, height = 0;
    bool found = false;
};
LineExpectation expectedOnLine(const Local& a, const Local& p) {
    LineExpectation e;
    double x = a.X + kLineStartX, y = a.Y + kLineStartY, station = 0;
    for (const Straight& s : kStraights) {
        const double t = s.directionGon * std::numbers::pi / 200.0;
        const double ux = std::cos(t), uy = std::sin(t);   // along the line; its right is (-uy, ux)
        const double dx = p.X - x, dy = p.Y - y;
        const double along = ux * dx + uy * dy, offset = -uy * dx + ux * dy;
        if (along >= 0 && along <= s.length && (!e.found || std::fabs(offset) < std::fabs(e.offset))) {
            e.station = station + along;
            e.offset = offset;
            e.found = true;
        }
        x += s.length * ux, y += s.length * uy, station += s.length;
    }
    for (size_t i = 0; i + 1 < std::size(kProfile); ++i) {
        const ProfilePoint& lo = kProfile[i];
        const ProfilePoint& hi = kProfile[i + 1];
        if (e.station >= lo.station && e.station <= hi.station)
            e.height = lo.height + (e.station - lo.station) * (hi.height - lo.height) / (hi.station - lo.station);
    }
    e.crossfallPct = e.offset < 0 ? kCrossfallLeftPct : kCrossfallRightPct;
    e.height += std::fabs(e.offset) * e.crossfallPct / 100.0;
    return e;
}

// ---- The runs --------------------------------------------------------------------------------------

class EndToEndGuidance : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        anchor = localOf(kPath[0]);
        home.write("Road/E2E/E2E.prm",
                   "[Name]\r\nName=End to end\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                       std::string(kProjDefinition) + "\r\n");
        home.write("Road/E2E/Plane.dxf", planeDxf(anchor));
        settings = settingsOpening("Plane.dxf", 0);
    }

    // The settings of a run that opens `activeFile` of the project at start.
    std::string settingsOpening(const std::string& activeFile, double justeringMm) {
        char centre[160];
        std::snprintf(centre, sizeof centre, "[LastCenter]\r\nkX=%.3f\r\nkY=%.3f\r\nkZ=%.3f\r\n", anchor.X, anchor.Y,
                      kPlaneZ);
        char justering[32];
        std::snprintf(justering, sizeof justering, "%.0f", justeringMm);
        return "[Common]\r\nGpsType=12\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=" +
               std::string(justering) +
               "\r\n"
               "[LoadBalancer]\r\nEnable=0\r\n"
               "[Com]\r\nExaSyst=7\r\nModelType=0\r\nComGPS=0\r\nComHalvoric=0\r\n"
               "[ExcavatorSize]\r\nSurveingMast=2000\r\n"
               "[Files]\r\nLastFilePath=" + home.file("Road/E2E") + "/\r\nStartFilePath=" + home.file("Road") +
               "/\r\nLastFileName=" + activeFile + "\r\n"
               "[LastMapCenter]\r\nDist=300\r\n" + centre +
               "[libSatio]\r\nEnabled=1\r\nPortGNSS1=" + rx.slavePath() + "\r\n";
    }

    // Starts the main window and waits for the delayed start to read the project.
    void start(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        ASSERT_TRUE(form.Status);
        EXPECT_EQ(GnssBinding().GpsType, 12) << "the binding decodes for the configured receiver type";
    }

    // Sends the epoch's sentences once a period until the guidance step has placed the tool at
    // the position and `compared` says the status window has compared it with the design.
    bool reach(const Epoch& e, const Local& at, const std::function<bool()>& compared) {
        const double toolZ = e.height - kMastM;
        return QTest::qWaitFor([&] {
            rx.send(sentencesFor(e));
            QTest::qWait(100);
            const TGuidanceState& g = GuidanceState();
            const bool placed = std::fabs(g.BucketPos.X - at.X) < 1e-3 && std::fabs(g.BucketPos.Y - at.Y) < 1e-3 &&
                                std::fabs(g.BucketPos.Z - toolZ) < 1e-6;
            return placed && compared();
        }, testwait::scaledMs(10000));
    }

    void drivePath(TMainForm& form) {
        ASSERT_GE(form.Status->Design.ActiveSurface, 1) << "the plane is the active design";
        for (const Epoch& e : kPath) {
            SCOPED_TRACE(std::string("epoch ") + e.latMinutes + " " + e.lonMinutes);
            const Local at = localOf(e);
            const double toolZ = e.height - kMastM;
            const bool reached = reach(e, at, [&] {
                const TGuidanceState& g = GuidanceState();
                if (!e.onDesign) return MainState().OutsideDesign == 1;
                return MainState().OutsideDesign == 0 && std::fabs(g.DesignHeight - planeZ(anchor, at.X, at.Y)) < 1e-3 &&
                       std::fabs(form.Status->Result.CurrentDZ - (toolZ - g.DesignHeight)) < 1e-9;
            });
            const TGuidanceState& g = GuidanceState();
            EXPECT_TRUE(reached) << "tool " << g.BucketPos.X << " " << g.BucketPos.Y << " " << g.BucketPos.Z
                                 << " design " << g.DesignHeight << " outside " << MainState().OutsideDesign;
            if (!reached) continue;
            EXPECT_NEAR(g.BucketPos.Z, toolZ, 1e-9) << "the antenna less the mast";
            if (e.onDesign) {
                // dZ = tool height - plane height under the tool (no adjustment, geoid 0).
                const double expectedDZ = toolZ - planeZ(anchor, at.X, at.Y);
                EXPECT_NEAR(form.Status->Result.CurrentDZ, expectedDZ, 1e-3);
                EXPECT_EQ(MainState().OutsideDesign, 0);
                EXPECT_TRUE(form.Status->MachineDZValid()) << "no geoid file: the dZ needs no separation";
                if (&e == &kPath[0]) {
                    EXPECT_NEAR(form.Status->Result.CurrentDZ, -0.500, 1e-3);
                }
            } else {
                EXPECT_EQ(MainState().OutsideDesign, 1) << "no surface under the tool";
            }
            // A surface design with no line: the side distance is 0 everywhere.
            EXPECT_EQ(form.Status->Result.SideDistance, 0.0);
        }
    }

    Local anchor;
    std::string settings;
};

TEST_F(EndToEndGuidance, PositionsAlongAPathGiveTheDesignDifferences) {
    home.write("Trendal.ini", settings + "[NTRIP]\r\nNtrip_enabled=0\r\n");
    TMainForm form;
    start(form);
    drivePath(form);
}

// The project opens a LIN centre line at start (the plane stays in the project, not active): at
// each position the side distance, station, cross slope and dZ follow the line's geometry.
TEST_F(EndToEndGuidance, PositionsRoundALineGiveSideDistanceAndLineDifferences) {
    const LineFiles files = lineFiles(anchor);
    home.write("Road/E2E/Centre.LIN", files.lin);
    home.write("Road/E2E/Centre.PRF", files.prf);
    home.write("Road/E2E/Centre.SKV", files.skv);
    home.write("Trendal.ini", settingsOpening("Centre.LIN", kLineJusteringMm) + "[NTRIP]\r\nNtrip_enabled=0\r\n");
    TMainForm form;
    start(form);
    ASSERT_EQ(form.Status->Design.ActiveSurface, 0) << "the line guides, not a surface";
    ASSERT_TRUE(form.Status->Design.Line && form.Status->Design.Line->Count() > 0) << "the line was read";
    const double justeringM = kLineJusteringMm / 1000.0;

    for (const Epoch& e : kLinePath) {
        SCOPED_TRACE(std::string("epoch ") + e.latMinutes + " " + e.lonMinutes);
        const Local at = localOf(e);
        const double toolZ = e.height - kMastM;
        const LineExpectation want = expectedOnLine(anchor, at);
        ASSERT_TRUE(want.found) << "every position of the table lies beside one of the straights";
        // Compared once the step's dZ belongs to this tool height (the heights differ between
        // positions); the values themselves are checked below, so a wrong one shows as a value.
        const bool reached = reach(e, at, [&] {
            return MainState().OutsideDesign == 0 &&
                   std::fabs(form.Status->Result.CurrentDZ - (toolZ - GuidanceState().DesignHeight - justeringM)) < 1e-9;
        });
        const TGuidanceState& g = GuidanceState();
        ASSERT_TRUE(reached) << "tool " << g.BucketPos.X << " " << g.BucketPos.Y << " " << g.BucketPos.Z << " dZ "
                             << form.Status->Result.CurrentDZ << " design " << g.DesignHeight;
        EXPECT_NEAR(form.Status->Result.SideDistance, want.offset, 1e-3);
        EXPECT_NEAR(form.Status->Result.SideOffset, want.offset, 1e-3);
        EXPECT_NEAR(form.Status->Sample.Station, want.station, 1e-3);
        EXPECT_NEAR(g.DesignHeight, want.height, 1e-3);
        EXPECT_NEAR(form.Status->Result.CrossSlope, -want.crossfallPct, 1e-9) << "the side's crossfall, falling positive";
        // dZ = tool height - design height beside the line - the operator's adjustment.
        EXPECT_NEAR(form.Status->Result.CurrentDZ, toolZ - want.height - justeringM, 1e-3);
        EXPECT_EQ(MainState().OutsideDesign, 0);
        EXPECT_TRUE(form.Status->MachineDZValid());
        if (&e == &kLinePath[0]) {
            // A lies west of the northbound first straight: left, negative. Station 4.000, line
            // 25.000 + 0.02 * 4 = 25.080, 1.5 m out at -2.5 %: 25.0425; dZ 25.200 - 25.0425 - 0.040.
            EXPECT_NEAR(form.Status->Result.SideDistance, -1.500, 1e-3);
            EXPECT_NEAR(form.Status->Sample.Station, 4.000, 1e-3);
            EXPECT_NEAR(form.Status->Result.CurrentDZ, 0.1175, 1e-3);
        }
    }
}

// The project's design surface comes as a LandXML file: the load makes it a surface of the scene
// under its display name, it guides at start, and the first position gives its dZ.
TEST_F(EndToEndGuidance, ALandXmlSurfaceLoadsShowsAndGuides) {
    std::filesystem::remove(home.file("Road/E2E/Plane.dxf"));
    home.write("Road/E2E/Ground.xml", planeproject::planeLandXml(plane(anchor), "Plane"));
    home.write("Trendal.ini", settingsOpening("Plane.XML Surface", 0) + "[NTRIP]\r\nNtrip_enabled=0\r\n");
    TMainForm form;
    start(form);
    ASSERT_TRUE(form.KartaForm && form.Terrain);
    EXPECT_EQ(form.KartaForm->LoadedFiles[0].FileName, platform::toUpperAscii(home.file("Road/E2E") + "/") + "Plane.XML Surface");
    EXPECT_TRUE(form.KartaForm->LoadReport().empty()) << form.KartaForm->LoadReport().front();
    const TQuadFreeform* surface = form.Terrain->SurfaceObjects[TTerrain::kFileSlotOffset];
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->visible);
    EXPECT_EQ(surface->parent(), form.Terrain->ContainerTerrain);
    ASSERT_EQ(surface->meshObjects.size(), 1u);
    EXPECT_EQ(surface->meshObjects[0].vertices.size(), 6u);
    ASSERT_EQ(form.Status->Design.ActiveSurface, TTerrain::kFileSlotOffset) << "the LandXML surface guides";

    const Epoch& e = kPath[0];
    const Local at = localOf(e);
    const double toolZ = e.height - kMastM;
    const bool reached = reach(e, at, [&] {
        return MainState().OutsideDesign == 0 && std::fabs(form.Status->Result.CurrentDZ - (toolZ - kPlaneZ)) < 1e-3;
    });
    EXPECT_TRUE(reached) << "dZ " << form.Status->Result.CurrentDZ << " outside " << MainState().OutsideDesign;
    EXPECT_NEAR(form.Status->Result.CurrentDZ, -0.500, 1e-3);
}

TEST_F(EndToEndGuidance, CorrectionsFromACasterReachTheReceiverWhileItGuides) {
    if (str2strpeer::Str2strPeer::executable().empty())
        GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
    const std::vector<std::uint8_t> capture =
        fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
    const std::string rtcm(capture.begin(), capture.end());
    ASSERT_FALSE(rtcm.empty());
    str2strpeer::Str2strPeer caster;
    std::string error;
    ASSERT_TRUE(caster.start(error)) << error;
    caster.startFeeding(rtcm, testwait::scaled(60s));
    home.write("Trendal.ini", settings + "[NTRIP]\r\nNtrip_enabled=1\r\nSendToComGps=1\r\nHost=127.0.0.1\r\nPort=" +
                                  std::to_string(caster.casterPort()) + "\r\nMountpoint=" + str2strpeer::kMountpoint +
                                  "\r\nUsername=" + str2strpeer::kUser + "\r\nPassword=" + str2strpeer::kPassword +
                                  "\r\n");
    {
        TMainForm form;
        start(form);
        drivePath(form);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            rx.send(sentencesFor(kPath[0]));
            QTest::qWait(100);
            return rx.received().find(rtcm) != std::string::npos;
        }, testwait::scaledMs(15000))) << "received " << rx.received().size() << " bytes";
    }
}

// Through the device library the NTRIP caster is given the receiver's whole GGA (its station named
// by letters) and never a line joined from a cut sentence and a whole GGA, even one whose checksum
// matches: the library frames such a line as one sentence that holds "$G" and "GGA".
TEST_F(EndToEndGuidance, OnlyWholeGgaSentencesReachTheCasterFromTheDeviceLibrary) {
    const std::vector<std::uint8_t> capture =
        fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
    fakecaster::FakeCaster caster({.mountpoint = "RTCM3", .wantsGga = true,
                                   .replay = std::string(capture.begin(), capture.end()), .replayPeriodMs = 200});
    home.write("Trendal.ini", settings + "[NTRIP]\r\nNtrip_enabled=1\r\nSendToComGps=0\r\nHost=127.0.0.1\r\nPort=" +
                                  caster.portText() + "\r\nMountpoint=RTCM3\r\n");
    TMainForm form;
    start(form);
    const Epoch& e = kPath[0];
    const std::string where = std::string("120000.00,59") + e.latMinutes + ",N,015" + e.lonMinutes + ",E,";
    const std::string gga = withChecksum("$GPGGA," + where + "4,12,0.9,26.500,M,0.000,M,08,AAAA");
    const std::string pnct = withChecksum("$PNCTGGA," + where + "4,12,0.9,26.500,M,0.000,M,08,AAAA,0132");
    const std::string joined = planeproject::cutRunInto("$GPRMC,120000.00,A,5920.0000,N,01510.0000,E,0", gga) +
                               planeproject::cutRunInto("$GPGGA,120000.00,5920.0000,N,0151", gga) +
                               planeproject::cutRunInto("$PNCTGGA,120000.00,5920.0000,N,0151", gga);
    ASSERT_EQ(std::count(joined.begin(), joined.end(), '\n'), 3) << "every cut runs into the GGA";
    // The whole $PNCTGGA after the joined lines shows when the device thread has handed them on.
    ASSERT_TRUE(rx.send(joined + pnct));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GpsData[0].LastSentence + "\r\n" == pnct; }, testwait::scaledMs(5000)));
    EXPECT_EQ(GpsData[0].Quality, 1) << "the station in letters: the position is read";
    ASSERT_TRUE(NtripThreadSlot().Status());
    EXPECT_EQ(NtripThreadSlot().Status()->GGA, "") << "a joined line was handed to the caster";

    EXPECT_TRUE(QTest::qWaitFor([&] {
        rx.send(pnct + gga);
        QTest::qWait(100);
        return !caster.ggaLines().empty();
    }, testwait::scaledMs(15000))) << "the whole GGA did not reach the caster";
    for (const std::string& line : caster.ggaLines()) EXPECT_EQ(line + "\r\n", gga);
    // Joined lines after the whole one leave the caster its whole GGA.
    const std::string later = withChecksum("$PNCTGGA,120001.00" + where.substr(9) + "4,12,0.9,26.500,M,0.000,M,08,AAAA,0132");
    ASSERT_TRUE(rx.send(gga + joined + later));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GpsData[0].LastSentence + "\r\n" == later; }, testwait::scaledMs(5000)));
    EXPECT_EQ(NtripThreadSlot().Status()->GGA + "\r\n", gga);
}

}  // namespace

// The same centre line as a VL1 road with its profile, cross sections and layer table, opened at
// start: the road's side lines stand in the scene, and the dZ is taken against the cross section
// beside the line (-2.5 % on the left, +1.5 % on the right out to the shoulders at 3 m).
TEST_F(EndToEndGuidance, AVl1RoadShowsItsSideLinesAndGuidesAgainstItsSections) {
    char row[200];
    std::string vl1 = "E2E road\r\n";
    double x = anchor.X + kLineStartX, y = anchor.Y + kLineStartY, station = 0;
    for (const Straight& s : kStraights) {
        std::snprintf(row, sizeof row, "P,%.6f,%.6f,%.6f,0,0\r\n", station, x, y);
        vl1 += row;
        const double t = s.directionGon * std::numbers::pi / 200.0;
        x += s.length * std::cos(t), y += s.length * std::sin(t), station += s.length;
    }
    std::snprintf(row, sizeof row, "P,%.6f,%.6f,%.6f,0,0\r\n", station, x, y);
    vl1 += row;
    std::string lpl = "E2E profile\n";
    for (const ProfilePoint& p : kProfile) {
        std::snprintf(row, sizeof row, "L %.3f %.3f 0\n", p.station, p.height);
        lpl += row;
    }
    // Nine-character leading column, eight-character point columns.
    std::string tvv = "E2E sections\r\n             -7.1    -2.2      .0     2.2     7.1\r\n"
                      "          V.Fyll V.Skuld      Cl H.Skuld  H.Fyll\r\n";
    for (double st : {0.0, 20.0}) {
        std::snprintf(row, sizeof row, "%9.3f%8.1f%8.3f%8.3f%8.3f%8.1f\r\n%9.3f%8.3f%8.3f%8.3f%8.3f%8.3f\r\n", st,
                      9997.0, 3.0, 0.0, 3.0, 9997.0, 0.0, 0.5, 24.925, 25.0, 25.045, 0.5);
        tvv += row;
    }
    home.write("Road/E2E/Road.vl1", vl1);
    home.write("Road/E2E/ROAD.LPL", lpl);
    home.write("Road/E2E/road.tvv", tvv);
    // Layer table: asphalt 5 cm, base 10 cm below it; the layer edges are the shoulders.
    home.write("Road/E2E/Road.OVB", "Profilnr.   Asfalt B.lag  F.lag  Lag 4   Lut.t.v Lut.t.h\n"
                                    "       0.000  0.050  0.100  0.000   0.000\n  -99999.990\n     -2.2      2.2\n"
                                    "     -7.1      7.1\n");
    home.write("Trendal.ini", settingsOpening("Road.vl1", kLineJusteringMm) + "[NTRIP]\r\nNtrip_enabled=0\r\n");
    TMainForm form;
    start(form);
    ASSERT_TRUE(form.Status->Design.Sections && form.Status->Design.Sections->Count() == 2) << "the road's sections";
    ASSERT_TRUE(form.Terrain);
    for (int j : {1, 2, 4, 5}) {
        ASSERT_NE(form.Terrain->LineObjects[static_cast<size_t>(j)], nullptr) << "side line " << j;
        EXPECT_EQ(form.Terrain->LineObjects[static_cast<size_t>(j)]->nodes.size(), 40u)
            << "stations 0.5 .. 20 of side line " << j;
    }
    EXPECT_EQ(form.Terrain->LineObjects[3], nullptr) << "no side line on the centre";
    // The left shoulder line at station 0.5: 3 m west of the northbound line, 7.5 cm below it.
    const auto& p = form.Terrain->LineObjects[2]->nodes.front().position;
    const TWorldXYZ w = form.Terrain->Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z});
    EXPECT_NEAR(w.X, anchor.X + kLineStartX + 0.5, 1e-2);
    EXPECT_NEAR(w.Y, anchor.Y + kLineStartY - 3.0, 1e-2);
    EXPECT_NEAR(w.Z, 25.01 - 0.075, 1e-2);

    // 1.5 m left of the first straight at station 4: 25.080 - 1.5 * 2.5 % = 25.0425.
    const Epoch& e = kLinePath[0];
    const Local at = localOf(e);
    const double toolZ = e.height - kMastM, justeringM = kLineJusteringMm / 1000.0;
    const bool reached = reach(e, at, [&] {
        return MainState().OutsideDesign == 0 &&
               std::fabs(form.Status->Result.CurrentDZ - (toolZ - GuidanceState().DesignHeight - justeringM)) < 1e-9;
    });
    ASSERT_TRUE(reached) << "dZ " << form.Status->Result.CurrentDZ << " design " << GuidanceState().DesignHeight;
    EXPECT_NEAR(GuidanceState().DesignHeight, 25.0425, 1e-3);
    EXPECT_NEAR(form.Status->Result.CurrentDZ, 0.1175, 1e-3);

    // The level button names the road's layers, and a new level draws the side lines again.
    std::array<QString, 6> labels;
    answerModal<TFormLevel>([&labels](TFormLevel& d) {
        for (size_t i = 0; i < labels.size(); ++i) labels[i] = d.RBLevel[i]->text();
        d.RBLevel[1]->setChecked(true);
        d.findChild<QPushButton*>("ButtonClose")->click();
    });
    form.Terrain->RemoveLineObject(2);
    form.BBValJustering->click();
    EXPECT_EQ(labels[1].toStdString(), "Level 2 -0.050 Asfalt");
    EXPECT_EQ(labels[2].toStdString(), "Level 3 -0.150 B.lag");
    EXPECT_EQ(MainSettings().OVBLevel, 2);
    ASSERT_NE(form.Terrain->LineObjects[2], nullptr) << "the side lines are drawn again";
    EXPECT_EQ(form.Terrain->LineObjects[2]->nodes.size(), 40u);
}
