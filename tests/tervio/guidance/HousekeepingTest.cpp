/*
 * Tests the once-a-second housekeeping step (CheckNewSec) and the helpers it uses:
 * BuildReceiverStatus, DzColour, SideColour, SatCountFontSize and PlaceHudTexts. The fixture owns
 * all the state the step reads and writes and builds a fresh THousekeepingContext over it before
 * each call. Time moves only through a fake clock that the tests advance in whole seconds. Fakes
 * for the device library, the serial ports and the window hooks record calls and counts. The tests
 * then check what the step did: close and open sequences, the pacing of resets, colours kept in
 * state.Colours, and texts and colour changes in the returned result.
 */
#include "Housekeeping.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using platform::Millis;
using C = TPanelColour;

// Records every device-library call; opens hand out increasing handles unless told to fail.
class FakeDevices final : public IGnssDevices {
public:
    // Each entry holds a call name and its argument, in call order. Take empties the list, so each
    // check sees only the calls made since the previous check.
    std::vector<std::string> Calls;
    bool OpenFails = false;
    int NextHandle = 10;
    // State returns this value for any handle. It stays psActive here, so a failure only comes
    // from the record's own PortState.
    int DeviceState = psActive;

    // A failing open returns 0, which the step treats as no handle: the binding stays 0, as
    // FailedReopenKeepsItsReasonUntilAGoodOpen checks. Good opens return 10, 11, ..., so the first
    // reopen is expected to bind handle 10.
    int Open(const std::string& name, int baud, aGPS&) override {
        Calls.push_back("open " + name + " " + std::to_string(baud));
        return OpenFails ? 0 : NextHandle++;
    }
    void Close(int h) override { Calls.push_back("close " + std::to_string(h)); }
    int State(int) override { return DeviceState; }
    // Always reports success, so the tests see the reset call but no failure path of the reset
    // itself.
    int Reset(int h) override {
        Calls.push_back("reset " + std::to_string(h));
        return 1;
    }
    int UsbReset(const std::string& serial) override {
        Calls.push_back("usbreset " + serial);
        return 1;
    }
    // Fixed text; the flag is ignored.
    std::string StatusText(bool) override { return "GNSS1: fake[Active]"; }
    // std::exchange returns the recorded calls and leaves Calls empty in one step.
    std::vector<std::string> Take() { return std::exchange(Calls, {}); }
};

// Every Open attempt is counted. The port only becomes open when NextOpen is Opened, so an InUse
// result leaves it closed and the step tries again the next second.
class FakePort final : public IWatchedSerialPort {
public:
    int Number = 1;
    bool Open_ = true;
    OpenResult NextOpen = OpenResult::Opened;
    // The watchdog tests read these counts to find the second at which the step closed or reopened
    // the port.
    int Opens = 0, Closes = 0;
    int PortNumber() const override { return Number; }
    bool IsOpen() const override { return Open_; }
    void Close() override {
        Open_ = false;
        ++Closes;
    }
    OpenResult Open() override {
        ++Opens;
        if (NextOpen == OpenResult::Opened) Open_ = true;
        return NextOpen;
    }
};

// Returns whatever snapshot the test has filled in and counts the action calls instead of doing
// them. TimeOfDay is fixed, so the clock texts are always 07:05:09.
class Hooks final : public THousekeepingHooks {
public:
    TMainWindowView ViewValue;
    TStatusGuidanceValues Values;
    TMachineLinkView Link;
    bool StatusWindow = false;
    // PipeOpens also counts runs: the schedule test expects it to equal the number of calls that
    // returned true.
    int ReadClicks = 0, TimedSaves = 0, PipeOpens = 0, SimCleared = 0;
    std::vector<int> Noises;
    bool ButtonDown = false;
    // The press started at this tick. The long-press test places it relative to the fake clock.
    Millis MouseDownTick = 0;

    TMainWindowView View() override { return ViewValue; }
    TStatusGuidanceValues GuidanceValues() override { return Values; }
    TMachineLinkView MachineLinkView() override { return Link; }
    TTimeOfDay TimeOfDay() override { return {7, 5, 9}; }
    bool LeftButtonDown() override { return ButtonDown; }
    Millis LastViewMouseDownTick() override { return MouseDownTick; }
    void MakeSomeNoice(int kind) override { Noises.push_back(kind); }
    void OpenReadFile() override { ++ReadClicks; }
    void SavePositionTimed() override { ++TimedSaves; }
    void OpenPipes(int) override { ++PipeOpens; }
    void ClearSimulationMode() override { ++SimCleared; }
    bool HasStatusWindow() override { return StatusWindow; }
};

// Each test starts with the step allowed to run at kStart and every silence counted from kStart.
class HousekeepingTest : public ::testing::Test {
protected:
    // A large start keeps ticks placed before it, such as kStart - 1500, positive.
    static constexpr Millis kStart = 1'000'000;

    // StartingUp is cleared so the step may run at all. NextSecTick is one second before kStart,
    // so the first call at kStart runs. LastLogTick = kStart makes the timed save wait 60 s.
    // ComGPS 3 and ComHalvoric 4 are the port numbers behind the fallback names /dev/ttyS2 and
    // /dev/ttyS3 that the device tests expect.
    HousekeepingTest() {
        main.StartingUp = 0;
        main.NextSecTick = kStart - 1000;
        main.LastLogTick = kStart;
        settings.dZToleranceM = 0.02;
        settings.SideWaysToleranceM = 0.05;
        settings.PDopWarningLevel = 5.0;
        settings.ComGPS = 3;
        settings.ComHalvoric = 4;
        // Every receiver record counts as heard at kStart, so the silence limits run from the
        // start tick.
        for (aGPS& g : gps) g.LastPositionTick = kStart;
        // Both port watchdogs start their count at kStart as well.
        state.GpsPortWatch.OpenTick = state.MachinePortWatch.OpenTick = kStart;
    }

    // Built anew for every call, so the context refers to the fixture members as they are at that
    // moment, including an ini path that a test case has just replaced.
    THousekeepingContext Context() {
        return THousekeepingContext{state,   main,     settings, slots, gps,       binding, receivers, guidance,
                                    altDiff, devices,  &gpsPort, &machinePort, hooks, clock,  ini};
    }
    // Runs the step at every whole second up to `ms` later; returns the last run's result.
    THousekeepingResult RunFor(Millis ms) {
        // Stays default-constructed if no call in the span returned true.
        THousekeepingResult last;
        const Millis end = clock.nowMs() + ms;
        // The clock moves before each call, so RunFor(10000) from kStart calls the step at
        // kStart+1000 through kStart+10000. That is ten calls, and the last one sees exactly 10 s
        // since kStart.
        while (clock.nowMs() < end) {
            clock.advance(1000);
            auto ctx = Context();
            THousekeepingResult r;
            if (CheckNewSec(ctx, r)) last = r;
        }
        return last;
    }
    // Does not move the clock; the caller sets the time, and the step must run at it.
    THousekeepingResult RunOnce() {
        auto ctx = Context();
        THousekeepingResult r;
        EXPECT_TRUE(CheckNewSec(ctx, r));
        return r;
    }
    std::string PanelText(const THousekeepingResult& r, const std::string& name) {
        const auto it = r.Panels.find(name);
        return it != r.Panels.end() && it->second.Text ? *it->second.Text : "<none>";
    }
    // Reads the colours kept in the state across runs. The result's Panels only carry the colours
    // that changed in that run.
    std::optional<C> Colour(const std::string& name) {
        const auto it = state.Colours.find(name);
        return it == state.Colours.end() ? std::nullopt : std::optional<C>(it->second);
    }

    TempFolder tmp;
    // Declared after tmp because members are built in declaration order, and the write needs the
    // folder. PortGNSS1 and BaudGNSS1 give device 1 its reopen name and baud. Tests that need
    // other settings write a new file and replace this path.
    std::string ini = tmp.write("Trendal.ini", "[libSatio]\nPortGNSS1=/dev/ttyUSB7\nBaudGNSS1=115200\n");
    // The clock starts at kStart, matching the ticks the constructor sets.
    platform::FakeClock clock{kStart};
    THousekeepingState state;
    TMainState main;
    TMainSettings settings;
    SettingRecord slots;
    // Indexed by kPositionRecord and kDirectionRecord.
    std::array<aGPS, kReceiverRecordCount> gps;
    TGnssBinding binding;
    TReceiverInputState receivers;
    TGuidanceState guidance;
    double altDiff = 0;
    FakeDevices devices;
    FakePort gpsPort, machinePort;
    Hooks hooks;
};

// ---- Schedule ----------------------------------------------------------------------------------

TEST_F(HousekeepingTest, RunsOnceASecondAndCatchesUpAfterAStall) {
    // At kStart, one second past NextSecTick, so the step runs.
    auto ctx = Context();
    THousekeepingResult r;
    // Trace: the step runs at kStart, kStart+1 and kStart+1001, but not again at kStart or at
    // kStart+1000. After each run the next run needs the clock strictly past the next whole
    // second.
    EXPECT_TRUE(CheckNewSec(ctx, r));   // the grid starts a second before the start tick
    EXPECT_FALSE(CheckNewSec(ctx, r));
    clock.advance(1);
    EXPECT_TRUE(CheckNewSec(ctx, r));
    clock.advance(999);
    EXPECT_FALSE(CheckNewSec(ctx, r));  // "above" the grid tick, not at it
    clock.advance(1);
    EXPECT_TRUE(CheckNewSec(ctx, r));
    // A stall of 5 s: the next five calls each run, the sixth waits for the clock.
    clock.advance(5000);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(CheckNewSec(ctx, r)) << i;
    EXPECT_FALSE(CheckNewSec(ctx, r));
    // 1 + 1 + 1 + 5 runs.
    EXPECT_EQ(hooks.PipeOpens, 8);
}

// Either flag at -1 stops the step before it does anything, so the pipes are never opened.
TEST_F(HousekeepingTest, NothingWhileStartingUpOrClosing) {
    auto ctx = Context();
    THousekeepingResult r;
    main.StartingUp = -1;
    EXPECT_FALSE(CheckNewSec(ctx, r));
    main.StartingUp = 0;
    main.Closing = -1;
    EXPECT_FALSE(CheckNewSec(ctx, r));
    EXPECT_EQ(hooks.PipeOpens, 0);
}

// The press began 1500 ms before kStart. The first run holds 1500 ms, which is not enough; the run
// at kStart+1000 holds 2500 ms, which opens the read dialogue.
TEST_F(HousekeepingTest, LongPressTimedSaveAndFileLabel) {
    main.ViewClickHandled = false;
    hooks.ButtonDown = true;
    hooks.MouseDownTick = kStart - 1500;   // exactly 1500 ms: not yet
    slots.EnableTimeBasedExport = 1;
    // Half a second after the first run: the file label is only written at the run after this
    // tick, and the tick is then set to 0.
    main.FileLabelResetTick = kStart + 500;
    hooks.ViewValue.CurrentDesignFile = "/proj/Road/design.dxf";
    hooks.ViewValue.Texts.FileNameCaption = "File: ";
    THousekeepingResult r = RunOnce();
    EXPECT_EQ(hooks.ReadClicks, 0);
    EXPECT_FALSE(r.FileLabel);
    clock.advance(1000);
    r = RunOnce();
    // The long press plays noise kind 2 and marks the click handled. The read dialogue is not
    // opened again while the button stays down.
    EXPECT_EQ(hooks.ReadClicks, 1);
    EXPECT_EQ(hooks.Noises, std::vector<int>{2});
    EXPECT_TRUE(main.ViewClickHandled);
    // The label is the caption plus the design file name without its folders.
    EXPECT_EQ(r.FileLabel, "File: design.dxf");
    EXPECT_EQ(main.FileLabelResetTick, 0);
    EXPECT_EQ(hooks.TimedSaves, 0);   // 60 s since the last logged point not yet passed
    // This reaches kStart+61000, more than 60 s after LastLogTick, so exactly one timed save
    // happens.
    RunFor(60000);
    EXPECT_EQ(hooks.TimedSaves, 1);
    EXPECT_EQ(hooks.ReadClicks, 1);
}

// ---- Serial receiver ports ---------------------------------------------------------------------

struct SerialCase {
    bool Second;
    Millis CloseAfter, ReopenAfter;
    const char* InUseText;
};

class SerialWatchdogTest : public HousekeepingTest, public ::testing::WithParamInterface<SerialCase> {};

// With the other receiver's ticks refreshed every second, only the watched port's watchdog acts.
// It closes the port once the silence passes CloseAfter and opens it again ReopenAfter later.
TEST_P(SerialWatchdogTest, SilentPortIsClosedThenReopenedOnItsOwnTicks) {
    const SerialCase& c = GetParam();
    // DualRTK makes the step watch the direction receiver and the machine port as well.
    slots.DualRTK = 1;
    FakePort& port = c.Second ? machinePort : gpsPort;
    FakePort& other = c.Second ? gpsPort : machinePort;
    aGPS& rec = gps[c.Second ? kDirectionRecord : kPositionRecord];
    rec.Quality = 1;
    // The other receiver keeps delivering: its port must not move.
    aGPS& otherRec = gps[c.Second ? kPositionRecord : kDirectionRecord];

    Millis closedAt = 0, reopenedAt = 0;
    // Runs two seconds past the expected reopen, so both events fall inside the loop.
    for (Millis t = 0; t <= c.CloseAfter + c.ReopenAfter + 2000; t += 1000) {
        otherRec.LastPositionTick = clock.nowMs();
        auto ctx = Context();
        THousekeepingResult r;
        CheckNewSec(ctx, r);
        // At kStart+3000. The status text and panel belong to the position receiver only, so they
        // are checked only for the first case.
        if (t == 3000) {
            EXPECT_EQ(rec.Quality, 0);   // 2.5 s without a position: no fix
            if (!c.Second) {
                EXPECT_TRUE(r.LabelGpsStatus.ends_with("NO GPS")) << r.LabelGpsStatus;
                EXPECT_EQ(Colour("PanelGPS"), C::Red);
            }
        }
        // Only the first close and the first open are timed.
        if (!closedAt && port.Closes == 1) closedAt = clock.nowMs();
        if (!reopenedAt && port.Opens == 1) reopenedAt = clock.nowMs();
        clock.advance(1000);
    }
    // For the GPS port: silence is 12000 ms at kStart+12000, which is not past the limit; the
    // close comes at kStart+13000.
    EXPECT_EQ(closedAt - kStart, c.CloseAfter + 1000);   // first whole second after the limit
    EXPECT_EQ(reopenedAt - closedAt, c.ReopenAfter + 1000);
    EXPECT_TRUE(port.Open_);
    EXPECT_EQ(other.Closes, 0);
    EXPECT_EQ(other.Opens, 0);
}

// A port held by another program stops the main timer with its message. Should the step run
// again meanwhile (a position arriving), the message is not repeated until the port has opened.
TEST_P(SerialWatchdogTest, PortInUseStopsTheMainTimerWithItsMessageOnce) {
    const SerialCase& c = GetParam();
    slots.DualRTK = 1;
    FakePort& port = c.Second ? machinePort : gpsPort;
    port.Open_ = false;
    port.NextOpen = IWatchedSerialPort::OpenResult::InUse;
    // Every record last heard at tick 0, so all silence limits are long past from the first run.
    for (aGPS& g : gps) g.LastPositionTick = 0;
    std::vector<std::string> errors;
    int stops = 0;
    for (int i = 0; i < 4; ++i) {
        clock.advance(1000);
        auto ctx = Context();
        THousekeepingResult r;
        ASSERT_TRUE(CheckNewSec(ctx, r));
        // Errors are collected over all four runs to check that the message appears once in total.
        errors.insert(errors.end(), r.Errors.begin(), r.Errors.end());
        stops += r.StopMainTimer ? 1 : 0;
    }
    EXPECT_EQ(errors, std::vector<std::string>{c.InUseText});
    EXPECT_EQ(stops, 4) << "every failed open stops the timer";
    EXPECT_EQ(port.Opens, 4);
    port.NextOpen = IWatchedSerialPort::OpenResult::Opened;
    clock.advance(1000);
    auto ctx = Context();
    THousekeepingResult r;
    ASSERT_TRUE(CheckNewSec(ctx, r));
    EXPECT_TRUE(port.Open_);
    EXPECT_FALSE(r.StopMainTimer);
    EXPECT_TRUE(r.Errors.empty());
}

// The GPS port closes after 12 s of silence and reopens 6 s later. The machine port uses 6 s and 3
// s.
INSTANTIATE_TEST_SUITE_P(Ports, SerialWatchdogTest,
                         ::testing::Values(SerialCase{false, 12000, 6000, "GPS COM already in use"},
                                           SerialCase{true, 6000, 3000, "COM Halvoric already in use"}));

// 20 s of silence passes the 12 s limit, yet while guidance is paused the port is not closed and
// the record's Quality keeps its value.
TEST_F(HousekeepingTest, SerialPortsAreLeftAloneWhileGuidanceIsPaused) {
    guidance.GuidancePaused = true;
    RunFor(20000);
    EXPECT_EQ(gpsPort.Closes, 0);
    EXPECT_EQ(gps[kPositionRecord].Quality, 0);
}

// ---- Device library ------------------------------------------------------------------------------

TEST_F(HousekeepingTest, SilentDevice1IsReopenedAtMostEveryTenSeconds) {
    settings.UseLibSatio = true;
    binding.GnssDevice1 = 5;
    aGPS& rec = gps[kPositionRecord];
    rec.PortState = psActive;
    rec.GpsSVs = 9;
    RunFor(10000);
    EXPECT_TRUE(devices.Calls.empty());   // exactly 10 s: not yet
    RunFor(1000);
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"close 5", "open /dev/ttyUSB7 115200"}));
    EXPECT_EQ(binding.GnssDevice1.load(), 10);
    EXPECT_EQ(rec.PortState.load(), psClosed);
    EXPECT_EQ(rec.Quality, kQualityUnknown);
    EXPECT_EQ(rec.GpsSVs, 0);
    EXPECT_EQ(Colour("PanelGPS"), C::Red);
    // The next reopen again needs more than 10 s, counted from the previous reopen rather than
    // from the last position.
    RunFor(10000);
    EXPECT_TRUE(devices.Calls.empty());
    RunFor(1000);
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"close 10", "open /dev/ttyUSB7 115200"}));
}

// With no PortGNSS1 name, the open uses ComGPS (3) and the default baud 57600. The first case
// shows /dev/ttyS2 when no [ComPorts] entry matches. The third case shows that a COM4 entry does
// not change port 3.
TEST_F(HousekeepingTest, SilentDeviceWithoutANameOpensTheSerialPortNumber) {
    // Port 3's device: the settings file's [ComPorts] COM3= path when present, else /dev/ttyS2;
    // a configured name of the form COMn follows the same rule.
    const struct {
        const char* settings;
        const char* opened;
    } cases[] = {
        {"", "open /dev/ttyS2 57600"},
        {"[ComPorts]\nCOM3=/dev/serial/by-id/usb-Rx-if00\n", "open /dev/serial/by-id/usb-Rx-if00 57600"},
        {"[ComPorts]\nCOM4=/dev/ttyUSB0\n", "open /dev/ttyS2 57600"},
        {"[libSatio]\nPortGNSS1=COM4\n[ComPorts]\nCOM4=/dev/ttyACM0\n", "open /dev/ttyACM0 57600"},
    };
    settings.UseLibSatio = true;
    for (const auto& c : cases) {
        // The case's settings file replaces the fixture's. The next Context passes the new path.
        ini = tmp.write("Case.ini", c.settings);
        // No handle, so only an open is expected and no close.
        binding.GnssDevice1 = 0;
        // The silence and recovery counts restart now, so each case reaches its reopen within the
        // same 11 s.
        gps[kPositionRecord].LastPositionTick = clock.nowMs();
        gps[kPositionRecord].RecoveryTick = clock.nowMs();
        RunFor(11000);
        EXPECT_EQ(devices.Take(), std::vector<std::string>{c.opened}) << c.settings;
    }
}

// A receiver named by a long stable link (a /dev/serial/by-id/... name is often 70 to 80
// characters, a path may be as long as the system takes) is reopened by its whole name, as the
// start-up opened it: after a silence and after a port failure, either receiver, and a [ComPorts]
// COMn= link as well.
TEST_F(HousekeepingTest, ReceiversAreReopenedByTheirWholeLongNames) {
    // Builds a name of exactly `length` characters: the 31-character head, padding x's, and the
    // 5-character "-if00". For 65 that is 29 x's, so `length` must be at least 36.
    const auto link = [](std::size_t length) {
        const std::string head = "/dev/serial/by-id/usb-Receiver_";
        return head + std::string(length - head.size() - 5, 'x') + "-if00";
    };
    struct Case {
        std::string what, settings;
        bool second;   // the direction receiver
        std::string opened;
    };
    // The last case has no [libSatio] name. The direction receiver then takes the [ComPorts] link
    // of the machine port number, ComHalvoric 4.
    const std::vector<Case> cases = {
        {"65 characters", "[libSatio]\nPortGNSS1=" + link(65) + "\n", false, link(65)},
        {"80 characters", "[libSatio]\nPortGNSS1=" + link(80) + "\n", false, link(80)},
        {"longer than other settings are read", "[libSatio]\nPortGNSS1=" + link(301) + "\n", false, link(301)},
        {"near the longest path", "[libSatio]\nPortGNSS1=" + link(4000) + "\n", false, link(4000)},
        {"second receiver", "[libSatio]\nPortGNSS2=" + link(80) + "\n", true, link(80)},
        {"COMn named", "[libSatio]\nPortGNSS1=COM7\n[ComPorts]\nCOM7=" + link(80) + "\n", false, link(80)},
        {"second receiver's machine port", "[ComPorts]\nCOM4=" + link(301) + "\n", true, link(301)},
    };
    settings.UseLibSatio = true;
    slots.DualRTK = 1;
    for (const Case& c : cases) {
        // Each case runs twice: once triggered by silence and once by a fatal port state.
        for (const bool failure : {false, true}) {
            SCOPED_TRACE(c.what + (failure ? ", port failure" : ", silent"));
            ini = tmp.write("Case.ini", c.settings);
            aGPS& watched = gps[c.second ? kDirectionRecord : kPositionRecord];
            aGPS& other = gps[c.second ? kPositionRecord : kDirectionRecord];
            // Both handles are set again every round, since the previous round's reopen replaced
            // one of them.
            binding.GnssDevice1 = 5;
            binding.GnssDevice2 = 6;
            watched.PortState = failure ? psFatalError : psActive;
            // The last recovery lies 20 s back, so no earlier recovery holds the reopen off.
            watched.RecoveryTick = clock.nowMs() - 20000;
            // On failure, the position tick stays ahead of the clock, so only the port state can
            // trigger the reopen.
            watched.LastPositionTick = failure ? clock.nowMs() + 60000 : clock.nowMs();
            other.PortState = psActive;
            std::vector<std::string> opens;
            // Stops at the first second that produced an open. The 15 s cap stays well beyond the
            // 11 s silence limit.
            for (int second = 0; second < 15 && opens.empty(); ++second) {
                // The other receiver keeps talking, so only the watched one is reopened.
                other.LastPositionTick = clock.nowMs() + 1000;
                if (failure) watched.LastPositionTick = clock.nowMs() + 1000;
                RunFor(1000);
                for (const std::string& call : devices.Take())
                    if (call.starts_with("open ")) opens.push_back(call);
            }
            // The whole name is expected, with the default baud because the case sets none.
            EXPECT_EQ(opens, std::vector<std::string>{"open " + c.opened + " 57600"});
            EXPECT_GT((c.second ? binding.GnssDevice2 : binding.GnssDevice1).load(), 0);
            watched.PortState = psActive;
        }
    }
}

// A reopen that fails says why in the status text: here the receiver is unplugged from behind its
// link, which points at nothing. A good open clears it.
TEST_F(HousekeepingTest, FailedReopenKeepsItsReasonUntilAGoodOpen) {
    // The 40-character folder name makes the link longer than 80 characters, as the check below
    // confirms.
    const std::filesystem::path folder = tmp.path() / std::string(40, 'd') / "serial" / "by-id";
    std::filesystem::create_directories(folder);
    const std::string link = (folder / "usb-Receiver_GNSS_0123456789-if00-port0").string();
    ASSERT_GT(link.size(), 80u);
    // The link points at a path that is never created, so resolving it fails with ENOENT.
    std::filesystem::create_symlink(tmp.path() / "gone-pts-9", link);
    ini = tmp.write("Link.ini", "[libSatio]\nPortGNSS1=" + link + "\n");
    settings.UseLibSatio = true;
    binding.GnssDevice1 = 5;
    gps[kPositionRecord].PortState = psFatalError;
    // Every reopen attempt now fails, so the binding stays 0 and the reason is recorded.
    devices.OpenFails = true;
    for (int second = 0; second < 3; ++second) {
        gps[kPositionRecord].LastPositionTick = clock.nowMs() + 1000;
        RunFor(1000);
    }
    EXPECT_EQ(binding.GnssDevice1.load(), 0);
    // The reason names the link, its target and the system error text for the missing target.
    EXPECT_EQ(binding.OpenFailure1,
              link + " not opened (link to " + (tmp.path() / "gone-pts-9").string() + ": No such file or directory)");
    // Only device 1 failed, so device 2 has no reason recorded.
    EXPECT_TRUE(binding.OpenFailure2.empty());
    devices.OpenFails = false;
    gps[kPositionRecord].LastPositionTick = clock.nowMs() + 1000;
    RunFor(1000);
    EXPECT_GT(binding.GnssDevice1.load(), 0);
    EXPECT_TRUE(binding.OpenFailure1.empty());
}

// Overrides only ReceiverSetupActive, so all other hooks keep their base behaviour. Fifteen
// seconds pass the 10 s silence limit, yet the device library is never called.
TEST_F(HousekeepingTest, SilentDeviceIsLeftAloneWhileTheReceiverSetupHoldsIt) {
    class SetupHooks final : public THousekeepingHooks {
        bool ReceiverSetupActive() override { return true; }
    } setup;
    settings.UseLibSatio = true;
    binding.GnssDevice1 = 5;
    for (int i = 0; i < 15; ++i) {
        clock.advance(1000);
        THousekeepingContext ctx{state,   main,    settings,  slots,        gps,   binding, receivers, guidance,
                                 altDiff, devices, &gpsPort, &machinePort, setup, clock,   ini};
        THousekeepingResult r;
        CheckNewSec(ctx, r);
    }
    EXPECT_TRUE(devices.Calls.empty());
}

// A fatal port state first resets and closes the handle, then reopens it the next second. While
// the opens keep failing, USB resets are paced at least 10 s after the last recovery. A good open
// hides the failure warning.
TEST_F(HousekeepingTest, PortFailureResetsClosesAndReopensWithUsbResetsPaced) {
    settings.UseLibSatio = true;
    binding.GnssDevice1 = 5;
    aGPS& rec = gps[kPositionRecord];
    hooks.Link.LastMachineDataTick = kStart;   // fresh machine data, inside the design: line hidden
    rec.PortState = psFatalError;

    // Keep the receiver "talking" so that only the failure branch acts.
    auto step = [&] {
        rec.LastPositionTick = clock.nowMs() + 1000;
        hooks.Link.LastMachineDataTick = clock.nowMs() + 1000;
        return RunFor(1000);
    };
    // First second: reset and close come together, the handle is cleared, and Quality becomes
    // unknown.
    THousekeepingResult r = step();
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"reset 5", "close 5"}));
    EXPECT_EQ(binding.GnssDevice1.load(), 0);
    EXPECT_TRUE(r.Warning.Visible);
    EXPECT_EQ(r.Warning.Text, "GNSS receiver failure");   // not overwritten by the warning decision
    EXPECT_EQ(rec.Quality, kQualityUnknown);

    // The next second reopens; a USB reset only 10 s after the last recovery.
    devices.OpenFails = true;
    r = step();
    // The reopen uses the ini name and baud, not a port number.
    EXPECT_EQ(devices.Take(), std::vector<std::string>{"open /dev/ttyUSB7 115200"});
    EXPECT_TRUE(r.Warning.Visible);
    std::vector<std::string> usbResets;
    // 21 more seconds of failing opens, so the count covers the time up to 22 s after the close.
    for (int i = 0; i < 21; ++i) {
        step();
        for (const std::string& call : devices.Take())
            if (call.starts_with("usbreset")) usbResets.push_back(call);
    }
    EXPECT_EQ(usbResets.size(), 2u);   // 22 s after the close: at 11 s and 22 s
    devices.OpenFails = false;
    r = step();
    EXPECT_GT(binding.GnssDevice1.load(), 0);
    EXPECT_FALSE(r.Warning.Visible);
}

// Device 2's silence limit is 5 s: at 5 s nothing happens, and at 6 s its handle is reset and
// closed. The next second reopens it through the machine port number 4, which maps to /dev/ttyS3.
TEST_F(HousekeepingTest, Device2SilentAfterFiveSecondsAndItsFallbackNeedsAMachinePort) {
    settings.UseLibSatio = true;
    slots.DualRTK = 1;
    // An empty settings file, so device 2 has no configured name and falls back to the machine
    // port number.
    ini = tmp.write("Empty.ini", "");
    binding.GnssDevice1 = 5;
    binding.GnssDevice2 = 6;
    gps[kDirectionRecord].PortState = psActive;
    // Runs ms/1000 seconds with receiver 1's tick kept a second ahead, so only device 2 goes
    // silent.
    auto keepFirstTalking = [&](Millis ms) {
        THousekeepingResult r;
        for (Millis t = 0; t < ms; t += 1000) {
            gps[kPositionRecord].LastPositionTick = clock.nowMs() + 1000;
            r = RunFor(1000);
        }
        return r;
    };
    keepFirstTalking(5000);
    EXPECT_TRUE(devices.Calls.empty());
    keepFirstTalking(1000);
    EXPECT_EQ(devices.Take(), (std::vector<std::string>{"reset 6", "close 6"}));
    EXPECT_EQ(gps[kDirectionRecord].PortState.load(), psActive);   // the record's state is not cleared
    keepFirstTalking(1000);
    EXPECT_EQ(devices.Take(), std::vector<std::string>{"open /dev/ttyS3 57600"});

    // Failure branch: no fallback without a machine port number.
    settings.ComHalvoric = 0;
    binding.GnssDevice2 = 0;
    gps[kDirectionRecord].PortState = psFatalError;
    // The position tick is ahead of the clock, so this time the fatal state, not silence, takes
    // the failure branch.
    gps[kDirectionRecord].LastPositionTick = clock.nowMs() + 1000;
    keepFirstTalking(1000);
    EXPECT_TRUE(devices.Take().empty());
    EXPECT_EQ(binding.GnssDevice2.load(), 0);
}

// The direction record goes stale after more than 2000 ms without a position: it loses its heading
// and drops to quality 0. While it is fresh, it still takes quality 0 when the position receiver
// has quality 0.
TEST_F(HousekeepingTest, StaleDirectionReceiverLosesHeadingAndFollowsTheFirstQuality) {
    aGPS& dir = gps[kDirectionRecord];
    dir.Heading = 123.0;
    dir.Quality = 1;
    dir.LastPositionTick = kStart + 1000;
    // Keeps the position record fresh through kStart+4000, so only the direction record goes
    // stale.
    gps[kPositionRecord].LastPositionTick = kStart + 3000;
    gps[kPositionRecord].Quality = 1;
    RunFor(3000);   // at kStart+3000: 2000 ms since the last position, not more
    EXPECT_EQ(dir.Heading, 123.0);
    EXPECT_EQ(dir.Quality, 1);
    // At kStart+4000 the silence is 3000 ms, past the limit.
    RunFor(1000);
    EXPECT_EQ(dir.Heading, kNoHeading);
    EXPECT_EQ(dir.Quality, 0);
    dir.Quality = 1;
    dir.LastPositionTick = clock.nowMs() + 1000;
    // The direction record is fresh now; the position receiver's quality 0 alone makes it 0.
    gps[kPositionRecord].Quality = 0;
    gps[kPositionRecord].LastPositionTick = clock.nowMs() + 1000;
    RunFor(1000);
    EXPECT_EQ(dir.Quality, 0);
}

// ---- Receiver status text and colours ------------------------------------------------------------

struct QualityRow {
    int Quality, GpsType;
    const char* Ending;
    std::optional<C> Colour;
};

// The same inputs in every row give the common prefix; Dop 1.25 appears with one decimal as 1.2.
// For quality 4, GpsType 1 shows the two GSOF flags ("3 7"), GpsType 2 shows FixType (42), and
// anything else shows a blank.
TEST(ReceiverStatus, QualityTable) {
    const QualityRow rows[] = {
        {0, 0, "NO GPS", C::Red},       {1, 0, "Fix OK", C::Lime},       {1, 13, "2D/3D SPS", C::Lime},
        {2, 0, "Float", C::Red},        {3, 0, "dgps", C::Red},          {4, 1, "3 7", C::Red},
        {4, 2, "42", C::Red},           {4, 0, " ", C::Red},             {5, 0, "SPS", C::Red},
        {6, 0, "Autonom", C::Red},      {7, 0, "Autonom", C::Red},       {8, 0, "RTK Code", C::Lime},
        {9, 0, "DGPS", C::Red},         {11, 0, "Not valid", C::Red},    {12, 0, "GPS Nav Fix", C::Red},
        {13, 0, "DGPS Fix", C::Red},    {14, 0, "Fix Ok = GPSOk", C::Lime}, {20, 0, "Standby", C::Red},
        {21, 0, "Waiting", C::Red},     {22, 0, "Rotating", C::Red},     {23, 0, "Auto collimation", C::Red},
        {24, 0, "Searching", C::Red},   {10, 0, " ", C::Silver},          {17, 0, " ", C::Silver},
    };
    for (const QualityRow& row : rows) {
        TReceiverStatusInput in;
        in.Quality = row.Quality;
        in.GpsType = row.GpsType;
        in.GpsSVs = 7;
        in.Dop = 1.25;
        in.GsofFlags1 = 3;
        in.GsofFlags2 = 7;
        in.FixType = 42;
        in.PanelGPS = C::Silver;   // 10 and 15..19 leave the colour as it was
        const TReceiverStatus s = BuildReceiverStatus(in);
        EXPECT_TRUE(s.Text.starts_with("GPS 7 sat HDop 1.2 ")) << s.Text;
        EXPECT_TRUE(s.Text.ends_with(row.Ending)) << row.Quality << " " << s.Text;
        EXPECT_EQ(s.PanelGPS, row.Colour) << row.Quality;
    }
}

// With Glonass active, GpsSVs 14 already includes the 5 Glonass satellites, so the count reads
// 9+5. SatCountsSeparate shows 14+5 instead. A Dop above PDopWarningLevel turns three panels
// yellow; a Dop equal to it stays lime.
TEST(ReceiverStatus, SatelliteTextsAndDopColours) {
    TReceiverStatusInput in;
    in.Quality = 1;
    in.GlonassActive = true;
    in.GpsSVs = 14;
    in.GlonassSVs = 5;
    in.Dop = 6.0;
    in.VDop = 1.75;
    // Fom 0.0123 prints as Q 0.01.
    in.Fom = 0.0123;
    in.PDopWarningLevel = 5.0;
    TReceiverStatus s = BuildReceiverStatus(in);
    EXPECT_EQ(s.Text, "GP/GL 9+5 sat PDop 6.0  VDop 1.8 Q 0.01 Fix OK");
    EXPECT_EQ(s.SatCountText, "9+5");
    EXPECT_EQ(s.PanelGPS, C::Yellow);   // Dop above the warning level
    EXPECT_EQ(s.PanelSatCount, C::Yellow);
    EXPECT_EQ(s.PanelGPSLine, C::Yellow);

    in.SatCountsSeparate = true;
    in.Dop = 5.0;   // at the level: still lime
    s = BuildReceiverStatus(in);
    EXPECT_EQ(s.SatCountText, "14+5");
    EXPECT_EQ(s.PanelGPS, C::Lime);
    EXPECT_EQ(s.PanelSatCount, C::Lime);

    // An idle count of 11 replaces the counts with the waiting text and asks for Quality and Fom
    // to be zeroed. At 80 the text switches to Navstar and nothing is zeroed.
    in.GlonassIdleCount = 11;
    s = BuildReceiverStatus(in);
    EXPECT_TRUE(s.ZeroQualityAndFom);
    EXPECT_EQ(s.Text, "Waiting Glonass data.. VDop 1.8 NO GPS");
    in.GlonassIdleCount = 80;
    s = BuildReceiverStatus(in);
    EXPECT_FALSE(s.ZeroQualityAndFom);
    EXPECT_TRUE(s.Text.starts_with("Switching to Navstar..")) << s.Text;
    in.GlonassIdleCount = 79;   // the gap between the two ranges keeps the count text
    EXPECT_TRUE(BuildReceiverStatus(in).Text.starts_with("GP/GL"));
}

// With GpsType 12 and NavMode 26, the text gains "RTK Extend" and the satellite text uses PDop.
// The three receiver panels turn yellow even at quality 1.
TEST(ReceiverStatus, NavComRtkExtendTurnsThreePanelsYellow) {
    TReceiverStatusInput in;
    in.Quality = 1;
    in.GpsType = 12;
    in.NavMode = 26;
    in.GpsSVs = 8;
    in.Dop = 1.0;
    in.NavModeText = "RTK extend active";
    const TReceiverStatus s = BuildReceiverStatus(in);
    EXPECT_EQ(s.Text, "GPS 8 sat HDop 1.0 RTK Extend Fix OK");
    EXPECT_EQ(s.SatText, " 8 sat PDop 1.0 ");
    EXPECT_EQ(s.PanelGPS, C::Yellow);
    EXPECT_EQ(s.PanelSatCount, C::Yellow);
    EXPECT_EQ(s.PanelGPSLine, C::Yellow);
}

// A total station starts its text with TOT plus the state name and measuring mode, and shows the
// quality number as the count. Leaving quality 1 for 22 plays sound 3, returning to 1 plays sound
// 1, and an unchanged quality plays none.
TEST(ReceiverStatus, TotalStationStatesModesAndSounds) {
    TReceiverStatusInput in;
    in.TotalStation = true;
    in.Quality = 22;
    in.PrevQuality = 1;
    in.MeasuringMode = 3;
    TReceiverStatus s = BuildReceiverStatus(in);
    EXPECT_TRUE(s.Text.starts_with("TOT Rotating, Fine 0.2mm")) << s.Text;
    EXPECT_EQ(s.SatCountText, "22");
    EXPECT_EQ(s.Sound, 3);
    in.Quality = 1;
    in.PrevQuality = 22;
    s = BuildReceiverStatus(in);
    EXPECT_EQ(s.Sound, 1);
    EXPECT_EQ(s.PanelGPS, C::Lime);
    in.PrevQuality = 1;
    EXPECT_FALSE(BuildReceiverStatus(in).Sound);
}

// Quality 2 keeps the GPS panel red while the satellite count alternates red and white on
// consecutive runs. The line panels always take the other colour of the pair.
TEST_F(HousekeepingTest, RedReceiverPanelBlinksTheSatelliteCount) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;   // keep the serial watchdog quiet
    gps[kPositionRecord].Quality = 2;
    std::vector<C> seen;
    for (int i = 0; i < 4; ++i) {
        RunFor(1000);
        seen.push_back(*Colour("PanelSatCount"));
        EXPECT_EQ(Colour("PanelGPS"), C::Red);
        // On the guidance tabs the line panels blink against the count: white while it is red.
        const C against = seen.back() == C::Red ? C::White : C::Red;
        EXPECT_EQ(Colour("PanelGPSLine"), against);
        EXPECT_EQ(Colour("PaneldZ"), against);
        EXPECT_EQ(Colour("PanelHeading"), C::Red);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
    EXPECT_TRUE(seen[0] == C::Red || seen[0] == C::White);
    EXPECT_TRUE(seen[1] == C::Red || seen[1] == C::White);
}

// The bucket coordinates (red: the save asks about bad accuracy) follow the receiver and the heading:
// a heading found while the receiver had no fix counts as soon as the fix comes, without waiting
// for the heading's source to change; an unknown heading keeps them red.
TEST_F(HousekeepingTest, BucketCoordinatesTurnLimeWhenTheFixComesAfterTheHeading) {
    struct Row {
        const char* what;
        int headingSource;
        bool dualHeading;
        C heading, bucket;
    };
    const Row rows[] = {{"heading from the centre", 2, false, C::Lime, C::Lime},
                        {"heading from the two antennas", 1, true, C::Lime, C::Lime},
                        {"no heading", 1, false, C::Red, C::Red}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh state for each row, so colours kept from the previous row neither carry over nor
        // hide a change.
        state = THousekeepingState{};
        // Both records stay fresh for the whole row, so no watchdog changes quality or heading.
        gps[kPositionRecord].LastPositionTick = clock.nowMs() + 100000;
        gps[kDirectionRecord].LastPositionTick = clock.nowMs() + 100000;
        main.HeadingSource = row.headingSource;
        guidance.DualHeadingValid = row.dualHeading;
        gps[kPositionRecord].Quality = 2;   // float: the heading panel turns red with the receiver's
        RunFor(2000);
        EXPECT_EQ(Colour("PanelHeading"), C::Red);
        EXPECT_EQ(Colour("LabelBucketX"), C::Red);
        gps[kPositionRecord].Quality = 1;   // fixed; the heading's source stays as it was
        RunFor(1000);
        EXPECT_EQ(Colour("PanelGPS"), C::Lime);
        EXPECT_EQ(Colour("PanelHeading"), row.heading);
        for (const char* label : {"LabelBucketX", "LabelBucketY", "LabelBucketZ"}) EXPECT_EQ(Colour(label), row.bucket) << label;
        RunFor(2000);
        EXPECT_EQ(Colour("LabelBucketX"), row.bucket) << "and it stays so";
    }
}

// A colour appears in the result only on the run where it changes. The panel text still comes with
// every run.
TEST_F(HousekeepingTest, ColoursAreWrittenOnlyWhenTheyChange) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    gps[kPositionRecord].Quality = 1;
    THousekeepingResult r = RunFor(1000);
    ASSERT_TRUE(r.Panels.contains("PanelGPS"));
    EXPECT_EQ(r.Panels["PanelGPS"].Colour, C::Lime);
    r = RunFor(1000);
    EXPECT_FALSE(r.Panels["PanelGPS"].Colour);
    EXPECT_EQ(PanelText(r, "PanelGPS"), "GPS 0 sat HDop 0.0  Fix OK");
}

// ---- Panels and texts -------------------------------------------------------------------------

TEST(HousekeepingPanels, ToleranceBoundaries) {
    struct Row {
        double Value;
        C Dz, Side;
    };
    // dZ tolerance 0.02, side tolerance 0.05.
    const Row rows[] = {{-0.021, C::Red, C::Lime},  {-0.02, C::Lime, C::Lime}, {0.0, C::Lime, C::Lime},
                        {0.0199, C::Lime, C::Lime}, {0.02, C::Aqua, C::Lime},  {-0.05, C::Red, C::Lime},
                        {-0.051, C::Red, C::Aqua},  {0.0499, C::Aqua, C::Lime}, {0.05, C::Aqua, C::Aqua}};
    for (const Row& r : rows) {
        EXPECT_EQ(DzColour(r.Value, 0.02), r.Dz) << r.Value;
        EXPECT_EQ(SideColour(r.Value, 0.05), r.Side) << r.Value;
    }
}

// The size depends on characters, not bytes. "9°°" is three characters (22) although its UTF-8
// form is five bytes. One or two characters give 28, four give 16.
TEST(HousekeepingPanels, SatCountFontSizeCountsCharacters) {
    EXPECT_EQ(SatCountFontSize("9"), 28);
    EXPECT_EQ(SatCountFontSize("12"), 28);
    EXPECT_EQ(SatCountFontSize("9\u00B0\u00B0"), 22);
    EXPECT_EQ(SatCountFontSize("12+5"), 16);
}

// Client 800 by 600. With both texts visible, the station is right-aligned at 750 and the offset
// left-aligned at 50; a single text is centred at 400. Y is 445, less 25 with a warning line and
// less 100 with a profile, e.g. 445 - 25 - 100 = 320 with both.
TEST(HousekeepingPanels, HudPlacement) {
    struct Row {
        bool Station, Offset, Warning, Profile;
        int Y, StationX, OffsetX;
        THudText::Align StationAlign, OffsetAlign;
    };
    using A = THudText::Align;
    const Row rows[] = {
        {true, true, false, false, 445, 750, 50, A::Right, A::Left},
        {true, false, true, false, 420, 400, 400, A::Centre, A::Centre},
        {false, true, false, true, 345, 400, 400, A::Centre, A::Centre},
        {true, true, true, true, 320, 750, 50, A::Right, A::Left},
    };
    for (const Row& r : rows) {
        THudText station, offset;
        station.Visible = r.Station;
        offset.Visible = r.Offset;
        PlaceHudTexts({800, 600, r.Warning, r.Profile, 100}, station, offset);
        EXPECT_EQ(station.Y, r.Y);
        EXPECT_EQ(offset.Y, r.Y);
        if (r.Station) {
            EXPECT_EQ(station.X, r.StationX);
            EXPECT_EQ(station.Alignment, r.StationAlign);
        }
        if (r.Offset) {
            EXPECT_EQ(offset.X, r.OffsetX);
            EXPECT_EQ(offset.Alignment, r.OffsetAlign);
        }
    }
}

// One run with a lime fix and a status window open checks every text the step writes. The side
// distance -0.25 with a 50 mm side shift reads -0.30. Direction 100 gon reads 90.0 degrees. The
// offset is -altDiff to three decimals. The station text is rounded to one decimal on the status
// line and to two on its own panel.
TEST_F(HousekeepingTest, GuidanceTextsOnTheStatusLineStatusWindowAndHud) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    gps[kPositionRecord].Quality = 1;
    gps[kPositionRecord].X = 6500000.126;
    gps[kPositionRecord].Y = 25499999.994;
    gps[kPositionRecord].Z = 12.3456;
    gps[kPositionRecord].LastSentence = "$GPGGA,last";
    gps[kPositionRecord].PrevSentence = "$GPGGA,prev";
    settings.ExaSyst = 3;
    altDiff = 1.25;
    guidance.BucketName = "BIG";
    guidance.BucketPos.Z = 10.0;
    guidance.ToolDirection = 100.0;
    main.HeadingSource = 2;
    hooks.StatusWindow = true;
    hooks.Link.BucketTilt = 260.0;
    hooks.Link.BucketAngle = 275.5;
    hooks.Values.CurrentDZ = 0.123;
    hooks.Values.SideDistance = -0.25;
    hooks.Values.StationM = 123.45;
    hooks.Values.DirectionGon = 50.0;
    hooks.Values.SlopePct = -2.5;
    hooks.ViewValue.SideShiftMm = 50;
    hooks.ViewValue.ClientWidth = 800;
    hooks.ViewValue.ClientHeight = 600;
    const THousekeepingResult r = RunFor(1000);

    EXPECT_EQ(r.StatusLinePanel0, "07:05:09");
    EXPECT_EQ(r.StatusBarPanel0, "07:05:09");
    EXPECT_EQ(r.LabelGpsStatus, "GPS 0 sat HDop 0.0  Fix OK");
    // dZ 0.123 rounds to 0.12, lime inside the 0.02 tolerance... aqua here, since 0.123 is at or
    // above +0.02 under DzColour.
    EXPECT_EQ(r.StatusLinePanel1, "dZ 0.12 S -0.30 P 123.5 ");
    EXPECT_EQ(PanelText(r, "PanelSline"), "S -0.30");
    EXPECT_EQ(PanelText(r, "PanelPLine"), "P 123.45");
    EXPECT_EQ(PanelText(r, "PaneldZTerrain"), "dZ 0.12");
    EXPECT_EQ(PanelText(r, "PaneldZline"), "dZ 0.12");
    EXPECT_EQ(PanelText(r, "PanelHeading"), "D 90.0 \u00B0");
    EXPECT_EQ(PanelText(r, "PaneldZ"), "dZ 0.12 S -0.30 P 123.5 \u00A9 90.0 \u00B0");
    EXPECT_EQ(r.StatusBarPanel2, "0.0");
    EXPECT_EQ(r.StatusBarPanel3, "BIG");
    ASSERT_TRUE(r.StatusRows);
    EXPECT_EQ(r.StatusRows->LabelHLD, "Dir 50.00 Diff 0.12 Slope -2.50");
    EXPECT_EQ(r.StatusRows->LabelGPS, "GPS Antenna: X:6500000.13 Y:25499999.99 Z:12.35 ");
    EXPECT_EQ(r.StatusRows->LabelGPSRow1, "$GPGGA,last");
    EXPECT_EQ(r.StatusRows->LabelGPSRow2, "$GPGGA,prev");
    EXPECT_EQ(r.StatusRows->GpsStatus, "GPS 0 sat HDop 0.0  Fix OK \u00B0 GPS");
    EXPECT_FALSE(r.StatusRows->LabelComPort);
    ASSERT_TRUE(r.Hud);
    EXPECT_FALSE(r.Hud->Station.Visible);   // no selected-line station
    EXPECT_TRUE(r.Hud->Offset.Visible);
    EXPECT_EQ(r.Hud->Offset.Text, "Offset: -1.250 m");
    EXPECT_EQ(r.Hud->Offset.X, 400);
    // No station is visible, so the offset is centred at 400, and with no warning or profile it
    // sits at Y 445.
    EXPECT_EQ(r.Hud->Offset.Y, 445);
    EXPECT_EQ(r.Hud->Tilt, "Tilt:10.0\u00B0");
    EXPECT_EQ(r.Hud->Pitch, "Pitch:-5.5\u00B0");
    EXPECT_EQ(r.Marker, TDirectionMarker::FromCentre);
    EXPECT_EQ(Colour("PanelHeading"), C::Lime);
    EXPECT_EQ(Colour("LabelBucketX"), C::Lime);   // heading and receiver both lime
    EXPECT_EQ(Colour("PaneldZTerrain"), C::Aqua);
    EXPECT_EQ(Colour("PanelSline"), C::Aqua);
    EXPECT_EQ(Colour("PaneldZ"), C::Lime);
}

TEST_F(HousekeepingTest, SelectedLineTabUsesTheSideToleranceForTheSideDistance) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    hooks.ViewValue.TabIndex = 3;
    THousekeepingResult r = RunFor(1000);
    EXPECT_EQ(PanelText(r, "PanelS"), "---");
    EXPECT_EQ(Colour("PanelP"), C::Red);
    hooks.Values.HasSelectedLine = true;
    hooks.Values.SelectedLineDistance = 0.03;   // beyond dZ tolerance, inside the side tolerance
    hooks.Values.SelectedLineDZ = -0.5;
    hooks.Values.CurrentDZ = -0.03;
    r = RunFor(1000);
    EXPECT_EQ(PanelText(r, "PanelS"), "Sl 0.03");
    EXPECT_EQ(PanelText(r, "PanelP"), "dZl -0.50");
    EXPECT_EQ(Colour("PanelS"), C::Lime);
    EXPECT_EQ(Colour("PanelP"), C::Silver);
    EXPECT_EQ(Colour("PaneldZTerrain"), C::Red);
}

// Outside the design with fresh machine data, the warning reads "Out Of Model". Simulation mode
// takes over the text. Once its tick is more than 5 s old, the step clears simulation mode through
// the hook and hides the warning.
TEST_F(HousekeepingTest, WarningLineFollowsTheMachineLink) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    main.OutsideDesign = 1;
    hooks.Link.LastMachineDataTick = kStart + 500;
    THousekeepingResult r = RunFor(1000);
    EXPECT_TRUE(r.Warning.Visible);
    EXPECT_EQ(r.Warning.Text, "Out Of Model");
    hooks.Link.SimulationMode = true;
    hooks.Link.LastSimTick = clock.nowMs() - 4000;   // 4 s later, after the next second: 5 s exactly
    r = RunFor(1000);
    EXPECT_EQ(r.Warning.Text, "Simulation mode");
    EXPECT_EQ(hooks.SimCleared, 0);
    r = RunFor(1000);
    EXPECT_FALSE(r.Warning.Visible);
    EXPECT_EQ(hooks.SimCleared, 1);
}

TEST_F(HousekeepingTest, PanelAlternativesPickedPointAndSurfaceText) {
    // Overrides only the hooks this test needs; every other hook keeps its base behaviour.
    class AltHooks final : public THousekeepingHooks {
    public:
        TMainWindowView ViewValue;
        TStatusGuidanceValues Values;
        double HeadingAsked = -1;
        TMainWindowView View() override { return ViewValue; }
        TStatusGuidanceValues GuidanceValues() override { return Values; }
        std::optional<TPickedDeltas> PickedPointDeltas(double headingRad) override {
            HeadingAsked = headingRad;
            return TPickedDeltas{0.015, -0.2, 0.0};
        }
        std::optional<TSurfaceSelection> SurfaceSelection() override {
            return TSurfaceSelection{"ground.dxf DXF terrainmodel", "Base course"};
        }
    } alt;
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    gps[kPositionRecord].Quality = 1;
    altDiff = 0.5;
    guidance.BucketPos.Z = 10.256;
    guidance.DualHeadingValid = true;
    // 500 gon reduces to 100 gon, which reaches PickedPointDeltas as pi/2 radians.
    guidance.AlignmentSample.HeadingSlotGon = 500.0;   // normalised to 100 gon
    settings.SurfaceHeightMode = 2;
    settings.OVBLevel = 3;
    alt.ViewValue.TabIndex = 1;
    alt.ViewValue.HeadingPanelAlt = alt.ViewValue.ShowBucketZ = alt.ViewValue.PLinePanelAlt = true;
    alt.ViewValue.SLinePanelAlt = true;
    alt.Values.SelectedLineDistance = 0.07;
    alt.Values.SectionPointIndex = 3;
    alt.Values.CurrentDZ = 0.01;
    // Uses its own context so the step talks to these hooks instead of the fixture's.
    auto run = [&] {
        clock.advance(1000);
        THousekeepingContext ctx{state,   main,    settings,  slots,        gps, binding, receivers, guidance,
                                 altDiff, devices, &gpsPort, &machinePort, alt, clock,   ini};
        THousekeepingResult r;
        EXPECT_TRUE(CheckNewSec(ctx, r));
        return r;
    };
    THousekeepingResult r = run();
    // Z is BucketPos.Z less altDiff: 10.256 - 0.5 = 9.756, shown as 9.76.
    EXPECT_EQ(PanelText(r, "PanelHeading"), "Z 9.76  \u00B0\u00B0");
    EXPECT_EQ(PanelText(r, "PaneldZTerrain"), "Z 9.76");
    EXPECT_EQ(PanelText(r, "PanelPLine"), "Z 9.76");
    EXPECT_EQ(PanelText(r, "PanelSline"), "Sl 0.07");
    EXPECT_EQ(Colour("PanelSline"), C::Aqua);   // |0.07| at or above the side tolerance
    // dL and dS come from the picked deltas 0.015 and -0.2 at two decimals. dL is coloured against
    // the tolerance, and dS stays silver.
    EXPECT_EQ(PanelText(r, "PaneldL"), "dL 0.01");
    EXPECT_EQ(PanelText(r, "PaneldS"), "dS -0.20");
    EXPECT_EQ(Colour("PaneldL"), C::Lime);
    EXPECT_EQ(Colour("PaneldS"), C::Silver);
    EXPECT_NEAR(alt.HeadingAsked, std::numbers::pi / 2, 1e-12);
    // The surface text is H plus the file name up to its first space, a colon and a number,
    // followed by the surface name.
    EXPECT_EQ(r.StatusBarPanel2, "Hground.dxf:3 Base course");
    // The receiver text keeps the status line while the side panel shows the selected line.
    EXPECT_EQ(r.StatusLinePanel1, "GPS 0 sat HDop 0.0  Fix OK \u00B0 Compass");

    alt.ViewValue.TabIndex = 2;
    alt.ViewValue.ZLinePanelAlt = true;
    alt.Values.HasSelectedLine = true;
    alt.Values.SelectedLineDZ = -0.004;
    alt.Values.SelectedLineChainage = 12.345;
    alt.Values.SectionPointIndex = 1;
    r = run();
    // -0.004 prints as -0.00 and stays lime inside the dZ tolerance.
    EXPECT_EQ(PanelText(r, "PaneldZline"), "dZl -0.00");
    EXPECT_EQ(PanelText(r, "PanelPLine"), "Pl 12.35");
    EXPECT_EQ(Colour("PaneldZline"), C::Lime);
    EXPECT_EQ(Colour("PanelPLine"), C::Silver);
    // Three characters, so the font size drops to 22.
    EXPECT_EQ(PanelText(r, "PanelSatCount"), "0\u00B0\u00B0");   // dual heading mark on tab 2
    EXPECT_EQ(r.Panels["PanelSatCount"].FontSize, 22);
    // On tab 2 the surface name is left out of the status bar text.
    EXPECT_EQ(r.StatusBarPanel2, "Hground.dxf:3  ");
}

// With GpsType 12, the status label joins the NavCom mode text and the StarFire text with a comma.
// GpsPanelAlt replaces both with the satellite text, where Dop 1.4 reads as PDop 1.4.
TEST_F(HousekeepingTest, NavComShowsItsModeOrTheSatelliteText) {
    gps[kPositionRecord].LastPositionTick = kStart + 100000;
    gps[kPositionRecord].Quality = 1;
    gps[kPositionRecord].GpsSVs = 11;
    gps[kPositionRecord].Dop = 1.4;
    settings.GpsType = 12;
    receivers.NavModeText = "RTK fixed";
    receivers.StarFireText = "StarFire satID: N/A Uplink:Unknown";
    EXPECT_EQ(RunFor(1000).LabelGpsStatus, "RTK fixed,StarFire satID: N/A Uplink:Unknown");
    hooks.ViewValue.GpsPanelAlt = true;
    EXPECT_EQ(RunFor(1000).LabelGpsStatus, " 11 sat PDop 1.4 ");
}

}  // namespace
