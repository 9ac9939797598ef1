// Keeps the program's boxes and dialogs in sight where no window manager does it.
//
// On an X display without a window manager (in-cab terminals often run the program alone) nobody
// stacks the windows: a box opened by a timer or during a load lands under the full-screen main
// window as soon as that window is shown, raised or resized again, and a modal box there locks
// the screen without being seen. One application-wide event filter does what a window manager
// would: a window is raised when it is shown, activated or clicked into, and a window with an
// owner (the status window, the antenna window) stays above the window that owns it, which takes
// its dialogs and tool windows up with it; a plain window of another's (the lent configuration
// tool's terminal and stream list) stands beside it, as the tool has them, and a click into either
// brings that one over the other. A window asked to stay on top (the NTRIP window; the receiver
// configuration tool's, lent the program's receiver, and the windows it owns) comes above the
// windows opened before it, but not above one the operator opens or clicks into after it: nobody
// can drag it aside here, so it would hide that window, which the operator has just asked for.
// The full-screen main window lies under all the others, clicked into or not, so that it never
// hides a window of the program where nothing could bring it back. Open modal windows stay above
// them all, in the order they were opened, the active one on top, and the top one has the
// keyboard, also after a click into a window it blocks, so that Return and Escape answer it; open
// pop-ups (menus, lists) stay above everything. A window closed while it had the keyboard (also one
// under another, whose Close click gave it the keyboard) hands it to the window now on top, as a
// window manager does; the display itself would leave it to nobody. It
// also places the windows as they are shown: a window asked to come up centred (CentreWhenShown)
// has its middle on the middle of the screen or of the main window, and any other dialog without
// a place of its own on the middle of the window it belongs to. Qt's own placement of a dialog
// leaves room for a title bar and a frame (10 and 40 pixels) that no window manager draws here,
// and leaves every other window at the screen's top-left corner. Where a window manager runs, or the display is not X,
// the filter does nothing: the manager stacks, places and focuses the windows by its own rules.
#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

// Where a window comes up, each time it is shown.
enum class TCentreOn {
    Owner,        // the window it belongs to (its parent's window), the screen without one
    Screen,       // the screen
    MainWindow,   // the window at the root of its owners: the program's main window
};
// Asks for `window` (a top-level one) to come up with its middle on the middle of `on`.
void CentreWhenShown(QWidget* window, TCentreOn on);
// The top-left corner that puts the middle of a window of `size` on the middle of `area`, moved
// back onto `screen` where it would stick out.
QPoint CentredCorner(const QRect& area, const QSize& size, const QRect& screen);

class TWindowStacking : public QObject, public QAbstractNativeEventFilter {
public:
    // Watches every window of the application from now on; `owner` ends the watch with itself.
    explicit TWindowStacking(QObject* owner);

    // Whether the program stacks its windows itself: an X display without a window manager.
    // Looked at again whenever a window is shown.
    bool Stacking() const { return stacking_; }

    // How a top-level window is kept, from the bottom up; plain and owned windows share one order.
    enum class TLayer { Plain, Owned, Modal, Popup };
    static TLayer LayerOf(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Watches the display's keyboard moving to a window of the program.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Puts a window shown or resized where it is asked to come up; false when it is not ours to
    // place (a position of its own, a maximised window, a menu).
    static bool Place(QWidget* window, bool shown);
    void Schedule();
    void Restack();
    // Whether a shown window is kept above another: an owned, modal or pop-up window, or a second
    // plain one.
    bool AnyKeptShown() const;
    // Takes a window activated or clicked, with the windows it owns, to the top of the order the
    // plain and owned windows are kept in, as a window manager raises the window it activates;
    // false when it is there already or its layer is kept in an order of its own.
    bool ToTop(QWidget* window);
    // Moves `window` and then the windows kept above it (its dialogs and tool windows) to the end of
    // shown_; the main window alone.
    void Up(QWidget* window);
    // The plain and owned windows shown, from the bottom up: the main window (plain, not asked to
    // stay on top) under the others, each group in the order of shown_.
    std::vector<QWidget*> PlainAndOwned() const;
    // The visible window the restacking leaves on top, menus and lists aside; null if none.
    QWidget* TopKept() const;
    // Asks the display which window has the keyboard; one the waiting box blocks gives it back.
    void KeepKeyboardWithBox();
    // Gives the window on top the keyboard where the display has left it to no window.
    void HandKeyboardOn();
    // Gives the window a press landed in the keyboard where the display gave it elsewhere.
    void KeyboardFollowsPress(QWidget* window, quint64 pressed);

    // Top-level windows in the order they were shown or since activated, the hidden ones taken out.
    std::vector<QPointer<QWidget>> shown_;
    bool xcb_ = false;
    bool stacking_ = false;
    bool scheduled_ = false;
    bool restacking_ = false;
    // A window was hidden: where that left the keyboard to no window, the window on top takes it
    // at the next restacking.
    bool handBack_ = false;
    // The display gave the keyboard to a window blocked by a box: looked at once the program has
    // handled that.
    bool keyboardCheck_ = false;
    // The time of the last press looked at by KeyboardFollowsPress.
    quint64 lastPress_ = 0;
};
