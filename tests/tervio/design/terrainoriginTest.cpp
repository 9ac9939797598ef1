/*
 * Exercises TTerrainOrigin, which holds a world origin (northing, easting, height) offered by
 * sources with a priority, and converts between those double-precision world coordinates and a
 * single-precision local scene frame. OriginProbe routes the origin's debug and warning callbacks
 * into string lists, so each test can compare the exact messages an offer produces. The table test
 * runs one origin through a sequence of offers, so each row's expectation depends on the rows
 * before it. The other tests check reset, the single-precision distance threshold, the axis swap
 * between world and scene, and the guess at whether a coordinate pair is in easting-northing
 * order.
 */
#include "terrainorigin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Both lambdas capture `this`, so a probe must stay where it was built; a copy or move would leave
// the callbacks writing into the original object's vectors. Warnings are stored as title and text
// joined by '|', so one string comparison checks both.
struct OriginProbe {
    TTerrainOrigin origin;
    std::vector<std::string> debug;
    std::vector<std::string> boxes;
    OriginProbe() {
        origin.OnDebug = [this](const std::string& t) { debug.push_back(t); };
        origin.OnWarning = [this](const std::string& title, const std::string& t) { boxes.push_back(title + "|" + t); };
    }
};

constexpr double kN = 6500000.0;   // a northing
constexpr double kE = 150000.0;    // an easting

TEST(TTerrainOrigin, StartsUnsetAndResetSaysSo) {
    OriginProbe p;
    EXPECT_FALSE(p.origin.IsSet());
    EXPECT_EQ(p.origin.GetSource(), "NONE");
    p.origin.SetOrigin(3, "GNSS", kN, kE, 10);
    p.origin.Reset();
    EXPECT_FALSE(p.origin.IsSet());
    EXPECT_EQ(p.origin.GetX(), 0);
    EXPECT_EQ(p.origin.GetSource(), "NONE");
    EXPECT_EQ(p.debug.back(), "ResetOrigo!");
}

// One project's life: each row offers a point and states what the origin holds afterwards.
TEST(TTerrainOrigin, OffersFollowPriorityAndDistanceRules) {
    // Each row is one offer plus the full state expected after it: the return value, the origin's
    // X, priority and source, and the exact debug and warning texts, where nullptr means none at
    // all.
    struct Row {
        const char* what;
        uint8_t priority;
        const char* source;
        double x, y;
        bool moved;
        double originX;
        uint8_t priorityAfter;
        const char* sourceAfter;
        const char* debug;   // expected debug text
        const char* box;     // expected warning box, or nullptr
    };
    // Traced in order: the first file sets the origin. Later priority-2 files only log, even 200
    // km off, where the warning names the two files by base name. GNSS at priority 3 takes the
    // priority and source but keeps the coordinates at 500 m, logs nothing at exactly 1000 m, and
    // moves the coordinates at 2000 m while the source stays "GNSS". A priority-2 file is then
    // ignored silently, and 200 as an unsigned priority outranks 3.
    const Row rows[] = {
        {"first file", 2, "C:\\ROAD\\A.dxf", kN, kE, true, kN, 2, "C:\\ROAD\\A.dxf",
         "Got new world origin (C:\\ROAD\\A.dxf) X: 6500000.00 Y: 150000.00 Z: 0.00", nullptr},
        {"second file 500 m away", 2, "/p/B.xml", kN + 500, kE, false, kN, 2, "C:\\ROAD\\A.dxf",
         "PrjFile /p/B.xml tried to set origin X: 6500500.00 Y: 150000.00 Z: 0.00", nullptr},
        {"second file 5 km away", 2, "/p/B.xml", kN + 5000, kE, false, kN, 2, "C:\\ROAD\\A.dxf",
         "PrjFile /p/B.xml tried to set origin X: 6505000.00 Y: 150000.00 Z: 0.00", nullptr},
        {"third file 200 km away", 2, "/p/C.kof", kN + 200000, kE, false, kN, 2, "C:\\ROAD\\A.dxf",
         "PrjFile /p/C.kof tried to set origin X: 6700000.00 Y: 150000.00 Z: 0.00",
         "Warning|Project files cover huge area (>100km2): A.dxf,C.kof"},
        {"GNSS 500 m away takes the priority only", 3, "GNSS", kN, kE + 500, false, kN, 3, "GNSS",
         "Got new world origin src (GNSS),still using coords from (C:\\ROAD\\A.dxf) X: 6500000.00 Y: 150500.00 Z: 0.00",
         nullptr},
        {"GNSS exactly 1000 m away stays", 3, "GNSS", kN + 1000, kE, false, kN, 3, "GNSS", nullptr, nullptr},
        {"GNSS 2 km away moves", 3, "GNSS2", kN + 2000, kE, true, kN + 2000, 3, "GNSS",
         "Moved over 1.00km from start point, new world origin (GNSS2) X: 6502000.00 Y: 150000.00 Z: 0.00", nullptr},
        {"a file after GNSS is ignored", 2, "/p/D.dxf", kN + 300000, kE, false, kN + 2000, 3, "GNSS", nullptr, nullptr},
        {"a higher unsigned priority outranks", 200, "X", kN + 2000, kE, false, kN + 2000, 200, "X",
         "Got new world origin src (X),still using coords from (GNSS) X: 6502000.00 Y: 150000.00 Z: 0.00", nullptr},
    };
    OriginProbe p;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        p.debug.clear();
        p.boxes.clear();
        // In every row, SetOrigin returns true only when the origin coordinates change; a takeover
        // of priority or source alone returns false.
        EXPECT_EQ(p.origin.SetOrigin(row.priority, row.source, row.x, row.y, 0), row.moved);
        EXPECT_EQ(p.origin.GetX(), row.originX);
        EXPECT_EQ(p.origin.GetPriority(), row.priorityAfter);
        EXPECT_EQ(p.origin.GetSource(), row.sourceAfter);
        if (row.debug)
            EXPECT_EQ(p.debug, std::vector<std::string>{row.debug});
        else
            EXPECT_TRUE(p.debug.empty());
        if (row.box)
            EXPECT_EQ(p.boxes, std::vector<std::string>{row.box});
        else
            EXPECT_TRUE(p.boxes.empty());
    }
}

TEST(TTerrainOrigin, DistanceRoundsDifferencesToSinglePrecision) {
    OriginProbe p;
    p.origin.SetOrigin(3, "GNSS", kN, kE, 0);
    // 1000.00001 m is 1000 m in single precision, so within the threshold.
    EXPECT_EQ(p.origin.DistanceTo(kN + 1000.00001, kE, 0), 1000.0);
    // Float spacing near 1000 is about 6.1e-5, so the extra 0.00001 rounds away and the distance
    // is exactly 1000, which is not over the threshold. The 0.001 on the next line survives
    // rounding, so that offer moves the origin, which is still at kN.
    EXPECT_FALSE(p.origin.SetOrigin(3, "GNSS", kN + 1000.00001, kE, 0));
    EXPECT_TRUE(p.origin.SetOrigin(3, "GNSS", kN + 1000.001, kE, 0));
}

TEST(TTerrainOrigin, SceneAxesSwapNorthingAndEasting) {
    OriginProbe p;
    p.origin.SetOrigin(2, "a.dxf", kN, kE, 50);
    const TAffineVector s = p.origin.WorldXYZToLocal(kN + 10, kE + 20, 53);
    EXPECT_EQ(s.x, 20.0f) << "scene x is the easting";
    EXPECT_EQ(s.y, 10.0f) << "scene y is the northing";
    EXPECT_EQ(s.z, 3.0f);
    const TAffineVector o = p.origin.WorldToLocal({kN, kE, 50});
    EXPECT_EQ(o.x, 0.0f);
    EXPECT_EQ(o.y, 0.0f);
    EXPECT_EQ(o.z, 0.0f);
    const TWorldXYZ back = p.origin.LocalToWorld(s);
    EXPECT_EQ(back.X, kN + 10);
    EXPECT_EQ(back.Y, kE + 20);
    EXPECT_EQ(back.Z, 53);
    const TWorldXYZ back4 = p.origin.LocalToWorld(TVector4f{1, 2, 3, 1});
    EXPECT_EQ(back4.X, kN + 2);
    EXPECT_EQ(back4.Y, kE + 1);
    // A point kilometres away comes back within single-precision rounding.
    const TWorldXYZ far{kN + 4321.123, kE - 2345.678, 12.345};
    // Near 4321 m the float spacing is about 4.9e-4, so the round trip through scene coordinates
    // stays within 1e-3. The height offset of about -37.7 has a spacing near 3.8e-6, hence the
    // tighter 1e-5.
    const TWorldXYZ round = p.origin.LocalToWorld(p.origin.WorldToLocal(far));
    EXPECT_NEAR(round.X, far.X, 1e-3);
    EXPECT_NEAR(round.Y, far.Y, 1e-3);
    EXPECT_NEAR(round.Z, far.Z, 1e-5);
}

TEST(TTerrainOrigin, IsYXOrderJudgesAgainstTheOrigin) {
    OriginProbe p;
    EXPECT_TRUE(p.origin.IsYXOrder(3, 5)) << "at 0, 0: |B| >= |A|";
    EXPECT_TRUE(p.origin.IsYXOrder(-5, 5));
    EXPECT_FALSE(p.origin.IsYXOrder(6, -5));
    p.origin.SetOrigin(2, "a.dxf", kN, kE, 0);
    EXPECT_TRUE(p.origin.IsYXOrder(kE + 10, kN - 20));    // (easting, northing)
    EXPECT_FALSE(p.origin.IsYXOrder(kN - 20, kE + 10));   // (northing, easting)
    // Closest match with the easting: decided by which value is nearer the easting.
    EXPECT_TRUE(p.origin.IsYXOrder(kE + 1, kE + 2));
    EXPECT_FALSE(p.origin.IsYXOrder(kE + 2, kE + 1));
    // Closest match with the northing: decided by which value is nearer the northing.
    EXPECT_TRUE(p.origin.IsYXOrder(kN + 2, kN + 1));
    EXPECT_FALSE(p.origin.IsYXOrder(kN + 1, kN + 2));
}

}  // namespace
