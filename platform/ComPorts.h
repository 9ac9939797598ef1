// Serial port names as the settings and the receiver libraries write them ("COM3", or the bare
// port number 3) and the device paths they stand for. One rule for every serial port of the program
// and of the libraries it loads, so that a receiver on a USB adapter is named in one place.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The settings section that names the device behind a port number: [ComPorts] COMn=.
inline constexpr const char* kComPortsSection = "ComPorts";

// The port number of "COMn" (any letter case) or of a bare "n", n from 1 to 99999; 0 for any other
// name.
int comPortNumber(std::string_view name);

// Port n's device: the settings file's [ComPorts] COMn= value when that key holds one (for a USB
// receiver best a /dev/serial/by-id/... link, which keeps its name across replugging), else
// /dev/ttyS(n-1). A port number below 1 gives "COMn" back unchanged, which no device answers to.
std::string comPortDevicePath(int n, const std::string& settingsFile);

// A port name's device: a name that starts with '/' is a device path already; "COMn" and a bare n
// map as above; any other name stays as it is.
std::string comPortDevicePath(std::string_view name, const std::string& settingsFile);

}  // namespace platform
