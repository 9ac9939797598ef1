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

// A window that leaves the tool's menus usable (shown without modality) goes, wholly on the
// screen, where it leaves each of the tool's windows a piece in sight that a click can bring up
// again (itself too), then where it leaves the operator unable to use as few as it can of what he
// works with in the tool's windows, the main window's and the others' alike: the controls it lies
// over (whatever the operator clicks or types into, the tool's own Close among them) and the menu
// titles it leaves no clickable piece of (a title partly covered still opens its menu). Of those
// it counts first the ones no click brings up while it stands there (it belongs to their window,
// as RTK diagnostics to the main window, and stays above it), the menus before the controls. Then
// it goes where it hides as little as it can of those windows; of the places equal in that, the
// one nearest where it was put (the desktop's middle), and of those equal still, one that leaves
// the tool's own Close in sight (then the fewest of its other windows' Close buttons covered).
// Where the screen has room it so hides nothing of the tool; where it has none it lies over what
// it must, and a click brings the window wanted back up.
void PlaceClearOfToolWindows(QWidget* w);

// The tool's main window `w` is sized to its layout (it grows and shrinks with the station view
// and the extended settings) and keeps its middle on the desktop's, wholly on the screen, each
// time its size changes; the toolkit would grow it downwards from where it first stood.
void KeepCentredOnDesktop(QWidget* w);

// Where no window manager runs, a click into one of the tool's windows (the main window `tool`
// and those it owns, directly or through another) brings it above the tool's other windows and
// gives it the keyboard, as a window manager would: the windows that belong to the one clicked (its
// dialogs and tool windows, which a window manager keeps above their owner) stay above it, and an
// open modal dialog stays above them all and keeps the keyboard.
void RaiseOnClick(QWidget* tool);

// Gives the window `w` the keyboard. Under X without a window manager this is asked of the server
// itself, stamped "now": Qt stamps its request with the time of the last event it saw (the click
// that closed a window), and the server ignores a request older than its last change of the
// keyboard's window, which the closing window's unmapping was (the keyboard then falls back to
// the screen's root, and keys reach no window of the tool).
void GiveKeyboard(QWidget* w);

// Hands the keyboard on from the window `closed`, a window of the tool that has just gone, to the
// window the screen now shows on top, where no window manager runs: the display would leave it to
// its root, where no key reaches a window, and the window on top is the one the operator's next key
// is meant for (Escape closes that one, not the tool). That is, of all the program's windows (lent a
// receiver, the tool's windows stand among the program's, which stacks them so too), the one the X
// server stacks highest. Only when the keyboard went with the window closed, and while the tool's
// main window stays (when it goes, the keyboard is its host's to place).
void HandKeyboardOnFrom(QWidget* closed);

// Shows the window `w` (placed and given the keyboard as it is shown), or, when it is shown already
// and the operator asks for it again (from a menu, perhaps buried under the tool's other windows),
// brings it on top and gives it the keyboard, so that the keys, Escape among them, go to the window
// just asked for and not to the one whose menu asked for it.
void BringUp(QWidget* w);

namespace placement {
// Where a window opens each time it is shown.
enum class Where {
    Left,          // where the toolkit puts it (a dialog over the window it belongs to)
    Desktop,       // on the desktop's middle, whatever lies under it
    ClearOfTool,   // on the desktop's middle, or, leaving the tool's menus usable, clear of the tool
};

// Places its window as asked each time the window is shown, before the window system maps it,
// and gives it the keyboard; when it goes with the keyboard, the keyboard goes on to the window
// then on top (HandKeyboardOnFrom).
class OnShow : public QObject {
public:
    OnShow(QWidget* w, Where where) : QObject(w), window_(w), where_(where) { w->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->spontaneous()) return false;
        if (event->type() == QEvent::Show) {
            if (where_ != Where::Left) CentreOnDesktop(window_);
            if (where_ == Where::ClearOfTool && window_->windowModality() == Qt::NonModal) PlaceClearOfToolWindows(window_);
            window_->activateWindow();
        } else if (event->type() == QEvent::Hide) {
            HandKeyboardOnFrom(window_);
        }
        return false;
    }

private:
    QWidget* const window_;
    const Where where_;
};
}  // namespace placement

// The window `w` opens centred on the desktop, each time it is shown (clear of the tool when it
// leaves the tool's menus usable), and takes the keyboard.
inline void OpenCentred(QWidget* w) { new placement::OnShow(w, placement::Where::ClearOfTool); }
// The window `w` opens on the desktop's middle each time it is shown, whatever of the tool lies
// there, and takes the keyboard: for a window shown only while the tool takes no input (the
// progress of a command), which has nothing of the tool to keep clear of.
inline void OpenOnDesktopMiddle(QWidget* w) { new placement::OnShow(w, placement::Where::Desktop); }
// The window `w` takes the keyboard when shown and hands it back when it goes, where it opens
// being left to the toolkit (a dialog opens over the window it belongs to).
inline void KeepKeyboard(QWidget* w) { new placement::OnShow(w, placement::Where::Left); }

// Escape closes the window `w`, wherever its keyboard focus is inside it, also once a menu of its
// menu bar has been left by Escape (the bar then still holds its keys: it took the next Escape for
// itself). For windows that are no dialogs: a dialog's Escape is its cancel already.
void CloseOnEscape(QWidget* w);
// Only the part for the menu bar: an Escape that the menu bar of `w` takes, once a menu left by
// Escape has left it the keys, closes `w` too (a click on a part of the window that takes no keys,
// a label, leaves them with the bar). For a window that reads Escape in its own key handler.
void CloseOnEscapeFromMenuBar(QWidget* w);

// Where no window manager runs, an open modal dialog of the tool (its main window `tool` and the
// windows it owns) keeps the keyboard while it waits for an answer: a click into a window of the
// tool that it blocks leaves the dialog on top, and Return and Escape still reach the dialog.
void ModalKeepsKeyboardOf(QWidget* tool);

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
