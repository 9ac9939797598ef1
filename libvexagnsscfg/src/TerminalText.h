// The terminal's line for one received message, by its type: plain functions without Qt.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vexacfg {

// The terminal's switches: the three message filters and "Show message type".
struct TerminalFilters {
    bool nmea = true;          // "Show NMEA messages"
    bool proprietary = true;   // "Show proprietary messages"
    bool corrections = true;   // "Show base correction messages"
    bool showType = true;      // "Show message type"
};

// The line a message of `type` (SerMsgType) with these bytes shows, or nothing. With the message
// type shown, each type has its line and filter (port-state messages and unknown types show
// nothing); without it, the message's text (its bytes up to the first NUL) is shown as it stands.
// Fields are read from the bytes as received; a byte past the end reads as 0.
std::optional<std::string> TerminalLine(int type, std::string_view bytes, const TerminalFilters& filters);

}  // namespace vexacfg
