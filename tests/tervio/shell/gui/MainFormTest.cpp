#include "GPS.h"
#include "GuidanceStep.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "NtripForm.h"
#include "SettingsRecord.h"
#include "LevelForm.h"
#include "ShutdownForm.h"
#include "StatusGuidance.h"
#include "SplashForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/TempFolder.h"
#include "WaitFor.h"

#include <QAction>
#include <filesystem>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class MainFormTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    }
};

// Clicks a button of the shut-down dialog as soon as it is up.
void answerShutdownDialog(const char* button) {
    QTimer::singleShot(0, [button] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Tformshutdown*>(w); d && d->isVisible())
                d->findChild<QPushButton*>(button)->click();
    });
}

TEST_F(MainFormTest, CreationFindsTheSettingsAndTheJournalAndStartsTheTimer) {
    TMainForm form;
    EXPECT_EQ(IniState().IniFileName, home.file("Trendal.ini"));
    EXPECT_EQ(IniState().JournalFileName, home.file("Log/Log.csv"));
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_EQ(MainState().StartingUp, -1);
    EXPECT_TRUE(MainState().DelayedStartPending);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form, testwait::scaledMs(5000)));
}

// What the operator sees once the program has started, before any receiver has spoken: the
// program's name, the tabs, and a status bar that says no satellite service is known yet.
TEST_F(MainFormTest, AfterStartTheOperatorSeesTheNameTheTabsAndNoSatelliteServiceYet) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, 10000));
    QStringList tabs;
    for (int i = 0; i < form.TabBar->count(); ++i) tabs << form.TabBar->tabText(i);
    struct Row {
        const char* what;
        QWidget* shownIn;  // the widget the text is read from; it must be on screen
        QString text;
        QString expected;
        bool inStatusBar;
    };
    const Row rows[] = {
        {"window title", &form, form.windowTitle(), "Tervio", false},
        {"tabs", form.TabBar, tabs.join('|'), "Terrain|Point|Line|DTM+Line|GPS|Log", false},
        {"satellite service", form.LabelSatService, form.LabelSatService->text(), "StarFire satID: N/A Uplink:Unknown",
         true},
        {"navigation mode", form.LabelNavMode, form.LabelNavMode->text(), "N/A", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.text.toStdString(), r.expected.toStdString());
        EXPECT_TRUE(r.shownIn->isVisible());
        if (r.inStatusBar) {
            EXPECT_TRUE(form.statusBar()->isAncestorOf(r.shownIn));
        }
    }
}

// Choosing a tab shows that tab's panels, left to right inside the tab control, and hides the
// panels of every other tab.
TEST_F(MainFormTest, ChoosingATabShowsItsPanelsInOrderAndHidesTheRest) {
    TMainForm form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, 10000));
    struct Row {
        int tab;
        std::vector<std::string> shown;  // left to right (the bucket coordinates share one column)
    };
    const Row rows[] = {
        {1, {"PaneldZ2", "PaneldL", "PaneldS", "PanelHeading"}},
        {2, {"PaneldZline", "PanelSline", "PanelPLine", "PanelGPSLine"}},
        {3, {"PaneldZTerrain", "PanelS", "PanelP", "PanelSatCount"}},
        {4, {"PanelGPS"}},
        {5, {"ButtonSavePosition", "ButtonSavePosManual", "BBValCode", "LabelBucketX", "LabelBucketY", "LabelBucketZ"}},
        {0, {"PaneldZTerrain", "PanelHeading", "PanelSatCount"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(form.TabBar->tabText(r.tab).toStdString());
        form.TabBar->setCurrentIndex(r.tab);
        std::vector<std::pair<int, std::string>> visible;
        for (const auto& [name, w] : form.TabWidgets) {
            if (!w->isVisible()) continue;
            visible.emplace_back(w->geometry().left(), name);
            EXPECT_TRUE(form.TabControl1->rect().contains(w->geometry())) << name << " inside the tab control";
        }
        std::stable_sort(visible.begin(), visible.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> names;
        for (const auto& v : visible) names.push_back(v.second);
        EXPECT_EQ(names, r.shown);
    }
}

TEST_F(MainFormTest, DelayedStartEndsTheStartUpStateAndClosesTheSplash) {
    TMainForm form;
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
    EXPECT_FALSE(MainState().DelayedStartPending);
    EXPECT_FALSE(form.SplashScreen->isVisible());
    auto* barge = form.findChild<QAction*>("CalibrateBargeComp");
    ASSERT_NE(barge, nullptr);
    EXPECT_FALSE(barge->isVisible()) << "the barge-compass calibration is hidden from the delayed start on";
}

// Values in the settings file that cannot be used are said at start, in the status line and in the
// log, with what was taken instead; the user's text stays unless the message says it is replaced.
TEST_F(MainFormTest, BadSettingsValuesAreShownInTheStatusLineAndLoggedAtStart) {
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nJustering=1,5\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n"
                              "ExaSyst=-1\r\n[LastCenter]\r\nkX=nan\r\nkY=1e308\r\n");
    testing::internal::CaptureStderr();
    TMainForm form;
    const std::string log = testing::internal::GetCapturedStderr();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const std::string status = form.StatusLine->text().toStdString();
    EXPECT_TRUE(form.StatusLine->isVisible());
    for (const char* message : {"'1,5' is not a valid integer value ([Common] Justering); using 0",
                                "'-1' is not a machine system of 3, 4, 7 or 9 ([Com] ExaSyst); using 3",
                                "'nan' is not a valid number ([LastCenter] kX); using 0",
                                "'1e308' is out of range ([LastCenter] kY); using 0"}) {
        EXPECT_NE(status.find(message), std::string::npos) << status;
        EXPECT_NE(log.find(std::string("[settings] ") + message), std::string::npos) << log;
    }
    const std::string saved = TempFolder::read(home.file("Trendal.ini"));
    EXPECT_NE(saved.find("ExaSyst=3\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Justering=1,5\r\n"), std::string::npos);
    EXPECT_NE(saved.find("kX=nan\r\n"), std::string::npos);
}

TEST_F(MainFormTest, EscapeThenCancelLeavesEverythingRunning) {
    TMainForm form;
    form.show();
    answerShutdownDialog("ButtonCancel");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_EQ(MainState().Closing, 0);
}

// Escape pressed on the keyboard reaches the shut-down dialog after the menus and dialogs have
// been used: after a menu left with Escape (the menu bar's keyboard navigation ends with no widget
// to give the focus back to) and after the level button in the menu bar was touched and its
// dialog closed. Other keys go on reaching the main window meanwhile.
TEST_F(MainFormTest, EscapeOpensTheShutDownDialogAfterMenuAndDialogUse) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    // The start-up's notices (this program folder has no machine model) are read and closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    const auto focusName = [] {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() : std::string("none");
    };
    // One Escape to the window; whether the shut-down dialog came up (it is cancelled).
    const auto escapeOpensTheDialog = [&] {
        auto shown = std::make_shared<bool>(false);
        answerModal<Tformshutdown>([shown](Tformshutdown& d) {
            *shown = true;
            QPushButton* cancel = d.findChild<QPushButton*>("ButtonCancel");
            ASSERT_TRUE(cancel && cancel->isVisible() && !cancel->size().isEmpty());
            QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        }, 1000);
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::qWait(50);
        return *shown;
    };
    QMenuBar* bar = form.menuBar();
    QAction* project = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "&Project") project = a;
    ASSERT_TRUE(project);

    // A menu opened with a touch and left with Escape: the first Escape closes the menu (the open
    // menu has the keyboard), a second may end the menu bar's keyboard navigation, the next one
    // at the latest is the main window's again, and so is every one after it.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(project).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return project->menu()->isVisible(); }, testwait::scaledMs(3000)));
    QTest::keyClick(project->menu()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project->menu()->isVisible(); }, testwait::scaledMs(3000)));
    const bool second = escapeOpensTheDialog();
    EXPECT_TRUE(second || escapeOpensTheDialog()) << "focus on " << focusName();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(escapeOpensTheDialog()) << "and again, focus on " << focusName();
    // A letter that names a menu (W: "&Window") moves the simulated antenna instead of opening it:
    // its rate is set, or, where the simulated receiver's step ran inside the key's delivery (late
    // on a loaded machine), the antenna has moved by it and the step has cleared it.
    const double before = form.Sim.RateX;
    const double xBefore = GpsData[kPositionRecord].X;
    QTest::keyClick(window, Qt::Key_W);
    EXPECT_TRUE(form.Sim.RateX != before || GpsData[kPositionRecord].X != xBefore)
        << "rate " << form.Sim.RateX << ", x " << GpsData[kPositionRecord].X;
    EXPECT_FALSE(QApplication::activePopupWidget()) << "no menu opened";

    // The level button in the menu bar touched, its dialog closed with Escape.
    answerModal<TFormLevel>([](TFormLevel& d) { QTest::keyClick(d.windowHandle(), Qt::Key_Escape); }, 5000);
    QTest::mouseClick(form.BBValJustering, Qt::LeftButton, Qt::NoModifier, form.BBValJustering->rect().center());
    EXPECT_TRUE(escapeOpensTheDialog()) << "focus on " << focusName();
    EXPECT_EQ(MainState().Closing, 0);
}

TEST_F(MainFormTest, DestructionMarksClosingOnce) {
    {
        TMainForm form;
    }
    EXPECT_EQ(MainState().Closing, -1);
}

}  // namespace

namespace {

TEST_F(MainFormTest, DisplaySettingsAreCopiedIntoTheMenusAndSavedAtExit) {
    home.write("Trendal.ini", "[Settings]\r\nShowBoom=0\r\nTerrainType=2\r\nPointSize=30\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    {
        TMainForm form;
        EXPECT_NE(TempFolder::read(home.file("Trendal.ini")).find("GpsType=4"), std::string::npos)
            << "missing keys get their defaults at creation";
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
        auto* boom = form.findChild<QAction*>("ShowBoom");
        auto* wire = form.findChild<QAction*>("TerrainWireframe");
        auto* normal = form.findChild<QAction*>("PointNormal");
        ASSERT_TRUE(boom && wire && normal);
        EXPECT_FALSE(boom->isChecked());
        EXPECT_TRUE(wire->isChecked());
        EXPECT_TRUE(normal->isChecked());
        boom->setChecked(true);  // the operator turns the boom on
    }
    const std::string saved = TempFolder::read(home.file("Trendal.ini"));
    EXPECT_NE(saved.find("ShowBoom=1"), std::string::npos);
    EXPECT_NE(saved.find("TerrainType=2"), std::string::npos);
    EXPECT_EQ(TempFolder::read(home.file("Log/Log.csv")).find("ShowBoom"), std::string::npos)
        << "the exit save is a plain write, not journalled";
}

}  // namespace

namespace {

// An exit before the end of start-up (File > Exit or a stop signal right after the program was
// started) keeps the user's display settings: the menus do not hold them yet.
TEST_F(MainFormTest, ExitBeforeTheEndOfStartUpKeepsTheDisplaySettings) {
    home.write("Trendal.ini", "[Settings]\r\nShowBoom=0\r\nPointSize=100\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    {
        TMainForm form;
        ASSERT_EQ(MainState().StartingUp, -1);
        form.FileExitItem->trigger();
    }
    const std::string saved = TempFolder::read(home.file("Trendal.ini"));
    EXPECT_NE(saved.find("ShowBoom=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PointSize=100"), std::string::npos) << saved;
}

TEST_F(MainFormTest, KeyboardSimulationMovesTheAntennaNorth) {
    // Receiver type 4 is the simulated receiver: W adds speed to the north.
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=7\r\nComGPS=0\r\nComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
    const double startX = GuidanceState().AntennaPos.X;
    QTest::keyClick(&form, Qt::Key_W);
    EXPECT_TRUE(QTest::qWaitFor([&] { return GuidanceState().AntennaPos.X > startX + 0.2; }, testwait::scaledMs(10000)))
        << GuidanceState().AntennaPos.X;
    EXPECT_NEAR(GuidanceState().AntennaPos.Y, 0.0, 1e-9) << "due north only";
}

}  // namespace

namespace {

TEST_F(MainFormTest, ChildWindowsTileAndTheirLayoutIsSavedAndRestored) {
    TMainForm form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testwait::scaledMs(5000)));
    auto* a = form.MdiArea->addSubWindow(new QWidget);
    auto* b = form.MdiArea->addSubWindow(new QWidget);
    a->setObjectName("ChildA");
    b->setObjectName("ChildB");
    a->show();
    b->show();
    form.WindowTile(Qt::Vertical);
    const int h = form.MdiArea->viewport()->height();
    EXPECT_EQ(a->geometry().top(), 0);
    EXPECT_EQ(b->geometry().top(), h / 2);
    EXPECT_EQ(a->geometry().width(), form.MdiArea->viewport()->width());

    form.SaveWindowLayout();
    const std::string ini = TempFolder::read(home.file("Trendal.ini"));
    EXPECT_NE(ini.find("[ChildB]"), std::string::npos);
    b->setGeometry(5, 6, 100, 90);
    form.LoadWindowLayout();
    EXPECT_EQ(b->geometry().top(), h / 2) << "restored from the settings file";

    // Window > "Save window layout" writes every window's place as it is now, all in one rewrite.
    b->setGeometry(5, 6, 100, 90);
    QAction* save = form.findChild<QAction*>("Sparafnsterplacering1");
    ASSERT_TRUE(save);
    save->trigger();
    const std::string file = home.file("Trendal.ini");
    for (const auto& [key, value] : {std::pair{"top", "6"}, {"left", "5"}, {"height", "90"}, {"width", "100"}, {"WindowState", "0"}})
        EXPECT_EQ(platform::IniFile::readString(file, "ChildB", key, "?"), value) << key;
    EXPECT_EQ(platform::IniFile::readString(file, "ChildA", "top", "?"), "0");
    EXPECT_NE(platform::IniFile::readString(file, "Common", "ActiveWindow", "?"), "?");
}

}  // namespace


// A coordinate-system file that the grid library refuses shows its message box from the creation
// handler, before the scene exists. The box does not hold the program while it waits for the
// operator: the creation ends, the delayed start runs with the scene and the start-up completes
// behind it, with the main timer running.
TEST_F(MainFormTest, AMessageBoxAtCreationLeavesTheStartUpRunning) {
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n[Files]\r\nStartFilePath=" +
                                  home.path().string() + "/\r\n");
    home.write("Z.PRM", "[TranslationMode]\r\ntm=13\r\n[Proj]\r\nParam=+korvo=nonsense\r\n");
    const auto korvoBoxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text().contains("Libkorvo")) ++n;
        return n;
    };
    TMainForm form;
    EXPECT_GE(korvoBoxes(), 1) << "the creation handler's box is up";
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
    EXPECT_TRUE(form.Status != nullptr);
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_GE(korvoBoxes(), 1) << "still waiting for the operator";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
}

namespace {

// N opens the NTRIP window; the password saved there is kept scrambled and shown again by the
// window of the next run.
TEST_F(MainFormTest, NtripPasswordSavedFromTheWindowIsScrambledAndShownAtTheNextStart) {
    const auto openNtrip = [](TMainForm& form) {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form, testwait::scaledMs(5000)));
        QTest::keyClick(&form, Qt::Key_N);
        EXPECT_TRUE(QTest::qWaitFor([] { return FormNtrip && FormNtrip->isVisible(); }, testwait::scaledMs(5000)));
    };
    {
        TMainForm form;
        openNtrip(form);
        ASSERT_TRUE(FormNtrip);
        FormNtrip->FormActivate();
        FormNtrip->EditPassword->setText("rover-secret");
        QTimer closer;   // "Settings saved."
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
        });
        closer.start(20);
        QTest::mouseClick(FormNtrip->ButtonSave, Qt::LeftButton);
        const std::string ini = TempFolder::read(home.file("Trendal.ini"));
        EXPECT_EQ(ini.find("rover-secret"), std::string::npos) << ini;
        EXPECT_EQ(UnScramble(IniReadRaw("NTRIP", "Password", home.file("Trendal.ini"))), "rover-secret");
    }
    MainSettings() = TMainSettings{};
    MainState() = TMainState{};
    TMainForm form;
    openNtrip(form);
    ASSERT_TRUE(FormNtrip);
    FormNtrip->FormActivate();
    EXPECT_EQ(FormNtrip->EditPassword->text(), "rover-secret");
}

}  // namespace
