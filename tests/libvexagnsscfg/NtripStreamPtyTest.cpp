// NTRIP output streams end to end: the fake receiver on a pseudo-terminal sends correction frames,
// the real libSatio frames them, the stream's thread checks and sends them, and the fake caster
// records every byte. The thread's waits are shortened; every test wait is bounded.
#include <gtest/gtest.h>

#include "FakeCaster.h"
#include "FakeNavcom.h"
#include "FreshPort.h"
#include "NtripServerThread.h"
#include "Satiohelper.h"
#include "TestFrames.h"
#include "ToolEnv.h"
#include "WaitFor.h"
#include "satio.h"

using fakereceiver::FakeNavcom;
using satiotest::Bytes;
using testwait::waitFor;
using vexacfg::NtripServerThread;
using namespace std::chrono_literals;

namespace {

// The text the stream sends in-band right after its first login, before any frame; the caster
// tests expect it between the login and the frames, and it is not counted in BytesSent.
const std::string kHello = NtripServerThread::kHelloText;
const std::string kTimeout = NtripServerThread::kTimeoutText;

// Copies the bytes one for one into a string, so frames can be joined and compared with what the
// caster recorded.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// What a source connection sent after its login (the head and the blank lines that end it), that
// is what the stream itself sent: the text a test compares and so the text whose length it waits
// for. Empty while the login is not whole.
std::string afterLogin(const std::string& connection) {
    // The login ends in three CR LF, that is six characters, so the stream's own text starts at
    // end + 6. For a login ending "2.1\r\n\r\n\r\n" followed by the hello, the result is the hello
    // and the frames.
    const std::size_t end = connection.find("\r\n\r\n\r\n");
    return end == std::string::npos ? std::string() : connection.substr(end + 6);
}

// Builds an RTCM3 frame whose payload opens with the 12-bit message number: the top eight bits go
// in byte 0, the low four bits in the high half of byte 1. For 1005 (0x3ED) that gives 0x3E and
// 0xD3. payloadBytes must be at least 2. A 19-byte payload makes a 25-byte frame, as the tests
// below expect.
Bytes rtcm3(unsigned number, std::size_t payloadBytes, std::uint8_t fill) {
    Bytes payload(payloadBytes, fill);
    payload[0] = static_cast<std::uint8_t>(number >> 4);
    payload[1] = static_cast<std::uint8_t>(((number & 0xF) << 4) | 0x3);
    return satiotest::rtcm3Frame(payload);
}

// Shortens the thread's waits so silence and reconnects happen within a test. The socket limits
// stay at seconds, so a slow login on a loaded machine does not fail.
vexacfg::NtripStreamTimeouts fast() {
    vexacfg::NtripStreamTimeouts t;
    t.waitMs = 10;
    t.sleepMs = 5;
    t.loginSocketMs = 3000;
    t.initSocketMs = 3000;
    return t;
}

class NtripStream : public ::testing::Test {
protected:
    // The variable is set in the constructor, before SetUp opens the pseudo-terminal through
    // libSatio. The caster's mountpoint and source password match what start() passes by default.
    NtripStream() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
        cfg.mountpoint = "BASE7";
        caster = std::make_unique<fakecaster::FakeCaster>(cfg);
        caster->setSourcePassword("PASS");
    }
    void SetUp() override {
        // openFresh must report a positive result, and the port must reach PortConnected, before
        // any stream is built on the helper.
        ASSERT_GT(vexatest::openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), 57600); }), 0);
        ASSERT_TRUE(waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));
    }
    // The tests read the status as soon as this returns and expect "Connected to server!", so the
    // first login has been tried by the time the constructor ends.
    std::unique_ptr<NtripServerThread> start(std::uint16_t type, vexacfg::NtripStreamTimeouts t = fast(),
                                             const std::string& mountpoint = "BASE7") {
        return std::make_unique<NtripServerThread>(helper, type, "127.0.0.1", caster->portText(), mountpoint, "PASS",
                                                   "NCT VX-3000/2.1", t);
    }
    // The bytes of source connection i (the sourcetable requests not counted).
    std::string source(std::size_t i) const {
        // rfind with position 0 is a prefix test, so only source connections are counted. n++ == i
        // picks the i-th of them, and an empty string means it has not arrived yet.
        std::size_t n = 0;
        for (const std::string& c : caster->received())
            if (c.rfind("SOURCE ", 0) == 0 && n++ == i) return c;
        return {};
    }
    // A bounded wait, so a slow caster read fails the test instead of hanging it.
    bool sourceHas(std::size_t i, std::size_t bytes) const {
        return waitFor([&] { return source(i).size() >= bytes; });
    }
    std::string status(const NtripServerThread& t) const { return t.Snapshot().StatusText; }
    // Waits until the waiters are registered, so that frames sent now reach the stream.
    bool armed() { return waitFor([&] { return helper.WaiterCount() == NtripServerThread::kWaiters; }); }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    vexacfg::SatioHelper helper;
    fakecaster::CasterConfig cfg;
    std::unique_ptr<fakecaster::FakeCaster> caster;
};

// counts maps the key each format counts by to how often it occurs in frames: the RTCM3 message
// number, the CMR second argument, the RTCM2 message type, the NCT fill byte.
struct Format {
    const char* name;
    std::uint16_t type;
    std::vector<Bytes> frames;
    std::map<std::uint32_t, std::uint32_t> counts;
};

std::vector<Format> formats() {
    satiotest::Rtcm2Encoder enc;
    std::vector<Bytes> rtcm2;
    rtcm2.push_back(enc.frame(1, 7, 0, {0x111111, 0x222222, 0x333333}));
    rtcm2.push_back(enc.frame(3, 7, 1, {0x444444, 0x555555}));
    rtcm2.push_back(enc.frame(1, 7, 2, {0x666666, 0x777777, 0x0F0F0F}));
    return {
        {"RTCM3", MsgRtcm3, {rtcm3(1005, 19, 0x21), rtcm3(1004, 40, 0x22), rtcm3(1005, 19, 0x23)}, {{1004, 1}, {1005, 2}}},
        {"CMR", MsgCmr, {satiotest::cmr(10, 0), satiotest::cmr(20, 1), satiotest::cmr(12, 0)}, {{0, 2}, {1, 1}}},
        {"RTCM2", MsgRtcm2, rtcm2, {{1, 2}, {3, 1}}},
        {"NCT", MsgNctRtk, {satiotest::navcomRtk(20, 0x51), satiotest::navcomRtk(30, 0x52), satiotest::navcomRtk(20, 0x51)},
         {{0x51, 2}, {0x52, 1}}},
    };
}

TEST_F(NtripStream, EachFormatReachesTheCasterInOrderAfterLoginAndHello) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        // Source connections left by earlier passes of the loop are counted below, so i indexes
        // this pass's connection.
        const std::size_t before = caster->received().size();
        auto stream = start(f.type);
        EXPECT_EQ(status(*stream), "Connected to server!");
        ASSERT_TRUE(armed());
        std::string frames;
        for (const Bytes& b : f.frames) frames += str(b);
        std::string all;
        for (const Bytes& b : f.frames) all += str(b);
        // All frames go out in one write, so libSatio must split them back into separate frames
        // for the stream.
        ASSERT_TRUE(rx->send(all));
        const std::size_t i = [&] {
            std::size_t n = 0;
            for (std::size_t k = 0; k < before; ++k)
                if (caster->received()[k].rfind("SOURCE ", 0) == 0) ++n;
            return n;
        }();
        // BytesSent counts only frame bytes, so it must equal the frames' total length.
        ASSERT_TRUE(waitFor([&] { return stream->Snapshot().BytesSent == static_cast<std::int64_t>(frames.size()); }))
            << status(*stream) << " " << stream->Snapshot().BytesSent;
        // The Source-Agent line ends in a bare "\n", and the head ends in three CR LF.
        const std::string login =
            "SOURCE PASS /BASE7\r\nSource-Agent: NTRIP " +
            vexacfg::HostProgramVersion().GetInternalName() + "/" + vexacfg::HostProgramVersion().GetFileVersion() +
            "\nReceiver-Info: NCT VX-3000/2.1\r\n\r\n\r\n";
        // Waits until the whole text has arrived, so the exact comparison below does not race the
        // caster's reads.
        ASSERT_TRUE(sourceHas(i, login.size() + kHello.size() + frames.size()));
        EXPECT_EQ(source(i), login + kHello + frames);
        const auto s = stream->Snapshot();
        EXPECT_EQ(s.MsgCount, f.counts);
        // Destroying the stream must unregister its waiters. armed() in the next pass compares
        // with kWaiters and would fail if any were left.
        stream.reset();
        EXPECT_EQ(helper.WaiterCount(), 0u);
    }
}

TEST_F(NtripStream, RejectedFrameIsSkippedAndNotCounted) {
    auto stream = start(MsgRtcm3);
    ASSERT_TRUE(armed());
    const Bytes good = rtcm3(1005, 19, 0x31);
    ASSERT_TRUE(rx->send(good));
    // One 1005 frame with a 19-byte payload is 25 bytes on the wire.
    ASSERT_TRUE(waitFor([&] { return stream->Snapshot().BytesSent == 25; }));
    ASSERT_TRUE(rx->send(rtcm3(1077, 30, 0x32)));
    // The 1077 frame is framed by libSatio but rejected by the stream, so neither the byte count
    // nor the message counts change.
    ASSERT_TRUE(waitFor([&] { return status(*stream) == "Message skipped(invalid/filtered)"; })) << status(*stream);
    EXPECT_EQ(stream->Snapshot().BytesSent, 25);
    EXPECT_EQ(stream->Snapshot().MsgCount.count(1077), 0u);
}

TEST_F(NtripStream, DroppedConnectionReconnectsAfterElevenSleepsAndLosesNothingAfterIt) {
    // The caster closes the first source connection once the third CR LF, the hello and one frame
    // have arrived.
    const Bytes first = rtcm3(1005, 19, 0x41);
    // The 2 is the last CR LF of the login. After it come the hello and the first frame, and then
    // the caster closes the connection.
    caster->dropNextSourceAfter(2 + kHello.size() + first.size());
    auto t = fast();
    t.sleepMs = 20;
    auto stream = start(MsgRtcm3, t);
    ASSERT_TRUE(armed());
    ASSERT_TRUE(rx->send(first));
    // The thread sees the closed socket only when a send fails, so frames keep coming, up to 50 of
    // them, each followed by a wait of up to 100 ms.
    for (int k = 0; k < 50 && stream->CurrentState() == NtripServerThread::StateStreaming; ++k) {
        ASSERT_TRUE(rx->send(rtcm3(1005, 19, static_cast<std::uint8_t>(k))));
        waitFor([&] { return stream->CurrentState() != NtripServerThread::StateStreaming; }, 100ms);
    }
    ASSERT_NE(stream->CurrentState(), NtripServerThread::StateStreaming);
    const std::string error = status(*stream);
    EXPECT_EQ(error.rfind("Connection error:SendBuf failed, socket closed ,Reconnecting in 10s", 0), 0u) << error;
    ASSERT_TRUE(waitFor([&] { return stream->CurrentState() == NtripServerThread::StateStreaming; }, 10s));
    // With sleepMs 20 the thread counts eleven sleeps before it reconnects.
    EXPECT_EQ(stream->ReconnectSleeps(), 11);
    EXPECT_EQ(status(*stream), "Connected to server!");
    // The second source connection's login must be complete before the frames sent after it are
    // measured.
    ASSERT_TRUE(waitFor([&] { return source(1).find("\r\n\r\n\r\n") != std::string::npos; })) << source(1);
    EXPECT_EQ(source(1).substr(0, 20), "SOURCE PASS /BASE7\r\n");
    const std::int64_t sentBefore = stream->Snapshot().BytesSent;
    std::string after;
    for (int k = 0; k < 3; ++k) {
        const Bytes f = rtcm3(1006, 21, static_cast<std::uint8_t>(0x70 + k));
        after += str(f);
        ASSERT_TRUE(rx->send(f));
    }
    // The expected text holds only the new frames: after this reconnect no hello precedes them,
    // and no frame is lost to the login.
    ASSERT_TRUE(waitFor([&] { return afterLogin(source(1)).size() >= after.size(); })) << afterLogin(source(1)).size();
    EXPECT_EQ(afterLogin(source(1)), after) << "no message is swallowed by the new login";
    EXPECT_EQ(stream->Snapshot().BytesSent, sentBefore + static_cast<std::int64_t>(after.size()));
}

// sleepMs 2 makes the retry come at once. The status shows the caster's refusal line without its
// CR LF.
TEST_F(NtripStream, RefusedFirstLoginShowsTheCastersLineAndRetries) {
    caster->refuseNextLogin("ERROR - Bad Password\r\n");
    auto t = fast();
    t.sleepMs = 2;
    auto stream = start(MsgRtcm3, t);
    EXPECT_EQ(status(*stream), "Connection failed :ERROR - Bad Password");
    ASSERT_TRUE(waitFor([&] { return stream->CurrentState() == NtripServerThread::StateStreaming; }, 10s));
    EXPECT_EQ(status(*stream), "Connected to server!");
    EXPECT_EQ(source(0).substr(0, 19), "SOURCE PASS /BASE7\r");
    EXPECT_FALSE(source(1).empty());
}

TEST_F(NtripStream, RefusedReloginIsNotShownAsStreaming) {
    auto t = fast();
    t.sleepMs = 50;
    caster->refuseNextLogin("ERROR - Bad Password\r\n");
    // While connections are refused the status gains the reconnect suffix. Once they are accepted,
    // the pending password refusal makes the next login fail, and the stream must not report
    // streaming.
    caster->setFailure(fakecaster::CasterFailure::Refuse);
    auto stream = start(MsgRtcm3, t);
    EXPECT_EQ(status(*stream).rfind("Connection failed :", 0), 0u);
    ASSERT_TRUE(waitFor([&] { return status(*stream).find(" ,Reconnecting in 10s") != std::string::npos; }));
    caster->setFailure(fakecaster::CasterFailure::None);
    ASSERT_TRUE(waitFor([&] { return status(*stream) == "Connection failed :ERROR - Bad Password ,Reconnecting in 10s"; },
                        10s))
        << status(*stream);
    EXPECT_NE(stream->CurrentState(), NtripServerThread::StateStreaming);
}

TEST_F(NtripStream, SilenceShowsWaitingTextThenSendsTimeoutAndResetsTheReceiver) {
    auto stream = start(MsgRtcm3);
    // No frame is sent, so the status shows the waiting text for the format. After the silent
    // waits the receiver gets RESET and the caster gets the time-out text right after the hello.
    ASSERT_TRUE(waitFor([&] { return status(*stream) == "Waiting RTCM3.x data"; }));
    ASSERT_TRUE(waitFor([&] { return rx->count("RESET") >= 1; }, 10s));
    EXPECT_TRUE(waitFor([&] { return source(0).find(kHello + kTimeout) != std::string::npos; })) << source(0);
    EXPECT_EQ(kHello.size(), 47u);
    EXPECT_EQ(kTimeout.size(), 86u);
    EXPECT_EQ(stream->Snapshot().BytesSent, 0) << "the in-band texts are not counted";
    bool exact = false;
    // Checks the bytes of the last RESET command the receiver heard.
    for (const auto& c : rx->commands())
        if (c.tag == "RESET") exact = c.bytes == "[RESET]\r\n";
    EXPECT_TRUE(exact);
}

// Two streams of one format, to two casters: each gets every frame, and a receiver that keeps
// sending is never reset, for longer than a stream may stay without a frame.
TEST_F(NtripStream, TwoStreamsOfOneFormatEachSendEveryFrameAndAFlowingReceiverIsNotReset) {
    fakecaster::CasterConfig otherCfg;
    otherCfg.mountpoint = "BASE8";
    fakecaster::FakeCaster other(otherCfg);
    other.setSourcePassword("PASS");
    auto t = fast();
    // 60 waits of 10 ms each give 600 ms of silence before a reset.
    t.silentWaits = 60;   // 0.6 s without a frame resets the receiver
    auto first = start(MsgRtcm3, t);
    auto second = std::make_unique<NtripServerThread>(helper, MsgRtcm3, "127.0.0.1", other.portText(), "BASE8", "PASS",
                                                      "NCT VX-3000/2.1", t);
    ASSERT_EQ(status(*second), "Connected to server!");
    ASSERT_TRUE(waitFor([&] { return helper.WaiterCount() == 2 * NtripServerThread::kWaiters; }));

    std::string frames;
    const auto began = std::chrono::steady_clock::now();
    // 3 × 60 × 10 = 1800 ms, three times the silence limit.
    const auto span = std::chrono::milliseconds(3 * t.silentWaits * t.waitMs);
    // At least 20 frames are sent, and more until the span has passed, with 2000 as a bound.
    for (int n = 0; n < 2000 && (n < 20 || std::chrono::steady_clock::now() - began < span); ++n) {
        // The frames alternate between 1004 and 1005, with payloads of 19 to 25 bytes, so every
        // frame differs.
        const Bytes frame = rtcm3(n % 2 ? 1004 : 1005, 19 + n % 7, static_cast<std::uint8_t>(n));
        frames += str(frame);
        ASSERT_TRUE(rx->send(frame));
        // Sent once; the next goes when both streams have passed this one on.
        const auto sent = static_cast<std::int64_t>(frames.size());
        ASSERT_TRUE(waitFor([&] { return first->Snapshot().BytesSent == sent && second->Snapshot().BytesSent == sent; }))
            << "frame " << n << ": " << first->Snapshot().BytesSent << " and " << second->Snapshot().BytesSent
            << " of " << sent;
    }
    // Each caster has one stream, so its first source connection is that stream's.
    auto sourceOf = [](const fakecaster::FakeCaster& c) {
        for (const std::string& r : c.received())
            if (r.rfind("SOURCE ", 0) == 0) return r;
        return std::string();
    };
    // Both streams have sent every frame; each caster may still be reading the last ones.
    for (const fakecaster::FakeCaster* c : {caster.get(), &other}) {
        // Expects only the hello and the frames: the flow never stopped long enough for the
        // time-out text.
        ASSERT_TRUE(waitFor([&] { return afterLogin(sourceOf(*c)).size() >= kHello.size() + frames.size(); }))
            << afterLogin(sourceOf(*c)).size() << " of " << kHello.size() + frames.size();
        EXPECT_EQ(afterLogin(sourceOf(*c)), kHello + frames) << "the same bytes at both casters, no time-out text";
    }
    EXPECT_EQ(rx->count("RESET"), 0u);
    first.reset();
    second.reset();
    EXPECT_EQ(helper.WaiterCount(), 0u);
}

TEST_F(NtripStream, NoFormatLeavesTheStatusText) {
    // 0xFFFF names no format. The receiver is still reset after silence, but the status keeps the
    // connected text instead of a waiting text.
    auto stream = start(0xFFFF);
    ASSERT_TRUE(armed());
    ASSERT_TRUE(waitFor([&] { return rx->count("RESET") >= 1; }, 10s));
    EXPECT_EQ(status(*stream), "Connected to server!");
}

TEST_F(NtripStream, DestroyedInReconnectWaitReturnsAndLeavesNoWaiter) {
    caster->setFailure(fakecaster::CasterFailure::Refuse);
    auto t = fast();
    // With sleeps this long, the test would hang unless the destructor wakes the sleeping thread.
    t.sleepMs = 3'600'000;   // an hour: only a woken sleep lets the destructor return
    auto stream = start(MsgRtcm3, t);
    // Connections are refused, so the constructor returns with the thread already waiting to
    // reconnect.
    ASSERT_EQ(stream->CurrentState(), NtripServerThread::StateReconnectWait);
    ASSERT_TRUE(armed());
    stream.reset();
    EXPECT_EQ(helper.WaiterCount(), 0u);
}

TEST_F(NtripStream, EmptyReceiverInfoStillSendsTheLine) {
    // An empty receiver string still produces a Receiver-Info line with an empty value.
    auto stream = std::make_unique<NtripServerThread>(helper, MsgRtcm3, "127.0.0.1", caster->portText(), "DYNMP_BASE7",
                                                      "PASS", "", fast());
    EXPECT_EQ(status(*stream), "Connected to server!");
    EXPECT_TRUE(waitFor([&] { return source(0).find("\nReceiver-Info: \r\n\r\n\r\n" + kHello) != std::string::npos; }))
        << source(0);
    EXPECT_EQ(source(0).rfind("SOURCE PASS /DYNMP_BASE7\r\n", 0), 0u);
}

}  // namespace

namespace {

TEST_F(NtripStream, ReceiverIdentityFromProductAndVersionReplies) {
    // The identity is the product reply, "/", and the version up to its first space. An empty
    // version field leaves nothing after the "/". No version reply gives 0.0.0, and no product
    // reply gives "Unknown".
    EXPECT_EQ(vexacfg::ReceiverIdentity(helper), "NCT VX-3000,SN 104270,L1L2 RT/3.1.2");
    rx->setVersion("NAV", "NAV,NAV, 4.0.1 beta");
    EXPECT_EQ(vexacfg::ReceiverIdentity(helper), "NCT VX-3000,SN 104270,L1L2 RT/4.0.1");
    rx->setVersion("NAV", "NAV,NAV,");
    EXPECT_EQ(vexacfg::ReceiverIdentity(helper), "NCT VX-3000,SN 104270,L1L2 RT/");
    rx->setSilent("VERSION", true);
    EXPECT_EQ(vexacfg::ReceiverIdentity(helper), "NCT VX-3000,SN 104270,L1L2 RT/0.0.0");
    rx->setSilent("PRODUCTINFO", true);
    EXPECT_EQ(vexacfg::ReceiverIdentity(helper), "Unknown");
}

TEST_F(NtripStream, HookedReceiverThatNeverSentCorrectionsIsNotReset) {
    vexacfg::SatioHelper lent;
    // lent shares helper's open device without opening the port itself.
    ASSERT_GE(lent.HookDevice(helper.Device()), 0);
    ASSERT_TRUE(lent.IsHooked());
    auto stream = std::make_unique<NtripServerThread>(lent, MsgRtcm3, "127.0.0.1", caster->portText(), "BASE7", "PASS",
                                                      "x", fast());
    // The time-out text at the caster shows the silence was noticed. Only after that does the
    // check that no reset was sent mean anything.
    ASSERT_TRUE(waitFor([&] { return source(0).find(kTimeout) != std::string::npos; }, 10s));
    stream.reset();
    EXPECT_EQ(rx->count("RESET"), 0u) << "a rover that never sent corrections is left alone";

    // A lent base that has sent corrections and then falls silent is reset.
    stream = std::make_unique<NtripServerThread>(lent, MsgRtcm3, "127.0.0.1", caster->portText(), "BASE7", "PASS", "x",
                                                 fast());
    // This stream registers its waiters on lent, so lent's count is the one to wait on.
    ASSERT_TRUE(waitFor([&] { return lent.WaiterCount() == NtripServerThread::kWaiters; }));
    ASSERT_TRUE(rx->send(rtcm3(1005, 19, 0x55)));
    ASSERT_TRUE(waitFor([&] { return stream->Snapshot().BytesSent == 25; }));
    // One frame has gone through, so the silence that follows leads to exactly one reset.
    EXPECT_TRUE(waitFor([&] { return rx->count("RESET") == 1; }, 10s));
}

}  // namespace

#include <fstream>

#include "Str2strPeer.h"

namespace {

// RTKLIB's str2str as an independent source on the same wire: what it sends after its login is
// byte for byte the file, which checks the fake caster against a real source client; our stream
// must deliver the same frames from the receiver as the same bytes after its login and hello.
TEST_F(NtripStream, Str2strAndOurStreamDeliverTheSameBytes) {
    if (str2strpeer::Str2strPeer::executable().empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
    std::string frames;
    std::uint8_t fill = 0x10;
    // Payloads of 20 + number % 40 bytes: 1004 gives 24, 1033 gives 53.
    for (unsigned number : {1004u, 1005u, 1012u, 1033u, 1001u, 1019u})
        frames += str(rtcm3(number, 20 + number % 40, fill++));
    const std::string file = (env.configHome() / "frames.rtcm3").string();
    // The temporary stream is flushed and closed at the end of this statement, before str2str
    // reads the file.
    std::ofstream(file, std::ios::binary) << frames;

    std::string theirs;
    {
        str2strpeer::Str2strPeer peer;
        std::string why;
        ASSERT_TRUE(peer.startSource(file, caster->port(), "PASS", "BASE7", why)) << why;
        // str2str's head ends in a single blank line, so the frames start at head + 4.
        ASSERT_TRUE(waitFor([&] {
            const std::string c = source(0);
            const std::size_t head = c.find("\r\n\r\n");
            return head != std::string::npos && c.size() >= head + 4 + frames.size();
        }, 10s)) << source(0);
        theirs = source(0);
    }   // str2str is stopped here
    // str2str puts no slash before the mountpoint, unlike our stream's login.
    EXPECT_EQ(theirs.rfind("SOURCE PASS BASE7\r\n", 0), 0u) << theirs;
    EXPECT_EQ(theirs.substr(theirs.find("\r\n\r\n") + 4, frames.size()), frames);

    // str2str's connection is source 0, so this stream's is source 1.
    auto stream = start(MsgRtcm3);
    ASSERT_TRUE(armed());
    ASSERT_TRUE(rx->send(frames));
    ASSERT_TRUE(waitFor([&] { return stream->Snapshot().BytesSent == static_cast<std::int64_t>(frames.size()); }));
    ASSERT_TRUE(waitFor([&] { return afterLogin(source(1)).size() >= kHello.size() + frames.size(); }))
        << afterLogin(source(1)).size() << " of " << kHello.size() + frames.size();
    EXPECT_EQ(source(1).rfind("SOURCE PASS /BASE7\r\n", 0), 0u);
    EXPECT_EQ(afterLogin(source(1)), kHello + frames);
}

}  // namespace
