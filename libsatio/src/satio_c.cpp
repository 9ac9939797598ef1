// The C entry points: find the handle, check the arguments, call the core, and let no exception
// cross into C (one log line and the call's failure result instead).
#include <utility>

#include "CBoundary.h"
#include "DeviceManager.h"
#include "Log.h"
#include "ModuleVersion.h"
#include "satio.h"

namespace {

// Read back by the program's About box and version records.
[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;

// A function-local static, so the manager is built on the first call and shared by every handle
// for the rest of the program.
satio::DeviceManager& manager() {
    static satio::DeviceManager instance;   // its destructor only asks running readers to stop
    return instance;
}

// libSatio's wording of a fault: the exception's own text, "unknown exception" otherwise.
template <class R, class F>
R guarded(const char* function, R failure, F&& body) noexcept {
    // Runs body and returns its result. If body throws, the fault is logged under libSatio with
    // the function's name, and failure is returned instead.
    return platform::guardCBoundary(failure, std::forward<F>(body),
                                    platform::CFaultLog{"libSatio", function, {}, "unknown exception"});
}

}  // namespace

extern "C" {

// Returns nullptr when building the list throws.
__attribute__((visibility("default"))) DeviceList GNSS_CreateDeviceList(void) {
    return guarded<DeviceList>("GNSS_CreateDeviceList", nullptr, [] { return manager().createDeviceList(); });
}

// Static on DeviceManager, so this entry point and the next one do not create the manager.
__attribute__((visibility("default"))) void GNSS_DestroyDeviceList(DeviceList list) {
    satio::DeviceManager::destroyDeviceList(list);
}

__attribute__((visibility("default"))) int GNSS_GetDeviceCount(DeviceList list) {
    return satio::DeviceManager::deviceCount(list);
}

// A throw here gives -1.
__attribute__((visibility("default"))) int GNSS_GetDeviceDescription(DeviceList list, unsigned index, char* dst, int len) {
    return guarded("GNSS_GetDeviceDescription", -1, [&] { return satio::DeviceManager::deviceDescription(list, index, dst, len); });
}

__attribute__((visibility("default"))) int GNSS_GetDeviceFileName(DeviceList list, unsigned index, char* dst, int len) {
    return guarded("GNSS_GetDeviceFileName", -1, [&] { return satio::DeviceManager::deviceFileName(list, index, dst, len); });
}

// Returns the handle from openDevice, or 0 when it throws.
__attribute__((visibility("default"))) DevHandle GNSS_OpenDevice(const char* fileName, int baud, SerMsgCallback callback,
                                                                int msgMask, void* user) {
    return guarded("GNSS_OpenDevice", 0, [&] { return manager().openDevice(fileName, baud, callback, msgMask, user); });
}

// Each per-handle entry point looks the handle up first. An unknown handle gives the same failure
// value as a thrown exception, which is -1 here.
__attribute__((visibility("default"))) int GNSS_SendMsg(DevHandle handle, const char* data, int len) {
    return guarded("GNSS_SendMsg", -1, [&] {
        auto e = manager().find(handle);
        return e ? e->SendMsg(data, len) : -1;
    });
}

// Receives return the length or -1, so a timeout, an unknown handle and a fault look the same to
// the caller.
__attribute__((visibility("default"))) int GNSS_RcvMsg(DevHandle handle, const char* pattern, SerMsgType type, void* buf,
                                                      int bufSize, int timeoutMs) {
    return guarded("GNSS_RcvMsg", -1, [&] {
        auto e = manager().find(handle);
        return e ? e->RcvMsg(pattern, type, buf, bufSize, timeoutMs) : -1;
    });
}

__attribute__((visibility("default"))) int GNSS_SendRcvMsg(DevHandle handle, const char* data, int len, const char* pattern,
                                                          SerMsgType type, void* buf, int bufSize, int timeoutMs) {
    return guarded("GNSS_SendRcvMsg", -1, [&] {
        auto e = manager().find(handle);
        return e ? e->SendRcvMsg(data, len, pattern, type, buf, bufSize, timeoutMs) : -1;
    });
}

__attribute__((visibility("default"))) int GNSS_GetDeviceState(DevHandle handle) {
    return guarded("GNSS_GetDeviceState", -1, [&] {
        auto e = manager().find(handle);
        return e ? static_cast<int>(e->GetPortState()) : -1;
    });
}

// The bool from closeDevice is dropped; the false failure value only gives guarded its return
// type.
__attribute__((visibility("default"))) void GNSS_CloseDevice(DevHandle handle) {
    guarded("GNSS_CloseDevice", false, [&] { return manager().closeDevice(handle); });
}

// Returns 0 for an unknown handle or a fault. Otherwise it returns HardReset's driver result,
// after which the device's reader stays stopped.
__attribute__((visibility("default"))) int GNSS_DeviceReset(DevHandle handle) {
    return guarded("GNSS_DeviceReset", 0, [&] {
        auto e = manager().find(handle);
        return e ? e->HardReset() : 0;
    });
}

// Needs no open handle: the manager finds the device by serial.
__attribute__((visibility("default"))) int GNSS_UsbDeviceReset(const char* serial) {
    return guarded("GNSS_UsbDeviceReset", 0, [&] { return manager().usbDeviceReset(serial); });
}

// Failure here is 0, where the list-based description returns -1.
__attribute__((visibility("default"))) int GNSS_GetOpenDeviceDescription(DevHandle handle, char* dst, int len) {
    return guarded("GNSS_GetOpenDeviceDescription", 0, [&] {
        auto e = manager().find(handle);
        return e ? e->GetDeviceDescription(dst, len) : 0;
    });
}

__attribute__((visibility("default"))) int GNSS_GetOpenDeviceFileName(DevHandle handle, char* dst, int len) {
    return guarded("GNSS_GetOpenDeviceFileName", 0, [&] {
        auto e = manager().find(handle);
        return e ? e->GetDeviceFileName(dst, len) : 0;
    });
}

// An id of 0 means failure: an unknown handle, a null callback or a fault. UnHook refuses that id.
__attribute__((visibility("default"))) HookId GNSS_HookDevice(DevHandle handle, SerMsgCallback callback, int msgMask, void* user) {
    return guarded("GNSS_HookDevice", 0, [&] {
        auto e = manager().find(handle);
        return e ? e->Hook(callback, msgMask, user) : 0;
    });
}

// Returns 1 when the hook was found and removed, otherwise 0.
__attribute__((visibility("default"))) int GNSS_UnHookDevice(DevHandle handle, int hookId) {
    return guarded("GNSS_UnHookDevice", 0, [&] {
        auto e = manager().find(handle);
        return e ? e->UnHook(hookId) : 0;
    });
}

}  // extern "C"
