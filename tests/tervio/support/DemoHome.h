// The bundled demo copied into a program folder of the test's own: TERVIO_HOME points at it, and
// the device library's one-process lock, the machine link's sockets and the configuration tool's
// remembered port (XDG_RUNTIME_DIR, XDG_CONFIG_HOME) live in folders of its own inside it, apart
// from every other test process of the user; the program-wide state starts fresh. When it goes,
// the environment and the working folder are put back as they were.
#pragma once
#include "IniUtils.h"
#include "MainState.h"

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DemoHome {
public:
    DemoHome() {
        std::filesystem::copy(TERVIO_SOURCE_DIR "/demo", folder_.path(), std::filesystem::copy_options::recursive);
        set("TERVIO_HOME", folder_.path());
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            std::filesystem::create_directories(folder_.path() / name);
            set(name, folder_.path() / name);
        }
        MainState() = TMainState{};
        IniState() = TIniState{};
    }
    ~DemoHome() {
        IniState() = TIniState{};
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::current_path(cwd_, ec);
    }
    DemoHome(const DemoHome&) = delete;
    DemoHome& operator=(const DemoHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    // Sets the environment variable `name` for as long as the folder lives.
    void set(const char* name, const std::filesystem::path& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

private:
    std::filesystem::path cwd_ = std::filesystem::current_path();
    TempFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
