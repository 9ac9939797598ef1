// The windows asked to stay on top, the NTRIP window and the configuration tool lent the program's
// receiver (a rover or a base station), each paired with every window that can be open with it
// (the status window, Operations, the antenna window, the settings dialog, which is modal, and
// each other), on a display without a window manager (the in-cab screen): each pair opened in both
// orders as the operator opens them (pointer clicks on the menu entries, the key N), a pair the
// first window hides the way to counted as not open together, and a box over each window that
// opens one. Read from the X server: the window opened second
// comes on top where the two overlap and has the keyboard, a click into the first, where the screen
// shows it, brings that one on top, a click into the second brings it back, and a click into the
// full-screen main window leaves both as they were, above it. A modal window keeps its place on top
// and the keyboard whatever is clicked, and so does a box, also when the keyboard is then moved to
// the window clicked by a request stamped later than the click; Escape closes it, and the keyboard
// goes back to the window it belongs to. Each window of a pair is closed as the operator closes it
// while it lies over the other and while it lies under it (its Close clicked where the screen
// shows it), and by the program after a request stamped later than any event it has seen gave it
// the keyboard: the keyboard goes to the window left on top. One program start serves every row
// of a case; each case runs on its own Xvfb of the screen's size (800 x 600, 1280 x 1024), alone
// as ctest runs it.
// Before Qt, whose emit is a macro.
#include "LentDemo.h"

#include "CirkelForm.h"
#include "InstallFrm.h"
#include "NtripForm.h"
#include "OperationsForm.h"
#include "SetupForm.h"
#include "StatusWindowForm.h"

#include "../../support/PointerClick.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lentdemo;

// The lent tool once it is connected through the program's receiver.
bool toolConnected() {
    return waitGui([] {
        QWidget* w = toolWindow();
        auto* label = w ? w->findChild<QLabel*>(QStringLiteral("StatusBar1.Panel1")) : nullptr;
        return label && label->text().endsWith(QLatin1String(" connected"));
    }, 15000);
}

// A point of `w` (a window, or a widget inside one) that the screen shows (no other window over it)
// where a click does nothing but bring the window up: no button, edit, list or other control there,
// nor a label that answers a click (the status window's rows). Inside `within` (w's coordinates)
// when that is given.
std::optional<QPoint> quietSeenPoint(QWidget* w, std::optional<QRect> within = std::nullopt) {
    if (!w || !w->isVisible()) return std::nullopt;
    const QRect area = within ? *within & w->rect() : w->rect();
    static const char* const answering[] = {"LabelToMachineControl1", "LabelGPSRow1", "LabelGPSRow2", "LabelHalvoricRow1",
                                            "LabelHalvoricRow2"};
    for (int y = area.top() + 3; y < area.bottom(); y += 12)
        for (int x = area.left() + 3; x < area.right(); x += 12) {
            bool quiet = true;
            for (QWidget* hit = w->childAt(x, y); hit && hit != w && quiet; hit = hit->parentWidget()) {
                if (qobject_cast<QAbstractButton*>(hit) || qobject_cast<QLineEdit*>(hit) || qobject_cast<QAbstractSpinBox*>(hit) ||
                    qobject_cast<QComboBox*>(hit) || qobject_cast<QAbstractSlider*>(hit) || qobject_cast<QTabBar*>(hit) ||
                    qobject_cast<QMenuBar*>(hit) || qobject_cast<QAbstractItemView*>(hit) || qobject_cast<QTextEdit*>(hit) ||
                    qobject_cast<QPlainTextEdit*>(hit))
                    quiet = false;
                for (const char* name : answering)
                    if (hit->objectName() == QLatin1String(name)) quiet = false;
            }
            const QPoint at = w->mapToGlobal(QPoint(x, y));
            // The window's own X window: winId() of a widget inside it would make that widget one of
            // its own, which the screen never names as the window it shows.
            if (quiet && xpointer::windowAt(at) == w->window()->winId()) return at;
        }
    return std::nullopt;
}

// The window of the program whose X window is `id`, by name (a box by its kind).
std::string named(unsigned long id) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->winId() == id)
            return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    return "window " + std::to_string(id);
}

// The window of the program that the screen shows at `global`, by name.
std::string shownAt(QPoint global) { return named(xpointer::windowAt(global)); }

// Whether a control's middle is where the screen shows its window.
bool seen(const QWidget* control) {
    return control && control->isVisible() &&
           xpointer::windowAt(control->mapToGlobal(clickPoint(control))) == control->window()->winId();
}

enum class TWin { Ntrip, Status, Operations, Antenna, Tool, Settings };

const char* nameOf(TWin w) {
    switch (w) {
        case TWin::Ntrip: return "NTRIP";
        case TWin::Status: return "Status";
        case TWin::Operations: return "Operations";
        case TWin::Antenna: return "the antenna window";
        case TWin::Tool: return "the lent tool";
        case TWin::Settings: return "the settings dialog";
    }
    return "?";
}

struct TPair {
    TWin first;
    TWin second;
    const char* rtkMode;   // the receiver's, for the rows with the lent tool
};

class WindowPairs : public LentDemoScreen {
protected:

    // The demo with a NavCom receiver the program holds open and can lend the tool, its main window
    // filling the screen; the receiver sends its position five times a second.
    void start() {
        ASSERT_NO_FATAL_FAILURE(startDemo());
        const QRect screen = form->screen()->geometry();
        ASSERT_TRUE(waitGui([&] { return form->frameGeometry().contains(screen); }, 5000))
            << "the main window does not fill the screen";
        rx.startPeriodic([] { return pnctgga("20.0000"); }, std::chrono::milliseconds(200));
        ASSERT_TRUE(waitGui([] { return std::fabs(GpsData[kPositionRecord].Latitude - (59 + 20.0 / 60)) < 1e-9; }))
            << "no position from the receiver";
        ASSERT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == form->winId(); }))
            << "the main window does not have the keyboard";
    }

    QWidget* find(TWin w) const {
        QWidget* found = nullptr;
        switch (w) {
            case TWin::Ntrip: found = FormNtrip; break;
            case TWin::Status: found = form->StatusWindow; break;
            case TWin::Operations: found = form->OperationsForm; break;
            case TWin::Antenna: found = form->CirkelForm; break;
            case TWin::Tool: found = toolWindow(); break;
            case TWin::Settings: found = form->Install; break;
        }
        return found && found->isVisible() ? found : nullptr;
    }

    // Whether the operator can open `w` now, and opens it as the operator does: NTRIP by its key N
    // where the keys reach the main window's handler (the main window, the status window and the
    // antenna window hand it theirs), every other window, and NTRIP from elsewhere, by its menu
    // entry where the screen shows the menu bar's title. False when the way to it is hidden.
    // With `act` false, only whether the way is in sight.
    bool open(TWin w, bool act = true) {
        const unsigned long keys = xpointer::keyboardWindow();
        if (w == TWin::Ntrip) {
            for (QWidget* handsKeys : {static_cast<QWidget*>(form.get()), find(TWin::Status), find(TWin::Antenna)})
                if (handsKeys && keys == handsKeys->winId()) return !act || xpointer::key("n");
        }
        QAction* entry = nullptr;
        switch (w) {
            case TWin::Ntrip: entry = form->NtripClient1; break;
            case TWin::Status: entry = form->ShowStatus; break;
            case TWin::Operations: entry = form->Operation1; break;
            case TWin::Antenna: entry = form->AntennaShow; break;
            case TWin::Tool: entry = form->VGNSSCfg1; break;
            case TWin::Settings: entry = form->findChild<QAction*>("StartaInstall"); break;
        }
        if (!entry) return false;
        QMenuBar* bar = form->menuBar();
        const std::vector<QMenu*> chain = menuChain(bar, entry);
        const QRect title = bar->actionGeometry(chain.empty() ? entry : chain.front()->menuAction());
        if (title.isEmpty() || xpointer::windowAt(bar->mapToGlobal(title.center())) != form->winId()) return false;
        return !act || xpointer::clickMenuEntry(*form, entry);
    }

    // Closes `w`, whose work is done, the quickest way; true once it is gone.
    bool close(TWin w) {
        QPointer<QWidget> window = find(w);
        if (!window) return true;
        if (w == TWin::Tool) {
            const int runs = form->ConfigTool->FinishedRuns();
            window->close();
            return waitGui([&] { return form->ConfigTool->FinishedRuns() == runs + 1 && !toolWindow(); });
        }
        window->hide();
        return waitGui([&] { return !window || !window->isVisible(); }, 5000);
    }

    // Whether `w` answers Escape by closing; the status and antenna windows hand their keys to the
    // main window, whose Escape brings up the shut-down dialog.
    static bool closesByEscape(TWin w) { return w == TWin::Ntrip || w == TWin::Operations || w == TWin::Settings; }

    // The control that closes `w` (shown as `window`) by the pointer; null for the settings dialog,
    // which closes by Escape or its Close tab.
    QAbstractButton* closeControl(TWin w, QWidget* window) const {
        switch (w) {
            case TWin::Ntrip: return static_cast<TFormNtrip*>(window)->Button1;
            case TWin::Status: return form->StatusWindow->Button1;
            case TWin::Operations: return window->findChild<QAbstractButton*>("Button1");
            case TWin::Antenna: return form->CirkelForm->ButtonHideCirkelForm;
            case TWin::Tool: {
                auto* bar = window->findChild<QMenuBar*>();
                QWidget* corner = bar ? bar->cornerWidget(Qt::TopRightCorner) : nullptr;
                return corner ? corner->findChild<QAbstractButton*>(QStringLiteral("CloseButton")) : nullptr;
            }
            case TWin::Settings: return nullptr;
        }
        return nullptr;
    }

    // Closes `w`, shown as `window`, as the operator does: by Escape where it answers it and `byKey`
    // asks for it, otherwise by a click on its Close where the screen shows it. False, having done
    // nothing, when that Close is out of sight; true once the window has gone.
    bool closeAsTheOperator(TWin w, QWidget* window, bool byKey) {
        const QPointer<QWidget> gone = window;
        const int runs = w == TWin::Tool ? form->ConfigTool->FinishedRuns() : 0;
        if (byKey && closesByEscape(w)) {
            if (!waitGui([&] { return gone && xpointer::keyboardWindow() == gone->winId(); }, 5000)) return false;
            if (!xpointer::key("Escape")) return false;
        } else {
            QAbstractButton* control = closeControl(w, window);
            if (!control || !seen(control) || !xpointer::click(control->mapToGlobal(clickPoint(control)))) return false;
        }
        if (w == TWin::Tool)
            return waitGui([&] { return form->ConfigTool->FinishedRuns() == runs + 1 && !toolWindow(); });
        return waitGui([&] { return !gone || !gone->isVisible(); }, 5000);
    }

    // The control of `w` that opens a box over it (a modal window of its own); null when none.
    QAbstractButton* boxOpener(TWin w, QWidget* window) const {
        if (w == TWin::Ntrip) return static_cast<TFormNtrip*>(window)->ButtonSave;
        if (w == TWin::Antenna) return form->CirkelForm->BtnDualAntennaFix;
        if (w == TWin::Settings) return window->findChild<QAbstractButton*>("BBdistgpscentermaxmm");
        return nullptr;
    }

    // Runs `step` on the window `findShown` finds, once it is shown, from the event loop: inside a
    // modal window's own loop, which holds the caller's stack until it ends. False when the window
    // did not come; `step` is then not run.
    static bool whenShown(const std::function<QWidget*()>& findShown, const std::function<void()>& act,
                          const std::function<void(QWidget*)>& step) {
        auto done = std::make_shared<bool>(false);
        auto found = std::make_shared<bool>(false);
        auto* timer = new QTimer(qApp);
        auto waited = std::make_shared<int>(0);
        const int limitMs = testwait::scaledMs(30000);
        QObject::connect(timer, &QTimer::timeout, [=] {
            QWidget* w = findShown();
            if (!w || !w->windowHandle() || !w->windowHandle()->isExposed()) {
                if ((*waited += timer->interval()) > limitMs) {
                    timer->stop();
                    timer->deleteLater();
                    *done = true;
                    // A modal window that came unseen would hold the caller for good.
                    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
                }
                return;
            }
            timer->stop();
            timer->deleteLater();
            *found = true;
            const QPointer<QWidget> shown = w;
            step(w);
            // A modal window the step left open (it failed) would hold the caller for good.
            if (shown && shown->isVisible() && shown->isModal()) {
                if (auto* d = qobject_cast<QDialog*>(shown.data())) d->reject();
                else shown->close();
            }
            *done = true;
        });
        timer->start(20);
        act();
        (void)waitGui([&] { return *done; }, 120000);
        return *found;
    }

    // The box `w` opens over itself, `other` open beside it: it comes on top of both with the
    // keyboard, and keeps both when the operator clicks into `other` or into the main window while
    // it waits, also when the keyboard reaches the window clicked later than the click (left there,
    // the keys would be dropped by Qt and Return and Escape lost); Escape closes it, and `w` is on
    // top of `other` again.
    void boxOver(TWin w, QWidget* window, QWidget* other) {
        SCOPED_TRACE(std::string("a box over ") + nameOf(w));
        QAbstractButton* opener = boxOpener(w, window);
        ASSERT_TRUE(opener && seen(opener)) << "the control that opens the box is not in sight";
        QWidget* const before = QApplication::activeModalWidget();
        const bool opened = whenShown(
            [before]() -> QWidget* {
                QWidget* m = QApplication::activeModalWidget();
                return m && m != before && m->isVisible() ? m : nullptr;
            },
            [&] { ASSERT_TRUE(xpointer::click(opener->mapToGlobal(clickPoint(opener)))); },
            [&](QWidget* box) {
                const QPointer<QWidget> b = box;
                const auto onTop = [&] {
                    return b && xpointer::windowAt(b->geometry().center()) == b->winId() &&
                           xpointer::stackedAbove(b->winId(), window->winId()) &&
                           xpointer::stackedAbove(b->winId(), other->winId()) &&
                           xpointer::keyboardWindow() == b->winId();
                };
                EXPECT_TRUE(comesAndHolds(onTop)) << "the box is not on top with the keyboard";
                const auto seenNow = [&] {
                    return "the screen shows " + (b ? shownAt(b->geometry().center()) : std::string("no box")) +
                           " at its middle, the keyboard is with " + named(xpointer::keyboardWindow());
                };
                // Each where the screen shows it, beside the box; the main window at its hint line.
                // Then the keyboard moved there by a request stamped with the server's time, later
                // than the click: Qt's own requests, stamped with the last event it saw, lose to it.
                for (QWidget* into : {other, static_cast<QWidget*>(form->StatusLine)}) {
                    const std::optional<QPoint> at = quietSeenPoint(into);
                    if (!at || !b) continue;
                    const std::string name = into == other ? "the window beside it" : "the main window";
                    {
                        SCOPED_TRACE("a click into " + name);
                        ASSERT_TRUE(xpointer::click(*at));
                        EXPECT_TRUE(comesAndHolds(onTop)) << "the box loses its place or the keyboard: " << seenNow();
                    }
                    {
                        SCOPED_TRACE("the keyboard moved to " + name + ", stamped now");
                        ASSERT_TRUE(xpointer::giveKeyboard(into->window()->winId()));
                        EXPECT_TRUE(comesAndHolds(onTop)) << "the box does not take the keyboard back: " << seenNow();
                    }
                }
                ASSERT_TRUE(xpointer::key("Escape"));
                EXPECT_TRUE(waitGui([&] { return !b || !b->isVisible(); }, 5000)) << "Escape does not close the box";
            });
        ASSERT_TRUE(opened) << "no box";
        const auto ownerOnTop = [&] {
            return xpointer::stackedAbove(window->winId(), other->winId()) && xpointer::keyboardWindow() == window->winId();
        };
        EXPECT_TRUE(comesAndHolds(ownerOnTop)) << nameOf(w) << " is not on top with the keyboard once the box has gone";
    }

    // One row: `first` opened, then `second`; what the screen shows after the opening and after a
    // click into each; a box over each that has one; `second` closed by Escape where it answers
    // it. Returns false when the operator cannot open the pair (the first hides the way to the
    // second), having done nothing.
    bool pair(const TPair& row) {
        SCOPED_TRACE(std::string(nameOf(row.first)) + " opened first, " + nameOf(row.second) + " second" +
                     (row.rtkMode ? std::string(", receiver ") + row.rtkMode : std::string()));
        if (row.rtkMode) {
            fakereceiver::FakeNavcom::BaseStation station = rx.baseStation();
            station.rtkMode = row.rtkMode;
            rx.setBaseStation(station);
        }
        bool done = false;
        [&] {
            ASSERT_TRUE(open(row.first)) << "the way to " << nameOf(row.first) << " is hidden";
            ASSERT_TRUE(waitGui([&] { return find(row.first) != nullptr; })) << nameOf(row.first) << " does not open";
            QPointer<QWidget> a = find(row.first);
            if (row.first == TWin::Tool) ASSERT_TRUE(toolConnected());
            ASSERT_TRUE(comesAndHolds([&] { return a && xpointer::windowAt(a->geometry().center()) == a->winId(); }))
                << nameOf(row.first) << " does not come on top: the screen shows " << shownAt(a->geometry().center());
            if (!open(row.second)) {
                std::cout << "[ not open together ] " << nameOf(row.first) << " hides the way to " << nameOf(row.second)
                          << "\n";
                done = false;
                return;
            }
            done = true;
            const bool modal = row.second == TWin::Settings;
            ASSERT_TRUE(whenShown([&] { return find(row.second); }, [] {}, [&](QWidget* bw) {
                const QPointer<QWidget> b = bw;
                if (row.second == TWin::Tool) ASSERT_TRUE(toolConnected());
                const auto both = [&] { return a && b ? a->geometry() & b->geometry() : QRect(); };
                const unsigned long mainId = form->winId();
                // `upper` above `lower` and where they overlap, both above the main window.
                const auto over = [&](QWidget* upper, QWidget* lower) {
                    return a && b && xpointer::stackedAbove(upper->winId(), lower->winId()) &&
                           xpointer::stackedAbove(lower->winId(), mainId) &&
                           (both().isEmpty() || xpointer::windowAt(both().center()) == upper->winId());
                };
                const auto bOnTop = [&] { return over(b, a); };
                // What the X server has, for a failure's message.
                const auto seenNow = [&] {
                    if (!a || !b) return std::string("a window is gone");
                    return std::string(nameOf(row.first)) + (xpointer::stackedAbove(a->winId(), b->winId()) ? " over " : " under ") +
                           nameOf(row.second) + ", the screen showing " +
                           (both().isEmpty() ? std::string("no overlap")
                                             : xpointer::windowAt(both().center()) == a->winId() ? nameOf(row.first)
                                             : xpointer::windowAt(both().center()) == b->winId() ? nameOf(row.second)
                                                                                                  : "another window") +
                           " where they meet; keyboard " + (xpointer::keyboardWindow() == a->winId() ? nameOf(row.first)
                                                            : xpointer::keyboardWindow() == b->winId() ? nameOf(row.second)
                                                                                                       : "elsewhere");
                };
                EXPECT_TRUE(comesAndHolds(bOnTop)) << nameOf(row.second) << " opens under " << nameOf(row.first) << ": " << seenNow();
                if (row.second != TWin::Tool)
                    EXPECT_TRUE(waitGui([&] { return b && xpointer::keyboardWindow() == b->winId(); }, 5000))
                        << nameOf(row.second) << " opens without the keyboard";

                // A click into the first, where the screen shows it: on top, unless the second is
                // modal, which keeps its place and the keyboard.
                if (const std::optional<QPoint> at = quietSeenPoint(a)) {
                    SCOPED_TRACE(std::string("a click into ") + nameOf(row.first));
                    ASSERT_TRUE(xpointer::click(*at));
                    if (modal) {
                        EXPECT_TRUE(holdsOnceSettled([&] { return bOnTop() && xpointer::keyboardWindow() == b->winId(); }))
                            << "the modal " << nameOf(row.second) << " loses its place or the keyboard";
                    } else {
                        EXPECT_TRUE(comesAndHolds([&] { return over(a, b); })) << nameOf(row.first) << " stays under: " << seenNow();
                        EXPECT_TRUE(waitGui([&] { return a && xpointer::keyboardWindow() == a->winId(); }, 5000))
                            << nameOf(row.first) << " does not take the keyboard";
                        // The second takes the keyboard from the display, as a window does when the
                        // display maps it, and the operator clicks into the first again before the
                        // program has handled that (Qt still counting the first focused): the keys
                        // still go with the click.
                        if (waitGui([&] { return a && QApplication::activeWindow() == a; }, 5000)) {
                            ASSERT_TRUE(xpointer::giveKeyboard(b->winId()));
                            ASSERT_TRUE(xpointer::click(*at));
                            EXPECT_TRUE(comesAndHolds([&] { return over(a, b) && xpointer::keyboardWindow() == a->winId(); }))
                                << "a click into " << nameOf(row.first) << " just as " << nameOf(row.second)
                                << " took the keyboard: " << seenNow();
                        }
                        if (boxOpener(row.first, a)) ASSERT_NO_FATAL_FAILURE(boxOver(row.first, a, b));
                    }
                } else {
                    std::cout << "[ wholly hidden ] " << nameOf(row.first) << " under " << nameOf(row.second) << "\n";
                }
                // A click into the full-screen main window, where the screen shows it (its hint
                // line): both stay as they were, above it.
                if (const std::optional<QPoint> at = quietSeenPoint(form->StatusLine)) {
                    SCOPED_TRACE("a click into the main window");
                    const bool aWasOver = xpointer::stackedAbove(a->winId(), b->winId());
                    ASSERT_TRUE(xpointer::click(*at));
                    if (!modal) EXPECT_TRUE(waitGui([&] { return QApplication::activeWindow() == form.get(); }, 5000));
                    EXPECT_TRUE(holdsOnceSettled([&] { return aWasOver ? over(a, b) : over(b, a); }))
                        << "the windows change places, or the main window comes over one";
                }
                // A click into the second brings it back on top, with the keyboard; wholly hidden
                // under the first (Operations inside NTRIP's area), it comes back as it was opened.
                const std::optional<QPoint> at = quietSeenPoint(b);
                SCOPED_TRACE(std::string(at ? "a click into " : "opened again: ") + nameOf(row.second));
                ASSERT_TRUE(at ? xpointer::click(*at) : open(row.second));
                EXPECT_TRUE(comesAndHolds(bOnTop)) << nameOf(row.second) << " stays under: " << seenNow();
                EXPECT_TRUE(waitGui([&] { return b && xpointer::keyboardWindow() == b->winId(); }, 5000))
                    << nameOf(row.second) << " does not take the keyboard";
                if (boxOpener(row.second, b)) ASSERT_NO_FATAL_FAILURE(boxOver(row.second, b, a));
                ASSERT_NO_FATAL_FAILURE(closeEach(row, a, b, quietSeenPoint(a).has_value()));
            })) << nameOf(row.second) << " does not open";
        }();
        EXPECT_TRUE(close(row.second)) << nameOf(row.second) << " does not close";
        EXPECT_TRUE(close(row.first)) << nameOf(row.first) << " does not close";
        (void)waitGui([&] { return QApplication::activeWindow() == form.get(); }, 5000);
        if (QApplication::activeWindow() != form.get()) {
            if (const std::optional<QPoint> at = quietSeenPoint(form->StatusLine)) (void)xpointer::click(*at);
        }
        EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == form->winId(); }, 5000))
            << "the main window does not have the keyboard back";
        return done;
    }

    // `w` opened as the operator opens it and come on top (the lent tool once connected); null,
    // with a failure, when it does not.
    QPointer<QWidget> openOnTop(TWin w) {
        QPointer<QWidget> shown;
        bool onTop = false;
        [&] {
            ASSERT_TRUE(open(w)) << "the way to " << nameOf(w) << " is hidden";
            ASSERT_TRUE(waitGui([&] { return find(w) != nullptr; })) << nameOf(w) << " does not open";
            shown = find(w);
            if (w == TWin::Tool) ASSERT_TRUE(toolConnected());
            ASSERT_TRUE(comesAndHolds([&] { return shown && xpointer::windowAt(shown->geometry().center()) == shown->winId(); }))
                << nameOf(w) << " does not come on top";
            onTop = true;
        }();
        return onTop ? shown : nullptr;
    }

    // A click into `upper` where the screen shows it brings it over `lower` with the keyboard.
    void clickOver(TWin w, const QPointer<QWidget>& upper, const QPointer<QWidget>& lower) {
        SCOPED_TRACE(std::string("a click into ") + nameOf(w));
        const std::optional<QPoint> at = quietSeenPoint(upper);
        ASSERT_TRUE(at) << nameOf(w) << " is wholly hidden";
        ASSERT_TRUE(xpointer::click(*at));
        EXPECT_TRUE(comesAndHolds([&] {
            return upper && lower && xpointer::stackedAbove(upper->winId(), lower->winId()) &&
                   xpointer::keyboardWindow() == upper->winId();
        })) << nameOf(w) << " does not come on top with the keyboard";
    }

    // Whether the X server's keyboard window comes to be `w`'s and stays; the failure's message
    // names where the keyboard is.
    ::testing::AssertionResult keysWith(const QPointer<QWidget>& w, const char* name) {
        if (comesAndHolds([&] { return w && xpointer::keyboardWindow() == w->winId(); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the keyboard is with " << named(xpointer::keyboardWindow()) << ", not " << name;
    }

    // Each window of the row closed as the operator closes it, the other left open: the second on
    // top of the first (by Escape where it answers it), then, opened again, the first lying under it
    // (by its Close, clicked where the screen shows it); the second then closed by the program just
    // after a request stamped later than any event the program has seen gave it the keyboard, as
    // the lent tool gives its windows the keyboard. Where the operator cannot open the pair the
    // other way round (the second hides the way to the first), the first, opened again, is brought
    // over the second by a click, and each is closed there, the second under the first and the
    // first on top. The keyboard goes each time to the window left on top, and Escape, where that
    // window answers it, closes it: the keys never fall to the display's root window, where none
    // reaches the program, nor to the main window while another lies over it (its Escape asks to
    // shut the program down). `aSeen`: the screen showed part of the first beside the second.
    void closeEach(const TPair& row, QPointer<QWidget> a, QPointer<QWidget> b, bool aSeen) {
        const QPointer<QWidget> main = form.get();
        {
            SCOPED_TRACE(std::string(nameOf(row.second)) + " closed on top of " + nameOf(row.first));
            ASSERT_TRUE(b && closeAsTheOperator(row.second, b, true)) << nameOf(row.second) << " does not close";
            EXPECT_TRUE(keysWith(a, nameOf(row.first)));
        }
        // A modal window lies over every other: nothing can be closed under it.
        if (row.second == TWin::Settings) return;
        bool reverseOpens = true;
        {
            SCOPED_TRACE(std::string(nameOf(row.first)) + " closed under " + nameOf(row.second));
            ASSERT_TRUE(b = openOnTop(row.second));
            ASSERT_TRUE(comesAndHolds([&] { return a && b && xpointer::stackedAbove(b->winId(), a->winId()); }))
                << nameOf(row.second) << " opened again lies under " << nameOf(row.first);
            const bool closed = closeAsTheOperator(row.first, a, false);
            if (closed) {
                EXPECT_TRUE(keysWith(b, nameOf(row.second)));
                reverseOpens = open(row.first, false);
            } else {
                std::cout << "[ Close hidden ] " << nameOf(row.first) << " under " << nameOf(row.second) << "\n";
            }
            SCOPED_TRACE(std::string(nameOf(row.second)) + " closed by the program, the keyboard given it stamped now");
            ASSERT_TRUE(b && xpointer::giveKeyboard(b->winId()));
            ASSERT_TRUE(close(row.second)) << nameOf(row.second) << " does not close";
            EXPECT_TRUE(closed ? keysWith(main, "the main window") : keysWith(a, nameOf(row.first)));
        }
        if (reverseOpens || !aSeen) return;
        std::cout << "[ brought over by a click ] " << nameOf(row.first) << " over " << nameOf(row.second) << "\n";
        SCOPED_TRACE(std::string(nameOf(row.first)) + " brought over " + nameOf(row.second) + " by a click");
        ASSERT_TRUE(a = openOnTop(row.first));
        ASSERT_TRUE(b = openOnTop(row.second));
        ASSERT_NO_FATAL_FAILURE(clickOver(row.first, a, b));
        {
            SCOPED_TRACE(std::string(nameOf(row.second)) + " closed under " + nameOf(row.first));
            if (closeAsTheOperator(row.second, b, false)) {
                EXPECT_TRUE(keysWith(a, nameOf(row.first)));
                ASSERT_TRUE(b = openOnTop(row.second));
                ASSERT_NO_FATAL_FAILURE(clickOver(row.first, a, b));
            } else {
                std::cout << "[ Close hidden ] " << nameOf(row.second) << " under " << nameOf(row.first) << "\n";
            }
        }
        SCOPED_TRACE(std::string(nameOf(row.first)) + " closed on top of " + nameOf(row.second));
        ASSERT_TRUE(closeAsTheOperator(row.first, a, true)) << nameOf(row.first) << " does not close";
        EXPECT_TRUE(keysWith(b, nameOf(row.second)));
    }

    void runRows(const std::vector<TPair>& rows) {
        ASSERT_NO_FATAL_FAILURE(start());
        int open = 0;
        for (const TPair& row : rows) {
            QElapsedTimer took;
            took.start();
            if (pair(row)) ++open;
            std::cout << "[ row ] " << nameOf(row.first) << ", " << nameOf(row.second) << ": " << took.elapsed() << " ms\n";
            if (HasFatalFailure()) return;
        }
        std::cout << open << " of " << rows.size() << " pairs open together\n";
        EXPECT_GT(open, 0) << "no pair could be opened";
    }

};

// Each pair of `windows` with `with`, in both orders; the settings dialog, modal, only second.
std::vector<TPair> pairsWith(TWin with, const std::vector<TWin>& windows, const char* rtkMode = nullptr) {
    std::vector<TPair> rows;
    for (TWin other : windows) {
        rows.push_back({with, other, rtkMode});
        if (other != TWin::Settings) rows.push_back({other, with, rtkMode});
    }
    return rows;
}

// The windows asked to stay on top, NTRIP and the lent tool, with each window that can be open
// with them: the pairs whose order the program decides itself.
TEST_P(WindowPairs, NtripWithEachWindow) {
    runRows(pairsWith(TWin::Ntrip, {TWin::Status, TWin::Operations, TWin::Antenna, TWin::Settings}));
}

// The windows not asked to stay on top with each other: the one opened or clicked into last on top.
TEST_P(WindowPairs, TheOtherWindowsWithEachOther) {
    std::vector<TPair> rows;
    const std::vector<TWin> others = {TWin::Status, TWin::Operations, TWin::Antenna};
    for (size_t i = 0; i < others.size(); ++i) {
        const std::vector<TWin> later(others.begin() + static_cast<std::ptrdiff_t>(i) + 1, others.end());
        for (const TPair& row : pairsWith(others[i], later)) rows.push_back(row);
        rows.push_back({others[i], TWin::Settings, nullptr});
    }
    runRows(rows);
}

// The lent tool with each window, once as a rover and once as a base station: the two views put
// the tool's windows in different places.
std::vector<TPair> toolRows(const char* mode) {
    return pairsWith(TWin::Tool, {TWin::Ntrip, TWin::Status, TWin::Operations, TWin::Antenna, TWin::Settings}, mode);
}

TEST_P(WindowPairs, TheLentToolAsARoverWithEachWindow) { runRows(toolRows("ROVER,0,1,3,57600,8")); }

TEST_P(WindowPairs, TheLentToolAsABaseStationWithEachWindow) { runRows(toolRows("BASECMR,0,1,3,57600,8")); }

INSTANTIATE_TEST_SUITE_P(Screens, WindowPairs, ::testing::Values("800x600", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
