/*
 * Takes an exclusive, non-blocking flock on a named file in the per-user runtime folder, so only
 * one process at a time can hold a given name. The lock lasts while the descriptor is open and
 * ends with release() or the destructor. The lock file itself stays in place.
 */
#include "ProcessLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string runtimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return xdg;
    std::string base = "/tmp";
    if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.cache";
    ::mkdir(base.c_str(), 0700);
    return base;
}

ProcessLock::ProcessLock(std::string name) : path_(runtimeFolder() + "/" + std::move(name) + ".lock") {}

ProcessLock::~ProcessLock() { release(); }

bool ProcessLock::tryAcquire() {
    // Repeated calls reuse the descriptor already held.
    if (fd_ >= 0) return true;
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // If another process holds the lock, the file is closed and fd_ stays -1.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ProcessLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
