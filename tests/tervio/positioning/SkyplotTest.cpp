#include "Skyplot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kFirstOfThree = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00";

TEST(Skyplot, FirstMessageOfThree) {
    const auto m = ParseGsv(kFirstOfThree);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Glonass);
    EXPECT_EQ(m->Messages, 3);
    EXPECT_EQ(m->Number, 1);
    EXPECT_EQ(m->InView, 11);
    ASSERT_EQ(m->Satellites.size(), 4u);
    EXPECT_EQ(m->Satellites[3].Prn, 13);
    EXPECT_EQ(m->Satellites[3].Azimuth, 292);
    const std::vector<std::string> expected = {
        "S1 PRN:3",  "S1 elev:3",  "S1 azim:111", "S1 SNR:0", "S2 PRN:4",  "S2 elev:15", "S2 azim:270", "S2 SNR:0",
        "S3 PRN:6",  "S3 elev:1",  "S3 azim:10",  "S3 SNR:0", "S4 PRN:13", "S4 elev :6", "S4 azim:292", "S4 SNR:0"};
    EXPECT_EQ(GsvColumnLines(*m), expected);
    for (const TGsvSatellite& s : m->Satellites) EXPECT_EQ(SkyplotDotColour(s.Prn, s.Snr), TSkyDotColour::NotTracked);
}

TEST(Skyplot, MessagesAndLabels) {
    const struct {
        const char* sentence;
        size_t satellites;
        std::vector<std::string> someLines;   // lines that must be among the column lines
        size_t lines;
    } cases[] = {
        // A last message with two blocks (and the signal field of newer receivers).
        {"$GPGSV,3,3,10,25,40,100,45,29,12,200,,1", 2, {"S9 PRN:25", "S10 azi:200", "S10 SNR:0"}, 8},
        {"$GPGSV,4,4,16,01,1,1,1,02,2,2,2,03,3,3,3,04,4,4,4", 4, {"S16 elev :4", "S13 PRN:1"}, 16},
        {"$GPGSV,5,5,17,01,1,1,1", 1, {}, 0},   // no fifth column
        {"$GLGSV,2,2,08,70,10,20,30,71,11,21,31,72,12,22,32,73,13,23,33", 4, {"Sat 8 PRN:73", "S8 elev :13", "S5 PRN:70"}, 16},
        {"$GLGSV,3,3,09,80,50,60,0", 1, {}, 0},   // drawn, not listed
        {"$GPGSV,,,", 0, {}, 0},
    };
    for (const auto& c : cases) {
        const auto m = ParseGsv(c.sentence);
        ASSERT_TRUE(m) << c.sentence;
        EXPECT_EQ(m->Satellites.size(), c.satellites) << c.sentence;
        const std::vector<std::string> lines = GsvColumnLines(*m);
        EXPECT_EQ(lines.size(), c.lines) << c.sentence;
        for (const std::string& l : c.someLines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << c.sentence << ": " << l;
    }
    EXPECT_FALSE(ParseGsv("$GPGGA,1,2,3"));
    EXPECT_FALSE(ParseGsv(""));
}

TEST(Skyplot, SplitterKeepsCutSentencesAndReadsAll) {
    TGsvSplitter s;
    const std::string all = "$GPGGA,1*00\r\n" + kFirstOfThree + "*7A\r\n$GLGSV,1,1,01,70,10,20,30*11\r\n$GPGSV,3,2,11,01,2,3,4*00";
    // Fed in pieces of 7 bytes: every complete sentence comes out once.
    std::vector<TGsvMessage> out;
    for (size_t at = 0; at < all.size(); at += 7)
        for (TGsvMessage& m : s.Feed(std::string_view(all).substr(at, 7))) out.push_back(m);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Satellites.size(), 4u);
    EXPECT_TRUE(out[1].Glonass);
    EXPECT_EQ(out[2].Number, 2);
    // Noise without a sentence start is dropped; an endless sentence is dropped once it is too long.
    EXPECT_TRUE(s.Feed(std::string(2000, 'x')).empty());
    EXPECT_TRUE(s.Feed("$GPGSV," + std::string(2000, '1')).empty());
    EXPECT_EQ(s.Feed("$GPGSV,1,1,00*00").size(), 1u);
}

TEST(Skyplot, DotGeometry) {
    const struct {
        int elevation, azimuth, x, y;
    } cases[] = {
        {90, 0, 180, 180},    // zenith: the centre
        {75, 0, 180, 150},    // on the 80 deg ring's side of the centre, north
        {0, 45, 307, 52},     // horizon north-east: r = 180
        {0, 180, 180, 360},   // south
        {45, 270, 90, 180},   // west, r = 90
        {10, 90, 340, 180},   // the mask circle of 10 deg lies 20 px inside the edge
    };
    for (const auto& c : cases) {
        const TSkyDotBox b = SkyplotDotBox(c.elevation, c.azimuth);
        EXPECT_EQ(b.X, c.x) << c.elevation << "/" << c.azimuth;
        EXPECT_EQ(b.Y, c.y) << c.elevation << "/" << c.azimuth;
    }
    // Numbers far off the sky stay defined.
    const TSkyDotBox far = SkyplotDotBox(-2'000'000'000, 90);
    EXPECT_EQ(far.X, 1'000'000);
}

TEST(Skyplot, DotColours) {
    const struct {
        int prn, snr;
        TSkyDotColour colour;
        const char* text;
    } cases[] = {
        {1, 40, TSkyDotColour::Gps, "G1 "},           {32, 1, TSkyDotColour::Gps, "G32 "},
        {33, 40, TSkyDotColour::NotDrawn, "G33 "},    {64, 40, TSkyDotColour::NotDrawn, "G64 "},
        {65, 40, TSkyDotColour::Glonass, "R65 "},     {70, 0, TSkyDotColour::NotTracked, "R70 "},
        {5, 0, TSkyDotColour::NotTracked, "G5 "},     {0, 40, TSkyDotColour::NotDrawn, "G0 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkyplotDotColour(c.prn, c.snr), c.colour) << c.prn;
        EXPECT_EQ(SkyplotDotText(c.prn), c.text);
    }
}

}  // namespace
