// Preloaded into the program by scripts/soak (LD_PRELOAD): when SOAK_MALLINFO_FILE names a file,
// a thread appends one line to it every SOAK_MALLINFO_PERIOD_S seconds (default 10):
//     <seconds since start> <in use> <free, kept by the allocator> <mmapped> <arena bytes from sbrk>
// all in bytes, from mallinfo2(), which sums every arena. The thread never allocates (the file is
// opened before it starts and each line is formatted on the stack), so it adds no arena of its own
// to what it reports.
// When SOAK_TRIM_FILE names a file, every malloc_trim() the program makes appends, once the pages
// are handed back and before the program can touch a page again:
//     <seconds of CLOCK_MONOTONIC> <resident kB> <in use bytes, heap and blocks of their own>
// The program trims every 10 s; between two trims its resident memory climbs by several MB as its
// drawing takes and frees blocks of a whole window's size, and a sample taken from outside lands
// before or after the first drawing that follows a trim by chance. Read here, the resident memory
// is what the program keeps. The soak check needs a line for every trim to the end of the run: a
// line that cannot be written ends the report, and says so on the program's standard error.
#include <dlfcn.h>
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
int gTrimFd = -1;
int gStatmFd = -1;
using TrimFn = int (*)(size_t);
TrimFn gRealTrim = nullptr;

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

// The resident pages from /proc/self/statm (its second field), read again from its start: no
// allocation.
long residentKb() {
    char text[128];
    const ssize_t n = ::pread(gStatmFd, text, sizeof text - 1, 0);
    if (n <= 0) return -1;
    text[n] = 0;
    char* rest = nullptr;
    std::strtol(text, &rest, 10);
    return std::strtol(rest, nullptr, 10) * (::sysconf(_SC_PAGESIZE) / 1024);
}

void startTrimReport() {
    gRealTrim = reinterpret_cast<TrimFn>(::dlsym(RTLD_NEXT, "malloc_trim"));
    const char* path = std::getenv("SOAK_TRIM_FILE");
    if (!path || !*path || !gRealTrim) return;
    gStatmFd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (gStatmFd >= 0) gTrimFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ::unsetenv("SOAK_TRIM_FILE");
}

__attribute__((constructor)) void startReport() {
    startTrimReport();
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

// Takes the place of the C library's for the program (its symbol seen first, the library preloaded).
extern "C" __attribute__((visibility("default"))) int malloc_trim(size_t pad) noexcept {
    const int released = gRealTrim ? gRealTrim(pad) : 0;
    if (gTrimFd >= 0) {
        const long kb = residentKb();
        const struct mallinfo2 m = mallinfo2();
        char line[96];
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int n = std::snprintf(line, sizeof line, "%.3f %ld %zu\n", double(now.tv_sec) + double(now.tv_nsec) / 1e9,
                                    kb, m.uordblks + m.hblkhd);
        if (n > 0 && ::write(gTrimFd, line, static_cast<size_t>(n)) < 0) {
            // The report ends here; the soak check sees no more trims from now on and fails.
            // Said on the program's output, where its log is kept, so the cause is not guessed.
            static const char kEnded[] = "soakheap: the report of the heap trims could not be written; it ends\n";
            if (::write(STDERR_FILENO, kEnded, sizeof kEnded - 1) < 0) {}
            gTrimFd = -1;
        }
    }
    return released;
}
