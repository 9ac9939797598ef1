// Work cut into parts that write disjoint places: part 0 on the calling thread, the others on
// threads of their own. A part for which no thread can be had runs on the calling thread, so
// every part runs exactly once whatever the system allows.
#pragma once
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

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
