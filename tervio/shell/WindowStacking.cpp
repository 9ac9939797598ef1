#include "WindowStacking.h"

#include "CommandServices.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// The program's own connection to the X server; null off X.
xcb_connection_t* XConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window the X server gives the keyboard to now; nullopt when it does not answer.
std::optional<xcb_window_t> KeyboardWindow(xcb_connection_t* connection) {
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) return std::nullopt;
    const xcb_window_t window = focus->focus;
    std::free(focus);
    return window;
}

// Asks the X server to give `w` the keyboard, the request stamped `time`.
void AskKeyboard(xcb_connection_t* connection, const QWidget* w, xcb_timestamp_t time) {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()), time);
    xcb_flush(connection);
}

// Whether the X server leaves the keyboard to no window that takes keys: to none, to whatever lies
// under the pointer, or to a root window, where it puts the keyboard when the window that had it
// goes (its revert-to-parent).
bool KeyboardWithNoWindow(xcb_connection_t* connection) {
    const std::optional<xcb_window_t> focus = KeyboardWindow(connection);
    if (!focus) return false;
    if (*focus == XCB_NONE || *focus == XCB_INPUT_FOCUS_POINTER_ROOT) return true;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots))
        if (roots.data->root == *focus) return true;
    return false;
}

bool OwnedBy(const QWidget* w, const QWidget* owner) {
    for (; w; w = w->parentWidget())
        if (w == owner) return true;
    return false;
}

// Whether `w` is kept above `owner` as a window manager keeps the windows that belong to a window:
// `owner` itself, its dialogs, tool windows, boxes and menus, and theirs. A plain window with an
// owner (the lent configuration tool's terminal and stream list) stands beside it instead, as the
// tool itself has it: a click into either brings that one over the other, at the first click.
bool KeptAbove(const QWidget* w, const QWidget* owner) {
    for (; w && w != owner; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowType() == Qt::Window) return false;
    return w != nullptr;
}

bool Kept(const QPointer<QWidget>& w) { return w && w->isVisible() && w->isWindow(); }

// Asked to stay on top (the configuration tool's main window, the NTRIP window, a progress
// window), itself or through a window that owns it.
bool StaysOnTop(const QWidget* w) {
    for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->windowFlags() & Qt::WindowStaysOnTopHint) return true;
    return false;
}

// A window of no owner that is not asked to stay on top: the program's main window, which fills
// the screen. It lies under every window it owns and every window asked to stay on top, even when
// it is clicked into: over them it would hide them whole, and without a window manager nothing
// (no taskbar, no dragging aside) would bring them back.
bool LiesUnder(const QWidget* w) {
    return TWindowStacking::LayerOf(w) == TWindowStacking::TLayer::Plain && !StaysOnTop(w);
}

// Whether the modal window `box`, waiting for an answer, keeps the keyboard from the window `w`:
// every window but its own (the windows it owns, the menus and lists) when it is modal to the
// application, as the program's boxes and dialogs are; the windows it belongs to when it is modal
// to its window only, which leaves the others free to take the keyboard.
bool Blocks(const QWidget* box, const QWidget* w) {
    if (w == box || OwnedBy(w, box) || TWindowStacking::LayerOf(w) == TWindowStacking::TLayer::Popup) return false;
    switch (box->windowModality()) {
        case Qt::ApplicationModal: return true;
        case Qt::WindowModal: return OwnedBy(box, w);
        default: return false;
    }
}

// The place a window is asked to come up at (a TCentreOn), and the corner it was last put at.
constexpr const char* kCentreOn = "tervioCentreOn";
constexpr const char* kPlacedAt = "tervioPlacedAt";

QRect ScreenArea(const QWidget* w) {
    const QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The shown window that `window` is centred on; null for the screen.
const QWidget* Anchor(const QWidget* window, TCentreOn on) {
    if (on == TCentreOn::Screen) return nullptr;
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (on == TCentreOn::MainWindow)
        while (owner && owner->parentWidget()) owner = owner->parentWidget()->window();
    return owner && owner->isVisible() ? owner : nullptr;
}

// Stacks the windows of `order` (from the bottom up) on the display: the top one raised, each
// other put right below the one meant to lie above it. A window already where it belongs stays
// there, so that no window passes even for a moment over one that is to stay above it: raising
// them one by one from the bottom would bring the main window over an open box each time the
// windows are restacked, and a click at that moment would land on the main window.
void StackFromTheTop(const std::vector<QWidget*>& order) {
    xcb_connection_t* connection = XConnection();
    if (!connection) return;
    xcb_window_t above = XCB_NONE;
    for (auto w = order.rbegin(); w != order.rend(); ++w) {
        const QWindow* handle = (*w)->windowHandle();
        if (!handle || !handle->handle()) continue;   // not made on the display yet
        const auto id = static_cast<xcb_window_t>(handle->winId());
        if (above == XCB_NONE) {
            const uint32_t mode = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        } else {
            const uint32_t below[] = {above, XCB_STACK_MODE_BELOW};
            xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below);
        }
        above = id;
    }
    xcb_flush(connection);
}

}  // namespace

void CentreWhenShown(QWidget* window, TCentreOn on) { window->setProperty(kCentreOn, static_cast<int>(on)); }

QPoint CentredCorner(const QRect& area, const QSize& size, const QRect& screen) {
    int x = area.x() + area.width() / 2 - size.width() / 2;
    int y = area.y() + area.height() / 2 - size.height() / 2;
    if (!screen.isEmpty()) {
        x = std::max(screen.x(), std::min(x, screen.x() + screen.width() - size.width()));
        y = std::max(screen.y(), std::min(y, screen.y() + screen.height() - size.height()));
    }
    return {x, y};
}

bool TWindowStacking::Place(QWidget* w, bool shown) {
    if (LayerOf(w) == TLayer::Popup ||
        (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return false;
    // Still where it was put: a window that grows while it is shown (its texts filled on showing)
    // keeps its middle, and a dialog shown again is centred again, as Qt centres it each time.
    const QVariant placedAt = w->property(kPlacedAt);
    const bool stillPlaced = placedAt.isValid() && placedAt.toPoint() == w->pos();
    const QVariant asked = w->property(kCentreOn);
    TCentreOn on = TCentreOn::Owner;
    if (asked.isValid()) {
        on = static_cast<TCentreOn>(asked.toInt());
        if (!shown && !stillPlaced) return false;
    } else if (!qobject_cast<QDialog*>(w) || !(stillPlaced || (shown && !w->testAttribute(Qt::WA_Moved)))) {
        // A window with a place of its own keeps it; only dialogs are centred unasked.
        return false;
    }
    const QRect screen = ScreenArea(w);
    const QWidget* anchor = Anchor(w, on);
    const QPoint corner = CentredCorner(anchor ? anchor->geometry() : screen, w->size(), screen);
    // Moved before the dialog's own showing, so that Qt's placement leaves it where it is.
    w->move(corner);
    w->setProperty(kPlacedAt, corner);
    return true;
}

TWindowStacking::TWindowStacking(QObject* owner) : QObject(owner) {
    setObjectName("WindowStacking");
    xcb_ = QGuiApplication::platformName() == QLatin1String("xcb");
    stacking_ = xcb_ && !X11WindowManagerRunning();
    if (qApp) qApp->installEventFilter(this);
    if (qApp && xcb_) qApp->installNativeEventFilter(this);
}

TWindowStacking::TLayer TWindowStacking::LayerOf(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return TLayer::Popup;
    if (window->isModal()) return TLayer::Modal;
    // A window manager keeps a window above the one that owns it (its transient parent).
    if (window->parentWidget()) return TLayer::Owned;
    return TLayer::Plain;
}

bool TWindowStacking::AnyKeptShown() const {
    int plain = 0;
    for (const QPointer<QWidget>& w : shown_)
        if (w && w->isVisible() && (LayerOf(w) != TLayer::Plain || ++plain > 1)) return true;
    return false;
}

void TWindowStacking::Up(QWidget* window) {
    // The main window rises among the windows that lie under the others only: the windows it owns
    // keep their order with the others (a click into it does not bring the status window over the
    // configuration tool the operator clicked last).
    if (LiesUnder(window)) {
        const auto at = std::find(shown_.begin(), shown_.end(), window);
        if (at != shown_.end()) std::rotate(at, at + 1, shown_.end());
        return;
    }
    const auto mine = std::stable_partition(shown_.begin(), shown_.end(),
                                            [window](const QPointer<QWidget>& w) { return !KeptAbove(w, window); });
    std::stable_partition(mine, shown_.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

bool TWindowStacking::ToTop(QWidget* window) {
    const TLayer layer = LayerOf(window);
    if (layer != TLayer::Plain && layer != TLayer::Owned) return false;
    const std::vector<QPointer<QWidget>> before = shown_;
    Up(window);
    return shown_ != before;
}

std::vector<QWidget*> TWindowStacking::PlainAndOwned() const {
    std::vector<QWidget*> order;
    for (const QPointer<QWidget>& w : shown_)
        if (Kept(w) && (LayerOf(w) == TLayer::Plain || LayerOf(w) == TLayer::Owned)) order.push_back(w);
    std::stable_partition(order.begin(), order.end(), [](const QWidget* w) { return LiesUnder(w); });
    return order;
}

QWidget* TWindowStacking::TopKept() const {
    QWidget* top = nullptr;
    for (const QPointer<QWidget>& w : shown_)
        if (Kept(w) && LayerOf(w) == TLayer::Modal) top = w;
    if (top) return top;
    const std::vector<QWidget*> order = PlainAndOwned();
    return order.empty() ? nullptr : order.back();
}

bool TWindowStacking::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click raises the window clicked into even when it is active already.
            if (stacking_ && watched->isWidgetType()) {
                QWidget* window = static_cast<QWidget*>(watched)->window();
                if (ToTop(window)) Schedule();
                if (event->spontaneous()) KeyboardFollowsPress(window, static_cast<QInputEvent*>(event)->timestamp());
            }
            return false;
        default:
            return false;
    }
    if (!xcb_ || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w->windowType() == Qt::Desktop) return false;
    switch (event->type()) {
        case QEvent::Show: {
            std::erase(shown_, w);
            shown_.emplace_back(w);
            Up(w);   // a window shown again keeps the windows it owns above it
            // A window manager may have come or gone since: looked at once per window shown (not
            // for the menus, which come and go with every click).
            if (LayerOf(w) != TLayer::Popup) stacking_ = !X11WindowManagerRunning();
            if (stacking_ && !event->spontaneous()) Place(w, true);
            Schedule();
            break;
        }
        case QEvent::Hide:
            std::erase(shown_, w);
            // Whether it had the keyboard is the display's to say, not Qt's active window: a click
            // into a window under another gives it the keyboard at the press, and a Close clicked
            // there hides it at the release, before Qt has heard of the move.
            if (LayerOf(w) != TLayer::Popup) handBack_ = true;
            // The box below the one closed takes the keyboard back, or whatever is on top.
            if (AnyKeptShown() || handBack_) Schedule();
            break;
        case QEvent::WindowActivate:
            // Clicked into, or activated by the program: on top of its layer from now on.
            if ((stacking_ && ToTop(w)) || AnyKeptShown()) Schedule();
            break;
        case QEvent::Resize:
            if (stacking_ && w->isVisible()) Place(w, false);
            if (AnyKeptShown()) Schedule();
            break;
        case QEvent::ZOrderChange:
            if (restacking_) break;
            // Raised by the program (the main window brought up again while a box is open): what is
            // kept above it goes back at once, with the raise, not a turn of the event loop later.
            // In between the raised window would lie over the box while the screen still shows the
            // box (nothing is drawn there until the raised window repaints), and a click on the
            // box would land on the window it blocks, where it is lost.
            if (stacking_ && AnyKeptShown()) {
                Restack();
                break;
            }
            [[fallthrough]];
        default:
            // The main window raised, activated, maximised, moved or resized: whatever is kept
            // above it goes back on top.
            if (AnyKeptShown()) Schedule();
            break;
    }
    return false;
}

bool TWindowStacking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!stacking_ || keyboardCheck_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* in = static_cast<const xcb_focus_in_event_t*>(message);
    // Keys that only follow the pointer, and a menu's hold on them, leave the keyboard where it is.
    if (in->detail == XCB_NOTIFY_DETAIL_POINTER || in->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
        in->detail == XCB_NOTIFY_DETAIL_NONE || in->mode == XCB_NOTIFY_MODE_GRAB || in->mode == XCB_NOTIFY_MODE_UNGRAB)
        return false;
    const QWidget* box = QApplication::activeModalWidget();
    const QWidget* w = QWidget::find(static_cast<WId>(in->event));
    if (!box || !w || !Blocks(box, w->window())) return false;
    // Qt gives the keyboard to the window a click lands in and, that window blocked, passes it on
    // to the box: whether the box has it in the end is known once Qt has made both requests.
    keyboardCheck_ = true;
    QMetaObject::invokeMethod(this, [this] { KeepKeyboardWithBox(); }, Qt::QueuedConnection);
    return false;
}

void TWindowStacking::KeyboardFollowsPress(QWidget* window, quint64 pressed) {
    // Once a press, however far it travels up the widgets.
    if (pressed == lastPress_) return;
    lastPress_ = pressed;
    if (QApplication::activePopupWidget() || LayerOf(window) == TLayer::Popup ||
        (window->windowFlags() & Qt::WindowDoesNotAcceptFocus) || !window->windowHandle() || !window->windowHandle()->handle())
        return;
    // A box waiting for an answer keeps the keyboard (KeepKeyboardWithBox).
    if (const QWidget* box = QApplication::activeModalWidget(); box && Blocks(box, window)) return;
    xcb_connection_t* connection = XConnection();
    if (!connection) return;
    // Qt asks the display for the keyboard on a press only into a window other than the one it
    // counts focused, and it counts from the focus events it has handled: a window just shown takes
    // the keyboard when the display maps it, and a press into the window that had it before, come
    // before the program has handled that, asked for nothing and left the keys with the new window.
    const std::optional<xcb_window_t> focus = KeyboardWindow(connection);
    if (!focus || *focus == static_cast<xcb_window_t>(window->winId())) return;
    // Stamped with the press: whatever is asked for after it still wins.
    AskKeyboard(connection, window, static_cast<xcb_timestamp_t>(pressed));
}

void TWindowStacking::KeepKeyboardWithBox() {
    keyboardCheck_ = false;
    QWidget* box = QApplication::activeModalWidget();
    if (!stacking_ || !box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    xcb_connection_t* connection = XConnection();
    if (!connection) return;
    const std::optional<xcb_window_t> focus = KeyboardWindow(connection);
    const QWidget* holder = focus ? QWidget::find(static_cast<WId>(*focus)) : nullptr;
    if (!holder || !Blocks(box, holder->window())) return;
    // Qt asks for the keyboard with the time of the last event it has seen, which the display
    // refuses once the keyboard has moved at a later time: by the display itself (the window that
    // had it unmapped) or for a request stamped "now" (the lent tool gives its windows the keyboard
    // so). The keys then stay with the blocked window, where Qt drops them. Asked for once, stamped
    // now: a later move to a blocked window is looked at again, a move to the box is not.
    AskKeyboard(connection, box, XCB_CURRENT_TIME);
}

void TWindowStacking::Schedule() {
    if (!stacking_ || scheduled_) return;
    scheduled_ = true;
    // After the event's own handling: a window is mapped only after its show event, and the
    // window system takes the raise in the order the requests were made.
    QMetaObject::invokeMethod(this, [this] { Restack(); }, Qt::QueuedConnection);
}

void TWindowStacking::Restack() {
    scheduled_ = false;
    std::erase_if(shown_, [](const QPointer<QWidget>& w) { return !Kept(w); });
    if (!stacking_) return;

    // The plain and owned windows in the order they were shown or since raised, each below the
    // windows it owns, the main window under them all; then the modal windows in the order they
    // were shown and the pop-ups, the active modal window and the active pop-up last, as Qt's own
    // modal and pop-up stacks have them.
    const auto layer = [this](TLayer l, QWidget* active) {
        std::vector<QWidget*> ws;
        for (const QPointer<QWidget>& w : shown_)
            if (LayerOf(w) == l && w != active) ws.push_back(w);
        if (active && active->isVisible() && active->isWindow() && LayerOf(active) == l) ws.push_back(active);
        return ws;
    };
    std::vector<QWidget*> order = PlainAndOwned();
    const std::vector<QWidget*> modal = layer(TLayer::Modal, QApplication::activeModalWidget());
    const std::vector<QWidget*> popups = layer(TLayer::Popup, QApplication::activePopupWidget());
    order.insert(order.end(), modal.begin(), modal.end());
    order.insert(order.end(), popups.begin(), popups.end());

    restacking_ = true;
    StackFromTheTop(order);
    restacking_ = false;

    // The top modal window has the keyboard, so that Return and Escape answer it; an open menu
    // or list keeps it while it is open, and so does a window the modal one owns. Asked for even
    // when Qt holds the box active: a window it blocks may have taken the display's keyboard
    // (activated by the program after the box came), and Qt drops the keys sent to it.
    const bool handBack = std::exchange(handBack_, false);
    if (QApplication::activePopupWidget()) return;
    if (modal.empty()) {
        if (handBack) HandKeyboardOn();
        return;
    }
    QWidget* top = modal.back();
    QWidget* active = QApplication::activeWindow();
    if (active == top || !OwnedBy(active, top)) top->activateWindow();
}

void TWindowStacking::HandKeyboardOn() {
    // A window closed with the keyboard: the display has given it to its root, where no key
    // reaches the program, until something is clicked. The window on top takes it, as a window
    // manager gives it; a window that has it already (just shown, or clicked) keeps it.
    QWidget* top = TopKept();
    xcb_connection_t* connection = XConnection();
    if (!top || !connection || !KeyboardWithNoWindow(connection)) return;
    // Asked as Qt asks, stamped with the last event the program has seen, so that a press the
    // display has had but the program not yet handled still moves the keyboard after it.
    top->activateWindow();
    // The display refuses a request stamped before its last move of the keyboard, which a request
    // stamped "now" may have made after that event (the lent tool gives its windows the keyboard
    // so): asked again, stamped now. Not for a window the display has not mapped yet (Qt asks for
    // it when the display maps it) nor one that takes no keys.
    if ((top->windowFlags() & Qt::WindowDoesNotAcceptFocus) || !top->windowHandle() || !top->windowHandle()->isExposed() ||
        !KeyboardWithNoWindow(connection))
        return;
    AskKeyboard(connection, top, XCB_CURRENT_TIME);
}
