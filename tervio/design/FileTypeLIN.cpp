/*
 * Turns a LIN file of alignment elements into position records spaced by the sample step, then
 * gives them heights from a companion PRF profile and crossfalls from a companion SKV file, both
 * found by replacing the last three characters of the path. LoadFileTypeLfv runs the steps in
 * order: parse the elements, sample them, apply the profile, apply the crossfalls, then append to
 * the list. SampleLinElements carries the running direction from element to element to decide
 * break markers, which go to sink.BreakMarker. ApplyProfile and ApplyCrossfalls walk samples and
 * points with forward-only indices, so both expect ascending stations. Bad lines are skipped and
 * reported through TSkippedLines; other problems go to sink.Report.
 */
#include "FileTypeLIN.h"

#include "Angles.h"
#include "Clothoid.h"
#include "DesignText.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A jump larger than this between the previous element's last sample and the next element's start,
// in x or y, gives a kind-1 break marker.
constexpr double kBreakGapM = 0.5;
// A straight that turns more than this from the running direction gets a kind-2 marker instead of
// kind 1.
constexpr double kKind2TurnRad = kPi / 8;   // 25 gon
// Arcs and transitions get a kind-1 marker only when they turn more than this.
constexpr double kCurveTurnRad = 0.01;
// Only the start value of each crossfall span is clamped to ±500.
constexpr double kCrossfallLimit = 500.0;

void report(const TLinSink& sink, const std::string& text) {
    if (sink.Report) sink.Report(text);
}

// The fields of one data line, or false when fewer than `required` fields are present.
bool fieldsOf(std::string_view line, size_t required, std::vector<std::string>& fields) {
    // Commas count as field separators.
    fields = SplitDesignFields(CommasToBlanks(line));
    return fields.size() >= required;
}

std::string fieldCount(size_t have, size_t required) {
    return std::to_string(have) + (have == 1 ? " field" : " fields") + " where " + std::to_string(required) +
           " are needed";
}

// Converts fields[first..first+count); on a bad number skips the line (lineIndex counts from 0)
// and answers false.
bool numbers(const std::vector<std::string>& fields, size_t first, size_t count, double* out, size_t lineIndex,
             TSkippedLines& skipped) {
    for (size_t i = 0; i < count; ++i) {
        if (!platform::ParseDecimal(fields[first + i], out[i], platform::kDesignDecimal)) {
            // The skipped-line number is lineIndex + 1, counting lines from 1.
            skipped.Skip(lineIndex + 1, ReportQuote(fields[first + i]) + " is not a number");
            return false;
        }
    }
    return true;
}

// The data lines of a file after its header lines: blank lines are passed over, lines with too
// few fields skipped. Calls each(lineIndex, fields) for the others.
template <class Each>
void forEachRecord(std::string_view text, size_t headerLines, size_t required, TSkippedLines& skipped,
                   Each each) {
    const auto lines = SplitDesignLines(text);
    std::vector<std::string> f;
    for (size_t i = headerLines; i < lines.size(); ++i) {
        if (IsBlankDesignLine(lines[i])) continue;
        if (!fieldsOf(lines[i], required, f)) {
            // The line number in the report is i + 1, counting lines from 1.
            skipped.Skip(i + 1, fieldCount(f.size(), required));
            continue;
        }
        each(i, f);
    }
    // Finish runs once, after the last line.
    skipped.Finish();
}

// E.g. pi/2 rad becomes 100 gon before normalizing.
double toGon(double rad) { return GonNormalized(rad * 200.0 / kPi); }

// Difference of two directions brought into (-pi, pi], so that 399.9 and 0.1 gon are close.
double turnBetween(double a, double b) {
    double d = std::remainder(a - b, 2 * kPi);
    // std::remainder can return exactly -pi; it is moved to +pi so the range is half-open.
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

enum class ElementKind { Straight, Arc, Transition };

ElementKind kindOf(const TTitRecord& e) {
    if (e.StartRadius == 0 && e.EndRadius == 0) return ElementKind::Straight;
    if (e.StartRadius != 0 && e.EndRadius == e.StartRadius) return ElementKind::Arc;
    // Radii that differ with a clothoid parameter of 0 count as a straight, e.g. start 0, end 300,
    // A 0.
    return e.ClothoidParameter == 0 ? ElementKind::Straight : ElementKind::Transition;
}

}  // namespace

void ParseLinElements(std::string_view text, const std::string& source, TListTit& elements, const TLinSink& sink) {
    TSkippedLines skipped(source, sink.Report);
    // One header line; a record needs a name plus eight numbers.
    forEachRecord(text, 1, 9, skipped, [&](size_t i, const std::vector<std::string>& f) {
        double v[8];
        if (!numbers(f, 1, 8, v, i, skipped)) return;
        TTitRecord e;
        // Only the first 15 characters of the name are kept.
        e.Name[1] = f[0].substr(0, 15);
        e.X = v[0], e.Y = v[1], e.Station = v[2], e.StartRadius = v[3];
        e.Direction = v[4], e.ClothoidParameter = v[5], e.EndRadius = v[6], e.Length = v[7];
        if (e.Length > kLinMaxElementLengthM) {
            skipped.Skip(i + 1, "element length " + ReportQuote(f[8]) + " m is out of range");
            return;
        }
        // A negative length would sample nothing and still bend the line's direction.
        if (e.Length < 0) {
            skipped.Skip(i + 1, "element length " + ReportQuote(f[8]) + " m is negative");
            return;
        }
        elements.Append(e);
    });
}

std::vector<TProfilePoint> ParseProfile(std::string_view text, const std::string& source, const TLinSink& sink) {
    std::vector<TProfilePoint> points;
    TSkippedLines skipped(source, sink.Report);
    // Six fields are required, but only fields 1 to 4 are converted.
    forEachRecord(text, 1, 6, skipped, [&](size_t i, const std::vector<std::string>& f) {
        double v[4];
        if (numbers(f, 1, 4, v, i, skipped)) points.push_back({v[0], v[1], v[2], v[3]});
    });
    return points;
}

std::vector<TCrossfallPoint> ParseCrossfalls(std::string_view text, const std::string& source, const TLinSink& sink) {
    std::vector<TCrossfallPoint> points;
    // Blanks at positions 2, 3 and 4 (counted after each removal) join a name to its number.
    std::string joined;
    for (const std::string_view raw : SplitDesignLines(text)) {
        std::string line = CommasToBlanks(raw);
        // Each test sees the line after any earlier erase, e.g. "AB 12 0.5" becomes "AB12 0.5":
        // position 1 is 'B', position 2 is erased, and position 3 is then '2'.
        for (size_t pos = 1; pos <= 3; ++pos)
            if (line.size() > pos && line[pos] == ' ') line.erase(pos, 1);
        joined += line + '\n';
    }
    TSkippedLines skipped(source, sink.Report);
    // Two header lines; field 0 is the joined name, fields 1 to 3 are numbers.
    forEachRecord(joined, 2, 4, skipped, [&](size_t i, const std::vector<std::string>& f) {
        double v[3];
        if (numbers(f, 1, 3, v, i, skipped)) points.push_back({v[0], v[1], v[2]});
    });
    return points;
}

void SampleLinElements(const TListTit& elements, std::vector<TPosRecord>& samples, const std::string& source,
                       const TLinSink& sink) {
    // A single element gives no samples.
    if (elements.Count() < 2) return;
    // Directions are stored in gon; 200 gon is pi rad.
    double running = elements.At(0).Direction * kPi / 200.0;
    double lastX = 0, lastY = 0;
    for (int32_t i = 0; i < elements.Count(); ++i) {
        const TTitRecord& e = elements.At(i);
        const double t = e.Direction * kPi / 200.0;
        const ElementKind kind = kindOf(e);
        const TWorldXYZ start{e.X, e.Y, 0};
        auto marker = [&](int k) {
            if (sink.BreakMarker) sink.BreakMarker(start, k);
        };
        // lastX/lastY are the last sample written, not the previous element's exact end, so the
        // gap test is measured from that sample.
        if (i > 0 && (std::abs(lastX - e.X) > kBreakGapM || std::abs(lastY - e.Y) > kBreakGapM)) marker(1);
        const double turn = std::abs(turnBetween(t, running));
        // Every straight gets a marker; curves only when they start turned away from the running
        // direction.
        if (kind == ElementKind::Straight)
            marker(turn > kKind2TurnRad ? 2 : 1);
        else if (turn > kCurveTurnRad)
            marker(1);
        running = t;

        TPosRecord s;
        s.Station = e.Station, s.X = e.X, s.Y = e.Y, s.Direction = GonNormalized(e.Direction);
        // The tiny epsilon keeps an exact multiple from giving one extra sample: a length of
        // exactly three steps gives samples at offsets 0, 1 and 2 steps, so the element's end
        // point is left to the next element.
        const int count = e.Length > 0 ? static_cast<int>(std::ceil(e.Length / kLinSampleStepM - 1e-12)) : 0;
        // Hitting the cap ends the whole line; samples already taken are kept.
        if (samples.size() + static_cast<size_t>(count) > kLinMaxSamples) {
            report(sink, source + ": more than " + std::to_string(kLinMaxSamples) +
                             " samples; the line ends at station " + std::to_string(e.Station));
            return;
        }
        switch (kind) {
        case ElementKind::Straight:
            for (int k = 0; k < count; ++k) {
                const double d = kLinSampleStepM * k;
                TPosRecord p = s;
                p.X = e.X + d * std::cos(t), p.Y = e.Y + d * std::sin(t), p.Station = e.Station + d;
                samples.push_back(p);
                lastX = p.X, lastY = p.Y;
            }
            break;
        case ElementKind::Arc: {
            const double r = e.StartRadius;
            // u is the direction turned by 100 gon, so the centre lies r to one side of the start
            // point; a negative r puts it on the other side.
            const double u = (e.Direction + 100.0) * kPi / 200.0;
            const double cx = e.X + r * std::cos(u), cy = e.Y + r * std::sin(u);
            for (int k = 0; k < count; ++k) {
                const double d = kLinSampleStepM * k;
                // At d = 0, a = u - pi, so the first sample is exactly the start point; the
                // direction then advances by d/r.
                const double a = t - kPi / 2 + d / r;
                TPosRecord p = s;
                p.X = cx + r * std::cos(a), p.Y = cy + r * std::sin(a), p.Station = e.Station + d;
                p.Direction = toGon(t + d / r);
                samples.push_back(p);
                lastX = p.X, lastY = p.Y;
            }
            // The arc's end direction becomes the running direction for the next element's turn
            // test.
            running = t + e.Length / r;
            break;
        }
        case ElementKind::Transition: {
            const double a0 = e.StartRadius != 0 ? ClothoidStepAngle(e.StartRadius) : 0.0;
            const double a1 = e.EndRadius != 0 ? ClothoidStepAngle(e.EndRadius) : 0.0;
            TClothoidWalk walk(s, t, a0, a1, e.Length);
            // The LIN counter runs by length: a sample for every 0.5 m of the element.
            double remaining = e.Length;
            // The walk takes its own steps; only steps where a sample is due use up length, so the
            // loop runs until the element's length is covered by samples.
            while (remaining > 0) {
                if (walk.SampleDue()) {
                    remaining -= kLinSampleStepM;
                    samples.push_back(walk.Point());
                }
                walk.Step();
            }
            if (count > 0) lastX = walk.Point().X, lastY = walk.Point().Y;
            // The walk's final direction is carried on.
            running = walk.Phi();
            break;
        }
        }
        // Curves can carry the direction past a full turn; one wrap brings it back to [0, 2pi).
        // Straights set running from their stored direction.
        if (kind != ElementKind::Straight) {
            if (running >= 2 * kPi)
                running -= 2 * kPi;
            else if (running < 0)
                running += 2 * kPi;
        }
    }
}

void ApplyProfile(std::vector<TPosRecord>& samples, const std::vector<TProfilePoint>& profile,
                  const std::string& source, const TLinSink& sink) {
    if (samples.empty() || profile.empty()) return;
    const size_t n = samples.size(), m = profile.size();
    size_t j = 0;
    while (j < n && samples[j].Station < profile[0].Station) samples[j++].Height = profile[0].Height;
    if (j == n) return;

    size_t k = 0;
    double S = 0, H = 0;
    bool startsAtSample = false;
    // The first sample lies at or after the first profile point.
    if (j == 0) {
        // The line starts inside the profile: find the pair around the first sample. The walk
        // stops at the last point, so a profile that ends before the line cannot loop.
        while (k + 1 < m && profile[k + 1].Station <= samples[0].Station) ++k;
        if (k + 1 < m) {
            // Its height comes from the grade of the profile point below it, and the interpolation
            // starts from this sample instead of the point.
            samples[0].Height = profile[k].Height + (samples[0].Station - profile[k].Station) * profile[k].Grade;
            S = samples[0].Station, H = samples[0].Height;
            startsAtSample = true;
            j = 1;
        }
    }
    bool circleMissReported = false;
    for (; k + 1 < m && j < n; ++k) {
        const TProfilePoint& P = profile[k];
        const TProfilePoint& Q = profile[k + 1];
        if (!startsAtSample) S = P.Station, H = P.Height;
        startsAtSample = false;
        const double R = P.Radius, g = P.Grade;
        const double root = std::sqrt(1 + g * g);
        // cs and ch are the centre of the vertical circle of radius R that touches the grade line
        // at P. For g = 0 and R = 1000, the centre is 1000 above P, and at P's station the height
        // is ch - R = P.Height.
        const double cs = P.Station - g * R / root;
        const double ch = P.Height + R / root;
        for (; j < n && samples[j].Station < Q.Station; ++j) {
            const double st = samples[j].Station;
            if (R == 0) {
                // Without a radius the height runs on a straight line from (S, H) to Q.
                const double grade = S == Q.Station ? H - Q.Height : (Q.Height - H) / (Q.Station - S);
                samples[j].Height = H + (st - S) * grade;
                continue;
            }
            const double d2 = R * R - (cs - st) * (cs - st);
            // d2 is negative when the station is farther than |R| from the circle's centre.
            if (d2 < 0) {
                // Beyond the circle's reach: the grade line of the point, never a zero height.
                samples[j].Height = P.Height + (st - P.Station) * g;
                if (!circleMissReported)
                    report(sink, source + ": station " + std::to_string(st) +
                                     " lies beyond the vertical circle of the profile; the grade line is used");
                circleMissReported = true;
                continue;
            }
            // With R > 0 the centre is above, so the lower half of the circle is used; with R < 0
            // the upper half is used.
            samples[j].Height = R > 0 ? ch - std::sqrt(d2) : ch + std::sqrt(d2);
        }
    }
    // Samples at or past the last profile station, and any left after the spans, take the last
    // height.
    for (; j < n; ++j) samples[j].Height = profile[m - 1].Height;
}

void ApplyCrossfalls(std::vector<TPosRecord>& samples, const std::vector<TCrossfallPoint>& points) {
    if (points.empty()) return;
    const size_t m = points.size();
    size_t k = 0;
    // k only moves forward across samples, so stations are taken as ascending.
    for (TPosRecord& s : samples) {
        if (s.Station < points[0].Station) {
            s.CrossfallLeft = points[0].Left, s.CrossfallRight = points[0].Right;
            continue;
        }
        while (k + 1 < m && points[k + 1].Station <= s.Station) ++k;
        if (k + 1 >= m) {
            s.CrossfallLeft = points[m - 1].Left, s.CrossfallRight = points[m - 1].Right;
            continue;
        }
        const TCrossfallPoint& P = points[k];
        const TCrossfallPoint& Q = points[k + 1];
        const double span = P.Station - Q.Station;
        auto at = [&](double pv, double qv) {
            const double cp = std::clamp(pv, -kCrossfallLimit, kCrossfallLimit);
            // span is P - Q, so this interpolates linearly from the clamped start value toward Q:
            // with P at 100 with 2, Q at 200 with 4, and a sample at 150, the result is 2 + 50 ×
            // (-2) / (-100) = 3. Points sharing a station give the start value.
            return span != 0 ? cp + (s.Station - P.Station) * (pv - qv) / span : cp;
        };
        s.CrossfallLeft = at(P.Left, Q.Left);
        s.CrossfallRight = at(P.Right, Q.Right);
    }
}

static std::string companionPath(const std::string& path, const char* extension) {
    // The last three characters are replaced, e.g. "ROAD.LIN" gives "ROAD.PRF"; shorter paths give
    // an empty path.
    if (path.size() < 3) return {};
    return path.substr(0, path.size() - 3) + extension;
}

// Reads a companion file that exists; false (reported) when it is there but yields nothing.
static bool readCompanion(const std::string& path, const std::string& lineName, const char* what, std::string& text,
                          const TLinSink& sink) {
    if (ReadDesignFile(path, text)) return true;
    // A missing companion is no fault: the line goes without heights or crossfalls.
    if (DesignPathExists(path))
        report(sink, DesignFileName(ResolveDesignPath(path)) + ": could not be read; the " + what + " of " + lineName +
                         " are 0");
    return false;
}

// Returns the number of samples appended, or 0 when nothing is drawn.
int LoadFileTypeLfv(TListPos& List, const std::string& Path, int Mode, const TLinSink& sink) {
    const std::string name = DesignFileName(Path);
    std::string text;
    if (!ReadDesignFile(Path, text)) {
        report(sink, name + ": could not be read; no line");
        return 0;
    }
    TListTit elements;
    ParseLinElements(text, name, elements, sink);
    if (elements.Count() < 2) {
        report(sink, name + (elements.Count() == 0 ? ": no line elements" : ": only one line element") +
                         "; a line needs two, nothing is drawn");
        return 0;
    }

    std::vector<TPosRecord> samples;
    SampleLinElements(elements, samples, name, sink);
    if (samples.empty()) {
        report(sink, name + ": the line elements have no length; nothing is drawn");
        return 0;
    }

    const std::string prfPath = companionPath(Path, "PRF");
    std::string prf;
    if (readCompanion(prfPath, name, "heights", prf, sink)) {
        const std::string prfName = DesignFileName(ResolveDesignPath(prfPath));
        const auto profile = ParseProfile(prf, prfName, sink);
        // An empty profile makes ApplyProfile return at once, leaving the heights as sampled.
        if (profile.empty()) report(sink, prfName + ": no profile points; the heights of " + name + " are 0");
        ApplyProfile(samples, profile, name, sink);
    }
    const std::string skvPath = companionPath(Path, "SKV");
    std::string skv;
    // Project loads skip crossfalls; because of the short-circuit, the SKV file is then not read
    // or reported at all.
    if (Mode != kLinModeProjectLoad && readCompanion(skvPath, name, "crossfalls", skv, sink)) {
        const std::string skvName = DesignFileName(ResolveDesignPath(skvPath));
        const auto points = ParseCrossfalls(skv, skvName, sink);
        if (points.empty()) report(sink, skvName + ": no crossfall points; the crossfalls of " + name + " are 0");
        ApplyCrossfalls(samples, points);
    }

    // Samples reach List only after heights and crossfalls are applied.
    for (const TPosRecord& s : samples) List.Append(s);
    return static_cast<int>(samples.size());
}
