// VGP/XRD alignment text: records, plan samples, heights.
#include "FileTypeVGP.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TLinSink sink;
    int markers = 0;
    // The marker kinds are summed but never checked.
    sink.BreakMarker = [&](const TWorldXYZ&, int kind) { markers += kind; };
    TListVGP records;
    ParseVGPRecords(text, records);
    std::vector<TPosRecord> samples;
    SampleVGPElements(records, samples, "F.VGP", sink);
    ApplyVGPHeights(samples, records, "F.VGP", sink);
    // Sampling must stay within kLinMaxSamples.
    if (samples.size() > kLinMaxSamples) __builtin_trap();
    // Every sample's Direction must lie between 0 and 400 inclusive.
    for (const TPosRecord& s : samples)
        if (s.Direction < 0 || s.Direction > 400) __builtin_trap();
    return 0;
}
