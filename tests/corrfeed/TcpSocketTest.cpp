#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ScriptedPeer.h"
#include "TcpSocket.h"
#include "WaitFor.h"

namespace corrfeed {
namespace {

using test::holdUntilClosed;
using test::readUntil;
using test::ScriptedPeer;
using test::sendBytes;

// The time-out of the calls that are meant to run out (a silent peer, an unanswered handshake).
constexpr int kShortTimeoutMs = 300;
// The time-out of the calls that the peer ends by its own action (its reply, its close): on a loaded
// machine the peer's thread may not run for longer than the short one, and the call would run out
// before the peer acted. Such a call still returns as soon as the peer has acted.
const int kPeerActsWithinMs = testwait::scaledMs(5000);

// A port on 127.0.0.1 where nothing listens: bound and closed again at once.
std::string closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return std::to_string(ntohs(addr.sin_port));
}

TEST(TcpSocket, CallsWithoutAConnectionFailWithTheirCodes) {
    TcpSocket s;
    char buf[8];
    EXPECT_EQ(s.RecvBuf(buf, sizeof buf), -1);
    EXPECT_EQ(s.Status(), "");  // a receive without a connection leaves the status alone
    EXPECT_EQ(s.SendBuf("x", 1), -1);
    EXPECT_EQ(s.Status(), "SendBuf failed, no connection");
    EXPECT_EQ(s.Close(), -1);
}

TEST(TcpSocket, ReportsUnresolvableAndRefusedHosts) {
    TcpSocket s;
    EXPECT_FALSE(s.Connect("caster.invalid", "2101", kShortTimeoutMs));
    EXPECT_EQ(s.Status(), "Can't resolve hostname: caster.invalid:2101");
    EXPECT_FALSE(s.IsConnected());

    const std::string port = closedPort();
    EXPECT_FALSE(s.Connect("127.0.0.1", port.c_str(), kShortTimeoutMs));
    EXPECT_EQ(s.Status(), "Server unavailable: 127.0.0.1:" + port);
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(s.Close(), -1);  // no socket was left open
}

TEST(TcpSocket, ExchangesBytesAndReconnectsToTheStoredHost) {
    ScriptedPeer peer({{readUntil("ping"), sendBytes("pong")}, {readUntil("again")}});
    TcpSocket s;
    // "localhost" may resolve to ::1 first, where nothing listens: the next address is tried.
    ASSERT_TRUE(s.Connect("localhost", peer.port().c_str(), kPeerActsWithinMs));
    EXPECT_EQ(s.Status(), "Connected: localhost:" + peer.port());
    EXPECT_EQ(s.SendBuf("ping", 4), 4);
    char buf[16];
    EXPECT_EQ(s.RecvBuf(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    EXPECT_EQ(s.Close(), 0);
    EXPECT_FALSE(s.IsConnected());

    ASSERT_TRUE(s.Connect(nullptr, nullptr, kPeerActsWithinMs));
    EXPECT_EQ(s.Status(), "Connected: localhost:" + peer.port());
    EXPECT_EQ(s.SendBuf("again", 5), 5);
    EXPECT_EQ(peer.received(1), "again");
}

TEST(TcpSocket, PeerCloseReadsZeroAndTheNextSendFailsWithoutSignal) {
    ScriptedPeer peer(std::vector<std::vector<test::PeerStep>>(1));  // accepts and closes at once
    TcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", peer.port().c_str(), kPeerActsWithinMs));
    char buf[16];
    EXPECT_EQ(s.RecvBuf(buf, sizeof buf), 0);
    EXPECT_TRUE(s.IsConnected());

    // The first send may still be accepted locally; once the peer's reset is back, a send fails.
    // Without MSG_NOSIGNAL that send would raise SIGPIPE and end this test program.
    int r = 0;
    for (int i = 0; i < 100 && r >= 0; ++i) r = s.SendBuf("data", 4);
    EXPECT_EQ(r, -2);
    EXPECT_EQ(s.Status(), "SendBuf failed, socket closed");
    EXPECT_FALSE(s.IsConnected());
}

TEST(TcpSocket, SilentPeerEndsTheReceiveAtTheTimeOut) {
    ScriptedPeer peer({{holdUntilClosed()}});
    TcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", peer.port().c_str(), kShortTimeoutMs));
    char buf[16];
    EXPECT_EQ(s.RecvBuf(buf, sizeof buf), -3);
    EXPECT_EQ(s.Status(), "RecvBuf failed, socket closed");
    EXPECT_FALSE(s.IsConnected());
}

TEST(TcpSocket, ConnectGivesUpAtTheTimeOutWhenNoHandshakeAnswers) {
    // A listener that never accepts, with its queue filled: further handshakes go unanswered, as
    // with an unreachable caster. Connect must give up after its time-out instead of waiting out
    // the kernel's retries.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    const std::string port = std::to_string(ntohs(addr.sin_port));
    TcpSocket s;
    EXPECT_FALSE(s.Connect("127.0.0.1", port.c_str(), kShortTimeoutMs));
    EXPECT_EQ(s.Status(), "Server unavailable: 127.0.0.1:" + port);
    for (int fd : fillers) close(fd);
    close(listener);
}

}  // namespace
}  // namespace corrfeed
