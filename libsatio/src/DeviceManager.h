// The library's registry of open devices and everything behind the C entry points, as plain C++ so
// that it can be tested with fake device sources. The C layer holds one instance.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ComBase.h"
#include "ProcessLock.h"
#include "SerialEngine.h"
#include "satio.h"

struct SatioDeviceList {
    std::vector<satio::_TComChannelDetails> records;
};

namespace satio {

struct DeviceSources {
    std::string sysRoot = "/";                       // root of /sys and /run/udev
    std::function<std::string()> extraPorts;         // ':'-separated paths; default SATIO_EXTRA_PORTS
    std::function<void(std::vector<_TComChannelDetails>&)> findFtdi;   // default: libusb search
    std::function<std::unique_ptr<ComBase>(const _TComChannelDetails&)> makePort;   // default: by kind
    std::string lockName = "libSatio";               // the one-process lock file's name; empty: none
    SerialEngine::Sleeper sleeper;                   // engines' pauses; default: real sleep
};

class DeviceManager {
public:
    explicit DeviceManager(DeviceSources sources = {});
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;
    // Asks every reader still running to stop, without waiting: closing devices is the caller's
    // job, and joining threads while the process exits is not safe.
    ~DeviceManager();

    // False while another process holds the devices: this one lists nothing and opens nothing.
    bool processAllowed();

    SatioDeviceList* createDeviceList();
    static void destroyDeviceList(SatioDeviceList* list);
    static int deviceCount(const SatioDeviceList* list);
    static int deviceDescription(const SatioDeviceList* list, unsigned index, char* dst, int len);
    static int deviceFileName(const SatioDeviceList* list, unsigned index, char* dst, int len);

    int openDevice(const char* fileName, int baud, SerMsgCallback callback, int mask, void* user);
    // The engine of a registered handle (the registry lock is held only for the lookup).
    std::shared_ptr<SerialEngine> find(int handle);
    // False when refused: called from a callback of that same device.
    bool closeDevice(int handle);
    int usbDeviceReset(const char* serial);

private:
    std::unique_ptr<ComBase> makePort(const _TComChannelDetails& record);

    DeviceSources sources_;
    std::mutex lockMutex_;
    std::unique_ptr<platform::ProcessLock> processLock_;   // held once this process has had the devices
    std::string refusalNoted_;   // the lock file of the last refusal logged, so that retries log it once

    std::mutex registryMutex_;
    std::vector<std::pair<int, std::shared_ptr<SerialEngine>>> devices_;
    int nextHandle_ = 1;
};

}  // namespace satio
