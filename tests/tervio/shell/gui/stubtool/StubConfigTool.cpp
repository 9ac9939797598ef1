// A stand-in for the receiver configuration tool with its C entry point: HookedStartup hooks the
// lent device through the device library with every message type, counts what the hook receives
// and keeps the hook until the test closes the "tool"; then it unhooks and makes the returned
// eventfd readable. The test reaches the controls below through its own dlopen of this module.
#include "satio.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

std::mutex g_mutex;
int g_device = 0;
int g_hook = 0;
int g_fd = -1;
std::atomic<int> g_starts{0};
std::atomic<int> g_messages{0};
std::atomic<bool> g_failNext{false};

void onMessage(int, int, void*, int, void*) { ++g_messages; }

}  // namespace

extern "C" {

[[gnu::visibility("default")]] int HookedStartup(int device) {
    ++g_starts;
    if (g_failNext.exchange(false)) return -1;
    std::lock_guard lock(g_mutex);
    g_device = device;
    g_hook = GNSS_HookDevice(device, onMessage, 0xFFFF, nullptr);
    g_fd = ::eventfd(0, EFD_CLOEXEC);
    return g_fd;
}

// Ends the "tool": unhook, then signal. False when no tool is running.
[[gnu::visibility("default")]] bool StubToolClose() {
    std::lock_guard lock(g_mutex);
    if (g_fd < 0) return false;
    if (g_hook > 0) GNSS_UnHookDevice(g_device, g_hook);
    const std::uint64_t one = 1;
    const bool written = ::write(g_fd, &one, sizeof one) == sizeof one;
    g_fd = -1;
    g_hook = 0;
    return written;
}

[[gnu::visibility("default")]] int StubToolDevice() {
    std::lock_guard lock(g_mutex);
    return g_device;
}
[[gnu::visibility("default")]] int StubToolHook() {
    std::lock_guard lock(g_mutex);
    return g_hook;
}
[[gnu::visibility("default")]] bool StubToolRunning() {
    std::lock_guard lock(g_mutex);
    return g_fd >= 0;
}
[[gnu::visibility("default")]] int StubToolStarts() { return g_starts.load(); }
[[gnu::visibility("default")]] int StubToolMessages() { return g_messages.load(); }
[[gnu::visibility("default")]] void StubToolFailNext() { g_failNext = true; }
[[gnu::visibility("default")]] void StubToolReset() {
    std::lock_guard lock(g_mutex);
    g_device = g_hook = 0;
    g_fd = -1;
    g_starts = 0;
    g_messages = 0;
    g_failNext = false;
}

}  // extern "C"
