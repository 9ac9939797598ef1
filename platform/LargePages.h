// Large memory pages for big arrays that are filled once (surface meshes, their search trees).
// Filling such an array page by page is much of its cost where page faults are dear (virtual
// machines); 2 MB pages cut their number by 512.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// Asks for large pages over the whole 2 MB pages inside [data, data + bytes). Call it on reserved,
// untouched memory; a system without them keeps small pages.
inline void PreferLargePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

}  // namespace platform
