// The RTK diagnostics decoders on frames built field by field at their offsets.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "FakeNavcom.h"
#include "RtkStatusText.h"

using fakereceiver::FakeNavcom;
using namespace vexacfg;

namespace {

// Copies the fake's frame bytes into the string the decoders take.
std::string bytes(const FakeNavcom::Bytes& b) { return std::string(b.begin(), b.end()); }
// Shows "<unset>" for a label the decoder left unset, so it differs from an empty text.
std::string text(const RtkTexts& t, const char* name) { return t.Text(name).value_or("<unset>"); }

}  // namespace

// Each decode here sets searchShown, and Label3 and Label4 are set only when it is true; otherwise
// they are left unset. Search flag 6 reads as waiting for a consistent winner, the duration prints
// signed as -42, and 0x9F falls to the unknown text.
TEST(RtkStatusText, SolutionTextsAndSearchLabels) {
    struct Row {
        std::uint8_t solution;
        const char* text;
        bool searchShown;
    };
    const Row rows[] = {
        {0x35, "Solution: RTK float(CMR+)", true},
        {0x75, "Solution: RTK dual fixed(CMR+)", false},
        {0x12, "Solution: DGPS(SF)", true},
        {0x8A, "Solution: StarFire degrade(RTCM3.1)", false},
        {0x9F, "Solution: unknown", false},
        {0x0A, "Solution: Non differential", true},
        {0x18, "Solution: DGPS", true},
        {0x25, "Solution: StarFire dual", true},
        {0x4B, "Solution: RTK extend", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        FakeNavcom::RtkStatus r;
        r.solution = row.solution;
        r.searchFlag = 6;
        r.searchDuration = -42;
        const auto t = DecodeRtkStatus(bytes(FakeNavcom::rtkStatusFrame(r)));
        ASSERT_TRUE(t);
        EXPECT_EQ(text(*t, "Label2"), row.text);
        ASSERT_TRUE(t->searchShown);
        EXPECT_EQ(*t->searchShown, row.searchShown);
        if (row.searchShown) {
            EXPECT_EQ(text(*t, "Label3"), "RTK search flag: Waiting for consistent winner");
            EXPECT_EQ(text(*t, "Label4"), "RTK search duration:-42");
        } else {
            EXPECT_FALSE(t->Text("Label3"));
            EXPECT_FALSE(t->Text("Label4"));
        }
    }
}

// The vector sits after RtkEntrySkip(code) entries of 12 bytes, starting from offset 37. Code 0
// gives 37, 1 gives 49, 3 and 6 give 61, and 7 and 200 give 73. Vector units are 1/2048 m, so 6144
// is 3 m, -8192 is -4 m, and the distance is sqrt(9 + 16) = 5.00. An age of 1234 reads as 12.34.
TEST(RtkStatusText, VectorAndAgeFollowTheSkippedEntries) {
    struct Row {
        std::uint8_t code;
        std::size_t vectorAt;
        const char* constellation;
    };
    const Row rows[] = {
        {0, 37, "Constellation: none"},   {1, 49, "Constellation: GPS"},
        {3, 61, "Constellation: GPS+GLONASS"}, {6, 61, "Constellation: GLONASS+SBAS"},
        {7, 73, "Constellation: GPS+GLO+SBAS"}, {200, 73, "Constellation: unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.constellation);
        FakeNavcom::RtkStatus r;
        r.constellation = row.code;
        r.vector[0] = 6144;    // 3 m
        r.vector[1] = -8192;   // -4 m
        r.vector[2] = 0;
        r.age = 1234;
        const std::string frame = bytes(FakeNavcom::rtkStatusFrame(r));
        EXPECT_EQ(RtkEntrySkip(row.code) * 12 + 37, static_cast<int>(row.vectorAt));
        std::int32_t north = 0;
        // Reads the north value in native byte order at the decoder's offset, checking that the
        // fake and the decoder agree on the layout.
        std::memcpy(&north, frame.data() + row.vectorAt, 4);
        EXPECT_EQ(north, 6144) << "the fake puts the vector where the decoder reads it";
        const auto t = DecodeRtkStatus(frame);
        ASSERT_TRUE(t);
        EXPECT_EQ(text(*t, "Label6"), row.constellation);
        EXPECT_EQ(text(*t, "Label7"), "North: 3.00 m");
        EXPECT_EQ(text(*t, "Label8"), "East: -4.00 m");
        EXPECT_EQ(text(*t, "Label9"), "Up: 0.00 m");
        EXPECT_EQ(text(*t, "Label12"), "Distance: 5.00 m");
        EXPECT_EQ(text(*t, "Label5"), "RTK correction age:12.34");
        EXPECT_EQ(text(*t, "Label10"), "Rover: 11 satellites");
        EXPECT_EQ(text(*t, "Label11"), "Base: 9 satellites");
        // One byte short of the age: no texts at all, never the bytes of an earlier reply.
        EXPECT_FALSE(DecodeRtkStatus(std::string_view(frame).substr(0, row.vectorAt + 13)));
    }
}

// Nav valid opens the list, and each other set bit adds a comma and its text. So 0x0D =
// 0x01|0x04|0x08 gives Nav valid,3D,Dual freq, and without bit 0x01 the text starts with a comma.
TEST(RtkStatusText, NavigationFlags) {
    const std::pair<std::uint8_t, const char*> rows[] = {
        {0x00, "Status: "},
        {0x01, "Status: Nav valid"},
        {0x0D, "Status: Nav valid,3D,Dual freq"},
        {0x06, "Status: ,SET,3D"},   // without "Nav valid" a comma follows directly
        {0xFF, "Status: Nav valid,SET,3D,Dual freq,User datum,Geoid99,GGM02"},
        {0x20, "Status: "},          // bit 5 is not shown
    };
    for (const auto& [flags, expected] : rows) {
        FakeNavcom::RtkStatus r;
        r.navFlags = flags;
        const auto t = DecodeRtkStatus(bytes(FakeNavcom::rtkStatusFrame(r)));
        ASSERT_TRUE(t);
        EXPECT_EQ(text(*t, "Label1"), expected);
    }
}

TEST(RtkStatusText, PositionAccuracyAndSatellites) {
    // Uses a locale with a decimal comma where one is installed. The expected texts keep points,
    // so the decoder's numbers must not follow LC_NUMERIC. The C locale is restored before the
    // truncation checks.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");   // where available: the texts keep their points
    struct Row {
        std::int32_t latitude;
        const char* lat;
        std::uint8_t accuracy[3];
        const char* accuracyTexts[3];
        std::uint8_t use;
        std::uint32_t masks[2];
        const char* solution;
    };
    // Angles are in 1/2048 arcsecond: 442552320 / 2048 = 216090 s = 60º 1' 30", and a negative
    // value makes every part negative. Accuracy codes 0, 1 and 3 read Excellent, 4 and 12 read
    // Good, and 13 and 255 read Weak. Use 3 counts the set bits of both masks (8 + 3 = 11), use 1
    // counts only the first (0xF0F0 has 8), and use 9 leaves Label20 unset.
    const Row rows[] = {
        {-123456789, "Lat: -16\u00BA -44' -41.635254\"", {3, 4, 12}, {"North: Excellent (3)", "East: Good (4)", "Up: Good (12)"},
         3, {0xFF, 0x07}, "Position solution: 11 (8/3)"},
        {442552320, "Lat: 60\u00BA 1' 30.000000\"", {13, 0, 255}, {"North: Weak (13)", "East: Excellent (0)", "Up: Weak (255)"},
         1, {0xF0F0, 0xFFFF}, "Position solution: 8"},
        {0, "Lat: 0\u00BA 0' 0.000000\"", {1, 1, 1}, {"North: Excellent (1)", "East: Excellent (1)", "Up: Excellent (1)"},
         9, {0, 0}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lat);
        FakeNavcom::Pvt p;
        p.latitude = row.latitude;
        p.longitude = -row.latitude;
        p.height = -1234;
        std::memcpy(p.accuracy, row.accuracy, 3);
        p.fom = 17;
        p.constellationUse = row.use;
        p.masks[0] = row.masks[0];
        p.masks[1] = row.masks[1];
        const auto t = DecodePvt(bytes(FakeNavcom::pvtFrame(p)));
        ASSERT_TRUE(t);
        EXPECT_EQ(text(*t, "Label13"), row.lat);
        EXPECT_EQ(text(*t, "Label14"), ArcText("Lon: ", -row.latitude));
        // A height of -1234 is in millimetres, printed as -1.234 m.
        EXPECT_EQ(text(*t, "Label15"), "Height:-1.234 m");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(text(*t, ("Label" + std::to_string(16 + i)).c_str()), row.accuracyTexts[i]);
        EXPECT_EQ(text(*t, "Label19"), "Position FOM: 17 cm");
        if (row.solution) EXPECT_EQ(text(*t, "Label20"), row.solution);
        else EXPECT_FALSE(t->Text("Label20")) << "another code leaves the label as it was";
    }
    EXPECT_EQ(ArcText("Lon: ", 123456789), "Lon: 16\u00BA 44' 41.635254\"");
    std::setlocale(LC_NUMERIC, "C");
    const std::string frame = bytes(FakeNavcom::pvtFrame({}));
    EXPECT_FALSE(DecodePvt(frame.substr(0, 77))) << "the second mask is read for a two-system code";
    EXPECT_FALSE(DecodePvt(frame.substr(0, 65)));
}

// The default frame gives the heading, baseline, velocity and latency texts, while a frame cut to
// 66 bytes decodes to nothing.
TEST(RtkStatusText, MovingBase) {
    struct Row {
        std::uint8_t status;
        const char* text;
    };
    const Row rows[] = {
        {0x2B, "Status: 3D, MBRTK without latency, RTK, fixed"},
        {0x00, "Status:  Not in MBRTK mode, non diff, float"},
        {0x3C, "Status:  MBRTK with latency, (nothing), float"},
        {0x13, "Status: 3D, Unknown, DGPS code, fixed"},
    };
    for (const Row& row : rows) {
        FakeNavcom::MbRtk m;
        m.status = row.status;
        const auto t = DecodeMbRtk(bytes(FakeNavcom::mbRtkFrame(m)));
        ASSERT_TRUE(t);
        std::string expected = row.text;
        // Cutting the marker means row 0x3C expects an empty part between two commas, while the
        // table row stays readable.
        if (const auto at = expected.find(" (nothing)"); at != std::string::npos) expected.erase(at, 10);
        EXPECT_EQ(text(*t, "Label21"), expected);
    }
    const auto t = DecodeMbRtk(bytes(FakeNavcom::mbRtkFrame({})));
    ASSERT_TRUE(t);
    EXPECT_EQ(text(*t, "Label22"), "Heading: 123.25 deg (RMS error: 0.50 deg)");
    EXPECT_EQ(text(*t, "Label23"), "Baseline:  N 3.000 m, E 4.000 m, U 0.000 m, distance 5.000 m");
    EXPECT_EQ(text(*t, "Label24"), "Baseline RMS errors:  N 5 mm, E 6 mm, U 7 mm,");
    EXPECT_EQ(text(*t, "Label25"), "Baseline velocity:  N 0.125 m/s, E -0.250 m/s, U 0.000 m/s");
    EXPECT_EQ(text(*t, "Label26"), "RTK latency: 40 ms, Base delta pos latency 120 ms");
    EXPECT_FALSE(DecodeMbRtk(bytes(FakeNavcom::mbRtkFrame({})).substr(0, 66)));
}

// RtkStatusTimeout sets only Label1 and PvtTimeout only its three position labels, while
// MbRtkTimeout sets Label21 and leaves searchShown empty.
TEST(RtkStatusText, TimeoutTexts) {
    EXPECT_EQ(text(RtkStatusTimeout(), "Label1"), "Status: REQUEST TIMEOUT!");
    EXPECT_EQ(RtkStatusTimeout().labels.size(), 1u);
    const RtkTexts pvt = PvtTimeout();
    EXPECT_EQ(text(pvt, "Label13"), "Lat: REQUEST TIMEOUT!");
    EXPECT_EQ(text(pvt, "Label14"), "Lon: REQUEST TIMEOUT!");
    EXPECT_EQ(text(pvt, "Label15"), "Height: REQUEST TIMEOUT!");
    EXPECT_EQ(pvt.labels.size(), 3u);
    EXPECT_EQ(text(MbRtkTimeout(), "Label21"), "Status: REQUEST TIMEOUT!");
    EXPECT_FALSE(MbRtkTimeout().searchShown);
}
