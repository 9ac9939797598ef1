/*
 * Runs one device's reader loop. The loop reopens the port after a close or timeout, reads it in
 * small chunks and passes the bytes through every hook's own sniffers. Each framed message goes to
 * that hook's callback and, from the first hook whose mask takes its type, to the pending
 * receives. State changes reach every hook as MsgPortState messages under the same recursive hook
 * lock that delivery holds, and hooks unhooked during a delivery are only marked until the
 * outermost delivery ends. SendRcvMsg registers its receive before writing, then waits until a
 * frame marks it done or the timeout passes.
 */
#include "SerialEngine.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Log.h"

namespace satio {

// One receiver of frames. It has its own sniffer set, so its framing state is kept apart from
// other hooks. The removed mark lets UnHook retire it while the list is still being walked.
struct CBHook {
    int id = 0;
    SerMsgCallback callback = nullptr;
    int mask = 0;
    void* user = nullptr;
    bool removed = false;
    SnifferSet sniffers;
};

namespace {

// Waitables of these types take frames by type alone.
bool matchesByTypeOnly(int type) { return type == MsgCmr || type == MsgRtcm2 || type == MsgRtcm3 || type == MsgNctRtk; }

// Types in matchesByTypeOnly ignore the pattern. Other frames need the same type or a MsgAny
// waitable, and then any non-empty pattern must occur in the frame's text; a NUL before the
// pattern hides it.
bool matches(const WaitableRcv& w, const std::uint8_t* frame, int len, int type) {
    if (matchesByTypeOnly(w.type)) return w.type == type;
    if (w.type != type && w.type != MsgAny) return false;
    if (w.pattern.empty()) return true;
    // The frame read as text ends at its first NUL, and never beyond its length.
    const auto* text = reinterpret_cast<const char*>(frame);
    const std::string_view view(text, strnlen(text, static_cast<std::size_t>(len)));
    return view.find(w.pattern) != std::string_view::npos;
}

}  // namespace

// The device's own hook goes first in the list, so it is the first hook offered each type its mask
// covers. Hook never hands out id 0 and UnHook refuses it, so this hook stays.
SerialEngine::SerialEngine(std::unique_ptr<ComBase> port, int handle, SerMsgCallback callback, int mask, void* user,
                           Sleeper sleeper)
    : handle_(handle), port_(std::move(port)), sleeper_(std::move(sleeper)) {
    auto first = std::make_unique<CBHook>();
    first->id = 0;   // the device's own hook: no id given out, stays until the device is closed
    first->callback = callback;
    first->mask = mask;
    first->user = user;
    first->sniffers = SnifferSet(mask);
    hooks_.push_back(std::move(first));
}

// The reader is stopped before the port closes, so no read runs on a closed port.
SerialEngine::~SerialEngine() {
    StopAndWait();
    port_->Com_Close();
    {
        std::lock_guard lock(waitMutex_);
        waitables_.clear();   // owned by their waiting callers
    }
    std::lock_guard lock(hookMutex_);
    hooks_.clear();
}

void SerialEngine::pause(int ms) {
    if (sleeper_)
        sleeper_(ms);
    else
        SleepUnlessStopped(ms);
}

// The counters live across loop turns: openFailures counts failed reopens in a row, errorCycles
// counts pauses spent in PortError, and emptyReads counts zero-byte reads since the last data.
void SerialEngine::Execute() {
    int openFailures = 0;
    int errorCycles = 0;
    int emptyReads = 0;
    std::uint8_t buf[kReadChunk];
    while (!StopRequested()) {
        switch (GetPortState()) {
        case PortClosed:
        case PortTimeout:
            // A reopen check that returns false counts the same as a failed Com_Open.
            if ((!reopenCheck_ || reopenCheck_()) && port_->Com_Open(nullptr) == ComBase::kOpen) {
                setState(PortConnected);
                openFailures = 0;
            } else if (++openFailures >= kOpenFailuresBeforeFatal) {
                setState(PortFatalError);
                return;
            } else {
                pause(kRetryPauseMs);
            }
            break;
        case PortError:
            // The port is reset only on a pass that starts an error cycle, not on each pause
            // within it.
            if (errorCycles == 0) port_->Com_Reset();
            // With no open failures pending, the engine goes straight to PortClosed and reopens.
            // Otherwise it pauses for up to kErrorPauseCycles passes, then closes: with
            // openFailures 1 the passes are pause, pause, then PortClosed with errorCycles back to
            // 0.
            if (openFailures == 0) {
                setState(PortClosed);
            } else if (++errorCycles <= kErrorPauseCycles) {
                pause(kRetryPauseMs);
            } else {
                setState(PortClosed);
                errorCycles = 0;
            }
            break;
        case PortFatalError:
            return;
        case PortConnected:
        case PortActive: {
            // A negative count marks an error, zero a quiet read, and anything more is delivered.
            // Past kEmptyReadsBeforeTimeout empty reads in a row the state becomes PortTimeout,
            // which the loop reopens like PortClosed.
            const int n = port_->Com_Read(buf, kReadChunk);
            if (n < 0) {
                setState(PortError);
            } else if (n == 0) {
                setState(PortConnected);
                if (++emptyReads > kEmptyReadsBeforeTimeout) setState(PortTimeout);
            } else {
                setState(PortActive);
                deliverBytes(buf, n);
                emptyReads = 0;
            }
            break;
        }
        }
    }
}

// The hook lock is taken before the state lock, so two threads changing state notify in the order
// of their changes. Setting the current state again notifies no one.
void SerialEngine::setState(ESerialPortState state) {
    std::lock_guard hooks(hookMutex_);
    {
        std::lock_guard lock(stateMutex_);
        if (state_ == state) return;
        state_ = state;
    }
    std::int32_t value = state;
    // Counted as a delivery, so an UnHook from inside a state callback only marks the hook and the
    // vector is not erased under this loop.
    ++deliveryDepth_;
    for (std::size_t i = 0; i < hooks_.size(); ++i) {
        CBHook& hook = *hooks_[i];
        if (!hook.removed && hook.callback) hook.callback(handle_, MsgPortState, &value, sizeof value, hook.user);
    }
    if (--deliveryDepth_ == 0) reapRemovedHooks();
}

ESerialPortState SerialEngine::GetPortState() {
    std::lock_guard lock(stateMutex_);
    return state_;
}

void SerialEngine::deliverBytes(const std::uint8_t* data, int n) {
    std::lock_guard hooks(hookMutex_);
    ++deliveryDepth_;
    // A captureless lambda holds no state, so the engine and hook reach the frame sink through
    // this stack context passed as its void pointer.
    struct Context {
        SerialEngine* engine;
        CBHook* hook;
    };
    const std::size_t count = hooks_.size();   // hooks added by a callback start with the next read
    for (std::size_t i = 0; i < count; ++i) {
        CBHook& hook = *hooks_[i];
        // The hook's sniffers one after another; a callback that unhooks the hook ends its framing.
        Context context{this, &hook};
        hook.sniffers.Scan(data, static_cast<std::size_t>(n),
                           FrameSink{[](void* c, const PacketSniffer& s) {
                                         auto* ctx = static_cast<Context*>(c);
                                         ctx->engine->deliverFrame(*ctx->hook, s);
                                     },
                                     &context},
                           &hook.removed);
    }
    // Only the outermost delivery reaps, so a nested setState or delivery leaves the vector intact
    // for the loops still walking it.
    if (--deliveryDepth_ == 0) reapRemovedHooks();
}

void SerialEngine::deliverFrame(CBHook& hook, const PacketSniffer& sniffer) {
    if (hook.removed) return;
    // Every hook that frames this type detects the same frame; the waiting receives get it once,
    // from the first such hook. Offered again by a later hook, a reply that has already woken its
    // caller would satisfy the caller's next receive (an "OK" taken for the next command's "OK").
    // Decided before the callback, which may unhook its own hook.
    const bool offers = &hook == firstHookFraming(sniffer.frameType());
    // The callback takes a non-const pointer, so the sniffer's frame is handed over through a
    // const_cast.
    auto* frame = const_cast<std::uint8_t*>(sniffer.frame());
    if (hook.callback) hook.callback(handle_, sniffer.frameType(), frame, sniffer.frameLength(), hook.user);
    if (offers) offerToWaitables(frame, sniffer.frameLength(), sniffer.frameType());
}

// With hookMutex_ held.
const CBHook* SerialEngine::firstHookFraming(int type) const {
    // The mask is a bit set of types, so the first unremoved hook sharing a bit with the type is
    // chosen.
    for (const auto& h : hooks_)
        if (!h->removed && (h->mask & type) != 0) return h.get();
    return nullptr;
}

// Only the first matching priority waitable gets the frame. Every matching non-priority waitable
// that is not yet done gets it as well.
void SerialEngine::offerToWaitables(const std::uint8_t* frame, int len, int type) {
    std::lock_guard lock(waitMutex_);
    auto give = [&](WaitableRcv& w) {
        if (w.callerMutex) w.callerMutex->lock();
        // One byte is kept for the trailing NUL. For example, a 10-byte frame into size 8 copies 7
        // bytes and sets byte 7 to 0. A size of 0 or a missing buffer copies nothing and reports
        // length 0.
        const int n = std::max(0, std::min(len, w.size - 1));
        if (w.buf && w.size > 0) {
            std::memcpy(w.buf, frame, static_cast<std::size_t>(n));
            static_cast<char*>(w.buf)[n] = '\0';
        }
        w.length = w.buf ? n : 0;
        if (w.type == MsgAny) w.type = type;
        w.done = true;
        if (w.callerMutex) w.callerMutex->unlock();
        // The notify comes after the caller's mutex is released, so a woken caller that takes that
        // mutex does not block on the copier.
        w.cv.notify_all();
    };
    for (WaitableRcv* w : waitables_) {
        if (w->priority && !w->done && matches(*w, frame, len, type)) {
            give(*w);
            break;
        }
    }
    for (WaitableRcv* w : waitables_)
        if (!w->priority && !w->done && matches(*w, frame, len, type)) give(*w);
}

// Callers hold hookMutex_ and call this only at delivery depth 0, so no loop still holds a
// reference into hooks_.
void SerialEngine::reapRemovedHooks() {
    std::erase_if(hooks_, [](const std::unique_ptr<CBHook>& h) { return h->removed; });
}

// A negative length, or a null buffer with a length above 0, is rejected. Any written count other
// than len moves the state to PortError, which the reader then resets and reopens.
int SerialEngine::SendMsg(const char* data, int len) {
    if (len < 0 || (!data && len > 0)) return -1;
    int written;
    {
        std::lock_guard lock(writeMutex_);
        written = port_->Com_Write(data, static_cast<unsigned>(len));
    }
    if (written != len) setState(PortError);   // after the write lock is released
    return written;
}

// Heap-allocated and registered until RemoveWaitableRcv deletes it. A null buffer forces size 0,
// so a delivery copies nothing.
WaitableRcv* SerialEngine::AddWaitableRcv(const char* pattern, int type, std::mutex* callerMutex, void* buf, int size,
                                          bool priority) {
    auto* w = new WaitableRcv;
    w->pattern = pattern ? pattern : "";
    w->type = type;
    w->callerMutex = callerMutex;
    w->buf = buf;
    w->size = buf ? size : 0;
    w->priority = priority;
    std::lock_guard lock(waitMutex_);
    waitables_.push_back(w);
    return w;
}

void SerialEngine::RemoveWaitableRcv(WaitableRcv* waitable) {
    {
        std::lock_guard lock(waitMutex_);
        waitables_.remove(waitable);
    }
    delete waitable;
}

// The waitable lives on this stack frame for this call only. The result is the delivered length,
// or -1 on timeout. SendMsg's result is not returned, and a negative timeout waits zero.
int SerialEngine::SendRcvMsg(const char* data, int len, const char* pattern, int type, void* buf, int size,
                             int timeoutMs) {
    WaitableRcv w;
    w.pattern = pattern ? pattern : "";
    w.type = type;
    w.buf = buf;
    w.size = buf ? size : 0;
    {
        std::lock_guard lock(waitMutex_);
        waitables_.push_back(&w);   // before the write, so an immediate reply is caught
    }
    if (data) SendMsg(data, len);
    std::unique_lock lock(waitMutex_);
    // The predicate also catches a delivery that arrived before the wait began.
    w.cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return w.done; });
    waitables_.remove(&w);
    return w.done ? w.length : -1;   // decided under the lock: a late frame cannot slip in between
}

int SerialEngine::RcvMsg(const char* pattern, int type, void* buf, int size, int timeoutMs) {
    return SendRcvMsg(nullptr, 0, pattern, type, buf, size, timeoutMs);
}

// Ids start at 1 and grow by one. A hook added during a delivery gets no bytes from the chunk in
// progress.
int SerialEngine::Hook(SerMsgCallback callback, int mask, void* user) {
    if (!callback) return 0;
    auto hook = std::make_unique<CBHook>();
    hook->callback = callback;
    hook->mask = mask;
    hook->user = user;
    hook->sniffers = SnifferSet(mask);
    std::lock_guard lock(hookMutex_);
    hook->id = nextHookId_++;
    const int id = hook->id;
    hooks_.push_back(std::move(hook));
    return id;
}

// During a callback the hook is only marked; otherwise it is erased at once. A second UnHook of
// the same id finds it marked and returns 0.
int SerialEngine::UnHook(int hookId) {
    if (hookId <= 0) return 0;
    std::lock_guard lock(hookMutex_);
    for (auto& hook : hooks_) {
        if (hook->id != hookId || hook->removed) continue;
        hook->removed = true;
        if (deliveryDepth_ == 0) reapRemovedHooks();
        return 1;
    }
    return 0;
}

int SerialEngine::HardReset() {
    StopAndWait();
    return port_->Com_ResetDriver();
}

// Both copy text from the port's record into the caller's buffer of len bytes through copyText.
int SerialEngine::GetDeviceFileName(char* dst, int len) const {
    return copyText(deviceFileName(port_->record()), dst, len);
}

int SerialEngine::GetDeviceDescription(char* dst, int len) const {
    return copyText(deviceDescriptionText(port_->record()), dst, len);
}

}  // namespace satio
