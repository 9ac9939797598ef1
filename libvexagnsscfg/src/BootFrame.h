// The receiver boot loader's binary frame, little-endian throughout:
//   0  "[BOOTLOADB]"   11 length (= L + 10)   13 id   14 status   15 data length L   17 parameter
//   21 data (L bytes)   21+L "*" and the CRC as four upper-case hex digits
// The CRC is CRC-16/XMODEM over the L + 10 bytes from the length field to the end of the data. The
// status byte of a command is 0, except that a load carries its sequence number there; in a reply it
// is 1 for success and 0 for failure, and a failed reply's parameter is its error code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexacfg {

enum BootFrameId : std::uint8_t {
    NB_PingCmd = 1,
    NB_PingRep,
    NB_BaudCmd,
    NB_BaudRep,
    NB_SetupCmd,
    NB_SetupRep,
    NB_LoadDataCmd,
    NB_LoadDataRep,
    NB_ChkCrcCmd,
    NB_ChkCrcRep,
    NB_ProgCmd,
    NB_ProgRep,
    NB_EraseCmd,
    NB_EraseRep,
    NB_WriteFCmd,
    NB_WriteFRep,
    NB_ResetCmd,
    NB_ResetRep,
    NB_Working,
};

inline constexpr char kBootFrameTag[] = "[BOOTLOADB]";
inline constexpr std::size_t kBootTagLength = 11;
inline constexpr std::size_t kBootFrameOverhead = 26;   // a frame without data
inline constexpr std::size_t kBootLoadChunk = 1024;     // image bytes per load
inline constexpr std::uint32_t kBootFastBaud = 115200;
// The text command that brings the receiver into its second-stage boot loader.
inline constexpr char kBootEntryCommand[] = "[BOOTLOADA] PING, BOOT2, LOADSERIALBOOT2";

std::uint16_t BootFrameCrc(const std::uint8_t* bytes, std::size_t count);

// Takes a frame whose fields up to the data are filled, writes the checksum characters after the
// data and returns the frame length L + 26. The frame grows to hold them.
std::size_t FinishBootFrame(std::vector<std::uint8_t>& frame);

// A finished command frame.
std::vector<std::uint8_t> BuildBootFrame(std::uint8_t id, std::uint8_t status, std::uint32_t parameter,
                                         std::span<const std::uint8_t> data = {});
std::vector<std::uint8_t> BootPingFrame();
std::vector<std::uint8_t> BootBaudFrame(std::uint32_t baud);
std::vector<std::uint8_t> BootSetupFrame(std::uint32_t start, std::uint32_t end);
std::vector<std::uint8_t> BootLoadDataFrame(std::uint8_t sequence, std::uint32_t address,
                                            std::span<const std::uint8_t> data);
std::vector<std::uint8_t> BootCheckCrcFrame();
std::vector<std::uint8_t> BootProgramFrame();
std::vector<std::uint8_t> BootResetFrame();

// The load sequence number after an accepted load: 1 ... 255, then 1 again (0 is never used).
std::uint8_t NextLoadSequence(std::uint8_t sequence);

// The fields of a received frame that the updater reads; 0 for a frame too short to hold them.
std::uint8_t BootFrameIdOf(const std::uint8_t* frame, std::size_t length);
std::uint8_t BootFrameStatus(const std::uint8_t* frame, std::size_t length);
std::uint32_t BootFrameParameter(const std::uint8_t* frame, std::size_t length);

// Whether a reply with `status` accepts `command`: ping, rate change and set-up need status 1,
// the other commands any status but 0.
bool BootReplyAccepts(std::uint8_t command, std::uint8_t status);

// "NB_PingCmd" for id 1 ... "NB_Working" for 19; nullptr outside 1-19.
const char* BootFrameName(std::uint8_t id);
// The text of a failed reply's error code; "Unknown error (n)" for codes of 10 and above.
std::string BootErrorText(std::uint32_t code);

}  // namespace vexacfg
