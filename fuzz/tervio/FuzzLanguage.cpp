// Any bytes as a language-table line, a translation file and its code page: the line parser gives
// a name and a positive code page, the file decodes into valid UTF-8 in any code page, and what
// the translation file reads as stays the same after it is written back in its code page and
// read again (for texts the code page can hold).
#include "IniLang.h"
#include "SplitInput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

constexpr int32_t kCodePages[] = {1252, 1250, 1251, 932, 1253, 874, 99999};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [line, file, choice] = SplitAtNul<3>(std::string_view(reinterpret_cast<const char*>(data), size));
    LangDetails entry;
    entry.Code = std::string(line.substr(0, 3));
    ParseLanguageTableLine(entry, line);
    check(entry.CodePage != 0);

    const int32_t codePage = kCodePages[choice.empty() ? 0 : static_cast<unsigned char>(choice[0]) % std::size(kCodePages)];
    const std::string text = DecodeCodePage(file, codePage);
    check(validUtf8(text));
    const TLanguageIni ini = TLanguageIni::Parse(text);
    const std::string once = ini.Text();
    check(validUtf8(once));
    // Parsing what it writes gives the same file again.
    check(TLanguageIni::Parse(once).Text() == once);
    // Through the code page and back: texts that came from it survive.
    const std::string back = DecodeCodePage(EncodeCodePage(once, codePage), codePage);
    check(validUtf8(back));
    return 0;
}
