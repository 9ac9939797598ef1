// Definition texts for korvo_init: splitting into parameters and picking the transformation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Korvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only a text that splits is checked against kMaxParameters and passed on to pick a
    // transformation.
    if (const auto parameters = korvo::splitDefinition(text)) {
        if (parameters->size() > korvo::kMaxParameters) __builtin_trap();
        korvo::transformationName(*parameters);
    }
    std::string reason;
    // A fixed coordinate triple goes through fromWgs84 only when a handle comes back, so a
    // rejected definition is simply skipped.
    if (auto h = korvo::createHandle(text, reason)) {
        double a = 0.09, b = 0.91, c = 40.0;
        korvo::fromWgs84(*h, a, b, c);
    }
    return 0;
}
