// Preloaded into the program by scripts/soak (LD_PRELOAD): when SOAK_MALLINFO_FILE names a file,
// a thread appends one line to it every SOAK_MALLINFO_PERIOD_S seconds (default 10):
//     <seconds since start> <in use> <free, kept by the allocator> <mmapped> <arena bytes from sbrk>
// all in bytes, from mallinfo2(), which sums every arena. The thread never allocates (the file is
// opened before it starts and each line is formatted on the stack), so it adds no arena of its own
// to what it reports.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int gFd = -1;
unsigned gPeriodS = 10;
timespec gStart{};

double secondsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - gStart.tv_sec) + double(now.tv_nsec - gStart.tv_nsec) / 1e9;
}

void* reportLoop(void*) {
    for (;;) {
        const struct mallinfo2 m = mallinfo2();
        char line[160];
        const int n = std::snprintf(line, sizeof line, "%.1f %zu %zu %zu %zu\n", secondsSinceStart(), m.uordblks,
                                    m.fordblks, m.hblkhd, m.arena);
        if (n > 0 && ::write(gFd, line, static_cast<size_t>(n)) < 0) return nullptr;
        ::sleep(gPeriodS);
    }
}

__attribute__((constructor)) void startReport() {
    const char* path = std::getenv("SOAK_MALLINFO_FILE");
    if (!path || !*path) return;
    gFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Programs the soaked one starts report nothing.
    ::unsetenv("SOAK_MALLINFO_FILE");
    if (gFd < 0) return;
    if (const char* p = std::getenv("SOAK_MALLINFO_PERIOD_S"); p && std::atoi(p) > 0) gPeriodS = unsigned(std::atoi(p));
    clock_gettime(CLOCK_MONOTONIC, &gStart);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, reportLoop, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
