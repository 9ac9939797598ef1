// Bytes in, frames out: every sniffer sees the input both byte by byte and in chunks, and every
// frame it reports must lie within its own buffer and match what the other path reported. A set
// of all the sniffers, fed the same chunks, must report the same frames as each sniffer alone, and
// so must the set of all eight in reads of 32 bytes and the main program's set of two, each with and
// without 256-bit vectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PacketSniffers.h"

using namespace satio;

namespace {
struct Collected {
    std::vector<std::vector<std::uint8_t>> frames;
};
void collect(void* c, const PacketSniffer& s) {
    if (s.frameLength() <= 0 || s.frameLength() > s.capacity()) std::abort();
    static_cast<Collected*>(c)->frames.emplace_back(s.frame(), s.frame() + s.frameLength());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t chunk = size > 0 ? 1 + data[0] % 80 : 1;
    Collected all, mainProgram;
    for (auto& byByte : makeSniffers(-1)) {
        Collected a, b;
        for (std::size_t i = 0; i < size; ++i)
            if (byByte->Probe(static_cast<char>(data[i])) == kProbeComplete) collect(&a, *byByte);
        auto byChunk = makeSniffer(byByte->frameType());
        for (std::size_t at = 0; at < size; at += chunk)
            byChunk->Scan(data + at, size - at < chunk ? size - at : chunk, FrameSink{&collect, &b});
        if (a.frames != b.frames) std::abort();
        all.frames.insert(all.frames.end(), a.frames.begin(), a.frames.end());
        if (byByte->frameType() == MsgNmea || byByte->frameType() == MsgNctBinary)
            mainProgram.frames.insert(mainProgram.frames.end(), a.frames.begin(), a.frames.end());
    }
    // The set gives each chunk's frames sniffer by sniffer; sorted, both are the same collection.
    Collected bySet;
    SnifferSet set(-1);
    for (std::size_t at = 0; at < size; at += chunk)
        set.Scan(data + at, size - at < chunk ? size - at : chunk, FrameSink{&collect, &bySet});
    std::sort(all.frames.begin(), all.frames.end());
    std::sort(bySet.frames.begin(), bySet.frames.end());
    if (all.frames != bySet.frames) std::abort();
    // So must the set of all eight in the engine's reads of 32 bytes (the first one shorter, cut by
    // the input), which it classifies with AVX2 where the processor has it, or without: both.
    const std::size_t first = size > 0 ? 1 + data[size - 1] % 32 : 1;
    for (bool wide : {false, true}) {
        SelectWideFraming(wide);
        Collected byReads;
        SnifferSet eight(-1);
        for (std::size_t at = 0; at < size;) {
            const std::size_t n = std::min(at == 0 ? first : std::size_t{32}, size - at);
            eight.Scan(data + at, n, FrameSink{&collect, &byReads});
            at += n;
        }
        std::sort(byReads.frames.begin(), byReads.frames.end());
        if (all.frames != byReads.frames) std::abort();
    }
    // The main program's set (NMEA and receiver binary) has a classification of its own, with 256-bit
    // vectors where the processor has them or without, as the input's second byte says.
    Collected byMainSet;
    SelectWideFraming(size < 2 || (data[1] & 1) != 0);
    SnifferSet mainSet(MsgNmea | MsgNctBinary);
    for (std::size_t at = 0; at < size; at += chunk)
        mainSet.Scan(data + at, size - at < chunk ? size - at : chunk, FrameSink{&collect, &byMainSet});
    std::sort(mainProgram.frames.begin(), mainProgram.frames.end());
    std::sort(byMainSet.frames.begin(), byMainSet.frames.end());
    if (mainProgram.frames != byMainSet.frames) std::abort();
    return 0;
}
