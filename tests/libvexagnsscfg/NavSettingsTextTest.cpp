/*
 * Pins down the text exchanged with the receiver for its navigation settings. NavMeasUseCommand
 * writes six signal flags as one [NAVMEASUSE] line in the fixed order L1, L2, L2C, L5, GLONASS,
 * WAASEGNOS, and ParseNavMeasUse and ParseElevationMask read replies back. The table tests record
 * exactly how the parsers cut and skip characters, including replies that are short, empty or
 * oddly spaced.
 */
#include <gtest/gtest.h>

#include "NavSettingsText.h"

using namespace vexacfg;

TEST(NavSettingsText, CommandBySignal) {
    EXPECT_EQ(NavMeasUseCommand({true, false, true, false, true, false}),
              "[NAVMEASUSE]L1,ON,L2,OFF,L2C,ON,L5,OFF,GLONASS,ON,WAASEGNOS,OFF");
    EXPECT_EQ(NavMeasUseCommand({false, true, false, true, false, true}),
              "[NAVMEASUSE]L1,OFF,L2,ON,L2C,OFF,L5,ON,GLONASS,OFF,WAASEGNOS,ON");
}

// Each row pairs a reply with the six flags it must yield; signals missing from a short or empty
// reply read as off.
TEST(NavSettingsText, ReplyReadAtEachSignalsOffset) {
    struct Row {
        const char* reply;
        NavSignals on;
    };
    const Row rows[] = {
        {"[NAVMEASUSE]L1,ON,L2,ON,L2C,ON,L5,OFF,GLONASS,ON,WAASEGNOS,OFF", {true, true, true, false, true, false}},
        {"[NAVMEASUSE]L1,ON,L2,OFF,L2C,OFF,L5,ON,GLONASS,OFF,WAASEGNOS,ON", {true, false, false, true, false, true}},
        // "OFF" is cut to the width before the first comma: "OF", never "ON".
        {"[NAVMEASUSE]L1,OFF,L2,ON,L2C,ON,L5,ON,GLONASS,ON,WAASEGNOS,ON", {false, true, true, true, true, true}},
        // A wider first field reads three characters: "ON," is not "ON", but the last value has no comma after it.
        {"[NAVMEASUSE]L1 ,ON,L2,ON,L2C,ON,L5,ON,GLONASS,ON,WAASEGNOS,ON", {false, false, false, false, false, true}},
        {"[NAVMEASUSE]L1,ON", {true, false, false, false, false, false}},
        {"[NAVMEASUSE]GLONASS,ON", {false, false, false, false, true, false}},
        {"[NAVMEASUSE]", {}},
        {"", {}},
        {"[NAVMEASUSE]WAASEGNOS,", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseNavMeasUse(r.reply), r.on) << r.reply;
}

// The value after the tag loses its final character, whatever it is: "10" reads as "1" and "5," as
// "5", while a one-character or empty value gives an empty string.
TEST(NavSettingsText, ElevationLosesItsLastCharacter) {
    const std::pair<const char*, const char*> rows[] = {
        {"[NAVELEVMASK]5,", "5"}, {"[NAVELEVMASK]7.5,", "7.5"}, {"[NAVELEVMASK]10", "1"}, {"[NAVELEVMASK]x", ""}, {"[NAVELEVMASK]", ""}, {"", ""}};
    for (const auto& [reply, value] : rows) EXPECT_EQ(ParseElevationMask(reply), value) << reply;
}
