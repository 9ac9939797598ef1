// LIN alignments with PRF and SKV companions: element kinds, sample counts, closed-form arcs,
// a clothoid against a numerically integrated reference, break markers, profiles and crossfalls.
#include "FileTypeLIN.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Sample directions are in gon, 400 to the turn, so an angle in radians becomes gon by multiplying
// with 200 / kPi, as the checks below do.
constexpr double kPi = std::numbers::pi;

// Collects what parsing and sampling hand to the sink callbacks, each break marker with its point
// and kind and each report text, so a test can check them after the call.
struct Recorded {
    std::vector<std::pair<TWorldXYZ, int>> markers;
    std::vector<std::string> reports;
    // Each call builds a fresh TLinSink whose callbacks capture this, so the Recorded must outlive
    // every sink it hands out; sinks from several calls all append to the same two vectors.
    TLinSink sink() {
        TLinSink s;
        s.BreakMarker = [this](const TWorldXYZ& p, int k) { markers.push_back({p, k}); };
        s.Report = [this](const std::string& t) { reports.push_back(t); };
        return s;
    }
};

// name X Y station R1 direction A R2 length
std::string lin(const std::vector<std::string>& elements, const char* eol = "\r\n") {
    std::string text = std::string("LIN header") + eol;
    for (const auto& e : elements) text += e + eol;
    return text;
}

// Runs both stages in order: ParseLinElements fills the element list, then SampleLinElements turns
// it into samples; markers and reports from both stages land in the same Recorded.
std::vector<TPosRecord> sample(const std::string& text, Recorded& rec) {
    TListTit elements;
    ParseLinElements(text, "T.LIN", elements, rec.sink());
    std::vector<TPosRecord> out;
    SampleLinElements(elements, out, "T.LIN", rec.sink());
    return out;
}

// Samples fall every 0.5 m from the element start: 10 m gives stations 0 to 9.5, 20 samples, and
// 10.2 m gives ceil(10.2 / 0.5) = 21 samples ending at 10.
TEST(LinReader, SampleCountsAndElementKinds) {
    struct Case {
        const char* element;
        size_t samples;
        bool onStraightLine;
        double lastStation = 0;   // the 5 mm integration puts transition samples 5 mm early
    } cases[] = {
        {"S 0 0 0 0 0 0 0 10", 20, true, 9.5},
        {"S 0 0 0 0 0 0 0 10.2", 21, true, 10},
        {"S,0,0,0,0,0,0,0,10", 20, true, 9.5},          // commas are separators
        {"S 0 0 0 100 0 0 100 10", 20, false, 9.5},     // arc
        {"S 0 0 0 100 0 0 0 10", 20, true, 9.5},        // transition with A = 0 is a straight
        {"S 0 0 0 0 0 50 200 10", 20, false, 9.495},      // transition
        {"S 0 0 0 0 0 0 0", 0, true},                // field 8 missing: line dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Recorded rec;
        // A single element is never sampled, so each case is followed by an end element that
        // closes it.
        const auto s = sample(lin({c.element, "E 100 100 500 0 0 0 0 0"}), rec);
        ASSERT_EQ(s.size(), c.samples);
        if (s.empty()) continue;
        EXPECT_DOUBLE_EQ(s.front().Station, 0);
        EXPECT_NEAR(s.back().Station, c.lastStation, 1e-9);
        // Starting at the origin heading +X, a straight keeps Y at 0 while an arc or transition
        // bends off it, so a zero Y at the last sample tells the kinds apart.
        EXPECT_EQ(std::abs(s.back().Y) < 1e-9, c.onStraightLine);
    }
}

// The last element only closes the one before it; on its own it gives no samples and no break
// markers.
TEST(LinReader, SingleElementGivesNothing) {
    Recorded rec;
    EXPECT_TRUE(sample(lin({"S 0 0 0 0 0 0 0 10"}), rec).empty());
    EXPECT_TRUE(rec.markers.empty());
}

TEST(LinReader, QuarterArcFollowsItsCircle) {
    // Start (0, 0) heading +X, R = 100: centre (0, 100), a quarter turn ends at (100, 100).
    const double length = 100 * kPi / 2;
    Recorded rec;
    const auto s = sample(lin({"A 0 0 0 100 0 0 100 " + std::to_string(length), "E 100 100 157.08 0 100 0 0 0"}), rec);
    // A length of 157.0796 m gives ceil(314.159) = 315 samples, the last at 314 * 0.5 = 157.0 m.
    ASSERT_EQ(s.size(), static_cast<size_t>(std::ceil(length / 0.5)));
    for (const TPosRecord& p : s) {
        EXPECT_NEAR(std::hypot(p.X - 0, p.Y - 100), 100, 1e-9);
        // Heading grows by station / R radians from 0, given in gon: at 157.0 m that is 1.57 rad,
        // about 99.95 gon.
        EXPECT_NEAR(p.Direction, p.Station / 100 * 200 / kPi, 1e-9);
    }
    const TPosRecord& last = s.back();   // s = 157.0
    // After 1.57 rad of turn the point lies on the circle at angle -pi/2 + 1.57 seen from the
    // centre (0, 100).
    EXPECT_NEAR(last.X, 100 * std::cos(-kPi / 2 + 1.57), 1e-9);
    EXPECT_NEAR(last.Y, 100 + 100 * std::sin(-kPi / 2 + 1.57), 1e-9);
}

TEST(LinReader, NegativeRadiusKeepsDirectionsInRange) {
    Recorded rec;
    const auto s = sample(lin({"A 0 0 0 -100 0 0 -100 20", "E 0 0 20 0 0 0 0 0"}), rec);
    ASSERT_FALSE(s.empty());
    for (const TPosRecord& p : s) {
        EXPECT_GE(p.Direction, 0);
        EXPECT_LE(p.Direction, 400);
    }
    // A negative radius turns the other way, so the heading drops below 0 and must come back just
    // under 400: at 19.5 m it is 400 minus 0.195 rad in gon, about 387.59.
    EXPECT_NEAR(s.back().Direction, 400 - 19.5 / 100 * 200 / kPi, 1e-9);
}

TEST(LinReader, ClothoidMatchesFresnelReference) {
    // From a straight into R = 200 over 60 m: curvature s / (R L).
    const double R = 200, L = 60;
    Recorded rec;
    const auto s = sample(lin({"K 0 0 0 0 0 110 200 60", "E 0 0 60 200 0 0 200 0"}), rec);
    // 60 m at 0.5 m spacing gives 120 samples.
    ASSERT_EQ(s.size(), 120u);
    // Reference point at a station: the heading there is s^2 / (2RL), so integrating its cos and
    // sin from 0 gives x and y; n = 20000 is even as Simpson's rule needs, with weights 1, 4, 2,
    // ..., 4, 1 and the sum times h / 3.
    auto reference = [&](double at) {
        // Simpson's rule on x' = cos(s^2 / 2RL), y' = sin(s^2 / 2RL).
        const int n = 20000;
        const double h = at / n;
        double x = 0, y = 0;
        for (int i = 0; i <= n; ++i) {
            const double u = i * h, w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            x += w * std::cos(u * u / (2 * R * L));
            y += w * std::sin(u * u / (2 * R * L));
        }
        return std::pair{x * h / 3, y * h / 3};
    };
    // Every 13th sample, stations 0, 6.5, ... 58.5, ten in all, is checked to within 3 mm.
    for (size_t i = 0; i < s.size(); i += 13) {
        const auto [x, y] = reference(s[i].Station);
        EXPECT_NEAR(s[i].X, x, 0.003) << "station " << s[i].Station;
        EXPECT_NEAR(s[i].Y, y, 0.003) << "station " << s[i].Station;
    }
    // The last sample sits 5 mm short of 59.5, and its heading is 59.495^2 / 24000, about 0.1475
    // rad or 9.39 gon.
    EXPECT_NEAR(s.back().Station, 59.495, 1e-6);
    EXPECT_NEAR(s.back().Direction, 59.495 * 59.495 / (2 * R * L) * 200 / kPi, 0.01);
}

TEST(LinReader, BreakMarkers) {
    struct Case {
        const char* name;
        std::vector<std::string> elements;
        std::vector<std::pair<double, int>> markers;   // (X of the marker, kind)
    } cases[] = {
        {"straights in line", {"A 0 0 0 0 0 0 0 10", "B 10 0 10 0 0 0 0 10", "E 20 0 20 0 0 0 0 0"},
         {{0, 1}, {10, 1}, {20, 1}}},
        {"30 gon turn", {"A 0 0 0 0 0 0 0 10", "B 10 0 10 0 30 0 0 10", "E 18.91 4.54 20 0 30 0 0 0"},
         {{0, 1}, {10, 2}, {18.91, 1}}},
        {"turn across 0 gon", {"A 0 0 0 0 399.9 0 0 10.2", "B 10.2 -0.016 10.2 0 0.1 0 0 10.2", "E 20.4 0 20.4 0 0.1 0 0 0"},
         {{0, 1}, {10.2, 1}, {20.4, 1}}},
        {"gap", {"A 0 0 0 0 0 0 0 10", "B 12 0 12 0 0 0 0 10", "E 22 0 22 0 0 0 0 0"},
         {{0, 1}, {12, 1}, {12, 1}, {22, 1}}},
        {"arc without kink", {"A 0 0 0 0 0 0 0 10", "B 10 0 10 100 0 0 100 10", "C 19.9833 0.4996 20 100 6.3662 0 100 0"},
         {{0, 1}}},
    };
    // Kind 2 comes where the heading jumps by 30 gon, kind 1 elsewhere; 399.9 to 0.1 gon is only
    // 0.2 gon across the wrap and stays kind 1, a 2 m gap between one end and the next start gives
    // two markers at X = 12, and a straight running tangentially into an arc gives only the first
    // marker.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded rec;
        sample(lin(c.elements), rec);
        ASSERT_EQ(rec.markers.size(), c.markers.size());
        for (size_t i = 0; i < c.markers.size(); ++i) {
            EXPECT_NEAR(rec.markers[i].first.X, c.markers[i].first, 1e-9);
            // Markers carry no height: Z stays 0 in every case.
            EXPECT_EQ(rec.markers[i].first.Z, 0);
            EXPECT_EQ(rec.markers[i].second, c.markers[i].second);
        }
    }
}

TEST(LinReader, BadNumberSkipsOnlyItsRecord) {
    Recorded rec;
    TListTit elements;
    ParseLinElements(lin({"A 0 0 0 0 0 0 0 10", "B 10 0 1O 0 0 0 0 10", "C 20 0 20 0 0 0 0 10", "D 30 0 30 0 0 0 0 0",
                          "F 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", "G 0 0 0 0 0 0 0 1e9"}, "\n"),
                     "T.LIN", elements, rec.sink());
    ASSERT_EQ(elements.Count(), 4);
    EXPECT_EQ(elements.At(1).Name[1], "C");
    EXPECT_EQ(elements.At(3).Name[1], "F");   // extra fields are ignored
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_NE(rec.reports[0].find("line 3"), std::string::npos);
    EXPECT_NE(rec.reports[0].find("1O"), std::string::npos);
}

TEST(LinReader, ProfileGradesCirclesAndEnds) {
    auto samples = [](std::initializer_list<double> stations) {
        std::vector<TPosRecord> s;
        for (double st : stations) s.push_back(TPosRecord{st});
        return s;
    };
    Recorded rec;
    {
        // Grade lines; samples before the first and after the last point are held level.
        auto s = samples({0, 5, 10, 15, 20, 30, 40});
        // The profile text has one header line. Between points the height runs straight from one
        // to the next, 105 at 15 halfway from 100 to 110, while 0 and 5 hold 100 and 40 holds the
        // last height.
        ApplyProfile(s, ParseProfile("h\nP 10 100 0.1 0 0\nP 20 110 0 0 0\nP 30 100 0 0 0\n", "T.PRF", rec.sink()),
                     "T", rec.sink());
        const double expected[] = {100, 100, 100, 105, 110, 100, 100};
        for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i].Height, expected[i], 1e-9) << i;
    }
    {
        // The line starts inside the profile: the first height comes from the grade of its pair.
        auto s = samples({15, 20, 25});
        // At 15 the grade 0.2 of the point at 10 gives 100 + 0.2 * 5 = 101; from there a straight
        // line runs to 100 at 30, falling 1 m over 15 m.
        ApplyProfile(s, ParseProfile("h\nP 10 100 0.2 0 0\nP 30 100 0 0 0\n", "T.PRF", rec.sink()), "T", rec.sink());
        EXPECT_NEAR(s[0].Height, 101, 1e-9);
        EXPECT_NEAR(s[1].Height, 101 - 1.0 / 15 * 5, 1e-9);
    }
    {
        // Sag circle of R = 1000 at grade 0: centre 1000 m above the point.
        auto s = samples({0, 10, 20, 40});
        // Height is the centre height minus sqrt(R^2 - d^2): at 20 m, 1050 - sqrt(999600) is about
        // 50.20.
        ApplyProfile(s, ParseProfile("h\nP 0 50 0 1000 0\nP 100 60 0 0 0\n", "T.PRF", rec.sink()), "T", rec.sink());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(s[i].Height, 1050 - std::sqrt(1e6 - s[i].Station * s[i].Station), 1e-9);
    }
    {
        // Crest with grade: tangent to the grade at the point.
        auto s = samples({0, 0.5});
        // A 0.5 m step along a circle of 500 m leaves the slope within 1e-3 of the 0.05 grade.
        ApplyProfile(s, ParseProfile("h\nP 0 10 0.05 -500 0\nP 50 0 0 0 0\n", "T.PRF", rec.sink()), "T", rec.sink());
        EXPECT_NEAR(s[0].Height, 10, 1e-9);
        EXPECT_NEAR((s[1].Height - s[0].Height) / 0.5, 0.05, 1e-3);
    }
    // None of the cases so far may give a report.
    EXPECT_TRUE(rec.reports.empty());
    {
        // Beyond the circle's reach: the grade line of the point, reported once, never 0.
        auto s = samples({0, 5, 20, 30});
        // A circle of R = 10 cannot reach 20 or 30 m, so heights fall back to 50 + 0.1 * 20 = 52
        // and 53, and the two misses give only one report.
        ApplyProfile(s, ParseProfile("h\nP 0 50 0.1 10 0\nP 40 60 0 0 0\n", "T.PRF", rec.sink()), "T", rec.sink());
        EXPECT_NEAR(s[2].Height, 52, 1e-9);
        EXPECT_NEAR(s[3].Height, 53, 1e-9);
        EXPECT_EQ(rec.reports.size(), 1u);
    }
    {
        // Every profile point before the line: the walk ends at the last point.
        auto s = samples({100, 101});
        // Both samples lie past the last point at 10 and are held at its height 2.
        ApplyProfile(s, ParseProfile("h\nP 0 1 0 0 0\nP 10 2 0 0 0\n", "T.PRF", rec.sink()), "T", rec.sink());
        EXPECT_EQ(s[0].Height, 2);
        EXPECT_EQ(s[1].Height, 2);
    }
}

TEST(LinReader, CrossfallsInterpolateAndClamp) {
    Recorded rec;
    // Two header lines; "Q 2345" loses its blank at position 2 and becomes one name.
    const auto points = ParseCrossfalls("h1\r\nh2\r\nPNT01 0 -2 -2\r\nPNT02 10 -4 2\r\nPNT03,20,-600,0\r\nQ 2345 30 9 9\r\n", "T.SKV",
                                        rec.sink());
    // Fields are name, station, left and right crossfall; the first two lines are headers and
    // commas work as blanks.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3].Station, 30);
    std::vector<TPosRecord> s{TPosRecord{-5}, TPosRecord{5}, TPosRecord{25}, TPosRecord{35}};
    ApplyCrossfalls(s, points);
    // Before the first point the value is held, -2 at station -5; at 5, halfway from 0 to 10, left
    // is -3 and right is (-2 + 2) / 2 = 0.
    EXPECT_DOUBLE_EQ(s[0].CrossfallLeft, -2);
    EXPECT_DOUBLE_EQ(s[1].CrossfallLeft, -3);
    EXPECT_DOUBLE_EQ(s[1].CrossfallRight, 0);
    // The clamp applies only to the start value; the slope still uses -600, so -500 + 5 * (-609) /
    // (-10) = -195.5.
    EXPECT_DOUBLE_EQ(s[2].CrossfallLeft, -500 + 5 * (-600 - 9) / (20.0 - 30));   // start clamped to -500
    // After the last point its value is held.
    EXPECT_DOUBLE_EQ(s[3].CrossfallRight, 9);
}

// Companions share the stem of the LIN file and are found whatever their letter case.
TEST(LinReader, FileWithCompanionsInAnyCase) {
    TempFolder dir;
    dir.write("Road.lin", lin({"A 0 0 0 0 0 0 0 10", "E 10 0 10 0 0 0 0 0"}));
    dir.write("ROAD.prf", "h\nP 0 100 0 0 0\nP 10 101 0 0 0\n");
    dir.write("road.Skv", "h\nh\nPNT01 0 -2 3\n");
    Recorded rec;
    // Crossfalls are applied only in kLinModeActiveFile and stay 0 in project load mode; the
    // profile is applied in both.
    for (int mode : {kLinModeProjectLoad, kLinModeActiveFile}) {
        SCOPED_TRACE(mode);
        TListPos list;
        list.Append(TPosRecord{-1});
        // The return value counts the new samples, 20 for 10 m, appended after the existing
        // record; the last, at 9.5 m, gets 100 + 0.1 * 9.5 = 100.95.
        EXPECT_EQ(LoadFileTypeLfv(list, dir.file("Road.lin"), mode, rec.sink()), 20);
        ASSERT_EQ(list.Count(), 21);   // appended, not emptied
        EXPECT_NEAR(list.At(20).Height, 100.95, 1e-9);
        EXPECT_EQ(list.At(20).CrossfallLeft, mode == kLinModeActiveFile ? -2 : 0);
    }
    TListPos none;
    // A missing LIN file adds nothing and returns 0.
    EXPECT_EQ(LoadFileTypeLfv(none, dir.file("missing.lin"), 0, rec.sink()), 0);
}

}  // namespace
