// Any bytes as a profile file, as the receiver's profile listing and as the version window's three
// replies: the readers stay inside what they were given, keep every byte of a file once, and the
// stored order is a strict weak order that the filter leaves nothing of its texts in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "AboutText.h"
#include "ProfileLines.h"
#include "SplitInput.h"

namespace {

bool within(std::string_view part, std::string_view whole) { return whole.find(part) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);

    // The load's lines: each byte counted once, no line longer than the limit or holding an LF.
    std::size_t bytes = 0;
    for (const auto& line : vexacfg::SplitProfileText(all)) {
        if (line.text.size() > vexacfg::kProfileLineMax || line.text.find('\n') != std::string::npos) std::abort();
        if (line.bytes < line.text.size() || line.bytes == 0) std::abort();
        bytes += line.bytes;
        (void)vexacfg::SwitchesOutputsOff(line.text);
    }
    if (bytes != size) std::abort();

    // The store's lines.
    std::vector<std::string> lines;
    ForEachLine(all, [&](std::string_view l) { lines.emplace_back(l); });
    for (std::size_t i = 0; i < lines.size() && i < 16; ++i)
        for (std::size_t j = 0; j < lines.size() && j < 16; ++j)
            if (vexacfg::CompareProfileLines(lines[i], lines[j]) && vexacfg::CompareProfileLines(lines[j], lines[i]))
                std::abort();
    const std::size_t before = lines.size();
    vexacfg::ArrangeProfileLines(lines);
    if (lines.size() > before) std::abort();
    for (const auto& l : lines)
        for (const char* text : vexacfg::kProfileFilterTexts)
            if (l.find(text) != std::string::npos) std::abort();
    if (!std::is_sorted(lines.begin(), lines.end(),
                        [](const std::string& a, const std::string& b) { return vexacfg::CompareProfileLines(a, b); }))
        std::abort();

    // The replies, each in a buffer of exactly its length.
    const auto parts = SplitAtNul<3>(all);
    for (const std::string_view reply : parts) {
        const std::vector<char> copy(reply.begin(), reply.end());
        const std::string_view exact(copy.data(), copy.size());
        const std::string proposed = vexacfg::ProposedProfileFileName(exact);
        if (proposed.size() < 4 || !within(proposed.substr(0, proposed.size() - 4), exact)) std::abort();
        const std::string name = vexacfg::ProfileNameFromFileName(exact);
        if (name != "Roska" && (name.size() < 2 || !within(name, exact))) std::abort();
        const auto product = vexacfg::ProductLine(exact);
        if (product.size() > exact.size() + 19 + 28) std::abort();
        const auto fw = vexacfg::FirmwareLinesOf(exact);
        for (const std::string* line : {&fw.firmware, &fw.details, &fw.date})
            if (line->size() > exact.size() + 32) std::abort();
        const std::string profile = vexacfg::ProfileInUseLine(exact);
        if (profile != "not available" && (!within(profile, exact) || profile.find('"') != std::string::npos)) std::abort();
    }
    return 0;
}
