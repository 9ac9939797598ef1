// The tolerant number parsers take any text a file or a sentence can hold.
#include "IniUtils.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)StrToFloatSafe(text);
    (void)StrToFloatAny(text);
    (void)StrToDoubleAny(text);
    (void)StrToFloatPrefix(text);
    (void)ParseLeadingInt(text);
    std::string rest(text), head;
    SplitAtChar(rest, ';', head);
    return 0;
}
