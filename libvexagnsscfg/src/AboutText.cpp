/*
 * Turns the replies to the product, firmware and profile queries into the version window's texts.
 * Each function first checks the reply against the fixed length of its tag. It then slices the
 * reply with after and beforeOrNothing, which only ever narrow the view, so nothing past the
 * returned reply is read.
 */
#include "AboutText.h"

namespace vexacfg {

namespace {

constexpr std::size_t kProductAt = 13;    // after "[PRODUCTINFO]"
constexpr std::size_t kFirmwareAt = 14;   // after "[VERSION]NAV,"'s first 14 characters
constexpr std::size_t kProfileAt = 13;    // after "[USEPROFILE]" and the opening quote

// The part after the first `c`; all of s when it holds none.
std::string_view after(std::string_view s, char c) {
    const std::size_t at = s.find(c);
    return at == std::string_view::npos ? s : s.substr(at + 1);
}

// The part before the first `c`; nothing when it holds none.
std::string_view beforeOrNothing(std::string_view s, char c) {
    const std::size_t at = s.find(c);
    return at == std::string_view::npos ? std::string_view() : s.substr(0, at);
}

std::string text(std::string_view s) { return std::string(s); }

}  // namespace

std::string ProductLine(std::optional<std::string_view> reply) {
    if (!reply || reply->size() < kProductAt) return "GNSS receiver: not available";
    return "GNSS receiver: NCT " + text(reply->substr(kProductAt));
}

FirmwareLines FirmwareLinesOf(std::optional<std::string_view> reply) {
    if (!reply || reply->size() < kFirmwareAt)
        return {"GNSS receiver fw: not available", "FwDetails: not available", "FwDate: not available"};
    // Skips the fixed part and the field up to the next comma, then at most one blank.
    std::string_view s = after(reply->substr(kFirmwareAt), ',');
    if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    FirmwareLines lines;
    std::string_view firmware;
    // Example: if the text after the 14 skipped characters is x,A1,B2, C3, D4" then firmware is
    // A1, B2 is skipped, details is C3 with its leading blank dropped, and the date is D4, the
    // part between the first character and the quote.
    if (s.find(',') != std::string_view::npos) {
        firmware = beforeOrNothing(s, ',');
        s = after(s, ',');
    } else {
        firmware = beforeOrNothing(s, ' ');
        s = after(s, ' ');
    }
    lines.firmware = "GNSS receiver fw:" + text(firmware);
    if (s.find(',') != std::string_view::npos) {
        s = after(s, ',');
        const std::string_view field = beforeOrNothing(s, ',');
        const std::string_view details = field.empty() ? field : field.substr(1);
        s = after(s, ',');
        const std::size_t quote = s.find('"');
        // A quote at index 0 or 1 leaves the date empty.
        const std::string_view date = quote == std::string_view::npos || quote < 2 ? std::string_view() : s.substr(1, quote - 1);
        lines.details = "FwDetails:" + text(details);
        lines.date = "FwDate: " + text(date);
    } else {
        lines.details = "FwDetails:" + text(beforeOrNothing(s, ' '));
        lines.date = "FwDate: not available";
    }
    return lines;
}

std::string ProfileInUseLine(std::optional<std::string_view> reply) {
    if (!reply || reply->size() < kProfileAt) return "not available";
    const std::string_view rest = reply->substr(kProfileAt);
    // Without a closing quote the whole rest is taken.
    return text(rest.substr(0, rest.find('"')));
}

}  // namespace vexacfg
