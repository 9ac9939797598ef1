// Where the tool's windows open and how the operator closes them, also on an in-cab screen that
// runs no window manager: there nothing places a new window (it would open in the screen's
// top-left corner, over the tool's menu bar), draws a close box or closes a window by a key, so
// the tool does all three itself.
#pragma once
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

namespace vexacfg {

// Moves the window `w` so that it stands centred on the desktop it is shown on.
inline void CentreOnDesktop(QWidget* w) {
    QScreen* screen = w->parentWidget() ? w->parentWidget()->screen() : w->screen();
    if (!screen) return;
    QRect place(QPoint(0, 0), w->frameGeometry().size().expandedTo(w->size()));
    place.moveCenter(screen->availableGeometry().center());
    w->move(place.topLeft());   // a window's position is its frame's
}

// A window that leaves the tool's menus usable (shown without modality) must not lie over them:
// centred on the desktop it would cover the menu bar of the tool, which is centred there too. It
// keeps its column and moves just below the menu bar, or else just above it, where the screen has
// the room; a window too tall for either keeps its row and moves beside the tool, right or else
// left; on a screen too small for any of these it stays centred.
inline void KeepOffOwnersMenus(QWidget* w) {
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    const QMenuBar* bar = owner && owner->isVisible() ? owner->findChild<QMenuBar*>() : nullptr;
    QScreen* screen = w->screen();
    if (!bar || !bar->isVisible() || !screen) return;
    const QRect menus(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    QRect place(w->pos(), w->frameGeometry().size().expandedTo(w->size()));
    if (!place.intersects(menus)) return;
    const QRect area = screen->availableGeometry();
    const QRect tool = owner->frameGeometry();
    if (menus.bottom() + 1 + place.height() <= area.bottom() + 1)
        place.moveTop(menus.bottom() + 1);
    else if (menus.top() - place.height() >= area.top())
        place.moveBottom(menus.top() - 1);
    else if (tool.right() + 1 + place.width() <= area.right() + 1)
        place.moveLeft(tool.right() + 1);
    else if (tool.left() - place.width() >= area.left())
        place.moveRight(tool.left() - 1);
    else
        return;
    w->move(place.topLeft());
}

// Gives the window `w` the keyboard. Under X without a window manager this is asked of the server
// itself, stamped "now": Qt stamps its request with the time of the last event it saw (the click
// that closed a window), and the server ignores a request older than its last change of the
// keyboard's window, which the closing window's unmapping was (the keyboard then falls back to
// the screen's root, and keys reach no window of the tool).
void GiveKeyboard(QWidget* w);

namespace placement {
// Centres its window (when asked to) each time the window is shown, before the window system maps
// it, and gives it the keyboard; when it goes and no other window has the keyboard, the keyboard
// goes back to the window it belongs to (with no window manager the display would leave it to its
// root).
class OnShow : public QObject {
public:
    OnShow(QWidget* w, bool centre) : QObject(w), window_(w), centre_(centre) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->spontaneous()) return false;
        if (event->type() == QEvent::Show) {
            if (centre_) {
                CentreOnDesktop(window_);
                if (window_->windowModality() == Qt::NonModal) KeepOffOwnersMenus(window_);
            }
            window_->activateWindow();
        } else if (event->type() == QEvent::Hide) {
            QWidget* active = QApplication::activeWindow();
            QWidget* owner = window_->parentWidget() ? window_->parentWidget()->window() : nullptr;
            // Qt may still count its owner active while the server has moved the keyboard away.
            if ((!active || active == window_ || active == owner) && owner && owner->isVisible()) GiveKeyboard(owner);
        }
        return false;
    }

private:
    QWidget* const window_;
    const bool centre_;
};
}  // namespace placement

// The window `w` opens centred on the desktop, each time it is shown (off the tool's menus when it
// leaves them usable), and takes the keyboard.
inline void OpenCentred(QWidget* w) { new placement::OnShow(w, true); }
// The window `w` takes the keyboard when shown and hands it back when it goes, where it opens
// being left to the toolkit (a dialog opens over the window it belongs to).
inline void KeepKeyboard(QWidget* w) { new placement::OnShow(w, false); }

// Escape closes the window `w`, wherever its keyboard focus is inside it. For windows that are no
// dialogs: a dialog's Escape is its cancel already.
inline void CloseOnEscape(QWidget* w) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
}

// A "Close" button of the window `w`'s own (no close box is drawn for it without a window manager),
// as small as its caption lets it be; the caller places it.
inline QPushButton* MakeCloseButton(QWidget* w, QWidget* parent = nullptr) {
    auto* close = new QPushButton(QStringLiteral("Close"), parent ? parent : w);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
    return close;
}

}  // namespace vexacfg
