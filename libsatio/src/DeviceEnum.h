// Serial ports from sysfs, extra ports from the environment, and the USB restart. The root folder
// under which /sys and /run/udev are read is a parameter, so tests can use a fake tree.
#pragma once
#include <string>
#include <vector>

#include "ComBase.h"

namespace satio {

// /sys/class/tty/{ttyS*,ttyUSB*,ttyACM*} that have a device with a driver (ttyS ports without a
// UART are skipped), sorted by name. devicePath and portName are "/dev/<name>"; the description is
// the USB product string of the parent device, else the udev model, else the driver name.
void findSerialPorts(const std::string& root, std::vector<_TComChannelDetails>& out);

// Records for the paths in SATIO_EXTRA_PORTS-style text ("/dev/pts/3:/tmp/ttyV0"): serial ports
// whose devicePath and portName are the path. Empty items are skipped, and so are paths longer than
// PATH_MAX, which nothing could open (said in the log).
void addExtraPorts(const std::string& pathList, std::vector<_TComChannelDetails>& out);

// Restarts (authorized 0 then 1) the first USB device under <root>/sys/bus/usb/devices whose
// "serial" attribute equals serial exactly and whose vendor/product match: vendor 0 means the FTDI
// kinds this library lists (0x0403 any product, 0x1D1C with 0xA100); product 0 means any.
// Returns 1 when a device was restarted, else 0. Needs root or a udev rule on a real system.
int restartUsbDevice(const std::string& root, const std::string& serial, int vendor = 0, int product = 0);

// "COMn" and a bare port number n (n >= 1) become the device the settings file names in its
// [ComPorts] COMn= key, else "/dev/ttyS(n-1)"; any other name stays as it is (platform/ComPorts.h).
// The one-argument form reads the program's settings file (platform::findSettingsFile).
std::string mapDeviceName(const std::string& name, const std::string& settingsFile);
std::string mapDeviceName(const std::string& name);

}  // namespace satio
