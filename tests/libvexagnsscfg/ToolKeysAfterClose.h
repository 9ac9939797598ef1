// Where the keys go when a window of the tool closes, on a display without a window manager, as
// the operator works it: every press and key made by the X server (XTest), the keyboard read from
// the server. The keys go to the window the screen shows on top. Which one that is follows from
// what the operator did, as a window manager stacks windows: a window opened, or clicked into
// (the tool's menu bar among its parts), comes on top, with the dialogs and tool windows it owns
// above it (RTK diagnostics above the tool's main window), and a dialog waiting for an answer
// stays above all. Each sequence of the table opens windows, brings them into an order by clicks,
// closes one (by its own control, or Escape), and then presses Escape as long as a window other
// than the tool's main window is on top: each Escape must close that window and nothing more.
// Shared by the tests of the tool on its own and of the tool lent a receiver by the program.
#pragma once
#include "ToolWindowRows.h"

#include "../tervio/support/XPointer.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolscreen {

// The tool's main window, by the name the tables give it.
inline constexpr const char* kTool = "tool";

// The tool's main window while it is shown.
inline QWidget* shownTool() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Halvoric GNSS utility") && w->isVisible()) return w;
    return nullptr;
}

// The window of the tool the tables name `name` while it is shown.
inline QWidget* shown(const std::string& name) { return name == kTool ? shownTool() : shownWindow(name.c_str()); }

// The name of the shown window whose X window is `id`: the tables' name, "no window" for none.
inline std::string windowName(unsigned long id) {
    if (id == 0) return "no window";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->winId() == id) {
            if (w == shownTool()) return kTool;
            return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
        }
    return "window " + std::to_string(id) + " (none of the program's)";
}

// The order the operator's actions leave the tool's windows in, the lowest first.
class Stacking {
public:
    // A press into `name` (a click, or on the tool's menu bar): it comes on top with the windows
    // that belong to it, then the dialogs waiting for an answer.
    void pressedInto(const std::string& name) {
        raise(name);
        for (const std::string& w : std::vector<std::string>(order_))
            if (const QWidget* t = shown(w); t && t->isModal()) raise(w);
    }
    // Opened: on top.
    void opened(const std::string& name) { pressedInto(name); }
    void closed(const std::string& name) { std::erase(order_, name); }
    const std::string& top() const { return order_.back(); }
    // Only the tool's main window left.
    void reset() { order_ = {kTool}; }
    std::string text() const {
        std::string s;
        for (const std::string& w : order_) s += (s.empty() ? "" : " < ") + w;
        return s;
    }

    // Whether the window `w` stays above `owner` whatever is clicked: a dialog or tool window of its,
    // directly or through another.
    static bool keptAbove(const QWidget* w, const QWidget* owner) {
        while (w && w->parentWidget() && w->windowType() != Qt::Window) {
            w = w->parentWidget()->window();
            if (w == owner) return true;
        }
        return false;
    }
private:
    void raise(const std::string& name) {
        std::erase(order_, name);
        order_.push_back(name);
        const QWidget* raised = shown(name);
        for (const std::string& w : std::vector<std::string>(order_))
            if (w != name && keptAbove(shown(w), raised)) raise(w);
    }

    std::vector<std::string> order_{kTool};
};

// What the operator does in a sequence.
enum class Act {
    Open,     // the window, from the tool's menu, or by its `via` of the window that opens it
    Click,    // a click into the window where the screen shows it and nothing there takes it
    Control,  // a click on its own close control where the screen shows it
    Escape,   // Escape, the window on top having the keys
    Itself,   // waits for it to close when its work is done
};
struct Step {
    Act act;
    const char* window;
};
struct Sequence {
    std::string what;
    std::vector<Step> steps;
};

// The windows that leave the tool's menus usable, each closed with each of the others lying
// directly under it, over it and beside it, by its Close (Escape closing the windows under it in
// turn), and each that waits for an answer closed by Escape and by its own control over RTK
// diagnostics, which stays above the tool's main window (a window of the stream list's and of the
// output streams' own over their owner, RTK diagnostics under them); the progress of a profile
// load, which closes itself, too. `standalone`: the tool is not lent a receiver (its "Serial
// communications" is on).
inline std::vector<Sequence> closingSequences(bool standalone) {
    const char* rtk = "RtkStatusForm";
    const std::vector<const char*> beside = {"TerminalForm", "MPNtripServerForm", rtk};
    std::vector<Sequence> table;
    // Three open, in each order: the top one by its Close; then the middle one by Escape over the
    // lowest, and that one by Escape over the tool.
    std::vector<const char*> order = beside;
    std::sort(order.begin(), order.end());
    do {
        const std::string names = std::string(order[0]) + " < " + order[1] + " < " + order[2];
        table.push_back({names + ", the top one by its Close",
                         {{Act::Open, order[0]}, {Act::Open, order[1]}, {Act::Open, order[2]}, {Act::Click, order[0]},
                          {Act::Click, order[1]}, {Act::Click, order[2]}, {Act::Control, order[2]}}});
    } while (std::next_permutation(order.begin(), order.end()));
    // Two open: the lower one by its Close, under the other.
    for (const char* lower : beside)
        for (const char* upper : beside)
            if (lower != upper)
                table.push_back({std::string(lower) + " by its Close under " + upper,
                                 {{Act::Open, lower}, {Act::Open, upper}, {Act::Click, lower}, {Act::Click, upper},
                                  {Act::Control, lower}}});
    // Those waiting for an answer, over RTK diagnostics.
    std::vector<const char*> answering = {"AboutForm", "MultiStreamConfigform", "ReceiverSettings", "QFileDialog"};
    if (standalone) answering.push_back("SerialSetup");
    for (const char* w : answering)
        for (const Act how : {Act::Escape, Act::Control})
            table.push_back({std::string(w) + (how == Act::Escape ? " by Escape" : " by its control") + " over " + rtk,
                             {{Act::Open, rtk}, {Act::Open, w}, {how, w}}});
    // A window of another's own over it, RTK diagnostics under both.
    for (const auto& [owner, own] : {std::pair{"MPNtripServerForm", "ServerInputForm"}, std::pair{"MultiStreamConfigform", "MsgInputForm"}})
        for (const Act how : {Act::Escape, Act::Control})
            table.push_back({std::string(own) + (how == Act::Escape ? " by Escape" : " by its control") + " over " + owner +
                                 " over " + rtk,
                             {{Act::Open, rtk}, {Act::Open, owner}, {Act::Open, own}, {how, own}}});
    table.push_back({std::string("the progress of a profile load over ") + rtk,
                     {{Act::Open, rtk}, {Act::Open, "QFileDialog"}, {Act::Open, "Progressor"}, {Act::Itself, "Progressor"}}});
    return table;
}

// The operator at the tool's windows, with the order they are in.
class KeysOperator {
public:
    // Whether the tool's run goes on.
    std::function<bool()> running = [] { return true; };
    // A profile file the tool can load, typed into its file dialog.
    std::string profile;
    Stacking stack;

    static bool waitGui(const std::function<bool()>& condition, int ms = 5000) {
        return QTest::qWaitFor(condition, testwait::scaledMs(ms));
    }
    // The tool takes input: its command has ended (the menu and the client area are enabled one
    // after the other when it does).
    static bool idle() {
        QWidget* tool = shownTool();
        QWidget* menu = tool ? tool->findChild<QWidget*>(QStringLiteral("MainMenu1")) : nullptr;
        QWidget* client = tool ? tool->findChild<QWidget*>(QStringLiteral("ClientArea")) : nullptr;
        return menu && client && menu->isEnabled() && client->isEnabled();
    }
    // A point of `w` that the screen shows (no other window over it) where a click sets nothing off:
    // on none of its buttons, boxes or menu bars (in a text or a list a click only puts the cursor or
    // picks a line).
    static std::optional<QPoint> seenPoint(QWidget* w) {
        const QRect r = w->geometry();
        std::vector<QRect> avoid;
        for (QWidget* c : w->findChildren<QWidget*>())
            if (c->isVisible() && c->window() == w &&
                (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QMenuBar*>(c)))
                avoid.emplace_back(c->mapToGlobal(QPoint(-2, -2)), c->size() + QSize(4, 4));
        for (int py = r.top() + 2; py < r.bottom() - 1; py += 4)
            for (int px = r.left() + 2; px < r.right() - 1; px += 4) {
                const QPoint at(px, py);
                if (std::none_of(avoid.begin(), avoid.end(), [&](const QRect& a) { return a.contains(at); }) &&
                    xpointer::windowAt(at) == w->winId())
                    return at;
            }
        return std::nullopt;
    }
    // A click into the window named `name` where the screen shows it.
    bool clickInto(const std::string& name) {
        QWidget* w = shown(name);
        const std::optional<QPoint> at = w ? seenPoint(w) : std::nullopt;
        if (!at) {
            ADD_FAILURE() << name << " is not seen for a click into it; " << seenNow();
            return false;
        }
        if (!xpointer::click(*at)) return false;
        stack.pressedInto(name);
        // On the screen above the others (but those that stay above it) before the next press.
        const bool raised = waitGui([&] {
            QWidget* t = shown(name);
            if (!t) return false;
            for (QWidget* o : QApplication::topLevelWidgets())
                if (o != t && o->isVisible() && o->windowType() != Qt::Popup && o->windowType() != Qt::ToolTip &&
                    !Stacking::keptAbove(o, t) && !xpointer::stackedAbove(t->winId(), o->winId()))
                    return false;
            return true;
        });
        if (!raised) ADD_FAILURE() << name << " does not come on top by a click into it; " << seenNow();
        return raised;
    }
    // Opens the window named `name` as the operator does (the window that opens it first, where it
    // is not open), or asks for it again from the tool's menu where it is open: it comes on top (at
    // least into sight, for a window that goes of itself when its work is done).
    bool open(const std::string& name) {
        const Row& row = rowOf(name);
        if (row.owner && !shownWindow(row.owner) && !open(row.owner)) return false;
        if (row.owner) {
            QWidget* owner = shownWindow(row.owner);
            if (std::string(row.via) == "file") {
                // Typed into its file name line, as the operator does, and "Open" clicked.
                auto* line = owner->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* buttons = owner->findChild<QDialogButtonBox*>();
                QAbstractButton* openButton = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                if (!line || !openButton) {
                    ADD_FAILURE() << "no file name line or Open in the file dialog";
                    return false;
                }
                line->setText(QString::fromStdString(profile));
                if (!waitGui([&] { return openButton->isEnabled(); })) ADD_FAILURE() << "the file cannot be opened";
                if (!clickControl(row.owner, openButton)) return false;
                stack.closed(row.owner);
            } else {
                QAbstractButton* b = button(owner, row.via);
                if (!b || !clickControl(row.owner, b)) {
                    ADD_FAILURE() << "no " << row.via << " of " << row.owner << " to click";
                    return false;
                }
            }
        } else {
            if (!waitGui([] { return idle(); }, 15000)) ADD_FAILURE() << "the tool is busy";
            auto* main = qobject_cast<QMainWindow*>(shownTool());
            QAction* entry = main ? main->findChild<QAction*>(QString::fromLatin1(row.item)) : nullptr;
            if (!entry) {
                ADD_FAILURE() << "no menu entry " << row.item;
                return false;
            }
            // Where another window of the tool lies over all of the title of the menu that holds
            // the entry, the operator first brings the tool up by a click into it.
            QMenuBar* bar = main->menuBar();
            const std::vector<QMenu*> chain = menuChain(bar, entry);
            const QRect title = bar->actionGeometry(chain.empty() ? entry : chain.front()->menuAction());
            if (!xpointer::seenIn(bar, title)) {
                if (!clickInto(kTool)) return false;
                if (!waitGui([&] { return xpointer::seenIn(bar, title).has_value(); })) {
                    ADD_FAILURE() << "the menu holding " << row.item << " is not seen after a click into the tool";
                    return false;
                }
            }
            if (!xpointer::clickMenuEntry(*main, entry)) {
                ADD_FAILURE() << "the menus down to " << row.item << " are not on the screen to be clicked";
                return false;
            }
            stack.pressedInto(kTool);
        }
        const bool up = waitGui([&] {
            QWidget* w = shownWindow(row.window);
            return w && w->windowHandle() && w->windowHandle()->isExposed() &&
                   (row.close == Close::Itself || xpointer::windowAt(w->geometry().center()) == w->winId());
        }, 10000);
        if (!up) {
            ADD_FAILURE() << name << " does not open on top; " << seenNow();
            return false;
        }
        stack.opened(name);
        return true;
    }
    // Closes the window named `name` by its own control, clicked where the screen shows it; where a
    // window over it covers the control, the operator first brings it up by a click into it.
    bool closeByControl(const std::string& name) {
        QWidget* w = shown(name);
        QAbstractButton* control = w ? button(w, rowOf(name).control) : nullptr;
        if (!control) {
            ADD_FAILURE() << "no " << rowOf(name).control << " of " << name << " to close it by";
            return false;
        }
        const QPointer<QWidget> window = w;
        if (!clickControl(name, control)) return false;
        stack.closed(name);
        return gone(window, name, "its own control");
    }
    // Closes the window named `name`, which has the keys, by Escape.
    bool closeByEscape(const std::string& name) {
        const QPointer<QWidget> w = shown(name);
        if (!w || !xpointer::key("Escape")) return false;
        stack.closed(name);
        return gone(w, name, "Escape");
    }
    // The keys are with the window on top, as the operator's actions have left it; Escape then
    // closes that window, and nothing more, and the keys go on to the one under it, down to the
    // tool's main window. `after`: what closed the last window.
    bool keysFollowDown(const std::string& after) {
        for (;;) {
            const std::string top = stack.top();
            SCOPED_TRACE("after " + after + ", " + top + " on top");
            const QWidget* expected = shown(top);
            if (!expected) {
                ADD_FAILURE() << top << " is not shown; " << seenNow();
                return false;
            }
            if (!waitGui([&] { return expected && xpointer::keyboardWindow() == expected->winId(); })) {
                ADD_FAILURE() << "the keys are with " << windowName(xpointer::keyboardWindow()) << ", not with " << top
                              << "; " << seenNow();
                return false;
            }
            if (top == kTool) return true;
            if (!closeByEscape(top)) return false;
            if (!stillRunning()) {
                ADD_FAILURE() << "Escape meant for " << top << " ends the tool";
                return false;
            }
        }
    }
    // Runs the sequence: its steps, then the keys followed down to the tool's main window.
    bool run(const Sequence& s) {
        SCOPED_TRACE(s.what);
        stack.reset();
        std::string last;
        for (const Step& step : s.steps) {
            bool done = false;
            switch (step.act) {
                case Act::Open: done = open(step.window); break;
                case Act::Click: done = clickInto(step.window); break;
                case Act::Control:
                    done = closeByControl(step.window);
                    last = std::string(step.window) + " closed by its control";
                    break;
                case Act::Escape:
                    done = waitGui([&] { return shown(step.window) && xpointer::keyboardWindow() == shown(step.window)->winId(); });
                    if (!done) ADD_FAILURE() << "the keys are with " << windowName(xpointer::keyboardWindow()) << ", not with "
                                             << step.window << " just opened";
                    done = done && closeByEscape(step.window);
                    last = std::string(step.window) + " closed by Escape";
                    break;
                case Act::Itself: {
                    const QPointer<QWidget> w = shownWindow(step.window);
                    done = waitGui([&] { return !w || !w->isVisible(); }, 40000);
                    if (!done) ADD_FAILURE() << step.window << " stays when its work is done";
                    stack.closed(step.window);
                    last = std::string(step.window) + " gone when its work was done";
                    break;
                }
            }
            if (!done || !stillRunning()) {
                if (!stillRunning()) ADD_FAILURE() << "the tool has ended";
                clear();
                return false;
            }
        }
        const bool followed = keysFollowDown(last);
        if (!followed) clear();
        return followed;
    }
    // Every window of the tool but its main window closed, whatever the sequence left open.
    void clear() {
        for (int round = 0; round < 3; ++round)
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w == shownTool() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                else if (w->objectName() != QLatin1String("Progressor")) w->close();
            }
        (void)waitGui([] { return idle() && !shownWindow("Progressor"); }, 40000);
        stack.reset();
    }
    // What the screen shows of the program's windows, from the lowest up, and who has the keys.
    static std::string seenNow() {
        std::vector<QWidget*> ws;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) ws.push_back(w);
        std::sort(ws.begin(), ws.end(), [](QWidget* a, QWidget* b) { return xpointer::stackedAbove(b->winId(), a->winId()); });
        std::string s = "stacked ";
        for (QWidget* w : ws) s += windowName(w->winId()) + (w == ws.back() ? "" : " < ");
        return s + "; the keys with " + windowName(xpointer::keyboardWindow());
    }

private:
    bool stillRunning() const { return running() && shownTool(); }
    // A click on `control` of the window named `name` where the screen shows it, the window first
    // brought up by a click into it where something lies over the control.
    bool clickControl(const std::string& name, QAbstractButton* control) {
        const QPoint at = control->mapToGlobal(control->rect().center());
        QWidget* w = control->window();
        if (xpointer::windowAt(at) != w->winId()) {
            std::cout << "[ brought up to reach its control ] " << name << "\n";
            if (!clickInto(name)) return false;
            if (!waitGui([&] { return xpointer::windowAt(at) == w->winId(); })) {
                ADD_FAILURE() << "the " << control->text().toStdString() << " of " << name << " is not seen; " << seenNow();
                return false;
            }
        }
        if (!xpointer::click(at)) return false;
        stack.pressedInto(name);
        return true;
    }
    bool gone(const QPointer<QWidget>& w, const std::string& name, const char* how) {
        const bool closed = waitGui([&] { return !w || !w->isVisible(); });
        if (!closed) ADD_FAILURE() << name << " does not close by " << how;
        return closed;
    }
};

}  // namespace toolscreen
