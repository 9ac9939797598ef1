/*
 * Runs the once-a-second receiver checks. Without the device library, a receiver whose last
 * position is older than kStaleReceiverMs loses its quality and its serial port is cycled: it
 * closes once the close interval since the last open has passed and reopens once the reopen
 * interval since the close has passed. With the device library, WatchDevice handles each receiver.
 * It closes and reopens a silent device, and it resets and reopens a device whose port has reached
 * a fatal state, pacing these steps by the record's RecoveryTick and deferring some reopens by one
 * call through TDeviceWatch::Pending. Findings come back in TReceiverWatchResult.
 */
#include "ReceiverWatchdog.h"

#include "ComPorts.h"
#include "IniUtils.h"
#include "MachineKinds.h"
#include "StartReceivers.h"
#include "satio.h"

#include <utility>

namespace {

using platform::Millis;

// ---- The real device library ----

class TSatioDevices final : public IGnssDevices {
public:
    // Each override forwards to the matching libsatio call.
    int Open(const std::string& fileName, int baud, aGPS& record) override {
        return OpenGnssDevice(fileName, baud, record);
    }
    void Close(int handle) override { GNSS_CloseDevice(handle); }
    int State(int handle) override { return GNSS_GetDeviceState(handle); }
    int Reset(int handle) override { return GNSS_DeviceReset(handle); }
    int UsbReset(const std::string& serial) override { return GNSS_UsbDeviceReset(serial.c_str()); }
    std::string StatusText(bool dualRtk) override { return GnssDeviceStatusText(dualRtk); }
};

struct TWatch {
    TReceiverWatchContext& ctx;
    TReceiverWatchResult& out;
    // One time for the whole call, so every check in a run compares against the same now.
    Millis now;
};

// ---- Serial receiver ports ----

void WatchSerialPort(TWatch& r, IWatchedSerialPort* port, TSerialWatch& w, Millis closeAfter, Millis reopenAfter,
                     const char* inUseText) {
    // A null port or port number 0 means nothing is configured, and nothing is done.
    if (!port || port->PortNumber() == 0) return;
    if (port->IsOpen()) {
        // With the GPS values, a port opened at tick 0 that stays silent is closed at the first
        // call after 12000 ms. Reopen attempts start with the first call more than 6000 ms after
        // that close.
        if (r.now - w.OpenTick > closeAfter) {
            port->Close();
            w.CloseTick = r.now;
        }
        return;
    }
    // A failed open leaves CloseTick as it was, so once the reopen delay has passed every call
    // tries again.
    if (r.now - w.CloseTick <= reopenAfter) return;
    switch (port->Open()) {
        case IWatchedSerialPort::OpenResult::Opened:
            w.OpenTick = r.now;
            // A good open allows the in-use message to be shown again later.
            w.InUseReported = false;
            break;
        case IWatchedSerialPort::OpenResult::InUse:
            // Another program holds the port: the main timer stops and the operator is told once;
            // a command that hands the ports back (the receiver console, the project folder)
            // starts it again.
            if (!w.InUseReported) r.out.Errors.emplace_back(inUseText);
            w.InUseReported = true;
            r.out.StopMainTimer = true;
            break;
        case IWatchedSerialPort::OpenResult::Failed: break;
    }
}

void SerialWatchdog(TWatch& r) {
    TReceiverWatchContext& c = r.ctx;
    aGPS& g0 = c.Gps[kPositionRecord];
    aGPS& g1 = c.Gps[kDirectionRecord];
    // For this receiver type, LastFixedTick is moved to now whenever it is more than
    // kDataGridFixedRefreshMs old.
    if (c.Settings.GpsType == ReceiverType::DataGridGga && r.now - g0.LastFixedTick > kDataGridFixedRefreshMs) g0.LastFixedTick = r.now;
    // During start-up, closing or paused guidance the quality is still zeroed, but the ports are
    // left alone.
    const bool guard = c.Main.StartingUp != 0 || c.Main.Closing != 0 || c.GuidancePaused;
    if (r.now - g0.LastPositionTick.load() > kStaleReceiverMs) {
        g0.Quality = 0;
        if (!guard)
            WatchSerialPort(r, c.GpsPort, c.State.GpsPortWatch, kGpsPortCloseMs, kGpsPortReopenMs,
                            "GPS COM already in use");
    }
    // The second port is watched only when DualRTK is exactly 1.
    if (c.Slots.DualRTK == 1 && r.now - g1.LastPositionTick.load() > kStaleReceiverMs) {
        g1.Quality = 0;
        if (!guard)
            WatchSerialPort(r, c.MachinePort, c.State.MachinePortWatch, kMachinePortCloseMs, kMachinePortReopenMs,
                            "COM Halvoric already in use");
    }
}

// ---- Device library ----

struct TDeviceSpec {
    std::atomic<int>& Handle;
    aGPS& Record;
    TDeviceWatch& Watch;
    std::string& OpenFailure;
    const char* PortKey;
    const char* BaudKey;
    int FallbackPort;
    Millis SilentMs;
    Millis UsbResetMs;
    bool First;
};

// A failed open leaves its reason for the status text and the log.
int OpenDevice(TWatch& r, const TDeviceSpec& d, const std::string& name, bool fallbackAlways) {
    // The baud falls back to kDefaultGnssBaud when the ini has no such key. A configured name
    // comes first; the numeric fallback port is used only when it is positive or fallbackAlways is
    // set. Otherwise nothing is tried and 0 means no handle.
    const int baud = IniReadIntDef("libSatio", d.BaudKey, kDefaultGnssBaud, r.ctx.IniFile);
    std::string path;
    if (!name.empty())
        path = platform::comPortDevicePath(std::string_view(name), r.ctx.IniFile);
    else if (fallbackAlways || d.FallbackPort > 0)
        path = platform::comPortDevicePath(d.FallbackPort, r.ctx.IniFile);
    else
        return 0;
    const int handle = r.ctx.Devices.Open(path, baud, d.Record);
    NoteOpenResult(d.OpenFailure, d.First ? "GNSS1" : "GNSS2", path, handle);
    return handle;
}

void NoDevice(TWatch& r, aGPS& rec, bool first) {
    // Only the first receiver raises NoPosition and clears the satellite counts; the second only
    // loses its quality.
    if (first) r.out.NoPosition = true;
    rec.Quality = kQualityUnknown;
    if (first) rec.GpsSVs = rec.GlonassSVs = 0;
}

// Returns true when the device port failed and could not be brought back this second.
bool WatchDevice(TWatch& r, const TDeviceSpec& d) {
    TReceiverWatchContext& c = r.ctx;
    IGnssDevices& api = c.Devices;
    aGPS& rec = d.Record;

    // A reopen left over from the previous second (the closed device has had its pause).
    const TDeviceWatch::Reopen pending = std::exchange(d.Watch.Pending, TDeviceWatch::Reopen::None);
    // A deferred silent reopen happens only if nothing has given the device a handle since.
    if (pending == TDeviceWatch::Reopen::Silent && d.Handle.load() <= 0)
        d.Handle = OpenDevice(r, d, ConfiguredReceiverPort(c.IniFile, d.PortKey), true);

    // Silent receiver.
    if (r.now - rec.LastPositionTick.load() > d.SilentMs && !(c.ReceiverSetupActive && c.ReceiverSetupActive()) &&
        r.now - rec.RecoveryTick > kRecoveryPauseMs) {
        r.out.NoPosition = true;
        rec.Quality = kQualityUnknown;
        rec.GpsSVs = rec.GlonassSVs = 0;
        // The handle is cleared first, so a reader sees no device before the close.
        const int old = d.Handle.exchange(0);
        // The first device is closed and reopened at once and may always use its fallback port.
        // The second is reset and closed now and reopened on the next call, unless it had no
        // handle, in which case it is opened straight away.
        if (d.First) {
            if (old > 0) {
                api.Close(old);
                rec.PortState = psClosed;
            }
            rec.RecoveryTick = r.now;
            d.Handle = OpenDevice(r, d, ConfiguredReceiverPort(c.IniFile, d.PortKey), true);
        } else {
            if (old > 0) {
                api.Reset(old);
                api.Close(old);
            }
            rec.RecoveryTick = r.now;
            // The closed device gets its pause before the reopen: the next second opens it.
            if (old > 0)
                d.Watch.Pending = TDeviceWatch::Reopen::Silent;
            else
                d.Handle = OpenDevice(r, d, ConfiguredReceiverPort(c.IniFile, d.PortKey), true);
        }
    }

    const int h = d.Handle.load();
    // A missing handle, or a state below psConnected, counts as no device for this call.
    if (h <= 0 || api.State(h) < psConnected) NoDevice(r, rec, d.First);

    // Port failure.
    if (rec.PortState.load() != psFatalError && pending != TDeviceWatch::Reopen::Failure) return false;
    rec.Quality = kQualityUnknown;
    // With a live handle: reset and close, defer the reopen to the next call, and report the
    // failure now.
    if (const int old = d.Handle.exchange(0); old > 0) {
        api.Reset(old);
        api.Close(old);
        rec.RecoveryTick = r.now;
        d.Watch.Pending = TDeviceWatch::Reopen::Failure;   // reopened next second, after the pause
        return true;
    }
    const std::string name = ConfiguredReceiverPort(c.IniFile, d.PortKey);
    // With no handle, a USB reset by the configured name is tried at most once per UsbResetMs
    // before the open.
    if (!name.empty() && r.now - rec.RecoveryTick > d.UsbResetMs) {
        api.UsbReset(name);
        rec.RecoveryTick = r.now;
    }
    d.Handle = OpenDevice(r, d, name, d.First);
    // The failure stands when this open gave no handle.
    return d.Handle.load() <= 0;
}

}  // namespace

IGnssDevices& SatioDevices() {
    // One function-local instance serves every caller.
    static TSatioDevices devices;
    return devices;
}

void RestartReceiverWatchdogs(TReceiverWatchState& s, Millis now) {
    // Resetting the open ticks restarts the close interval, so a port just handed back is not
    // closed at once because of old silence.
    s.GpsPortWatch.OpenTick = now;
    s.MachinePortWatch.OpenTick = now;
}

TReceiverWatchResult WatchReceivers(TReceiverWatchContext& ctx) {
    TReceiverWatchResult out;
    TWatch r{ctx, out, ctx.Now};
    // Serial watching and device watching exclude each other.
    if (!ctx.Settings.UseLibSatio) {
        SerialWatchdog(r);
        return out;
    }
    TReceiverWatchState& s = ctx.State;
    // The port names are read whole each time, as the start-up read them: a cut
    // /dev/serial/by-id/... link names no device, and the receiver would never come back.
    TGnssBinding& b = ctx.Binding;
    // The first device's result is assigned and the second's ORed in, so a failure of either one
    // sets ReceiverFailure.
    out.ReceiverFailure =
        WatchDevice(r, {b.GnssDevice1, ctx.Gps[kPositionRecord], s.Device1Watch, b.OpenFailure1, "PortGNSS1",
                        "BaudGNSS1", ctx.Settings.ComGPS, kDevice1SilentMs, kDevice1UsbResetMs, true});
    // Any nonzero DualRTK watches the second device here.
    if (ctx.Slots.DualRTK != 0)
        out.ReceiverFailure |=
            WatchDevice(r, {b.GnssDevice2, ctx.Gps[kDirectionRecord], s.Device2Watch, b.OpenFailure2, "PortGNSS2",
                            "BaudGNSS2", ctx.Settings.ComHalvoric, kDevice2SilentMs, kDevice2UsbResetMs, false});
    return out;
}

void AgeStaleReceiverData(std::array<aGPS, kReceiverRecordCount>& gps, Millis now) {
    aGPS& g0 = gps[kPositionRecord];
    aGPS& g1 = gps[kDirectionRecord];
    // A stale direction receiver loses its heading as well as its quality.
    if (now - g1.LastPositionTick.load() > kStaleReceiverMs) {
        g1.Quality = 0;
        g1.Heading = kNoHeading;
    }
    // A position record with quality 0 zeroes the direction record's quality too, even when that
    // receiver is fresh.
    if (g0.Quality == 0) g1.Quality = 0;
}
