// The main window's start-up reading of Trendal.ini (every key of the creation handler, with the
// defaults of missing keys written back) for settings files of growing size, up to the 10 MB of
// a file that collected years of per-layer sections.
#include "IniUtils.h"
#include "SettingsRecord.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A settings file of about `bytes` bytes: the program's own sections are missing, so every
// start writes its defaults back; the bulk is sections the start-up never asks for.
std::string bulkSettings(size_t bytes) {
    std::string text;
    for (int s = 0; text.size() < bytes; ++s) {
        text += "[Layer" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 40; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s * 40 + k) + "\r\n";
    }
    return text;
}

void StartupReading(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tervio-bench-settings-" + std::to_string(::getpid()) + ".ini"))
            .string();
    const std::string text = bulkSettings(static_cast<size_t>(state.range(0)));
    IniState() = TIniState{};
    IniState().IniFileName = path;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadStartupSettings());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    std::filesystem::remove(path);
}
BENCHMARK(StartupReading)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
