// The library's two C entry points. Nothing here runs at load time: the library has no static
// object with effects, so dlopen only maps it, and dlclose after a run leaves no thread behind.
#include <QApplication>

#include <memory>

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
        if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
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
