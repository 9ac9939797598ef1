// The update sequence against a scripted boot loader beneath the device wrapper: every exchange is
// answered (or not) at once, so the failure paths run in milliseconds.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "BootFrame.h"
#include "NavComBoot.h"
#include "SRecordFiles.h"
#include "InertSatioApi.h"
#include "Satiohelper.h"
#include "ToolEnv.h"

using namespace vexacfg;
using namespace vexatest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Accept queues the reply frame with status 1, Refuse queues it with status 0 and an error code,
// and Silent queues nothing, so the updater's wait runs out.
enum class Answer { Accept, Refuse, Silent };

// onSend decides, for each outgoing entry text or boot frame, which frames go into pending. take
// hands out one queued frame per receive call. The remaining fields record what the updater sent,
// so tests can check it afterwards.
struct ScriptedBootLoader {
    int entryAnswers = 0;               // the running software answers the entry text this often
    // Pings swallowed before the first one that is answered.
    int silentPings = 0;
    Answer baud = Answer::Silent;
    Answer setup = Answer::Accept;
    int loadDrops = 0;                  // replies to the first load that go missing
    Answer load = Answer::Accept;
    Answer check = Answer::Accept;
    // Frames queued in this order in reply to the program command. The default is an erase success
    // followed by a write success.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> flash{{NB_EraseRep, 1}, {NB_WriteFRep, 1}};
    Answer reset = Answer::Accept;
    // Pushed ahead of the set-up reply, so the updater must skip replies meant for other commands.
    std::vector<Bytes> staleBeforeSetup;   // frames delivered ahead of the set-up reply

    std::vector<std::string> sent;      // "entry" or the boot frame's name
    std::vector<std::size_t> loadSizes;
    std::vector<std::uint8_t> loadSequences;
    std::deque<Bytes> pending;

    static Bytes reply(std::uint8_t id, std::uint8_t status, std::uint32_t parameter = 0) {
        return BuildBootFrame(id, status, parameter);
    }
    void answer(std::uint8_t id, Answer a, std::uint32_t errorCode) {
        // A reply's id is its command's id + 1, so this relies on the frame ids being numbered in
        // pairs.
        if (a == Answer::Accept) pending.push_back(reply(static_cast<std::uint8_t>(id + 1), 1));
        if (a == Answer::Refuse) pending.push_back(reply(static_cast<std::uint8_t>(id + 1), 0, errorCode));
    }
    void onSend(const std::string& data) {
        // rfind from position 0 is a prefix test.
        if (data.rfind("[BOOTLOADA]", 0) == 0) {
            sent.push_back("entry");
            if (entryAnswers > 0) {
                --entryAnswers;
                const std::string text = "[BOOTLOADA]OK";
                pending.emplace_back(text.begin(), text.end() + 0);
            }
            return;
        }
        const auto* f = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::uint8_t id = BootFrameIdOf(f, data.size());
        sent.push_back(BootFrameName(id) ? BootFrameName(id) : "?");
        switch (id) {
            case NB_PingCmd:
                if (silentPings > 0) --silentPings;
                else answer(id, Answer::Accept, 0);
                break;
            case NB_BaudCmd: answer(id, baud, 1); break;
            case NB_SetupCmd:
                for (const Bytes& b : staleBeforeSetup) pending.push_back(b);
                answer(id, setup, 2);
                break;
            case NB_LoadDataCmd:
                // The load frame carries its sequence number in byte 14 and its length in bytes 15
                // and 16, low byte first. For 1024, byte 15 is 0x00 and byte 16 is 0x04.
                loadSizes.push_back(static_cast<std::size_t>(f[15] | f[16] << 8));
                loadSequences.push_back(f[14]);
                // A dropped reply leaves the load unanswered, so the updater resends it; each
                // resend counts one drop down.
                if (loadDrops > 0) --loadDrops;
                else answer(id, load, 4);
                break;
            case NB_ChkCrcCmd: answer(id, check, 5); break;
            case NB_ProgCmd:
                // The program command queues all flash frames at once, with no waits between them.
                for (auto [rid, status] : flash) pending.push_back(reply(rid, status));
                break;
            case NB_ResetCmd: answer(id, reset, 8); break;
            default: break;
        }
    }
    int take(void* buf, int size) {
        // -1 stands for a receive that got nothing before its limit.
        if (pending.empty()) return -1;
        Bytes b = std::move(pending.front());
        pending.pop_front();
        // A frame longer than the caller's buffer is cut to the buffer size.
        const int n = std::min(static_cast<int>(b.size()), size);
        std::memcpy(buf, b.data(), static_cast<std::size_t>(n));
        return n;
    }
};
// The hooks are captureless lambdas, so they reach the current script and helper through these
// pointers, set and cleared by runUpdate.
ScriptedBootLoader* loader = nullptr;
SatioHelper* scriptedHelper = nullptr;

const SatioApi& scriptedApi() {
    static const SatioApi api = [] {
        SatioApi a = vexatest::InertSatioApi();
        a.sendMsg = [](DevHandle, const char* data, int len) {
            loader->onSend(std::string(data, static_cast<std::size_t>(len)));
            // The reports to a command sent without a wait (the program command) come at once, one
            // after the other, as the receiver's messages to every waiter of the wrapper.
            while (scriptedHelper && !loader->pending.empty()) {
                Bytes b = std::move(loader->pending.front());
                loader->pending.pop_front();
                // Device 4 matches the HookDevice(4) call in runUpdate, so the frames reach the
                // helper's waiters as boot-loader messages.
                SatioHelper::OnReceive(4, MsgNctBoot, b.data(), static_cast<int>(b.size()), scriptedHelper);
            }
            return len;
        };
        a.rcvMsg = [](DevHandle, const char*, SerMsgType, void* buf, int size, int) { return loader->take(buf, size); };
        a.sendRcvMsg = [](DevHandle, const char* data, int len, const char*, SerMsgType, void* buf, int size, int) {
            loader->pending.clear();   // a wait is armed before the command goes out
            loader->onSend(std::string(data, static_cast<std::size_t>(len)));
            return loader->take(buf, size);
        };
        return a;
    }();
    return api;
}

using Report = std::tuple<std::string, std::int32_t, std::int32_t>;

struct UpdateRun {
    std::uint8_t started = 0;
    std::uint8_t programmed = 0;
    std::vector<Report> reports;
    std::string status;
};

// Writes the file, points the globals at this run, loads the image and drops its reports. It
// starts the boot loader and programs only after a successful start, then keeps the final status.
// The helper and boot object are destroyed inside the block, before the globals are cleared.
UpdateRun runUpdate(ScriptedBootLoader& script, const std::string& records, bool changeRate = false,
                    bool realTimeouts = false) {
    ToolEnv env;
    char tmpl[] = "/tmp/navcomseq_XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    writeFile(dir / "fw.s19", sRecordHeaders() + records);
    loader = &script;
    UpdateRun run;
    {
        SatioHelper helper(scriptedApi());
        helper.HookDevice(4);
        scriptedHelper = &helper;
        NavComBoot::Timeouts t;
        // Without real timeouts only loadPause and flashGap shrink. Every other wait either gets
        // an immediate answer or fails at once on -1.
        if (!realTimeouts) {
            t.loadPause = 0;
            // The reports are delivered within the program command's send; only a silence waits.
            t.flashGap = 50;
        }
        NavComBoot boot(&helper, [&](std::string s, std::int32_t p, std::int32_t n) { run.reports.emplace_back(s, p, n); }, t);
        EXPECT_EQ(boot.LoadImage((dir / "fw.s19").string()), BootFileLoaded);
        run.reports.clear();
        run.started = boot.StartBootLoader(changeRate);
        if (run.started == BootStarted) run.programmed = boot.ProgramImage();
        run.status = boot.Status();
    }
    loader = nullptr;
    scriptedHelper = nullptr;
    std::filesystem::remove_all(dir);
    return run;
}

// Splits the data into S2 records of at most 32 bytes from 0x8000: 100 bytes give 32, 32, 32 and
// 4.
std::string dataRecords(std::size_t bytes, std::uint32_t start = 0x8000) {
    std::string text;
    for (std::size_t at = 0; at < bytes; at += 32)
        text += sRecordText({2, static_cast<std::uint32_t>(start + at), patternBytes(std::min<std::size_t>(32, bytes - at), 3)});
    return text;
}

}  // namespace

// started is 4 when no ping is ever answered and 5 otherwise. programmed is 0 when not started, 7
// on any failure and 8 on success. lastSent shows the last frame the updater sent, so a failed CRC
// check is still followed by a reset. Ten dropped load replies still succeed, but eleven fail.
TEST(NavComBootSequence, FailureTable) {
    struct Case {
        const char* what;
        ScriptedBootLoader script;
        std::uint8_t started, programmed;
        std::string status;
        std::string lastSent;
    };
    // Builds a default script changed by one lambda, so each row states only its difference.
    auto with = [](auto change) {
        ScriptedBootLoader s;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"no ping answered", with([](auto& s) { s.silentPings = 1000; }), 4, 0, "Starting solaris bootloader2...", "NB_PingCmd"},
        {"set-up unanswered", with([](auto& s) { s.setup = Answer::Silent; }), 5, 7, "No response to setup command...", "NB_SetupCmd"},
        {"set-up refused", with([](auto& s) { s.setup = Answer::Refuse; }), 5, 7, "Invalid address range...", "NB_SetupCmd"},
        {"11 loads unanswered", with([](auto& s) { s.loadDrops = 11; }), 5, 7, "No response to load command...", "NB_LoadDataCmd"},
        {"load refused", with([](auto& s) { s.load = Answer::Refuse; }), 5, 7, "Load command failed:Address overrun", "NB_LoadDataCmd"},
        {"check unanswered", with([](auto& s) { s.check = Answer::Silent; }), 5, 7, "No response to CRC command...", "NB_ChkCrcCmd"},
        {"check failed", with([](auto& s) { s.check = Answer::Refuse; }), 5, 7, "CRC check failed: CRC error", "NB_ResetCmd"},
        {"flash silent", with([](auto& s) { s.flash = {}; }), 5, 7, "Program command timed out...", "NB_ProgCmd"},
        {"erase failed", with([](auto& s) { s.flash = {{NB_EraseRep, 0}}; }), 5, 7, "Flash erase failed...", "NB_ProgCmd"},
        {"write failed", with([](auto& s) { s.flash = {{NB_EraseRep, 1}, {NB_WriteFRep, 0}}; }), 5, 7, "Flash write failed...", "NB_ProgCmd"},
        {"reset unanswered", with([](auto& s) { s.reset = Answer::Silent; }), 5, 7, "No response to reset command...", "NB_ResetCmd"},
        {"reset refused", with([](auto& s) { s.reset = Answer::Refuse; }), 5, 7, "Reset command failed...", "NB_ResetCmd"},
        {"good", ScriptedBootLoader{}, 5, 8, "Firmware succesfully updated...", "NB_ResetCmd"},
        {"10 loads unanswered", with([](auto& s) { s.loadDrops = 10; }), 5, 8, "Firmware succesfully updated...", "NB_ResetCmd"},
        {"working and program replies", with([](auto& s) {
             s.flash = {{NB_ProgRep, 0}, {NB_Working, 1}, {NB_EraseRep, 1}, {NB_Working, 1}, {NB_WriteFRep, 1}};
         }), 5, 8, "Firmware succesfully updated...", "NB_ResetCmd"},
        {"late ping reply before the set-up reply",
         with([](auto& s) { s.staleBeforeSetup = {BuildBootFrame(NB_PingRep, 0, 0)}; }), 5, 8,
         "Firmware succesfully updated...", "NB_ResetCmd"},
        {"late refusal of another command is passed over",
         with([](auto& s) { s.staleBeforeSetup = {BuildBootFrame(NB_LoadDataRep, 0, 3)}; }), 5, 8,
         "Firmware succesfully updated...", "NB_ResetCmd"},
    };
    // Each case is taken by copy, because runUpdate changes the script and the rows are checked
    // against the copy's sent list.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateRun run = runUpdate(c.script, dataRecords(100));
        EXPECT_EQ(run.started, c.started);
        EXPECT_EQ(run.programmed, c.programmed);
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.reports.empty());
        // The last report must carry the same text as the final status.
        EXPECT_EQ(std::get<0>(run.reports.back()), c.status);
        ASSERT_FALSE(c.script.sent.empty());
        EXPECT_EQ(c.script.sent.back(), c.lastSent);
    }
}

// 1024 bytes load as one chunk, and 1025 as 1024 then 1. Three dropped replies make the first
// chunk go out four times under sequence number 1. Without a rate change no baud command is sent.
// No data records means no load command.
TEST(NavComBootSequence, ChunksEntryAndRate) {
    {
        ScriptedBootLoader s;
        runUpdate(s, dataRecords(1024));
        EXPECT_EQ(s.loadSizes, (std::vector<std::size_t>{1024}));
    }
    {
        ScriptedBootLoader s;
        runUpdate(s, dataRecords(1025));
        EXPECT_EQ(s.loadSizes, (std::vector<std::size_t>{1024, 1}));
    }
    {
        ScriptedBootLoader s;
        s.loadDrops = 3;
        runUpdate(s, dataRecords(2048));
        EXPECT_EQ(s.loadSequences, (std::vector<std::uint8_t>{1, 1, 1, 1, 2}));   // a resend keeps its number
    }
    {
        ScriptedBootLoader s;
        s.entryAnswers = 1000;
        runUpdate(s, dataRecords(10));
        // Even with every entry text answered, the updater sends it ten times.
        EXPECT_EQ(std::count(s.sent.begin(), s.sent.end(), "entry"), 10);
    }
    {
        ScriptedBootLoader s;
        const UpdateRun run = runUpdate(s, dataRecords(10));
        EXPECT_EQ(std::count(s.sent.begin(), s.sent.end(), "NB_BaudCmd"), 0);
        EXPECT_EQ(run.programmed, BootFirmwareUpdated);
    }
    {
        ScriptedBootLoader s;
        s.baud = Answer::Refuse;
        const UpdateRun run = runUpdate(s, dataRecords(10), true);
        EXPECT_EQ(run.programmed, BootFirmwareUpdated);
        std::vector<std::string> texts;
        for (const auto& r : run.reports) texts.push_back(std::get<0>(r));
        const auto refused = std::find(texts.begin(), texts.end(), "Can't change receiver baudrate, using 57600 baud...");
        ASSERT_NE(refused, texts.end());
        // After the rate refusal, the next report is the boot loader's start at the old rate.
        EXPECT_EQ(*(refused + 1), "Bootloader started ...");
    }
    {
        // The wrapper cannot change the tool's rate: an accepted change strands the receiver at 115200.
        ScriptedBootLoader s;
        // An accepted rate change fails the start with "Can't change PC baudrate...", because the
        // tool cannot follow the receiver.
        s.baud = Answer::Accept;
        const UpdateRun run = runUpdate(s, dataRecords(10), true);
        EXPECT_EQ(run.started, BootStartFailed);
        EXPECT_EQ(run.status, "Can't change PC baudrate...");
    }
    {
        ScriptedBootLoader s;
        const UpdateRun run = runUpdate(s, "");   // no data records
        EXPECT_EQ(std::count(s.sent.begin(), s.sent.end(), "NB_LoadDataCmd"), 0);
        EXPECT_EQ(run.programmed, BootFirmwareUpdated);
    }
}

// The load reports carry bytes sent so far and the total: 1100 bytes go as 1024 then 76, so the
// counts are 0, 0, then 1024. The flash reports count up with each busy report and flash reply.
TEST(NavComBootSequence, ReportsOfAGoodUpdate) {
    ScriptedBootLoader s;
    s.flash = {{NB_Working, 1}, {NB_EraseRep, 1}, {NB_Working, 1}, {NB_WriteFRep, 1}};
    const UpdateRun run = runUpdate(s, dataRecords(1100));
    const std::vector<Report> expected{
        {"Starting solaris bootloader2...", 0, 0},
        {"Starting solaris bootloader2...", 1, 0},   // one entry text, unanswered
        {"Starting solaris bootloader2...", 2, 0},   // the first ping, answered
        {"Bootloader started...", 3, 0},
        {"Bootloader started ...", 4, 0},
        {"Setting up address range...", 0, 0},
        {"Address range set...", 1, 0},
        {"Loading image data to receiver...", 0, 1100},
        {"Loading image data to receiver...", 0, 1100},
        {"Loading image data to receiver...", 1024, 1100},
        {"Checking image CRC...", 0, 0},
        {"CRC check OK...", 0, 0},
        {"Erasing flash...", 0, 0},
        {"Erasing flash...", 0, 0},
        {"Writing flash...", 1, 0},
        {"Writing flash...", 2, 0},
        {"Flash write OK...", 3, 0},
        {"Firmware succesfully updated...", 0, 0},
    };
    EXPECT_EQ(run.reports, expected);
}

// With the default limits, 3000 bytes load as 1024, 1024 and 952 (3000 − 2048). With two entry
// answers, the entry text goes out three times, and it comes first.
TEST(NavComBootSequence, GoodUpdateWithTheRealTimeouts) {
    ScriptedBootLoader s;
    s.entryAnswers = 2;
    s.silentPings = 2;
    s.baud = Answer::Refuse;
    const UpdateRun run = runUpdate(s, dataRecords(3000), true, true);
    EXPECT_EQ(run.started, BootStarted);
    EXPECT_EQ(run.programmed, BootFirmwareUpdated);
    EXPECT_EQ(s.loadSizes, (std::vector<std::size_t>{1024, 1024, 952}));
    EXPECT_EQ(s.sent.front(), "entry");
    EXPECT_EQ(std::count(s.sent.begin(), s.sent.end(), "entry"), 3);
}
