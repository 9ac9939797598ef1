#include "FakeReceiver.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <random>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace fakereceiver {

std::vector<std::uint8_t> loadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read capture " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < bytes.size() && bytes[start] == '#') {   // header lines
        while (start < bytes.size() && bytes[start] != '\n') ++start;
        if (start < bytes.size()) ++start;
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()};
}

FakeReceiver::FakeReceiver() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slaveKeep_ = slave;
    slavePath_ = name;
    server_ = std::thread(&FakeReceiver::serve, this);
}

FakeReceiver::~FakeReceiver() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (master_ >= 0) ::close(master_);
    if (slaveKeep_ >= 0) ::close(slaveKeep_);
}

void FakeReceiver::answer(const std::string& command, const std::string& reply) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(command, reply);
}

void FakeReceiver::setLineRate(unsigned speed) { lineRate_ = speed; }

bool FakeReceiver::rateMatches() const {
    const unsigned want = lineRate_.load();
    if (want == 0) return true;
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = master_;
    }
    termios t{};
    // On Linux the master side reports the terminal settings of the slave, i.e. the program's.
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return false;
    return ::cfgetospeed(&t) == want && ::cfgetispeed(&t) == want;
}

void FakeReceiver::onInput(std::function<void(const std::string& chunk)> handler) {
    std::lock_guard lock(mutex_);
    inputHandler_ = std::move(handler);
}

bool FakeReceiver::send(const std::vector<std::uint8_t>& input) {
    std::vector<std::uint8_t> garbled;
    if (!rateMatches()) {
        // Bits read at the wrong rate: never a frame start of any protocol (no '$', '[', 0x02,
        // 0xD3, no RTCM 2 byte with bit 0x40).
        garbled = input;
        for (auto& b : garbled) b = static_cast<std::uint8_t>((b & 0x3F) | 0x80);
    }
    const std::vector<std::uint8_t>& bytes = garbled.empty() ? input : garbled;
    std::size_t done = 0;
    int idleRounds = 0;
    while (done < bytes.size()) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = master_;
        }
        // Hung up, or hanging up: a reply still being written to a program that does not read
        // would otherwise keep hangUp waiting for the serving thread for as long as send waits.
        if (fd < 0 || stop_) return false;
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r > 0) {
            done += static_cast<std::size_t>(r);
            idleRounds = 0;
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        if (++idleRounds > 200) return false;   // nobody reads for 10 s: give up
    }
    return true;
}

bool FakeReceiver::play(const std::vector<std::uint8_t>& bytes, std::size_t chunkBytes, std::chrono::milliseconds pause) {
    for (std::size_t at = 0; at < bytes.size(); at += chunkBytes) {
        const std::size_t n = std::min(chunkBytes, bytes.size() - at);
        if (!send(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n))))
            return false;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}

bool FakeReceiver::sendGarbage(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return send(bytes);
}

// The line is gone when this returns. The serving thread is stopped first: while it waits in
// poll on the master, closing the master would only drop the descriptor, and the terminal would
// stay open, its name too, until that wait ended. Then only the master is closed, which alone
// hangs up every open slave and removes the name; the held slave keeps the terminal's number
// taken until the fake goes, so that a program still trying to reopen the name cannot open a
// terminal that another test makes under the same number.
void FakeReceiver::hangUp() {
    stop_ = true;
    if (server_.joinable() && server_.get_id() != std::this_thread::get_id()) server_.join();
    std::lock_guard lock(mutex_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

std::string FakeReceiver::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void FakeReceiver::serve() {
    std::size_t answeredUpTo = 0;
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = master_;
        }
        if (fd < 0) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        char buf[256];
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) continue;
        if (!rateMatches()) {
            bytesDropped_ += static_cast<std::size_t>(r);
            continue;
        }
        std::vector<std::string> replies;
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(mutex_);
            handler = inputHandler_;
            received_.append(buf, static_cast<std::size_t>(r));
            for (const auto& [command, reply] : answers_) {
                const std::size_t at = received_.find(command, answeredUpTo);
                if (at == std::string::npos) continue;
                replies.push_back(reply);
                answeredUpTo = at + command.size();
            }
        }
        if (handler) handler(std::string(buf, static_cast<std::size_t>(r)));
        for (const auto& reply : replies) {
            send(reply);
            ++answersSent_;
        }
    }
}

}  // namespace fakereceiver
