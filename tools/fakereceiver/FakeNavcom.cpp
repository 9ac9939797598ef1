/*
 * Emulates a receiver on a pseudo-terminal at 57600 baud. The reading thread splits the input into
 * "[TAG]args" CR LF lines and length-framed boot frames, records each one as a Command, and
 * dispatches it to a per-tag handler. A per-tag Behaviour can make that tag silent, delayed or
 * refusing, or drop its n-th reply. Replies are not written directly: emit() queues them with a
 * due time and a sequence number, and a worker thread started in the constructor sends them in due
 * order along with periodic outputs. One mutex guards all state, and because handlers take it
 * themselves, command() calls them unlocked.
 */
#include "FakeNavcom.h"

#include <algorithm>
#include <cstdlib>
#include <termios.h>

#include "TestFrames.h"

namespace fakereceiver {

namespace {

const std::string kBootTag = "[BOOTLOADB]";
constexpr std::size_t kBootHeader = 26;       // frame bytes besides its data
constexpr std::size_t kPendingLimit = 65536;  // unsplit input kept at most (noise is dropped)

// Little-endian 16-bit value at `at`; the caller makes sure that both bytes are present.
std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8));
}

}  // namespace

// Three firmware kinds answer VERSION from the start; setVersion replaces these entries or adds
// new ones.
FakeNavcom::FakeNavcom() {
    versions_["NAV"] = "NAV,NAV, 3.1.2,\"NAV 3.1.2 REL\",\"2025-06-01\"";
    versions_["BOOT1"] = "BOOT1,BOOT1, 1.0.4,\"BOOT1 1.0.4\",\"2023-02-11\"";
    versions_["BOOT2"] = "BOOT2,BOOT2, 2.0.7,\"BOOT2 2.0.7\",\"2023-02-11\"";
    installDefaults();
    line_.setLineRate(B57600);
    line_.onInput([this](const std::string& chunk) { input(chunk); });
    worker_ = std::thread(&FakeNavcom::work, this);
}

FakeNavcom::~FakeNavcom() {
    // Detaches the input callback first, then sets stop_, wakes the worker and joins it. The
    // worker checks stop_ after each wait, so it returns without sending what is still queued.
    line_.onInput(nullptr);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void FakeNavcom::installDefaults() {
    // PING answers whatever the state; the other defaults lock mutex_ because command() calls
    // handlers without it.
    handlers_["PING"] = [](const Command&) { return std::vector<std::string>{textLine("[PING]")}; };
    handlers_["PRODUCTINFO"] = [this](const Command&) {
        std::lock_guard lock(mutex_);
        return std::vector<std::string>{textLine("[PRODUCTINFO]" + productInfo_)};
    };
    handlers_["VERSION"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        // The argument is the kind itself; e.g. "[VERSION]NAV" answers with the stored NAV text
        // after the tag. An unknown kind gets a refusal, which is empty unless refusals are
        // switched on.
        const auto it = versions_.find(c.args);
        if (it == versions_.end()) return std::vector<std::string>{refusal()};
        return std::vector<std::string>{textLine("[VERSION]" + it->second)};
    };
    handlers_["OUTPUT"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        // A one-shot GGA poll goes through polled(), so it obeys the poll-timing and one-behind
        // settings.
        if (c.args == "NMEAGGA,ONCE") return polled(c.args, ggaSentence(gga_));
        // Outputs off: the acknowledgements are outputs as well.
        if (c.args.size() >= 4 && (c.args.compare(0, 4, "NONE") == 0 || c.args.compare(0, 4, "none") == 0)) {
            // Both acknowledgement kinds are switched off, and this command itself gets no reply,
            // not even [OK].
            okAcks_ = refusalAcks_ = false;
            return std::vector<std::string>{};
        }
        // Because okAcks_ is set before outputCommand runs, the ack that outputCommand returns for
        // this same command is already [OK].
        if (c.args == "OK,ONCHANGE") okAcks_ = true;
        if (c.args == "??,ONCHANGE") refusalAcks_ = true;
        return outputCommand(c);
    };
    // Shared by RESET and RTKNAVRESET: no state changes, only the [OK] acknowledgement when
    // acknowledgements are on.
    const Handler accepted = [this](const Command&) {
        std::lock_guard lock(mutex_);
        return std::vector<std::string>{ack()};
    };
    handlers_["REFSTNPOS"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        // A set stores the arguments verbatim; a query echoes them back.
        if (!c.args.empty()) {
            station_.position = c.args;
            return taken(c);
        }
        std::string echo = station_.position;
        // trailingZeros appends "00" when the last comma-separated field has a decimal point; e.g.
        // "1.5,2.5,3.25" echoes as "1.5,2.5,3.2500". With no comma the whole text is searched,
        // since npos + 1 wraps to 0.
        if (station_.trailingZeros && echo.find('.', echo.rfind(',') + 1) != std::string::npos) echo += "00";
        return std::vector<std::string>{textLine("[REFSTNPOS]" + std::string(station_.blankAfterTag ? " " : "") + echo)};
    };
    // Settings whose value is one quoted text.
    auto quoted = [this](const char* tag, std::string BaseStation::*field) {
        // Builds a handler for the BaseStation string member that the member pointer names, so
        // REFNAME and USEPROFILE share one parser.
        return [this, tag, field](const Command& c) {
            std::lock_guard lock(mutex_);
            if (c.args.empty()) return std::vector<std::string>{textLine(std::string(tag) + "\"" + station_.*field + "\"")};
            // Only the text between the first two quotes is kept; e.g. args "\"Site A\",X" store
            // Site A. A missing opening or closing quote is refused and leaves the field
            // unchanged.
            const auto open = c.args.find('"');
            const auto close = open == std::string::npos ? open : c.args.find('"', open + 1);
            if (close == std::string::npos) return std::vector<std::string>{refusal()};
            station_.*field = c.args.substr(open + 1, close - open - 1);
            return taken(c);
        };
    };
    handlers_["REFNAME"] = quoted("[REFNAME]", &BaseStation::name);
    handlers_["USEPROFILE"] = quoted("[USEPROFILE]", &BaseStation::profile);
    handlers_["RTKMODE"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        if (c.args.empty()) return std::vector<std::string>{textLine("[RTKMODE]" + station_.rtkMode)};
        station_.rtkMode = c.args;
        return taken(c);
    };
    handlers_["PROFILE"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        // The 8 bytes of SAVEAS," are skipped and the closing quote is dropped; e.g. SAVEAS,"base"
        // (13 bytes) saves base. size >= 9 rules out a lone quote counting as both the opening and
        // the closing one.
        if (c.args.rfind("SAVEAS,\"", 0) == 0 && c.args.size() >= 9 && c.args.back() == '"') {
            savedProfiles_.push_back(c.args.substr(8, c.args.size() - 9));
            return taken(c);
        }
        // Deletion is acknowledged without touching savedProfiles_.
        if (c.args.rfind("DELETE", 0) == 0) return taken(c);
        if (c.args == "OUTPUT") {
            std::chrono::microseconds at{0};
            // Each line is queued at the time the earlier lines would take on the wire at 57600
            // baud with 10 bits a byte, CR LF included. E.g. a 20-character line is 22 bytes, or
            // 220 bits, about 3819 µs. The delay is truncated to whole milliseconds.
            auto paced = [&](const std::string& text) {
                emit(textLine(text), std::chrono::duration_cast<std::chrono::milliseconds>(at));
                at += std::chrono::microseconds((text.size() + 2) * 10 * 1000000 / 57600);
            };
            paced("[PROFILE_BEGIN]\"" + station_.profile + "\"");
            for (const auto& line : profileLines_) paced(line);
            paced("[PROFILE_END]");
            // The dump gets no [OK]; all its lines have already been queued through emit.
            return std::vector<std::string>{};
        }
        return std::vector<std::string>{refusal()};
    };
    handlers_["NAVMEASUSE"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        if (c.args.empty()) return std::vector<std::string>{textLine("[NAVMEASUSE]" + navigation_.measUse)};
        navigation_.measUse = c.args;
        return taken(c);
    };
    handlers_["NAVELEVMASK"] = [this](const Command& c) {
        std::lock_guard lock(mutex_);
        // A query echoes the mask followed by a trailing comma.
        if (c.args.empty()) return std::vector<std::string>{textLine("[NAVELEVMASK]" + navigation_.elevationMask + ",")};
        navigation_.elevationMask = c.args;
        return taken(c);
    };
    handlers_["RESET"] = accepted;
    handlers_["RTKNAVRESET"] = accepted;
}

// With mutex_ held.
std::string FakeNavcom::ack() const { return okAcks_ ? textLine("[OK]") : std::string(); }
// With mutex_ held: a poll's answer, acknowledged as well when polls are.
std::vector<std::string> FakeNavcom::polled(const std::string& args, std::string answer) {
    // One-behind mode: each answer waits behindLast_, and the next poll with the same arguments
    // pulls the previous answer forward to behindLag_ after itself. E.g. with lag 50, ack 10 and
    // last 1000 ms, poll A at 0 is due at 1000. Poll B at 200 moves A's answer to 250 and A's ack
    // to 260, and B's own answer is due at 1200.
    if (behindLast_.count() > 0) {
        const bool acked = pollAcks_ && okAcks_;
        const auto now = Clock::now();
        Behind& previous = behind_[args];
        if (previous.queued) {   // still queued, if its `last` has not passed: now into this poll's wait
            reschedule(previous.answer, now + behindLag_);
            if (previous.acked) reschedule(previous.ack, now + behindLag_ + behindAck_);
        }
        previous = {};
        emit(std::move(answer), behindLast_);
        // seq_ - 1 is the sequence number that emit just gave this poll's answer, kept so that the
        // next poll can find it.
        previous.answer = seq_ - 1;
        previous.queued = true;
        if (acked) {
            emit(ack(), behindLast_ + behindAck_);
            previous.ack = seq_ - 1;
            previous.acked = true;
        }
        return {};
    }
    // With fixed delays the ack waits at least as long as the answer. When the due times are
    // equal, the lower sequence number sends the answer first.
    if (pollAnswerDelay_.count() > 0 || pollAckDelay_.count() > 0) {
        emit(std::move(answer), pollAnswerDelay_);
        if (pollAcks_ && okAcks_) emit(ack(), std::max(pollAckDelay_, pollAnswerDelay_));
        return {};
    }
    // With no delay set, the answer, and the ack if polls are acknowledged, go back to command()
    // and are queued with the tag's own delay.
    std::vector<std::string> out{std::move(answer)};
    if (pollAcks_ && okAcks_) out.push_back(ack());
    return out;
}

// With mutex_ held: a queued output goes out at `due` instead, unless it has gone already.
void FakeNavcom::reschedule(std::uint64_t seq, Clock::time_point due) {
    // Only entries still in out_ are moved; one the worker has already sent is not found.
    for (Pending& p : out_)
        if (p.seq == seq) p.due = due;
    wake_.notify_all();
}

void FakeNavcom::setPollsOneBehind(std::chrono::milliseconds lag, std::chrono::milliseconds ack,
                                   std::chrono::milliseconds last) {
    std::lock_guard lock(mutex_);
    behindLag_ = lag;
    behindAck_ = ack;
    behindLast_ = last;
    // Forgetting earlier answers keeps a new setting from rescheduling one that was queued under
    // the old timing.
    behind_.clear();
}

void FakeNavcom::setAcknowledgingPolls(bool on) {
    std::lock_guard lock(mutex_);
    pollAcks_ = on;
}

void FakeNavcom::setPollTiming(std::chrono::milliseconds answer, std::chrono::milliseconds ack) {
    std::lock_guard lock(mutex_);
    pollAnswerDelay_ = answer;
    pollAckDelay_ = ack;
}
// With mutex_ held: a setting taken is reported as it now stands, then acknowledged.
std::vector<std::string> FakeNavcom::taken(const Command& c) const {
    // Echoes the setting as "[TAG]args". The second element is empty when [OK] is off, and
    // command() skips empty replies.
    return {textLine("[" + c.tag + "]" + c.args), ack()};
}

// Empty when refusals are off; callers drop empty replies, so the command goes unanswered.
std::string FakeNavcom::refusal() const { return refusalAcks_ ? textLine("[??]") : std::string(); }

void FakeNavcom::handle(const std::string& tag, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[tag] = std::move(handler);
}

void FakeNavcom::setSilent(const std::string& tag, bool silent) {
    std::lock_guard lock(mutex_);
    // behaviours_ entries are created with default values on first use; command() does the same
    // for every tag it sees.
    behaviours_[tag].silent = silent;
}

void FakeNavcom::setDelay(const std::string& tag, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    behaviours_[tag].delay = delay;
}

void FakeNavcom::setRefusing(const std::string& tag, bool refusing) {
    std::lock_guard lock(mutex_);
    behaviours_[tag].refusing = refusing;
}

void FakeNavcom::dropReply(const std::string& tag, int nth) {
    std::lock_guard lock(mutex_);
    // dropNth is compared with a count kept since the start, so a call can name a reply that has
    // already passed.
    behaviours_[tag].dropNth = nth;
}

void FakeNavcom::setProductInfo(const std::string& text) {
    std::lock_guard lock(mutex_);
    productInfo_ = text;
}

void FakeNavcom::setVersion(const std::string& kind, const std::string& text) {
    std::lock_guard lock(mutex_);
    versions_[kind] = text;
}

void FakeNavcom::setGga(const Gga& gga) {
    std::lock_guard lock(mutex_);
    gga_ = gga;
}

void FakeNavcom::setBaseStation(const BaseStation& station) {
    std::lock_guard lock(mutex_);
    station_ = station;
}

void FakeNavcom::setNavigation(const Navigation& navigation) {
    std::lock_guard lock(mutex_);
    navigation_ = navigation;
}

FakeNavcom::Navigation FakeNavcom::navigation() const {
    std::lock_guard lock(mutex_);
    return navigation_;
}

FakeNavcom::BaseStation FakeNavcom::baseStation() const {
    std::lock_guard lock(mutex_);
    return station_;
}

std::vector<std::string> FakeNavcom::savedProfiles() const {
    std::lock_guard lock(mutex_);
    return savedProfiles_;
}

void FakeNavcom::setProfileLines(std::vector<std::string> lines) {
    std::lock_guard lock(mutex_);
    profileLines_ = std::move(lines);
}

FakeNavcom::Gga FakeNavcom::gga() const {
    std::lock_guard lock(mutex_);
    return gga_;
}

std::vector<FakeNavcom::Command> FakeNavcom::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::size_t FakeNavcom::count(const std::string& tag) const {
    std::lock_guard lock(mutex_);
    // Counts recorded commands, including silent, refused and dropped ones; blank lines carry an
    // empty tag.
    return static_cast<std::size_t>(
        std::count_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.tag == tag; }));
}

bool FakeNavcom::acknowledging() const {
    std::lock_guard lock(mutex_);
    return okAcks_;
}

std::string FakeNavcom::ggaSentence(const Gga& g) {
    const std::string body = g.talker + "GGA," + g.time + "," + g.latitude + "," + g.ns + "," + g.longitude + "," + g.ew +
                             "," + g.quality + "," + g.satellites + "," + g.hdop + "," + g.altitude + ",M,18.2,M,,";
    // The returned sentence already ends in CR LF.
    return satiotest::nmea(body) + "\r\n";
}

void FakeNavcom::sendLater(std::string bytes, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    emit(std::move(bytes), delay);
}

bool FakeNavcom::sendBinary(const std::string& name, const Bytes& body) {
    return send(satiotest::navcomBinary("[" + name + "]", body));
}

void FakeNavcom::startPeriodic(std::function<std::string()> make, std::chrono::milliseconds period) {
    {
        std::lock_guard lock(mutex_);
        // The period is at least 1 ms, and next = now makes the first output due on the worker's
        // next pass.
        periodic_.push_back({std::move(make), std::max(period, std::chrono::milliseconds(1)), Clock::now()});
    }
    wake_.notify_all();
}

void FakeNavcom::startPeriodicGga(std::chrono::milliseconds period) {
    // The maker reads gga() under the lock itself, which is why work() calls makers only after
    // unlocking.
    startPeriodic([this] { return ggaSentence(gga()); }, period);
}

void FakeNavcom::stopPeriodic() {
    std::lock_guard lock(mutex_);
    periodic_.clear();
}

// Reading thread: split the input into text lines and boot frames.
void FakeNavcom::input(const std::string& chunk) {
    // In the code here, only the reading thread touches pending_, so it is kept outside mutex_.
    pending_ += chunk;
    for (;;) {
        if (pending_.empty()) return;
        // A partial tag such as "[BOO" also matches, so a boot frame split across chunks waits
        // instead of being read as text.
        const std::size_t tagLen = std::min(pending_.size(), kBootTag.size());
        if (pending_.compare(0, tagLen, kBootTag, 0, tagLen) == 0) {
            if (pending_.size() < 17) return;   // up to the data-length field
            // The frame size is the fixed 26 bytes plus the little-endian data length at offsets
            // 15 and 16; e.g. length 100 gives 126 bytes.
            const std::size_t frame = kBootHeader + le16(pending_, 15);
            if (pending_.size() < frame) return;
            std::size_t take = frame;
            // A CR LF right after the frame is consumed with it. Two other bytes there are left
            // for the next pass, and fewer than two bytes make it wait.
            if (pending_.size() >= frame + 2 && pending_.compare(frame, 2, "\r\n") == 0) take += 2;
            else if (pending_.size() < frame + 2) return;   // wait for the line end that follows
            // Boot frames are dispatched under the fixed tag BOOTLOADB with empty args; the raw
            // bytes stay in the record.
            command({Clock::now(), pending_.substr(0, take), "BOOTLOADB", {}});
            pending_.erase(0, take);
            continue;
        }
        const std::size_t end = pending_.find("\r\n");
        if (end == std::string::npos) {
            // Text with no CR LF that grows past 64 KiB is treated as noise and dropped whole.
            if (pending_.size() > kPendingLimit) pending_.clear();
            return;
        }
        Command c{Clock::now(), pending_.substr(0, end + 2), {}, {}};
        const std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        if (text.empty()) {   // a blank line is recorded and otherwise passed over, as receivers do
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(c));
            continue;
        }
        // A line without a leading '[' and a ']' keeps an empty tag and the whole text as args, so
        // it is refused unless a handler is registered for the empty tag.
        const std::size_t close = text.find(']');
        if (!text.empty() && text[0] == '[' && close != std::string::npos) {
            c.tag = text.substr(1, close - 1);
            c.args = text.substr(close + 1);
        } else {
            c.args = text;
        }
        command(std::move(c));
    }
}

void FakeNavcom::command(Command c) {
    Handler handler;
    Behaviour b;
    {
        // The handler is copied out so that it can run without mutex_, which the handlers lock
        // themselves.
        std::lock_guard lock(mutex_);
        commands_.push_back(c);
        const auto h = handlers_.find(c.tag);
        if (h != handlers_.end()) handler = h->second;
        Behaviour& stored = behaviours_[c.tag];
        // The reply count also rises for refused commands, as long as the tag is not silent and
        // has a handler. E.g. with dropReply(tag, 2) the second such command gets no reply and the
        // third answers again.
        if (!stored.silent && handler) ++stored.replies;
        b = stored;
        if (b.silent) return;
        if (!handler || b.refusing) {
            const std::string r = refusal();
            if (!r.empty()) emit(r, b.delay);
            return;
        }
        if (b.dropNth > 0 && b.replies == b.dropNth) return;
    }
    // Every reply to a handled command waits the same per-tag delay. Empty replies, such as [OK]
    // while acknowledgements are off, are skipped.
    for (auto& reply : handler(c))
        if (!reply.empty()) {
            std::lock_guard lock(mutex_);
            emit(std::move(reply), b.delay);
        }
}

// With mutex_ held.
void FakeNavcom::emit(std::string bytes, std::chrono::milliseconds delay) {
    // seq_ gives equal due times a fixed send order and lets polled() find an entry again.
    out_.push_back({Clock::now() + delay, seq_++, std::move(bytes)});
    wake_.notify_all();
}

void FakeNavcom::work() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The worker wakes at least every 200 ms, earlier for the soonest queued or periodic
        // output, and on every notify.
        auto next = Clock::now() + std::chrono::milliseconds(200);
        for (const auto& p : out_) next = std::min(next, p.due);
        for (const auto& p : periodic_) next = std::min(next, p.next);
        wake_.wait_until(lock, next);
        if (stop_) return;
        const auto now = Clock::now();
        std::vector<std::string> due;
        // Sorting by due time and then by sequence lets a rescheduled entry move ahead of others
        // or behind them; only the due prefix is taken.
        std::stable_sort(out_.begin(), out_.end(),
                         [](const Pending& a, const Pending& b) { return a.due < b.due || (a.due == b.due && a.seq < b.seq); });
        while (!out_.empty() && out_.front().due <= now) {
            due.push_back(std::move(out_.front().bytes));
            out_.erase(out_.begin());
        }
        std::vector<std::function<std::string()>> makers;
        for (auto& p : periodic_)
            if (p.next <= now) {
                makers.push_back(p.make);
                // The next run is counted from this pass, so a late pass shifts the schedule
                // rather than catching up.
                p.next = now + p.period;
            }
        // Writing and the makers run unlocked, so a maker that takes mutex_, such as the periodic
        // GGA one, runs while the mutex is free.
        lock.unlock();
        for (const auto& bytes : due) line_.send(bytes);
        for (const auto& make : makers) line_.send(make());
        lock.lock();
    }
}

}  // namespace fakereceiver

namespace fakereceiver {

namespace {

void put(FakeNavcom::Bytes& b, std::size_t at, const void* value, std::size_t n) {
    // Grows the buffer with zeros when a field reaches past its end.
    if (b.size() < at + n) b.resize(at + n, 0);
    const auto* p = static_cast<const std::uint8_t*>(value);
    for (std::size_t i = 0; i < n; ++i) b[at + i] = p[i];   // little-endian host
}

// A frame whose fields sit at offsets counted from the opening bracket.
FakeNavcom::Bytes frameAt(const std::string& name, FakeNavcom::Bytes whole) {
    // The first name.size() + 2 + 9 bytes of `whole` are dropped, so the put() offsets count from
    // the opening bracket. E.g. for "PVT1B" 16 bytes go, and latitude at 17 becomes byte 1 of the
    // body that is passed on.
    const std::size_t body = name.size() + 2 + 9;
    return satiotest::navcomBinary("[" + name + "]", FakeNavcom::Bytes(whole.begin() + static_cast<std::ptrdiff_t>(body), whole.end()));
}

// Every comma yields a field, empty ones included; e.g. ",,,2" gives four fields, the last one
// "2".
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = s.find(',', from);
        parts.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

}  // namespace

FakeNavcom::Bytes FakeNavcom::rtkStatusFrame(const RtkStatus& r) {
    Bytes b(37, 0);
    put(b, 22, &r.navFlags, 1);
    put(b, 23, &r.solution, 1);
    put(b, 26, &r.baseSatellites, 1);
    put(b, 27, &r.roverSatellites, 1);
    put(b, 30, &r.searchFlag, 2);
    put(b, 32, &r.searchDuration, 4);
    put(b, 36, &r.constellation, 1);
    // For constellation values 0 through 7 the entry count equals the number of set bits; any
    // other value counts as 3. E.g. 5 gives two entries, so the vector field lands at 37 + 24 =
    // 61.
    const int entries = r.constellation == 0 ? 0 : (r.constellation == 1 || r.constellation == 2 || r.constellation == 4) ? 1
                        : (r.constellation == 3 || r.constellation == 5 || r.constellation == 6) ? 2 : 3;
    const std::size_t vector = 37 + 12 * static_cast<std::size_t>(entries);
    for (std::size_t at = 37; at < vector; ++at) b.push_back(0x5A);   // the skipped entries
    // put() extends the frame past the filler to hold the vector and the age that follows it.
    put(b, vector, r.vector, 12);
    put(b, vector + 12, &r.age, 2);
    return frameAt("RTKSTATUS1B", b);
}

FakeNavcom::Bytes FakeNavcom::pvtFrame(const Pvt& p) {
    Bytes b(78, 0);
    put(b, 17, &p.latitude, 4);
    put(b, 21, &p.longitude, 4);
    put(b, 26, &p.height, 4);
    put(b, 39, p.accuracy, 3);
    put(b, 57, &p.fom, 1);
    put(b, 65, &p.constellationUse, 1);
    put(b, 66, &p.masks[0], 4);
    put(b, 74, &p.masks[1], 4);
    return frameAt("PVT1B", b);
}

FakeNavcom::Bytes FakeNavcom::mbRtkFrame(const MbRtk& m) {
    Bytes b(67, 0);
    put(b, 24, &m.status, 1);
    put(b, 25, &m.heading, 4);
    put(b, 29, &m.headingRms, 4);
    put(b, 33, m.baseline, 12);
    put(b, 45, m.baselineRms, 6);
    put(b, 51, m.velocity, 12);
    put(b, 63, &m.rtkLatency, 2);
    put(b, 65, &m.baseLatency, 2);
    return frameAt("MBRTK1B", b);
}

void FakeNavcom::setRtk(const RtkStatus& status, const Pvt& pvt, const MbRtk& moving) {
    std::lock_guard lock(mutex_);
    rtkStatus_ = status;
    pvt_ = pvt;
    mbRtk_ = moving;
}

void FakeNavcom::setUnknownMessage(const std::string& name, bool unknown) {
    std::lock_guard lock(mutex_);
    // Removing the name before adding it keeps each name in the list at most once.
    std::erase(unknownMessages_, name);
    if (unknown) unknownMessages_.push_back(name);
}

void FakeNavcom::setStreams(const std::vector<Stream>& streams) {
    std::lock_guard lock(mutex_);
    streams_ = streams;
}

std::vector<FakeNavcom::Stream> FakeNavcom::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

// With mutex_ held.
std::vector<std::string> FakeNavcom::outputCommand(const Command& c) {
    auto bytes = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    // A message marked unknown is refused only in the exact one-shot poll form "NAME,ONCE,,1".
    for (const std::string& name : unknownMessages_)
        if (c.args == name + ",ONCE,,1") return {refusal()};
    if (c.args == "RTKSTATUS1B,ONCE,,1") return polled(c.args, bytes(rtkStatusFrame(rtkStatus_)));
    if (c.args == "PVT1B,ONCE,,1") return polled(c.args, bytes(pvtFrame(pvt_)));
    if (c.args == "MBRTK1B,ONCE,,1") return polled(c.args, bytes(mbRtkFrame(mbRtk_)));
    const std::vector<std::string> f = split(c.args);
    // Four fields with the first three empty list one port, as in ",,,2". Streams with a delay are
    // queued separately, and the listing gets no [OK].
    if (f.size() == 4 && f[0].empty() && f[1].empty() && f[2].empty()) {   // the list of one port
        std::vector<std::string> now;
        for (const Stream& s : streams_) {
            if (std::to_string(s.port) != f[3]) continue;
            // E.g. a stream named X on port 2 lists as "[OUTPUT]X,ONCHANGE,,2", or with interval
            // 0.5 as "[OUTPUT]X,ONTIME,0.5,2".
            const std::string line = textLine("[OUTPUT]" + s.name + (s.interval.empty() ? ",ONCHANGE,," : ",ONTIME," + s.interval + ",") +
                                              std::to_string(s.port));
            if (s.delay.count() > 0) emit(line, s.delay);
            else now.push_back(line);
        }
        return now;
    }
    // Any earlier entry with the same name and port is replaced, OFF only removes it, and only
    // ONTIME keeps the interval. atoi turns a non-numeric port into 0.
    if (f.size() == 4 && !f[0].empty() && (f[1] == "OFF" || f[1] == "ONCHANGE" || f[1] == "ONTIME")) {
        const int port = std::atoi(f[3].c_str());
        std::erase_if(streams_, [&](const Stream& s) { return s.name == f[0] && s.port == port; });
        if (f[1] != "OFF") streams_.push_back({f[0], f[1] == "ONTIME" ? f[2] : std::string(), port, {}});
    }
    // Any other OUTPUT argument is acknowledged without changing state.
    return {ack()};
}

}  // namespace fakereceiver
