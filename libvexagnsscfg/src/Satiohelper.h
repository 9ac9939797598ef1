// SatioHelper: the configuration tool's one door to the receiver. It wraps libSatio's exported
// functions (through a table, so tests can put a fake receiver library underneath) and adds two
// things of its own: every command goes out as one CR LF terminated line, and persistent receive
// waiters (WaitableRcv) are filled from libSatio's receive callback.
//
// Two modes: standalone, where the wrapper opens and closes the port itself, and hooked, where it
// listens on a device that the host program holds open and lends to the tool; closing then only
// removes the hook and the lent device stays open.
//
// Locks, in this order: libSatio's hook lock (held around OnReceive), the wrapper mutex, a
// waiter's owner mutex. An owner holding its own mutex must not add or remove waiters.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Event.h"
#include "satio.h"

namespace vexacfg {

// libSatio's exported functions, as the wrapper calls them.
struct SatioApi {
    decltype(&GNSS_CreateDeviceList) createDeviceList;
    decltype(&GNSS_DestroyDeviceList) destroyDeviceList;
    decltype(&GNSS_GetDeviceCount) getDeviceCount;
    decltype(&GNSS_GetDeviceDescription) getDeviceDescription;
    decltype(&GNSS_GetDeviceFileName) getDeviceFileName;
    decltype(&GNSS_OpenDevice) openDevice;
    decltype(&GNSS_SendMsg) sendMsg;
    decltype(&GNSS_RcvMsg) rcvMsg;
    decltype(&GNSS_SendRcvMsg) sendRcvMsg;
    decltype(&GNSS_GetDeviceState) getDeviceState;
    decltype(&GNSS_CloseDevice) closeDevice;
    decltype(&GNSS_DeviceReset) deviceReset;
    decltype(&GNSS_UsbDeviceReset) usbDeviceReset;
    decltype(&GNSS_GetOpenDeviceDescription) getOpenDeviceDescription;
    decltype(&GNSS_GetOpenDeviceFileName) getOpenDeviceFileName;
    decltype(&GNSS_HookDevice) hookDevice;
    decltype(&GNSS_UnHookDevice) unHookDevice;
};

// The table of the process's libSatio.
const SatioApi& libSatioApi();

// One persistent receive. The wrapper fills it on libSatio's reader thread; its owner waits on
// `event`, uses the data, and then re-arms it. A filled (done) waiter receives nothing until then.
struct WaitableRcv {
    WaitableRcv(std::string matchText, std::uint16_t msgType, std::mutex* ownerMutex, char* buf, int capacity,
                bool isPriority)
        : match(std::move(matchText)), type(msgType), mutex(ownerMutex), buffer(buf), size(capacity),
          priority(isPriority) {}

    // Gives the buffer back to the wrapper: its capacity, and the type to wait for again (MsgAny
    // for a waiter that takes any type, since a fill replaces it by the type received).
    void Rearm(int capacity, std::uint16_t msgType) {
        size = capacity;
        type = msgType;
        done.store(false, std::memory_order_release);
    }

    const std::string match;         // empty: any text
    std::uint16_t type;              // SerMsgType; MsgAny is replaced by the type received
    platform::Event event{false};    // auto-reset, set on every fill
    std::mutex* const mutex;         // the owner's, held while the buffer is written; may be null
    char* const buffer;              // the owner's, not owned
    int size;                        // capacity when armed, bytes copied after a fill
    std::atomic<bool> done{false};
    const bool priority;
    std::uint64_t fillNumber = 0;    // running number of this fill among all fills of the wrapper
};

class SatioHelper {
public:
    // Result of Send / SendAndWait when no memory could be had for the command copy.
    static constexpr int kNoMemory = -2;
    static constexpr int kDefaultBaud = 57600;

    explicit SatioHelper(const SatioApi& api = libSatioApi());
    SatioHelper(const SatioHelper&) = delete;
    SatioHelper& operator=(const SatioHelper&) = delete;
    ~SatioHelper();

    void Close();
    DevHandle OpenLastKnownPort();
    DevHandle OpenByDescription(const std::string& description, int baud);
    DevHandle OpenByFileName(const std::string& fileName, int baud);
    int HookDevice(DevHandle device);

    DeviceList RefreshDeviceList();
    int GetDeviceCount() const;
    int GetDeviceDescription(int index, char* buffer, int size) const;
    int GetDeviceFileName(int index, char* buffer, int size) const;
    int GetDeviceState() const;
    int GetOpenDeviceFileName(char* buffer, int size) const;

    // length 0: the command is a text, measured, and sent as it stands when it already holds a
    // CR LF. An explicit length (binary frames) always gets CR LF after its last byte.
    int Send(const char* command, int length = 0);
    int SendAndWait(const char* command, const char* match, std::uint16_t type, char* reply, int size, int timeoutMs,
                    int length = 0);
    int Receive(const char* match, std::uint16_t type, char* buffer, int size, int timeoutMs);

    WaitableRcv* AddWaiter(const char* match, std::uint16_t type, std::mutex* ownerMutex, char* buffer, int size,
                           bool priority);
    void RemoveWaiter(WaitableRcv* waiter);

    int SetBaud(int baud);

    // The SerMsgCallback given to libSatio for every open and hook; user is the wrapper.
    static void OnReceive(int handle, int msgType, void* data, int len, void* user);

    bool IsHooked() const { return hooked_; }
    DevHandle Device() const { return device_.load(); }
    HookId Hook() const { return hook_; }
    std::size_t WaiterCount() const;

private:
    void deliver(int msgType, const char* data, int len);
    void fill(WaitableRcv& w, int msgType, const char* data, int len);
    DevHandle openNamed(const std::string& fileName, int baud);

    const SatioApi& api_;
    std::vector<WaitableRcv*> waiters_;
    bool hooked_ = false;
    std::atomic<DevHandle> device_{0};
    HookId hook_ = 0;
    DeviceList list_ = nullptr;
    mutable std::recursive_mutex mutex_;
    std::uint64_t fills_ = 0;
};

}  // namespace vexacfg
