// The library's two C entry points. Nothing here runs at load time: the library has no static
// object with effects, so dlopen only maps it, and dlclose after a run leaves no thread behind.
#include <QApplication>
#include <QLibraryInfo>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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

// How long the check of an X display may take at most, and the part of it a display over TCP has
// to take the connection: a server that does not answer within these is as good as absent.
constexpr std::chrono::milliseconds kXCheckLimit{5000};
constexpr std::chrono::milliseconds kXTcpConnectLimit{2000};

struct TcpDisplay {
    std::string host;
    std::string port;
};

// The host and port of a display reached over TCP ("host:n[.s]", "tcp/host:n", "[::1]:n"); none
// for a local display (":n", "unix:n", a socket path) or a form this check does not know (DECnet).
std::optional<TcpDisplay> tcpDisplay(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = display.substr(0, colon);
    if (host.back() == ':' || host.front() == '/') return std::nullopt;
    if (const auto slash = host.find('/'); slash != std::string::npos) {
        const std::string protocol = host.substr(0, slash);
        if (protocol != "tcp" && protocol != "inet" && protocol != "inet6") return std::nullopt;
        host.erase(0, slash + 1);
    }
    if (host.empty() || host == "unix") return std::nullopt;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string number = display.substr(colon + 1, display.find('.', colon + 1) - colon - 1);
    if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return TcpDisplay{host, std::to_string(6000 + std::stoi(number))};
}

// Whether something takes a TCP connection at the display's port within `limit`.
bool tcpAnswers(const TcpDisplay& display, std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(display.host.c_str(), display.port.c_str(), &hints, &found) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            answered = left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) == 1 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

// Whether the X server of `display` takes this process as a client: a connection made as Qt's
// xcb platform makes it, with the same display name and the authorisation that XAUTHORITY names.
// A socket that accepts is not enough (a server may refuse the client), and a remote name is not
// taken on trust. The check runs on a thread of its own and is waited for at most kXCheckLimit,
// since a connection to a host that drops packets hangs for minutes; a display over TCP is first
// reached with a bounded non-blocking connect, so such a thread ends soon as well.
bool xDisplayUsable(const std::string& display) {
    struct Check {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> usable;
    };
    auto check = std::make_shared<Check>();
    std::thread worker;
    try {
        worker = std::thread([check, display] {
            bool usable = false;
            const auto tcp = tcpDisplay(display);
            if (!tcp || tcpAnswers(*tcp, kXTcpConnectLimit)) {
                int screen = 0;
                xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
                usable = xcb_connection_has_error(connection) == 0;
                xcb_disconnect(connection);
            }
            {
                std::lock_guard lock(check->mutex);
                check->usable = usable;
            }
            check->done.notify_all();
        });
    } catch (const std::system_error&) {
        return false;   // no thread for the check: the display cannot be vouched for
    }
    std::unique_lock lock(check->mutex);
    const bool finished = check->done.wait_for(lock, kXCheckLimit, [&] { return check->usable.has_value(); });
    const bool usable = finished && *check->usable;
    lock.unlock();
    // A check still hanging is left to end on its own; what it shares with this call is its own.
    if (finished) worker.join();
    else worker.detach();
    return usable;
}

// The X display named by DISPLAY, when this process can use it.
bool xDisplayReachable() {
    const std::string display = envText("DISPLAY");
    if (display.empty()) return false;
    const bool usable = xDisplayUsable(display);
    if (!usable)
        platform::warnLog(kModule, "Startup: the X display \"" + display +
                                       "\" cannot be used (no server answers, or it refuses this client)");
    return usable;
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
