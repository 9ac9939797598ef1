/*
 * Loads a VL1 road: it samples the point alignment, gives heights from the LPL profile, and builds
 * a TRoadDesign of cross sections (from TVV or default shapes, adjusted by PLF) and, in active
 * mode, layers from OVB. LoadFileTypeAnpakkeVL1 drives the steps in a fixed order. Sampling comes
 * first, since the profile and the default sections take their stations from the samples. Sections
 * come before the side-column height shift and before the reference section, and layers come
 * before the edge matching against that section's labels. The VL1 and LPL data lines share
 * forEachNumberLine, while TVV, OVB and the LPL label are read from fixed or label-derived
 * character columns.
 */
#include "FileTypeVL1.h"

#include "Angles.h"
#include "Clothoid.h"
#include "DesignText.h"
#include "Numbers.h"
#include "PlfRows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStep = kClothoidSampleStepM;
// A sentinel far below any wrapped direction. Only the first element's check against -4 pi uses
// it.
constexpr double kNoDirection = -6 * kPi;   // no element has set the running direction yet
// Stations of the 5 mm walk add up with rounding; a sample this close to an element's start is at it.
constexpr double kJointSlack = 1e-6;

void report(const TLinSink& sink, const std::string& text) {
    if (sink.Report) sink.Report(text);
}

std::string trimmed(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

// Columns first..last (1-based, inclusive) of a line, shorter at its end.
std::string_view columns(std::string_view line, size_t first, size_t last) {
    // Example: columns("ABCDEF", 2, 4) is "BCD", and columns("ABC", 2, 9) is "BC". A start past
    // the end gives an empty view.
    if (first < 1 || first > line.size() || last < first) return {};
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

double safe(std::string_view text) { return static_cast<double>(StrToFloatSafe(text)); }

std::string fixed3(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// The data lines of a VL1 or LPL text: fields 1..count as numbers; a line with fewer fields is
// passed over, one with a bad number skipped and reported.
template <class Each>
void forEachNumberLine(std::string_view text, size_t count, const std::string& source, const TLinSink& sink,
                       Each each) {
    TSkippedLines skipped(source, sink.Report);
    const auto lines = SplitDesignLines(text);
    double v[5];
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto f = SplitDesignFields(CommasToBlanks(lines[i]), kRoadFieldCount);
        if (f.size() < count + 1) {
            // A short line is reported unless it is blank, so only blank lines pass without a
            // word.
            if (!IsBlankDesignLine(lines[i]))
                skipped.Skip(i + 1, std::to_string(f.size()) + " fields where " + std::to_string(count + 1) +
                                        " are needed");
            continue;
        }
        bool ok = true;
        for (size_t k = 0; k < count && ok; ++k) {
            if (!platform::ParseDecimal(f[k + 1], v[k], platform::kDesignDecimal)) {
                skipped.Skip(i + 1, ReportQuote(f[k + 1]) + " is not a number");
                ok = false;
            }
        }
        if (ok && !each(v)) break;
    }
    skipped.Finish();
}

// Nothing in this file catches the exception, so a zero radius aborts SampleVl1Points and the
// loader along with it.
double stepAngle(double radius, double station, const std::string& source) {
    if (radius == 0)
        throw std::runtime_error(source + ": the transition at station " + fixed3(station) +
                                 " takes its curvature from a zero radius");
    return ClothoidStepAngle(radius);
}

}  // namespace

std::vector<TVl1Point> ParseVl1Points(std::string_view text, const std::string& source, const TLinSink& sink) {
    std::vector<TVl1Point> points;
    forEachNumberLine(text, 5, source, sink, [&](const double* v) {
        points.push_back({v[0], v[1], v[2], v[3], v[4]});
        return true;
    });
    return points;
}

void SampleVl1Points(const std::vector<TVl1Point>& input, std::vector<TPosRecord>& samples, const std::string& source,
                     const TLinSink& sink) {
    // Samples already in the vector before this call are never trimmed or discarded; both the
    // joint trimming and the restart stop at this index.
    const size_t first = samples.size();
    double running = kNoDirection;
    // At most two passes. The second runs only when the first element is a transition, and it
    // always returns, because running then holds a difference of two atan2 angles, which lies well
    // above -4 pi.
    for (int pass = 0; pass < 2; ++pass) {
        struct Pt {
            TVl1Point p;
            double start = 0, end = 0;   // start and end radius as the walk sees them
        };
        std::vector<Pt> pts;
        // start begins as the point's radius; end is filled as each point is reached, so B.end is
        // final by the time a later element looks back.
        for (const TVl1Point& p : input) pts.push_back({p, p.Radius, 0});
        bool realign = false;
        double realignBeta1 = 0, realignBeta2 = 0;
        bool full = false;
        for (size_t i = 0; i + 1 < pts.size() && !full; ++i) {
            Pt& P = pts[i];
            const Pt& C = pts[i + 1];
            // The point before P; the first pair looks back at P itself, which ends no element yet.
            const Pt B = i > 0 ? pts[i - 1] : Pt{P.p, P.start, 0};
            const bool transition = P.p.Mark != 0;
            if (!transition) {
                P.end = P.start;
            } else {
                // A transition ends at the next point's radius. When its own radius is 0, it
                // starts at the end radius of the element before it.
                P.end = C.start;
                if (P.start == 0) P.start = B.end;
            }
            // A gap of 0.1 m or less, including a zero or negative one, samples nothing.
            const double L = C.p.Station - P.p.Station;
            if (L <= 0.1) {
                P.start = 0;   // a later element looking back sees no curve here
                continue;
            }
            if (L > kLinMaxElementLengthM) {
                report(sink, source + ": the element at station " + fixed3(P.p.Station) + " is " + fixed3(L) +
                                 " m long; it is left out");
                continue;
            }
            bool trimmedJoint = false;
            // The first append of an element drops this call's samples at or beyond the element's
            // start. Example: a straight that overshoots to station 100.3 before an element
            // starting at 100 loses that sample, and 100 itself comes from the new element.
            auto append = [&](const TPosRecord& s) {
                if (!trimmedJoint) {
                    while (samples.size() > first && samples.back().Station >= P.p.Station - kJointSlack)
                        samples.pop_back();
                    trimmedJoint = true;
                }
                // Once the cap is reached, every later append refuses, the report is made once per
                // pass, and the element loop stops.
                if (samples.size() >= kLinMaxSamples) {
                    if (!full)
                        report(sink, source + ": more than " + std::to_string(kLinMaxSamples) +
                                         " samples; the line ends at station " + fixed3(s.Station));
                    full = true;
                    return false;
                }
                samples.push_back(s);
                return true;
            };
            TPosRecord s;
            s.Station = P.p.Station, s.X = P.p.X, s.Y = P.p.Y;
            if (!transition && P.start == 0) {
                // Straight, with one sample beyond its end.
                const double dir = GonNormalized(100.0 - std::atan2(C.p.X - P.p.X, C.p.Y - P.p.Y) * 200.0 / kPi);
                const double t = dir * kPi / 200.0;
                running = t;
                s.Direction = dir;
                for (int k = 0;; ++k) {
                    const double d = kStep * k;
                    TPosRecord q = s;
                    q.Station = P.p.Station + d, q.X = P.p.X + d * std::cos(t), q.Y = P.p.Y + d * std::sin(t);
                    if (!append(q) || q.Station > C.p.Station) break;
                }
            } else if (!transition) {
                const double R = P.start;
                // A chord of 0.01 m or less adds no samples and leaves running unchanged.
                const double c = std::hypot(C.p.X - P.p.X, C.p.Y - P.p.Y);
                if (c > 0.01) {
                    // a is the angle between the chord and the radius at P. The clamp keeps acos
                    // defined when the chord comes out longer than the diameter.
                    const double a = std::acos(std::clamp(c / (2 * R), -1.0, 1.0));
                    double theta, cx, cy;
                    // An arc of half a turn or less takes the centre on one side of the chord; a
                    // longer one takes the other side, and theta then turns by pi to point from
                    // the centre to P.
                    if (L / std::abs(R) <= kPi) {
                        theta = a + kPi / 2 - std::atan2(P.p.X - C.p.X, P.p.Y - C.p.Y);
                        cx = P.p.X - R * std::cos(theta), cy = P.p.Y - R * std::sin(theta);
                    } else {
                        theta = kPi / 2 - a - std::atan2(C.p.X - P.p.X, C.p.Y - P.p.Y);
                        cx = P.p.X + R * std::cos(theta), cy = P.p.Y + R * std::sin(theta);
                        theta += kPi;
                    }
                    for (int k = 0;; ++k) {
                        const double d = kStep * k;
                        const double u = theta + d / R;
                        TPosRecord q = s;
                        q.Station = P.p.Station + d, q.X = cx + R * std::cos(u), q.Y = cy + R * std::sin(u);
                        // The tangent is the radius angle plus a right angle, that is plus 100
                        // gon.
                        q.Direction = GonNormalized(u * 200.0 / kPi + 100.0);
                        if (!append(q) || q.Station >= C.p.Station) break;
                    }
                    // The end tangent comes from the exact length. Only one wrap follows, so
                    // running is brought into [0, 2 pi) only when it is off by less than a full
                    // turn.
                    running = theta + L / R + kPi / 2;
                }
                if (running >= 2 * kPi) running -= 2 * kPi;
                else if (running < 0) running += 2 * kPi;
            } else {
                // Transition: start and end curvature by the radii around it.
                double k0, k1;
                // Curvature at each end comes from radii: both of P's own radii; the previous
                // point's start radius (entering from straight); the previous element's end, or
                // its start (leaving to straight); or the next point's radius.
                if (P.start != 0 && P.end != 0) {
                    k0 = stepAngle(P.start, P.p.Station, source), k1 = stepAngle(P.end, P.p.Station, source);
                } else if (P.start == 0 && P.end == 0) {
                    k0 = 0, k1 = stepAngle(B.start, P.p.Station, source);
                } else if (P.end == 0) {
                    k0 = stepAngle(B.end != 0 ? B.end : B.start, P.p.Station, source), k1 = 0;
                } else {
                    k0 = 0, k1 = stepAngle(C.start, P.p.Station, source);
                }
                double phi = running;
                // A transition that opens the line has no running direction. It is walked from
                // direction 0 and then realigned.
                if (i == 0 && running < -4 * kPi) {
                    phi = 0;
                    realign = true;
                }
                // The walk's start record carries P's mark value, normalized as gon, as its
                // direction.
                s.Direction = GonNormalized(P.p.Mark);
                TClothoidWalk walk(s, phi, k0, k1, L);
                bool room = true;
                // Far from station 0 a 5 mm step may not move the station at all: the length bounds the walk too.
                const double maxSteps = L / kClothoidStepM + 2;
                for (double steps = 0; room && walk.Point().Station <= C.p.Station && steps <= maxSteps; ++steps) {
                    if (walk.SampleDue()) room = append(walk.Point());
                    walk.Step();
                }
                // The end point is appended as well; the next element's first append trims it
                // again when it lies at or past that element's start.
                if (room) append(walk.Point());
                running = walk.Phi();
                if (realign) {
                    // Example: if the walk from direction 0 ends at bearing 0.3 rad from P, and C
                    // lies at bearing 1.0 rad, the second pass starts at 0.7 rad, turning the
                    // whole transition about P so that it heads for C.
                    realignBeta1 = std::atan2(walk.Point().Y - P.p.Y, walk.Point().X - P.p.X);
                    realignBeta2 = std::atan2(C.p.Y - P.p.Y, C.p.X - P.p.X);
                    break;
                }
            }
        }
        if (!realign) return;
        // A first element that is a transition: start again in the direction that makes it end at the next point.
        samples.resize(first);
        running = realignBeta2 - realignBeta1;
    }
}

std::vector<TLplPoint> ParseLplPoints(std::string_view text, std::string& label, const std::string& source,
                                      const TLinSink& sink) {
    std::vector<TLplPoint> points;
    const auto lines = SplitDesignLines(text);
    label.clear();
    if (!lines.empty()) {
        // Padding lets a short header still be cut at columns 53 to 59, giving an empty label when
        // the header does not reach them.
        const std::string header = std::string(lines[0]) + std::string(73, ' ');
        label = trimmed(columns(header, 53, 59));
    }
    forEachNumberLine(text, 3, source, sink, [&](const double* v) {
        // A station below kProfileEndStation ends the profile, and lines that are all zero are
        // passed over.
        if (v[0] < kProfileEndStation) return false;
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) return true;
        points.push_back({v[0], v[1], v[2]});
        return true;
    });
    return points;
}

void ApplyLplHeights(std::vector<TPosRecord>& samples, const std::vector<TLplPoint>& profile) {
    if (samples.empty() || profile.empty()) return;
    // Stage 1: grade lines.
    if (profile.front().Station > samples.front().Station) {
        const auto keep = std::find_if(samples.begin(), samples.end(),
                                       [&](const TPosRecord& s) { return s.Station >= profile.front().Station; });
        samples.erase(samples.begin(), keep);
        if (samples.empty()) return;
    }
    const size_t m = profile.size();
    size_t k = 0;
    bool enclosed = false;
    for (size_t j = 0; j < samples.size(); ++j) {
        const double st = samples[j].Station;
        while (k + 1 < m && profile[k + 1].Station <= st) ++k;
        if (k + 1 >= m || st < profile[k].Station) {
            // Beyond the last point: the height of the sample before.
            samples[j].Height = enclosed && j > 0 ? samples[j - 1].Height : 0.0;
            continue;
        }
        const TLplPoint& P = profile[k];
        const TLplPoint& Q = profile[k + 1];
        const double g = P.Station == Q.Station ? P.Height - Q.Height
                                                : (P.Height - Q.Height) / (P.Station - Q.Station);
        samples[j].Height = P.Height + (st - P.Station) * g;
        enclosed = true;
    }
    if (!enclosed) return;
    // Stage 2: vertical circles.
    for (size_t i = 1; i + 1 < m; ++i) {
        const TLplPoint& A = profile[i - 1];
        const TLplPoint& P = profile[i];
        const TLplPoint& Q = profile[i + 1];
        double R = P.Radius;
        if (R == 0) continue;
        const double a1 = std::atan2(P.Height - A.Height, P.Station - A.Station);
        const double a2 = std::atan2(Q.Height - P.Height, Q.Station - P.Station);
        // A falling change of grade flips the sign. Example: radius 2000 with grades 0 then 0.02
        // gives R = 2000 and T = 40, so s1 = P-20 and s2 = P+20 with the centre 2000 m above. At P
        // the height is hs + 2000(1 - cos 0.01), about hs + 0.1.
        if (a2 - a1 < 0) R = -R;
        const double T = (a2 - a1) * R;
        const double s1 = P.Station - T / 2, s2 = P.Station + T / 2;
        const double hs = A.Height + std::sin(a1) * (s1 - A.Station);
        const double hc = hs + R * std::cos(a1);
        // From the last sample before s1 up to the last sample before s2.
        size_t j = 0;
        while (j + 1 < samples.size() && samples[j + 1].Station < s1) ++j;
        for (; j < samples.size() && samples[j].Station < s2; ++j)
            samples[j].Height = hc - R * std::cos(a1 + (samples[j].Station - s1) / R);
        // A sample falling exactly on s2 copies the height of the sample before it.
        if (j < samples.size() && j > 0 && samples[j].Station == s2) samples[j].Height = samples[j - 1].Height;
    }
}

// Five points with the centre third. Both shoulders take the same shoulderOffset, and the outer
// two take offset 9997 with kNoHeight.
TTVVRecord DefaultRoadSection(double station, double shoulderOffset) {
    TTVVRecord r;
    r.CentreIndex = 3, r.PointCount = 5, r.Station = station, r.LeadValue = 0;
    const struct {
        const char* label;
        const char* name;
        double offset, height;
    } p[5] = {{"-7.1", "V.Fyll", 9997, kNoHeight},
              {"-2.2", "V.Skuld", shoulderOffset, 0},
              {".0", "Cl", 0, 0},
              {"2.2", "H.Skuld", shoulderOffset, 0},
              {"7.1", "H.Fyll", 9997, kNoHeight}};
    for (size_t i = 0; i < 5; ++i) {
        r.PointNames[i] = {p[i].label, p[i].name};
        r.Points[i] = {p[i].offset, 0, p[i].height};
    }
    return r;
}

namespace {

// Completes a section whose point values are the absolute heights (or slope ratios) of its line.
void completeSection(TTVVRecord& r, const std::array<double, kTVVMaxPoints>& value) {
    // The centre's height is zeroed while the sides are worked out, so each side height becomes
    // relative to the centre and the first slope on each side is measured from it.
    const int32_t c = r.CentreIndex, n = r.PointCount;
    auto pt = [&](int32_t k) -> TTVVPoint& { return r.Points[static_cast<size_t>(k - 1)]; };
    const double hc = value[static_cast<size_t>(c - 1)];
    pt(c).Height = 0, pt(c).Slope = 0;
    auto side = [&](int32_t k, int32_t inner) {
        TTVVPoint& p = pt(k);
        const TTVVPoint& nb = pt(inner);
        const double v = value[static_cast<size_t>(k - 1)];
        // Points beyond kSlopePointOffsetM keep their value as a slope, times 100, with kNoHeight.
        if (p.Offset > kSlopePointOffsetM) {
            p.Slope = v * 100, p.Height = kNoHeight;
            return;
        }
        p.Height = v - hc;
        const double d = p.Offset - nb.Offset;
        // Slope in percent to the inner neighbour. Example: 0.07 m lower over 3.5 m gives -2.
        // Within 0.01 m, the neighbour's slope is repeated.
        p.Slope = d >= 0.01 ? (p.Height - nb.Height) / d * 100 : nb.Slope;
    };
    for (int32_t k = c - 1; k >= 1; --k) side(k, k + 1);
    // A slope point moves out to the first point; the points between copy the one inside it.
    for (int32_t k = c - 1; k >= 2; --k)
        if (pt(k).Height < -9990) pt(k - 1) = pt(k), pt(k) = pt(k + 1), pt(k).Slope = 0;
    for (int32_t k = c + 1; k <= n; ++k) side(k, k - 1);
    for (int32_t k = c + 1; k <= n - 1; ++k)
        if (pt(k).Height < -9990) pt(k + 1) = pt(k), pt(k) = pt(k - 1), pt(k).Slope = 0;
    // Only the centre holds an absolute height; every other height stays relative to it.
    pt(c).Slope = 0, pt(c).Height = hc;
}

}  // namespace

bool ParseTVVSections(std::string_view text, TListTVV& sections, int32_t& pointCount, const std::string& source,
                      const TLinSink& sink) {
    const auto lines = SplitDesignLines(text);
    pointCount = 0;
    if (lines.size() < 2) {
        report(sink, source + ": no label line; no cross sections");
        return false;
    }
    const std::string labels = std::string(lines[1]) + ' ';
    std::vector<size_t> ends;   // 1-based position of the blank after each column
    for (size_t i = 0; i + 1 < labels.size() && ends.size() < static_cast<size_t>(kTVVMaxColumns); ++i)
        if (labels[i] != ' ' && labels[i + 1] == ' ') ends.push_back(i + 2);
    TTVVRecord base;
    base.PointCount = std::max<int32_t>(1, static_cast<int32_t>(ends.size()));
    base.CentreIndex = 1;
    pointCount = static_cast<int32_t>(ends.size());
    // When the first two labels end at 18 and 26, columns 1 to 9 hold a lead value, and the first
    // point column starts at 10.
    const bool leading = ends.size() >= 2 && ends[0] == 18 && ends[1] == 26;
    const size_t start = leading ? 10 : 1;
    auto cell = [&](std::string_view line, size_t k) {   // point column k, 1-based
        const size_t from = k == 1 ? start : ends[k - 2];
        return trimmed(columns(line, from, ends[k - 1] - 1));
    };
    auto lead = [&](std::string_view line) { return leading ? trimmed(columns(line, 1, 9)) : std::string(); };
    int32_t centre = 0;
    for (size_t k = 1; k <= ends.size(); ++k) {
        const std::string l = cell(labels, k).substr(0, 15);
        base.PointNames[k - 1].Label = l;
        // The last column whose label evaluates to 0 becomes the centre.
        if (safe(l) == 0) centre = static_cast<int32_t>(k);
    }
    if (ends.size() <= 1) centre = 1;
    if (centre < 1) {
        report(sink, source + ": no column label of value 0 marks the centre line; no cross sections are read");
        return false;
    }
    base.CentreIndex = centre;
    if (lines.size() > 2)
        for (size_t k = 1; k <= ends.size(); ++k) base.PointNames[k - 1].Name = cell(lines[2], k).substr(0, 15);
    const size_t n = ends.size();
    TTVVRecord r = base;
    std::array<double, kTVVMaxPoints> value{};
    bool haveOffsets = false;
    // Non-blank data lines alternate: an offset line (with the station in the lead) and then a
    // value line that completes the section. Blank lines do not break the pairing, and a final
    // offset line with no value line adds nothing.
    for (size_t i = 3; i < lines.size(); ++i) {
        if (IsBlankDesignLine(lines[i])) continue;
        if (!haveOffsets) {
            r = base;
            r.Station = leading ? safe(lead(lines[i])) : 0;
            for (size_t k = 1; k <= n; ++k) r.Points[k - 1].Offset = safe(cell(lines[i], k));
            haveOffsets = true;
            continue;
        }
        r.LeadValue = leading ? safe(lead(lines[i])) : 0;
        value.fill(0);
        for (size_t k = 1; k <= n; ++k) value[k - 1] = safe(cell(lines[i], k));
        if (n == 0) value[0] = 0;
        completeSection(r, value);
        sections.Append(r);
        haveOffsets = false;
    }
    // True even when no section was read; only a missing label line or a missing centre gives
    // false.
    return true;
}

void ParseOVB(std::string_view text, double ovbLevelVariable, TListOVB& layers, std::array<std::string, 10>& titles,
              std::array<std::array<double, 2>, 7>& edgeRows) {
    const auto lines = SplitDesignLines(text);
    size_t i = 0;
    const bool hashHeader = !lines.empty() && !lines[0].empty() && lines[0][0] == '#';
    if (hashHeader)
        for (int skipped = 0; skipped < 3 && i < lines.size() && !lines[i].empty() && lines[i][0] == '#'; ++skipped) ++i;
    if (i < lines.size()) {
        static constexpr size_t kTitleColumns[11] = {1, 13, 20, 27, 34, 42, 50, 58, 66, 74, 82};
        const std::string t = std::string(lines[i]) + std::string(81, ' ');
        for (size_t k = 0; k < 10; ++k)
            titles[k] = std::string(columns(t, kTitleColumns[k], kTitleColumns[k + 1] - 1));
        ++i;
    }
    static constexpr size_t kValueColumns[13] = {1, 13, 20, 27, 34, 42, 50, 58, 66, 74, 82, 90, 0};
    static constexpr int kValueIndex[11] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
    while (i < lines.size()) {
        std::string_view line = lines[i];
        // A single blank line is stepped over.
        if (line.empty() && i + 1 < lines.size()) line = lines[++i];
        if (!line.empty() && line[0] == '#') break;
        // A '#' line, or a line starting with this text, ends the layer table.
        if (line.substr(0, 12) == "  -99999.990") break;
        const std::string padded = std::string(line) + std::string(90, ' ');
        TOVBRecord rec;
        for (size_t k = 0; k < 11; ++k)
            rec.Values[static_cast<size_t>(kValueIndex[k])] =
                safe(columns(padded, kValueColumns[k], kValueColumns[k + 1] - 1));
        // Values 2 to 4 become running sums from value 1. Example: 0.05, 0.10 and 0.30 turn into
        // 0.15 and 0.45 at values 2 and 3.
        rec.Values[2] += rec.Values[1];
        rec.Values[3] += rec.Values[2];
        rec.Values[4] += rec.Values[3];
        rec.Values[5] = -ovbLevelVariable;
        layers.Append(rec);
        ++i;
    }
    // The edge rows follow the table's end line.
    ++i;
    const size_t w = hashHeader ? 11 : 9;
    if (hashHeader) ++i;
    for (auto& row : edgeRows) row = {0, 0};
    for (size_t row = 0; row < edgeRows.size() && i < lines.size(); ++row, ++i) {
        std::string_view line = lines[i];
        // A line starting with 'O' is passed over, and the line after it is read in its place.
        if (!line.empty() && line[0] == 'O') {
            if (++i >= lines.size()) break;
            line = lines[i];
        }
        if (line.empty()) break;
        const std::string padded = std::string(line) + std::string(16, ' ');
        // Example: with w = 9, columns 1 to 9 give the left value and columns 10 to 18 the right.
        edgeRows[row] = {safe(columns(padded, 1, w)), safe(columns(padded, w + 1, 2 * w))};
    }
}

namespace {

std::string companion(const std::string& path, const char* extension) {
    if (path.size() < 3) return {};
    // Example: "road.VL1" becomes "road.LPL" before being resolved. A path shorter than three
    // characters gives an empty path.
    return ResolveDesignPath(path.substr(0, path.size() - 3) + extension);
}

}  // namespace

bool LoadFileTypeAnpakkeVL1(TListPos& List, const std::string& Path, int Mode, TRoadDesign& road,
                            const TRoadReaderOptions& options, const TLinSink& sink) {
    // Both outputs are emptied first, so a failed load leaves no earlier data behind.
    List = TListPos();
    road = TRoadDesign();
    const std::string name = DesignFileName(Path);
    std::string text;
    if (!ReadDesignFile(Path, text)) {
        report(sink, name + ": could not be read; no road");
        return false;
    }
    std::vector<TPosRecord> samples;
    SampleVl1Points(ParseVl1Points(text, name, sink), samples, name, sink);

    const std::string lplPath = companion(Path, "LPL");
    std::string lpl;
    // Without a profile, the samples are still appended without heights, but the call returns
    // false and no sections are built.
    if (!ReadDesignFile(lplPath, lpl)) {
        for (const TPosRecord& s : samples) List.Append(s);
        report(sink, name + ": no readable profile (" + DesignFileName(lplPath) + "); the road has no heights");
        return false;
    }
    const auto profile = ParseLplPoints(lpl, road.ProfileLabel, DesignFileName(lplPath), sink);
    ApplyLplHeights(samples, profile);
    // A profile label with a non-zero value marks the profile as belonging to a side column rather
    // than the centre line.
    const bool sideColumn = StrToFloatAny(road.ProfileLabel) != 0;

    // Cross sections.
    TRoadDesign& r = road;
    // Sections are read in active mode, or whenever a side column must be shifted.
    const bool wanted = Mode == kLinModeActiveFile || sideColumn;
    const std::string tvvPath = companion(Path, "TVV");
    int32_t headerPoints = 0;
    const double firstStation = samples.empty() ? 0 : samples.front().Station;
    const double lastStation = samples.empty() ? 0 : samples.back().Station;
    if (wanted && DesignPathExists(tvvPath)) {
        std::string tvv;
        if (ReadDesignFile(tvvPath, tvv)) {
            r.SectionsRead = ParseTVVSections(tvv, r.Sections, headerPoints, DesignFileName(tvvPath), sink);
        } else {
            report(sink, DesignFileName(tvvPath) + ": could not be read; no cross sections");
        }
    } else if (wanted) {
        // With no TVV file, two default sections with shoulder offset 500 are placed at the first
        // and last sample stations.
        r.Sections.Append(DefaultRoadSection(firstStation, 500));
        r.Sections.Append(DefaultRoadSection(lastStation, 500));
        r.DefaultSectionsUsed = true;
    }
    // Fewer than three label columns count as too few points for a road.
    if (r.SectionsRead && headerPoints < 3) {
        // Too few points for a road: the default shape, at the head and the tail so stations stay in order.
        r.Sections.Prepend(DefaultRoadSection(firstStation, 10));
        r.Sections.Append(DefaultRoadSection(lastStation, 10));
    }
    if (r.SectionsRead) ApplyPLF(Path, r.Sections);

    // A profile given for a side column: heights of the centre line.
    TTVVRecord reference;
    reference.CentreIndex = 0, reference.PointCount = 0;
    // The reference section is the first in active mode and the last otherwise. An empty list
    // leaves a zero point count, so the right edges below become 0.
    if (!r.Sections.IsEmpty()) reference = r.Sections.At(Mode == kLinModeActiveFile ? 0 : r.Sections.Count() - 1);
    if (r.SectionsRead && sideColumn && !r.Sections.IsEmpty()) {
        const TTVVRecord& first = r.Sections.At(0);
        reference = first;
        int32_t match = 0;
        for (int32_t k = 1; k <= first.PointCount; ++k)
            if (first.PointNames[static_cast<size_t>(k - 1)].Label == road.ProfileLabel) match = k;
        if (match == 0) {
            report(sink, DesignFileName(lplPath) + ": the profile label " + ReportQuote(road.ProfileLabel) +
                             " names no cross-section column; the heights are those of the profile");
        } else {
            // The shift uses the column one step toward the centre from the matched label.
            // Example: centre 3 with the label at column 1 gives level 2. A match at the column
            // next to the centre lands on the centre, and the heights then stay as the profile
            // gives them.
            const int32_t level = match < first.CentreIndex ? match + 1 : match > first.CentreIndex ? match - 1 : match;
            if (level != first.CentreIndex)
                for (TPosRecord& s : samples) s.Height -= r.Sections.PointHeightAt(level, s.Station);
        }
    }

    if (Mode == kLinModeActiveFile) {
        r.OVBTitles = {"Profilnr.", "Asfalt", "B.lag", "F.lag", "Lag 4", "Lut.t.v", "Lut.t.h", "H-min", "plac", "lutning"};
        const std::string ovbPath = companion(Path, "OVB");
        std::string ovb;
        if (DesignPathExists(ovbPath)) {
            if (ReadDesignFile(ovbPath, ovb)) {
                ParseOVB(ovb, options.OVBLevelVariableM, r.Layers, r.OVBTitles, r.OVBEdgeRows);
                r.LayersRead = true;
            } else {
                report(sink, DesignFileName(ovbPath) + ": could not be read; no layers");
            }
        }
    }
    r.LeftInnerEdge = r.LeftOuterEdge = 1;
    r.RightInnerEdge = r.RightOuterEdge = reference.PointCount;
    // Edge columns default to the outermost ones. A label within 0.01 of an edge-row value
    // overrides the default, and a later column wins a tie.
    if (r.LayersRead) {
        for (int32_t k = 1; k <= reference.PointCount; ++k) {
            const double v = safe(reference.PointNames[static_cast<size_t>(k - 1)].Label);
            if (std::abs(r.OVBEdgeRows[0][0] - v) < 0.01) r.LeftInnerEdge = k;
            if (std::abs(r.OVBEdgeRows[0][1] - v) < 0.01) r.RightInnerEdge = k;
            if (std::abs(r.OVBEdgeRows[1][0] - v) < 0.01) r.LeftOuterEdge = k;
            if (std::abs(r.OVBEdgeRows[1][1] - v) < 0.01) r.RightOuterEdge = k;
        }
    }
    r.SelectedLevel = reference.CentreIndex;
    r.SurfaceHeightMode = 0;
    for (const TPosRecord& s : samples) List.Append(s);
    return true;
}
