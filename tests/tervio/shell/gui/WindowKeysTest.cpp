// The keyboard as the operator uses it in the running main window: keys pressed while the antenna
// window or the status window has the focus do what they do in the main window, and the numeric
// pad's 6 and 8 move the simulated machine where the digit keys resize the window.
#include "CirkelForm.h"
#include "Main.h"
#include "MainState.h"
#include "ShutdownForm.h"
#include "StatusWindowForm.h"

#include "../../support/MainWindowTest.h"
#include "../../support/StartedMainWindow.h"
#include "../../support/MenuClick.h"
#include "../../support/PointerClick.h"
#include "../../support/ModalAnswer.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class WindowKeys : public MainWindowTest {
protected:
    // The demo road project, the simulated receiver and excavator, every menu entry usable.
    void start() {
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nUserLevel=5\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\n"
                                  "ComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n[Files]\r\nLastFilePath=Road/Demo/\r\n"
                                  "StartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n");
        form = std::make_unique<TMainForm>();
        form->resize(1024, 768);
        ASSERT_NO_FATAL_FAILURE(showStarted(*form));
        // A point saved from a simulated position may be of poor accuracy: the operator saves it.
        QObject::connect(&saveAnyway, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().startsWith("Bad accuracy"))
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && unreachable(yes, box).empty())
                        clickOn(box, yes);
        });
        saveAnyway.start(20);
    }
    void TearDown() override {
        saveAnyway.stop();
        form.reset();
        MainWindowTest::TearDown();
    }
    // Activates `w` as a touch on it does, and gives back the window that has the keyboard then.
    QWindow* activate(QWidget* w) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w, testwait::scaledMs(5000))) << w->objectName().toStdString();
        QWindow* focused = QGuiApplication::focusWindow();
        EXPECT_EQ(focused, w->windowHandle()) << "the keyboard is with " << w->objectName().toStdString();
        return focused;
    }
    size_t logRows() const {
        std::istringstream in(TempFolder::read(home.file("Road/Demo/PointsLog.csv")));
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
    std::unique_ptr<TMainForm> form;
    QTimer saveAnyway;
};

// The antenna window (over the whole main window) and the status window, each opened from the
// Settings menu with a pointer click: the save, shut-down, bucket-edge and machine keys pressed
// while it has the keyboard act as in the main window.
TEST_F(WindowKeys, KeysToTheFocusedAntennaAndStatusWindowsReachTheMainWindow) {
    start();
    struct Window {
        const char* entry;
        std::function<QWidget*()> window;
    };
    const Window windows[] = {
        {"AntennaShow", [this] { return static_cast<QWidget*>(form->CirkelForm); }},
        {"ShowStatus", [this] { return static_cast<QWidget*>(form->StatusWindow); }},
    };
    struct Key {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Before the key: a snapshot; after it: whether the effect is there.
        std::function<std::function<bool()>()> effect;
    };
    auto shutdownShown = std::make_shared<int>(0);
    const Key keys[] = {
        {"F12 saves a point", Qt::Key_F12, Qt::NoModifier,
         [this] {
             const size_t rows = logRows();
             const int number = MainState().PointNo;
             return std::function<bool()>([this, rows, number] {
                 return logRows() == rows + 1 && MainState().PointNo == number + 1 &&
                        TempFolder::read(home.file("Road/Demo/PointsLog.csv")).find("," + std::to_string(number + 1) + ",") !=
                            std::string::npos;
             });
         }},
        {"Escape opens the shut-down dialog", Qt::Key_Escape, Qt::NoModifier,
         [shutdownShown] {
             const int before = *shutdownShown;
             answerModal<Tformshutdown>([shutdownShown](Tformshutdown& d) {
                 ++*shutdownShown;
                 QPushButton* cancel = d.findChild<QPushButton*>("ButtonCancel");
                EXPECT_EQ(unreachable(cancel, &d), "") << "the shut-down dialog's Cancel";
                clickOn(&d, cancel);
             });
             return std::function<bool()>([shutdownShown, before] { return *shutdownShown == before + 1; });
         }},
        {"right arrow moves the bucket measuring point", Qt::Key_Right, Qt::NoModifier,
         [this] {
             const int edge = form->BucketEdge;
             return std::function<bool()>([this, edge] { return form->BucketEdge == (edge == 1 ? -1 : edge + 1); });
         }},
        {"numeric pad 4 raises the boom", Qt::Key_4, Qt::KeypadModifier,
         [this] {
             const double boom = form->Sim.Joints.BoomAngle;
             return std::function<bool()>([this, boom] { return form->Sim.Joints.BoomAngle == boom + 2; });
         }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.entry);
        ASSERT_TRUE(clickMenuEntry(*form, form->findChild<QAction*>(w.entry)));
        QWidget* window = w.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (const Key& k : keys) {
            SCOPED_TRACE(k.what);
            QWindow* focused = activate(window);
            ASSERT_TRUE(focused);
            const std::function<bool()> done = k.effect();
            QTest::keyClick(focused, k.key, k.modifiers);
            EXPECT_TRUE(QTest::qWaitFor(done, testwait::scaledMs(3000)));
        }
        EXPECT_TRUE(window->isVisible()) << "the window stays up";
        window->hide();
    }
    EXPECT_EQ(MainState().Closing, 0);
}

// Digit 6 and 8 give the main window the small sizes; the numeric pad's 6 and 8 are the
// simulated machine's (6 opens the bucket, 8 moves nothing) and leave the window as it is.
TEST_F(WindowKeys, DigitSixAndEightResizeTheWindowAndTheNumericPadMovesTheMachine) {
    start();
    struct Row {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QSize size;
        double bucket;   // degrees the bucket joint moves
    };
    const Row rows[] = {
        {"numeric pad 6", Qt::Key_6, Qt::KeypadModifier, {1024, 768}, 2},
        {"numeric pad 8", Qt::Key_8, Qt::KeypadModifier, {1024, 768}, 0},
        {"digit 6", Qt::Key_6, Qt::NoModifier, {640, 480}, 0},
        {"digit 8", Qt::Key_8, Qt::NoModifier, {800, 600}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        form->resize(1024, 768);
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->windowHandle()->size() == QSize(1024, 768); },
                                    testwait::scaledMs(3000)));
        QWindow* focused = activate(form.get());
        ASSERT_TRUE(focused);
        const double bucket = form->Sim.Joints.BucketAngle, boom = form->Sim.Joints.BoomAngle,
                     arm = form->Sim.Joints.ArmAngle;
        QTest::keyClick(focused, r.key, r.modifiers);
        QApplication::processEvents();   // a resize asked for reaches the window system
        // The window is no smaller than its layout allows (760 pixels wide today).
        const QSize size = r.size.expandedTo(form->minimumSize());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->windowHandle()->size() == size && form->size() == size; },
                                    testwait::scaledMs(3000)))
            << form->windowHandle()->width() << " x " << form->windowHandle()->height();
        EXPECT_EQ(form->Sim.Joints.BucketAngle, bucket + r.bucket);
        EXPECT_EQ(form->Sim.Joints.BoomAngle, boom);
        EXPECT_EQ(form->Sim.Joints.ArmAngle, arm);
    }
}

}  // namespace
