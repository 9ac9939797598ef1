// The firmware update over a pseudo-terminal and the real receiver library, against the fake
// receiver's boot-loader mode, which checks every frame with its own code.
#include <gtest/gtest.h>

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

    Outcome update(SatioHelper& helper) {
        NavComBoot::Timeouts t;
        t.loadPause = 0;
        t.entry = testwait::scaledMs(400);
        t.ping = testwait::scaledMs(300);
        t.baud = t.setup = t.reset = testwait::scaledMs(500);
        t.load = testwait::scaledMs(300);
        t.check = t.flashGap = testwait::scaledMs(1000);
        Outcome o;
        NavComBoot boot(&helper, [&](std::string s, std::int32_t, std::int32_t) { o.lastReport = s; }, t);
        EXPECT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
        o.started = boot.StartBootLoader(false);
        if (o.started == BootStarted) o.programmed = boot.ProgramImage();
        return o;
    }

    ToolEnv env;
    std::unique_ptr<FakeNavcom> rx = std::make_unique<FakeNavcom>();
    std::filesystem::path dir;
    std::vector<std::uint8_t> expected;
};

}  // namespace

TEST_F(NavComBootPty, UpdatesAndFailures) {
    struct Case {
        const char* what;
        void (*change)(FakeNavcomBoot::Options&);
        std::uint8_t programmed;
        std::string last;
        bool inBootAfter;
    };
    const Case cases[] = {
        {"good, with missing load replies and busy reports", [](auto& o) {
             o.entryAnswers = 2;
             o.dropLoad = 2;
             o.dropTimes = 3;
             o.workingReports = 3;
             o.programReply = true;
         }, 8, "Firmware succesfully updated...", false},
        {"check failed", [](auto& o) { o.failCheck = true; }, 7, "CRC check failed: CRC error", false},
        {"erase failed", [](auto& o) { o.erase = FakeNavcomBoot::Result::Fail; }, 7, "Flash erase failed...", true},
        {"write never reported", [](auto& o) { o.write = FakeNavcomBoot::Result::Never; }, 7,
         "Program command timed out...", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNavcomBoot::Options options;
        options.expected = expected;
        c.change(options);
        FakeNavcomBoot fake(*rx, options);
        SatioHelper helper;
        ASSERT_GT(openFresh(rx, [&] { return helper.OpenByFileName(rx->slavePath(), SatioHelper::kDefaultBaud); }), 0);
        ASSERT_TRUE(testwait::waitFor([&] { return helper.GetDeviceState() >= PortConnected; }));
        const Outcome o = update(helper);
        EXPECT_EQ(o.started, BootStarted);
        EXPECT_EQ(o.programmed, c.programmed);
        EXPECT_EQ(o.lastReport, c.last);
        EXPECT_EQ(fake.faults(), std::vector<std::string>{});
        EXPECT_EQ(fake.image(), expected);
        EXPECT_EQ(fake.inBootLoader(), c.inBootAfter);
        EXPECT_EQ(fake.loadSizes().back(), 76u);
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
