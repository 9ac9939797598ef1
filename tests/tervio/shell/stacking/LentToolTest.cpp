// The receiver configuration tool lent the program's receiver, on a display without a window
// manager (nothing draws a close box there, and the lent tool's "Exit" is off): opened from
// Settings > GPS Control > Halvoric GNSS > GNSS1 by pointer clicks, it closes by a click on its own
// Close and, opened again, by Escape after a click into it (on its banner; with a base-station
// receiver, into a coordinate field, which then has the keys; after one of its menus, opened by
// pointer, was left by Escape, on its banner). Each time the program keeps the
// receiver open, ends its run of the tool, goes on receiving positions and lends the receiver again.
// Lent, the tool's windows live among the program's, which restacks them itself: of two of them
// that overlap, the one underneath comes on top by a click into it and stays there; the status
// window opened after the tool comes over it, and the tool clicked into comes over the status window.
// One click into the tool brings it above its terminal and stream list (RTK diagnostics, a tool
// window of its, staying above it), and each of those three, buried, comes on top with the keyboard
// when asked for again from the tool's menu, Escape then closing it and not the tool, the keys
// going on to the window left on top, which the next Escape closes in turn. Each window of the tool
// closed while another lies over it, under it or beside it leaves the keys with the window on top.
// One program start serves every row. Run on each in-cab screen (800 x 600, 1024 x 768,
// 1280 x 1024), each case alone as ctest runs it getting an Xvfb of its size.
#include "LentDemo.h"

#include "StatusWindowForm.h"

#include "../../support/PointerClick.h"
#include "../../../libvexagnsscfg/ToolKeysAfterClose.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace lentdemo;

// The tool's window named `name` once the screen shows it (above all others at its middle, as a
// window comes up); nullptr when it does not come.
QWidget* shownToolWindow(const char* name) {
    QWidget* found = nullptr;
    (void)waitGui([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible() &&
                xpointer::windowAt(w->geometry().center()) == w->winId())
                found = w;
        return found != nullptr;
    });
    return found;
}

// A point of `w` that the screen shows (no other window over it); nullopt when it is wholly hidden.
std::optional<QPoint> seenPoint(const QWidget* w) {
    const QRect r = w->geometry();
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j) {
            const QPoint at(r.x() + r.width() * i / 8, r.y() + r.height() * j / 8);
            if (xpointer::windowAt(at) == w->winId()) return at;
        }
    return std::nullopt;
}

QString toolPanel(int i) {
    QWidget* w = toolWindow();
    auto* label = w ? w->findChild<QLabel*>(QStringLiteral("StatusBar1.Panel%1").arg(i)) : nullptr;
    return label ? label->text() : QString();
}

class LentTool : public LentDemoScreen {
protected:

    // The receiver sends its position five times a second, as a receiver does (a silent one the
    // program would reopen); from now on at `latMinutes`, until the program has that latitude.
    bool positionArrives(const std::string& latMinutes) {
        {
            std::lock_guard lock(sent->mutex);
            sent->latMinutes = latMinutes;
        }
        if (!sending) {
            // Shared with the receiver's sending thread, which may still be making a sentence
            // when the fixture goes.
            rx.startPeriodic([sent = sent] {
                std::lock_guard lock(sent->mutex);
                return pnctgga(sent->latMinutes);
            }, std::chrono::milliseconds(200));
            sending = true;
        }
        const double lat = 59 + std::stod(latMinutes) / 60;
        return waitGui([&] { return std::fabs(GpsData[kPositionRecord].Latitude - lat) < 1e-9; });
    }

    // The terminal and the NTRIP stream list opened from the tool's Main menu by pointer, the one
    // opened last moved over the other where the tool put them apart; a click into what the screen
    // shows of the lower one brings it above the other, and it stays there once the program has
    // answered its activation.
    void clickRaisesTheLowerWindow(QWidget& tool) {
        auto* main = qobject_cast<QMainWindow*>(&tool);
        ASSERT_NE(main, nullptr);
        std::vector<QPointer<QWidget>> ws;
        const std::pair<const char*, const char*> windows[] = {{"erminaali1", "TerminalForm"},
                                                               {"VexaNetpalvelin1", "MPNtripServerForm"}};
        for (const auto& [entry, name] : windows) {
            auto* action = main->findChild<QAction*>(QString::fromLatin1(entry));
            ASSERT_NE(action, nullptr) << entry;
            ASSERT_TRUE(xpointer::clickMenuEntry(*main, action)) << "Main > " << entry;
            QWidget* w = shownToolWindow(name);
            ASSERT_NE(w, nullptr) << name << " does not open";
            ws.emplace_back(w);
        }
        const QPointer<QWidget> lower = ws.front();
        const QPointer<QWidget> upper = ws.back();
        // Where the stream list stands over the terminal and the screen still shows a point of the
        // terminal for a click. Where the tool put the two apart, or (800 x 600: no room beside the
        // tool's menus) the stream list over all of the terminal, it is moved so, where the screen
        // lets it clear of the tool's own Close (at its menu bar's right end, for the row that
        // closes the tool by it), of the menus and of the tool, the least way.
        const auto leavesLowerSeen = [&](const QRect& there) {
            const QRect r = lower->geometry();
            if (!there.intersects(r)) return false;
            for (int i = 1; i < 8; ++i)
                for (int j = 1; j < 8; ++j)
                    if (!there.contains(QPoint(r.x() + r.width() * i / 8, r.y() + r.height() * j / 8))) return true;
            return false;
        };
        if (!leavesLowerSeen(upper->geometry())) {
            auto* bar = tool.findChild<QMenuBar*>();
            QWidget* corner = bar->cornerWidget(Qt::TopRightCorner);
            const QWidget* close = corner ? corner->findChild<QPushButton*>(QStringLiteral("CloseButton")) : nullptr;
            ASSERT_NE(close, nullptr) << "no Close of the tool's own";
            const QRect closeAt(close->mapToGlobal(QPoint(0, 0)), close->size());
            const QRect menus(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            const QRect screen = lower->screen()->geometry();
            std::optional<std::tuple<bool, bool, bool, int>> best;
            QPoint to;
            for (int y = screen.top(); y + upper->height() <= screen.bottom() + 1; y += 4)
                for (int x = screen.left(); x + upper->width() <= screen.right() + 1; x += 4) {
                    const QRect there(QPoint(x, y), upper->size());
                    if (!leavesLowerSeen(there)) continue;
                    const std::tuple<bool, bool, bool, int> cost{there.intersects(closeAt), there.intersects(menus),
                                                                 there.intersects(tool.frameGeometry()),
                                                                 (there.topLeft() - upper->pos()).manhattanLength()};
                    if (!best || cost < *best) best = cost, to = there.topLeft();
                }
            ASSERT_TRUE(best) << "no place on the screen puts the stream list over the terminal";
            upper->move(to);
            ASSERT_TRUE(waitGui([&] {
                return xpointer::windowAt((QRect(to, upper->size()) & lower->geometry()).center()) == upper->winId();
            })) << "the stream list does not come over the terminal";
        }
        ASSERT_TRUE(xpointer::stackedAbove(upper->winId(), lower->winId())) << "the stream list opened last lies below";
        const QPoint overlap = (upper->geometry() & lower->geometry()).center();
        ASSERT_EQ(xpointer::windowAt(overlap), upper->winId()) << "the screen shows the stream list where both lie";
        const std::optional<QPoint> at = seenPoint(lower);
        ASSERT_TRUE(at) << "the terminal is wholly hidden";
        ASSERT_TRUE(xpointer::click(*at));
        const auto onTop = [&] { return upper && lower && xpointer::stackedAbove(lower->winId(), upper->winId()); };
        EXPECT_TRUE(waitGui(onTop, 5000)) << "the terminal does not come on top by a click into it";
        // The click gives it the keyboard and activates it (also where it comes before the program
        // has seen the stream list, just opened, take the keyboard), and the program restacks its
        // windows on each activation.
        EXPECT_TRUE(waitGui([&] { return lower && xpointer::keyboardWindow() == lower->winId(); }, 5000))
            << "the click does not give the terminal the keyboard";
        EXPECT_TRUE(waitGui([&] { return QApplication::activeWindow() == lower; }, 5000))
            << "the click does not activate the terminal";
        EXPECT_TRUE(holdsOnceSettled(onTop)) << "the program puts the stream list back over the terminal";
        EXPECT_EQ(xpointer::windowAt(overlap), lower->winId()) << "the screen shows the stream list where both lie";
    }

    // Settings > Show Status by pointer, the tool open: the status window, just asked for, comes
    // over the tool where they meet (the tool stays on top of nothing the operator opens after it),
    // and stays there after a click into it; the main window owns it and keeps it above itself. A
    // click into the tool brings the tool above it, and a click into the main window, each where
    // the screen shows it, leaves the tool above both, the status window above the main window.
    // The status window is closed by its Close.
    void theToolStaysAboveTheStatusWindow(QWidget& tool) {
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, form->ShowStatus)) << "Settings > Show Status";
        ASSERT_TRUE(waitGui([&] { return form->StatusWindow && form->StatusWindow->isVisible(); })) << "no status window";
        const QPointer<TStatusWindowForm> status = form->StatusWindow;
        ASSERT_TRUE(status->geometry().intersects(tool.geometry()))
            << "the status window at " << status->x() << "," << status->y() << " does not meet the tool";
        const QPoint overlap = (status->geometry() & tool.geometry()).center();
        const QPoint menus = tool.mapToGlobal(tool.findChild<QMenuBar*>()->geometry().center());
        const auto statusOnTop = [&] {
            return status && xpointer::stackedAbove(status->winId(), tool.winId()) &&
                   xpointer::stackedAbove(status->winId(), form->winId()) && xpointer::windowAt(overlap) == status->winId();
        };
        const auto toolOnTop = [&] {
            return status && xpointer::stackedAbove(tool.winId(), status->winId()) &&
                   xpointer::stackedAbove(status->winId(), form->winId()) && xpointer::windowAt(overlap) == tool.winId() &&
                   xpointer::windowAt(menus) == tool.winId();
        };
        EXPECT_TRUE(waitGui(statusOnTop, 5000) && holdsOnceSettled(statusOnTop))
            << "the status window opened lies under the tool";
        // Each on a label, where a click does nothing else, at a point of it that the screen shows.
        const auto seenAt = [](const QWidget* label) -> std::optional<QPoint> {
            for (int x = 4; label->isVisible() && x < label->width(); x += 16) {
                const QPoint at = label->mapToGlobal(QPoint(x, label->height() / 2));
                if (xpointer::windowAt(at) == label->window()->winId()) return at;
            }
            return std::nullopt;
        };
        // The tool on its status line, or where the status window over it leaves it seen, on
        // another of its labels.
        QList<QLabel*> toolLabels = tool.findChildren<QLabel*>();
        toolLabels.prepend(tool.findChild<QLabel*>(QStringLiteral("StatusBar1.Panel1")));
        const struct {
            const char* what;
            QWidget* into;
            QList<QLabel*> on;
            std::function<bool()> onTop;
        } clicks[] = {
            {"the status window", status, {status->LabelTM}, statusOnTop},
            {"the tool", &tool, toolLabels, toolOnTop},
            {"the main window", form.get(), {form->StatusLine}, toolOnTop},
        };
        for (const auto& click : clicks) {
            SCOPED_TRACE(std::string("a click into ") + click.what);
            std::optional<QPoint> at;
            for (const QLabel* label : click.on)
                if (!at && label) at = seenAt(label);
            // Else anywhere the screen shows it where nothing takes the click (no control, no menu).
            for (int y = 4; !at && y < click.into->height(); y += 8)
                for (int x = 4; !at && x < click.into->width(); x += 8) {
                    bool quiet = true;
                    for (const QWidget* hit = click.into->childAt(x, y); hit && hit != click.into; hit = hit->parentWidget())
                        if (hit->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(hit) ||
                            qobject_cast<const QMenuBar*>(hit))
                            quiet = false;
                    const QPoint global = click.into->mapToGlobal(QPoint(x, y));
                    if (quiet && xpointer::windowAt(global) == click.into->winId()) at = global;
                }
            ASSERT_TRUE(at) << "the screen does not show it";
            ASSERT_TRUE(xpointer::click(*at));
            EXPECT_TRUE(waitGui([&] { return QApplication::activeWindow() == click.into; }, 5000)) << "not activated";
            EXPECT_TRUE(waitGui(click.onTop, 5000) && holdsOnceSettled(click.onTop))
                << "the window clicked into, or the one clicked last before the main window, is not on top";
        }
        ASSERT_TRUE(xpointer::click(status->Button1->mapToGlobal(clickPoint(status->Button1))));
        EXPECT_TRUE(waitGui([&] { return !status || !status->isVisible(); })) << "the status window does not close";
    }

    // Settings > GPS Control > Halvoric GNSS > GNSS1 by pointer, and the tool lent the receiver at
    // rest: connected, its delayed re-check of the receiver done (the settings read a second time
    // and the position polled after them), so that the tool's thread, which opens its windows, is
    // free for the menus.
    void openToolAtRest() {
        const std::size_t read = rx.count("RTKMODE");
        const std::size_t heardBefore = rx.commands().size();
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, form->VGNSSCfg1)) << "Settings > GPS Control > Halvoric GNSS > GNSS1";
        ASSERT_TRUE(waitGui([] { return toolWindow() != nullptr; })) << "the tool does not open";
        const QPointer<QWidget> tool = toolWindow();
        const auto polledAfterSecondRead = [&] {
            const auto commands = rx.commands();
            std::size_t reads = 0;
            bool polled = false;
            for (std::size_t i = heardBefore; i < commands.size(); ++i) {
                if (commands[i].tag == "RTKMODE") ++reads, polled = false;
                else if (reads >= 2 && commands[i].bytes == "[OUTPUT]NMEAGGA,ONCE\r\n") polled = true;
            }
            return polled;
        };
        ASSERT_TRUE(waitGui([&] {
            return tool && toolPanel(1).endsWith(QLatin1String(" connected")) && rx.count("RTKMODE") >= read + 2 &&
                   polledAfterSecondRead() && toolscreen::KeysOperator::idle();
        }, 30000)) << "the tool does not come to rest: " << toolPanel(1).toStdString();
    }

    // The tool lent the receiver as a rover or a base station (`rtkMode`), each of its windows closed
    // while another lies over it, under it or beside it, as the operator closes them (the table of
    // ToolKeysAfterClose.h): the keys go each time to the window the screen shows on top, Escape
    // closing that one, not the tool, down to the tool's main window. Escape to the tool alone then
    // ends its run, and the keys go back to the program's main window.
    void closeEachWindow(const char* rtkMode) {
        ASSERT_NO_FATAL_FAILURE(startDemo());
        ASSERT_TRUE(positionArrives("20.0000"));
        fakereceiver::FakeNavcom::BaseStation station = rx.baseStation();
        station.rtkMode = rtkMode;
        rx.setBaseStation(station);
        const std::string profile = (home->path() / "Field.npt").string();
        std::ofstream(profile) << "[NAVELEVMASK]7\\r\\n";
        int runs = form->ConfigTool->FinishedRuns();
        ASSERT_NO_FATAL_FAILURE(openToolAtRest());
        toolscreen::KeysOperator keys;
        keys.running = [&] { return form->ConfigTool->FinishedRuns() == runs; };
        keys.profile = profile;
        for (const toolscreen::Sequence& s : toolscreen::closingSequences(false)) {
            if (keys.run(s) || (toolWindow() && form->ConfigTool->FinishedRuns() == runs)) continue;
            // Ended by a key meant for one of its windows: lent again for the next sequence.
            if (toolWindow()) toolWindow()->close();
            ASSERT_TRUE(waitGui([&] { return !toolWindow() && form->ConfigTool->ConfigToolInstances() == 0; }));
            runs = form->ConfigTool->FinishedRuns();
            ASSERT_NO_FATAL_FAILURE(openToolAtRest());
        }
        ASSERT_NE(toolWindow(), nullptr);
        ASSERT_EQ(xpointer::keyboardWindow(), toolWindow()->winId());
        ASSERT_TRUE(xpointer::key("Escape"));
        EXPECT_TRUE(waitGui([&] { return form->ConfigTool->FinishedRuns() == runs + 1 && !toolWindow(); }))
            << "Escape to the tool alone does not end its run";
        EXPECT_TRUE(waitGui([&] { return xpointer::keyboardWindow() == form->winId(); }))
            << "the keys are with " << toolscreen::windowName(xpointer::keyboardWindow()) << ", not the main window's";
    }

    struct SentPosition {
        std::mutex mutex;
        std::string latMinutes;
    };
    const std::shared_ptr<SentPosition> sent = std::make_shared<SentPosition>();
    bool sending = false;
};

TEST_P(LentTool, ClosesByItsOwnControlAndByEscapeAndTheProgramLendsTheReceiverAgain) {
    ASSERT_NO_FATAL_FAILURE(startDemo());
    ASSERT_GT(GnssBinding().GnssDevice1.load(), 0) << "the program holds the receiver open";
    ASSERT_TRUE(positionArrives("20.0000"));

    // How the tool is left, with the receiver as a rover (the tool's window at its least) or as a
    // base station (coordinate fields to type into); the latitudes sent while it is open and after.
    const struct {
        const char* what;
        const char* rtkMode;
        const char* clickInto;   // Escape after a click on this; nullptr: a click on its Close
        const char* open;
        const char* after;
        bool windows;            // its terminal and stream list opened first, the lower raised by a click
        bool status;             // the status window opened, the tool kept above it
        const char* menuLeft = nullptr;   // this menu of the tool opened by pointer and left by Escape first
    } rows[] = {
        {"closed by its own Close, with its own windows open", "ROVER,0,1,3,57600,8", nullptr, "20.0050", "20.0100", true,
         false},
        {"closed by Escape after a click on its banner", "ROVER,0,1,3,57600,8", "Image1", "20.0150", "20.0200", false, true},
        {"closed by Escape after a click into a coordinate field", "BASECMR,0,1,3,57600,8", "Edit1", "20.0250", "20.0300",
         false, true},
        {"closed by Escape after Main was left by Escape and a click on its banner", "ROVER,0,1,3,57600,8", "Image1",
         "20.0350", "20.0400", false, false, "Main"},
        {"closed by Escape after Receiver was left by Escape and a click on its banner", "BASECMR,0,1,3,57600,8", "Image2",
         "20.0450", "20.0500", false, false, "Receiver"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int lent = GnssBinding().GnssDevice1.load();
        fakereceiver::FakeNavcom::BaseStation station = rx.baseStation();
        station.rtkMode = row.rtkMode;
        rx.setBaseStation(station);
        const int runs = form->ConfigTool->FinishedRuns();
        const std::size_t read = rx.count("RTKMODE");
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, form->VGNSSCfg1)) << "Settings > GPS Control > Halvoric GNSS > GNSS1";
        ASSERT_TRUE(waitGui([] { return toolWindow() != nullptr; })) << "the tool does not open";
        QPointer<QWidget> tool = toolWindow();
        // Connected through the lent receiver, with "Exit" off: the host owns the receiver.
        ASSERT_TRUE(waitGui([] { return toolPanel(1).endsWith(QLatin1String(" connected")); }, 15000))
            << toolPanel(1).toStdString();
        auto* exit = tool->findChild<QAction*>(QStringLiteral("Poistu1"));
        ASSERT_NE(exit, nullptr);
        EXPECT_FALSE(exit->isEnabled()) << "\"Exit\" of the lent tool";
        EXPECT_TRUE(MainState().ReceiverSetupActive);
        ASSERT_TRUE(positionArrives(row.open)) << "positions arrive while the tool is open";
        if (row.windows) ASSERT_NO_FATAL_FAILURE(clickRaisesTheLowerWindow(*tool));
        if (row.status) ASSERT_NO_FATAL_FAILURE(theToolStaysAboveTheStatusWindow(*tool));

        if (row.menuLeft) {
            // Once the tool takes input (its delayed re-check of the receiver, which holds the menus, done).
            auto* bar = tool->findChild<QMenuBar*>();
            ASSERT_TRUE(waitGui([&] {
                return tool && rx.count("RTKMODE") >= read + 2 && bar->isEnabled() &&
                       tool->findChild<QWidget*>(QStringLiteral("ClientArea"))->isEnabled();
            }, 15000)) << "the tool does not come to rest";
            QMenu* menu = xpointer::clickMenuTitle(bar, QString::fromLatin1(row.menuLeft));
            ASSERT_NE(menu, nullptr) << "no menu " << row.menuLeft;
            ASSERT_TRUE(waitGui([&] { return menu->isVisible(); }, 5000)) << row.menuLeft << " does not open";
            ASSERT_TRUE(xpointer::key("Escape"));
            ASSERT_TRUE(waitGui([&] { return !menu->isVisible(); }, 5000)) << "Escape does not leave " << row.menuLeft;
        }
        if (row.clickInto) {
            QWidget* into = tool->findChild<QWidget*>(QString::fromLatin1(row.clickInto));
            ASSERT_NE(into, nullptr);
            ASSERT_TRUE(waitGui([&] { return into->isVisible(); })) << row.clickInto << " is not shown";
            ASSERT_TRUE(xpointer::click(into->mapToGlobal(clickPoint(into))));
            ASSERT_TRUE(waitGui([&] { return tool && xpointer::keyboardWindow() == tool->winId(); }, 5000))
                << "the keyboard is not the tool's after a click into it";
            if (into->focusPolicy() != Qt::NoFocus)
                ASSERT_TRUE(waitGui([&] { return into->hasFocus(); }, 5000)) << "the click gives " << row.clickInto << " the keys";
            ASSERT_TRUE(xpointer::key("Escape"));
        } else {
            QWidget* corner = tool->findChild<QMenuBar*>()->cornerWidget(Qt::TopRightCorner);
            auto* close = corner ? corner->findChild<QPushButton*>(QStringLiteral("CloseButton")) : nullptr;
            ASSERT_NE(close, nullptr) << "no Close of the tool's own";
            EXPECT_EQ(unreachable(close, tool), "");
            EXPECT_TRUE(close->isEnabled());
            const QPoint closeAt = close->mapToGlobal(clickPoint(close));
            if (xpointer::windowAt(closeAt) != tool->winId()) {
                // Covered by windows of the tool's own: only where no place on the screen would leave
                // it in sight of one (the stream list at 800 x 600), which the operator then closes by
                // its own Close to reach the tool's, as one closes a window over the tool's menus.
                const QRect screen = tool->screen()->geometry();
                const QRect c(close->mapToGlobal(QPoint(0, 0)), close->size());
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w == tool || w == form.get() || !w->isVisible() || !w->frameGeometry().intersects(c)) continue;
                    const std::string name = w->objectName().toStdString();
                    const QSize size = w->frameGeometry().size();
                    EXPECT_FALSE(c.left() - screen.left() >= size.width() || screen.right() - c.right() >= size.width() ||
                                 c.top() - screen.top() >= size.height() || screen.bottom() - c.bottom() >= size.height())
                        << name << " covers the tool's Close where the screen has room beside it";
                    auto* own = w->findChild<QPushButton*>(QStringLiteral("CloseButton"));
                    ASSERT_NE(own, nullptr) << "no Close of " << name << "'s own";
                    const QPoint ownAt = own->mapToGlobal(clickPoint(own));
                    if (xpointer::windowAt(ownAt) != w->winId()) {
                        // Brought up first by a click into it, where the screen shows it and nothing
                        // there takes a click.
                        std::optional<QPoint> into;
                        for (int y = 4; !into && y < w->height(); y += 8)
                            for (int x = 4; !into && x < w->width(); x += 8) {
                                const QWidget* hit = w->childAt(x, y);
                                const bool control = hit && (hit->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(hit));
                                if (!control && xpointer::windowAt(w->mapToGlobal(QPoint(x, y))) == w->winId())
                                    into = w->mapToGlobal(QPoint(x, y));
                            }
                        ASSERT_TRUE(into) << name << " is wholly hidden";
                        ASSERT_TRUE(xpointer::click(*into));
                        ASSERT_TRUE(waitGui([&] { return xpointer::windowAt(ownAt) == w->winId(); }, 5000))
                            << "the Close of " << name << " is not in sight after a click into it";
                    }
                    const QPointer<QWidget> gone = w;
                    ASSERT_TRUE(xpointer::click(ownAt));
                    ASSERT_TRUE(waitGui([&] { return !gone || !gone->isVisible(); }, 5000)) << name << " does not close by its Close";
                }
                ASSERT_TRUE(waitGui([&] { return xpointer::windowAt(closeAt) == tool->winId(); }, 5000))
                    << "the tool's Close is not in sight";
            }
            ASSERT_TRUE(xpointer::click(closeAt));
        }
        ASSERT_TRUE(waitGui([&] { return form->ConfigTool->FinishedRuns() == runs + 1; }))
            << "the tool does not close";
        EXPECT_EQ(toolWindow(), nullptr);
        EXPECT_FALSE(MainState().ReceiverSetupActive);
        EXPECT_EQ(GnssBinding().GnssDevice1.load(), lent) << "the receiver lent stays open for the program";
        EXPECT_TRUE(positionArrives(row.after)) << "positions arrive after the tool has gone";
    }
}

// The windows of the lent tool that leave its menus usable (the terminal, the stream list, RTK
// diagnostics), among the program's own stacking, with the receiver as a rover and as a base
// station. Each is opened first and buried under the other two; then one click into the tool where
// the screen shows it (on its banner or status line, where a click sets nothing off) brings the
// tool above the terminal and the stream list with the keyboard, RTK diagnostics, a tool window of
// its, staying above it, as standalone; then the window asked for again from the tool's menu comes
// on top with the keyboard, and Escape closes it, not the tool; the keys then go to the window left
// on top, which the next Escape closes in turn, down to the tool.
TEST_P(LentTool, ItsWindowAskedForAgainAndTheToolClickedOnceComeOnTop) {
    ASSERT_NO_FATAL_FAILURE(startDemo());
    ASSERT_TRUE(positionArrives("20.0000"));
    struct Entry {
        const char* item;     // the tool's menu entry
        const char* window;   // the window it shows
    };
    const Entry entries[] = {{"erminaali1", "TerminalForm"}, {"VexaNetpalvelin1", "MPNtripServerForm"},
                             {"RTKstatus1", "RtkStatusForm"}};
    for (const char* rtkMode : {"ROVER,0,1,3,57600,8", "BASECMR,0,1,3,57600,8"}) {
        SCOPED_TRACE(rtkMode);
        fakereceiver::FakeNavcom::BaseStation station = rx.baseStation();
        station.rtkMode = rtkMode;
        rx.setBaseStation(station);
        const int runs = form->ConfigTool->FinishedRuns();
        ASSERT_NO_FATAL_FAILURE(openToolAtRest());
        const QPointer<QWidget> tool = toolWindow();
        auto* main = qobject_cast<QMainWindow*>(tool.data());
        ASSERT_NE(main, nullptr);
        auto* bar = tool->findChild<QMenuBar*>();
        // The order the operator's actions leave the tool's windows in.
        toolscreen::KeysOperator keys;
        keys.running = [&] { return form->ConfigTool->FinishedRuns() == runs; };
        const auto window = [](const char* name) -> QWidget* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
            return nullptr;
        };
        // A click into the tool where the screen shows it, on its banner or a panel of its status
        // line (labels: a click there sets nothing off).
        const auto clickIntoTool = [&] {
            std::vector<const QWidget*> quiet;
            for (const char* name : {"Image1", "Image2", "Image3", "StatusBar1.Panel0", "StatusBar1.Panel1", "StatusBar1.Panel2"})
                if (const QWidget* part = tool->findChild<QWidget*>(QString::fromLatin1(name)); part && part->isVisible())
                    quiet.push_back(part);
            for (const QWidget* part : quiet)
                for (int y = 2; y < part->height(); y += 6)
                    for (int x = 2; x < part->width(); x += 6)
                        if (const QPoint at = part->mapToGlobal(QPoint(x, y)); xpointer::windowAt(at) == tool->winId()) {
                            keys.stack.pressedInto(toolscreen::kTool);
                            return xpointer::click(at);
                        }
            return false;
        };
        // The tool's menu titles where the screen shows them; a click into the tool first where not.
        const auto reachMenus = [&] {
            // Each title with a piece in sight for a click: RTK diagnostics, kept above the tool,
            // may lie over part of one.
            const auto seen = [&] {
                for (QAction* a : bar->actions())
                    if (!xpointer::seenIn(bar, bar->actionGeometry(a))) return false;
                return true;
            };
            return seen() || (clickIntoTool() && waitGui(seen, 5000));
        };
        for (const Entry& asked : entries) {
            SCOPED_TRACE(std::string(asked.window) + " asked for again");
            keys.stack.reset();
            std::vector<QPointer<QWidget>> opened;
            // What the X server has of the tool's windows, for a failure's message.
            const auto seenNow = [&] {
                const auto nameOf = [&](unsigned long id) {
                    for (QWidget* t : QApplication::topLevelWidgets())
                        if (t->isVisible() && t->winId() == id) return t->objectName().toStdString();
                    return "window " + std::to_string(id);
                };
                std::string s;
                for (const QPointer<QWidget>& w : opened)
                    if (w && tool)
                        s += w->objectName().toStdString() + (xpointer::stackedAbove(w->winId(), tool->winId()) ? " over" : " under") +
                             " the tool, the screen showing " + nameOf(xpointer::windowAt(w->geometry().center())) + " at its middle; ";
                QWidget* active = QApplication::activeWindow();
                return s + "the keyboard " + nameOf(xpointer::keyboardWindow()) + "'s, Qt's active window " +
                       (active ? active->objectName().toStdString() : std::string("none"));
            };
            std::vector<const Entry*> order{&asked};
            for (const Entry& e : entries)
                if (&e != &asked) order.push_back(&e);
            for (const Entry* e : order) {
                ASSERT_TRUE(reachMenus()) << "the tool's menus are out of reach to open " << e->window;
                ASSERT_TRUE(xpointer::clickMenuEntry(*main, tool->findChild<QAction*>(QString::fromLatin1(e->item)))) << e->item;
                QWidget* w = shownToolWindow(e->window);
                ASSERT_NE(w, nullptr) << e->window << " does not open; shown: " << [] {
                    std::string s;
                    for (QWidget* t : QApplication::topLevelWidgets())
                        if (t->isVisible()) {
                            const QRect r = t->geometry();
                            s += t->objectName().toStdString() + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                                 std::to_string(r.width()) + "x" + std::to_string(r.height()) +
                                 (xpointer::windowAt(r.center()) == t->winId() ? " seen" : " hidden") + "; ";
                        }
                    return s;
                }();
                keys.stack.pressedInto(toolscreen::kTool);
                keys.stack.opened(e->window);
                opened.emplace_back(w);
            }
            // One click into the tool: above the windows beside it, RTK diagnostics above it.
            {
                SCOPED_TRACE("one click into the tool");
                ASSERT_TRUE(clickIntoTool()) << "the screen does not show the tool where a click sets nothing off";
                const auto toolOnTop = [&] {
                    if (!tool || xpointer::keyboardWindow() != tool->winId()) return false;
                    for (const QPointer<QWidget>& w : opened) {
                        if (!w) return false;
                        const bool kept = w->objectName() == QLatin1String("RtkStatusForm");
                        if (kept ? !xpointer::stackedAbove(w->winId(), tool->winId()) : !xpointer::stackedAbove(tool->winId(), w->winId()))
                            return false;
                        const QRect both = w->geometry() & tool->geometry();
                        if (!kept && !both.isEmpty() && xpointer::windowAt(both.center()) == w->winId()) return false;
                    }
                    return true;
                };
                EXPECT_TRUE(comesAndHolds(toolOnTop))
                    << "the tool is not above its terminal and stream list with the keyboard: " << seenNow();
            }
            // Asked for again from the tool's menu.
            const QPointer<QWidget> w = opened.front();
            ASSERT_TRUE(w);
            const unsigned long id = w->winId();
            ASSERT_TRUE(reachMenus()) << "the tool's menus are out of reach to ask for " << asked.window << " again";
            ASSERT_TRUE(xpointer::clickMenuEntry(*main, tool->findChild<QAction*>(QString::fromLatin1(asked.item)))) << asked.item;
            keys.stack.pressedInto(toolscreen::kTool);
            keys.stack.opened(asked.window);
            const auto onTop = [&] {
                if (!w || xpointer::windowAt(w->geometry().center()) != id || xpointer::keyboardWindow() != id) return false;
                for (const QPointer<QWidget>& other : opened)
                    if (other && other != w && !xpointer::stackedAbove(id, other->winId())) return false;
                return tool && xpointer::stackedAbove(id, tool->winId());
            };
            EXPECT_TRUE(comesAndHolds(onTop))
                << asked.window << " asked for again is not on top with the keyboard: " << seenNow();
            ASSERT_TRUE(xpointer::key("Escape"));
            EXPECT_TRUE(waitGui([&] { return !w || !w->isVisible(); }, 5000)) << "Escape does not close " << asked.window;
            keys.stack.closed(asked.window);
            const bool toolOpen = holdsOnceSettled([&] { return tool && tool->isVisible() && form->ConfigTool->FinishedRuns() == runs; });
            EXPECT_TRUE(toolOpen) << "Escape meant for " << asked.window << " closes the tool";
            if (!toolOpen) break;
            // The keys with the window left on top, which Escape closes in turn.
            EXPECT_TRUE(keys.keysFollowDown(std::string("Escape to ") + asked.window + " asked for again"));
            for (const QPointer<QWidget>& o : opened)
                if (o && o->isVisible()) o->close();
            ASSERT_TRUE(waitGui([&] { return !window("TerminalForm") && !window("MPNtripServerForm") && !window("RtkStatusForm"); }));
        }
        if (tool) tool->close();
        ASSERT_TRUE(waitGui([&] { return form->ConfigTool->FinishedRuns() == runs + 1 && !toolWindow(); })) << "the tool does not close";
    }
}

TEST_P(LentTool, EachWindowClosedLeavesTheKeysWithTheWindowOnTopAsARover) { closeEachWindow("ROVER,0,1,3,57600,8"); }

TEST_P(LentTool, EachWindowClosedLeavesTheKeysWithTheWindowOnTopAsABaseStation) { closeEachWindow("BASECMR,0,1,3,57600,8"); }

INSTANTIATE_TEST_SUITE_P(Screens, LentTool, ::testing::Values("800x600", "1024x768", "1280x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
