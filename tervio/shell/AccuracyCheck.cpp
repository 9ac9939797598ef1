/*
 * Rates the differences from an accuracy check and writes them to the shared log. Panel texts are
 * read by a fixed-column parser and rated by threshold bands. For logging, label texts are cut to
 * their value part and joined with formatted numbers into one comma line. That line is appended
 * with CRLF to <shared>/logs/accuracy.log, with the header written only when the file was new. The
 * reminder takes the check's age from the log's last write time.
 */
#include "AccuracyCheck.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
// Characters 3 to 8 (1-based) of a "dL 0.05" text as a number; blanks around it are allowed.
std::optional<double> panelNumber(const std::string& text) {
    // Example: "dL 0.05" gives substr(2, 6) = " 0.05", trimmed to "0.05". A decimal comma is
    // accepted, so "dS -0,02" reads -0.02. from_chars must consume all of the trimmed text, so an
    // inner blank or a trailing letter gives no number.
    if (text.size() < 3) return std::nullopt;
    std::string s = text.substr(2, 6);
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    s = s.substr(b, s.find_last_not_of(' ') - b + 1);
    for (char& c : s)
        if (c == ',') c = '.';
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The classic locale keeps "." as the decimal point whatever the global locale is. Precision 15
// prints 0.1 as "0.1".
std::string floatToStr(double v) {
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o.precision(15);
    o << v;
    return o.str();
}
}  // namespace

TAccuracyRating RateAccuracy(const std::string& dL, const std::string& dS, const std::string& dZ) {
    const auto a = panelNumber(dL), b = panelNumber(dS), c = panelNumber(dZ);
    if (!a || !b || !c) return TAccuracyRating::None;
    // Signs are dropped, so -0.02 and 0.02 rate alike.
    const double x = std::abs(*a), y = std::abs(*b), z = std::abs(*c);
    TAccuracyRating r = TAccuracyRating::None;
    // The bands are applied in order, and a later match overrides an earlier one. Traces: 0.12,
    // 0.01, 0.01 gives Poor. 0.08, 0.01, 0.01 matches no band and stays None. 0.05, 0.02, 0.02
    // gives Average. All at 0.02 gives Excellent.
    if (x > 0.1 || y > 0.1 || z > 0.1) r = TAccuracyRating::Poor;
    if (x <= 0.06 && y <= 0.06 && z <= 0.06) r = TAccuracyRating::Average;
    if (x <= 0.03 && y <= 0.03 && z <= 0.03) r = TAccuracyRating::Excellent;
    return r;
}

std::string AccuracyField(const std::string& labelText) {
    // " X:12.34" gives "12.34" and "dL 0.01" gives "0.01". Texts of three characters or fewer give
    // an empty field.
    return labelText.size() <= 3 ? std::string() : labelText.substr(3, 15);
}

std::string AccuracyLogLine(const TAccuracyRecord& r) {
    const std::string fields[] = {r.MachineId,
                                  AccuracyField(r.PointX),
                                  AccuracyField(r.PointY),
                                  AccuracyField(r.PointZ),
                                  AccuracyField(r.DL),
                                  AccuracyField(r.DS),
                                  AccuracyField(r.DZ),
                                  floatToStr(r.DirectionDeg),
                                  r.ProjectName,
                                  std::to_string(r.Satellites),
                                  floatToStr(r.Pdop),
                                  r.Date,
                                  r.Time};
    std::string line = fields[0];
    // The fields are joined as they are, without quoting, in the order of kAccuracyLogHeader.
    for (size_t i = 1; i < std::size(fields); ++i) line += "," + fields[i];
    return line;
}

std::optional<std::filesystem::path> AccuracySharedFolder() {
    const char* v = std::getenv("HALVORIC_SHARED");
    if (!v || !*v) return std::nullopt;
    return std::filesystem::path(v);
}

std::filesystem::path AccuracyLogPath(const std::filesystem::path& shared) { return shared / "logs" / "accuracy.log"; }

bool AppendAccuracyRecord(const std::filesystem::path& shared, const TAccuracyRecord& r, std::string& error) {
    std::error_code ec;
    const std::filesystem::path logs = shared / "logs";
    // The error_code overloads report failures instead of throwing. Only the creation error is
    // reported to the caller.
    if (!std::filesystem::is_directory(logs, ec)) {
        std::filesystem::create_directories(logs, ec);
        if (ec) {
            error = "Cannot create " + logs.string() + ": " + ec.message();
            return false;
        }
    }
    const std::filesystem::path file = AccuracyLogPath(shared);
    // Existence is checked before opening, because opening in append mode creates the file.
    const bool fresh = !std::filesystem::exists(file, ec);
    // Binary mode writes the "\r\n" line ends unchanged on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        error = "Cannot open " + file.string();
        return false;
    }
    if (fresh) out << kAccuracyLogHeader << "\r\n";
    out << AccuracyLogLine(r) << "\r\n";
    // The flush brings a write failure into the stream state before the final check.
    out.flush();
    if (!out) {
        error = "Cannot write " + file.string();
        return false;
    }
    return true;
}

std::optional<int> DaysSinceLastCheck(const std::filesystem::path& log, std::filesystem::file_time_type now) {
    std::error_code ec;
    const auto changed = std::filesystem::last_write_time(log, ec);
    if (ec) return std::nullopt;
    // The age is cut to whole hours and then whole days, so 47 hours gives 1 day. A write time
    // after now gives a negative age.
    const auto age = std::chrono::duration_cast<std::chrono::hours>(now - changed).count();
    return static_cast<int>(age / 24);
}

bool AccuracyReminderDue(const std::filesystem::path& log, int intervalDays, std::filesystem::file_time_type now,
                         int* days) {
    const auto d = DaysSinceLastCheck(log, now);
    if (!d) return false;
    if (days) *days = *d;
    // The comparison is strict: with an interval of 7, an age of 7 days is not due and 8 is. When
    // the log is missing, days is left untouched.
    return *d > intervalDays;
}
