// The ".geoid" geoid model: a 96-byte header in record 0, then one record per grid row (a 4-byte
// prefix and `columns` float32 values, west to east), rows running northwards from the row origin.
// Every record is (columns + 1) * 4 bytes; all multi-byte values are in the byte order named by
// byte 0 ('L' or 'B').
//
// Differences from a plain reading of the format, each for a wrong height that would otherwise be
// returned as valid:
// - fewer than 23 columns, fewer than 2 rows or columns, and non-finite or non-positive steps are
//   refused as a bad header (the header would spill into record 1, or the cell maths breaks down);
// - record sizes are computed in 64 bits and never more rows are allocated than the file holds;
// - a cell with a no-data or non-finite node answers "outside" instead of mixing it into N;
// - a model that was not read completely answers with an error instead of a height.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteOrder.h"

namespace undula {

enum GeoidResult : int {
    GeoidOk = 0,
    GeoidBadHeader = 1,
    GeoidBadRecords = 2,
    GeoidOutside = 3,
    GeoidOpenFailed = 4,
    GeoidBadArgument = 5,
};

constexpr std::size_t kGeoidHeaderBytes = 96;
// The header must fit into record 0: (23 + 1) * 4 = 96.
constexpr uint32_t kGeoidMinColumns = 23;

struct GeoidHeader {
    char byteOrder = 0;            // 'L' or 'B'
    char text1[29] = {};           // kept, not interpreted
    double value1 = 0;             // kept
    double value2 = 0;             // kept
    uint8_t code = 0;              // 0..2, kept
    char text2[9] = {};            // kept
    char text3[8] = {};            // kept
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t one = 0;              // must be 1
    float columnOrigin = 0;        // longitude of column 0, degrees
    float columnStep = 0;          // degrees, > 0
    float rowOrigin = 0;           // latitude of row 0, degrees
    float rowStep = 0;             // degrees, > 0
    float noData = 0;

    uint64_t recordBytes() const { return (uint64_t{columns} + 1) * 4; }
};

// Random access to the bytes of a model file; the reader works the same on a FILE and in memory.
class GeoidSource {
public:
    virtual ~GeoidSource() = default;
    virtual uint64_t size() const = 0;
    // Copies n bytes from offset; false when they are not all there.
    virtual bool readAt(uint64_t offset, void* dst, std::size_t n) = 0;
};

class MemoryGeoidSource final : public GeoidSource {
public:
    MemoryGeoidSource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

class FileGeoidSource final : public GeoidSource {
public:
    explicit FileGeoidSource(std::FILE* f);
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    std::FILE* f_;
    uint64_t size_ = 0;
};

// Decodes and checks the 96 header bytes; GeoidOk or GeoidBadHeader.
GeoidResult parseGeoidHeader(const unsigned char* bytes, std::size_t size, GeoidHeader& out);

class GeoidModel {
public:
    // Reads a whole model; on failure the header and the rows read so far stay in the model.
    GeoidResult read(GeoidSource& source);
    GeoidResult open(const std::string& path);

    // N at the position, bilinear between the four nodes of its cell. Outside the grid, or in a
    // cell with a no-data node, n = the no-data value and GeoidOutside.
    GeoidResult height(double latitudeDeg, double longitudeDeg, double& n) const;

    bool complete() const { return complete_; }
    const GeoidHeader& header() const { return header_; }
    std::size_t rowsRead() const { return rowPrefix_.size(); }
    uint32_t rowPrefix(std::size_t row) const { return rowPrefix_.at(row); }

private:
    float node(std::size_t row, std::size_t column) const { return values_[row * header_.columns + column]; }
    void clear();

    GeoidHeader header_;
    std::vector<uint32_t> rowPrefix_;
    std::vector<float> values_;  // rowsRead() * columns, row-major from the row origin northwards
    bool complete_ = false;
};

}  // namespace undula
