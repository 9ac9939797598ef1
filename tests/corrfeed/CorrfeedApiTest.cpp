// The exported functions of libcorrfeed.so, as the main program calls them. The library holds one
// client per process; CTest runs each case in a process of its own, and a run of the whole binary
// keeps the first case first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeCaster.h"
#include "WaitFor.h"
#include "corrfeed.h"

namespace {

using fakecaster::CasterConfig;
using fakecaster::FakeCaster;

// NtripGetLastError returns the number of characters it copied, so the string is built from that
// count.
std::string lastError() {
    char buf[256];
    const int n = NtripGetLastError(buf, sizeof buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

// Field n of the chosen stream's sourcetable record, built from the copied length; empty before
// any stream has been chosen.
std::string detail(int n) {
    char buf[64];
    return std::string(buf, static_cast<std::size_t>(GetNtripServerDetail(buf, sizeof buf, n)));
}

// The recorded correction stream that the fake caster replays, read from the folder named by
// TERVIO_CAPTURES.
std::string rtcmBytes() {
    return FakeCaster::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
}

// Before NtripInitialize, every exported call reports the uninitialised state: fetch returns
// NtripUninitialized, shutdown gives -1, and no connection has been counted.
TEST(CorrfeedApi, NothingWorksBeforeInitialisation) {
    char buf[16];
    EXPECT_EQ(NtripGetCorrectionData(buf, sizeof buf, nullptr), NtripUninitialized);
    EXPECT_EQ(lastError(), "Uninitialized!");
    EXPECT_EQ(detail(2), "");
    EXPECT_EQ(NtripShutdown(), -1);
    EXPECT_EQ(NtripGetConnectionCount(), 0);
    // A four-byte buffer takes three characters and the NUL, and the return value counts only the
    // three.
    EXPECT_EQ(NtripGetLastError(buf, 4), 3);
    EXPECT_STREQ(buf, "Uni");
}

TEST(CorrfeedApi, StreamsACaptureWithAuthenticationAndPosition) {
    CasterConfig config;
    config.mountpoint = "RTCM3";
    config.user = "rover";
    config.password = "secret";
    config.wantsGga = true;
    config.replay = rtcmBytes();
    FakeCaster caster(config);
    const std::string gga = "$GPGGA,120000.00,5206.0000,N,00506.0000,E,4,12,0.8,10.0,M,45.0,M,1.0,0000*55";

    // Initialisation reads the sourcetable over its own connection; fields 2, 4 and 12 of the
    // RTCM3 record are the mountpoint, the format and the NMEA flag.
    ASSERT_EQ(NtripInitialize("127.0.0.1", caster.portText().c_str(), "RTCM3", "rover", "secret", nullptr), 1);
    EXPECT_EQ(lastError(), "Sourcetable OK!");
    EXPECT_EQ(detail(2), "RTCM3");
    EXPECT_EQ(detail(4), "RTCM 3.2");
    EXPECT_EQ(detail(12), "1");

    // The count is read after initialisation, so the check below measures only the stream
    // connection that the fetch loop opens.
    const int connectionsBefore = NtripGetConnectionCount();
    std::string got;
    char buf[4096];
    // The replay can arrive across several calls; 20 calls bound the loop, and each call passes
    // the position so the caster can record it.
    for (int call = 0; call < 20 && got.size() < config.replay.size(); ++call) {
        const int r = NtripGetCorrectionData(buf, sizeof buf, gga.c_str());
        ASSERT_GT(r, 0) << lastError();
        got.append(buf, static_cast<std::size_t>(r));
    }
    EXPECT_EQ(got, config.replay);
    EXPECT_EQ(NtripGetConnectionCount(), connectionsBefore + 1);
    ASSERT_TRUE(caster.waitForGgaLines(1, testwait::scaled(std::chrono::seconds(5))));
    EXPECT_EQ(caster.ggaLines().front(), gga);

    // The User-Agent comes from the library's version block.
    const std::vector<std::string> requests = caster.requests();
    // The sourcetable request goes out under the library's own agent name, and the stream request
    // under that name with the program's name in front.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nUser-Agent: NTRIP VexaNtripClientLib/1.2.3.0\r\n"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nUser-Agent: NTRIP Tervio+VexaNtripClientLib/1.2.3.0\r\n"), std::string::npos);
    EXPECT_EQ(NtripShutdown(), 0);
    // A second shutdown finds nothing to close.
    EXPECT_EQ(NtripShutdown(), -1);
}

// Initialisation needs no password for the sourcetable, so the caster's 401 first shows up at the
// fetch, and the call after it waits out the reconnect interval instead of trying again.
TEST(CorrfeedApi, AWrongPasswordIsTheCastersServerError) {
    CasterConfig config;
    config.user = "rover";
    config.password = "secret";
    FakeCaster caster(config);
    ASSERT_EQ(NtripInitialize("127.0.0.1", caster.portText().c_str(), "RTCM3", "rover", "wrong", nullptr), 1);
    char buf[64];
    EXPECT_EQ(NtripGetCorrectionData(buf, sizeof buf, nullptr), NtripServerError);
    EXPECT_EQ(lastError(), "Server error: 401 Unauthorized");
    EXPECT_EQ(NtripGetCorrectionData(buf, sizeof buf, nullptr), NtripReconnectWait);
}

}  // namespace
