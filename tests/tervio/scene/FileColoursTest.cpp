// Colours per design file: the defaults by position, the stored values of SIDE.INI and of the
// settings file, and what reaches the scene's tag operations.
#include "FileColours.h"

#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the scene and records each colour call as one text line. Colours are printed with
// three decimals for red, green and blue and two for alpha, so the expected lines compare exactly.
struct RecordingScene final : IColourScene {
    std::vector<std::string> calls;
    static std::string c(scene::Color k) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f,%.2f", k.r, k.g, k.b, k.a);
        return buf;
    }
    void SetPointColorByTag(int n, bool v, scene::Color k) override { calls.push_back("points " + std::to_string(n) + " " + (v ? "shown " : "hidden ") + c(k)); }
    void SetLineColorByTag(int n, bool v, scene::Color k) override { calls.push_back("lines " + std::to_string(n) + " " + (v ? "shown " : "hidden ") + c(k)); }
    void SetTextColorByTag(int n, bool v, scene::Color k) override { calls.push_back("texts " + std::to_string(n) + " " + (v ? "shown " : "hidden ") + c(k)); }
    // The surface call takes the colour before the visibility flag, unlike the other three calls,
    // but the recorded line keeps the same order as theirs so all four read alike.
    void SetSurfaceColorByTag(int n, scene::Color k, bool v) override { calls.push_back("surface " + std::to_string(n) + " " + (v ? "shown " : "hidden ") + c(k)); }
    void SetMachineColor(scene::Color k) override { calls.push_back("machine " + c(k)); }
    void ResetTextColor() override { calls.push_back("texts reset"); }
};

// Each case gives a file position, a file name, the expected default table entry and the expected
// alpha. Positions 0 to 7 map straight to their entry, and later ones cycle back (8 to 1, 14 to 7,
// 15 to 1). DXF and XML files instead get entry 9, or 11 at position 3, with alpha 90. The
// lower-case "a.dxf" matches DXF too.
TEST(FileColourDefaults, PositionAndKind) {
    struct Case {
        int position;
        const char* name;
        int entry;
        int alpha;
    };
    const Case cases[] = {
        {0, "A.LIN", 0, 100}, {7, "A.LIN", 7, 100}, {8, "A.LIN", 1, 100}, {8, "a.dxf", 9, 90},
        {8, "B.XML", 9, 90},  {14, "A.KOF", 7, 100}, {15, "A.KOF", 1, 100}, {15, "A.DXF", 9, 90},
        {3, "A.DXF", 11, 90}, {-1, "A.GT", 0, 100},
    };
    const auto& table = DefaultColourTable();
    for (const Case& c : cases) {
        const TFileColour d = DefaultFileColour(c.position, c.name);
        const auto& rgb = table[static_cast<size_t>(c.entry)];
        // A colour is packed as r + 256·g + 65536·b. For entry 9, {255, 240, 0}, that is 255 +
        // 61440 = 61695.
        EXPECT_EQ(d.Color, rgb[0] + 256 * rgb[1] + 65536 * rgb[2]) << c.position << " " << c.name;
        EXPECT_EQ(d.Alpha, c.alpha) << c.position << " " << c.name;
        EXPECT_TRUE(d.Visible);
    }
    // These two entries are pinned because the later scene strings depend on them: 240/255 prints
    // as 0.941.
    EXPECT_EQ(table[9], (std::array<int, 3>{255, 240, 0}));
    EXPECT_EQ(table[1], (std::array<int, 3>{0, 128, 0}));
}

// Scroll-bar values above 100 clamp to 100 and lower ones pass through. SceneColour scales each
// channel by 1/255 and alpha by 1/100, so 51 gives 0.2 and 40 gives 0.4.
TEST(FileColourDefaults, AlphaScrollBarAbove100IsFullOpacity) {
    EXPECT_EQ(AlphaFromScrollBar(110), 100);
    EXPECT_EQ(AlphaFromScrollBar(116), 100);
    EXPECT_EQ(AlphaFromScrollBar(55), 55);
    EXPECT_FLOAT_EQ(SceneColour({ColourValue(255, 0, 51), AlphaFromScrollBar(110), true}).a, 1.0f);
    const scene::Color k = SceneColour({ColourValue(255, 0, 51), 40, true});
    EXPECT_FLOAT_EQ(k.r, 1.0f);
    EXPECT_FLOAT_EQ(k.b, 0.2f);
    EXPECT_FLOAT_EQ(k.a, 0.4f);
}

class FileColours : public ::testing::Test {
protected:
    // A fresh TIniState before and after each test keeps hooks or values set by one test out of
    // the next.
    void SetUp() override { IniState() = TIniState{}; }
    void TearDown() override { IniState() = TIniState{}; }
    TempFolder dir;
    RecordingScene scene;
};

// The gap at position 1 is not closed: B.DXF keeps number and position 2. After the design files
// come the logged points, with no file number (-1), and then the machine model, giving four items
// for two files.
TEST_F(FileColours, ItemsKeepTheirFileNumbersAcrossGaps) {
    const auto items = ColourItems({{0, "A.LIN"}, {2, "B.DXF"}});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].FileNo, 2);
    EXPECT_EQ(items[1].Position, 2);
    EXPECT_EQ(items[2].Name, "POINTSLOG.CSV");
    EXPECT_EQ(items[2].FileNo, -1);
    EXPECT_EQ(items[3].Name, "MACHINE MODEL");
}

// A.LIN's stored Color=255 is pure red, Alpha=50 gives 0.50 and Visible=0 hides it. C.KOF's "zz"
// is malformed. The machine's Color=65280 is 255·256, so pure green, and Alpha=130 is shown at
// full opacity.
TEST_F(FileColours, StoredValuesDefaultsAndHiddenFiles) {
    const std::string side = dir.write("SIDE.INI", "[A.LIN]\r\nColor=255\r\nAlpha=50\r\nVisible=0\r\n"
                                                   "[C.KOF]\r\nColor=zz\r\n");
    const std::string main = dir.write("Trendal.ini", "[HalvoricExcavator]\r\nColor=65280\r\nAlpha=130\r\n");
    const auto items = ColourItems({{0, "A.LIN"}, {8, "B.DXF"}, {9, "C.KOF"}});
    SetAllColors(scene, items, side, main);
    // Each item gets four tag calls followed by a text reset. The machine gets one call and a
    // reset.
    const std::vector<std::string> want = {
        "points 0 hidden 1.000,0.000,0.000,0.50", "lines 0 hidden 1.000,0.000,0.000,0.50",
        "texts 0 hidden 1.000,0.000,0.000,0.50", "surface 0 hidden 1.000,0.000,0.000,0.50", "texts reset",
        // Position 8, a DXF file: entry 9 with alpha 90.
        "points 8 shown 1.000,0.941,0.000,0.90", "lines 8 shown 1.000,0.941,0.000,0.90",
        "texts 8 shown 1.000,0.941,0.000,0.90", "surface 8 shown 1.000,0.941,0.000,0.90", "texts reset",
        // A malformed colour gives the default (position 9 -> entry 2).
        "points 9 shown 0.000,1.000,0.000,1.00", "lines 9 shown 0.000,1.000,0.000,1.00",
        "texts 9 shown 0.000,1.000,0.000,1.00", "surface 9 shown 0.000,1.000,0.000,1.00", "texts reset",
        // The logged points, list position 3 -> entry 3.
        "points -1 shown 0.000,1.000,1.000,1.00", "lines -1 shown 0.000,1.000,1.000,1.00",
        "texts -1 shown 0.000,1.000,1.000,1.00", "surface -1 shown 0.000,1.000,1.000,1.00", "texts reset",
        "machine 0.000,1.000,0.000,1.00", "texts reset",
    };
    EXPECT_EQ(scene.calls, want);
    // Missing values were written back with their defaults; the malformed one was left alone.
    EXPECT_EQ(IniReadRaw("B.DXF", "Alpha", side), "90");
    // B.DXF had no section at all, so its defaults (entry 9, alpha 90) were stored after reading.
    EXPECT_EQ(IniReadRaw("B.DXF", "Color", side), std::to_string(ColourValue(255, 240, 0)));
    EXPECT_EQ(IniReadRaw("POINTSLOG.CSV", "Visible", side), "1");
    EXPECT_EQ(IniReadRaw("C.KOF", "Color", side), "zz");
}

TEST_F(FileColours, SavedValuesComeBack) {
    // Unlike the other two files, SIDE.INI gets no content written beforehand.
    const std::string side = dir.file("SIDE.INI");
    const std::string main = dir.write("Trendal.ini", "");
    const std::string journal = dir.write("journal.csv", "");
    const auto items = ColourItems({{4, "D.VL1"}});
    // With one design file, items[2] is the machine model, so the two saves land in different
    // files.
    SaveFileColour(items[0], {ColourValue(1, 2, 3), 33, false}, side, main, journal);
    SaveFileColour(items[2], {ColourValue(9, 8, 7), 77, true}, side, main, journal);
    EXPECT_EQ(ReadFileColour(items[0], side, main), (TFileColour{ColourValue(1, 2, 3), 33, false}));
    EXPECT_EQ(ReadFileColour(items[2], side, main), (TFileColour{ColourValue(9, 8, 7), 77, true}));
    EXPECT_EQ(IniReadRaw("HalvoricExcavator", "Alpha", main), "77") << "the machine model lives in the settings file";
    EXPECT_NE(TempFolder::read(journal), "") << "the operator's changes are journalled";
}

}  // namespace
