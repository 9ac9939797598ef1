// The receiver watchdogs of the once-a-second step: a receiver that has gone silent is closed and
// reopened, on its serial port or through the device library, a failed device port is reset and,
// paced, its USB device too; receiver data that has not been renewed is aged out.
//
// Plain C++ over an explicit context: the device library and the serial ports sit behind
// interfaces (tests use fakes). What the panels must show of it comes back as plain data; the
// presentation (Housekeeping.h) colours the panels and writes the warning line. Main thread only.
#pragma once
#include "Clock.h"
#include "GPS.h"
#include "MainState.h"
#include "Satio.h"
#include "SettingsRecord.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Serial receiver ports: closed this long after the last (re)open while silent, reopened this
// long after the close.
inline constexpr platform::Millis kGpsPortCloseMs = 12000, kGpsPortReopenMs = 6000;
inline constexpr platform::Millis kMachinePortCloseMs = 6000, kMachinePortReopenMs = 3000;
inline constexpr platform::Millis kDataGridFixedRefreshMs = 30000;
// Device library: a silent receiver, and the pacing of reopen attempts and USB resets.
inline constexpr platform::Millis kDevice1SilentMs = 10000, kDevice2SilentMs = 5000;
inline constexpr platform::Millis kRecoveryPauseMs = 10000;
inline constexpr platform::Millis kDevice1UsbResetMs = 10000, kDevice2UsbResetMs = 5000;
// A receiver without a position for longer than this has no fix.
inline constexpr platform::Millis kStaleReceiverMs = 2000;

// The device library calls the watchdog makes. The default (SatioDevices()) calls libsatio.
class IGnssDevices {
public:
    virtual ~IGnssDevices() = default;
    // 0 when nothing could be opened.
    virtual int Open(const std::string& fileName, int baud, aGPS& record) = 0;
    virtual void Close(int handle) = 0;
    virtual int State(int handle) = 0;      // ESerialPortState, -1 unknown handle
    virtual int Reset(int handle) = 0;
    virtual int UsbReset(const std::string& serial) = 0;
    // "GNSS1: <file>[state] GNSS2: ..." of the status window.
    virtual std::string StatusText(bool dualRtk) = 0;
};
IGnssDevices& SatioDevices();

// A serial receiver port as the watchdog sees it.
class IWatchedSerialPort {
public:
    enum class OpenResult { Opened, InUse, Failed };
    virtual ~IWatchedSerialPort() = default;
    virtual int PortNumber() const = 0;   // 0: no port configured
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Opens and flushes the input. InUse: another program holds the port.
    virtual OpenResult Open() = 0;
};

// One serial port's watchdog ticks (each port has its own pair).
struct TSerialWatch {
    platform::Millis OpenTick = 0;    // last (re)open
    platform::Millis CloseTick = 0;   // last close by the watchdog
    bool InUseReported = false;       // "already in use" shown; again only after a good open
};

// One device's watchdog: a device closed by the watchdog is reopened on the next run rather than
// after a pause on the main thread.
struct TDeviceWatch {
    enum class Reopen { None, Silent, Failure };
    Reopen Pending = Reopen::None;
};

// Values owned by the watchdogs, kept from one second to the next.
struct TReceiverWatchState {
    TSerialWatch GpsPortWatch, MachinePortWatch;
    TDeviceWatch Device1Watch, Device2Watch;
};

// Sets both ports' open ticks to now (after the ports are opened or handed back by a dialog).
void RestartReceiverWatchdogs(TReceiverWatchState& s, platform::Millis now);

struct TReceiverWatchContext {
    TReceiverWatchState& State;
    const TMainState& Main;
    const TMainSettings& Settings;
    const SettingRecord& Slots;
    std::array<aGPS, kReceiverRecordCount>& Gps;
    TGnssBinding& Binding;
    bool GuidancePaused = false;
    IGnssDevices& Devices;
    IWatchedSerialPort* GpsPort = nullptr;       // null: no port
    IWatchedSerialPort* MachinePort = nullptr;
    // The receiver setup holds the device: a silent receiver is left alone. Unset: never.
    std::function<bool()> ReceiverSetupActive;
    platform::Millis Now = 0;
    std::string IniFile;
};

struct TReceiverWatchResult {
    bool NoPosition = false;        // a receiver is silent or has no device: the receiver panel turns red
    bool ReceiverFailure = false;   // a device port failed: the warning line says so
    std::vector<std::string> Errors;   // message boxes ("... already in use"), caption "Error"
    // A serial port is held by another program: the main timer stops with the message, and
    // guidance stands still until a command that hands the ports back starts it again.
    bool StopMainTimer = false;
};

// Watches the serial ports, or with the device library the devices (the second only with two
// receivers).
TReceiverWatchResult WatchReceivers(TReceiverWatchContext& ctx);

// The direction receiver without a position loses quality and heading; without a position fix
// the direction receiver has no quality either.
void AgeStaleReceiverData(std::array<aGPS, kReceiverRecordCount>& gps, platform::Millis now);
