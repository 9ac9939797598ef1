// Start-up file choices and the two shut-down sequences of the main window, as plain logic over
// the services the main window owns, so that their order can be tested without a display.
#pragma once
#include "Paths.h"

#include <filesystem>
#include <string>

inline constexpr const char* kSettingsFileName = platform::kSettingsFileName;
// Where the settings file lives when the program folder has none.
inline constexpr const char* kSettingsFallbackFolder = platform::kSettingsFallbackFolder;

// The program folder's Trendal.ini when it exists there, else the fallback folder's (created when
// missing, so that the first default write-back can create the file). A Trendal.ini in the program
// folder that is not a regular file (a folder, a FIFO, a broken link) is not used, and `problem`
// then says so and names the file used instead.
std::string ChooseIniFileName(const std::filesystem::path& programFolder,
                              const std::filesystem::path& fallbackFolder = kSettingsFallbackFolder,
                              std::string* problem = nullptr);
// The program folder's Log/Log.csv when it exists at start, else "-1" (journal off for the run).
std::string ChooseJournalFileName(const std::filesystem::path& programFolder);

// What the main window owns and has to stop, close or free when the program goes down.
class IMainServices {
public:
    virtual ~IMainServices() = default;
    virtual void FreeCpuLoad() = 0;
    virtual bool UsesLibSatio() const = 0;
    virtual bool DualReceivers() const = 0;
    virtual void ClosePositionDevice() = 0;   // GnssDevice1, when its handle is not 0
    virtual void CloseDirectionDevice() = 0;  // GnssDevice2, when its handle is not 0
    virtual void SaveControlsToFile() = 0;
    virtual void CloseMachinePort() = 0;       // flushed, then closed
    virtual void CloseGpsPort() = 0;
    virtual void CloseSecondMachinePort() = 0;
    virtual bool HasNtripThread() const = 0;
    virtual void FreeNtripThread() = 0;        // stops and waits for the thread
    virtual void NtripShutdown() = 0;          // the NTRIP library's connection
    virtual void FreePickList() = 0;
    virtual void FreeCoordinateTranslator() = 0;
    virtual bool RequestTerminate() = 0;       // false when the request failed
    virtual void ExitProcess(int code) = 0;
};

// The main window's destruction: the NTRIP thread is always ended before NtripShutdown.
void RunFormDestroy(IMainServices& s, int& closing);
// File > Exit (also the Exit choice of the shut-down dialog).
void RunFileExit(IMainServices& s);

// Process exit code when the terminate request fails: not success.
inline constexpr int kExitCodeTerminateFailed = 1;
