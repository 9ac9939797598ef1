// The points log's rows and the exports of its points: each format's text for one log (golden
// texts), the choice of rows (cumulative, incremental, filters), the marker rows, failures, and the
// exported DXF read back by ezdxf and the exported LandXML checked by xmllint.
#include "PointExport.h"

#include "RunProgram.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::RunProgram;

// The log's header row, ending in CRLF like every row. Point rows leave the first field empty;
// after an export the code appends a marker row whose first field is the output path.
const std::string kHeader = "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n";
// Point 1 has x 6543210.1234 and y 123456.789. CSV writes y before x with two decimals (123456.79,
// 6543210.12), while KOF and GT keep x first with three. Point 2 has an empty code, which CSV, KOF
// and GT write as 0.
const std::string kTwoPoints = kHeader +
                               ",1,5,6543210.1234,123456.789,12.3456,1.2, ,M1,2026-12-13 10:20:30\r\n"
                               ",2,,100.000,200.000,3.000,0.0, ,M1,2026-12-13 10:21:00\r\n";
// The DXF golden texts begin with this template's contents, read by the test itself.
const std::string kTemplate = std::string(TERVIO_SOURCE_DIR) + "/demo/Templates/DXF_start.txt";

class PointExport : public ::testing::Test {
protected:
    // Returns a new context on each call, so a test can change a copy without touching later
    // calls. Now is a fixed value rather than the clock.
    TExportContext context() const {
        TExportContext c;
        c.PointsLogPath = dir.file("PointsLog.csv");
        c.MachineID = "M1";
        c.VersionText = "1.2.3.0";
        c.DxfTemplatePath = kTemplate;
        c.ProjectFolder = dir.path().string() + "/";
        c.Now = 46369.5;
        return c;
    }
    // gtest builds a new fixture for each test, so each test gets its own folder.
    TempFolder dir;
};

// Both DXF cases write group 10, then 20 and 30, with full precision. Without the swap the y
// column goes first. The two points get the consecutive handles 2B and 2C.
TEST_F(PointExport, EachFormatWritesTheRowsAsItsLayoutSays) {
    const std::string head = TempFolder::read(kTemplate);
    struct Case {
        int32_t format;
        bool swap;
        std::string text;
    };
    const Case cases[] = {
        {ExportCsv, false,
         "1,5,123456.79,6543210.12,12.35,2026-12-13 10:20:30\r\n2,0,200.00,100.00,3.00,2026-12-13 10:21:00\r\n"},
        {ExportKof, false,
         " 00 Application: Halvoric Tervio 1.2.3.0\r\n 00 Machine ID: M1\r\n"
         " 05 1          5         6543210.123  123456.789   12.346     2026-12-13 10:20:30\r\n"
         " 05 2          0             100.000     200.000    3.000     2026-12-13 10:21:00\r\n"},
        {ExportGt, false,
         "       0               5       1   6543210.123    123456.789        12.346\r\n"
         "       0               0       2       100.000       200.000         3.000\r\n"},
        {ExportDxf, false,
         head + "0\r\nPOINT\r\n5\r\n2B\r\n8\r\n0\r\n10\r\n123456.789\r\n20\r\n6543210.1234\r\n30\r\n12.3456\r\n"
                "0\r\nPOINT\r\n5\r\n2C\r\n8\r\n0\r\n10\r\n200\r\n20\r\n100\r\n30\r\n3\r\n"
                "0\r\nENDSEC\r\n0\r\nEOF\r\n\r\r\n"},
        {ExportDxf, true,
         head + "0\r\nPOINT\r\n5\r\n2B\r\n8\r\n0\r\n10\r\n6543210.1234\r\n20\r\n123456.789\r\n30\r\n12.3456\r\n"
                "0\r\nPOINT\r\n5\r\n2C\r\n8\r\n0\r\n10\r\n100\r\n20\r\n200\r\n30\r\n3\r\n"
                "0\r\nENDSEC\r\n0\r\nEOF\r\n\r\r\n"},
    };
    for (const Case& c : cases) {
        // Multiplying the format by ten and adding swap keeps the two DXF cases apart in failure
        // messages.
        SCOPED_TRACE(c.format * 10 + c.swap);
        // The log is rewritten for each case because the previous export appended its marker row.
        // Without this, an incremental run would see no new points.
        dir.write("PointsLog.csv", kTwoPoints);
        TExportContext ctx = context();
        ctx.SwapXYInDxf = c.swap;
        const std::string out = dir.file("out" + ExportExtension(c.format));
        TExportReport report;
        // A cumulative export (1) with FilterPoints, so both points pass whatever markers the log
        // holds.
        ASSERT_TRUE(ExportLoggedPoints(c.format, out, 1, FilterPoints, ctx, &report));
        EXPECT_EQ(TempFolder::read(out), c.text);
        EXPECT_EQ(report.Written, 2);
        // The expected text is exactly one added row: the output path and an empty field.
        EXPECT_EQ(TempFolder::read(ctx.PointsLogPath), kTwoPoints + out + ",\r\n") << "one marker row";
    }
}

TEST_F(PointExport, LandXmlIsWellFormedAndStampsEachPointWithItsOwnTime) {
    // The first code holds <, & and ", which must come out as &lt;, &amp; and &quot;. The second
    // row's date does not parse.
    dir.write("PointsLog.csv", kHeader + ",1,a<b&\"c,1.5,2.5,3.5,0.0, ,M1,2026-12-13 10:20:30\r\n"
                                         ",2,7,1,2,3,0.0, ,M1,not a date\r\n");
    const std::string out = dir.file("out.xml");
    TExportReport report;
    ASSERT_TRUE(ExportLoggedPoints(ExportLandXml, out, 1, FilterAll, context(), &report));
    const std::string text = TempFolder::read(out);
    // The date "2026-12-13 10:20:30" becomes timeStamp "2026-12-13T10:20:30". Coordinates are
    // written with three decimals, each followed by a space.
    EXPECT_NE(text.find("<CgPoints name=\"M1\" state=\"existing\">\r\n"
                        "<CgPoint name=\"1\" code=\"a&lt;b&amp;&quot;c\" timeStamp=\"2026-12-13T10:20:30\">"
                        "1.500 2.500 3.500 </CgPoint>\r\n</CgPoints>\r\n</LandXML>\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(report.Written, 1);
    EXPECT_EQ(report.Skipped, 1) << "a point whose date does not read";
    // xmllint runs only if it is installed. With --noout it prints nothing and exits 0 for
    // well-formed XML.
    if (access("/usr/bin/xmllint", X_OK) == 0) {
        EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", out}), 0);
    }
}

TEST_F(PointExport, DxfExportReadsBackInEzdxf) {
    // The test is skipped rather than failed when python3 or its ezdxf module is missing.
    if (access("/usr/bin/python3", X_OK) != 0 || RunProgram({"/usr/bin/python3", "-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    // A third point with negative coordinates and an integer z.
    dir.write("PointsLog.csv", kTwoPoints + ",3,9,-10.25,-20.5,-1,0.0, ,M1,2026-12-13 10:22:00\r\n");
    const std::string out = dir.file("out.dxf");
    ASSERT_TRUE(ExportLoggedPoints(ExportDxf, out, 1, FilterPoints, context()));
    const std::string listing = dir.file("points.txt");
    const std::string script = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/design/data/dxf_points_ezdxf.py";
    // The shell redirects the script's standard output into the listing. $0, $1 and $2 are the
    // script, the DXF and the listing.
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" \"$1\" > \"$2\"", script, out, listing}), 0);
    // Each point has a handle of its own: a reader that keys entities by handle (ezdxf's audit,
    // CAD programs) keeps all three.
    EXPECT_EQ(TempFolder::read(listing), "123456.7890 6543210.1234 12.3456\n200.0000 100.0000 3.0000\n"
                                         "-20.5000 -10.2500 -1.0000\nafter audit 3 points, 0 fixes\n");
}

TEST_F(PointExport, IncrementalExportsTakeOnlyThePointsAfterTheLastMarker) {
    dir.write("PointsLog.csv", kHeader + ",1,1,1,1,1,0.0, ,M1,2026-12-13 10:00:00\r\n"
                                         ",2,2,2,2,2,0.0, ,M1,2026-12-13 10:00:01\r\n"
                                         ",3,3,3,3,3,0.0, ,M1,2026-12-13 10:00:02\r\n");
    struct Step {
        int32_t cumulative;
        int32_t written;
    };
    // Two incremental exports in a row: the second finds nothing new; a cumulative one takes all.
    int n = 0;
    // Each step is {cumulative flag, points expected}. The first incremental export takes all
    // three points and leaves a marker after them, so the next one finds none. The cumulative
    // export takes all three again.
    for (const Step s : {Step{0, 3}, Step{0, 0}, Step{1, 3}, Step{0, 0}}) {
        SCOPED_TRACE(n);
        TExportReport report;
        // n is incremented inside the call, so each step writes a file of its own (e0.csv to
        // e3.csv), while the trace shows the step's index.
        ASSERT_TRUE(ExportLoggedPoints(ExportCsv, dir.file("e" + std::to_string(n++) + ".csv"), s.cumulative, FilterPoints,
                                       context(), &report));
        EXPECT_EQ(report.Written, s.written);
    }
}

TEST(PointExportFilter, CodesByFilter) {
    struct Case {
        std::string code;
        bool points, painter, timed;
    };
    // In these cases FilterPoints rejects only "100000" and accepts non-numeric and empty codes.
    // FilterPainter accepts 10001 and 10003 but not 10000 or 10004. FilterTimed accepts only
    // 10000.
    const Case cases[] = {
        {"5", true, false, false},         {"10000", true, false, true},    {"10001", true, true, false},
        {"10003", true, true, false},      {"10004", true, false, false},   {"99999", true, false, false},
        {"100000", false, false, false},   {"abc", true, false, false},     {"", true, false, false},
        {"7[1.250]", true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportFilterPasses(FilterPoints, c.code), c.points) << c.code;
        EXPECT_EQ(ExportFilterPasses(FilterPainter, c.code), c.painter) << c.code;
        EXPECT_EQ(ExportFilterPasses(FilterTimed, c.code), c.timed) << c.code;
    }
}

TEST_F(PointExport, FailuresLeaveTheLogAsItWas) {
    dir.write("PointsLog.csv", kTwoPoints);
    TExportReport report;
    // The output cannot be created: false, and the points stay new.
    EXPECT_FALSE(ExportLoggedPoints(ExportCsv, dir.file("missing/out.csv"), 0, FilterPoints, context(), &report));
    EXPECT_FALSE(report.Error.empty());
    EXPECT_EQ(TempFolder::read(context().PointsLogPath), kTwoPoints);
    // No log to read.
    TExportContext ctx = context();
    ctx.PointsLogPath = dir.file("none.csv");
    EXPECT_FALSE(ExportLoggedPoints(ExportCsv, dir.file("out.csv"), 0, FilterPoints, ctx));
    // A failed export must not create the log it tried to read.
    EXPECT_FALSE(fs::exists(dir.file("none.csv")));
}

TEST_F(PointExport, RowsThatDoNotConvertAreCountedAndTheMarkerStillFollows) {
    // Row 1 has a non-numeric x, and row 2 stops after y. Both are counted as skipped while row 3
    // is written.
    const std::string log = kHeader + ",1,5,abc,1,2,0.0, ,M1,2026-12-13 10:00:00\r\n,2,5,1,2\r\n"
                                      ",3,5,1,2,3,0.0, ,M1,2026-12-13 10:00:00\r\n";
    dir.write("PointsLog.csv", log);
    const std::string out = dir.file("out.gt");
    TExportReport report;
    ASSERT_TRUE(ExportLoggedPoints(ExportGt, out, 0, FilterPoints, context(), &report));
    EXPECT_EQ(report.Written, 1);
    EXPECT_EQ(report.Skipped, 2);
    // The marker is appended even though two of the three rows failed to convert.
    EXPECT_EQ(TempFolder::read(context().PointsLogPath), log + out + ",\r\n");
}

TEST_F(PointExport, MissingDxfTemplateGivesTheRowsWithoutAHead) {
    dir.write("PointsLog.csv", kHeader + ",1,5,1,2,3,0.0, ,M1,2026-12-13 10:00:00\r\n");
    TExportContext ctx = context();
    ctx.DxfTemplatePath = dir.file("none.txt");
    TExportReport report;
    ASSERT_TRUE(ExportLoggedPoints(ExportDxf, dir.file("o.dxf"), 1, FilterPoints, ctx, &report));
    EXPECT_TRUE(report.TemplateMissing);
    // rfind at position 0 tests for a prefix: the file must start with the first POINT entity.
    EXPECT_EQ(TempFolder::read(dir.file("o.dxf")).rfind("0\r\nPOINT\r\n", 0), 0u);
}

TEST_F(PointExport, RowsAndAppending) {
    // The arguments are rounded to three decimals (6543210.1234 to 6543210.123, 0.0004 to 0.000),
    // and pdop to one (1.26 to 1.3).
    EXPECT_EQ(FormatPointRow(1, "25", 6543210.1234, 123456.7891, 0.0004, 1.26, "M1", "2026-12-13 10:00:00"),
              ",1,25,6543210.123,123456.789,0.000,1.3, ,M1,2026-12-13 10:00:00");
    // A tile row leaves the machine field as a single space, and its zero pdop comes out as 0.0.
    EXPECT_EQ(FormatTileRow(4, "10002", 1, 2.5, 3, 0, "2026-12-13 10:00:00"),
              ",4,10002,1.000,2.500,3.000,0.0, , ,2026-12-13 10:00:00");
    // A missing log is an error unless a header is given to create it with.
    const std::string path = dir.file("PointsLog.csv");
    EXPECT_FALSE(AppendLogRow(path, ",1"));
    EXPECT_FALSE(fs::exists(path));
    // The first append with a header creates the file with the header line. The second append adds
    // only its row.
    EXPECT_TRUE(AppendLogRow(path, ",1", kPointsLogHeaderCapitalised));
    EXPECT_TRUE(AppendLogRow(path, ",2", kPointsLogHeaderCapitalised));
    EXPECT_EQ(TempFolder::read(path), std::string(kPointsLogHeaderCapitalised) + "\r\n,1\r\n,2\r\n");
    // Project file names are found without regard to case.
    dir.write("sub/pointslog.CSV", "x");
    EXPECT_EQ(PointsLogPathIn(dir.file("sub") + "/"), dir.file("sub") + "/pointslog.CSV");
    // When no file matches, the default name is returned inside the given folder, even though that
    // folder does not exist.
    EXPECT_EQ(PointsLogPathIn(dir.file("empty") + "/"), dir.file("empty") + "/PointsLog.csv");
}

}  // namespace
