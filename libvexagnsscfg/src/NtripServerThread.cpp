/*
 * Runs one NTRIP output stream on a thread of its own. The constructor logs in to the caster on
 * the caller's thread, picks the first state and then starts the thread. Execute registers a pool
 * of receive waiters for the stream's message type and runs a state machine: Connect logs in
 * again, ReconnectWait counts down sleeps, and Streaming forwards filled waiters in fill order.
 * Status text and byte totals sit in Info under its mutex, which snapshots on the GUI side also
 * take. ReceiverIdentity builds the Receiver-Info text from two receiver queries.
 */
#include "NtripServerThread.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Log.h"
#include "Satiohelper.h"

namespace vexacfg {

namespace {

// kStopLogMs is how long the destructor waits before logging that a stream is still ending; it
// keeps waiting after that.
constexpr const char* kModule = "vexagnsscfg";
constexpr int kStopLogMs = 5000;
constexpr int kReplyBytes = 256;
constexpr int kProductWaitMs = 500;
constexpr int kVersionWaitMs = 1000;
constexpr std::size_t kProductMax = 128;
constexpr std::size_t kVersionSkip = 14;

// Null for an unknown format, so silence then leaves the previous status in place.
const char* waitingText(std::uint16_t type) {
    switch (type) {
    case MsgCmr: return "Waiting CMR data";
    case MsgRtcm3: return "Waiting RTCM3.x data";
    case MsgNctRtk: return "Waiting NCT data";
    case MsgRtcm2: return "Waiting RTCM2.x data";
    default: return nullptr;
    }
}

}  // namespace

// A failed first login does not throw; the stream starts in ReconnectWait with a full countdown.
// Start comes last so the thread sees the chosen state.
NtripServerThread::NtripServerThread(SatioHelper& device, std::uint16_t msgType, const std::string& host,
                                     const std::string& port, const std::string& mountpoint,
                                     const std::string& password, const std::string& receiverInfo,
                                     Timeouts timeouts, platform::Clock& clock)
    : Connection(timeouts.loginSocketMs, timeouts.initSocketMs),
      DeviceWrapper(device),
      Mountpoint(mountpoint),
      Password(password),
      ReceiverInfo(receiverInfo),
      MsgType(msgType),
      timeouts_(timeouts),
      classifier_(msgType, Info, clock) {
    setStatus("Server object created!");
    std::string failure;
    if (login(host.c_str(), port.c_str(), failure)) {
        state_ = StateStreaming;
        setStatus("Connected to server!");
    } else {
        state_ = StateReconnectWait;
        ReconnectCountdown = timeouts_.reconnectCountdown;
        setStatus(failure);
    }
    Start();
}

// stop_ wakes both waits in Execute (it is in events and is waited on while sleeping). StopAndWait
// then blocks until the thread has ended.
NtripServerThread::~NtripServerThread() {
    stop_.set();
    if (!Terminate(true, kStopLogMs) || IsRunning())
        platform::warnLog(kModule, "an NTRIP stream is still ending after 5 s; waiting for it");
    StopAndWait();
}

// Status writes take Info.Mutex because the form copies Info from another thread.
void NtripServerThread::setStatus(const std::string& text) {
    std::lock_guard lock(Info.Mutex);
    Info.StatusText = text;
}

// InitializeSource, then the login exchange; only an answer holding "OK" counts as logged in.
bool NtripServerThread::login(const char* host, const char* port, std::string& failure) {
    // Null host and port reuse the ones from the constructor's login, which is how Execute
    // reconnects. The status is the answer's first line, so any first line containing "OK" is
    // accepted.
    if (!Connection.InitializeSource(host, port, Mountpoint, Password, &ReceiverInfo)) {
        failure = "Connection failed :" + Connection.Status();
        return false;
    }
    const int r = Connection.SendData(nullptr, 0, true);
    if (r < 1) {
        failure = "Server connection failed :" + Connection.Status();
        return false;
    }
    if (Connection.Status().find("OK") == std::string::npos) {
        failure = "Connection failed :" + Connection.Status();
        return false;
    }
    return true;
}

void NtripServerThread::Execute() {
    std::array<WaitableRcv*, kWaiters> waiters{};
    std::vector<platform::Event*> events;
    for (int i = 0; i < kWaiters; ++i) {
        waiters[static_cast<std::size_t>(i)] =
            DeviceWrapper.AddWaiter(nullptr, MsgType, nullptr, buffers_[static_cast<std::size_t>(i)].data(),
                                    kBufferBytes, true, this);   // a pool of its own: every frame of the format
        events.push_back(&waiters[static_cast<std::size_t>(i)]->event);
    }
    // Event order matters: indices 0 to kWaiters-1 are the waiters, and index kWaiters is stop_.
    events.push_back(&stop_);

    // The hello goes to a caster that has taken the login; a refused start has nobody to greet.
    if (state_.load() == StateStreaming)
        Connection.SendData(kHelloText, static_cast<int>(std::strlen(kHelloText)), false);
    // Counts consecutive timed-out waits while streaming; any delivered frame sets it back to
    // zero.
    int silent = 0;
    while (!StopRequested() && !stop_.isSet()) {
        switch (state_.load()) {
        case StateConnect: {
            std::string failure;
            if (login(nullptr, nullptr, failure)) {
                setStatus("Connected to server!");
                state_ = StateStreaming;
            } else {
                setStatus(failure + " ,Reconnecting in 10s");
                ReconnectCountdown = timeouts_.reconnectCountdown;
                state_ = StateReconnectWait;
            }
            break;
        }
        case StateReconnectWait:
            // A set stop_ ends the sleep early. The countdown reaches Connect after countdown+1
            // sleeps: with 2, the sleeps see 2, 1, 0 and then switch.
            if (stop_.wait(timeouts_.sleepMs)) break;
            ++sleeps_;
            if (ReconnectCountdown == 0) state_ = StateConnect;
            else --ReconnectCountdown;
            break;
        case StateStreaming: {
            // A negative index is a timeout with nothing filled.
            const int index = platform::waitAny(events, timeouts_.waitMs);
            if (index == kWaiters) break;   // the stop
            if (index < 0) {
                silence(silent);
                break;
            }
            // Every filled waiter, oldest fill first, so that messages leave in arrival order.
            for (;;) {
                WaitableRcv* next = nullptr;
                int nextIndex = -1;
                for (int i = 0; i < kWaiters; ++i) {
                    WaitableRcv* w = waiters[static_cast<std::size_t>(i)];
                    if (!w->done.load(std::memory_order_acquire)) continue;
                    if (!next || w->fillNumber < next->fillNumber) {
                        next = w;
                        nextIndex = i;
                    }
                }
                if (!next) break;
                handle(*next, nextIndex, silent);
            }
            break;
        }
        // Any unknown state falls back to a fresh login.
        default:
            state_ = StateConnect;
        }
    }
    for (WaitableRcv* w : waiters) DeviceWrapper.RemoveWaiter(w);
}

// Every waiter is rearmed, even after an empty fill or a failed send, so the pool keeps its full
// size.
void NtripServerThread::handle(WaitableRcv& waiter, int index, int& silent) {
    const char* message = buffers_[static_cast<std::size_t>(index)].data();
    const int length = waiter.size;
    if (length > 0) {
        silent = 0;
        delivered_ = true;
        setStatus("Sending correction data");
        if (classifier_.Classify(message, length)) {
            const int q = Connection.SendData(message, length, false);
            if (q < 1) {
                setStatus("Connection error:" + Connection.Status() + " ,Reconnecting in 10s");
                ReconnectCountdown = timeouts_.reconnectCountdown;
                state_ = StateReconnectWait;
            } else {
                std::lock_guard lock(Info.Mutex);
                Info.BytesSent += q;
            }
        } else {
            setStatus("Message skipped(invalid/filtered)");
        }
    }
    waiter.Rearm(kBufferBytes, MsgType);
}

// With silentWaits at 3, the third empty wait in a row sends kTimeoutText and restarts the count.
void NtripServerThread::silence(int& silent) {
    if (const char* text = waitingText(MsgType)) setStatus(text);
    if (++silent < timeouts_.silentWaits) return;
    silent = 0;
    Connection.SendData(kTimeoutText, static_cast<int>(std::strlen(kTimeoutText)), false);
    platform::warnLog(kModule, "NTRIP stream: no correction data; receiver reset requested");
    // A lent receiver may be the machine's rover, which never sends corrections: only a receiver
    // that has sent some in this run (a base gone silent) is reset there.
    if (!DeviceWrapper.IsHooked() || delivered_) DeviceWrapper.Send("[RESET]");
}

// Gives "NCT <product>/<version>", "Unknown" when the product query fails, or version "0.0.0" when
// the version query fails.
std::string ReceiverIdentity(SatioHelper& device) {
    char reply[kReplyBytes] = {};
    if (device.SendAndWait("[PRODUCTINFO]", "PRODUCTINFO", MsgNctAscii, reply, sizeof reply, kProductWaitMs) <= 0)
        return "Unknown";
    // strnlen caps the length at one byte below the buffer, even if the reply has no terminator.
    std::string text(reply, strnlen(reply, kReplyBytes - 1));
    const std::size_t o = text.find("O]");
    // The product is the text after the first "O]", or everything after the first character. It is
    // cut to kProductMax, and then its last character is dropped.
    std::string product = o != std::string::npos ? text.substr(o + 2) : text.substr(std::min<std::size_t>(1, text.size()));
    product = product.substr(0, kProductMax);
    if (!product.empty()) product.pop_back();
    std::string identity = "NCT " + product + "/";

    // Clearing the buffer keeps bytes of the product reply out of the version text.
    std::memset(reply, 0, sizeof reply);
    if (device.SendAndWait("[VERSION]NAV", "[VERSION]", MsgNctAscii, reply, sizeof reply, kVersionWaitMs) <= 0)
        return identity + "0.0.0";
    text.assign(reply, strnlen(reply, kReplyBytes - 1));
    // After the first kVersionSkip characters, the version is the text between the first comma and
    // the next comma (or else the next space), with one leading space dropped. For example, "x,
    // 1.2,y" gives "1.2", and a version with no ending separator gives an empty string.
    std::string v = text.size() > kVersionSkip ? text.substr(kVersionSkip) : std::string();
    const std::size_t comma = v.find(',');
    v = comma != std::string::npos ? v.substr(comma + 1) : std::string();
    if (!v.empty() && v.front() == ' ') v.erase(0, 1);
    std::size_t end = v.find(',');
    if (end == std::string::npos) end = v.find(' ');
    return identity + (end == std::string::npos ? std::string() : v.substr(0, end));
}

}  // namespace vexacfg
