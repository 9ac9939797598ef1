// The library's two C entry points. Nothing here runs at load time: the library has no static
// object with effects, so dlopen only maps it, and dlclose after a run leaves no thread behind.
#include <QApplication>
#include <QLibraryInfo>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CBoundary.h"
#include "Log.h"
#include "ModuleVersion.h"
#include "ToolSession.h"
#include "vexagnsscfg.h"

namespace {

constexpr const char* kModule = "vexagnsscfg";

[[gnu::used]] const char kVersionBlock[] = "InternalName=" MODULE_INTERNAL_NAME ";FileVersion=" MODULE_FILE_VERSION;

// The QApplication of this process when it has one (a QCoreApplication alone cannot show windows).
QApplication* hostApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto at = text.find(separator);
        std::string part(text.substr(0, at));
        if (!part.empty()) parts.push_back(std::move(part));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

// Whether a Unix socket at `path` (a leading '@': the abstract namespace) takes a connection.
bool socketAnswers(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') addr.sun_path[0] = '\0';
    else ++length;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
    ::close(fd);
    return ok;
}

// An X display this process can reach: a local one answers on its socket; a remote one
// (host:n) is taken on trust, since only the connection itself could tell.
bool xDisplayReachable() {
    const std::string display = envText("DISPLAY");
    if (display.empty()) return false;
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty()) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return socketAnswers("@" + path) || socketAnswers(path);
}

bool waylandReachable() {
    std::string name = envText("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";
    if (name[0] == '/') return socketAnswers(name);
    const std::string runtime = envText("XDG_RUNTIME_DIR");
    return !runtime.empty() && socketAnswers(runtime + "/" + name);
}

bool platformPluginPresent(const std::string& name) {
    std::vector<std::string> folders;
    for (const std::string& d : splitAt(envText("QT_QPA_PLATFORM_PLUGIN_PATH"), ':')) folders.push_back(d);
    for (const std::string& d : splitAt(envText("QT_PLUGIN_PATH"), ':')) folders.push_back(d + "/platforms");
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    std::error_code ec;
    for (const std::string& d : folders)
        if (std::filesystem::exists(d + "/libq" + name + ".so", ec)) return true;
    return false;
}

// Whether QApplication can start here. It ends the whole process when none of its window system
// platforms starts, so a tool started in a process without a display must find out first.
bool windowSystemAvailable() {
    std::string wanted = envText("QT_QPA_PLATFORM");
    if (wanted.empty()) wanted = envText("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    for (std::string name : splitAt(wanted, ';')) {
        name = name.substr(0, name.find(':'));   // "xcb:option=value"
        if (name.empty() || !platformPluginPresent(name)) continue;
        if (name == "xcb") {
            if (xDisplayReachable()) return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (waylandReachable()) return true;
        } else {
            return true;   // offscreen, minimal, vnc, linuxfb, eglfs: no display server to reach
        }
    }
    return false;
}

}  // namespace

extern "C" {

[[gnu::visibility("default")]] void Startup(void* /*window*/, void* /*instance*/, const char* /*commandLine*/,
                                            int /*show*/) {
    platform::guardCBoundary(0, [] {
        // A process started only to run the tool has no QApplication yet; the tool makes one for
        // its run and deletes it afterwards, so the caller's process is left as it was.
        std::unique_ptr<QApplication> own;
        static int argc = 1;
        static char name[] = "vexagnsscfg";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            if (!windowSystemAvailable()) {
                platform::warnLog(kModule, "Startup: no display to show the tool on (DISPLAY, WAYLAND_DISPLAY or "
                                           "QT_QPA_PLATFORM); no tool started");
                return 0;
            }
            own = std::make_unique<QApplication>(argc, argv);
        }
        if (!hostApplication()) {
            platform::warnLog(kModule, "Startup: the process has a non-GUI application object; no window can be shown");
            return 0;
        }
        vexacfg::ToolSession::Run();
        return 0;
    }, platform::CFaultLog{kModule, "Startup", "out of memory", "unknown failure"});
}

[[gnu::visibility("default")]] int HookedStartup(int device) {
    return platform::guardCBoundary(-1, [device] {
        if (!hostApplication()) {
            platform::debugLog(kModule, "HookedStartup: no QApplication in this process; no tool started");
            return -1;
        }
        return vexacfg::ToolSession::Start(true, device);
    }, platform::CFaultLog{kModule, "HookedStartup", "out of memory", "unknown failure"});
}

}  // extern "C"
