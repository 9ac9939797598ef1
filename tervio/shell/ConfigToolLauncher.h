// The receiver configuration tool, started from Settings > GPS Control > "Halvoric GNSS" on a receiver the program holds open.
//
// The tool is a shared library loaded only while it runs. Its HookedStartup(device) hooks the lent
// device, puts its window on the GUI thread and returns at once an eventfd that becomes readable
// when the tool has closed (or -1 when nothing started). A launcher thread loads the library,
// pauses the NTRIP client, waits on that descriptor and then restores what it paused. The GUI
// thread never waits for the launcher: whatever the launcher changes in the program (the receiver
// setup flag, the NTRIP client, the receiver ticks, message boxes) it asks the GUI thread to do.
#pragma once
#include "Clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// What the launcher asks of the program. Every call is made on the GUI thread.
struct TConfigToolHost {
    std::function<void(const std::string& caption, const std::string& text)> ShowMessage;
    std::function<void(bool active)> SetReceiverSetupActive;
    std::function<int()> NtripEnabled;
    std::function<void()> StopNtripClient;
    std::function<void()> StartNtripClient;
    // Both receiver records' LastPositionTick := now, so the watchdogs give the receivers their
    // full silence allowance again after the tool held them.
    std::function<void(platform::Millis now)> RenewPositionTicks;
};

inline constexpr const char* kConfigToolLibraryFile = "libvexagnsscfg.so";
inline constexpr const char* kReceiverNotConnectedText = "GNSS receiver not connected!";
inline constexpr const char* kSecondInstanceText = "Please close another instance first!";
inline constexpr const char* kNtripPausedText =
    "Ntrip-connection closed! Ntrip connection is restored after closing config tool";

class TConfigToolLauncher {
public:
    // `libraryPath` is an absolute path; the library is never searched for by its bare name.
    TConfigToolLauncher(TConfigToolHost host, std::string libraryPath,
                        const platform::Clock& clock = platform::steadyClock());
    // A launcher still waiting for its tool is left to end on its own; it calls nothing of the
    // host after this.
    ~TConfigToolLauncher();
    TConfigToolLauncher(const TConfigToolLauncher&) = delete;
    TConfigToolLauncher& operator=(const TConfigToolLauncher&) = delete;

    // GUI thread. A device handle of 0 (not open) gives "GNSS receiver not connected!"; any other
    // starts a launcher thread for it.
    void Launch(int device);

    // Running launchers that hold the library (0 or 1).
    int ConfigToolInstances() const;
    // Launcher threads that have ended, whichever way.
    int FinishedRuns() const;
    // The pause after stopping the NTRIP client, so the caster sees the connection closed.
    void SetNtripPauseMs(platform::Millis ms);

    // The configuration library in the folder of the running executable.
    static std::string DefaultLibraryPath();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};
