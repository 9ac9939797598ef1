// Opening the receivers at the delayed start: through the device library (GNSS1 and, with dual
// receivers, GNSS2), with the optional receiver set-up commands, or on the plain serial ports.
#pragma once
#include <string>
#include <vector>

// The device a receiver opens: the configured device name, else the serial port's number; either
// as a device path (platform::comPortDevicePath: a port number, or "COMn", is the settings file's
// [ComPorts] COMn= path when that key is present, else /dev/ttyS(n-1)). Empty when neither is set
// (no device).
std::string ReceiverDeviceName(const std::string& configured, int comPortNumber, const std::string& settingsFile);

// The receiver's configured device name, [libSatio] `key` (PortGNSS1, PortGNSS2), whole; empty
// when the key is missing. Device names are never cut: a /dev/serial/by-id/... link is often longer
// than the short names of other systems, and a cut name opens nothing.
std::string ConfiguredReceiverPort(const std::string& settingsFile, const char* key);

// Receiver set-up commands sent when [Common] InitTopcon5Hz is 1, each followed by CR LF.
inline constexpr const char* kNavComStartCommands[] = {
    "[output]pvt1b,onchange,,1", "[output]rtkstatus1b,ontime,1,1", "[output]nmeagga,ontime,1,1", "[ggamode]lp",
    "[forcetalkerid]GP"};
// The same for a receiver of type 2 on the serial port, by GpsJavadStyle, each followed by CR.
std::vector<std::string> SerialStartCommands(int gpsJavadStyle);

struct TReceiverOpenResult {
    int GnssDevice1 = 0, GnssDevice2 = 0;
    std::vector<std::string> Errors;   // system-modal messages, caption "Error"
    std::string PortLabel;             // the status window's port summary
};

struct TReceiverOpenInput {
    std::string IniFile;
    bool DualReceivers = false;        // slot 42
    bool SendStartCommands = false;    // slot 22
    int GpsComPort = 0;                // [Com] ComGPS
    int MachineComPort = 0;            // [Com] ComHalvoric
    int GpsType = 0;                   // the receiver type the device binding decodes for
};

// Opens GNSS1 (and GNSS2) through the device library into the receiver records and the binding.
TReceiverOpenResult OpenLibSatioReceivers(const TReceiverOpenInput& in);

// The port summary of the device library's receivers: OPEN, FAIL (device state below Connected)
// or NOT OPEN (handle 0) for each.
std::string LibSatioPortLabel(int device1, int device2, bool dualReceivers);
// The port summary of the serial ports.
std::string SerialPortLabel(int gpsPort, int gpsBaud, bool gpsOpen, int machinePort, int machineBaud, bool machineOpen);
