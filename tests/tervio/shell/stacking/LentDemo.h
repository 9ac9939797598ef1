// The demo on an X display of its own without a window manager, a fake NavCom receiver on GNSS1
// that the program holds open and can lend the real configuration tool: what the screen tests of
// the lent tool and of the window pairs start from. A case runs only on the screen size it is
// named for (ctest gives each case an Xvfb of its size).
#pragma once
#include "FakeNavcom.h"

#include "ConfigToolLauncher.h"
#include "GPS.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "Satio.h"
#include "TestFrames.h"

#include "../../support/DemoHome.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "WaitFor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace lentdemo {

inline bool waitGui(const std::function<bool()>& condition, int ms = 10000) {
    return QTest::qWaitFor(condition, testwait::scaledMs(ms));
}

// Whether `condition` holds now and still after the program has handled all it was given to do:
// each of several turns lets the event loop run until an event posted at its start is handled.
inline bool holdsOnceSettled(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 10; ++turn) {
        auto handled = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(qApp, [handled] { *handled = true; }, Qt::QueuedConnection);
        if (!waitGui([&] { return *handled; }, 5000) || !condition()) return false;
    }
    return true;
}

// Whether `condition` comes within the wait and then holds once the program has settled: what it
// does in answer to a click or a menu entry (a window raised at once, then activated when the
// display answers) may pass through a moment that is not yet the end, and the condition is looked
// for again after.
inline bool comesAndHolds(const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (waitGui(condition, 5000) && holdsOnceSettled(condition)) return true;
    return false;
}

// The lent tool's main window while it is shown; nullptr otherwise.
inline QWidget* toolWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Halvoric GNSS utility") && w->isVisible()) return w;
    return nullptr;
}

// A NavCom position sentence at `latMinutes` past 59 degrees north.
inline std::string pnctgga(const std::string& latMinutes) {
    return satiotest::nmea("PNCTGGA,120000.00,59" + latMinutes + ",N,01510.0000,E,4,12,0.9,33.000,M,0.000,M,1.0,0000,0132") +
           "\r\n";
}

class LentDemoScreen : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        if (!xpointer::available()) GTEST_SKIP() << "no XTest on the display";
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        if (size != GetParam()) GTEST_SKIP() << "the screen is " << size << ": run this case alone (as ctest does) for its own";
        home = std::make_unique<DemoHome>();
        home->set("SATIO_EXTRA_PORTS", rx.slavePath());
    }
    void TearDown() override {
        if (toolWindow()) toolWindow()->close();
        if (form && form->ConfigTool) (void)waitGui([&] { return form->ConfigTool->ConfigToolInstances() == 0; });
        form.reset();
        rx.stopPeriodic();
        MainState().ReceiverSetupActive = false;
        GnssBinding().GpsType = 0;
        home.reset();
    }

    // The demo's main window started on the receiver (GNSS1 on the device library), the real
    // configuration tool ready to be lent it.
    void startDemo() {
        const std::string ini = (home->path() / "Trendal.ini").string();
        ASSERT_TRUE(IniWritePlain("Common", "GpsType", "12", ini));
        ASSERT_TRUE(IniWritePlain("Common", "DualRTK", "0", ini));
        ASSERT_TRUE(IniWritePlain("libSatio", "Enabled", "1", ini));
        ASSERT_TRUE(IniWritePlain("libSatio", "PortGNSS1", rx.slavePath().c_str(), ini));
        form = std::make_unique<TMainForm>();
        form->UpdateLayout();
        form->show();
        ASSERT_TRUE(waitGui([] { return MainState().StartingUp == 0; }, 30000)) << "the delayed start never ended";
        form->ConfigTool = std::make_unique<TConfigToolLauncher>(form->ConfigToolHost(), REAL_CONFIG_TOOL);
    }

    std::unique_ptr<DemoHome> home;
    fakereceiver::FakeNavcom rx;
    std::unique_ptr<TMainForm> form;
};

}  // namespace lentdemo
