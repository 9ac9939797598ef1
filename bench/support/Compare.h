// Side-by-side timing of Tervio and a peer doing the same work in one process: repetitions of
// both in a random order (so drift of the machine's load hits both alike), the median of each,
// and the ratio peer / Tervio. Each comparison prints its own line and, when the environment
// names a file in TERVIO_BENCH_SUMMARY, appends one table row there for scripts/bench.
//
// Ratios that gate are measured on one thread each side: a benchmark holds a OneProcessor while
// it compares, so Tervio's own worker threads (which it starts only as far as the processors it
// may use allow) share that one processor; a threaded time is taken apart, with the whole set.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <random>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds one call of `f` takes.
template <class F>
double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Medians {
    double tervio = 0;   // median seconds of one repetition of Tervio's work
    double peer = 0;     // median seconds of one repetition of the peer's work
    double Ratio() const { return tervio > 0 ? peer / tervio : 0; }
};

// `repetitions` runs of each, Tervio and peer alternating in a shuffled order; each callable
// does one repetition's work and is timed whole.
template <class T, class P>
Medians Interleaved(int repetitions, T&& tervio, P&& peer, unsigned seed = 1) {
    std::vector<int> order;
    for (int i = 0; i < 2 * repetitions; ++i) order.push_back(i % 2);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    std::vector<double> t, p;
    for (int who : order) (who == 0 ? t : p).push_back(who == 0 ? Seconds(tervio) : Seconds(peer));
    return {Median(t), Median(p)};
}

// "1.23 us" style text for a time in seconds.
inline std::string Time(double seconds) {
    char b[48];
    if (seconds >= 1) std::snprintf(b, sizeof b, "%.3g s", seconds);
    else if (seconds >= 1e-3) std::snprintf(b, sizeof b, "%.3g ms", seconds * 1e3);
    else if (seconds >= 1e-6) std::snprintf(b, sizeof b, "%.3g us", seconds * 1e6);
    else std::snprintf(b, sizeof b, "%.3g ns", seconds * 1e9);
    return b;
}

// The calling thread pinned to one processor (TERVIO_BENCH_CPU when set, else the one it runs
// on) for its lifetime; threads it starts inherit that. The processors it could use before are
// given back at the end, and Unpinned runs a piece of work with all of them.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&all_);
        ok_ = sched_getaffinity(0, sizeof all_, &all_) == 0;
        if (!ok_) return;
        int cpu = sched_getcpu();
        if (const char* e = std::getenv("TERVIO_BENCH_CPU"); e && *e) cpu = std::atoi(e);
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &all_))
            for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all_); ++cpu) {
            }
        cpu_ = cpu;
        Pin();
    }
    ~OneProcessor() {
        if (ok_) sched_setaffinity(0, sizeof all_, &all_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    int Cpu() const { return cpu_; }
    int Available() const { return ok_ ? CPU_COUNT(&all_) : 1; }
    template <class F>
    void Unpinned(F&& f) {
        if (ok_) sched_setaffinity(0, sizeof all_, &all_);
        f();
        Pin();
    }

private:
    void Pin() {
        if (!ok_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu_, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    cpu_set_t all_;
    bool ok_ = false;
    int cpu_ = -1;
};

// A "VmRSS:"-style figure of /proc/self/status in bytes, or -1.
inline double StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == key) {
            double kb = -1;
            in >> kb;
            return kb * 1024;
        }
    return -1;
}

// How far the resident memory rose above where it stood while `f` ran (its peak memory beyond
// what was already held), in bytes; -1 when the system cannot say (no resettable peak).
template <class F>
double PeakRise(F&& f) {
    malloc_trim(0);
    bool reset = false;
    if (std::FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
        reset = std::fputs("5", c) >= 0;
        reset = std::fclose(c) == 0 && reset;
    }
    const double base = StatusBytes("VmRSS:");
    f();
    const double peak = StatusBytes("VmHWM:");
    return reset && base >= 0 && peak >= 0 ? std::max(0.0, peak - base) : -1;
}

// "1.23 GB" style text for a size in bytes; "n/a" for a negative one.
inline std::string Bytes(double bytes) {
    char b[48];
    if (bytes < 0) return "n/a";
    if (bytes >= 1e9) std::snprintf(b, sizeof b, "%.3g GB", bytes / 1e9);
    else std::snprintf(b, sizeof b, "%.3g MB", bytes / 1e6);
    return b;
}

// One row of the summary: `tervio` and `peer` are the texts of the two figures, `ratio` the
// median ratio (peer time / Tervio time), `goal` the ratio aimed at (reached when ratio >= goal),
// `agree` whether the two gave the same results within the stated tolerance.
// A row whose figure must stay at or below its goal (atMost) carries that figure in the ratio
// column and "<=" before the goal.
inline void Report(const std::string& kernel, const std::string& tervio, const std::string& peer, double ratio,
                   double goal, bool agree, bool atMost = false) {
    const bool met = atMost ? ratio <= goal : ratio >= goal;
    const char* bound = atMost ? "<= " : "";
    std::printf("%s: Tervio %s, %s, %s %.3g (goal %s%.3g, %s), outputs %s\n", kernel.c_str(), tervio.c_str(),
                peer.c_str(), atMost ? "figure" : "ratio", ratio, bound, goal, met ? "met" : "NOT met",
                agree ? "agree" : "DISAGREE");
    std::fflush(stdout);
    if (const char* path = std::getenv("TERVIO_BENCH_SUMMARY"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "| %s | %s | %s%s | %.3g | %s%.3g%s |\n", kernel.c_str(), tervio.c_str(), peer.c_str(),
                         agree ? "" : " (outputs DISAGREE)", ratio, bound, goal, met ? "" : " (not met)");
            std::fclose(f);
        }
    }
}

// The same for a figure that must stay at or below its goal.
inline void ReportAtMost(const std::string& kernel, const std::string& tervio, const std::string& peer, double figure,
                         double goal, bool agree) {
    Report(kernel, tervio, peer, figure, goal, agree, true);
}

}  // namespace bench
