/*
 * Builds the terminal line for each message type. Text types get a tag before their text, while
 * CMR, RTCM3 and boot frames have header fields decoded from fixed byte offsets.
 */
#include "TerminalText.h"

#include <cstdint>

#include "BootFrame.h"
#include "satio.h"

namespace vexacfg {

namespace {

// Out-of-range reads give 0, so a short message still yields a line: a 3-byte CMR message shows
// "Msg 0".
unsigned byteAt(std::string_view b, std::size_t i) { return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0u; }

}  // namespace

std::optional<std::string> TerminalLine(int type, std::string_view bytes, const TerminalFilters& f) {
    // With no NUL, find returns npos and substr keeps every byte.
    const std::string text(bytes.substr(0, bytes.find('\0')));
    if (!f.showType) return text;
    switch (type) {
    case MsgUnknown: return "[UNKNOWN]" + text;
    case MsgNmea: return f.nmea ? std::optional<std::string>("[NMEA]" + text) : std::nullopt;
    case MsgNctAscii: return f.proprietary ? std::optional<std::string>("[NAVCOM_A]" + text) : std::nullopt;
    case MsgNctBinary: return f.proprietary ? std::optional<std::string>("[NAVCOM_B]" + text) : std::nullopt;
    default: break;
    }
    // This filter also gates the fallthrough default, which shows nothing either way.
    if (!f.corrections) return std::nullopt;
    switch (type) {
    case MsgCmr:
        // Fields sit in bits of the header bytes: byte 5 = 0xA3 gives Msg 0xA3>>5 = 5; byte 4 =
        // 0x2B gives SID 0x2B&0x1F = 11.
        return "[CMR]Msg " + std::to_string(byteAt(bytes, 5) >> 5) + ", Fr " + std::to_string(byteAt(bytes, 2)) + ", SID " +
               std::to_string(byteAt(bytes, 4) & 0x1Fu) + ", RLen " + std::to_string(byteAt(bytes, 3)) + ", RcvdLen " +
               std::to_string(bytes.size());
    case MsgRtcm2: return "[RTCM2]" + text;
    case MsgRtcm3:
        // The message number takes 12 bits, byte 3 and the high nibble of byte 4: 0x3E, 0xD0 give
        // 0x3ED = 1005. The length reads bytes 1 and 2 big-endian: 0x00, 0x13 give 19.
        return "[RTCM3]Msg " + std::to_string((byteAt(bytes, 3) << 4) | (byteAt(bytes, 4) >> 4)) + ", Len " +
               std::to_string(byteAt(bytes, 1) * 256 + byteAt(bytes, 2));
    case MsgNctRtk: return "[NCT5x]" + text;
    case MsgNctBoot: {
        const auto id = static_cast<std::uint8_t>(byteAt(bytes, 13));
        const char* name = BootFrameName(id);
        return std::string("[NAVCOM_BOOT_MSG]") + (name ? std::string(name) : "NB_Unknown(" + std::to_string(id) + ")") +
               " PassFail:" + std::to_string(byteAt(bytes, 14));
    }
    default: return std::nullopt;
    }
}

}  // namespace vexacfg
