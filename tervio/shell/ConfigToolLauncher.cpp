/*
 * Runs the receiver configuration tool on a detached thread for each launch: the thread claims the
 * single instance slot, loads the library, marks receiver setup active, stops the NTRIP client if
 * it runs, calls HookedStartup and blocks on the returned descriptor until the tool closes, then
 * restores what it changed and unloads the library. The launcher object and every thread share one
 * Shared record through a shared_ptr, so a thread can keep running after the object is destroyed.
 * Each host call from a thread goes through onGui, which waits on a queued call to the application
 * object and does nothing once Gone is set.
 */
#include "ConfigToolLauncher.h"

#include "Log.h"
#include "vexagnsscfg.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {
constexpr const char* kModule = "configtool";
}  // namespace

struct TConfigToolLauncher::Shared {
    TConfigToolHost Host;             // GUI thread only
    bool Gone = false;                // GUI thread only: the launcher object is destroyed
    std::string LibraryPath;
    const platform::Clock* Clock = nullptr;
    // 1 while a launcher thread holds the library, else 0; read and written from any thread.
    std::atomic<int> Instances{0};
    std::atomic<int> Finished{0};
    std::atomic<platform::Millis> NtripPauseMs{1000};
};

namespace {

using Shared = TConfigToolLauncher::Shared;

// Runs `fn` with the host on the GUI thread and waits for it. Nothing runs once the launcher object
// is gone or the application has ended.
void onGui(const std::shared_ptr<Shared>& s, std::function<void(TConfigToolHost&)> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // BlockingQueuedConnection makes the launcher thread wait until the lambda has run on the GUI
    // thread. Calling this from the GUI thread itself would deadlock; only runConfigTool calls it,
    // and that runs on the launcher thread.
    QMetaObject::invokeMethod(app, [s, fn = std::move(fn)] {
        if (!s->Gone) fn(s->Host);
    }, Qt::BlockingQueuedConnection);
}

void showMessage(const std::shared_ptr<Shared>& s, std::string caption, std::string text) {
    onGui(s, [caption = std::move(caption), text = std::move(text)](TConfigToolHost& h) {
        if (h.ShowMessage) h.ShowMessage(caption, text);
    });
}

// Waits until the tool's descriptor is readable (the tool has fully closed), without a time-out.
void waitForTool(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A wait interrupted by a signal is retried; any other poll error ends the wait, and the
    // descriptor is still closed.
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

void runConfigTool(const std::shared_ptr<Shared>& s, int device) {
    // One atomic step from 0 to 1: two quick clicks cannot both get past here.
    int idle = 0;
    // On failure `idle` is overwritten with the current value (1), and the running tool is left
    // untouched.
    if (!s->Instances.compare_exchange_strong(idle, 1)) {
        showMessage(s, "Error", kSecondInstanceText);
        return;
    }
    void* lib = ::dlopen(s->LibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        // The slot is released on every early return so a later Launch can try again.
        s->Instances = 0;
        platform::warnLog(kModule, "cannot load " + s->LibraryPath + ": " + (why ? why : ""));
        showMessage(s, "Error", "The receiver configuration tool cannot be loaded: " + s->LibraryPath);
        return;
    }
    auto hookedStartup = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
    if (!hookedStartup) {
        ::dlclose(lib);
        s->Instances = 0;
        platform::warnLog(kModule, s->LibraryPath + " has no HookedStartup");
        showMessage(s, "Error", "The receiver configuration tool is not usable: " + s->LibraryPath);
        return;
    }
    onGui(s, [](TConfigToolHost& h) {
        if (h.SetReceiverSetupActive) h.SetReceiverSetupActive(true);
    });
    int ntripEnabled = 0;
    // Captured by reference, which is fine here because onGui returns only after the lambda has
    // run. A missing NtripEnabled counts as 0.
    onGui(s, [&ntripEnabled](TConfigToolHost& h) { ntripEnabled = h.NtripEnabled ? h.NtripEnabled() : 0; });
    if (ntripEnabled != 0) {
        onGui(s, [](TConfigToolHost& h) {
            if (h.StopNtripClient) h.StopNtripClient();
        });
        // The sleep runs on the launcher thread, so the GUI stays responsive during the pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(s->NtripPauseMs.load()));
        showMessage(s, "Warning", kNtripPausedText);
    }
    const int fd = hookedStartup(device);
    if (fd >= 0) waitForTool(fd);
    else platform::warnLog(kModule, "the configuration tool did not start");
    s->Instances = 0;
    // Taken after the tool has closed, so the receivers' silence allowance counts from the end of
    // the tool's run.
    const platform::Millis now = s->Clock->nowMs();
    onGui(s, [ntripEnabled, now](TConfigToolHost& h) {
        // Only a value of exactly 1 restarts the client. Any other nonzero value stopped it above
        // and leaves it stopped.
        if (ntripEnabled == 1 && h.StartNtripClient) h.StartNtripClient();
        if (h.RenewPositionTicks) h.RenewPositionTicks(now);
        if (h.SetReceiverSetupActive) h.SetReceiverSetupActive(false);
    });
    ::dlclose(lib);
}

}  // namespace

TConfigToolLauncher::TConfigToolLauncher(TConfigToolHost host, std::string libraryPath, const platform::Clock& clock)
    : shared_(std::make_shared<Shared>()) {
    shared_->Host = std::move(host);
    shared_->LibraryPath = std::move(libraryPath);
    shared_->Clock = &clock;
}

TConfigToolLauncher::~TConfigToolLauncher() { shared_->Gone = true; }

void TConfigToolLauncher::Launch(int device) {
    // Negative handles are refused as well. The message is shown directly because Launch runs on
    // the GUI thread, and no thread is started.
    if (device <= 0) {
        if (shared_->Host.ShowMessage) shared_->Host.ShowMessage("Error", kReceiverNotConnectedText);
        return;
    }
    // The thread holds its own copy of shared_, which keeps Shared alive until the thread ends.
    std::thread([s = shared_, device] {
        runConfigTool(s, device);
        // Counted after every return path of runConfigTool, including refusals and load failures.
        ++s->Finished;
    }).detach();
}

int TConfigToolLauncher::ConfigToolInstances() const { return shared_->Instances.load(); }
int TConfigToolLauncher::FinishedRuns() const { return shared_->Finished.load(); }
void TConfigToolLauncher::SetNtripPauseMs(platform::Millis ms) { shared_->NtripPauseMs = ms; }

std::string TConfigToolLauncher::DefaultLibraryPath() {
    char self[4096];
    // readlink does not add a terminating NUL, so only the n bytes returned are used. For an
    // executable at /usr/bin/app the result is "/usr/bin/libvexagnsscfg.so". When readlink fails,
    // the path becomes "/" followed by the file name.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1)) + kConfigToolLibraryFile;
}
