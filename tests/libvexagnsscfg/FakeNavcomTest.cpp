// The fake NavCom receiver itself, driven over its pseudo-terminal by raw reads and writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "FakeNavcom.h"
#include "TestFrames.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using testwait::waitFor;
using namespace std::chrono_literals;

namespace {

// The tool's end of the line without libSatio.
class RawTool {
public:
    // Opens the pseudo-terminal without making it the controlling terminal and non-blocking, so
    // reads in pump() return at once when nothing is waiting. On a failed open fd_ is -1, the
    // termios calls then fail without effect, and ok() reports the failure.
    RawTool(const std::string& path, speed_t speed = B57600) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~RawTool() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // The whole string must go out in one write; as an ASSERT inside a void helper, a short write
    // returns only from this method and marks the test failed.
    void write(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Reads until `text` has arrived (true) or the bounded wait ends.
    bool readUntil(const std::string& text) {
        // Each poll drains what has arrived and searches all of got_, so text split across several
        // reads is still found. Bytes stay in got_ until clear(), so an earlier reply can satisfy
        // a later search unless the caller clears first.
        return waitFor([&] {
            pump();
            return got_.find(text) != std::string::npos;
        });
    }
    const std::string& got() {
        pump();
        return got_;
    }
    void clear() { got_.clear(); }

private:
    // Appends until read() returns 0 or -1; on this non-blocking descriptor -1 also means nothing
    // more is waiting yet.
    void pump() {
        char buf[512];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) got_.append(buf, static_cast<std::size_t>(n));
    }
    int fd_ = -1;
    std::string got_;
};

TEST(FakeNavcom, DefaultRepliesAndAcknowledgements) {
    FakeNavcom rx;
    RawTool tool(rx.slavePath());
    ASSERT_TRUE(tool.ok());
    struct Case {
        std::string command;
        std::string reply;   // empty: no reply expected (checked by the next case's reply coming alone)
    };
    const Case cases[] = {
        {"[PING]\r\n", "[PING]\r\n"},
        {"[PRODUCTINFO]\r\n", "[PRODUCTINFO]VX-3000,SN 104270,L1L2 RTK\r\n"},
        {"[VERSION]NAV\r\n", "[VERSION]NAV,NAV, 3.1.2,\"NAV 3.1.2 REL\",\"2025-06-01\"\r\n"},
        {"[VERSION]BOOT1\r\n", "[VERSION]BOOT1,BOOT1, 1.0.4,\"BOOT1 1.0.4\",\"2023-02-11\"\r\n"},
        {"[VERSION]BOOT2\r\n", "[VERSION]BOOT2,BOOT2, 2.0.7,\"BOOT2 2.0.7\",\"2023-02-11\"\r\n"},
        {"[OUTPUT]NMEAGGA,ONCE\r\n", FakeNavcom::ggaSentence(FakeNavcom::Gga{})},
        {"[RESET]\r\n", ""},
        {"[NOSUCH]\r\n", ""},
        {"[OUTPUT]OK,ONCHANGE\r\n", "[OK]\r\n"},
        {"[RTKNAVRESET]\r\n", "[OK]\r\n"},
        {"[NOSUCH]\r\n", ""},
        {"[OUTPUT]??,ONCHANGE\r\n", "[OK]\r\n"},
        {"[NOSUCH]\r\n", "[??]\r\n"},
        {"[VERSION]OTHER\r\n", "[??]\r\n"},
    };
    for (const Case& c : cases) {
        tool.clear();
        tool.write(c.command);
        // A following PING must come back as the only bytes in the cleared buffer, so any reply to
        // the command under test shows up as extra bytes.
        if (c.reply.empty()) {
            tool.write("[PING]\r\n");   // the next answer comes alone
            ASSERT_TRUE(tool.readUntil("[PING]\r\n")) << c.command;
            EXPECT_EQ(tool.got(), "[PING]\r\n") << c.command;
        } else {
            ASSERT_TRUE(tool.readUntil(c.reply)) << c.command;
            EXPECT_EQ(tool.got(), c.reply) << c.command;
        }
    }
    // Index 2 is "[VERSION]NAV", after PING and PRODUCTINFO; the probe PINGs are recorded too, but
    // only later in the list.
    const auto commands = rx.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].bytes, "[PING]\r\n");
    EXPECT_EQ(commands[2].tag, "VERSION");
    EXPECT_EQ(commands[2].args, "NAV");
    for (std::size_t i = 1; i < commands.size(); ++i) EXPECT_LE(commands[i - 1].at, commands[i].at);
}

TEST(FakeNavcom, HandlerBehaviours) {
    FakeNavcom rx;
    RawTool tool(rx.slavePath());
    tool.write("[OUTPUT]??,ONCHANGE\r\n");
    // Waits until the fake has taken the command, so the handler settings below are changed after
    // it.
    ASSERT_TRUE(waitFor([&] { return rx.count("OUTPUT") == 1; }));

    rx.setSilent("PING", true);
    // PRODUCTINFO is sent after PING, so once its reply is in, PING has been handled, and its
    // missing reply shows silence.
    tool.write("[PING]\r\n[PRODUCTINFO]\r\n");
    ASSERT_TRUE(tool.readUntil("[PRODUCTINFO]"));
    EXPECT_EQ(tool.got().find("[PING]"), std::string::npos) << "silent";
    rx.setSilent("PING", false);

    rx.setRefusing("PRODUCTINFO", true);
    tool.clear();
    tool.write("[PRODUCTINFO]\r\n");
    ASSERT_TRUE(tool.readUntil("[??]\r\n"));
    rx.setRefusing("PRODUCTINFO", false);

    // With the first PING below answered, the next PING is dropped and the third is answered
    // again.
    rx.dropReply("PING", 2);   // counted from the first answered [PING]
    tool.clear();
    tool.write("[PING]\r\n");
    ASSERT_TRUE(tool.readUntil("[PING]\r\n"));
    tool.clear();
    tool.write("[PING]\r\n[VERSION]NAV\r\n");
    ASSERT_TRUE(tool.readUntil("[VERSION]"));
    EXPECT_EQ(tool.got().find("[PING]"), std::string::npos) << "second reply dropped";
    tool.clear();
    tool.write("[PING]\r\n");
    ASSERT_TRUE(tool.readUntil("[PING]\r\n")) << "only the second";

    rx.setDelay("PING", 300ms);   // a later command's reply overtakes the delayed one
    tool.clear();
    tool.write("[PING]\r\n[PRODUCTINFO]\r\n");
    ASSERT_TRUE(tool.readUntil("[PING]\r\n"));
    // PING's reply is held 300 ms, so PRODUCTINFO, sent after it, is answered first.
    EXPECT_LT(tool.got().find("[PRODUCTINFO]"), tool.got().find("[PING]"));

    // Late polls: the answer, then its acknowledgement, both after a later command's reply.
    tool.write("[OUTPUT]OK,ONCHANGE\r\n");
    ASSERT_TRUE(tool.readUntil("[OK]\r\n"));
    rx.setAcknowledgingPolls(true);
    // With acknowledgements on, the GGA poll's answer and its "[OK]" come late enough that
    // PRODUCTINFO's reply is in first.
    rx.setPollTiming(300ms, 350ms);
    tool.clear();
    tool.write("[OUTPUT]NMEAGGA,ONCE\r\n[PRODUCTINFO]\r\n");
    ASSERT_TRUE(tool.readUntil("GGA"));
    ASSERT_TRUE(tool.readUntil("[OK]\r\n"));
    const std::string late = tool.got();
    EXPECT_LT(late.find("[PRODUCTINFO]"), late.find("GGA"));
    EXPECT_LT(late.find("GGA"), late.find("[OK]"));
}

TEST(FakeNavcom, BootFramesAreSplitByTheirLength) {
    FakeNavcom rx;
    RawTool tool(rx.slavePath());
    // A frame whose data holds CR LF and NULs, then the line end the sender adds, then a text line.
    std::string frame = "[BOOTLOADB]";
    const std::string data("\r\n\0\0\x07\r\n", 7);
    // 7 + 10 = 17, the 2 length bytes plus 0x05 0x00, plus the 6 following bytes, plus the 7 data
    // bytes; "*1234" lies outside it.
    const std::uint16_t length = static_cast<std::uint16_t>(data.size() + 10);
    frame += std::string{static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), '\x05', '\x00'};
    frame += std::string{static_cast<char>(data.size()), '\0', 0, 0, 0, 0};
    frame += data + "*1234";
    ASSERT_EQ(frame.size(), 26 + data.size());
    // The first 9 bytes end inside the tag, and the wait makes them a separate read, so the fake
    // must join a frame that arrives in parts.
    tool.write(frame.substr(0, 9));
    ASSERT_TRUE(waitFor([&] { return rx.line().received().size() == 9; }));
    tool.write(frame.substr(9) + "\r\n[PING]\r\n");
    ASSERT_TRUE(waitFor([&] { return rx.count("PING") == 1; }));
    const auto commands = rx.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].tag, "BOOTLOADB");
    // The CR LF after the frame belongs to this command, not to the next line.
    EXPECT_EQ(commands[0].bytes, frame + "\r\n");
    EXPECT_EQ(commands[1].bytes, "[PING]\r\n");
}

TEST(FakeNavcom, OutputOnDemandAndPeriodically) {
    FakeNavcom rx;
    RawTool tool(rx.slavePath());
    FakeNavcom::Gga gga;
    gga.talker = "GN";
    gga.quality = "0";
    gga.satellites = "00";
    gga.hdop = "99.9";
    rx.setGga(gga);
    ASSERT_TRUE(rx.sendGga());
    ASSERT_TRUE(tool.readUntil("\r\n"));
    EXPECT_EQ(tool.got().rfind("$GNGGA,123519.00,6012.3456,N,02456.7890,E,0,00,99.9,", 0), 0u) << tool.got();
    tool.clear();
    ASSERT_TRUE(rx.sendBinary("RTKSTATUS1B", {1, 2, 3}));
    ASSERT_TRUE(tool.readUntil("*AB\r\n"));
    // 30 bytes: 13 for the tag, 2 for the length 0x0c (12 = 7 + 3), 7 fixed bytes, 3 payload
    // bytes, then "*AB\r\n".
    EXPECT_EQ(tool.got(), std::string("[RTKSTATUS1B]\x0c\x00\x01\x02\x03\x04\x05\x06\x07\x01\x02\x03*AB\r\n", 30));
    tool.clear();
    const auto cmr = satiotest::cmr(12);
    rx.startPeriodic([&cmr] { return std::string(cmr.begin(), cmr.end()); }, 20ms);
    // Three copies' worth of bytes means the sender ran at least that long; only the first copy is
    // checked byte for byte.
    ASSERT_TRUE(waitFor([&] { return tool.got().size() >= 3 * cmr.size(); }));
    rx.stopPeriodic();
    EXPECT_EQ(tool.got().substr(0, cmr.size()), std::string(cmr.begin(), cmr.end()));
}

TEST(FakeNavcom, AnotherRateGarblesAndDrops) {
    FakeNavcom rx;
    // The tool runs at 19200 while the fake's line does not, so each byte crossing is garbled.
    RawTool tool(rx.slavePath(), B19200);
    tool.write("[PING]\r\n");
    // All 8 bytes of "[PING]\r\n" are dropped and no command is recorded.
    ASSERT_TRUE(waitFor([&] { return rx.line().bytesDropped() == 8; }));
    EXPECT_EQ(rx.count("PING"), 0u);
    ASSERT_TRUE(rx.send(FakeNavcom::textLine("[PING]")));
    ASSERT_TRUE(waitFor([&] { return tool.got().size() == 8; }));
    // Each garbled byte lies in 0x80 to 0xBF, outside ASCII, so none of them can be the '[' that
    // begins a frame.
    for (unsigned char b : tool.got()) EXPECT_EQ(b & 0xC0, 0x80) << "no frame can start in garbled bytes";
}

}  // namespace
