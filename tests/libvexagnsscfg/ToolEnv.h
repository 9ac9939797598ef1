// Each test of the configuration tool runs with its own runtime folder (libSatio's one-process
// lock) and its own config folder (the registry stand-in), so the user's settings stay untouched
// and parallel test processes do not meet.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace vexatest {

class ToolEnv {
public:
    ToolEnv() {
        char tmpl[] = "/tmp/vexacfg_test_XXXXXX";
        if (const char* dir = ::mkdtemp(tmpl)) root_ = dir;
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::create_directories(root_ / "config");
        save("XDG_RUNTIME_DIR", runtime_);
        save("XDG_CONFIG_HOME", config_);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ToolEnv(const ToolEnv&) = delete;
    ToolEnv& operator=(const ToolEnv&) = delete;
    ~ToolEnv() {
        restore("XDG_RUNTIME_DIR", runtime_);
        restore("XDG_CONFIG_HOME", config_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path configHome() const { return root_ / "config"; }

private:
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) ::setenv(name, slot->c_str(), 1);
        else ::unsetenv(name);
    }
    std::filesystem::path root_;
    std::optional<std::string> runtime_, config_;
};

}  // namespace vexatest
