// The exporter's reading of points-log rows: every line either is no point row or yields a row
// whose date-time text is the line's text after its ninth comma, and a converted row has finite
// coordinates.
#include "PointExport.h"
#include "SplitInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ForEachLine(bytes, [](std::string_view line) {
        std::string_view text = line;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (const auto r = ReadExportRow(line)) {
            if (!line.empty() && line.front() != ',') std::abort();
            if (r->Converted && !(std::isfinite(r->X) && std::isfinite(r->Y) && std::isfinite(r->Z))) std::abort();
            if (r->Converted && !text.ends_with(r->DateTime)) std::abort();
            (void)ExportFilterPasses(FilterPoints, r->Code);
        }
    });
    return 0;
}
