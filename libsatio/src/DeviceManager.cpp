#include "DeviceManager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>

#include "ComLegacy.h"
#include "ComLibftdi.h"
#include "DeviceEnum.h"
#include "FtdiApi.h"
#include "Log.h"

namespace satio {

namespace {
constexpr int kExitGraceMs = 1000;

// Whether the name a caller opens by (a /dev/serial/by-id/... link, say) names the listed device
// `name` now: the same name, or both lead to the same file.
bool namesDevice(const std::string& wanted, const std::string& name) {
    if (name == wanted) return true;
    struct stat a {}, b {};
    return wanted.starts_with('/') && name.starts_with('/') && ::stat(wanted.c_str(), &a) == 0 &&
           ::stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

DeviceManager::DeviceManager(DeviceSources sources) : sources_(std::move(sources)) {}

DeviceManager::~DeviceManager() {
    std::vector<std::shared_ptr<SerialEngine>> left;
    {
        std::lock_guard lock(registryMutex_);
        for (auto& [h, e] : devices_) left.push_back(e);
    }
    for (auto& e : left) e->Terminate(false, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitGraceMs);
    for (auto& e : left)
        while (e->IsRunning() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The engines stay allocated on purpose: destroying one joins its thread.
    for (auto& e : left) new std::shared_ptr<SerialEngine>(e);
}

bool DeviceManager::processAllowed() {
    if (sources_.lockName.empty()) return true;
    std::lock_guard lock(lockMutex_);
    // The lock file lies in the runtime folder as it is named now, as the machine pipes do; once
    // held there it is kept for the rest of the run. A refusal is not kept: when the other process
    // has ended, the next list or open (the receiver watchdog's reopen) takes the lock.
    auto wanted = std::make_unique<platform::ProcessLock>(sources_.lockName);
    if (processLock_ && processLock_->held() && processLock_->path() == wanted->path()) return true;
    if (wanted->tryAcquire()) {
        processLock_ = std::move(wanted);
        refusalNoted_.clear();
        return true;
    }
    if (refusalNoted_ != wanted->path()) {
        refusalNoted_ = wanted->path();
        platform::warnLog("libSatio", "another process uses the GNSS devices (" + refusalNoted_ + ")");
    }
    return false;
}

SatioDeviceList* DeviceManager::createDeviceList() {
    auto list = std::make_unique<SatioDeviceList>();
    if (!processAllowed()) return list.release();
    findSerialPorts(sources_.sysRoot, list->records);
    std::string extra;
    if (sources_.extraPorts) {
        extra = sources_.extraPorts();
    } else if (const char* env = std::getenv("SATIO_EXTRA_PORTS")) {
        extra = env;
    }
    addExtraPorts(extra, list->records);
    if (sources_.findFtdi) {
        sources_.findFtdi(list->records);
    } else {
        auto usb = makeLibusbEnumerator();
        findFtdiDevices(*usb, list->records);
    }
    return list.release();
}

void DeviceManager::destroyDeviceList(SatioDeviceList* list) { delete list; }

int DeviceManager::deviceCount(const SatioDeviceList* list) { return list ? static_cast<int>(list->records.size()) : 0; }

int DeviceManager::deviceDescription(const SatioDeviceList* list, unsigned index, char* dst, int len) {
    if (!list || index >= list->records.size()) return -1;
    return copyText(deviceDescriptionText(list->records[index]), dst, len);
}

int DeviceManager::deviceFileName(const SatioDeviceList* list, unsigned index, char* dst, int len) {
    if (!list || index >= list->records.size()) return -1;
    return copyText(satio::deviceFileName(list->records[index]), dst, len);
}

std::unique_ptr<ComBase> DeviceManager::makePort(const _TComChannelDetails& record) {
    if (sources_.makePort) return sources_.makePort(record);
    switch (record.kind) {
    case kKindSerial: return std::make_unique<ComLegacy>();
    case kKindLibftdi:
        return std::make_unique<ComLibftdi>(makeLibftdiApi(), [root = sources_.sysRoot](const _TComChannelDetails& r) {
            return restartUsbDevice(root, std::string(r.serial, strnlen(r.serial, sizeof r.serial)), r.vendorId, r.productId);
        });
    default: return nullptr;
    }
}

int DeviceManager::openDevice(const char* fileName, int baud, SerMsgCallback callback, int mask, void* user) {
    if (!fileName || !processAllowed()) return 0;
    const std::string wanted = mapDeviceName(fileName);
    std::unique_ptr<SatioDeviceList> list(createDeviceList());
    std::unique_ptr<ComBase> port;
    // A link to a listed device (the /dev/serial/by-id/... name of a USB adapter) opens that device.
    std::string opened;
    for (_TComChannelDetails& record : list->records) {
        const std::string name = satio::deviceFileName(record);
        if (!namesDevice(wanted, name)) continue;
        auto candidate = makePort(record);
        if (!candidate) continue;
        record.baud = baud;
        if (candidate->Com_Open(&record) == ComBase::kOpen) {
            port = std::move(candidate);
            opened = name;
            break;
        }
    }
    if (!port) {
        platform::debugLog("libSatio", "GNSS_OpenDevice: no listed device opens as " + wanted);
        return 0;
    }
    std::shared_ptr<SerialEngine> engine;
    int handle;
    {
        std::lock_guard lock(registryMutex_);
        handle = nextHandle_;
        // Handles are never reused while registered; they wrap long before int overflows.
        do {
            nextHandle_ = nextHandle_ >= 0x7FFFFFF0 ? 1 : nextHandle_ + 1;
        } while (std::any_of(devices_.begin(), devices_.end(), [&](auto& d) { return d.first == nextHandle_; }));
        engine = std::make_shared<SerialEngine>(std::move(port), handle, callback, mask, user, sources_.sleeper);
        // Opened through a link, the device is reopened by the reader only while the link still
        // names it. Unplugged, its link goes, and the terminal or adapter number it had is soon
        // another device's (another program's pseudo-terminal, another adapter): reopened by that
        // number, the receiver would read another's bytes and never be seen to be gone. Its
        // reopens fail, the device ends in PortFatalError, and the caller reopens it by its link.
        if (opened != wanted) engine->SetReopenCheck([wanted, opened] { return namesDevice(wanted, opened); });
        devices_.emplace_back(handle, engine);
    }
    engine->Start();
    return handle;
}

std::shared_ptr<SerialEngine> DeviceManager::find(int handle) {
    if (handle < 1) return nullptr;
    std::lock_guard lock(registryMutex_);
    for (auto& [h, e] : devices_)
        if (h == handle) return e;
    return nullptr;
}

bool DeviceManager::closeDevice(int handle) {
    std::shared_ptr<SerialEngine> engine;
    {
        std::lock_guard lock(registryMutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](auto& d) { return d.first == handle; });
        if (it == devices_.end()) return true;
        if (it->second->OnReaderThread()) {
            platform::warnLog("libSatio", "GNSS_CloseDevice from a callback of the same device refused");
            return false;
        }
        engine = std::move(it->second);
        devices_.erase(it);
    }
    engine->StopAndWait();   // outside the registry lock
    return true;   // the engine goes with the last caller still using it
}

int DeviceManager::usbDeviceReset(const char* serial) {
    if (!serial) return 0;
    return restartUsbDevice(sources_.sysRoot, serial);
}

}  // namespace satio
