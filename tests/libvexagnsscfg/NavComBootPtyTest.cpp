// The firmware update over a pseudo-terminal and the real receiver library, against the fake
// receiver's boot-loader mode, which checks every frame with its own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeNavcom.h"
#include "FakeNavcomBoot.h"
#include "FreshPort.h"
#include "NavComBoot.h"
#include "SRecordFiles.h"
#include "Satiohelper.h"
#include "ToolEnv.h"
#include "WaitFor.h"

using fakereceiver::FakeNavcom;
using fakereceiver::FakeNavcomBoot;
using namespace vexacfg;
using namespace vexatest;

namespace {

struct Outcome {
    std::uint8_t started = 0, programmed = 0;
    std::string lastReport;
    std::vector<std::string> reports;   // each text once, in order of first appearance
    std::chrono::milliseconds programTook{0};
    bool reported(const std::string& text) const { return std::find(reports.begin(), reports.end(), text) != reports.end(); }
};

class NavComBootPty : public ::testing::Test {
protected:
    NavComBootPty() {
        ::setenv("SATIO_EXTRA_PORTS", rx->slavePath().c_str(), 1);
        char tmpl[] = "/tmp/navcompty_XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::string records;
        for (std::size_t at = 0; at < 1100; at += 32) {
            const auto bytes = patternBytes(std::min<std::size_t>(32, 1100 - at), static_cast<std::uint8_t>(at));
            records += sRecordText({3, static_cast<std::uint32_t>(0x40000 + at), bytes});
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        writeFile(dir / "fw.s19", sRecordHeaders() + records);
    }
    ~NavComBootPty() override { std::filesystem::remove_all(dir); }

    // A step the fake answers has a limit no scheduling delay of its thread comes near, so that
    // only a silence runs it out. A row that needs a limit to run out shortens that one step; the
    // entry text goes as often as the fake answers it (its silent end would cost a whole limit).
    static NavComBoot::Timeouts timeouts() {
        NavComBoot::Timeouts t;
        t.loadPause = 0;
        t.entry = t.ping = t.pingFast = t.baud = t.setup = t.load = t.check = t.flashGap = t.reset =
            testwait::scaledMs(5000);
        t.entryAttempts = 1;
        return t;
    }

    Outcome update(SatioHelper& helper, bool changeRate = false, NavComBoot::Timeouts t = timeouts()) {
        Outcome o;
        NavComBoot boot(&helper, [&](std::string s, std::int32_t, std::int32_t) {
            if (!o.reported(s)) o.reports.push_back(s);
            o.lastReport = s;
        }, t);
        EXPECT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
        o.started = boot.StartBootLoader(changeRate);
        if (o.started == BootStarted) {
            const auto from = std::chrono::steady_clock::now();
            o.programmed = boot.ProgramImage();
            o.programTook = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
        }
        return o;
    }

    void open(SatioHelper& helper) {
        ASSERT_GT(openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), SatioHelper::kDefaultBaud); }), 0);
        ASSERT_TRUE(testwait::waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));
    }

    ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    std::filesystem::path dir;
    std::vector<std::uint8_t> expected;
};

}  // namespace

TEST_F(NavComBootPty, UpdatesAndFailures) {
    // A row sets the fake's behaviour and shortens the product's limits that are to run out. A
    // limit that both runs out and waits for a reply in one row gives the reply seconds.
    using Limits = NavComBoot::Timeouts;
    struct Case {
        const char* what;
        void (*change)(FakeNavcomBoot::Options&, Limits&);
        std::uint8_t programmed;
        std::string last;
        bool inBootAfter;
        bool changeRate = false;
        const char* alsoReported = nullptr;
        bool loadedAll = true;
        int minProgramMs = 0;   // the flash phase lasts at least this long
    };
    const Case cases[] = {
        {"good, with missing load replies and busy reports", [](auto& o, auto& t) {
             o.entryAnswers = 2;
             o.dropLoad = 2;
             o.dropTimes = 2;
             o.workingReports = 3;
             o.programReply = true;
             t.load = testwait::scaledMs(2000);
         }, 8, "Firmware succesfully updated...", false},
        {"check failed", [](auto& o, auto&) { o.failCheck = true; }, 7, "CRC check failed: CRC error", false},
        {"erase failed", [](auto& o, auto&) { o.erase = FakeNavcomBoot::Result::Fail; }, 7, "Flash erase failed...",
         true},
        // The erase report comes before the silence; late or not, the gap after it runs out.
        {"write never reported", [](auto& o, auto& t) {
             o.write = FakeNavcomBoot::Result::Never;
             t.flashGap = testwait::scaledMs(400);
         }, 7, "Program command timed out...", true},
        {"busy reports outlast the flash gap", [](auto& o, auto& t) {
             o.workingReports = 9;
             o.workingEvery = std::chrono::milliseconds(testwait::scaledMs(250));
             t.flashGap = testwait::scaledMs(2000);
         }, 8, "Firmware succesfully updated...", false, false, nullptr, true, 2250},
        {"silence after busy reports", [](auto& o, auto& t) {
             o.workingReports = 3;
             o.workingEvery = std::chrono::milliseconds(testwait::scaledMs(250));
             o.erase = FakeNavcomBoot::Result::Never;
             t.flashGap = testwait::scaledMs(2000);
         }, 7, "Program command timed out...", true, false, nullptr, true, 2750},
        {"refused rate change", [](auto& o, auto&) { o.rate = FakeNavcomBoot::Rate::Refuse; }, 8,
         "Firmware succesfully updated...", false, true, "Can't change receiver baudrate, using 57600 baud..."},
        // The first load is never answered: its limit only ever runs out.
        {"load reply missing every time", [](auto& o, auto& t) {
             o.dropLoad = 1;
             o.dropTimes = 11;
             t.load = testwait::scaledMs(200);
         }, 7, "No response to load command...", true, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNavcomBoot::Options options;
        options.expected = expected;
        Limits limits = timeouts();
        c.change(options, limits);
        limits.entryAttempts = options.entryAnswers;
        FakeNavcomBoot fake(*rx, options);
        SatioHelper helper;
        open(helper);
        if (HasFatalFailure()) return;
        const Outcome o = update(helper, c.changeRate, limits);
        EXPECT_EQ(o.started, BootStarted);
        EXPECT_EQ(o.programmed, c.programmed);
        EXPECT_EQ(o.lastReport, c.last);
        EXPECT_EQ(fake.faults(), std::vector<std::string>{});
        EXPECT_EQ(fake.image() == expected, c.loadedAll);
        EXPECT_EQ(fake.inBootLoader(), c.inBootAfter);
        if (c.loadedAll) {
            EXPECT_EQ(fake.loadSizes().back(), 76u);
        }
        const auto received = fake.received();
        EXPECT_EQ(std::count(received.begin(), received.end(), 3), c.changeRate ? 1 : 0);   // rate change
        if (c.alsoReported) {
            EXPECT_TRUE(o.reported(c.alsoReported));
            EXPECT_TRUE(o.reported("Bootloader started ..."));
        }
        EXPECT_GE(o.programTook.count(), testwait::scaledMs(c.minProgramMs));
        if (c.inBootAfter) {
            // A second run from the entry text recovers a receiver left in its boot loader.
            FakeNavcomBoot::Options good;
            good.expected = expected;
            FakeNavcomBoot again(*rx, good);
            const Outcome second = update(helper);
            EXPECT_EQ(second.programmed, BootFirmwareUpdated);
            EXPECT_EQ(again.faults(), std::vector<std::string>{});
        }
    }
}

TEST_F(NavComBootPty, AcceptedRateChangeStrandsTheReceiverUntilPowerCycled) {
    FakeNavcomBoot::Options options;
    options.expected = expected;
    options.rate = FakeNavcomBoot::Rate::Accept;
    FakeNavcomBoot fake(*rx, options);
    SatioHelper helper;
    open(helper);
    if (HasFatalFailure()) return;

    // The receiver takes the new rate; the program side cannot follow.
    const Outcome first = update(helper, true);
    EXPECT_EQ(first.started, BootStartFailed);
    EXPECT_EQ(first.lastReport, "Can't change PC baudrate...");
    EXPECT_TRUE(fake.inBootLoader());
    EXPECT_FALSE(rx->line().rateMatches());

    // Stranded: nothing the program sends at 57600 reaches it, nothing comes back, so every limit
    // runs out and may be short.
    NavComBoot::Timeouts few = timeouts();
    few.entry = testwait::scaledMs(400);
    few.ping = testwait::scaledMs(300);
    few.pingAttempts = 2;
    const std::size_t pingsBefore = fake.received().size();
    const std::size_t droppedBefore = rx->line().bytesDropped();
    const Outcome stranded = update(helper, false, few);
    EXPECT_EQ(stranded.started, BootStartFailed);
    EXPECT_EQ(fake.received().size(), pingsBefore);
    EXPECT_GT(rx->line().bytesDropped(), droppedBefore);

    // After a power cycle a run without the rate change goes through.
    fake.powerCycle();
    EXPECT_TRUE(rx->line().rateMatches());
    const Outcome recovered = update(helper, false);
    EXPECT_EQ(recovered.started, BootStarted);
    EXPECT_EQ(recovered.programmed, BootFirmwareUpdated);
    EXPECT_EQ(recovered.lastReport, "Firmware succesfully updated...");
    EXPECT_EQ(fake.faults(), std::vector<std::string>{});
    EXPECT_EQ(fake.image(), expected);
    EXPECT_FALSE(fake.inBootLoader());
}
