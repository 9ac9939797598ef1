// The NTRIP client thread driven by a scripted client library and a fake clock: the four states,
// the counters and texts, the retry pacing, the hand-over, the running-thread slot, and the
// routing of ForwardCorrections.
#include <gtest/gtest.h>

#include "Ntrip_test.h"
#include "../support/TextOut.h"
#include "WaitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Upper limit passed to every waitFor below, so a test fails instead of hanging when the thread
// never reaches the state it waits for.
constexpr auto kBound = 10s;

using testwait::waitFor;

// One result of NtripGetCorrectionData: bytes (r > 0) or a code with its last-error text.
struct Reply {
    // A positive code delivers the first bytes of the reply; zero or a negative code is returned
    // unchanged with error as the last-error text.
    int code = 0;
    std::string bytes;
    std::string error;
};

// corrfeed's calls as a script. Calls are recorded with the fake clock's time; any overlap of two
// calls (two threads in the library at once) is counted.
class ScriptedLibrary final : public INtripLibrary {
public:
    // The clock is read only to stamp each Initialize call, so the retry test can measure the
    // spacing between attempts in fake time.
    explicit ScriptedLibrary(const platform::Clock& clock) : clock_(clock) {}

    int Initialize(const char*, const char*, const char* mountpoint, const char*, const char*, const char* gga) override {
        // Enter comes before the lock, so a second thread that calls in while the first holds the
        // mutex is still counted as an overlap even though the mutex serialises the two.
        Enter e(*this);
        std::lock_guard lock(mutex_);
        initTimes.push_back(clock_.nowMs());
        initGga.emplace_back(gga ? gga : "<null>");
        initMountpoints.emplace_back(mountpoint);
        // The last-error text follows the outcome: "Sourcetable OK!" on success, initError
        // otherwise; the thread's status text is checked against these strings.
        lastError_ = initOk ? "Sourcetable OK!" : initError;
        return initOk ? 1 : 0;
    }
    int ServerDetail(char* buf, int size, int field) override {
        Enter e(*this);
        std::lock_guard lock(mutex_);
        const auto it = fields.find(field);
        // A field number with no entry in fields yields empty text, which the thread must treat as
        // "leave the detail at its reset value".
        return copyText(it == fields.end() ? std::string() : it->second, buf, size);
    }
    int CorrectionData(void* buf, int size, const char* gga) override {
        Enter e(*this);
        std::lock_guard lock(mutex_);
        dataGga.emplace_back(gga ? gga : "<null>");
        // Once the script runs out, every further call answers with the reconnect-wait code, which
        // keeps the thread in its retry loop until the test ends it.
        if (replies.empty()) {
            lastError_ = "Reconnection interval not reached";
            return NtripReconnectWaitCode;
        }
        Reply r = replies.front();
        replies.pop_front();
        lastError_ = r.code > 0 ? "Server response OK" : r.error;
        if (r.code <= 0) return r.code;
        // The copy is limited to the caller's buffer size: a 5-byte reply read into a 3-byte
        // buffer returns 3 and drops the rest.
        const int n = std::min(size, static_cast<int>(r.bytes.size()));
        std::memcpy(buf, r.bytes.data(), static_cast<std::size_t>(n));
        return n;
    }
    int LastError(char* buf, int size) override {
        // LastError takes no Enter, so its calls never count as overlaps.
        std::lock_guard lock(mutex_);
        return copyText(lastError_, buf, size);
    }
    int ConnectionCount() override { return 7; }
    int Shutdown() override {
        Enter e(*this);
        ++shutdowns;
        return 0;
    }

    // Takes the mutex because the client thread appends to initTimes while tests poll this count.
    std::size_t initCount() const {
        std::lock_guard lock(mutex_);
        return initTimes.size();
    }

    static constexpr int NtripReconnectWaitCode = -2;

    // Public so tests can lock it before reading the recorded vectors while the client thread may
    // still be writing them.
    mutable std::mutex mutex_;
    bool initOk = true;
    std::string initError = "Mountpoint doesn't exist";
    // Maps a field number passed to ServerDetail to the text it returns.
    std::map<int, std::string> fields;
    // Consumed front first, one entry per CorrectionData call.
    std::deque<Reply> replies;
    std::vector<platform::Millis> initTimes;
    std::vector<std::string> initGga, initMountpoints, dataGga;
    std::atomic<int> shutdowns{0};
    std::atomic<int> inside{0};
    // Number of entries made while another call was already inside; the slot test expects zero.
    std::atomic<int> overlaps{0};

private:
    struct Enter {
        // fetch_add returns the earlier count, so any nonzero value means another call is still
        // inside the library.
        explicit Enter(ScriptedLibrary& l) : lib(l) {
            if (lib.inside.fetch_add(1) != 0) ++lib.overlaps;
        }
        ~Enter() { --lib.inside; }
        ScriptedLibrary& lib;
    };
    const platform::Clock& clock_;
    std::string lastError_;
};

// The third field reaches Initialize as the mountpoint, as the first test checks.
const TNtripConfig kConfig{"caster.example", "2101", "RTCM3", "rover", "secret"};
// A complete, '$'-led position sentence, sent with and without a line end.
const std::string kGga = "$GPGGA,120000.00,5209.0000,N,00522.8000,E,4,12,0.8,1.2,M,45.0,M,1,0001*55";

// Collects what the thread hands over.
struct Blocks {
    std::mutex mutex;
    std::vector<std::string> got;
    TNtripHandOver handOver() {
        // The lambda captures this, so the Blocks object must outlive the thread it is given to.
        return [this](std::vector<uint8_t> b) {
            std::lock_guard lock(mutex);
            got.emplace_back(b.begin(), b.end());
        };
    }
    std::vector<std::string> copy() {
        std::lock_guard lock(mutex);
        return got;
    }
};

// A clock that moves only when told to and counts how often it is read. The thread takes each
// retry pause's deadline from the clock after its visible step (the count, the status text), so
// a test that moves the time as soon as it sees the step may move it before the deadline is taken,
// and the thread then waits for a move that never comes. waitUntilPausing() waits until the
// clock has been read twice more: the deadline has been taken and the pause is running.
class PauseWatchClock final : public platform::Clock {
public:
    platform::Millis nowMs() const override {
        // Every read is counted, including reads from the client thread; both counters are atomic
        // because the test thread and the client thread touch them at once.
        ++reads_;
        return now_.load();
    }
    void advance(platform::Millis ms) { now_ += ms; }
    bool waitUntilPausing() const {
        // The count is taken at the call, so only reads made after the test saw the visible step
        // count toward the two; returns false once kBound runs out.
        const long start = reads_.load();
        return waitFor([&] { return reads_.load() >= start + 2; }, kBound);
    }
    // The next retry pause, once the thread is in it.
    bool endPause() {
        if (!waitUntilPausing()) return false;
        // Moving by exactly one retry pause is enough to release a pause whose deadline was taken
        // at the current time.
        advance(kNtripRetryPauseMs);
        return true;
    }

private:
    std::atomic<platform::Millis> now_{1'000'000};
    mutable std::atomic<long> reads_{0};
};

class NtripThreadTest : public ::testing::Test {
protected:
    // Declared before lib because lib keeps a reference to it; members are built in declaration
    // order.
    PauseWatchClock clock;
    ScriptedLibrary lib{clock};
    Blocks blocks;
};

TEST_F(NtripThreadTest, ConnectsOnlyOnceAUsablePositionSentenceArrives) {
    TNtripThread thread(kConfig, blocks.handOver(), lib, clock);
    EXPECT_EQ(thread.GetStatusText(), kNtripWaitingGgaText);
    // Not a position yet: empty, five characters, no leading '$'.
    for (const char* unusable : {"", "$GPGG", "GPGGA,120000.00,5209.0000,N"}) {
        // Each unusable sentence is followed by a full retry pause, giving the thread the chance
        // to connect with it if it wrongly accepted it.
        thread.SetNtripGGA(unusable);
        clock.advance(kNtripRetryPauseMs);
    }
    // The line end is appended to check that it is stripped before the sentence reaches
    // Initialize.
    thread.SetNtripGGA(kGga + "\r\n");
    ASSERT_TRUE(waitFor([&] { return lib.initCount() >= 1; }, kBound));
    std::lock_guard lock(lib.mutex_);
    EXPECT_EQ(lib.initGga.front(), kGga) << "the first connection must carry the first usable sentence, without its line end";
    EXPECT_EQ(lib.initMountpoints.front(), "RTCM3");
}

TEST_F(NtripThreadTest, FailedInitialisationRetriesOncePerSecondWithoutCountingAFailure) {
    // Every Initialize fails, so the thread should stay in state 1 and retry.
    lib.initOk = false;
    TNtripThread thread(kConfig, blocks.handOver(), lib, clock);
    thread.SetNtripGGA(kGga);
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return lib.initCount() >= attempt; }, kBound));
        // Waiting for the failure text as well as the count makes sure the thread finished the
        // attempt before the pause is ended.
        ASSERT_TRUE(waitFor([&] { return thread.GetStatusText() == "Mountpoint doesn't exist"; }, kBound));
        ASSERT_TRUE(clock.endPause());
    }
    const TNtripStatus s = thread.Status();
    EXPECT_EQ(s.State, 1);
    EXPECT_EQ(s.FailCount, 0);
    EXPECT_EQ(s.DataCount, 0);
    std::lock_guard lock(lib.mutex_);
    // With the fake clock moved by exactly one pause per loop, consecutive stamps differ by at
    // least kNtripRetryPauseMs, e.g. 1,000,000 then 1,000,000 plus one pause.
    for (std::size_t i = 1; i < lib.initTimes.size(); ++i)
        EXPECT_GE(lib.initTimes[i] - lib.initTimes[i - 1], kNtripRetryPauseMs) << "attempt " << i + 1;
}

TEST_F(NtripThreadTest, ReceivesCountsFailuresAndHandsOverExactBlocks) {
    lib.fields = {{2, "RTCM3"}, {3, "Delft"}, {4, "RTCM 3.2"}, {5, "1004(1),1005(10)"}, {7, "GPS+GLO"},
                  {8, "TEST"}, {9, "NLD"}, {12, ""}};
    // In order: five data bytes, an error code, a zero (closed connection), then three bytes with
    // an embedded NUL that must survive the hand-over intact.
    lib.replies = {{5, "ABCDE", ""}, {-5, "", "Server error: 401 Unauthorized"}, {0, "", "No correction data"},
                   {3, std::string("x\0z", 3), ""}};
    std::atomic<int> throwOnce{1};
    auto collect = blocks.handOver();
    auto handOver = [&](std::vector<uint8_t> b) {
        // The block is recorded before the throw, so the expected block lists also show that a
        // throwing hand-over still received its block.
        collect(b);
        // exchange(0) lets only the first call throw; the thread must carry on and still deliver
        // the second block.
        if (throwOnce.exchange(0)) throw std::runtime_error("hand-over full");
    };
    {
        // The inner scope ends the thread before the shutdown count is checked.
        TNtripThread thread(kConfig, handOver, lib, clock);
        thread.SetNtripGGA(kGga);
        struct Step {
            int data, fails, lastLength;
            const char* status;
            std::vector<std::string> blocks;
        };
        // Each row is a retry pause the thread holds until the clock moves on.
        const Step steps[] = {
            {1, 1, 0, "Server error: 401 Unauthorized", {"ABCDE"}},
            {1, 2, 0, "No correction data", {"ABCDE"}},  // a closed connection is no data
            {2, 3, 0, "Reconnection interval not reached", {"ABCDE", std::string("x\0z", 3)}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.status);
            ASSERT_TRUE(waitFor([&] { return thread.Status().FailCount == step.fails; }, kBound));
            const TNtripStatus s = thread.Status();
            // The thread stays in state 3 across data and failures; only FailCount and DataCount
            // move, and LastLength is 0 after each failure.
            EXPECT_EQ(s.State, 3);
            EXPECT_EQ(s.DataCount, step.data);
            EXPECT_EQ(s.LastLength, step.lastLength);
            EXPECT_EQ(s.StatusText, step.status);
            EXPECT_EQ(blocks.copy(), step.blocks);
            ASSERT_TRUE(clock.endPause());
        }
        const TNtripServerDetails d = thread.Status().Details;
        EXPECT_EQ(d.Mountpoint, "RTCM3");
        EXPECT_EQ(d.Identifier, "Delft");
        EXPECT_EQ(d.FormatDetails, "1004(1),1005(10)");
        EXPECT_EQ(d.NavSystem, "GPS+GLO");
        EXPECT_EQ(d.Country, "NLD");
        // Field 12 is scripted as empty text, so Nmea must keep the value it had before details
        // were read.
        EXPECT_EQ(d.Nmea, "u") << "an empty field keeps its reset value";
        std::lock_guard lock(lib.mutex_);
        ASSERT_FALSE(lib.dataGga.empty());
        EXPECT_EQ(lib.dataGga.front(), kGga);
    }
    EXPECT_EQ(lib.shutdowns.load(), 1) << "the ending thread closes the caster connection once";
}

TEST(NtripStatusText, StatesZeroAndTwoHaveFixedTexts) {
    // States 0 and 2 ignore the text passed in; states 1 and 3 show it unchanged.
    EXPECT_EQ(NtripStatusText(0, "Receiving data"), kNtripWaitingGgaText);
    EXPECT_EQ(NtripStatusText(1, "Mountpoint doesn't exist"), "Mountpoint doesn't exist");
    EXPECT_EQ(NtripStatusText(2, "Sourcetable OK!"), kNtripCollectingText);
    EXPECT_EQ(NtripStatusText(3, "Receiving data"), "Receiving data");
}

TEST_F(NtripThreadTest, SlotNeverRunsTwoThreadsOnTheLibraryWhileGgaComesFromOtherThreads) {
    TNtripThreadSlot slot(lib, clock);
    // Before Create there is no thread, so this call and Status must be harmless no-ops.
    slot.SetNtripGGA(kGga);  // no thread: nothing happens
    EXPECT_FALSE(slot.Has());
    EXPECT_FALSE(slot.Status().has_value());
    slot.SetHandOver(blocks.handOver());

    std::atomic<bool> done{false};
    // Each hammer thread keeps writing sentences and reading status while the main thread replaces
    // the client thread; b sends only the first 40 characters of the sentence.
    auto hammer = [&](const std::string& gga) {
        while (!done) {
            slot.SetNtripGGA(gga);
            (void)slot.Status();
        }
    };
    std::thread a(hammer, kGga), b(hammer, kGga.substr(0, 40));
    constexpr int kRestarts = 5;
    for (int i = 0; i < kRestarts; ++i) {
        // Each Create replaces the running thread; waiting for the matching Initialize count makes
        // sure every new thread reached the library before it is replaced.
        slot.Create(kConfig);
        ASSERT_TRUE(slot.Has());
        ASSERT_TRUE(waitFor([&] { return lib.initCount() >= static_cast<std::size_t>(i + 1); }, kBound));
    }
    // Free runs while the hammers are still calling, so freeing is also tested against concurrent
    // use.
    slot.Free();
    done = true;
    a.join();
    b.join();
    EXPECT_FALSE(slot.Has());
    // One shutdown per created thread shows that each replaced thread closed its connection
    // exactly once.
    EXPECT_EQ(lib.shutdowns.load(), kRestarts);
    EXPECT_EQ(lib.overlaps.load(), 0) << "two client threads were inside the library at once";
}

TEST(NtripCallDataHandler, SwallowsTheHandlersException) {
    int calls = 0;
    const std::vector<uint8_t> block{1, 2, 3};
    // The handler's exception must not leave CallDataHandler, and a null handler must be skipped;
    // calls stays at 1.
    CallDataHandler([&](std::span<const uint8_t> b) {
        ++calls;
        EXPECT_EQ(b.size(), 3u);
        throw std::runtime_error("port gone");
    }, block);
    CallDataHandler(nullptr, block);
    EXPECT_EQ(calls, 1);
}

// ---- ForwardCorrections --------------------------------------------------------------------------------

class RecordingTargets final : public ICorrectionTargets {
public:
    // Indexed by the port's integer value; the tests map 0, 1 and 2 to gps, machine and machine2.
    bool open[3] = {false, false, false};
    bool opens[3] = {false, false, false};  // whether OpenPort succeeds
    std::vector<std::string> log;

    void SendToDevice(int handle, std::span<const uint8_t> block) override {
        log.push_back("dev" + std::to_string(handle) + ":" + std::string(block.begin(), block.end()));
    }
    bool PortOpen(TCorrectionPort p) const override { return open[static_cast<int>(p)]; }
    bool OpenPort(TCorrectionPort p) override {
        log.push_back(std::string("open ") + name(p));
        // OpenPort stores the scripted outcome in open, so a port opened on demand reports open on
        // later PortOpen calls.
        open[static_cast<int>(p)] = opens[static_cast<int>(p)];
        return open[static_cast<int>(p)];
    }
    void WritePort(TCorrectionPort p, std::span<const uint8_t> block) override {
        log.push_back(std::string(name(p)) + ":" + std::string(block.begin(), block.end()));
    }
    static const char* name(TCorrectionPort p) {
        switch (p) {
            case TCorrectionPort::Gps: return "gps";
            case TCorrectionPort::Machine: return "machine";
            case TCorrectionPort::Machine2: return "machine2";
        }
        // Reached only for a value outside the three named ports.
        return "?";
    }
};

struct RouteCase {
    const char* name;
    TCorrectionRouting routing;
    bool gpsOpen, machineOpen, machine2Open, machine2Opens;
    std::vector<std::string> expected;
};

class ForwardCorrectionsTest : public ::testing::TestWithParam<RouteCase> {};

// Only machine2 can be opened on demand (opens[2]); a write to an unopened port that was never
// opened would show in the log.
TEST_P(ForwardCorrectionsTest, SendsTheBlockWhereTheSettingsSay) {
    const RouteCase& c = GetParam();
    RecordingTargets t;
    t.open[0] = c.gpsOpen;
    t.open[1] = c.machineOpen;
    t.open[2] = c.machine2Open;
    t.opens[2] = c.machine2Opens;
    const std::string block = "RTCM";
    // The log records device sends, open attempts and port writes in call order, so the expected
    // lists also fix the order of targets.
    ForwardCorrections(c.routing, t, std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
    EXPECT_EQ(t.log, c.expected);
}

// Routing fields: SendToComGps, SendToComHalvoric2, UseLibSatio, DualRTK, GnssDevice1, GnssDevice2.
INSTANTIATE_TEST_SUITE_P(Routes, ForwardCorrectionsTest, ::testing::Values(
    RouteCase{"Off", {false, false, true, true, 1, 2}, true, true, true, true, {}},
    RouteCase{"LibSatioOne", {true, false, true, false, 1, 2}, true, true, true, true, {"dev1:RTCM"}},
    RouteCase{"LibSatioDual", {true, false, true, true, 1, 2}, false, false, false, false, {"dev1:RTCM", "dev2:RTCM"}},
    RouteCase{"LibSatioDevicesClosed", {true, false, true, true, 0, 0}, true, true, false, false, {}},
    RouteCase{"LibSatioDualSecondClosed", {true, false, true, true, 3, 0}, true, true, false, false, {"dev3:RTCM"}},
    RouteCase{"SerialOne", {true, false, false, false, 1, 2}, true, true, false, false, {"gps:RTCM"}},
    RouteCase{"SerialDual", {true, false, false, true, 1, 2}, true, true, false, false, {"gps:RTCM", "machine:RTCM"}},
    RouteCase{"SerialPortsClosed", {true, false, false, true, 1, 2}, false, false, false, false, {}},
    RouteCase{"SecondMachinePortOpen", {false, true, true, false, 1, 2}, false, false, true, false, {"machine2:RTCM"}},
    RouteCase{"SecondMachinePortOpenedOnDemand", {false, true, false, false, 0, 0}, false, false, false, true,
              {"open machine2", "machine2:RTCM"}},
    RouteCase{"SecondMachinePortWillNotOpen", {false, true, false, false, 0, 0}, false, false, false, false, {"open machine2"}},
    RouteCase{"BothTargets", {true, true, true, false, 1, 0}, false, false, true, false, {"dev1:RTCM", "machine2:RTCM"}}),
    [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

// Even with every route enabled, an empty block triggers no send and no attempt to open a port.
TEST(ForwardCorrections, EmptyBlockGoesNowhere) {
    RecordingTargets t;
    ForwardCorrections({true, true, true, true, 1, 2}, t, {});
    EXPECT_TRUE(t.log.empty());
}

}  // namespace
