#include "IniUtils.h"

#include "IniFile.h"
#include "Log.h"
#include "Paths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>

TIniState& IniState() {
    static TIniState state;
    return state;
}

namespace {

void reportWriteFailure(const std::string& file) {
    TIniState& st = IniState();
    if (st.WriteFailureReported) return;
    st.WriteFailureReported = true;
    const std::string text = "Settings file cannot be written: " + file;
    platform::warnLog("settings", text);
    if (st.OnWriteFailure) st.OnWriteFailure(text);
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits with at most one '.', an optional exponent;
// blanks around it allowed. Rejects everything strtod would take beyond that (inf, nan, hex).
template <class F>
bool parseDecimal(std::string_view s, F& out) {
    s = trimmed(s);
    if (s.empty()) return false;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    // from_chars takes no '+' and no trailing '.'; both are harmless here, so normalise them away.
    std::string text(s.substr(s[0] == '+' ? 1 : 0));
    F value{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Very small magnitudes underflow to zero, very large ones are not numbers we can use.
        return false;
    }
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    out = value;
    return true;
}

// Digits only, within 0 .. 2^31 (the caller negates).
bool parseUnsignedDecimal(std::string_view s, int64_t& out) {
    if (s.empty() || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool convertIniInt(const std::string& text, int32_t& out) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && rest.front() == '-') {
        negative = true;
        rest.remove_prefix(1);
    }
    int64_t v = 0;
    if (!parseUnsignedDecimal(rest, v)) return false;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::string IniReadRaw(std::string_view section, std::string_view key, const std::string& file) {
    return platform::IniFile::readString(file, section, key, kIniMissing, kIniReadMaxChars);
}

bool IniWritePlain(std::string_view section, std::string_view key, std::string_view value, const std::string& file) {
    if (platform::IniFile::writeString(file, section, key, value)) return true;
    reportWriteFailure(file);
    return false;
}

int32_t IniReadInt(std::string_view section, std::string_view key, int32_t def, const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    if (raw == kIniMissing) {
        IniWritePlain(section, key, std::to_string(def), file);
        return def;
    }
    int32_t v = 0;
    if (!convertIniInt(raw, v))
        throw EIniConvertError("'" + raw + "' is not a valid integer value ([" + std::string(section) + "] " +
                               std::string(key) + ")");
    return v;
}

int32_t IniReadIntDef(std::string_view section, std::string_view key, int32_t def, const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    int32_t v = 0;
    if (raw == kIniMissing || !convertIniInt(raw, v)) return def;
    return v;
}

void IniReadString(std::string_view section, std::string_view key, std::string_view def, std::string& result,
                   const std::string& file) {
    const std::string raw = IniReadRaw(section, key, file);
    if (raw == kIniMissing) {
        result.assign(def.substr(0, kIniReadMaxChars));
        IniWritePlain(section, key, def, file);
        return;
    }
    result = raw;
}

bool IsSecretKey(std::string_view section, std::string_view key) {
    (void)section;
    return platform::toLowerAscii(key).find("password") != std::string::npos;
}

std::string JournalLine(std::chrono::system_clock::time_point when, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    else
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::string line(buf);
    line += ',';
    line += section;
    line += ',';
    line += key;
    line += ',';
    line += IsSecretKey(section, key) ? std::string_view("********") : value;
    return line;
}

void IniWriteLogged(std::string_view section, std::string_view key, std::string_view value,
                    const std::string& journal, const std::string& file) {
    TIniState& st = IniState();
    if (st.SuppressIniWrite) return;
    IniWritePlain(section, key, value, file);
    if (journal == "-1") return;
    std::ofstream out(journal, std::ios::app | std::ios::binary);
    if (!out) return;  // a journal that went away loses the line; the setting stands
    out << JournalLine(st.Now(), section, key, value) << "\r\n";
}

void KeyClick() {
    TIniState& st = IniState();
    if (!st.SuppressIniWrite && st.Beep) st.Beep();
}

long double StrToFloatSafe(std::string_view text) {
    long double v = 0;
    return parseDecimal(trimmed(text), v) ? v : 0.0L;
}

long double StrToFloatAny(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return 0;
    if (t == "INF") return 1.18e4932L;
    std::string s(t);
    for (char& c : s)
        if (c == ',') c = '.';
    long double v = 0;
    return parseDecimal(s, v) ? v : 0.0L;
}

double StrToDoubleAny(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return 0;
    if (t == "INF") return 1.7e308;
    std::string s(t);
    for (char& c : s)
        if (c == ',') c = '.';
    double v = 0;
    return parseDecimal(s, v) ? v : 0.0;
}

long double StrToFloatPrefix(std::string_view text) {
    const std::string t = std::string(text) + " ";
    std::string taken;
    int marks = 0;
    size_t i = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        const bool mark = c == '.' || c == ',';
        if (!(mark || c == '+' || c == '-' || isDigit(c) || c == 'E' || c == 'e')) break;
        if (mark && ++marks > 1) break;
        taken += c;
    }
    if (i == t.size() - 1) taken += ' ';  // ran up to the appended blank
    // A trailing decimal mark ("7.") becomes a blank.
    size_t end = taken.find_last_not_of(' ');
    if (end != std::string::npos && (taken[end] == '.' || taken[end] == ',')) taken[end] = ' ';
    if (taken.empty() || taken == " ") taken = "0";
    long double v = 0;
    return parseDecimal(taken, v) ? v : 0.0L;
}

int32_t ParseLeadingInt(std::string_view text) {
    text = text.substr(0, 100);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && (text[i] == '-' || isDigit(text[i]))) ++i;
    const std::string_view run = text.substr(start, i - start);
    int32_t v = 0;
    const auto res = std::from_chars(run.data(), run.data() + run.size(), v);
    if (run.empty() || res.ec != std::errc() || res.ptr != run.data() + run.size()) return 0;
    return v;
}

int32_t SafeRound(double value) {
    if (std::isnan(value)) return INT32_MIN;
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(std::nearbyint(value));  // half to even, the FPU's default
}

double RoundToStep(double value, double step) {
    if (!(step > 0) || !std::isfinite(value)) return value;
    const double whole = std::trunc(value);
    const double f = value - whole;
    double r = f;
    if (std::fabs(f) / step > 1e6)
        r = std::fmod(f, step);
    else
        while (r > step) r -= step;
    return whole + (f - r) + (r >= step / 2 ? step : 0.0);
}

double GonNormalized(double gon) {
    if (std::isnan(gon) || gon > 1e10 || gon < -1e10) return 0;
    if (gon > 400) {
        gon = std::fmod(gon, 400.0);
        if (gon == 0) gon = 400;  // an exact multiple stops at 400, as repeated subtraction does
    } else if (gon < 0) {
        gon = std::fmod(gon, 400.0);
        if (gon < 0) gon += 400;
    }
    return gon + 0.0;  // no negative zero
}

void NormalizeGon(double& gon) { gon = GonNormalized(gon); }

void NormalizeGonInt(int32_t& gon) {
    if (gon > 400) {
        gon %= 400;
        if (gon == 0) gon = 400;
    } else if (gon < 0) {
        gon %= 400;
        if (gon < 0) gon += 400;
    }
}

double NormalizeRad(double& rad) {
    if (!std::isfinite(rad)) return rad;  // no turn count can bring these into range
    constexpr double twoPi = 2 * M_PI;
    if (rad > twoPi) {
        rad = std::fmod(rad, twoPi);
        if (rad == 0) rad = twoPi;
    } else if (rad < 0) {
        rad = std::fmod(rad, twoPi);
        if (rad < 0) rad += twoPi;
    }
    return rad;
}

void SplitAtChar(std::string& text, char separator, std::string& head) {
    const size_t pos = text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        text.clear();
        return;
    }
    head = text.substr(0, pos);
    text = text.substr(pos + 1, 255);
}

bool ReadTextLine(std::FILE* file, std::string& line, int& lookahead) {
    line.clear();
    bool any = false;
    if (lookahead > 0 && lookahead != '\r' && lookahead != '\n') {
        line += static_cast<char>(lookahead);
        any = true;
    }
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\r' && c != '\n') {
        line += static_cast<char>(c);
        any = true;
    }
    while (c == '\r' || c == '\n') c = std::fgetc(file);
    lookahead = c == EOF ? 0 : c;
    return any || c != EOF;
}

double UnixToDateTime(int64_t seconds) { return static_cast<double>(seconds) / 86400.0 + 25569.0; }
