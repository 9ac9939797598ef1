// The NTRIP client thread over the real corrfeed library against casters on 127.0.0.1: the fake
// caster (position upstream, corrections to the receivers' send function, a stalled caster while
// the thread is stopped) and RTKLIB's str2str as an independent caster.
#include <gtest/gtest.h>

#include "FakeCaster.h"
#include "Ntrip_test.h"
#include "corrfeed.h"
#include "Str2strPeer.h"
#include "WaitFor.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock;
using fakecaster::CasterConfig;
using fakecaster::CasterFailure;
using fakecaster::FakeCaster;
using testwait::scaled;
using testwait::waitFor;

constexpr auto kDataBound = 15s;
// corrfeed's calls each end within its 10 s socket time-out; the thread then ends.
constexpr auto kJoinBound = 25s;

const std::string kGga = "$GPGGA,120000.00,5209.0000,N,00522.8000,E,4,12,0.8,1.2,M,45.0,M,1,0001*55";

std::string rtcmCapture() {
    return FakeCaster::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
}

// Stands in for the receivers: every block the forwarding sends to a device, in order.
class ReceiverSink final : public ICorrectionTargets {
public:
    void SendToDevice(int handle, std::span<const uint8_t> block) override {
        std::lock_guard lock(mutex_);
        if (handle == kDevice) bytes_.append(block.begin(), block.end());
    }
    bool PortOpen(TCorrectionPort) const override { return false; }
    bool OpenPort(TCorrectionPort) override { return false; }
    void WritePort(TCorrectionPort, std::span<const uint8_t>) override {}
    std::string bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    // The hand-over as the main window makes it, but forwarding at once instead of queueing.
    TNtripHandOver handOver() {
        return [this](std::vector<uint8_t> block) {
            TCorrectionRouting routing;
            routing.SendToComGps = true;
            routing.UseLibSatio = true;
            routing.GnssDevice1 = kDevice;
            ForwardCorrections(routing, *this, block);
        };
    }
    static constexpr int kDevice = 5;

private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

TNtripConfig configFor(const std::string& port, const std::string& mountpoint, const std::string& user,
                       const std::string& password) {
    return TNtripConfig{"127.0.0.1", port, mountpoint, user, password};
}

TEST(NtripCaster, PositionGoesUpOnlyOnceSuppliedAndCorrectionsReachTheReceiver) {
    const std::string rtcm = rtcmCapture();
    FakeCaster caster({.mountpoint = "RTCM3", .user = "rover", .password = "secret", .wantsGga = true,
                       .replay = rtcm, .replayPeriodMs = 200});
    ReceiverSink receiver;
    {
        TNtripThread thread(configFor(caster.portText(), "RTCM3", "rover", "secret"), receiver.handOver());
        EXPECT_EQ(thread.GetStatusText(), kNtripWaitingGgaText);
        EXPECT_EQ(caster.connectionsAccepted(), 0u) << "connected before any position was known";
        thread.SetNtripGGA(kGga + "\r\n");

        ASSERT_TRUE(caster.waitForGgaLines(1, scaled(kDataBound)));
        EXPECT_EQ(caster.ggaLines().front(), kGga);
        ASSERT_TRUE(waitFor([&] { return receiver.bytes().find(rtcm) != std::string::npos; }, kDataBound))
            << "status: " << thread.GetStatusText();
        const TNtripStatus s = thread.Status();
        EXPECT_EQ(s.State, 3);
        EXPECT_GT(s.DataCount, 0);
        EXPECT_EQ(s.Details.Mountpoint, "RTCM3");
        EXPECT_EQ(s.Details.Network, "FAKE");
        EXPECT_EQ(s.Details.Country, "NLD");
        EXPECT_EQ(s.Details.Nmea, "1");
    }
    // The caster saw the sourcetable request and then only mountpoint requests with our position.
    const std::vector<std::string> requests = caster.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET / HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /RTCM3 HTTP/1.1\r\n", 0), 0u);
}

TEST(NtripCaster, StopsWithinTheSocketTimeOutWhileTheCasterStalls) {
    CasterConfig config;
    config.replay = rtcmCapture();
    config.replayPeriodMs = 200;
    FakeCaster caster(config);
    ReceiverSink receiver;
    auto thread = std::make_unique<TNtripThread>(configFor(caster.portText(), "RTCM3", "", ""), receiver.handOver());
    thread->SetNtripGGA(kGga);
    ASSERT_TRUE(waitFor([&] { return !receiver.bytes().empty(); }, kDataBound));

    // The stream is cut and every new request is read but never answered.
    const std::size_t before = caster.connectionsAccepted();
    caster.setFailure(CasterFailure::Stall);
    ASSERT_TRUE(waitFor([&] { return caster.connectionsAccepted() > before; }, kDataBound));
    EXPECT_GE(thread->Status().FailCount, 1) << "a cut stream counts as a failure";

    auto ended = std::async(std::launch::async, [&] { thread.reset(); });
    ASSERT_EQ(ended.wait_for(scaled(kJoinBound)), std::future_status::ready) << "the thread did not end";
}

// ---- RTKLIB str2str as the caster --------------------------------------------------------------------

// str2str with a TCP server input and an NTRIP caster output on loopback; the capture is pushed
// into the input every 100 ms while the test runs.
class Str2strNtrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (str2strpeer::Str2strPeer::executable().empty()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
        std::string why;
        ASSERT_TRUE(peer_.start(why)) << why;
        casterPort_ = peer_.casterPort();
        rtcm_ = rtcmCapture();
        peer_.startFeeding(rtcm_, scaled(kDataBound + kJoinBound));
    }

    str2strpeer::Str2strPeer peer_;
    unsigned casterPort_ = 0;
    std::string rtcm_;
};

TEST_F(Str2strNtrip, CorrectionsFromAnIndependentCasterReachTheReceiver) {
    ReceiverSink receiver;
    {
        TNtripThread thread(configFor(std::to_string(casterPort_), "MOUNTB", "user", "pass"), receiver.handOver());
        thread.SetNtripGGA(kGga);
        ASSERT_TRUE(waitFor([&] { return receiver.bytes().find(rtcm_) != std::string::npos; }, kDataBound))
            << "status: " << thread.GetStatusText();
        const TNtripServerDetails d = thread.Status().Details;
        EXPECT_EQ(d.Identifier, "ident");
        EXPECT_EQ(d.Format, "RTCM 3.2");
        EXPECT_EQ(d.NavSystem, "GPS");
        EXPECT_EQ(d.Network, "TEST");
        EXPECT_EQ(d.Country, "NLD");
        EXPECT_EQ(d.Nmea, "1");
        EXPECT_EQ(thread.GetStatusText(), kNtripReceivingText);
    }
}

}  // namespace
