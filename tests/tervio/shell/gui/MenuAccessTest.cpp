// The main window's menus as the operator reaches them with the pointer: where each command sits,
// what the user level leaves usable, and the save-position keys and joystick button.
#include "Main.h"
#include "MainState.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "InstallFrm.h"
#include "JoystickSim.h"
#include "NtripForm.h"
#include "OperationsForm.h"
#include "SettingsRecord.h"

#include "../../support/MainWindowTest.h"
#include "../../support/StartedMainWindow.h"
#include "../../support/MenuClick.h"
#include "../../support/ModalAnswer.h"
#include "../../support/RecordingServices.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <linux/joystick.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Closes every visible popup menu among the top-level widgets, then processes events so the
// closing takes effect before the next click on the menu bar.
void closeMenus() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->close();
    QApplication::processEvents();
}

// Top-level windows other than menus that are shown now.
QSet<QWidget*> shownWindows() {
    QSet<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w)) shown.insert(w);
    return shown;
}

// Each test builds a fresh TMainForm over a copy of the demo Road project and a freshly written
// Trendal.ini. The form's Programs and Windows services are replaced with recording ones, so
// launched programs, edited files and window requests are logged instead of carried out.
class MenuAccess : public MainWindowTest {
protected:
    // userLevel goes into [Common] UserLevel and exaSyst into [Com] ExaSyst. extra is appended as
    // whole sections after the fixed ones. A second call in one test first removes the copied Road
    // folder and resets the global state, as the level loop does.
    void start(int userLevel, const std::string& extra = "", int exaSyst = 4) {
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        // LastFilePath and LastFileName point at the copied Road/Demo project, whose folder also
        // holds the PointsLog.csv that logRows counts.
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nCurrentCode=5\r\nUserLevel=" + std::to_string(userLevel) +
                                      "\r\n[Com]\r\nExaSyst=" + std::to_string(exaSyst) + "\r\nComGPS=0\r\nComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n"
                                      "[HalvoricExcavator]\r\nMachineID=M1\r\n[Files]\r\nLastFilePath=Road/Demo/\r\n"
                                      "StartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n" + extra);
        form = std::make_unique<TMainForm>();
        // The fixture keeps raw pointers while the form's Services take them over through reset.
        // They are valid only while form lives, so after form.reset() they must not be used until
        // start sets new ones.
        programs = new RecordingPrograms;
        windows = new RecordingWindows;
        windows->found = true;
        form->Services.Programs.reset(programs);
        form->Services.Windows.reset(windows);
        // A fatal failure inside showStarted ends start here; the calling test's own assertions
        // then report on the form as it stands.
        ASSERT_NO_FATAL_FAILURE(showStarted(*form));
    }
    // Looks the action up by object name anywhere under the form. A missing name is a non-fatal
    // failure and returns nullptr, which every caller skips.
    QAction* entry(const char* name) {
        auto* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    std::string logPath() const { return home.file("Road/Demo/PointsLog.csv"); }
    // Counts lines with getline, so a last line without a newline still counts once. Comparing
    // counts before and after an action gives the number of rows it logged.
    size_t logRows() const {
        std::istringstream in(TempFolder::read(logPath()));
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
    std::unique_ptr<TMainForm> form;
    RecordingPrograms* programs = nullptr;
    RecordingWindows* windows = nullptr;
};

// The menu entries that a user level below 1 takes away.
const char* const kLevelZeroEntries[] = {"Openinifile1", "StartaInstall",           "MenuLeica",
                                         "MenuTopcon",   "ppna1",                   "ndrakoordinatomvandling1",
                                         "LoadGlobalGeoidModel1", "Operation1",     "AntennaShow",
                                         "ColorSelections1"};

// For each entry that level 0 locks: it must be disabled. If it is visible, a click through its
// menu must show no new window or dialog and start no program, file edit or window request. The
// main timer must also keep running.
TEST_F(MenuAccess, AtUserLevelZeroAClickOnEachLockedEntryOpensNothing) {
    start(0);
    for (const char* name : kLevelZeroEntries) {
        SCOPED_TRACE(name);
        QAction* a = entry(name);
        if (!a) continue;
        EXPECT_FALSE(a->isEnabled());
        if (!a->isVisible()) continue;   // the receiver console's entry only shows for its receivers
        // The set of shown windows before the click is the baseline; the difference after the
        // click also catches non-modal windows that the dialog watcher would not see.
        const QSet<QWidget*> before = shownWindows();
        // Should a window open, it is closed again so that the test goes on, and counted.
        auto opened = std::make_shared<int>(0);
        // Only dialogs missing from the baseline count; each one is rejected so a modal loop
        // cannot stall the test, and it still fails the count check below.
        answerModalWhere<QDialog>([before](QDialog& d) { return !before.contains(&d); },
                                  [opened](QDialog& d) {
                                      ++*opened;
                                      d.reject();
                                  },
                                  500);
        ASSERT_TRUE(clickMenuEntry(*form, a));
        QApplication::processEvents();
        const QSet<QWidget*> after = shownWindows();
        EXPECT_EQ(*opened, 0);
        EXPECT_TRUE((after - before).isEmpty()) << "a window opened";
        // Each entry is clicked from a closed menu bar, so a menu left open by one click cannot
        // take the next.
        closeMenus();
    }
    EXPECT_TRUE(programs->opened.empty());
    EXPECT_TRUE(programs->edited.empty());
    EXPECT_TRUE(windows->asked.empty());
    EXPECT_TRUE(form->TimerMain->isActive()) << "the receiver utility did not stop guidance";
    EXPECT_TRUE(!form->Install || !form->Install->isVisible());
    EXPECT_TRUE(!form->OperationsForm || !form->OperationsForm->isVisible());
}

// Each level takes away its entries and leaves the others usable; a click on an entry left
// enabled does its work.
TEST_F(MenuAccess, EachUserLevelLocksItsEntriesOnceTheWindowIsComplete) {
    // Pairs a user level with the entries expected to be disabled there; every other entry of
    // kLevelZeroEntries must be enabled.
    struct Row {
        int level;
        std::vector<std::string> locked;
    };
    const std::vector<std::string> all(std::begin(kLevelZeroEntries), std::end(kLevelZeroEntries));
    // Level 1 locks the level-zero list without AntennaShow and ColorSelections1, so it is built
    // by erasing those two from a copy.
    std::vector<std::string> one = all;
    std::erase(one, "AntennaShow");
    std::erase(one, "ColorSelections1");
    // Level 0 locks all ten entries, level 1 eight, level 2 four, level 3 one and level 5 none.
    const Row rows[] = {{0, all},
                        {1, one},
                        {2, {"Openinifile1", "StartaInstall", "MenuLeica", "MenuTopcon"}},
                        {3, {"Openinifile1"}},
                        {5, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        // Resetting the global states and removing the copied project gives each level the same
        // start as a fresh test, since start copies the demo again and writes a new ini.
        MainState() = TMainState{};
        IniState() = TIniState{};
        fs::remove_all(home.path() / "Road");
        start(r.level);
        for (const char* name : kLevelZeroEntries) {
            QAction* a = entry(name);
            if (!a) continue;
            const bool locked = std::find(r.locked.begin(), r.locked.end(), name) != r.locked.end();
            EXPECT_EQ(a->isEnabled(), !locked) << name;
        }
        // Of the rows, only level 5 takes this branch. A click on the now-enabled entry must pass
        // the current ini file name to the programs service's edit list, and nothing else.
        if (r.level >= 4) {
            ASSERT_TRUE(clickMenuEntry(*form, entry("Openinifile1")));
            EXPECT_EQ(programs->edited, std::vector<std::string>{IniState().IniFileName});
        }
        closeMenus();
        // Destroying the form before the next row also frees the recording services it owns; the
        // next start creates new ones.
        form.reset();
    }
}

// Settings > GPS Control holds the receiver tools, with the configuration tool's entries in
// "Halvoric GNSS"; the calibrations and the hidden terrain entry sit under Settings.
TEST_F(MenuAccess, CommandsSitWhereTheOperatorLooksForThem) {
    // At level 5 no listed entry is locked, so only placement and visibility are under test.
    start(5);
    struct Row {
        const char* name;
        // visible is the action's own visibility in this configuration, checked apart from its
        // path.
        std::vector<QString> path;   // menu titles from the bar down, then the entry's caption
        bool visible;
    };
    const Row rows[] = {
        {"MenuTopcon", {"Settings", "GPS Control", "PCView"}, true},
        {"NtripClient1", {"Settings", "GPS Control", "NTRIP client"}, true},
        {"VGNSSCfg1", {"Settings", "GPS Control", "Halvoric GNSS", "GNSS1"}, false},   // for receivers 12 and 14
        {"VGNSSCfg2", {"Settings", "GPS Control", "Halvoric GNSS", "GNSS2"}, false},
        {"CalibrateBargeComp", {"Settings", "Kalibroi lautan kompassi"}, false},
        {"Calibrateflatbucket1", {"Settings", "Calibrate bucket bottom angle"}, true},
        {"Terrainsettings1", {"Settings", "Show Terrain info"}, false},
        {"StartaInstall", {"Settings", "Installation settings"}, true},
        {"Openinifile1", {"Settings", "Open ini file"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QAction* a = entry(r.name);
        if (!a) continue;
        std::vector<QString> path;
        // menuChain gives the menus from the bar down to the entry; titles lose their & mnemonic
        // markers so they compare with plain text.
        for (QMenu* m : menuChain(form->menuBar(), a)) path.push_back(m->title().remove('&'));
        path.push_back(a->text());
        EXPECT_EQ(path, r.path);
        EXPECT_EQ(a->isVisible(), r.visible);
    }
    for (QAction* top : form->menuBar()->actions())
        EXPECT_NE(top->text().remove('&'), "GNSS") << "no menu of its own for the receivers";

    // The operator's way to the NTRIP client and to the bucket calibration.
    ASSERT_TRUE(clickMenuEntry(*form, entry("NtripClient1")));
    // FormNtrip is a global form pointer; the wait covers both its creation and its showing, and
    // hiding it keeps it from covering later steps.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FormNtrip && FormNtrip->isVisible(); }, testwait::scaledMs(3000)));
    FormNtrip->hide();
    closeMenus();
    // The text is shared between the handler, run later by the watcher, and the check after the
    // menu click.
    auto asked = std::make_shared<QString>();
    answerModalWhere<QMessageBox>([](QMessageBox& b) { return b.windowTitle() == "Flat-bucket-calibration"; },
                                  [asked](QMessageBox& b) {
                                      *asked = b.text();
                                      // The Cancel button must exist, be visible and have a
                                      // nonzero size before a real mouse click at its centre, as
                                      // the operator would press it.
                                      QAbstractButton* cancel = b.button(QMessageBox::Cancel);
                                      ASSERT_TRUE(cancel && cancel->isVisible() && !cancel->size().isEmpty());
                                      QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
                                  });
    ASSERT_TRUE(clickMenuEntry(*form, entry("Calibrateflatbucket1")));
    EXPECT_EQ(*asked, "Move bucket bottom to horizontal plane and click OK");
}

// F12 and F7 to the window, and a joystick button set to function 1, each log one point as the
// Save button does.
TEST_F(MenuAccess, SaveKeysLogOnePointEach) {
    start(5);
    // With the main timer stopped, only the key clicks below are expected to add log rows and
    // raise the point number.
    form->TimerMain->stop();
    // The simulated machine's bucket labels may be red; here the accuracy is good.
    form->TabWidgets["LabelBucketX"]->setStyleSheet("");
    // Key clicks go to the focused window, so the form must be active before they are sent.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // These are the baselines, and each key must raise both by exactly one. For example, from 10
    // rows and point 3, F12 gives 11 rows, point 4 and "Save pos:4"; F7 then gives 12 rows and
    // point 5.
    int rows = static_cast<int>(logRows());
    int number = MainState().PointNo;
    for (const auto& [key, name] : {std::pair{Qt::Key_F12, "F12"}, std::pair{Qt::Key_F7, "F7"}}) {
        SCOPED_TRACE(name);
        QTest::keyClick(form.get(), key);
        EXPECT_EQ(static_cast<int>(logRows()), ++rows);
        EXPECT_EQ(MainState().PointNo, ++number);
        EXPECT_EQ(static_cast<QPushButton*>(form->TabWidgets["ButtonSavePosition"])->text(),
                  "Save pos:" + QString::number(number));
        const std::string log = TempFolder::read(logPath());
        // The new row starts after a newline with an empty first field, then the point number,
        // then 5, the CurrentCode written into the ini by start.
        EXPECT_NE(log.find("\n," + std::to_string(number) + ",5,"), std::string::npos)
            << "the row carries the current code, as from the button";
    }
}

TEST_F(MenuAccess, JoystickButtonWithTheSaveFunctionLogsOnePoint) {
    // The form reads js_event records from the pipe's read end; the test writes them into the
    // write end.
    int stick[2] = {-1, -1};
    ASSERT_EQ(::pipe2(stick, O_CLOEXEC), 0);
    // The [Accessories] section sets JoystickLine1 to 1, and ExaSyst is 3 here instead of the
    // default 4.
    start(5, "[Accessories]\r\nJoystickLine1=1\r\n", 3);
    form->TimerMain->stop();
    form->TabWidgets["LabelBucketX"]->setStyleSheet("");
    form->Stick.Attach(stick[0]);
    form->WatchJoystick();
    const size_t rows = logRows();
    // Writes one whole js_event for button 0, with value 1 for a press and 0 for a release. A
    // short write fails the assertion inside the lambda.
    const auto send = [&](int value) {
        js_event e{};
        e.type = JS_EVENT_BUTTON;
        e.number = 0;
        e.value = static_cast<__s16>(value);
        ASSERT_EQ(::write(stick[1], &e, sizeof e), static_cast<ssize_t>(sizeof e));
    };
    send(1);
    // Bit 0 of Sim.JoyButtons shows that the press was read; the log must then hold exactly one
    // more row.
    ASSERT_TRUE(QTest::qWaitFor([this] { return (form->Sim.JoyButtons & 1) != 0; }, testwait::scaledMs(5000)));
    EXPECT_EQ(logRows(), rows + 1);
    EXPECT_EQ(form->TabWidgets["ButtonSavePosition"]->toolTip(), "1");
    form->TimerMain->start();   // a release right after a press goes out with the next tick
    send(0);
    // The low four bits all clear shows that the release was read, which needs the restarted main
    // timer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return (form->Sim.JoyButtons & 0x0F) == 0; }, testwait::scaledMs(5000)));
    EXPECT_EQ(logRows(), rows + 1) << "the release logs nothing";
    ::close(stick[1]);
}

}  // namespace
