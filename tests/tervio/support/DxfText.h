#pragma once

// DXF text for tests: one group is the code right-aligned in three columns, as writers do, then the
// value on its own line.

#include <cstdio>
#include <string>

namespace dxftext {

inline std::string Group(int code, const std::string& value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d", code);
    return std::string(c) + "\n" + value + "\n";
}

inline std::string Group(int code, double value) {
    char v[64];
    std::snprintf(v, sizeof v, "%.6f", value);
    return Group(code, std::string(v));
}

}  // namespace dxftext
