/*
 * Reads std::chrono::steady_clock in milliseconds; steadyClock() hands every caller one instance,
 * built on first use.
 */
#include "Clock.h"

#include <chrono>

namespace platform {

Millis SteadyClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace platform
