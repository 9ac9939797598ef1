// Road designs (VL1 with LPL, TVV, OVB companions) on small generated files: sample counts per
// element kind, clothoids against a Fresnel-integral reference, the first-element transition,
// profiles, cross sections, layers and edges, and the nearest sample at every element joint.
#include "FileTypeVL1.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Used both for radian-to-gon conversion (gon = rad·200/π) and for the clothoid start directions.
constexpr double kPi = std::numbers::pi;

// Collects every text the parsers report so tests can check messages by substring; the sink's
// lambda captures this, so a Recorded must outlive any sink it hands out.
struct Recorded {
    std::vector<std::string> reports;
    TLinSink sink() {
        TLinSink s;
        s.Report = [this](const std::string& t) { reports.push_back(t); };
        return s;
    }
    bool said(const std::string& part) const {
        for (const auto& r : reports)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
};

// One VL1 point as vl1 writes it. r is the radius of the element that starts at the point (0 is a
// straight). A mark of 1 makes that element a transition, whose end radius is taken from the
// following point, as in the Fresnel test.
struct Pt {
    double st, x, y, r, mark;
};

// Builds a header line and then one comma-separated "P" line per point. eol is selectable so each
// case can run with both CRLF and LF endings.
std::string vl1(const std::vector<Pt>& pts, const char* eol = "\r\n") {
    std::string text = std::string("VL1 header") + eol;
    char b[200];
    for (const Pt& p : pts) {
        std::snprintf(b, sizeof b, "P,%.6f,%.6f,%.6f,%.3f,%.3f", p.st, p.x, p.y, p.r, p.mark);
        text += std::string(b) + eol;
    }
    return text;
}

// Parses and samples in one go. Both stages report to the same Recorded under the name "T.VL1".
std::vector<TPosRecord> sample(const std::string& text, Recorded& rec) {
    std::vector<TPosRecord> out;
    SampleVl1Points(ParseVl1Points(text, "T.VL1", rec.sink()), out, "T.VL1", rec.sink());
    return out;
}

// Clothoid from curvature 0 to 1/R over L: (along, across) at arc length s, by Simpson's rule.
std::pair<double, double> fresnel(double s, double R, double L) {
    // Simpson's rule needs an even interval count; the weights run 1, 4, 2, 4, …, 4, 1.
    const int n = 2000;
    const double h = s / n;
    double u = 0, v = 0;
    for (int i = 0; i <= n; ++i) {
        // Curvature grows linearly, reaching 1/R at L, so the heading is t²/(2RL). For R 200 and L
        // 50 the end heading is 50/400 = 0.125 rad.
        const double t = i * h, a = t * t / (2 * R * L);
        const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        u += w * std::cos(a), v += w * std::sin(a);
    }
    return {u * h / 3, v * h / 3};
}

// Point at arc length s of a clothoid starting at (x0, y0) in direction t0 (radians), turning
// towards increasing direction.
std::pair<double, double> clothoidPoint(double x0, double y0, double t0, double s, double R, double L) {
    const auto [u, v] = fresnel(s, R, L);
    // Rotates the local (along, across) pair by t0 and shifts it to the start point.
    return {x0 + u * std::cos(t0) - v * std::sin(t0), y0 + u * std::sin(t0) + v * std::cos(t0)};
}

// Strictly rising, so a joint sampled twice fails. The ASSERT only returns from this helper, not
// from the calling test.
void expectRising(const std::vector<TPosRecord>& s) {
    for (size_t i = 1; i < s.size(); ++i) ASSERT_GT(s[i].Station, s[i - 1].Station) << "sample " << i;
}

}  // namespace

TEST(Vl1Samples, CountsPerElementKindAndJoints) {
    // An arc of R 20 and length 10 turns 0.5 rad. The factor 10 here is undone by the /10 in its
    // case, giving the end point (20·sin 0.5, 20 − 20·cos 0.5).
    const double arcEndX = 10 * std::sin(0.5) * 20, arcEndY = 20 - 20 * std::cos(0.5);   // R 20, 10 m
    // At 0.5 m spacing a 10 m element gives 21 samples (0 to 10). A straight adds one overshoot at
    // 10.5, giving 22; an arc stops at its end. Two straights share the joint sample: 0 to 20 is
    // 41, plus 20.5, giving 42.
    struct Case {
        const char* name;
        std::vector<Pt> pts;
        size_t count;
        double first, last;
    } cases[] = {
        {"a single point", {{0, 0, 0, 0, 0}}, 0, 0, 0},
        {"a straight of 10 m overshoots once", {{0, 0, 0, 0, 0}, {10, 10, 0, 0, 0}}, 22, 0, 10.5},
        {"an arc of 10 m ends at its end", {{0, 0, 0, 20, 0}, {10, arcEndX / 10, arcEndY, 0, 0}}, 21, 0, 10.0},
        {"two straights: the joint keeps one sample",
         {{0, 0, 0, 0, 0}, {10, 10, 0, 0, 0}, {20, 20, 0, 0, 0}}, 42, 0, 20.5},
        {"0.08 m apart: nothing between", {{0, 0, 0, 0, 0}, {0.08, 0.08, 0, 0, 0}}, 0, 0, 0},
        {"0.08 m element inside a chain",
         {{0, 0, 0, 0, 0}, {10, 10, 0, 0, 0}, {10.08, 10.08, 0, 0, 0}, {20, 20, 0, 0, 0}}, 21 + 21, 0, 20.08},
    };
    for (const Case& c : cases) {
        for (const char* eol : {"\r\n", "\n"}) {
            Recorded rec;
            const auto s = sample(vl1(c.pts, eol), rec);
            ASSERT_EQ(s.size(), c.count) << c.name;
            // An empty result has no front or back to check.
            if (c.count == 0) continue;
            EXPECT_NEAR(s.front().Station, c.first, 1e-9) << c.name;
            EXPECT_NEAR(s.back().Station, c.last, 1e-9) << c.name;
            expectRising(s);
        }
    }
}

// Directions are in gon, with 0 along +x and growing towards +y: −x gives 200 and −y gives 300.
TEST(Vl1Samples, StraightDirectionsAndArcOnItsCircle) {
    Recorded rec;
    // Southwards: the direction is 200 gon, brought into 0..400.
    auto s = sample(vl1({{0, 0, 0, 0, 0}, {10, -10, 0, 0, 0}}), rec);
    ASSERT_FALSE(s.empty());
    EXPECT_NEAR(s[0].Direction, 200, 1e-9);
    // rec is reused and keeps earlier reports, but this test never inspects them.
    s = sample(vl1({{0, 0, 0, 0, 0}, {10, 0, -10, 0, 0}}), rec);
    EXPECT_NEAR(s[0].Direction, 300, 1e-9) << "westwards, not -100";
    // A right-turning arc of R 100 from the origin heading north: centre (0, 100).
    const double a = 0.2;
    // 20 m on R 100 turns 0.2 rad, giving 41 samples from 0 to 20 with no overshoot because the
    // element is an arc.
    s = sample(vl1({{0, 0, 0, 100, 0}, {20, 100 * std::sin(a), 100 - 100 * std::cos(a), 0, 0}}), rec);
    ASSERT_EQ(s.size(), 41u);
    for (const auto& p : s) EXPECT_NEAR(std::hypot(p.X, p.Y - 100), 100, 1e-6);
    EXPECT_NEAR(s.back().X, 100 * std::sin(a), 1e-6);
    // Sample 20 is station 10, where the heading has turned 10/100 = 0.1 rad, about 6.366 gon.
    EXPECT_NEAR(s[20].Direction, 0.1 * 200 / kPi, 1e-6) << "the direction grows along a right turn";
}

TEST(Vl1Samples, TransitionFollowsTheFresnelIntegralWithinAMillimetre) {
    const double R = 200, L = 50;
    // The reference clothoid starts where the straight (0,0)→(0,20) ends, in its direction (+y,
    // π/2 in radians).
    const auto [cx, cy] = clothoidPoint(0, 20, kPi / 2, L, R, L);
    Recorded rec;
    // Straight from 0 to 20, then a transition from 20 to 70 (mark on the point at 20) that
    // reaches R 200 at the point at 70.
    const auto s = sample(vl1({{0, 0, 0, 0, 0}, {20, 0, 20, 0, 1}, {70, cx, cy, R, 0}}), rec);
    expectRising(s);
    int checked = 0;
    for (const auto& p : s) {
        if (p.Station < 20 || p.Station > 70) continue;
        const auto [x, y] = clothoidPoint(0, 20, kPi / 2, p.Station - 20, R, L);
        EXPECT_NEAR(p.X, x, 0.001) << p.Station;
        EXPECT_NEAR(p.Y, y, 0.001) << p.Station;
        ++checked;
    }
    // Stations 20 to 70 at 0.5 m spacing give 50/0.5 + 1 = 101 samples.
    EXPECT_EQ(checked, 101);
    // The straight's 41 samples run from 0 to 20, so its 20.5 overshoot must be absent.
    EXPECT_NEAR(s[40].Station, 20.0, 1e-9) << "the straight's overshoot gave way to the transition";
}

TEST(Vl1Samples, FirstElementTransitionIsRealigned) {
    const double R = 200, L = 50, t0 = 0.7;
    const auto [cx, cy] = clothoidPoint(5, 5, t0, L, R, L);
    Recorded rec;
    // The transition is the first element, so no earlier element provides its start direction of
    // 0.7 rad.
    const auto s = sample(vl1({{0, 5, 5, 0, 1}, {50, cx, cy, R, 0}}, "\n"), rec);
    // 50 m gives 101 samples from 0 to 50; one more is tolerated.
    ASSERT_GE(s.size(), 101u);
    EXPECT_LE(s.size(), 102u) << "generated once more, not appended twice";
    for (size_t i = 0; i <= 100; ++i) {
        // The element starts at station 0, so the station is the arc length along the clothoid.
        const auto [x, y] = clothoidPoint(5, 5, t0, s[i].Station, R, L);
        EXPECT_NEAR(s[i].X, x, 0.001) << s[i].Station;
        EXPECT_NEAR(s[i].Y, y, 0.001) << s[i].Station;
    }
}

TEST(Vl1Samples, TransitionBentByAZeroRadiusIsAnError) {
    Recorded rec;
    // A transition between two straights takes its end curvature from the radius before it: 0.
    EXPECT_THROW(sample(vl1({{0, 0, 0, 0, 0}, {10, 10, 0, 0, 1}, {20, 20, 0, 0, 0}}), rec), std::runtime_error);
}

// The parser takes space-separated lines whose first field is a letter.
TEST(Vl1Samples, BadNumbersSkipTheirLineAndFieldsBeyondTheTableAreIgnored) {
    Recorded rec;
    std::string text = "H\nA 0 0 0 0 0\nB 5 x 0 0 0\nC 10 10 0 0 0";
    for (int i = 0; i < 200; ++i) text += " 7";
    const auto pts = ParseVl1Points(text + "\n", "T.VL1", rec.sink());
    // Only lines A and C survive, so the second point is the one at station 10.
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1].Station, 10);
    EXPECT_TRUE(rec.said("line 3"));
}

// ---- Profile ----

std::string lpl(const std::string& label, const std::vector<std::array<double, 3>>& pts, const char* eol = "\r\n") {
    char b[100];
    // The header is padded to 52 characters and the label is right-aligned in the next 7, so the
    // label sits in columns 53–59.
    std::snprintf(b, sizeof b, "%-52s%7s", "LPL header", label.c_str());
    std::string text = std::string(b) + eol;
    for (const auto& p : pts) {
        // Each V line holds station, height and vertical-curve radius (0 means no curve).
        std::snprintf(b, sizeof b, "V %.3f %.3f %.3f", p[0], p[1], p[2]);
        text += std::string(b) + eol;
    }
    return text;
}

// Samples every 0.5 m along x with Station equal to X and other fields left default; a length of
// 120 gives 241 samples.
std::vector<TPosRecord> straightSamples(double length) {
    std::vector<TPosRecord> s;
    for (int k = 0; k * 0.5 <= length; ++k) {
        TPosRecord p;
        p.Station = p.X = k * 0.5;
        s.push_back(p);
    }
    return s;
}

TEST(Vl1Profile, LateStartTerminatorZeroLinesAndLabel) {
    Recorded rec;
    std::string label;
    const auto prof = ParseLplPoints(
        lpl("-2.2", {{50, 100, 0}, {0, 0, 0}, {100, 101, 0}, {-999991, 0, 0}, {200, 500, 0}}), label, "T.LPL",
        rec.sink());
    EXPECT_EQ(label, "-2.2");
    ASSERT_EQ(prof.size(), 2u) << "the all-zero line is ignored, the terminator ends the file";
    auto s = straightSamples(120);
    ApplyLplHeights(s, prof);
    ASSERT_FALSE(s.empty());
    // Samples before station 50 are removed, so s[20] is station 60: 100 + 10·(1/50) = 100.2.
    EXPECT_EQ(s.front().Station, 50) << "samples before the profile are removed";
    EXPECT_NEAR(s[20].Height, 100.2, 1e-9);   // station 60
    EXPECT_NEAR(s.back().Height, s[s.size() - 2].Height, 1e-12) << "beyond the last point the height holds";
    // s[99] is station 99.5: 100 + 49.5·0.02 = 100.99.
    EXPECT_NEAR(s[99].Height, 100.99, 1e-9);
    EXPECT_NEAR(s[100].Height, 100.99, 1e-9) << "at the last point: the height of the sample before";
}

TEST(Vl1Profile, CrestWithRadius1000) {
    // Grades of +2% then −1% meet at 100, with a crest radius of 1000 there.
    std::vector<TLplPoint> prof{{0, 100, 0}, {100, 102, 1000}, {200, 101, 0}};
    auto s = straightSamples(200);
    ApplyLplHeights(s, prof);
    // Tangent length T = R·(a1 − a2) ≈ 1000·0.03 = 30, so the curve spans stations 85 to 115.
    const double a1 = std::atan(0.02), a2 = std::atan(-0.01), T = (a2 - a1) * -1000;
    EXPECT_NEAR(T, 30.0, 0.01);
    // Outside the curve: the grade lines.
    EXPECT_NEAR(s[160].Height, 100 + 0.02 * 80, 1e-9);
    EXPECT_NEAR(s[240].Height, 102 - 0.01 * 20, 1e-9);
    // At the grade change the crest lies about T²/(8R) below it.
    EXPECT_NEAR(s[200].Height, 102 - T * T / 8000, 0.002);
    // Samples 171 to 229 are stations 85.5 to 114.5, all inside the curve, so each must lie
    // strictly below the grade lines.
    for (size_t i = 171; i < 230; ++i) EXPECT_LT(s[i].Height, s[i].Station < 100 ? 100 + 0.02 * s[i].Station : 102 - 0.01 * (s[i].Station - 100)) << i;
}

// ---- Cross sections ----

// A TVV text in the 9/8-character layout: labels, names, then per section an offset line and a
// height line.
std::string tvv(const std::vector<std::string>& labels, const std::vector<std::pair<double, std::vector<double>>>& offs,
                const std::vector<std::vector<double>>& values, const char* eol = "\r\n") {
    char b[64];
    // Both the label line and the name line start with a 9-character blank station column, then
    // one right-aligned 8-character field per column.
    std::string text = std::string("TVV header") + eol + std::string(9, ' ');
    for (const auto& l : labels) std::snprintf(b, sizeof b, "%8s", l.c_str()), text += b;
    text += eol + std::string(9, ' ');
    for (size_t i = 0; i < labels.size(); ++i) std::snprintf(b, sizeof b, "%8s", ("N" + std::to_string(i + 1)).c_str()), text += b;
    text += eol;
    for (size_t k = 0; k < offs.size(); ++k) {
        // The offset line carries the station; the height line that follows carries 0.000 in the
        // station column.
        std::snprintf(b, sizeof b, "%9.3f", offs[k].first), text += b;
        for (double o : offs[k].second) std::snprintf(b, sizeof b, "%8.3f", o), text += b;
        text += eol;
        std::snprintf(b, sizeof b, "%9.3f", 0.0), text += b;
        for (double v : values[k]) std::snprintf(b, sizeof b, "%8.3f", v), text += b;
        text += eol;
    }
    return text;
}

// ".0" is the centre column, third here, which is why CentreIndex is 3 (1-based).
const std::vector<std::string> kLabels{"-7.1", "-2.2", ".0", "2.2", "7.1"};

TEST(Vl1Sections, ColumnsHeightsSlopesAndSlopePoints) {
    // expect holds the stored offset, slope and height of each point. Heights become differences
    // from the centre (99.93 → −0.07). Slopes are in percent ((99.93 − 100)/3.5 → −2). An offset
    // of 9997 turns the value into a slope ×100 (1.5 → 150) with height −9999.
    struct Case {
        const char* name;
        std::vector<double> offsets, values;
        std::vector<TTVVPoint> expect;
    } cases[] = {
        {"slope points at both ends",
         {9997, 3.5, 0, 3.5, 9997},
         {1.5, 99.93, 100, 99.93, 0.5},
         {{9997, 150, -9999}, {3.5, -2, -0.07}, {0, 0, 100}, {3.5, -2, -0.07}, {9997, 50, -9999}}},
        {"a slope point moves out to point 1",
         {5.0, 9997, 0, 3.5, 4},
         {99.8, 1.5, 100, 99.93, 99.93},
         {{9997, 150, -9999}, {0, 0, 0}, {0, 0, 100}, {3.5, -2, -0.07}, {4, 0, -0.07}}},
        {"a neighbour 0.005 m away takes its slope",
         {3.505, 3.5, 0, 3.5, 3.505},
         {99.5, 99.93, 100, 99.93, 99.0},
         {{3.505, -2, -0.5}, {3.5, -2, -0.07}, {0, 0, 100}, {3.5, -2, -0.07}, {3.505, -2, -1.0}}},
    };
    for (const Case& c : cases) {
        for (const char* eol : {"\r\n", "\n"}) {
            Recorded rec;
            TListTVV list;
            int32_t count = 0;
            // A single section at station 12.5, read with both line endings.
            ASSERT_TRUE(ParseTVVSections(tvv(kLabels, {{12.5, c.offsets}}, {c.values}, eol), list, count, "T.TVV",
                                         rec.sink()))
                << c.name;
            ASSERT_EQ(list.Count(), 1) << c.name;
            const TTVVRecord& r = list.At(0);
            EXPECT_EQ(count, 5);
            EXPECT_EQ(r.PointCount, 5);
            EXPECT_EQ(r.CentreIndex, 3);
            EXPECT_EQ(r.Station, 12.5);
            EXPECT_EQ(r.PointNames[0].Label, "-7.1");
            EXPECT_EQ(r.PointNames[4].Name, "N5");
            for (size_t k = 0; k < 5; ++k) {
                EXPECT_NEAR(r.Points[k].Offset, c.expect[k].Offset, 1e-9) << c.name << " point " << k + 1;
                EXPECT_NEAR(r.Points[k].Slope, c.expect[k].Slope, 1e-6) << c.name << " point " << k + 1;
                EXPECT_NEAR(r.Points[k].Height, c.expect[k].Height, 1e-9) << c.name << " point " << k + 1;
            }
        }
    }
}

// Without a ".0" label there is no centre column: the parse returns false, stores nothing and
// reports about the centre.
TEST(Vl1Sections, NoCentreLabelReadsNothing) {
    Recorded rec;
    TListTVV list;
    int32_t count = 0;
    EXPECT_FALSE(ParseTVVSections(tvv({"-7.1", "-2.2", "2.2"}, {{0, {9997, 2, 2}}}, {{1, 99, 99}}), list, count,
                                  "T.TVV", rec.sink()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(rec.said("centre"));
}

// ---- Layers ----

std::string ovbRow(double station, double a, double b, double f, double l4) {
    char buf[200];
    // Fixed widths of 12, 7, 7, 7 and 8 for station and the four layer depths, followed by five
    // constant fields.
    std::snprintf(buf, sizeof buf, "%12.3f%7.3f%7.3f%7.3f%8.3f%8.2f%8.2f%8.3f%8.0f%8.2f", station, a, b, f, l4, -3.0, -4.0,
                  0.5, 2.0, 1.5);
    return buf;
}

TEST(Vl1Layers, TableTitlesAndEdgeRowsWithAndWithoutHashHeader) {
    // Titles are cut at the same widths as the rows, so they keep their padding ("Profilnr.   " is
    // 12 characters, "Asfalt " is 7).
    const std::string title =
        "Profilnr.   Asfalt B.lag  F.lag  Lag 4   Lut.t.v Lut.t.h H-min   plac    lutning ";
    struct Case {
        const char* name;
        // Two layer rows, then edge-offset rows. The plain text ends its table with −99999.990 and
        // its rows with an empty line, so "−99 99" must not be read.
        std::string text;
    } cases[] = {
        {"plain", title + "\r\n" + ovbRow(0, 0.05, 0.1, 0.2, 0.3) + "\r\n" + ovbRow(100, 0.06, 0.1, 0.2, 0.3) +
                      "\r\n  -99999.990\r\n     -2.2      2.2\r\nO skipped\r\n     -7.1      7.1\r\n\r\n   -99   99\r\n"},
        {"with # header", "# one\n# two\n" + title + "\n" + ovbRow(0, 0.05, 0.1, 0.2, 0.3) + "\n" +
                              ovbRow(100, 0.06, 0.1, 0.2, 0.3) + "\n# end\nskipped\n       -2.2        2.2\n"
                              "       -7.1        7.1\n"},
    };
    for (const Case& c : cases) {
        TListOVB layers;
        std::array<std::string, 10> titles{};
        // Zero-initialised, so the unread third row compares equal to 0.
        std::array<std::array<double, 2>, 7> rows{};
        ParseOVB(c.text, 0.4, layers, titles, rows);
        ASSERT_EQ(layers.Count(), 2) << c.name;
        EXPECT_EQ(titles[0], "Profilnr.   ") << c.name;
        EXPECT_EQ(titles[1], "Asfalt ") << c.name;
        const auto& v = layers.At(1).Values;
        EXPECT_EQ(v[0], 100);
        EXPECT_NEAR(v[1], 0.06, 1e-9);
        // Depths accumulate: 0.06, +0.1 = 0.16, +0.2 = 0.36, +0.3 = 0.66.
        EXPECT_NEAR(v[2], 0.16, 1e-9) << "depths add up";
        EXPECT_NEAR(v[3], 0.36, 1e-9);
        EXPECT_NEAR(v[4], 0.66, 1e-9);
        EXPECT_NEAR(v[5], -0.4, 1e-9);
        EXPECT_NEAR(v[6], -3, 1e-9);
        EXPECT_NEAR(v[9], 2, 1e-9);
        EXPECT_NEAR(v[10], 1.5, 1e-9);
        EXPECT_NEAR(rows[0][0], -2.2, 1e-9) << c.name;
        EXPECT_NEAR(rows[0][1], 2.2, 1e-9) << c.name;
        EXPECT_NEAR(rows[1][0], -7.1, 1e-9) << c.name;
        EXPECT_NEAR(rows[1][1], 7.1, 1e-9) << c.name;
        EXPECT_EQ(rows[2][0], 0) << "the empty line ends the rows";
    }
}

// ---- The whole road ----

struct RoadFiles : ::testing::Test {
    TempFolder dir;
    Recorded rec;
    TListPos list;
    TRoadDesign road;
    std::string path;

    // The alignment is a 40 m straight. The profile file's name differs in case from Road.vl1 and
    // is still found.
    void SetUp() override {
        path = dir.write("Road.vl1", vl1({{0, 0, 0, 0, 0}, {40, 40, 0, 0, 0}}, "\n"));
        dir.write("ROAD.lpl", lpl("", {{0, 100, 0}, {40, 100.4, 0}}));
    }
    bool load(int mode) { return LoadFileTypeAnpakkeVL1(list, path, mode, road, {0.5}, rec.sink()); }
};

// Without a TVV file, default sections are placed at station 0 and at the last sample.
TEST_F(RoadFiles, DefaultSectionsWithoutTvvFile) {
    ASSERT_TRUE(load(kLinModeActiveFile));
    EXPECT_TRUE(road.DefaultSectionsUsed);
    ASSERT_EQ(road.Sections.Count(), 2);
    EXPECT_EQ(road.Sections.At(0).Station, 0);
    EXPECT_EQ(road.Sections.At(1).Station, list.At(list.Count() - 1).Station);
    const TTVVRecord& d = road.Sections.At(0);
    EXPECT_EQ(d.PointNames[1].Label, "-2.2");
    EXPECT_EQ(d.PointNames[1].Name, "V.Skuld");
    EXPECT_EQ(d.Points[1].Offset, 500);
    EXPECT_EQ(d.Points[4].Height, kNoHeight);
    EXPECT_EQ(road.SelectedLevel, 3);
    EXPECT_EQ(road.OVBTitles[1], "Asfalt");
    // Sample 20 is station 10: 100 + 10·(0.4/40) = 100.1.
    EXPECT_NEAR(list.At(20).Height, 100.1, 1e-9);
}

// A project load with an empty (centre) profile label leaves the TVV file unread.
TEST_F(RoadFiles, ProjectLoadWithCentreProfileReadsNoCompanions) {
    dir.write("road.TVV", tvv(kLabels, {{0, {9997, 3.5, 0, 3.5, 9997}}}, {{1, 99.93, 100, 99.93, 1}}));
    ASSERT_TRUE(load(kLinModeProjectLoad));
    EXPECT_TRUE(road.Sections.IsEmpty());
    EXPECT_FALSE(road.DefaultSectionsUsed);
}

// The alignment is still sampled, 81 samples from 0 to 40 plus the 40.5 overshoot, giving 82, but
// no heights are set.
TEST_F(RoadFiles, MissingProfileFails) {
    std::filesystem::remove(dir.file("ROAD.lpl"));
    EXPECT_FALSE(load(kLinModeActiveFile));
    EXPECT_EQ(list.Count(), 82);
    EXPECT_EQ(list.At(0).Height, 0);
}

// The profile label chooses a cross-section column. A label matching no column is reported and
// leaves the heights unchanged.
TEST_F(RoadFiles, SideColumnProfile) {
    const auto sections = tvv(kLabels, {{0, {9997, 3.5, 2.2, 3.5, 9997}}, {40, {9997, 3.5, 2.2, 3.5, 9997}}},
                              {{1, 99.93, 100, 99.93, 1}, {1, 99.93, 100, 99.93, 1}});
    struct Case {
        const char* label;
        double lowered;
        bool named;
    } cases[] = {{"-2.2", 0, true}, {"-7.1", -0.07, true}, {"-9.9", 0, false}};
    for (const Case& c : cases) {
        // Both files are rewritten for each case so that every load sees only that case's label.
        dir.write("road.TVV", sections);
        dir.write("ROAD.lpl", lpl(c.label, {{0, 100, 0}, {40, 100.4, 0}}));
        // Cleared so that said checks only this case's reports.
        rec.reports.clear();
        ASSERT_TRUE(load(kLinModeProjectLoad)) << c.label;
        EXPECT_EQ(road.Sections.Count(), 2) << "a side-column profile reads the sections in a project load";
        EXPECT_NEAR(list.At(20).Height, 100.1 - c.lowered, 1e-9) << c.label;
        EXPECT_EQ(rec.said("names no cross-section column"), !c.named) << c.label;
    }
}

TEST_F(RoadFiles, ActiveFileWithSectionsAndLayerEdges) {
    dir.write("road.TVV", tvv(kLabels, {{0, {9997, 3.5, 0, 3.5, 9997}}, {40, {9997, 3.5, 0, 3.5, 9997}}},
                              {{1, 99.93, 100, 99.93, 1}, {1, 99.93, 100, 99.93, 1}}));
    dir.write("Road.Ovb", "Profilnr.   Asfalt\n" + ovbRow(0, 0.05, 0.1, 0.2, 0.3) +
                              "\n  -99999.990\n     -2.2      2.2\n     -7.1      7.1\n");
    ASSERT_TRUE(load(kLinModeActiveFile));
    EXPECT_TRUE(road.SectionsRead);
    EXPECT_FALSE(road.DefaultSectionsUsed);
    EXPECT_TRUE(road.LayersRead);
    EXPECT_EQ(road.Layers.Count(), 1);
    // The edge rows' offsets select columns: −2.2/2.2 give inner edges 2 and 4, and −7.1/7.1 give
    // outer edges 1 and 5.
    EXPECT_EQ(road.LeftInnerEdge, 2);
    EXPECT_EQ(road.RightInnerEdge, 4);
    EXPECT_EQ(road.LeftOuterEdge, 1);
    EXPECT_EQ(road.RightOuterEdge, 5);
    EXPECT_EQ(road.SelectedLevel, 3);
    // The title read from the file keeps its padding, unlike the default title "Asfalt".
    EXPECT_EQ(road.OVBTitles[1], "Asfalt ");
    for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i).CrossfallLeft, 0);
}

TEST_F(RoadFiles, ShortHeaderGetsDefaultsAtHeadAndTail) {
    // Only two columns and one section at station 10.
    dir.write("road.TVV", tvv({"-2.2", ".0"}, {{10, {2.2, 0}}}, {{99.9, 100}}));
    ASSERT_TRUE(load(kLinModeActiveFile));
    ASSERT_EQ(road.Sections.Count(), 3);
    EXPECT_EQ(road.Sections.At(0).Points[1].Offset, 10);
    EXPECT_EQ(road.Sections.At(1).Station, 10);
    // The tail default section sits at the last sample, the straight's 40.5 overshoot.
    EXPECT_EQ(road.Sections.At(2).Station, 40.5);
    EXPECT_FALSE(road.DefaultSectionsUsed);
}

// The nearest sample at and around every element joint lies on the side of the point and at its station.
TEST(Vl1Joints, FindNearestKeepsSideAndStationAtEveryJoint) {
    const double a = 0.2;
    // End of a 20 m arc of R 100 starting at (20,0) heading +x, which turns 0.2 rad.
    const double x3 = 20 + 100 * std::sin(a), y3 = 100 - 100 * std::cos(a);
    Recorded rec;
    // Straight, straight, arc, then a straight that continues in the arc's end direction, giving
    // joints at 10, 20 and 40.
    const auto s = sample(vl1({{0, 0, 0, 0, 0},
                               {10, 10, 0, 0, 0},
                               {20, 20, 0, 100, 0},
                               {40, x3, y3, 0, 0},
                               {60, x3 + 20 * std::cos(a), y3 + 20 * std::sin(a), 0, 0}}),
                       rec);
    TListPos list;
    for (const auto& p : s) list.Append(p);
    for (double joint : {10.0, 20.0, 40.0}) {
        for (const auto& p : s) {
            // At 0.5 m spacing, 1.01 takes the joint sample and two on each side.
            if (std::abs(p.Station - joint) > 1.01) continue;
            for (double side : {-1.0, 1.0}) {
                // The direction in gon plus 100 gon, converted to radians, points a quarter turn
                // towards increasing direction, so the probe lies 1 m to that side.
                const double u = (p.Direction + 100) * kPi / 200;
                TNearestSample r;
                ASSERT_TRUE(list.FindNearest(p.X + side * std::cos(u), p.Y + side * std::sin(u), r));
                EXPECT_NEAR(r.Offset, side, 0.01) << "joint " << joint << " station " << p.Station;
                EXPECT_NEAR(r.Sample.Station, p.Station, 0.01) << "joint " << joint << " station " << p.Station;
            }
        }
    }
}
