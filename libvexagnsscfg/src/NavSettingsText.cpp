/*
 * Builds the "[NAVMEASUSE]" command from the six check-box flags, reads the flags back from its
 * reply, and takes the elevation mask out of a "[NAVELEVMASK]" reply.
 */
#include "NavSettingsText.h"

namespace vexacfg {

namespace {
// Replies may come from a NUL-padded buffer; only the text before the first NUL is read.
std::string_view uptoNul(std::string_view s) { return s.substr(0, s.find('\0')); }
constexpr std::size_t kMeasTag = 12;   // "[NAVMEASUSE]"
constexpr std::size_t kElevTag = 13;   // "[NAVELEVMASK]"
}  // namespace

std::string NavMeasUseCommand(const NavSignals& on) {
    std::string command = "[NAVMEASUSE]";
    for (std::size_t i = 0; i < kNavSignals.size(); ++i) {
        if (i > 0) command += ",";
        command += kNavSignals[i].name;
        command += on[i] ? ",ON" : ",OFF";
    }
    return command;
}

NavSignals ParseNavMeasUse(std::string_view reply) {
    NavSignals on{};
    reply = uptoNul(reply);
    if (reply.size() <= kMeasTag) return on;
    const std::string_view text = reply.substr(kMeasTag);
    const std::size_t width = text.find(',');   // npos: the whole rest
    for (std::size_t i = 0; i < kNavSignals.size(); ++i) {
        const std::size_t at = text.find(kNavSignals[i].name);
        if (at == std::string_view::npos) continue;
        const std::size_t from = at + static_cast<std::size_t>(kNavSignals[i].offset);
        // A name found too near the end leaves its box false. When from equals the size, substr
        // gives an empty value rather than throwing.
        if (from > text.size()) continue;
        on[i] = text.substr(from, width) == "ON";
    }
    return on;
}

std::string ParseElevationMask(std::string_view reply) {
    reply = uptoNul(reply);
    if (reply.size() <= kElevTag) return {};
    std::string_view value = reply.substr(kElevTag);
    // The length test leaves at least one character here. A tag followed by "ab" gives "a".
    value.remove_suffix(1);
    return std::string(value);
}

}  // namespace vexacfg
