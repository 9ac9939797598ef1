// The LandXML import into the scene, on the files Python's xml.etree wrote (design/data/landxml):
// meshes, markers, numbers and display names; the loading window and the winding of faces; the
// bounds on slots and numbers; and the same files through the project loader.
#include "KartF.h"
#include "TerrainFormDXF.h"
#include "TerrainFormXML.h"

#include "DesignText.h"
#include "MainState.h"
#include "Paths.h"
#include "SettingsRecord.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Fixture folder under the source tree, with a trailing slash so that a fixture's name can be
// appended directly; the same files are copied into the project folder by the loader tests.
const std::string kFixtures = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/design/data/landxml/";
// North and east of the default window centre; the fixtures' points lie at offsets from these,
// such as point 5 at kN0 + 10, kE0 + 10.
constexpr double kN0 = 6712345.0, kE0 = 412345.0;

// A terrain with its form created and an import host whose callbacks read this struct's fields and
// record what the import reports back, so a test can move the window or read the registrations
// after Import.
struct XmlScene {
    TTerrain terrain;
    TLandXmlImportHost host;
    // File number to display name, as the import hands them to SetNewFileNumberAndFilename; a
    // number given twice keeps the last name.
    std::map<int, std::string> registered;
    // Each file name offered as an origin, in call order, which lets a test check that a file
    // offers its origin once.
    std::vector<std::string> origins;
    TWorldXYZ centre{kN0, kE0, 0};
    double mapDist = 1000;

    XmlScene() {
        terrain.FormCreate();
        // The window is read through these lambdas at import time, so changing centre or mapDist
        // before Import moves it.
        host.CenterPos = [this] { return centre; };
        host.MapDist = [this] { return mapDist; };
        // Records the offer and then really sets the terrain origin, with an empty DXF host, so
        // tests can read Origin and convert local vertices back to world points.
        host.SetOriginFromFile = [this](const std::string& f, double x, double y, double z) {
            origins.push_back(f);
            SetOriginFromFile(terrain, f, x, y, z, TDxfImportHost{});
        };
        host.SetNewFileNumberAndFilename = [this](int no, const std::string& name) { registered[no] = name; };
    }

    // The slot is fileNo - first: the defaults 3 and 3 give slot 0, and (7, 5) gives slot 2. The
    // listed name "/PROJ/" + fixture is the base that display names are built on.
    TLandXmlImportResult Import(const std::string& fixture, int fileNo = 3, int first = 3) {
        host.FirstXMLFileNo = first;
        host.ListedName = "/PROJ/" + fixture;
        return ImportLandXML(terrain, kFixtures + fixture, fileNo, host);
    }

    // Surfaces are stored by file number plus kFileSlotOffset; the bounds test shows number
    // kMaxSceneFileNo landing at index 300.
    TQuadFreeform* Surface(int no) { return terrain.SurfaceObjects[static_cast<size_t>(no + TTerrain::kFileSlotOffset)]; }

    // Three world corners per stored triangle, in mesh and vertex order, with each converted from
    // local coordinates through the terrain origin; the list is empty when the number has no
    // surface.
    std::vector<TWorldXYZ> Corners(int no) {
        std::vector<TWorldXYZ> out;
        if (TQuadFreeform* s = Surface(no))
            for (const scene::MeshObject& m : s->meshObjects)
                for (const scene::Vec3& v : m.vertices) out.push_back(terrain.Origin.LocalToWorld(TAffineVector{v.x, v.y, v.z}));
        return out;
    }

    // Only FTGLDisk children of ContainerPoint, in child order; children of other kinds are passed
    // over.
    std::vector<FTGLDisk*> Markers() {
        std::vector<FTGLDisk*> out;
        for (int i = 0; i < terrain.ContainerPoint->childCount(); ++i)
            if (auto* d = dynamic_cast<FTGLDisk*>(terrain.ContainerPoint->child(i))) out.push_back(d);
        return out;
    }
};

// Each axis is checked on its own within a millimetre, so the test does not depend on how the
// world point's axes are combined.
bool Near(const TWorldXYZ& p, double x, double y, double z) {
    return std::abs(p.X - x) < 1e-3 && std::abs(p.Y - y) < 1e-3 && std::abs(p.Z - z) < 1e-3;
}

// Every stored face turns its normal up, and the stored normal is that of its corners' order.
void ExpectFacingUp(const TQuadFreeform& s) {
    for (const scene::MeshObject& m : s.meshObjects) {
        ASSERT_EQ(m.vertices.size() % 3, 0u);
        ASSERT_EQ(m.normals.size(), m.vertices.size());
        for (size_t i = 0; i < m.vertices.size(); i += 3) {
            // The corners' own winding: (v1 - v0) x (v2 - v0) has a positive z only when the
            // corners run counterclockwise seen from above.
            const scene::Vec3 n = scene::cross(m.vertices[i + 1] - m.vertices[i], m.vertices[i + 2] - m.vertices[i]);
            EXPECT_GT(n.z, 0) << "face " << i / 3;
            EXPECT_GT(m.normals[i].z, 0);
            // The first and last corner of a face carry the same normal z, as a face normal given
            // to all three corners would.
            EXPECT_EQ(m.normals[i].z, m.normals[i + 2].z);
        }
    }
}

TEST(LandXmlImport, GroundModelBecomesAMeshAndMarkers) {
    XmlScene x;
    const TLandXmlImportResult r = x.Import("ground.xml");
    ASSERT_TRUE(r.Ok) << r.Error;
    // The surface keeps the number it was given (3), and the CgPoints group takes the next one
    // (4).
    EXPECT_EQ(r.FileNumbers, (std::vector<int>{3, 4}));
    EXPECT_EQ(x.registered, (std::map<int, std::string>{{3, "/PROJ/Ground.XML Surface"}, {4, "/PROJ/Stakes.XML CgPoints"}}));
    // Eight grid faces and the one whose third corner is far away; the one whose first corner is
    // far away is outside the window, two name missing points, and the face of the plan point
    // (no height) is left out, which the report says once.
    EXPECT_EQ(r.Triangles, 9);
    EXPECT_EQ(r.TrianglesOutOfRange, 1);
    EXPECT_EQ(r.FacesWithoutPoints, 2);
    EXPECT_EQ(r.FacesWithoutHeight, 1);
    EXPECT_EQ(std::count(r.Report.begin(), r.Report.end(),
                         "ground.xml: 1 faces use a point without a height (fewer than three numbers); they are left "
                         "out of the surface"),
              1);
    TQuadFreeform* s = x.Surface(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag, 3);
    ASSERT_EQ(s->meshObjects.size(), 1u);
    ExpectFacingUp(*s);
    const std::vector<TWorldXYZ> corners = x.Corners(3);
    // 9 triangles times 3 corners.
    ASSERT_EQ(corners.size(), 27u);
    const auto has = [&](double n, double e, double z) {
        return std::any_of(corners.begin(), corners.end(), [&](const TWorldXYZ& p) { return Near(p, n, e, z); });
    };
    EXPECT_TRUE(has(kN0 + 10, kE0 + 10, 100.25)) << "point 5 is the first of its id";
    // Two points share id 5; the face takes the first one, as the point index's Find returns the
    // earliest match.
    EXPECT_FALSE(has(kN0, kE0, 0.0)) << "the second point 5 is never used";
    EXPECT_TRUE(has(kN0 + 5000, kE0 + 5000, 90.0)) << "the third corner is not tested against the window";
    for (const TWorldXYZ& p : corners) EXPECT_LT(p.Z, 1000) << "no corner without a height";
    EXPECT_EQ(x.origins, (std::vector<std::string>{"/PROJ/ground.xml"})) << "offered once";
    // The origin's height is 100.0, taken from the first corner of the first face, not from the
    // window centre's 0.
    EXPECT_EQ(x.terrain.Origin.GetZ(), 100.0) << "the first corner of the first face";

    const std::vector<FTGLDisk*> markers = x.Markers();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0]->hint, "PEG");
    EXPECT_EQ(markers[1]->hint, "9999");
    // The hint holds the ampersand, angle brackets and quotes as plain characters.
    EXPECT_EQ(markers[2]->hint, "A&B <\"x\">");
    // Markers carry the group's number 4, not the surface's 3.
    for (FTGLDisk* m : markers) EXPECT_EQ(m->tag, 4);
    EXPECT_FLOAT_EQ(markers[0]->outerRadius, 0.5f);
    EXPECT_EQ(x.terrain.ContainerPointSymbol->childCount(), 1) << "the check point's ring";
    // The slot keeps the surfaces; the group counts are used up.
    const XMLdata& d = x.terrain.XMLFiles[0];
    EXPECT_EQ(d.SurfacesCount, 1);
    EXPECT_EQ(d.CgPointGroupCount, 0);
    // The far corner widens the extent: (6712345 + 6717345) / 2 = 6714845.
    EXPECT_NEAR(x.terrain.ExtentCentre.X, (kN0 + kN0 + 5000) / 2, 1e-6);
}

TEST(LandXmlImport, TwoSurfacesTakeNumbersFromTheLast) {
    XmlScene x;
    // File number 7 with the first XML number 5 puts this file in slot 2 and numbers its two
    // surfaces 7 and 8.
    const TLandXmlImportResult r = x.Import("two_surfaces.xml", 7, 5);
    ASSERT_TRUE(r.Ok) << r.Error;
    // The last Surfaces element has no name: its first Surface element names it.
    EXPECT_EQ(x.registered, (std::map<int, std::string>{{7, "/PROJ/Inner.XML Surface"}, {8, "/PROJ/First.XML Surface"}}));
    ASSERT_NE(x.Surface(7), nullptr);
    ASSERT_NE(x.Surface(8), nullptr);
    EXPECT_EQ(x.Surface(7)->tag, 7);
    EXPECT_EQ(x.Surface(8)->tag, 8);
    // 12 corners are four triangles, against the other surface's two.
    EXPECT_EQ(x.Corners(7).size(), 12u) << "both Surface elements of the Surfaces element in one mesh";
    EXPECT_EQ(x.Corners(8).size(), 6u);
    ExpectFacingUp(*x.Surface(7));
    ExpectFacingUp(*x.Surface(8));
    EXPECT_EQ(x.terrain.XMLFiles[2].SurfacesCount, 2) << "slot 7 - 5";
}

TEST(LandXmlImport, SomeProgramsSurfacesGoByTheFileName) {
    // Both fixtures carry no usable surface name, so the display name falls back to the listed
    // file name plus " Surface", while the point group still gets its own name.
    for (const char* file : {"novapoint.xml", "3dwin.xml"}) {
        SCOPED_TRACE(file);
        XmlScene x;
        ASSERT_TRUE(x.Import(file).Ok);
        EXPECT_EQ(x.registered, (std::map<int, std::string>{{3, std::string("/PROJ/") + file + " Surface"},
                                                             {4, "/PROJ/Control.XML CgPoints"}}));
    }
    XMLdata d;
    d.Surfaces.resize(1);
    // A name of only a space counts as no name.
    d.Surfaces[0].Name = " ";
    EXPECT_EQ(LandXmlSurfaceName(d, 0, "/P/A.XML"), "/P/A.XML Surface") << "no name anywhere";
    // Slashes and backslashes become underscores, and ".XML" is added, in the listed path's
    // folder.
    d.Surfaces[0].Name = "a/b\\c";
    EXPECT_EQ(LandXmlSurfaceName(d, 0, "/P/A.XML"), "/P/a_b_c.XML Surface") << "one file name";
}

TEST(LandXmlImport, DrillHolesBecomeMarkersAtTheirStart) {
    XmlScene x;
    const TLandXmlImportResult r = x.Import("drillplan.xml");
    ASSERT_TRUE(r.Ok) << r.Error;
    // A drill plan is registered under the listed name alone, with no suffix.
    EXPECT_EQ(x.registered, (std::map<int, std::string>{{3, "/PROJ/drillplan.xml"}}));
    const std::vector<FTGLDisk*> markers = x.Markers();
    ASSERT_EQ(markers.size(), 3u);
    // Expected world starting points of the three holes, in the order the markers are made; the
    // hints carry the hole ids.
    const double start[3][3] = {{kN0, kE0, 80.0}, {kN0 + 3, kE0, 80.2}, {kN0 + 6, kE0 + 1.25, 79.9}};
    const char* ids[] = {"1", "2", "17"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(markers[i]->hint, ids[i]);
        const scene::Vec3 p = markers[i]->position();
        EXPECT_TRUE(Near(x.terrain.Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z}), start[i][0], start[i][1], start[i][2]));
    }
    // The drill plan count is used up, as the point group count is in the ground model test.
    EXPECT_EQ(x.terrain.XMLFiles[0].DrillPlanCount, 0);
}

TEST(LandXmlImport, SlotsAndNumbersBeyondTheBoundsAreRefused) {
    {
        XmlScene x;
        // first = 40 - kXmlImportSlots makes the slot 40 - first = kXmlImportSlots, one past the
        // last, so the file is refused before anything is registered or stored.
        const TLandXmlImportResult r = x.Import("ground.xml", 40, 40 - TTerrain::kXmlImportSlots);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error.rfind("Maximum count of XML objects loaded: ground.xml is not read", 0), 0u) << r.Error;
        EXPECT_TRUE(x.registered.empty());
        EXPECT_EQ(x.Surface(40), nullptr);
    }
    {
        XmlScene x;
        // One more than the refused first number gives slot kXmlImportSlots - 1, the last slot
        // that is accepted.
        ASSERT_TRUE(x.Import("ground.xml", 40, 40 - TTerrain::kXmlImportSlots + 1).Ok) << "the last slot";
    }
    {
        XmlScene x;
        // The first surface takes number kMaxSceneFileNo (200) and is kept; the second would need
        // 201, so the import fails after the first is already registered.
        const TLandXmlImportResult r = x.Import("two_surfaces.xml", kMaxSceneFileNo, kMaxSceneFileNo);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(x.registered, (std::map<int, std::string>{{kMaxSceneFileNo, "/PROJ/Inner.XML Surface"}}));
        EXPECT_EQ(r.Error, "two_surfaces.xml: surface First.XML Surface would take file number 201, beyond 200; it is not loaded");
        EXPECT_EQ(x.terrain.SurfaceObjects[300], x.Surface(kMaxSceneFileNo));
    }
}

TEST(LandXmlImport, AFaceIsKeptByItsFirstTwoCornersInTheWindow) {
    XmlScene x;
    // The window now centres on the far corner at +5000, +5000 with a distance of 100, which puts
    // every grid point outside.
    x.centre = {kN0 + 5000, kE0 + 5000, 0};
    x.mapDist = 100;
    const TLandXmlImportResult r = x.Import("ground.xml");
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Triangles, 0) << "no face starts with two corners near point 12";
    // In the default window 9 kept and 1 out of range make the 10 faces that have all points and
    // heights; here all 10 are out of range, and the faces missing points or a height are counted
    // as before.
    EXPECT_EQ(r.TrianglesOutOfRange, 10) << "the face of the plan point is left out before";
    EXPECT_EQ(r.FacesWithoutHeight, 1);
}

// A surface large enough for several progress reports in each run: the bar goes once from 0 to
// 100 over the counting and the filling run, the counting run in its first half.
TEST(LandXmlImport, TheBarGoesOnceOverBothRuns) {
    TempFolder dir;
    // 300 by 300 points; each of the 299 by 299 cells has two faces, 2 * 299 * 299 = 178802.
    const int n = 300;   // 90000 points, 178802 faces
    std::string text = "<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces name=\"Grid\">\n<Surface name=\"Grid\">\n"
                       "<Definition surfType=\"TIN\">\n<Pnts>\n";
    char line[120];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Ids run row by row from 1, with i = row north of kN0, j = column east of kE0, and
            // the same height 20.5 everywhere.
            std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f 20.5</P>\n", i * n + j + 1, kN0 + i, kE0 + j);
            text += line;
        }
    text += "</Pnts>\n<Faces>\n";
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j + 1;
            // Two faces per cell, a, a+1, a+n+1 and a, a+n+1, a+n, where a is the cell's
            // lower-left id.
            std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, a + 1, a + n + 1, a, a + n + 1, a + n);
            text += line;
        }
    text += "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    const std::string path = dir.write("grid.xml", text);

    XmlScene x;
    // Each report with the run it came in: the counting run, until the point array is sized.
    std::vector<int> values, counting, filling;
    // A report counts as a filling report once the first definition's point array is non-empty;
    // before that, the file is still being counted.
    x.host.Progress = [&](int percent) {
        const XMLdata& d = x.terrain.XMLFiles[0];
        const bool sized = !d.Surfaces.empty() && !d.Surfaces[0].Definitions.empty() &&
                           !d.Surfaces[0].Definitions[0].Points.empty();
        values.push_back(percent);
        (sized ? filling : counting).push_back(percent);
    };
    // File 3 with first number 3 uses slot 0, the slot the progress callback reads.
    x.host.FirstXMLFileNo = 3;
    const TLandXmlImportResult r = ImportLandXML(x.terrain, path, 3, x.host);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Triangles, 2 * (n - 1) * (n - 1));
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 100);
    // Non-decreasing, so the filling run never moves the bar back below where counting left it.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(std::count_if(counting.begin(), counting.end(), [](int v) { return v > 0 && v < 50; }), 2)
        << "the bar does not move while the file is counted";
    EXPECT_GE(std::count_if(filling.begin(), filling.end(), [](int v) { return v > 50 && v < 100; }), 2)
        << "the bar does not move while the file is filled in";
    for (const int v : filling) EXPECT_GE(v, 50);
}

// The index finds what a search from the start finds, for every id asked.
TEST(LandXmlImport, PointIndexAgreesWithTheLinearSearch) {
    // A fixed seed makes the drawn ids the same on every run.
    std::mt19937 rng(12345);
    struct Shape {
        const char* legend;
        int32_t lo, hi;
        int count;
    };
    // Dense ids 1 to 400 (count 400 uses i + 1, so no id repeats); 300 draws from 101 values, so
    // repeats must occur; a wide sparse range; and a single point.
    for (const Shape& shape : {Shape{"dense from 1", 1, 400, 400}, Shape{"dense with repeats", -50, 50, 300},
                               Shape{"sparse", -2000000000, 2000000000, 500}, Shape{"one", 7, 7, 1}}) {
        SCOPED_TRACE(shape.legend);
        std::uniform_int_distribution<int32_t> id(shape.lo, shape.hi);
        // One element more than the count, so that the index is shown to stop at the count it is
        // given.
        std::vector<xyzID> points(static_cast<size_t>(shape.count) + 1);
        for (int i = 0; i < shape.count; ++i) points[size_t(i)].ID = shape.count == 400 ? i + 1 : id(rng);
        points.back().ID = 424242;   // the spare element is not searched
        const TPointIdIndex index(points, static_cast<size_t>(shape.count));
        // The extremes of int32, the spare's id and the range's ends, then random ids and every
        // stored id; the ids that are not stored must give -1.
        std::vector<int32_t> asked = {INT32_MIN, INT32_MAX, 424242, shape.lo, shape.hi};
        for (int i = 0; i < 200; ++i) asked.push_back(id(rng));
        for (const xyzID& p : points) asked.push_back(p.ID);
        for (int32_t a : asked) {
            // The first match from the start, so with repeated ids Find must return the earliest
            // index.
            int64_t linear = -1;
            for (int i = 0; i < shape.count; ++i)
                if (points[size_t(i)].ID == a) {
                    linear = i;
                    break;
                }
            ASSERT_EQ(index.Find(a), linear) << a;
        }
    }
}

// ---- Through the project loader ----

struct XmlProject : ::testing::Test {
    TempFolder root;
    std::string project;
    TTerrain terrain;
    TDesignHost host;
    std::vector<std::string> report;
    std::vector<std::pair<std::string, int>> success;
    std::unique_ptr<TKartaForm> form;
    // A copy of the process-wide settings taken before SetUp changes them; TearDown puts it back.
    TMainSettings saved = MainSettings();

    void SetUp() override {
        terrain.FormCreate();
        std::filesystem::create_directories(root.path() / "Proj");
        // The project folder with a trailing slash, so that file names can be appended directly.
        project = (root.path() / "Proj").string() + "/";
        TMainSettings& s = MainSettings();
        s.LastFilePath = project;
        s.StartFilePath = root.path().string() + "/";
        s.CenterPos = {kN0, kE0, 0};
        s.MapDist = 1000;
        s.GpsType = 0;
        // Every transformation load succeeds, so only the files themselves decide the outcome.
        host.LoadTransformation = [](const std::string&, bool) { return TLoadOutcome{true, false, {}, {}, {}}; };
        host.ShowLoadReport = [this](const std::vector<std::string>& r) { report = r; };
        // Records each read file's design name with its result; the expected pairs show upper-case
        // base names, such as B.XML.
        host.SaveFileReadSuccess = [this](const std::string& p, int ok) { success.emplace_back(DesignFileName(p), ok); };
    }
    void TearDown() override { MainSettings() = saved; }
    void copy(const std::string& fixture, const std::string& as) {
        std::filesystem::copy_file(kFixtures + fixture, project + as, std::filesystem::copy_options::overwrite_existing);
    }
    // A new form each time, replacing the one before, so a second call loads the folder afresh.
    TKartaForm& load() {
        form = std::make_unique<TKartaForm>(terrain, host);
        form->ReadFiles();
        return *form;
    }
    // Expected display names: the project folder in upper-case ASCII, then the object's name as
    // given.
    std::string upper(const std::string& name) const { return platform::toUpperAscii(project) + name; }
};

TEST_F(XmlProject, EveryObjectIsALoadedFileAndTheNextFileFollowsThem) {
    root.write("Proj/a.lin", "LIN\r\nA 0 0 0 0 0 0 0 10\r\nE 10 0 10 0 0 0 0 0\r\n");
    copy("two_surfaces.xml", "B.xml");
    copy("ground.xml", "C.XML");
    TKartaForm& f = load();
    EXPECT_EQ(f.FirstXMLFileNo, 1);
    // B.xml gives two objects, numbers 1 and 2; C.XML gives its surface 3 and its point group 4,
    // and number 5 is left empty.
    EXPECT_EQ(f.LoadedFiles[1].FileName, upper("Inner.XML Surface"));
    EXPECT_EQ(f.LoadedFiles[2].FileName, upper("First.XML Surface"));
    EXPECT_EQ(f.LoadedFiles[3].FileName, upper("Ground.XML Surface"));
    EXPECT_EQ(f.LoadedFiles[4].FileName, upper("Stakes.XML CgPoints"));
    EXPECT_TRUE(f.LoadedFiles[5].FileName.empty());
    // The object's disk path keeps the file's real name and case.
    EXPECT_EQ(f.LoadedFiles[2].DiskPath, project + "B.xml");
    for (int no : {1, 2, 3}) EXPECT_NE(terrain.SurfaceObjects[size_t(no + 100)], nullptr) << no;
    // C.XML's first number is 3 and the first XML number is 1, so it uses slot 2.
    EXPECT_EQ(terrain.XMLFiles[2].SurfacesCount, 1) << "C.XML: number 3, slot 3 - 1";
    // One entry per file, not one per object.
    EXPECT_EQ(success, (std::vector<std::pair<std::string, int>>{{"B.XML", 1}, {"C.XML", 1}}));
    EXPECT_EQ(report, (std::vector<std::string>{
                          "C.XML: 2 faces name a point that its surface does not hold; they are skipped",
                          "C.XML: 1 faces use a point without a height (fewer than three numbers); they are left out of the surface"}));

    // An object by its display name becomes the active surface.
    f.ReadFile(upper("Ground.XML Surface"));
    EXPECT_EQ(f.ActiveFileNo, 3);
    EXPECT_EQ(f.ActiveFileKind, kFileKindXml);
    // The surface index is the file number 3 plus the slot offset of 100.
    EXPECT_EQ(f.ActiveSurfaceIndex, 103);
    EXPECT_EQ(report.size(), 2u) << "no \"Error when opening\"";

    // A new load starts from empty slots.
    std::filesystem::remove(project + "B.xml");
    load();
    EXPECT_EQ(terrain.XMLFiles[2].SurfacesCount, 0);
    // Without B.xml, C.XML is the first LandXML file and takes slot 0, while slot 2 is empty
    // again.
    EXPECT_EQ(terrain.XMLFiles[0].SurfacesCount, 1) << "C.XML: the first LandXML file now";
}

TEST_F(XmlProject, TheThirtyThirdFileIsRefusedAndSaid) {
    // One file more than there are slots; each holds one triangle in a surface named S plus the
    // file's index.
    for (int i = 0; i < TTerrain::kXmlImportSlots + 1; ++i) {
        // Zero-padded names keep s00 to s32 in order, so the file left over is s32.
        const std::string name = (i < 10 ? "s0" : "s") + std::to_string(i) + ".xml";
        root.write("Proj/" + name,
                   "<LandXML><Surfaces name=\"S" + std::to_string(i) +
                       "\"><Surface><Definition><Pnts><P id=\"1\">6712345 412345 1</P><P id=\"2\">6712346 412345 1</P>"
                       "<P id=\"3\">6712345 412346 1</P></Pnts><Faces><F>1 2 3</F></Faces></Definition></Surface>"
                       "</Surfaces></LandXML>");
    }
    TKartaForm& f = load();
    // File i takes number i, so the 32nd file, S31, is the last one read.
    EXPECT_EQ(f.LoadedFiles[31].FileName, upper("S31.XML Surface"));
    EXPECT_EQ(f.LoadedFiles[32].FileName, upper("S32.XML")) << "listed, not read";
    // Surface indices are the number plus 100: 131 holds S31, and 132 stays empty.
    EXPECT_NE(terrain.SurfaceObjects[131], nullptr);
    EXPECT_EQ(terrain.SurfaceObjects[132], nullptr);
    ASSERT_EQ(report.size(), 1u);
    // The report line starts with the file's own lower-case name.
    EXPECT_EQ(report[0].rfind("s32.xml: Maximum count of XML objects loaded: s32.xml is not read", 0), 0u)
        << report[0];
    EXPECT_EQ(success.back(), (std::pair<std::string, int>{"S32.XML", 0}));
}

}  // namespace
