/*
 * Tests the flat-bucket calibration: an empty bucket key falls back to DEMOBUCKET, and the stored
 * text is 300 minus the measured angle to three decimals. CalibrateFlatBucket writes that text to
 * the FlatBucketCalibrations section of the ini file only after the dialog confirms. The Dialog
 * fake counts confirmation requests, so the test can show that both calls asked, the refused one
 * included.
 */
#include "FlatBucketCalibration.h"
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_FALSE(CalibrateFlatBucket(dialog, "BIG", 265.0, ini));
    EXPECT_EQ(IniReadRaw("FlatBucketCalibrations", "BIG", ini), kIniMissing);
    dialog.Answer = true;
    const auto c = CalibrateFlatBucket(dialog, "BIG", 265.0, ini);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->ValueDeg, 35.0);
    EXPECT_EQ(IniReadRaw("FlatBucketCalibrations", "BIG", ini), "35.000");
    EXPECT_EQ(dialog.Asked, 2);
}

}  // namespace
