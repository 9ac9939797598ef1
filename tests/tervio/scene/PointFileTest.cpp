// PXY, KOF and GT/XYZ point files into a real scene registry.
#include "PointFiles.h"
#include "TerrainForm.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test gets a fresh terrain and a context that points at it. The loaders add their scene
// nodes under the terrain's containers, which the tests then inspect.
struct PointFileScene : ::testing::Test {
    TTerrain terrain;
    TPointFileContext ctx;
    std::vector<TWorldXYZ> origins;
    int32_t lastNumber = -1;
    TempFolder dir;

    // FormCreate runs before anything reads the containers. Each callback in the context writes
    // into a fixture member, so a test can check what a loader reported without touching the
    // loader's internals.
    void SetUp() override {
        terrain.FormCreate();
        ctx.Terrain = &terrain;
        ctx.MapDist = 100;
        // Each origin the loader offers is recorded in order. A test can therefore check both how
        // many were offered and which point came first.
        ctx.SetOriginFromFile = [this](const std::string&, double x, double y, double z) { origins.push_back({x, y, z}); };
        // lastNumber starts at -1, so a value read after a load shows the loader wrote it. In the
        // GT test below it must end at 8, the last number in the file.
        ctx.LastPointNumber = &lastNumber;
    }
    template <class T>
    std::vector<T*> children(scene::Node* parent) {
        std::vector<T*> out;
        for (int i = 0; i < parent->childCount(); ++i)
            if (auto* c = dynamic_cast<T*>(parent->child(i))) out.push_back(c);
        return out;
    }
    // All four channels must match exactly, with no tolerance.
    static bool sameColor(scene::Color a, scene::Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
};

// A GT/XYZ line: number in columns 25-32, X 33-46, Y 48-61, Z 62-75.
std::string gtLine(const std::string& number, double x, double y, double z) {
    char buf[128];
    // Writes 24 blanks, the number right-aligned in 8 columns, X in 14 columns with 3 decimals,
    // one blank, then Y and Z in 14 columns each. For example, "A12" becomes five blanks then
    // "A12", which is the label the GT case below expects.
    std::snprintf(buf, sizeof buf, "%-24s%8s%14.3f %14.3f%14.3f", "", number.c_str(), x, y, z);
    return buf;
}

TEST_F(PointFileScene, PxyLinesJoinByNameAndSinglePointsGetDisks) {
    // Names run into the X column after column 26; CRLF line ends.
    const std::string text = "HEADER\r\nHEADER\r\n"
                             "A.1                       10.004 20 1 0\r\n"
                             "A.2                       11,21,1,0\r\n"
                             "B.1                       12 22 1 1 pen\r\n"
                             "C                         13 23 1 2\r\n"
                             "C                         14 24 1 2\r\n"
                             "FAR.1                     250 20 0 0\r\n"
                             "\r\n"
                             "D.1                       15 25 1 0 a b c d e f g h i j k l m n\r\n";
    const std::string path = dir.write("P.pxy", text);
    LoadFileTypePxy(path, 7, ctx);
    auto lines = children<FTGLLines>(terrain.ContainerPoint);
    auto disks = children<FTGLDisk>(terrain.ContainerPoint);
    // FAR.1, at x 250, falls outside the window and yields no line. The blank line is skipped, and
    // D.1's extra trailing fields do not stop it loading.
    ASSERT_EQ(lines.size(), 4u);   // A, B, C, D
    // A.1 and A.2 share the name before the dot, so they form one line of two nodes. A.2 also
    // shows that commas work as field separators.
    EXPECT_EQ(lines[0]->nodes.size(), 2u);
    EXPECT_TRUE(sameColor(lines[0]->lineColor, kColorHunterGreen));
    EXPECT_EQ(lines[0]->nodesAspect, scene::NodesAspect::Invisible);
    EXPECT_EQ(lines[0]->tag, 7);
    // Stored as centimetres: 10.004 m is 10.00 m, placed relative to the origin (x east, y north).
    EXPECT_FLOAT_EQ(lines[0]->nodes[0].position.y, 10.00f);
    // B is the line whose point has pen flag 1. It gets pink and axis-shaped nodes instead of the
    // hunter green and invisible nodes of flag 0.
    EXPECT_TRUE(sameColor(lines[1]->lineColor, kColorPink));
    EXPECT_EQ(lines[1]->nodesAspect, scene::NodesAspect::Axes);
    EXPECT_EQ(lines[2]->nodes.size(), 2u);   // a name without '.' joins its own line
    ASSERT_EQ(disks.size(), 2u);             // B.1 (pen flag 1) and D.1
    // The two disks differ in radius, 0.05 for B.1 and 0.1 for D.1.
    EXPECT_FLOAT_EQ(disks[0]->outerRadius, 0.05f);
    EXPECT_EQ(disks[0]->hint, "1");
    EXPECT_FLOAT_EQ(disks[1]->outerRadius, 0.1f);
}

// The receiver is at x 1000 and MapDist is 100. IN lies exactly 100 m away and is kept, while OUT
// lies 0.01 m further and is dropped.
TEST_F(PointFileScene, PxyWindowIsAroundTheReceiverInMetres) {
    ctx.Receiver = {1000, 2000, 0};
    dir.write("W.PXY", "h\nh\nIN.1                      1100 2000 0 0\nOUT.1                     1100.01 2000 0 0\n");
    LoadFileTypePxy(dir.file("w.pxy"), 0, ctx);   // any letter case
    auto lines = children<FTGLLines>(terrain.ContainerPoint);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->nodes.size(), 1u);
}

TEST_F(PointFileScene, KofPointsAndLineBlocks) {
    // "-05" is a header, "05" lines carry points, and the points between "09 91" and "09 99" form
    // one line block. NOY has too few coordinates and FAR falls outside the window, so only P1 and
    // P2 become disks.
    const std::string text = "-05 header\n"
                             "05  P1         KODE     10.0 20.0 1.0\n"
                             "09  91\n"
                             "05  L1         E        11.0 21.0 1.0\n"
                             "05  L2         E        12.0 22.0 1.0\n"
                             "09  99\n"
                             "05  P2         KODE     13.0 23.0 1.0\n"
                             "05  NOY        KODE     13.0\n"
                             "05  FAR        KODE     100.0 23.0 1.0\n"
                             "05\n";
    LoadFileTypeKof(dir.write("k.kof", text), 3, ctx);
    auto lines = children<FTGLLines>(terrain.ContainerPoint);
    auto disks = children<FTGLDisk>(terrain.ContainerPoint);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->nodes.size(), 2u);
    EXPECT_TRUE(sameColor(lines[0]->lineColor, kColorForestGreen));
    ASSERT_EQ(disks.size(), 2u);
    // A disk's hint is its code followed by the point name in parentheses.
    EXPECT_EQ(disks[0]->hint, "KODE (P1)");
    EXPECT_EQ(disks[1]->hint, "KODE (P2)");
    EXPECT_EQ(disks[0]->tag, 3);
}

TEST_F(PointFileScene, GtColumnsLabelsAndNumbers) {
    struct Case {
        std::string line;
        int32_t number;
        std::string label;
        double x;
    } cases[] = {
        {gtLine("12", 1.5, 2.5, 3.5), 12, "12", 1.5},
        {gtLine("A12", 1, 2, 3), 0, "     A12", 1},
        {gtLine("", 4, 5, 6), 0, "        ", 4},
        {"short", 0, "", 0},
    };
    for (const Case& c : cases) {
        const TGTLine p = ParseGTLine(c.line);
        EXPECT_EQ(p.Number, c.number) << c.line;
        EXPECT_EQ(p.Label, c.label) << c.line;
        EXPECT_DOUBLE_EQ(p.X, c.x) << c.line;
    }
}

TEST_F(PointFileScene, GtDisksTextsWindowAndOrigin) {
    // The load runs once without texts and once with them. The containers and recorded origins are
    // cleared first, so every count below belongs to one round only.
    for (bool texts : {false, true}) {
        SCOPED_TRACE(texts);
        terrain.ContainerPoint->deleteChildren();
        terrain.ContainerText->deleteChildren();
        origins.clear();
        ctx.ShowTexts = texts;
        // Point 500 lies outside the window. The file mixes a blank line, a CRLF end and an LF end
        // to show that all three are read.
        const std::string path = dir.write("a.gt", gtLine("500", 500, 0, 9) + "\n\n" + gtLine("7", 1, 2, 3) + "\r\n" +
                                                       gtLine("8", 2, 3, 4) + "\n");
        LoadFileTypeGT(path, 4, ctx);
        ASSERT_EQ(origins.size(), 1u);   // the first point, although out of range
        EXPECT_EQ(origins[0].X, 500);
        auto disks = children<FTGLDisk>(terrain.ContainerPoint);
        ASSERT_EQ(disks.size(), 2u);
        EXPECT_EQ(disks[0]->hint, "7");
        // GT disks use radius 0.2, compared with 0.05 and 0.1 for PXY disks.
        EXPECT_FLOAT_EQ(disks[0]->outerRadius, 0.2f);
        EXPECT_EQ(lastNumber, 8);
        auto labels = children<TGLSpaceText>(terrain.ContainerText);
        ASSERT_EQ(labels.size(), texts ? 2u : 0u);
        if (texts) {
            EXPECT_EQ(labels[1]->Text, "8");
            // Each label sits exactly 1 unit above its disk.
            EXPECT_FLOAT_EQ(labels[1]->position().z, disks[1]->position().z + 1.0f);
        }
    }
    // A missing file is reported by throwing, not by an empty load.
    EXPECT_THROW(LoadFileTypeGT(dir.file("missing.gt"), 0, ctx), std::runtime_error);
}

TEST_F(PointFileScene, StaticCloudKeepsOnlyPointsInRange) {
    ctx.CenterPos = {1000, 1000, 0};
    LoadFileTypeGTStatic(dir.write("POINTSLOG.GT", gtLine("1", 0, 0, 0) + "\n"), 1, ctx);
    // With its only point out of range, the load adds no cloud node at all rather than an empty
    // one.
    EXPECT_EQ(terrain.DummyStaticPts->childCount(), 0);
    LoadFileTypeGTStatic(dir.write("POINTSLOG2.GT", gtLine("1", 0, 0, 0) + "\n" + gtLine("2", 1001, 999, 0) + "\n"), 1,
                         ctx);
    auto clouds = children<TGLPPoints>(terrain.DummyStaticPts);
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_EQ(clouds[0]->Points.size(), 1u);
    // lastNumber becomes 2, the last number read, even though point 1 was dropped.
    EXPECT_EQ(clouds[0]->NearPointSize, 10);
    EXPECT_EQ(lastNumber, 2);
}

}  // namespace
