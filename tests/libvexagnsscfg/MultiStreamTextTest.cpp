// The output-stream window's reply helpers and commands.
#include <gtest/gtest.h>

#include "MultiStreamText.h"

using namespace vexacfg;

// Each reply goes through StreamName, StreamInterval and StreamGroup. A reply without a comma
// after the tag has an empty name. A reply not starting with "[OUTPUT]" has the name "unknown". An
// empty or missing interval field reads as "ONCHG", while a missing comma after the interval gives
// "". A name that matches no group falls back to "NCT A/B".
TEST(MultiStreamText, RepliesTakenApart) {
    struct Row {
        const char* reply;
        const char* name;
        const char* interval;
        const char* group;
    };
    const Row rows[] = {
        {"[OUTPUT]RTCM18,ONTIME,1,3", "RTCM18", "1", "RTCM 2.x"},
        {"[OUTPUT]RTCM3_1004,ONTIME,0.5,3", "RTCM3_1004", "0.5", "RTCM 3.x"},
        {"[OUTPUT]CMRPLUSREFDESCRIPTION,ONTIME,10,3", "CMRPLUSREFDESCRIPTION", "10", "CMR/CMR+"},
        {"[OUTPUT]NCT5B,ONTIME,1,1", "NCT5B", "1", "NCT base"},
        {"[OUTPUT]NMEAGGA,ONTIME,1,1", "NMEAGGA", "1", "NMEA"},
        {"[OUTPUT]PVT1B,ONCHANGE,,1", "PVT1B", "ONCHG", "NCT A/B"},
        {"[OUTPUT]NONE,,,2", "NONE", "ONCHG", "NONE"},
        {"[OUTPUT]RTCMCMR,ONTIME,1,1", "RTCMCMR", "1", "CMR/CMR+"},   // CMR before RTCM
        {"[OUTPUT]NMEAGGA", "", "ONCHG", "NCT A/B"},                    // no comma: no name
        {"[OUTPUT]NMEAGGA,ONTIME,5", "NMEAGGA", "", "NMEA"},           // no comma after the interval
        {"[OUTPUT]X,ONTIME", "X", "", "NCT A/B"},
        {"[PORT]NMEAGGA,ONTIME,1,1", "unknown", "1", "NCT A/B"},
        {"", "unknown", "ONCHG", "NCT A/B"},
    };
    for (const Row& row : rows) {
        // Labels any failure with the reply text, so the failing row can be found in the table.
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(StreamName(row.reply), row.name);
        EXPECT_EQ(StreamInterval(row.reply), row.interval);
        EXPECT_EQ(StreamGroup(row.reply), row.group);
    }
}

// The interval texts "OFF" and "ON CHANGE" must match exactly to become the OFF and ONCHANGE modes
// with an empty interval field; any other text goes out as ONTIME with that text. Port labels turn
// into numbers (PC/NTRIP 1, SLAVE RECEIVER 2, RADIO 3, INTERNAL PORT 4), and a label found in no
// entry, even an empty one, passes through unchanged.
TEST(MultiStreamText, Commands) {
    struct Row {
        const char* name;
        const char* interval;
        const char* port;
        const char* command;
    };
    const Row rows[] = {
        {"NMEAGGA", "OFF", "PC/NTRIP", "[OUTPUT]NMEAGGA,OFF,,1"},
        {"PVT1B", "ON CHANGE", "SLAVE RECEIVER", "[OUTPUT]PVT1B,ONCHANGE,,2"},
        {"X", "0.5", "RADIO", "[OUTPUT]X,ONTIME,0.5,3"},
        {"RTCM3_1004", "1", "INTERNAL PORT", "[OUTPUT]RTCM3_1004,ONTIME,1,4"},
        {"NMEAGGA", "on change", "5", "[OUTPUT]NMEAGGA,ONTIME,on change,5"},   // exact texts only
        {"", "", "", "[OUTPUT],ONTIME,,"},
    };
    for (const Row& row : rows) EXPECT_EQ(OutputCommand(row.name, row.interval, row.port), row.command);
    // Pins the order of kOutputPorts by its second entry.
    EXPECT_EQ(kOutputPorts[1].label, std::string("RADIO")) << "RADIO is read second";
    EXPECT_EQ(OutputPortNumber("RADIO"), "3");
    // An unknown label comes back as itself rather than as a number.
    EXPECT_EQ(OutputPortNumber("COM9"), "COM9");
}
