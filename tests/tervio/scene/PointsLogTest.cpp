// The points log in the scene: its lines, its date-times, the conversion of the older binary
// points file, and the markers and painter tiles a load makes.
#include "PointsLogFile.h"
#include "TerrainForm.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

TEST(PointsLogLines, Classification) {
    struct Case {
        const char* line;
        TPointsLogLineKind kind;
        int32_t number;
        const char* code;
        double x;
        bool timed;
    };
    using K = TPointsLogLineKind;
    // Lines starting with a comma are points. The header and export marks such as "3,,," are
    // NonPoint, and blank lines or lines without a comma are Ignored. A trailing CR is tolerated,
    // and a time counts only in the form year-month-day hours:minutes:seconds with a real calendar
    // date. Short or garbled fields still give a point, so "11x" reads as 11 and "abc" as 0.
    const Case cases[] = {
        {"exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time", K::NonPoint, 0, "", 0, false},
        {"3,,,,,,,,,", K::NonPoint, 0, "", 0, false},
        {"", K::Ignored, 0, "", 0, false},
        {"   \r", K::Ignored, 0, "", 0, false},
        {"no comma at all", K::Ignored, 0, "", 0, false},
        {",7,100,1.5,2.5,3.5,1.2, ,M1,2026-12-13 10:11:12", K::Point, 7, "100", 1.5, true},
        {",7,100,1.5,2.5,3.5,1.2, ,M1,2026-12-13 10:11:12\r", K::Point, 7, "100", 1.5, true},
        {",8,10001,1,2,3,0, , ,2026-12-13 10:11:12", K::Point, 8, "10001", 1, true},
        {",9,5,1,2,3,0, , ,13.12.2026 10:11", K::Point, 9, "5", 1, false},
        {",9,5,1,2,3,0, , ,2026-02-30 10:11:12", K::Point, 9, "5", 1, false},
        {",10,5,1,2,3", K::Point, 10, "5", 1, false},
        {",11x,,abc", K::Point, 11, "", 0, false},
    };
    for (const Case& c : cases) {
        const TPointsLogLine l = ParsePointsLogLine(c.line);
        EXPECT_EQ(l.Kind, c.kind) << c.line;
        EXPECT_EQ(l.Number, c.number) << c.line;
        EXPECT_EQ(l.Code, c.code) << c.line;
        EXPECT_DOUBLE_EQ(l.P.X, c.x) << c.line;
        EXPECT_EQ(l.Time.has_value(), c.timed) << c.line;
    }
}

TEST(PointsLogLines, DateTimesRoundTrip) {
    const auto t = ParseLogDateTime("1970-01-01 00:00:00");
    ASSERT_TRUE(t);
    // Times are day counts, where the Unix epoch reads as 25569.0.
    EXPECT_DOUBLE_EQ(*t, 25569.0);
    // Surrounding blanks are trimmed. A leap day is accepted only in a leap year, and a 'T'
    // separator is rejected.
    const auto u = ParseLogDateTime(" 2024-02-29 23:59:59 ");
    ASSERT_TRUE(u);
    EXPECT_EQ(FormatLogDateTime(*u), "2024-02-29 23:59:59");
    EXPECT_FALSE(ParseLogDateTime("2023-02-29 00:00:00"));
    EXPECT_FALSE(ParseLogDateTime("2023-01-01T00:00:00"));
    // The converted file is named "points" plus the date and time without separators, joined by
    // '_', with the extension ".old".
    EXPECT_EQ(ConvertedPointsFileName(*u), "points20240229_235959.old");
}

std::string Records(const std::vector<std::array<double, 4>>& records) {
    // Each record is 32 bytes: four doubles copied in memory order, holding x, y, z and then the
    // code. The converter numbers lines from 1 and prints the code in shortest form, so 10002.5
    // stays as is.
    std::string bytes(records.size() * 32, '\0');
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

TEST(PointsLogConversion, LinesOfTheRecords) {
    const std::string now = "2026-12-13 14:00:00";
    const TPointsConversion c = ConvertPointsRecords(Records({{100.25, 200.5, 3.0004, 5}, {-1, 0, 1e6, 10002.5}}), now);
    EXPECT_FALSE(c.CutShort);
    EXPECT_EQ(c.Lines, (std::vector<std::string>{",1,5,100.250,200.500,3.000,0, , ," + now,
                                                  ",2,10002.5,-1.000,0.000,1000000.000,0, , ," + now}));
    // The 12 trailing bytes do not make a whole record. Only the full record becomes a line, and
    // CutShort is set.
    const TPointsConversion cut = ConvertPointsRecords(Records({{1, 2, 3, 4}}) + std::string(12, 'x'), now);
    EXPECT_TRUE(cut.CutShort);
    EXPECT_EQ(cut.Lines.size(), 1u);
}

class PointsLogLoad : public ::testing::Test {
protected:
    // The host callbacks read centre and mapDist when they are called, not when they are built.
    // Both members are declared before terrain, so they are initialised before its constructor
    // runs.
    PointsLogLoad() : terrain(host()) { terrain.FormCreate(); }
    TTerrainHost host() {
        TTerrainHost h;
        h.CenterPos = [this] { return centre; };
        h.MapDist = [this] { return mapDist; };
        return h;
    }
    // The fixed clock makes converted lines and the ".old" file name predictable. The folder path
    // is passed with a trailing slash.
    TTerrain::TPointsLogResult load(bool colouring = true) {
        TTerrain::TPointsLogOptions o;
        o.TerrainColoring = colouring;
        o.OfferOrigin = [this](const std::string& file, const TWorldXYZ& p) { origins.emplace_back(file, p); };
        o.Now = [] { return *ParseLogDateTime("2026-12-13 14:15:16"); };
        return terrain.LoadPointsLog(dir.path().string() + "/", o);
    }
    std::vector<std::string> markerNames() const {
        std::vector<std::string> names;
        // A marker is a point-container child tagged -1, and its hint is the point's code.
        for (int i = 0; i < terrain.ContainerPoint->childCount(); ++i)
            if (terrain.ContainerPoint->child(i)->tag == -1) names.push_back(terrain.ContainerPoint->child(i)->hint);
        return names;
    }
    TWorldXYZ centre{1000, 2000, 0};
    double mapDist = 100;
    TTerrain terrain;
    TempFolder dir;
    std::vector<std::pair<std::string, TWorldXYZ>> origins;
};

TEST_F(PointsLogLoad, AMissingLogIsCreatedWithItsHeader) {
    const auto r = load();
    // The header line ends in CRLF, and both counters stay at 0.
    EXPECT_EQ(TempFolder::read(dir.file("PointsLog.csv")), "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n");
    EXPECT_EQ(r.LastPointNumber, 0);
    EXPECT_EQ(r.LastExportedNumber, 0);
    EXPECT_TRUE(markerNames().empty());
    EXPECT_TRUE(origins.empty());
}

TEST_F(PointsLogLoad, MarkersTilesOriginAndCounters) {
    // T lacks its last digit, so each line appends one and gets a distinct second.
    const std::string T = "2026-12-13 10:00:0";
    dir.write("PointsLog.csv",
              "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n"
              ",1,10001,1001,2001,5,0, , ,not a time\r\n"          // painter, untimed: tile, no origin
              ",2,100,1002,2002,5,0, ,M,"  + T + "1\r\n"          // first timed point: origin, marker
              ",3,10000,1003,2003,5,0, ,M," + T + "2\r\n"          // 10000 is no painter code
              ",4,50000,1004,2004,5,0, , ," + T + "3\r\n"          // painter without colour
              ",5,7,1005,2005,5,0, ,M,not a time\r\n"              // untimed: nothing shown
              "1,,,,,,,,,\r\n"                                    // export mark
              "\r\n"                                               // blank: ignored
              ",9,7,1100,2005,5,0, ,M," + T + "4\r\n"              // exactly MapDist away in X: left out
              ",6,10003,1100,2005,5,0, , ," + T + "5\r\n"          // painter tile exactly MapDist away
              "stray text\r\n");
    const auto r = load();
    // Point 5 is untimed and point 9 lies exactly MapDist away, so neither becomes a marker.
    EXPECT_EQ(markerNames(), (std::vector<std::string>{"100", "10000"}));
    ASSERT_EQ(origins.size(), 1u);
    // The file name is offered in lower case, although the file was written as PointsLog.csv.
    EXPECT_EQ(origins[0].first, "pointslog.csv");
    EXPECT_DOUBLE_EQ(origins[0].second.X, 1002);
    // The untimed point 1 still makes a tile. Point 6, exactly MapDist away, does not.
    EXPECT_EQ(terrain.LoggedPainterPoints->Points.size(), 2u) << "10001 and 50000";
    ASSERT_EQ(terrain.LoggedPainterPoints->Colors.size(), 2u) << "one colour per tile";
    EXPECT_EQ(terrain.LoggedPainterPoints->Colors[0], (scene::Color{0, 0.5f, 0, 1}));
    EXPECT_EQ(terrain.LoggedPainterPoints->Colors[1], (scene::Color{1, 1, 0, 1})) << "50000: the colour of other codes";
    EXPECT_TRUE(terrain.PainterPoints->Points.empty());
    // Points 9 and 6, logged after the export mark, do not count as exported. The last export time
    // is that of point 4, the last timed point before the mark.
    EXPECT_EQ(r.LastPointNumber, 9) << "the highest number";
    EXPECT_EQ(r.LastExportedNumber, 5);
    EXPECT_DOUBLE_EQ(r.LastExportTime, *ParseLogDateTime(T + "3"));
    EXPECT_EQ(r.Markers, 2);
    EXPECT_EQ(r.Tiles, 2);
}

// A painter code without a colour of its own must not shift the colours of the tiles after it:
// each tile is drawn in its own code's colour, whatever was logged before it.
TEST_F(PointsLogLoad, EachTileKeepsItsOwnCodesColour) {
    const std::string T = "2026-12-13 10:00:0";
    dir.write("PointsLog.csv", std::string(kPointsLogHeader) + "\r\n"
              ",1,10002,1001,2001,5,0, , ," + T + "1\r\n"
              ",2,50000,1002,2001,5,0, , ," + T + "2\r\n"
              ",3,10003,1003,2001,5,0, , ," + T + "3\r\n"
              ",4,100003,1004,2001,5,0, , ," + T + "4\r\n"
              ",5,10001,1005,2001,5,0, , ," + T + "5\r\n");
    load();
    const TGLPPoints& cloud = *terrain.LoggedPainterPoints;
    ASSERT_EQ(cloud.Points.size(), 5u);
    // In order, the expected colours are: 10002 white, 50000 and 100003 the yellow of other codes,
    // 10003 blue, and 10001 dark green.
    const scene::Color expected[] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 0.5f, 0, 1}};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(cloud.TileColor(i), expected[i]) << "tile " << i;
    // The live painter alike.
    EXPECT_TRUE(terrain.TerrainPainterAddSymbol({1000, 2000, 0}, "50000", false));
    EXPECT_TRUE(terrain.TerrainPainterAddSymbol({1001, 2000, 0}, "10003", false));
    // The second symbol, 10003, is blue, although a code without a colour of its own came before
    // it.
    EXPECT_EQ(terrain.PainterPoints->TileColor(1), (scene::Color{0, 0, 1, 1}));
}

TEST_F(PointsLogLoad, WithoutTerrainColouringPainterPointsShowNothing) {
    dir.write("PointsLog.csv", std::string(kPointsLogHeader) + "\r\n,1,10002,1001,2001,5,0, , ,2026-12-13 10:00:00\r\n");
    const auto r = load(false);
    // Colouring off hides both markers and tiles. The counters and the origin offer are still
    // produced, as the checks below show.
    EXPECT_TRUE(markerNames().empty());
    EXPECT_TRUE(terrain.LoggedPainterPoints->Points.empty());
    EXPECT_EQ(r.LastPointNumber, 1);
    EXPECT_EQ(origins.size(), 1u);
}

TEST_F(PointsLogLoad, TheBinaryFileIsConvertedOnce) {
    dir.write("PointsLog.csv", std::string(kPointsLogHeader) + "\r\n,4,7,1001,2001,5,0, ,M,2026-12-13 10:00:00\r\n");
    // The four "tail" bytes make a cut-short record, which is reported as the single problem.
    dir.write("points.log", Records({{1010, 2010, 3, 5}, {1020, 2020, 4, 10001}}) + "tail");
    const auto r = load();
    const std::string log = TempFolder::read(dir.file("PointsLog.csv"));
    // Converted records are appended after the existing lines, numbered from 1 and stamped with
    // the fixed clock.
    EXPECT_EQ(log, std::string(kPointsLogHeader) +
                       "\r\n,4,7,1001,2001,5,0, ,M,2026-12-13 10:00:00\r\n"
                       ",1,5,1010.000,2010.000,3.000,0, , ,2026-12-13 14:15:16\r\n"
                       ",2,10001,1020.000,2020.000,4.000,0, , ,2026-12-13 14:15:16\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("points.log")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("points20261213_141516.old")));
    // Record code 5 becomes a marker and code 10001 becomes a tile. LastPointNumber stays 4, the
    // highest in the log.
    EXPECT_EQ(markerNames(), (std::vector<std::string>{"7", "5"}));
    EXPECT_EQ(terrain.LoggedPainterPoints->Points.size(), 1u);
    ASSERT_EQ(r.Problems.size(), 1u) << "the cut-short record is reported";
    EXPECT_EQ(r.LastPointNumber, 4);

    // points.log was renamed, so the second load has nothing to convert.
    load();
    EXPECT_EQ(TempFolder::read(dir.file("PointsLog.csv")), log) << "a second load appends nothing";
}

TEST_F(PointsLogLoad, PainterSymbolsOnlyWithinMapDist) {
    // The centre is x 1000, y 2000 and MapDist is 100. A point 99.9 away is added and one exactly
    // 100 away is refused.
    EXPECT_TRUE(terrain.TerrainPainterAddSymbol({1099.9, 2000, 0}, "10003", false));
    EXPECT_FALSE(terrain.TerrainPainterAddSymbol({1100, 2000, 0}, "10003", false));
    // This point is exactly MapDist away in y and is refused.
    EXPECT_FALSE(terrain.TerrainPainterAddSymbol({1000, 1900, 0}, "10001", true));
    ASSERT_EQ(terrain.PainterPoints->Points.size(), 1u);
    EXPECT_EQ(terrain.PainterPoints->Colors, (std::vector<scene::Color>{{0, 0, 1, 1}}));
    // Each tile has four corners, and the first two lie 0.5 apart in x.
    EXPECT_EQ(terrain.PainterPoints->Corners.size(), 4u);
    EXPECT_NEAR(terrain.PainterPoints->Corners[0].x - terrain.PainterPoints->Corners[1].x, 0.5, 1e-4);
}

}  // namespace
