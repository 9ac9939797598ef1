// The RTK diagnostics poller over a pseudo-terminal: its three requests in order, the decoded
// texts handed on, the time-out text of a message the receiver does not know, and a stop that
// waits for one cycle at most and leaves nothing registered.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "RtkThread.h"
#include "Satiohelper.h"
#include "ToolEnv.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using namespace vexacfg;
using namespace std::chrono_literals;

namespace {

class RtkPoller : public ::testing::Test {
protected:
    RtkPoller() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
    }
    ~RtkPoller() override {
        helper.Close();
        ::unsetenv("SATIO_EXTRA_PORTS");
    }
    void open() {
        ASSERT_GT(vexatest::openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), 57600); }), 0);
        ASSERT_TRUE(testwait::waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));
    }
    std::function<void(RtkTexts)> collect() {
        return [this](RtkTexts t) {
            std::lock_guard lock(m);
            for (auto& l : t.labels) shown[l.name] = l.text;
            ++updates;
        };
    }
    std::string label(const std::string& name) {
        std::lock_guard lock(m);
        return shown.count(name) ? shown[name] : std::string();
    }
    int count() {
        std::lock_guard lock(m);
        return updates;
    }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    SatioHelper helper;
    std::mutex m;
    std::map<std::string, std::string> shown;
    int updates = 0;
};

TEST_F(RtkPoller, AReceiverWithoutMovingBaseShowsItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(open());
    rx->handle("OUTPUT", [](const FakeNavcom::Command& c) {
        auto text = [](const FakeNavcom::Bytes& b) { return std::string(b.begin(), b.end()); };
        if (c.args == "RTKSTATUS1B,ONCE,,1") return std::vector<std::string>{text(FakeNavcom::rtkStatusFrame({}))};
        if (c.args == "PVT1B,ONCE,,1") return std::vector<std::string>{text(FakeNavcom::pvtFrame({}))};
        return std::vector<std::string>{};   // MBRTK1B is not known here
    });
    {
        RtkThread poller(helper, collect());
        // A cycle whose answer came after the poller's one-second wait shows a time-out for it; the
        // next cycle's answer shows again.
        EXPECT_TRUE(testwait::waitFor([&] { return label("Label2") == "Solution: RTK dual fixed(CMR+)"; }, 8000ms))
            << label("Label2");
        EXPECT_TRUE(testwait::waitFor([&] { return label("Label20") == "Position solution: 11 (8/3)"; }, 8000ms))
            << label("Label20");
        ASSERT_TRUE(testwait::waitFor([&] { return rx->count("OUTPUT") >= 6; }, 8000ms));
        EXPECT_EQ(label("Label21"), "Status: REQUEST TIMEOUT!");
        const auto commands = rx->commands();
        ASSERT_GE(commands.size(), 6u);
        const std::vector<std::string> cycle = {"[OUTPUT]RTKSTATUS1B,ONCE,,1\r\n", "[OUTPUT]PVT1B,ONCE,,1\r\n",
                                                "[OUTPUT]MBRTK1B,ONCE,,1\r\n"};
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(commands[i].bytes, cycle[i % 3]) << i;
        // The pause sits between the second and the third request.
        EXPECT_GE(commands[2].at - commands[1].at, 280ms);
        // A cycle: the two answered requests, the pause and one time-out, after which the cycle
        // starts again with its first request (the order above).
        EXPECT_GE(commands[3].at - commands[0].at, 1250ms);
        const auto stopAt = std::chrono::steady_clock::now();
        poller.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::milliseconds(testwait::scaledMs(RtkThread::kCycleMs)));
        EXPECT_FALSE(poller.IsRunning());
    }
    EXPECT_EQ(helper.WaiterCount(), 0u);
}

TEST_F(RtkPoller, ASilentReceiverStopsWithinOneCycle) {
    ASSERT_NO_FATAL_FAILURE(open());
    rx->setSilent("OUTPUT", true);
    RtkThread poller(helper, collect());
    ASSERT_TRUE(testwait::waitFor([&] { return count() >= 2; }, 5000ms));
    EXPECT_EQ(label("Label1"), "Status: REQUEST TIMEOUT!");
    EXPECT_EQ(label("Label13"), "Lat: REQUEST TIMEOUT!");
    EXPECT_EQ(label("Label15"), "Height: REQUEST TIMEOUT!");
    EXPECT_EQ(label("Label2"), "") << "the other labels keep their texts";
    const auto stopAt = std::chrono::steady_clock::now();
    poller.Stop();
    const auto took = std::chrono::steady_clock::now() - stopAt;
    EXPECT_LT(took, std::chrono::milliseconds(testwait::scaledMs(RtkThread::kCycleMs + 200)));
    EXPECT_FALSE(poller.IsRunning());
    EXPECT_EQ(helper.WaiterCount(), 0u);
    // Nothing of the stopped poller waits in the device library: a late MBRTK1B reaches whoever asks next.
    char reply[128] = {};
    rx->sendLater(std::string(reinterpret_cast<const char*>(FakeNavcom::mbRtkFrame({}).data()), FakeNavcom::mbRtkFrame({}).size()), 100ms);
    EXPECT_GT(helper.Receive("[MBRTK1B]", MsgNctBinary, reply, sizeof reply, 2000), 0);
}

}  // namespace
