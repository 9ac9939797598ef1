// What the window tests that drive a scripted receiver over a design plane share: the project's
// projection, local coordinates straight from PROJ, NMEA checksums and a tilted plane written as
// a DXF or LandXML surface of two triangles.
#pragma once
#include "../../support/DxfText.h"
#include "../../support/MainWindowTest.h"
#include "FakeReceiver.h"
#include "Satio.h"

#include <proj.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace planeproject {

inline const char* const kProjDefinition =
    "+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m +no_defs";

inline double minutesToDegrees(int degrees, const char* minutes) { return degrees + std::stod(minutes) / 60.0; }

struct Local {
    double X = 0, Y = 0;   // X north, Y east
};

// The local coordinates straight from PROJ with the project's definition.
inline Local localOf(double latDeg, double lonDeg) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, kProjDefinition);
    PJ_COORD in = proj_coord(proj_torad(lonDeg), proj_torad(latDeg), 0, 0);
    PJ_COORD out = proj_trans(p, PJ_FWD, in);
    proj_destroy(p);
    proj_context_destroy(ctx);
    return {out.enu.n, out.enu.e};
}

// "*hh" and the line end after a sentence body that starts with '$'.
inline std::string withChecksum(const std::string& body) {
    unsigned sum = 0;
    for (size_t i = 1; i < body.size(); ++i) sum ^= static_cast<unsigned char>(body[i]);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return body + tail;
}

// A sentence that starts with `start`, cut short after some digits (and a point), and run into
// `whole` (a sentence with its "*hh" and line end): the digits are chosen so that the joined line's
// checksum, which is whole's own, matches, as it does about once in 256 on a real line. None can
// when `start` holds an odd number of letters after its '$': empty then.
inline std::string cutRunInto(const std::string& start, const std::string& whole) {
    for (const char* point : {"", "0."}) {
        for (int n = 0; n < 100000; ++n) {
            const std::string part = start + point + std::to_string(n);
            unsigned x = 0;
            for (size_t i = 1; i < part.size(); ++i) x ^= static_cast<unsigned char>(part[i]);
            if (x == '$') return part + whole;
        }
    }
    return {};
}

using dxftext::Group;

// A plane through `anchor` at height `Z`, rising `SlopeNorth` per metre to the north (local X) and
// `SlopeEast` to the east (local Y), over a square of half side `HalfSizeM` round the anchor.
struct Plane {
    Local Anchor;
    double Z = 0, SlopeNorth = 0, SlopeEast = 0, HalfSizeM = 50;
    double zAt(double X, double Y) const { return Z + SlopeNorth * (X - Anchor.X) + SlopeEast * (Y - Anchor.Y); }
};

// The plane as two triangles; x (group 10) is north.
inline std::string planeDxf(const Plane& plane) {
    const Local& a = plane.Anchor;
    const double h = plane.HalfSizeM;
    const Local sw{a.X - h, a.Y - h}, nw{a.X + h, a.Y - h}, ne{a.X + h, a.Y + h}, se{a.X - h, a.Y + h};
    auto face = [&](Local p, Local q, Local r) {
        std::string s = Group(0, "3DFACE") + Group(8, "TIN");
        const Local corners[] = {p, q, r, r};
        for (int i = 0; i < 4; ++i)
            s += Group(10 + i, corners[i].X) + Group(20 + i, corners[i].Y) +
                 Group(30 + i, plane.zAt(corners[i].X, corners[i].Y));
        return s;
    };
    return Group(0, "SECTION") + Group(2, "HEADER") + Group(9, "$ACADVER") + Group(1, "AC1009") + Group(0, "ENDSEC") +
           Group(0, "SECTION") + Group(2, "ENTITIES") + face(sw, nw, ne) + face(sw, ne, se) + Group(0, "ENDSEC") +
           Group(0, "EOF");
}

// The plane as a LandXML surface of two triangles in a Surfaces element named `name`; a P holds
// northing, easting and height.
inline std::string planeLandXml(const Plane& plane, const std::string& name) {
    const Local& a = plane.Anchor;
    const double h = plane.HalfSizeM;
    const Local corners[] = {{a.X - h, a.Y - h}, {a.X + h, a.Y - h}, {a.X + h, a.Y + h}, {a.X - h, a.Y + h}};
    std::string points;
    for (int i = 0; i < 4; ++i) {
        char p[160];
        std::snprintf(p, sizeof p, "<P id=\"%d\">%.4f %.4f %.4f</P>\n", i + 1, corners[i].X, corners[i].Y,
                      plane.zAt(corners[i].X, corners[i].Y));
        points += p;
    }
    return "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" version=\"1.1\">\n"
           "<Surfaces name=\"" + name + "\">\n<Surface name=\"TIN\">\n<Definition surfType=\"TIN\">\n<Pnts>\n" +
           points + "</Pnts>\n<Faces>\n<F>1 2 3</F>\n<F>1 3 4</F>\n</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n"
           "</LandXML>\n";
}

// A main window fed by a scripted receiver on a pseudo-terminal, which the device library finds
// through SATIO_EXTRA_PORTS. Locks and pipes of the run live in the test's runtime folder
// (MainWindowTest): other windows tested in parallel hold theirs, and one refused lock stops the
// start-up behind a message box.
class ReceiverWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("SATIO_EXTRA_PORTS", rx.slavePath().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SATIO_EXTRA_PORTS");
        GnssBinding().GpsType = 0;
        MainWindowTest::TearDown();
    }

    // The road project over `plane`: its projection, the plane as the guiding DXF, the map centred
    // on the plane's anchor, and the position receiver opened through the device library by `port`.
    void writePlaneProject(const Plane& plane, const std::string& port) {
        home.write("Road/Road/Road.prm", "[Name]\r\nName=Road\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                             std::string(kProjDefinition) + "\r\n");
        home.write("Road/Road/Plane.dxf", planeDxf(plane));
        char centre[160];
        std::snprintf(centre, sizeof centre, "[LastCenter]\r\nkX=%.3f\r\nkY=%.3f\r\nkZ=%.3f\r\n", plane.Anchor.X,
                      plane.Anchor.Y, plane.Z);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=12\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "[LoadBalancer]\r\nEnable=0\r\n"
                   "[Com]\r\nExaSyst=3\r\nModelType=0\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[Files]\r\nLastFilePath=" + home.file("Road/Road") + "/\r\nStartFilePath=" + home.file("Road") +
                   "/\r\nLastFileName=Plane.dxf\r\n[LastMapCenter]\r\nDist=300\r\n" + centre +
                   "[libSatio]\r\nEnabled=1\r\nPortGNSS1=" + port + "\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }

    fakereceiver::FakeReceiver rx;
};

}  // namespace planeproject
