// Keeps the program's boxes and dialogs in sight where no window manager does it.
//
// On an X display without a window manager (in-cab terminals often run the program alone) nobody
// stacks the windows: a box opened by a timer or during a load lands under the full-screen main
// window as soon as that window is shown, raised or resized again, and a modal box there locks
// the screen without being seen. One application-wide event filter does what a window manager
// would: a window is raised when it is shown; windows with an owner (the status window, the
// antenna window) stay above the plain windows; open modal windows stay above those, in the
// order they were opened, the active one on top, and the top one has the keyboard; open pop-ups
// (menus, lists) stay above everything. A window closed while it had the keyboard hands it to the
// window now on top, as a window manager does; the display itself would leave it to nobody. Where a window manager runs, or the display is not X,
// the filter does nothing: the manager stacks and focuses the windows by its own rules.
#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class TWindowStacking : public QObject {
public:
    // Watches every window of the application from now on; `owner` ends the watch with itself.
    explicit TWindowStacking(QObject* owner);

    // Whether the program stacks its windows itself: an X display without a window manager.
    // Looked at again whenever a window is shown.
    bool Stacking() const { return stacking_; }

    // How a top-level window is kept, from the bottom up.
    enum class TLayer { Plain, Owned, Modal, Popup };
    static TLayer LayerOf(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    void Restack();
    bool AnyKeptShown() const;
    // The visible window the restacking leaves on top, menus and lists aside; null if none.
    QWidget* TopKept() const;

    // Top-level windows in the order they were shown, the hidden ones taken out.
    std::vector<QPointer<QWidget>> shown_;
    // Windows shown since the last restacking: raised once, whatever their layer.
    std::vector<QPointer<QWidget>> newlyShown_;
    bool xcb_ = false;
    bool stacking_ = false;
    bool scheduled_ = false;
    bool restacking_ = false;
    // The active window was hidden: the keyboard goes to the window on top at the next restacking.
    bool handBack_ = false;
};
