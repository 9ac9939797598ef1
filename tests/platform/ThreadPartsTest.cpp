// Work split for speed counts the processors the process may run on: pinned to one, it starts no
// worker threads of its own; RunParts runs every part exactly once.
#include "ThreadParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <vector>

namespace {

// The calling thread pinned to one processor of its set for the scope.
class PinnedToOne {
public:
    PinnedToOne() {
        CPU_ZERO(&all_);
        ok_ = sched_getaffinity(0, sizeof all_, &all_) == 0;
        int cpu = 0;
        while (ok_ && cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all_)) ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ok_ = ok_ && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOne() { sched_setaffinity(0, sizeof all_, &all_); }
    bool Ok() const { return ok_; }

private:
    cpu_set_t all_;
    bool ok_ = false;
};

TEST(ThreadParts, UsableProcessorsFollowTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(platform::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&set)));
    {
        const PinnedToOne pinned;
        ASSERT_TRUE(pinned.Ok());
        EXPECT_EQ(platform::UsableProcessors(), 1u);
    }
    EXPECT_EQ(platform::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&set)));
}

TEST(ThreadParts, EveryPartRunsOnce) {
    for (size_t parts : {size_t{0}, size_t{1}, size_t{5}}) {
        std::vector<std::atomic<int>> runs(parts);
        platform::RunParts(parts, [&](size_t k) { ++runs[k]; });
        for (size_t k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << parts << " parts, part " << k;
    }
}

}  // namespace
