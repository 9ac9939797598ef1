// The bounded waits of every test. A test waits for a condition, never for a fixed time: the
// condition is polled until it holds or the limit passes. Every limit is multiplied by the factor
// in TERVIO_TIME_SCALE (default 1), so a loaded CI machine can give slow steps more time without
// touching a test; a wait still ends as soon as its condition holds.
#pragma once
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace testwait {

// The factor a TERVIO_TIME_SCALE text names: a number above 0, else 1.
inline double parseTimeScale(const char* text) {
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0) return 1.0;
    return value;
}

// The factor of this run, read once.
inline double timeScale() {
    static const double scale = parseTimeScale(std::getenv("TERVIO_TIME_SCALE"));
    return scale;
}

// A limit in milliseconds times `scale`, rounded, at most INT_MAX (what Qt's waits take).
inline long long scaleMs(double ms, double scale) {
    const double v = std::round(ms * scale);
    return v >= double(INT_MAX) ? INT_MAX : static_cast<long long>(v);
}

// A wait's limit for this run.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> limit) {
    return std::chrono::milliseconds(scaleMs(std::chrono::duration<double, std::milli>(limit).count(), timeScale()));
}

// The same for the millisecond counts of Qt's waits (QTest::qWaitFor and friends).
inline int scaledMs(int ms) { return static_cast<int>(scaleMs(ms, timeScale())); }

// Polls `condition` every `poll` until it holds (true) or the scaled `limit` has passed (false).
template <class Condition>
bool waitFor(Condition&& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
             std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + scaled(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace testwait
