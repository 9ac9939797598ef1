/*
 * Reads localization point pairs from three text report formats, appends them to a capped list,
 * runs the coordinate fit over them and gives each point its differences and tree images. Each
 * reader splits the text into lines and walks forward from each record's start line, skipping the
 * lines the record used. It keeps complete records and flags incomplete ones. loadInto joins
 * reading a file, parsing it and appending to the list. The coordinate-fit library holds the fit
 * between CalculateLocalization's calls, and TGpsMeasurement averages receiver fixes between calls
 * to Sample.
 */
#include "LocalizationPoints.h"

#include "Numbers.h"
#include "Orvanta.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The text's lines, without their line ends (LF or CRLF).
std::vector<std::string_view> splitLines(std::string_view text) {
    // A final line end adds no empty last line, but an empty line between two line ends is kept,
    // so "a\n\nb" gives "a", "", "b".
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

double number(std::string_view text) { return static_cast<double>(StrToFloatAny(text)); }

// A line that starts a record of the SBG report and of the Halvoric CSV file.
bool startsPointRecord(std::string_view line) {
    return contains(line, "Point:") || line.starts_with("LocalizationCreatorPoint:");
}

// The text after the line's first ':' up to the first `stop` after it (or the line's end).
std::string nameAfterColon(std::string_view line, char stop) {
    // For example, "Point:P1,52.1" with stop ',' gives "P1"; with no stop after the colon the name
    // runs to the line's end.
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view rest = line.substr(colon + 1);
    return std::string(rest.substr(0, rest.find(stop)));
}

// Field `n` (from 1) of a line split at ';'; nothing when the line has fewer fields.
std::optional<std::string_view> field(std::string_view line, int n) {
    // For example, with "a;b;c", field 2 is "b" and field 3 is "c", which runs to the end. Field 4
    // is nothing because only two ';' are found.
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) return std::nullopt;
        start = semi + 1;
    }
    const size_t end = line.find(';', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The SBG value line: the line without its first 14 characters, then three values, each the text
// after the next ':' up to the following ',' (or the line's end). False when a value is missing.
bool sbgValues(std::string_view line, double& a, double& b, double& c) {
    // When a value has no ',' after it, it runs to the line's end and rest becomes empty. Any
    // value still to come then finds no ':' and the line fails.
    constexpr size_t kPrefix = 14;
    if (line.size() < kPrefix) return false;
    std::string_view rest = line.substr(kPrefix);
    double* out[] = {&a, &b, &c};
    for (double* v : out) {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return false;
        rest = rest.substr(colon + 1);
        const size_t comma = rest.find(',');
        *v = number(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return true;
}

// The LOC value: after the first "value=" and its quote up to the line's last quote.
std::optional<double> locValue(std::string_view line) {
    // For example, `<value name="Lat" value="52.1"/>` gives 52.1: from points just past the
    // opening quote (7 characters on) and last at the closing quote.
    const size_t at = line.find("value=\"");
    if (at == std::string_view::npos) return std::nullopt;
    const size_t from = at + 7;
    const size_t last = line.rfind('"');
    if (last == std::string_view::npos || last < from) return std::nullopt;
    return number(line.substr(from, last - from));
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    // A failed read of an opened file counts as no file, so a partial text is never parsed.
    if (in.bad()) return std::nullopt;
    return all.str();
}

int loadInto(const std::string& path, std::vector<TPosition>& list, int* refused,
             TPositionReport (*reader)(std::string_view)) {
    // refused is zeroed before anything else, so an unreadable file leaves it at 0 and the list
    // unchanged.
    if (refused) *refused = 0;
    const std::optional<std::string> text = readFile(path);
    if (!text) return -1;
    const TPositionReport report = reader(*text);
    int added = 0;
    for (const TPosition& p : report.Points) {
        // Once the list is full, every later point of this file is counted as refused rather than
        // stopping the loop, so refused gives the full shortfall.
        if (static_cast<int>(list.size()) >= kMaxLocalizationPoints) {
            if (refused) ++*refused;
            continue;
        }
        list.push_back(p);
        ++added;
    }
    // The points are already in the list when a record error makes the result −1.
    return report.RecordError ? -1 : added;
}

}  // namespace

TPositionReport ReadHalvoricCSVFormat(std::string_view text) {
    TPositionReport report;
    const std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsPointRecord(lines[i])) continue;
        // The record's start line holds the name. The next three lines hold latitude/X,
        // longitude/Y and height/Z, with height's WGS84 value one field earlier than the other
        // two.
        TPosition p;
        p.Name = nameAfterColon(lines[i], '"');
        // Line k of the record (2..4): the WGS84 value in field `wgs`, the local one in field 7.
        struct Row {
            int wgs;
            double TPosition::*w;
            double TPosition::*local;
        };
        const Row rows[] = {{5, &TPosition::Latitude, &TPosition::X},
                            {5, &TPosition::Longitude, &TPosition::Y},
                            {4, &TPosition::Height, &TPosition::Z}};
        bool failed = false;
        size_t k = 0;
        // Running out of lines ends the loop without a failure, so a record cut short is kept with
        // zeros for the values it lacks.
        for (; k < 3 && i + 1 + k < lines.size(); ++k) {
            const std::string_view line = lines[i + 1 + k];
            const auto w = field(line, rows[k].wgs), l = field(line, 7);
            if (!w || !l) {
                failed = true;
                break;
            }
            p.*rows[k].w = number(*w);
            p.*rows[k].local = number(*l);
        }
        if (failed) report.RecordError = true;
        else report.Points.push_back(p);
        // Skips the value lines read; the loop's ++i then moves to the line after them.
        i += k;
    }
    return report;
}

TPositionReport ReadSBGLocalizationReport(std::string_view text) {
    TPositionReport report;
    const std::vector<std::string_view> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsPointRecord(lines[i])) continue;
        TPosition p;
        p.Name = nameAfterColon(lines[i], ',');
        bool failed = false;
        size_t used = 0;
        // A start line on the last line gives a point with only its name and all values zero.
        if (i + 1 < lines.size()) {
            used = 1;
            failed = !sbgValues(lines[i + 1], p.Latitude, p.Longitude, p.Height);
            // One line lies between the WGS84 and the local values.
            if (!failed && i + 3 < lines.size()) {
                used = 3;
                failed = !sbgValues(lines[i + 3], p.X, p.Y, p.Z);
            } else if (!failed) {
                // The local line is missing, so the record keeps its WGS84 values and the rest of
                // the text is consumed.
                used = lines.size() - 1 - i;
            }
        }
        if (failed) report.RecordError = true;
        else report.Points.push_back(p);
        i += used;
    }
    return report;
}

TPositionReport ReadCarlsonLocFormat(std::string_view text) {
    TPositionReport report;
    const std::vector<std::string_view> lines = splitLines(text);
    size_t i = 0;
    while (i < lines.size() && !contains(lines[i], "<record id=\"Localization Points\">")) ++i;
    if (i == lines.size()) return report;
    for (++i; i < lines.size(); ++i) {
        const std::string_view head = lines[i];
        if (!contains(head, "<record")) continue;
        TPosition p;
        const size_t first = head.find('"'), last = head.rfind('"');
        // The name lies between the head line's first and last quote. A line with fewer than two
        // quotes leaves it empty.
        if (first != std::string_view::npos && last > first) p.Name = std::string(head.substr(first + 1, last - first - 1));
        bool failed = false;
        struct Value {
            const char* key;
            double TPosition::*to;
        };
        static constexpr Value kValues[] = {{"<value name=\"Lat\"", &TPosition::Latitude},
                                            {"<value name=\"Lon\"", &TPosition::Longitude},
                                            {"<value name=\"Ellipsoid_Elv\"", &TPosition::Height},
                                            {"<value name=\"Local_X\"", &TPosition::X},
                                            {"<value name=\"Local_Y\"", &TPosition::Y},
                                            {"<value name=\"Local_Z\"", &TPosition::Z}};
        // Reads up to the closing tag, leaving i on it so the outer ++i starts the search for the
        // next record after it.
        for (++i; i < lines.size() && !contains(lines[i], "</record>"); ++i) {
            const std::string_view line = lines[i];
            for (const Value& v : kValues)
                if (contains(line, v.key)) {
                    // When a key appears twice, the later value wins. A key line without a
                    // readable value marks the whole record as an error.
                    if (const auto value = locValue(line)) p.*v.to = *value;
                    else failed = true;
                }
            if (contains(line, "<value name=\"Use_Horizontal\" value=\"Yes\"")) p.UseHorizontal = 1;
            if (contains(line, "<value name=\"Use_Horizontal\" value=\"No\"")) p.UseHorizontal = 0;
            // The fit is 3D with one use flag: a point kept out of the vertical fit stays out of it all.
            if (contains(line, "<value name=\"Use_Vertical\" value=\"No\"")) p.UseHorizontal = p.UseVertical = 0;
        }
        if (failed) report.RecordError = true;
        else report.Points.push_back(p);
    }
    return report;
}

int LoadSBGLocalizationReportToPositionList(const std::string& path, std::vector<TPosition>& list, int* refused) {
    return loadInto(path, list, refused, &ReadSBGLocalizationReport);
}

int LoadHalvoricCSVFormatToPositionList(const std::string& path, std::vector<TPosition>& list, int* refused) {
    return loadInto(path, list, refused, &ReadHalvoricCSVFormat);
}

int LoadCarlsonLocFormatToPositionList(const std::string& path, std::vector<TPosition>& list, int* refused) {
    return loadInto(path, list, refused, &ReadCarlsonLocFormat);
}

TFitOutcome CalculateLocalization(std::vector<TPosition>& list) {
    TFitOutcome out;
    for (const TPosition& p : list) out.Used += p.UseHorizontal ? 1 : 0;
    // With too few used points, the library is not touched and the differences stay as they were.
    if (out.Used < kMinFitPoints) return out;
    out.Calculated = true;
    // The library is sized for the used count before the values are added, numbered 1..Used in
    // list order.
    orvanta::SetMatrixesForNewCalculation(out.Used);
    int k = 0;
    for (const TPosition& p : list) {
        if (!p.UseHorizontal) continue;
        ++k;
        orvanta::AddNewConversionValueWGS84_3d(p.Latitude, p.Longitude, p.Height, k);
        orvanta::AddNewConversionValueLocalXYZ_3d(p.X, p.Y, p.Z, k);
    }
    out.Residual = orvanta::CalculateCRSParameters(0);
    // NaN (no fit) compares false: nothing to save.
    out.CanSave = out.Residual < kSaveResidualLimit;
    // CanSave is already false here because NaN compares false.
    if (std::isnan(out.Residual)) return out;
    for (TPosition& p : list) {
        double x = 0, y = 0, z = 0;
        // A point the library cannot convert keeps the differences it had before.
        if (!orvanta::Convert_WGS84_to_LocalGrid_3D(p.Latitude, p.Longitude, p.Height, &x, &y, &z)) continue;
        p.dX = p.X - x;
        p.dY = p.Y - y;
        p.dZ = p.Z - z;
    }
    return out;
}

int DiffImage(const TPosition& p) {
    // Strictly above: a difference of exactly 0.05 m gives no warning.
    return std::fabs(p.dX) > kDiffWarning || std::fabs(p.dY) > kDiffWarning || std::fabs(p.dZ) > kDiffWarning ? 3 : 0;
}

int PointImage(const TPosition& p) {
    // Being unused is tested first, so an unused point shows 2 even with large differences.
    if (!p.UseHorizontal) return 2;
    if (!p.UseVertical || DiffImage(p) == 3) return 3;
    return 1;
}

void TGpsMeasurement::Reset() {
    count_ = 0;
    avgLat_ = avgLon_ = avgHeight_ = planeChange_ = 0;
}

TGpsMeasurement::Step TGpsMeasurement::Sample(int quality, double latitude, double longitude, double height) {
    if (quality != 1) return Step::NoRtk;
    // After 1000 stored samples, count_ 1000 becomes 1. The next sample goes into slot 1, so the
    // new average covers the first sample and that one.
    if (count_ > kMaxSamples - 1) count_ = 1;
    if (count_ == 0) {
        samples_[0] = {latitude, longitude, height};
        count_ = 1;
        avgLat_ = latitude;
        avgLon_ = longitude;
        avgHeight_ = height;
        planeChange_ = 0;
        return Step::First;
    }
    const Fix& prev = samples_[count_ - 1];
    // Comparison is against the last stored sample only. One equal coordinate is enough to skip,
    // and the average stays unchanged.
    if (prev.Lat == latitude || prev.Lon == longitude || prev.Height == height) return Step::Same;
    samples_[count_++] = {latitude, longitude, height};
    double lat = 0, lon = 0, h = 0;
    // The average is summed again over all stored samples on every call, so each step's cost grows
    // with the count.
    for (int i = 0; i < count_; ++i) {
        lat += samples_[i].Lat;
        lon += samples_[i].Lon;
        h += samples_[i].Height;
    }
    const double prevLat = avgLat_, prevLon = avgLon_;
    avgLat_ = lat / count_;
    avgLon_ = lon / count_;
    avgHeight_ = h / count_;
    // On the second sample, the previous average is the first sample itself, so the change is the
    // distance between the two fixes in degrees.
    planeChange_ = std::hypot(avgLat_ - prevLat, avgLon_ - prevLon);
    return Step::Stored;
}
