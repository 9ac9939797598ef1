// LIN, PRF and SKV texts: the input is split at the first two NUL bytes into the three files.
#include "FileTypeLIN.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const size_t nul = all.find('\0');
        parts[i] = all.substr(0, nul);
        all = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    }
    parts[2] = all;
    TLinSink sink;
    int markers = 0;
    sink.BreakMarker = [&](const TWorldXYZ&, int kind) { markers += kind; };
    TListTit elements;
    ParseLinElements(parts[0], "F.LIN", elements, sink);
    std::vector<TPosRecord> samples;
    SampleLinElements(elements, samples, "F.LIN", sink);
    ApplyProfile(samples, ParseProfile(parts[1], "F.PRF", sink), "F.LIN", sink);
    ApplyCrossfalls(samples, ParseCrossfalls(parts[2], "F.SKV", sink));
    for (const TPosRecord& s : samples)
        if (s.Direction < 0 || s.Direction > 400) __builtin_trap();
    return 0;
}
