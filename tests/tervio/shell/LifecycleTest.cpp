/*
 * Checks the start-up and shut-down helpers: the order of service calls when the main form is
 * destroyed or File Exit is chosen, where the settings and journal files are found, and the first
 * tick schedules. RecordingServices logs every action into calls and answers the queries from
 * plain flags. FreeNtripThread also clears the NTRIP flag, so each expected list is the complete
 * sequence a run produces. The file-name tests build real files, folders, FIFOs and links under
 * temporary folders.
 */
#include "Lifecycle.h"
#include "MainState.h"

#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Records every call in order, so the tests see the shut-down sequence as a list.
class RecordingServices : public IMainServices {
public:
    std::vector<std::string> calls;
    bool libSatio = true, dual = false, ntrip = true, terminateOk = true;
    // The value −999 means ExitProcess was never called.
    int exitCode = -999;

    void FreeCpuLoad() override { calls.push_back("FreeCpuLoad"); }
    bool UsesLibSatio() const override { return libSatio; }
    bool DualReceivers() const override { return dual; }
    void ClosePositionDevice() override { calls.push_back("ClosePositionDevice"); }
    void CloseDirectionDevice() override { calls.push_back("CloseDirectionDevice"); }
    void SaveControlsToFile() override { calls.push_back("SaveControlsToFile"); }
    void CloseMachinePort() override { calls.push_back("CloseMachinePort"); }
    void CloseGpsPort() override { calls.push_back("CloseGpsPort"); }
    void CloseSecondMachinePort() override { calls.push_back("CloseSecondMachinePort"); }
    bool HasNtripThread() const override { return ntrip; }
    // Clearing the flag makes later HasNtripThread queries see the thread as already gone.
    void FreeNtripThread() override { calls.push_back("FreeNtripThread"); ntrip = false; }
    void NtripShutdown() override { calls.push_back("NtripShutdown"); }
    void FreePickList() override { calls.push_back("FreePickList"); }
    void FreeCoordinateTranslator() override { calls.push_back("FreeCoordinateTranslator"); }
    bool RequestTerminate() override { calls.push_back("RequestTerminate"); return terminateOk; }
    void ExitProcess(int code) override { calls.push_back("ExitProcess"); exitCode = code; }
};

using Calls = std::vector<std::string>;

TEST(Lifecycle, FormDestroyEndsTheNtripThreadBeforeTheLibraryShutdown) {
    RecordingServices s;
    s.dual = true;
    int closing = 0;
    // The run moves closing from 0 to −1. With the NTRIP thread present, FreeNtripThread comes
    // before NtripShutdown, and both come after the ports are closed.
    RunFormDestroy(s, closing);
    EXPECT_EQ(closing, -1);
    EXPECT_EQ(s.calls, (Calls{"FreeCpuLoad", "ClosePositionDevice", "CloseDirectionDevice", "SaveControlsToFile",
                              "CloseMachinePort", "CloseGpsPort", "FreeNtripThread", "NtripShutdown", "FreePickList",
                              "FreeCoordinateTranslator"}));
}

TEST(Lifecycle, FormDestroyWithoutLibSatioOrNtripAndAlreadyClosing) {
    RecordingServices s;
    s.libSatio = false;
    s.ntrip = false;
    int closing = 0;
    RunFormDestroy(s, closing);
    // Without libSatio no device is closed and, with no NTRIP thread, there is no FreeNtripThread;
    // NtripShutdown still runs.
    EXPECT_EQ(s.calls, (Calls{"FreeCpuLoad", "SaveControlsToFile", "CloseMachinePort", "CloseGpsPort",
                              "NtripShutdown", "FreePickList", "FreeCoordinateTranslator"}));
    s.calls.clear();
    // With closing already −1, only the CPU load, the controls file and the coordinate translator
    // are handled.
    RunFormDestroy(s, closing);  // a second destruction leaves ports and NTRIP alone
    EXPECT_EQ(s.calls, (Calls{"FreeCpuLoad", "SaveControlsToFile", "FreeCoordinateTranslator"}));
}

TEST(Lifecycle, FileExitStopsNtripClosesEverythingAndTerminates) {
    RecordingServices s;
    RunFileExit(s);
    // File Exit frees the NTRIP thread first, then closes the three ports and both devices, and
    // asks to terminate last.
    EXPECT_EQ(s.calls, (Calls{"FreeNtripThread", "CloseGpsPort", "CloseMachinePort", "CloseSecondMachinePort",
                              "ClosePositionDevice", "CloseDirectionDevice", "RequestTerminate"}));
    // A successful terminate request never reaches ExitProcess.
    EXPECT_EQ(s.exitCode, -999);
}

TEST(Lifecycle, FileExitThatCannotTerminateEndsWithAFailureCode) {
    RecordingServices s;
    s.ntrip = false;
    s.terminateOk = false;
    // When the terminate request fails, ExitProcess ends the sequence with a non-zero code.
    RunFileExit(s);
    EXPECT_EQ(s.calls.back(), "ExitProcess");
    EXPECT_NE(s.exitCode, 0);
}

TEST(Lifecycle, SettingsFileIsTakenFromTheProgramFolderElseTheFallback) {
    TempFolder program, fallback;
    const auto fb = fallback.path() / "etc";
    // With no settings file in the program folder, the fallback's Trendal.ini is chosen and the
    // fallback folder is created.
    EXPECT_EQ(ChooseIniFileName(program.path(), fb), (fb / "Trendal.ini").string());
    EXPECT_TRUE(std::filesystem::is_directory(fb)) << "fallback folder is created for the first write-back";
    program.write("trendal.INI", "[Common]\n");
    // The program folder's file is found whatever the letter case of its name.
    EXPECT_EQ(ChooseIniFileName(program.path(), fb), program.file("trendal.INI")) << "any letter case";
}

// Something named Trendal.ini that is not a file is not used, and the choice says so, naming the
// file used instead; a usable or missing file gives no message.
TEST(Lifecycle, SettingsFileThatIsNotARegularFileIsReportedBeforeTheFallback) {
    TempFolder fallback;
    const auto fb = fallback.path() / "etc";
    const std::string fallbackFile = (fb / "Trendal.ini").string();
    struct Row {
        const char* what;
        std::function<void(const TempFolder&)> make;
        bool programFile;  // the program folder's file is used
        bool reported;
    };
    const Row rows[] = {
        {"missing", [](const TempFolder&) {}, false, false},
        {"regular file", [](const TempFolder& p) { p.write("Trendal.ini", "[Common]\n"); }, true, false},
        {"folder", [](const TempFolder& p) { std::filesystem::create_directory(p.path() / "Trendal.ini"); }, false, true},
        {"FIFO", [](const TempFolder& p) { ASSERT_EQ(::mkfifo(p.file("Trendal.ini").c_str(), 0600), 0); }, false, true},
        {"broken link",
         [](const TempFolder& p) { std::filesystem::create_symlink(p.path() / "gone.ini", p.path() / "Trendal.ini"); },
         false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempFolder program;
        r.make(program);
        std::string problem;
        const std::string chosen = ChooseIniFileName(program.path(), fb, &problem);
        // Only a regular file in the program folder is used. A folder, a FIFO or a broken link
        // falls back and writes the message, and a missing file falls back without one.
        EXPECT_EQ(chosen, r.programFile ? program.file("Trendal.ini") : fallbackFile);
        if (r.reported) {
            EXPECT_EQ(problem, "Settings file " + program.file("Trendal.ini") + " is not a regular file; using " +
                                   fallbackFile);
        } else {
            EXPECT_EQ(problem, "");
        }
    }
}

TEST(Lifecycle, JournalIsOnOnlyWhenTheFileExistsAtStart) {
    TempFolder program;
    // Without Log/Log.csv the journal name is "-1"; once the file exists, its path is returned.
    EXPECT_EQ(ChooseJournalFileName(program.path()), "-1");
    program.write("Log/Log.csv", "");
    EXPECT_EQ(ChooseJournalFileName(program.path()), program.file("Log/Log.csv"));
}

TEST(Lifecycle, StartSchedules) {
    TMainState s;
    // From a start tick of 50000: the second and position schedules lie 1000 ms back, the send
    // schedule 3000 ms ahead, the save deadline one hour ahead and the last log tick 200000 ms
    // ahead.
    InitStartSchedules(s, 50'000);
    EXPECT_EQ(s.StartTick, 50'000);
    EXPECT_EQ(s.NextSecTick, 49'000);
    EXPECT_EQ(s.NextXYZTick, 49'000);
    EXPECT_EQ(s.NextSendTick, 53'000);
    EXPECT_EQ(s.SaveDeadline, 50'000 + 3'600'000);
    EXPECT_EQ(s.LastLogTick, 250'000);
    // Near the clock's zero the "1000 ms back" schedules stay negative instead of wrapping.
    InitStartSchedules(s, 0);
    // From a start tick of 0 the 1000 ms step back gives a negative value instead of wrapping
    // round.
    EXPECT_LT(s.NextSecTick, 0);
}

}  // namespace
