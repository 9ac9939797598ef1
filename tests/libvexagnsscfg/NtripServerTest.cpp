// The source login against scripted casters and the fake caster on loopback.
#include <gtest/gtest.h>

#include "FakeCaster.h"
#include "NtripServer.h"
#include "ScriptedPeer.h"
#include "WaitFor.h"
#include "vexagnsscfg.h"

using corrfeed::test::holdUntilClosed;
using corrfeed::test::readUntil;
using corrfeed::test::ScriptedPeer;
using corrfeed::test::sendBytes;
using vexacfg::NtripServer;

// This test program is the host: its version block names the sources.
extern "C" {
// The library takes the Source-Agent name and version from this exported block, as
// HostProgramVersion shows below. Default visibility lets it be found by name in the program, and
// the used attribute keeps a definition nothing here refers to.
[[gnu::visibility("default")]] extern const VexaHostVersion vexa_host_version;
[[gnu::used]] const VexaHostVersion vexa_host_version = {"TestHost", "9.8.7"};
}

namespace {

// A source request ends with three CR LF pairs, so scripted peers read up to this to know a whole
// login has arrived.
const std::string kEnd = "\r\n\r\n\r\n";

// Receiver-Info follows Source-Agent after a bare LF and is left out for a null pointer; CR and LF
// inside the receiver's text are removed, so the last case stays on a single Receiver-Info line
// reading VXX-Evil: 1.
TEST(SourceRequest, BytesWithAndWithoutReceiverInfo) {
    const corrfeed::version host("Tervio", "1.2.3.0");
    const std::string info = "NCT VX-3000/2.1";
    EXPECT_EQ(NtripServer::BuildSourceRequest("pw", "BASE7", host, nullptr),
              "SOURCE pw /BASE7\r\nSource-Agent: NTRIP Tervio/1.2.3.0\r\n\r\n\r\n");
    EXPECT_EQ(NtripServer::BuildSourceRequest("pw", "BASE7", host, &info),
              "SOURCE pw /BASE7\r\nSource-Agent: NTRIP Tervio/1.2.3.0\nReceiver-Info: NCT VX-3000/2.1\r\n\r\n\r\n");
    const std::string empty;
    EXPECT_EQ(NtripServer::BuildSourceRequest("pw", "BASE7", corrfeed::version("", "9"), &empty),
              "SOURCE pw /BASE7\r\nSource-Agent: NTRIP /9\nReceiver-Info: \r\n\r\n\r\n");
    const std::string hostile = "VX\r\nX-Evil: 1";
    EXPECT_EQ(NtripServer::BuildSourceRequest("pw", "BASE7", host, &hostile),
              "SOURCE pw /BASE7\r\nSource-Agent: NTRIP Tervio/1.2.3.0\nReceiver-Info: VXX-Evil: 1\r\n\r\n\r\n")
        << "receiver replies cannot add request lines";
}

TEST(SourceRequest, HostProgramNamesTheAgent) {
    const corrfeed::version v = vexacfg::HostProgramVersion();
    EXPECT_EQ(v.GetInternalName(), "TestHost");
    EXPECT_EQ(v.GetFileVersion(), "9.8.7");
}

// The peer's first connection script only waits and the second reads one login and answers; with a
// DYNMP_ mountpoint nothing reaches the first connection and the login goes over the second.
TEST(SourceLogin, DynamicMountpointSkipsTheSourcetableAndLogsIn) {
    ScriptedPeer peer({{holdUntilClosed()}, {readUntil(kEnd), sendBytes("ICY 200 OK\r\n\r\n"), holdUntilClosed()}});
    const std::string info = "NCT X/1";
    std::string request;
    {
        NtripServer s;
        ASSERT_TRUE(s.InitializeSource("127.0.0.1", peer.port().c_str(), "DYNMP_BASE7", "pw", &info)) << s.Status();
        const std::string hundred(100, 'c');
        // The first send logs in instead of sending: it returns 14, the length of "ICY 200 OK"
        // plus two CR LF pairs, and the 100 bytes never reach the peer.
        EXPECT_EQ(s.SendData(hundred.data(), 100, false), 14) << "the answer's length, not the data's";
        EXPECT_EQ(s.Status(), "ICY 200 OK");
        EXPECT_EQ(s.SendData("abc", 3, false), 3);
        request = s.SourceRequest();
    }
    EXPECT_EQ(request, "SOURCE pw /DYNMP_BASE7\r\nSource-Agent: NTRIP TestHost/9.8.7\nReceiver-Info: NCT X/1\r\n\r\n\r\n");
    EXPECT_EQ(peer.received(0), "") << "no sourcetable request";
    EXPECT_EQ(peer.received(1), request + "abc");
}

// For a listed mountpoint each InitializeSource first fetches the sourcetable with GET /, so an
// unknown name fails there and the login comes on a later, third connection.
TEST(SourceLogin, ListedMountpointIsLookedUpFirst) {
    fakecaster::CasterConfig cfg;
    cfg.mountpoint = "BASE7";
    fakecaster::FakeCaster caster(cfg);
    NtripServer s;
    EXPECT_FALSE(s.InitializeSource("127.0.0.1", caster.portText().c_str(), "OTHER", "pw", nullptr));
    EXPECT_EQ(s.Status(), "Mountpoint doesn't exist");
    ASSERT_TRUE(s.InitializeSource("127.0.0.1", caster.portText().c_str(), "BASE7", "pw", nullptr)) << s.Status();
    EXPECT_EQ(caster.requests().size(), 2u);
    EXPECT_EQ(caster.requests()[1].substr(0, 6), "GET / ");
    EXPECT_GT(s.SendData(nullptr, 0, true), 0);
    EXPECT_EQ(s.Status(), "ICY 200 OK");
    EXPECT_EQ(s.SendData("xyz", 3, false), 3);
    ASSERT_TRUE(testwait::waitFor([&] {
        const auto r = caster.received();
        return r.size() == 3 && r[2].size() >= s.SourceRequest().size() + 3;
    }));
    EXPECT_EQ(caster.received()[2], s.SourceRequest() + "xyz");
}

TEST(SourceLogin, AnswerStatusAndFailures) {
    const std::string longAnswer(1024, 'A');
    ScriptedPeer peer({{holdUntilClosed()},
                       {readUntil(kEnd), sendBytes("ERROR - Bad Password\r\n")},
                       {readUntil(kEnd), sendBytes(longAnswer), holdUntilClosed()},
                       {readUntil(kEnd), sendBytes("ICY 200 OK\r\n")}});
    NtripServer s;
    EXPECT_EQ(s.SendData("x", 1, true), 0);
    EXPECT_EQ(s.Status(), "Uninitialized!");
    EXPECT_EQ(s.SendData("x", 1, false), 0);
    EXPECT_EQ(s.Status(), "Uninitialized!");

    // The dynamic mountpoint's connection is replaced by each login's.
    ASSERT_TRUE(s.InitializeSource("127.0.0.1", peer.port().c_str(), "DYNMP_X", "pw", nullptr));
    // Each forced login opens a new connection and returns the answer's length: 22 bytes here, 20
    // of text plus CR LF, which Status shows without the CR LF.
    EXPECT_EQ(s.SendData(nullptr, 0, true), 22);
    EXPECT_EQ(s.Status(), "ERROR - Bad Password");
    EXPECT_EQ(s.SendData(nullptr, 0, true), 1024);
    EXPECT_EQ(s.Status(), longAnswer) << "an answer without CR LF is taken whole";
    EXPECT_EQ(s.SendData(nullptr, 0, true), 12);
    EXPECT_EQ(s.Status(), "ICY 200 OK");
    // The caster has closed: a send fails sooner or later with the socket's text.
    int r = 1;
    ASSERT_TRUE(testwait::waitFor([&] { return (r = s.SendData("data", 4, false)) <= 0; }));
    EXPECT_TRUE(s.Status() == "SendBuf failed, socket closed" || s.Status() == "SendBuf failed, no connection")
        << s.Status();
}

// CR or LF in the mountpoint, user or password makes InitializeSource return false with this
// status text.
TEST(SourceLogin, RefusedSettingsCharacters) {
    NtripServer s;
    EXPECT_FALSE(s.InitializeSource("127.0.0.1", "1", "BASE\r\n7", "pw", nullptr));
    EXPECT_EQ(s.Status(), "Invalid character in mountpoint, user or password");
    EXPECT_FALSE(s.InitializeSource("127.0.0.1", "1", "BASE7", "p\nw", nullptr));
}

}  // namespace
