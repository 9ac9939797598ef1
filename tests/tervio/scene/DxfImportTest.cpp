// The DXF design import: hand-written files for each rule, and files written by ezdxf (an
// independent DXF library) that must read to the same triangles, points, lines and texts that ezdxf
// itself reads from them.
#include "PointFiles.h"
#include "TerrainFormDXF.h"
#include "../support/DxfText.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dxftest {

// One DXF group; G keeps the rows of case text short.
constexpr auto G = [](int code, const auto& value) { return dxftext::Group(code, value); };

// A point in DXF axes, x, y and z as written in the file. The writers below take it, and expected
// values are built from it; all fields default to 0, so {} is the origin.
struct P3 {
    double x = 0, y = 0, z = 0;
};

// Writes a 3DFACE on layer TIN whose fourth corner (groups 13, 23, 33) repeats the third, which is
// how a triangle is written as a four-corner face. Every value goes through G, so numbers are
// formatted as dxftext::Group formats them.
inline std::string Face(P3 a, P3 b, P3 c) {
    return G(0, "3DFACE") + G(8, "TIN") + G(10, a.x) + G(20, a.y) + G(30, a.z) + G(11, b.x) + G(21, b.y) +
           G(31, b.z) + G(12, c.x) + G(22, c.y) + G(32, c.z) + G(13, c.x) + G(23, c.y) + G(33, c.z);
}
// Writes a POINT on layer 0 with all three coordinates, so it is never counted as missing a
// height.
inline std::string Point(P3 p) { return G(0, "POINT") + G(8, "0") + G(10, p.x) + G(20, p.y) + G(30, p.z); }
// Group 42 is written only for a nonzero bulge, so Vertex(p) and Vertex(p, 0) give the same text:
// a vertex with a straight segment after it.
inline std::string Vertex(P3 p, double bulge = 0) {
    return G(0, "VERTEX") + G(8, "0") + G(10, p.x) + G(20, p.y) + G(30, p.z) + (bulge != 0 ? G(42, bulge) : "");
}
inline std::string Polyline(const std::string& vertices) {
    // Group 66 set to 1 announces that vertex entities follow; the polyline's own 10/20/30 are
    // zeros and are not a vertex. SEQEND closes the sequence; one test writes a POLYLINE without
    // it by hand.
    return G(0, "POLYLINE") + G(8, "0") + G(66, "1") + G(10, 0.0) + G(20, 0.0) + G(30, 0.0) + vertices + G(0, "SEQEND");
}
inline std::string Line(P3 a, P3 b) {
    return G(0, "LINE") + G(8, "0") + G(10, a.x) + G(20, a.y) + G(30, a.z) + G(11, b.x) + G(21, b.y) + G(31, b.z);
}
inline std::string Circle(P3 c, double r) {
    return G(0, "CIRCLE") + G(8, "0") + G(10, c.x) + G(20, c.y) + G(30, c.z) + G(40, r);
}

// A file with a header section (which must be skipped) and the entities given.
inline std::string Dxf(const std::string& entities) {
    // The header names the format as AC1009 and holds one variable; the entities section follows
    // and the file closes with EOF. Files built by hand in other tests leave out the header, the
    // ENDSEC or the EOF to show that the reader copes without them.
    return G(0, "SECTION") + G(2, "HEADER") + G(9, "$ACADVER") + G(1, "AC1009") + G(0, "ENDSEC") + G(0, "SECTION") +
           G(2, "ENTITIES") + entities + G(0, "ENDSEC") + G(0, "EOF");
}

// One terrain and an import host whose callbacks read and write this struct's fields, so a test
// sets the fields before Import and afterwards inspects what the import asked, moved and reported.
// Each test case builds a fresh Scene, since the terrain keeps what earlier imports made.
struct Scene {
    // No machine position: the axis order is asked, and answered as the test's swapXY says
    // unless `answer` is set.
    TWorldXYZ centre{0, 0, 0};
    // Half width of the loading window around the centre; this default is large enough for every
    // test coordinate to be made, and the window tests set 100.
    double mapDist = 1e6;
    // The origin test sets 4 and then sees a machine without a position moved to the design
    // through SetSimulatedPosition.
    int gpsType = 0;
    // 1 lets TEXT and ATTRIB entities become text objects; the text test sets 0 and gets none.
    int showTexts = 1;
    // Every AskYesNo call, caption first, so tests can count the questions and check their
    // wording.
    std::vector<std::pair<std::string, std::string>> questions;
    std::optional<bool> answer;
    // Only when this is true is `answer` returned as it stands, including std::nullopt for a
    // question left unanswered.
    bool answerGiven = false;
    std::vector<TWorldXYZ> simulated;
    std::vector<int> progress;
    TTerrain terrain;
    TDxfImportHost host;
    // Copy of the swapXY of the current Import, read by the default answer.
    bool swapAsked = false;

    Scene() {
        // Must run before the host is used, since the import fills the terrain's containers and
        // surface slots.
        terrain.FormCreate();
        host.CenterPos = [this] { return centre; };
        host.MapDist = [this] { return mapDist; };
        host.GpsType = [this] { return gpsType; };
        host.ShowTexts = [this] { return showTexts; };
        host.AskYesNo = [this](const std::string& caption, const std::string& text) {
            questions.emplace_back(caption, text);
            // The question asks whether the first coordinate is the northing, so "yes" keeps the
            // axes. Returning the negation of swapAsked therefore makes the import decide as the
            // caller's swapXY says: swapXY false answers yes, and SwapXY comes back false.
            return answerGiven ? answer : std::optional<bool>(!swapAsked);
        };
        host.SetSimulatedPosition = [this](const TWorldXYZ& p) {
            simulated.push_back(p);
            // Moving the centre as well means later CenterPos calls see the new position, so the
            // loading window follows a machine that the import placed at the design.
            centre = p;
        };
        host.Progress = [this](int p) { progress.push_back(p); };
    }

    // Surfaces go to slot fileNo + kFileSlotOffset and objects are tagged with fileNo; tests that
    // read SurfaceObjects[103] rely on the default file 3 landing there. swapAsked is set first so
    // the default answer matches this import.
    TDxfImportResult Import(const std::string& content, bool swapXY = false, const std::string& name = "C:\\P\\A.DXF",
                            int fileNo = 3) {
        swapAsked = swapXY;
        return ImportDXFBuffer(terrain, fileNo + TTerrain::kFileSlotOffset, name, content, swapXY, fileNo, host);
    }

    // Scene vertices are single-precision offsets from terrain.Origin; this turns them back into
    // world coordinates so tests can compare with the file's numbers.
    TWorldXYZ World(const scene::Vec3& v) const { return terrain.Origin.LocalToWorld(TAffineVector{v.x, v.y, v.z}); }

    // Stored triangles of file `fileNo` as world corners, three per triangle, with the normals.
    std::vector<TWorldXYZ> Triangles(int fileNo = 3, std::vector<scene::Vec3>* normals = nullptr) const {
        std::vector<TWorldXYZ> out;
        const TQuadFreeform* s = terrain.SurfaceObjects[static_cast<size_t>(fileNo + TTerrain::kFileSlotOffset)];
        if (!s) return out;
        for (const scene::MeshObject& m : s->meshObjects) {
            for (const scene::Vec3& v : m.vertices) out.push_back(World(v));
            if (normals) normals->insert(normals->end(), m.normals.begin(), m.normals.end());
        }
        return out;
    }
    template <class T>
    std::vector<T*> Children(scene::Node* parent) const {
        std::vector<T*> out;
        for (int i = 0; i < parent->childCount(); ++i)
            if (auto* n = dynamic_cast<T*>(parent->child(i))) out.push_back(n);
        return out;
    }
    std::vector<FTGLDisk*> Markers() const { return Children<FTGLDisk>(terrain.ContainerPoint); }
    std::vector<FTGLLines*> Lines() const { return Children<FTGLLines>(terrain.ContainerPoint); }
    std::vector<TGLSpaceText*> Texts() const { return Children<TGLSpaceText>(terrain.ContainerText); }
    std::vector<TWorldXYZ> Nodes(const FTGLLines& l) const {
        std::vector<TWorldXYZ> out;
        // Line nodes are local like mesh vertices and are converted the same way.
        for (const scene::LineNode& n : l.nodes) out.push_back(World(n.position));
        return out;
    }
};

// Scene coordinates are single precision relative to the origin: a few mm at grid coordinates.
inline void ExpectNear(const TWorldXYZ& got, const TWorldXYZ& want, double tol = 1e-3) {
    // A tolerance of 0 demands equal coordinates, which tests use to compare two imports of the
    // same data.
    EXPECT_NEAR(got.X, want.X, tol);
    EXPECT_NEAR(got.Y, want.Y, tol);
    EXPECT_NEAR(got.Z, want.Z, tol);
}

}  // namespace dxftest

using namespace dxftest;

namespace {

// Plan distance only; heights are ignored, since arcs and circles are checked in plan.
double Dist2D(const TWorldXYZ& a, double x, double y) { return std::hypot(a.X - x, a.Y - y); }

// ---- Numbers ----

TEST(DxfNumbers, GroupCodesAndRealsAreStrict) {
    struct CodeRow {
        const char* text;
        int value, errorPos;
    };
    const CodeRow codes[] = {{"  0", 0, 0},   {"10", 10, 0},  {" -5", -5, 0}, {"", 0, 1},
                             {"1 0", 0, 2},   {"0 ", 0, 2},   {"x", 0, 1},    {"99999999999", 0, 11}};
    for (const CodeRow& r : codes) {
        SCOPED_TRACE(r.text);
        int err = -1;
        const int v = ParseGroupCode(r.text, err);
        EXPECT_EQ(err, r.errorPos);
        // The value is checked only on success; after a failure only the position matters.
        if (r.errorPos == 0) {
            EXPECT_EQ(v, r.value);
        }
    }
    struct RealRow {
        const char* text;
        bool ok;
        double value;
    };
    // Unlike group codes, reals may have blanks on both sides, a leading plus sign, an exponent,
    // and no digit before or after the point. A decimal comma, INF, nan, hex, two signs, a unit,
    // or a value past the double range is refused.
    const RealRow reals[] = {{"1.5", true, 1.5},   {" -2.25 ", true, -2.25}, {"+3e2", true, 300}, {".5", true, 0.5},
                             {"5.", true, 5},      {"6712345.125", true, 6712345.125},
                             // Plain decimals take a short road that must round exactly as the general one.
                             {"0.1", true, 0.1},   {"412345.678", true, 412345.678}, {"-0.3", true, -0.3},
                             {"999999999999999", true, 999999999999999.0},
                             {"0.123456789012345678", true, 0.123456789012345678},
                             {"1234567.8901234567", true, 1234567.8901234567},
                             {"1,5", false, 0},    {"INF", false, 0},        {"nan", false, 0},   {"", false, 0},
                             {"1e400", false, 0},  {"0x10", false, 0},       {"--1", false, 0},   {"1.5m", false, 0}};
    for (const RealRow& r : reals) {
        SCOPED_TRACE(r.text);
        double v = -1;
        // EXPECT_EQ compares doubles exactly, so every accepted text must give the same double as
        // the compiler's literal, including the 18-digit fraction.
        EXPECT_EQ(ParseDxfReal(r.text, v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

// ---- 3DFACE ----

TEST(DxfFaces, StoredFacingUpWithFaceNormals) {
    // World X north, Y east; seen from above (scene x east, y north) A -> B -> C runs anticlockwise.
    const P3 A{0, 0, 1}, B{0, 10, 1}, C{10, 0, 1};
    // A, B and Up lie in the plane world X = 0 (scene y = 0), so the face is vertical and its
    // normal is horizontal, pointing to scene -y.
    const P3 Up{0, 10, 6};   // above B: A, B, Up is a vertical face
    struct Row {
        const char* name;
        P3 c1, c2, c3;
        P3 s1, s2, s3;        // stored order
        scene::Vec3 normal;   // scene axes
    };
    // The clockwise row's input A, C, B comes back as C, A, B: the cycle reversed (B, C, A) and
    // started at C, which turns it anticlockwise. The vertical face has no up side and keeps file
    // order.
    const Row rows[] = {
        {"anticlockwise kept in order", A, B, C, A, B, C, {0, 0, 1}},
        {"clockwise stored reversed", A, C, B, C, A, B, {0, 0, 1}},
        {"vertical stored in file order", A, B, Up, A, B, Up, {0, -1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        const TDxfImportResult res = s.Import(Dxf(Face(r.c1, r.c2, r.c3)));
        ASSERT_TRUE(res.Ok) << res.Error;
        std::vector<scene::Vec3> normals;
        // File 3 is passed explicitly; normals are collected so each corner's normal can be
        // checked against the face normal.
        const std::vector<TWorldXYZ> t = s.Triangles(3, &normals);
        ASSERT_EQ(t.size(), 3u);
        ExpectNear(t[0], {r.s1.x, r.s1.y, r.s1.z});
        ExpectNear(t[1], {r.s2.x, r.s2.y, r.s2.z});
        ExpectNear(t[2], {r.s3.x, r.s3.y, r.s3.z});
        ASSERT_EQ(normals.size(), 3u);
        for (const scene::Vec3& n : normals) {
            EXPECT_NEAR(n.x, r.normal.x, 1e-6);
            EXPECT_NEAR(n.y, r.normal.y, 1e-6);
            EXPECT_NEAR(n.z, r.normal.z, 1e-6);
        }
        EXPECT_EQ(res.Triangles, 1);
        // Slot 103 is file 3 plus the slot offset. The surface carries the file number as tag, and
        // the mesh is named by the full path passed to Import.
        const TQuadFreeform* surface = s.terrain.SurfaceObjects[103];
        EXPECT_EQ(surface->tag, 3);
        EXPECT_EQ(surface->meshObjects.at(0).name, "C:\\P\\A.DXF");
    }
}

// An entity whose groups stop early never reads the next entity's groups.
TEST(DxfFaces, IncompleteEntitiesLeaveTheNextOneIntact) {
    // No 30, 31 or 32 group: every corner has a plan position but no height.
    const std::string faceNoZ = G(0, "3DFACE") + G(8, "0") + G(10, 1.0) + G(20, 1.0) + G(11, 1.0) + G(21, 5.0) +
                                G(12, 5.0) + G(22, 1.0);
    // No group 20: the first corner lacks its y, which is more than a missing height.
    const std::string faceNoY1 = G(0, "3DFACE") + G(10, 1.0) + G(30, 2.0) + G(11, 1.0) + G(21, 5.0) + G(31, 2.0) +
                                 G(12, 5.0) + G(22, 1.0) + G(32, 2.0);
    // A point without group 30.
    const std::string pointNoZ = G(0, "POINT") + G(10, 7.0) + G(20, 8.0);
    struct Row {
        const char* name;
        std::string entities;
        int triangles, markers, lines;
        int64_t missingHeights, skipped;
    };
    // A missing height is counted and the entity is still made; a missing plan coordinate makes
    // the entity skipped as incomplete. Either way the entity after it is read whole: the face
    // after faceNoY1 gives that row's one triangle.
    const Row rows[] = {
        {"face without heights, then a point", faceNoZ + Point({2, 3, 4}), 1, 1, 0, 1, 0},
        {"face without heights, then a face", faceNoZ + Face({0, 0, 0}, {0, 9, 0}, {9, 0, 0}), 2, 0, 0, 1, 0},
        {"face without a y, then a face", faceNoY1 + Face({0, 0, 0}, {0, 9, 0}, {9, 0, 0}), 1, 0, 0, 0, 1},
        {"point without a height, then a line", pointNoZ + Line({0, 0, 0}, {5, 5, 5}), 0, 1, 1, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        const TDxfImportResult res = s.Import(Dxf(r.entities));
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(s.Triangles().size(), static_cast<size_t>(r.triangles) * 3);
        EXPECT_EQ(s.Markers().size(), static_cast<size_t>(r.markers));
        EXPECT_EQ(s.Lines().size(), static_cast<size_t>(r.lines));
        EXPECT_EQ(res.MissingHeights, r.missingHeights);
        EXPECT_EQ(res.SkippedIncomplete, r.skipped);
        // Report holds one line per kind of problem, not one per entity: one for missing heights,
        // one for skipped entities, none when both counts are 0.
        EXPECT_EQ(res.Report.size(), static_cast<size_t>((r.missingHeights > 0) + (r.skipped > 0)));
    }
    // The face without heights is read at height 0, the point after it where it is.
    Scene s;
    ASSERT_TRUE(s.Import(Dxf(faceNoZ + Point({2, 3, 4}))).Ok);
    // Missing heights are read as exactly 0.
    for (const TWorldXYZ& v : s.Triangles()) EXPECT_EQ(v.Z, 0);
    ExpectNear(s.World(s.Markers().at(0)->position()), {2, 3, 4});
}

TEST(DxfFaces, FileEndingInsideAnEntityEndsNormally) {
    Scene s;
    // No header, ENDSEC or EOF: the data stops after group 21 of the face's second corner, so the
    // face has no third corner.
    const std::string cut = G(0, "SECTION") + G(2, "ENTITIES") + Point({1, 2, 3}) + G(0, "3DFACE") + G(10, 1.0) +
                            G(20, 1.0) + G(30, 1.0) + G(11, 2.0) + G(21, 2.0);
    const TDxfImportResult res = s.Import(cut);
    // Running out of data inside an entity is not an error; the incomplete face is counted as
    // skipped and the earlier point is kept.
    EXPECT_TRUE(res.Ok) << res.Error;
    EXPECT_EQ(s.Markers().size(), 1u);
    EXPECT_TRUE(s.Triangles().empty());
    EXPECT_EQ(res.SkippedIncomplete, 1);
}

// ---- The loading window ----

TEST(DxfWindow, ObjectsAreMadeOnlyNearTheMachine) {
    struct Row {
        const char* name;
        std::string file;
        std::string entities;
        size_t triangles, markers, lines;
    };
    const std::string nearFace = Face({0, 0, 0}, {0, 99, 0}, {99, 0, 0});
    // Differs from nearFace only in its third corner, which lies exactly 100 from the centre; with
    // mapDist 100 that corner is outside.
    const std::string farFace = Face({0, 0, 0}, {0, 99, 0}, {100, 0, 0});   // the window is strict
    // The centre is 0, 0, 0. The point (99.9, -99.9) is kept although it lies 141 from the centre,
    // so the window is a square with each axis tested alone; (100, 0) and (0, -100) lie on its
    // edge and are dropped. A .GEOID file keeps the far face too. A line is judged by its first
    // end alone, and a circle by its centre even when its radius reaches into the window.
    const Row rows[] = {
        {"faces", "C:\\P\\A.DXF", nearFace + farFace, 1, 0, 0},
        {"geoid model keeps every face", "C:\\P\\MODEL.GEOID", nearFace + farFace, 2, 0, 0},
        {"points", "A.DXF", Point({99.9, -99.9, 0}) + Point({100, 0, 0}) + Point({0, -100, 0}), 0, 1, 0},
        {"line: only its start counts", "A.DXF", Line({50, 0, 0}, {500, 0, 0}) + Line({500, 0, 0}, {50, 0, 0}), 0, 0, 1},
        {"circle: its centre counts", "A.DXF", Circle({99, 0, 0}, 50) + Circle({101, 0, 0}, 50), 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        // A window of 100 around the default centre.
        s.mapDist = 100;
        const TDxfImportResult res = s.Import(Dxf(r.entities), false, r.file);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(s.Triangles().size(), r.triangles * 3);
        EXPECT_EQ(s.Markers().size(), r.markers);
        EXPECT_EQ(s.Lines().size(), r.lines);
    }
}

// ---- Bulged polyline segments ----

TEST(DxfArcs, BulgeArcGeometry) {
    struct Row {
        const char* name;
        double bulge;
        double side;   // sign of X of every node (the chord lies on X = 0)
        double sagitta;
    };
    // With the chord from (0, 0) to (0, 2), the sagitta is b * c / 2 = b. A positive bulge puts
    // the arc on the -X side and a negative one on +X; the rows near 1 check the change at the
    // half circle.
    const Row rows[] = {
        {"half circle", 1, -1, 1},
        {"mirrored half circle", -1, 1, 1},
        {"just below a half circle", 0.995, -1, 0.995},
        {"just beyond a half circle", 1.005, -1, 1.005},
        {"small arc", 0.2, -1, 0.2},
        {"small arc the other way", -0.2, 1, 0.2},
    };
    // The chord runs along world Y with length 2; the ends differ in height so the tests can see
    // which height the arc takes.
    const TWorldXYZ p1{0, 0, 5}, p2{0, 2, 7};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TWorldXYZ> nodes;
        BulgeArc(p1, p2, r.bulge, nodes);
        ASSERT_GE(nodes.size(), 3u);
        // The first node has the start's plan position but the end's height: the whole arc is
        // drawn at the end vertex's height, as the loop below checks for every node.
        ExpectNear(nodes.front(), {p1.X, p1.Y, p2.Z}, 1e-9);
        ExpectNear(nodes.back(), p2, 1e-9);
        // Every node on one circle through both ends; the farthest node from the chord is the
        // sagitta b * c / 2 away, on the expected side.
        const double r0 = std::abs(2 / (2 * std::sin(2 * std::atan(r.bulge))));
        double farthest = 0;
        for (const TWorldXYZ& n : nodes) {
            ASSERT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y));
            EXPECT_GE(n.X * r.side, -1e-9);
            farthest = std::max(farthest, std::abs(n.X));
            EXPECT_EQ(n.Z, 7);
        }
        EXPECT_NEAR(farthest, r.sagitta, 0.01 * r.sagitta + 0.02);
        // The centre lies on the chord's perpendicular at y = 1, sqrt(r² - 1) from the chord. It
        // is on the arc's side when |b| > 1 (more than a half circle) and on the other side
        // otherwise. For b = 0.2: θ/2 ≈ 22.6°, r ≈ 2.6, centre at x ≈ +2.4.
        const double cy = 1, cx = r.side * std::sqrt(std::max(0.0, r0 * r0 - 1)) * (std::abs(r.bulge) > 1 ? 1 : -1);
        for (const TWorldXYZ& n : nodes) EXPECT_NEAR(Dist2D(n, cx, cy), r0, 1e-9);
    }
    // Radius 1: 18 steps per half turn, so the half circle has a node every 10 degrees.
    std::vector<TWorldXYZ> half;
    BulgeArc(p1, p2, 1, half);
    // 19 nodes are 18 steps of 10 degrees; node 9 is 90 degrees round, the apex one radius off the
    // chord at (-1, 1).
    EXPECT_EQ(half.size(), 19u);
    ExpectNear(half[9], {-1, 1, 7}, 1e-9);
    // Radius 100: 50 steps per half turn; a quarter circle has 25 steps.
    std::vector<TWorldXYZ> quarter;
    // tan(π/8) is the bulge of a quarter turn. The chord of 141.42 gives a radius of 141.42 / (2
    // sin 45°) = 100, and 25 steps need 26 nodes.
    BulgeArc({0, 0, 0}, {100, 100, 0}, std::tan(std::numbers::pi / 8), quarter);
    EXPECT_EQ(quarter.size(), 26u);
    // Degenerate segments give their end point alone, and huge bulges stay bounded.
    std::vector<TWorldXYZ> none;
    // A zero-length chord has no arc to draw.
    BulgeArc(p2, p2, 0.5, none);
    ASSERT_EQ(none.size(), 1u);
    std::vector<TWorldXYZ> huge;
    // Such a bulge gives an enormous radius; the node count must still stay at most 2002, with
    // every node finite.
    BulgeArc(p1, p2, 1e300, huge);
    EXPECT_LE(huge.size(), 2002u);
    for (const TWorldXYZ& n : huge) EXPECT_TRUE(std::isfinite(n.X) && std::isfinite(n.Y));
}

TEST(DxfPolylines, VerticesSegmentsAndEnds) {
    // A vertex with only groups 10 and 20, so it has no height.
    const std::string noZ = G(0, "VERTEX") + G(10, 3.0) + G(20, 3.0);
    struct Row {
        const char* name;
        std::string entities;
        std::vector<TWorldXYZ> nodes;   // of the one polyline; empty: no polyline
        size_t markers;
    };
    // A vertex without a height is left out, not read at 0, and a line needs two kept vertices. A
    // bulge on the last vertex has no segment to bend. With the first vertex 500 away, outside the
    // window, the row keeps the single node (60, 0, 3). Without SEQEND, the next entity ends the
    // polyline and is itself read.
    const Row rows[] = {
        {"straight", Polyline(Vertex({0, 0, 1}) + Vertex({0, 10, 2}) + Vertex({10, 10, 3})),
         {{0, 0, 1}, {0, 10, 2}, {10, 10, 3}}, 0},
        {"vertices without height are ignored", Polyline(Vertex({0, 0, 1}) + noZ + Vertex({0, 10, 2})),
         {{0, 0, 1}, {0, 10, 2}}, 0},
        {"one counted vertex is no polyline", Polyline(Vertex({0, 0, 1}) + noZ), {}, 0},
        {"a bulge on the last vertex does nothing", Polyline(Vertex({0, 0, 1}) + Vertex({0, 10, 2}, 0.5)),
         {{0, 0, 1}, {0, 10, 2}}, 0},
        {"first segment only with both ends in range",
         Polyline(Vertex({500, 0, 1}) + Vertex({50, 0, 2}) + Vertex({60, 0, 3})), {{60, 0, 3}}, 0},
        {"a polyline without SEQEND leaves the next entity",
         G(0, "POLYLINE") + G(66, "1") + Vertex({0, 0, 1}) + Vertex({0, 10, 2}) + Point({1, 1, 1}),
         {{0, 0, 1}, {0, 10, 2}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        // A centre other than 0, 0, 0 counts as a machine position, so no axis question is asked;
        // the window is 100 around it.
        s.centre = {0, 0.5, 0};
        s.mapDist = 100;
        const TDxfImportResult res = s.Import(Dxf(r.entities));
        ASSERT_TRUE(res.Ok) << res.Error;
        const std::vector<FTGLLines*> lines = s.Lines();
        ASSERT_EQ(lines.size(), r.nodes.empty() ? 0u : 1u);
        if (!r.nodes.empty()) {
            const std::vector<TWorldXYZ> got = s.Nodes(*lines[0]);
            ASSERT_EQ(got.size(), r.nodes.size());
            for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], r.nodes[i]);
            // Polylines are drawn as connected lines, unlike LINE entities, which share a Segments
            // object.
            EXPECT_EQ(lines[0]->splineMode, scene::SplineMode::Lines);
            EXPECT_EQ(lines[0]->tag, 3);
        }
        EXPECT_EQ(s.Markers().size(), r.markers);
    }
    // A bulge of 1 from (0, 0) to (0, 2): the half circle on the -X side, heights of the end vertex.
    Scene s;
    // Bulge 1 on the first vertex bends the segment to the second into a half circle of radius 1,
    // with the same 19 nodes that BulgeArc gives.
    ASSERT_TRUE(s.Import(Dxf(Polyline(Vertex({0, 0, 1}, 1) + Vertex({0, 2, 2})))).Ok);
    const std::vector<TWorldXYZ> arc = s.Nodes(*s.Lines().at(0));
    ASSERT_EQ(arc.size(), 19u);
    ExpectNear(arc[9], {-1, 1, 2});
    ExpectNear(arc.back(), {0, 2, 2});
}

// ---- CIRCLE, LINE, styles, the warning distance ----

TEST(DxfLines, CirclesLinesAndTheirStyle) {
    Scene s;
    const TDxfImportResult res =
        s.Import(Dxf(Circle({10, 20, 3}, 2) + Line({0, 0, 1}, {5, 0, 1}) + Line({5, 0, 1}, {5, 5, 2})), false,
                 "C:\\P\\KERB!W=150.DXF");
    ASSERT_TRUE(res.Ok) << res.Error;
    EXPECT_DOUBLE_EQ(res.WarningDistanceM, 1.5);
    const std::vector<FTGLLines*> lines = s.Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<TWorldXYZ> circle = s.Nodes(*lines[0]);
    // A circle is closed: 19 nodes whose last repeats the first, 18 steps of 20 degrees, starting
    // at the centre plus the radius in world X.
    ASSERT_EQ(circle.size(), 19u);
    ExpectNear(circle.front(), circle.back());
    ExpectNear(circle[0], {12, 20, 3});
    ExpectNear(circle[9], {8, 20, 3});   // 180 degrees
    for (const TWorldXYZ& n : circle) EXPECT_NEAR(Dist2D(n, 10, 20), 2, 1e-4);
    // All LINEs of a file share one object of separate segments.
    EXPECT_EQ(lines[1]->splineMode, scene::SplineMode::Segments);
    const std::vector<TWorldXYZ> seg = s.Nodes(*lines[1]);
    // Two LINEs make two separate segments: nodes 0 and 1 are the first line, 2 and 3 the second,
    // so segment ends join nothing.
    ASSERT_EQ(seg.size(), 4u);
    ExpectNear(seg[1], {5, 0, 1});
    ExpectNear(seg[3], {5, 5, 2});
    // Every line object of a file hides its nodes, is tagged with the file number, and carries the
    // warning distance as tagFloat.
    for (const FTGLLines* l : lines) {
        EXPECT_FLOAT_EQ(l->tagFloat, 1.5f);
        EXPECT_EQ(l->tag, 3);
        EXPECT_EQ(l->nodesAspect, scene::NodesAspect::Invisible);
        EXPECT_FLOAT_EQ(l->lineColor.g, 0.11f);
    }
}

TEST(DxfLines, WarningDistanceFromTheName) {
    struct Row {
        const char* path;
        bool ok;
        float w;
    };
    // The marker's tagFloat takes the value in hundredths of a metre, from the folder as well as
    // from the file name: 150 gives 1.5 and 020 gives 0.2, and a name without it gives 0. Two
    // digits, as in "!W=15.", are an error whose message contains "15.".
    const Row rows[] = {{"C:\\P\\A!W=150.DXF", true, 1.5f},
                        {"C:\\SITE!W=020\\A.DXF", true, 0.2f},
                        {"C:\\P\\A.DXF", true, 0},
                        {"C:\\P\\A!W=15.DXF", false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        Scene s;
        const TDxfImportResult res = s.Import(Dxf(Point({1, 2, 3}) + Face({0, 0, 0}, {0, 9, 0}, {9, 0, 0})), false, r.path);
        EXPECT_EQ(res.Ok, r.ok);
        if (!r.ok) {
            // Nothing at all is read from the file.
            EXPECT_NE(res.Error.find("15."), std::string::npos) << res.Error;
            EXPECT_TRUE(s.Markers().empty());
            EXPECT_EQ(s.terrain.SurfaceObjects[103], nullptr);
            continue;
        }
        ASSERT_EQ(s.Markers().size(), 1u);
        EXPECT_FLOAT_EQ(s.Markers()[0]->tagFloat, r.w);
        EXPECT_FLOAT_EQ(s.Markers()[0]->outerRadius, 0.1f);   // kind -3
    }
}

// ---- TEXT and ATTRIB ----

TEST(DxfTexts, HeightRollAndPlacement) {
    struct Row {
        const char* name;
        bool swap;
        std::string groups;
        float roll, height;
        TWorldXYZ at;
    };
    // Every row places the text at DXF (10, 20, 3).
    const std::string at = G(10, 10.0) + G(20, 20.0) + G(30, 3.0);
    // Roll is 90 minus the rotation, wrapped by 360: 0 gives 90, 30 gives 60, 300 gives -210 and
    // so 150, and 270 gives 180. With exchanged axes the rotation is kept and x and y change
    // places. Heights above 10 are capped at 10, and the default height is 0.5. Only the default
    // row is moved, by half its height.
    const Row rows[] = {
        {"defaults: height 0.5, turned 90, raised half its height", false, at, 90, 0.5f, {10, 20.25, 3}},
        {"rotation 30 and a capped height", false, at + G(50, 30.0) + G(40, 25.0), 60, 10, {10, 20, 3}},
        {"rotation 300", false, at + G(50, 300.0), 150, 0.5f, {10, 20, 3}},
        {"rotation 270", false, at + G(50, 270.0), 180, 0.5f, {10, 20, 3}},
        {"exchanged axes keep the rotation", true, at + G(50, 30.0) + G(40, 2.0), 30, 2, {20, 10, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        // A POINT follows the text to show that reading the text's groups stops at the next group
        // 0.
        const TDxfImportResult res = s.Import(Dxf(G(0, "TEXT") + G(8, "0") + r.groups + G(1, "PIPE 1") + Point({1, 1, 1})), r.swap);
        ASSERT_TRUE(res.Ok) << res.Error;
        const std::vector<TGLSpaceText*> texts = s.Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->Text, "PIPE 1");
        EXPECT_NEAR(texts[0]->rollAngle(), r.roll, 1e-4);
        EXPECT_FLOAT_EQ(texts[0]->TextHeight, r.height);
        EXPECT_EQ(texts[0]->tag, 3);
        ExpectNear(s.World(texts[0]->position()), r.at);
        EXPECT_EQ(s.Markers().size(), 1u);   // the entity after the text is read
    }
}

TEST(DxfTexts, ShownOnlyWithTheSettingAndUpToTheLimit) {
    // An ATTRIB, read like TEXT: four groups and no layer.
    const std::string text = G(0, "ATTRIB") + G(10, 1.0) + G(20, 2.0) + G(30, 0.0) + G(1, "T");
    Scene off;
    off.showTexts = 0;
    // Two texts with showTexts 0 give no text object, and the count of texts stays 0.
    ASSERT_TRUE(off.Import(Dxf(text + text)).Ok);
    EXPECT_TRUE(off.Texts().empty());
    EXPECT_EQ(off.terrain.DxfTextCount, 0);

    Scene s;
    // DxfTextCount lives on the terrain and so counts across files.
    s.terrain.DxfTextCount = kDxfTextLimit - 3;   // texts of earlier files
    const TDxfImportResult res = s.Import(Dxf(text + text + text));
    ASSERT_TRUE(res.Ok);
    EXPECT_EQ(s.Texts().size(), 2u);   // the 1500th is not shown
    // The third text, which would bring the count to the limit, is dropped and counted as
    // discarded; the terrain count still ends at the limit.
    EXPECT_EQ(res.TextsDiscarded, 1);
    EXPECT_EQ(s.terrain.DxfTextCount, kDxfTextLimit);
}

// ---- Errors ----

TEST(DxfErrors, ANumberThatIsNotOneEndsTheFileKeepingWhatWasMade) {
    Scene s;
    // A decimal comma in group 10 of the LINE, which strict number reading refuses.
    const std::string file = Dxf(Face({0, 0, 0}, {0, 9, 0}, {9, 0, 0}) + Point({1, 2, 3}) + G(0, "LINE") + G(10, "1,5") +
                                 G(20, 1.0) + G(30, 1.0) + G(11, 2.0) + G(21, 2.0) + G(31, 2.0) + Point({4, 5, 6}));
    const TDxfImportResult res = s.Import(file);
    EXPECT_FALSE(res.Ok);
    EXPECT_NE(res.Error.find("'1,5'"), std::string::npos) << res.Error;
    EXPECT_NE(res.Error.find("line 56"), std::string::npos) << res.Error;
    ASSERT_FALSE(res.Report.empty());
    // The error is also the last report line.
    EXPECT_EQ(res.Report.back(), res.Error);
    // What was made before the error stays; the LINE and the point after it are not made.
    EXPECT_EQ(s.Triangles().size(), 3u);
    EXPECT_EQ(s.Markers().size(), 1u);
    EXPECT_TRUE(s.Lines().empty());
}

TEST(DxfErrors, MissingFileAndMissingSlot) {
    Scene s;
    TempFolder dir;
    // The path form of the import: slot 103 is given directly, and the file number is 3.
    const TDxfImportResult missing = ImportDXF(s.terrain, 103, dir.file("NONE.DXF"), false, 3, s.host);
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Error, "Cannot open NONE.DXF") << "the file by its name, not its path";
    ASSERT_NE(s.terrain.SurfaceObjects[103], nullptr);   // an empty surface is left in its slot
    EXPECT_TRUE(s.Triangles().empty());

    // File 250 has no surface slot: its triangles are dropped and reported, the rest is read.
    const TDxfImportResult res = s.Import(Dxf(Face({0, 0, 0}, {0, 9, 0}, {9, 0, 0}) + Point({1, 2, 3})), false, "B.DXF", 250);
    EXPECT_TRUE(res.Ok);
    EXPECT_EQ(res.Triangles, 0);
    EXPECT_EQ(s.Markers().size(), 1u);
    ASSERT_EQ(res.Report.size(), 1u);
    // File 250 plus the slot offset is slot 350, which the single report line names; the point is
    // still made.
    EXPECT_NE(res.Report[0].find("350"), std::string::npos);
}

// ---- Axis order and the origin ----

TEST(DxfAxes, AxisOrderDecision) {
    // The first file has 412345, the easting-sized value, as x; the second has it as y.
    const std::string eastFirst = Dxf(Point({412345, 6712345, 10}));
    const std::string northFirst = Dxf(Point({6712345, 412345, 10}));
    struct Row {
        const char* name;
        TWorldXYZ centre;
        std::optional<bool> answer;
        bool callerSwap;
        std::string file;
        bool swap;
        size_t questions, notes;
    };
    // Without a position (centre 0, 0, 0) the user is asked once, and a yes keeps the axes; an
    // answer left open keeps the caller's swapXY and adds one report note. With a position the
    // order is decided from the file's coordinates without asking, and a file without coordinates
    // keeps the caller's setting.
    const Row rows[] = {
        {"no position, answered yes", {}, true, true, eastFirst, false, 1, 0},
        {"no position, answered no", {}, false, false, eastFirst, true, 1, 0},
        {"no position, no answer keeps the setting", {}, std::nullopt, true, eastFirst, true, 1, 1},
        {"position: easting first is exchanged", {1, 1, 0}, true, false, eastFirst, true, 0, 0},
        {"position: northing first stays", {1, 1, 0}, true, true, northFirst, false, 0, 0},
        {"position, no coordinates: the setting", {1, 1, 0}, true, true, Dxf(""), true, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        s.centre = r.centre;
        s.answer = r.answer;
        // answerGiven makes AskYesNo return the row's answer, including no answer.
        s.answerGiven = true;
        const TDxfImportResult res = s.Import(r.file, r.callerSwap);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(res.SwapXY, r.swap);
        EXPECT_EQ(s.questions.size(), r.questions);
        EXPECT_EQ(res.Report.size(), r.notes);
        if (!s.questions.empty()) {
            EXPECT_EQ(s.questions[0].first, "Automatic Swap XY");
            // The question quotes the first coordinate read, the DXF x, with two decimals.
            EXPECT_EQ(s.questions[0].second, "Is 412345.00 your northing (X) coordinate?");
        }
    }
    // Exchanged: DXF x is the easting (world Y).
    Scene s;
    // A window of 1e9 keeps a marker at grid coordinates far from the centre.
    s.mapDist = 1e9;
    ASSERT_TRUE(s.Import(eastFirst, true).Ok);
    ExpectNear(s.World(s.Markers().at(0)->position()), {6712345, 412345, 10});
}

TEST(DxfAxes, FirstCoordinateOffersTheOrigin) {
    // A simulated machine without a position starts at the design; 10000.0 is no height.
    Scene s;
    s.centre = {};
    s.gpsType = 4;
    s.mapDist = 100;
    const TDxfImportResult res =
        s.Import(Dxf(Point({412345, 6712345, 10000}) + Face({412340, 6712340, 5}, {412350, 6712340, 5}, {412340, 6712350, 5})),
                 true);
    ASSERT_TRUE(res.Ok) << res.Error;
    // After the exchange, DXF y 6712345 is world X.
    EXPECT_DOUBLE_EQ(s.terrain.Origin.GetX(), 6712345);
    EXPECT_DOUBLE_EQ(s.terrain.Origin.GetY(), 412345);
    EXPECT_DOUBLE_EQ(s.terrain.Origin.GetZ(), 0);
    // The origin records the file it came from.
    EXPECT_EQ(s.terrain.Origin.GetSource(), "C:\\P\\A.DXF");
    ASSERT_EQ(s.simulated.size(), 1u);
    // The machine had no position, so it is moved to the origin at height 0.
    ExpectNear(s.simulated[0], {6712345, 412345, 0});
    // The window follows the moved machine.
    EXPECT_EQ(s.Markers().size(), 1u);
    // Both entities lie within 100 of the moved machine but millions of metres from 0, 0, 0, so
    // they are made only because the window's centre moved before they were read.
    EXPECT_EQ(s.Triangles().size(), 3u);

    // With a machine position the simulated machine stays where it is, and any other height counts.
    Scene t;
    t.centre = {1, 1, 0};
    t.gpsType = 4;
    // Written northing first, so no exchange is needed; a height other than 10000.0 is used for
    // the origin.
    ASSERT_TRUE(t.Import(Dxf(Point({6712345, 412345, 10000.5}))).Ok);
    EXPECT_TRUE(t.simulated.empty());
    EXPECT_DOUBLE_EQ(t.terrain.Origin.GetZ(), 10000.5);
}

// ---- Line ends, files on disk, extents, progress ----

std::string WithLineEnds(const std::string& lf, const std::string& end) {
    std::string out;
    // Each LF becomes `end`, so the text must use LF alone.
    for (char c : lf) out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(DxfFiles, LineEndsLetterCaseExtentsAndProgress) {
    // The far point (500, 600) lies outside the window of 100, and the TEXT has an empty string;
    // the point at (-3, 4) sets the lowest x.
    const std::string lf = Dxf(Face({0, 0, 0}, {0, 9, 1}, {9, 0, 2}) + Point({-3, 4, 5}) + Point({500, 600, 7}) +
                               G(0, "TEXT") + G(10, 1.0) + G(20, 1.0) + G(30, 1.0) + G(1, "") + Line({1, 2, 3}, {4, 5, 6}));
    TempFolder dir;
    std::vector<std::vector<TWorldXYZ>> triangles;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // The label is LF when the first byte is LF, otherwise CRLF when a second byte follows,
        // else CR.
        SCOPED_TRACE(testing::Message() << "line end " << (end[0] == '\n' ? "LF" : end[1] ? "CRLF" : "CR"));
        // The file is written in lower case under a subfolder; the import below is given the path
        // in upper case.
        const std::string path = dir.write("design/ts-01.dxf", WithLineEnds(lf, end));
        Scene s;
        s.mapDist = 100;
        // The loader passes upper-cased names; the file on disk is in lower case.
        const TDxfImportResult res =
            ImportDXF(s.terrain, 103, dir.path().string() + "/DESIGN/TS-01.DXF", false, 3, s.host);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_EQ(res.Triangles, 1);
        EXPECT_EQ(res.Points, 1);   // (500, 600) is outside the window
        // The TEXT with an empty string still counts.
        EXPECT_EQ(res.Texts, 1);
        EXPECT_EQ(res.LineSegments, 1);
        triangles.push_back(s.Triangles());
        // Extents: every coordinate read, also of objects not made.
        ExpectNear(s.terrain.ExtentMin, {-3, 0, 0});
        ExpectNear(s.terrain.ExtentMax, {500, 600, 7});
        ExpectNear(s.terrain.ExtentCentre, {248.5, 300, 3.5});
        ASSERT_FALSE(s.progress.empty());
        // Progress reports never go back and end at 100.
        EXPECT_TRUE(std::is_sorted(s.progress.begin(), s.progress.end()));
        EXPECT_EQ(s.progress.back(), 100);
    }
    for (size_t i = 1; i < triangles.size(); ++i) {
        ASSERT_EQ(triangles[i].size(), triangles[0].size());
        // Tolerance 0: the line ends must not change a single coordinate.
        for (size_t k = 0; k < triangles[0].size(); ++k) ExpectNear(triangles[i][k], triangles[0][k], 0);
    }
}

// Files larger than the reader's buffer: lines cut at every buffer edge, a CRLF split between two
// reads, and a text line longer than the buffer read from disk exactly as from memory.
TEST(DxfFiles, LargeFilesReadFromDiskAsFromMemory) {
    std::string faces;
    // 4000 faces of 14 groups each, so the data spans more than the first read.
    for (int i = 0; i < 4000; ++i)
        faces += Face({i * 0.5, 0, 1}, {i * 0.5, 2, 1.5}, {i * 0.5 + 0.5, 0, 2});
    // A 300000-byte text value, longer than one 256 KiB read, so one line must be joined across
    // reads.
    const std::string longText = G(0, "TEXT") + G(10, 1.0) + G(20, 1.0) + G(30, 1.0) + G(1, std::string(300000, 'x'));
    auto file = [&](const char* end, int pad) {
        // The group 999 comment of `pad` bytes shifts everything after it, which moves where line
        // ends fall against the read edges.
        return WithLineEnds(Dxf(G(999, std::string(static_cast<size_t>(pad), 'p')) + faces + longText + Point({3, 4, 5})), end);
    };
    // The reader takes 256 KiB at a time: one CRLF file has its CR as the last byte of the first read.
    constexpr size_t kFirstRead = 256 * 1024;
    int crAtEdge = 0;
    while (crAtEdge < 64 && file("\r\n", crAtEdge)[kFirstRead - 1] != '\r') ++crAtEdge;
    ASSERT_LT(crAtEdge, 64);
    TempFolder dir;
    // Two LF files at different offsets, a plain CRLF file, and the one with the split pair.
    const std::pair<const char*, int> cases[] = {{"\n", 0}, {"\n", 1}, {"\r\n", 0}, {"\r\n", crAtEdge}};
    for (const auto& [end, pad] : cases) {
        SCOPED_TRACE(testing::Message() << (end[1] ? "CRLF" : "LF") << " pad " << pad);
        const std::string text = file(end, pad);
        Scene fromMemory, fromDisk;
        const TDxfImportResult m = fromMemory.Import(text);
        const TDxfImportResult d =
            ImportDXF(fromDisk.terrain, 103, dir.write("big.dxf", text), false, 3, fromDisk.host);
        ASSERT_TRUE(m.Ok && d.Ok) << m.Error << d.Error;
        EXPECT_EQ(m.Triangles, 4000);
        EXPECT_EQ(d.Triangles, m.Triangles);
        const std::vector<TWorldXYZ> a = fromMemory.Triangles(), b = fromDisk.Triangles();
        ASSERT_EQ(a.size(), b.size());
        // Exact equality: reading from disk must not change any vertex.
        for (size_t k = 0; k < a.size(); ++k) ExpectNear(a[k], b[k], 0);
        ASSERT_EQ(fromDisk.Texts().size(), 1u);
        EXPECT_EQ(fromDisk.Texts()[0]->Text.size(), 300000u);
        ASSERT_EQ(fromDisk.Markers().size(), 1u);
        EXPECT_EQ(fromDisk.progress.back(), 100);
    }
}

// The surface's arrays are sized from the first face: a file whose first face is long (many
// groups the reader skips) holds many more faces than that foretells, and the arrays must grow
// past the room made ready for them without losing a face; one whose first face is short leaves
// room unused, which is given back without touching the faces read.
TEST(DxfFaces, MoreOrFewerFacesThanTheFirstForetellsAreAllKept) {
    std::vector<std::string> small;
    for (int i = 0; i < 3000; ++i) small.push_back(Face({i * 0.5, 0, 1}, {i * 0.5, 2, 1.5}, {i * 0.5 + 0.5, 0, 2}));
    // A 40000-byte comment inside the first face makes it long, so an estimate from its size
    // foresees far fewer faces than the 3000 short ones after it.
    const std::string longFirst = G(0, "3DFACE") + G(999, std::string(40000, 'c')) + G(10, -1.0) + G(20, 0.0) +
                                  G(30, 1.0) + G(11, -1.0) + G(21, 1.0) + G(31, 1.0) + G(12, -0.5) + G(22, 0.0) +
                                  G(32, 1.0);
    struct Case {
        std::vector<std::string> faces;
        std::string after;   // entities after the faces
    };
    std::vector<std::string> withLong{longFirst};
    withLong.insert(withLong.end(), small.begin(), small.end());
    // The first case outgrows the reserve. The second has the faces followed by a LINE. The third
    // is one face followed by a point and a 20000-byte comment, which leaves room that no face
    // fills.
    const Case cases[] = {
        {withLong, ""},
        {small, Line({0, 0, 0}, {1, 1, 1})},
        {{Face({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, Point({3, 4, 5}) + G(999, std::string(20000, 'p'))},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(c);
        std::string entities;
        for (const std::string& f : cases[c].faces) entities += f;
        Scene scene;
        const TDxfImportResult r = scene.Import(Dxf(entities + cases[c].after));
        ASSERT_TRUE(r.Ok) << r.Error;
        // Every face is kept, in file order.
        EXPECT_EQ(r.Triangles, static_cast<int64_t>(cases[c].faces.size()));
        std::vector<scene::Vec3> normals;
        const std::vector<TWorldXYZ> got = scene.Triangles(3, &normals);
        ASSERT_EQ(got.size(), cases[c].faces.size() * 3);
        ASSERT_EQ(normals.size(), got.size());
        // The plain form: a face a file of its own, whose estimate it cannot outgrow (every 29th
        // face, the first two and the last).
        const size_t n = cases[c].faces.size();
        // Checks faces 0, 1 and 2, then every 29th, and always the last: for 3001 faces that is 0,
        // 1, 2, 31, 60, ..., 2989, 3000.
        for (size_t f = 0; f < n; f = f < 2 || f + 1 == n ? f + 1 : std::min(f + 29, n - 1)) {
            Scene one;
            ASSERT_TRUE(one.Import(Dxf(cases[c].faces[f])).Ok);
            std::vector<scene::Vec3> n1;
            const std::vector<TWorldXYZ> t1 = one.Triangles(3, &n1);
            ASSERT_EQ(t1.size(), 3u);
            for (size_t v = 0; v < 3; ++v) {
                // The same face must come out at the same place, with the same corners and
                // normals, whether or not the arrays grew.
                ExpectNear(got[3 * f + v], t1[v], 1e-3);
                EXPECT_NEAR(normals[3 * f + v].x, n1[v].x, 1e-5);
                EXPECT_NEAR(normals[3 * f + v].y, n1[v].y, 1e-5);
                EXPECT_NEAR(normals[3 * f + v].z, n1[v].z, 1e-5);
            }
        }
    }
}

// The arrays are reserved from the first face's size, but never for more faces than the file can
// hold: a short first face followed by other entities reserves no more than a file of the
// shortest faces would fill, and such a file, the tightest there is, fits its reserve. Line ends
// of one byte (LF, CR) and a last line without its end, faces with and without heights.
TEST(DxfFaces, ReserveIsBoundedByTheFacesTheFileCanHold) {
    // One group: code, line end, value, line end. The line end here is a single LF or CR.
    auto pair = [](const char* code, const std::string& value, const char* end) { return code + std::string(end) + value + end; };
    // The shortest face the reader stores: its group 0 and six one-digit plan coordinates.
    auto shortest = [&](int i, const char* end) {
        // The face's digits vary with i, and every coordinate is a single character.
        const std::string d = std::to_string(i % 10);
        return pair("0", "3DFACE", end) + pair("10", d, end) + pair("20", "0", end) + pair("11", "1", end) +
               pair("21", "1", end) + pair("12", "2", end) + pair("22", d == "0" ? "3" : d, end);
    };
    struct Case {
        const char* name;
        const char* end;
        int faces, points;
        bool heights, lastLineEnd;
    };
    const Case cases[] = {
        {"a short face, then points", "\n", 1, 40000, true, true},
        {"a short face without heights, then points", "\r", 1, 40000, false, true},
        {"the shortest faces only", "\n", 30000, 0, false, true},
        {"the shortest faces only, CR", "\r", 30000, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        // Faces get group 30 only when heights are on; POINT entities after the faces lengthen the
        // file without adding faces.
        for (int i = 0; i < c.faces; ++i) body += shortest(i, c.end) + (c.heights ? pair("30", "1", c.end) : "");
        for (int i = 0; i < c.points; ++i)
            body += pair("0", "POINT", c.end) + pair("10", "5", c.end) + pair("20", "6", c.end) + pair("30", "7", c.end);
        // No header, ENDSEC or EOF: the file ends with the last entity.
        std::string file = pair("0", "SECTION", c.end) + pair("2", "ENTITIES", c.end) + body;
        // Drops the final line end, which is one byte long in every case here.
        if (!c.lastLineEnd) file.pop_back();
        Scene scene;
        // A position, so no axis question is asked.
        scene.centre = {1, 1, 0};
        const TDxfImportResult r = scene.Import(file);
        ASSERT_TRUE(r.Ok) << r.Error;
        ASSERT_EQ(r.Triangles, c.faces);
        const TQuadFreeform* s = scene.terrain.SurfaceObjects[3 + TTerrain::kFileSlotOffset];
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->meshObjects.size(), 1u);
        const scene::MeshObject& m = s->meshObjects[0];
        // Within the bound, and so never grown past the reserve (which doubles it): the tightest
        // file's faces fit the room reserved for them.
        const size_t mostThatFit = 3 * (2 + file.size() / static_cast<size_t>(kDxfSmallestFaceBytes));
        EXPECT_LE(m.vertices.capacity(), mostThatFit) << m.vertices.size();
        EXPECT_LE(m.normals.capacity(), mostThatFit) << m.normals.size();
    }
}

// ---- Files written by ezdxf ----

struct Expected {
    std::vector<std::array<P3, 3>> faces;
    std::vector<P3> points;
    std::vector<std::array<P3, 2>> lines;
    std::vector<std::pair<P3, double>> circles;
    std::vector<std::vector<std::pair<P3, double>>> polylines;
    // ARC lines also hold the chord ends and the bulge, which are read and discarded.
    struct Arc {
        double cx, cy, r;
    };
    std::vector<Arc> arcs;
    struct Text {
        P3 at;
        double height, rotation;
        std::string text;
    };
    std::vector<Text> texts;
};

// Each line starts with a kind word followed by its numbers; unknown kinds are ignored, and a file
// that cannot be opened gives an empty result. VERTEX lines append, with their bulge, to the
// latest POLYLINE line.
Expected ReadExpected(const std::string& path) {
    Expected e;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        // Reads three numbers in x, y, z order from the rest of the line.
        auto p = [&] {
            P3 v;
            s >> v.x >> v.y >> v.z;
            return v;
        };
        if (kind == "3DFACE") {
            const P3 a = p(), b = p(), c = p();
            e.faces.push_back({a, b, c});
        } else if (kind == "POINT") {
            e.points.push_back(p());
        } else if (kind == "LINE") {
            const P3 a = p(), b = p();
            e.lines.push_back({a, b});
        } else if (kind == "CIRCLE") {
            const P3 c = p();
            double r;
            s >> r;
            e.circles.emplace_back(c, r);
        } else if (kind == "POLYLINE") {
            e.polylines.emplace_back();
        } else if (kind == "VERTEX") {
            const P3 v = p();
            double b;
            s >> b;
            e.polylines.back().emplace_back(v, b);
        } else if (kind == "ARC") {
            double x1, y1, x2, y2, b;
            Expected::Arc a;
            s >> x1 >> y1 >> x2 >> y2 >> b >> a.cx >> a.cy >> a.r;
            e.arcs.push_back(a);
        } else if (kind == "TEXT") {
            Expected::Text t;
            t.at = p();
            s >> t.height >> t.rotation;
            // Skips the one separator after the rotation, so the text keeps any further spaces,
            // leading ones included.
            s.get();
            std::getline(s, t.text);
            e.texts.push_back(t);
        }
    }
    return e;
}

// Drawings have the easting in x: the reader exchanges the axes, so world X is DXF y.
TWorldXYZ FromDxf(const P3& p) { return {p.y, p.x, p.z}; }

// Accepts the corners in any rotation and in either direction, since the reader may reverse a
// clockwise face: step 1 walks the given order and step 2 walks it backwards. For shift 1 and step
// 2 the wanted indices are 1, 0, 2.
bool SameCorners(const TWorldXYZ* got, const std::array<P3, 3>& want) {
    for (int shift = 0; shift < 3; ++shift)
        for (int dir : {1, 2}) {
            bool all = true;
            for (int k = 0; k < 3 && all; ++k) {
                const TWorldXYZ w = FromDxf(want[static_cast<size_t>((shift + k * dir) % 3)]);
                all = std::abs(got[k].X - w.X) < 1e-3 && std::abs(got[k].Y - w.Y) < 1e-3 && std::abs(got[k].Z - w.Z) < 1e-3;
            }
            if (all) return true;
        }
    return false;
}

TEST(DxfEzdxf, FilesWrittenByEzdxfReadAsEzdxfReadsThem) {
    // Each name has a .dxf file and a .expected file in this folder.
    const std::string dir = std::string(TERVIO_SOURCE_DIR) + "/tests/tervio/scene/data/dxf/";
    for (const char* name : {"tin_r12", "Tin_R2000_CrLf"}) {
        SCOPED_TRACE(name);
        const Expected e = ReadExpected(dir + name + ".expected");
        ASSERT_EQ(e.faces.size(), 13u);
        Scene s;
        // A position in northing, easting order. The files have the easting in x, so the import
        // exchanges the axes without asking and reports nothing.
        s.centre = {6712345, 412345, 0};
        s.mapDist = 1000;
        const TDxfImportResult res = ImportDXF(s.terrain, 103, dir + name + ".dxf", false, 3, s.host);
        ASSERT_TRUE(res.Ok) << res.Error;
        EXPECT_TRUE(res.SwapXY);
        EXPECT_TRUE(res.Report.empty());

        // Triangles: the same corners, each facing up (or vertical) with its normal on every vertex.
        std::vector<scene::Vec3> normals;
        const std::vector<TWorldXYZ> t = s.Triangles(3, &normals);
        ASSERT_EQ(t.size(), e.faces.size() * 3);
        for (size_t i = 0; i < e.faces.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(SameCorners(&t[i * 3], e.faces[i]));
            // In scene axes x is world Y (east) and y is world X (north); a non-negative z of the
            // cross product means anticlockwise, or flat, in plan.
            const scene::Vec3 a{static_cast<float>(t[i * 3].Y), static_cast<float>(t[i * 3].X), 0};
            const scene::Vec3 b{static_cast<float>(t[i * 3 + 1].Y), static_cast<float>(t[i * 3 + 1].X), 0};
            const scene::Vec3 c{static_cast<float>(t[i * 3 + 2].Y), static_cast<float>(t[i * 3 + 2].X), 0};
            EXPECT_GE(scene::cross(b - a, c - a).z, 0);   // anticlockwise seen from above
            EXPECT_GE(normals[i * 3].z, 0);
            // Normals are of unit length.
            EXPECT_NEAR(scene::length(normals[i * 3]), 1, 1e-6);
        }

        const std::vector<FTGLDisk*> markers = s.Markers();
        ASSERT_EQ(markers.size(), e.points.size());
        for (size_t i = 0; i < markers.size(); ++i) ExpectNear(s.World(markers[i]->position()), FromDxf(e.points[i]));

        // Line objects in file order: the circle, the LINE segments, then the two polylines.
        const std::vector<FTGLLines*> lines = s.Lines();
        ASSERT_EQ(lines.size(), 4u);
        // lines[0] holds all LINE segments, two nodes per LINE.
        const std::vector<TWorldXYZ> segments = s.Nodes(*lines[0]);
        ASSERT_EQ(segments.size(), e.lines.size() * 2);
        for (size_t i = 0; i < e.lines.size(); ++i) {
            ExpectNear(segments[i * 2], FromDxf(e.lines[i][0]));
            ExpectNear(segments[i * 2 + 1], FromDxf(e.lines[i][1]));
        }
        const std::vector<TWorldXYZ> circle = s.Nodes(*lines[1]);
        ASSERT_EQ(e.circles.size(), 1u);
        // The circle has 19 nodes on its radius at the centre's height.
        ASSERT_EQ(circle.size(), 19u);
        const TWorldXYZ cc = FromDxf(e.circles[0].first);
        for (const TWorldXYZ& n : circle) {
            EXPECT_NEAR(Dist2D(n, cc.X, cc.Y), e.circles[0].second, 1e-3);
            EXPECT_NEAR(n.Z, cc.Z, 1e-3);
        }

        ASSERT_EQ(e.polylines.size(), 2u);
        const std::vector<TWorldXYZ> straight = s.Nodes(*lines[2]);
        ASSERT_EQ(straight.size(), e.polylines[0].size());
        for (size_t i = 0; i < straight.size(); ++i) ExpectNear(straight[i], FromDxf(e.polylines[0][i].first));
        // The bulged one: every node is a vertex or lies on ezdxf's arc of a bulged segment.
        const std::vector<TWorldXYZ> bulged = s.Nodes(*lines[3]);
        ASSERT_EQ(e.arcs.size(), 3u);
        // The arcs add more than 18 nodes beyond the vertices in all.
        EXPECT_GT(bulged.size(), e.polylines[1].size() + 18);
        std::vector<int> onArc(e.arcs.size(), 0);
        for (const TWorldXYZ& n : bulged) {
            bool placed = false;
            // Vertices are compared with DXF y as world X.
            for (const auto& [v, b] : e.polylines[1]) placed |= Dist2D(n, v.y, v.x) < 1e-3;
            for (size_t k = 0; k < e.arcs.size(); ++k)
                if (std::abs(Dist2D(n, e.arcs[k].cy, e.arcs[k].cx) - e.arcs[k].r) < 2e-3) placed = true, ++onArc[k];
            EXPECT_TRUE(placed) << n.X << " " << n.Y;
        }
        for (int count : onArc) EXPECT_GE(count, 3);
        ExpectNear(bulged.back(), FromDxf(e.polylines[1].back().first));

        const std::vector<TGLSpaceText*> texts = s.Texts();
        ASSERT_EQ(texts.size(), e.texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->Text, e.texts[i].text);
            ExpectNear(s.World(texts[i]->position()), FromDxf(e.texts[i].at));
            // Heights above 10 are capped, as in the text rows above.
            EXPECT_FLOAT_EQ(texts[i]->TextHeight, static_cast<float>(std::min(e.texts[i].height, 10.0)));
            EXPECT_NEAR(texts[i]->rollAngle(), e.texts[i].rotation, 1e-4);
        }
    }
}

}  // namespace
