// The device wrapper over a fake receiver library: framing, opening, hooking, and the waiter pool,
// all driven by hand on the test's thread (no ports, no threads).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "LastKnownPort.h"
#include "Satiohelper.h"
#include "ToolEnv.h"

using vexacfg::SatioApi;
using vexacfg::SatioHelper;
using vexacfg::WaitableRcv;

namespace {

// The fake library's state: what is listed, what is open, what was sent.
struct FakeSatio {
    std::vector<std::pair<std::string, std::string>> listed;   // (description, file name)
    std::map<int, std::string> open;                            // handle -> file name
    int nextHandle = 7;
    std::vector<int> closed;
    std::vector<std::pair<int, int>> unhooked;                  // (device, hook)
    int hooks = 0;
    std::vector<std::string> sent;
    bool answer = true;
    std::string reply = "[PING]";
    int state = PortConnected;
    // A scripted receiver: each wait takes the next step, whose frames the wrapper is handed during
    // the wait as libSatio's reader thread hands them, and ends with the step's result; a plain
    // send is answered with `onSend`.
    using Frames = std::vector<std::pair<int, std::string>>;
    struct Step {
        Frames during;
        int result;
    };
    std::deque<Step> steps;
    Frames onSend;
    SatioHelper* reader = nullptr;
    std::function<void()> sending;   // called as a plain send goes out
};
FakeSatio* fake = nullptr;
int listToken = 0;

// Frames as libSatio's reader thread hands them to the wrapper.
void handOver(const FakeSatio::Frames& frames) {
    for (const auto& [type, bytes] : frames) {
        std::string copy = bytes;
        SatioHelper::OnReceive(1, type, copy.data(), static_cast<int>(copy.size()), fake->reader);
    }
}

const SatioApi& fakeApi() {
    static const SatioApi api{
        [] { return reinterpret_cast<DeviceList>(&listToken); },
        [](DeviceList) {},
        [](DeviceList) { return static_cast<int>(fake->listed.size()); },
        [](DeviceList, unsigned i, char* dst, int len) {
            if (i >= fake->listed.size()) return -1;
            std::snprintf(dst, static_cast<std::size_t>(len), "%s", fake->listed[i].first.c_str());
            return static_cast<int>(std::strlen(dst));
        },
        [](DeviceList, unsigned i, char* dst, int len) {
            if (i >= fake->listed.size()) return -1;
            std::snprintf(dst, static_cast<std::size_t>(len), "%s", fake->listed[i].second.c_str());
            return static_cast<int>(std::strlen(dst));
        },
        [](const char* name, int, SerMsgCallback, int, void*) {
            for (const auto& entry : fake->listed)
                if (entry.second == name) {
                    fake->open[fake->nextHandle] = name;
                    return fake->nextHandle++;
                }
            return 0;
        },
        [](DevHandle h, const char* data, int len) {
            if (!fake->open.count(h)) return -1;
            fake->sent.emplace_back(data, static_cast<std::size_t>(len));
            if (fake->sending) fake->sending();
            handOver(fake->onSend);
            return len;
        },
        [](DevHandle h, const char*, SerMsgType, void* buf, int size, int) {
            if (!fake->open.count(h) || !fake->answer) return -1;
            if (size == 0) return 0;
            std::snprintf(static_cast<char*>(buf), static_cast<std::size_t>(size), "%s", fake->reply.c_str());
            return static_cast<int>(std::strlen(static_cast<char*>(buf)));
        },
        [](DevHandle h, const char* data, int len, const char*, SerMsgType, void* buf, int size, int) {
            if (!fake->open.count(h)) return -1;
            fake->sent.emplace_back(data, static_cast<std::size_t>(len));
            if (!fake->steps.empty()) {
                const FakeSatio::Step step = fake->steps.front();
                fake->steps.pop_front();
                handOver(step.during);
                return step.result;
            }
            if (!fake->answer) return -1;
            if (size == 0) return 0;
            std::snprintf(static_cast<char*>(buf), static_cast<std::size_t>(size), "%s", fake->reply.c_str());
            return static_cast<int>(std::strlen(static_cast<char*>(buf)));
        },
        [](DevHandle h) { return fake->open.count(h) ? fake->state : -1; },
        [](DevHandle h) {
            fake->closed.push_back(h);
            fake->open.erase(h);
        },
        [](DevHandle) { return 0; },
        [](const char*) { return 0; },
        [](DevHandle, char*, int) { return 0; },
        [](DevHandle h, char* dst, int len) {
            if (!fake->open.count(h)) return 0;
            std::snprintf(dst, static_cast<std::size_t>(len), "%s", fake->open[h].c_str());
            return static_cast<int>(std::strlen(dst));
        },
        [](DevHandle h, SerMsgCallback, int, void*) { return fake->open.count(h) ? ++fake->hooks : 0; },
        [](DevHandle h, int hook) {
            fake->unhooked.emplace_back(h, hook);
            return fake->open.count(h) && hook > 0 ? 1 : 0;
        }};
    return api;
}

class SatioHelperTable : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &state;
        state.listed = {{"ComPorts:Extra port (/dev/pts/91)", "/dev/pts/91"},
                        {"ComPorts:Extra port (/dev/pts/92)", "/dev/pts/92"}};
    }
    void TearDown() override { fake = nullptr; }
    // A frame as libSatio hands it over.
    static void deliver(SatioHelper& helper, int type, const std::string& bytes) {
        std::string copy = bytes;
        SatioHelper::OnReceive(1, type, copy.data(), static_cast<int>(copy.size()), &helper);
    }
    static std::string text(int type, const std::string& s) { return type == MsgNmea || type == MsgNctAscii ? s + '\0' : s; }

    vexatest::ToolEnv env;
    FakeSatio state;
};

TEST_F(SatioHelperTable, CommandsGoOutAsOneCrLfLine) {
    struct Case {
        std::string command;
        int length;
        std::string wire;
    };
    const std::string frame13 = std::string("[BOOTLOADB]\x0a\x02", 13) + std::string("\x0d\x0a\x00\x07", 4);
    const Case cases[] = {
        {"[PING]", 0, "[PING]\r\n"},
        {"[PING]\r\n", 0, "[PING]\r\n"},
        {"[A]\r\nB", 0, "[A]\r\nB"},                              // a line end anywhere: sent as it stands
        {frame13, static_cast<int>(frame13.size()), frame13 + "\r\n"},   // binary: always appended
        {std::string("AB\0CD", 5), 5, std::string("AB\0CD\r\n", 7)},
    };
    SatioHelper helper(fakeApi());
    ASSERT_GT(helper.OpenByFileName("/dev/pts/91", 57600), 0);
    for (const Case& c : cases) {
        state.sent.clear();
        EXPECT_EQ(helper.Send(c.command.data(), c.length), static_cast<int>(c.wire.size())) << c.command;
        ASSERT_EQ(state.sent.size(), 1u);
        EXPECT_EQ(state.sent[0], c.wire);
        state.sent.clear();
        helper.SendAndWait(c.command.data(), "X", MsgNctAscii, nullptr, 0, 10, c.length);
        ASSERT_EQ(state.sent.size(), 1u);
        EXPECT_EQ(state.sent[0], c.wire);
    }
    EXPECT_EQ(std::string("[PING]\r\n").size(), 8u);
}

TEST_F(SatioHelperTable, SendAndWaitResults) {
    SatioHelper helper(fakeApi());
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, 500), -1) << "no device";
    EXPECT_EQ(helper.Send("[PING]"), -1);
    EXPECT_EQ(helper.GetDeviceState(), -1);
    ASSERT_GT(helper.OpenByFileName("/dev/pts/91", 57600), 0);
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, 500), 0) << "answered, no buffer";
    char buf[16];
    state.reply = "[PRODUCTINFO]ABCDEFGHIJKLMNOP";
    EXPECT_EQ(helper.SendAndWait("[PRODUCTINFO]", "PRODUCTINFO", MsgNctAscii, buf, sizeof buf, 500), 15);
    EXPECT_EQ(helper.Receive("PRODUCTINFO", MsgNctAscii, buf, sizeof buf, 500), 15);
    state.answer = false;
    EXPECT_EQ(helper.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, 500), -1) << "time-out";
    EXPECT_EQ(helper.Receive("PING", MsgNctAscii, buf, sizeof buf, 500), -1);
    EXPECT_EQ(helper.GetDeviceState(), PortConnected);
    EXPECT_EQ(helper.SetBaud(19200), 0);
}

TEST_F(SatioHelperTable, OpeningAndClosing) {
    SatioHelper helper(fakeApi());
    EXPECT_EQ(helper.OpenLastKnownPort(), 0) << "nothing remembered";
    const DevHandle first = helper.OpenByDescription("ComPorts:Extra port (/dev/pts/92)", 57600);
    ASSERT_GT(first, 0);
    EXPECT_EQ(state.open[first], "/dev/pts/92");
    EXPECT_EQ(helper.OpenByDescription("ComPorts:extra port (/dev/pts/91)", 57600), 0) << "case counts";
    EXPECT_EQ(helper.Device(), first) << "an unmatched description keeps the open device";
    EXPECT_TRUE(state.closed.empty());
    char name[64];
    EXPECT_EQ(helper.GetOpenDeviceFileName(name, sizeof name), 11);
    EXPECT_STREQ(name, "/dev/pts/92");
    EXPECT_EQ(helper.GetDeviceCount(), 2);

    ASSERT_TRUE(vexacfg::WriteLastKnownSerialPort("/dev/pts/91"));
    const DevHandle second = helper.OpenLastKnownPort();
    ASSERT_GT(second, 0);
    EXPECT_EQ(state.closed, std::vector<int>{first}) << "an open closes the current device first";
    EXPECT_EQ(state.open[second], "/dev/pts/91");
    EXPECT_EQ(helper.OpenByFileName("/dev/pts/93", 57600), 0) << "not listed";
    EXPECT_EQ(state.closed, (std::vector<int>{first, second}));
    helper.Close();
    EXPECT_EQ(state.closed.size(), 2u) << "nothing open: nothing to close";
}

// Device names are taken whole however long they are (a /dev/serial/by-id/... link is often longer
// than 64 characters, a path may be thousands): found by description, opened, read back and
// remembered for the next start, which opens it again.
TEST_F(SatioHelperTable, LongDeviceNamesAreTakenWhole) {
    for (const std::size_t length : {63u, 64u, 80u, 255u, 256u, 300u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string name = "/dev/serial/by-id/" + std::string(length - 18, 'x');
        const std::string description = "ComPorts:Extra port (" + name + ")";
        state.listed.emplace_back(description, name);
        SatioHelper helper(fakeApi());
        const DevHandle device = helper.OpenByDescription(description, 57600);
        ASSERT_GT(device, 0);
        EXPECT_EQ(state.open[device], name);
        EXPECT_EQ(helper.DeviceDescription(2), description);
        EXPECT_EQ(helper.DeviceFileName(2), name);
        EXPECT_EQ(helper.OpenDeviceFileName(), name);
        ASSERT_TRUE(vexacfg::WriteLastKnownSerialPort(helper.OpenDeviceFileName()));
        const DevHandle again = helper.OpenLastKnownPort();
        ASSERT_GT(again, 0);
        EXPECT_EQ(state.open[again], name);
        helper.Close();
        state.listed.pop_back();
    }
    SatioHelper none(fakeApi());
    EXPECT_EQ(none.OpenDeviceFileName(), "") << "no device";
    EXPECT_EQ(none.DeviceFileName(0), "") << "no list";
}

TEST_F(SatioHelperTable, HookedCloseLeavesTheLentDeviceOpen) {
    state.open[3] = "/dev/pts/91";   // the host's device
    {
        SatioHelper helper(fakeApi());
        EXPECT_EQ(helper.HookDevice(3), 0);
        EXPECT_TRUE(helper.IsHooked());
        helper.Close();
        EXPECT_EQ(state.unhooked, (std::vector<std::pair<int, int>>{{3, 1}}));
        helper.Close();
        EXPECT_EQ(state.unhooked.size(), 1u) << "a second Close does nothing";
    }
    EXPECT_TRUE(state.closed.empty());
    EXPECT_EQ(state.open.count(3), 1u);

    SatioHelper unknown(fakeApi());
    unknown.HookDevice(42);   // not known to the library: no hook
    EXPECT_EQ(unknown.GetDeviceState(), -1);
    unknown.Close();
    EXPECT_EQ(state.unhooked.size(), 1u) << "no hook: nothing removed";
    EXPECT_TRUE(state.closed.empty());
}

TEST_F(SatioHelperTable, PriorityPoolAndOrdinaryWaiters) {
    SatioHelper helper(fakeApi());
    char a[64], b[64], c[64];
    WaitableRcv* pa = helper.AddWaiter("[", MsgNctAscii, nullptr, a, sizeof a, true);
    WaitableRcv* pb = helper.AddWaiter("[", MsgNctAscii, nullptr, b, sizeof b, true);
    WaitableRcv* oc = helper.AddWaiter("[", MsgNctAscii, nullptr, c, sizeof c, false);
    struct Step {
        const char* message;
        bool rearmA, rearmB, rearmC;   // what the owners give back before the message
        bool toA, toB, toC;
    };
    const Step steps[] = {
        {"[ONE]", false, false, false, true, false, true},   // first free priority waiter
        {"[TWO]", false, false, true, false, true, true},    // a done priority waiter is skipped
        {"[THREE]", false, false, true, false, false, true}, // all of the pool done: ordinary only
        {"[FOUR]", true, true, true, true, false, true},     // registration order again
        {"NOBRACKET", true, true, true, false, false, false},
    };
    std::uint64_t lastFill = 0;
    for (const Step& s : steps) {
        if (s.rearmA) pa->Rearm(sizeof a, MsgNctAscii);
        if (s.rearmB) pb->Rearm(sizeof b, MsgNctAscii);
        if (s.rearmC) oc->Rearm(sizeof c, MsgNctAscii);
        const bool wasA = pa->done, wasB = pb->done, wasC = oc->done;
        deliver(helper, MsgNctAscii, text(MsgNctAscii, s.message));
        EXPECT_EQ(pa->done && !wasA, s.toA) << s.message;
        EXPECT_EQ(pb->done && !wasB, s.toB) << s.message;
        EXPECT_EQ(oc->done && !wasC, s.toC) << s.message;
        if (s.toA) {
            EXPECT_STREQ(a, s.message);
        }
        if (s.toB) {
            EXPECT_STREQ(b, s.message);
        }
        if (s.toC) {
            EXPECT_STREQ(c, s.message);
            EXPECT_EQ(oc->size, static_cast<int>(std::strlen(s.message)) + 1) << "the NUL is counted";
            EXPECT_GT(oc->fillNumber, lastFill) << "fills are numbered in arrival order";
            lastFill = oc->fillNumber;
            EXPECT_TRUE(oc->event.wait(0));
        }
    }
    helper.RemoveWaiter(pa);
    helper.RemoveWaiter(pb);
    helper.RemoveWaiter(oc);
    EXPECT_EQ(helper.WaiterCount(), 0u);
}

// Each keyed pool takes every message (one of its free waiters); so do the unkeyed waiters together.
TEST_F(SatioHelperTable, EveryPoolTakesEveryMessage) {
    SatioHelper helper(fakeApi());
    int streamA = 0, streamB = 0;
    char buf[5][64];
    WaitableRcv* a1 = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, buf[0], 64, true, &streamA);
    WaitableRcv* a2 = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, buf[1], 64, true, &streamA);
    WaitableRcv* b1 = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, buf[2], 64, true, &streamB);
    WaitableRcv* b2 = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, buf[3], 64, true, &streamB);
    WaitableRcv* c1 = helper.AddWaiter(nullptr, MsgCmr, nullptr, buf[4], 64, true, &streamA);
    deliver(helper, MsgRtcm3, "\xD3one");
    EXPECT_TRUE(a1->done && !a2->done && b1->done && !b2->done && !c1->done);
    deliver(helper, MsgRtcm3, "\xD3two");
    EXPECT_TRUE(a2->done && b2->done);
    EXPECT_EQ(std::string(buf[1], 4), "\xD3two");
    EXPECT_EQ(std::string(buf[3], 4), "\xD3two");
    b1->Rearm(64, MsgRtcm3);
    deliver(helper, MsgRtcm3, "\xD3three");   // pool A all done: only B takes it
    EXPECT_EQ(std::string(buf[2], 6), "\xD3three");
    EXPECT_EQ(std::string(buf[0], 4), "\xD3one");
    for (WaitableRcv* w : {a1, a2, b1, b2, c1}) helper.RemoveWaiter(w);
}

// A waiter with a backlog loses nothing that arrives while it is full, hands it over in order on
// each re-arm, drops it when cleared, and at its limit drops the newest.
TEST_F(SatioHelperTable, QueuedWaiterHandsOverWhatArrivedWhileItWasFull) {
    SatioHelper helper(fakeApi());
    char buf[8];
    WaitableRcv* w = helper.AddQueuedWaiter("", MsgAny, buf, sizeof buf, 3);
    deliver(helper, 0, std::string("\x01", 1));   // a port-state notice first
    deliver(helper, MsgNctAscii, text(MsgNctAscii, "[A]"));
    deliver(helper, MsgNmea, text(MsgNmea, "$GPGGA,long"));   // cut to the buffer, as a direct fill
    deliver(helper, MsgNctAscii, text(MsgNctAscii, "[C]"));
    deliver(helper, MsgNctAscii, text(MsgNctAscii, "[D]"));   // the backlog is full: dropped
    struct Expect {
        int type;
        std::string bytes;
    };
    const Expect order[] = {{0, std::string("\x01", 1)}, {MsgNctAscii, std::string("[A]\0", 4)},
                            {MsgNmea, "$GPGGA,"}, {MsgNctAscii, std::string("[C]\0", 4)}};
    for (const Expect& e : order) {
        ASSERT_TRUE(w->event.wait(0));
        ASSERT_TRUE(w->done);
        EXPECT_EQ(w->type, e.type);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(w->size)), e.bytes);
        helper.Rearm(*w, sizeof buf, MsgAny);
    }
    EXPECT_FALSE(w->done) << "the backlog is empty: armed again";
    deliver(helper, MsgNctAscii, text(MsgNctAscii, "[E]"));
    deliver(helper, MsgNctAscii, text(MsgNctAscii, "[F]"));
    EXPECT_EQ(helper.ClearBacklog(*w), 1u);
    helper.Rearm(*w, sizeof buf, MsgAny);
    EXPECT_FALSE(w->done);
    helper.RemoveWaiter(w);
}

TEST_F(SatioHelperTable, EachWaiterCutsFromTheMessageLength) {
    SatioHelper helper(fakeApi());
    std::vector<char> small(512), big(2048);
    WaitableRcv* s = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, small.data(), 512, false);
    WaitableRcv* b = helper.AddWaiter(nullptr, MsgRtcm3, nullptr, big.data(), 2048, false);
    std::string frame(1024, '\x55');
    frame[0] = '\xD3';
    deliver(helper, MsgRtcm3, frame);
    EXPECT_EQ(s->size, 511);
    EXPECT_EQ(small[511], '\0');
    EXPECT_EQ(std::string(small.data(), 511), frame.substr(0, 511));
    EXPECT_EQ(b->size, 1024);
    EXPECT_EQ(big[1024], '\0');
    EXPECT_EQ(std::string(big.data(), 1024), frame);
    helper.RemoveWaiter(s);
    helper.RemoveWaiter(b);
}

TEST_F(SatioHelperTable, MatchingByTypeAndText) {
    struct Case {
        const char* name;
        const char* match;
        std::uint16_t waiterType;
        int msgType;
        std::string data;
        bool received;
        std::uint16_t typeAfter;
    };
    const std::string state4("\x04\x00\x00\x00", 4);
    const Case cases[] = {
        {"correction type ignores its text", "XYZ", MsgRtcm2, MsgRtcm2, "\x66\x55\x44", true, MsgRtcm2},
        {"correction type needs its type", "", MsgRtcm2, MsgRtcm3, "\xD3\x00", false, MsgRtcm2},
        {"any type takes a port state", "", MsgAny, MsgPortState, state4, true, MsgPortState},
        {"any type takes a GGA", "", MsgAny, MsgNmea, text(MsgNmea, "$GPGGA,1"), true, MsgNmea},
        {"any type still needs its text", "OK", MsgAny, MsgNmea, text(MsgNmea, "$GPGGA,1"), false, MsgAny},
        {"text and type", "OK", MsgNctAscii, MsgNctAscii, text(MsgNctAscii, "[PRODUCTINFO]OKTOPUS"), true, MsgNctAscii},
        {"text but another type", "OK", MsgNctAscii, MsgNmea, text(MsgNmea, "$OK"), false, MsgNctAscii},
        {"text after a NUL is not read", "OK", MsgNctBinary, MsgNctBinary, std::string("[X1B]\0OK", 8), false, MsgNctBinary},
        {"empty text takes its type", "", MsgNctBoot, MsgNctBoot, "[BOOTLOADB]\x02\x00", true, MsgNctBoot},
    };
    for (const Case& c : cases) {
        SatioHelper helper(fakeApi());
        char buf[64];
        WaitableRcv* w = helper.AddWaiter(c.match, c.waiterType, nullptr, buf, sizeof buf, false);
        deliver(helper, c.msgType, c.data);
        EXPECT_EQ(w->done.load(), c.received) << c.name;
        EXPECT_EQ(w->type, c.typeAfter) << c.name;
        if (c.received) {
            EXPECT_EQ(std::string(buf, static_cast<std::size_t>(w->size)), c.data) << c.name;
        }
        helper.RemoveWaiter(w);
    }
}

TEST_F(SatioHelperTable, OwnerMutexIsHeldWhileTheBufferIsWritten) {
    SatioHelper helper(fakeApi());
    std::mutex owner;
    char buf[16];
    WaitableRcv* w = helper.AddWaiter("", MsgAny, &owner, buf, sizeof buf, false);
    deliver(helper, MsgNmea, text(MsgNmea, "$GPGGA"));
    EXPECT_TRUE(w->done);
    EXPECT_TRUE(owner.try_lock()) << "released after the fill";
    owner.unlock();
    helper.RemoveWaiter(w);
}

// The gate between acknowledged commands and the requests before them, on a scripted receiver:
// each row's requests, with what came during and right after their waits, then a save. The
// receiver's last frames (a request's own late reply and its "[OK]") come from another thread a
// moment after the save was asked for. The save must go out only after them, and be done only on
// an "[OK]" of its own.
TEST_F(SatioHelperTable, AnAcknowledgedCommandGoesOnlyWhenNoEarlierRequestCanBeAnswered) {
    using Frames = FakeSatio::Frames;
    using namespace std::chrono_literals;
    const std::pair<int, std::string> gga{MsgNmea, text(MsgNmea, "$GPGGA,123519.00,6012.3456,N")};
    const std::pair<int, std::string> ok{MsgNctAscii, text(MsgNctAscii, "[OK]")};
    const int ggaLength = static_cast<int>(gga.second.size()) - 1;
    struct Request {
        bool poll;
        const char* command;
        const char* match;
        std::uint16_t type;
        Frames during;   // handed over in its wait
        int result;
        Frames after;    // right after its wait
    };
    struct Row {
        const char* name;
        std::vector<Request> requests;
        Frames late;     // from the receiver's thread, a moment after the save was asked for
        bool saveAnswered;
    };
    const Request timedOut{true, "[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, {}, -1, {}};
    const Request tookEarlierReply{true, "[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, {gga}, ggaLength, {ok}};
    const Row rows[] = {
        // A poll's late reply lands in the next poll's wait, its "[OK]" after it: the reply is the
        // first poll's, and the second poll's own reply and "[OK]" are still to come.
        {"a late reply in the next poll's wait, save never answered", {timedOut, tookEarlierReply}, {gga, ok}, false},
        {"a late reply in the next poll's wait, save answered", {timedOut, tookEarlierReply}, {gga, ok}, true},
        {"a chain of polls each taking the one before's reply",
         {timedOut, tookEarlierReply, tookEarlierReply, tookEarlierReply}, {gga, ok}, false},
        // A hook after the host's: libSatio ends the wait on the reply before this hook sees it,
        // and the acknowledgement follows the reply; so for a setting sent with a plain wait.
        {"a poll's reply that ends its wait before the hook sees it",
         {{true, "[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, {}, ggaLength, {}}}, {gga, ok}, false},
        {"a setting's reply that ends its wait before the hook sees it",
         {{false, "[NAVMEASUSE]L1,ON", "NAVMEASUSE", MsgNctAscii, {}, 17, {}}},
         {{MsgNctAscii, text(MsgNctAscii, "[NAVMEASUSE]L1,ON")}, ok}, false},
        {"a setting answered in its wait, acknowledged at once",
         {{false, "[NAVMEASUSE]L1,ON", "NAVMEASUSE", MsgNctAscii, {{MsgNctAscii, text(MsgNctAscii, "[NAVMEASUSE]L1,ON")}},
           17, {ok}}},
         {}, true},
        {"a poll answered and acknowledged in its wait", {{true, "[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, {gga, ok}, ggaLength, {}}},
         {}, true},
        {"a request whose reply is the acknowledgement",
         {{false, "[RTKMODE]BASECMR", "]", MsgNctAscii, {ok}, 4, {}}}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SatioHelper helper(fakeApi());
        state.reader = &helper;
        ASSERT_GT(helper.OpenByFileName("/dev/pts/91", 57600), 0);
        char reply[128];
        for (const Request& r : row.requests) {
            state.steps.push_back({r.during, r.result});
            const int got = r.poll ? helper.Poll(r.command, r.match, r.type, reply, sizeof reply, 500)
                                   : helper.SendAndWait(r.command, r.match, r.type, reply, sizeof reply, 500);
            EXPECT_EQ(got, r.result) << r.command;
            handOver(r.after);
        }
        // Set as the late frames begin: the save, let through by the last of them, may go out
        // before the receiver's thread has returned from handing it over.
        std::atomic<bool> lateCame{row.late.empty()};
        bool saveAfterLate = false;
        state.sending = [&] { saveAfterLate = lateCame.load(); };
        if (row.saveAnswered) state.onSend = {ok};
        std::thread receiver([&] {
            if (row.late.empty()) return;
            std::this_thread::sleep_for(300ms);
            lateCame = true;
            handOver(row.late);
        });
        const int saved = helper.SendAndWaitAck("[PROFILE]SAVEAS,\"SITE\"", 400);
        receiver.join();
        EXPECT_EQ(saved, row.saveAnswered ? 0 : -1) << "done only on its own acknowledgement";
        EXPECT_TRUE(saveAfterLate) << "sent once nothing before it could still be answered";
        state.sending = nullptr;
        state.onSend.clear();
        state.steps.clear();
        state.reader = nullptr;
    }
}

}  // namespace
