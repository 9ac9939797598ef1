// FindNearest through its sample tree against the plain form that scans every sample: the same
// result, field for field, on random lines and points, ties and edits of the list included.
#include "TlPos.h"

#include "Numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The plain form: scan every sample, then the same foot-point arithmetic.
bool ScanNearest(const TListPos& list, double x, double y, TNearestSample& result, int32_t lineSideChoice) {
    constexpr double kGonToRad = M_PI / 200.0, kRadToGon = 200.0 / M_PI;
    const int32_t n = list.Count();
    if (n == 0) {
        result.Sample.CrossfallLeft = 0;
        result.Sample.CrossfallRight = 0;
        return false;
    }
    auto dist = [&](const TPosRecord& s) { return std::sqrt((x - s.X) * (x - s.X) + (y - s.Y) * (y - s.Y)); };
    int32_t best = 0;
    double bestD = dist(list.At(0));
    for (int32_t i = 1; i < n; ++i)
        if (const double d = dist(list.At(i)); d < bestD) bestD = d, best = i;
    const TPosRecord& N = list.At(best);
    const double d = bestD;
    double offset = 0, along = 0;
    if (d <= 0.005) {
        offset = d;
    } else {
        const double phi = std::atan2(y - N.Y, x - N.X) * kRadToGon;
        const double a0 = d * std::cos((phi - N.Direction) * kGonToRad);
        double ref = N.Direction;
        if (a0 < 0 && best > 0)
            ref = BearingGon(list.At(best - 1).X, list.At(best - 1).Y, N.X, N.Y);
        else if (a0 >= 0 && best + 1 < n)
            ref = BearingGon(N.X, N.Y, list.At(best + 1).X, list.At(best + 1).Y);
        offset = d * std::sin((phi - ref) * kGonToRad);
        along = d * std::cos((phi - ref) * kGonToRad);
    }
    double lineHeight = N.Height;
    const int32_t g = along < 0 ? best - 1 : best + 1;
    if (g >= 0 && g < n) {
        const double dS = list.At(g).Station - N.Station;
        if (std::fabs(dS) > 0.01) lineHeight = N.Height + along * ((list.At(g).Height - N.Height) / dS);
    }
    const int32_t offsetMm = SafeRound(offset * 1000.0);
    const bool left = offsetMm < 0 || (offsetMm == 0 && lineSideChoice == kLineSideLeft);
    result.Sample = N;
    result.Crossfall = left ? N.CrossfallLeft : N.CrossfallRight;
    result.Sample.Height = left ? lineHeight - offset * result.Crossfall / 100.0 : lineHeight + offset * result.Crossfall / 100.0;
    result.Sample.Station = N.Station + along;
    result.Offset = offset;
    result.LineHeight = lineHeight;
    return true;
}

void ExpectSame(const TNearestSample& a, const TNearestSample& b, const char* where) {
    EXPECT_EQ(a.Sample.X, b.Sample.X) << where;
    EXPECT_EQ(a.Sample.Y, b.Sample.Y) << where;
    EXPECT_EQ(a.Sample.Station, b.Sample.Station) << where;
    EXPECT_EQ(a.Sample.Height, b.Sample.Height) << where;
    EXPECT_EQ(a.Sample.Direction, b.Sample.Direction) << where;
    EXPECT_EQ(a.Offset, b.Offset) << where;
    EXPECT_EQ(a.LineHeight, b.LineHeight) << where;
    EXPECT_EQ(a.Crossfall, b.Crossfall) << where;
}

// Field for field and bit for bit; a NaN only as a NaN: its sign is the compiler's choice (x - y
// and x + -y differ in it when y is a NaN made by the processor).
void ExpectBits(const TNearestSample& a, const TNearestSample& b, const std::string& where) {
    const double fa[] = {a.Sample.Station, a.Sample.CrossfallLeft, a.Sample.CrossfallRight, a.Sample.Height,
                         a.Sample.X, a.Sample.Y, a.Sample.Direction, a.Sample.Spare, a.Offset, a.LineHeight,
                         a.Crossfall};
    const double fb[] = {b.Sample.Station, b.Sample.CrossfallLeft, b.Sample.CrossfallRight, b.Sample.Height,
                         b.Sample.X, b.Sample.Y, b.Sample.Direction, b.Sample.Spare, b.Offset, b.LineHeight,
                         b.Crossfall};
    for (size_t i = 0; i < std::size(fa); ++i) {
        if (std::isnan(fa[i]) && std::isnan(fb[i])) continue;
        EXPECT_EQ(std::bit_cast<uint64_t>(fa[i]), std::bit_cast<uint64_t>(fb[i])) << where << ", field " << i;
    }
}

// A wandering line; with `grid`, samples on a 1 m grid with repeats, so that equal distances and
// coincident samples are common.
TListPos RandomLine(std::mt19937& rng, int n, bool grid) {
    std::uniform_real_distribution<double> turn(-0.2, 0.2), step(0.2, 3), cross(-4, 4);
    std::uniform_int_distribution<int> move(-1, 1);
    TListPos list;
    double x = 6700000, y = 2500000, dir = 0;
    for (int i = 0; i < n; ++i) {
        TPosRecord r;
        r.Station = i;
        r.X = x;
        r.Y = y;
        r.Height = 50 + 0.01 * i;
        r.CrossfallLeft = cross(rng);
        r.CrossfallRight = cross(rng);
        list.Append(r);
        if (grid) {
            x += move(rng);
            y += move(rng);
        } else {
            dir += turn(rng);
            const double s = step(rng);
            x += s * std::cos(dir);
            y += s * std::sin(dir);
        }
    }
    list.ComputeDirections();
    return list;
}

TEST(TlPosNearest, TreeGivesTheScansAnswerOnRandomLinesAndPoints) {
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> size(1, 3000);
    int queries = 0;
    for (int line = 0; line < 24; ++line) {
        const bool grid = line % 3 == 0;
        TListPos list = RandomLine(rng, line < 4 ? line + 30 : size(rng), grid);
        std::uniform_int_distribution<int> pick(0, list.Count() - 1);
        std::uniform_real_distribution<double> off(-30, 30);
        std::uniform_int_distribution<int> whole(-3, 3);
        for (int q = 0; q < 150; ++q, ++queries) {
            const TPosRecord& s = list.At(pick(rng));
            // On a grid line the points sit on the grid or half-way, where ties are many.
            const double x = grid ? s.X + 0.5 * whole(rng) : s.X + off(rng);
            const double y = grid ? s.Y + 0.5 * whole(rng) : s.Y + off(rng);
            const int32_t side = q % 2 ? kLineSideLeft : kLineSideRight;
            TNearestSample a, b;
            ASSERT_EQ(list.FindNearest(x, y, a, side), ScanNearest(list, x, y, b, side));
            ExpectSame(a, b, grid ? "grid line" : "smooth line");
            EXPECT_EQ(list.CursorIndex(), list.Count() - 1);
        }
    }
    EXPECT_GT(queries, 3000);
}

// The tree compares squared distances and takes roots only for near-ties: two samples whose
// squares differ but whose rounded distances are equal are a tie, and the one nearer the head
// wins, though its square is the larger. Samples near the origin, so that the differences are
// exact and only the squares round.
TEST(TlPosNearest, SquaresWithTheSameRootAreTies) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(1, 10);
    int found = 0;
    for (int trial = 0; trial < 200 && found < 12; ++trial) {
        const double ax = coord(rng), ay = coord(rng);
        const double a2 = ax * ax + ay * ay;
        // Step the other sample's X by a unit in the last place until its square differs from
        // the first's and its root does not.
        double bx = ax;
        for (int step = 0; step < 8; ++step) {
            bx = std::nextafter(bx, trial % 2 ? 0.0 : 20.0);
            const double b2 = bx * bx + ay * ay;
            if (b2 != a2 && std::sqrt(b2) == std::sqrt(a2)) break;
        }
        const double b2 = bx * bx + ay * ay;
        if (b2 == a2 || std::sqrt(b2) != std::sqrt(a2)) continue;
        ++found;
        // With the larger square nearer the head, a bare comparison of squares would give the
        // other. Two lines: a ring 100 m out with the two near samples at indices 7 and 40 (the
        // tree answers: every sample is as near to the grid cell's centre), and a straight line
        // 1 m a sample whose nearest sample to the point is the first of the two, the other
        // right after it (a grid cell answers).
        const bool largerFirst = b2 < a2;
        const double norm = std::sqrt(a2), tx = -ay / norm, ty = ax / norm;
        for (const bool ring : {true, false}) {
            TListPos list;
            for (int i = 0; i < 60; ++i) {
                TPosRecord r;
                r.Station = i;
                r.X = ring ? 100 * std::cos(i * 0.1) : ax + (i - 20) * tx;
                r.Y = ring ? 100 * std::sin(i * 0.1) : ay + (i - 20) * ty;
                if (i == (ring ? 7 : 20) || i == (ring ? 40 : 21)) {
                    r.X = (i == (ring ? 7 : 20)) == largerFirst ? ax : bx;
                    r.Y = ay;
                }
                list.Append(r);
            }
            list.ComputeDirections();
            TNearestSample got, want;
            ASSERT_TRUE(list.FindNearest(0, 0, got));
            ScanNearest(list, 0, 0, want, kLineSideRight);
            ExpectSame(got, want, ring ? "near-tie on a ring" : "near-tie on a line");
            EXPECT_EQ(got.Sample.X, largerFirst ? ax : bx) << "the sample nearer the head";
        }
    }
    EXPECT_GE(found, 12);
}

// Whether the point lies ahead of its nearest sample or behind it is read from where the angle
// lies in the turn, and only near a quarter turn (or for odd directions) from the cosine: points
// right across the sample's direction, just off it, straight ahead and behind, on samples whose
// directions cover the turn and some that no bearing gives, all as the scan answers.
TEST(TlPosNearest, AheadOrBehindAsTheCosineSays) {
    TListPos list;
    for (int i = 0; i < 40; ++i) {
        TPosRecord r;
        r.Station = 8.0 * i;
        r.X = 6700000 + 50 * std::cos(i * 0.157);
        r.Y = 2500000 + 50 * std::sin(i * 0.157);
        r.Height = 50 + 0.1 * i;
        r.CrossfallLeft = -2;
        r.CrossfallRight = 3;
        list.Append(r);
    }
    list.ComputeDirections();
    // Directions no bearing gives: far out, negative, NaN, and exactly on the turn.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [index, direction] : {std::pair{5, 1e6}, {9, -350.0}, {13, nan}, {17, 400.0}, {21, 0.0}}) {
        list.First();
        for (int i = 0; i < index; ++i) list.Next();
        TPosRecord r;
        list.Get(r);
        r.Direction = direction;
        list.Overwrite(r);
    }
    const double quarter = M_PI / 2;
    const double offsets[] = {quarter,         -quarter,        quarter + 1e-13, quarter - 1e-13, -quarter + 1e-13,
                              quarter + 2e-9,  quarter - 2e-9,  quarter + 1e-6,  -quarter - 1e-6, 0,
                              M_PI,            -M_PI + 1e-12,   3 * quarter,     1.0,             -2.5};
    int compared = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TPosRecord& s = list.At(i);
        const double direction = std::isfinite(s.Direction) ? s.Direction * M_PI / 200 : 0;
        for (const double offset : offsets)
            for (const double r : {0.05, 1.5}) {
                const double x = s.X + r * std::cos(direction + offset), y = s.Y + r * std::sin(direction + offset);
                TNearestSample a, b;
                ASSERT_TRUE(list.FindNearest(x, y, a));
                ASSERT_TRUE(ScanNearest(list, x, y, b, kLineSideRight));
                const auto same = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
                EXPECT_TRUE(same(a.Offset, b.Offset)) << i << " " << offset;
                EXPECT_TRUE(same(a.Sample.Station, b.Sample.Station)) << i << " " << offset;
                EXPECT_TRUE(same(a.Sample.Height, b.Sample.Height)) << i << " " << offset;
                EXPECT_TRUE(same(a.LineHeight, b.LineHeight)) << i << " " << offset;
                EXPECT_EQ(a.Sample.X, b.Sample.X);
                ++compared;
            }
    }
    EXPECT_EQ(compared, 40 * 15 * 2);
}

TEST(TlPosNearest, EditsOfTheListAreSeenByTheNextQuery) {
    std::mt19937 rng(7);
    TListPos list = RandomLine(rng, 500, false);
    TNearestSample a, b;
    const TPosRecord far = list.At(250);
    list.FindNearest(far.X, far.Y, a);   // builds the tree
    // Each edit changes the nearest sample of the point below.
    const double px = far.X + 1000, py = far.Y + 1000;
    TPosRecord moved = list.At(10);
    moved.X = px + 1;
    moved.Y = py;
    ASSERT_TRUE(list.First());
    for (int i = 0; i < 10; ++i) list.Next();
    list.Overwrite(moved);
    ASSERT_TRUE(list.FindNearest(px, py, a));
    ScanNearest(list, px, py, b, kLineSideRight);
    ExpectSame(a, b, "after overwrite");
    EXPECT_EQ(a.Sample.X, px + 1);

    TPosRecord added = moved;
    added.X = px;
    list.Append(added);
    list.FindNearest(px, py, a);
    ScanNearest(list, px, py, b, kLineSideRight);
    ExpectSame(a, b, "after append");
    EXPECT_EQ(a.Sample.X, px);

    list.Prepend(added);   // an equally near sample nearer the head wins the tie
    list.FindNearest(px, py, a);
    ScanNearest(list, px, py, b, kLineSideRight);
    ExpectSame(a, b, "after prepend");

    list.Last();
    list.DeleteCurrent();
    list.First();
    list.DeleteCurrent();
    list.FindNearest(px, py, a);
    ScanNearest(list, px, py, b, kLineSideRight);
    ExpectSame(a, b, "after delete");
    EXPECT_EQ(a.Sample.X, px + 1);
}

TEST(TlPosNearest, NonFiniteSamplesAndPointsGiveTheScansAnswer) {
    std::mt19937 rng(11);
    TListPos list = RandomLine(rng, 200, false);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const TPosRecord s = list.At(40);
    for (const auto& [x, y] : {std::pair{nan, s.Y}, {s.X, inf}, {1e200, -1e200}}) {
        TNearestSample a, b;
        EXPECT_EQ(list.FindNearest(x, y, a), ScanNearest(list, x, y, b, kLineSideRight));
        EXPECT_EQ(a.Sample.X, b.Sample.X);   // the same sample (station and offset are NaN here)
        EXPECT_EQ(a.Sample.Y, b.Sample.Y);
    }
    TPosRecord bad = list.At(5);
    bad.X = nan;
    list.Append(bad);
    TNearestSample a, b;
    list.FindNearest(s.X + 3, s.Y - 2, a);
    ScanNearest(list, s.X + 3, s.Y - 2, b, kLineSideRight);
    ExpectSame(a, b, "a sample without position");
}

// The tree keeps a copy of what the foot point needs of each sample (the sample, the bearings to
// its neighbours, the grades to them): that copy must follow every change of the list and give
// the scan's bits where grades are missing (stations too close, equal, NaN) and on a line long
// enough for its copy to sit in huge pages. Bit for bit, NaN included.
TEST(TlPosNearest, TheTreesCopyOfTheSamplesGivesTheScansBits) {
    std::mt19937 rng(20261215);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Station steps around the grade's limit of 0.01 m, equal stations, steps back, NaN heights
    // and stations, and -0 heights.
    const double steps[] = {0, 0.005, 0.01, 0.0100001, -0.02, 0.5, 1, nan};
    std::uniform_int_distribution<int> pickStep(0, std::size(steps) - 1), odd(0, 19);
    struct Case {
        int samples;
        bool directions;   // ComputeDirections before the first query, else after it
    } cases[] = {{300, true}, {2000, false}, {40000, true}};
    for (const Case& c : cases) {
        TListPos list;
        double x = 6700000, y = 2500000, dir = 0, station = 0;
        std::uniform_real_distribution<double> turn(-0.3, 0.3), step(0.3, 2), unit(0, 1);
        for (int i = 0; i < c.samples; ++i) {
            TPosRecord r;
            r.Station = station;
            r.X = x;
            r.Y = y;
            const int o = odd(rng);
            r.Height = o == 0 ? nan : o == 1 ? -0.0 : 50 + unit(rng);
            r.CrossfallLeft = unit(rng) * 4 - 2;
            r.CrossfallRight = unit(rng) * 4 - 2;
            r.Spare = i;
            list.Append(r);
            station += steps[pickStep(rng)];
            if (std::isnan(station)) station = i;
            dir += turn(rng);
            x += step(rng) * std::cos(dir);
            y += step(rng) * std::sin(dir);
        }
        if (c.directions) list.ComputeDirections();
        std::uniform_int_distribution<int> pick(0, c.samples - 1);
        std::uniform_real_distribution<double> off(-6, 6);
        const auto compare = [&](TListPos& l, const char* where) {
            for (int q = 0; q < 400; ++q) {
                // The first few beside the sample the edit below changes, the others anywhere.
                const TPosRecord& s = l.At(q < 30 ? c.samples / 2 - 1 + q % 3 : pick(rng));
                // Every fourth point lies on its sample or within the few millimetres that count as on it.
                const double x = q % 4 ? s.X + off(rng) : s.X + 0.001 * (q % 8);
                const double y = q % 4 ? s.Y + off(rng) : s.Y;
                const int32_t side = q % 2 ? kLineSideLeft : kLineSideRight;
                TNearestSample a, b;
                ASSERT_EQ(l.FindNearest(x, y, a, side), ScanNearest(l, x, y, b, side));
                ExpectBits(a, b, where);
            }
        };
        compare(list, "first queries");
        if (!c.directions) {
            list.ComputeDirections();   // the directions change under a built tree
            compare(list, "after the directions were taken");
        }
        TListPos copy = list;   // a copy answers like the original, before and after its own edit
        compare(copy, "a copy");
        TPosRecord r = copy.At(c.samples / 2);
        r.Height = 7;
        r.Station = copy.At(c.samples / 2 + 1).Station - 0.02;
        ASSERT_TRUE(copy.First());
        for (int i = 0; i < c.samples / 2; ++i) copy.Next();
        copy.Overwrite(r);
        compare(copy, "an edited copy");
        compare(list, "the original after the copy's edit");
    }
}

// Compares FindNearest with the scan at `points`, bit for bit, alternating the side choice.
void CompareAt(TListPos& list, const std::vector<std::pair<double, double>>& points, const std::string& where) {
    int q = 0;
    for (const auto& [x, y] : points) {
        const int32_t side = ++q % 2 ? kLineSideLeft : kLineSideRight;
        TNearestSample a, b;
        ASSERT_EQ(list.FindNearest(x, y, a, side), ScanNearest(list, x, y, b, side)) << where;
        ExpectBits(a, b, where + " at " + std::to_string(x) + ", " + std::to_string(y));
    }
}

// A smooth line of `n` samples `spacing` apart; with `hairpin`, it turns back beside itself
// half-way, a few spacings away, and with `loop` it closes on its head.
TListPos SmoothLine(std::mt19937& rng, int n, double spacing, bool hairpin, bool loop) {
    std::uniform_real_distribution<double> turn(-0.01, 0.01), jitter(0.9, 1.1), cross(-4, 4);
    TListPos list;
    double x = 6500000, y = 150000, dir = 0.7;
    for (int i = 0; i < n; ++i) {
        TPosRecord r;
        r.Station = spacing * i;
        r.X = x;
        r.Y = y;
        r.Height = 40 + 0.002 * i;
        r.CrossfallLeft = cross(rng);
        r.CrossfallRight = cross(rng);
        list.Append(r);
        if (loop) {
            dir += 2 * M_PI / n;
        } else if (hairpin && i == n / 2) {
            // Three spacings across, then back the other way.
            x += 3 * spacing * std::cos(dir + M_PI / 2), y += 3 * spacing * std::sin(dir + M_PI / 2);
            dir += M_PI;
            continue;
        } else {
            dir += turn(rng);
        }
        const double s = spacing * jitter(rng);
        x += s * std::cos(dir), y += s * std::sin(dir);
    }
    list.ComputeDirections();
    return list;
}

// The grid cells in front of the tree give the scan's answer, bit for bit: on lines of many
// spacings, for points on the line, near it and far off (where a cell's candidates are many and
// the tree answers), on lines that turn back beside themselves or close on their head (runs
// that cannot be short), asked twice so that the kept cells answer too.
TEST(TlPosNearest, GridCellsGiveTheScansAnswerNearAndFarFromTheLine) {
    std::mt19937 rng(20261215);
    struct Case {
        int samples;
        double spacing;
        bool hairpin, loop;
    } cases[] = {{33, 0.5, false, false},   {400, 0.5, false, false}, {3000, 0.5, false, false},
                 {2000, 0.01, false, false}, {2000, 25, false, false}, {1500, 0.5, true, false},
                 {1200, 2, false, true},     {300, 1, true, true}};
    for (const Case& c : cases) {
        TListPos list = SmoothLine(rng, c.samples, c.spacing, c.hairpin, c.loop);
        std::uniform_int_distribution<int> pick(0, c.samples - 1);
        std::uniform_real_distribution<double> unit(-1, 1);
        std::vector<std::pair<double, double>> points;
        // Out to 0.1, 1, 10, 100 and 10000 cell widths (a cell is a few spacings wide).
        for (const double reach : {0.0, 0.8, 8.0, 80.0, 800.0, 80000.0})
            for (int q = 0; q < 120; ++q) {
                const TPosRecord& s = list.At(pick(rng));
                points.emplace_back(s.X + reach * c.spacing * unit(rng), s.Y + reach * c.spacing * unit(rng));
            }
        const std::string where = std::to_string(c.samples) + " samples " + std::to_string(c.spacing) + " apart";
        CompareAt(list, points, where);
        CompareAt(list, points, where + ", again");
    }
}

// Points on the cells' edges and corners, and halfway between samples, where distances tie: a
// line of samples on a 1 m lattice (a cell then is a whole number of metres wide and its edges lie
// on whole metres), stepping along either axis, with repeated samples and a stretch that comes
// back along itself. Every point of a 0.125 m lattice around part of it.
TEST(TlPosNearest, GridCellsGiveTheScansAnswerOnCellEdgesAndTies) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> axis(0, 3), repeat(0, 9);
    TListPos list;
    int x = 6500000, y = 150000;
    for (int i = 0; i < 600; ++i) {
        TPosRecord r;
        r.Station = i;
        r.X = x;
        r.Y = y;
        r.Height = 30 + 0.01 * i;
        r.CrossfallLeft = -1;
        r.CrossfallRight = 2;
        list.Append(r);
        if (repeat(rng) == 0) continue;   // the same position again
        const int a = axis(rng);
        // Mostly on towards +x and +y; between samples 300 and 340 back along -x.
        if (i >= 300 && i < 340) --x;
        else if (a < 2) ++x;
        else ++y;
    }
    list.ComputeDirections();
    std::vector<std::pair<double, double>> points;
    for (int s = 0; s < 600; s += 37) {
        const TPosRecord& r = list.At(s);
        for (double dx = -20; dx <= 20; dx += 0.125)
            for (double dy = -20; dy <= 20; dy += 2.125) points.emplace_back(r.X + dx, r.Y + dy);
    }
    CompareAt(list, points, "lattice line");
}

// The kept cells follow every change of the list: a point's cell is kept before the change and
// asked again after it; a copy keeps its own cells. A short list keeps few cells: when its table
// is full it is emptied and fills again, with the same results.
TEST(TlPosNearest, KeptGridCellsFollowChangesAndOverflow) {
    std::mt19937 rng(21);
    TListPos list = SmoothLine(rng, 800, 0.5, false, false);
    std::vector<std::pair<double, double>> points;
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 800; i += 7) points.emplace_back(list.At(i).X + 6 * unit(rng), list.At(i).Y + 6 * unit(rng));
    CompareAt(list, points, "before the changes");
    const auto moveTo = [&](int index) {
        ASSERT_TRUE(list.First());
        for (int i = 0; i < index; ++i) ASSERT_TRUE(list.Next());
    };
    // Each change moves the nearest sample of some of the points.
    TPosRecord r = list.At(400);
    r.X += 3;
    r.Height = 90;
    moveTo(400);
    ASSERT_TRUE(list.Overwrite(r));
    CompareAt(list, points, "after an overwrite");
    TListPos copy = list;
    moveTo(200);
    list.DeleteCurrent();
    CompareAt(list, points, "after a delete");
    CompareAt(copy, points, "the copy from before the delete");
    r.X = points[50].first + 0.3;
    r.Y = points[50].second;
    list.Append(r);
    list.Prepend(r);
    CompareAt(list, points, "after an append and a prepend");
    list.ComputeDirections();
    CompareAt(list, points, "after the directions were taken again");

    // 40 samples 1 m apart: the table holds about a thousand cells of 8 m; a lattice of points
    // every 8 m over 800 m by 800 m asks for ten thousand.
    TListPos small = SmoothLine(rng, 40, 1, false, false);
    std::vector<std::pair<double, double>> lattice;
    for (int i = -50; i < 50; ++i)
        for (int j = -50; j < 50; ++j) lattice.emplace_back(small.At(20).X + 8.0 * i + 0.3, small.At(20).Y + 8.0 * j + 0.6);
    CompareAt(small, lattice, "more cells than kept");
    CompareAt(small, lattice, "more cells than kept, again");
}

// Lists without a usable grid: every sample in one place (no spacing), two places only, and
// coordinates so large that a cell's run cannot be worked out within the rounding; and lists
// just long enough for the index.
TEST(TlPosNearest, ListsWithoutAUsableGridGiveTheScansAnswer) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(-1, 1);
    struct Case {
        int samples;
        double x0, step;
        int places;   // distinct positions, repeated in turn; 0: all distinct
    } cases[] = {{32, 6500000, 0.5, 0}, {33, 6500000, 0.5, 0}, {40, 6500000, 0.5, 1},
                 {40, 6500000, 0.5, 2}, {200, 1e15, 0.5, 0},   {200, 1e300, 1e290, 0},
                 {200, -3e5, 1e-9, 0}};
    for (const Case& c : cases) {
        TListPos list;
        for (int i = 0; i < c.samples; ++i) {
            TPosRecord r;
            r.Station = i;
            const int k = c.places ? i % c.places : i;
            r.X = c.x0 + c.step * k;
            r.Y = 150000 + c.step * k * 0.5;
            r.Height = 10 + i;
            list.Append(r);
        }
        list.ComputeDirections();
        std::vector<std::pair<double, double>> points;
        for (int q = 0; q < 200; ++q) {
            const TPosRecord& s = list.At(q % c.samples);
            const double reach = c.step * (q % 4 == 0 ? 0.3 : q % 4 == 1 ? 5 : q % 4 == 2 ? 50 : 5000);
            points.emplace_back(s.X + reach * unit(rng), s.Y + reach * unit(rng));
        }
        CompareAt(list, points, std::to_string(c.samples) + " samples from " + std::to_string(c.x0));
    }
}

}  // namespace
