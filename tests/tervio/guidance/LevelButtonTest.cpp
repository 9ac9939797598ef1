/*
 * Tests the level button's formatting helpers and its click handler. LevelLabels and
 * LevelButtonCaption are checked on literal inputs. ChooseCutLevel then runs against LevelHooks,
 * which implements ILevelButtonHooks by returning a scripted choice and recording, in order, each
 * hook called into Calls. Each fixture test writes to an empty settings file in a temporary
 * folder, so IniReadRaw shows exactly what the handler stored, and kIniMissing shows that it
 * stored nothing.
 */
#include "LevelButton.h"
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LevelButton, LabelsAndCaption) {
    // Six labels come from four depths and one extra value. Level 1 reads 0.000, levels 2 to 5 are
    // the four depths negated, and level 6 is the last argument negated, so 0.25 reads -0.250 and
    // 0.5 reads -0.500. A zero depth gives 0.000 with no minus sign.
    const auto labels = LevelLabels("Level", {0.1, 0.25, 0.0, 1.5}, 0.5);
    EXPECT_EQ(labels[0], "Level 1 0.000");
    EXPECT_EQ(labels[1], "Level 2 -0.100");
    EXPECT_EQ(labels[2], "Level 3 -0.250");
    EXPECT_EQ(labels[3], "Level 4 0.000");
    EXPECT_EQ(labels[4], "Level 5 -1.500");
    EXPECT_EQ(labels[5], "Level 6 -0.500");
    EXPECT_EQ(LevelButtonCaption("Level %d adjust %d mm", 3, -20), "Level 3 adjust -20 mm");
    // A road's layer titles (fixed columns, blanks around) follow the depths of levels 2..5.
    const auto titled = LevelLabels("Level", {0.1, 0.25, 0.0, 1.5}, 0.5, {"Asfalt ", " B.lag ", "       ", "Lag 4  "});
    EXPECT_EQ(titled[0], "Level 1 0.000");
    // Each title is trimmed of its blanks and appended after one space. An all-blank title, as for
    // level 4, adds nothing, and levels 1 and 6 never get a title.
    EXPECT_EQ(titled[1], "Level 2 -0.100 Asfalt");
    EXPECT_EQ(titled[2], "Level 3 -0.250 B.lag");
    EXPECT_EQ(titled[3], "Level 4 0.000");
    EXPECT_EQ(titled[4], "Level 5 -1.500 Lag 4");
    EXPECT_EQ(titled[5], "Level 6 -0.500");
    // A third value the caption does not have: the pattern is not used.
    EXPECT_EQ(LevelButtonCaption("Taso %d (%d mm) %d", 2, 5), "Level 2 adjust 5 mm");
}

// The button's pattern comes from a language file: one that formats the level and the adjustment
// is used as Format uses it; any other (mistyped, a directive for another kind of value, one value
// left out or a third asked for, a width no caption needs) gives the default pattern, never a
// caption with a stray directive in it, a misread value or a read past the two values.
TEST(LevelButton, CaptionPatternsFromALanguageFile) {
    struct Row {
        const char* pattern;
        int level, adjust;
        const char* caption;
    };
    // The rows above "Not usable" show what a pattern may use. %1:d and %0:d pick the second or
    // first value by index and may repeat, %D works like %d, and %% gives one percent sign. A
    // width pads, on the right when it has a minus. A precision pads digits with zeros, so
    // %1:-6.3d turns -5 into "-005" followed by two blanks to fill six places.
    const Row rows[] = {
        {"Level %d adjust %d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"NivÃ¥ %d justering %d mm", 3, -20, "NivÃ¥ 3 justering -20 mm"},
        {"Justering %1:d mm, nivÃ¥ %0:d", 6, 15, "Justering 15 mm, nivÃ¥ 6"},
        {"%1:d mm / %0:d, %1:d", 2, 7, "7 mm / 2, 7"},
        {"L%D %d%%", 4, 0, "L4 0%"},
        {"[%3d|%-4d]", 2, -5, "[  2|-5  ]"},
        {"%.3d/%1:-6.3d.", 2, -5, "002/-005  ."},
        {"%d%d", 1, 2, "12"},
        // Not usable: the default pattern.
        {"", 3, 250, "Level 3 adjust 250 mm"},
        {"Level 1 adjust 0 mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d", 3, 250, "Level 3 adjust 250 mm"},
        {"Offset %1.0f mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %s adjust %d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d adjust %d mm %d", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d adjust %d mm %", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d adjust %2:d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %*d adjust %d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d adjust %999999999999d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %d adjust %.99d mm", 3, 250, "Level 3 adjust 250 mm"},
        {"%1:d %1:d", 3, 250, "Level 3 adjust 250 mm"},
        {"Level %n adjust %d mm", 3, 250, "Level 3 adjust 250 mm"},
    };
    // The pattern is streamed into any failure so that a mismatch names its row.
    for (const Row& r : rows) EXPECT_EQ(LevelButtonCaption(r.pattern, r.level, r.adjust), r.caption) << r.pattern;
}

class LevelHooks final : public ILevelButtonHooks {
public:
    // Left empty, this makes ShowLevelForm return nothing, which the handler treats as a cancelled
    // form.
    std::optional<int> Choice;
    std::vector<std::string> Calls;
    // Keeps what the form was given; it is empty when the handler passes no labels, as for a
    // LandXML design.
    std::optional<std::array<std::string, kLevelCount>> ShownLabels;
    std::string ShownTitle;
    int ShownCurrent = 0;
    bool SideLinesOff = false;

    void AddPointMarkerAtBucket() override { Calls.push_back("marker"); }
    // These fixed depths are not checked: the only label the tests read is the sixth, which comes
    // from the input's variable level.
    std::array<double, 4> LayerDepths() override { return {0.1, 0.2, 0.3, 0.4}; }
    std::optional<int> ShowLevelForm(const std::string& title,
                                     const std::optional<std::array<std::string, kLevelCount>>& labels,
                                     int current) override {
        ShownTitle = title;
        ShownLabels = labels;
        ShownCurrent = current;
        Calls.push_back("form");
        return Choice;
    }
    bool SideLinesSwitchedOff() override { return SideLinesOff; }
    void AddSideLinesToModel() override { Calls.push_back("sidelines"); }
    void MarkSelectedSurface() override { Calls.push_back("mark"); }
    void ReloadDesignFile() override { Calls.push_back("reload"); }
};

class LevelButtonTest : public ::testing::Test {
protected:
    // Level 2 and the variable level 0.75 become the form's current selection and its sixth label;
    // AdjustMm 15 appears in the caption after a choice.
    LevelButtonTest() {
        in.IniFile = ini;
        in.JournalFile = "-1";
        in.DesignFile = "/proj/Road/road.vl1";
        in.OvbLevel = 2;
        in.OvbLevelVariableM = 0.75;
        in.AdjustMm = 15;
        in.PointNo = 17;
        in.SenderCaption = "Level";
    }
    TempFolder tmp;
    // Initialised after tmp because members are built in declaration order. The file starts empty,
    // so any key read back was written by the handler.
    std::string ini = tmp.write("Trendal.ini", "");
    TLevelButtonInput in;
    LevelHooks hooks;
};

// With Choice empty, the form is the only hook called, the level stays 2, no caption is returned
// and OVBLevel is never written. The form's title is the sender's caption with one leading blank.
TEST_F(LevelButtonTest, CancelledFormWritesNothing) {
    const TLevelButtonResult r = ChooseCutLevel(in, hooks);
    EXPECT_EQ(r.OvbLevel, 2);
    EXPECT_FALSE(r.ButtonCaption);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"form"});
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), kIniMissing);
    EXPECT_EQ(hooks.ShownCurrent, 2);
    EXPECT_EQ(hooks.ShownTitle, " Level");
    ASSERT_TRUE(hooks.ShownLabels);
    EXPECT_EQ((*hooks.ShownLabels)[5], "Level 6 -0.750");
}

TEST_F(LevelButtonTest, ChosenLevelIsWrittenAndTheDesignRefreshed) {
    hooks.Choice = 4;
    // Choosing level 4 on a design that is not LandXML stores "4", builds the caption from the
    // level and AdjustMm, and adds the side lines and then the surface mark, in that order.
    TLevelButtonResult r = ChooseCutLevel(in, hooks);
    EXPECT_EQ(r.OvbLevel, 4);
    EXPECT_EQ(r.ButtonCaption, "Level 4 adjust 15 mm");
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), "4");
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"form", "sidelines", "mark"}));

    hooks.Calls.clear();
    hooks.Choice = 6;
    // With an .xml design the form gets no labels, no caption comes back, and the design file is
    // reloaded instead of adding side lines and a mark; the level is still stored.
    in.DesignFile = "/proj/Road/surface.xml";
    r = ChooseCutLevel(in, hooks);
    EXPECT_FALSE(hooks.ShownLabels);   // LandXML: the buttons keep their captions
    EXPECT_FALSE(r.ButtonCaption);
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"form", "reload"}));
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), "6");
}

TEST_F(LevelButtonTest, MeasureModeStoresAPointInsteadOfChoosingALevel) {
    // In measure mode a press that comes from the level button itself only adds a point marker and
    // stores PointNo 17 as PunktNr under Common; no form is shown.
    in.MeasureMode = true;
    ChooseCutLevel(in, hooks);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"marker"});
    EXPECT_EQ(IniReadRaw("Common", "PunktNr", ini), "17");
    // Another window's level button always opens the level form.
    hooks.Calls.clear();
    // MeasureMode stays true here; only the sender changes.
    in.SenderIsLevelButton = false;
    ChooseCutLevel(in, hooks);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"form"});
}

}  // namespace
