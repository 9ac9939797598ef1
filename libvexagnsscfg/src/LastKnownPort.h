// The receiver port of the last successful connection check, kept per user in the registry
// stand-in under the configuration tool's key, so that the next standalone start tries it first.
#pragma once
#include <climits>
#include <optional>
#include <string>

namespace vexacfg {

inline constexpr const char* kRegistryKey = "Software\\Halvoric\\HalvoricGNSS";
inline constexpr const char* kLastKnownSerialPort = "LastKnownSerialPort";
// A device path may be as long as the system takes one (PATH_MAX with its NUL); a longer value
// names no device.
inline constexpr std::size_t kLastKnownSerialPortMax = PATH_MAX - 1;   // bytes

// The remembered device file name (cut to kLastKnownSerialPortMax bytes), or nothing when none is
// stored.
std::optional<std::string> ReadLastKnownSerialPort();
// Remembers the device file name. A failed write is not reported to the user; false tells tests.
bool WriteLastKnownSerialPort(const std::string& fileName);

}  // namespace vexacfg
