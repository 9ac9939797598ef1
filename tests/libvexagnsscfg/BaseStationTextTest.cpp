/*
 * Tests the text helpers behind base-station setup. They cover number clean-up, the command
 * strings sent to the receiver, and the comparison of a sent position with its echo. They also
 * cover parsing of the replies, the table linking correction formats to mode names, station-number
 * clamping, and taking a position from an NMEA GGA sentence. Every check is a pure string-in,
 * string-out call with no device involved.
 */
#include <gtest/gtest.h>

#include "BaseStationText.h"

using namespace vexacfg;

// NormalizeNumberText drops leading zeros but keeps one before the point ("00" gives "0"). It
// turns only the first comma into a point, so "1,2,3" gives "1.2,3". SecondsText pads to six
// decimals but keeps a longer fraction unchanged ("05.1234567" gives "5.1234567").
TEST(BaseStationText, NumbersAndSeconds) {
    const std::pair<const char*, const char*> numbers[] = {
        {"007.50", "7.50"}, {"0.5", "0.5"}, {"0", "0"}, {"12,5", "12.5"}, {"", ""}, {"00", "0"}, {"1,2,3", "1.2,3"}};
    for (const auto& [in, out] : numbers) EXPECT_EQ(NormalizeNumberText(in), out) << in;
    const std::pair<const char*, const char*> seconds[] = {
        {"5", "5.000000"}, {"5,25", "5.250000"}, {"05.1234567", "5.1234567"}, {"12.5", "12.500000"}, {"0", "0.000000"}};
    for (const auto& [in, out] : seconds) EXPECT_EQ(SecondsText(in), out) << in;
}

// PositionCommand normalizes each of the seven fields and passes the two seconds fields through
// SecondsText. For example "5" gives "5.000000" and "0120,5" gives "120.5".
TEST(BaseStationText, CommandsAsWritten) {
    EXPECT_EQ(PositionCommand({"060", "07", "5", "024", "5,5", "05.1234567", "0120,5"}),
              "[REFSTNPOS]60,7,5.000000,24,5.5,5.1234567,120.5");
    EXPECT_EQ(NameCommand("Base 1"), "[REFNAME] \"Base 1\"");
    EXPECT_EQ(RtkModeCommand(1, 7, "2,57600,8"), "[RTKMODE]BASECMRPLUS,,7,2,57600,8");
    // Index 12 is the last entry of the mode table; 13 lies outside it and gives BASECMR, as
    // ModeForFormatIndex does below.
    EXPECT_EQ(RtkModeCommand(12, 31, "x"), "[RTKMODE]BASE5E2,,31,x");
    EXPECT_EQ(RtkModeCommand(13, 1, "x"), "[RTKMODE]BASECMR,,1,x");
    EXPECT_EQ(SaveProfileCommand("my base"), "[PROFILE]SAVEAS,\"my base\"");
    EXPECT_EQ(StationName(""), "VEXA_BASE");
    // Names longer than 31 characters are cut to 31, and an empty name becomes the default.
    EXPECT_EQ(StationName(std::string(40, 'n')), std::string(31, 'n'));
    EXPECT_EQ(StationName("Pohja"), "Pohja");
}

// Per the rows, the echo matches when it differs only by trailing zeros ("120.500" against
// "120.5"), a line end, or one blank after the tag. Two blanks or a different value do not match.
TEST(BaseStationText, EchoComparison) {
    struct Row {
        const char* sent;
        const char* reply;
        bool same;
    };
    const Row rows[] = {
        {"[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,120.5", "[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,120.500\r\n", true},
        {"[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,120.5", "[REFSTNPOS] 60,7,5.000000,24,5.5,5.123400,120.5\r", true},
        {"[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,120.5", "[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,121.5", false},
        {"[REFSTNPOS]60,7,5.000000,24,5.5,5.123400,120.5", "[REFSTNPOS]  60,7,5.000000,24,5.5,5.123400,120.5", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SentPositionForCompare(r.sent) == EchoedPositionForCompare(r.reply), r.same) << r.reply;
    EXPECT_EQ(CoordinatesText("60,7,5.5,24,5,1.25,120.5"),
              "Lat:60\u00ba 7' 5.5\" Lon:24\u00ba 5' 1.25\" Alt:120.5 m");
    // Missing fields leave their slots empty while the units and separators stay.
    EXPECT_EQ(CoordinatesText("60,7"), "Lat:60\u00ba 7' \" Lon:\u00ba ' \" Alt: m");
}

TEST(BaseStationText, RepliesRead) {
    // The seventh field keeps everything after the sixth comma, further commas included. Missing
    // fields are empty strings, and a reply without the tag gives all-empty fields.
    const auto pos = ParseReferencePosition("[REFSTNPOS]60,7,5.000000,24,5,1.250000,120.500,extra\r\n");
    EXPECT_EQ(pos, (std::array<std::string, 7>{"60", "7", "5.000000", "24", "5", "1.250000", "120.500,extra"}));
    EXPECT_EQ(ParseReferencePosition("[REFSTNPOS]60,7")[1], "7");
    EXPECT_EQ(ParseReferencePosition("no tag")[0], "");
    EXPECT_EQ(QuotedText("[REFNAME]\"VEXA_BASE\"\r\n"), "VEXA_BASE");
    // Without a closing quote QuotedText returns empty, unlike ProfileInUseLine, which keeps the
    // open text.
    EXPECT_EQ(QuotedText("[REFNAME]\"open"), "");
    EXPECT_EQ(QuotedText("[USEPROFILE]\"my CORS base\",x"), "my CORS base");

    // The mode is uppercased, the second field is skipped, the station is the third field, and the
    // rest is everything after it.
    const auto m = ParseRtkMode("[RTKMODE]basecmrplus,0,17,2,57600,8\r\n");
    EXPECT_EQ(m.mode, "BASECMRPLUS");
    EXPECT_EQ(m.station, "17");
    EXPECT_EQ(m.rest.value_or("?"), "2,57600,8");
    // With no third comma the rest is absent; a trailing comma after the station gives an empty
    // rest instead.
    EXPECT_FALSE(ParseRtkMode("[RTKMODE]ROVER,0").rest.has_value());
    EXPECT_EQ(ParseRtkMode("[RTKMODE]ROVER,0,3,").rest.value_or("?"), "");
}

// Each of the thirteen mode names must map to its index and back with ",," appended. Names must
// match exactly, and an index outside the table falls back to BASECMR.
TEST(BaseStationText, ModeTableBothWays) {
    const char* read[] = {"BASECMR", "BASECMRPLUS", "BASERTCM1", "BASERTCM9", "BASERTCM1001", "BASERTCM1002",
                          "BASERTCM1003", "BASERTCM1004", "BASERTCM1819", "BASERTCM2021", "BASE5B", "BASE5E", "BASE5E2"};
    for (int i = 0; i < kCorrectionFormatCount; ++i) {
        EXPECT_EQ(FormatIndexOfMode(read[i]), i) << read[i];
        EXPECT_EQ(ModeForFormatIndex(i), std::string(read[i]) + ",,");
    }
    EXPECT_FALSE(FormatIndexOfMode("ROVER").has_value());
    EXPECT_FALSE(FormatIndexOfMode("BASECM").has_value()) << "exact matches only";
    EXPECT_EQ(ModeForFormatIndex(-1), "BASECMR,,");
    EXPECT_EQ(ModeForFormatIndex(14), "BASECMR,,");
    EXPECT_TRUE(IsMultiFormatProfile("[USEPROFILE]\"VEXAX_1\""));
    EXPECT_TRUE(IsMultiFormatProfile("[USEPROFILE]\"my CORS\""));
    EXPECT_FALSE(IsMultiFormatProfile("[USEPROFILE]\"cors\"")) << "case counts";
}

TEST(BaseStationText, StationNumbers) {
    // Station numbers are clamped to 1..31. Text that is empty, negative, non-numeric or has
    // trailing junk gives 1, and a value too large, even beyond int, gives 31.
    const std::pair<const char*, int> rows[] = {{"0", 1}, {"", 1}, {"x", 1}, {"-3", 1}, {"1", 1},  {"17", 17},
                                                {"30", 30}, {"31", 31}, {"32", 31}, {"99999999999", 31}, {"5a", 1}};
    for (const auto& [field, number] : rows) EXPECT_EQ(StationNumber(field), number) << field;
}

// GGA latitude ddmm.mmmm and longitude dddmm.mmmm are split into degrees, minutes and seconds with
// five decimals. For example 4807.038120 gives 48, 7 and 0.038120*60 = 2.28720. South and west
// negate the degrees, keeping "-0", and the altitude is copied as written. Empty fields, a
// sentence cut short, a non-digit, or a longitude without its three degree digits give nullopt.
TEST(BaseStationText, PositionFromGga) {
    struct Row {
        const char* sentence;
        std::optional<std::array<std::string, 7>> fields;
    };
    const Row rows[] = {
        {"$GNGGA,123519.00,4807.038120,N,01131.000000,E,1,08,0.9,545.4,M,46.9,M,,*47",
         std::array<std::string, 7>{"48", "7", "2.28720", "11", "31", "0.00000", "545.4"}},
        {"$GPGGA,123519,0607.5,S,00001.25,W,4,12,0.8,-3.0,M,,,,*00",
         std::array<std::string, 7>{"-6", "7", "30.00000", "-0", "1", "15.00000", "-3.0"}},
        {"$GPGGA,123519,6012.3456,N,12456.7890,E,4,12,0.8,25.4,M,18.2,M,,*4B",
         std::array<std::string, 7>{"60", "12", "20.73600", "124", "56", "47.34000", "25.4"}},
        {"$GNGGA,123519.00,,,,,0,00,99.9,,M,,M,,*56", std::nullopt},
        {"$GNGGA,123519.00", std::nullopt},
        {"$GNGGA,1,48x7.0,N,01131.0,E,1,08,0.9", std::nullopt},
        {"$GNGGA,1,4807.0,N,131.0,E,1,08,0.9,5,M", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(ParseGgaPosition(r.sentence), r.fields) << r.sentence;
}
