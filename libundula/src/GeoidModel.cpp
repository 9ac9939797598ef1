/*
 * Decodes a .geoid model from any GeoidSource and interpolates geoid heights from it. read clears
 * the model, checks record 0 with parseGeoidHeader, then copies each row's prefix into rowPrefix_
 * and its values into the flat row-major values_. It sets complete_ only when every row the header
 * names is in; open feeds it a FileGeoidSource. height reads header_ and values_ only while
 * complete_ is set, so a successful read or open must come first.
 */
#include "GeoidModel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

namespace undula {

using platform::ByteOrder;

bool MemoryGeoidSource::readAt(uint64_t offset, void* dst, std::size_t n) {
    // Written as n > size_ - offset so that offset + n cannot wrap, and the first test keeps the
    // subtraction from going below zero; with size_ 100, offset 96 and n 8, the test 8 > 4 refuses
    // the read.
    if (offset > size_ || n > size_ - offset) return false;
    if (n != 0) std::memcpy(dst, data_ + offset, n);
    return true;
}

FileGeoidSource::FileGeoidSource(std::FILE* f) : f_(f) {
    // The size is measured once, by seeking to the end; when that fails or the file is empty,
    // size_ stays 0 and every read of one byte or more is refused.
    if (f_ && std::fseek(f_, 0, SEEK_END) == 0) {
        const long end = std::ftell(f_);
        if (end > 0) size_ = static_cast<uint64_t>(end);
    }
}

bool FileGeoidSource::readAt(uint64_t offset, void* dst, std::size_t n) {
    if (!f_ || offset > size_ || n > size_ - offset) return false;
    if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f_) == n;
}

GeoidResult parseGeoidHeader(const unsigned char* b, std::size_t size, GeoidHeader& h) {
    h = GeoidHeader{};
    if (!b || size < kGeoidHeaderBytes) return GeoidBadHeader;
    h.byteOrder = static_cast<char>(b[0]);
    if (h.byteOrder != 'L' && h.byteOrder != 'B') return GeoidBadHeader;
    const ByteOrder o = h.byteOrder == 'L' ? ByteOrder::Little : ByteOrder::Big;

    std::memcpy(h.text1, b + 1, sizeof h.text1);
    h.value1 = platform::readF64(b + 30, o);
    h.value2 = platform::readF64(b + 38, o);
    h.code = b[46];
    std::memcpy(h.text2, b + 47, sizeof h.text2);
    std::memcpy(h.text3, b + 56, sizeof h.text3);
    h.columns = platform::readU32(b + 64, o);
    h.rows = platform::readU32(b + 68, o);
    h.one = platform::readU32(b + 72, o);
    h.columnOrigin = platform::readF32(b + 76, o);
    h.columnStep = platform::readF32(b + 80, o);
    h.rowOrigin = platform::readF32(b + 84, o);
    h.rowStep = platform::readF32(b + 88, o);
    h.noData = platform::readF32(b + 92, o);

    if (h.code > 2 || h.one != 1) return GeoidBadHeader;
    // At least 23 columns make a record of at least 96 bytes, so the header never reaches into the
    // first row.
    if (h.columns < kGeoidMinColumns || h.rows < 2) return GeoidBadHeader;
    const auto usableStep = [](float s) { return std::isfinite(s) && s > 0.0f; };
    if (!usableStep(h.columnStep) || !usableStep(h.rowStep)) return GeoidBadHeader;
    if (!std::isfinite(h.columnOrigin) || !std::isfinite(h.rowOrigin)) return GeoidBadHeader;
    // Longitudes are compared without wrapping, so a column axis may not run across 180.
    const double lastColumn = double{h.columnOrigin} + double{h.columnStep} * (h.columns - 1.0);
    // With origin 170, step 0.5 and 23 columns the last column is 181, so the header is refused;
    // an origin at or above 180 skips this test.
    if (h.columnOrigin < 180.0f && lastColumn > 180.0) return GeoidBadHeader;
    return GeoidOk;
}

void GeoidModel::clear() {
    header_ = GeoidHeader{};
    rowPrefix_ = {};
    values_ = {};
    complete_ = false;
}

GeoidResult GeoidModel::read(GeoidSource& source) {
    clear();
    unsigned char head[kGeoidHeaderBytes];
    if (!source.readAt(0, head, sizeof head)) return GeoidBadHeader;
    if (const GeoidResult r = parseGeoidHeader(head, sizeof head, header_); r != GeoidOk) return r;

    const ByteOrder order = header_.byteOrder == 'L' ? ByteOrder::Little : ByteOrder::Big;
    const uint64_t recordBytes = header_.recordBytes();
    const std::size_t columns = header_.columns;
    // Never allocate more rows than the file can hold, whatever the header claims.
    const uint64_t recordsInFile = source.size() / recordBytes;
    const uint64_t rowsInFile = recordsInFile > 0 ? recordsInFile - 1 : 0;
    const uint64_t rowsToRead = std::min<uint64_t>(header_.rows, rowsInFile);
    if (rowsToRead == 0) return GeoidBadRecords;
    try {
        // rowsToRead > 0 here, so the record buffer and the rows are no larger than the file.
        rowPrefix_.reserve(rowsToRead);
        values_.reserve(rowsToRead * columns);
        std::vector<unsigned char> record(recordBytes);
        for (uint64_t r = 0; r < rowsToRead; ++r) {
            // Row r is record r + 1; the one record buffer is reused for every row.
            if (!source.readAt((r + 1) * recordBytes, record.data(), record.size())) return GeoidBadRecords;
            rowPrefix_.push_back(platform::readU32(record.data(), order));
            for (std::size_t c = 0; c < columns; ++c)
                values_.push_back(platform::readF32(record.data() + 4 + 4 * c, order));
        }
    } catch (const std::bad_alloc&) {
        // When memory runs out, the rows read so far stay and complete_ stays false.
        return GeoidBadRecords;
    }
    // A file shorter than the header says keeps its rows but stays incomplete, which height
    // refuses.
    if (rowsToRead < header_.rows) return GeoidBadRecords;
    complete_ = true;
    return GeoidOk;
}

GeoidResult GeoidModel::open(const std::string& path) {
    clear();
    // Only regular files: a folder opens but cannot be read, and a FIFO would block.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return GeoidOpenFailed;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return GeoidOpenFailed;
    FileGeoidSource source(f);
    const GeoidResult r = read(source);
    std::fclose(f);
    return r;
}

GeoidResult GeoidModel::height(double lat, double lon, double& n) const {
    if (!complete_) return GeoidBadArgument;
    const GeoidHeader& h = header_;
    const double rowOrigin = h.rowOrigin, rowStep = h.rowStep;
    const double colOrigin = h.columnOrigin, colStep = h.columnStep;
    const double rowLast = rowOrigin + rowStep * (h.rows - 1.0);
    const double colLast = colOrigin + colStep * (h.columns - 1.0);
    n = h.noData;
    // Written negated so that a NaN latitude or longitude, which fails every comparison, also
    // answers GeoidOutside.
    if (!(lat >= rowOrigin && lat <= rowLast && lon >= colOrigin && lon <= colLast)) return GeoidOutside;

    // The first span that holds the value: a point on a node belongs to the cell below it, and the
    // last row or column uses the last two.
    const auto cellIndex = [](double offset, double step, uint32_t count) {
        // With step 0.5: offset 1.0 gives ceil(2) - 1 = 1, the cell below that node; offset 1.2
        // gives 2; offset 0 gives -1, which the clamp raises to 0.
        const double first = std::ceil(offset / step) - 1.0;
        // count - 2 keeps index + 1 on the last node; the header checks guarantee count >= 2.
        const double clamped = std::clamp(first, 0.0, count - 2.0);
        return static_cast<std::size_t>(clamped);
    };
    const std::size_t i = cellIndex(lat - rowOrigin, rowStep, h.rows);
    const std::size_t j = cellIndex(lon - colOrigin, colStep, h.columns);

    const double l0 = node(i, j), l1 = node(i, j + 1);
    const double u0 = node(i + 1, j), u1 = node(i + 1, j + 1);
    for (const double v : {l0, l1, u0, u1})
        if (!std::isfinite(v) || v == double{h.noData}) return GeoidOutside;

    const double fc = std::fabs(colOrigin + j * colStep - lon) / colStep;
    // fr is measured down from the upper row, so it weights the lower nodes: row origin 60, step
    // 0.5 and latitude 60.2 give i = 0 and fr = 0.3 / 0.5 = 0.6.
    const double fr = std::fabs(rowOrigin + (i + 1) * rowStep - lat) / rowStep;
    n = (1 - fc) * (1 - fr) * u0 + fc * (1 - fr) * u1 + (1 - fc) * fr * l0 + fc * fr * l1;
    return GeoidOk;
}

}  // namespace undula
