// The boot loader's binary frames: checksum, layout of each command, names and error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BootFrame.h"
#include "InertSatioApi.h"
#include "Satiohelper.h"
#include "ToolEnv.h"

using namespace vexacfg;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads a 16-bit little-endian field of a frame at the given offset.
std::uint16_t le16(const Bytes& f, std::size_t at) { return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8); }
std::uint32_t le32(const Bytes& f, std::size_t at) {
    // The top byte is widened to uint32 before the shift so that a byte of 0x80 or more is not
    // shifted into the sign bit of int.
    return static_cast<std::uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<std::uint32_t>(f[at + 3]) << 24);
}

// The vector the recording sendMsg appends to. The lambda captures nothing, so it reaches the
// test's vector only through this pointer, which is set just while a test sends.
std::vector<std::string>* wire = nullptr;

const SatioApi& recordingApi() {
    // Built once: the inert API with only sendMsg replaced. Each write is stored with its length,
    // so embedded zero bytes survive, and the full length is reported as sent.
    static const SatioApi api = [] {
        SatioApi a = vexatest::InertSatioApi();
        a.sendMsg = [](DevHandle, const char* data, int len) {
            wire->emplace_back(data, static_cast<std::size_t>(len));
            return len;
        };
        return a;
    }();
    return api;
}

}  // namespace

TEST(BootFrame, CrcCheckValue) {
    const char* digits = "123456789";
    EXPECT_EQ(BootFrameCrc(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x31C3);
    // An empty input, even a null pointer, gives 0.
    EXPECT_EQ(BootFrameCrc(nullptr, 0), 0);
}

TEST(BootFrame, PingFrameAndItsLineEnd) {
    // The layout is the 11-byte tag, length 10 little-endian, ping id 1, status 0, data length 0,
    // and parameter 1. It ends with '*' and four hex checksum characters.
    const Bytes expected{0x5B, 0x42, 0x4F, 0x4F, 0x54, 0x4C, 0x4F, 0x41, 0x44, 0x42, 0x5D, 0x0A, 0x00,
                         0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x41, 0x35, 0x41, 0x36};
    const Bytes ping = BootPingFrame();
    EXPECT_EQ(ping, expected);

    // On the wire the frame is followed by CR LF, zero bytes included.
    vexatest::ToolEnv env;
    std::vector<std::string> sent;
    // The helper lives in its own block, so it is destroyed before wire is cleared and nothing it
    // sends goes to a dead vector.
    wire = &sent;
    {
        SatioHelper helper(recordingApi());
        helper.HookDevice(3);
        helper.Send(reinterpret_cast<const char*>(ping.data()), static_cast<int>(ping.size()));
    }
    wire = nullptr;
    ASSERT_EQ(sent.size(), 1u);
    // The helper sends frame and CR LF in one write.
    EXPECT_EQ(sent[0], std::string(expected.begin(), expected.end()) + "\r\n");
}

// Every frame has the tag, a length of data+10 at 11, id at 13, status at 14, data length at 15,
// parameter at 17, data at 21, then '*' and four hex CRC digits. That totals data+26 bytes, so 300
// data bytes give 326.
TEST(BootFrame, CommandLayouts) {
    struct Case {
        const char* what;
        Bytes frame;
        std::uint8_t id;
        std::uint8_t status;
        std::uint32_t parameter;
        std::size_t dataLength;
    };
    const Bytes chunk(300, 0x5A);
    const Bytes full(1024, 0xFF);
    const Case cases[] = {
        {"rate", BootBaudFrame(kBootFastBaud), NB_BaudCmd, 0, 115200, 0},
        {"set-up", BootSetupFrame(0x8000, 0x010004), NB_SetupCmd, 0, 0x8000, 4},
        {"empty set-up", BootSetupFrame(0xFFFFFFFF, 0), NB_SetupCmd, 0, 0xFFFFFFFF, 4},
        {"load 300", BootLoadDataFrame(7, 0x20000, chunk), NB_LoadDataCmd, 7, 0x20000, 300},
        {"load 1024", BootLoadDataFrame(255, 0, full), NB_LoadDataCmd, 255, 0, 1024},
        {"check", BootCheckCrcFrame(), NB_ChkCrcCmd, 0, 0, 0},
        {"program", BootProgramFrame(), NB_ProgCmd, 0, 0, 0},
        {"reset", BootResetFrame(), NB_ResetCmd, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& f = c.frame;
        ASSERT_EQ(f.size(), c.dataLength + 26);
        EXPECT_EQ(std::string(f.begin(), f.begin() + 11), "[BOOTLOADB]");
        EXPECT_EQ(le16(f, 11), c.dataLength + 10);
        EXPECT_EQ(f[13], c.id);
        EXPECT_EQ(f[14], c.status);
        EXPECT_EQ(le16(f, 15), c.dataLength);
        EXPECT_EQ(le32(f, 17), c.parameter);
        EXPECT_EQ(BootFrameIdOf(f.data(), f.size()), c.id);
        EXPECT_EQ(BootFrameParameter(f.data(), f.size()), c.parameter);
        char check[6];
        // The checksum covers from the length field to the end of the data, dataLength+10 bytes
        // from offset 11. The buffer of 6 holds '*', four digits and the terminator.
        std::snprintf(check, sizeof check, "*%04X", BootFrameCrc(f.data() + 11, c.dataLength + 10));
        EXPECT_EQ(std::string(f.end() - 5, f.end()), check);
    }
    const Bytes rate = BootBaudFrame(kBootFastBaud);
    // 115200 is 0x01C200, stored little-endian as 00 C2 01 00. With no data the length field is
    // 10.
    EXPECT_EQ(Bytes(rate.begin() + 17, rate.begin() + 21), (Bytes{0x00, 0xC2, 0x01, 0x00}));
    EXPECT_EQ(Bytes(rate.begin() + 11, rate.begin() + 13), (Bytes{0x0A, 0x00}));
    const Bytes setup = BootSetupFrame(0x8000, 0x010004);
    // The set-up frame carries its second value as 4 data bytes, so the length field is 4+10 = 14,
    // and the value sits at offset 21.
    EXPECT_EQ(Bytes(setup.begin() + 11, setup.begin() + 13), (Bytes{0x0E, 0x00}));
    EXPECT_EQ(Bytes(setup.begin() + 15, setup.begin() + 17), (Bytes{0x04, 0x00}));
    EXPECT_EQ(le32(setup, 21), 0x010004u);
    const Bytes load = BootLoadDataFrame(1, 0, chunk);
    EXPECT_EQ(le16(load, 11), 310);
    // The load frame's 300 data bytes give a length field of 310 and follow the parameter at 21.
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), load.begin() + 21));

    // FinishBootFrame fills only the checksum of a frame laid out by hand.
    Bytes byHand(rate.begin(), rate.begin() + 21);
    // Given the first 21 bytes, FinishBootFrame appends '*' and the checksum and returns the new
    // size.
    EXPECT_EQ(FinishBootFrame(byHand), 26u);
    EXPECT_EQ(byHand, rate);
}

TEST(BootFrame, SequenceAcceptanceNamesAndErrors) {
    std::uint8_t sequence = 1;
    // Starting at 1, 254 steps reach 255, and the next step wraps to 1, never 0.
    for (int accepted = 0; accepted < 254; ++accepted) sequence = NextLoadSequence(sequence);
    EXPECT_EQ(sequence, 255);
    EXPECT_EQ(NextLoadSequence(sequence), 1);

    struct Case {
        std::uint8_t command;
        bool status0, status1, status2;
    };
    // Status 1 is accepted for every command and status 0 for none. Status 2 is accepted only for
    // load-data, check-CRC and reset.
    const Case cases[] = {
        {NB_PingCmd, false, true, false},    {NB_BaudCmd, false, true, false},  {NB_SetupCmd, false, true, false},
        {NB_LoadDataCmd, false, true, true}, {NB_ChkCrcCmd, false, true, true}, {NB_ResetCmd, false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BootReplyAccepts(c.command, 0), c.status0) << BootFrameName(c.command);
        EXPECT_EQ(BootReplyAccepts(c.command, 1), c.status1) << BootFrameName(c.command);
        EXPECT_EQ(BootReplyAccepts(c.command, 2), c.status2) << BootFrameName(c.command);
    }

    const std::vector<std::string> names{
        "NB_PingCmd",  "NB_PingRep",   "NB_BaudCmd",  "NB_BaudRep",   "NB_SetupCmd",    "NB_SetupRep", "NB_LoadDataCmd",
        "NB_LoadDataRep", "NB_ChkCrcCmd", "NB_ChkCrcRep", "NB_ProgCmd", "NB_ProgRep", "NB_EraseCmd", "NB_EraseRep",
        "NB_WriteFCmd", "NB_WriteFRep", "NB_ResetCmd", "NB_ResetRep",  "NB_Working"};
    // Names are indexed from 1 to 19; ids 0 and 20 have none and give nullptr.
    for (std::size_t id = 1; id <= 19; ++id) EXPECT_EQ(BootFrameName(static_cast<std::uint8_t>(id)), names[id - 1]);
    EXPECT_EQ(BootFrameName(0), nullptr);
    EXPECT_EQ(BootFrameName(20), nullptr);

    EXPECT_EQ(BootErrorText(0), "Invalid boot ping target");
    EXPECT_EQ(BootErrorText(5), "CRC error");
    EXPECT_EQ(BootErrorText(9), "Invalid command");
    EXPECT_EQ(BootErrorText(10), "Unknown error (10)");
    // Unknown codes show their value in decimal, up to the full 32-bit range.
    EXPECT_EQ(BootErrorText(0xFFFFFFFF), "Unknown error (4294967295)");

    // Two bytes hold neither status nor parameter, and both readers give 0 instead of reading past
    // the end.
    const Bytes shortFrame{0x5B, 0x42};
    EXPECT_EQ(BootFrameStatus(shortFrame.data(), shortFrame.size()), 0);
    EXPECT_EQ(BootFrameParameter(shortFrame.data(), shortFrame.size()), 0u);
}
