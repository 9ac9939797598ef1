// Road design texts: the input is split at the first three NUL bytes into VL1, LPL, TVV and OVB.
#include "FileTypeVL1.h"
#include "SplitInput.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = SplitAtNul<4>(std::string_view(reinterpret_cast<const char*>(data), size));
    TLinSink sink;
    size_t reports = 0;
    sink.Report = [&](const std::string&) { ++reports; };
    std::vector<TPosRecord> samples;
    try {
        SampleVl1Points(ParseVl1Points(parts[0], "F.VL1", sink), samples, "F.VL1", sink);
    } catch (const std::runtime_error&) {
        // A transition bent by a zero radius: reported by the caller.
    }
    for (const TPosRecord& s : samples)
        if (s.Direction < 0 || s.Direction > 400) __builtin_trap();
    std::string label;
    ApplyLplHeights(samples, ParseLplPoints(parts[1], label, "F.LPL", sink));
    TListTVV sections;
    int32_t count = 0;
    if (ParseTVVSections(parts[2], sections, count, "F.TVV", sink)) {
        for (int32_t i = 0; i < sections.Count(); ++i) {
            const TTVVRecord& r = sections.At(i);
            if (r.CentreIndex < 1 || r.CentreIndex > r.PointCount || r.PointCount > kTVVMaxColumns) __builtin_trap();
        }
        TTVVRecord at;
        sections.SectionAt(samples.empty() ? 0 : samples.front().Station, at);
    }
    TListOVB layers;
    std::array<std::string, 10> titles{};
    std::array<std::array<double, 2>, 7> rows{};
    ParseOVB(parts[3], 0.5, layers, titles, rows);
    return 0;
}
