// The messages.log line parser: any line parses to a message, or to nothing with or without a bad
// stamp; a parsed message keeps at most 255 characters per field and the display form holds it.
#include "ProjectMessages.h"
#include "SplitInput.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ForEachLine(bytes, [](std::string_view line) {
        bool bad = false;
        const auto m = ParseMessageLine(line, &bad);
        if (m && bad) std::abort();
        if (line.find('|') == std::string_view::npos && (m || bad)) std::abort();
        if (m) {
            if (m->Tag.size() > 255 || m->Sender.size() > 255 || m->Text.size() > 255) std::abort();
            if (FormatMessage(*m, true).find(m->Text) == std::string::npos) std::abort();
        }
    });
    return 0;
}
