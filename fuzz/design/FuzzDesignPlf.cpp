// PLF widening rows: the input is a PLF text, checked and applied to a few cross sections.
#include "PlfRows.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TPlfRows rows = ParsePLFRows(text);
    CheckPLFFile(rows, true);
    TListTVV sections;
    for (double station : {0.0, 50.0, 100.0}) {
        TTVVRecord s;
        s.Station = station;
        s.PointCount = 3;
        s.CentreIndex = 2;
        s.PointNames[0].Label = "-K1";
        s.PointNames[2].Label = "K1";
        s.Points[0].Offset = 3;
        s.Points[2].Offset = 3;
        sections.Append(s);
    }
    ApplyPLFRows(rows, sections);
    // Every row adds at most one section, and sections stay in station order.
    if (sections.Count() > 3 + static_cast<int32_t>(rows.size())) __builtin_trap();
    for (int32_t i = 1; i < sections.Count(); ++i)
        if (sections.At(i).Station < sections.At(i - 1).Station) __builtin_trap();
    const std::string saved = PLFFileText(rows);
    if (ParsePLFRows(saved).size() != rows.size()) __builtin_trap();
    return 0;
}
