/*
 * Reads numbers from text under named rules. ParseDecimal and ParseWhole parse the whole text
 * strictly, while the fallback readers below them trim, cut or rewrite the text first and turn
 * every failure into 0. ParseDecimal strips blanks and a '+' as the rule asks, rewrites commas in
 * a private copy, refuses anything not starting with a digit or '.', and leaves the rest to
 * std::from_chars. The last two functions round doubles, either to a clamped int32 or to a step
 * within the fractional part.
 */
#include "Numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>

namespace {

// Every byte up to and including ' ' counts, so tabs, CR and LF are trimmed as well.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The "INF" text of the settings files: the largest value the program ever wrote for the type.
template <class F>
constexpr F kInfReading = F(0);
template <>
constexpr long double kInfReading<long double> = 1.18e4932L;
template <>
constexpr double kInfReading<double> = 1.7e308;

}  // namespace

namespace platform {

template <class F>
bool ParseDecimal(std::string_view text, F& value, const TDecimalRule& rule) {
    if (rule.BlanksAround) text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        switch (rule.Plus) {
        case PlusSign::Refused:
            return false;
        case PlusSign::BeforeNumber:
            text.remove_prefix(1);
            // Under BeforeNumber "+-5" and "++5" are refused here; under SkippedOnce "+-5" goes on
            // as "-5", while "++5" is refused further down because its body starts with '+'.
            if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
            break;
        case PlusSign::SkippedOnce:
            text.remove_prefix(1);
            break;
        }
    }
    std::string copy;
    // A copy is made only when the text must change (commas) or when the type is long double.
    if (std::is_same_v<F, long double> || (rule.CommaIsMark && text.find(',') != std::string_view::npos)) {
        // from_chars hands long double text to strtold, which reads up to a terminating zero, so
        // that type always gets a zero-terminated copy, never a view into a longer line.
        copy.assign(text);
        if (rule.CommaIsMark)
            for (char& c : copy)
                if (c == ',') c = '.';
        text = copy;
    }
    // Only a digit or '.' (after one '-') starts a number, so inf and nan never reach from_chars.
    const std::string_view body = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (body.empty() || !(isDigit(body.front()) || body.front() == '.')) return false;
    // from_chars takes exactly a sign, digits with one '.', and an exponent (and inf and nan,
    // kept away above); hexadecimal needs a format we never ask for.
    F v{};
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v, std::chars_format::general);
    // r.ptr != end refuses trailing text such as "5m", and 1e999 fails through r.ec (result out of
    // range). On any failure `value` keeps what it held.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

template bool ParseDecimal<float>(std::string_view, float&, const TDecimalRule&);
template bool ParseDecimal<double>(std::string_view, double&, const TDecimalRule&);
template bool ParseDecimal<long double>(std::string_view, long double&, const TDecimalRule&);

std::optional<int32_t> ParseWhole(std::string_view text, const TWholeRule& rule) {
    if (rule.BlanksAround) text = trimmed(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    } else if (rule.PlusAllowed && !text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // The limit counts only the characters after the sign, so with 10 the text "-1234567890"
    // passes this check.
    if (rule.MaxDigits != 0 && text.size() > rule.MaxDigits) return std::nullopt;
    constexpr int64_t kBeyond = int64_t{INT32_MAX} + 1;  // the magnitude of INT32_MIN
    int64_t v = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        // The loop stops as soon as the magnitude passes 2147483648, so v never overflows however
        // long the digit run is. 2147483648 itself survives only as a negative value, through the
        // INT32_MAX check below.
        if (v > kBeyond) return std::nullopt;
    }
    if (negative) v = -v;
    // With kSignedFieldWhole, Lowest is -2147483647, so "-2147483648" fails here.
    if (v < rule.Lowest || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace platform

long double StrToFloatSafe(std::string_view text) {
    long double v = 0;
    return platform::ParseDecimal(text, v, platform::kPlainDecimal) ? v : 0.0L;
}

template <class F>
F StrToDecimalAny(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty()) return 0;
    // The comparison is case-sensitive and made after trimming, so " INF " reads as the maximum,
    // while "inf" goes to ParseDecimal and gives 0.
    if (t == "INF") return kInfReading<F>;
    F v = 0;
    return platform::ParseDecimal(t, v, platform::kCommaDecimal) ? v : F(0);
}

template double StrToDecimalAny<double>(std::string_view);
template long double StrToDecimalAny<long double>(std::string_view);

long double StrToFloatPrefix(std::string_view text) {
    // The appended blank is not part of any number, so the scan always stops inside the string.
    const std::string t = std::string(text) + " ";
    std::string taken;
    int marks = 0;
    size_t i = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        const bool mark = c == '.' || c == ',';
        if (!(mark || c == '+' || c == '-' || isDigit(c) || c == 'E' || c == 'e')) break;
        // A second mark ends the run, so "1.2.3m" takes "1.2".
        if (mark && ++marks > 1) break;
        taken += c;
    }
    if (i == t.size() - 1) taken += ' ';  // ran up to the appended blank
    // A trailing decimal mark ("7.") becomes a blank.
    size_t end = taken.find_last_not_of(' ');
    if (end != std::string::npos && (taken[end] == '.' || taken[end] == ',')) taken[end] = ' ';
    // A run that is empty, such as for "m5", parses as "0" and gives 0.
    if (taken.empty() || taken == " ") taken = "0";
    long double v = 0;
    return platform::ParseDecimal(taken, v, platform::kPlainDecimal) ? v : 0.0L;
}

double LeadingFloat(std::string_view text) {
    text = trimmed(text);
    std::string taken;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) taken += text[i++];
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) taken += text[i++], ++digits;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        taken += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) taken += text[i++], ++digits;
    }
    if (digits == 0) return 0.0;
    // A character must follow the 'e', so "2e" reads 2.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (text[j] == '+' || text[j] == '-') exponent += text[j++];
        const size_t start = j;
        while (j < text.size() && isDigit(text[j])) exponent += text[j++];
        // The exponent is kept only when digits follow it, so "3e+m" reads 3.
        if (j > start) taken += exponent;
    }
    double v = 0;
    // from_chars refuses a leading '+', so it is skipped. `taken` holds at least one digit here,
    // so taken[0] exists.
    const auto r = std::from_chars(taken.data() + (taken[0] == '+' ? 1 : 0), taken.data() + taken.size(), v);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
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
    // Values at or beyond either end of int32 clamp, which keeps the cast below defined.
    if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    // nearbyint follows the current rounding mode: under the default, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(value));  // half to even, the FPU's default
}

double RoundToStep(double value, double step) {
    // A step that is zero, negative or NaN, and a value that is infinite or NaN, come back
    // unchanged.
    if (!(step > 0) || !std::isfinite(value)) return value;
    // Negative values round as their mirror image, so cells are symmetric around 0.
    if (value < 0) return -RoundToStep(-value, step);
    const double whole = std::trunc(value);
    const double f = value - whole;
    double r = f;
    // When f holds a million steps or more, fmod replaces the subtraction loop, which would take
    // too long.
    if (std::fabs(f) / step > 1e6)
        r = std::fmod(f, step);
    else
        while (r > step) r -= step;
    // Value 1.8 with step 0.5 gives whole 1, f 0.8 and r 0.3; the result is 1 + 0.5 + 0.5 = 2,
    // because 0.3 >= 0.25.
    return whole + (f - r) + (r >= step / 2 ? step : 0.0);
}
