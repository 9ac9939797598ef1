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
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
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
// `event`, uses the data, and then re-arms it. A filled (done) waiter receives nothing until then,
// unless it keeps a backlog (SatioHelper::AddQueuedWaiter): then what arrives meanwhile is queued
// and handed over, oldest first, as the owner re-arms it through SatioHelper::Rearm.
struct WaitableRcv {
    WaitableRcv(std::string matchText, std::uint16_t msgType, std::mutex* ownerMutex, char* buf, int capacity,
                bool isPriority, const void* poolKey = nullptr)
        : match(std::move(matchText)), type(msgType), wanted(msgType), mutex(ownerMutex), buffer(buf),
          size(capacity), capacity(capacity), priority(isPriority), pool(poolKey) {}

    // Gives the buffer back to the wrapper: its capacity, and the type to wait for again (MsgAny
    // for a waiter that takes any type, since a fill replaces it by the type received). A waiter
    // with a backlog is re-armed through SatioHelper::Rearm instead.
    void Rearm(int newCapacity, std::uint16_t msgType) {
        size = newCapacity;
        capacity = newCapacity;
        type = msgType;
        wanted = msgType;
        done.store(false, std::memory_order_release);
    }

    const std::string match;         // empty: any text
    std::uint16_t type;              // SerMsgType; MsgAny is replaced by the type received
    std::uint16_t wanted;            // the type asked for when armed (what the backlog takes)
    platform::Event event{false};    // auto-reset, set on every fill
    std::mutex* const mutex;         // the owner's, held while the buffer is written; may be null
    char* const buffer;              // the owner's, not owned
    int size;                        // capacity when armed, bytes copied after a fill
    int capacity;                    // the buffer's capacity when last armed
    std::atomic<bool> done{false};
    const bool priority;
    // Priority waiters of one pool share its messages (each message fills one of them); every pool
    // sees every message. Waiters registered without a key form one pool.
    const void* const pool;
    std::uint64_t fillNumber = 0;    // running number of this fill among all fills of the wrapper
    std::uint64_t deliveryNumber = 0;   // the delivery that last filled it (one fill per pool)

    // Messages that arrived while the waiter was full (type and bytes), under the wrapper mutex.
    struct Queued {
        std::uint16_t type;
        std::string bytes;
    };
    std::size_t backlogLimit = 0;    // 0: no backlog, a message finding the waiter full passes it by
    std::deque<Queued> backlog;
    std::uint64_t overflowed = 0;    // messages that found the backlog full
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
    // The same texts whole, however long the library's text is (device paths such as
    // /dev/serial/by-id/... links are often longer than a short buffer); empty when there is none.
    std::string DeviceDescription(int index) const;
    std::string DeviceFileName(int index) const;
    std::string OpenDeviceFileName() const;

    // length 0: the command is a text, measured, and sent as it stands when it already holds a
    // CR LF. An explicit length (binary frames) always gets CR LF after its last byte.
    int Send(const char* command, int length = 0);
    // A request with a reply of its own, kept by the gate below (a setting's reply may be
    // followed by an acknowledgement): it goes out once no acknowledged command is under way or
    // may still be acknowledged.
    int SendAndWait(const char* command, const char* match, std::uint16_t type, char* reply, int size, int timeoutMs,
                    int length = 0);
    int Receive(const char* match, std::uint16_t type, char* buffer, int size, int timeoutMs);

    // An acknowledgement ("[OK]", or "[??]" for a refusal) names no command, and a reply that comes
    // after its request's wait had ended can fall into the wait of the next request for the same
    // text: a receiver that also acknowledges the pollers' requests could answer a save with a
    // poll's "[OK]". So the wrapper keeps the requests that may still draw a reply or an
    // acknowledgement (polls, plain SendAndWait requests, commands that went unanswered), oldest
    // first, and counts each reply once, to the oldest of them it can belong to, and each
    // acknowledgement to the oldest that can have it; what a request's own wait received counts
    // only as the gate counted it. A command whose answer is an acknowledgement goes out only when
    // none of them can still be answered or acknowledged: a request whose reply was counted has
    // had its acknowledgement or kAckSettle for it; one whose reply was not counted (none came, or
    // the one its wait took was an earlier request's) has had both, or kLateReply for them. Polls
    // are held back, and plain requests wait, from the command's start until its acknowledgement
    // came, or until its own late window has passed after a wait that ended without one. Waits
    // for "OK" (NavCom ASCII, no buffer); the results of SendAndWait.
    int SendAndWaitAck(const char* command, int timeoutMs);
    // A pollers' request (SendAndWait): kPollHeld, with nothing sent, while an acknowledged
    // command is under way or may still be acknowledged.
    static constexpr int kPollHeld = -3;
    int Poll(const char* command, const char* match, std::uint16_t type, char* reply, int size, int timeoutMs);
    // How long after a request's reply its acknowledgement may still come.
    static constexpr std::chrono::milliseconds kAckSettle{100};
    // How long after its wait ended without a reply of its own a request may still be answered and
    // acknowledged.
    static constexpr std::chrono::milliseconds kLateReply{2000};

    // `pool`: the key of the priority pool the waiter joins (one stream's waiters share one key).
    WaitableRcv* AddWaiter(const char* match, std::uint16_t type, std::mutex* ownerMutex, char* buffer, int size,
                           bool priority, const void* pool = nullptr);
    // An ordinary waiter that loses nothing: messages arriving while it is full wait in its
    // backlog (at most `backlogLimit` of them) and are handed over one by one by Rearm.
    WaitableRcv* AddQueuedWaiter(const char* match, std::uint16_t type, char* buffer, int size,
                                 std::size_t backlogLimit);
    // Re-arms a waiter; one with a backlog is filled again at once from its oldest queued message.
    void Rearm(WaitableRcv& waiter, int capacity, std::uint16_t type);
    // Drops what waits in a waiter's backlog; returns how many messages went.
    std::size_t ClearBacklog(WaitableRcv& waiter);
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
    void queue(WaitableRcv& w, int msgType, const char* data, int len);
    DevHandle openNamed(const std::string& fileName, int baud);

    const SatioApi& api_;
    std::vector<WaitableRcv*> waiters_;
    bool hooked_ = false;
    std::atomic<DevHandle> device_{0};
    HookId hook_ = 0;
    DeviceList list_ = nullptr;
    mutable std::recursive_mutex mutex_;
    std::uint64_t fills_ = 0;
    std::uint64_t deliveries_ = 0;

    // The gate between acknowledged commands and polls: the requests that may still draw an
    // acknowledgement, oldest first, under gateMutex_ (see SendAndWaitAck).
    struct Outstanding {
        enum Kind { PollRequest, PlainRequest, Command };
        Kind kind;
        std::string match;           // a request's reply text and type
        std::uint16_t type;
        bool takesAck = false;       // a plain request whose reply may be an acknowledgement itself
        bool inFlight = true;        // its own wait is under way
        bool answered = false;       // a reply was counted to it
        bool acknowledged = false;   // an acknowledgement was counted to it
        std::chrono::steady_clock::time_point answeredAt{}, lateUntil{};
    };
    bool open(const Outstanding& o, std::chrono::steady_clock::time_point now) const;
    bool commandOpen(std::chrono::steady_clock::time_point now) const;
    void pruneOutstanding(std::chrono::steady_clock::time_point now);
    void watchOutstanding(int msgType, const char* data, int len);
    // The request's send and wait, between its entry's registration and its end.
    int tracked(Outstanding::Kind kind, const char* command, const char* match, std::uint16_t type, char* reply,
                int size, int timeoutMs, int length);
    int sendAndWaitUntracked(const char* command, const char* match, std::uint16_t type, char* reply, int size,
                             int timeoutMs, int length);
    std::mutex ackSerial_;   // one acknowledged command at a time
    std::mutex gateMutex_;
    std::condition_variable gateIdle_;
    int ackHolds_ = 0;       // acknowledged commands waiting or under way
    std::list<Outstanding> outstanding_;
    std::atomic<std::size_t> outstandingCount_{0};   // lets the reader thread skip the gate
};

}  // namespace vexacfg
