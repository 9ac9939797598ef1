// Reading a large DXF drawing into the drawing model: a generated file of at least 100 MB with a
// header, a layer table, blocks and entities (lines, polylines with vertices, texts, 3DFACEs and
// block inserts at grid coordinates) read by TFileDXF through the windowed file stream, made
// local to the origin its first point sets, as scene and background drawings are read. Reported in
// MB/s and entities/s (vertices included).
//
// Beside it, when /usr/bin/python3 can import ezdxf, the time ezdxf.readfile takes on the same
// file, and the ratio of the two.
#include "EzdxfRunner.h"
#include "FastFileStream.h"
#include "FileDXF.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The entity loop checks the written size before each entity, so the file ends up a little over
// this size, never under it.
constexpr int64_t kMinFileBytes = 100'000'000;
// Lower-left corner of the drawing. The header's extents span 2000 m from it, matching the entity
// grid, which takes k modulo 2000 for east and (k / 2000) modulo 2000 for north.
constexpr double kEast0 = 412000.0, kNorth0 = 6712000.0;
constexpr int kLayers = 12;

// State shared by the benchmark, the ezdxf comparison and main: main sets the path and byte count
// before the runs, and BM_LoadDrawing fills the entity count and best time.
std::string g_path;
int64_t g_bytes = 0;
int64_t g_entities = 0;   // entities and polyline vertices
// Fastest single load across iterations. It stays zero when no iteration ran, and main then skips
// the comparison.
double g_bestSeconds = 0;

// Writes the header, tables, blocks and entities sections in that order, then EOF. Throws
// runtime_error when the file cannot be opened.
void WriteDrawing(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fprintf(f, "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n"
                    "  9\n$EXTMIN\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n  9\n$EXTMAX\n 10\n%.3f\n 20\n%.3f\n 30\n0.0\n"
                    "  0\nENDSEC\n",
                 kEast0, kNorth0, kEast0 + 2000, kNorth0 + 2000);
    // The table's count of 12 matches kLayers, the number of LAYER records written below.
    std::fputs("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n12\n", f);
    for (int i = 0; i < kLayers; ++i) std::fprintf(f, "  0\nLAYER\n  2\nL%02d\n 70\n0\n 62\n%d\n  6\nCONTINUOUS\n", i, 1 + i);
    std::fputs("  0\nENDTAB\n  0\nENDSEC\n", f);
    // MANHOLE is the block that every INSERT entity refers to by name.
    std::fputs("  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nMANHOLE\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"
               "  0\nCIRCLE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 40\n0.6\n"
               "  0\nLINE\n  8\n0\n 10\n-0.6\n 20\n0.0\n 30\n0.0\n 11\n0.6\n 21\n0.0\n 31\n0.0\n"
               "  0\nENDBLK\n  8\n0\n  0\nENDSEC\n",
               f);
    std::fputs("  0\nSECTION\n  2\nENTITIES\n", f);
    // k picks the entity type (k % 5), the layer (k % 12) and the grid point. Example: k = 4001
    // gives a polyline on L05 at east offset 1 and north offset 2.
    for (int64_t k = 0; std::ftell(f) < kMinFileBytes; ++k) {
        const double x = kEast0 + static_cast<double>(k % 2000), y = kNorth0 + static_cast<double>((k / 2000) % 2000);
        const double z = 100 + 0.001 * static_cast<double>(k % 997);
        const int layer = static_cast<int>(k % kLayers);
        switch (k % 5) {
            case 0:
                std::fprintf(f, "  0\nLINE\n  8\nL%02d\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 11\n%.3f\n 21\n%.3f\n 31\n%.3f\n", layer,
                             x, y, z, x + 0.7, y + 0.3, z);
                break;
            case 1:
                std::fprintf(f, "  0\nPOLYLINE\n  8\nL%02d\n 66\n1\n 70\n8\n 10\n0.0\n 20\n0.0\n 30\n0.0\n", layer);
                // Each polyline carries four VERTEX records, and each of them adds one to the
                // entity count.
                for (int v = 0; v < 4; ++v)
                    std::fprintf(f, "  0\nVERTEX\n  8\nL%02d\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 42\n%s\n 70\n32\n", layer,
                                 x + 0.25 * v, y + 0.1 * v, z, v == 1 ? "0.4142" : "0.0");
                std::fprintf(f, "  0\nSEQEND\n  8\nL%02d\n", layer);
                break;
            case 2:
                std::fprintf(f, "  0\nTEXT\n  8\nL%02d\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 40\n0.5\n  1\nP%lld\n 50\n%d\n", layer, x,
                             y, z, static_cast<long long>(k), static_cast<int>(k % 360));
                break;
            // The fourth corner repeats the third, so every 3DFACE is a triangle.
            case 3:
                std::fprintf(f,
                             "  0\n3DFACE\n  8\nL%02d\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 11\n%.3f\n 21\n%.3f\n 31\n%.3f\n"
                             " 12\n%.3f\n 22\n%.3f\n 32\n%.3f\n 13\n%.3f\n 23\n%.3f\n 33\n%.3f\n",
                             layer, x, y, z, x + 1, y, z + 0.1, x + 1, y + 1, z + 0.2, x + 1, y + 1, z + 0.2);
                break;
            default:
                std::fprintf(f, "  0\nINSERT\n  8\nL%02d\n  2\nMANHOLE\n 10\n%.3f\n 20\n%.3f\n 30\n%.3f\n 50\n%d\n", layer, x, y,
                             z, static_cast<int>(k % 90));
                break;
        }
    }
    std::fputs("  0\nENDSEC\n  0\nEOF\n", f);
    std::fclose(f);
}

void BM_LoadDrawing(benchmark::State& state) {
    for (auto _ : state) {
        // Timed with its own clock around construction, stream opening and loading, apart from the
        // framework's timer, so the fastest run can feed the ezdxf ratio.
        const auto t0 = std::chrono::steady_clock::now();
        TFileDXF file;
        file.DonePauseMs = 0;   // the pause lets a progress window show "Done"; it is no reading
        TTerrainOrigin origin;
        platform::TFastFileStream stream(g_path, platform::TFastFileStream::fmOpenRead);
        file.LoadFromStream(stream, origin, true, true);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Counts top-level entities plus every polyline's vertices. The count is the same on each
        // iteration because the file does not change.
        int64_t n = file.Entities->Count();
        for (const auto& e : *file.Entities)
            if (const auto* p = dynamic_cast<const TDXFPolyline*>(e.get())) n += static_cast<int64_t>(p->Vertices.size());
        g_entities = n;
        if (g_bestSeconds == 0 || s < g_bestSeconds) g_bestSeconds = s;
        state.PauseTiming();
        {
            TFileDXF discard;   // keeps the freeing of the last model out of the next iteration's time
            std::swap(discard.Entities, file.Entities);
        }
        state.ResumeTiming();
    }
    // With UseRealTime these rates divide by wall time, which includes the file reading.
    state.SetBytesProcessed(state.iterations() * g_bytes);
    // kIsRate divides the total by the elapsed time, giving entities per second over all
    // iterations.
    state.counters["entities/s"] =
        benchmark::Counter(static_cast<double>(g_entities) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(g_bytes) / 1e6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints the best load time and rates. When ezdxf is available and succeeds, it prints ezdxf's
// time and the ratio.
void CompareWithEzdxf() {
    const double mb = static_cast<double>(g_bytes) / 1e6;
    std::printf("\nfile: %.1f MB, %lld entities and vertices\n", mb, static_cast<long long>(g_entities));
    std::printf("TFileDXF load:  %8.3f s  %8.1f MB/s  %10.0f entities/s\n", g_bestSeconds, mb / g_bestSeconds,
                static_cast<double>(g_entities) / g_bestSeconds);
    if (!bench::HaveEzdxf()) {
        std::printf("ezdxf not installed for %s: no comparison\n", bench::kEzdxfPython);
        return;
    }
    int rc = 0;
    const double ezdxf = bench::EzdxfReadSeconds(g_path, &rc);
    // A negative time means the run failed; rc then holds the exit code that is reported.
    if (ezdxf < 0) {
        std::printf("ezdxf.readfile failed (exit %d)\n", rc);
        return;
    }
    std::printf("ezdxf.readfile: %8.3f s  %8.1f MB/s  (interpreter start included)\n", ezdxf, mb / ezdxf);
    // Ratio of ezdxf's time to the best load. Example: 30 s against 1.5 s prints 20.0.
    std::printf("ratio: %.1f times faster than ezdxf (target: 20)\n", ezdxf / g_bestSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The process id in the name keeps simultaneous runs from writing the same file.
    g_path = (std::filesystem::temp_directory_path() / ("tervio-bench-drawing-" + std::to_string(getpid()) + ".dxf")).string();
    int rc = 0;
    // An exception from writing or running leaves rc at 1 but still reaches Shutdown and the file
    // removal.
    try {
        WriteDrawing(g_path);
        g_bytes = static_cast<int64_t>(std::filesystem::file_size(g_path));
        benchmark::RunSpecifiedBenchmarks();
        // Skipped when no iteration ran, for instance when a filter excluded BM_LoadDrawing.
        if (g_bestSeconds > 0) CompareWithEzdxf();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_design_drawing_dxf: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing.
    std::filesystem::remove(g_path, ec);
    return rc;
}
