// The profile surface: its geometry, its DXF text, the file it writes (read back by our design
// import and by ezdxf), the marker list to choose points from, and the per-file SIDE.INI values.
#include "ProfileSetup.h"
#include "TerrainFormDXF.h"

#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void ExpectNear(const TWorldXYZ& got, const TWorldXYZ& want, const std::string& what) {
    EXPECT_NEAR(got.X, want.X, 1e-9) << what;
    EXPECT_NEAR(got.Y, want.Y, 1e-9) << what;
    EXPECT_NEAR(got.Z, want.Z, 1e-9) << what;
}

TProfileDimensions Dims(double l1, double l2, double l2u, double r1, double r2, double r2u) {
    TProfileDimensions d;
    d.L1 = l1, d.L2 = l2, d.L2U = l2u, d.R1 = r1, d.R2 = r2, d.R2U = r2u;
    return d;
}

// From the cases, the offset is w times the unit direction turned to the right, (−dY, dX), added
// to the point; Z is kept and a negative w goes left. In the south case the direction (−1, 0)
// turns to (0, −1), so w 2 gives Y −2.
TEST(ProfileGeometry, SidesAreSeenFromPointOneTowardsPointTwo) {
    struct Case {
        TWorldXYZ p1, p2;
        double w;
        TWorldXYZ want;   // offset of p1
    };
    const Case cases[] = {
        // Going south (X falls): right is west, Y smaller.
        {{100, 0, 10}, {0, 0, 10}, 2, {100, -2, 10}},
        {{100, 0, 10}, {0, 0, 10}, -2, {100, 2, 10}},
        // Going north: right is east.
        {{0, 0, 5}, {100, 0, 5}, 3, {0, 3, 5}},
        // Going east (Y grows): right is south.
        {{0, 0, 0}, {0, 50, 0}, 1.5, {-1.5, 0, 0}},
        // Diagonal north-east, 45 degrees: right is south-east.
        {{0, 0, 0}, {10, 10, 0}, std::sqrt(2.0), {-1, 1, 0}},
    };
    for (const Case& c : cases)
        ExpectNear(ProfileSideOffset(c.p1, c.p2, c.p1, c.w), c.want, "w " + std::to_string(c.w));
}

TEST(ProfileGeometry, EightFacesOfTheTable) {
    const TWorldXYZ P1{100, 0, 10}, P2{0, 0, 10};
    const TProfileFaces f = ProfileFaces(P1, P2, Dims(1, 2, -0.5, 2, 3, 0.25));
    // Right is -Y, left +Y on this line.
    const TWorldXYZ p1r1{100, -2, 10}, p2r1{0, -2, 10}, p1l1{100, 1, 10}, p2l1{0, 1, 10};
    // The outer corners sit at the summed widths, L1+L2 = 3 and R1+R2 = 5, with Z moved by L2U or
    // R2U: 10 − 0.5 = 9.5 and 10 + 0.25 = 10.25.
    const TWorldXYZ p1lo{100, 3, 9.5}, p2lo{0, 3, 9.5}, p1ro{100, -5, 10.25}, p2ro{0, -5, 10.25};
    // Two triangles per strip: faces 1–2 run between the line and the right inner edge, 3–4 to the
    // left inner edge, 5–6 from there to the left outer edge, and 7–8 on the right outside.
    const TProfileFace want[8] = {
        {{P1, p1r1, P2}},     {{p1r1, P2, p2r1}},   {{P1, p1l1, P2}},     {{p1l1, P2, p2l1}},
        {{p1l1, p1lo, p2l1}}, {{p2l1, p2lo, p1lo}}, {{p1r1, p1ro, p2r1}}, {{p2r1, p2ro, p1ro}},
    };
    for (size_t i = 0; i < 8; ++i)
        for (size_t c = 0; c < 3; ++c)
            ExpectNear(f[i].Corner[c], want[i].Corner[c], "face " + std::to_string(i + 1) + " corner " + std::to_string(c + 1));
}

TEST(ProfileDxf, GoldenText) {
    const TProfileFaces f = ProfileFaces({100, 0, 10}, {0, 0, 10}, Dims(1, 1, -0.5, 2, 1, 0.5));
    const std::string text = ProfileDxfText(f);
    // The expected DXF has CRLF line ends and a single ENTITIES section, with one 3DFACE per face
    // in the ProfileFaces order, then ENDSEC and EOF.
    std::string want = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    // Writes one face with three corners under group codes 10/20/30, 11/21/31 and 12/22/32; no
    // fourth corner is written.
    const auto face = [&](const char* c1, const char* c2, const char* c3) {
        want += "0\r\n3DFACE\r\n";
        int code = 0;
        for (const char* corner : {c1, c2, c3}) {
            std::istringstream s(corner);
            std::string x, y, z;
            s >> x >> y >> z;
            want += std::to_string(10 + code) + "\r\n" + x + "\r\n" + std::to_string(20 + code) + "\r\n" + y + "\r\n" +
                    std::to_string(30 + code) + "\r\n" + z + "\r\n";
            ++code;
        }
    };
    face("100 0 10", "100 -2 10", "0 0 10");
    face("100 -2 10", "0 0 10", "0 -2 10");
    face("100 0 10", "100 1 10", "0 0 10");
    face("100 1 10", "0 0 10", "0 1 10");
    // With L1 1 and L2 1 the left outer edge lies at Y 2, lowered by L2U to 9.5; the right outer
    // edge at Y −3 is raised by R2U to 10.5.
    face("100 1 10", "100 2 9.5", "0 1 10");
    face("0 1 10", "0 2 9.5", "100 2 9.5");
    face("100 -2 10", "100 -3 10.5", "0 -2 10");
    face("0 -2 10", "0 -3 10.5", "100 -3 10.5");
    want += "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    EXPECT_EQ(text, want);
}

TEST(ProfileDxf, NumbersInTheirShortestForm) {
    EXPECT_EQ(ProfileNumber(100), "100");
    EXPECT_EQ(ProfileNumber(-2), "-2");
    // Negative zero prints without its sign.
    EXPECT_EQ(ProfileNumber(-0.0), "0");
    EXPECT_EQ(ProfileNumber(6580123.456), "6580123.456");
    EXPECT_EQ(ProfileNumber(0.1 + 0.2), "0.30000000000000004") << "every digit that the value needs";
}

TEST(ProfileFile, NameFromMachineAndTimeStaysInTheFolder) {
    std::tm t{};
    // std::tm counts months from 0 and years from 1900, so this is 3.1.2026; the name has no zero
    // padding.
    t.tm_mday = 3, t.tm_mon = 0, t.tm_year = 126, t.tm_hour = 7, t.tm_min = 5, t.tm_sec = 9;
    EXPECT_EQ(ProfileFileName("EXC1", t), "EXC1_3.1.2026_7.5.9.DXF");
    // Dots, slashes and backslashes each become an underscore, so ../up/a\b turns into ___up_a_b.
    EXPECT_EQ(ProfileFileName("../up/a\\b", t), "___up_a_b_3.1.2026_7.5.9.DXF");
    EXPECT_EQ(ProfileFileName("", t), "_3.1.2026_7.5.9.DXF");
}

// Imports a written file into a fresh terrain so that the triangles can be counted from the stored
// surface.
struct ReadBack {
    TTerrain terrain;
    TDxfImportResult result;
    explicit ReadBack(const std::string& path) {
        terrain.FormCreate();
        result = ImportDXF(terrain, 5 + TTerrain::kFileSlotOffset, path, false, 5, TDxfImportHost{});
    }
    // Every three vertices of a mesh object make one triangle; a slot without a surface counts 0.
    size_t Triangles() const {
        const TQuadFreeform* s = terrain.SurfaceObjects[5 + TTerrain::kFileSlotOffset];
        size_t n = 0;
        if (s)
            for (const auto& m : s->meshObjects) n += m.vertices.size() / 3;
        return n;
    }
};

TEST(ProfileFile, WrittenFileReadsBackToEightTrianglesHereAndInEzdxf) {
    TempFolder dir;
    std::tm t{};
    t.tm_mday = 13, t.tm_mon = 11, t.tm_year = 126, t.tm_hour = 14, t.tm_min = 30, t.tm_sec = 1;
    // Real-sized map coordinates, so the numbers in the file carry seven integer digits plus
    // fractions.
    const TWorldXYZ P1{6580100, 674200, 25}, P2{6580150, 674230, 26};
    const TProfileWriteResult w = WriteProfileSurface(dir.path().string(), "M7", t, P1, P2, Dims(1.8, 1.8, 1.8, 1.8, 1.8, 1.8));
    ASSERT_TRUE(w.Ok) << w.Error;
    EXPECT_EQ(w.Path, dir.file("M7_13.12.2026_14.30.1.DXF"));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";

    ReadBack ours(w.Path);
    EXPECT_TRUE(ours.result.Ok) << ours.result.Error;
    EXPECT_TRUE(ours.result.SectionEnded);
    EXPECT_EQ(ours.result.Triangles, 8);
    EXPECT_EQ(ours.Triangles(), 8u);

    const std::string out = dir.file("ezdxf.txt");
    // Counts the 3DFACE entities with ezdxf through python3; stderr goes to the same file, so a
    // failure shows ezdxf's message.
    const std::string cmd = "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                            "print(len(d.modelspace().query('3DFACE')))\" '" + w.Path + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << TempFolder::read(out);
    EXPECT_EQ(TempFolder::read(out), "8\n");
}

TEST(ProfileFile, AFailedWriteLeavesNothing) {
    TempFolder dir;
    std::tm t{};
    // The target folder does not exist, so the write must fail, give a reason and leave the test
    // folder empty.
    const TProfileWriteResult w = WriteProfileSurface(dir.file("missing/folder"), "M", t, {0, 0, 0}, {1, 0, 0}, {});
    EXPECT_FALSE(w.Ok);
    EXPECT_FALSE(w.Error.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ProfileMarkers, ListLinesAndChoice) {
    // Fields per row are index, label, file number (−1 for a logged point) and position. The list
    // keeps labelled file points and each 9999, which it names Check point.
    const std::vector<TMarkerView> markers = {
        {0, "P17", 3, {10, 20, 0}},        // Z 0 is a real height
        {1, "", 3, {1, 1, 1}},             // no label: not listed
        {2, "9999", 4, {5, 6, 7}},         // check point of a file
        {3, "9999", -1, {8, 9, 10}},       // logged check point
        {4, "12", -1, {0, 0, 0}},          // other logged point: not listed
    };
    const auto name = [](int no) { return "FILE" + std::to_string(no) + ".KOF"; };
    const std::vector<std::string> lines = CodeListLines(markers, name);
    // Each line is the index, the quoted label and the source in angle brackets, three spaces
    // apart.
    EXPECT_EQ(lines, (std::vector<std::string>{"0   \"P17\"   <FILE3.KOF>", "2   \"Check point\"   <FILE4.KOF>",
                                                "3   \"Check point\"   <Log point>"}));
    // A choice is found again from its list line, giving the marker's index, label and position.
    const TXyzId a = CodeListChoice(markers, lines[0]);
    EXPECT_EQ(a.Id, 0);
    EXPECT_EQ(a.Text, "P17");
    EXPECT_DOUBLE_EQ(a.Z, 0) << "taken although a coordinate is 0";
    const TXyzId b = CodeListChoice(markers, lines[2]);
    EXPECT_EQ(b.Id, 3);
    EXPECT_DOUBLE_EQ(b.X, 8);
    EXPECT_EQ(CodeListChoice(markers, "").Id, -1);
}

TEST(SideIni, ReadSuccessIsWrittenOnlyWhenItChanges) {
    TempFolder dir;
    const std::string journal = dir.write("journal.csv", "");
    dir.write("side.ini", "[OTHER.DXF]\r\nColor=5\r\n");
    // The ini cache is reset before and after, so no state carries over between tests.
    IniState() = TIniState{};
    // side.ini is looked up beside the design file, in a section named after that file.
    const std::string design = dir.path().string() + "/A.DXF";
    SaveFileReadSuccess(design, 1, journal);
    EXPECT_EQ(IniReadRaw("A.DXF", "ReadSuccessfull", dir.file("side.ini")), "1") << "found in any letter case";
    const std::string once = TempFolder::read(journal);
    EXPECT_NE(once, "");
    SaveFileReadSuccess(design, 1, journal);
    EXPECT_EQ(TempFolder::read(journal), once) << "an unchanged value is not journalled again";
    // A real change is both stored and journalled again.
    SaveFileReadSuccess(design, 0, journal);
    EXPECT_EQ(IniReadRaw("A.DXF", "ReadSuccessfull", dir.file("side.ini")), "0");
    EXPECT_NE(TempFolder::read(journal), once);

    // The shift is rounded to whole millimetres, 123.6 to 124, then returned and stored.
    EXPECT_EQ(SaveSideShift(123.6, design, journal), 124);
    EXPECT_EQ(IniReadRaw("A.DXF", "SideShiftmm", dir.file("side.ini")), "124");
    IniState() = TIniState{};
}

TEST(ProfileDimensionsIni, MillimetresRoundedUnderTheirKeys) {
    TempFolder dir;
    const std::string ini = dir.write("Trendal.ini", "[Profile]\r\nProfl1=2500\r\n");
    IniState() = TIniState{};
    TProfileDimensions d = ReadProfileDimensions(ini);
    EXPECT_DOUBLE_EQ(d.L1, 2.5);
    EXPECT_DOUBLE_EQ(d.R2U, 1.8) << "1800 mm when missing";
    // Metres are stored as rounded millimetres: −0.5004 m is −500.4 mm, kept as −500, and read
    // back as −0.5 m.
    StoreProfileDimension("ProfL2u", -0.5004, "-1", ini);
    EXPECT_EQ(IniReadRaw("Profile", "ProfL2u", ini), "-500");
    d = ReadProfileDimensions(ini);
    EXPECT_DOUBLE_EQ(d.L2U, -0.5);
}

}  // namespace
