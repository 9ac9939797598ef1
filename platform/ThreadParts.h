// Work cut into parts that write disjoint places: part 0 on the calling thread, the others on
// threads of their own. A part for which no thread can be had runs on the calling thread, so
// every part runs exactly once whatever the system allows.
#pragma once
#include <algorithm>
#include <cstddef>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// Processors this process may run on: those of its affinity mask (a process started under
// `taskset -c 3` has one), else all the system has. Work split for speed asks this, not the
// count of processors installed, so that a pinned process does not race itself on one core.
inline unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

template <class Part>
void RunParts(std::size_t parts, Part&& part) {
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            pool.emplace_back([&part, k] { part(k); });
        } catch (const std::system_error&) {
            part(k);
        }
    }
    if (parts > 0) part(0);
    for (std::thread& t : pool) t.join();
}

}  // namespace platform
