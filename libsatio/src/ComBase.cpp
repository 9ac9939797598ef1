/*
 * Turns a device record's fixed-width text fields into strings for callers: the name a device is
 * opened by, a description labelled by back-end kind, and a bounded copy into a caller's C buffer.
 */
#include "ComBase.h"

#include <cstring>

namespace satio {

std::string deviceFileName(const _TComChannelDetails& r) {
    switch (r.kind) {
    // strnlen bounded by the field's width keeps a field that fills its width with no NUL from
    // being read past its end.
    case kKindSerial: return std::string(r.portName, strnlen(r.portName, sizeof r.portName));
    case kKindD2xx:
    case kKindLibftdi: return std::string(r.serial, strnlen(r.serial, sizeof r.serial));
    default: return std::string(r.devicePath, strnlen(r.devicePath, sizeof r.devicePath));
    }
}

std::string deviceDescriptionText(const _TComChannelDetails& r) {
    std::string text;
    switch (r.kind) {
    case kKindSerial: text = "ComPorts:"; break;
    case kKindLibftdi: text = "LibFtdi:"; break;
    case kKindD2xx: text = "LibD2xx:"; break;
    default: text = "Others:"; break;
    }
    // The description comes first and is then followed by the portName for serial ports, or by the
    // USB serial for every other kind.
    text.append(r.description, strnlen(r.description, sizeof r.description));
    text += " (";
    if (r.kind == kKindSerial)
        text.append(r.portName, strnlen(r.portName, sizeof r.portName));
    else
        text.append(r.serial, strnlen(r.serial, sizeof r.serial));
    text += ")";
    return text;
}

int copyText(const std::string& text, char* dst, int len) {
    if (!dst || len <= 0) return 0;
    // Leaves room for the NUL: with len 8 and "ComPorts:x" (10 chars), n is 7, so seven characters
    // and a NUL are written and 7 is returned.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(len - 1));
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace satio
