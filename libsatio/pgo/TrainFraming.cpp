// The workload the framers' profile-guided build learns from: real receiver captures, mixed with
// receiver binary packets built here, fed in the engine's reads to the sniffer sets the programs
// use. Run once at build time by the instrumented build; its counts steer the optimised one.
//
// usage: satio_train_framing CAPTURE...   (NMEA, RTCM 2 and RTCM 3 captures, '#' header lines skipped)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PacketSniffers.h"

using namespace satio;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes capture(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < b.size() && b[start] == '#') {
        while (start < b.size() && b[start] != '\n') ++start;
        ++start;
    }
    return {b.begin() + static_cast<std::ptrdiff_t>(std::min(start, b.size())), b.end()};
}

// A receiver binary packet: "[" tag "]" with the length, header, body and "*hh" CR LF tail.
Bytes binaryPacket(const std::string& tag, std::size_t body, unsigned seed) {
    Bytes f{'['};
    f.insert(f.end(), tag.begin(), tag.end());
    f.push_back(']');
    const std::size_t l = 9 + body;
    f.push_back(static_cast<std::uint8_t>(l & 0xFF));
    f.push_back(static_cast<std::uint8_t>(l >> 8));
    f.insert(f.end(), 7, 0);
    for (std::size_t i = 0; i < body; ++i) f.push_back(static_cast<std::uint8_t>((i + seed) * 29));
    for (char c : std::string("*5C\r\n")) f.push_back(static_cast<std::uint8_t>(c));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Bytes> captures;
    for (int i = 1; i < argc; ++i) {
        captures.push_back(capture(argv[i]));
        if (captures.back().empty()) {
            std::fprintf(stderr, "satio_train_framing: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    if (captures.empty()) {
        std::fprintf(stderr, "usage: satio_train_framing CAPTURE...\n");
        return 1;
    }
    // Each capture followed by a burst of binary packets of varied tags and sizes.
    static const char* const kTags[] = {"RTKSTATUS1B", "MBRTK1B", "PVT1B", "CHNLSTATUS1B"};
    Bytes stream;
    unsigned seed = 0;
    for (const Bytes& c : captures) {
        stream.insert(stream.end(), c.begin(), c.end());
        for (int k = 0; k < 12; ++k, ++seed) {
            const Bytes p = binaryPacket(kTags[seed % 4], 40 + (seed * 37) % 300, seed);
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
