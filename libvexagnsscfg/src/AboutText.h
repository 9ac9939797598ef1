// The texts of the version window from the receiver's replies. Each reply is taken by the length
// the receiver returned, never beyond it; a reply too short to hold its tag counts as none.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vexacfg {

// The firmware lines of a "[VERSION]NAV" reply.
struct FirmwareLines {
    std::string firmware;   // "GNSS receiver fw:..."
    std::string details;    // "FwDetails:..."
    std::string date;       // "FwDate: ..."
};

// "GNSS receiver: NCT " and the reply after "[PRODUCTINFO]"; "GNSS receiver: not available" for none.
std::string ProductLine(std::optional<std::string_view> reply);
FirmwareLines FirmwareLinesOf(std::optional<std::string_view> reply);
// The quoted name of a "[USEPROFILE]" reply, blanks kept; "not available" for none.
std::string ProfileInUseLine(std::optional<std::string_view> reply);

}  // namespace vexacfg
