// Making pages ready beforehand and giving unused room back must never change what an array
// holds: blocks of many sizes and alignments, filled in part before and after.
#include "LargePages.h"

#include <gtest/gtest.h>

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
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(a[i], Pattern(i));
            ASSERT_EQ(b[i], Pattern(i + 1));
        }
    }
}

}  // namespace
