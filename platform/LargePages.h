// Large memory pages for big arrays that are filled once (surface meshes, their search trees).
// Filling such an array page by page is much of its cost where page faults are dear (virtual
// machines); 2 MB pages cut their number by 512, and having the pages made ready beforehand on
// another thread takes the rest of that cost off the thread that fills the array.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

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

// Room for a big array read at random, one query at a time (a search index): blocks of 2 MB and
// more are mapped on 2 MB boundaries, so that PreferLargePages covers all of them (in a heap
// block it would miss the ends), and a query's scattered reads then cost no page-table walk on
// top of the cache miss. Smaller blocks come from the heap.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

inline void* AllocateLargePages(std::size_t bytes, std::size_t alignment) {
    if (bytes >= kLargePageBytes && alignment <= 4096) {
        const std::size_t length = (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
        // One large page more than needed; what lies before and after the aligned block goes back.
        void* p = mmap(nullptr, length + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + kLargePageBytes - 1) & ~std::uintptr_t(kLargePageBytes - 1);
        if (aligned > start) munmap(p, aligned - start);
        if (const std::size_t tail = start + kLargePageBytes - aligned; tail > 0)
            munmap(reinterpret_cast<void*>(aligned + length), tail);
        PreferLargePages(reinterpret_cast<void*>(aligned), length);
        return reinterpret_cast<void*>(aligned);
    }
    return ::operator new(bytes, std::align_val_t(alignment));
}

inline void FreeLargePages(void* p, std::size_t bytes, std::size_t alignment) {
    if (bytes >= kLargePageBytes && alignment <= 4096) {
        munmap(p, (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1));
        return;
    }
    ::operator delete(p, std::align_val_t(alignment));
}

// A container's allocator over AllocateLargePages.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargePages(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) { FreeLargePages(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const { return true; }
};

// Has the system back [data, data + bytes) with writable pages now, in steps from the start, so
// that writing there later takes no page faults. The memory must be allocated (reserved room of
// a vector will do); its contents are left as they are. Does nothing where the system cannot.
inline void PopulatePages(const void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes == 0) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    // The pages at both ends hold part of the block, so they are mapped.
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    constexpr std::uintptr_t kStep = std::uintptr_t{2} << 20;
    while (begin < end) {
        const std::uintptr_t to = std::min(end, (begin + kStep) & ~(kStep - 1));
        if (madvise(reinterpret_cast<void*>(begin), to - begin, MADV_POPULATE_WRITE) != 0) return;
        begin = to;
    }
#else
    (void)data, (void)bytes;
#endif
}

// Gives the whole pages inside [data, data + bytes) back to the system (reserved room that
// PopulatePages made ready but that was not filled); they read as zeros when touched again.
inline void ReleasePages(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (page == 0 || (page & (page - 1)) != 0) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// PopulatePages on a thread of its own while the caller goes on, at most a given lead ahead of
// what the caller has filled: room that the caller may never fill (a reserve from an estimate)
// is then not made ready all at once. Wait (or the destructor) before the memory is freed or
// moved.
class PagePopulator {
public:
    static constexpr std::size_t kWhole = ~std::size_t{0};   // no lead: every page of the blocks
    static constexpr std::size_t kStep = std::size_t{4} << 20;

    PagePopulator() = default;
    PagePopulator(const PagePopulator&) = delete;
    PagePopulator& operator=(const PagePopulator&) = delete;
    ~PagePopulator() { Wait(); }

    // Blocks given in the order they are to be filled; they are populated step by step in turn,
    // each up to `lead` bytes past the bytes of it that Filled last gave (none at the start).
    void Start(const void* a, std::size_t aBytes, const void* b = nullptr, std::size_t bBytes = 0,
               std::size_t lead = kWhole) {
        Wait();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            filled_ = 0;
            stop_ = false;
        }
        populated_.store(0, std::memory_order_relaxed);
        try {
            thread_ = std::thread([=, this] {
                // In steps of both at once, as a mesh's vertex and normal arrays fill side by side.
                const auto* pa = static_cast<const char*>(a);
                const auto* pb = static_cast<const char*>(b);
                for (std::size_t at = 0; at < std::max(aBytes, bBytes); at += kStep) {
                    if (!Due(at, lead)) return;
                    if (at < aBytes) PopulatePages(pa + at, std::min(kStep, aBytes - at));
                    if (pb && at < bBytes) PopulatePages(pb + at, std::min(kStep, bBytes - at));
                    populated_.store(std::min(at + kStep, std::max(aBytes, bBytes)), std::memory_order_release);
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the pages fault in as they are written.
        }
    }

    // The caller has filled the first `bytes` of each block: the populating may go on to `lead`
    // past them. Cheap enough for every few hundred kilobytes, not for every element.
    void Filled(std::size_t bytes) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            filled_ = bytes;
        }
        changed_.notify_one();
    }

    // The bytes of each block made ready so far, from its start.
    std::size_t Populated() const { return populated_.load(std::memory_order_acquire); }

    // Stops the populating where it stands (pages not ready yet fault in as they are written) and
    // waits for the thread.
    void Wait() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

private:
    // Waits until the step at `at` is within `lead` of the fill; false when stopped.
    bool Due(std::size_t at, std::size_t lead) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || at <= filled_ || at - filled_ < lead; });
        return !stop_;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;   // under mutex_
    bool stop_ = false;        // under mutex_
    std::atomic<std::size_t> populated_{0};
};

}  // namespace platform
