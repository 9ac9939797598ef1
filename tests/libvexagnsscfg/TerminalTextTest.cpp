/*
 * Checks how `TerminalLine` turns a received message, its type number plus raw bytes, into one
 * terminal line. Most types get a bracketed tag followed by their text. CMR, RTCM 3 and boot
 * replies get decoded header fields instead. Port-state messages and unknown type numbers give no
 * line. The second test shows each filter group hiding its types, and `showType` off giving the
 * bare bytes of whatever type.
 */
#include <gtest/gtest.h>

#include <string>

#include "BootFrame.h"
#include "TerminalText.h"
#include "satio.h"

using namespace vexacfg;

namespace {

// Builds bytes that include zeros, which a string literal would cut short.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// The boot reply is the tag padded with NULs to 26 bytes, with the id at offset 13 and the
// pass/fail status at offset 14.
std::string bootReply(std::uint8_t id, std::uint8_t status) {
    std::string s = "[BOOTLOADB]";
    s.resize(26, '\0');
    s[13] = static_cast<char>(id);
    s[14] = static_cast<char>(status);
    return s;
}

}  // namespace

TEST(TerminalText, LineByType) {
    const TerminalFilters all;
    struct Row {
        int type;
        std::string bytes;
        std::optional<std::string> line;
    };
    // NMEA and binary text stop at the first NUL. RTCM 3's number comes from the first 12 bits
    // after the 3-byte header: 0x3E, 0xD0 give 0x3ED = 1005, and 0x0013 gives Len 19. CMR's Fr 147
    // is 0x93, its RLen 32 is 0x20, and RcvdLen counts all 8 bytes. Truncated input yields zero
    // fields.
    const Row rows[] = {
        {MsgNmea, std::string("$GPGGA,1,2*00\0junk", 19), "[NMEA]$GPGGA,1,2*00"},
        {MsgNctAscii, "[PING]", "[NAVCOM_A][PING]"},
        {MsgNctBinary, std::string("[PVT1B]\x12\0\x05", 10), "[NAVCOM_B][PVT1B]\x12"},
        {MsgCmr, bytes({0x02, 0x00, 0x93, 0x20, 0xE5, 0x47, 0, 0}), "[CMR]Msg 2, Fr 147, SID 5, RLen 32, RcvdLen 8"},
        {MsgRtcm2, "fGH", "[RTCM2]fGH"},
        {MsgRtcm3, bytes({0xD3, 0x00, 0x13, 0x3E, 0xD0, 0, 0}), "[RTCM3]Msg 1005, Len 19"},
        {MsgNctRtk, "[5E]x", "[NCT5x][5E]x"},
        {MsgNctBoot, bootReply(NB_PingRep, 1), "[NAVCOM_BOOT_MSG]NB_PingRep PassFail:1"},
        {MsgNctBoot, bootReply(NB_Working, 0), "[NAVCOM_BOOT_MSG]NB_Working PassFail:0"},
        {MsgNctBoot, bootReply(0, 3), "[NAVCOM_BOOT_MSG]NB_Unknown(0) PassFail:3"},
        {MsgNctBoot, bootReply(20, 1), "[NAVCOM_BOOT_MSG]NB_Unknown(20) PassFail:1"},
        {MsgNctBoot, "[BOOT", "[NAVCOM_BOOT_MSG]NB_Unknown(0) PassFail:0"},
        {MsgCmr, bytes({0x02}), "[CMR]Msg 0, Fr 0, SID 0, RLen 0, RcvdLen 1"},
        {MsgUnknown, "abc", "[UNKNOWN]abc"},
        {MsgPortState, bytes({4, 0, 0, 0}), std::nullopt},
        {512, "x", std::nullopt},
    };
    // Default-built filters show every group and the type tag.
    for (const Row& r : rows) EXPECT_EQ(TerminalLine(r.type, r.bytes, all), r.line) << r.type << " " << r.bytes;
}

TEST(TerminalText, Filters) {
    struct Row {
        const char* what;
        TerminalFilters f;
        int type;
        const char* text;
        std::optional<std::string> line;
    };
    // Each set of filters clears one group; `bare` also drops the tag.
    TerminalFilters noNmea;
    noNmea.nmea = false;
    TerminalFilters noProprietary;
    noProprietary.proprietary = false;
    TerminalFilters noCorrections;
    noCorrections.corrections = false;
    TerminalFilters bare = noNmea;
    bare.showType = false;
    // The NMEA flag does not hide NavCom ASCII, boot replies count among corrections, and unknown
    // messages are never hidden. With the tag off, the bytes show even for a type its filter
    // hides.
    const Row rows[] = {
        {"NMEA hidden", noNmea, MsgNmea, "$GPGGA", std::nullopt},
        {"ASCII still shown", noNmea, MsgNctAscii, "[OK]", "[NAVCOM_A][OK]"},
        {"binary hidden", noProprietary, MsgNctBinary, "[PVT1B]", std::nullopt},
        {"RTCM 2 hidden", noCorrections, MsgRtcm2, "x", std::nullopt},
        {"boot hidden", noCorrections, MsgNctBoot, "[BOOTLOADB]", std::nullopt},
        {"unknown always", noCorrections, MsgUnknown, "u", "[UNKNOWN]u"},
        {"bare text whatever the filters", bare, MsgNmea, "$GPGGA", "$GPGGA"},
        {"bare text of any type", bare, MsgRtcm3, "\xD3", "\xD3"},
    };
    for (const Row& r : rows) EXPECT_EQ(TerminalLine(r.type, r.text, r.f), r.line) << r.what;
}
