/*
 * Runs the NTRIP client as a four-state loop on its own thread. State 0 waits for a usable GGA, 1
 * connects through the library, 2 reads the stream description, and 3 pulls correction blocks and
 * hands a copy of each to the callback. Everything other threads touch (stop flag, state, GGA,
 * status text, counters, details) sits under the object's mutex_, and library calls run without
 * holding it. TNtripThreadSlot owns at most one such thread and joins the old one before starting
 * another. ForwardCorrections uses a settings snapshot to decide which devices and ports receive a
 * handed-over block.
 */
#include "Ntrip_test.h"

#include "Satio.h"
#include "SettingsRecord.h"
#include "corrfeed.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// The retry pauses wake at least this often to look at the clock, so that a test's fake clock
// moves them on; a stop request ends them at once.
constexpr platform::Millis kPauseSliceMs = 50;

// The sourcetable fields of the stream description, in TNtripServerDetails order.
constexpr int kDetailFields[] = {2, 3, 4, 5, 7, 8, 9, 12};

// Passes every call straight to corrfeed's C functions; this is the library behind
// CorrfeedLibrary() and so behind every default-constructed thread and slot.
class TCorrfeedLibrary final : public INtripLibrary {
public:
    int Initialize(const char* host, const char* port, const char* mountpoint, const char* user,
                   const char* password, const char* gga) override {
        return NtripInitialize(host, port, mountpoint, user, password, gga);
    }
    int ServerDetail(char* buf, int size, int field) override { return GetNtripServerDetail(buf, size, field); }
    int CorrectionData(void* buf, int size, const char* gga) override { return NtripGetCorrectionData(buf, size, gga); }
    int LastError(char* buf, int size) override { return NtripGetLastError(buf, size); }
    int ConnectionCount() override { return NtripGetConnectionCount(); }
    int Shutdown() override { return NtripShutdown(); }
};

// Strips any run of trailing CR and LF, so "$GPGGA,...\r\n" becomes "$GPGGA,..."; a text made only
// of line ends becomes empty.
std::string withoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// A function-local static, built on first use, so all callers share one adapter object.
INtripLibrary& CorrfeedLibrary() {
    static TCorrfeedLibrary library;
    return library;
}

void TNtripServerDetails::Reset() {
    // Chained assignment sets seven fields to "unknown" and Nmea to "u"; StepReadDetails keeps
    // these for any field the caster does not report.
    Mountpoint = Identifier = Format = FormatDetails = NavSystem = Network = Country = "unknown";
    Nmea = "u";
}

// For example, state 3 or 1 returns lastStatus, which holds "Receiving data" or the library's last
// error text.
std::string NtripStatusText(int state, const std::string& lastStatus) {
    if (state == 0) return kNtripWaitingGgaText;
    if (state == 2) return kNtripCollectingText;
    return lastStatus;
}

// ---- TNtripThread ------------------------------------------------------------------------------------

TNtripThread::TNtripThread(TNtripConfig config, TNtripHandOver onData, INtripLibrary& library,
                           const platform::Clock& clock)
    : config_(std::move(config)), onData_(std::move(onData)), library_(library), clock_(clock),
      buffer_(kNtripBufferBytes) {
    details_.Reset();
    // Started after every other member is built, because Execute reads them at once on the new
    // thread.
    thread_ = std::thread([this] { Execute(); });
}

TNtripThread::~TNtripThread() {
    {
        std::lock_guard lock(mutex_);
        // stop_ is set under the mutex so a Pause that has just tested it cannot miss the notify.
        // A library call already under way is not interrupted, so join may wait for it to return.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TNtripThread::SetNtripGGA(std::string_view sentence) {
    // The line end is stripped before locking, so the lock covers only the swap.
    std::string text = withoutLineEnd(sentence);
    {
        std::lock_guard lock(mutex_);
        gga_ = std::move(text);
    }
    // Wakes a Pause in StepWaitForGga at once, so connecting starts without waiting out the retry
    // pause.
    wake_.notify_all();
}

std::string TNtripThread::GetStatusText() const {
    std::lock_guard lock(mutex_);
    return NtripStatusText(state_, statusText_);
}

TNtripStatus TNtripThread::Status() const {
    std::lock_guard lock(mutex_);
    return TNtripStatus{state_, NtripStatusText(state_, statusText_), gga_, dataCount_, failCount_, lastLength_, details_};
}

bool TNtripThread::GgaUsable() const {
    // The caller must hold mutex_. "$GPGGA" (6 characters) passes, while "GPGGA,1" fails on the
    // missing '$'.
    return gga_.size() >= kNtripMinGgaChars && gga_.front() == '$';
}

std::string TNtripThread::CurrentGga() const {
    std::lock_guard lock(mutex_);
    return gga_;
}

bool TNtripThread::Pause(platform::Millis ms, bool wakeOnGga) {
    // The deadline comes from the injected clock, not from wait_for's own timing, so a test clock
    // that jumps ends the pause at the next slice. With a real clock, a 1000 ms pause runs about
    // 20 slices of 50 ms.
    const platform::Millis deadline = clock_.nowMs() + ms;
    std::unique_lock lock(mutex_);
    while (!stop_ && !(wakeOnGga && GgaUsable())) {
        const platform::Millis left = deadline - clock_.nowMs();
        if (left <= 0) break;
        wake_.wait_for(lock, std::chrono::milliseconds(std::min(left, kPauseSliceMs)));
    }
    return stop_;
}

void TNtripThread::TakeLastError() {
    char text[kNtripBufferBytes];
    // The status text changes only when the library reports a positive length, and the length is
    // clamped to one below the buffer size.
    const int n = library_.LastError(text, sizeof text);
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    statusText_.assign(text, static_cast<std::size_t>(std::min(n, kNtripBufferBytes - 1)));
}

void TNtripThread::StepWaitForGga() {
    {
        std::lock_guard lock(mutex_);
        // Once a usable GGA is present, this returns without pausing and Execute goes straight to
        // state 1.
        if (GgaUsable()) {
            state_ = 1;
            return;
        }
    }
    Pause(kNtripRetryPauseMs, true);
}

void TNtripThread::StepInitialize() {
    // The GGA is copied under the lock and the library is called without it, so SetNtripGGA and
    // Status never wait on a connect.
    const std::string gga = CurrentGga();
    const TNtripConfig& c = config_;
    if (library_.Initialize(c.Host.c_str(), c.Port.c_str(), c.Mountpoint.c_str(), c.Username.c_str(),
                            c.Password.c_str(), gga.c_str()) == 1) {
        std::lock_guard lock(mutex_);
        state_ = 2;
        return;
    }
    // Any result other than 1 keeps state 1: the library's error text is shown and the connect is
    // retried after the pause.
    TakeLastError();
    Pause(kNtripRetryPauseMs);
}

void TNtripThread::StepReadDetails() {
    // Starts from the current details, so a field whose query returns 0 or less keeps its value
    // ("unknown" after Reset). State 3 follows even when no field was read.
    TNtripServerDetails read;
    {
        std::lock_guard lock(mutex_);
        read = details_;
    }
    std::string* const fields[] = {&read.Mountpoint, &read.Identifier, &read.Format, &read.FormatDetails,
                                   &read.NavSystem,  &read.Network,    &read.Country, &read.Nmea};
    char text[kNtripBufferBytes];
    for (std::size_t i = 0; i < std::size(kDetailFields); ++i) {
        const int n = library_.ServerDetail(text, sizeof text, kDetailFields[i]);
        if (n > 0) fields[i]->assign(text, static_cast<std::size_t>(std::min(n, kNtripBufferBytes - 1)));
    }
    std::lock_guard lock(mutex_);
    details_ = std::move(read);
    state_ = 3;
}

void TNtripThread::StepReceive() {
    const std::string gga = CurrentGga();
    // Every request carries the latest GGA, so the caster always gets the newest position.
    const int r = library_.CorrectionData(buffer_.data(), static_cast<int>(buffer_.size()), gga.c_str());
    if (r > 0) {
        // The count is clamped to the buffer size, so a count larger than the buffer never copies
        // past it.
        const std::size_t n = static_cast<std::size_t>(std::min(r, kNtripBufferBytes));
        {
            std::lock_guard lock(mutex_);
            ++dataCount_;
            statusText_ = kNtripReceivingText;
            lastLength_ = static_cast<int>(n);
        }
        // The counters and status are updated even when no callback is set. The callback runs
        // outside the mutex, so it may call Status itself.
        if (!onData_) return;
        try {
            onData_(std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n)));
        } catch (...) {
            // A hand-over that cannot take the block loses it; the stream goes on.
        }
        return;
    }
    // 0 means the library found the connection closed: a failure like the negative codes, shown
    // with the library's text and paced, never counted as data.
    {
        std::lock_guard lock(mutex_);
        // Each failed or closed read adds one to failCount_ and reports a last length of 0.
        ++failCount_;
        lastLength_ = 0;
    }
    TakeLastError();
    Pause(kNtripRetryPauseMs);
}

void TNtripThread::Execute() {
    // The state is read under the lock and the step runs without it, so a stop takes effect after
    // the current step ends. An unknown state falls back to 1.
    for (;;) {
        int state = 0;
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
            state = state_;
        }
        switch (state) {
            case 0: StepWaitForGga(); break;
            case 1: StepInitialize(); break;
            case 2: StepReadDetails(); break;
            case 3: StepReceive(); break;
            default: {
                std::lock_guard lock(mutex_);
                state_ = 1;
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        // After a stop the state reads 1, and Shutdown runs last on this thread, before the
        // destructor's join returns.
        state_ = 1;
    }
    library_.Shutdown();
}

// ---- TNtripThreadSlot ----------------------------------------------------------------------------------

TNtripThreadSlot::TNtripThreadSlot(INtripLibrary& library, const platform::Clock& clock)
    : library_(library), clock_(clock) {}

TNtripThreadSlot::~TNtripThreadSlot() { Free(); }

void TNtripThreadSlot::SetHandOver(TNtripHandOver fn) {
    std::lock_guard lock(mutex_);
    handOver_ = std::move(fn);
}

void TNtripThreadSlot::Create(const TNtripConfig& config) {
    // lifecycle_ serialises Create and Free. mutex_ is held only to swap the pointer, so
    // SetNtripGGA and Status keep working while the old thread is joined.
    std::lock_guard life(lifecycle_);
    std::unique_ptr<TNtripThread> old;
    TNtripHandOver handOver;
    {
        std::lock_guard lock(mutex_);
        old = std::move(thread_);
        // The hand-over is copied into the new thread, so a later SetHandOver does not reach a
        // thread already running.
        handOver = handOver_;
    }
    old.reset();  // joined before the new thread touches the library
    // Between the reset and this assignment, Has() returns false and Status returns empty.
    auto fresh = std::make_unique<TNtripThread>(config, std::move(handOver), library_, clock_);
    std::lock_guard lock(mutex_);
    thread_ = std::move(fresh);
}

void TNtripThreadSlot::Free() {
    std::lock_guard life(lifecycle_);
    std::unique_ptr<TNtripThread> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(thread_);
    }
    // Callers that take mutex_ afterwards find thread_ empty and skip the thread.
    old.reset();  // outside mutex_: SetNtripGGA and Status stay free while the thread ends
}

bool TNtripThreadSlot::Has() const {
    std::lock_guard lock(mutex_);
    return thread_ != nullptr;
}

void TNtripThreadSlot::SetNtripGGA(std::string_view sentence) {
    std::lock_guard lock(mutex_);
    // The slot's mutex_ is held across the call, so the thread cannot be freed in the middle of
    // it.
    if (thread_) thread_->SetNtripGGA(sentence);
}

std::optional<TNtripStatus> TNtripThreadSlot::Status() const {
    std::lock_guard lock(mutex_);
    if (!thread_) return std::nullopt;
    return thread_->Status();
}

TNtripThreadSlot& NtripThreadSlot() {
    static TNtripThreadSlot slot;
    return slot;
}

TNtripConfig NtripConfigFromSettings() {
    const TMainSettings& m = MainSettings();
    // The settings are copied at call time, so a changed setting takes effect only with a new
    // Create.
    return TNtripConfig{m.NtripHost, m.NtripPort, m.NtripMountpoint, m.NtripUsername, m.NtripPassword};
}

void CallDataHandler(const std::function<void(std::span<const uint8_t>)>& onData, std::span<const uint8_t> block) noexcept {
    if (!onData) return;
    try {
        onData(block);
    } catch (...) {
        // The handler's failure costs this block only.
    }
}

// ---- Forwarding ----------------------------------------------------------------------------------------

TCorrectionRouting CurrentCorrectionRouting() {
    // A fresh snapshot is taken on each call, with the device handles read through atomic loads.
    const TMainSettings& m = MainSettings();
    TCorrectionRouting r;
    r.SendToComGps = m.SendToComGps != 0;
    r.SendToComHalvoric2 = m.SendToComHalvoric2 != 0;
    r.UseLibSatio = m.UseLibSatio;
    r.DualRTK = Setting.DualRTK != 0;
    r.GnssDevice1 = GnssBinding().GnssDevice1.load();
    r.GnssDevice2 = GnssBinding().GnssDevice2.load();
    return r;
}

void ForwardCorrections(const TCorrectionRouting& routing, ICorrectionTargets& targets, std::span<const uint8_t> block) {
    // For example, with SendToComGps, UseLibSatio and DualRTK set and devices 3 and 0, only device
    // 3 gets the block.
    if (block.empty()) return;
    if (routing.SendToComGps) {
        if (routing.UseLibSatio) {
            if (routing.GnssDevice1 != 0) targets.SendToDevice(routing.GnssDevice1, block);
            if (routing.DualRTK && routing.GnssDevice2 != 0) targets.SendToDevice(routing.GnssDevice2, block);
        } else {
            if (targets.PortOpen(TCorrectionPort::Gps)) targets.WritePort(TCorrectionPort::Gps, block);
            if (routing.DualRTK && targets.PortOpen(TCorrectionPort::Machine)) targets.WritePort(TCorrectionPort::Machine, block);
        }
    }
    // This is independent of SendToComGps, so one block may reach both kinds of target. Machine2
    // is opened on demand, and if opening fails the block is skipped for that port.
    if (routing.SendToComHalvoric2) {
        if (targets.PortOpen(TCorrectionPort::Machine2) || targets.OpenPort(TCorrectionPort::Machine2))
            targets.WritePort(TCorrectionPort::Machine2, block);
    }
}
