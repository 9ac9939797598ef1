// Framing throughput on a mixed NMEA + RTCM 3 + receiver binary stream, beside memcpy of the same
// buffer in the same run. Frames per hook as the engine does it: the main program's mask (10) and
// the configuration tool's (-1, all eight sniffers).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PacketSniffers.h"

using namespace satio;

namespace {

std::vector<std::uint8_t> capture(const std::string& name) {
    std::ifstream in(std::string(TERVIO_SHARED_DATA) + "/captures/" + name, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < b.size() && b[start] == '#') {
        while (start < b.size() && b[start] != '\n') ++start;
        ++start;
    }
    return {b.begin() + static_cast<std::ptrdiff_t>(std::min(start, b.size())), b.end()};
}

std::vector<std::uint8_t> navcomBinary(std::size_t body) {
    std::vector<std::uint8_t> f{'[', 'P', 'V', 'T', '1', 'B', ']'};
    const std::size_t l = 9 + body;
    f.push_back(static_cast<std::uint8_t>(l & 0xFF));
    f.push_back(static_cast<std::uint8_t>(l >> 8));
    f.insert(f.end(), 7, 0);
    for (std::size_t i = 0; i < body; ++i) f.push_back(static_cast<std::uint8_t>(i * 13));
    for (char c : std::string("*AB\r\n")) f.push_back(static_cast<std::uint8_t>(c));
    return f;
}

const std::vector<std::uint8_t>& mixedStream() {
    static const std::vector<std::uint8_t> stream = [] {
        const auto nmea = capture("nmea-rtk.log");
        const auto rtcm = capture("rtcm3.bndm.log");
        const auto bin = navcomBinary(200);
        std::vector<std::uint8_t> s;
        while (s.size() < (1u << 20)) {
            s.insert(s.end(), nmea.begin(), nmea.end());
            s.insert(s.end(), rtcm.begin(), rtcm.end());
            for (int i = 0; i < 20; ++i) s.insert(s.end(), bin.begin(), bin.end());
        }
        return s;
    }();
    return stream;
}

void framing(benchmark::State& state, int mask) {
    const auto& s = mixedStream();
    auto sniffers = makeSniffers(mask);
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < s.size(); at += 32) {   // the reader's 32-byte reads
            const std::size_t n = std::min<std::size_t>(32, s.size() - at);
            for (auto& sn : sniffers)
                sn->Scan(s.data() + at, n, FrameSink{[](void* c, const PacketSniffer&) { ++*static_cast<std::size_t*>(c); }, &frames});
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
    state.counters["frames_per_pass"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_Memcpy(benchmark::State& state) {
    const auto& s = mixedStream();
    std::vector<std::uint8_t> dst(s.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), s.data(), s.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void BM_FramingMainProgramMask(benchmark::State& state) { framing(state, MsgNmea | MsgNctBinary); }
void BM_FramingAllTypes(benchmark::State& state) { framing(state, -1); }

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_FramingMainProgramMask);
BENCHMARK(BM_FramingAllTypes);
BENCHMARK_MAIN();
