// Where the tool's windows open and how the operator closes them, also on an in-cab screen that
// runs no window manager: there nothing places a new window (it would open in the screen's
// top-left corner, over the tool's menu bar), draws a close box or closes a window by a key, so
// the tool does all three itself.
#pragma once
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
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
            if (centre_) CentreOnDesktop(window_);
            window_->activateWindow();
        } else if (event->type() == QEvent::Hide) {
            QWidget* active = QApplication::activeWindow();
            QWidget* owner = window_->parentWidget() ? window_->parentWidget()->window() : nullptr;
            if ((!active || active == window_) && owner && owner->isVisible()) owner->activateWindow();
        }
        return false;
    }

private:
    QWidget* const window_;
    const bool centre_;
};
}  // namespace placement

// The window `w` opens centred on the desktop, each time it is shown, and takes the keyboard.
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
