// The C entry points of the shared library against pseudo-terminals listed through
// SATIO_EXTRA_PORTS, including the replay of real captures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CaptureIndependent.h"
#include "FakeReceiver.h"
#include "WaitFor.h"
#include "satio.h"

extern char** environ;

using namespace satiotest;
using testwait::waitFor;

namespace {

// Each test process gets its own runtime folder, so parallel test processes do not meet the
// one-process lock; a child started by the OneProcess test inherits it on purpose.
const bool runtimeFolderSet = [] {
    if (!std::getenv("SATIO_TEST_CHILD")) {
        char tmpl[] = "/tmp/satio_rt_XXXXXX";
        if (const char* dir = ::mkdtemp(tmpl)) ::setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    return true;
}();

struct Sink {
    std::mutex m;
    std::vector<std::pair<int, std::string>> frames;
    std::vector<int> states;
    int closeFromCallback = 0;
    static void callback(int handle, int type, void* data, int len, void* user) {
        auto* s = static_cast<Sink*>(user);
        if (s->closeFromCallback && type != MsgPortState) GNSS_CloseDevice(handle);   // must be refused
        std::lock_guard lock(s->m);
        if (type == MsgPortState)
            s->states.push_back(*static_cast<int*>(data));
        else
            s->frames.emplace_back(type, std::string(static_cast<char*>(data), static_cast<std::size_t>(len)));
    }
    std::size_t count() {
        std::lock_guard lock(m);
        return frames.size();
    }
};

struct Port {
    fakereceiver::FakeReceiver rx;
    Port() { ::setenv("SATIO_EXTRA_PORTS", rx.slavePath().c_str(), 1); }
    const char* path() const { return rx.slavePath().c_str(); }
};

const std::string kGga = nmea("GPGGA,123519,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");

}  // namespace

TEST(Api, DeviceListTexts) {
    Port port;
    DeviceList list = GNSS_CreateDeviceList();
    ASSERT_NE(list, nullptr);
    const int count = GNSS_GetDeviceCount(list);
    ASSERT_GE(count, 1);
    int mine = -1;
    char name[256];
    for (int i = 0; i < count; ++i)
        if (GNSS_GetDeviceFileName(list, static_cast<unsigned>(i), name, sizeof name) > 0 && std::string(name) == port.path()) mine = i;
    ASSERT_GE(mine, 0);
    char desc[64];
    const std::string full = std::string("ComPorts:Extra port (") + port.path() + ")";
    EXPECT_EQ(GNSS_GetDeviceDescription(list, static_cast<unsigned>(mine), desc, sizeof desc), static_cast<int>(full.size()));
    EXPECT_EQ(full, desc);
    char small[16];
    EXPECT_EQ(GNSS_GetDeviceDescription(list, static_cast<unsigned>(mine), small, sizeof small), 15);
    EXPECT_EQ(full.substr(0, 15), small);
    char untouched[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(GNSS_GetDeviceDescription(list, static_cast<unsigned>(count), untouched, 4), -1);
    EXPECT_EQ(GNSS_GetDeviceFileName(list, static_cast<unsigned>(count), untouched, 4), -1);
    EXPECT_EQ(GNSS_GetDeviceFileName(list, static_cast<unsigned>(mine), untouched, 0), 0);
    EXPECT_EQ(std::string(untouched, 4), "abcd");
    GNSS_DestroyDeviceList(list);
    GNSS_DestroyDeviceList(nullptr);
    EXPECT_EQ(GNSS_GetDeviceCount(nullptr), 0);
}

TEST(Api, OpenFrameSendReceiveClose) {
    Port port;
    Sink sink;
    EXPECT_EQ(GNSS_OpenDevice("/dev/no-such-port", 115200, &Sink::callback, 10, &sink), 0);
    std::string upper = port.path();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(GNSS_OpenDevice(upper.c_str(), 115200, &Sink::callback, 10, &sink), 0);   // names compare exactly
    const int h = GNSS_OpenDevice(port.path(), 115200, &Sink::callback, 10, &sink);
    ASSERT_GE(h, 1);
    EXPECT_EQ(GNSS_OpenDevice(port.path(), 115200, &Sink::callback, 10, &sink), 0);   // a second open is refused
    EXPECT_GE(GNSS_GetDeviceState(h), PortConnected);

    ASSERT_TRUE(port.rx.send(kGga + "\r\n"));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    EXPECT_EQ(sink.frames[0].first, MsgNmea);
    EXPECT_EQ(sink.frames[0].second, kGga + std::string(1, '\0'));

    port.rx.answer("$PNCTSET,VERSION", "[VERSION]2.1.0\r\n");
    Sink all;
    const int hook = GNSS_HookDevice(h, &Sink::callback, -1, &all);
    ASSERT_GE(hook, 1);
    char reply[64];
    const int n = GNSS_SendRcvMsg(h, "$PNCTSET,VERSION\r\n", 18, nullptr, MsgNctAscii, reply, sizeof reply, 5000);
    EXPECT_EQ(n, 15);   // the frame length counts the terminating NUL
    EXPECT_STREQ(reply, "[VERSION]2.1.0");
    EXPECT_EQ(GNSS_RcvMsg(h, "nothing", MsgNctAscii, reply, sizeof reply, 50), -1);
    EXPECT_EQ(GNSS_SendMsg(h, "AB", 2), 2);
    EXPECT_EQ(GNSS_UnHookDevice(h, hook), 1);
    EXPECT_EQ(GNSS_UnHookDevice(h, hook), 0);

    char text[256];
    EXPECT_EQ(GNSS_GetOpenDeviceFileName(h, text, sizeof text), static_cast<int>(std::strlen(port.path())));
    EXPECT_STREQ(text, port.path());
    EXPECT_GT(GNSS_GetOpenDeviceDescription(h, text, sizeof text), 0);
    EXPECT_EQ(GNSS_DeviceReset(h), -1);   // a serial port: reader stopped, driver left alone
    GNSS_CloseDevice(h);

    // Unknown-handle results, one per call; a second close does nothing.
    GNSS_CloseDevice(h);
    for (int bad : {h, 0, -3}) {
        EXPECT_EQ(GNSS_SendMsg(bad, "x", 1), -1);
        EXPECT_EQ(GNSS_RcvMsg(bad, nullptr, MsgNmea, reply, sizeof reply, 10), -1);
        EXPECT_EQ(GNSS_SendRcvMsg(bad, "x", 1, nullptr, MsgNmea, reply, sizeof reply, 10), -1);
        EXPECT_EQ(GNSS_GetDeviceState(bad), -1);
        EXPECT_EQ(GNSS_DeviceReset(bad), 0);
        EXPECT_EQ(GNSS_GetOpenDeviceDescription(bad, text, sizeof text), 0);
        EXPECT_EQ(GNSS_GetOpenDeviceFileName(bad, text, sizeof text), 0);
        EXPECT_EQ(GNSS_HookDevice(bad, &Sink::callback, -1, &sink), 0);
        EXPECT_EQ(GNSS_UnHookDevice(bad, 1), 0);
    }
    EXPECT_EQ(GNSS_UsbDeviceReset("no-such-serial"), 0);
}

// A receiver on a USB adapter named by port number: the program's settings file ($TERVIO_HOME)
// names port 5's device in [ComPorts], here a link to the listed device as /dev/serial/by-id/ makes
// one. The link opens the device it points to; a port without a key is the built-in serial port.
TEST(Api, PortNumberOpensTheDeviceTheSettingsName) {
    Port port;
    Sink sink;
    char tmpl[] = "/tmp/satio_home_XXXXXX";
    const std::string home = ::mkdtemp(tmpl);
    const std::string link = home + "/usb-Receiver_1234-if00-port0";
    ASSERT_EQ(::symlink(port.path(), link.c_str()), 0);
    std::ofstream(home + "/Trendal.ini") << "[ComPorts]\r\nCOM5=" << link << "\r\nCOM6=/dev/no-such-port\r\n";
    ::setenv("TERVIO_HOME", home.c_str(), 1);
    const int none = GNSS_OpenDevice("COM6", 115200, &Sink::callback, 10, &sink);
    const int h = GNSS_OpenDevice("COM5", 115200, &Sink::callback, 10, &sink);
    ::unsetenv("TERVIO_HOME");
    std::filesystem::remove_all(home);
    EXPECT_EQ(none, 0);
    ASSERT_GE(h, 1);
    char text[256];
    EXPECT_GT(GNSS_GetOpenDeviceFileName(h, text, sizeof text), 0);
    EXPECT_STREQ(text, port.path()) << "the listed device behind the link";
    ASSERT_TRUE(port.rx.send(kGga + "\r\n"));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    GNSS_CloseDevice(h);
}

// A receiver named by a long link (a nested folder makes it 300 characters, beyond any short fixed
// buffer) opens by its whole name, whether the list holds the device it points to or the link
// itself; the open device's file name comes back whole.
TEST(Api, LongLinkOpensByItsWholeName) {
    Port port;
    char tmpl[] = "/tmp/satio_link_XXXXXX";
    const std::string folder = std::string(::mkdtemp(tmpl)) + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(folder);
    const std::string link = folder + "/usb-Receiver_GNSS_0123456789-if00-port0";
    ASSERT_GT(link.size(), 300u);
    ASSERT_EQ(::symlink(port.path(), link.c_str()), 0);
    const struct {
        const char* what;
        std::string listed, openName;
    } cases[] = {{"device listed", port.path(), port.path()}, {"link listed", link, link}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("SATIO_EXTRA_PORTS", c.listed.c_str(), 1);
        Sink sink;
        const int h = GNSS_OpenDevice(link.c_str(), 115200, &Sink::callback, 10, &sink);
        ASSERT_GE(h, 1);
        std::vector<char> text(PATH_MAX);
        EXPECT_EQ(GNSS_GetOpenDeviceFileName(h, text.data(), static_cast<int>(text.size())),
                  static_cast<int>(c.openName.size()));
        EXPECT_EQ(std::string(text.data()), c.openName);
        ASSERT_TRUE(port.rx.send(kGga + "\r\n"));
        EXPECT_TRUE(waitFor([&] { return sink.count() == 1; }));
        GNSS_CloseDevice(h);
    }
    ::setenv("SATIO_EXTRA_PORTS", port.path(), 1);
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path().parent_path());
}

TEST(Api, CloseFromItsOwnCallbackIsRefused) {
    Port port;
    Sink sink;
    sink.closeFromCallback = 1;
    const int h = GNSS_OpenDevice(port.path(), 115200, &Sink::callback, 10, &sink);
    ASSERT_GE(h, 1);
    ASSERT_TRUE(port.rx.send(kGga + "\r\n"));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    EXPECT_GE(GNSS_GetDeviceState(h), PortConnected);   // still registered
    GNSS_CloseDevice(h);
    EXPECT_EQ(GNSS_GetDeviceState(h), -1);
}

TEST(Api, HangUpWalksErrorClosedAndFatal) {
    Port port;
    Sink sink;
    const int h = GNSS_OpenDevice(port.path(), 115200, &Sink::callback, 10, &sink);
    ASSERT_GE(h, 1);
    port.rx.hangUp();
    ASSERT_TRUE(waitFor([&] { return GNSS_GetDeviceState(h) == PortFatalError; }, std::chrono::milliseconds(15000)));
    {
        std::lock_guard lock(sink.m);
        // A reopen may still catch the pty while it is being torn down, which adds one more round.
        ASSERT_GE(sink.states.size(), 3u);
        EXPECT_EQ(std::vector<int>(sink.states.begin(), sink.states.begin() + 2), (std::vector<int>{PortError, PortClosed}));
        EXPECT_EQ(sink.states.back(), PortFatalError);
    }
    EXPECT_EQ(GNSS_SendMsg(h, "x", 1), -1);
    EXPECT_EQ(GNSS_GetDeviceState(h), PortError);   // a write after the end stays in error
    GNSS_CloseDevice(h);
}

TEST(Api, CapturesReplayedThroughAPseudoTerminal) {
    struct Replay {
        const char* capture;
        int mask;
        int (*independent)(const Bytes&);
    };
    const Replay replays[] = {
        {"nmea-rtk.log", MsgNmea, &countNmeaLinesWithGoodChecksum},
        {"rtcm3.bndm.log", MsgRtcm3, &countRtcm3Frames},
        {"ublox-zed-f9t-rtcm3.log", -1, &countRtcm3Frames},
    };
    for (const Replay& r : replays) {
        SCOPED_TRACE(r.capture);
        Port port;
        Sink sink;
        const Bytes stream = fakereceiver::loadCapture(capturePath(r.capture));
        const int expected = r.independent(stream);
        const int h = GNSS_OpenDevice(port.path(), 115200, &Sink::callback, r.mask, &sink);
        ASSERT_GE(h, 1);
        ASSERT_TRUE(port.rx.play(stream, 512, std::chrono::milliseconds(0)));
        const int wantedType = r.mask == MsgNmea ? MsgNmea : MsgRtcm3;
        auto delivered = [&] {
            std::lock_guard lock(sink.m);
            int good = 0;
            for (const auto& [type, f] : sink.frames) {
                if (type != wantedType) continue;
                if (type == MsgNmea ? nmeaChecksumOk(f.substr(0, f.size() - 1)) : true) ++good;
            }
            return good;
        };
        EXPECT_TRUE(waitFor([&] { return delivered() >= expected; }, std::chrono::milliseconds(10000)));
        EXPECT_EQ(delivered(), expected);
        GNSS_CloseDevice(h);
    }
}

// The one-process rule: this process holds the lock after its first call; a child process started
// with the same runtime folder gets an empty list and no device.
TEST(OneProcess, SecondProcessGetsNothing) {
    if (std::getenv("SATIO_TEST_CHILD")) {
        Port port;
        DeviceList list = GNSS_CreateDeviceList();
        EXPECT_EQ(GNSS_GetDeviceCount(list), 0);
        GNSS_DestroyDeviceList(list);
        EXPECT_EQ(GNSS_OpenDevice(port.path(), 115200, nullptr, 10, nullptr), 0);
        return;
    }
    GNSS_DestroyDeviceList(GNSS_CreateDeviceList());   // takes the lock
    ::setenv("SATIO_TEST_CHILD", "1", 1);
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=OneProcess.SecondProcessGetsNothing";
    char* argv[] = {exe, filter, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, exe, nullptr, nullptr, argv, environ);
    ::unsetenv("SATIO_TEST_CHILD");
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
