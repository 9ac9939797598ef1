// The workload the framers' profile-guided build learns from: real receiver captures, mixed with
// receiver binary packets, fed in the engine's reads to the sniffer sets the programs use. Run once
// at build time by the instrumented build; its counts steer the optimised one.
//
// usage: satio_train_framing CAPTURE...   (NMEA, RTCM 2 and RTCM 3 captures, '#' header lines skipped)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "FakeReceiver.h"
#include "PacketSniffers.h"
#include "TestFrames.h"

using namespace satio;

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> captures;
    try {
        for (int i = 1; i < argc; ++i) captures.push_back(fakereceiver::loadCapture(argv[i]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "satio_train_framing: %s\n", e.what());
        return 1;
    }
    if (captures.empty() || std::any_of(captures.begin(), captures.end(), [](const auto& c) { return c.empty(); })) {
        std::fprintf(stderr, "usage: satio_train_framing CAPTURE... (none of them empty)\n");
        return 1;
    }
    // Each capture followed by a burst of binary packets of varied tags and sizes.
    static const char* const kTags[] = {"[RTKSTATUS1B]", "[MBRTK1B]", "[PVT1B]", "[CHNLSTATUS1B]"};
    std::vector<std::uint8_t> stream;
    unsigned seed = 0;
    for (const auto& c : captures) {
        stream.insert(stream.end(), c.begin(), c.end());
        for (int k = 0; k < 12; ++k, ++seed) {
            std::vector<std::uint8_t> body(40 + (seed * 37) % 300);
            for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>((i + seed) * 29);
            const auto p = satiotest::navcomBinary(kTags[seed % 4], body);
            stream.insert(stream.end(), p.begin(), p.end());
        }
    }
    // The main program's set most, in the engine's reads of 32 bytes; the configuration tool's set
    // of all eight; and every other read size once, so the rarer paths are seen too.
    struct Run {
        int mask;
        std::size_t read;
        int passes;
    };
    std::vector<Run> runs{{MsgNmea | MsgNctBinary, 32, 40}, {-1, 32, 10}};
    for (std::size_t r = 1; r <= 64; ++r) runs.push_back({MsgNmea | MsgNctBinary, r, 1});
    for (std::size_t r = 1; r <= 64; r += 7) runs.push_back({-1, r, 1});
    std::size_t frames = 0;
    const FrameSink sink{[](void* c, const PacketSniffer&) { ++*static_cast<std::size_t*>(c); }, &frames};
    for (const Run& run : runs) {
        SnifferSet sniffers(run.mask);
        for (int pass = 0; pass < run.passes; ++pass)
            for (std::size_t at = 0; at < stream.size(); at += run.read)
                sniffers.Scan(stream.data() + at, std::min(run.read, stream.size() - at), sink);
    }
    std::printf("satio_train_framing: %zu bytes, %zu frames\n", stream.size(), frames);
    return frames > 0 ? 0 : 1;
}
