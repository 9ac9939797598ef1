// Where the tool's windows open and how the operator closes them, also on an in-cab screen that
// runs no window manager: there nothing places a new window (it would open in the screen's
// top-left corner, over the tool's menu bar), draws a close box, closes a window by a key or
// brings the window clicked on top, so the tool does all of it itself.
#pragma once
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace vexacfg {

// Moves the window `w` so that it stands centred on the desktop it is shown on, and wholly on it:
// a window larger than the desktop keeps its top-left corner (its menus) on it.
inline void CentreOnDesktop(QWidget* w) {
    QScreen* screen = w->parentWidget() ? w->parentWidget()->screen() : w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect place(QPoint(0, 0), w->frameGeometry().size().expandedTo(w->size()));
    place.moveCenter(area.center());
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() + 1 - place.width())));
    place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() + 1 - place.height())));
    w->move(place.topLeft());   // a window's position is its frame's
}

// A window that leaves the tool's menus usable (shown without modality) goes where it hides the
// least, wholly on the screen: first none of the tool's menu titles, then as little as it can of
// the controls of the tool's other windows (the tool's own included), then of those windows; of
// the places equal in that, the one nearest the screen's top-left corner, so that the room left
// for the next window stays in one piece. Where the screen has room it so hides nothing of the
// tool; where it has none it lies over what it must, and a click brings the window wanted back up.
void PlaceClearOfToolWindows(QWidget* w);

// The tool's main window `w` is sized to its layout (it grows and shrinks with the station view
// and the extended settings) and keeps its middle on the desktop's, wholly on the screen, each
// time its size changes; the toolkit would grow it downwards from where it first stood.
void KeepCentredOnDesktop(QWidget* w);

// Where no window manager runs, a click into one of the tool's windows (those that `tool`, the
// main window, owns, directly or through another) brings it above the tool's other windows, as a
// window manager would: the windows it owns stay above the main window, and an open modal dialog
// stays above them all.
void RaiseOnClick(QWidget* tool);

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
                if (window_->windowModality() == Qt::NonModal) PlaceClearOfToolWindows(window_);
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

// Escape closes the window `w`, wherever its keyboard focus is inside it, also once a menu of its
// menu bar has been left by Escape (the bar then still holds its keys: it took the next Escape for
// itself). For windows that are no dialogs: a dialog's Escape is its cancel already.
void CloseOnEscape(QWidget* w);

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
