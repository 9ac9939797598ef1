/*
 * Reads the points log for display and converts between its date-time text and day counts.
 * ParsePointsLogLine sorts a line into ignored, non-point or point. For a point it takes number,
 * code and coordinates, plus the date-time through ParseLogDateTime when the line has nine commas.
 * FormatLogDateTime goes the other way and also feeds ConvertedPointsFileName.
 * ConvertPointsRecords turns binary records into point rows that put the date-time after the ninth
 * comma, where the parser looks for it.
 */
#include "PointsLogFile.h"

#include "Numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Months are shifted so the year starts in March and a leap day falls last. For 1970-01-01:
    // year 1969, doy 306, doe 135080, era 4, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reverses daysFromCivil: it splits the shifted count into 400-year eras of 146097 days, then
// turns the March-based month back into a January-based one, adding one to the year for January
// and February.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kUnixEpochDay = 25569;   // 1970-01-01 as a day count

// Exactly `n` decimal digits: "07" gives 7, but " 7" or "+7" fail.
bool digits(std::string_view s, size_t at, size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

std::string fixed3(double v) {
    // 400 bytes leave room for the 309-digit integer part of the largest doubles.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000");
}

std::string general(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

}  // namespace

std::optional<double> ParseLogDateTime(std::string_view text) {
    const std::string_view s = trimmed(text);
    // After trimming, the text must be exactly 19 characters with the separators in fixed places,
    // so a missing leading zero fails.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) || !digits(s, 11, 2, h) ||
        !digits(s, 14, 2, mi) || !digits(s, 17, 2, se))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // February 29 passes only in Gregorian leap years; a leap second was already refused above.
    if (d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return std::nullopt;
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + kUnixEpochDay;
    // For example, 1970-01-01 06:00:00 gives 0 + 25569 days plus 21600/86400, i.e. 25569.25.
    return static_cast<double>(days) + (h * 3600 + mi * 60 + se) / 86400.0;
}

std::string FormatLogDateTime(double dayCount) {
    // Non-finite or implausibly large counts print as day 0 instead of going through the date
    // arithmetic.
    if (!std::isfinite(dayCount) || std::abs(dayCount) > 3e6) dayCount = 0;
    int64_t days = static_cast<int64_t>(std::floor(dayCount));
    // floor keeps the time of day positive for negative counts. Rounding can reach 86400:
    // 25569.9999999 rounds to the next midnight, which is carried into the day.
    int64_t seconds = std::llround((dayCount - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days - kUnixEpochDay, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

std::string ConvertedPointsFileName(double dayCount) {
    std::string t = FormatLogDateTime(dayCount);
    std::string out = "points";
    for (char c : t) {
        if (c == ' ') out += '_';
        else if (c != '-' && c != ':') out += c;
    }
    return out + ".old";
}

bool IsPainterCode(int32_t code) { return code > 10000 && code < 100004; }

TPointsLogLine ParsePointsLogLine(std::string_view line) {
    TPointsLogLine r;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t firstComma = line.find(',');
    if (trimmed(line).empty() || firstComma == std::string_view::npos) return r;
    // Any text before the first comma, even blanks, makes the line NonPoint.
    if (firstComma > 0) {
        r.Kind = TPointsLogLineKind::NonPoint;
        return r;
    }
    r.Kind = TPointsLogLineKind::Point;
    // Fields 2..9 by commas; the date-time is everything after the ninth comma.
    std::string_view fields[9];
    size_t start = firstComma + 1;
    size_t field = 1;
    size_t commas = 1;
    // Fields 1 to 8 are taken, and when the line runs out earlier the rest stay empty; `commas`
    // counts the commas met. For example, ",7,12,1,2,3" has five, so it gets coordinates but no
    // Time.
    while (field < 9) {
        const size_t next = line.find(',', start);
        fields[field] = line.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
        ++field;
        if (next == std::string_view::npos) {
            start = line.size();
            break;
        }
        ++commas;
        start = next + 1;
    }
    r.Number = ParseLeadingInt(fields[1]);
    r.Code = std::string(fields[2]);
    r.P = {StrToDoubleAny(fields[3]), StrToDoubleAny(fields[4]), StrToDoubleAny(fields[5])};
    // With nine commas, `start` lies just past the ninth, so the date-time may itself hold commas.
    if (commas >= 9) r.Time = ParseLogDateTime(line.substr(start));
    return r;
}

TPointsConversion ConvertPointsRecords(std::string_view bytes, const std::string& now) {
    // memcpy reads the doubles from an unaligned byte buffer.
    constexpr size_t kRecord = 4 * sizeof(double);
    static_assert(std::endian::native == std::endian::little, "the record layout is little-endian");
    TPointsConversion c;
    const size_t records = bytes.size() / kRecord;
    // For example, 70 bytes give two records and a 6-byte tail that sets CutShort.
    c.CutShort = bytes.size() % kRecord != 0;
    c.Lines.reserve(records);
    for (size_t n = 0; n < records; ++n) {
        double v[4];
        std::memcpy(v, bytes.data() + n * kRecord, kRecord);
        // The ten fields are an empty exports field, the record number, the code in shortest form,
        // three-decimal coordinates, dop 0, two blank fields, and then `now`.
        c.Lines.push_back("," + std::to_string(n + 1) + "," + general(v[3]) + "," + fixed3(v[0]) + "," + fixed3(v[1]) +
                          "," + fixed3(v[2]) + ",0, , ," + now);
    }
    return c;
}
