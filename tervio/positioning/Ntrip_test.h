// The NTRIP client thread: fetches RTK corrections from a caster through corrfeed and hands every
// block to the GUI thread, which forwards it to the receivers (ForwardCorrections).
//
// Threads:
// - The client thread makes every corrfeed call except NtripGetConnectionCount (a plain read), and
//   nobody else calls corrfeed while it runs. It never waits for the GUI thread: each block is
//   handed over as a copy through a callback that must return at once (the main window makes it a
//   queued call). So the GUI thread may stop and join it at any time without a deadlock.
// - Every wait of the thread is bounded: retry pauses end as soon as a stop is asked for; a corrfeed
//   call under way ends within the library's socket time-out (10 s), then the thread calls
//   NtripShutdown and ends.
// - SetNtripGGA comes from device reader threads and the GUI thread; the status texts and counters
//   are read by the GUI thread's status timer. All of them go through one mutex per thread object
//   and are copied whole.
#pragma once
#include "Clock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// ---- The client library ------------------------------------------------------------------------

// corrfeed's six calls, so that the thread can be driven by a scripted library in tests.
class INtripLibrary {
public:
    virtual ~INtripLibrary() = default;
    virtual int Initialize(const char* host, const char* port, const char* mountpoint, const char* user,
                           const char* password, const char* gga) = 0;
    virtual int ServerDetail(char* buf, int size, int field) = 0;
    virtual int CorrectionData(void* buf, int size, const char* gga) = 0;
    virtual int LastError(char* buf, int size) = 0;
    virtual int ConnectionCount() = 0;
    virtual int Shutdown() = 0;
};

// The shared library corrfeed.
INtripLibrary& CorrfeedLibrary();

// ---- The thread ----------------------------------------------------------------------------------

inline constexpr int kNtripBufferBytes = 4096;
inline constexpr platform::Millis kNtripRetryPauseMs = 1000;
// A GGA shorter than this, or one not starting with '$', is no position yet.
inline constexpr std::size_t kNtripMinGgaChars = 6;

inline constexpr const char* kNtripWaitingGgaText = "Waiting $G*GGA message";
inline constexpr const char* kNtripCollectingText = "Collecting stream information";
inline constexpr const char* kNtripReceivingText = "Receiving data";

// The caster's description of the chosen stream: sourcetable fields 2, 3, 4, 5, 7, 8, 9 and 12.
struct TNtripServerDetails {
    std::string Mountpoint, Identifier, Format, FormatDetails, NavSystem, Network, Country, Nmea;
    void Reset();
    bool operator==(const TNtripServerDetails&) const = default;
};

struct TNtripConfig {
    std::string Host, Port, Mountpoint, Username, Password;
};

// What the status form shows, copied in one piece.
struct TNtripStatus {
    int State = 0;
    std::string StatusText;  // GetStatusText: the state's text or the last status
    std::string GGA;
    int DataCount = 0;
    int FailCount = 0;
    int LastLength = 0;
    TNtripServerDetails Details;
};

// Takes one block of corrections on the client thread. It must not block: pass the copy on to the
// GUI thread and return.
using TNtripHandOver = std::function<void(std::vector<uint8_t> block)>;

class TNtripThread {
public:
    // Stores the values and starts the thread at once. The library and clock must outlive it.
    TNtripThread(TNtripConfig config, TNtripHandOver onData, INtripLibrary& library = CorrfeedLibrary(),
                 const platform::Clock& clock = platform::steadyClock());
    // Stops the thread and waits for its end (at most one corrfeed call, see above).
    ~TNtripThread();
    TNtripThread(const TNtripThread&) = delete;
    TNtripThread& operator=(const TNtripThread&) = delete;

    // Any thread. The sentence is kept without its line end (corrfeed adds CR LF).
    void SetNtripGGA(std::string_view sentence);
    std::string GetStatusText() const;
    TNtripStatus Status() const;

private:
    void Execute();
    void StepWaitForGga();
    void StepInitialize();
    void StepReadDetails();
    void StepReceive();
    void TakeLastError();
    // Waits ms on the clock; true when the thread is asked to stop meanwhile. With wakeOnGga, a
    // usable GGA also ends the wait.
    bool Pause(platform::Millis ms, bool wakeOnGga = false);
    bool GgaUsable() const;  // mutex_ held
    std::string CurrentGga() const;

    const TNtripConfig config_;
    const TNtripHandOver onData_;
    INtripLibrary& library_;
    const platform::Clock& clock_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    int state_ = 0;
    std::string statusText_;
    std::string gga_;
    int dataCount_ = 0;
    int failCount_ = 0;
    int lastLength_ = 0;
    TNtripServerDetails details_;

    std::vector<uint8_t> buffer_;  // the client thread's own
    std::thread thread_;
};

// The status text of a state: fixed texts for states 0 and 2, otherwise the last status.
std::string NtripStatusText(int state, const std::string& lastStatus);

// ---- The running thread of the main program --------------------------------------------------------

// Holds the one client thread of the program (none while NTRIP is off). Created and freed by the
// main window, the NTRIP form and the configuration-tool launcher, possibly from different
// threads; SetNtripGGA and Status may come from any thread meanwhile. Creating and freeing are
// serialised and the old thread is always joined before a new one starts, so two threads never
// use corrfeed at once. A caller frees the thread before anything it uses (ports, devices) is
// closed and before NtripShutdown.
class TNtripThreadSlot {
public:
    explicit TNtripThreadSlot(INtripLibrary& library = CorrfeedLibrary(),
                              const platform::Clock& clock = platform::steadyClock());
    ~TNtripThreadSlot();

    // What each new thread hands its blocks to. Set once by the main window before Create.
    void SetHandOver(TNtripHandOver fn);
    // Frees a running thread, then starts one with config.
    void Create(const TNtripConfig& config);
    // Stops and joins the running thread; nothing when there is none.
    void Free();
    bool Has() const;
    // Passed to the running thread; nothing when there is none.
    void SetNtripGGA(std::string_view sentence);
    // Empty when no thread runs.
    std::optional<TNtripStatus> Status() const;
    // Connection attempts since the library was loaded (a plain read, any thread).
    int ConnectionCount() const { return library_.ConnectionCount(); }

private:
    INtripLibrary& library_;
    const platform::Clock& clock_;
    std::mutex lifecycle_;  // held while a thread is stopped or started
    mutable std::mutex mutex_;
    TNtripHandOver handOver_;
    std::unique_ptr<TNtripThread> thread_;
};

// The main program's slot (TMainForm.NtripThread), on corrfeed and the steady clock.
TNtripThreadSlot& NtripThreadSlot();

// The [NTRIP] connection settings from MainSettings().
TNtripConfig NtripConfigFromSettings();

// GUI thread: calls the correction handler with one handed-over block; an exception from the
// handler is swallowed (one block lost, the stream goes on).
void CallDataHandler(const std::function<void(std::span<const uint8_t>)>& onData, std::span<const uint8_t> block) noexcept;

// ---- Forwarding ------------------------------------------------------------------------------------

// The [NTRIP] and receiver settings that decide where a block goes, and the device handles.
struct TCorrectionRouting {
    bool SendToComGps = false;
    bool SendToComHalvoric2 = false;
    bool UseLibSatio = false;
    bool DualRTK = false;
    int GnssDevice1 = 0;  // 0: not open
    int GnssDevice2 = 0;
};

// The current routing from MainSettings(), Setting and GnssBinding().
TCorrectionRouting CurrentCorrectionRouting();

enum class TCorrectionPort { Gps, Machine, Machine2 };

// Where blocks can go: the receivers through the device library, or the serial ports.
class ICorrectionTargets {
public:
    virtual ~ICorrectionTargets() = default;
    virtual void SendToDevice(int handle, std::span<const uint8_t> block) = 0;  // GNSS_SendMsg
    virtual bool PortOpen(TCorrectionPort port) const = 0;
    virtual bool OpenPort(TCorrectionPort port) = 0;  // true when open afterwards
    virtual void WritePort(TCorrectionPort port, std::span<const uint8_t> block) = 0;
};

// GUI thread. Receivers by the device library (both with DualRTK) or by the GPS and machine serial
// ports when SendToComGps; the second machine port (opened when closed) when SendToComHalvoric2.
// Closed ports and devices that are not open are skipped; an empty block goes nowhere.
void ForwardCorrections(const TCorrectionRouting& routing, ICorrectionTargets& targets, std::span<const uint8_t> block);
