/*
 * Pulls the status-bar fields of a GGA sentence and the product text of a product-info reply out
 * of raw reply text. Each reader first cuts its input at the first NUL, so bytes past the
 * terminator never count, and answers nothing when an expected separator is missing.
 */
#include "ReceiverReplies.h"

namespace vexacfg {

namespace {

constexpr std::size_t kProductTextMax = 128;

std::string_view uptoNul(std::string_view s) {
    const auto nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

std::optional<GgaStatus> ParseGgaStatus(std::string_view sentence) {
    std::string_view rest = uptoNul(sentence);
    // Seven commas are skipped: "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4" leaves
    // "08,0.9,545.4", giving satellites "08" and HDOP "0.9".
    for (int skipped = 0; skipped < 7; ++skipped) {
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(comma + 1);
    }
    const auto satEnd = rest.find(',');
    if (satEnd == std::string_view::npos) return std::nullopt;
    GgaStatus status;
    status.satellites = std::string(rest.substr(0, satEnd));
    rest.remove_prefix(satEnd + 1);
    // With no comma after the HDOP, find gives npos and the HDOP runs to the end of the text.
    status.hdop = std::string(rest.substr(0, rest.find(',')));
    return status;
}

std::string PositionPanelText(const GgaStatus& status) {
    return "nSat: " + status.satellites + " HDOP: " + status.hdop;
}

std::optional<std::string> ParseProductText(std::string_view reply) {
    std::string_view text = uptoNul(reply);
    const auto tagEnd = text.find("O]");
    if (tagEnd == std::string_view::npos) return std::nullopt;
    text.remove_prefix(tagEnd + 2);
    // The 128-character limit applies before the cut, so a comma beyond it is never reached.
    text = text.substr(0, kProductTextMax);
    return std::string(text.substr(0, text.find(',')));
}

}  // namespace vexacfg
