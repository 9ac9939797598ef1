#include "XPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xpointer {
namespace {

// One connection of the test's own, apart from the program's: its requests go to the server,
// which delivers the events as from the devices.
Display* display() {
    static Display* d = [] {
        Display* opened = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (opened && !XTestQueryExtension(opened, &event, &error, &major, &minor)) {
            XCloseDisplay(opened);
            opened = nullptr;
        }
        return opened;
    }();
    return d;
}

}  // namespace

bool available() { return display() != nullptr; }

bool click(QPoint global) {
    Display* d = display();
    if (!d) return false;
    XTestFakeMotionEvent(d, DefaultScreen(d), global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return true;
}

bool doubleClick(QPoint global, int gapMs) {
    Display* d = display();
    if (!d || gapMs < 2) return false;
    // XTest's delay holds each event back from the one before it, on the server's clock.
    const unsigned long held = 1;
    XTestFakeMotionEvent(d, DefaultScreen(d), global.x(), global.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, held);
    XTestFakeButtonEvent(d, 1, True, static_cast<unsigned long>(gapMs) - held);
    XTestFakeButtonEvent(d, 1, False, held);
    XSync(d, False);
    return true;
}

bool key(const std::string& keysym) {
    Display* d = display();
    if (!d) return false;
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return true;
}

unsigned long keyboardWindow() {
    Display* d = display();
    if (!d) return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool giveKeyboard(unsigned long window) {
    Display* d = display();
    if (!d) return false;
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    return true;
}

unsigned long windowAt(QPoint global) {
    Display* d = display();
    if (!d) return 0;
    const Window root = DefaultRootWindow(d);
    Window child = 0;
    int x = 0, y = 0;
    XSync(d, False);
    return XTranslateCoordinates(d, root, root, global.x(), global.y(), &x, &y, &child) ? child : 0;
}

bool stackedAbove(unsigned long upper, unsigned long lower) {
    Display* d = display();
    if (!d) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XSync(d, False);
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return false;
    int up = -1, low = -1;   // from the bottom
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == upper) up = static_cast<int>(i);
        if (children[i] == lower) low = static_cast<int>(i);
    }
    if (children) XFree(children);
    return up >= 0 && low >= 0 && up > low;
}

void forgetWindowManager() {
    Display* d = display();
    if (!d) return;
    // Qt reads what the manager supports from _NET_SUPPORTED, and would go on asking a manager
    // that is gone to activate its windows.
    for (const char* mark : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST",
                             "_NET_CLIENT_LIST_STACKING"})
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, mark, False));
    XSync(d, False);
}

}  // namespace xpointer
