/*
 * Builds and reads the receiver boot loader's binary frames. BuildBootFrame writes the tag, the
 * little-endian lengths, id, status, parameter and data at fixed offsets. FinishBootFrame then
 * appends '*' and the checksum as hex. The per-command helpers only choose the id, status,
 * parameter and data. The reader functions take a received frame's fields at the same offsets and
 * give 0 when the frame is too short.
 */
#include "BootFrame.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace vexacfg {

namespace {

// The table is built at compile time. It uses polynomial 0x1021, processed most-significant bit
// first, one entry per possible top byte of the running CRC.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        table[n] = static_cast<std::uint16_t>(crc);
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

// Byte offsets of the fields within a frame. The data starts at 21, right after the four parameter
// bytes.
constexpr std::size_t kLengthAt = 11, kIdAt = 13, kStatusAt = 14, kDataLengthAt = 15, kParameterAt = 17, kDataAt = 21;

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::uint16_t BootFrameCrc(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>(kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFFu] ^ (crc << 8));
    return crc;
}

std::size_t FinishBootFrame(std::vector<std::uint8_t>& frame) {
    // A frame shorter than its header is padded with zeros, which reads as data length 0.
    if (frame.size() < kDataAt) frame.resize(kDataAt, 0);
    // The length comes from the data-length field, not from the vector size. Any bytes past L + 26
    // are cut off, and a short frame is zero-padded.
    const std::size_t dataLength = frame[kDataLengthAt] | static_cast<std::size_t>(frame[kDataLengthAt + 1]) << 8;
    const std::size_t length = dataLength + kBootFrameOverhead;
    frame.resize(length, 0);
    char check[6];
    // For a set-up frame with L = 4, the CRC covers the 14 bytes at offsets 11–24, and "*XXXX"
    // goes to offsets 25–29, making 30 bytes. The buffer holds the five characters plus snprintf's
    // NUL, and only the five are copied.
    std::snprintf(check, sizeof check, "*%04X", BootFrameCrc(frame.data() + kLengthAt, dataLength + 10));
    std::memcpy(frame.data() + kDataAt + dataLength, check, 5);
    return length;
}

std::vector<std::uint8_t> BuildBootFrame(std::uint8_t id, std::uint8_t status, std::uint32_t parameter,
                                         std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame(kDataAt + data.size(), 0);
    std::memcpy(frame.data(), kBootFrameTag, kBootTagLength);
    // The length field counts L plus the 10 header bytes after it (length, id, status, data
    // length, parameter).
    put16(&frame[kLengthAt], static_cast<std::uint32_t>(data.size() + 10));
    frame[kIdAt] = id;
    frame[kStatusAt] = status;
    put16(&frame[kDataLengthAt], static_cast<std::uint32_t>(data.size()));
    put32(&frame[kParameterAt], parameter);
    if (!data.empty()) std::memcpy(&frame[kDataAt], data.data(), data.size());
    FinishBootFrame(frame);
    return frame;
}

std::vector<std::uint8_t> BootPingFrame() { return BuildBootFrame(NB_PingCmd, 0, 1); }

std::vector<std::uint8_t> BootBaudFrame(std::uint32_t baud) { return BuildBootFrame(NB_BaudCmd, 0, baud); }

std::vector<std::uint8_t> BootSetupFrame(std::uint32_t start, std::uint32_t end) {
    std::uint8_t data[4];
    put32(data, end);
    // The start address travels in the parameter, and the end address in four little-endian data
    // bytes.
    return BuildBootFrame(NB_SetupCmd, 0, start, data);
}

std::vector<std::uint8_t> BootLoadDataFrame(std::uint8_t sequence, std::uint32_t address,
                                            std::span<const std::uint8_t> data) {
    return BuildBootFrame(NB_LoadDataCmd, sequence, address, data);
}

std::vector<std::uint8_t> BootCheckCrcFrame() { return BuildBootFrame(NB_ChkCrcCmd, 0, 0); }

std::vector<std::uint8_t> BootProgramFrame() { return BuildBootFrame(NB_ProgCmd, 0, 0); }

std::vector<std::uint8_t> BootResetFrame() { return BuildBootFrame(NB_ResetCmd, 0, 0); }

std::uint8_t NextLoadSequence(std::uint8_t sequence) {
    // Both 255 and 0 lead to 1.
    return sequence >= 255 ? 1 : static_cast<std::uint8_t>(sequence + 1);
}

std::uint8_t BootFrameIdOf(const std::uint8_t* frame, std::size_t length) {
    return length > kIdAt ? frame[kIdAt] : 0;
}

std::uint8_t BootFrameStatus(const std::uint8_t* frame, std::size_t length) {
    return length > kStatusAt ? frame[kStatusAt] : 0;
}

std::uint32_t BootFrameParameter(const std::uint8_t* frame, std::size_t length) {
    if (length < kParameterAt + 4) return 0;
    std::uint32_t v = 0;
    // Assembles the four bytes with the highest address as the most significant, matching put32.
    for (int i = 3; i >= 0; --i) v = v << 8 | frame[kParameterAt + static_cast<std::size_t>(i)];
    return v;
}

bool BootReplyAccepts(std::uint8_t command, std::uint8_t status) {
    switch (command) {
        case NB_PingCmd:
        case NB_BaudCmd:
        case NB_SetupCmd: return status == 1;
        // Reply status values other than 0 and 1 also accept these commands.
        default: return status != 0;
    }
}

const char* BootFrameName(std::uint8_t id) {
    static constexpr const char* kNames[] = {
        "NB_PingCmd",     "NB_PingRep",     "NB_BaudCmd",   "NB_BaudRep",    "NB_SetupCmd",
        "NB_SetupRep",    "NB_LoadDataCmd", "NB_LoadDataRep", "NB_ChkCrcCmd", "NB_ChkCrcRep",
        "NB_ProgCmd",     "NB_ProgRep",     "NB_EraseCmd",  "NB_EraseRep",   "NB_WriteFCmd",
        "NB_WriteFRep",   "NB_ResetCmd",    "NB_ResetRep",  "NB_Working",
    };
    // The names follow the enum order, so id n maps to entry n − 1.
    return id >= 1 && id <= 19 ? kNames[id - 1] : nullptr;
}

std::string BootErrorText(std::uint32_t code) {
    static constexpr const char* kTexts[] = {
        "Invalid boot ping target", "Invalid baud rate setting", "Invalid address range", "LoadData failed",
        "Address overrun",          "CRC error",                 "Flash erase failed",    "Flash write failed",
        "Reset failed",             "Invalid command",
    };
    // The code is used directly as an index, with no offset.
    if (code < 10) return kTexts[code];
    return "Unknown error (" + std::to_string(code) + ")";
}

}  // namespace vexacfg
