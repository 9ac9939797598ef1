// Making pages ready beforehand and giving unused room back must never change what an array
// holds: blocks of many sizes and alignments, filled in part before and after.
#include "LargePages.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

uint32_t Pattern(size_t i) { return static_cast<uint32_t>(i * 2654435761u + 7); }

TEST(LargePages, ReadyAndReleasedPagesKeepTheFilledPart) {
    struct Case {
        size_t reserve, filledBefore, filledAfter;
    };
    // Elements of 4 bytes: room within one page, across pages, and several large pages; filled
    // parts ending inside a page and on a page's end.
    const Case cases[] = {
        {1, 0, 1},           {1000, 3, 900},       {1024, 1024, 1024},    {5000, 1023, 4097},
        {1u << 20, 0, 1u << 19}, {(3u << 20) + 5, 777777, (3u << 20) + 5}, {(1u << 22) + 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserve << " " << c.filledBefore << " " << c.filledAfter);
        std::vector<uint32_t> v;
        v.reserve(c.reserve);
        for (size_t i = 0; i < c.filledBefore; ++i) v.push_back(Pattern(i));
        platform::PreferLargePages(v.data(), v.capacity() * sizeof(uint32_t));
        {
            platform::PagePopulator ready;
            ready.Start(v.data(), v.capacity() * sizeof(uint32_t));
            for (size_t i = 0; i < c.filledBefore; ++i) ASSERT_EQ(v[i], Pattern(i));
        }
        platform::PopulatePages(v.data(), v.capacity() * sizeof(uint32_t));
        for (size_t i = c.filledBefore; i < c.filledAfter; ++i) v.push_back(Pattern(i));
        const uint32_t* data = v.data();
        platform::ReleasePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(uint32_t));
        ASSERT_EQ(v.data(), data);
        for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], Pattern(i)) << i;
        // The released room takes elements again.
        while (v.size() < v.capacity()) v.push_back(Pattern(v.size()));
        for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], Pattern(i)) << i;
    }
}

// Two blocks made ready side by side while both are being filled, as a mesh's two arrays are;
// the block may grow and move once the populator has been waited for.
TEST(LargePages, PopulatorBesideTheFillingThread) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        const size_t n = 1 + rng() % (3u << 20);
        std::vector<uint32_t> a, b;
        a.reserve(n), b.reserve(n / 2 + 1);
        platform::PagePopulator ready;
        ready.Start(a.data(), a.capacity() * sizeof(uint32_t), b.data(), b.capacity() * sizeof(uint32_t));
        for (size_t i = 0; i < n; ++i) {
            if (a.size() == a.capacity() || b.size() == b.capacity()) ready.Wait();
            a.push_back(Pattern(i));
            b.push_back(Pattern(i + 1));
        }
        ready.Wait();
        size_t i = 0;
        while (i < n && a[i] == Pattern(i) && b[i] == Pattern(i + 1)) ++i;
        ASSERT_EQ(i, n) << "the first element changed, in a block of " << n;
    }
}

// The bytes of [data, data + bytes) that lie in resident pages, by whole pages.
size_t ResidentBytes(const void* data, size_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> in((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n * page;
}

// A reserve that the filling may never reach (an estimate) is made ready only a lead ahead of
// what was filled, and the populating stops when it is waited for, wherever the filling stopped.
TEST(LargePages, PopulatorKeepsItsLeadAheadOfTheFill) {
    using platform::PagePopulator;
    constexpr size_t kMB = size_t{1} << 20;
    constexpr size_t kBytes = 96 * kMB, kLead = 8 * kMB;
    const auto kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Pages at both ends of the steps, and a large page where the system backs faults with them.
    constexpr size_t kSlack = PagePopulator::kStep + 2 * platform::kLargePageBytes;
    std::vector<uint32_t> a, b;
    a.reserve(kBytes / sizeof(uint32_t));
    b.reserve(kBytes / 2 / sizeof(uint32_t));
    const size_t aBytes = a.capacity() * sizeof(uint32_t), bBytes = b.capacity() * sizeof(uint32_t);
    PagePopulator ready;
    ready.Start(a.data(), aBytes, b.data(), bBytes, kLead);
    struct Step {
        size_t filled;   // what the filling reports
        size_t reached;  // what the populating then reaches at least
    };
    // Up to the lead with nothing filled; past the second block's end; the first block's end.
    for (const Step s : {Step{0, kLead}, Step{20 * kMB, 28 * kMB}, Step{60 * kMB, 68 * kMB}, Step{kBytes, aBytes}}) {
        SCOPED_TRACE(testing::Message() << "filled " << s.filled / kMB << " MB");
        ready.Filled(s.filled);
        ASSERT_TRUE(testwait::waitFor([&] { return ready.Populated() >= s.reached; }, std::chrono::seconds(20)));
        EXPECT_LE(ready.Populated(), std::min(aBytes, s.filled + kLead + PagePopulator::kStep));
        // (Whole pages: the block's first and last may reach past it.)
        const size_t limit = s.filled + kLead + kSlack;
        EXPECT_LE(ResidentBytes(a.data(), aBytes), std::min(aBytes + 2 * kPage, limit));
        EXPECT_LE(ResidentBytes(b.data(), bBytes), std::min(bBytes + 2 * kPage, limit));
        if (s.filled == 20 * kMB) {
            // The filling stops here: waiting ends the populating, which goes no further.
            ready.Wait();
            const size_t stoppedAt = ready.Populated();
            EXPECT_LE(stoppedAt, s.filled + kLead + PagePopulator::kStep);
            EXPECT_LE(ResidentBytes(a.data(), aBytes), limit);
            ready.Start(a.data(), aBytes, b.data(), bBytes, kLead);
        }
    }
    ready.Wait();
    EXPECT_EQ(ready.Populated(), aBytes);
}

}  // namespace
