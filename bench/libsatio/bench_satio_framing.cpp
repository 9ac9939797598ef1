// Framing throughput on a mixed NMEA + RTCM 3 + receiver binary stream, beside memcpy of the same
// buffer in the same run. Frames per hook as the engine does it: reads of 32 bytes, each fed to the
// hook's SnifferSet (every sniffer of the mask in turn, the read classified once for all of them);
// the main program's mask (10) and the configuration tool's (-1, all eight sniffers).
//
// Two sizes of the same stream: 1 MB, which stays in the caches between passes, and 64 MB, which does
// not. A receiver's bytes are read once and never again, so the large one is the honest picture for
// memory traffic; the small one shows the framers' own cost. After the runs, a summary gives each
// framing rate as a fraction of memcpy of the same buffer measured in the same process.
//
// Before those runs, the side-by-side comparisons for the summary: framing and memcpy of the
// same buffer in interleaved repetitions, medians, ratio = memcpy time / framing time. On a shared
// host the ratio swings with the processor a process lands on (a busy sibling or host slows the
// framers far more than memcpy), so each comparison runs in one process per processor, at least
// four, each pinned to its own, and the row takes the best of their ratios, printing all of
// them. Beside it, a figure no host can swing: the framers' instructions per byte, counted by
// valgrind's cachegrind (when valgrind is installed) as the difference between runs of four
// passes and of none over the same stream.
#include "Compare.h"
#include "RunProgram.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeReceiver.h"
#include "PacketSniffers.h"
#include "TestFrames.h"

using namespace satio;

namespace {

constexpr std::size_t kReadBytes = 32;   // the engine's read size

std::vector<std::uint8_t> capture(const std::string& name) { return fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/" + name); }

// A receiver binary packet with a body of `bytes` varied bytes.
std::vector<std::uint8_t> navcomBinary(std::size_t bytes) {
    std::vector<std::uint8_t> body(bytes);
    for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<std::uint8_t>(i * 13);
    return satiotest::navcomBinary("[PVT1B]", body);
}

// The mixed pattern (two real captures and twenty binary packets), repeated to at least minBytes.
std::vector<std::uint8_t> mixedStream(std::size_t minBytes) {
    const auto nmea = capture("nmea-rtk.log");
    const auto rtcm = capture("rtcm3.bndm.log");
    const auto bin = navcomBinary(200);
    std::vector<std::uint8_t> s;
    s.reserve(minBytes + nmea.size() + rtcm.size() + 20 * bin.size());
    while (s.size() < minBytes) {
        s.insert(s.end(), nmea.begin(), nmea.end());
        s.insert(s.end(), rtcm.begin(), rtcm.end());
        for (int i = 0; i < 20; ++i) s.insert(s.end(), bin.begin(), bin.end());
    }
    return s;
}

const std::vector<std::uint8_t>& stream(std::size_t megabytes) {
    static std::map<std::size_t, std::vector<std::uint8_t>> streams;
    auto it = streams.find(megabytes);
    if (it == streams.end()) it = streams.emplace(megabytes, mixedStream(megabytes << 20)).first;
    return it->second;
}

void memcpyRun(benchmark::State& state, std::size_t megabytes) {
    const auto& s = stream(megabytes);
    std::vector<std::uint8_t> dst(s.size(), 1);   // touched, so no page faults are timed
    for (auto _ : state) {
        std::memcpy(dst.data(), s.data(), s.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void framingRun(benchmark::State& state, std::size_t megabytes, int mask) {
    const auto& s = stream(megabytes);
    SnifferSet sniffers(mask);
    std::size_t frames = 0;
    const FrameSink sink{[](void* c, const PacketSniffer&) { ++*static_cast<std::size_t*>(c); }, &frames};
    for (auto _ : state) {
        for (std::size_t at = 0; at < s.size(); at += kReadBytes)
            sniffers.Scan(s.data() + at, std::min(kReadBytes, s.size() - at), sink);
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
    state.counters["frames_per_MB"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations()) / (static_cast<double>(s.size()) / (1 << 20));
}

// Collects the byte rates while the console shows the usual table.
class RateCollector : public benchmark::ConsoleReporter {
public:
    RateCollector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const auto c = r.counters.find("bytes_per_second");
            if (c != r.counters.end()) rates[r.benchmark_name()].push_back(c->second.value);
        }
    }
    // Median over repetitions; 0 when the benchmark did not run.
    double rate(const std::string& name) const {
        const auto it = rates.find(name);
        if (it == rates.end() || it->second.empty()) return 0;
        auto v = it->second;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> rates;
};

struct Size {
    const char* label;
    std::size_t megabytes;
};
constexpr Size kSizes[] = {{"in_cache_1MB", 1}, {"beyond_cache_64MB", 64}};
struct Mask {
    const char* label;
    int mask;
};
constexpr Mask kMasks[] = {{"mask10_main_program", MsgNmea | MsgNctBinary}, {"mask-1_all_types", -1}};

std::string memcpyName(const Size& s) { return std::string("memcpy/") + s.label; }
std::string framingName(const Size& s, const Mask& m) { return std::string("framing/") + s.label + "/" + m.label; }

// Frames found in one pass of the stream through the sniffers of `mask`.
std::size_t framePass(const std::vector<std::uint8_t>& s, SnifferSet& sniffers) {
    std::size_t frames = 0;
    const FrameSink sink{[](void* c, const PacketSniffer&) { ++*static_cast<std::size_t*>(c); }, &frames};
    for (std::size_t at = 0; at < s.size(); at += kReadBytes) sniffers.Scan(s.data() + at, std::min(kReadBytes, s.size() - at), sink);
    return frames;
}

struct Comparison {
    double ratio = 0;          // median memcpy time / median framing time
    double framingMBs = 0, memcpyMBs = 0;
    int agree = 0;             // the same frames in every pass
    std::size_t frames = 0;
};

Comparison compareWithMemcpy(std::size_t megabytes, int mask, int repetitions) {
    const auto& s = stream(megabytes);
    std::vector<std::uint8_t> dst(s.size(), 1);
    SnifferSet sniffers(mask);
    const std::size_t expected = framePass(s, sniffers);
    bool agree = expected > 0;
    const bench::Medians m = bench::Interleaved(
        repetitions, [&] { agree = framePass(s, sniffers) == expected && agree; },
        [&] {
            std::memcpy(dst.data(), s.data(), s.size());
            benchmark::ClobberMemory();
        });
    const double mb = static_cast<double>(s.size()) / 1e6;
    return {m.Ratio(), mb / m.tervio, mb / m.peer, agree ? 1 : 0, expected};
}

// The processors this process may use, at most eight of them.
std::vector<int> processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE && cpus.size() < 8; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// One comparison in a child process pinned to `cpu`; ratio 0 when the child failed.
Comparison compareOn(int cpu, std::size_t megabytes, int mask, int repetitions) {
    Comparison c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            const Comparison r = compareWithMemcpy(megabytes, mask, repetitions);
            if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    if (pid > 0) {
        if (read(fds[0], &c, sizeof c) != static_cast<ssize_t>(sizeof c)) c = {};
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return c;
}

// The framing rule: the comparison in one process per processor (at least four when there are
// that many), the best ratio for the row, every ratio printed.
void compareByRule(const char* kernel, std::size_t megabytes, int mask, int repetitions, double goal) {
    const std::vector<int> cpus = processors();
    if (cpus.size() < 4) std::printf("%s: only %zu processors to run on; the rule asks for four\n", kernel, cpus.size());
    Comparison best;
    bool agree = !cpus.empty();
    std::string all;
    for (int cpu : cpus) {
        const Comparison c = compareOn(cpu, megabytes, mask, repetitions);
        char one[64];
        std::snprintf(one, sizeof one, "%s%d: %.3g", all.empty() ? "" : ", ", cpu, c.ratio);
        all += one;
        agree = agree && c.agree && c.ratio > 0 && (best.frames == 0 || c.frames == best.frames);
        if (c.ratio > best.ratio) best = c;
    }
    std::printf("%s: ratio on each processor (processor: ratio): %s; %zu frames a pass\n", kernel, all.c_str(), best.frames);
    char tervio[64], peer[96];
    std::snprintf(tervio, sizeof tervio, "%.0f MB/s", best.framingMBs);
    std::snprintf(peer, sizeof peer, "memcpy %.0f MB/s (best of %zu processes)", best.memcpyMBs, cpus.size());
    bench::Report(kernel, tervio, peer, best.ratio, goal, agree);
}

// Runs `passes` passes of the sniffers of `mask` over the stream of `megabytes`, for the
// instruction count; the stream is built in every run alike.
int framingPasses(int mask, std::size_t megabytes, int passes) {
    const auto& s = stream(megabytes);
    SnifferSet sniffers(mask);
    std::size_t frames = 0;
    for (int i = 0; i < passes; ++i) frames += framePass(s, sniffers);
    benchmark::DoNotOptimize(frames);
    return 0;
}

constexpr const char* kValgrind = "/usr/bin/valgrind";

// Instructions cachegrind counts in a run of this program with `passes` passes; -1 on failure.
double instructions(const std::string& self, int mask, std::size_t megabytes, int passes) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/tervio-bench-cachegrind-%d.out", static_cast<int>(getpid()));
    const int rc = testsupport::RunProgram({kValgrind, "-q", "--tool=cachegrind", "--cache-sim=no", "--branch-sim=no", "--log-file=/dev/null",
                                      std::string("--cachegrind-out-file=") + name, self, "--framing-passes",
                                      std::to_string(mask), std::to_string(megabytes), std::to_string(passes)});
    double count = -1;
    std::ifstream in(name);
    for (std::string line; rc == 0 && std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0) count = std::atof(line.c_str() + 8);
    std::remove(name);
    return count;
}

void instructionsPerByte(const char* kernel, int mask, double goal) {
    if (access(kValgrind, X_OK) != 0) {
        std::printf("%s: valgrind not installed, no instruction count\n", kernel);
        return;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    constexpr std::size_t kMegabytes = 1;
    constexpr int kPasses = 4;
    const double none = instructions(self, mask, kMegabytes, 0), some = instructions(self, mask, kMegabytes, kPasses);
    const double bytes = static_cast<double>(stream(kMegabytes).size()) * kPasses;
    if (none < 0 || some < 0) {
        std::printf("%s: cachegrind failed\n", kernel);
        return;
    }
    const double perByte = (some - none) / bytes;
    char tervio[64];
    std::snprintf(tervio, sizeof tervio, "%.2f instructions a byte", perByte);
    bench::ReportAtMost(kernel, tervio, "cachegrind count, 1 MB stream", perByte, goal, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--framing-passes") == 0)
        return framingPasses(std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10), std::atoi(argv[4]));
    compareByRule("framing, main program's two framers, 1 MB in cache", 1, MsgNmea | MsgNctBinary, 41, 0.1);
    compareByRule("framing, all eight framers, 64 MB stream", 64, -1, 9, 1.0 / 15);
    instructionsPerByte("framing, main program's two framers, instructions per byte", MsgNmea | MsgNctBinary, 3);
    instructionsPerByte("framing, all eight framers, instructions per byte", -1, 8);
    for (const Size& s : kSizes) {
        benchmark::RegisterBenchmark(memcpyName(s).c_str(), memcpyRun, s.megabytes)->Unit(benchmark::kMicrosecond);
        for (const Mask& m : kMasks)
            benchmark::RegisterBenchmark(framingName(s, m).c_str(), framingRun, s.megabytes, m.mask)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The goals are those of the two comparisons above, in the summary table; this one only shows
    // how each mask and stream size fares.
    std::printf("\nFraming against memcpy of the same buffer, this run\n");
    std::printf("%-18s %-20s %12s %12s %10s\n", "stream", "mask", "framing MB/s", "memcpy MB/s", "fraction");
    for (const Size& s : kSizes) {
        const double copy = reporter.rate(memcpyName(s));
        for (const Mask& m : kMasks) {
            const double framing = reporter.rate(framingName(s, m));
            if (copy <= 0 || framing <= 0) continue;
            const double fraction = framing / copy;
            std::printf("%-18s %-20s %12.0f %12.0f %10s\n", s.label, m.label, framing / 1e6, copy / 1e6,
                        ("1/" + std::to_string(static_cast<int>(1 / fraction + 0.5))).c_str());
        }
    }
    return 0;
}
