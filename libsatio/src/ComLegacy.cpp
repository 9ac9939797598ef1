/*
 * Drives a termios serial port. Com_Open resolves a path from a record, takes an exclusive flock,
 * applies raw 8N1 at the record's baud, drops DTR/RTS and flushes stale input. Reads and writes
 * poll against deadlines derived from the timeouts, so no call blocks unbounded. fdMutex_ is held
 * shared for I/O and exclusive for open and close. Every hard failure ends in failAndClose, which
 * needs the exclusive lock, so each I/O method releases its shared lock before calling it.
 */
#include "ComLegacy.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "Log.h"

namespace satio {

namespace {

// A write may take 20 + 20 * n ms in total; 64 bytes get 1300 ms before a short write is returned.
constexpr int kWritePerByteMs = 20;
constexpr int kWriteConstantMs = 20;

// Only the listed rates are mapped; any other baud gives B0, which applyLineSettings treats as a
// refusal, so the open or baud change fails.
speed_t speedFor(unsigned baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

// 8N1, raw, no flow control; false when the line refuses the settings.
bool applyLineSettings(int fd, unsigned baud) {
    const speed_t speed = speedFor(baud);
    if (speed == B0) return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME 0 on a non-blocking descriptor, read returns at once, and all waiting is
    // done by poll in waitFor.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until fd is ready for events or ms pass: 1 ready, 0 time-out, -1 error or hang-up.
int waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        // A deadline already passed becomes 0, so poll checks once and returns instead of blocking
        // with a negative time-out.
        const int r = ::poll(&p, 1, ms < 0 ? 0 : ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // A hang-up that still has input pending carries POLLIN as well, so the remaining bytes
        // can still be drained before the error is seen.
        if (p.revents & events) return 1;
        return -1;   // POLLHUP / POLLERR / POLLNVAL without data
    }
}

}  // namespace

std::string ComLegacy::openPath(const _TComChannelDetails& record) {
    // devicePath wins; "/dev/" is prefixed only to a portName used alone, so portName "ttyUSB0"
    // opens "/dev/ttyUSB0".
    if (record.devicePath[0]) return std::string(record.devicePath, strnlen(record.devicePath, sizeof record.devicePath));
    if (record.portName[0]) return "/dev/" + std::string(record.portName, strnlen(record.portName, sizeof record.portName));
    return {};
}

int ComLegacy::Com_Open(const _TComChannelDetails* record) {
    std::unique_lock lock(fdMutex_);
    if (fd_ >= 0) return kFailed;   // still open: a second open is refused
    // nullptr reopens the kept record; record_ is replaced only after the whole open succeeds, so
    // a failed open with a new record keeps the old copy.
    const _TComChannelDetails& source = record ? *record : record_;
    const std::string path = openPath(source);
    if (path.empty()) return kFailed;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        state_ = kFailed;
        return kFailed;
    }
    auto fail = [&] {
        ::close(fd);
        state_ = kFailed;
        return kFailed;
    };
    // LOCK_NB makes a held lock fail at once instead of waiting for the other holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail();   // another open of this device holds it
    // A refused TIOCEXCL is only logged; exclusivity then rests on the flock.
    if (::ioctl(fd, TIOCEXCL) != 0) platform::debugLog("libSatio", "TIOCEXCL refused on " + path);
    if (!applyLineSettings(fd, static_cast<unsigned>(source.baud))) return fail();
    // DTR and RTS off; pseudo-terminals answer ENOTTY, which is harmless.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
    fd_ = fd;
    if (record) record_ = *record;
    state_ = kOpen;
    ::tcflush(fd_, TCIFLUSH);
    return kOpen;
}

int ComLegacy::Com_Close() {
    std::unique_lock lock(fdMutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    state_ = kClosed;
    return kClosed;
}

// Takes the exclusive lock, so it must be called only after the caller's shared lock is released;
// std::shared_mutex cannot be upgraded, and locking it exclusively while holding it shared would
// deadlock.
int ComLegacy::failAndClose() {
    std::unique_lock lock(fdMutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    state_ = kFailed;
    return kFailed;
}

int ComLegacy::Com_SetBaud(unsigned baud) {
    {
        std::shared_lock lock(fdMutex_);
        // A closed or failed port returns its state unchanged, and record_.baud keeps its old
        // value.
        if (fd_ < 0) return state_;
        if (applyLineSettings(fd_, baud)) {
            record_.baud = static_cast<std::int32_t>(baud);
            return state_;
        }
    }
    return failAndClose();
}

int ComLegacy::Com_Read(void* buf, unsigned n) {
    bool failed = false;
    int got = 0;
    {
        std::shared_lock lock(fdMutex_);
        if (fd_ < 0) return kFailed;
        if (n == 0) return 0;
        auto* out = static_cast<unsigned char*>(buf);
        // Default timeouts give 10 + 10 * n ms for the first byte: 330 ms for a 32-byte read.
        const std::int64_t deadline = nowMs() + timeouts_.constantMs + static_cast<std::int64_t>(timeouts_.perByteMs) * n;
        int wait = static_cast<int>(deadline - nowMs());
        while (static_cast<unsigned>(got) < n) {
            const int ready = waitFor(fd_, POLLIN, wait);
            if (ready < 0) {
                failed = true;
                break;
            }
            if (ready == 0) break;
            const ssize_t r = ::read(fd_, out + got, n - static_cast<unsigned>(got));
            // Readable but EAGAIN or interrupted: polls again with the same wait.
            if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (r <= 0) {   // 0 after "readable" is a hang-up
                failed = true;
                break;
            }
            got += static_cast<int>(r);
            const int left = static_cast<int>(deadline - nowMs());
            // After each chunk, the next gap may last at most intervalMs or the time left,
            // whichever is smaller; with 300 ms left and the default 20, the read ends once 20 ms
            // pass with no byte.
            wait = std::min(timeouts_.intervalMs, left);
            if (wait <= 0) break;
        }
    }
    // With some bytes in hand the port stays open and the bytes are returned.
    if (failed && got == 0) return failAndClose();
    return got;   // bytes that arrived before an error still count; the error shows on the next read
}

int ComLegacy::Com_Write(const void* buf, unsigned n) {
    bool failed = false;
    unsigned done = 0;
    {
        std::shared_lock lock(fdMutex_);
        if (fd_ < 0) return kFailed;
        const auto* in = static_cast<const unsigned char*>(buf);
        const std::int64_t deadline = nowMs() + kWriteConstantMs + static_cast<std::int64_t>(kWritePerByteMs) * n;
        while (done < n) {
            const ssize_t r = ::write(fd_, in + done, n - done);
            if (r > 0) {
                done += static_cast<unsigned>(r);
                continue;
            }
            if (r < 0 && errno != EAGAIN && errno != EINTR) {
                failed = true;
                break;
            }
            const int left = static_cast<int>(deadline - nowMs());
            // A zero-byte write or EAGAIN waits for POLLOUT only within the time left.
            if (left <= 0) break;   // a short write: the caller sees fewer bytes than asked
            if (waitFor(fd_, POLLOUT, left) < 0) {
                failed = true;
                break;
            }
        }
    }
    // A write error closes the port even when some bytes were already sent.
    if (failed) return failAndClose();
    return static_cast<int>(done);
}

int ComLegacy::Com_PurgeRxBuf() {
    std::shared_lock lock(fdMutex_);
    // On a closed port this does nothing and reports the state.
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    return state_;
}

int ComLegacy::Com_PurgeTxBuf() {
    std::shared_lock lock(fdMutex_);
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
    return state_;
}

// A reset only closes; the caller reopens with Com_Open(nullptr).
int ComLegacy::Com_Reset() { return Com_Close(); }

}  // namespace satio
