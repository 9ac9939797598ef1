/*
 * Turns a port name into a port number, then the number into a device path, looking in the
 * settings file first.
 */
#include "ComPorts.h"

#include "IniFile.h"
#include "Paths.h"

namespace platform {

int comPortNumber(std::string_view name) {
    // "COM" alone is not stripped and so gives 0; five digits at most keep n within 99999.
    if (name.size() > 3 && iequals(name.substr(0, 3), "COM")) name.remove_prefix(3);
    if (name.empty() || name.size() > 5) return 0;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string comPortDevicePath(int n, const std::string& settingsFile) {
    const std::string key = "COM" + std::to_string(n);
    if (n < 1) return key;
    if (!settingsFile.empty())
        if (std::optional<std::string> path = IniFile::find(settingsFile, kComPortsSection, key); path && !path->empty())
            return *path;
    // For example COM1 with no setting gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string comPortDevicePath(std::string_view name, const std::string& settingsFile) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    const int n = comPortNumber(name);
    return n >= 1 ? comPortDevicePath(n, settingsFile) : std::string(name);
}

}  // namespace platform
