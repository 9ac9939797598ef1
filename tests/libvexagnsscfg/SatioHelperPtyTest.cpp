// The device wrapper on the real libSatio against the fake NavCom receiver on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "FakeNavcom.h"
#include "FreshPort.h"
#include "LastKnownPort.h"
#include "Satiohelper.h"
#include "TestFrames.h"
#include "ToolEnv.h"
#include "WaitFor.h"
#include "satio.h"

using fakereceiver::FakeNavcom;
using testwait::waitFor;
using vexacfg::SatioHelper;
using vexacfg::WaitableRcv;
using namespace std::chrono_literals;

namespace {

// Each test points libSatio at the fake receiver's pseudo-terminal, opens it through openFresh and
// waits until the port reports connected before sending anything, because the fake hears the line
// only at its own rate. The tests then check the bytes the receiver gets and the frames the
// wrapper's waiters get back. They also cover opening by description or by the remembered port,
// lending a host's device to the wrapper and hooking it, matching replies by the text they
// contain, and a handle the library does not know. ms scales every time limit through the shared
// wait helper.
int ms(int limit) { return testwait::scaledMs(limit); }

// Frames the host program's own hook saw.
struct HostSink {
    std::atomic<int> gga{0};
    // Installed as the host's own hook with the HostSink as user pointer; it counts only NMEA
    // frames longer than six bytes that contain "GGA", so the last test can see whether the host
    // still hears the receiver after the tool has let go.
    static void callback(int, int type, void* data, int len, void* user) {
        if (type == MsgNmea && len > 6 && std::strstr(static_cast<const char*>(data), "GGA"))
            ++static_cast<HostSink*>(user)->gga;
    }
};

class SatioHelperPty : public ::testing::Test {
protected:
    // Set before any open so the library lists the pseudo-terminal; the description test names
    // this same path.
    SatioHelperPty() { ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1); }
    DevHandle open(SatioHelper& h) {
        return vexatest::openFresh(rx, [&] { return h.OpenByFileName(rx->slavePath(), SatioHelper::kDefaultBaud); });
    }
    // Opened and at the receiver's rate: the fake hears the port from now on.
    static bool connected(SatioHelper& h) { return waitFor([&] { return h.GetDeviceState() >= PortConnected; }); }

    vexatest::ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
};

TEST_F(SatioHelperPty, PingGoesOutAsExactlyEightBytes) {
    SatioHelper helper;
    ASSERT_GT(open(helper), 0);
    ASSERT_TRUE(connected(helper));
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, ms(2000)), 0);
    ASSERT_EQ(rx->count("PING"), 1u);
    EXPECT_EQ(rx->line().received(), "[PING]\r\n");
    // Six characters of "[PING]" plus CR LF: nothing else is added to the line.
    EXPECT_EQ(rx->commands()[0].bytes.size(), 8u);
    char product[128];
    const int n = helper.SendAndWait("[PRODUCTINFO]", "PRODUCTINFO", MsgNctAscii, product, sizeof product, ms(2000));
    ASSERT_GT(n, 0);
    EXPECT_STREQ(product, "[PRODUCTINFO]VX-3000,SN 104270,L1L2 RTK");
}

TEST_F(SatioHelperPty, ControlBytesSurviveBothWays) {
    SatioHelper helper;
    ASSERT_GT(open(helper), 0);
    ASSERT_TRUE(connected(helper));
    const std::string raw("\x00\x0A\x0D\x11\x13", 5);
    // To the receiver: a frame with an explicit length, CR LF after its last byte.
    ASSERT_EQ(helper.Send(("[X]" + raw).data(), 8), 10);
    ASSERT_TRUE(waitFor([&] { return rx->line().received().size() >= 10; }));
    EXPECT_EQ(rx->line().received(), "[X]" + raw + "\r\n");
    // From the receiver: the same bytes inside a binary frame's body.
    char buf[64];
    WaitableRcv* w = helper.AddWaiter("[PVT1B]", MsgNctBinary, nullptr, buf, sizeof buf, false);
    ASSERT_TRUE(rx->sendBinary("PVT1B", satiotest::bytesOf(raw)));
    ASSERT_TRUE(w->event.wait(ms(3000)));
    // The body starts at byte 16 (7 + 9), the five raw bytes follow it, and five more bytes end
    // the frame: 26 in all.
    ASSERT_EQ(w->size, 7 + 9 + 5 + 5);
    EXPECT_EQ(std::string(buf + 16, 5), raw);
    helper.RemoveWaiter(w);
}

TEST_F(SatioHelperPty, AnAnyTypeWaiterHearsTheUnplug) {
    SatioHelper helper;
    ASSERT_GT(open(helper), 0);
    ASSERT_TRUE(connected(helper));
    char buf[32];
    WaitableRcv* w = helper.AddWaiter(nullptr, MsgAny, nullptr, buf, sizeof buf, false);
    rx->unplug();
    // State changes before the unplug may come first; the waiter is re-armed until a state below
    // "connected" arrives.
    bool sawDown = false;
    // At most 20 wake-ups; a scaled three-second silence ends the loop early and leaves sawDown
    // false.
    for (int i = 0; i < 20 && !sawDown; ++i) {
        if (!w->event.wait(ms(3000))) break;
        // A port-state frame carries the state as a four-byte integer in the waiter's buffer.
        if (w->type == MsgPortState && w->size == 4) {
            std::int32_t state;
            std::memcpy(&state, buf, 4);
            sawDown = state < PortConnected;
        }
        // Re-armed after every frame, state or not, since a done waiter takes nothing more.
        w->Rearm(sizeof buf, MsgAny);
    }
    EXPECT_TRUE(sawDown);
    helper.RemoveWaiter(w);
}

TEST_F(SatioHelperPty, OpensByDescriptionAndByTheRememberedPort) {
    SatioHelper helper;
    // Nothing is remembered yet, so no device is opened and the result is 0.
    EXPECT_EQ(helper.OpenLastKnownPort(), 0);
    // The description format is right but names no listed port, so nothing opens.
    EXPECT_EQ(helper.OpenByDescription("ComPorts:Extra port (/dev/none)", SatioHelper::kDefaultBaud), 0);
    const DevHandle first = vexatest::openFresh(rx, [&] {
        return helper.OpenByDescription("ComPorts:Extra port (" + rx->slavePath() + ")", SatioHelper::kDefaultBaud);
    });
    ASSERT_GT(first, 0);
    EXPECT_EQ(helper.OpenByDescription("no such port", SatioHelper::kDefaultBaud), 0);
    // A failed open leaves the device that is already open in place.
    EXPECT_EQ(helper.Device(), first);
    ASSERT_TRUE(connected(helper));
    char name[64];
    ASSERT_GT(helper.GetOpenDeviceFileName(name, sizeof name), 0);
    EXPECT_EQ(rx->slavePath(), name);

    ASSERT_TRUE(vexacfg::WriteLastKnownSerialPort(rx->slavePath()));
    const DevHandle second = helper.OpenLastKnownPort();
    ASSERT_GT(second, 0);
    // Opening the remembered port closes the device opened by description; the library answers -1
    // for a closed handle.
    EXPECT_EQ(GNSS_GetDeviceState(first), -1) << "the earlier device was closed";
    ASSERT_TRUE(connected(helper));
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, ms(2000)), 0);
    helper.Close();
    EXPECT_EQ(GNSS_GetDeviceState(second), -1);
}

TEST_F(SatioHelperPty, HookedCloseLeavesTheHostsDeviceAndHook) {
    HostSink host;
    const DevHandle device = vexatest::openFresh(
        rx, [&] { return GNSS_OpenDevice(rx->slavePath().c_str(), 57600, &HostSink::callback, -1, &host); });
    ASSERT_GT(device, 0);
    ASSERT_TRUE(waitFor([&] { return GNSS_GetDeviceState(device) >= PortConnected; }));
    HookId toolHook = 0;
    {
        SatioHelper helper;
        // The wrapper takes the host's open device and adds its own hook to it without opening
        // anything.
        helper.HookDevice(device);
        toolHook = helper.Hook();
        ASSERT_GT(toolHook, 0);
        char buf[128];
        WaitableRcv* w = helper.AddWaiter("GGA", MsgNmea, nullptr, buf, sizeof buf, false);
        ASSERT_TRUE(rx->sendGga());
        ASSERT_TRUE(w->event.wait(ms(3000)));
        EXPECT_NE(std::strstr(buf, "$GPGGA,"), nullptr);
        EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, ms(2000)), 0);
        helper.RemoveWaiter(w);
        helper.Close();
        // A second Close must not remove the hook again or close the lent device.
        helper.Close();
    }
    // Unhooking returns 0 because the tool's hook was already removed by Close.
    EXPECT_EQ(GNSS_UnHookDevice(device, toolHook), 0) << "the tool's hook is gone";
    EXPECT_GE(GNSS_GetDeviceState(device), PortConnected) << "the lent device stays open";
    const int before = host.gga.load();
    ASSERT_TRUE(rx->sendGga());
    EXPECT_TRUE(waitFor([&] { return host.gga.load() > before; })) << "the host's hook still hears the receiver";
    GNSS_CloseDevice(device);
}

TEST_F(SatioHelperPty, RepliesAreMatchedByContainedTextSoADistractionAnswersAnOkWait) {
    // The receiver's own acknowledgement never comes; another text message that merely contains
    // "OK" satisfies the wait, as replies are told apart only by the text they contain.
    rx->handle("REFNAME", [](const FakeNavcom::Command&) {
        return std::vector<std::string>{FakeNavcom::textLine("[USEPROFILE]\"OK_SITE\"")};
    });
    SatioHelper helper;
    ASSERT_GT(open(helper), 0);
    ASSERT_TRUE(connected(helper));
    char reply[64];
    // "OK" appears inside the distracting reply's text, so the wait ends on it and the copied
    // reply is that frame.
    EXPECT_GT(helper.SendAndWait("[REFNAME] \"BASE\"", "OK", MsgNctAscii, reply, sizeof reply, ms(2000)), 0);
    EXPECT_STREQ(reply, "[USEPROFILE]\"OK_SITE\"");
    EXPECT_EQ(rx->commands().back().bytes, "[REFNAME] \"BASE\"\r\n");
}

TEST_F(SatioHelperPty, AnUnknownLentHandleHooksNothing) {
    SatioHelper helper;
    // A handle the library does not know gives no hook; after this the state query and SendAndWait
    // both return -1.
    helper.HookDevice(4242);
    EXPECT_EQ(helper.Hook(), 0);
    EXPECT_EQ(helper.GetDeviceState(), -1);
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, 50), -1);
    helper.Close();
}

TEST_F(SatioHelperPty, TheReceiverHearsNothingAtAnotherRate) {
    // The pseudo-terminal starts at its default rate; until the tool's side is set to 57600 the
    // fake drops what it gets.
    const int fd = ::open(rx->slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "[PING]\r\n", 8), 8);
    EXPECT_TRUE(waitFor([&] { return rx->line().bytesDropped() >= 8; }));
    EXPECT_EQ(rx->count("PING"), 0u);
    ::close(fd);
}

}  // namespace
