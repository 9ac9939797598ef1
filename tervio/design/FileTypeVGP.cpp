/*
 * Reads a VGP or XRD file into records, samples its element groups into plan positions every 0.5
 * m, and then gives those samples heights from the file's vertical points. LoadFileTypeVGP sets
 * the order of work. ParseVGPRecords splits each line with SplitVGPTokens and keeps the lines it
 * accepts. SampleVGPElements walks the records group by group, carrying the end of the previous
 * element in a running sample and a running direction. ApplyVGPHeights then sets heights along
 * grade lines and overwrites the stretches around vertical points with circular curves. Heights
 * come last because they may drop samples that lie ahead of the first vertical point.
 */
#include "FileTypeVGP.h"

#include "Angles.h"
#include "Clothoid.h"
#include "DesignText.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kVgpMaxTokens = 8;
constexpr size_t kVgpNameLength = 8;
constexpr size_t kVgpTextLength = 25;
// The gap is tested on X and on Y separately, not as a distance; the turn is measured in radians
// between the running direction and a new straight's or arc's start direction.
constexpr double kBreakGapM = 0.5;
constexpr double kBreakTurnRad = 0.01;
// Vertical points closer than this give no grade between them (a level stretch).
constexpr double kLevelStretchM = 0.005;
// Vertical points this close ahead of the line's start give no grade to walk on.
constexpr double kVerticalPointGapM = 0.1;
// Vertical radii up to this size are no curve.
constexpr double kMinVerticalRadiusM = 1.0;
// Kinds come from the header's Value2, rounded. Kind 13 reads three point records like an arc but
// is sampled as a single point at its start.
constexpr int kKindStraight = 1;
constexpr int kKindArc = 3;
constexpr int kKindClothoid = 4;
constexpr int kKindArcCentreOnly = 13;
constexpr const char* kStraightClothoid = " FileTypeVGP : Stange Clothoid straight - straight";

void report(const TLinSink& sink, const std::string& text) {
    if (sink.Report) sink.Report(text);
}

// Every control character and the blank separate tokens; bytes from 128 up do not, because of the
// unsigned cast.
bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Non-finite parses become 0, so NaN or infinity never reaches the geometry.
double prefixNumber(const std::string& token) {
    const double v = static_cast<double>(StrToFloatPrefix(token));
    return std::isfinite(v) ? v : 0.0;
}

double toGon(double rad) { return GonNormalized(rad * 200.0 / kPi); }

// Into [0, 2 pi).
double wrapRad(double rad) {
    double r = std::fmod(rad, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    // Adding 2 pi to a tiny negative remainder can round to exactly 2 pi, so that case is mapped
    // to 0 to keep the result below 2 pi.
    return r >= 2 * kPi ? 0.0 : r;
}

// Difference of two directions brought into (-pi, pi], so that 6.28 and 0.001 rad are close.
double turnBetween(double a, double b) {
    // std::remainder gives [-pi, pi], and -pi is turned into pi. Example: a = 6.28, b = 0.001
    // gives about -0.004 rather than 6.279.
    double d = std::remainder(a - b, 2 * kPi);
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

std::string stationText(double station) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", station);
    return buf;
}

// Samples of a stretch of `length` m every 0.5 m from its start, the end itself excluded: 10 m
// gives 20, 10.2 m gives 21.
int sampleCount(double length) {
    // The 1e-9 keeps a quotient that lands a hair above a whole number, such as 20.0000000001,
    // from adding a 21st sample.
    return length > 0 ? static_cast<int>(std::ceil(length / kLinSampleStepM - 1e-9)) : 0;
}

// The pointers point into the record list and stay valid only while that list is unchanged. Centre
// is set for three-point kinds only.
struct Group {
    int Kind = 0;
    size_t Next = 0;   // the record after the group
    const TVGPRecord* Header = nullptr;
    const TVGPRecord* Start = nullptr;
    const TVGPRecord* End = nullptr;
    const TVGPRecord* Centre = nullptr;
};

// Point records are element lines too. They are normally consumed by groupAt, but when a header
// fails, the walk meets them next and tries each one as a header.
bool isElement(const TVGPRecord& r) { return startsWith(r.Name, "ELEM") && !startsWith(r.Name, "ELEMZ"); }
bool isVerticalPoint(const TVGPRecord& r) { return startsWith(r.Name, "ELEMZ"); }

// The group whose header is record i. Kind 0 when a point record is missing or belongs to
// another element; the walk then goes on right after the header.
Group groupAt(const TListVGP& records, size_t i) {
    // Example: an arc header at index 4 needs records 5, 6 and 7 to exist and to carry the
    // header's element number. Otherwise Kind becomes 0 and Next is 5.
    const size_t n = static_cast<size_t>(records.Count());
    Group g;
    g.Header = &records.At(static_cast<int32_t>(i));
    g.Kind = SafeRound(g.Header->Value2);
    g.Next = i + 1;
    if (g.Kind <= 0) return g;
    const size_t points = (g.Kind == kKindArc || g.Kind == kKindArcCentreOnly) ? 3 : 2;
    for (size_t k = 1; k <= points; ++k)
        if (i + k >= n || records.At(static_cast<int32_t>(i + k)).ElementNo != g.Header->ElementNo) {
            g.Kind = 0;
            return g;
        }
    g.Start = &records.At(static_cast<int32_t>(i + 1));
    g.End = &records.At(static_cast<int32_t>(i + 2));
    if (points == 3) g.Centre = &records.At(static_cast<int32_t>(i + 3));
    g.Next = i + 1 + points;
    return g;
}

}  // namespace

std::vector<std::string> SplitVGPTokens(std::string_view line) {
    // The list starts with one empty token, so a line that begins with separators keeps an empty
    // first token.
    std::vector<std::string> tokens(1);
    bool inSeparator = false;
    for (const char c : line) {
        if (isSeparator(c)) {
            // Once eight tokens exist, separators no longer open a new token, so the remaining
            // characters are glued onto the eighth.
            if (!inSeparator && tokens.size() < kVgpMaxTokens) tokens.emplace_back();
            inSeparator = true;
            continue;
        }
        inSeparator = false;
        tokens.back() += c;
    }
    while (tokens.size() > 1 && tokens.back().empty()) tokens.pop_back();
    if (tokens.size() == 1 && tokens[0].empty()) tokens.clear();
    return tokens;
}

bool ParseVGPLine(std::string_view line, TVGPRecord& record) {
    const auto tokens = SplitVGPTokens(CommasToBlanks(line));
    auto present = [&](size_t number) { return tokens.size() >= number && !tokens[number - 1].empty(); };
    auto token = [&](size_t number) { return tokens.size() >= number ? tokens[number - 1] : std::string(); };
    if (!present(1)) return false;
    TVGPRecord r;
    r.Name = upperAscii(tokens[0]).substr(0, kVgpNameLength);
    // ELEMZ vertical points also take this branch: token 2 is the element number, and tokens 3 to
    // 7 fill Value1 to Value5, with absent tokens parsed from an empty string.
    if (startsWith(r.Name, "ELEM")) {
        if (!present(2) || !present(3) || !present(4)) return false;
        r.ElementNo = ParseLeadingInt(tokens[1]);
        double* values[] = {&r.Value1, &r.Value2, &r.Value3, &r.Value4, &r.Value5};
        for (size_t k = 0; k < 5; ++k) *values[k] = prefixNumber(token(k + 3));
    } else {
        if (!present(2)) return false;
        r.Text1 = token(2).substr(0, kVgpTextLength);
        r.Text2 = token(3).substr(0, kVgpTextLength);
        r.Value1 = prefixNumber(token(4));
    }
    // The record is written only on success, so a rejected line leaves the caller's record as it
    // was.
    record = std::move(r);
    return true;
}

void ParseVGPRecords(std::string_view text, TListVGP& records) {
    TVGPRecord r;
    for (const std::string_view line : SplitDesignLines(text))
        if (ParseVGPLine(line, r)) records.Append(r);
}

void SampleVGPElements(const TListVGP& records, std::vector<TPosRecord>& samples, const std::string& source,
                       const TLinSink& sink) {
    // R carries the end of the last sampled element (position, station and gon direction), and
    // theta carries the running direction in radians. first stays true until an element has been
    // handled.
    const size_t n = static_cast<size_t>(records.Count());
    if (n < 2) return;
    TPosRecord R;
    double theta = 0;
    bool first = true;
    auto marker = [&](const TPosRecord& at) {
        if (sink.BreakMarker) sink.BreakMarker(TWorldXYZ{at.X, at.Y, at.Height}, 1);
    };
    auto full = [&](int count) {
        // Checked before an element is sampled, using its 0.5 m count. When it is true, the caller
        // returns, and the whole line ends at that element.
        if (samples.size() + static_cast<size_t>(std::max(count, 0)) <= kLinMaxSamples) return false;
        report(sink, source + ": more than " + std::to_string(kLinMaxSamples) + " samples; the line ends at station " +
                         stationText(R.Station));
        return true;
    };
    // A straight or an arc that does not continue the running direction.
    auto checkTurn = [&](double direction) {
        if (!first && std::abs(turnBetween(direction, theta)) > kBreakTurnRad) marker(R);
    };
    auto straight = [&](const TVGPRecord& s, const TVGPRecord& e, double length) {
        // Value2 and Value3 are X and Y. Example: a start at (0,0) and an end at (1,0) gives atan2
        // = pi/2, that is 100 gon, so the direction is 0 and t = 0, and X grows along the
        // straight.
        const double direction = GonNormalized(100.0 - std::atan2(e.Value2 - s.Value2, e.Value3 - s.Value3) * 200.0 / kPi);
        const double t = direction * kPi / 200.0;
        checkTurn(t);
        theta = t;
        const int count = sampleCount(length);
        if (full(count)) return false;
        R.Direction = direction;
        for (int k = 0; k < count; ++k) {
            const double d = kLinSampleStepM * k;
            TPosRecord p = R;
            p.Station = s.Value1 + d;
            // Each sample is a copy of R, so it also carries R's height and any other fields R
            // has.
            p.X = s.Value2 + d * std::cos(t), p.Y = s.Value3 + d * std::sin(t);
            samples.push_back(p);
        }
        // R moves to the first 0.5 m point at or beyond the end, which is less than 0.5 m past it.
        // That overshoot alone therefore never exceeds the per-axis gap test of the next element.
        const double d = kLinSampleStepM * count;
        R.Station = s.Value1 + d, R.X = s.Value2 + d * std::cos(t), R.Y = s.Value3 + d * std::sin(t);
        return true;
    };

    for (size_t i = 0; i < n;) {
        while (i < n && !isElement(records.At(static_cast<int32_t>(i)))) ++i;
        if (i >= n) break;
        const Group g = groupAt(records, i);
        i = g.Next;
        const std::string element = source + ": element " + std::to_string(g.Header->ElementNo);
        if (g.Kind <= 0) {
            report(sink, element + (SafeRound(g.Header->Value2) > 0 ? " lacks a point record; the element is skipped"
                                                                    : " has no element kind; the element is skipped"));
            continue;
        }
        const TVGPRecord& s = *g.Start;
        const TVGPRecord& e = *g.End;
        // Stations give the length. A zero or negative length samples nothing, but R still moves
        // to the start point and first is cleared.
        const double length = e.Value1 - s.Value1;
        if (length > kLinMaxElementLengthM) {
            report(sink, element + ": length " + stationText(length) + " m is out of range; the element is skipped");
            continue;
        }
        const bool plan = g.Kind == kKindStraight || g.Kind == kKindArc || g.Kind == kKindClothoid;
        // The gap is measured from the previous element's end in R, before R is moved to this
        // start point.
        if (plan && !first && (std::abs(R.X - s.Value2) > kBreakGapM || std::abs(R.Y - s.Value3) > kBreakGapM))
            marker(R);
        R.X = s.Value2, R.Y = s.Value3, R.Station = s.Value1;

        if (g.Kind == kKindStraight) {
            if (!straight(s, e, length)) return;
        } else if (g.Kind == kKindArc) {
            const double rho = g.Header->Value3;
            if (rho == 0) {
                report(sink, element + ": arc of radius 0 is drawn as a straight");
                if (!straight(s, e, length)) return;
            } else {
                const TVGPRecord& c = *g.Centre;
                // The centre's X and Y are read from its Value1 and Value2, while start and end
                // points hold the station in Value1 and X, Y in Value2 and Value3. The start
                // tangent is the radius direction turned a right angle, reversed by 200 gon for a
                // negative radius.
                const double direction =
                    GonNormalized(-std::atan2(c.Value1 - s.Value2, c.Value2 - s.Value3) * 200.0 / kPi + (rho < 0 ? 200 : 0));
                const double t = direction * kPi / 200.0;
                checkTurn(t);
                theta = t;
                const int count = sampleCount(length);
                if (full(count)) return;
                R.Direction = direction;
                for (int k = 0; k < count; ++k) {
                    const double d = kLinSampleStepM * k;
                    const double tau = d / rho;
                    TPosRecord p = R;
                    // The first sample keeps the start point exactly instead of recomputing it
                    // from the centre, so rounding cannot move it off the previous element's end.
                    if (k > 0) {
                        p.X = c.Value1 + rho * std::cos(t - kPi / 2 + tau);
                        p.Y = c.Value2 + rho * std::sin(t - kPi / 2 + tau);
                    }
                    p.Station = s.Value1 + d;
                    p.Direction = toGon(t + tau);
                    samples.push_back(p);
                }
                const double d = kLinSampleStepM * count, tau = d / rho;
                R.Station = s.Value1 + d;
                R.X = c.Value1 + rho * std::cos(t - kPi / 2 + tau), R.Y = c.Value2 + rho * std::sin(t - kPi / 2 + tau);
                R.Direction = toGon(t + tau);
                // theta takes the exact end direction from the length, while R stands at the 0.5 m
                // overshoot.
                theta = wrapRad(t + length / rho);
            }
        } else if (g.Kind == kKindClothoid) {
            const double r1 = g.Header->Value3, r2 = g.Header->Value4;
            if (r1 == 0 && r2 == 0) report(sink, source + ":" + kStraightClothoid);
            if (full(sampleCount(length))) return;
            // A clothoid makes no turn check. It starts in the running direction theta, so a
            // clothoid that opens the line starts at direction 0.
            R.Direction = toGon(theta);
            TClothoidWalk walk(R, theta, r1 != 0 ? ClothoidStepAngle(r1) : 0.0, r2 != 0 ? ClothoidStepAngle(r2) : 0.0,
                               length);
            // Counted in whole steps, so that the end point (the next element's start) is no sample.
            const long steps = length > 0 ? std::lround(length / kClothoidStepM) : 0;
            for (long k = 0; k < steps; ++k) {
                if (walk.SampleDue()) samples.push_back(walk.Point());
                walk.Step();
            }
            R = walk.Point();
            theta = wrapRad(walk.Phi());
        } else {
            // Any other kind adds one copy of R at its start point, with the direction left from
            // before.
            samples.push_back(R);
        }
        first = false;
    }
}

void ApplyVGPHeights(std::vector<TPosRecord>& samples, const TListVGP& records, const std::string& source,
                     const TLinSink& sink) {
    // Vertical points are kept in file order, not sorted. The walks below assume their stations
    // rise.
    std::vector<const TVGPRecord*> V;
    for (int32_t i = 0; i < records.Count(); ++i)
        if (isVerticalPoint(records.At(i))) V.push_back(&records.At(i));
    if (V.empty() || samples.empty()) return;
    const size_t m = V.size();
    auto st = [&](size_t k) { return V[k]->Value1; };
    auto ht = [&](size_t k) { return V[k]->Value2; };

    if (st(0) > samples.front().Station) {
        const auto keep = std::find_if(samples.begin(), samples.end(),
                                       [&](const TPosRecord& s) { return s.Station >= st(0); });
        samples.erase(samples.begin(), keep);
        if (samples.empty()) return;
    }
    // The segment of the first sample. Points bunched up ahead of it only make the walk longer.
    size_t k = 0;
    bool bunchedReported = false;
    // Only the first bunched pair in this lead-in walk is reported.
    while (k + 1 < m && st(k + 1) <= samples.front().Station) {
        if (st(k + 1) - st(k) <= kVerticalPointGapM && !bunchedReported) {
            report(sink, source + ": vertical point at station " + stationText(st(k + 1)) +
                             " lies 0.1 m or less after the one before; it is passed over");
            bunchedReported = true;
        }
        ++k;
    }
    // Past the last vertical point the line keeps the height of the last sample before it (the
    // point's own height when no sample lies before it).
    std::optional<double> lastBefore;
    for (TPosRecord& s : samples) {
        while (k + 1 < m && st(k + 1) <= s.Station) ++k;
        // Two cases fall outside a segment. A sample before st(k) can only occur when sample
        // stations fall back; it takes ht(k). A sample past the last point takes lastBefore. With
        // a single vertical point, every sample gets its height.
        if (k + 1 >= m || s.Station < st(k)) {
            s.Height = s.Station < st(k) ? ht(k) : lastBefore.value_or(ht(m - 1));
            continue;
        }
        const double span = st(k + 1) - st(k);
        // A segment of 5 mm or less is treated as level and takes the height of its first point.
        const double grade = span > kLevelStretchM ? (ht(k + 1) - ht(k)) / span : 0.0;
        s.Height = ht(k) + (s.Station - st(k)) * grade;
        lastBefore = s.Height;
    }

    size_t j = 0;
    const size_t n = samples.size();
    // j is shared by all the curves, so samples are scanned forward once. This relies on the
    // vertical points and the samples both rising in station.
    for (size_t c = 1; c + 1 < m; ++c) {
        const double radius = V[c]->Value3;
        if (!(std::abs(radius) > kMinVerticalRadiusM)) continue;
        const double in = st(c) - st(c - 1), out = st(c + 1) - st(c);
        // A curve needs a grade on both sides.
        if (in <= kLevelStretchM || out <= kLevelStretchM) continue;
        // Since in > 0, this equals atan2(rise, run): the grade angle of the incoming segment.
        const double a1 = kPi / 2 - std::atan2(in, ht(c) - ht(c - 1));
        const double a2 = kPi / 2 - std::atan2(out, ht(c + 1) - ht(c));
        // The file's radius sign is ignored; the change of grade picks it. Example: radius 1000,
        // grades +0.02 then -0.01: a1 is about 0.02 and a2 about -0.01, so r = +1000 and T is
        // about 30, giving a crest from st(c)-15 to st(c)+15 with its centre 1000 m below.
        const double r = a2 - a1 > 0 ? -std::abs(radius) : std::abs(radius);
        const double T = std::abs((a2 - a1) * r);
        const double sA = st(c) - T / 2, sE = st(c) + T / 2;
        const double zc = ht(c - 1) + std::sin(a1) * (sA - st(c - 1)) - std::cos(a1) * r;
        while (j < n && samples[j].Station < sA) ++j;
        // The walk steps back one sample so that the last sample before sA is also put on the
        // circle.
        if (j > 0) --j;
        for (; j < n && samples[j].Station < sE; ++j)
            samples[j].Height = r * std::cos(-a1 + (samples[j].Station - sA) / r) + zc;
    }
}

int LoadFileTypeVGP(TListPos& List, const std::string& Path, int /*Mode*/, const TLinSink& sink) {
    const std::string name = DesignFileName(Path);
    std::string text;
    if (!ReadDesignFile(Path, text)) {
        report(sink, name + ": could not be read; no line");
        return 0;
    }
    TListVGP records;
    ParseVGPRecords(text, records);
    std::vector<TPosRecord> samples;
    SampleVGPElements(records, samples, name, sink);
    if (samples.empty()) {
        report(sink, name + ": no line elements; nothing is drawn");
        return 0;
    }
    // Heights can remove every sample when the first vertical point lies beyond the last sample,
    // hence the second emptiness check.
    ApplyVGPHeights(samples, records, name, sink);
    if (samples.empty()) {
        report(sink, name + ": the vertical points begin after the line's end; nothing is drawn");
        return 0;
    }
    for (const TPosRecord& s : samples) List.Append(s);
    return static_cast<int>(samples.size());
}
