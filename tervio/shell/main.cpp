// Program entry: title, working folder, the forms in their fixed order (the main window first,
// whose creation reads the settings before any other window exists), layout, message loop.
#include "FastObjectsGL.h"
#include "FtpTransfer.h"
#include "Main.h"
#include "ModuleVersion.h"
#include "Log.h"
#include "Paths.h"
#include "StopSignalWatcher.h"
#include "StopSignals.h"
#include "scene/gl/SceneView.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <string>
#include <exception>
#include <execinfo.h>
#include <unistd.h>

namespace {

// Unhandled exceptions end the program with a backtrace in the log instead of vanishing.
void terminateWithBacktrace() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    static const char header[] = "Tervio: unhandled exception, backtrace follows\n";
    if (write(STDERR_FILENO, header, sizeof header - 1) < 0) {}
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    std::abort();
}

bool changeToProgramFolder() {
    const std::string folder = platform::programFolder().string();
    if (::chdir(folder.c_str()) == 0) return true;
    QMessageBox::critical(nullptr, "Error",
                          QString("I/O error: cannot change to the program folder %1: %2")
                              .arg(QString::fromStdString(folder), QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(terminateWithBacktrace);
    // From here on a stop request waits on the pipe until the main window can serve it.
    const int stopSignals = platform::InstallStopSignals();
    // Every view draws the one scene: display lists are shared between their GL contexts.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat::setDefaultFormat(scene::gl::SceneView::defaultFormat());
    QApplication app(argc, argv);
    RegisterFastObjectDrawers();
    QApplication::setApplicationName("Tervio");
    QApplication::setApplicationVersion(MODULE_FILE_VERSION);
    if (!changeToProgramFolder()) return 1;

    // libcurl is released last, after the main window has ended its uploads.
    struct FtpRelease {
        ~FtpRelease() { FtpGlobalCleanup(); }
    } ftpRelease;
    TMainForm mainForm;
    // The creation handlers may have moved the working folder.
    if (!changeToProgramFolder()) return 1;
    mainForm.UpdateLayout();
    // SIGTERM, SIGINT and SIGHUP end the program as File > Exit does.
    TStopSignalWatcher stopWatcher(stopSignals, [&mainForm](int sig) {
        platform::warnLog("Tervio", "signal " + std::to_string(sig) + " received: shutting down");
        mainForm.FileExit();
    });
    mainForm.show();
    return QApplication::exec();
}
