// DataBuffer: a firmware image held one byte value per 32-bit entry over a 16 Mi-entry address
// window starting at `base`. Firmware files scatter their data over a large address range, so the
// window is cut into 4096 pages of 4096 entries and a page is only allocated (filled with the fill
// value) when an entry in it is first touched, for reading as well as for writing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vexacfg {

// What an access to a DataBuffer throws: an index outside the window, or no memory for a page.
class DataBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataBuffer {
public:
    static constexpr std::uint32_t kPageEntries = 4096;
    static constexpr std::uint32_t kPages = 4096;
    static constexpr std::uint32_t kEntries = kPageEntries * kPages;   // 2^24

    // `kept` is stored and not used; `base` is the lowest valid index.
    DataBuffer(std::int32_t kept, std::uint32_t base) : base_(base), kept_(kept) {}
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    ~DataBuffer() { Clear(); }

    // The entry of `index`, allocating its page when needed. Throws DataBufferError with
    // "DataBuffer index out of range" or "Unable to allocate mem"; a failed access changes nothing.
    std::uint32_t& operator[](std::uint32_t index);

    // Frees every page.
    void Clear();

    std::uint32_t Base() const { return base_; }
    std::int32_t Kept() const { return kept_; }
    // The number of pages allocated now.
    std::size_t AllocatedPages() const { return allocated_; }

private:
    std::uint32_t base_;
    std::int32_t kept_;
    std::uint32_t fill_ = 0;
    std::array<std::unique_ptr<std::uint32_t[]>, kPages> pages_{};
    std::size_t allocated_ = 0;
};

}  // namespace vexacfg
