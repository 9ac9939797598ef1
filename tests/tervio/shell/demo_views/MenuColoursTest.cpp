// The menu bar as the screen shows it: an entry the user level locks is drawn in the locked
// colour, one left usable in white. Read back from the display (Xvfb in scripts/test); the
// pictures are written under artefacts/ of the build folder for a person to look at.
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"

#include "../../support/DemoWindow.h"
#include "../../support/MainWindowTest.h"
#include "../../support/ViewTestMain.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The brightest pixel of a picture (the full colour of text drawn on black) and whether any pixel
// is near white.
struct TextColour {
    QRgb brightest = 0;
    bool nearWhite = false;
};
TextColour textColour(const QImage& img) {
    TextColour t;
    int best = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum > best) {
                best = sum;
                t.brightest = p;
            }
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 235) t.nearWhite = true;
        }
    return t;
}

bool near(QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 8 && std::abs(qGreen(p) - g) <= 8 && std::abs(qBlue(p) - b) <= 8;
}

std::string rgb(QRgb p) {
    return std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
}

class MenuColours : public MainWindowTest {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        MainWindowTest::SetUp();
        QDir().mkpath(TERVIO_DEMO_VIEWS_ARTEFACTS);
    }
    // The main window at `userLevel`, started and drawn, its start-up notices closed.
    std::unique_ptr<TMainForm> start(int userLevel) {
        MainState() = TMainState{};
        IniState() = TIniState{};
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nUserLevel=" + std::to_string(userLevel) +
                                      "\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
        auto form = std::make_unique<TMainForm>();
        form->setGeometry(0, 0, 1200, 900);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get(), testwait::scaledMs(5000)));
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
        return form;
    }
    // The menu bar entry `a` as the screen shows it, once the window has drawn it.
    static QImage grab(TMainForm& form, QAction* a, const std::string& name) {
        QMenuBar* bar = form.menuBar();
        bar->update();
        QApplication::processEvents();
        const QRect inBar = bar->actionGeometry(a);
        const QRect r(bar->mapToGlobal(inBar.topLeft()), inBar.size());
        QImage img = onScreen(bar, r);
        img.save(QString(TERVIO_DEMO_VIEWS_ARTEFACTS "/menu-") + QString::fromStdString(name) + ".png");
        return img;
    }
};

TEST_F(MenuColours, ALockedEntryIsDrawnInTheLockedColourAndAnEnabledOneInWhite) {
    struct Entry {
        const char* name;   // object name, or the caption without its mnemonic
        bool locked;
    };
    struct Row {
        int level;
        std::vector<Entry> entries;
    };
    // "Operations" is locked below level 2 and usable from it on; "Project" always.
    const Row rows[] = {{0, {{"Operation1", true}, {"Project", false}}},
                        {1, {{"Operation1", true}}},
                        {5, {{"Operation1", false}}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        auto form = start(r.level);
        for (const Entry& e : r.entries) {
            const std::string name = std::string(e.name) + "-level" + std::to_string(r.level);
            SCOPED_TRACE(name);
            QAction* a = nullptr;
            for (QAction* item : form->menuBar()->actions())
                if (item->objectName() == e.name || item->text().remove('&') == e.name) a = item;
            ASSERT_TRUE(a);
            ASSERT_EQ(a->isEnabled(), !e.locked);
            ASSERT_FALSE(form->menuBar()->actionGeometry(a).isEmpty()) << "the entry is on the menu bar";
            TextColour t;
            // The screen shows the window once the window system has it drawn, and the entry in its
            // state once the bar has been drawn again after the lock: a loaded machine can show the
            // earlier picture for a while, so the picture is read until it shows the entry's colour
            // or the wait ends (an entry drawn in the wrong colour stays so).
            const auto shownAsIs = [&] {
                return e.locked ? near(t.brightest, 216, 197, 222) && !t.nearWhite : near(t.brightest, 255, 255, 255);
            };
            EXPECT_TRUE(QTest::qWaitFor([&] {
                t = textColour(grab(*form, a, name));
                return std::max({qRed(t.brightest), qGreen(t.brightest), qBlue(t.brightest)}) > 150 && shownAsIs();
            }, testwait::scaledMs(10000)));
            if (e.locked) {
                EXPECT_TRUE(near(t.brightest, 216, 197, 222)) << rgb(t.brightest);
                EXPECT_FALSE(t.nearWhite) << "no white in a locked entry";
            } else {
                EXPECT_TRUE(near(t.brightest, 255, 255, 255)) << rgb(t.brightest);
            }
        }
        form.reset();
    }
}

}  // namespace
