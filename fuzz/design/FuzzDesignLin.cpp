// LIN, PRF and SKV texts: the input is split at the first two NUL bytes into the three files.
#include "FileTypeLIN.h"
#include "SplitInput.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = SplitAtNul<3>(std::string_view(reinterpret_cast<const char*>(data), size));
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
