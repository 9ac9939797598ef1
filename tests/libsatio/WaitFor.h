#pragma once
#include <chrono>
#include <thread>

namespace satiotest {
// Polls a condition until it holds or the bound passes; never a bare sleep.
template <class F>
bool waitFor(F&& condition, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}  // namespace satiotest
