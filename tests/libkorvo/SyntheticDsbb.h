// Writes small Surfer 6 binary ("DSBB") grids for tests: values from a function of the node
// position, optional blanked nodes, and a header whose value range covers the unblanked values.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace korvo_test {

constexpr float kSurferBlank = 1.70141e38f;

struct DsbbSetup {
    int16_t nx = 10, ny = 8;
    double xlo = 0, xhi = 9, ylo = 0, yhi = 7;
    std::function<double(double x, double y)> value = [](double, double) { return 0.0; };
    std::set<std::pair<int, int>> blanks;  // (i, j) nodes holding Surfer's blank
    const char* tag = "DSBB";
};

inline std::vector<unsigned char> makeDsbb(const DsbbSetup& s) {
    std::vector<float> values;
    double zlo = std::numeric_limits<double>::infinity(), zhi = -zlo;
    for (int j = 0; j < s.ny; ++j)
        for (int i = 0; i < s.nx; ++i) {
            const double x = s.xlo + i * (s.xhi - s.xlo) / (s.nx - 1);
            const double y = s.ylo + j * (s.yhi - s.ylo) / (s.ny - 1);
            if (s.blanks.contains({i, j})) {
                values.push_back(kSurferBlank);
                continue;
            }
            const float v = static_cast<float>(s.value(x, y));
            values.push_back(v);
            zlo = std::min(zlo, double{v});
            zhi = std::max(zhi, double{v});
        }
    std::vector<unsigned char> b(56 + values.size() * 4);
    std::memcpy(b.data(), s.tag, 4);
    std::memcpy(b.data() + 4, &s.nx, 2);  // little-endian host, like the format
    std::memcpy(b.data() + 6, &s.ny, 2);
    const double header[6] = {s.xlo, s.xhi, s.ylo, s.yhi, zlo, zhi};
    std::memcpy(b.data() + 8, header, sizeof header);
    std::memcpy(b.data() + 56, values.data(), values.size() * 4);
    return b;
}

}  // namespace korvo_test
