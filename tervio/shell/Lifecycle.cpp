/*
 * Chooses the settings and journal file paths at start-up and runs the two shutdown sequences
 * through `IMainServices`. The form-destroy sequence uses the shared `closing` flag so that
 * closing ports and threads happens only once.
 */
#include "Lifecycle.h"

#include "Paths.h"

#include <system_error>

namespace fs = std::filesystem;

// A regular file in the program folder wins. Otherwise the fallback folder is created, with errors
// ignored, and its path is returned. `problem` is set only when something that is not a regular
// file, such as a folder, sits at the local path, and only when `problem` is non-null.
std::string ChooseIniFileName(const fs::path& programFolder, const fs::path& fallbackFolder, std::string* problem) {
    const fs::path local = platform::resolveCaseInsensitive(programFolder / kSettingsFileName);
    std::error_code ec;
    if (fs::is_regular_file(local, ec)) return local.string();
    // A `symlink_status` error counts as nothing there, so it produces no problem text.
    const bool somethingThere = fs::symlink_status(local, ec).type() != fs::file_type::not_found && !ec;
    fs::create_directories(fallbackFolder, ec);
    const fs::path fallback = platform::resolveCaseInsensitive(fallbackFolder / kSettingsFileName);
    if (somethingThere && problem)
        *problem = "Settings file " + local.string() + " is not a regular file; using " + fallback.string();
    return fallback.string();
}

std::string ChooseJournalFileName(const fs::path& programFolder) {
    const fs::path journal = platform::resolveCaseInsensitive(programFolder / "Log" / "Log.csv");
    std::error_code ec;
    // "-1" is returned when Log/Log.csv is not a regular file.
    return fs::is_regular_file(journal, ec) ? journal.string() : std::string("-1");
}

void RunFormDestroy(IMainServices& s, int& closing) {
    s.FreeCpuLoad();
    if (s.UsesLibSatio()) {
        s.ClosePositionDevice();
        if (s.DualReceivers()) s.CloseDirectionDevice();
    }
    s.SaveControlsToFile();
    // Only a `closing` of 0 runs this block, and it sets -1, so a repeated call skips it; the
    // translator is freed on every call.
    if (closing == 0) {
        closing = -1;
        s.CloseMachinePort();
        s.CloseGpsPort();
        if (s.HasNtripThread()) s.FreeNtripThread();
        s.NtripShutdown();
        s.FreePickList();
    }
    s.FreeCoordinateTranslator();
}

void RunFileExit(IMainServices& s) {
    if (s.HasNtripThread()) s.FreeNtripThread();
    s.CloseGpsPort();
    s.CloseMachinePort();
    s.CloseSecondMachinePort();
    s.ClosePositionDevice();
    s.CloseDirectionDevice();
    // `ExitProcess` runs only when the terminate request fails.
    if (!s.RequestTerminate()) s.ExitProcess(kExitCodeTerminateFailed);
}
