/*
 * Finds serial ports by reading a sysfs tree joined under root, labelling each with the USB
 * product string, the udev model or the driver name, in that order of preference. It adds extra
 * ports from a colon-separated list, restarts a USB device by writing its authorized attribute,
 * and maps port names through the platform settings. Every record it makes is kind serial with
 * devicePath and portName set alike, except where a USB restart goes by serial number.
 */
#include "DeviceEnum.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ComPorts.h"
#include "Log.h"
#include "Paths.h"

namespace satio {

namespace fs = std::filesystem;

namespace {

// Trailing carriage returns and spaces are stripped; a missing or empty file gives "".
std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The product string of the nearest USB device above the tty's device, inside sysRoot.
std::string usbProduct(const fs::path& device, const fs::path& sysRoot) {
    std::error_code ec;
    fs::path dir = fs::canonical(device, ec);
    if (ec) return {};
    const std::string rootText = fs::canonical(sysRoot, ec).string();
    if (ec) return {};
    // Walks up at most 16 levels, and only while still below sysRoot; the first directory with
    // both idVendor and product is the USB device itself, above its interface directory.
    for (int depth = 0; depth < 16 && dir.string().size() > rootText.size(); ++depth, dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "product", ec)) return firstLine(dir / "product");
    }
    return {};
}

std::string udevModel(const fs::path& root, const fs::path& ttyDir) {
    const std::string dev = firstLine(ttyDir / "dev");
    if (dev.empty()) return {};
    // The tty's "dev" file holds "major:minor", such as "188:0", which names the udev record
    // c188:0.
    std::ifstream in(root / "run/udev/data" / ("c" + dev));
    std::string line;
    while (std::getline(in, line))
        if (startsWith(line, "E:ID_MODEL=")) return line.substr(11);
    return {};
}

bool listedTtyName(const std::string& name) {
    return startsWith(name, "ttyS") || startsWith(name, "ttyUSB") || startsWith(name, "ttyACM");
}

// Text stoul cannot parse as hex gives 0, which matches no vendor in restartUsbDevice.
unsigned parseHex(const std::string& text) {
    try {
        return static_cast<unsigned>(std::stoul(text, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

// A failure to open or write shows in the stream state after the flush.
bool writeAttribute(const fs::path& file, const char* value) {
    std::ofstream out(file);
    out << value;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

void findSerialPorts(const std::string& root, std::vector<_TComChannelDetails>& out) {
    const fs::path base = fs::path(root) / "sys/class/tty";
    std::error_code ec;
    std::vector<std::string> names;
    // An unreadable or missing directory ends the scan, so no ports are listed.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (listedTtyName(name)) names.push_back(name);
    }
    // Plain string order: ttyACM0 before ttyS0 before ttyUSB0, and ttyS10 before ttyS2.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path ttyDir = base / name;
        const fs::path device = ttyDir / "device";
        // Entries with no device, or with a device that has no bound driver, are not real ports
        // and are skipped.
        if (!fs::exists(device, ec) || !fs::exists(device / "driver", ec)) continue;
        // Legacy 8250 ports exist whether or not a UART is fitted; "type" 0 means none is.
        if (startsWith(name, "ttyS") && firstLine(ttyDir / "type") == "0") continue;
        std::string description = usbProduct(device, fs::path(root) / "sys");
        if (description.empty()) description = udevModel(root, ttyDir);
        if (description.empty()) description = fs::canonical(device / "driver", ec).filename().string();
        _TComChannelDetails r;
        r.kind = kKindSerial;
        setField(r.description, description);
        setField(r.devicePath, "/dev/" + name);
        setField(r.portName, "/dev/" + name);
        out.push_back(r);
    }
}

void addExtraPorts(const std::string& pathList, std::vector<_TComChannelDetails>& out) {
    std::size_t start = 0;
    // "<=" lets the last segment after the final ':' be read; "a::b:" yields "a" and "b", and the
    // empty segments are skipped.
    while (start <= pathList.size()) {
        std::size_t end = pathList.find(':', start);
        if (end == std::string::npos) end = pathList.size();
        const std::string path = pathList.substr(start, end - start);
        start = end + 1;
        if (path.empty()) continue;
        // setField would cut such a path, and the port would then be opened by a different name,
        // so it is skipped.
        if (path.size() >= kPathBytes) {
            platform::warnLog("libSatio", "extra port of " + std::to_string(path.size()) +
                                              " characters skipped: longer than a path may be");
            continue;
        }
        _TComChannelDetails r;
        r.kind = kKindSerial;
        setField(r.description, "Extra port");
        setField(r.devicePath, path);
        setField(r.portName, path);
        out.push_back(r);
    }
}

int restartUsbDevice(const std::string& root, const std::string& serial, int vendor, int product) {
    if (serial.empty()) return 0;
    platform::debugLog("libSatio", "[libSatio::RestartDriver]Enumerating devices");
    const fs::path base = fs::path(root) / "sys/bus/usb/devices";
    std::error_code ec;
    std::vector<fs::path> devices;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) devices.push_back(it->path());
    std::sort(devices.begin(), devices.end());
    for (const fs::path& dev : devices) {
        if (firstLine(dev / "serial") != serial) continue;
        const unsigned vid = parseHex(firstLine(dev / "idVendor"));
        const unsigned pid = parseHex(firstLine(dev / "idProduct"));
        // Vendor 0 accepts the same vendor/product pairs that findFtdiDevices lists; product 0
        // accepts any product.
        const bool vendorOk = vendor != 0 ? vid == static_cast<unsigned>(vendor)
                                          : (vid == 0x0403 || (vid == 0x1D1C && pid == 0xA100));
        if (!vendorOk || (product != 0 && pid != static_cast<unsigned>(product))) continue;
        platform::debugLog("libSatio", dev.filename().string());
        // Writing 0 and then 1 to authorized disconnects the device and binds it again; if either
        // write fails, the next device with the same serial is tried.
        if (writeAttribute(dev / "authorized", "0") && writeAttribute(dev / "authorized", "1")) return 1;
    }
    return 0;
}

std::string mapDeviceName(const std::string& name, const std::string& settingsFile) {
    return platform::comPortDevicePath(name, settingsFile);
}

std::string mapDeviceName(const std::string& name) {
    // Names for which comPortNumber gives less than 1 are returned unchanged; others are looked up
    // in the settings file found in the program folder.
    if (platform::comPortNumber(name) < 1) return name;
    return mapDeviceName(name, platform::findSettingsFile(platform::programFolder()));
}

}  // namespace satio
