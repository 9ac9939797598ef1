/*
 * Desktop implementations behind the command services: a Qt process starter that also opens files
 * and falls back to a windowed text editor, an X11 window raiser using EWMH properties, a Qt sound
 * player, and a key sender that only logs. DesktopCommandServices bundles one of each.
 * X11WindowManagerRunning and ShowMaximizedOnScreen cover maximising when no window manager runs.
 * Each X11 use opens and closes its own display connection, so nothing is held between calls.
 */
#include "CommandServices.h"

#include "Log.h"

#include <QDesktopServices>
#include <QAudioDevice>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QMediaDevices>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {

// Text editors that open a window of their own, tried in this order where no desktop session
// opens the file. $VISUAL and $EDITOR are not asked: they name terminal editors by custom, and
// one started from a windowed program without a terminal runs where nobody sees it.
const char* const kWindowedTextEditors[] = {"mousepad", "featherpad", "leafpad", "gedit", "gnome-text-editor", "kwrite",
                                            "kate", "pluma", "xed", "geany", "xedit"};

// Where a desktop session runs, its opener knows the operator's text editor; elsewhere (an
// in-cab screen running the program alone) the opener may fall back to a web browser or to
// nothing at all.
bool DesktopSessionRuns() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset variable and an empty one both mean no session.
    return desktop && *desktop;
}

class TQtProgramStarter final : public IProgramStarter {
public:
    bool Start(const std::string& program, const std::vector<std::string>& args) override {
        QStringList list;
        for (const std::string& a : args) list << QString::fromStdString(a);
        // startDetached lets the program outlive this one. The log line, with quoted arguments, is
        // written whether the start succeeded or not.
        const bool ok = QProcess::startDetached(QString::fromStdString(program), list);
        std::string line = "start " + program;
        for (const std::string& a : args) line += " \"" + a + "\"";
        platform::warnLog("programs", line + (ok ? "" : ": could not be started"));
        return ok;
    }
    bool Open(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    bool Edit(const std::string& path, std::string& failed) override {
        failed.clear();
        // The desktop opener is tried only inside a session. If it fails, the editor list follows.
        if (DesktopSessionRuns() && Open(path)) return true;
        for (const char* name : kWindowedTextEditors) {
            // findExecutable searches PATH, and editors not installed are skipped. failed ends as
            // the last editor found that would not start, or empty if none was found.
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (program.isEmpty()) continue;
            if (Start(program.toStdString(), {path})) return true;
            failed = program.toStdString();
        }
        return false;
    }
};

// EWMH: the window manager's client list names the windows; _NET_ACTIVE_WINDOW asks it to raise
// one and give it the keyboard.
class TX11WindowRaiser final : public IWindowRaiser {
public:
    bool Raise(const std::string& title) override {
        // Also false when no client window has exactly this title.
        if (!std::getenv("DISPLAY")) return false;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        const Window root = DefaultRootWindow(d);
        const Window found = Find(d, root, title);
        if (found != 0) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = found;
            e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 1;   // a request from an application
            e.xclient.data.l[1] = CurrentTime;
            // The request goes to the root window with these masks, so the window manager receives
            // it. XMapRaised also maps and raises the window directly, and XFlush sends both
            // before the connection closes.
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XMapRaised(d, found);
            XFlush(d);
        }
        XCloseDisplay(d);
        return found != 0;
    }

private:
    static std::string Name(Display* d, Window w) {
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        // Only 8-bit data of the UTF-8 _NET_WM_NAME is taken. count is in bytes, so non-ASCII
        // names survive.
        if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
            data && format == 8)
            name.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        // A missing or empty UTF-8 name falls back to the plain WM_NAME.
        if (!name.empty()) return name;
        char* plain = nullptr;
        if (XFetchName(d, w, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
        return name;
    }
    static Window Find(Display* d, Window root, const std::string& title) {
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(d, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands 32-bit format data back as longs, so the array reads as Window values.
            // The first exact match wins.
            const auto* windows = reinterpret_cast<const Window*>(data);
            for (unsigned long i = 0; i < count && found == 0; ++i)
                if (Name(d, windows[i]) == title) found = windows[i];
        }
        if (data) XFree(data);
        return found;
    }
};

class TQtSoundPlayer final : public ISoundPlayer {
public:
    void Play(const std::string& file) override {
        // A missing file or no audio output makes the call silent.
        if (!QFileInfo::exists(QString::fromStdString(file)) || QMediaDevices::defaultAudioOutput().isNull()) return;
        // One effect is made lazily and reused. stop() cuts off a sound still playing, so only the
        // newest sound plays.
        if (!effect_) effect_ = std::make_unique<QSoundEffect>();
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
        effect_->play();
    }

private:
    std::unique_ptr<QSoundEffect> effect_;
};

class TLoggedSwitchKeys final : public ISwitchKeys {
public:
    void Send(const std::vector<TSwitchKey>& keys) override {
        static const char* const names[] = {"Alt down", "Tab down", "Alt up", "Tab up"};
        std::string line = "window switch keys not sent:";
        // Key values index the names in enum order. The keys are only logged, never sent.
        for (TSwitchKey k : keys) line += std::string(" ") + names[static_cast<int>(k)];
        platform::warnLog("programs", line);
    }
};

}  // namespace

TCommandServices DesktopCommandServices() {
    TCommandServices s;
    s.Programs = std::make_unique<TQtProgramStarter>();
    s.Windows = std::make_unique<TX11WindowRaiser>();
    s.Sounds = std::make_unique<TQtSoundPlayer>();
    s.Keys = std::make_unique<TLoggedSwitchKeys>();
    return s;
}

bool X11WindowManagerRunning() {
    if (!std::getenv("DISPLAY")) return false;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A compliant window manager sets exactly one window in this root property. Its absence is
    // read as no manager running.
    const bool running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                            &count, &after, &data) == Success &&
                         data && format == 32 && count == 1;
    if (data) XFree(data);
    XCloseDisplay(d);
    return running;
}

void ShowMaximizedOnScreen(QWidget* window) {
    // The screen's area first: a geometry given after the request would end the maximised state.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !X11WindowManagerRunning())
        if (const QScreen* screen = window->screen()) window->setGeometry(screen->availableGeometry());
    // A visible window maximises at once. A hidden one only gets the flag, which applies when it
    // is shown.
    if (window->isVisible()) window->showMaximized();
    else window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
