// Writes ".geoid" model files for tests and benchmarks, in either byte order: a 96-byte header in
// record 0, then one record per row (4-byte prefix, `columns` float32), each (columns + 1) * 4
// bytes long.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace undula_test {

struct GeoidFileSetup {
    char order = 'L';
    uint32_t columns = 25;
    uint32_t rows = 17;
    float columnOrigin = 3.0f, columnStep = 0.25f;
    float rowOrigin = 50.0f, rowStep = 0.25f;
    float noData = -9999.0f;
    uint8_t code = 0;
    uint32_t one = 1;
    // Height of node (row, column); row 0 is the row origin.
    std::function<float(uint32_t row, uint32_t column)> value = [](uint32_t, uint32_t) { return 0.0f; };
};

class GeoidBytes {
public:
    explicit GeoidBytes(char order) : big_(order == 'B') {}
    std::vector<unsigned char> bytes;
    void at(std::size_t offset, const void* v, std::size_t n) {
        if (bytes.size() < offset + n) bytes.resize(offset + n);
        unsigned char tmp[8];
        std::memcpy(tmp, v, n);
        const bool swap = big_ == (std::endian::native == std::endian::little);
        for (std::size_t k = 0; k < n; ++k) bytes[offset + k] = swap ? tmp[n - 1 - k] : tmp[k];
    }
    template <typename T>
    void put(std::size_t offset, T v) {
        at(offset, &v, sizeof v);
    }

private:
    bool big_;
};

inline std::vector<unsigned char> geoidFile(const GeoidFileSetup& s) {
    GeoidBytes b(s.order);
    const std::size_t record = (std::size_t{s.columns} + 1) * 4;
    b.bytes.assign(std::max<std::size_t>(record * (s.rows + 1), 96), 0);
    // Rows first: with too few columns the header overlaps record 1 and must win.
    for (uint32_t r = 0; r < s.rows; ++r) {
        const std::size_t base = record * (r + 1);
        b.put<uint32_t>(base, 0xC0DE0000u + r);  // the prefix is kept but never interpreted
        for (uint32_t c = 0; c < s.columns; ++c) b.put<float>(base + 4 + 4 * std::size_t{c}, s.value(r, c));
    }
    b.bytes[0] = static_cast<unsigned char>(s.order);
    std::memcpy(b.bytes.data() + 1, "synthetic test model", 20);
    b.put<double>(30, 1.5);
    b.put<double>(38, -2.5);
    b.bytes[46] = s.code;
    b.put<uint32_t>(64, s.columns);
    b.put<uint32_t>(68, s.rows);
    b.put<uint32_t>(72, s.one);
    b.put<float>(76, s.columnOrigin);
    b.put<float>(80, s.columnStep);
    b.put<float>(84, s.rowOrigin);
    b.put<float>(88, s.rowStep);
    b.put<float>(92, s.noData);
    return b.bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace undula_test

namespace undula_test {

// A window of a GTX grid (40-byte big-endian header: latitude and longitude origin, latitude and
// longitude step as float64, rows and columns as int32; then float32 rows from south to north) as a
// ".geoid" file. GTX rows run northwards like ".geoid" rows, so the rows are copied across.
// Empty when the file is missing or the window is not inside it.
inline std::vector<unsigned char> gtxWindowAsGeoid(const std::filesystem::path& gtx, char order, double latMin,
                                                   double lonMin, uint32_t rows, uint32_t columns) {
    std::ifstream in(gtx, std::ios::binary);
    unsigned char head[40];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {};
    const auto be = [&](std::size_t off, std::size_t n, void* out) {
        unsigned char tmp[8];
        for (std::size_t k = 0; k < n; ++k) tmp[k] = head[off + n - 1 - k];
        std::memcpy(out, tmp, n);
    };
    double lat0, lon0, dLat, dLon;
    int32_t nRows, nCols;
    be(0, 8, &lat0);
    be(8, 8, &lon0);
    be(16, 8, &dLat);
    be(24, 8, &dLon);
    be(32, 4, &nRows);
    be(36, 4, &nCols);
    const long r0 = std::lround((latMin - lat0) / dLat), c0 = std::lround((lonMin - lon0) / dLon);
    if (r0 < 0 || c0 < 0 || r0 + rows > static_cast<uint32_t>(nRows) || c0 + columns > static_cast<uint32_t>(nCols)) return {};

    std::vector<float> window(std::size_t{rows} * columns);
    for (uint32_t r = 0; r < rows; ++r) {
        in.seekg(40 + ((r0 + r) * std::streamoff{nCols} + c0) * 4);
        std::vector<unsigned char> raw(std::size_t{columns} * 4);
        if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) return {};
        for (uint32_t c = 0; c < columns; ++c) {
            uint32_t u = 0;
            for (int k = 0; k < 4; ++k) u = (u << 8) | raw[4 * c + k];
            window[std::size_t{r} * columns + c] = std::bit_cast<float>(u);
        }
    }
    GeoidFileSetup s;
    s.order = order;
    s.columns = columns;
    s.rows = rows;
    s.columnOrigin = static_cast<float>(lon0 + c0 * dLon);
    s.columnStep = static_cast<float>(dLon);
    s.rowOrigin = static_cast<float>(lat0 + r0 * dLat);
    s.rowStep = static_cast<float>(dLat);
    s.noData = -88.8888f;  // GTX's own no-data value
    s.value = [window, columns](uint32_t r, uint32_t c) { return window[std::size_t{r} * columns + c]; };
    return geoidFile(s);
}

}  // namespace undula_test
