// The LandXML reader against files written by Python's xml.etree (data/landxml, with what each
// holds beside it), the reader's rules on small hand-written files, and the point-export writer,
// whose output xmllint must accept and our reader must read back.
#include "LandXML.h"

#include "../support/TempFolder.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

const std::string kFixtures = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/design/data/landxml/";

// Splits an expected line at each tab. std::getline drops an empty last field, so a line ending in
// a tab gets one empty field added. For example, "p\t1\t" gives "p", "1" and "". Empty fields in
// the middle, as in "a\t\tb", are kept by getline itself.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) out.push_back(field);
    if (!line.empty() && line.back() == '\t') out.emplace_back();
    return out;
}

// Uses strtod with no end check. Text that does not start with a number gives 0, and anything
// after the number is ignored. Values from the expected file are then compared with EXPECT_EQ as
// exact doubles.
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Reads the same file twice into one XMLdata: first with true, then with false. The order matters
// because the false run fills only the arrays the true run sized (see
// TheFillingRunNeverGrowsTheArrays). Only the first run's Opened is checked, and only the second
// run's result is handed back.
XMLdata ReadBoth(const std::string& path, TLandXmlReadResult* filled = nullptr) {
    XMLdata d;
    const TLandXmlReadResult counted = ReadLandXML(d, true, path);
    EXPECT_TRUE(counted.Opened) << path;
    const TLandXmlReadResult second = ReadLandXML(d, false, path);
    if (filled) *filled = second;
    return d;
}

// The same two runs over text in memory. "test.xml" is the name that appears in report lines, and
// the first run's result is not looked at.
XMLdata ReadText(const std::string& text, TLandXmlReadResult* filled = nullptr) {
    XMLdata d;
    ReadLandXMLBuffer(d, true, text, "test.xml");
    const TLandXmlReadResult second = ReadLandXMLBuffer(d, false, text, "test.xml");
    if (filled) *filled = second;
    return d;
}

// Everything the expected file lists, compared line by line with what was read; then nothing
// more may have been read.
void CompareWithExpected(const XMLdata& d, const std::string& expectedPath) {
    std::ifstream in(expectedPath);
    ASSERT_TRUE(in) << expectedPath;
    std::string line;
    // The indices of the current surfaces group, definition, point group and drill plan start at
    // -1, so the first header line of each kind moves them to 0. The point, face, cg and hole
    // counters count entries under the current parent, and each header resets them. The expected
    // file therefore lists every parent line before its children.
    int surfaces = -1, definition = -1, point = 0, face = 0, groups = -1, cg = 0, plans = -1, hole = 0;
    // If a header kind never appears in the expected file, the checks after the loop require the
    // reader to have left those fields empty.
    bool sawLandXml = false, sawUnits = false, sawAuthor = false;
    while (std::getline(in, line)) {
        // Attaches the expected line to every failure raised in this iteration, so a mismatch
        // names the line it came from.
        SCOPED_TRACE(line);
        const std::vector<std::string> f = Fields(line);
        const std::string& kind = f[0];
        if (kind == "landxml") {
            sawLandXml = true;
            EXPECT_EQ(d.Date, f[1]);
            EXPECT_EQ(d.Time, f[2]);
        } else if (kind == "units") {
            sawUnits = true;
            const XMLUnitdata& u = d.Units;
            // Compares the seven unit strings in this order with the rest of the line. The vectors
            // must also match in length, so a line with one value too few or too many fails.
            EXPECT_EQ((std::vector<std::string>{u.UnitSystem, u.AreaUnit, u.LinearUnit, u.VolumeUnit, u.TemperatureUnit,
                                                u.AngularUnit, u.DirectionUnit}),
                      (std::vector<std::string>(f.begin() + 1, f.end())));
        } else if (kind == "application") {
            const XMLApplicationdata& a = d.Application;
            EXPECT_EQ((std::vector<std::string>{a.AppName, a.Manufacturer, a.AppVersion, a.ManufacturerURL}),
                      (std::vector<std::string>(f.begin() + 1, f.end())));
        } else if (kind == "author") {
            sawAuthor = true;
            const XMLApplicationdata& a = d.Application;
            EXPECT_EQ((std::vector<std::string>{a.CreatedBy, a.CreatedByEmail, a.Company, a.CompanyURL, a.TimeStamp}),
                      (std::vector<std::string>(f.begin() + 1, f.end())));
        } else if (kind == "surfaces") {
            // A new surfaces group sets the definition index back to -1, so its first "surface"
            // line addresses definition 0.
            ++surfaces, definition = -1;
            ASSERT_LT(surfaces, d.SurfacesCount);
            EXPECT_EQ(d.Surfaces[size_t(surfaces)].Name, f[1]);
        } else if (kind == "surface") {
            // Before moving to the next definition, the finished one must hold exactly as many
            // points and faces as there were p and f lines, so no extra points or faces were read.
            if (definition >= 0) {
                const Definition& prev = d.Surfaces[size_t(surfaces)].Definitions[size_t(definition)];
                EXPECT_EQ(prev.PointCount, point);
                EXPECT_EQ(prev.FaceCount, face);
            }
            ++definition, point = 0, face = 0;
            const XMLSurface& s = d.Surfaces[size_t(surfaces)];
            ASSERT_LT(definition, s.DefinitionCount);
            EXPECT_EQ(s.Definitions[size_t(definition)].Name, f[1]);
            EXPECT_EQ(s.Definitions[size_t(definition)].SurfType, f[2]);
        } else if (kind == "p") {
            // A p line holds id, x, y and z in fields 1 to 4. The point counter advances only
            // after the bound check passes.
            const Definition& def = d.Surfaces[size_t(surfaces)].Definitions[size_t(definition)];
            ASSERT_LT(point, def.PointCount);
            const xyzID& p = def.Points[size_t(point++)];
            EXPECT_EQ(p.ID, std::stoi(f[1]));
            EXPECT_EQ(p.X, Num(f[2]));
            EXPECT_EQ(p.Y, Num(f[3]));
            EXPECT_EQ(p.Z, Num(f[4]));
        } else if (kind == "f") {
            const Definition& def = d.Surfaces[size_t(surfaces)].Definitions[size_t(definition)];
            ASSERT_LT(face, def.FaceCount);
            const auto& ids = def.Faces[size_t(face++)];
            // Compares a face's three vertex ids in order, so a face whose vertices are rotated
            // fails.
            EXPECT_EQ((std::vector<int32_t>{ids[0], ids[1], ids[2]}),
                      (std::vector<int32_t>{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])}));
        } else if (kind == "cgpoints") {
            // A cgpoints line opens the next point group and restarts its point counter.
            ++groups, cg = 0;
            ASSERT_LT(groups, d.CgPointGroupCount);
            EXPECT_EQ(d.CgPointGroups[size_t(groups)].Name, f[1]);
        } else if (kind == "cgpoint") {
            const XMLCgPoints& g = d.CgPointGroups[size_t(groups)];
            ASSERT_LT(cg, g.Count);
            const XMLCgPoint& p = g.Points[size_t(cg++)];
            EXPECT_EQ((std::vector<std::string>{p.Name, p.Desc, p.Code}), (std::vector<std::string>{f[1], f[2], f[3]}));
            EXPECT_EQ(p.X, Num(f[4]));
            EXPECT_EQ(p.Y, Num(f[5]));
            EXPECT_EQ(p.Z, Num(f[6]));
        } else if (kind == "drillplan") {
            // A drillplan line carries no values; it only moves to the next plan and restarts the
            // hole counter.
            ++plans, hole = 0;
            ASSERT_LT(plans, d.DrillPlanCount);
        } else if (kind == "hole") {
            const XMLDrillPlan& plan = d.DrillPlans[size_t(plans)];
            ASSERT_LT(hole, plan.HoleCount);
            const XMLDrillPlanHole& h = plan.Holes[size_t(hole++)];
            EXPECT_EQ((std::vector<std::string>{h.HoleId, h.HoleName, h.TypeOfHole, h.DrillBitDia}),
                      (std::vector<std::string>{f[1], f[2], f[3], f[4]}));
            // Compares the start point's three coordinates, then the end point's, exactly after
            // Num has parsed the expected text.
            EXPECT_EQ((std::vector<double>{h.StartX, h.StartY, h.StartZ, h.EndX, h.EndY, h.EndZ}),
                      (std::vector<double>{Num(f[5]), Num(f[6]), Num(f[7]), Num(f[8]), Num(f[9]), Num(f[10])}));
        } else {
            // Any other first field fails the test, so a misspelt kind in an expected file cannot
            // pass silently.
            ADD_FAILURE() << "unknown line";
        }
    }
    // The last definition, point group and plan have no following header to trigger their count
    // check, so those checks happen after the loop.
    if (definition >= 0) {
        const Definition& last = d.Surfaces[size_t(surfaces)].Definitions[size_t(definition)];
        EXPECT_EQ(last.PointCount, point);
        EXPECT_EQ(last.FaceCount, face);
    }
    if (groups >= 0) {
        EXPECT_EQ(d.CgPointGroups[size_t(groups)].Count, cg);
    }
    if (plans >= 0) {
        EXPECT_EQ(d.DrillPlans[size_t(plans)].HoleCount, hole);
    }
    // Each count read must equal the number of header lines seen, so the reader read no group that
    // the expected file leaves out.
    EXPECT_EQ(d.SurfacesCount, surfaces + 1);
    EXPECT_EQ(d.CgPointGroupCount, groups + 1);
    EXPECT_EQ(d.DrillPlanCount, plans + 1);
    EXPECT_TRUE(sawLandXml || (d.Date.empty() && d.Time.empty()));
    EXPECT_TRUE(sawUnits || d.Units.UnitSystem.empty());
    EXPECT_TRUE(sawAuthor || d.Application.CreatedBy.empty());
    // The expected format has no line kind for parcels, so any parcel read from a fixture fails
    // here.
    EXPECT_TRUE(d.Parcels.empty());
}

// The parameter is a fixture's base name without extension. Both "<name>.xml" and
// "<name>.expected" must exist under kFixtures.
class LandXmlFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(LandXmlFixture, ReadsWhatTheIndependentWriterWrote) {
    const std::string name = GetParam();
    TLandXmlReadResult filled;
    const XMLdata d = ReadBoth(kFixtures + name + ".xml", &filled);
    // A fixture must parse as well-formed and give no report line at all, not even a note about
    // groups beyond the bounds.
    EXPECT_TRUE(filled.WellFormed);
    EXPECT_TRUE(filled.Report.empty());
    CompareWithExpected(d, kFixtures + name + ".expected");
    // The point and face arrays hold one spare element beyond their counts.
    for (const XMLSurface& s : d.Surfaces)
        for (const Definition& def : s.Definitions) {
            EXPECT_EQ(def.Points.size(), size_t(def.PointCount) + 1);
            EXPECT_EQ(def.Faces.size(), size_t(def.FaceCount) + 1);
        }
    // The reader records the byte size of the file it read. That size must agree with the
    // filesystem's, as an int32_t.
    EXPECT_EQ(d.FileSize, static_cast<int32_t>(std::filesystem::file_size(kFixtures + name + ".xml")));
}

INSTANTIATE_TEST_SUITE_P(Files, LandXmlFixture,
                         ::testing::Values("ground", "ground_single_line", "two_surfaces", "novapoint", "3dwin",
                                           "drillplan"));

// The rules that decide single values, on one-element files.
struct PointCase {
    const char* legend;
    const char* element;
    double x, y, z;
    int32_t id;
};

class LandXmlPointRule : public ::testing::TestWithParam<PointCase> {};

TEST_P(LandXmlPointRule, ReadsThePoint) {
    const PointCase& c = GetParam();
    // Wraps the single P element in LandXML, Surfaces, Surface, Definition and Pnts, so it lands
    // at Surfaces[0].Definitions[0].Points[0].
    const XMLdata d =
        ReadText(std::string("<LandXML><Surfaces><Surface><Definition><Pnts>") + c.element + "</Pnts></Definition></Surface></Surfaces></LandXML>");
    ASSERT_EQ(d.SurfacesCount, 1);
    const Definition& def = d.Surfaces[0].Definitions[0];
    ASSERT_EQ(def.PointCount, 1);
    EXPECT_EQ(def.Points[0].X, c.x);
    EXPECT_EQ(def.Points[0].Y, c.y);
    EXPECT_EQ(def.Points[0].Z, c.z);
    EXPECT_EQ(def.Points[0].ID, c.id);
}

// In these cases kXmlNoHeight marks a missing height. "1 x2 3" gives y 0 but still z 3, so a bad
// number does not shift the rest. "1,5" is one whole token that does not read, so x becomes 0
// rather than strtod's 1. The id "12a" still gives 12. "inf", "1e999" and "nan" all become 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, LandXmlPointRule,
    ::testing::Values(
        PointCase{"a height equal to the easting stays", "<P id=\"7\">100.0 200.0 200.0</P>", 100, 200, 200, 7},
        PointCase{"two numbers: no height", "<P id=\"7\">100.0 200.0</P>", 100, 200, kXmlNoHeight, 7},
        PointCase{"nothing: no height", "<P id=\"7\"></P>", 0, 0, kXmlNoHeight, 7},
        PointCase{"over three lines, CRLF", "<P id=\"8\">\r\n 1.5\r\n 2.5\r\n 3.5\r\n</P>", 1.5, 2.5, 3.5, 8},
        PointCase{"a fourth number is ignored", "<P id=\"9\">1 2 3 4</P>", 1, 2, 3, 9},
        PointCase{"a number that does not read is 0", "<P id=\"9\">1 x2 3</P>", 1, 0, 3, 9},
        PointCase{"a decimal comma does not read", "<P id=\"9\">1,5 2 3</P>", 0, 2, 3, 9},
        PointCase{"no id: 0", "<P>1 2 3</P>", 1, 2, 3, 0},
        PointCase{"the leading digits of the id", "<P id=\"12a\">1 2 3</P>", 1, 2, 3, 12},
        PointCase{"exponents and signs", "<P id=\"1\">-1e2 +2.5 .5</P>", -100, 2.5, 0.5, 1},
        PointCase{"infinity is no number", "<P id=\"1\">inf 1e999 nan</P>", 0, 0, 0, 1}),
    [](const auto& info) {
        // Builds a gtest parameter name from the legend by turning each non-alphanumeric character
        // into an underscore; "no id: 0" becomes "no_id__0". The cast to unsigned char keeps
        // isalnum defined for bytes above 127.
        std::string n = info.param.legend;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A drill hole's coordinates: the decimal comma reads, and what is no finite double is 0.
struct HoleCase {
    const char* legend;
    const char* text;
    double value;
};

class LandXmlHoleRule : public ::testing::TestWithParam<HoleCase> {};

TEST_P(LandXmlHoleRule, ReadsEachCoordinateOfBothPoints) {
    const HoleCase& c = GetParam();
    const std::string v = c.text;
    // Puts the same text into all three IR: coordinate elements, once under StartPoint and once
    // under EndPoint. These sit under a DRPPlan root rather than LandXML.
    const std::string point = "<IR:PointX>" + v + "</IR:PointX><IR:PointY>" + v + "</IR:PointY><IR:PointZ>" + v + "</IR:PointZ>";
    const XMLdata d = ReadText("<DRPPlan><DrillPlan><Hole><StartPoint>" + point + "</StartPoint><EndPoint>" + point +
                               "</EndPoint></Hole></DrillPlan></DRPPlan>");
    ASSERT_EQ(d.DrillPlanCount, 1);
    ASSERT_EQ(d.DrillPlans[0].HoleCount, 1);
    const XMLDrillPlanHole& h = d.DrillPlans[0].Holes[0];
    EXPECT_EQ((std::vector<double>{h.StartX, h.StartY, h.StartZ, h.EndX, h.EndY, h.EndZ}), std::vector<double>(6, c.value));
}

// Unlike a P element, a hole coordinate reads a decimal comma ("68,25" becomes 68.25). A
// coordinate with trailing letters, such as "12a", is 0 here, while the id "12a" of a P reads as
// 12. Values outside the double range and "INF" also give 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, LandXmlHoleRule,
    ::testing::Values(HoleCase{"a plain decimal", "6712345.125", 6712345.125},
                      HoleCase{"blanks around", " \n 80.5 \t", 80.5},
                      HoleCase{"a decimal comma reads", "68,25", 68.25},
                      HoleCase{"a number that does not read is 0", "12a", 0},
                      HoleCase{"empty is 0", "", 0},
                      HoleCase{"beyond the double range is no number", "6712E345", 0},
                      HoleCase{"below the double range is no number", "-1e400", 0},
                      HoleCase{"INF is no number", "INF", 0}),
    [](const auto& info) {
        // The same naming as the point cases: each non-alphanumeric character becomes an
        // underscore.
        std::string n = info.param.legend;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(LandXmlReader, AttributesMatchByTheirWholeName) {
    // The Surfaces element becomes the one XMLSurface, and each Surface inside it becomes one
    // Definition. fileName and sourceName must not satisfy a lookup of name, so the wrong
    // attribute's value is never taken.
    const XMLdata d = ReadText(
        "<LandXML><Surfaces fileName=\"F.xml\"><Surface fileName=\"wrong\" name=\"right\"><Definition/></Surface>"
        "<Surface sourceName=\"x\"/></Surfaces></LandXML>");
    ASSERT_EQ(d.SurfacesCount, 1);
    EXPECT_EQ(d.Surfaces[0].Name, " ") << "a missing attribute reads one blank";
    ASSERT_EQ(d.Surfaces[0].DefinitionCount, 2);
    EXPECT_EQ(d.Surfaces[0].Definitions[0].Name, "right");
    EXPECT_EQ(d.Surfaces[0].Definitions[1].Name, " ");
    EXPECT_EQ(d.Surfaces[0].Definitions[1].SurfType, "") << "no Definition element: nothing read";
}

TEST(LandXmlReader, FacesTakeRoundedIdsAndMarkMissingOnes) {
    // In "4.4 5.5 6.5", 4.4 rounds to 4, while 5.5 and 6.5 both round to 6 by half to even.
    // "<F>7</F>" fills its two missing ids with kNoPointId, and an empty F fills all three.
    const XMLdata d = ReadText(
        "<LandXML><Surfaces><Surface><Definition><Faces><F>1 2 3</F><F>4.4 5.5 6.5</F><F>7</F><F/></Faces>"
        "</Definition></Surface></Surfaces></LandXML>");
    const Definition& def = d.Surfaces[0].Definitions[0];
    ASSERT_EQ(def.FaceCount, 4);
    EXPECT_EQ(def.Faces[0], (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(def.Faces[1], (std::array<int32_t, 3>{4, 6, 6})) << "rounded half to even";
    EXPECT_EQ(def.Faces[2], (std::array<int32_t, 3>{7, kNoPointId, kNoPointId}));
    EXPECT_EQ(def.Faces[3], (std::array<int32_t, 3>{kNoPointId, kNoPointId, kNoPointId}));
}

TEST(LandXmlReader, CgPointsWithoutCoordinatesRepeatThePrevious) {
    // Traces the rule that a point without coordinates repeats the previous one. "first" has
    // nothing before it and reads 0 0 0. The second group's first point takes 1 2 3 from the first
    // group's last point. The nested "inner" group opens no new group, so the count stays 2, and
    // its "4 5" point joins the outer group with no height.
    const XMLdata d = ReadText(
        "<LandXML><CgPoints name=\"A\"><CgPoint name=\"first\"/><CgPoint>1 2 3</CgPoint></CgPoints>"
        "<CgPoints><CgPoint name=\"n\" code=\"c\"/><CgPoints name=\"inner\"><CgPoint>4 5</CgPoint></CgPoints>"
        "</CgPoints></LandXML>");
    ASSERT_EQ(d.CgPointGroupCount, 2);
    const XMLCgPoints& a = d.CgPointGroups[0];
    ASSERT_EQ(a.Count, 2);
    EXPECT_EQ((std::vector<double>{a.Points[0].X, a.Points[0].Y, a.Points[0].Z}), (std::vector<double>{0, 0, 0}));
    const XMLCgPoints& b = d.CgPointGroups[1];
    EXPECT_EQ(b.Name, " ");
    ASSERT_EQ(b.Count, 2) << "the points of a nested group count in the outer one";
    EXPECT_EQ((std::vector<double>{b.Points[0].X, b.Points[0].Y, b.Points[0].Z}), (std::vector<double>{1, 2, 3}))
        << "the previous point is the last one of the group before";
    EXPECT_EQ(b.Points[0].Code, "c");
    EXPECT_EQ(b.Points[0].Desc, " ");
    EXPECT_EQ((std::vector<double>{b.Points[1].X, b.Points[1].Y, b.Points[1].Z}),
              (std::vector<double>{4, 5, kXmlNoHeight}));
}

TEST(LandXmlReader, AuthorAfterTheApplicationAndUnitsInImperial) {
    // The child element of Units gives UnitSystem, and each unit attribute it lacks reads one
    // blank. The Author element, which comes after Application, still fills CreatedBy.
    const XMLdata d = ReadText(
        "<LandXML><Units><Imperial linearUnit=\"USSurveyFoot\"/></Units>"
        "<Application name=\"X\"/><Author createdBy=\"me\"/></LandXML>");
    EXPECT_EQ(d.Units.UnitSystem, "Imperial");
    EXPECT_EQ(d.Units.LinearUnit, "USSurveyFoot");
    EXPECT_EQ(d.Units.AreaUnit, " ");
    EXPECT_EQ(d.Application.AppName, "X");
    EXPECT_EQ(d.Application.Manufacturer, " ");
    EXPECT_EQ(d.Application.CreatedBy, "me");
}

TEST(LandXmlReader, AFileCutShortKeepsWhatCameBeforeTheFault) {
    std::string text = "<?xml version=\"1.0\"?>\n<LandXML date=\"d\">\n<Surfaces name=\"S\">\n<Surface>\n<Definition>\n<Pnts>\n";
    for (int i = 1; i <= 5; ++i) text += "<P id=\"" + std::to_string(i) + "\">1 2 3</P>\n";
    text += "<P id=\"6\">1 2 <<</P>\n";
    TLandXmlReadResult r;
    // Six points are counted even though the sixth one is faulty. The five points before the fault
    // are read in full, as Points[4] with id 5 shows.
    const XMLdata d = ReadText(text, &r);
    EXPECT_FALSE(r.WellFormed);
    ASSERT_EQ(r.Report.size(), 1u);
    // Matches only up to "FAULT: ", since the wording after it is the parser's own.
    EXPECT_NE(r.Report[0].find("Error at test.xml Line: 12 Text:<P id=\"6\">1 2 <<</P> FAULT: "), std::string::npos)
        << r.Report[0];
    EXPECT_EQ(d.Date, "d");
    ASSERT_EQ(d.SurfacesCount, 1);
    EXPECT_EQ(d.Surfaces[0].Definitions[0].PointCount, 6);
    EXPECT_EQ(d.Surfaces[0].Definitions[0].Points[4].ID, 5);
}

TEST(LandXmlReader, GroupsBeyondTheBoundsAreNotRead) {
    std::string text = "<LandXML><Surfaces>";
    // Puts two Surface elements more than the bound into one Surfaces element, and one CgPoints
    // group more than its bound. The report gives each excess count (1 and 2) and lists the
    // CgPoints line before the Surface line.
    for (int i = 0; i < kMaxDefinitionsPerSurfaces + 2; ++i) text += "<Surface/>";
    text += "</Surfaces>";
    for (int i = 0; i < kMaxXmlGroups + 1; ++i) text += "<CgPoints><CgPoint>1 2 3</CgPoint></CgPoints>";
    text += "</LandXML>";
    TLandXmlReadResult r;
    const XMLdata d = ReadText(text, &r);
    EXPECT_EQ(d.Surfaces[0].DefinitionCount, kMaxDefinitionsPerSurfaces);
    EXPECT_EQ(d.CgPointGroupCount, kMaxXmlGroups);
    EXPECT_EQ(r.Report, (std::vector<std::string>{
                            "test.xml: 1 CgPoints elements beyond the first 301 are not read",
                            "test.xml: 2 Surface elements beyond 33 in one Surfaces element are not read"}));
}

TEST(LandXmlReader, TheFillingRunNeverGrowsTheArrays) {
    XMLdata d;
    // The true run sees one point and no point groups. The false run then reads other text, with
    // two points, a second Surfaces element and a CgPoints group. Only one point is stored (id 5),
    // Points keeps its size of count plus one spare, and no group array appears.
    ReadLandXMLBuffer(d, true, "<LandXML><Surfaces><Surface><Definition><Pnts><P id=\"1\">1 2 3</P></Pnts></Definition></Surface></Surfaces></LandXML>", "a");
    ReadLandXMLBuffer(d, false,
                      "<LandXML><Surfaces><Surface><Definition><Pnts><P id=\"5\">5 5 5</P><P id=\"6\">6 6 6</P></Pnts></Definition></Surface></Surfaces>"
                      "<Surfaces/><CgPoints><CgPoint>1 1 1</CgPoint></CgPoints></LandXML>",
                      "b");
    ASSERT_EQ(d.SurfacesCount, 1);
    const Definition& def = d.Surfaces[0].Definitions[0];
    EXPECT_EQ(def.PointCount, 1);
    EXPECT_EQ(def.Points.size(), 2u);
    EXPECT_EQ(def.Points[0].ID, 5);
    EXPECT_EQ(def.Points[1].ID, 0) << "the spare element stays untouched";
    EXPECT_EQ(d.Surfaces.size(), 1u);
    EXPECT_TRUE(d.CgPointGroups.empty());
}

TEST(LandXmlReader, AMissingFileIsSaid) {
    XMLdata d;
    // The report names only the last path component of a file that cannot be opened.
    const TLandXmlReadResult r = ReadLandXML(d, true, "/nonexistent/land.xml");
    EXPECT_FALSE(r.Opened);
    ASSERT_EQ(r.Report.size(), 1u);
    EXPECT_EQ(r.Report[0], "Cannot open land.xml");
}

// ---- The writer ----

// 2026-03-04 05:06:07 as a day count.
constexpr double kWhen = 46085.0 + (5 * 3600 + 6 * 60 + 7) / 86400.0;

TEST(LandXmlWriter, WritesTheHeadByteForByte) {
    std::ostringstream out;
    // The folder ends in a separator and holds an ampersand. The project name is the last folder
    // with & escaped, every line ends in CRLF, and the date and time attributes come from kWhen.
    WriteHeader(out, kWhen, "/home/op/Road/Road 7 & 8/");
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?>\r\n"
              "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"http://www.landxml.org/schema/LandXML-1.1 "
              "http://www.landxml.org/schema/LandXML-1.1/LandXML-1.1.xsd\" date=\"2026-03-04\" time=\"05:06:07\" "
              "version=\"1.1\" language=\"English\" readOnly=\"false\">\r\n"
              "<Units>\r\n"
              "<Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
              "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/>\r\n"
              "</Units>\r\n"
              "<Project name=\"Road 7 &amp; 8\"></Project>\r\n"
              "<Application manufacturerURL=\"https://www.tervio.example/\" manufacturer=\"Tervio\" version=\"2010\" "
              "name=\"Tervio\">\r\n"
              "</Application>\r\n");
}

TEST(LandXmlWriter, ProjectNameIsTheLastFolderInEitherSeparator) {
    // The cases cover backslash separators, no trailing separator, a doubled trailing separator
    // that is skipped, and an empty folder that gives an empty name.
    for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
             {"C:\\Road\\Proj A\\", "Proj A"}, {"/x/y/Proj", "Proj"}, {"Proj//", "Proj"}, {"", ""}}) {
        std::ostringstream out;
        WriteHeader(out, kWhen, folder);
        EXPECT_NE(out.str().find("<Project name=\"" + name + "\"></Project>\r\n"), std::string::npos) << folder;
    }
}

TEST(LandXmlWriter, WritesACgPointLineWithItsOwnTime) {
    std::ostringstream out;
    // Coordinates are written with three decimals and a trailing space, so 6712345.12345 becomes
    // 6712345.123. kWhen plus 1.5 days moves 05:06:07 to 17:06:07 on the following day. A quote
    // becomes &quot;, and <&> becomes &lt;&amp;&gt;.
    WriteCgPoint(out, 6712345.12345, -412345.0005, 0.0, kWhen, "17", "PEG");
    WriteCgPoint(out, 1, 2, 3, kWhen + 1.5, "a\"b", "<&>");
    EXPECT_EQ(out.str(),
              "<CgPoint name=\"17\" code=\"PEG\" timeStamp=\"2026-03-04T05:06:07\">6712345.123 -412345.001 0.000 "
              "</CgPoint>\r\n"
              "<CgPoint name=\"a&quot;b\" code=\"&lt;&amp;&gt;\" timeStamp=\"2026-03-05T17:06:07\">1.000 2.000 3.000 "
              "</CgPoint>\r\n");
}

TEST(LandXmlWriter, DayCountsFormatToTheSecond) {
    // Day count 0 is the epoch in the expectation. For -1.25 the date is two days before that
    // epoch, because the whole-day part is taken downward, to -2, rather than toward zero.
    EXPECT_EQ(FormatDayCountDate(0), "1899-12-30");
    EXPECT_EQ(FormatDayCountTime(0), "00:00:00");
    EXPECT_EQ(FormatDayCountDate(-1.25), "1899-12-28") << "negative counts run backwards in date, forwards in time";
    // 86399.6 seconds round up to a full day, so the time wraps to 00:00:00 and the date moves one
    // day past day count 25569.
    EXPECT_EQ(FormatDayCountTime(25569.0 + 86399.6 / 86400.0), "00:00:00") << "rounded into the next day";
    EXPECT_EQ(FormatDayCountDate(25569.0 + 86399.6 / 86400.0), "1970-01-02");
}

using testsupport::RunProgram;

TEST(LandXmlWriter, AnExportIsValidXmlAndReadsBack) {
    TempFolder dir;
    const std::string path = dir.file("export.xml");
    {
        // Binary mode keeps the CRLF endings byte for byte on every platform, so the file matches
        // what the writer produced.
        std::ofstream out(path, std::ios::binary);
        WriteHeader(out, kWhen, dir.path().string());
        out << "<CgPoints name=\"EX 1\" state=\"existing\">\r\n";
        WriteCgPoint(out, 6712345.5, 412345.25, 101.125, kWhen, "1", "PEG");
        // A name with <, > and quotes and a code with & check that the escaping survives both
        // xmllint and the reader.
        WriteCgPoint(out, 6712346.5, 412346.25, 99.0, kWhen, "2 <\"two\">", "A&B");
        out << "</CgPoints>\r\n</LandXML>\r\n";
    }
    // With --noout, xmllint prints no document and exits 0 only for well-formed input. If xmllint
    // is missing, the test fails rather than being skipped.
    if (access("/usr/bin/xmllint", X_OK) == 0) EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", path}), 0);
    else ADD_FAILURE() << "xmllint (Debian package libxml2-utils) is not installed";

    const XMLdata d = ReadBoth(path);
    EXPECT_EQ(d.Date, "2026-03-04");
    EXPECT_EQ(d.Time, "05:06:07");
    EXPECT_EQ(d.Units.UnitSystem, "Metric");
    EXPECT_EQ(d.Application.AppName, "Tervio");
    ASSERT_EQ(d.CgPointGroupCount, 1);
    const XMLCgPoints& g = d.CgPointGroups[0];
    EXPECT_EQ(g.Name, "EX 1");
    ASSERT_EQ(g.Count, 2);
    EXPECT_EQ(g.Points[0].Name, "1");
    EXPECT_EQ(g.Points[0].Code, "PEG");
    // Each coordinate is exact in binary and in three decimals, so the written text reads back to
    // the same double.
    EXPECT_EQ((std::vector<double>{g.Points[0].X, g.Points[0].Y, g.Points[0].Z}),
              (std::vector<double>{6712345.5, 412345.25, 101.125}));
    EXPECT_EQ(g.Points[1].Name, "2 <\"two\">");
    EXPECT_EQ(g.Points[1].Code, "A&B");
    // The Z value 99.0 is written as 99.000 and must read back exactly.
    EXPECT_EQ(g.Points[1].Z, 99.0);
}

}  // namespace
