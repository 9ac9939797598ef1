/*
 * Checks that the barge direction calibration text is 0.9 times the input in its shortest form
 * (100 gives 90, 123.5 gives 111.15, -10 gives -9). It also checks that CalibrateBargeCompass
 * writes that text under LastCenter/BargeDirectionCal and returns it.
 */
#include "BargeCompassCalibration.h"
#include "IniUtils.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
