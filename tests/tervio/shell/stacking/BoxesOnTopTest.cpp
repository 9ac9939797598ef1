// The demo on a display without a window manager, its main window filling the screen: every box
// the program opens (at start-up, during the project load, from a menu) is drawn above the main
// window, takes a click of the pointer where it is seen, and once it is gone the main window's
// menus open to a click again. What the operator sees is read from the screen; the clicks and
// keys come from the X server (XTest), so they land on whatever window is on top there.
#include "CommandServices.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "StatusWindowForm.h"
#include "WindowStacking.h"

#include "../../support/ScreenImages.h"
#include "../../support/TempFolder.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using screenimages::onScreenRect;

// The share of the widget's own drawing that the screen shows where the widget stands.
double shareOnScreen(QWidget* w) {
    return screenimages::agreement(w->grab().toImage(), screenimages::screenAt(onScreenRect(w)));
}

// Whether the screen comes to show the widget, nearly all of it, within the wait.
bool seenOnScreen(QWidget* w, double* share) {
    *share = 0;
    return QTest::qWaitFor([&] { return w->isVisible() && (*share = shareOnScreen(w)) > 0.9; },
                           testwait::scaledMs(15000));
}

QPoint centreOnScreen(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

struct IniEdit {
    const char* section;
    const char* key;
    const char* value;
};

class BoxesOnTop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        if (!xpointer::available()) GTEST_SKIP() << "no XTest on the display";
        freshDemo();
    }
    void TearDown() override {
        end();
        ::unsetenv("TERVIO_HOME");
    }
    // A copy of the demo of its own, the program's state as at its start.
    void freshDemo() {
        home = std::make_unique<TempFolder>();
        std::filesystem::copy(TERVIO_SOURCE_DIR "/demo", home->path(), std::filesystem::copy_options::recursive);
        ::setenv("TERVIO_HOME", home->path().c_str(), 1);
        MainState() = TMainState{};
        IniState() = TIniState{};
    }
    void end() {
        // A box a failed case left open must not hold the next one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->done(QMessageBox::Ok);
        form.reset();
        IniState() = TIniState{};
        std::error_code ec;
        std::filesystem::current_path(cwd, ec);
    }

    // The demo with `edits` in its settings file, started as the program's entry starts it.
    void start(const std::vector<IniEdit>& edits) {
        const std::string ini = (home->path() / "Trendal.ini").string();
        for (const IniEdit& e : edits) ASSERT_TRUE(IniWritePlain(e.section, e.key, e.value, ini));
        form = std::make_unique<TMainForm>();
        form->UpdateLayout();
        form->show();
    }
    void waitForStartUp() {
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
            << "the delayed start never ended";
        const QRect screen = form->screen()->availableGeometry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().contains(screen); }, testwait::scaledMs(5000)))
            << "the main window does not fill the screen";
    }
    // The first visible message box whose text holds `text`, once there is one.
    static QMessageBox* box(const QString& text) {
        QMessageBox* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text().contains(text)) found = b;
            return found != nullptr;
        }, testwait::scaledMs(30000));
        return found;
    }
    // The main window answers the pointer again: a click on a menu title opens the menu on the
    // screen; Escape closes it.
    void menuOpensToAClick() {
        // The main window has the keyboard back (a change of the active window closes an open menu).
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, testwait::scaledMs(15000)))
            << "the main window is not active: " << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none") << " xkbd " << xpointer::keyboardWindow() << " main " << form->winId();
        QMenu* menu = xpointer::clickMenuTitle(form->menuBar(), "&Project");
        ASSERT_TRUE(menu) << "no Project menu to click";
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, testwait::scaledMs(5000)))
            << "the Project menu did not open to a click on its title";
        double share = 0;
        EXPECT_TRUE(seenOnScreen(menu, &share)) << "the open menu is not on the screen: " << share;
        ASSERT_TRUE(xpointer::key("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, testwait::scaledMs(5000)));
    }

    std::filesystem::path cwd = std::filesystem::current_path();
    std::unique_ptr<TempFolder> home;
    std::unique_ptr<TMainForm> form;
};

// A terrain 200 km north of the demo's road: the project covers a huge area.
void writeFarTerrain(const std::filesystem::path& file) {
    std::ofstream out(file);
    out << "  0\nSECTION\n  2\nENTITIES\n";
    const double x = 6780080, y = 674180;
    for (int i = 0; i < 2; ++i) {
        const double dx = 10.0 * i;
        out << "  0\n3DFACE\n  8\nSURFACE\n"
            << " 10\n" << x + dx << "\n 20\n" << y << "\n 30\n25.0\n"
            << " 11\n" << x + dx + 10 << "\n 21\n" << y << "\n 31\n25.0\n"
            << " 12\n" << x + dx + 10 << "\n 22\n" << y + 10 << "\n 32\n25.0\n"
            << " 13\n" << x + dx + 10 << "\n 23\n" << y + 10 << "\n 33\n25.0\n";
    }
    out << "  0\nENDSEC\n  0\nEOF\n";
}

enum class TClose { Click, Return };

// The boxes the program opens by itself while it starts: each is seen above the full-screen main
// window, goes with a click on its button (or Return, the keyboard being the box's) and leaves
// the main window answering the pointer.
TEST_F(BoxesOnTop, StartUpBoxesAreSeenAboveTheMainWindowAndAnswerThePointer) {
    // What the program does while the box is open, besides its start.
    using Meanwhile = void (*)(TMainForm&);
    const Meanwhile nothing = nullptr;
    // The status window shown and raised, as Settings > Show Status does: a window of its own
    // that stays under the box.
    const Meanwhile statusWindow = [](TMainForm& f) { f.ShowStatusClick(); };
    struct Row {
        const char* name;
        std::vector<IniEdit> edits;
        bool farTerrain;
        const char* caption;
        const char* text;
        Meanwhile meanwhile;
        TClose close;
    };
    const Row rows[] = {
        {"design file not in the project", {{"Files", "LastFileName", "Gone.LIN"}}, false, "Error",
         "Gone.LIN is not in the loaded project; no active line", nothing, TClose::Click},
        {"receiver unavailable", {{"Common", "GpsType", "12"}, {"libSatio", "Enabled", "1"}}, false, "Error",
         "GNSS master(position) receiver unavailable", nothing, TClose::Click},
        {"huge area", {}, true, "Warning", "Project files cover huge area (>100km2)", nothing, TClose::Click},
        {"design file not in the project, answered by Return", {{"Files", "LastFileName", "Gone.LIN"}}, false,
         "Error", "Gone.LIN is not in the loaded project; no active line", nothing, TClose::Return},
        {"receiver unavailable, the status window shown after it", {{"Common", "GpsType", "12"}, {"libSatio", "Enabled", "1"}},
         false, "Error", "GNSS master(position) receiver unavailable", statusWindow, TClose::Return},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        end();
        freshDemo();
        if (row.farTerrain) writeFarTerrain(home->path() / "Road/Demo/Far.dxf");
        ASSERT_NO_FATAL_FAILURE(start(row.edits));
        QPointer<QMessageBox> b = box(row.text);
        ASSERT_TRUE(b) << "no box \"" << row.text << "\"";
        EXPECT_EQ(b->windowTitle().toStdString(), row.caption);
        ASSERT_NO_FATAL_FAILURE(waitForStartUp());
        if (row.meanwhile) row.meanwhile(*form);
        double share = 0;
        EXPECT_TRUE(seenOnScreen(b, &share)) << "the box is hidden: the screen shows " << share * 100
                                             << " % of its picture";
        QAbstractButton* ok = b->button(QMessageBox::Ok);
        ASSERT_TRUE(ok);
        if (row.close == TClose::Click) {
            ASSERT_TRUE(xpointer::click(centreOnScreen(ok)));
        } else {
            // A key goes where the display sends the keyboard: to the box.
            const unsigned long boxWindow = b->winId();
            EXPECT_TRUE(QTest::qWaitFor([&] { return xpointer::keyboardWindow() == boxWindow; },
                                        testwait::scaledMs(5000)))
                << "the keyboard is not the box's";
            ASSERT_TRUE(xpointer::key("Return"));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !b || !b->isVisible(); }, testwait::scaledMs(5000)))
            << "the box did not go";
        if (row.meanwhile == statusWindow) {
            // Now the status window is on top, over the main window as it is made to be; its
            // Close button takes it away.
            QWidget* status = form->StatusWindow;
            ASSERT_TRUE(status);
            EXPECT_TRUE(seenOnScreen(status, &share)) << "the status window is hidden: " << share * 100 << " %";
            auto* close = status->findChild<QAbstractButton*>("Button1");
            ASSERT_TRUE(close);
            ASSERT_TRUE(xpointer::click(centreOnScreen(close)));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !status->isVisible(); }, testwait::scaledMs(5000)));
            // The keyboard goes back to the main window, not to the display's root where no key
            // reaches the program.
            const unsigned long mainWindow = form->winId();
            EXPECT_TRUE(QTest::qWaitFor([&] { return xpointer::keyboardWindow() == mainWindow; }, testwait::scaledMs(5000)))
                << "the keyboard is not the main window's once the status window is closed";
        }
        menuOpensToAClick();
    }
}

// What the operator did while a modal dialog held the program: whether it was seen on the screen
// and whether a click on its button closed it.
struct TModalSeen {
    bool shown = false;
    double share = 0;
    bool seen = false;
    bool closedByClick = false;
};

// Acts from inside the dialog's own event loop (its exec() holds the test's stack until it ends):
// as soon as the active modal widget named `name` is visible, reads the screen for it and clicks
// the button `buttonName` where the screen shows it. `meanwhile` runs first: as soon as the
// dialog is visible, or, with `onceDrawn`, once the screen shows it. A dialog the click did not
// close is closed here, so that a hidden one fails the test instead of holding it.
std::shared_ptr<TModalSeen> answerOnScreen(const QString& name, const QString& buttonName,
                                           std::function<void()> meanwhile = {}, bool onceDrawn = false) {
    auto seen = std::make_shared<TModalSeen>();
    auto* timer = new QTimer(qApp);
    const int limitMs = testwait::scaledMs(10000);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, waited, limitMs, name, buttonName, meanwhile, onceDrawn] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == name && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            seen->shown = true;
            if (meanwhile && onceDrawn) (void)seenOnScreen(dialog, &seen->share);
            if (meanwhile) meanwhile();
            seen->seen = seenOnScreen(dialog, &seen->share);
            if (auto* button = dialog->findChild<QAbstractButton*>(buttonName))
                if (xpointer::click(centreOnScreen(button)))
                    seen->closedByClick =
                        QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, testwait::scaledMs(5000));
            if (auto* d = qobject_cast<QDialog*>(dialog); d && d->isVisible()) d->reject();
            return;
        }
        if ((*waited += timer->interval()) > limitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
    return seen;
}

// A dialog opened from the menu after the start, as the operator opens it: Project > About; the
// second and third time the program shows, raises, maximises and lays out its main window while
// the dialog is open, as the receiver console's hand-back does from its timer: as soon as the
// dialog is shown, and once the screen shows it, so that the click on it comes before the
// program has had a turn of its event loop after the raise.
TEST_F(BoxesOnTop, ADialogFromTheMenuIsSeenAboveTheMainWindowAndAnswersThePointer) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(waitForStartUp());
    auto* about = form->findChild<QAction*>("Om1");
    ASSERT_TRUE(about);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round == 0   ? "first opening"
                     : round == 1 ? "opened again"
                                  : "opened again, the main window raised once the dialog is drawn");
        QMenu* menu = xpointer::clickMenuTitle(form->menuBar(), "&Project");
        ASSERT_TRUE(menu) << "no Project menu to click";
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, testwait::scaledMs(5000)));
        TMainForm* f = form.get();
        const std::shared_ptr<TModalSeen> seen = answerOnScreen("AboutBox", "OKButton", [f, round] {
            if (round == 0) return;
            f->show();
            f->raise();
            f->activateWindow();
            ShowMaximizedOnScreen(f);
            f->LayoutChanged = true;
            f->UpdateLayout();
        }, round == 2);
        ASSERT_TRUE(xpointer::click(menu->mapToGlobal(menu->actionGeometry(about).center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->shown && !QApplication::activeModalWidget(); },
                                    testwait::scaledMs(20000)))
            << "no About dialog";
        EXPECT_TRUE(seen->seen) << "the dialog is hidden: the screen shows " << seen->share * 100
                                << " % of its picture";
        EXPECT_TRUE(seen->closedByClick) << "a click on Close where it is drawn did not close the dialog";
        menuOpensToAClick();
    }
}

// Under a window manager the program leaves the stacking and the keyboard to it: the filter stands
// aside, and the box is still seen above the main window (the manager keeps it there) and goes
// with a click. Needs openbox; the display has no window manager again afterwards.
TEST_F(BoxesOnTop, UnderAWindowManagerTheProgramLeavesTheStackingToIt) {
    constexpr const char* kOpenbox = "/usr/bin/openbox";
    if (::access(kOpenbox, X_OK) != 0) GTEST_SKIP() << "no openbox";
    const pid_t wm = ::fork();
    ASSERT_GE(wm, 0);
    if (wm == 0) {
        ::execl(kOpenbox, kOpenbox, "--sm-disable", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct EndWm {
        pid_t pid;
        ~EndWm() {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
            xpointer::forgetWindowManager();
        }
    } endWm{wm};
    ASSERT_TRUE(QTest::qWaitFor([] { return X11WindowManagerRunning(); }, testwait::scaledMs(10000)))
        << "openbox did not come up";
    ASSERT_NO_FATAL_FAILURE(start({{"Files", "LastFileName", "Gone.LIN"}}));
    QPointer<QMessageBox> b = box("Gone.LIN is not in the loaded project; no active line");
    ASSERT_TRUE(b);
    auto* stacking = form->findChild<TWindowStacking*>("WindowStacking");
    ASSERT_TRUE(stacking);
    EXPECT_FALSE(stacking->Stacking());
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)));
    double share = 0;
    EXPECT_TRUE(seenOnScreen(b, &share)) << "the box is hidden: " << share * 100 << " %";
    QAbstractButton* ok = b->button(QMessageBox::Ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(xpointer::click(centreOnScreen(ok)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b || !b->isVisible(); }, testwait::scaledMs(5000)))
        << "the box did not go";
}

}  // namespace
