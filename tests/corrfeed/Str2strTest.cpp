// The client against an independent caster: RTKLIB's str2str on loopback. RTCM 3 bytes pushed
// into its TCP server input come back through its NTRIP caster output to our client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeCaster.h"
#include "Str2strPeer.h"
#include "WaitFor.h"
#include "corrfeed.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;

// Upper bound for the capture to come back, scaled by testwait::scaled; the same scaled span is
// given to the feeder and used as the read loop's deadline.
constexpr auto kDataBound = 15s;

class Str2strCaster : public ::testing::Test {
protected:
    // The test is skipped, not failed, when no str2str executable is found. The caster port can
    // only be read after start has succeeded, and the RTCM capture is what the feeder pushes and
    // what the client must get back.
    void SetUp() override {
        std::string why;
        if (str2strpeer::Str2strPeer::executable().empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed; loopback test skipped";
        ASSERT_TRUE(peer_.start(why)) << why;
        casterPort_ = peer_.casterPort();
        rtcm_ = fakecaster::FakeCaster::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
    }

    // Feeding is stopped before the client is shut down.
    void TearDown() override {
        peer_.stopFeeding();
        NtripShutdown();
    }

    void startFeeder() { peer_.startFeeding(rtcm_, testwait::scaled(kDataBound)); }

    // NtripGetLastError fills buf and returns the text's length; the string is built from that
    // count, so it does not rely on a terminator.
    std::string lastError() {
        char buf[256];
        return std::string(buf, static_cast<std::size_t>(NtripGetLastError(buf, sizeof buf)));
    }

    str2strpeer::Str2strPeer peer_;
    unsigned casterPort_ = 0;
    std::string rtcm_;
};

// Initialize must return 1; the server details read back for fields 3 and 16 must be "ident" and
// "B".
TEST_F(Str2strCaster, RelaysRtcmToTheClient) {
    const std::string port = std::to_string(casterPort_);
    ASSERT_EQ(NtripInitialize("127.0.0.1", port.c_str(), "MOUNTB", "user", "pass", nullptr), 1) << lastError();
    char field[32];
    GetNtripServerDetail(field, sizeof field, 3);
    EXPECT_STREQ(field, "ident");
    GetNtripServerDetail(field, sizeof field, 16);
    EXPECT_STREQ(field, "B");

    // The count is taken before feeding so that the final check can require exactly one new
    // connection for the whole relay.
    const int connectionsBefore = NtripGetConnectionCount();
    startFeeder();
    std::string got;
    char buf[4096];
    const auto deadline = SteadyTime::now() + testwait::scaled(kDataBound);
    // Data may arrive split over many reads and after other bytes, so the whole accumulated text
    // is searched for the complete capture on every pass.
    while (got.find(rtcm_) == std::string::npos && SteadyTime::now() < deadline) {
        const int r = NtripGetCorrectionData(buf, sizeof buf, "$GPGGA,120000.00,5209.0000,N,00522.8000,E,1,08,1.0,0.0,M,0.0,M,,*6B");
        // Any read of zero or fewer bytes ends the test at once, with the client's last error.
        ASSERT_GT(r, 0) << lastError();
        got.append(buf, static_cast<std::size_t>(r));
    }
    EXPECT_NE(got.find(rtcm_), std::string::npos) << "the capture did not come back whole";
    EXPECT_EQ(lastError(), "Server response OK");
    EXPECT_EQ(NtripGetConnectionCount(), connectionsBefore + 1);
}

// Initialize still returns 1 with the wrong password; the refusal only appears at the first data
// request, as NtripServerError with the caster's 401 text.
TEST_F(Str2strCaster, RefusesAWrongPassword) {
    const std::string port = std::to_string(casterPort_);
    ASSERT_EQ(NtripInitialize("127.0.0.1", port.c_str(), "MOUNTB", "user", "wrong", nullptr), 1) << lastError();
    char buf[64];
    EXPECT_EQ(NtripGetCorrectionData(buf, sizeof buf, nullptr), NtripServerError);
    EXPECT_EQ(lastError(), "Server error: 401 Unauthorized");
}

}  // namespace
