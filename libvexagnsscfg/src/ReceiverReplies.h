// Readers of the receiver's replies that the configuration tool shows: plain functions over the
// reply text, without Qt, so that they are tested and fuzzed on their own.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vexacfg {

// The two status fields of a GGA sentence that the status bar shows, as the receiver wrote them.
struct GgaStatus {
    std::string satellites;   // field 8: satellites in use
    std::string hdop;         // field 9: horizontal dilution of precision
};

// Fields 8 and 9 of a GGA sentence (the text up to the first NUL): the seven fields before them
// (name, time, latitude, N/S, longitude, E/W, fix quality) are skipped. Nothing when the sentence
// ends before the HDOP field has begun.
std::optional<GgaStatus> ParseGgaStatus(std::string_view sentence);

// "nSat: <satellites> HDOP: <hdop>", the position panel's text.
std::string PositionPanelText(const GgaStatus& status);

// The product text of a "[PRODUCTINFO]" reply: the text after its "O]" (the end of the bracket
// tag), at most 128 characters, cut before its first ','. Nothing when the reply has no "O]".
std::optional<std::string> ParseProductText(std::string_view reply);

}  // namespace vexacfg
