#include "GuidanceStep.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "ShutdownForm.h"
#include "StatusGuidance.h"
#include "SplashForm.h"

#include <QLabel>

#include "../../support/MainWindowTest.h"
#include "../../support/TempFolder.h"
#include "WaitFor.h"

#include <QAction>
#include <filesystem>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
    EXPECT_EQ(form.windowTitle(), "Tervio");
    EXPECT_EQ(IniState().IniFileName, home.file("Trendal.ini"));
    EXPECT_EQ(IniState().JournalFileName, home.file("Log/Log.csv"));
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_EQ(MainState().StartingUp, -1);
    EXPECT_TRUE(MainState().DelayedStartPending);
    EXPECT_EQ(form.LabelSatService->text(), "StarFire satID: N/A Uplink:Unknown");
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form, testwait::scaledMs(5000)));
}

TEST_F(MainFormTest, DelayedStartEndsTheStartUpStateAndClosesTheSplash) {
    TMainForm form;
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)));
    EXPECT_FALSE(MainState().DelayedStartPending);
    EXPECT_FALSE(form.SplashScreen->isVisible());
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
}

}  // namespace

