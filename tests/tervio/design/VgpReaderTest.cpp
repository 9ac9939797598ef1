// VGP/XRD alignments: tokens and records, straights, arcs and clothoids sampled every 0.5 m,
// break markers, and heights from vertical points with their curves.
#include "FileTypeVGP.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Captures what the reader sends through TLinSink: break markers with their plan points, and
// message texts. The callbacks hold this pointer, so a Recorded must outlive every call given its
// sink.
struct Recorded {
    std::vector<TWorldXYZ> markers;
    std::vector<std::string> reports;
    TLinSink sink() {
        TLinSink s;
        s.BreakMarker = [this](const TWorldXYZ& p, int kind) {
            // Every break marker these inputs produce is expected to be of kind 1.
            EXPECT_EQ(kind, 1);
            markers.push_back(p);
        };
        s.Report = [this](const std::string& t) { reports.push_back(t); };
        return s;
    }
    // A substring match, so tests can check a fixed part such as a file name prefix without the
    // rest of the message.
    bool reported(const std::string& part) const {
        for (const auto& r : reports)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
};

// A station along the line plus plan X (north) and Y (east).
struct Pt {
    double station, x, y;
};

// One element group: header (kind, radii), start, end and, for arcs, the centre. Names in
// mixed letter case, as files have them.
std::string element(int no, int kind, Pt s, Pt e, double r1 = 0, double r2 = 0, Pt centre = {}) {
    // Six fixed decimals keep values such as 0.0001 in the across-north case.
    auto num = [](double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.6f", v);
        return std::string(b);
    };
    const std::string n = std::to_string(no);
    // Header token 3 is 0 and token 4 is the kind. The mixed-case names are accepted because names
    // are upper-cased on reading, as RecordAcceptance shows.
    std::string text = "Elem " + n + " 0 " + std::to_string(kind) + " " + num(r1) + " " + num(r2) + "\n";
    text += "ELEMa " + n + " " + num(s.station) + " " + num(s.x) + " " + num(s.y) + "\n";
    text += "elemE " + n + " " + num(e.station) + " " + num(e.x) + " " + num(e.y) + "\n";
    // Only kinds 3 and 13 get a centre line.
    if (kind == 3 || kind == 13) text += "ELEMC " + n + " " + num(centre.x) + " " + num(centre.y) + "\n";
    return text;
}

// std::to_string writes six decimals; the last value is the vertical curve radius at this point.
std::string vertical(double station, double height, double radius = 0) {
    return "ElemZ 1 " + std::to_string(station) + " " + std::to_string(height) + " " + std::to_string(radius) + "\n";
}

// Runs the reading stages in order: parse lines into records, sample the plan elements, then, when
// asked, put heights from the ELEMZ records on the samples. "T.VGP" is the name the stages put in
// front of report texts.
std::vector<TPosRecord> sample(const std::string& text, Recorded& rec, bool heights = false) {
    TListVGP records;
    ParseVGPRecords(text, records);
    std::vector<TPosRecord> out;
    SampleVGPElements(records, out, "T.VGP", rec.sink());
    if (heights) ApplyVGPHeights(out, records, "T.VGP", rec.sink());
    return out;
}

// Finds a sample by station to within 1e-6 and returns nullptr when there is none, which callers
// assert against.
const TPosRecord* at(const std::vector<TPosRecord>& samples, double station) {
    for (const auto& s : samples)
        if (std::abs(s.Station - station) < 1e-6) return &s;
    return nullptr;
}

// Tokens split at spaces and tabs, and a trailing \r is dropped. A leading blank run yields an
// empty first token. Everything past the seventh separator is joined without spaces into the
// eighth token, so "h i  j" becomes "hij".
TEST(VgpReader, Tokens) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"ELEM 1 2 3", {"ELEM", "1", "2", "3"}},
        {"  ELEM\t1 ", {"", "ELEM", "1"}},   // a leading run gives an empty first token
        {"a b c d e f g h i  j", {"a", "b", "c", "d", "e", "f", "g", "hij"}},
        {"", {}},
        {"x\r", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitVGPTokens(c.line), c.tokens);
    }
}

// Names are upper-cased and cut to 8 characters, commas separate like blanks, and numbers are read
// from a token's start, with 0 when none is there. Element lines need tokens 2 to 4 and read the
// element number, then Value1, Value2 and, from token 7, Value5. Other names need token 2, which
// becomes Text1; here they take 4.5 from token 4 as Value1.
TEST(VgpReader, RecordAcceptance) {
    struct Case {
        const char* line;
        bool accepted;
        const char* name = "";
        int elementNo = 0;
        double v1 = 0, v2 = 0, v5 = 0;
        const char* text1 = "";
    } cases[] = {
        {"elem,7,1.5,2.5", true, "ELEM", 7, 1.5, 2.5},
        {"ELEM 7 1.5", false},                            // an element line needs tokens 2 to 4
        {"ElemZ 1 10.5 3 1000", true, "ELEMZ", 1, 10.5, 3},
        {"ELEM 7 1 2 3 4 9m", true, "ELEM", 7, 1, 2, 9},  // numbers read from their start
        {"ELEM 7 x 2", true, "ELEM", 7, 0, 2},            // no number reads 0
        {"verylongname abc def 4.5", true, "VERYLONG", 0, 4.5, 0, 0, "abc"},
        {"title", false},                                 // other lines need token 2
        {" ELEM 1 2 3", false},                           // empty first token
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TVGPRecord r;
        ASSERT_EQ(ParseVGPLine(c.line, r), c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(r.Name, c.name);
        EXPECT_EQ(r.ElementNo, c.elementNo);
        EXPECT_EQ(r.Value1, c.v1);
        EXPECT_EQ(r.Value2, c.v2);
        EXPECT_EQ(r.Value5, c.v5);
        EXPECT_EQ(r.Text1, c.text1);
    }
}

// Samples start at the element's start station and step 0.5 m while short of the end, which the
// next element supplies. 10 m gives 0 to 9.5 (20 samples), 10.2 m gives 0 to 10.0 (21), 0.3 m
// gives only its start, and zero length gives nothing.
TEST(VgpReader, StraightsSampleEveryHalfMetreWithoutTheirEnd) {
    struct Case {
        double length;
        size_t count;
        double last;
    } cases[] = {{10, 20, 9.5}, {10.2, 21, 10.0}, {0.3, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Recorded rec;
        // Due east: direction 100 gon, Y grows.
        const auto s = sample(element(1, 1, {100, 5, 7}, {100 + c.length, 5, 7 + c.length}), rec);
        ASSERT_EQ(s.size(), c.count);
        if (c.count == 0) continue;
        EXPECT_DOUBLE_EQ(s.back().Station, 100 + c.last);
        for (const auto& p : s) {
            EXPECT_NEAR(p.X, 5, 1e-9);
            EXPECT_NEAR(p.Y, 7 + (p.Station - 100), 1e-9);
            EXPECT_NEAR(p.Direction, 100, 1e-9);
        }
        EXPECT_TRUE(rec.markers.empty());
    }
}

// The radius sign sets the turning sense, and the start direction is the tangent that turns that
// way around the given centre. With the centre at (0, −50), a positive radius must head south (200
// gon) to turn right. Along the arc the direction changes by station / |R| radians, converted to
// gon with 200 / π; std::remainder folds the difference into ±200 so wraps at 400 pass.
TEST(VgpReader, ArcsTurnByTheSignOfTheirRadius) {
    struct Case {
        const char* legend;
        double radius;
        Pt centre;
        double startDirectionGon;
        double turnSign;   // +1 right (direction grows), -1 left
    } cases[] = {
        {"right turn, centre to the east", 50, {0, 0, 50}, 0, 1},
        {"left turn, centre to the west", -50, {0, 0, -50}, 0, -1},
        {"same centre as the left turn, positive radius", 50, {0, 0, -50}, 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Recorded rec;
        const double length = 20;
        const auto s = sample(element(1, 3, {0, 0, 0}, {length, 0, 0}, c.radius, 0, c.centre), rec);
        ASSERT_EQ(s.size(), 40u);
        EXPECT_NEAR(s[0].Direction, c.startDirectionGon, 1e-9);
        for (const auto& p : s) {
            EXPECT_NEAR(std::hypot(p.X - c.centre.x, p.Y - c.centre.y), 50, 1e-9);
            const double turnGon = p.Station / std::abs(c.radius) * 200 / kPi;
            EXPECT_NEAR(std::remainder(p.Direction - c.startDirectionGon - c.turnSign * turnGon, 400), 0, 1e-9);
        }
        // 20 m on R 50 turns 0.4 rad, so the last sample, 19.5 m in, lies about 19 m north and
        // 3.75 m to the side.
        if (c.startDirectionGon == 0) {
            // Heading north, a left turn goes west (Y falls), a right turn east.
            EXPECT_GT(c.turnSign * s.back().Y, 1.0);
            EXPECT_GT(s.back().X, 15);
        }
    }
}

// With radius 0 the element is sampled as a straight from start to end, X and Y stay finite, and a
// report is made.
TEST(VgpReader, ArcOfRadiusZeroIsAStraight) {
    Recorded rec;
    const auto s = sample(element(1, 3, {0, 0, 0}, {10, 0, 10}, 0, 0, {0, 0, 0}), rec);
    ASSERT_EQ(s.size(), 20u);
    for (const auto& p : s) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        EXPECT_NEAR(p.Y, p.Station, 1e-9);
        EXPECT_NEAR(p.X, 0, 1e-9);
    }
    EXPECT_TRUE(rec.reported("arc of radius 0")) << rec.reports.size();
}

TEST(VgpReader, BreakMarkers) {
    struct Case {
        const char* legend;
        std::string text;
        std::vector<TWorldXYZ> markers;
    } cases[] = {
        {"collinear straights", element(1, 1, {0, 0, 0}, {10, 0, 10}) + element(2, 1, {10, 0, 10}, {20, 0, 20}), {}},
        {"the first element never places one", element(1, 1, {0, 3, 3}, {10, 3, 13}), {}},
        {"a kink above 0.01 rad", element(1, 1, {0, 0, 0}, {10, 0, 10}) + element(2, 1, {10, 0, 10}, {20, 1, 20}),
         {{0, 10, 0}}},
        {"a kink of 0.005 rad",
         element(1, 1, {0, 0, 0}, {10, 0, 10}) + element(2, 1, {10, 0, 10}, {20, 0.05, 20}), {}},
        {"a 0.6 m gap", element(1, 1, {0, 0, 0}, {10, 0, 10}) + element(2, 1, {10, 0, 10.6}, {20, 0, 20.6}),
         {{0, 10, 0}}},
        {"a 0.4 m gap", element(1, 1, {0, 0, 0}, {10, 0, 10}) + element(2, 1, {10, 0, 10.4}, {20, 0, 20.4}), {}},
        // Directions just either side of north: 0 and 2 pi are one direction.
        {"across north",
         element(1, 1, {0, 0, 0}, {10, 10, -0.0001}) + element(2, 1, {10, 10, -0.0001}, {20, 20, 0}), {}},
    };
    // Across north the two directions are about −1e-5 and +1e-5 rad; taken without wrapping at 2π
    // they would be nearly a full turn apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Recorded rec;
        sample(c.text, rec);
        ASSERT_EQ(rec.markers.size(), c.markers.size());
        for (size_t i = 0; i < c.markers.size(); ++i) {
            EXPECT_NEAR(rec.markers[i].X, c.markers[i].X, 1e-9);
            EXPECT_NEAR(rec.markers[i].Y, c.markers[i].Y, 1e-9);
        }
    }
}

// None of the three bare ELEM lines yields samples, and element 5 is named in a report; only
// element 7 contributes, with one sample at station 3.
TEST(VgpReader, GroupsWithMissingPointsAddNothing) {
    Recorded rec;
    const std::string broken = "ELEM 5 0 1 0 0\nELEM 5 0 0 0\nELEM 6 10 0 10\n";   // end point of another element
    const auto s = sample(broken + element(7, 13, {3, 1, 1}, {4, 2, 2}, 0, 0, {0, 0, 0}), rec);
    ASSERT_EQ(s.size(), 1u);   // kind 13: its start point only
    EXPECT_EQ(s[0].Station, 3);
    EXPECT_TRUE(rec.reported("element 5 lacks a point record"));
}

// Clothoid direction: theta(s) = theta0 + k1 s + (k2 - k1) s^2 / (2 L). Its position is a
// Fresnel integral; the normalised C and S come from their power series (arguments stay below 1).
std::complex<double> fresnel(double z) {
    std::complex<double> sum = 0;
    double term = z;   // (pi/2)^n z^(2n+1) / n!, n = 0, 1, ...
    for (int n = 0; n < 40; ++n) {
        const double value = term / (2 * n + 1);
        switch (n % 4) {
        case 0: sum += value; break;
        case 1: sum += std::complex<double>(0, value); break;
        case 2: sum -= value; break;
        case 3: sum -= std::complex<double>(0, value); break;
        }
        // Multiplying by (π/2) z² / (n + 1) advances the power of π/2, the power of z and the
        // factorial by one step each.
        term *= (kPi / 2) * z * z / (n + 1);
    }
    return sum;   // C(z) + i S(z)
}

// Completes the square in theta(s) = theta0 + k1 s + gamma s², with gamma = (k2 − k1) / (2L),
// giving c0 + gamma (s + t0)². Substituting u = (s + t0) × scale, with scale = sqrt(2|gamma| / π),
// turns the integral of exp(i theta) into a Fresnel difference, divided by scale because ds = du /
// scale. For gamma < 0 the conjugate turns the other way. gamma must be nonzero, so r1 and r2 must
// differ, as in every case here.
std::complex<double> clothoidOffset(double theta0, double k1, double k2, double L, double s) {
    const double gamma = (k2 - k1) / (2 * L);
    const double t0 = k1 / (2 * gamma);
    const double c0 = theta0 - k1 * k1 / (4 * gamma);
    const double scale = std::sqrt(2 * std::abs(gamma) / kPi);
    std::complex<double> f = fresnel((s + t0) * scale) - fresnel(t0 * scale);
    if (gamma < 0) f = std::conj(f);
    return std::polar(1.0, c0) * f / scale;
}

// A 10 m straight at 50 gon (π/4) sets the running direction. The clothoid's stated end (0, 0)
// plays no part in the expected positions, which come only from the start, that direction and the
// two radii. Cases cover rising and falling curvature of both signs, and samples must match the
// series to 1 mm.
TEST(VgpReader, ClothoidsFollowTheFresnelIntegral) {
    struct Case {
        double r1, r2;
    } cases[] = {{0, 150}, {0, -150}, {150, 0}, {300, 150}, {-300, -150}};
    const double L = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r1) + " -> " + std::to_string(c.r2));
        Recorded rec;
        // A straight heading 50 gon sets the running direction the clothoid continues.
        const double theta0 = kPi / 4;
        const double x0 = 10 * std::cos(theta0), y0 = 10 * std::sin(theta0);
        const std::string text = element(1, 1, {0, 0, 0}, {10, x0, y0}) +
                                 element(2, 4, {10, x0, y0}, {10 + L, 0, 0}, c.r1, c.r2);
        const auto s = sample(text, rec);
        // The 5 mm walk samples its start, then every 100 steps counted from its first step:
        // 0, 0.495, 0.995, ..., 39.995; the end point is the next element's.
        ASSERT_EQ(s.size(), 20u + 81u);
        // Radius 0 maps to curvature 0, as on a straight.
        const double k1 = c.r1 != 0 ? 1 / c.r1 : 0, k2 = c.r2 != 0 ? 1 / c.r2 : 0;
        for (size_t i = 20; i < s.size(); ++i) {
            // Index 20 is the clothoid's start, index 21 is 0.495 m in, and each later index is
            // 0.5 m further, so index 100 is 39.995.
            const double along = i == 20 ? 0 : 0.495 + 0.5 * static_cast<double>(i - 21);
            EXPECT_NEAR(s[i].Station, 10 + along, 1e-9);
            const auto ref = clothoidOffset(theta0, k1, k2, L, along);
            EXPECT_NEAR(s[i].X, x0 + ref.real(), 0.001) << along;
            EXPECT_NEAR(s[i].Y, y0 + ref.imag(), 0.001) << along;
        }
        EXPECT_TRUE(rec.markers.empty());
    }
}

// Far out along a station line a 5 mm step no longer moves the station: the walks are bounded by
// the elements' lengths, so each element still gives its samples and the reading ends.
TEST(VgpReader, FarStationsEndTheWalks) {
    // At 1e16, adding 0.005 leaves a double unchanged, yet the counts match those at small
    // stations: 20 straight samples plus 81 for each 40 m clothoid.
    const double far = 1e16;   // stations 2 apart here
    Recorded rec;
    const double theta0 = kPi / 4;
    const double x0 = 10 * std::cos(theta0), y0 = 10 * std::sin(theta0);
    const std::string text = element(1, 1, {far, 0, 0}, {far + 10, x0, y0}) +
                             element(2, 4, {far + 10, x0, y0}, {far + 50, 0, 0}, 0, 150) +
                             element(3, 4, {far + 50, 0, 0}, {far + 90, 0, 0}, 150, 0);
    const auto s = sample(text, rec);
    ASSERT_EQ(s.size(), 20u + 81u + 81u);
    // The plan position still follows the curve although the stations stand still.
    const auto ref = clothoidOffset(theta0, 0, 1 / 150.0, 40, 39.995);
    EXPECT_NEAR(s[20 + 80].X, x0 + ref.real(), 0.001);
    EXPECT_NEAR(s[20 + 80].Y, y0 + ref.imag(), 0.001);
    // Stations may stand still but never drop below the start.
    for (const TPosRecord& p : s) EXPECT_GE(p.Station, far);
}

// With both radii 0, a kind 4 element is walked in 5 mm steps as a straight, here along +X. A
// report carrying the file name is made.
TEST(VgpReader, ClothoidWithoutCurvatureIsReported) {
    Recorded rec;
    const auto s = sample(element(1, 4, {0, 0, 0}, {10, 10, 0}), rec);
    ASSERT_EQ(s.size(), 21u);
    EXPECT_NEAR(s.back().Station, 9.995, 1e-9);
    EXPECT_NEAR(s.back().X, 9.995, 1e-9) << "straight on along the running direction";
    EXPECT_TRUE(rec.reported("T.VGP: FileTypeVGP : Stange Clothoid straight - straight"));
}

TEST(VgpReader, HeightsOnGrades) {
    const std::string plan = element(1, 1, {0, 0, 0}, {100, 100, 0});
    struct Case {
        const char* legend;
        std::string verticals;
        double firstStation;
        std::vector<std::pair<double, double>> heights;   // station, height
        const char* report = nullptr;
    } cases[] = {
        {"one grade", vertical(0, 10) + vertical(100, 12), 0, {{0, 10}, {50, 11}, {99.5, 11.99}}},
        {"beyond the last point the height of the last sample before it",
         vertical(-10, 10) + vertical(50, 16), 0, {{0, 11}, {49.5, 15.95}, {50, 15.95}, {80, 15.95}}},
        {"no sample before the last point: its height", vertical(-20, 10) + vertical(-10, 12), 0, {{0, 12}, {50, 12}}},
        {"samples ahead of the first point removed", vertical(20, 5) + vertical(40, 7), 20, {{20, 5}, {30, 6}}},
        {"points bunched ahead of the line are passed over",
         vertical(-20, 0) + vertical(-19.95, 10) + vertical(100, 20), 0, {{0, 10 + 19.95 * 10 / 119.95}},
         "0.1 m or less"},
        {"no vertical points: heights 0", "", 0, {{0, 0}, {50, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Recorded rec;
        const auto s = sample(plan + c.verticals, rec, true);
        ASSERT_FALSE(s.empty());
        EXPECT_DOUBLE_EQ(s.front().Station, c.firstStation);
        for (const auto& [station, height] : c.heights) {
            const TPosRecord* p = at(s, station);
            ASSERT_NE(p, nullptr) << station;
            EXPECT_NEAR(p->Height, height, 1e-9) << station;
        }
        // Only the bunched case reports anything.
        EXPECT_EQ(c.report != nullptr, !rec.reports.empty());
        if (c.report) {
            EXPECT_TRUE(rec.reported(c.report));
        }
    }
}

// A radius at the middle point rounds the grade break. The tangent length is R × |g2 − g1| / 2 =
// 1000 × 0.04 / 2 = 20 m, so the curve runs from 80 to 120, and the middle height moves by 20² /
// (2 × 1000) = 0.2 m. It moves down on the crest and up on a sag with either radius sign; radius
// 0.9 gives no curve.
TEST(VgpReader, VerticalCurves) {
    const std::string plan = element(1, 1, {0, 0, 0}, {200, 200, 0});
    struct Case {
        const char* legend;
        double radius;
        double heights[3];                     // at stations 0, 100 and 200
        double curveFrom, curveTo, apexShift;  // where the heights leave the grade lines, m
    } cases[] = {
        {"crest, +2 % / -2 %, R 1000", 1000, {0, 2, 0}, 80, 120, -0.2},
        {"sag, -2 % / +2 %, R 1000", -1000, {2, 0, 2}, 80, 120, 0.2},
        {"sag given with a positive radius", 1000, {2, 0, 2}, 80, 120, 0.2},
        {"radius 0.9 is no curve", 0.9, {0, 2, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Recorded rec;
        const double* h = c.heights;
        const auto s = sample(plan + vertical(0, h[0]) + vertical(100, h[1], c.radius) + vertical(200, h[2]), rec, true);
        ASSERT_EQ(s.size(), 400u);
        auto grade = [&](double st) { return st < 100 ? h[0] + (h[1] - h[0]) * st / 100 : h[1] + (h[2] - h[1]) * (st - 100) / 100; };
        double first = -1, last = -1;
        for (const auto& p : s)
            if (std::abs(p.Height - grade(p.Station)) > 0.001) {
                if (first < 0) first = p.Station;
                last = p.Station;
            }
        // With no curve, no sample leaves the grade and first stays −1.
        if (c.apexShift == 0) {
            EXPECT_LT(first, 0);
            continue;
        }
        EXPECT_NEAR(first, c.curveFrom, 4) << "curve start";
        EXPECT_NEAR(last, c.curveTo, 4) << "curve end";
        EXPECT_NEAR(at(s, 100)->Height - h[1], c.apexShift, 0.005);
        EXPECT_NEAR(at(s, 60)->Height, grade(60), 1e-9);
        EXPECT_NEAR(at(s, 140)->Height, grade(140), 1e-9);
    }
}

// The same content is written as a CRLF .xrd file with a lower-case name and an LF .VGP file with
// an upper-case name; the header line adds no samples and no report.
TEST(VgpReader, FilesInEveryLineFormatAndLetterCase) {
    TempFolder dir;
    const std::string text = "VGP header line\n" + element(1, 1, {0, 0, 0}, {10, 10, 0}) + vertical(0, 5) +
                             vertical(10, 6);
    std::string crlf;
    // Turns each LF into CRLF for the .xrd case.
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {{"road.xrd", crlf}, {"ROAD.VGP", text}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.text);
        Recorded rec;
        TListPos list;
        // The load returns the number of samples added, 20 for 10 m. Sample 10 is station 5,
        // halfway along the 5 to 6 grade at 5.5.
        EXPECT_EQ(LoadFileTypeVGP(list, path, kLinModeActiveFile, rec.sink()), 20);
        ASSERT_EQ(list.Count(), 20);
        EXPECT_NEAR(list.At(10).Height, 5.5, 1e-9);
        EXPECT_TRUE(rec.reports.empty());
    }
    Recorded rec;
    TListPos list;
    // A missing file adds nothing, returns 0 and reports its path followed by "could not be read".
    EXPECT_EQ(LoadFileTypeVGP(list, dir.file("none.vgp"), kLinModeProjectLoad, rec.sink()), 0);
    EXPECT_TRUE(rec.reported("none.vgp: could not be read"));
}

}  // namespace
