/*
 * Maps an index to a lazily allocated page and entry, and frees all pages on Clear.
 */
#include "DataBuffer.h"

#include <algorithm>
#include <new>

namespace vexacfg {

std::uint32_t& DataBuffer::operator[](std::uint32_t index) {
    if (index < base_) throw DataBufferError("DataBuffer index out of range");
    const std::uint32_t offset = index - base_;
    if (offset >= kEntries) throw DataBufferError("DataBuffer index out of range");
    // Base 0x1000 and index 0x5123 give offset 0x4123: page 4, entry 0x123.
    std::unique_ptr<std::uint32_t[]>& page = pages_[offset >> 12];
    if (!page) {
        std::unique_ptr<std::uint32_t[]> fresh(new (std::nothrow) std::uint32_t[kPageEntries]);
        if (!fresh) throw DataBufferError("Unable to allocate mem");
        std::fill_n(fresh.get(), kPageEntries, fill_);
        // The page is stored only after allocation and fill succeed.
        page = std::move(fresh);
        ++allocated_;
    }
    return page[offset & 0xFFFu];
}

void DataBuffer::Clear() {
    for (auto& page : pages_) page.reset();
    allocated_ = 0;
}

}  // namespace vexacfg
