// Number rules for text from settings files, design and point files and receiver sentences.
//
// Every kind of text has always been read by its own rule: settings values take blanks around the
// number, values an operator typed take a decimal comma, design fields take nothing but the number,
// receiver fields take trailing units. The rules are named here so that a reader picks the rule of
// its format instead of growing another copy of a parser, and so the differences stay visible.
//
// Common to every rule: inf, nan and hexadecimal text are never numbers, and a value that does not
// fit the type (1e999) is an error, not a huge number.
//
// The helpers that read with a fallback (StrToFloatSafe, ParseLeadingInt, ...) keep the names the
// program has always called them by.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Which signs may stand before the number. '-' is always taken once.
enum class PlusSign {
    Refused,       // "+5" is an error
    BeforeNumber,  // one '+' directly before the digits: "+5" reads 5, "+-5" is an error
    SkippedOnce,   // one leading '+' is dropped whatever follows: "+-5" reads -5
};

// What a whole text may hold around and inside one decimal number.
struct TDecimalRule {
    bool BlanksAround = false;     // blanks and control characters before and after are skipped
    bool CommaIsMark = false;      // every ',' reads as '.' ("1,5" is 1.5, "1,234.5" is an error)
    PlusSign Plus = PlusSign::Refused;
};

// Settings values and fixed-column point fields: blanks around, '.' only.
inline constexpr TDecimalRule kPlainDecimal{true, false, PlusSign::BeforeNumber};
// Values an operator typed or a settings file written under a comma locale: blanks around, ',' or '.'.
inline constexpr TDecimalRule kCommaDecimal{true, true, PlusSign::BeforeNumber};
// A design-file field: the field is the number, '.' only, a leading '+' is dropped.
inline constexpr TDecimalRule kDesignDecimal{false, false, PlusSign::SkippedOnce};
// Text this program wrote itself ("%.17g", '.' always): nothing but the number.
inline constexpr TDecimalRule kExactDecimal{false, false, PlusSign::Refused};

// The whole text as one finite number under `rule`. `value` is written only on success.
// Instantiated for float, double and long double.
template <class F>
bool ParseDecimal(std::string_view text, F& value, const TDecimalRule& rule);

// What a whole text may hold for one whole number; '-' is always taken once.
struct TWholeRule {
    bool BlanksAround = false;        // blanks and control characters before and after are skipped
    bool PlusAllowed = false;         // one '+' directly before the digits
    size_t MaxDigits = 0;             // more digits than this are an error (0: any number of digits)
    int32_t Lowest = INT32_MIN;       // smaller values are an error
};

// A settings value read as whole number: at most 10 digits, no blanks, no '+'.
inline constexpr TWholeRule kSettingsWhole{false, false, 10, INT32_MIN};
// A whole field of a sentence or a file this program wrote: digits and '-' only.
inline constexpr TWholeRule kFieldWhole{false, false, 0, INT32_MIN};
// A whole number with blanks around it: digits and '-' only.
inline constexpr TWholeRule kTrimmedWhole{true, false, 0, INT32_MIN};
// A field of a receiver sentence that must be whole: '+' allowed, the range symmetric around 0.
inline constexpr TWholeRule kSignedFieldWhole{false, true, 0, -INT32_MAX};

// The whole text as one whole number within int32 under `rule`; nothing for anything else.
std::optional<int32_t> ParseWhole(std::string_view text, const TWholeRule& rule);

}  // namespace platform

// Readers with a fallback: every failure gives 0 (StrToFloatAny: also an empty text).

// kPlainDecimal.
long double StrToFloatSafe(std::string_view text);

// kCommaDecimal; the text "INF" reads as the largest value the program uses for the type
// (1.18e4932 for long double, 1.7e308 for double).
template <class F>
F StrToDecimalAny(std::string_view text);
inline long double StrToFloatAny(std::string_view text) { return StrToDecimalAny<long double>(text); }
inline double StrToDoubleAny(std::string_view text) { return StrToDecimalAny<double>(text); }

// The number at the start of a text, up to the first character that cannot be part of one
// ("12.5m" is 12.5). The run taken is made of digits, signs, 'E'/'e' and at most one mark ('.' or
// ','), so it need not be a number: "12,5m" and "1-2" give 0, and so does a leading blank. A
// trailing mark is dropped ("7." is 7).
long double StrToFloatPrefix(std::string_view text);

// The number at the start of a text after leading blanks: sign, digits, one mark ('.' or ','),
// and an exponent when digits follow the 'e'. What follows is ignored ("+1,5e2 m" is 150).
// 0 when no digit starts it or the value is not finite.
double LeadingFloat(std::string_view text);

// The whole number at the start of the first 100 characters after leading spaces: a run of digits
// and '-' that must form one int32 ("12-3", "--5", overflow give 0). What follows is ignored.
int32_t ParseLeadingInt(std::string_view text);

// Rounding half to even, clamped to int32; NaN gives INT32_MIN.
int32_t SafeRound(double value);
// Rounds the fractional part to a multiple of `step` (half up); the whole part is kept. Negative
// values round as their mirror image (-1.8 gives -2 for a step of 0.5).
double RoundToStep(double value, double step);
