// Fuzzes the parsers of what a caster sends back: the sourcetable reply (progress, stream record,
// fields) and the mountpoint reply, whole and cut at a split point chosen from the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "NtripReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // First byte: where to split the reply and which field to read; the rest is the reply.
    const unsigned control = data[0];
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    const corrfeed::SourcetableProgress progress = corrfeed::sourcetableProgress(reply);
    if (progress.kind == corrfeed::SourcetableProgress::TooLarge && reply.size() <= corrfeed::kSourcetableCapBytes &&
        !progress.lengthDeclared)
        __builtin_trap();  // only a declared length can be too large for a reply within the cap

    // The mountpoint is taken from the first STR line, so that matches are found and not only misses.
    std::string_view mountpoint = "RTCM3";
    if (const std::size_t at = reply.find("STR;"); at != std::string_view::npos) {
        const std::string_view rest = reply.substr(at + 4);
        mountpoint = rest.substr(0, rest.find(';'));
    }
    if (const auto record = corrfeed::findStrRecord(reply, mountpoint)) {
        if (record->empty() || record->back() != ';' || corrfeed::strField(*record, 2) != mountpoint)
            __builtin_trap();
        (void)corrfeed::strField(*record, static_cast<int>(control % 24) - 1);
    }

    const corrfeed::MountpointReply whole = corrfeed::parseMountpointReply(reply, true);
    if (whole.kind == corrfeed::MountpointReply::NeedMore || whole.dataOffset > reply.size()) __builtin_trap();
    const std::size_t split = reply.empty() ? 0 : control * reply.size() / 255;
    const corrfeed::MountpointReply part = corrfeed::parseMountpointReply(reply.substr(0, split), false);
    if (part.kind != corrfeed::MountpointReply::NeedMore) {
        // A decision on a prefix must be the decision on the whole reply.
        if (part.kind != whole.kind) __builtin_trap();
        if (part.kind == corrfeed::MountpointReply::Icy && part.dataOffset != whole.dataOffset) __builtin_trap();
    }
    return 0;
}
