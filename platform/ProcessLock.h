// "One process at a time": an flock on a lock file in the user's runtime folder, in place of a
// named mutex. The lock is released when the object goes or the process ends.
#pragma once
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR, else ~/.cache, else /tmp; created with mode 0700 when missing.
std::string runtimeFolder();

class ProcessLock {
public:
    explicit ProcessLock(std::string name);  // lock file <runtimeFolder>/<name>.lock
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    ~ProcessLock();

    bool tryAcquire();  // false when another process (or another ProcessLock) holds it
    void release();
    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace platform
