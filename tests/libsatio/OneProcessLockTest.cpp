// The one-process rule as this process meets another one: the devices are refused while the other
// holds the lock, and only then; the lock lies in the runtime folder named at the time of the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "DeviceManager.h"
#include "ProcessLock.h"

using namespace satio;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        char tmpl[] = "/tmp/satio_lock_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(path); }
};

// XDG_RUNTIME_DIR for the test, put back after it.
class RuntimeFolder {
public:
    RuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    }
    ~RuntimeFolder() {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;
    void use(const Folder& f) { ::setenv("XDG_RUNTIME_DIR", f.path.c_str(), 1); }

private:
    std::optional<std::string> saved_;
};

}  // namespace

TEST(OneProcessLock, DevicesAreRefusedOnlyWhileAnotherProcessHoldsTheLock) {
    constexpr const char* kLock = "satio_lock_test";
    Folder sysRoot, first, second;
    RuntimeFolder runtime;
    DeviceSources sources;
    sources.sysRoot = sysRoot.path.string();   // no serial port of this machine
    sources.extraPorts = [] { return std::string("/tmp/satio_lock_test_port"); };
    sources.findFtdi = [](std::vector<_TComChannelDetails>&) {};
    sources.lockName = kLock;
    DeviceManager manager(sources);
    const auto listed = [&] {
        SatioDeviceList* list = manager.createDeviceList();
        const int n = DeviceManager::deviceCount(list);
        DeviceManager::destroyDeviceList(list);
        return n;
    };

    runtime.use(first);
    {
        platform::ProcessLock other(kLock);   // another program with the devices
        ASSERT_TRUE(other.tryAcquire());
        EXPECT_EQ(listed(), 0) << "refused while the other holds the lock";
        EXPECT_EQ(listed(), 0);
    }
    EXPECT_EQ(listed(), 1) << "the devices once the other has ended";
    platform::ProcessLock late(kLock);
    EXPECT_FALSE(late.tryAcquire()) << "held from then on";

    // Another runtime folder: the lock there decides, whatever this process holds elsewhere.
    runtime.use(second);
    platform::ProcessLock other(kLock);
    ASSERT_TRUE(other.tryAcquire());
    EXPECT_EQ(listed(), 0);
    other.release();
    EXPECT_EQ(listed(), 1);
}
