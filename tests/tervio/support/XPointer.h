// The operator's own pointer and keyboard on the X display: events made by the X server itself
// (XTest), which reach whatever window is on top at that point of the screen, as a real click or
// key press does; a window hidden under another one gets nothing.
#pragma once
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QString>

#include <optional>
#include <string>

#include "MenuClick.h"

namespace xpointer {

// False when the display or its XTest extension cannot be had.
bool available();
// Moves the pointer to `global` (screen coordinates) and clicks the left button there.
bool click(QPoint global);
// Moves the pointer to `global` and clicks the left button there twice, the second press `gapMs`
// after the first as the X server times them (so the program's load cannot stretch the gap).
bool doubleClick(QPoint global, int gapMs);
// Presses and releases the key named as X names it ("Return", "Escape").
bool key(const std::string& keysym);
// The window the X server gives the keyboard to now (0 when none).
unsigned long keyboardWindow();
// Gives `window` the keyboard by a request stamped with the server's current time, later than
// any event the program has seen: as the server's own moves of the keyboard are stamped (the
// window that had it unmapped), and the requests of a program that asks for it "now".
bool giveKeyboard(unsigned long window);
// The top-level window (a child of the root: nothing frames it) that the screen shows at `global`;
// 0 for the root itself.
unsigned long windowAt(QPoint global);
// Whether the top-level window `upper` lies above `lower` in the X server's stacking order; false
// when either is not a child of the root.
bool stackedAbove(unsigned long upper, unsigned long lower);
// Takes away the marks a window manager leaves on the root window (_NET_SUPPORTING_WM_CHECK,
// _NET_SUPPORTED and the like), for one that ended without taking them away itself.
void forgetWindowManager();

// The menu bar's entry whose text is `title` ("&Project"), nullptr when it has none.
inline QAction* menuTitle(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->text() == title) return a;
    return nullptr;
}
// Clicks the title of `title`'s menu where the bar shows it; the menu, or nullptr when the bar has
// no such menu or the click could not be made. The caller waits for the menu to open.
inline QMenu* clickMenuTitle(QMenuBar* bar, const QString& title) {
    QAction* entry = menuTitle(bar, title);
    if (!entry || !entry->menu()) return nullptr;
    return click(bar->mapToGlobal(bar->actionGeometry(entry).center())) ? entry->menu() : nullptr;
}

// Where the screen shows the part `r` of the widget `shownIn` (its window on top there): its middle,
// or where another window lies over that, the middle of the first piece of it, 8 pixels wide and
// high, that the screen shows; nullopt when it shows none.
inline std::optional<QPoint> seenIn(QWidget* shownIn, const QRect& r) {
    const unsigned long window = shownIn->window()->winId();
    if (windowAt(shownIn->mapToGlobal(r.center())) == window) return shownIn->mapToGlobal(r.center());
    for (int y = r.top() + 4; y <= r.bottom() - 3; y += 2)
        for (int x = r.left() + 4; x <= r.right() - 3; x += 2) {
            const QPoint at = shownIn->mapToGlobal(QPoint(x, y));
            bool seen = true;
            for (int dy = -4; dy <= 3 && seen; dy += 7)
                for (int dx = -4; dx <= 3 && seen; dx += 7) seen = windowAt(at + QPoint(dx, dy)) == window;
            if (seen && windowAt(at) == window) return at;
        }
    return std::nullopt;
}

// Clicks `entry` with the pointer as the operator does: the menu bar title, each submenu, the entry,
// each where the screen shows it (a title that another window partly covers, on the piece of it in
// sight); an entry of the menu bar itself where the bar shows it, or behind the bar's extension
// button when the bar has no room for it. False when a step is not there to click: a title or entry
// without a size, or not wholly inside the bar or menu that shows it.
inline bool clickMenuEntry(QMainWindow& main, QAction* entry) {
    QMenuBar* bar = main.menuBar();
    const std::vector<QMenu*> chain = menuChain(bar, entry);
    if (!entry->isVisible() || !entry->isEnabled()) return false;
    const auto clickIn = [](QWidget* shownIn, const QRect& r) {
        if (r.isEmpty() || !shownIn->rect().contains(r)) return false;
        const std::optional<QPoint> at = seenIn(shownIn, r);
        return click(at.value_or(shownIn->mapToGlobal(r.center())));
    };
    if (chain.empty()) {
        if (!bar->actions().contains(entry)) return false;
        const QRect r = bar->actionGeometry(entry);
        if (!r.isEmpty()) return clickIn(bar, r);
        auto* more = bar->findChild<QWidget*>("qt_menubar_ext_button");
        if (!more || !more->isVisible() || !clickIn(more, more->rect())) return false;
        QMenu* extension = shownMenuHolding(entry, 5000);
        // Once the screen shows it there, as for the menus below.
        return extension && QTest::qWaitFor([extension, entry] {
                   return windowAt(extension->mapToGlobal(extension->actionGeometry(entry).center())) == extension->winId();
               }, testwait::scaledMs(5000)) && clickIn(extension, extension->actionGeometry(entry));
    }
    if (!clickIn(bar, bar->actionGeometry(chain.front()->menuAction()))) return false;
    for (size_t i = 0; i < chain.size(); ++i) {
        QMenu* open = chain[i];
        QAction* next = i + 1 < chain.size() ? chain[i + 1]->menuAction() : entry;
        // Shown by Qt is not yet shown on the screen: the X server maps the menu when the program's
        // requests reach it, and a click before then lands on the window below, where it closes
        // the menu.
        const auto onScreen = [open, next] {
            return open->isVisible() && windowAt(open->mapToGlobal(open->actionGeometry(next).center())) == open->winId();
        };
        if (!QTest::qWaitFor(onScreen, testwait::scaledMs(5000))) return false;
        if (!clickIn(open, open->actionGeometry(next))) return false;
    }
    return true;
}

}  // namespace xpointer
