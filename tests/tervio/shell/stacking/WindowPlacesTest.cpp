// Where the program's own windows come up on a display without a window manager, read from the X
// server: each window opened as the operator opens it (a pointer click on its menu entry, a key
// press to the window that has the keyboard) has its middle on the middle of the screen or of the
// main window, as the window is made to come up; the windows without a size of their own fit a
// main window of 800 x 600; the splash takes the whole screen; each takes the keyboard when it
// opens and Escape closes it, never reaching the main window (whose Escape brings up the shut-down
// dialog), and the keyboard then goes back to the main window. The demo starts once: the windows
// are opened over the main window filling the screen, then over it made 800 x 600 by the digit
// key 8.
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"

#include "../../support/TempFolder.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "WaitFor.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
// Xlib names its event types as macros; Qt's key event has the same name.
#undef KeyPress

namespace {

// A top-level window as the X server has it: where it is on the screen and whether it is mapped
// and seen.
struct TXWindow {
    bool viewable = false;
    QRect rect;
};

class XServer {
public:
    XServer() : display_(XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (display_) XCloseDisplay(display_);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool open() const { return display_ != nullptr; }

    TXWindow window(WId id) const {
        TXWindow w;
        if (!display_ || !id) return w;
        XSync(display_, False);
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, id, &a)) return w;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        w.viewable = a.map_state == IsViewable;
        w.rect = QRect(x, y, a.width, a.height);
        return w;
    }

private:
    Display* display_;
};

QPoint middle(const QRect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

std::string text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y()) + " (middle " + std::to_string(middle(r).x()) + "," + std::to_string(middle(r).y()) +
           ")";
}

bool near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1; }

// Finds a shown top-level window; null while there is none.
using TFind = std::function<QWidget*()>;
TFind named(const QString& name) {
    return [name]() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return w;
        return nullptr;
    };
}
TFind boxSaying(const QString& text) {
    return [text]() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text().contains(text)) return b;
        return nullptr;
    };
}

// Waits until the X server shows the window where Qt last put it, after whatever the window does
// on being shown (texts filled in, a size that follows them) has been done; its place then.
TXWindow settled(const XServer& x, QWidget* w) {
    TXWindow seen;
    const auto arrived = [&] {
        QCoreApplication::sendPostedEvents();
        seen = x.window(w->winId());
        return seen.viewable && seen.rect == w->geometry();
    };
    (void)QTest::qWaitFor(arrived, testwait::scaledMs(5000));
    return seen;
}

// What was seen of one window while it was open.
struct TSeen {
    bool shown = false;
    TXWindow at;
    bool hadKeyboard = false;   // the X server gave it the keyboard once it was shown
    bool closedByEscape = false;
    bool done = false;
};

// As soon as the window `find` finds is shown, from inside its own event loop when it is modal:
// reads its place from the X server, runs `meanwhile` with it, then presses Escape to the window
// that has the keyboard. A window that Escape did not close is closed here, so that it cannot
// hold the test.
std::shared_ptr<TSeen> whenShown(const XServer& x, TFind find, std::function<void(QWidget*)> meanwhile = {}) {
    auto seen = std::make_shared<TSeen>();
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    const int limitMs = testwait::scaledMs(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, waited, limitMs, find, meanwhile, &x] {
        QPointer<QWidget> w = find();
        if (!w) {
            if ((*waited += timer->interval()) > limitMs) {
                timer->stop();
                timer->deleteLater();
                seen->done = true;
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        seen->shown = true;
        seen->at = settled(x, w);
        if (meanwhile) meanwhile(w);
        if (w) {
            const WId id = w->winId();
            seen->hadKeyboard = QTest::qWaitFor([&] { return xpointer::keyboardWindow() == id; }, testwait::scaledMs(5000));
            if (xpointer::key("Escape"))
                seen->closedByEscape = QTest::qWaitFor([&] { return !w || !w->isVisible(); }, testwait::scaledMs(5000));
        }
        if (w && w->isVisible()) w->close();
        seen->done = true;
    });
    timer->start(20);
    return seen;
}

// Where a window is made to come up.
enum class TPlace { ScreenMiddle, MainMiddle, InsideMain, Anywhere };

struct TWindowRow {
    const char* what;
    const char* entry;    // the menu entry that opens it
    const char* window;   // the window's object name
    TPlace place;
    bool ownSize;         // whether the window has a size of its own; if not, it fits 800 x 600
    // Done while the window is open: the windows opened from it.
    std::function<void(QWidget*)> meanwhile;
};

class WindowPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        if (!xpointer::available()) GTEST_SKIP() << "no XTest on the display";
        ASSERT_TRUE(x.open());
        std::filesystem::copy(TERVIO_SOURCE_DIR "/demo", home.path(), std::filesystem::copy_options::recursive);
        ::setenv("TERVIO_HOME", home.path().c_str(), 1);
        MainState() = TMainState{};
        IniState() = TIniState{};
    }
    void TearDown() override {
        shutdownWatch_.stop();
        keyWatch_.reset();
        form.reset();
        ::unsetenv("TERVIO_HOME");
        IniState() = TIniState{};
        std::error_code ec;
        std::filesystem::current_path(cwd, ec);
    }

    // The place the window was read at, checked against where it is made to come up.
    void expectPlaced(const TWindowRow& row, const TSeen& seen) {
        ASSERT_TRUE(seen.shown) << row.what << " did not come up";
        const QRect screen = form->screen()->geometry();
        const QRect main = x.window(form->winId()).rect;
        const QRect at = seen.at.rect;
        EXPECT_TRUE(seen.at.viewable) << row.what << " is not seen on the screen";
        switch (row.place) {
            case TPlace::ScreenMiddle:
                EXPECT_TRUE(near(middle(at), middle(screen)))
                    << row.what << " is " << text(at) << ", not on the middle of the screen " << text(screen);
                break;
            case TPlace::MainMiddle:
                EXPECT_TRUE(near(middle(at), middle(main)))
                    << row.what << " is " << text(at) << ", not on the middle of the main window " << text(main);
                break;
            case TPlace::InsideMain:
                EXPECT_TRUE(main.contains(at)) << row.what << " is " << text(at) << ", not inside the main window "
                                               << text(main);
                break;
            case TPlace::Anywhere:
                break;
        }
        if (!row.ownSize)
            EXPECT_TRUE(at.width() <= 800 && at.height() <= 600)
                << row.what << " is " << text(at) << ": it does not fit a main window of 800 x 600";
        EXPECT_TRUE(seen.hadKeyboard) << row.what << " did not take the keyboard when it opened";
        EXPECT_TRUE(seen.closedByEscape) << row.what << " did not close with Escape";
    }

    void openAndRead(const TWindowRow& row) {
        SCOPED_TRACE(row.what);
        auto* entry = form->findChild<QAction*>(row.entry);
        ASSERT_TRUE(entry) << "no menu entry " << row.entry;
        // The main window has the keyboard before each opening, as after the operator's last answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, testwait::scaledMs(10000)));
        const int shutdownDialogs = shutdownDialogs_;
        const std::shared_ptr<TSeen> seen = whenShown(x, named(row.window), row.meanwhile);
        ASSERT_TRUE(xpointer::clickMenuEntry(*form, entry)) << "could not click " << entry->text().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->done; }, testwait::scaledMs(40000)));
        expectPlaced(row, *seen);
        EXPECT_EQ(shutdownDialogs_, shutdownDialogs) << "Escape reached the main window: the shut-down dialog came up";

        // The keyboard is the main window's again: a key pressed now reaches it.
        const WId mainId = form->winId();
        EXPECT_TRUE(QTest::qWaitFor([&] { return xpointer::keyboardWindow() == mainId; }, testwait::scaledMs(5000)))
            << "the X server gives the keyboard to window " << xpointer::keyboardWindow() << ", not to the main window";
        keysToMain_ = 0;
        ASSERT_TRUE(xpointer::key("Shift_L"));   // a key the main window does nothing with
        EXPECT_TRUE(QTest::qWaitFor([&] { return keysToMain_ > 0; }, testwait::scaledMs(5000)))
            << "a key pressed after closing " << row.what << " did not reach the main window";
    }

    // Counts the shut-down dialogs that come up and closes each, so that none holds the test; counts
    // the key presses that reach the main window or a widget of it.
    void watchShutdownDialogAndKeys() {
        QObject::connect(&shutdownWatch_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "formshutdown" && w->isVisible()) {
                    ++shutdownDialogs_;
                    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                }
        });
        shutdownWatch_.start(20);
        keyWatch_ = std::make_unique<TKeysTo>(form.get(), keysToMain_);
        qApp->installEventFilter(keyWatch_.get());
    }

    class TKeysTo : public QObject {
    public:
        TKeysTo(QWidget* window, int& count) : window_(window), count_(count) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window_)
                ++count_;
            return false;
        }

    private:
        QWidget* window_;
        int& count_;
    };
    QTimer shutdownWatch_;
    int shutdownDialogs_ = 0;
    int keysToMain_ = 0;
    std::unique_ptr<TKeysTo> keyWatch_;

    XServer x;
    std::filesystem::path cwd = std::filesystem::current_path();
    TempFolder home;
    std::unique_ptr<TMainForm> form;
};

TEST_F(WindowPlaces, EachWindowComesUpWhereItIsMadeToAndEscapeClosesIt) {
    form = std::make_unique<TMainForm>();
    form->UpdateLayout();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
        << "the delayed start never ended";
    const QRect screen = form->screen()->geometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.window(form->winId()).rect == screen; }, testwait::scaledMs(5000)))
        << "the main window does not fill the screen: " << text(x.window(form->winId()).rect);
    watchShutdownDialogAndKeys();

    // Inside the settings dialog: the numeric keypad of a value button and the notice of a
    // machine type that needs a restart, each centred where the dialog is.
    const auto fromSettings = [this](QWidget* settings) {
        const TWindowRow keypad{"numeric keypad", "", "FrmInmat", TPlace::ScreenMiddle, true, {}};
        auto* button = settings->findChild<QAbstractButton*>("BBdistgpscentermaxmm");
        ASSERT_TRUE(button && button->isVisible());
        std::shared_ptr<TSeen> seen = whenShown(x, named(keypad.window));
        ASSERT_TRUE(xpointer::click(button->mapToGlobal(button->rect().center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->done; }, testwait::scaledMs(30000)));
        expectPlaced(keypad, *seen);

        auto* tabs = settings->findChild<QTabBar*>("PageControl1Tabs");
        ASSERT_TRUE(tabs);
        int page = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Machine Control") page = i;
        ASSERT_GE(page, 0);
        ASSERT_TRUE(xpointer::click(tabs->mapToGlobal(tabs->tabRect(page).center())));
        QRadioButton* model = nullptr;
        for (QRadioButton* r : settings->findChildren<QRadioButton*>())
            if (r->text() == "Excavator Model") model = r;
        ASSERT_TRUE(model);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->isVisible(); }, testwait::scaledMs(5000)));
        const TWindowRow notice{"restart notice", "", "", TPlace::ScreenMiddle, true, {}};
        std::shared_ptr<TSeen> noticeSeen = whenShown(x, boxSaying("until Tervio is restarted"));
        ASSERT_TRUE(xpointer::click(model->mapToGlobal(QPoint(8, model->height() / 2))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return noticeSeen->done; }, testwait::scaledMs(30000)));
        expectPlaced(notice, *noticeSeen);
    };
    // The splash comes over the main window around the level form, maximised.
    const auto splashUnderneath = [this, screen](QWidget*) {
        auto* splash = form->findChild<QWidget*>("SplashScreenForm");
        ASSERT_TRUE(splash && splash->isVisible());
        const TXWindow seen = settled(x, splash);
        EXPECT_TRUE(seen.viewable && seen.rect == screen)
            << "the splash is " << text(seen.rect) << ", not maximised on the screen " << text(screen);
    };

    const TWindowRow rows[] = {
        {"settings dialog", "StartaInstall", "Install", TPlace::ScreenMiddle, true, fromSettings},
        {"About", "Om1", "AboutBox", TPlace::ScreenMiddle, true, {}},
        {"Project changelog", "ProjectChangelog1", "TProjHistory", TPlace::MainMiddle, true, {}},
        {"Receiver Configuration", "MenuLeica", "LeicaConfig", TPlace::ScreenMiddle, false, {}},
        {"Open working area", "Test1", "CustomDrawForm", TPlace::InsideMain, false, {}},
        {"level form over the splash", "SelectCutLevel1", "FormLevel", TPlace::Anywhere, true, splashUnderneath},
        {"Operations", "Operation1", "OperationsForm", TPlace::MainMiddle, false, {}},
        {"NTRIP", "NtripClient1", "FormNtrip", TPlace::MainMiddle, false, {}},
    };
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "main window 800 x 600" : "main window filling the screen");
        if (small) {
            // The digit key 8 to the main window, which has the keyboard.
            const WId mainId = form->winId();
            ASSERT_TRUE(QTest::qWaitFor([&] { return xpointer::keyboardWindow() == mainId; }, testwait::scaledMs(5000)));
            ASSERT_TRUE(xpointer::key("8"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return x.window(mainId).rect == QRect(0, 0, 800, 600); },
                                        testwait::scaledMs(5000)))
                << "the main window is " << text(x.window(mainId).rect);
        }
        for (const TWindowRow& row : rows) ASSERT_NO_FATAL_FAILURE(openAndRead(row));
    }
}

}  // namespace
