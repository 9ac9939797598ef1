// The main program's side of the device library (satio.h): opening the NavCom receivers, the data
// callback on the device's reader thread, the hand-over of position frames to the GUI thread, the
// decoders of the NavCom binary PVT1B and RTKSTATUS1B messages and of $PNCTGGA, and the receiver
// status texts of the once-a-second step.
//
// Threads: GnssDataCallback runs on a device reader thread. There it writes only PortState and the
// RTK status fields of the record (whole values, see GPS.h), hands GGA to the NTRIP client, and
// passes every PVT1B frame and $PNCTGGA sentence on as a copy through the hand-over, which must
// not block (the GUI thread may be closing the device and joining this very thread). Everything
// else in a record is written by DecodePVT1B / DecodePNCTGGA on the GUI thread.
#pragma once
#include "ReceiverInput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// The message ids the frames travel under (window-message numbers 1124 and 1125).
inline constexpr int WM_GNSS_PVT1B = 1124;
inline constexpr int WM_GNSS_PNCTGGA = 1125;

// What the device side shares with the GUI side.
struct TGnssBinding {
    std::atomic<int> GnssDevice1{0};   // DevHandle of the position receiver; 0 = not open
    std::atomic<int> GnssDevice2{0};   // direction receiver (DualRTK)
    std::atomic<int32_t> GpsType{0};   // the receiver type when the devices were opened
    std::atomic<uint64_t> FramesHandedOver{0};
    // GUI thread only: why the last open of each receiver opened nothing, as the status text shows
    // it; empty after a good open.
    std::string OpenFailure1, OpenFailure2;

    using HandOverFn = std::function<void(int message, std::vector<uint8_t> frame, aGPS* record)>;
    // Installs (or with an empty function removes) what passes a frame copy to the GUI thread.
    // It must return at once: it runs on a device thread. Without one, frames are dropped.
    void SetHandOver(HandOverFn fn);
    // Device thread: hands the copy over; false when no hand-over is installed.
    bool HandOver(int message, std::vector<uint8_t> frame, aGPS* record);

private:
    std::mutex handOverMutex_;
    HandOverFn handOver_;
};

TGnssBinding& GnssBinding();

// The device library's receive callback (SerMsgCallback); `user` is the receiver record.
extern "C" void GnssDataCallback(int handle, int kind, void* data, int len, void* user);

// Minimum frame lengths: the highest offset read plus its size.
inline constexpr size_t kPvt1bMinBytes = 78;
inline constexpr size_t kRtkStatusVectorsAt = 37;
inline constexpr size_t kRtkStatusVectorBytes = 12;

// GUI thread. False (record untouched) for a frame too short for the fields read.
bool DecodePVT1B(TReceiverContext& ctx, std::span<const uint8_t> frame, aGPS& record);
// Device thread. False (record untouched) for a frame too short for the vector it selects.
bool DecodeRTKStatus1B(std::span<const uint8_t> frame, aGPS& record);
// GUI thread.
void DecodePNCTGGA(TReceiverContext& ctx, std::string_view text, aGPS& record);

int32_t ReadInt24(const uint8_t* bytes);
int CountBits(uint32_t mask);

// Opening: an empty file name opens nothing (0). Mask: NMEA and NavCom binary.
inline constexpr int kGnssMessageMask = 10;
inline constexpr int kDefaultGnssBaud = 57600;
int OpenGnssDevice(const std::string& fileName, int baud, aGPS& record);
// Why a device name opened nothing, as the file system answers for it: "<name> not opened (<why>)",
// where why is, for instance, "No such file or directory", "link to /dev/ttyUSB0: No such file or
// directory" (a receiver unplugged from behind its by-id link) or "Permission denied".
std::string OpenFailureText(const std::string& deviceName);
// Keeps the outcome of a receiver's open in `failure`: cleared by a handle above 0, else the
// reason; a reason that differs from the one kept goes to the log once ("GNSS1", "GNSS2").
void NoteOpenResult(std::string& failure, const char* receiver, const std::string& deviceName, int handle);
void CloseGnssDevices();

// ---- Status texts (once-a-second step) ----------------------------------------------------------
// "GNSS1: <file>[state]" for an open receiver; for one without a device the reason its last open
// failed (OpenFailure1/2), else "Invalid". The same for GNSS2 with dual receivers.

inline constexpr platform::Millis kNoDataMs = 2000;

// A text output of the device library (dst, len) whole, however long: device paths such as
// /dev/serial/by-id/... links do not fit a short fixed buffer. Empty when the library gives none.
std::string WholeSatioText(const std::function<int(char* dst, int len)>& get);
std::string DeviceStateText(int handle);
std::string DeviceFileName(int handle);
std::string GnssDeviceStatusText(bool dualRtk);
std::string PositionInfoText(const aGPS& record);
std::string FixStatusText(const aGPS& record, platform::Millis now);
std::string CorrectionFormatText(const aGPS& record);
