// Side-by-side timing of Tervio and a peer doing the same work in one process: repetitions of
// both in a random order (so drift of the machine's load hits both alike), the median of each,
// and the ratio peer / Tervio. Each comparison prints its own line and, when the environment
// names a file in TERVIO_BENCH_SUMMARY, appends one table row there for scripts/bench.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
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

// One row of the summary: `tervio` and `peer` are the texts of the two figures, `ratio` the
// median ratio (peer time / Tervio time), `goal` the ratio aimed at (reached when ratio >= goal),
// `agree` whether the two gave the same results within the stated tolerance.
inline void Report(const std::string& kernel, const std::string& tervio, const std::string& peer, double ratio,
                   double goal, bool agree) {
    const bool met = ratio >= goal;
    std::printf("%s: Tervio %s, %s, ratio %.3g (goal %.3g, %s), outputs %s\n", kernel.c_str(), tervio.c_str(),
                peer.c_str(), ratio, goal, met ? "met" : "NOT met", agree ? "agree" : "DISAGREE");
    std::fflush(stdout);
    if (const char* path = std::getenv("TERVIO_BENCH_SUMMARY"); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "| %s | %s | %s%s | %.3g | %.3g%s |\n", kernel.c_str(), tervio.c_str(), peer.c_str(),
                         agree ? "" : " (outputs DISAGREE)", ratio, goal, met ? "" : " (not met)");
            std::fclose(f);
        }
    }
}

}  // namespace bench
