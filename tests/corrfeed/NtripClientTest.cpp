/*
 * Unit tests of NtripClient against casters on the loopback interface, with a fake clock deciding
 * when the position repeat and reconnect intervals have passed. A ScriptedPeer plays its scripts
 * on successive connections: the first serves the sourcetable that Initialize fetches, the second
 * answers the stream request that GetCorrectionData sends. FakeCaster is a full caster whose
 * failure mode can be switched between calls. Each case checks the return code together with the
 * lastError text, and many also compare the exact bytes the peer received.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Clock.h"
#include "FakeCaster.h"
#include "NtripClient.h"
#include "NtripReply.h"
#include "ScriptedPeer.h"
#include "WaitFor.h"
#include "corrfeed.h"

namespace corrfeed {
namespace {

using fakecaster::CasterConfig;
using fakecaster::CasterFailure;
using fakecaster::FakeCaster;
using test::holdUntilClosed;
using test::PeerStep;
using test::readHead;
using test::readUntil;
using test::ScriptedPeer;
using test::sendBytes;

// The socket time-out of a client whose caster ends each call by its own action (its reply, its
// close): on a loaded machine the caster's thread may not run for longer than a short time-out,
// and the call would run out before the caster acted. Such a call still returns as soon as the
// caster has acted.
const int kCasterActsWithinMs = testwait::scaledMs(5000);
// The socket time-out of a client whose caster is meant to stay silent, so that the call runs out
// quickly.
constexpr int kSilentCasterTimeoutMs = 500;
// The caller's buffer size in most fetches; one test passes 30 instead, so that the client has to
// keep bytes back between calls.
constexpr int kBufferBytes = 4096;

// The sourcetable request that Initialize must send, compared byte for byte, with the agent name
// and version taken from the fixture's client.
const std::string kTableRequest =
    "GET / HTTP/1.1\r\n"
    "User-Agent: NTRIP VexaNtripClientLib/1.2.3.0\r\n"
    "Accept: */*\r\n"
    "Connection: close\r\n"
    "\r\n";

// The stream request that Initialize prepares; authorization, when given, is a whole header line
// ending in CRLF, and the last CRLF closes the header block.
std::string streamRequest(const std::string& mountpoint, const std::string& authorization = "") {
    return "GET /" + mountpoint +
           " HTTP/1.1\r\n"
           "User-Agent: NTRIP Tervio+VexaNtripClientLib/1.2.3.0\r\n"
           "Accept: */* \r\n"
           "Connection: close\r\n" +
           authorization + "\r\n";
}

// An 18-field stream record as casters list them.
std::string strLine(const std::string& mountpoint, const std::string& nmea = "0", const std::string& auth = "N",
                    const std::string& identifier = "ABCDEFG") {
    // Fields are numbered from 1 at "STR": field 2 is the mountpoint, field 3 the identifier that
    // tests read back to tell records apart, field 12 the NMEA flag, field 16 the authentication
    // kind, and field 18 the last.
    return "STR;" + mountpoint + ";" + identifier + ";RTCM 3.2;1005(10);2;GPS;NET;NLD;52.10;5.10;" + nmea +
           ";0;gen;none;" + auth + ";N;9600\r\n";
}

// Content-Length is whatever the caller declares, so a test can announce a length that no body
// matches.
std::string tableHead(std::size_t bodyBytes) {
    return "SOURCETABLE 200 OK\r\nServer: test\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(bodyBytes) + "\r\n\r\n";
}

// The declared length is the exact size of the body including the ENDSOURCETABLE line, so a client
// that honours it reads the whole table and nothing past it.
std::string tableReply(const std::string& lines) {
    const std::string body = lines + "ENDSOURCETABLE\r\n";
    return tableHead(body.size()) + body;
}

// A script that reads the request head and then sends the whole table in one segment.
std::vector<PeerStep> servesTable(const std::string& lines) { return {readHead(), sendBytes(tableReply(lines))}; }

// Byte i is (i*37+seed) mod 256, so different seeds give payloads that tell apart; for seed 1,
// bytes 1 and 2 are 38 and 75, and only byte 0 is overwritten.
std::string bytes(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 37 + seed) & 0xFF);
    out[0] = '\xD3';  // an RTCM 3 frame starts so
    return out;
}

// One fake clock and one client shared by a test; cases that need a fresh client or another
// time-out build their own on the same clock.
class NtripClientTest : public ::testing::Test {
protected:
    platform::FakeClock clock_;
    // Members are built in declaration order, so clock_ exists before the client is given it.
    NtripClient client_{version("VexaNtripClientLib", "1.2.3.0"), clock_, kCasterActsWithinMs};

    int init(const std::string& port, const char* mountpoint = "RTCM3", const char* user = nullptr,
             const char* password = nullptr, const char* gga = nullptr) {
        return client_.Initialize("127.0.0.1", port.c_str(), mountpoint, user, password, gga);
    }
    // Appends only a positive result to out; zero or a negative status code leaves out untouched
    // and is returned for the test to check.
    int fetch(std::string& out, int size = kBufferBytes, const char* gga = nullptr) {
        std::vector<char> buf(static_cast<std::size_t>(size));
        const int r = client_.GetCorrectionData(buf.data(), size, gga);
        if (r > 0) out.append(buf.data(), static_cast<std::size_t>(r));
        return r;
    }
};

// Each case initialises the fixture's one client again against a fresh peer, and the prepared
// stream request shows whether a Basic header was added.
TEST_F(NtripClientTest, InitializeSendsTheTableRequestAndPreparesTheStreamRequest) {
    struct Case {
        const char* name;
        const char* auth;  // STR field 16
        const char* user;
        const char* password;
        std::string authorization;
    };
    std::string longUser;
    std::string longEncoded;
    for (int i = 0; i < 70; ++i) {
        longUser += "abc";
        longEncoded += "YWJj";
    }
    // The header appears only when field 16 is B and a user is given; a missing password encodes
    // as empty after the colon. In the long case, 70 copies of "abc" give 70 copies of "YWJj",
    // which is 280 characters, and the colon then encodes as "Og==".
    const Case cases[] = {
        {"Basic asked, user given", "B", "rover", "secret", "Authorization: Basic cm92ZXI6c2VjcmV0\r\n"},
        {"Basic asked, no password", "B", "rover", nullptr, "Authorization: Basic cm92ZXI6\r\n"},
        {"no authentication asked", "N", "rover", "secret", ""},
        {"digest asked, not supported", "D", "rover", "secret", ""},
        {"Basic asked, no user", "B", nullptr, nullptr, ""},
        // Longer than any fixed 256-byte encoding buffer: the whole text still goes out.
        // Longer than any fixed 256-byte encoding buffer: the whole text still goes out.
        {"long credentials", "B", longUser.c_str(), "", "Authorization: Basic " + longEncoded + "Og==\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer({servesTable(strLine("RTCM3", "0", c.auth))});
        ASSERT_EQ(init(peer.port(), "RTCM3", c.user, c.password), 1);
        EXPECT_EQ(client_.lastError(), "Sourcetable OK!");
        EXPECT_EQ(client_.statusLine(), "SOURCETABLE 200 OK");
        EXPECT_EQ(peer.received(0), kTableRequest);
        // The stream request is already complete after Initialize, before any stream connection
        // exists.
        EXPECT_EQ(client_.mountpointRequest(), streamRequest("RTCM3", c.authorization));
        EXPECT_TRUE(client_.isInitialised());
    }
}

// However the sourcetable reply is split, sized or ended, the RTCM3 record must be found, and each
// way of failing has its own text.
TEST_F(NtripClientTest, InitializeReadsTheSourcetableHoweverItArrives) {
    // RTCM3_GNSS comes first, begins with "RTCM3", and carries identifier WRONG, NMEA flag 1 and
    // Basic authentication, so choosing it by prefix would show in every check below.
    const std::string lines = strLine("RTCM3_GNSS", "1", "B", "WRONG") + strLine("RTCM3");
    const std::string whole = tableReply(lines);
    // Offset of the first body byte, just past the blank line that ends the header.
    const std::size_t headBytes = whole.find("\r\n\r\n") + 4;
    std::string large;  // more than one 32768-byte receive, the wanted stream last
    for (int i = 0; i < 600; ++i) large += strLine("MP" + std::to_string(i), "0", "N", "FILLERFILLERFILLER");
    large += strLine("RTCM3");
    const std::string largeReply = tableReply(large);
    std::string noLength = "SOURCETABLE 200 OK\r\nServer: test\r\n\r\n" + lines;  // ends when the caster closes

    struct Case {
        const char* name;
        std::vector<PeerStep> reply;
        int result;
        const char* lastError;
    };
    // A body 20 bytes short of its declared length fails even though the peer closes; a
    // 50,000,000-byte declaration is refused from the header alone while the peer keeps the
    // connection open.
    const std::vector<Case> cases = {
        {"one segment", {sendBytes(whole)}, 1, "Sourcetable OK!"},
        {"header apart from a body longer than the first receive",
         {sendBytes(whole.substr(0, headBytes)), sendBytes(whole.substr(headBytes))}, 1, "Sourcetable OK!"},
        {"tiny first segment", {sendBytes(whole.substr(0, 8)), sendBytes(whole.substr(8))}, 1, "Sourcetable OK!"},
        {"split inside the stream line",
         {sendBytes(whole.substr(0, headBytes + 100)), sendBytes(whole.substr(headBytes + 100, 7)),
          sendBytes(whole.substr(headBytes + 107))},
         1, "Sourcetable OK!"},
        {"larger than a receive buffer",
         {sendBytes(largeReply.substr(0, 20000)), sendBytes(largeReply.substr(20000, 20000)),
          sendBytes(largeReply.substr(40000))},
         1, "Sourcetable OK!"},
        {"no Content-Length, ended by closing", {sendBytes(noLength)}, 1, "Sourcetable OK!"},
        {"closed before the declared length", {sendBytes(whole.substr(0, whole.size() - 20))}, 0,
         "Unable to retrieve sourcetable"},
        {"closed without a reply", {}, 0, "Unable to retrieve sourcetable headers"},
        {"declared length beyond the cap", {sendBytes(tableHead(50'000'000)), holdUntilClosed()}, 0,
         "Sourcetable too large"},
        {"mountpoint not listed", {sendBytes(tableReply(strLine("RTCM3_GNSS") + strLine("OTHER")))}, 0,
         "Mountpoint doesn't exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every script first reads the table request, so the reply steps start only after the
        // client has sent it.
        std::vector<PeerStep> script{readHead()};
        script.insert(script.end(), c.reply.begin(), c.reply.end());
        ScriptedPeer peer({script});
        // A fresh client for each case, so that a table from an earlier success cannot carry over.
        NtripClient client(version("VexaNtripClientLib", "1.2.3.0"), clock_, kCasterActsWithinMs);
        EXPECT_EQ(client.Initialize("127.0.0.1", peer.port().c_str(), "RTCM3", "rover", "secret", nullptr), c.result);
        EXPECT_EQ(client.lastError(), c.lastError);
        EXPECT_EQ(client.isInitialised(), c.result == 1);
        if (c.result == 1) {
            // The exact line of RTCM3 decides the flags, not RTCM3_GNSS listed before it.
            EXPECT_EQ(strField(client.strRecord(), 3), "ABCDEFG");
            EXPECT_FALSE(client.nmeaRequested());
            // There is no authorization line even though user and password were given, because
            // field 16 of the RTCM3 record is N.
            EXPECT_EQ(client.mountpointRequest(), streamRequest("RTCM3"));
        }
    }
}

// The reserved .invalid domain never resolves, so the first call fails before any connection, and
// its text carries both host and port.
TEST_F(NtripClientTest, InitializeReportsUnreachableCastersAndRefusesHeaderInjection) {
    EXPECT_EQ(client_.Initialize("caster.invalid", "2101", "RTCM3", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(client_.lastError(), "Can't resolve hostname: caster.invalid:2101");

    ScriptedPeer peer({servesTable(strLine("RTCM3"))});
    struct Case {
        const char* mountpoint;
        const char* user;
        const char* password;
    };
    // Each case puts CR, LF or tab into one input, any of which could end a request line or header
    // early.
    const Case cases[] = {
        {"RTCM3 HTTP/1.1\r\nX-Injected: 1\r\n", nullptr, nullptr},
        {"RTCM3", "rover\r\nX-Injected: 1", "secret"},
        {"RTCM3", "rover", "secret\n"},
        {"RTCM3", "rover", "sec\tret"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(init(peer.port(), c.mountpoint, c.user, c.password), 0);
        EXPECT_EQ(client_.lastError(), "Invalid character in mountpoint, user or password");
    }
    // The inputs are checked before connecting: the peer never accepted a connection.
    EXPECT_EQ(peer.connectionsAccepted(), 0u);
    EXPECT_FALSE(client_.isInitialised());

    // A failed initialisation leaves an earlier one in place.
    ASSERT_EQ(init(peer.port()), 1);
    // The refused user leaves the earlier successful set-up in force, so the prepared request is
    // still the one without credentials.
    EXPECT_EQ(init(peer.port(), "RTCM3", "rover\n"), 0);
    EXPECT_TRUE(client_.isInitialised());
    EXPECT_EQ(client_.mountpointRequest(), streamRequest("RTCM3"));
}

// Each case builds a fresh client whose first fetch opens a second connection, sends the stream
// request, and reads the caster's answer.
TEST_F(NtripClientTest, EachMountpointReplyGivesItsResultAndText) {
    const std::string data = bytes(100, 1);
    struct Case {
        const char* name;
        std::vector<PeerStep> reply;
        int result;
        std::string lastError;  // "{port}" stands for the caster's port
    };
    // An ICY status line, with or without a blank line or header block, leads to the 100 data
    // bytes; a sourcetable in its place means the mountpoint is unknown. Any other status line is
    // a server error: for the 401 line the text is what follows the protocol word, and a one-word
    // ERR line leaves only the prefix.
    const std::vector<Case> cases = {
        {"ICY, blank line, 100 bytes", {sendBytes("ICY 200 OK\r\n\r\n" + data)}, 100, "Server response OK"},
        {"ICY without blank line", {sendBytes("ICY 200 OK\r\n" + data)}, 100, "Server response OK"},
        {"ICY with a header block", {sendBytes("ICY 200 OK\r\nServer: c/1\r\nContent-Type: gnss/data\r\n\r\n" + data)},
         100, "Server response OK"},
        {"ICY, data in the next segment", {sendBytes("ICY 200 OK\r\n"), sendBytes(data)}, 100, "Server response OK"},
        {"ICY cut inside the blank line", {sendBytes("ICY 200 OK\r\n\r"), sendBytes("\n" + data)}, 100,
         "Server response OK"},
        {"ICY, then closed", {sendBytes("ICY 200 OK\r\n\r\n")}, NtripNoData, "No correction data!"},
        {"sourcetable for an unknown stream", {sendBytes(tableReply(strLine("OTHER")))}, NtripInvalidMountpoint,
         "Invalid mountpoint/no data!"},
        {"401", {sendBytes("HTTP/1.0 401 Unauthorized\r\n\r\n")}, NtripServerError, "Server error: 401 Unauthorized"},
        {"short status line", {sendBytes("ERR\r\n\r\n")}, NtripServerError, "Server error:"},
        {"closed without a reply", {}, NtripNoReply, "Connected: 127.0.0.1:{port}"},
        // A silent caster is tested below, with a client of the short time-out.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PeerStep> stream{readHead()};
        stream.insert(stream.end(), c.reply.begin(), c.reply.end());
        ScriptedPeer peer({servesTable(strLine("RTCM3")), stream});
        NtripClient client(version("VexaNtripClientLib", "1.2.3.0"), clock_, kCasterActsWithinMs);
        ASSERT_EQ(client.Initialize("127.0.0.1", peer.port().c_str(), "RTCM3", nullptr, nullptr, nullptr), 1);

        char buf[kBufferBytes];
        // One call must return all 100 bytes, even when they come in a later segment than the
        // status line or the blank line is cut in two.
        const int r = client.GetCorrectionData(buf, sizeof buf, nullptr);
        EXPECT_EQ(r, c.result);
        std::string expectedText = c.lastError;
        // The text names the connection's port, which differs from peer to peer, so the
        // placeholder is filled in before comparing.
        if (const auto at = expectedText.find("{port}"); at != std::string::npos)
            expectedText.replace(at, 6, peer.port());
        EXPECT_EQ(client.lastError(), expectedText);
        if (r > 0) {
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(r)), data);
        } else {
            EXPECT_EQ(client.Shutdown(), -1) << "the connection is closed after a failure";
        }
        // Each case counts exactly one stream connection, whether it succeeded or failed; the
        // sourcetable connection is not counted.
        EXPECT_EQ(client.GetConnectionCount(), 1);
        EXPECT_EQ(peer.received(1), streamRequest("RTCM3"));
    }
}

// With a 30-byte caller buffer, the 120 bytes need at least four calls; what a call cannot take
// stays in the client and comes out next, in order, across both segments.
TEST_F(NtripClientTest, KeepsTheBytesTheCallersBufferCannotTake) {
    const std::string first = bytes(100, 2);
    const std::string second = bytes(20, 3);
    ScriptedPeer peer({servesTable(strLine("RTCM3")),
                       {readHead(), sendBytes("ICY 200 OK\r\n" + first), sendBytes(second), holdUntilClosed()}});
    ASSERT_EQ(init(peer.port()), 1);
    std::string got;
    for (int call = 0; call < 10 && got.size() < first.size() + second.size(); ++call) {
        const int r = fetch(got, 30);
        ASSERT_GT(r, 0) << client_.lastError();
        ASSERT_LE(r, 30);
    }
    EXPECT_EQ(got, first + second);
    EXPECT_EQ(client_.GetConnectionCount(), 1);
    EXPECT_EQ(client_.Shutdown(), 0);
}

// NMEA flag 1 makes the client send positions, and the peer reads one line after the head before
// it answers, so the first position must follow the request on the same connection.
TEST_F(NtripClientTest, SendsOnlyTheCallersPositionAndRepeatsItAfterFiveSeconds) {
    const std::string first = bytes(50, 4);
    const std::string second = bytes(60, 5);
    ScriptedPeer peer({servesTable(strLine("RTCM3", "1")),
                       {readHead(), readUntil("\r\n"), sendBytes("ICY 200 OK\r\n\r\n" + first), readUntil("\r\n"),
                        sendBytes(second), holdUntilClosed()}});
    ASSERT_EQ(init(peer.port(), "RTCM3", nullptr, nullptr, "$GPGGA,A"), 1);
    EXPECT_TRUE(client_.nmeaRequested());
    std::string got;
    ASSERT_EQ(fetch(got), 50);
    // Once the fake clock has passed the interval, the next call sends its new position B; A has
    // been replaced and is not sent again.
    clock_.advance(NtripClient::kGgaIntervalMs + 1);
    ASSERT_EQ(fetch(got, kBufferBytes, "$GPGGA,B"), 60);
    EXPECT_EQ(got, first + second);
    EXPECT_EQ(client_.Shutdown(), 0);
    // The request and the first position in one send, then the replaced position.
    EXPECT_EQ(peer.received(1), streamRequest("RTCM3") + "$GPGGA,A\r\n$GPGGA,B\r\n");
}

// The table asks for positions, but neither Initialize nor the fetch supplied one, so nothing
// follows the request even after the interval.
TEST_F(NtripClientTest, SendsNoPositionUntilTheCallerHasOne) {
    ScriptedPeer peer({servesTable(strLine("RTCM3", "1")),
                       {readHead(), sendBytes("ICY 200 OK\r\n\r\n" + bytes(10, 6)), holdUntilClosed()}});
    ASSERT_EQ(init(peer.port()), 1);
    std::string got;
    ASSERT_EQ(fetch(got), 10);
    clock_.advance(NtripClient::kGgaIntervalMs + 1);
    EXPECT_EQ(client_.Shutdown(), 0);
    EXPECT_EQ(peer.received(1), streamRequest("RTCM3"));
}

TEST_F(NtripClientTest, GetServerDetailCopiesOneFieldAsText) {
    ScriptedPeer peer({servesTable(strLine("RTCM3"))});
    char buf[64];
    EXPECT_EQ(client_.GetServerDetail(buf, sizeof buf, 2), 0);  // nothing chosen yet
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(init(peer.port()), 1);
    struct Case {
        int n;
        int size;
        int result;
        const char* text;
    };
    // The result is the copied length, cut to size minus one, so field 3 in 4 bytes gives "ABC";
    // fields past 18, or a one-byte buffer, give the empty text.
    const Case cases[] = {
        {3, 4, 3, "ABC"}, {3, 64, 7, "ABCDEFG"}, {2, 64, 5, "RTCM3"}, {12, 64, 1, "0"},
        {18, 64, 4, "9600"}, {19, 64, 0, ""}, {30, 64, 0, ""}, {3, 1, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_.GetServerDetail(buf, c.size, c.n), c.result) << "field " << c.n;
        EXPECT_STREQ(buf, c.text) << "field " << c.n;
    }
    // A zero size writes nothing, not even the NUL, and a null buffer gives 0.
    buf[0] = 'x';
    EXPECT_EQ(client_.GetServerDetail(buf, 0, 3), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(client_.GetServerDetail(nullptr, 64, 3), 0);
}

// The fake caster goes down and comes back: each state gives its code, reconnects are paced at
// 3000 ms and counted.
TEST_F(NtripClientTest, PacesReconnectsThroughCasterFailures) {
    CasterConfig config;
    config.replay = bytes(40, 7);
    FakeCaster caster(config);
    std::string got;
    // The fixture's client has not been initialised yet.
    EXPECT_EQ(fetch(got), NtripUninitialized);
    EXPECT_EQ(client_.lastError(), "Uninitialized!");
    EXPECT_EQ(client_.Shutdown(), -1);
    ASSERT_EQ(init(caster.portText()), 1);

    caster.setFailure(CasterFailure::Refuse);
    EXPECT_EQ(fetch(got), NtripRequestFailed);  // the first call after initialising connects at once
    EXPECT_EQ(client_.lastError(), "SendBuf failed, no connection");
    EXPECT_EQ(fetch(got), NtripReconnectWait);
    EXPECT_EQ(client_.lastError(), "Reconnection interval not reached");
    // Reaching the interval exactly is not enough: the call still waits, and one more millisecond
    // lets it connect.
    clock_.advance(NtripClient::kReconnectIntervalMs);
    EXPECT_EQ(fetch(got), NtripReconnectWait);
    EXPECT_EQ(client_.GetConnectionCount(), 1);

    caster.setFailure(CasterFailure::None);
    clock_.advance(1);
    while (got.size() < config.replay.size()) ASSERT_GT(fetch(got), 0) << client_.lastError();
    EXPECT_EQ(got, config.replay);
    // The client counts both the refused attempt and the successful one, while the caster accepted
    // only the table connection and the successful stream.
    EXPECT_EQ(client_.GetConnectionCount(), 2);
    EXPECT_EQ(caster.connectionsAccepted(), 2u);  // sourcetable, stream
}

// A caster that reads the mountpoint request and never answers: the receive runs out at the
// client's time-out, the connection is counted and closed, and the next one waits for its interval.
TEST_F(NtripClientTest, StalledCasterEndsTheRequestAtTheTimeOut) {
    CasterConfig config;
    config.replay = bytes(40, 9);
    FakeCaster caster(config);
    NtripClient client(version("VexaNtripClientLib", "1.2.3.0"), clock_, kSilentCasterTimeoutMs);
    // The sourcetable must come within the short time-out as well, which a loaded machine may not
    // give the caster's thread: an initialisation that ran out is made again, as a caller would.
    int tries = 0;
    // Retries only while the failure is the sourcetable time-out; any other error ends the wait,
    // and the assertion below then shows that error.
    ASSERT_TRUE(testwait::waitFor([&] {
        ++tries;
        return client.Initialize("127.0.0.1", caster.portText().c_str(), "RTCM3", nullptr, nullptr, nullptr) == 1 ||
               client.lastError() != "Unable to retrieve sourcetable headers";
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(client.isInitialised()) << client.lastError() << " after " << tries << " tries";

    // Stall makes the caster read the request and send nothing, so the receive ends at the 500 ms
    // time-out.
    caster.setFailure(CasterFailure::Stall);
    char buf[kBufferBytes];
    EXPECT_EQ(client.GetCorrectionData(buf, sizeof buf, nullptr), NtripNoReply);
    EXPECT_EQ(client.lastError(), "RecvBuf failed, socket closed");
    EXPECT_EQ(client.Shutdown(), -1) << "the connection is closed after a failure";
    EXPECT_EQ(client.GetConnectionCount(), 1);
    // The failed attempt starts the reconnect interval at the current fake time, which has not
    // moved.
    EXPECT_EQ(client.GetCorrectionData(buf, sizeof buf, nullptr), NtripReconnectWait);
    // The caster records requests on its own thread, so this waits for the stream request instead
    // of reading the list at once.
    EXPECT_TRUE(testwait::waitFor([&] {
        const std::vector<std::string> heads = caster.requests();
        return !heads.empty() && heads.back() == streamRequest("RTCM3");
    })) << "the caster read the mountpoint request";
}

TEST_F(NtripClientTest, ADroppedStreamEndsWithNoDataAndReconnectsLater) {
    CasterConfig config;
    config.user = "rover";
    config.password = "secret";
    config.wantsGga = true;
    config.replay = bytes(100, 8);
    config.failure = CasterFailure::Drop;
    // Drop cuts the stream after 40 of the 100 bytes.
    config.dropAfterBytes = 40;
    FakeCaster caster(config);
    ASSERT_EQ(init(caster.portText(), "RTCM3", "rover", "secret", "$GPGGA,C"), 1);

    std::string got;
    int r;
    // Fetches until a call returns no bytes; 10 calls bound the loop, and r keeps the last result.
    for (int call = 0; call < 10 && (r = fetch(got)) > 0; ++call) {
    }
    EXPECT_EQ(r, NtripNoData);
    EXPECT_EQ(client_.lastError(), "No correction data");
    EXPECT_EQ(got, config.replay.substr(0, 40));
    // The position given at initialisation went out once; with the fake clock unmoved, no repeat
    // was due.
    EXPECT_EQ(caster.ggaLines(), std::vector<std::string>{"$GPGGA,C"});
    EXPECT_EQ(fetch(got), NtripReconnectWait);
    clock_.advance(NtripClient::kReconnectIntervalMs + 1);
    // Past the interval the client connects again and receives data, which makes it the second
    // counted stream connection.
    EXPECT_GT(fetch(got), 0);
    EXPECT_EQ(client_.GetConnectionCount(), 2);
}

}  // namespace
}  // namespace corrfeed
