// The terminal's reader over a pseudo-terminal: every message handed on as a copy with its type,
// none lost in a burst, nothing while paused, and its waiter gone when it stops.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "Satiohelper.h"
#include "TerminalReader.h"
#include "ToolEnv.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using namespace vexacfg;

TEST(TerminalReader, HandsOnEveryMessageExceptWhilePaused) {
    vexatest::ToolEnv env;
    auto rx = std::make_unique<FakeNavcom>();
    ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
    SatioHelper helper;
    ASSERT_GT(vexatest::openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), 57600); }), 0);
    ASSERT_TRUE(testwait::waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));

    std::mutex m;
    std::vector<std::pair<int, std::string>> got;
    auto count = [&] {
        std::lock_guard lock(m);
        return got.size();
    };
    {
        TerminalReader reader(helper, [&](int type, std::string bytes) {
            std::lock_guard lock(m);
            got.emplace_back(type, std::move(bytes));
        });
        ASSERT_EQ(reader.Start(), satio::GenThread::kStarted);
        ASSERT_TRUE(testwait::waitFor([&] { return helper.WaiterCount() == 1; }));
        auto seen = [&](int type, const std::string& text) {
            std::lock_guard lock(m);
            for (const auto& [t, bytes] : got)
                if (t == type && std::string(bytes.c_str()) == text) return true;
            return false;
        };
        // Each message is sent once: one arriving while the last is still being handed on waits
        // for its turn, so none is lost.
        auto sendOnceSeen = [&](const std::string& text) {
            rx->send(FakeNavcom::textLine(text));
            return testwait::waitFor([&] { return seen(MsgNctAscii, text); });
        };
        ASSERT_TRUE(sendOnceSeen("[PING]")) << "with its type";
        // A burst in one write, each message microseconds after the last: every one arrives.
        {
            const std::size_t from = count();
            constexpr int kBurst = 40;
            std::string burst;
            for (int i = 0; i < kBurst; ++i) burst += FakeNavcom::textLine("[BURST]" + std::to_string(i));
            ASSERT_TRUE(rx->send(burst));
            ASSERT_TRUE(testwait::waitFor([&] { return count() >= from + kBurst; })) << count() - from;
            std::lock_guard lock(m);
            for (int i = 0; i < kBurst; ++i)
                EXPECT_EQ(std::string(got[from + static_cast<std::size_t>(i)].second.c_str()), "[BURST]" + std::to_string(i))
                    << "in order";
        }
        reader.Pause();
        const std::size_t before = count();
        // Our own waiter tells when the messages sent while paused have all arrived.
        char mark[64] = {};
        WaitableRcv* marker = helper.AddWaiter("[MARK]", MsgNctAscii, nullptr, mark, sizeof mark, false);
        ASSERT_NE(marker, nullptr);
        for (int i = 0; i < 3; ++i) rx->sendGga();
        ASSERT_TRUE(rx->send(FakeNavcom::textLine("[MARK]")));
        ASSERT_TRUE(marker->event.wait(testwait::scaledMs(3000)));
        helper.RemoveWaiter(marker);
        // A reader already waiting when it was paused may take one more message; no others.
        EXPECT_LE(count(), before + 1);
        reader.Resume();
        EXPECT_TRUE(sendOnceSeen("[AFTER]"));
        reader.Pause();   // destroyed while paused: it resumes, stops and removes its waiter
    }
    EXPECT_EQ(helper.WaiterCount(), 0u);
    helper.Close();
    ::unsetenv("SATIO_EXTRA_PORTS");
}
