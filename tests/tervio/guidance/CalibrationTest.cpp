/*
 * Covers several calibration helpers declared in one header: placing the compass centre, the barge
 * direction text, the flat-bucket calibration behind a confirmation dialog, and the level button
 * flow. The fakes Dialog and LevelHooks replace the user interface and the model actions,
 * recording each call so tests can check which side effects ran and in what order. Each test that
 * writes settings uses an empty ini file in a temporary folder and reads back the raw value, where
 * kIniMissing means the key was never written.
 */
#include "DirectionCalibration.h"
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(CompassCentre, PlacedOnlyWithACompassHeadingAndWhenAsked) {
    TCompassCentreInput in;
    in.DistGpsToCenterM = 2.5;
    in.AntennaX = 1000;
    in.AntennaY = 2000;
    in.AntennaZ = 50;
    in.GpsCenterAngleGon = -2.0;
    in.GpsBomHeightM = 2.0;
    EXPECT_FALSE(CalcCompassCenter(true, in));   // no compass: the calibrated centre stays
    in.CompassHeadingGon = 0.0;
    EXPECT_FALSE(CalcCompassCenter(false, in));
    // With a heading present and a request made, the centre lies DistGpsToCenterM from the
    // antenna, on the bearing given by the heading minus GpsCenterAngleGon.
    const auto c = CalcCompassCenter(true, in);
    ASSERT_TRUE(c);
    // Bearing -(-2) = +2 gon from the antenna.
    const double a = 2.0 * std::numbers::pi / 200.0;
    EXPECT_NEAR(c->X, 1000 + 2.5 * std::cos(a), 1e-9);
    EXPECT_NEAR(c->Y, 2000 + 2.5 * std::sin(a), 1e-9);
    // The centre height is the antenna height less GpsBomHeightM: 50 - 2 = 48.
    EXPECT_DOUBLE_EQ(c->Z, 48.0);
    in.CompassHeadingGon = 98.0;   // 98 - (-2) = 100 gon: due east
    const auto e = CalcCompassCenter(true, in);
    EXPECT_NEAR(e->X, 1000.0, 1e-9);
    // At 100 gon the cosine is 0 and the sine is 1, so the whole 2.5 m goes into Y.
    EXPECT_NEAR(e->Y, 2002.5, 1e-9);
}

TEST(BargeCalibration, ShortestTextWrittenToTheSettingsFile) {
    EXPECT_EQ(BargeDirectionCalText(100.0), "90");
    EXPECT_EQ(BargeDirectionCalText(0.0), "0");
    EXPECT_EQ(BargeDirectionCalText(123.5), "111.15");
    EXPECT_EQ(BargeDirectionCalText(-10.0), "-9");
    TempFolder tmp;
    const std::string ini = tmp.write("Trendal.ini", "");
    EXPECT_EQ(CalibrateBargeCompass(100.0, ini), "90");
    EXPECT_EQ(IniReadRaw("LastCenter", "BargeDirectionCal", ini), "90");
}

// Counts each confirmation request and returns the preset Answer, so tests can see whether the
// dialog was consulted.
class Dialog final : public IFlatBucketDialog {
public:
    bool Answer = true;
    int Asked = 0;
    bool Confirm() override {
        ++Asked;
        return Answer;
    }
};

TEST(FlatBucketCalibration, KeyValueAndCancel) {
    struct Row {
        const char* Key;
        double Angle;
        const char* ExpectedKey;
        const char* Text;
    };
    // An empty key falls back to DEMOBUCKET. The text is 300 minus the angle to three decimals:
    // 300 - 265 = 35.000, and 300 - 300.1234 = -0.1234, shown as -0.123.
    const Row rows[] = {{"", 0.0, "DEMOBUCKET", "300.000"}, {"BIG", 265.0, "BIG", "35.000"},
                        {"Ditch 2m", 300.1234, "Ditch 2m", "-0.123"}};
    for (const Row& r : rows) {
        const TFlatBucketCalibration c = FlatBucketCalibration(r.Key, r.Angle);
        EXPECT_EQ(c.Key, r.ExpectedKey);
        EXPECT_EQ(c.Text, r.Text);
    }
    TempFolder tmp;
    const std::string ini = tmp.write("Trendal.ini", "");
    Dialog dialog;
    dialog.Answer = false;
    // A refused confirmation returns nothing and leaves the ini key absent.
    EXPECT_FALSE(CalibrateFlatBucket(dialog, "BIG", 265.0, ini));
    EXPECT_EQ(IniReadRaw("FlatBucketCalibrations", "BIG", ini), kIniMissing);
    dialog.Answer = true;
    const auto c = CalibrateFlatBucket(dialog, "BIG", 265.0, ini);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->ValueDeg, 35.0);
    EXPECT_EQ(IniReadRaw("FlatBucketCalibrations", "BIG", ini), "35.000");
    EXPECT_EQ(dialog.Asked, 2);
}

TEST(LevelButton, LabelsAndCaption) {
    // There are six labels: level 1 reads 0.000, levels 2 to 5 are the four depths negated, and
    // level 6 is the variable depth negated. A zero depth prints as 0.000 without a sign.
    const auto labels = LevelLabels("Level", {0.1, 0.25, 0.0, 1.5}, 0.5);
    EXPECT_EQ(labels[0], "Level 1 0.000");
    EXPECT_EQ(labels[1], "Level 2 -0.100");
    EXPECT_EQ(labels[2], "Level 3 -0.250");
    EXPECT_EQ(labels[3], "Level 4 0.000");
    EXPECT_EQ(labels[4], "Level 5 -1.500");
    EXPECT_EQ(labels[5], "Level 6 -0.500");
    EXPECT_EQ(LevelButtonCaption("Level %d adjust %d mm", 3, -20), "Level 3 adjust -20 mm");
    // Only the first two %d are filled; a third stays as literal text.
    EXPECT_EQ(LevelButtonCaption("Taso %d (%d mm) %d", 2, 5), "Taso 2 (5 mm) %d");
}

// Records each model action by name and returns four fixed layer depths. It also remembers the
// title, labels and current level the form was shown, so tests can inspect them. An empty Choice
// acts as a cancelled form.
class LevelHooks final : public ILevelButtonHooks {
public:
    std::optional<int> Choice;
    std::vector<std::string> Calls;
    std::optional<std::array<std::string, kLevelCount>> ShownLabels;
    std::string ShownTitle;
    int ShownCurrent = 0;
    bool SideLinesOff = false;

    void AddPointMarkerAtBucket() override { Calls.push_back("marker"); }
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
    // tmp is declared before this member because this initializer calls it. The constructor body
    // runs after both, so it can copy the path into `in`.
    std::string ini = tmp.write("Trendal.ini", "");
    TLevelButtonInput in;
    LevelHooks hooks;
};

TEST_F(LevelButtonTest, CancelledFormWritesNothing) {
    const TLevelButtonResult r = BBVal2Click(in, hooks);
    EXPECT_EQ(r.OvbLevel, 2);
    EXPECT_FALSE(r.ButtonCaption);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"form"});
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), kIniMissing);
    EXPECT_EQ(hooks.ShownCurrent, 2);
    // The form title is the sender caption with a leading space, and label 6 comes from
    // OvbLevelVariableM, 0.75.
    EXPECT_EQ(hooks.ShownTitle, " Level");
    ASSERT_TRUE(hooks.ShownLabels);
    EXPECT_EQ((*hooks.ShownLabels)[5], "Level 6 -0.750");
}

TEST_F(LevelButtonTest, ChosenLevelIsWrittenAndTheDesignRefreshed) {
    hooks.Choice = 4;
    TLevelButtonResult r = BBVal2Click(in, hooks);
    EXPECT_EQ(r.OvbLevel, 4);
    EXPECT_EQ(r.ButtonCaption, "Level 4 adjust 15 mm");
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), "4");
    // After a choice with the .vl1 design, side lines are added and the surface is marked, in that
    // order.
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"form", "sidelines", "mark"}));

    hooks.Calls.clear();
    hooks.Choice = 6;
    in.DesignFile = "/proj/Road/surface.xml";
    r = BBVal2Click(in, hooks);
    EXPECT_FALSE(hooks.ShownLabels);   // LandXML: the buttons keep their captions
    EXPECT_FALSE(r.ButtonCaption);
    // For the .xml design no labels reach the form, and the design file is reloaded instead of
    // adding side lines and marking.
    EXPECT_EQ(hooks.Calls, (std::vector<std::string>{"form", "reload"}));
    EXPECT_EQ(IniReadRaw("Profile", "OVBLevel", ini), "6");
}

TEST_F(LevelButtonTest, MeasureModeStoresAPointInsteadOfChoosingALevel) {
    in.MeasureMode = true;
    BBVal2Click(in, hooks);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"marker"});
    // Measure mode with the default sender drops a marker and stores PointNo under Common/PunktNr
    // without showing the form.
    EXPECT_EQ(IniReadRaw("Common", "PunktNr", ini), "17");
    // Another window's level button always opens the level form.
    hooks.Calls.clear();
    in.SenderIsLevelButton = false;
    BBVal2Click(in, hooks);
    EXPECT_EQ(hooks.Calls, std::vector<std::string>{"form"});
}

}  // namespace
