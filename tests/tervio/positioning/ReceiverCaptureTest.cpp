// Real receiver captures replayed through the readers: every sentence whose checksum holds must
// reach the record (none rejected), and the positions and headings must match the capture's own
// text, read here independently of the parsers.
#include <gtest/gtest.h>

#include "ReceiverTestSupport.h"

#include <fstream>
#include <sstream>

using rxtest::captureLines;
using rxtest::Rig;

namespace {

bool checksumHolds(const std::string& s) {
    const size_t star = s.rfind('*');
    if (!s.starts_with('$') || star == std::string::npos || star + 3 != s.size()) return false;
    unsigned x = 0;
    for (size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
    return std::stoul(s.substr(star + 1), nullptr, 16) == x;
}

std::vector<std::string> fieldsOf(const std::string& s) {
    std::vector<std::string> f;
    std::stringstream in(s.substr(0, s.rfind('*')));
    std::string x;
    while (std::getline(in, x, ',')) f.push_back(x);
    return f;
}

double degrees(const std::string& v, int degreeChars, const std::string& hemisphere) {
    const double d = std::stod(v.substr(0, degreeChars)) + std::stod(v.substr(degreeChars)) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

struct Replay {
    size_t valid = 0, reachedRecord = 0;
};

// Feeds the capture line by line (CRLF) and checks each valid sentence became LastSentence.
Replay replay(Rig& rig, const std::vector<std::string>& lines, const std::function<void(const std::string&)>& check) {
    Replay r;
    for (const std::string& line : lines) {
        rig.feedLine(line);
        if (line.size() > 10 && checksumHolds(line)) {
            ++r.valid;
            if (rig.position.LastSentence == line) ++r.reachedRecord;
            check(line);
        }
    }
    return r;
}

}  // namespace

TEST(ReceiverCapture, RtkGgaThroughTheGenericReader) {
    // The capture's RTK-fixed epochs come as $GNGGA, which the generic reader hands only to the
    // NTRIP client; a second pass writes them with the GP talker (checksum renewed) to read them.
    std::vector<std::string> lines = captureLines("nmea-rtk.log");
    const size_t original = lines.size();
    for (size_t i = 0; i < original; ++i)
        if (lines[i].starts_with("$GNGGA") && checksumHolds(lines[i]))
            lines.push_back(rxtest::withChecksum("$GPGGA" + lines[i].substr(6, lines[i].rfind('*') - 6)));
    Rig rig;
    rig.settings.GpsType = 2;
    size_t fixed = 0;
    const Replay r = replay(rig, lines, [&](const std::string& s) {
        if (!s.starts_with("$GPGGA")) return;
        const auto f = fieldsOf(s);
        EXPECT_NEAR(rig.position.Latitude, degrees(f[2], 2, f[3]), 1e-12) << s;
        EXPECT_NEAR(rig.position.Longitude, degrees(f[4], 3, f[5]), 1e-12) << s;
        EXPECT_DOUBLE_EQ(rig.position.Height, std::stod(f[9])) << s;
        if (f[6] == "4") {
            ++fixed;
            EXPECT_EQ(rig.position.Quality, 1) << s;
            EXPECT_EQ(rig.position.NewPosition, 1) << s;
        }
        rig.position.NewPosition = 0;
    });
    EXPECT_GT(r.valid, 290u);
    EXPECT_EQ(r.reachedRecord, r.valid);
    EXPECT_GT(fixed, 10u);
    EXPECT_EQ(rig.state.ChecksumRejected, 0u);
    EXPECT_EQ(rig.ntrip.size(), 172u);   // $GPGGA and $GNGGA go to the NTRIP client
}

TEST(ReceiverCapture, HeadingsAndGsv) {
    struct Case {
        const char* file;
        int32_t gpsType;
        const char* headingTalker;   // HDT lines whose heading the record must show
    };
    for (const Case& c : {Case{"hemi.log", 2, "$GPHDT"}, Case{"saab-r4.log", 2, "$HEHDT"},
                          Case{"skytraq-PX1172RH_DS.log", 2, "$GNHDT"}, Case{"quectel-l76k-nmea.log", 2, ""},
                          Case{"rst39.log", 6, ""}}) {
        SCOPED_TRACE(c.file);
        Rig rig;
        rig.settings.GpsType = c.gpsType;
        size_t headings = 0;
        const Replay r = replay(rig, captureLines(c.file), [&](const std::string& s) {
            if (*c.headingTalker == 0 || !s.starts_with(c.headingTalker)) return;
            const auto f = fieldsOf(s);
            if (f[1].empty()) {
                EXPECT_EQ(rig.direction.Heading, kNoHeading);
            } else {
                ++headings;
                EXPECT_NEAR(rig.direction.Heading, std::stod(f[1]) * 1.11111, 1e-9) << s;
            }
        });
        EXPECT_GT(r.valid, 20u);
        EXPECT_EQ(r.reachedRecord, r.valid);
        EXPECT_EQ(rig.state.ChecksumRejected, 0u);
        if (*c.headingTalker) {
            EXPECT_GT(headings, 0u);
        }
        if (c.gpsType == 6) {
            EXPECT_EQ(rig.position.Quality, 0);   // heading/pitch/roll PASHR holds no position
        }
    }
}

TEST(ReceiverCapture, CorruptedCaptureLinesAreDroppedNotParsed) {
    // Every valid GGA of the capture with one digit changed: none may become a position.
    Rig rig;
    rig.settings.GpsType = 2;
    size_t changed = 0;
    for (std::string line : captureLines("nmea-fuzzy-cases.log")) {
        if (!line.starts_with("$GPGGA") || !checksumHolds(line)) continue;
        line[20] = line[20] == '9' ? '8' : static_cast<char>(line[20] + 1);
        ++changed;
        rig.feedLine(line);
    }
    EXPECT_GT(changed, 5u);
    EXPECT_EQ(rig.state.ChecksumRejected, changed);
    EXPECT_EQ(rig.position.Latitude, 0.0);
    EXPECT_EQ(rig.position.NewPosition, 0);
}
