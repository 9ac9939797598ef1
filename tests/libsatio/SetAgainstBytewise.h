// The plain form a hook's sniffer set is held against: every sniffer of the set's mask fed the
// same reads byte by byte with Probe, one sniffer after the other over each read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "PacketSniffers.h"
#include "TestFrames.h"

namespace satiotest {

using TaggedFrame = std::pair<int, Bytes>;

// Feeds `stream` to a set of `mask` in reads whose sizes `nextRead` gives in turn (cut to what is
// left), and to the plain form: after every read both have given the same frames in the same order
// and each sniffer ends with the same last result. The frames, tagged with their type, go to
// `frames`. Call it through ASSERT_NO_FATAL_FAILURE.
inline void ExpectSetAsBytewise(int mask, const Bytes& stream, const std::function<std::size_t()>& nextRead,
                                std::vector<TaggedFrame>& frames) {
    satio::SnifferSet set(mask);
    auto plain = satio::makeSniffers(mask);
    ASSERT_EQ(set.size(), plain.size());
    frames.clear();
    std::vector<TaggedFrame> got;
    const satio::FrameSink sink{[](void* c, const satio::PacketSniffer& sn) {
                                    static_cast<std::vector<TaggedFrame>*>(c)->emplace_back(
                                        sn.frameType(), Bytes(sn.frame(), sn.frame() + sn.frameLength()));
                                },
                                &got};
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(std::max<std::size_t>(1, nextRead()), stream.size() - at);
        for (auto& p : plain)
            for (std::size_t i = at; i < at + n; ++i)
                if (p->Probe(static_cast<char>(stream[i])) == satio::kProbeComplete)
                    frames.emplace_back(p->frameType(), Bytes(p->frame(), p->frame() + p->frameLength()));
        const std::size_t checked = got.size();
        set.Scan(stream.data() + at, n, sink);
        at += n;
        for (std::size_t k = 0; k < plain.size(); ++k)
            ASSERT_EQ(set[k].lastResult(), plain[k]->lastResult()) << "type " << plain[k]->frameType() << " after byte " << at;
        ASSERT_EQ(got.size(), frames.size()) << "after byte " << at;
        for (std::size_t j = checked; j < got.size(); ++j) ASSERT_EQ(got[j], frames[j]) << "frame " << j << " after byte " << at;
    }
}

// Reads of `first` bytes, then of `size` each.
inline std::function<std::size_t()> ReadsOf(std::size_t size, std::size_t first) {
    return [size, first, started = false]() mutable {
        if (started) return size;
        started = true;
        return first;
    };
}
inline std::function<std::size_t()> ReadsOf(std::size_t size) { return ReadsOf(size, size); }

}  // namespace satiotest
