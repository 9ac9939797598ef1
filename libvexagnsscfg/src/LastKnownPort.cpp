/*
 * Stores the receiver port of the last check as one string value under the tool's registry key;
 * reading cuts an over-long stored value to the byte limit instead of rejecting it.
 */
#include "LastKnownPort.h"

#include "Registry.h"

namespace vexacfg {

std::optional<std::string> ReadLastKnownSerialPort() {
    auto value = platform::registryReadString(kRegistryKey, kLastKnownSerialPort);
    if (value && value->size() > kLastKnownSerialPortMax) value->resize(kLastKnownSerialPortMax);
    return value;
}

bool WriteLastKnownSerialPort(const std::string& fileName) {
    return platform::registryWriteString(kRegistryKey, kLastKnownSerialPort, fileName);
}

}  // namespace vexacfg
