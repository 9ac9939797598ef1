// The number rules take any text a file or a sentence can hold.
#include "Numbers.h"
#include "TextLines.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)StrToFloatSafe(text);
    (void)StrToFloatAny(text);
    (void)StrToDoubleAny(text);
    (void)StrToFloatPrefix(text);
    (void)LeadingFloat(text);
    (void)ParseLeadingInt(text);
    // Each decimal rule is tried with both a float and a double target on the same text, so the
    // parses for both widths see every input.
    for (const platform::TDecimalRule& rule :
         {platform::kPlainDecimal, platform::kCommaDecimal, platform::kDesignDecimal, platform::kExactDecimal}) {
        // Both targets start at zero, so neither holds an indeterminate value whatever the parse
        // leaves in it.
        float f = 0;
        double d = 0;
        (void)platform::ParseDecimal(text, f, rule);
        (void)platform::ParseDecimal(text, d, rule);
    }
    for (const platform::TWholeRule& rule : {platform::kSettingsWhole, platform::kFieldWhole, platform::kTrimmedWhole,
                                              platform::kSignedFieldWhole})
        (void)platform::ParseWhole(text, rule);
    // SplitAtChar is given a writable std::string copy of the text, not the view, with an empty
    // head to fill.
    std::string rest(text), head;
    SplitAtChar(rest, ';', head);
    return 0;
}
