#include "ToolPlacement.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QRegion>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include <xcb/xcb.h>

namespace vexacfg {

namespace {

// The window at the root of `w`'s owners: the tool's main window for every window of the tool.
QWidget* rootOwner(QWidget* w) {
    while (w && w->parentWidget()) w = w->parentWidget()->window();
    return w;
}

// The least of a window that stays in sight for a click to bring it up again.
constexpr int kSeenPiece = 24;

bool isPopup(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// The tool's other windows on the screen: owned by the same main window, shown, no menus or lists.
std::vector<QWidget*> otherToolWindows(QWidget* w, QWidget* root) {
    std::vector<QWidget*> others;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t != w && t->isVisible() && !isPopup(t) && rootOwner(t) == root) others.push_back(t);
    return others;
}

QRect onScreen(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// The titles of a window's menu bar, where the screen shows them.
QRegion menuTitles(const QWidget* window) {
    QRegion titles;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->isVisible() && bar->window() == window)
            for (QAction* a : bar->actions())
                if (a->isVisible()) titles += QRect(bar->mapToGlobal(bar->actionGeometry(a).topLeft()), bar->actionGeometry(a).size());
    return titles;
}

// What the operator works with in a window: whatever takes the keyboard or a click (buttons,
// boxes, lists, edits) and its menu titles.
QRegion controls(const QWidget* window) {
    QRegion region = menuTitles(window);
    for (const QWidget* c : window->findChildren<QWidget*>())
        if (c->window() == window && c->isVisible() && c->focusPolicy() != Qt::NoFocus) region += onScreen(c);
    return region;
}

std::int64_t areaOf(const QRegion& r) {
    std::int64_t a = 0;
    for (const QRect& rect : r) a += std::int64_t(rect.width()) * rect.height();
    return a;
}

bool windowManagerRunning() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;   // the window system places and stacks
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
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

class ClickRaise : public QObject {
public:
    explicit ClickRaise(QWidget* tool) : QObject(tool), tool_(tool) { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == last_ || isPopup(window) || rootOwner(window) != tool_) return false;
        // Once a press, however far it travels up the widgets.
        last_ = window;
        QMetaObject::invokeMethod(this, [this] { last_ = nullptr; }, Qt::QueuedConnection);
        if (windowManagerRunning()) return false;
        if (window != tool_ && window->windowHandle()) window->windowHandle()->raise();
        for (QWidget* t : otherToolWindows(window, tool_))
            if (t->isModal() && t->windowHandle()) t->windowHandle()->raise();
        return false;
    }

private:
    QWidget* const tool_;
    QWidget* last_ = nullptr;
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
    const QRegion titles = root->isVisible() ? menuTitles(root) : QRegion();
    QRegion others, otherControls;
    std::vector<int> xs{area.left(), area.right() + 1 - size.width(), w->x()};
    std::vector<int> ys{area.top(), area.bottom() + 1 - size.height(), w->y()};
    const std::vector<QWidget*> windows = otherToolWindows(w, root);
    for (QWidget* t : windows) {
        const QRect r = t->frameGeometry();
        others += r;
        otherControls += controls(t);
        xs.insert(xs.end(), {r.left() - size.width(), r.right() + 1});
        ys.insert(ys.end(), {r.top() - size.height(), r.bottom() + 1});
    }
    for (const QRect& t : titles) {
        xs.insert(xs.end(), {t.left() - size.width(), t.right() + 1});
        ys.insert(ys.end(), {t.top() - size.height(), t.bottom() + 1});
    }
    // Wholly on the screen; a window larger than the screen with its top-left corner on it.
    const auto clamp = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    for (int& x : xs) x = clamp(x, area.left(), area.right() + 1 - size.width());
    for (int& y : ys) y = clamp(y, area.top(), area.bottom() + 1 - size.height());
    // A window of the tool left without a piece that a click can bring up again: whatever lies
    // over it, some of it must stay in sight.
    const auto buried = [&](const QRect& place) {
        std::int64_t n = 0;
        for (QWidget* t : windows) {
            QRegion rest = QRegion(t->frameGeometry()) - place;
            for (QWidget* u : windows)
                if (u != t && u != root) rest -= u->frameGeometry();
            bool seen = false;
            for (const QRect& r : rest) seen = seen || (r.width() >= kSeenPiece && r.height() >= kSeenPiece);
            if (!seen) ++n;
        }
        return n;
    };
    using Cost = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    std::optional<Cost> best;
    QPoint bestAt = w->pos();
    for (const int x : xs)
        for (const int y : ys) {
            const QRect place(QPoint(x, y), size);
            const std::int64_t corner = std::int64_t(x - area.left()) * (x - area.left()) + std::int64_t(y - area.top()) * (y - area.top());
            const Cost cost{areaOf(titles & place), buried(place), areaOf(otherControls & place), areaOf(others & place), corner};
            if (!best || cost < *best) best = cost, bestAt = place.topLeft();
        }
    w->move(bestAt);
}

void KeepCentredOnDesktop(QWidget* w) {
    new CentredOnDesktop(w);
    new placement::OnShow(w, true);
}

void RaiseOnClick(QWidget* tool) { new ClickRaise(tool); }

void CloseOnEscape(QWidget* w) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
    for (QMenuBar* bar : w->findChildren<QMenuBar*>()) new EscapeFromMenuBar(w, bar);
}

void GiveKeyboard(QWidget* w) {
    w->activateWindow();   // Qt's own record of the active window, and the request a window manager takes
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !w->isVisible()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

}  // namespace vexacfg
