/*
 * Formats each message as "[module] text" plus a newline and writes it to stderr with one fwrite
 * under a process-wide mutex, so lines from different threads do not interleave. Debug messages
 * pass only when the environment switch is on, while warnings are written every time.
 */
#include "Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
void writeLine(std::string_view module, std::string_view text) {
    std::string line;
    line.reserve(module.size() + text.size() + 4);
    line += '[';
    line += module;
    line += "] ";
    line += text;
    line += '\n';
    // The line is built before the lock is taken, so only the write itself is serialized.
    std::lock_guard lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

bool debugLogEnabled() {
    // The environment is read once, on the first call, and cached; a later change to TERVIO_DEBUG
    // has no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("TERVIO_DEBUG");
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

void debugLog(std::string_view module, std::string_view text) {
    if (debugLogEnabled()) writeLine(module, text);
}

void warnLog(std::string_view module, std::string_view text) { writeLine(module, text); }

}  // namespace platform
