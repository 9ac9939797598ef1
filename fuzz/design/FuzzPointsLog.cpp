// The points log: the bytes as log lines, and the same bytes as the older binary points file
// whose lines must read back as point lines with the record's number.
#include "PointsLogFile.h"
#include "SplitInput.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ForEachLine(bytes, [](std::string_view line) {
        const TPointsLogLine l = ParsePointsLogLine(line);
        if (l.Time && FormatLogDateTime(*l.Time).size() != 19) std::abort();
    });
    const TPointsConversion c = ConvertPointsRecords(bytes, "2026-12-13 10:00:00");
    if (c.Lines.size() != size / 32 || c.CutShort != (size % 32 != 0)) std::abort();
    for (size_t i = 0; i < c.Lines.size(); ++i) {
        const TPointsLogLine l = ParsePointsLogLine(c.Lines[i]);
        if (l.Kind != TPointsLogLineKind::Point || l.Number != static_cast<int32_t>(i + 1) || !l.Time) std::abort();
    }
    return 0;
}
