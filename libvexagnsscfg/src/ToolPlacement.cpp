#include "ToolPlacement.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QRegion>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include <xcb/xcb.h>

namespace vexacfg {

namespace {

// The program's own connection to the X server; null off X.
xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window the X server gives the keyboard to now; nullopt when it does not answer.
std::optional<xcb_window_t> keyboardWindow(xcb_connection_t* connection) {
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) return std::nullopt;
    const xcb_window_t window = focus->focus;
    std::free(focus);
    return window;
}

// Asks the X server to give `w` the keyboard, the request stamped `time`.
void askKeyboard(xcb_connection_t* connection, const QWidget* w, xcb_timestamp_t time) {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()), time);
    xcb_flush(connection);
}

// The window at the root of `w`'s owners: the tool's main window for every window of the tool.
QWidget* rootOwner(QWidget* w) {
    while (w && w->parentWidget()) w = w->parentWidget()->window();
    return w;
}

// The least of a window that stays in sight for a click to bring it up again.
constexpr int kSeenPiece = 24;
// The least of a menu title that stays in sight for the pointer to hit it: a click on it opens its
// menu above every window, so the title is as usable as if nothing lay over the rest of it; a
// sliver of a few pixels is no target.
constexpr int kClickablePiece = 8;

// Whether `r` keeps a piece at least `least` pixels wide and high outside `place` (beside, above
// or below it).
bool pieceBeside(const QRect& r, const QRect& place, int least) {
    if (!r.intersects(place)) return r.width() >= least && r.height() >= least;
    const QRect strips[] = {QRect(QPoint(r.left(), r.top()), QPoint(place.left() - 1, r.bottom())),
                            QRect(QPoint(place.right() + 1, r.top()), QPoint(r.right(), r.bottom())),
                            QRect(QPoint(r.left(), r.top()), QPoint(r.right(), place.top() - 1)),
                            QRect(QPoint(r.left(), place.bottom() + 1), QPoint(r.right(), r.bottom()))};
    return std::any_of(std::begin(strips), std::end(strips),
                       [&](const QRect& s) { return s.width() >= least && s.height() >= least; });
}

bool isPopup(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// Whether `w` belongs to `owner` as a window manager sees it: a dialog or tool window of its
// (transient for it), which the window manager keeps above it. A plain window of the tool (the
// terminal, the stream list) stands beside the main window in the same layer.
bool ownedBy(const QWidget* w, const QWidget* owner) {
    if (!w->parentWidget() || w->parentWidget()->window() != owner) return false;
    switch (w->windowType()) {
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
        case Qt::Drawer:
        case Qt::SplashScreen:
            return true;
        default:
            return false;
    }
}

// Whether `w` stays above `other` whatever is clicked: it belongs to it, directly or through
// another window.
bool keptAbove(const QWidget* w, const QWidget* other) {
    while (w->parentWidget()) {
        const QWidget* owner = w->parentWidget()->window();
        if (!ownedBy(w, owner)) return false;
        if (owner == other) return true;
        w = owner;
    }
    return false;
}

// The tool's other windows on the screen: owned by the same main window, shown, no menus or lists.
std::vector<QWidget*> otherToolWindows(QWidget* w, QWidget* root) {
    std::vector<QWidget*> others;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != w && t->isVisible() && !isPopup(t) && rootOwner(t) == root) others.push_back(t);
    return others;
}

QRect onScreen(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// The titles of a window's menu bar, where the screen shows them, one each.
std::vector<QRect> menuTitles(const QWidget* window) {
    std::vector<QRect> titles;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->isVisible() && bar->window() == window)
            for (QAction* a : bar->actions())
                if (a->isVisible()) titles.emplace_back(bar->mapToGlobal(bar->actionGeometry(a).topLeft()), bar->actionGeometry(a).size());
    return titles;
}

// Whether the operator works with the widget: it takes the keyboard or a click (buttons, boxes,
// lists, edits). A button may take no keyboard and still be clicked: the main window's Close.
bool isControl(const QWidget* c) { return c->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(c); }

// What the operator works with in a window besides its menu titles, where the screen has it: its
// controls, one each (not the parts of one, a box's edit or a list's scroll bars, counted apart).
std::vector<QRect> controls(const QWidget* window) {
    std::vector<QRect> found;
    for (const QWidget* c : window->findChildren<QWidget*>()) {
        if (c->window() != window || !c->isVisible() || !isControl(c)) continue;
        bool part = false;
        for (const QWidget* p = c->parentWidget(); p && p != window && !part; p = p->parentWidget()) part = isControl(p);
        if (!part) found.push_back(onScreen(c));
    }
    return found;
}

bool windowManagerRunning() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;   // the window system places and stacks
    xcb_connection_t* connection = xConnection();
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup) return true;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kCheck - 1, kCheck), nullptr);
    if (!atom) return false;
    const xcb_atom_t check = atom->atom;
    std::free(atom);
    if (check == XCB_ATOM_NONE) return false;   // no client ever named it: nobody manages the windows
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool running = property && property->format == 32 && xcb_get_property_value_length(property) == 4;
    std::free(property);
    return running;
}

class CentredOnDesktop : public QObject {
public:
    explicit CentredOnDesktop(QWidget* w) : QObject(w), window_(w) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        if (event->type() == QEvent::LayoutRequest && window_->layout()) {
            // To the height its layout now asks for, the fixed width kept; the toolkit would only
            // grow it, and downwards.
            window_->layout()->activate();
            const int height = window_->minimumSizeHint().height();
            if (height > 0 && height != window_->height()) window_->resize(window_->width(), height);
        } else if (event->type() == QEvent::Resize && window_->isVisible() && window_->size() != placed_) {
            placed_ = window_->size();
            CentreOnDesktop(window_);
        } else if (event->type() == QEvent::Show && !event->spontaneous()) {
            placed_ = window_->size();
        }
        return false;
    }

private:
    QWidget* const window_;
    QSize placed_;
};

// The windows in the order the X server stacks them, the lowest first; those it does not know
// (not mapped yet) last, in the order given.
std::vector<QWidget*> inStackingOrder(std::vector<QWidget*> windows) {
    xcb_connection_t* connection = xConnection();
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup) return windows;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_setup_roots_iterator(setup).data->root), nullptr);
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    const auto level = [&](QWidget* w) {
        const auto at = std::find(stack.begin(), stack.end(), static_cast<xcb_window_t>(w->winId()));
        return at - stack.begin();
    };
    std::stable_sort(windows.begin(), windows.end(), [&](QWidget* a, QWidget* b) { return level(a) < level(b); });
    return windows;
}

// Whether `w` is the dialog `waiting` or a window of its own (a box it asked), directly or
// through another window.
bool within(const QWidget* w, const QWidget* waiting) {
    for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == waiting) return true;
    return false;
}

// Where no window manager runs, the keyboard goes to the window a press lands in. The toolkit asks
// the X server for it only when the window is not the one it counts focused, and it counts from
// the focus events it has handled: a window of the tool just shown asks for the keyboard when the
// server maps it, and a press into the window that had the keyboard before, arriving before the
// toolkit has seen that, asks for nothing; the keys then go to the new window. Asked for here
// when the server did not give it, stamped with the press, so that a request for anything done
// after the press still wins over it.
void KeyboardFollowsPress(QWidget* window, const QEvent* event) {
    if (QApplication::activePopupWidget()) return;   // a menu open holds the keys
    QWidget* waiting = QApplication::activeModalWidget();
    if (waiting && !within(window, waiting)) return;   // the dialog waiting for an answer keeps them
    xcb_connection_t* connection = xConnection();
    if (!connection || !window->windowHandle() || !window->windowHandle()->handle()) return;
    const std::optional<xcb_window_t> focus = keyboardWindow(connection);
    if (!focus || *focus == static_cast<xcb_window_t>(window->winId())) return;
    askKeyboard(connection, window, static_cast<xcb_timestamp_t>(static_cast<const QInputEvent*>(event)->timestamp()));
}

class ClickRaise : public QObject {
public:
    explicit ClickRaise(QWidget* tool) : QObject(tool), tool_(tool) { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The second press of a double click comes as a double click alone.
        if ((event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) ||
            !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == last_ || isPopup(window) || rootOwner(window) != tool_) return false;
        // Once a press, however far it travels up the widgets.
        last_ = window;
        QMetaObject::invokeMethod(this, [this] { last_ = nullptr; }, Qt::QueuedConnection);
        if (windowManagerRunning()) return false;
        if (event->spontaneous()) KeyboardFollowsPress(window, event);
        std::vector<QWidget*> shown;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !isPopup(t) && rootOwner(t) == tool_) shown.push_back(t);
        shown = inStackingOrder(std::move(shown));
        raiseWithOwned(window, shown);
        // An open modal dialog above all of them, the one waiting for an answer on top.
        QWidget* waiting = QApplication::activeModalWidget();
        for (QWidget* t : shown)
            if (t->isModal() && t != waiting) raiseWithOwned(t, shown);
        if (waiting && waiting->isVisible() && rootOwner(waiting) == tool_) raiseWithOwned(waiting, shown);
        return false;
    }

private:
    // The window on top, and above it the windows it owns, as they stood among themselves.
    static void raiseWithOwned(QWidget* w, const std::vector<QWidget*>& shown) {
        if (w->windowHandle()) w->windowHandle()->raise();
        for (QWidget* t : shown)
            if (ownedBy(t, w)) raiseWithOwned(t, shown);
    }

    QWidget* const tool_;
    QWidget* last_ = nullptr;
};

// Where no window manager runs, a click into a window of the tool that an open modal dialog of the
// tool blocks makes the toolkit hand that window the keyboard, where the keys then reach nothing:
// the dialog waiting for an answer takes it back, as a window manager keeps it with the dialog.
class ModalKeepsKeyboard : public QObject {
public:
    explicit ModalKeepsKeyboard(QWidget* tool) : QObject(tool), tool_(tool) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (focused) QMetaObject::invokeMethod(this, [this] { takeBack(); }, Qt::QueuedConnection);
        });
    }

private:
    void takeBack() {
        QWidget* waiting = QApplication::activeModalWidget();
        QWindow* focused = QGuiApplication::focusWindow();
        if (!waiting || !waiting->isVisible() || !focused || rootOwner(waiting) != tool_) return;
        QWidget* window = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->windowHandle() == focused) window = t;
        if (!window || isPopup(window) || rootOwner(window) != tool_) return;
        // The dialog itself, or a window of its own (a box it asked), keeps the keys.
        if (within(window, waiting)) return;
        if (windowManagerRunning()) return;
        GiveKeyboard(waiting);
    }

    QWidget* const tool_;
};

class EscapeFromMenuBar : public QObject {
public:
    EscapeFromMenuBar(QWidget* window, QMenuBar* bar) : QObject(bar), window_(window) { bar->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !QApplication::activePopupWidget())
            // After the bar has let go of the keys.
            QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* const window_;
};

}  // namespace

void PlaceClearOfToolWindows(QWidget* w) {
    QWidget* root = rootOwner(w);
    QScreen* screen = w->screen();
    if (!root || root == w || !screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = w->frameGeometry().size().expandedTo(w->size());
    const QPoint asked = w->pos();   // where it was put
    // The tool's other windows, the main window among them, with what the operator works with in
    // each: its menu titles and its other controls, the main window's and the others' alike.
    struct Usable {
        QRect at;
        bool title;      // a menu title: usable while a clickable piece of it is in sight
        bool keptUnder;  // its window stays under the one placed whatever is clicked (RTK diagnostics
                         // belongs to the main window): a click into it does not bring it up
    };
    const std::vector<QWidget*> windows = otherToolWindows(w, root);
    std::vector<QRect> frames;
    std::vector<Usable> usables;
    for (QWidget* t : windows) {
        frames.push_back(t->frameGeometry());
        const bool under = keptAbove(w, t);
        for (const QRect& r : menuTitles(t)) usables.push_back({r, true, under});
        for (const QRect& c : controls(t)) usables.push_back({c, false, under});
    }
    // What of each window no other of the tool's windows can come to lie over: a click into one
    // brings it above the others, but not above the windows that belong to it.
    const auto coverOf = [&](const QWidget* t) {
        QRegion cover;
        for (std::size_t j = 0; j < windows.size(); ++j)
            if (windows[j] != t && !keptAbove(t, windows[j])) cover += frames[j];
        return cover;
    };
    std::vector<QRegion> open;
    for (std::size_t i = 0; i < windows.size(); ++i) open.push_back(QRegion(frames[i]) - coverOf(windows[i]));
    const QRegion overPlaced = coverOf(w);
    // The places looked at: where it was put, against the screen's edges, and against the edges of
    // whatever it keeps clear of (the titles and the piece of each that stays clickable, the
    // controls, the other windows and their sides, the piece of each that stays in sight and the
    // piece of its own that they leave in sight); the best place has each of its sides on one of
    // these or where the window was put.
    std::vector<int> xs{area.left(), area.right() + 1 - size.width(), asked.x()};
    std::vector<int> ys{area.top(), area.bottom() + 1 - size.height(), asked.y()};
    const auto beside = [&](const QRect& r) {
        xs.insert(xs.end(), {r.left() - size.width(), r.right() + 1});
        ys.insert(ys.end(), {r.top() - size.height(), r.bottom() + 1});
    };
    // Its sides `piece` pixels inside those of `r` (outside where negative): it leaves that much of
    // `r` in sight beside it, or keeps that much of its own in sight beside `r`.
    const auto leavingPiece = [&](const QRect& r, int piece) {
        xs.insert(xs.end(), {r.left() + piece, r.right() + 1 - piece - size.width()});
        ys.insert(ys.end(), {r.top() + piece, r.bottom() + 1 - piece - size.height()});
    };
    for (const Usable& u : usables) {
        beside(u.at);
        if (u.title) leavingPiece(u.at, kClickablePiece);
    }
    for (const QRect& r : frames) {
        beside(r);
        leavingPiece(r, 0);   // its sides on theirs: how much it hides of them changes there too
    }
    for (const QRegion& rest : open)
        for (const QRect& r : rest) leavingPiece(r, kSeenPiece);
    for (const QRect& r : overPlaced) leavingPiece(r, -kSeenPiece);
    // Wholly on the screen; a window larger than the screen with its top-left corner on it.
    const auto clamp = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    for (int& x : xs) x = clamp(x, area.left(), area.right() + 1 - size.width());
    for (int& y : ys) y = clamp(y, area.top(), area.bottom() + 1 - size.height());
    for (std::vector<int>* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    // A window of the tool left without a piece that a click can bring up again (the one placed
    // too): whatever lies over it, some of it must stay in sight.
    const auto buried = [&](const QRect& place) {
        std::int64_t n = 0;
        for (const QRegion& rest : open)
            if (std::none_of(rest.begin(), rest.end(), [&](const QRect& r) { return pieceBeside(r, place, kSeenPiece); })) ++n;
        const QRegion own = QRegion(place) - overPlaced;
        if (std::none_of(own.begin(), own.end(), [](const QRect& r) { return r.width() >= kSeenPiece && r.height() >= kSeenPiece; })) ++n;
        return n;
    };
    // What the place leaves the operator unable to use: a control it lies over (a button, box or
    // text is used where it stands, its caption or its text seen), a menu title of which it leaves
    // no clickable piece. Of that, first what no click brings up again while the window stands
    // there, the menus first (each holds many commands).
    struct Unusable {
        std::int64_t menusOutOfReach = 0, controlsOutOfReach = 0, all = 0;
    };
    const auto unusable = [&](const QRect& place) {
        Unusable n;
        for (const Usable& u : usables)
            if (u.title ? !pieceBeside(u.at, place, kClickablePiece) : u.at.intersects(place)) {
                if (u.keptUnder) ++(u.title ? n.menusOutOfReach : n.controlsOutOfReach);
                ++n.all;
            }
        return n;
    };
    const auto covered = [](const std::vector<QRect>& rs, const QRect& place) {
        std::int64_t n = 0;
        for (const QRect& r : rs) n += r.intersects(place) ? 1 : 0;
        return n;
    };
    const auto overlap = [](const std::vector<QRect>& rs, const QRect& place) {
        std::int64_t a = 0;
        for (const QRect& r : rs) {
            const QRect o = r & place;
            a += std::int64_t(o.width()) * o.height();
        }
        return a;
    };
    // The Close buttons of the tool's windows: of places equal in all else, the one that leaves them
    // in sight, the tool's own first (where the screen has no room the tool's Close may lie under
    // its windows, and Escape is then the operator's only other way out).
    const auto closeOf = [](const QWidget* t) -> std::optional<QRect> {
        for (const QAbstractButton* b : t->findChildren<QAbstractButton*>(QStringLiteral("CloseButton")))
            if (b->window() == t && b->isVisible()) return onScreen(b);
        return std::nullopt;
    };
    const std::optional<QRect> toolClose = root->isVisible() ? closeOf(root) : std::nullopt;
    std::vector<QRect> otherCloses;
    for (QWidget* t : windows)
        if (t != root)
            if (const auto c = closeOf(t)) otherCloses.push_back(*c);
    // Windows buried, menus and controls put out of reach, what it makes unusable (the tool's and
    // its other windows' alike), how much of the other windows it hides, the distance from where it
    // was put, then whether it covers the tool's Close and how many of the other windows' Close
    // buttons.
    using Cost = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                            std::int64_t>;
    std::optional<Cost> best;
    QPoint bestAt = asked;
    for (const int x : xs)
        for (const int y : ys) {
            const QRect place(QPoint(x, y), size);
            const std::int64_t away = std::int64_t(x - asked.x()) * (x - asked.x()) + std::int64_t(y - asked.y()) * (y - asked.y());
            const std::int64_t overClose = toolClose && toolClose->intersects(place) ? 1 : 0;
            const Unusable lost = unusable(place);
            const Cost cost{buried(place), lost.menusOutOfReach, lost.controlsOutOfReach, lost.all, overlap(frames, place), away,
                            overClose, covered(otherCloses, place)};
            if (!best || cost < *best) best = cost, bestAt = place.topLeft();
        }
    w->move(bestAt);
}

void KeepCentredOnDesktop(QWidget* w) {
    new CentredOnDesktop(w);
    new placement::OnShow(w, placement::Where::Desktop);
}

void RaiseOnClick(QWidget* tool) { new ClickRaise(tool); }

void ModalKeepsKeyboardOf(QWidget* tool) { new ModalKeepsKeyboard(tool); }

void CloseOnEscapeFromMenuBar(QWidget* w) {
    for (QMenuBar* bar : w->findChildren<QMenuBar*>())
        if (bar->window() == w) new EscapeFromMenuBar(w, bar);
}

void CloseOnEscape(QWidget* w) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
    CloseOnEscapeFromMenuBar(w);
}

void GiveKeyboard(QWidget* w) {
    w->activateWindow();   // Qt's own record of the active window, and the request a window manager takes
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !w->isVisible()) return;
    xcb_connection_t* connection = xConnection();
    if (connection) askKeyboard(connection, w, XCB_CURRENT_TIME);
}

void HandKeyboardOnFrom(QWidget* closed) {
    QWidget* tool = rootOwner(closed);
    if (!tool || tool == closed || !tool->isVisible()) return;
    if (windowManagerRunning()) {
        // The window manager stacks the windows: the keyboard goes back to the window the one closed
        // belongs to, where no other window has it (Qt may still count the owner active while the
        // server has moved the keyboard away).
        QWidget* active = QApplication::activeWindow();
        QWidget* owner = closed->parentWidget()->window();
        if ((!active || active == closed || active == owner) && owner->isVisible()) GiveKeyboard(owner);
        return;
    }
    if (QApplication::activePopupWidget()) return;   // a menu open holds the keys
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    // Whether the keyboard went with the window closed is the server's to say, not Qt's active
    // window: a press on the Close of a window under another gives it the keyboard, and the release
    // closes it before Qt has heard of the move. The server has unmapped the window by now (the
    // request went before this one), and given the keyboard to the root if the window had it.
    const std::optional<xcb_window_t> focus = keyboardWindow(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (!focus || (*focus != root && *focus != XCB_NONE && *focus != XCB_INPUT_FOCUS_POINTER_ROOT)) return;
    // The window on top: of the program's windows shown (menus and lists aside, and those that take
    // no keys), the one the server stacks highest.
    std::vector<QWidget*> shown;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != closed && t->isVisible() && !isPopup(t) && !(t->windowFlags() & Qt::WindowDoesNotAcceptFocus) &&
            t->windowHandle() && t->windowHandle()->handle())
            shown.push_back(t);
    if (shown.empty()) return;
    GiveKeyboard(inStackingOrder(std::move(shown)).back());
}

void BringUp(QWidget* w) {
    const bool shown = w->isVisible();
    w->show();
    w->raise();
    if (!shown) return;
    // No show event: the keyboard is asked for here.
    if (windowManagerRunning()) w->activateWindow();
    else GiveKeyboard(w);
}

}  // namespace vexacfg
