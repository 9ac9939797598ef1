// The reader's state machine, hooks and waitable receives against a scripted port.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "Clock.h"
#include "SerialEngine.h"
#include "TestFrames.h"
#include "WaitFor.h"

using namespace satio;
using namespace satiotest;
using testwait::waitFor;

namespace {

// A port whose reads come from a script: bytes, 0 (nothing) or -1 (error); an empty script reads 0.
// An empty read stands for a read whose time-out has passed and returns at once: one that gave the
// processor away would wait a time slice on a busy host, for each of the 2,001 empty reads that
// time the reader out.
class ScriptedPort final : public ComBase {
public:
    std::mutex m;
    std::deque<std::pair<int, Bytes>> reads;   // (result, bytes)
    std::atomic<int> emptyReads{0};
    std::atomic<int> opens{0};
    std::atomic<int> resets{0};
    bool refuseReopen = true;   // like a real device that is still open
    std::atomic<int> writeResult{-2};   // -2: write everything
    std::function<void(const Bytes&)> onWrite;
    Bytes written;

    ScriptedPort() {
        state_ = kOpen;
        setField(record_.description, "Scripted");
        setField(record_.portName, "/dev/ttyFAKE0");
        setField(record_.devicePath, "/dev/ttyFAKE0");
    }
    void feed(const Bytes& b) {
        std::lock_guard lock(m);
        reads.emplace_back(static_cast<int>(b.size()), b);
    }
    void feedResult(int r) {
        std::lock_guard lock(m);
        reads.emplace_back(r, Bytes{});
    }
    int Com_Open(const _TComChannelDetails*) override {
        ++opens;
        if (state_ == kOpen && refuseReopen) return kFailed;
        state_ = kOpen;
        return kOpen;
    }
    int Com_Close() override { return state_ = kClosed; }
    int Com_Reset() override {
        ++resets;
        return Com_Close();
    }
    int Com_Read(void* buf, unsigned n) override {
        std::pair<int, Bytes> next{0, {}};
        {
            std::lock_guard lock(m);
            if (!reads.empty()) {
                next = std::move(reads.front());
                reads.pop_front();
                if (next.first > static_cast<int>(n)) {   // longer than one read: the rest stays
                    reads.emplace_front(next.first - static_cast<int>(n), Bytes(next.second.begin() + n, next.second.end()));
                    next.second.resize(n);
                    next.first = static_cast<int>(n);
                }
            }
        }
        if (next.first == 0) {
            ++emptyReads;
            return 0;
        }
        if (next.first < 0) return kFailed;
        std::memcpy(buf, next.second.data(), next.second.size());
        return next.first;
    }
    int Com_Write(const void* buf, unsigned n) override {
        Bytes b(static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(buf) + n);
        {
            std::lock_guard lock(m);
            written.insert(written.end(), b.begin(), b.end());
        }
        if (onWrite) onWrite(b);
        return writeResult == -2 ? static_cast<int>(n) : writeResult.load();
    }
    int Com_ResetDriver() override { return -1; }
};

struct Recorder {
    std::mutex m;
    std::vector<int> states;
    std::vector<std::pair<int, Bytes>> frames;
    std::thread::id lastStateThread;
    static void callback(int, int type, void* data, int len, void* user) {
        auto* r = static_cast<Recorder*>(user);
        std::lock_guard lock(r->m);
        if (type == MsgPortState) {
            EXPECT_EQ(len, 4);
            r->states.push_back(*static_cast<std::int32_t*>(data));
            r->lastStateThread = std::this_thread::get_id();
        } else {
            const auto* p = static_cast<const std::uint8_t*>(data);
            r->frames.emplace_back(type, Bytes(p, p + len));
        }
    }
    std::vector<int> statesCopy() {
        std::lock_guard lock(m);
        return states;
    }
    std::size_t frameCount() {
        std::lock_guard lock(m);
        return frames.size();
    }
};

struct Rig {
    ScriptedPort* port;
    platform::FakeClock clock;
    Recorder rec;
    std::unique_ptr<SerialEngine> engine;
    explicit Rig(int mask = -1) {
        auto p = std::make_unique<ScriptedPort>();
        port = p.get();
        engine = std::make_unique<SerialEngine>(std::move(p), 7, &Recorder::callback, mask, &rec,
                                                [this](int ms) { clock.advance(ms); });
    }
    void start() { engine->Start(); }
};

const std::string kGga = nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");

}  // namespace

TEST(Engine, SilentDeviceTimesOutThenReopenFailsToFatal) {
    Rig rig;
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.engine->GetPortState() == PortFatalError; }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(rig.rec.statesCopy(), (std::vector<int>{PortTimeout, PortFatalError}));
    EXPECT_EQ(rig.port->emptyReads.load(), SerialEngine::kEmptyReadsBeforeTimeout + 1);
    EXPECT_EQ(rig.port->opens.load(), SerialEngine::kOpenFailuresBeforeFatal);
    EXPECT_EQ(rig.clock.nowMs(), 1'000'000 + 4 * SerialEngine::kRetryPauseMs);   // a pause between failures
    ASSERT_TRUE(waitFor([&] { return !rig.engine->IsRunning(); }));
}

TEST(Engine, DataAfterEmptyReadsGivesOneActiveThenErrorWalksToConnected) {
    Rig rig;
    rig.port->refuseReopen = false;
    for (int i = 0; i < 5; ++i) rig.port->feedResult(0);
    rig.port->feed(bytesOf("abc"));
    rig.port->feed(bytesOf("def"));
    rig.port->feed(bytesOf("ghi"));
    rig.port->feedResult(-1);
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.rec.statesCopy().size() >= 5; }));
    const auto states = rig.rec.statesCopy();
    // Reopened, the reader reads on: the silence after the script times it out.
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 5),
              (std::vector<int>{PortActive, PortError, PortClosed, PortConnected, PortTimeout}));
    EXPECT_EQ(rig.port->resets.load(), 1);
}

TEST(Engine, TwoHooksEachGetTheirOwnFrames) {
    Recorder all;   // outlives the engine, whose reader may still call its hook
    Rig rig(10);
    ASSERT_GT(rig.engine->Hook(&Recorder::callback, -1, &all), 0);
    rig.port->feed(cat(bytesOf(kGga + "\r\n"), cmr(10)));
    rig.start();
    ASSERT_TRUE(waitFor([&] { return all.frameCount() == 2; }));
    EXPECT_EQ(rig.rec.frameCount(), 1u);   // mask 10: the sentence only
    EXPECT_EQ(rig.rec.frames[0].first, MsgNmea);
    EXPECT_EQ(all.frames[0].first, MsgNmea);
    EXPECT_EQ(all.frames[1].first, MsgCmr);
    EXPECT_EQ(rig.engine->UnHook(12345), 0);
    EXPECT_EQ(rig.engine->UnHook(0), 0);   // the device's own hook is not given out
}

TEST(Engine, TwoHooksWithRtcm2SniffersBothReportEveryFrame) {
    Recorder second;   // outlives the engine, whose reader may still call its hook
    Rig rig(MsgRtcm2);
    rig.engine->Hook(&Recorder::callback, MsgRtcm2, &second);
    Rtcm2Encoder enc;
    Bytes stream;
    for (unsigned i = 0; i < 4; ++i) stream = cat(stream, enc.frame(1, 2, i, {0x123456, 0x0F00F0}));
    rig.port->feed(stream);
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.rec.frameCount() == 4 && second.frameCount() == 4; }));
}

TEST(Engine, SendRcvCatchesAReplyThatArrivesDuringTheWrite) {
    Rig rig(-1);
    rig.port->refuseReopen = false;   // an idle reader that times out reopens and reads on
    rig.port->onWrite = [&](const Bytes&) { rig.port->feed(bytesOf("[VERSION]1.0\r")); };
    rig.start();
    char buf[64];
    const int n = rig.engine->SendRcvMsg("[VERSION]\r\n", 11, "[VERSION]", MsgNctAscii, buf, sizeof buf, 5000);
    ASSERT_EQ(n, 13);
    EXPECT_STREQ(buf, "[VERSION]1.0");
}

TEST(Engine, WaitableMatchingAndCopyCut) {
    Rig rig(-1);
    char small[512], large[1024], any[64];
    char zero[4] = {'x', 'x', 'x', 'x'};
    std::memset(small, 0x7F, sizeof small);
    auto* w512 = rig.engine->AddWaitableRcv(nullptr, MsgRtcm3, nullptr, small, sizeof small, false);
    auto* w1024 = rig.engine->AddWaitableRcv("never there", MsgRtcm3, nullptr, large, sizeof large, false);
    auto* wZero = rig.engine->AddWaitableRcv(nullptr, MsgRtcm3, nullptr, zero, 0, false);
    auto* wAny = rig.engine->AddWaitableRcv("[VERSION]", MsgAny, nullptr, any, sizeof any, false);
    auto* wPrio1 = rig.engine->AddWaitableRcv("GGA", MsgNmea, nullptr, nullptr, 0, true);
    auto* wPrio2 = rig.engine->AddWaitableRcv("GGA", MsgNmea, nullptr, nullptr, 0, true);
    const Bytes frame600 = rtcm3Frame(Bytes(594, 0x42));
    rig.port->feed(cat(cat(frame600, bytesOf("[VERSION]2.5\r")), bytesOf(kGga + "\r\n")));
    rig.start();   // after the feed: a reader left idle long enough times out and gives up
    ASSERT_TRUE(waitFor([&] { return rig.rec.frameCount() == 3; }));
    EXPECT_TRUE(w512->done && w1024->done && wZero->done && wAny->done);
    EXPECT_EQ(w512->length, 511);
    EXPECT_EQ(small[511], '\0');
    EXPECT_EQ(std::memcmp(small, frame600.data(), 511), 0);
    EXPECT_EQ(w1024->length, 600);   // RTCM 3 waitables take frames by type alone
    EXPECT_EQ(large[600], '\0');
    EXPECT_EQ(wZero->length, 0);
    EXPECT_EQ(std::string(zero, 4), "xxxx");   // size 0: nothing written, not even a NUL
    EXPECT_EQ(wAny->type, MsgNctAscii);
    EXPECT_STREQ(any, "[VERSION]2.5");
    EXPECT_TRUE(wPrio1->done);    // the priority sweep stops at the first match
    EXPECT_FALSE(wPrio2->done);
    for (auto* w : {w512, w1024, wZero, wAny, wPrio1, wPrio2}) rig.engine->RemoveWaitableRcv(w);
}

namespace {
// A caller that waits for "OK" again as soon as its first "OK" has come, the way a command
// sequence does: the new receive is registered while the reader still delivers the first reply.
struct NextCommand {
    SerialEngine* engine = nullptr;
    WaitableRcv* next = nullptr;
    static void callback(int, int type, void* data, int len, void* user) {
        auto* n = static_cast<NextCommand*>(user);
        if (type != MsgNctAscii || n->next) return;
        if (std::string(static_cast<const char*>(data), static_cast<std::size_t>(len)).find("OK") == std::string::npos) return;
        n->next = n->engine->AddWaitableRcv("OK", MsgNctAscii, nullptr, nullptr, 0, false);
    }
};
}  // namespace

TEST(Engine, AFrameReachesTheWaitingReceivesOnceHoweverManyHooksFrameIt) {
    Recorder second, third, cmrHook;   // outlive the engines, whose readers may still call their hooks
    NextCommand command;
    Rig rig(-1);
    command.engine = rig.engine.get();
    rig.engine->Hook(&NextCommand::callback, MsgNctAscii, &command);
    rig.engine->Hook(&Recorder::callback, -1, &second);
    rig.engine->Hook(&Recorder::callback, MsgNmea | MsgNctAscii, &third);
    auto* pool1 = rig.engine->AddWaitableRcv("GGA", MsgNmea, nullptr, nullptr, 0, true);
    auto* pool2 = rig.engine->AddWaitableRcv("GGA", MsgNmea, nullptr, nullptr, 0, true);
    rig.port->feed(cat(bytesOf(kGga + "\r\n"), bytesOf("[OK]\r")));
    rig.start();
    ASSERT_TRUE(waitFor([&] { return second.frameCount() == 2 && third.frameCount() == 2; }));
    EXPECT_EQ(rig.rec.frameCount(), 2u) << "every hook still gets every frame it frames";
    EXPECT_TRUE(pool1->done);
    EXPECT_FALSE(pool2->done) << "one sentence is one job for the pool, not one per hook";
    ASSERT_NE(command.next, nullptr);
    EXPECT_FALSE(command.next->done) << "the reply to the last command does not answer the next";
    // A type only a later hook frames still reaches the receives, from that hook.
    Rig cmrOnly(MsgNmea);
    cmrOnly.engine->Hook(&Recorder::callback, MsgCmr, &cmrHook);
    cmrOnly.port->refuseReopen = false;   // an idle reader that times out reopens and reads on
    cmrOnly.port->onWrite = [&](const Bytes&) { cmrOnly.port->feed(cmr(10)); };
    cmrOnly.start();
    char buf[64];
    EXPECT_GT(cmrOnly.engine->SendRcvMsg("?", 1, nullptr, MsgCmr, buf, sizeof buf, 5000), 0);
    for (auto* w : {pool1, pool2, command.next}) rig.engine->RemoveWaitableRcv(w);
}

TEST(Engine, ReceiveOfATypeNoHookFramesTimesOut) {
    Rig rig(10);
    rig.start();
    rig.port->feed(bytesOf("[VERSION]2.5\r"));
    char buf[64];
    EXPECT_EQ(rig.engine->RcvMsg(nullptr, MsgNctAscii, buf, sizeof buf, 200), -1);
}

TEST(Engine, ShortWriteReportsErrorOnTheWritingThread) {
    Rig rig(10);
    rig.port->writeResult = 2;
    EXPECT_EQ(rig.engine->SendMsg("abcdef", 6), 2);
    EXPECT_EQ(rig.engine->GetPortState(), PortError);
    EXPECT_EQ(rig.rec.statesCopy(), std::vector<int>{PortError});
    EXPECT_EQ(rig.rec.lastStateThread, std::this_thread::get_id());
}

namespace {
struct Reentrant {
    SerialEngine* engine = nullptr;
    int hookId = 0;
    Recorder added;
    std::atomic<int> frames{0};
    std::atomic<int> sends{0};
    static void unhookSelf(int, int type, void*, int, void* user) {
        auto* r = static_cast<Reentrant*>(user);
        if (type == MsgPortState) return;
        ++r->frames;
        EXPECT_EQ(r->engine->UnHook(r->hookId), 1);   // inside its own callback
        EXPECT_GT(r->engine->Hook(&Recorder::callback, -1, &r->added), 0);   // starts with the next read
    }
    static void sendBack(int, int type, void*, int, void* user) {
        auto* r = static_cast<Reentrant*>(user);
        if (type == MsgPortState) return;
        r->engine->SendMsg("$ACK\r\n", 6);   // a callback that sends on its own device
        ++r->sends;
    }
};
}  // namespace

TEST(Engine, UnhookAndHookInsideACallbackAreSafe) {
    Reentrant r;   // outlives the engine, whose reader may still call its hooks
    Rig rig(0);
    r.engine = rig.engine.get();
    r.hookId = rig.engine->Hook(&Reentrant::unhookSelf, -1, &r);
    Bytes stream;
    for (int i = 0; i < 3; ++i) stream = cat(stream, bytesOf(kGga + "\r\n"));
    rig.port->feed(stream);
    // The sentence fed after the unhook must find a reader: an idle one that times out reopens
    // and reads on, however long this thread is held before feeding it.
    rig.port->refuseReopen = false;
    rig.start();
    ASSERT_TRUE(waitFor([&] { return rig.port->reads.empty(); }));
    // The hook removes itself from inside its first callback; unhooking it here would race with that.
    ASSERT_TRUE(waitFor([&] { return r.frames.load() >= 1; }));
    EXPECT_EQ(rig.engine->UnHook(r.hookId), 0);
    EXPECT_EQ(r.frames.load(), 1);   // removed at once: the rest of the read no longer reaches it
    rig.port->feed(bytesOf(kGga + "\r\n"));
    EXPECT_TRUE(waitFor([&] { return r.added.frameCount() >= 1; }));
}

TEST(Engine, CallbackThatSendsWhileAnotherThreadWritesShortDoesNotDeadlock) {
    Reentrant r;   // outlives the engine, whose reader may still call its hooks
    Rig rig(0);
    r.engine = rig.engine.get();
    rig.engine->Hook(&Reentrant::sendBack, -1, &r);
    Bytes stream;
    for (int i = 0; i < 200; ++i) stream = cat(stream, bytesOf(kGga + "\r\n"));
    rig.port->feed(stream);
    rig.port->refuseReopen = false;
    rig.start();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            rig.port->writeResult = 1;   // short writes: PortError from this thread
            rig.engine->SendMsg("xy", 2);
            rig.port->writeResult = -2;
        }
    });
    const bool finished = waitFor([&] { return r.sends.load() >= 200; }, std::chrono::milliseconds(20000));
    stop = true;
    writer.join();
    EXPECT_TRUE(finished);
}

TEST(Engine, HardResetStopsTheReaderAndGivesThePortResult) {
    Rig rig;
    rig.start();
    EXPECT_EQ(rig.engine->HardReset(), -1);
    EXPECT_FALSE(rig.engine->IsRunning());
    char name[64];
    EXPECT_EQ(rig.engine->GetDeviceFileName(name, sizeof name), 13);
    EXPECT_STREQ(name, "/dev/ttyFAKE0");
    EXPECT_EQ(rig.engine->GetDeviceDescription(name, 16), 15);
    EXPECT_STREQ(name, "ComPorts:Script");
}
