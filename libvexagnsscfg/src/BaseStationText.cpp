/*
 * Builds and parses the text lines exchanged with the receiver for its base-station settings.
 * Replies are cut at their first NUL and after their first ']', then split at commas by nextField,
 * so short or untagged input yields empty fields rather than an error. A position travels as seven
 * strings (degrees, minutes and seconds of latitude and longitude, then altitude), read from a
 * "[REFSTNPOS]" reply or a GGA sentence and written back by PositionCommand. The format table
 * links a list index to the mode written into "[RTKMODE]" and the mode read back.
 */
#include "BaseStationText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vexacfg {

// Each `written` mode ends in ",," so that RtkModeCommand can append the station number directly.
// Each `read` mode is compared exactly with the upper-cased mode from ParseRtkMode.
const std::array<CorrectionFormat, kCorrectionFormatCount> kCorrectionFormats = {{
    {"CMR ", "BASECMR,,", "BASECMR"},
    {"CMR+", "BASECMRPLUS,,", "BASECMRPLUS"},
    {"RCTM 2 (1)", "BASERTCM1,,", "BASERTCM1"},
    {"RTCM 2 (9)", "BASERTCM9,,", "BASERTCM9"},
    {"RTCM 3 L1 compact (1001)", "BASERTCM1001,,", "BASERTCM1001"},
    {"RTCM 3 L1 full (1002)", "BASERTCM1002,,", "BASERTCM1002"},
    {"RTCM 3 dual compact (1003,1005,1011,1033)", "BASERTCM1003,,", "BASERTCM1003"},
    {"RTCM 3 dual full (1004,1005,1012,1033)", "BASERTCM1004,,", "BASERTCM1004"},
    {"RTCM 2 (18,19,3)", "BASERTCM1819,,", "BASERTCM1819"},
    {"RTCM 2 (20,21,3)", "BASERTCM2021,,", "BASERTCM2021"},
    {"NAVCOM proprietary L1 (5B) ", "BASE5B,,", "BASE5B"},
    {"NAVCOM proprietary dual (5E)", "BASE5E,,", "BASE5E"},
    {"", "BASE5E2,,", "BASE5E2"},   // the extra entry: "ROVER" or "MultiFormat output"
}};

namespace {

// Any bytes from the first NUL on are ignored; text without a NUL is returned whole.
std::string_view uptoNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// An empty view when there is no ']', so every parser built on this sees no fields.
std::string_view afterTag(std::string_view reply) {
    reply = uptoNul(reply);
    const auto close = reply.find(']');
    return close == std::string_view::npos ? std::string_view{} : reply.substr(close + 1);
}

// Only the end of the whole text is trimmed, so only the last field loses zeros; "0" becomes
// empty.
std::string withoutTrailingZeros(std::string_view s) {
    while (!s.empty() && s.back() == '0') s.remove_suffix(1);
    return std::string(s);
}

// The field up to the next ',' and what follows that comma; nothing left when there is no comma.
std::string_view nextField(std::string_view& rest, bool& more) {
    const auto comma = rest.find(',');
    std::string_view field = rest.substr(0, comma);
    more = comma != std::string_view::npos;
    rest = more ? rest.substr(comma + 1) : std::string_view{};
    return field;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Drops at most one zero and keeps a single character, so "07" gives "7" and "00" gives "0".
std::string dropOneLeadingZero(std::string_view s) {
    if (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return std::string(s);
}

// Degrees (`degreeDigits` digits) and minutes of an NMEA ddmm.mmmm / dddmm.mmmm field.
bool splitAngle(std::string_view field, std::size_t degreeDigits, bool negative, std::string& degrees,
                std::string& minutes, std::string& seconds) {
    const auto dot = field.find('.');
    const std::string_view whole = field.substr(0, dot);
    // The integer part must be exactly the degree digits plus two minute digits; for latitude
    // "4807.038" that is "4807".
    if (whole.size() != degreeDigits + 2 || !allDigits(whole)) return false;
    std::string_view deg = whole.substr(0, degreeDigits);
    // Longitude degrees lose every leading zero down to one character ("011" gives "11", "000"
    // gives "0"). Latitude has two degree digits, so dropping one zero is enough.
    if (degreeDigits == 3) {
        while (deg.size() > 1 && deg.front() == '0') deg.remove_prefix(1);
        degrees = std::string(deg);
    } else {
        degrees = dropOneLeadingZero(deg);
    }
    if (negative) degrees = "-" + degrees;
    minutes = dropOneLeadingZero(whole.substr(degreeDigits, 2));
    // The digits after the dot are read as a fraction of a minute: ".038" gives 0.038, and 0.038 ×
    // 60 gives seconds "2.28000".
    double fraction = 0.0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = field.substr(dot + 1);
        if (!digits.empty() && !allDigits(digits)) return false;
        double scale = 0.1;
        for (char c : digits) {
            fraction += (c - '0') * scale;
            scale /= 10.0;
        }
    }
    char buf[32];
    // At most 60 with five decimals, so the text fits easily in the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, fraction * 60.0, std::chars_format::fixed, 5);
    seconds.assign(buf, r.ptr);
    return true;
}

}  // namespace

std::string NormalizeNumberText(std::string text) {
    if (const auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    while (text.size() > 1 && text[0] == '0' && text[1] != '.') text.erase(0, 1);
    return text;
}

std::string SecondsText(const std::string& text) {
    std::string s = NormalizeNumberText(text);
    auto dot = s.find('.');
    // "12" becomes "12.0" and then "12.000000"; decimals beyond six are kept as they are.
    if (dot == std::string::npos) {
        s += ".0";
        dot = s.size() - 2;
    }
    const std::size_t decimals = s.size() - dot - 1;
    if (decimals < 6) s.append(6 - decimals, '0');
    return s;
}

std::string PositionCommand(const std::array<std::string, 7>& f) {
    return "[REFSTNPOS]" + NormalizeNumberText(f[0]) + "," + NormalizeNumberText(f[1]) + "," + SecondsText(f[2]) + "," +
           NormalizeNumberText(f[3]) + "," + NormalizeNumberText(f[4]) + "," + SecondsText(f[5]) + "," +
           NormalizeNumberText(f[6]);
}

// Both sides of the comparison trim trailing zeros the same way, so the zero padding added by
// SecondsText and differing zero counts on the last field do not make an echo mismatch.
std::string SentPositionForCompare(std::string_view command) { return withoutTrailingZeros(afterTag(command)); }

std::string EchoedPositionForCompare(std::string_view reply) {
    std::string_view s = afterTag(reply);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    std::string t = withoutTrailingZeros(s);
    if (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
}

std::string CoordinatesText(std::string_view fields) {
    static constexpr const char* kBefore[7] = {"Lat:", "", "", " Lon:", "", "", " Alt:"};
    static constexpr const char* kAfter[7] = {"\u00ba ", "' ", "\"", "\u00ba ", "' ", "\"", " m"};
    std::string text;
    bool more = true;
    for (int i = 0; i < 7; ++i) {
        // Once the commas run out, the remaining positions get empty text but keep their labels
        // and units: "48,7" gives "Lat:48º 7' \" Lon:º ' \" Alt: m". The seventh position takes
        // everything left, commas included.
        const std::string_view f = more ? (i < 6 ? nextField(fields, more) : fields) : std::string_view{};
        text += kBefore[i];
        text += f;
        text += kAfter[i];
    }
    return text;
}

std::array<std::string, 7> ParseReferencePosition(std::string_view reply) {
    std::array<std::string, 7> out;
    std::string_view rest = afterTag(reply);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    bool more = true;
    // A reply with fewer than six commas leaves the later entries empty.
    for (int i = 0; i < 6 && more; ++i) out[static_cast<std::size_t>(i)] = std::string(nextField(rest, more));
    if (more) out[6] = std::string(rest);
    return out;
}

std::string QuotedText(std::string_view reply) {
    reply = uptoNul(reply);
    const auto first = reply.find('"');
    if (first == std::string_view::npos) return {};
    const auto second = reply.find('"', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(reply.substr(first + 1, second - first - 1));
}

RtkMode ParseRtkMode(std::string_view reply) {
    RtkMode m;
    std::string_view rest = afterTag(reply);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
    bool more = true;
    m.mode = std::string(nextField(rest, more));
    for (char& c : m.mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The second field is skipped. `rest` is set only when a third comma exists, and then it may
    // be an empty string.
    if (more) nextField(rest, more);
    if (more) m.station = std::string(nextField(rest, more));
    if (more) m.rest = std::string(rest);
    return m;
}

std::optional<int> FormatIndexOfMode(std::string_view mode) {
    for (int i = 0; i < kCorrectionFormatCount; ++i)
        if (mode == kCorrectionFormats[static_cast<std::size_t>(i)].read) return i;
    return std::nullopt;
}

std::string ModeForFormatIndex(int index) {
    // An out-of-range index falls back to the first entry's written mode.
    if (index < 0 || index >= kCorrectionFormatCount) return "BASECMR,,";
    return kCorrectionFormats[static_cast<std::size_t>(index)].written;
}

int StationNumber(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    long n = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), n);
    // Trailing characters, a negative value, or a number too large for long all give 1. Leading
    // blanks are skipped first.
    if (r.ec != std::errc{} || r.ptr != field.data() + field.size() || n <= 0) return 1;
    return n > kStationNumberMax ? kStationNumberMax : static_cast<int>(n);
}

bool IsMultiFormatProfile(std::string_view profileReply) {
    profileReply = uptoNul(profileReply);
    // Either text may appear anywhere in the reply.
    return profileReply.find("VEXAX") != std::string_view::npos || profileReply.find("CORS") != std::string_view::npos;
}

std::string StationName(const std::string& name) {
    if (name.empty()) return "VEXA_BASE";
    // The cut counts bytes, so a multi-byte UTF-8 character at the limit can be split.
    return name.size() > 31 ? name.substr(0, 31) : name;
}

std::string NameCommand(const std::string& name) { return "[REFNAME] \"" + name + "\""; }

std::string RtkModeCommand(int formatIndex, int stationNumber, const std::string& rest) {
    // Index 7 with station 5 and rest "x" gives "[RTKMODE]BASERTCM1004,,5,x".
    return "[RTKMODE]" + ModeForFormatIndex(formatIndex) + std::to_string(stationNumber) + "," + rest;
}

std::string SaveProfileCommand(const std::string& profile) { return "[PROFILE]SAVEAS,\"" + profile + "\""; }

// "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M" gives
// {"48","7","2.28000","11","31","0.00000","545.4"}. A "W" would make the longitude degrees "-11".
std::optional<std::array<std::string, 7>> ParseGgaPosition(std::string_view sentence) {
    std::string_view rest = uptoNul(sentence);
    bool more = true;
    nextField(rest, more);   // sentence name
    if (!more) return std::nullopt;
    nextField(rest, more);   // time
    if (!more) return std::nullopt;
    const std::string_view latitude = nextField(rest, more);
    if (latitude.empty() || !more) return std::nullopt;
    const std::string_view ns = nextField(rest, more);
    if (!more) return std::nullopt;
    const std::string_view longitude = nextField(rest, more);
    if (!more) return std::nullopt;
    const std::string_view ew = nextField(rest, more);
    // A comma is required after the HDOP field, because the altitude is the field after it.
    for (int skipped = 0; skipped < 3 && more; ++skipped) nextField(rest, more);   // quality, satellites, HDOP
    if (!more) return std::nullopt;
    std::array<std::string, 7> out;
    if (!splitAngle(latitude, 2, ns == "S", out[0], out[1], out[2])) return std::nullopt;
    if (!splitAngle(longitude, 3, ew == "W", out[3], out[4], out[5])) return std::nullopt;
    out[6] = std::string(nextField(rest, more));
    return out;
}

}  // namespace vexacfg
