#include "Satiohelper.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "LastKnownPort.h"
#include "Log.h"

namespace vexacfg {

namespace {

constexpr const char* kModule = "vexagnsscfg";
constexpr int kTextBuffer = 256;
constexpr std::size_t kLongestText = std::size_t{1} << 20;

// A library text whole: a buffer that the text fills to its last byte may have cut it, so the
// text is asked for again with a buffer twice as large.
template <class Get>
std::string wholeText(Get get) {
    std::vector<char> buffer(kTextBuffer);
    for (;;) {
        const int n = get(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) return {};
        if (static_cast<std::size_t>(n) + 1 < buffer.size() || buffer.size() >= kLongestText)
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// Correction frames are binary: a waiter for one of these types takes every frame of its type
// and never looks at its match text.
bool isCorrectionType(std::uint16_t type) {
    return type == MsgCmr || type == MsgRtcm2 || type == MsgRtcm3 || type == MsgNctRtk;
}

bool matches(const WaitableRcv& w, int msgType, const char* data, int len) {
    if (isCorrectionType(w.wanted)) return msgType == w.wanted;
    if (w.wanted != MsgAny && w.wanted != msgType) return false;
    if (w.match.empty()) return true;
    // The data read as a NUL-terminated text, never past the frame's own length.
    const std::size_t textLen = ::strnlen(data, static_cast<std::size_t>(std::max(len, 0)));
    return std::string_view(data, textLen).find(w.match) != std::string_view::npos;
}

}  // namespace

const SatioApi& libSatioApi() {
    static const SatioApi api{
        GNSS_CreateDeviceList, GNSS_DestroyDeviceList,  GNSS_GetDeviceCount,           GNSS_GetDeviceDescription,
        GNSS_GetDeviceFileName, GNSS_OpenDevice,         GNSS_SendMsg,                  GNSS_RcvMsg,
        GNSS_SendRcvMsg,        GNSS_GetDeviceState,     GNSS_CloseDevice,              GNSS_DeviceReset,
        GNSS_UsbDeviceReset,    GNSS_GetOpenDeviceDescription, GNSS_GetOpenDeviceFileName, GNSS_HookDevice,
        GNSS_UnHookDevice};
    return api;
}

SatioHelper::SatioHelper(const SatioApi& api) : api_(api) {}

SatioHelper::~SatioHelper() {
    if (list_) api_.destroyDeviceList(list_);
    list_ = nullptr;
    Close();
    std::lock_guard lock(mutex_);
    if (!waiters_.empty())
        platform::warnLog(kModule, std::to_string(waiters_.size()) + " receive waiter(s) left registered; freed");
    for (WaitableRcv* w : waiters_) delete w;
    waiters_.clear();
}

void SatioHelper::Close() {
    const DevHandle device = device_.load();
    if (hooked_) {
        if (hook_ != 0) api_.unHookDevice(device, hook_);
        hook_ = 0;
        device_.store(0);
    } else if (device != 0) {
        api_.closeDevice(device);
        device_.store(0);
    }
}

DevHandle SatioHelper::openNamed(const std::string& fileName, int baud) {
    Close();
    const DevHandle device = api_.openDevice(fileName.c_str(), baud, &SatioHelper::OnReceive, -1, this);
    device_.store(device > 0 ? device : 0);
    hooked_ = false;
    return device_.load();
}

DevHandle SatioHelper::OpenLastKnownPort() {
    const auto port = ReadLastKnownSerialPort();
    if (!port) return 0;
    return openNamed(*port, kDefaultBaud);
}

DevHandle SatioHelper::OpenByDescription(const std::string& description, int baud) {
    if (!RefreshDeviceList()) return 0;
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        if (DeviceDescription(i) != description) continue;
        const std::string name = DeviceFileName(i);
        if (name.empty()) continue;
        return openNamed(name, baud);
    }
    return 0;
}

DevHandle SatioHelper::OpenByFileName(const std::string& fileName, int baud) { return openNamed(fileName, baud); }

int SatioHelper::HookDevice(DevHandle device) {
    device_.store(device);
    hooked_ = true;
    hook_ = api_.hookDevice(device, &SatioHelper::OnReceive, -1, this);
    return 0;
}

DeviceList SatioHelper::RefreshDeviceList() {
    if (list_) api_.destroyDeviceList(list_);
    list_ = api_.createDeviceList();
    return list_;
}

int SatioHelper::GetDeviceCount() const { return list_ ? api_.getDeviceCount(list_) : 0; }

int SatioHelper::GetDeviceDescription(int index, char* buffer, int size) const {
    if (!list_ || index < 0) return 0;
    return api_.getDeviceDescription(list_, static_cast<unsigned>(index), buffer, size);
}

int SatioHelper::GetDeviceFileName(int index, char* buffer, int size) const {
    if (!list_ || index < 0) return 0;
    return api_.getDeviceFileName(list_, static_cast<unsigned>(index), buffer, size);
}

int SatioHelper::GetDeviceState() const {
    const DevHandle device = device_.load();
    return device == 0 ? -1 : api_.getDeviceState(device);
}

std::string SatioHelper::DeviceDescription(int index) const {
    return wholeText([&](char* buffer, int size) { return GetDeviceDescription(index, buffer, size); });
}

std::string SatioHelper::DeviceFileName(int index) const {
    return wholeText([&](char* buffer, int size) { return GetDeviceFileName(index, buffer, size); });
}

std::string SatioHelper::OpenDeviceFileName() const {
    return wholeText([&](char* buffer, int size) { return GetOpenDeviceFileName(buffer, size); });
}

int SatioHelper::GetOpenDeviceFileName(char* buffer, int size) const {
    const DevHandle device = device_.load();
    if (device == 0) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return api_.getOpenDeviceFileName(device, buffer, size);
}

namespace {

// The command as one line: a measured text that already holds CR LF (before its first NUL) goes
// as it stands; anything else, and always a frame with an explicit length, gets CR LF appended.
std::unique_ptr<char[]> frameCommand(const char* command, int& length) {
    const bool measured = length <= 0;
    if (measured) length = command ? static_cast<int>(std::strlen(command)) : 0;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<std::size_t>(length) + 3]);
    if (!copy) return copy;
    if (length > 0) std::memcpy(copy.get(), command, static_cast<std::size_t>(length));
    copy[static_cast<std::size_t>(length)] = '\0';
    if (measured && std::strstr(copy.get(), "\r\n")) return copy;
    copy[static_cast<std::size_t>(length)] = '\r';
    copy[static_cast<std::size_t>(length) + 1] = '\n';
    copy[static_cast<std::size_t>(length) + 2] = '\0';
    length += 2;
    return copy;
}

}  // namespace

int SatioHelper::Send(const char* command, int length) {
    auto copy = frameCommand(command, length);
    if (!copy) return kNoMemory;
    return api_.sendMsg(device_.load(), copy.get(), length);
}

int SatioHelper::SendAndWait(const char* command, const char* match, std::uint16_t type, char* reply, int size,
                             int timeoutMs, int length) {
    return tracked(Outstanding::PlainRequest, command, match, type, reply, size, timeoutMs, length);
}

int SatioHelper::sendAndWaitUntracked(const char* command, const char* match, std::uint16_t type, char* reply,
                                      int size, int timeoutMs, int length) {
    auto copy = frameCommand(command, length);
    if (!copy) return kNoMemory;
    return api_.sendRcvMsg(device_.load(), copy.get(), length, match ? match : "", static_cast<SerMsgType>(type),
                           reply, size, timeoutMs);
}

int SatioHelper::Receive(const char* match, std::uint16_t type, char* buffer, int size, int timeoutMs) {
    return api_.rcvMsg(device_.load(), match ? match : "", static_cast<SerMsgType>(type), buffer, size, timeoutMs);
}

namespace {

using Clock = std::chrono::steady_clock;

bool textHas(const char* data, int len, std::string_view part) {
    const std::size_t textLen = ::strnlen(data, static_cast<std::size_t>(std::max(len, 0)));
    return std::string_view(data, textLen).find(part) != std::string_view::npos;
}

// "[OK]" for a command taken, "[??]" for one refused; either ends what the command can draw.
bool isAcknowledgement(int msgType, const char* data, int len) {
    return msgType == MsgNctAscii && (textHas(data, len, "[OK]") || textHas(data, len, "[??]"));
}

}  // namespace

// With gateMutex_ held: whether the request may still draw a reply or an acknowledgement.
bool SatioHelper::open(const Outstanding& o, Clock::time_point now) const {
    if (o.inFlight) return true;
    if (o.acknowledged) return false;
    if (o.answered) return now < o.answeredAt + kAckSettle;
    return now < o.lateUntil;
}

// With gateMutex_ held: whether an acknowledged command that went unanswered may still be answered.
bool SatioHelper::commandOpen(Clock::time_point now) const {
    return std::any_of(outstanding_.begin(), outstanding_.end(),
                       [&](const Outstanding& o) { return o.kind == Outstanding::Command && open(o, now); });
}

// With gateMutex_ held. An entry still in flight is open, so its request keeps its place.
void SatioHelper::pruneOutstanding(Clock::time_point now) {
    std::erase_if(outstanding_, [&](const Outstanding& o) { return !open(o, now); });
    outstandingCount_.store(outstanding_.size(), std::memory_order_release);
}

// On the reader thread, for every message, before any wait is given it: the replies and
// acknowledgements of the requests that may still draw one, each counted once. A reply counts to
// the oldest request waiting for its text, in its wait or late: a receiver answers in order, so a
// late reply that lands in a newer request's wait is the older request's. An acknowledgement
// counts to the oldest request that can have it: a command whose wait has ended, a request whose
// reply came (its acknowledgement follows its reply), or a request answered by an acknowledgement.
void SatioHelper::watchOutstanding(int msgType, const char* data, int len) {
    if (outstandingCount_.load(std::memory_order_acquire) == 0) return;
    bool changed = false;
    {
        std::lock_guard gate(gateMutex_);
        const auto now = Clock::now();
        const bool acknowledgement = isAcknowledgement(msgType, data, len);
        for (Outstanding& o : outstanding_) {
            if (!open(o, now) || o.acknowledged) continue;
            if (o.kind == Outstanding::Command) {
                if (!acknowledgement || o.inFlight) continue;
                o.acknowledged = true;
                changed = true;
                break;
            }
            if (acknowledgement) {
                if (!o.answered && !o.takesAck) continue;   // its reply comes first
                if (!o.answered) o.answeredAt = now;
                o.answered = o.acknowledged = true;
                changed = true;
                break;
            }
            if (!o.answered && (o.type == MsgAny || o.type == msgType) && textHas(data, len, o.match)) {
                o.answered = true;   // on time or late: its acknowledgement may follow now
                o.answeredAt = now;
                changed = true;
                break;
            }
        }
    }
    if (changed) gateIdle_.notify_all();
}

int SatioHelper::SendAndWaitAck(const char* command, int timeoutMs) {
    std::lock_guard serial(ackSerial_);
    {
        std::unique_lock gate(gateMutex_);
        ++ackHolds_;   // from now on no poll or plain request starts
        for (;;) {
            const auto now = Clock::now();
            pruneOutstanding(now);
            if (outstanding_.empty()) break;
            // Woken by a request's end, a reply or an acknowledgement, else when a window closes.
            auto next = now + kAckSettle;
            for (const Outstanding& o : outstanding_)
                if (!o.inFlight && !o.acknowledged)
                    next = std::min(next, o.answered ? o.answeredAt + kAckSettle : o.lateUntil);
            gateIdle_.wait_until(gate, next);
        }
    }
    // The wait is the wrapper's own, not libSatio's: registering it takes the wrapper mutex, which
    // the reader thread holds while it delivers a message, so the acknowledgement that let this
    // command through (counted to an earlier request) has been handed on before the wait begins
    // and cannot answer it as well.
    char ok[kTextBuffer] = {};
    WaitableRcv* waiter = AddWaiter("OK", MsgNctAscii, nullptr, ok, sizeof ok, false);
    int result = Send(command);
    if (result > 0) result = waiter->event.wait(std::max(timeoutMs, 0)) ? 0 : -1;
    else if (result == 0) result = -1;   // nothing written
    RemoveWaiter(waiter);
    {
        std::lock_guard gate(gateMutex_);
        --ackHolds_;
        if (result < 0 && result != kNoMemory) {
            // Not acknowledged in time: its acknowledgement may still come and must not answer
            // the next command, nor be taken for a request's.
            Outstanding late{Outstanding::Command, {}, 0};
            late.inFlight = false;
            late.lateUntil = Clock::now() + kLateReply;
            outstanding_.push_back(std::move(late));
            outstandingCount_.store(outstanding_.size(), std::memory_order_release);
        }
    }
    gateIdle_.notify_all();
    return result;
}

int SatioHelper::Poll(const char* command, const char* match, std::uint16_t type, char* reply, int size,
                      int timeoutMs) {
    return tracked(Outstanding::PollRequest, command, match, type, reply, size, timeoutMs, 0);
}

int SatioHelper::tracked(Outstanding::Kind kind, const char* command, const char* match, std::uint16_t type,
                         char* reply, int size, int timeoutMs, int length) {
    std::list<Outstanding>::iterator self;
    {
        std::unique_lock gate(gateMutex_);
        const auto held = [&] { return ackHolds_ > 0 || commandOpen(Clock::now()); };
        if (kind == Outstanding::PollRequest && held()) return kPollHeld;
        // A plain request waits instead: the acknowledgement it may draw would be taken for the
        // command's. Woken by the command's end, else when a late command's window closes.
        while (held()) gateIdle_.wait_for(gate, kAckSettle);
        pruneOutstanding(Clock::now());
        Outstanding entry{kind, match ? match : "", type};
        // Its own wait ends on an acknowledgement ("[OK]" holds "OK", "]", ...).
        entry.takesAck = kind == Outstanding::PlainRequest && (type == MsgAny || type == MsgNctAscii) &&
                         (std::string_view("[OK]").find(entry.match) != std::string_view::npos ||
                          std::string_view("[??]").find(entry.match) != std::string_view::npos);
        self = outstanding_.insert(outstanding_.end(), std::move(entry));
        outstandingCount_.store(outstanding_.size(), std::memory_order_release);
    }
    const int result = sendAndWaitUntracked(command, match, type, reply, size, timeoutMs, length);
    {
        std::lock_guard gate(gateMutex_);
        self->inFlight = false;
        if (result == kNoMemory) {
            self->acknowledged = true;   // nothing went out
        } else if (!self->answered) {
            // No reply was counted to it: none came, or the one its wait took was an earlier
            // request's (or is still on its way to the gate, and will be counted when it comes).
            // Its own reply, and its acknowledgement, may still come.
            self->lateUntil = Clock::now() + kLateReply;
        }
    }
    gateIdle_.notify_all();
    return result;
}

WaitableRcv* SatioHelper::AddWaiter(const char* match, std::uint16_t type, std::mutex* ownerMutex, char* buffer,
                                    int size, bool priority, const void* pool) {
    auto* w = new WaitableRcv(match ? match : "", type, ownerMutex, buffer, size, priority, pool);
    std::lock_guard lock(mutex_);
    waiters_.push_back(w);
    return w;
}

WaitableRcv* SatioHelper::AddQueuedWaiter(const char* match, std::uint16_t type, char* buffer, int size,
                                          std::size_t backlogLimit) {
    auto* w = new WaitableRcv(match ? match : "", type, nullptr, buffer, size, false);
    w->backlogLimit = backlogLimit;
    std::lock_guard lock(mutex_);
    waiters_.push_back(w);
    return w;
}

void SatioHelper::Rearm(WaitableRcv& w, int capacity, std::uint16_t type) {
    std::lock_guard lock(mutex_);
    if (w.backlog.empty()) {
        w.Rearm(capacity, type);
        return;
    }
    // The oldest queued message goes into the buffer at once; the waiter stays done.
    WaitableRcv::Queued next = std::move(w.backlog.front());
    w.backlog.pop_front();
    w.size = capacity;
    w.capacity = capacity;
    w.wanted = type;
    w.type = type;
    fill(w, next.type, next.bytes.data(), static_cast<int>(next.bytes.size()));
}

std::size_t SatioHelper::ClearBacklog(WaitableRcv& w) {
    std::lock_guard lock(mutex_);
    const std::size_t n = w.backlog.size();
    w.backlog.clear();
    return n;
}

void SatioHelper::RemoveWaiter(WaitableRcv* waiter) {
    if (!waiter) return;
    std::lock_guard lock(mutex_);
    std::erase(waiters_, waiter);
    delete waiter;
}

std::size_t SatioHelper::WaiterCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

int SatioHelper::SetBaud(int /*baud*/) { return 0; }

void SatioHelper::OnReceive(int /*handle*/, int msgType, void* data, int len, void* user) {
    if (!user || !data) return;
    static_cast<SatioHelper*>(user)->deliver(msgType, static_cast<const char*>(data), len);
}

void SatioHelper::deliver(int msgType, const char* data, int len) {
    std::lock_guard lock(mutex_);
    watchOutstanding(msgType, data, len);
    const std::uint64_t delivery = ++deliveries_;
    // A pool of priority waiters shares the messages: the first free one of each pool takes each,
    // so two streams of one format each get every frame.
    for (std::size_t i = 0; i < waiters_.size(); ++i) {
        WaitableRcv* w = waiters_[i];
        if (!w->priority || w->done.load(std::memory_order_acquire)) continue;
        if (!matches(*w, msgType, data, len)) continue;
        bool poolServed = false;
        for (std::size_t j = 0; j < i && !poolServed; ++j)
            poolServed = waiters_[j]->priority && waiters_[j]->pool == w->pool &&
                         waiters_[j]->deliveryNumber == delivery;
        if (poolServed) continue;
        fill(*w, msgType, data, len);
        w->deliveryNumber = delivery;
    }
    // Ordinary waiters each see every matching message; a full one with a backlog queues it.
    // (A done waiter's fields belong to its owner until it re-arms, except for a waiter with a
    // backlog, which is only ever re-armed under the wrapper mutex.)
    for (WaitableRcv* w : waiters_) {
        if (w->priority) continue;
        if (!w->done.load(std::memory_order_acquire)) {
            if (matches(*w, msgType, data, len)) fill(*w, msgType, data, len);
        } else if (w->backlogLimit > 0 && matches(*w, msgType, data, len)) {
            queue(*w, msgType, data, len);
        }
    }
}

void SatioHelper::queue(WaitableRcv& w, int msgType, const char* data, int len) {
    if (w.backlog.size() >= w.backlogLimit) {
        // Only a reader stuck far behind gets here; say so once per run of losses.
        if (w.overflowed++ == 0)
            platform::warnLog(kModule, "a receive backlog is full (" + std::to_string(w.backlogLimit) +
                                           " messages); later messages are dropped until it drains");
        return;
    }
    if (w.overflowed > 0) {
        platform::warnLog(kModule, std::to_string(w.overflowed) + " message(s) dropped by a full receive backlog");
        w.overflowed = 0;
    }
    const int n = std::max(0, std::min(len, w.capacity - 1));
    w.backlog.push_back({static_cast<std::uint16_t>(msgType), std::string(data, static_cast<std::size_t>(n))});
}

void SatioHelper::fill(WaitableRcv& w, int msgType, const char* data, int len) {
    std::unique_lock<std::mutex> owner;
    if (w.mutex) owner = std::unique_lock<std::mutex>(*w.mutex);
    const int n = std::min(len, w.size - 1);
    if (n > 0) {
        std::memcpy(w.buffer, data, static_cast<std::size_t>(n));
        w.buffer[n] = '\0';
        if (w.type == MsgAny) w.type = static_cast<std::uint16_t>(msgType);
        w.size = n;
    }
    w.fillNumber = ++fills_;
    w.done.store(true, std::memory_order_release);
    w.event.set();
}

}  // namespace vexacfg
