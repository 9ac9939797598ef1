// The menu bar as the screen shows it: an entry the user level locks is drawn in the locked
// colour, one left usable in white. The settings dialog's check boxes and radio buttons on its
// black pages: each mark is seen, chosen or not. Read back from the display (Xvfb in
// scripts/test); the pictures are written under artefacts/ of the build folder for a person to
// look at.
#include "IniUtils.h"
#include "InstallFrm.h"
#include "Main.h"
#include "MainState.h"

#include "../../support/DemoWindow.h"
#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "../../support/ViewTestMain.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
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
    // The main window at `userLevel` (and the [Common] keys `common`), started and drawn, its
    // start-up notices closed.
    std::unique_ptr<TMainForm> start(int userLevel, const std::string& common = "") {
        MainState() = TMainState{};
        IniState() = TIniState{};
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nUserLevel=" + std::to_string(userLevel) + "\r\n" + common +
                                      "[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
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

// The indicator of a check box or radio button as the screen shows it.
QImage indicatorOnScreen(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    const bool radio = qobject_cast<const QRadioButton*>(b);
    const QRect r =
        b->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
    return onScreen(b, QRect(b->mapToGlobal(r.topLeft()), r.size()));
}

int brightness(QRgb p) { return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000; }

// The pixels of `img` a good step (a third of the range) brighter or darker than `page`.
int standingOut(const QImage& img, QRgb page) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += std::abs(brightness(img.pixel(x, y)) - brightness(page)) > 85;
    return n;
}

// The pixels in which two pictures of a size differ by such a step.
int differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += std::abs(brightness(a.pixel(x, y)) - brightness(b.pixel(x, y))) > 85;
    return n;
}

// The settings dialog opened from its menu entry by the pointer, on the page that holds check
// boxes and radio buttons both chosen and not ("Machine Control": the machine systems, "Use
// Bucket Tilt" on and "Use Pitch and Roll" off): every mark stands out from the black page by
// at least a frame's worth of pixels, and a chosen mark looks unlike one not chosen. Drawn in the
// page's own colours an unchosen mark was black on black, only its caption seen.
TEST_F(MenuColours, EveryMarkOfTheSettingsDialogIsSeenChosenOrNot) {
    auto form = start(5, "UseTiltBucket=1\r\nUsePitchAndRoll=0\r\n");
    form->Install->Host.Inform = [](const QString&, const QString&) {};
    bool ran = false;
    answerModal<TInstall>([&](TInstall& d) {
        ran = true;
        const QRect tab = d.TabBar->TabButtonRect(TInstall::MachineControl);
        ASSERT_FALSE(tab.isEmpty());
        clickAt(&d, d.TabBar->mapTo(&d, tab.center()));
        ASSERT_EQ(d.PageControl1->currentIndex(), TInstall::MachineControl);
        std::map<std::pair<bool, bool>, QAbstractButton*> marks;   // (radio button, chosen)
        for (QAbstractButton* b : d.PageControl1->currentWidget()->findChildren<QAbstractButton*>()) {
            const bool radio = qobject_cast<QRadioButton*>(b);
            if ((radio || qobject_cast<QCheckBox*>(b)) && b->isVisible() && b->isEnabled())
                marks.emplace(std::pair(radio, b->isChecked()), b);
        }
        ASSERT_EQ(marks.size(), 4u) << "the page lacks a check box or radio button, chosen or not";
        std::map<std::pair<bool, bool>, QImage> seen;
        for (const auto& entry : marks) {
            const std::pair<bool, bool> kind = entry.first;
            QAbstractButton* b = entry.second;
            const std::string name = std::string(kind.first ? "radio" : "check") + (kind.second ? "-chosen" : "-not-chosen");
            SCOPED_TRACE(name + " \"" + b->text().toStdString() + "\"");
            // The page's colour: the commonest of the control's picture, most of which is page.
            const QImage whole = onScreen(b, globalRect(b));
            std::map<QRgb, int> counts;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) ++counts[whole.pixel(x, y)];
            const QRgb page = std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) {
                                  return l.second < r.second;
                              })->first;
            QImage mark;
            // Read until the dialog has been drawn, or the wait ends (a mark not drawn stays so).
            const bool out = QTest::qWaitFor([&] {
                mark = indicatorOnScreen(b);
                return standingOut(mark, page) >= 2 * mark.height();
            }, testwait::scaledMs(5000));
            mark.save(QString(TERVIO_DEMO_VIEWS_ARTEFACTS "/settings-") + QString::fromStdString(name) + ".png");
            EXPECT_TRUE(out) << standingOut(mark, page) << " of the mark's " << mark.width() << " x " << mark.height()
                             << " pixels stand out from the page " << rgb(page);
            seen[kind] = mark;
        }
        for (const bool radio : {false, true}) {
            const QImage& chosen = seen[std::pair(radio, true)];
            EXPECT_GE(differing(chosen, seen[std::pair(radio, false)]), 2 * chosen.height())
                << (radio ? "radio button" : "check box") << ": chosen looks like not chosen";
        }
        d.reject();
    });
    ASSERT_EQ(clickMenuEntry(form.get(), form->findChild<QAction*>("StartaInstall")), "");
    EXPECT_TRUE(ran) << "the settings dialog did not open";
}

}  // namespace
