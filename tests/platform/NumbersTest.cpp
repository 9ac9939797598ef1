/*
 * Checks the number parsers against tables that give one input per row and one expected result per
 * rule. ParseDecimal is tried under four decimal rules and ParseWhole under four whole-number
 * rules, so each difference between rules shows up as a column. A separate test feeds the decimal
 * parsers views with no terminating zero, to show that they read only inside the view. The looser
 * parsers (StrToFloatAny, StrToFloatSafe, StrToFloatPrefix, ParseLeadingInt, LeadingFloat) and the
 * rounding helpers are checked last against fixed rows.
 */
#include "Numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using platform::ParseDecimal;
using platform::ParseWhole;

// One row per input, one column per named decimal rule; nothing means the rule calls it no number.
TEST(NumberRules, DecimalRulesSideBySide) {
    using Want = std::optional<double>;
    // An empty optional in a column means the rule must refuse that text.
    const Want no;
    // The four columns must stay in the same order as the rules array below, because both are
    // walked by the same index.
    struct Row { const char* text; Want plain, comma, design, exact; };
    // Only the comma rule takes "1,5"; design and exact refuse surrounding whitespace; exact
    // refuses a leading '+'; design reads "+-5" as -5; every rule refuses "1e309" (too large for a
    // double), nan and inf.
    const Row rows[] = {
        {"1.5", 1.5, 1.5, 1.5, 1.5},        {"1,5", no, 1.5, no, no},
        {" 2 ", 2.0, 2.0, no, no},          {"", no, no, no, no},
        {"abc", no, no, no, no},            {"1e308", 1e308, 1e308, 1e308, 1e308},
        {"1e309", no, no, no, no},          {"nan", no, no, no, no},
        {"-inf", no, no, no, no},           {"-0", -0.0, -0.0, -0.0, -0.0},
        {"+5", 5.0, 5.0, 5.0, no},          {"+-5", no, no, -5.0, no},
        {"0x10", no, no, no, no},           {"7.", 7.0, 7.0, 7.0, 7.0},
        {".5", 0.5, 0.5, 0.5, 0.5},         {"1e", no, no, no, no},
        {"1,234.5", no, no, no, no},        {"1E-3", 1e-3, 1e-3, 1e-3, 1e-3},
        {"12abc", no, no, no, no},          {"\t-3\r\n", -3.0, -3.0, no, no},
    };
    const std::pair<const char*, platform::TDecimalRule> rules[] = {
        {"plain", platform::kPlainDecimal}, {"comma", platform::kCommaDecimal},
        {"design", platform::kDesignDecimal}, {"exact", platform::kExactDecimal}};
    for (const Row& r : rows) {
        const Want wants[] = {r.plain, r.comma, r.design, r.exact};
        for (size_t i = 0; i < std::size(rules); ++i) {
            SCOPED_TRACE(std::string("'") + r.text + "' " + rules[i].first);
            // 99 is a marker value: if a refused text still changed v, the check in the else
            // branch catches it.
            double v = 99;
            const bool ok = ParseDecimal(r.text, v, rules[i].second);
            // ASSERT stops the test on a mismatch, so *wants[i] below is never applied to an empty
            // optional.
            ASSERT_EQ(ok, wants[i].has_value());
            if (ok) {
                EXPECT_EQ(v, *wants[i]);
                // -0.0 == 0.0 compares true, so only the sign bit tells whether the "-0" row kept
                // its minus sign.
                EXPECT_EQ(std::signbit(v), std::signbit(*wants[i]));
            } else {
                EXPECT_EQ(v, 99) << "a failure leaves the value alone";
            }
        }
    }
}

// Of the whole-number rules, only trimmed takes surrounding spaces, only signed field takes '+',
// settings refuses leading zeros, and signed field refuses INT32_MIN; one past INT32_MAX is
// refused by all four.
TEST(NumberRules, WholeRulesSideBySide) {
    using Want = std::optional<int32_t>;
    const Want no;
    struct Row { const char* text; Want settings, field, trimmed, signedField; };
    const Row rows[] = {
        {"42", 42, 42, 42, 42},           {" 42 ", no, no, 42, no},
        {"+5", no, no, no, 5},            {"-7", -7, -7, -7, -7},
        {"2147483647", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MIN, INT32_MIN, no},
        {"2147483648", no, no, no, no},   {"99999999999999999999", no, no, no, no},
        {"00000000001", no, 1, 1, 1},     {"-", no, no, no, no},
        {"", no, no, no, no},             {"1.5", no, no, no, no},
        {"0x10", no, no, no, no},         {"--5", no, no, no, no},
        {"+-5", no, no, no, no},          {"12abc", no, no, no, no},
    };
    const std::pair<const char*, platform::TWholeRule> rules[] = {
        {"settings", platform::kSettingsWhole}, {"field", platform::kFieldWhole},
        {"trimmed", platform::kTrimmedWhole}, {"signed field", platform::kSignedFieldWhole}};
    for (const Row& r : rows) {
        const Want wants[] = {r.settings, r.field, r.trimmed, r.signedField};
        for (size_t i = 0; i < std::size(rules); ++i)
            EXPECT_EQ(ParseWhole(r.text, rules[i].second), wants[i]) << "'" << r.text << "' " << rules[i].first;
    }
}

// Fields are views into larger buffers: a rule must not read beyond the view, whatever the text.
TEST(NumberRules, ReadOnlyWithinTheText) {
    // The inf and nan spellings are included because a parser that looks past "inf" for a longer
    // word, or reads "NaN(1)", would run to the end of the view.
    const char* texts[] = {"INF5", "inf", "-infinity", "nan", "NaN(1)", "1.5", "-0", "+7", "1e5"};
    const platform::TDecimalRule rules[] = {platform::kPlainDecimal, platform::kCommaDecimal,
                                            platform::kDesignDecimal, platform::kExactDecimal};
    for (const char* t : texts) {
        const size_t n = std::strlen(t);
        // The buffer is exactly n bytes long, so reading even one character past the view leaves
        // the allocation.
        const std::unique_ptr<char[]> exact(new char[n]);  // no terminating zero
        std::memcpy(exact.get(), t, n);
        const std::string_view text(exact.get(), n);
        for (const platform::TDecimalRule& rule : rules) {
            // The float, double and long double forms of ParseDecimal are each checked, and each
            // must agree with the zero-terminated literal.
            float f = 0, fWant = 0;
            double d = 0, dWant = 0;
            long double l = 0, lWant = 0;
            EXPECT_EQ(ParseDecimal(text, f, rule), ParseDecimal(t, fWant, rule)) << t;
            EXPECT_EQ(ParseDecimal(text, d, rule), ParseDecimal(t, dWant, rule)) << t;
            EXPECT_EQ(ParseDecimal(text, l, rule), ParseDecimal(t, lWant, rule)) << t;
        }
        EXPECT_EQ(StrToFloatSafe(text), StrToFloatSafe(t)) << t;
    }
}

// any is the value StrToFloatAny must return and safe the value StrToFloatSafe must return; 0
// stands for a text that is not accepted.
struct FloatCase { const char* text; long double any; long double safe; };

TEST(TolerantNumbers, TolerantFloatParsers) {
    // Any accepts a comma decimal and surrounding spaces (" 1,5 " gives 1.5), while Safe gives 0
    // for it; both give 0 for nan, inf, hex, a bare exponent and two numbers separated by a space.
    const FloatCase rows[] = {
        {" 1,5 ", 1.5L, 0.0L},   {"1.5", 1.5L, 1.5L},       {"1,234.5", 0.0L, 0.0L},  {"", 0.0L, 0.0L},
        {"-2.25", -2.25L, -2.25L}, {"1e3", 1000.0L, 1000.0L}, {"nan", 0.0L, 0.0L},     {"inf", 0.0L, 0.0L},
        {"0x1p3", 0.0L, 0.0L},   {"1e", 0.0L, 0.0L},        {"abc", 0.0L, 0.0L},      {".5", 0.5L, 0.5L},
        {"7.", 7.0L, 7.0L},      {"+3", 3.0L, 3.0L},        {"1 2", 0.0L, 0.0L},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(StrToFloatAny(r.text), r.any);
        EXPECT_EQ(StrToFloatSafe(r.text), r.safe);
        // StrToDoubleAny must give the same value as StrToFloatAny once converted to double.
        EXPECT_DOUBLE_EQ(StrToDoubleAny(r.text), static_cast<double>(r.any));
    }
    // Upper-case "INF" is mapped to a large finite value, whereas lower-case "inf" in the table
    // above gives 0.
    EXPECT_EQ(StrToFloatAny("INF"), 1.18e4932L);
    EXPECT_EQ(StrToDoubleAny("INF"), 1.7e308);
}

// StrToFloatPrefix reads the longest number at the very start and ignores what follows ("1.2.3"
// gives 1.2, "1e2m" gives 100); a leading space or a comma decimal gives 0.
TEST(TolerantNumbers, PrefixAndLeadingIntegerParsers) {
    const std::pair<const char*, long double> prefix[] = {
        {"12.5m", 12.5L}, {"1.2.3", 1.2L}, {"7.", 7.0L}, {" 7", 0.0L}, {"abc", 0.0L},
        {"", 0.0L}, {"12,5m", 0.0L}, {"-3x", -3.0L}, {"1e2m", 100.0L},
    };
    for (const auto& [text, value] : prefix) EXPECT_EQ(StrToFloatPrefix(text), value) << text;

    // ParseLeadingInt skips leading spaces, but the rows expect 0 for "12-3", for eleven digits
    // and for a number that begins after 100 spaces, while "55" after 98 spaces (100 characters in
    // all) is still read.
    const std::pair<std::string, int32_t> ints[] = {
        {"  42abc", 42}, {"-", 0}, {"12-3", 0}, {"a1", 0}, {"-17 m", -17}, {"", 0},
        {"99999999999", 0}, {std::string(100, ' ') + "5", 0}, {std::string(98, ' ') + "55", 55},
    };
    for (const auto& [text, value] : ints) EXPECT_EQ(ParseLeadingInt(text), value) << "'" << text << "'";
}

// LeadingFloat takes a comma as the decimal point and skips leading spaces; a dangling exponent is
// dropped ("2e" gives 2) and an overflow ("1e999") gives 0.
TEST(TolerantNumbers, LeadingFloatTakesTheNumberAtTheStart) {
    struct Row {
        const char* text;
        double want;
    };
    const Row rows[] = {{"1.5", 1.5},   {"1,5", 1.5},     {" -12,25 m", -12.25}, {"+3", 3.0},   {"7.", 7.0},
                        {"2e3x", 2000.0}, {"2e", 2.0},    {"", 0.0},             {"abc", 0.0},  {"-", 0.0},
                        {".5", 0.5},    {"1.2.3", 1.2},   {"1e999", 0.0}};
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(LeadingFloat(r.text), r.want) << '"' << r.text << '"';
}

TEST(TolerantNumbers, Rounding) {
    // SafeRound rounds halves to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2), clamps to the
    // int32 range and maps NaN to INT32_MIN.
    const std::pair<double, int32_t> rounds[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, INT32_MIN}, {0.4, 0},
    };
    for (const auto& [v, r] : rounds) EXPECT_EQ(SafeRound(v), r) << v;

    // RoundToStep with step 0.5 goes to the nearest multiple and sends ties away from zero: 12.25
    // gives 12.5 and -0.25 gives -0.5; -0.2 gives a zero, which EXPECT_DOUBLE_EQ accepts whatever
    // its sign.
    const std::pair<double, double> steps[] = {{12.26, 12.5}, {12.25, 12.5}, {12.75, 13.0}, {12.0, 12.0}, {12.1, 12.0},
                                                 {-1.8, -2.0}, {-12.26, -12.5}, {-0.2, 0.0}, {-0.25, -0.5}};
    for (const auto& [v, r] : steps) EXPECT_DOUBLE_EQ(RoundToStep(v, 0.5), r) << v;
}

}  // namespace
