// The object behind one open device: it owns the port, runs the reader thread that keeps the port
// open and reads it, frames the bytes with each hook's own sniffers and hands every frame to the
// hook's callback, and once (from the first hook that frames its type) to waiting receives. It also does the writes and reports state changes.
//
// Locks: hookMutex_ (recursive) guards the hook list and every callback; stateMutex_ only the
// state value, always taken inside hookMutex_ so notifications keep the order of the changes;
// writeMutex_ only the port write, released before a short write's state change (a callback on the
// reader thread may send, and a writer may report PortError, without the two waiting on each
// other); waitMutex_ the waiting receives.
#pragma once
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ComBase.h"
#include "GenThread.h"
#include "PacketSniffers.h"
#include "satio.h"

namespace satio {

// One pending receive.
struct WaitableRcv {
    std::string pattern;          // empty matches any text
    int type = MsgAny;            // MsgAny takes the delivered frame's type
    std::mutex* callerMutex = nullptr;   // taken around the copy into buf, when given
    void* buf = nullptr;
    int size = 0;
    int length = 0;               // delivered length (without the NUL)
    bool done = false;            // set on delivery; then it takes no further frames
    bool priority = false;
    std::condition_variable cv;
};

struct CBHook;

class SerialEngine final : public GenThread {
public:
    static constexpr int kReadChunk = 32;
    static constexpr int kEmptyReadsBeforeTimeout = 2000;
    static constexpr int kOpenFailuresBeforeFatal = 5;
    static constexpr int kRetryPauseMs = 500;
    static constexpr int kErrorPauseCycles = 2;

    // Pauses of the reader (between reopen attempts and error cycles); the default sleeps and
    // returns early on stop. Tests give one that drives a FakeClock.
    using Sleeper = std::function<void(int ms)>;

    // The port is already open. The reader starts with Start(), once the handle is registered.
    SerialEngine(std::unique_ptr<ComBase> port, int handle, SerMsgCallback callback, int mask, void* user,
                 Sleeper sleeper = {});
    ~SerialEngine() override;

    int SendMsg(const char* data, int len);
    int RcvMsg(const char* pattern, int type, void* buf, int size, int timeoutMs);
    int SendRcvMsg(const char* data, int len, const char* pattern, int type, void* buf, int size, int timeoutMs);
    // A receive that stays registered until removed; none of the C entry points uses it.
    WaitableRcv* AddWaitableRcv(const char* pattern, int type, std::mutex* callerMutex, void* buf, int size, bool priority);
    void RemoveWaitableRcv(WaitableRcv* waitable);

    // A further receiver of frames; its id (> 0), or 0 when callback is null.
    int Hook(SerMsgCallback callback, int mask, void* user);
    // 1 removed, 0 not found. Inside a callback the hook stops receiving at once and is freed
    // after the delivery in progress.
    int UnHook(int hookId);

    ESerialPortState GetPortState();
    // Stops the reader, then restarts the device's driver: the port's Com_ResetDriver (FTDI 1,
    // serial port -1). The engine stays with its reader stopped until it is closed.
    int HardReset();
    int GetDeviceFileName(char* dst, int len) const;
    int GetDeviceDescription(char* dst, int len) const;
    int handle() const { return handle_; }
    bool OnReaderThread() const { return IsCurrentThread(); }
    // Asked before each reopen of the reader; false counts as a failed open. Set before Start().
    using ReopenCheck = std::function<bool()>;
    void SetReopenCheck(ReopenCheck check) { reopenCheck_ = std::move(check); }

protected:
    void Execute() override;

private:
    void setState(ESerialPortState state);
    void deliverBytes(const std::uint8_t* data, int n);
    void deliverFrame(CBHook& hook, const PacketSniffer& sniffer);
    const CBHook* firstHookFraming(int type) const;
    void offerToWaitables(const std::uint8_t* frame, int len, int type);
    void reapRemovedHooks();
    void pause(int ms);

    const int handle_;
    std::unique_ptr<ComBase> port_;
    Sleeper sleeper_;
    ReopenCheck reopenCheck_;

    std::recursive_mutex hookMutex_;
    std::vector<std::unique_ptr<CBHook>> hooks_;
    int nextHookId_ = 1;
    int deliveryDepth_ = 0;   // > 0 while callbacks run: removals are deferred

    std::mutex stateMutex_;
    ESerialPortState state_ = PortConnected;

    std::mutex writeMutex_;

    std::mutex waitMutex_;
    std::list<WaitableRcv*> waitables_;
};

}  // namespace satio
