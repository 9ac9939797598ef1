/*
 * Runs a one-at-a-time TCP server on a loopback port picked by the kernel, with one background
 * thread accepting connections in arrival order and running the matching script on each.
 * Per-connection results are handed to the test thread under mutex_: received_[i] and finished_[i]
 * are set together, then finishedChanged_ wakes received(i). Every blocking wait is cut into 20 ms
 * polls so that setting stop_ in the destructor ends the thread promptly before it is joined.
 */
#include "ScriptedPeer.h"
#include "WaitFor.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace corrfeed::test {

namespace {

using SteadyTime = std::chrono::steady_clock;
constexpr int kPollSliceMs = 20;  // how quickly a stop request is seen
// Gap between two sent segments, so the client's receive normally sees them apart. Results never
// depend on it: the reply parsers are also checked at every split point without a socket.
constexpr auto kSegmentGap = std::chrono::milliseconds(30);

}  // namespace

// received_ and finished_ are declared after scripts_, so scripts_.size() already holds the
// moved-in count here.
ScriptedPeer::ScriptedPeer(std::vector<std::vector<PeerStep>> scripts)
    : scripts_(std::move(scripts)), received_(scripts_.size()), finished_(scripts_.size(), false) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 from the zeroed address lets the kernel choose a free port, which getsockname reads
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("scripted peer: cannot listen");
    port_ = ntohs(addr.sin_port);
    // The thread starts only after port_ is set and the listener is ready.
    thread_ = std::thread([this] { run(); });
}

// Closing the listener only after join keeps the thread from polling a closed descriptor.
ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    close(listener_);
}

std::string ScriptedPeer::received(std::size_t i) {
    std::unique_lock lock(mutex_);
    if (i >= finished_.size()) return {};
    // On timeout received_[i] is still empty, since it is only filled when the connection
    // finishes.
    finishedChanged_.wait_for(lock, testwait::scaled(std::chrono::milliseconds(kStepTimeoutMs)), [&] { return finished_[i]; });
    return received_[i];
}

void ScriptedPeer::run() {
    for (std::size_t i = 0; i < scripts_.size() && !stop_; ++i) {
        int fd = -1;
        while (!stop_ && fd < 0) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, kPollSliceMs) > 0) fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        // Only reached on stop; later connections keep finished_ false and empty data.
        if (fd < 0) break;
        ++accepted_;
        const int yes = 1;
        // Disables Nagle delay, so each Send step leaves at once as its own segment.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::string got;
        serve(fd, scripts_[i], got);
        // Shutdown before close lets the client see end of stream.
        shutdown(fd, SHUT_RDWR);
        close(fd);
        {
            std::lock_guard lock(mutex_);
            received_[i] = std::move(got);
            finished_[i] = true;
        }
        finishedChanged_.notify_all();
    }
}

void ScriptedPeer::serve(int fd, const std::vector<PeerStep>& script, std::string& received) {
    // Lets successive ReadUntil steps find their markers in order; two readHead steps need two
    // separate "\r\n\r\n" occurrences.
    std::size_t consumed = 0;  // bytes of received already matched by ReadUntil steps
    bool lastWasSend = false;
    // Reads once within the step's bound; false when the client closed or the bound passed.
    auto readSome = [&](SteadyTime::time_point deadline) {
        while (!stop_ && SteadyTime::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kPollSliceMs) <= 0) continue;
            char chunk[4096];
            const ssize_t r = recv(fd, chunk, sizeof chunk, 0);
            // Zero means the client closed; a negative value is an error. Both end the script.
            if (r <= 0) return false;
            received.append(chunk, static_cast<std::size_t>(r));
            return true;
        }
        return false;
    };
    for (const PeerStep& step : script) {
        const auto deadline = SteadyTime::now() + testwait::scaled(std::chrono::milliseconds(kStepTimeoutMs));
        switch (step.kind) {
        case PeerStep::ReadUntil: {
            std::size_t at;
            // A marker may already sit in bytes received by an earlier read, so the buffer is
            // searched first and read only when needed.
            while ((at = received.find(step.bytes, consumed)) == std::string::npos)
                if (!readSome(deadline)) return;
            consumed = at + step.bytes.size();
            lastWasSend = false;
            break;
        }
        case PeerStep::Send:
            if (lastWasSend) std::this_thread::sleep_for(kSegmentGap);
            // MSG_NOSIGNAL turns a send to a closed client into an error return instead of
            // SIGPIPE; a short send ends the script.
            if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(step.bytes.size()))
                return;
            lastWasSend = true;
            break;
        case PeerStep::HoldUntilClosed:
            // Keeps appending received bytes until the client closes or the step's bound passes.
            while (readSome(deadline)) {
            }
            return;
        }
    }
}

}  // namespace corrfeed::test
