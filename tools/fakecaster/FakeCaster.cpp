/*
 * Runs a loopback NTRIP caster on one thread that serves one connection at a time. run reads the
 * requested failure mode under mutex_, opens or closes the listener to match, publishes it as
 * applied_ and signals changed_, then polls the wake eventfd and the listener. serve reads the
 * request head, records it, then stalls, takes a source login, answers with the sourcetable or
 * 401, or streams the replay. Other threads change settings under mutex_ and write the eventfd;
 * every wait inside a connection returns when woken, and ends that connection if stop_ is set or
 * requested_ differs from applied_, so run can apply the new mode.
 */
#include "FakeCaster.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "Base64.h"

namespace fakecaster {

namespace {

using SteadyTime = std::chrono::steady_clock;

// A head longer than this ends readHead, and takeGgaLines discards unterminated data beyond it.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr int kIdlePollMs = 1000;  // upper bound of one wait; stop and mode changes wake it at once

// Loops because send may write only part of the bytes, and retries on EINTR. MSG_NOSIGNAL makes a
// closed peer return an error instead of raising SIGPIPE; an error or a zero-byte send returns
// false.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t r = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(r));
    }
    return true;
}

// The eventfd is non-blocking, so the first read takes the whole counter and the next fails with
// EAGAIN. The counter is then zero and the next poll does not fire at once.
void drainWake(int fd) {
    std::uint64_t value;
    while (read(fd, &value, sizeof value) > 0) {
    }
}

}  // namespace

const char* failureName(CasterFailure failure) {
    switch (failure) {
    case CasterFailure::None: return "none";
    case CasterFailure::Refuse: return "refuse";
    case CasterFailure::Stall: return "stall";
    case CasterFailure::Drop: return "drop";
    }
    return "?";
}

// Leaves `failure` untouched when nothing matches.
bool parseFailure(const std::string& text, CasterFailure& failure) {
    for (CasterFailure f : {CasterFailure::None, CasterFailure::Refuse, CasterFailure::Stall, CasterFailure::Drop}) {
        if (text == failureName(f)) {
            failure = f;
            return true;
        }
    }
    return false;
}

// Skips '#' lines only at the very start: "#a\n#b\nXY" gives "XY", while a '#' line after the
// first data byte is kept. Throws when the file cannot be opened.
std::string FakeCaster::loadCapture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read capture " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] == '#') {
        const std::size_t end = bytes.find('\n', start);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return bytes.substr(start);
}

// The listener is opened even in Refuse mode so that port_ is fixed, including an ephemeral one;
// reopening later binds that same port.
FakeCaster::FakeCaster(CasterConfig config)
    : config_(std::move(config)), port_(config_.port), requested_(config_.failure), applied_(config_.failure) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || !openListener()) {
        if (wakeFd_ >= 0) close(wakeFd_);
        throw std::runtime_error("fake caster: cannot listen on 127.0.0.1");
    }
    if (applied_ == CasterFailure::Refuse) closeListener();  // the port stays known for later
    thread_ = std::thread([this] { run(); });
}

// stop_ is set before the eventfd write so that whichever wait wakes sees it. The thread is joined
// before its descriptors are closed.
FakeCaster::~FakeCaster() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
    closeListener();
    close(wakeFd_);
}

// With port_ 0 the kernel picks the port, and getsockname reads it back into port_. SO_REUSEADDR
// lets the port be bound again after a Refuse period. On failure listener_ stays -1.
bool FakeCaster::openListener() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return false;
    }
    port_ = ntohs(addr.sin_port);
    listener_ = fd;
    return true;
}

void FakeCaster::closeListener() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
}

// The mutex is released during the wait so run can apply the mode. The call returns after 5 s even
// when the mode has not been applied.
void FakeCaster::setFailure(CasterFailure failure) {
    std::unique_lock lock(mutex_);
    requested_ = failure;
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return applied_ == failure; });
}

std::vector<std::string> FakeCaster::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeCaster::ggaLines() const {
    std::lock_guard lock(mutex_);
    return ggaLines_;
}

void FakeCaster::setSourcePassword(std::string password) {
    std::lock_guard lock(mutex_);
    sourcePassword_ = std::move(password);
}

void FakeCaster::refuseNextLogin(std::string line) {
    std::lock_guard lock(mutex_);
    refuseNext_ = std::move(line);
}

void FakeCaster::dropNextSourceAfter(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    dropNextAfter_ = bytes;
}

std::vector<std::string> FakeCaster::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Appends to the entry that run pushes for the connection being served.
void FakeCaster::record(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (!received_.empty()) received_.back().append(bytes);
}

std::size_t FakeCaster::connectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

bool FakeCaster::waitForGgaLines(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ggaLines_.size() >= count; });
}

// The GGA field is "1" when wantsGga is set, and the authentication field is "B" when a user is
// configured, else "N". Content-Length counts only the body.
std::string FakeCaster::sourcetableReply() const {
    const std::string& mp = config_.mountpoint;
    const std::string body = "STR;" + mp + ";" + mp + ";RTCM 3.2;1005(10),1077(1);2;GPS;FAKE;NLD;52.00;5.00;" +
                             (config_.wantsGga ? "1" : "0") + ";0;fakecaster;none;" +
                             (config_.user.empty() ? "N" : "B") + ";N;9600;\r\n" + "ENDSOURCETABLE\r\n";
    return "SOURCETABLE 200 OK\r\nServer: fakecaster\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool FakeCaster::endConnectionRequested() const {
    std::lock_guard lock(mutex_);
    return stop_ || requested_ != applied_;
}

// The mode is re-read on every pass, so a change requested during a connection takes effect right
// after serve returns.
void FakeCaster::run() {
    for (;;) {
        CasterFailure want;
        {
            std::lock_guard lock(mutex_);
            if (stop_) break;
            want = requested_;
        }
        if (want == CasterFailure::Refuse)
            closeListener();
        else if (listener_ < 0)
            openListener();
        {
            std::lock_guard lock(mutex_);
            applied_ = want;
        }
        changed_.notify_all();

        // With the listener closed only the eventfd is polled, so connection attempts are refused.
        pollfd p[2] = {{wakeFd_, POLLIN, 0}, {listener_, POLLIN, 0}};
        const nfds_t count = listener_ >= 0 ? 2 : 1;
        if (poll(p, count, kIdlePollMs) <= 0) continue;
        // A wake-up goes back to the top before any accept, so a pending mode change is applied
        // first.
        if (p[0].revents & POLLIN) {
            drainWake(wakeFd_);
            continue;
        }
        if (count == 2 && (p[1].revents & POLLIN)) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard lock(mutex_);
                ++accepted_;
                // The new entry must exist before serve so that record appends to this connection.
                received_.emplace_back();
            }
            serve(fd);
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    }
}

// A negative timeout, which stream passes when a replay is overdue, becomes a non-blocking poll.
// Hang-up and error also count as readable, so the caller's recv returns 0 or -1 and the
// connection ends. woken is only ever set, never cleared.
bool FakeCaster::waitReadable(int fd, int timeoutMs, bool& woken) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(p, 2, std::max(timeoutMs, 0)) <= 0) return false;
    if (p[1].revents & POLLIN) {
        drainWake(wakeFd_);
        woken = true;
    }
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Keeps every '$' line, not only GGA. For example, "$GPGGA,1\r\nxx\n$GP" stores "$GPGGA,1", drops
// "xx" and leaves "$GP" in the buffer for the next chunk.
void FakeCaster::takeGgaLines(std::string& buffer) {
    std::size_t end;
    while ((end = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '$') continue;
        {
            std::lock_guard lock(mutex_);
            ggaLines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    if (buffer.size() > kMaxHeadBytes) buffer.clear();
}

// head keeps the blank line, and rest holds whatever followed it in the same reads, such as early
// GGA or source data. Every chunk is recorded.
bool FakeCaster::readHead(int fd, std::string& head, std::string& rest) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = buffer.substr(0, end + 4);
            rest = buffer.substr(end + 4);
            return true;
        }
        if (buffer.size() > kMaxHeadBytes) return false;
        bool woken = false;
        const bool readable = waitReadable(fd, kIdlePollMs, woken);
        // A wake-up ends the connection only when stop or a mode change is pending.
        if (woken && endConnectionRequested()) return false;
        if (!readable) continue;
        const ssize_t r = recv(fd, chunk, sizeof chunk, 0);
        if (r <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(r));
        record(std::string_view(chunk, static_cast<std::size_t>(r)));
    }
}

// Stall mode: nothing is ever sent, but GGA lines are still collected until the peer closes or a
// mode change arrives.
void FakeCaster::holdUntilClosed(int fd, std::string& rest) {
    char chunk[4096];
    for (;;) {
        bool woken = false;
        const bool readable = waitReadable(fd, kIdlePollMs, woken);
        if (woken && endConnectionRequested()) return;
        if (!readable) continue;
        const ssize_t r = recv(fd, chunk, sizeof chunk, 0);
        if (r <= 0) return;
        rest.append(chunk, static_cast<std::size_t>(r));
        takeGgaLines(rest);
    }
}

// The mode is taken when the head arrives; later changes reach this connection only through
// endConnectionRequested.
void FakeCaster::serve(int fd) {
    std::string head;
    std::string rest;
    if (!readHead(fd, head, rest)) return;
    CasterFailure mode;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(head);
        mode = applied_;
    }
    takeGgaLines(rest);
    if (mode == CasterFailure::Stall) {
        holdUntilClosed(fd, rest);
        return;
    }
    // Always found, because the head ends with CR LF CR LF.
    const std::string_view line(head.data(), head.find("\r\n"));
    if (line.substr(0, 7) == "SOURCE ") {
        serveSource(fd, line, rest);
        return;
    }
    // For "GET /RTCM3 HTTP/1.0", pathEnd is 10 and the path is "/RTCM3". Without a second space,
    // npos - 4 takes the rest of the line.
    const std::size_t pathEnd = line.find(' ', 4);
    const std::string_view path = line.substr(0, 4) == "GET " ? line.substr(4, pathEnd - 4) : std::string_view();
    // A non-GET request or any other path gets the sourcetable.
    if (path != "/" + config_.mountpoint) {
        sendAll(fd, sourcetableReply());
        return;
    }
    if (!config_.user.empty()) {
        // The header must match exactly, with the name's case and a single space. The leading CR
        // LF exists because the request line comes first.
        const std::string expected =
            "\r\nAuthorization: Basic " + corrfeed::base64Encode(config_.user + ":" + config_.password) + "\r\n";
        if (head.find(expected) == std::string::npos) {
            sendAll(fd, "HTTP/1.0 401 Unauthorized\r\n\r\n");
            return;
        }
    }
    if (!sendAll(fd, "ICY 200 OK\r\n\r\n")) return;
    stream(fd, rest, mode);
}

// In Drop mode the replay is cut so that no more than dropAfterBytes are ever sent. With a
// 100-byte replay and dropAfterBytes 250, the sends are 100, 100 and 50, and the connection then
// closes. With 0, nothing is sent and it closes at once.
void FakeCaster::stream(int fd, std::string& rest, CasterFailure mode) {
    std::size_t sentTotal = 0;
    auto sendReplay = [&] {
        std::string_view bytes = config_.replay;
        if (mode == CasterFailure::Drop) bytes = bytes.substr(0, config_.dropAfterBytes - sentTotal);
        if (!sendAll(fd, bytes)) return false;
        sentTotal += bytes.size();
        return !(mode == CasterFailure::Drop && sentTotal >= config_.dropAfterBytes);
    };
    if (!sendReplay()) return;

    const auto period = std::chrono::milliseconds(config_.replayPeriodMs);
    auto next = SteadyTime::now() + period;
    char chunk[4096];
    for (;;) {
        int waitMs = kIdlePollMs;
        // The wait lasts until the next replay is due. With period 0 the replay goes out once and
        // the loop only reads GGA.
        if (config_.replayPeriodMs > 0)
            waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyTime::now()).count());
        bool woken = false;
        if (waitReadable(fd, waitMs, woken)) {
            const ssize_t r = recv(fd, chunk, sizeof chunk, 0);
            if (r <= 0) return;
            rest.append(chunk, static_cast<std::size_t>(r));
            takeGgaLines(rest);
        }
        // Checked after the read, so bytes already waiting are still taken in.
        if (woken && endConnectionRequested()) return;
        if (config_.replayPeriodMs > 0 && SteadyTime::now() >= next) {
            if (!sendReplay()) return;
            // Adding to next, not to now, keeps the pace steady; a late loop catches up with sends
            // in quick succession.
            next += period;
        }
    }
}

void FakeCaster::serveSource(int fd, std::string_view line, const std::string& rest) {
    // "SOURCE password /mountpoint" (NTRIP 1.0); some sources leave the "/" out.
    std::string_view fields = line.substr(7);
    const std::size_t blank = fields.find(' ');
    const std::string_view password = fields.substr(0, blank);
    std::string_view mountpoint = blank == std::string_view::npos ? std::string_view() : fields.substr(blank + 1);
    if (!mountpoint.empty() && mountpoint.front() == '/') mountpoint.remove_prefix(1);
    std::string refusal;
    std::size_t dropAfter = 0;
    std::string wanted;
    {
        std::lock_guard lock(mutex_);
        wanted = sourcePassword_;
        // std::exchange consumes the one-shot refusal and drop limit, so each applies to exactly
        // one source login.
        refusal = std::exchange(refuseNext_, std::string());
        dropAfter = std::exchange(dropNextAfter_, 0);
    }
    const bool known = mountpoint == config_.mountpoint || mountpoint.find("DYNMP_") != std::string_view::npos;
    // A queued refusal is sent even for an unknown mountpoint. Otherwise an unknown mountpoint, or
    // a wrong password while one is set, gets "ERROR - Bad Password".
    if (refusal.empty() && (!known || (!wanted.empty() && password != wanted)))
        refusal = "ERROR - Bad Password\r\n";
    if (!refusal.empty()) {
        sendAll(fd, refusal);
        return;
    }
    if (!sendAll(fd, "ICY 200 OK\r\n")) return;
    // Counts the bytes already read past the head; readHead has recorded them.
    std::size_t total = rest.size();
    char chunk[4096];
    for (;;) {
        // dropAfter 0 means no limit. With dropAfter 100 and 30 bytes in rest, at most 70 more are
        // read before the connection closes.
        if (dropAfter > 0 && total >= dropAfter) return;
        bool woken = false;
        const bool readable = waitReadable(fd, kIdlePollMs, woken);
        if (woken && endConnectionRequested()) return;
        if (!readable) continue;
        std::size_t want = sizeof chunk;
        if (dropAfter > 0) want = std::min(want, dropAfter - total);
        const ssize_t r = recv(fd, chunk, want, 0);
        if (r <= 0) return;
        record(std::string_view(chunk, static_cast<std::size_t>(r)));
        total += static_cast<std::size_t>(r);
    }
}

}  // namespace fakecaster
