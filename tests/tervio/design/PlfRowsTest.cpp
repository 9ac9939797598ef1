// Road widenings: reading and writing PLF files, the check that ramps every surface in and out,
// and the widenings applied to cross sections.
#include "PlfRows.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Save writes this as the first line; the parser skips the first two lines whatever they hold, as
// the case with an empty second line shows.
constexpr const char* kHeader = "hejflate/surface Profilnr.    offset  FileVersion1";

// Builds a PLF text: the header, the delimiter note, then one line per row, each ending in eol.
std::string plf(const std::vector<std::string>& rows, const char* eol = "\r\n") {
    std::string text = std::string(kHeader) + eol + "Field delimiter is space or tab" + eol;
    for (const auto& r : rows) text += r + eol;
    return text;
}

// Points: 1 slope point far left, 2 "-K2", 3 "-K1", 4 centre, 5 "K1".
TTVVRecord section(double station) {
    TTVVRecord s;
    s.Station = station;
    s.PointCount = 5;
    // CentreIndex follows the 1-based numbering above, so 4 is Points[3].
    s.CentreIndex = 4;
    const char* labels[] = {"-9.9", "-K2", "-K1", ".0", "K1"};
    // Left points carry positive offsets like those on the right, measured outward from the
    // centre; 9997 is the slope point.
    const double offsets[] = {9997, 6, 3, 0, 3};
    for (int i = 0; i < 5; ++i) {
        s.PointNames[i].Label = labels[i];
        s.Points[i].Offset = offsets[i];
    }
    return s;
}

TListTVV sectionsAt(const std::vector<double>& stations) {
    TListTVV list;
    for (double st : stations) list.Append(section(st));
    return list;
}

// Rows keep their fields as text, so the strings compared are exactly those read or inserted, such
// as 119.000.
std::vector<std::string> texts(const TPlfRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Surface + " " + r.Position + " " + r.Offset);
    return out;
}

TEST(PlfRows, ParsesFieldsInEveryLineFormat) {
    struct Case {
        const char* legend;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"CRLF", plf({"-K1 120 0.5", "-K1 140 0.5"}), {"-K1 120 0.5", "-K1 140 0.5"}},
        {"LF, tabs and runs of blanks", plf({"\t-K1\t 120   0.5 ", "K2 7 -1"}, "\n"), {"-K1 120 0.5", "K2 7 -1"}},
        {"missing fields read 0, extra ones are dropped", plf({"-K1", "-K1 5", "A 1 2 3 4"}),
         {"-K1 0 0", "-K1 5 0", "A 1 2"}},
        {"blank lines are no rows", plf({"", "A 1 2", "  ", "B 3 4"}), {"A 1 2", "B 3 4"}},
        {"header only", plf({}), {}},
        {"no line end after the last row", std::string(kHeader) + "\n\nA 1 2", {"A 1 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Fields split on runs of blanks and tabs; missing fields read 0, fields past the third
        // are dropped, and blank lines give no row.
        EXPECT_EQ(texts(ParsePLFRows(c.text)), c.rows);
    }
}

TEST(PlfRows, ReadsEveryRowOfALongFile) {
    std::vector<std::string> rows;
    for (int i = 0; i < 250; ++i) rows.push_back("A " + std::to_string(i) + " 0");
    EXPECT_EQ(ParsePLFRows(plf(rows)).size(), 250u);
}

// Where a surface's first or last row has a nonzero offset, the check adds a 0.0 row 1 m before or
// after it, written with three decimals, and notes each insertion in the memo in the order shown;
// a surface already starting and ending at 0 is left alone.
TEST(PlfRows, CheckRampsEverySurfaceInAndOut) {
    struct Case {
        const char* legend;
        std::vector<std::string> rows;
        std::vector<std::string> checked;
        std::vector<std::string> memo;
        bool padNames = false;   // blanks around the names, as typed in the editor
    } cases[] = {
        {"one surface",
         {"-K1 120 0.5", "-K1 140 0.5"},
         {"-K1 119.000 0.0", "-K1 120 0.5", "-K1 140 0.5", "-K1 141.000 0.0"},
         {"insert row at end of list", "insert row at start of surface"}},
        {"two surfaces, each ramped",
         {"A 10 0.5", "B 20 0.3"},
         {"A 9.000 0.0", "A 10 0.5", "A 11.000 0.0", "B 19.000 0.0", "B 20 0.3", "B 21.000 0.0"},
         {"insert row at end of list", "insert row at start of surface", "insert row at end of surface",
          "insert row at start of surface"}},
        {"already ramped", {"A 9 0", "A 10 0.5", "A 11 0"}, {"A 9 0", "A 10 0.5", "A 11 0"}, {}},
        {"names trimmed", {"A 9 0", "A 10 0.5", "A 11 0"}, {"A 9 0", "A 10 0.5", "A 11 0"}, {}, true},
        {"no rows", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TPlfRows rows = ParsePLFRows(plf(c.rows));
        // Blanks and tabs around a name are trimmed in the rows themselves, as the unchanged texts
        // show.
        if (c.padNames)
            for (auto& r : rows) r.Surface = " " + r.Surface + "\t";
        EXPECT_EQ(CheckPLFFile(rows, true), c.memo);
        EXPECT_EQ(texts(rows), c.checked);
    }
}

TEST(PlfRows, WideningOfTheLeftSideBetweenTwoRows) {
    TListTVV list = sectionsAt({100, 119.5, 130, 160});
    // After the check the rows run 119 (0), 120 (0.5), 140 (0.5), 141 (0); a section is added at
    // each of these stations, giving 8.
    TPlfRows rows = ParsePLFRows(plf({"-K1 120 0.5", "-K1 140 0.5"}));
    CheckPLFFile(rows, true);
    const auto memo = ApplyPLFRows(rows, list);
    EXPECT_EQ(memo, (std::vector<std::string>{"add Pos 119.000 ", "add Pos 120.000 ", "add Pos 140.000 ",
                                              "add Pos 141.000 "}));
    // Shift of -K1 and everything left of it, per station; the slope point never moves.
    struct Expect {
        double station, shift;
    } expected[] = {{100, 0},   {119, 0},   {119.5, 0.25}, {120, 0.5}, {130, 0.5},
                    {140, 0.5}, {141, 0}, {160, 0}};
    // Between rows the shift is linear in station: 119.5 is halfway from 119 to 120, so 0.25.
    ASSERT_EQ(list.Count(), 8);
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TTVVRecord& s = list.At(i);
        SCOPED_TRACE(s.Station);
        EXPECT_DOUBLE_EQ(s.Station, expected[i].station);
        EXPECT_NEAR(s.Points[1].Offset, 6 + expected[i].shift, 1e-12);   // -K2, outward of -K1
        EXPECT_NEAR(s.Points[2].Offset, 3 + expected[i].shift, 1e-12);   // -K1
        EXPECT_EQ(s.Points[0].Offset, 9997);
        EXPECT_EQ(s.Points[3].Offset, 0);
        EXPECT_EQ(s.Points[4].Offset, 3);
    }
}

// The named point and each point further out on its side move by the offset, except the slope
// point: -K1 also moves -K2, while -K2 and K1 move only themselves, and a name not in the section,
// or an empty one, changes nothing.
TEST(PlfRows, OffsetGoesOutwardFromTheNamedPointOnItsSide) {
    struct Case {
        const char* surface;
        double offsets[5];
    } cases[] = {
        {"-K1", {9997, 7, 4, 0, 3}},
        {"-K2", {9997, 7, 3, 0, 3}},
        {"K1", {9997, 6, 3, 0, 4}},
        {"-9.9", {9997, 6, 3, 0, 3}},   // a slope point is never shifted
        {"K2", {9997, 6, 3, 0, 3}},     // no such point: nothing
        {"", {9997, 6, 3, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        TTVVRecord s = section(0);
        ApplyPLFOffset(s, c.surface, 1.0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Points[i].Offset, c.offsets[i]) << i;
    }
}

// These rows are not checked, so no ramp rows appear; a row within 0.1 of a section or past the
// last section adds none, a row in between gets a copy of the next section with its shift, and
// rows before the first section get sections of their own.
TEST(PlfRows, SectionsAddedOnlyWhereNoneIsNear) {
    struct Case {
        const char* legend;
        std::vector<std::string> rows;
        std::vector<double> stations;      // after applying
        std::vector<double> k1Offsets;     // point K1, base 3
    } cases[] = {
        {"within 0.1 of a section, and beyond the last", {"K1 9.95 1", "K1 50 1"}, {0, 10}, {3, 4}},
        {"a copy of the next section goes in", {"K1 5 1", "K1 30 1"}, {0, 5, 10}, {3, 4, 4}},
        {"before the first section", {"K1 -5 0", "K1 -2 0"}, {-5, -2, 0, 10}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TListTVV list = sectionsAt({0, 10});
        ApplyPLFRows(ParsePLFRows(plf(c.rows)), list);
        std::vector<double> stations, k1;
        for (int32_t i = 0; i < list.Count(); ++i) {
            stations.push_back(list.At(i).Station);
            k1.push_back(list.At(i).Points[4].Offset);
        }
        EXPECT_EQ(stations, c.stations);
        EXPECT_EQ(k1, c.k1Offsets);
    }
}

// road.VL1 finds ROAD.plf by stem regardless of case; ApplyPLF checks the rows, so 2 become 4, and
// sections at 119, 120, 140 and 141 join 100 and 160, the one at 140 being At(3).
TEST(PlfRows, FileBesideTheDesignInAnyLetterCase) {
    TempFolder dir;
    const std::string vl1 = dir.write("road.VL1", "");
    dir.write("ROAD.plf", plf({"-K1 120 0.5", "-K1 140 0.5"}, "\n"));
    TListTVV list = sectionsAt({100, 160});
    const TPlfApplied applied = ApplyPLF(vl1, list);
    EXPECT_TRUE(applied.FileRead);
    EXPECT_EQ(applied.Rows.size(), 4u);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_NEAR(list.At(3).Points[2].Offset, 3.5, 1e-12);   // at 140
}

TEST(PlfRows, MissingFileEmptiesTheRows) {
    TempFolder dir;
    TPlfRows rows = ParsePLFRows(plf({"-K1 120 0.5"}));
    // Loading a missing file returns false and clears the rows passed in; ApplyPLF then leaves the
    // sections as they were.
    EXPECT_FALSE(LoadPLFFile(dir.file("none.PLF"), rows));
    EXPECT_TRUE(rows.empty());
    TListTVV list = sectionsAt({100, 160});
    const TPlfApplied applied = ApplyPLF(dir.file("none.VL1"), list);
    EXPECT_FALSE(applied.FileRead);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).Points[2].Offset, 3);
}

TEST(PlfRows, SaveWritesPaddedFieldsAndReadsBack) {
    TempFolder dir;
    const TPlfRows rows = {{"-K1", "119.000", "0.0"}, {"LongSurfaceName", "120", "0.5"}};
    std::string error;
    ASSERT_TRUE(SavePLFFile(dir.file("a.PLF"), rows, error)) << error;
    // Each field is left-aligned to 10 characters with one blank between fields, so -K1 gets 7
    // blanks of padding plus the separator; a longer name such as LongSurfaceName is kept whole
    // and followed by one blank.
    EXPECT_EQ(TempFolder::read(dir.file("a.PLF")),
              std::string(kHeader) + "\r\nField delimiter is space or tab\r\n"
                                     "-K1        119.000    0.0       \r\n"
                                     "LongSurfaceName 120        0.5       \r\n");
    TPlfRows back;
    ASSERT_TRUE(LoadPLFFile(dir.file("a.PLF"), back));
    EXPECT_EQ(texts(back), texts(rows));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);   // no temp file left
}

TEST(PlfRows, SaveFailureIsReportedAndKeepsTheOldFile) {
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(SavePLFFile(dir.file("no/such/folder/a.PLF"), {{"A", "1", "2"}}, error));
    // A missing folder gives an error text containing cannot write.
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // A folder standing where the file should be cannot be replaced.
    std::filesystem::create_directories(dir.file("b.PLF/inside"));
    error.clear();
    EXPECT_FALSE(SavePLFFile(dir.file("b.PLF"), {{"A", "1", "2"}}, error));
    EXPECT_FALSE(error.empty());
    // The failed save leaves the folder in place and no other entry in the test folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("b.PLF")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
