// What the settings file does to the main window at start, and what the operator's own choices
// in it leave behind: tab, menu checks, button captions and visibility, font, splash window,
// hint line, profile viewer, the station font and the view chosen by a layout load.
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "SplashForm.h"
#include "StatusGuidance.h"
#include "FastTGLLines.h"
#include "IniUtils.h"
#include "TerrainForm.h"

#include "../../support/MainWindowTest.h"
#include "../../support/MenuClick.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kQuietPorts = "[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n";

class StartupEffects : public MainWindowTest {
protected:
    // A main window started on `ini` (plus quiet ports) and through its delayed start.
    std::unique_ptr<TMainForm> start(const std::string& ini) {
        home.write("Trendal.ini", ini + kQuietPorts);
        auto form = std::make_unique<TMainForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)))
            << "the delayed start never ended";
        return form;
    }
    static QString text(QWidget* w) { return static_cast<QPushButton*>(w)->text(); }
};

// Each settings file, started: the widget states it gives.
TEST_F(StartupEffects, SettingsAtStartSetTheWindowsControls) {
    struct Widget {
        const char* what;
        std::function<std::string(TMainForm&)> state;
        std::string expected;
    };
    const auto tab = [](TMainForm& f) { return std::to_string(f.TabBar->currentIndex()); };
    const auto checked = [](const char* name) {
        return [name](TMainForm& f) { return std::string(f.findChild<QAction*>(name)->isChecked() ? "checked" : "clear"); };
    };
    const auto shown = [](TMainForm& f) { return std::string(f.ButtonBucketEdge->isVisible() ? "shown" : "hidden"); };
    const auto machine = [](TMainForm& f) { return std::string(f.ButtonOndrel->isVisible() ? "shown" : "hidden"); };
    const auto nextCaption = [](TMainForm& f) { return f.findChild<QAction*>("ButtNextWin")->text().toStdString(); };
    const auto codeCaption = [](TMainForm& f) { return text(f.TabWidgets["BBValCode"]).toStdString(); };
    const auto saveCaption = [](TMainForm& f) { return text(f.TabWidgets["ButtonSavePosition"]).toStdString(); };
    const auto fontSize = [](TMainForm& f) { return std::to_string(f.font().pointSize()); };
    struct Row {
        const char* settings;
        std::string ini;
        std::vector<Widget> widgets;
    };
    const Row rows[] = {
        {"defaults",
         "[Common]\r\nGpsType=4\r\n",
         {{"tab", tab, "0"},
          {"model offset", checked("Modeloffset1"), "clear"},
          {"bucket angles", checked("Bucketangles1"), "clear"},
          {"bucket-edge button", shown, "hidden"},
          {"machine-control button", machine, "shown"},
          {"next-window entry", nextCaption, "&Next win"},
          {"code button", codeCaption, "Code 0"},
          {"save-position button", saveCaption, "Save pos:0"},   // the language label and the count
          // The window is designed wider than 800 pixels: the creation handler's font rule.
          {"font", fontSize, "12"}}},
        {"stored tab, offset and angles shown, a code, survey-dozer system 9",
         "[Common]\r\nGpsType=4\r\nSelectedTab=2\r\nCurrentCode=123.5abc\r\n[Settings]\r\nShowOffset=1\r\n"
         "ShowBucketAngles=1\r\n[Com]\r\nExaSyst=9\r\n",
         {{"tab", tab, "2"},
          {"model offset", checked("Modeloffset1"), "checked"},
          {"bucket angles", checked("Bucketangles1"), "checked"},
          {"bucket-edge button", shown, "shown"},
          {"machine-control button", machine, "hidden"},
          {"code button", codeCaption, "Code 123.5"}}},
        {"survey system 7, a tab out of range",
         "[Common]\r\nGpsType=4\r\nSelectedTab=9\r\n[Com]\r\nExaSyst=7\r\n",
         {{"tab", tab, "0"},
          {"bucket-edge button", shown, "hidden"},
          {"machine-control button", machine, "hidden"},
          {"next-window entry", nextCaption, "&Next win"}}},
        {"touch-screen system 3", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=3\r\n",
         {{"next-window entry", nextCaption, "Next"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.settings);
        MainState() = TMainState{};
        auto form = start(r.ini);
        for (const Widget& w : r.widgets) EXPECT_EQ(w.state(*form), w.expected) << w.what;
    }
}

// What the operator sets in the window is in the settings file afterwards: the tab by a logged
// write, the two show entries and "Auto snap lines" (clicked in Options > Terrain Type) by plain
// writes at once.
TEST_F(StartupEffects, OperatorChoicesAreStored) {
    auto form = start("[Common]\r\nGpsType=4\r\n");
    QAction* autoSnap = form->findChild<QAction*>("AutoSnapLines");
    ASSERT_TRUE(autoSnap);
    const auto clickAutoSnap = [&] { EXPECT_TRUE(clickMenuEntry(*form, autoSnap)); };
    struct Row {
        const char* what;
        std::function<void()> act;
        std::string stored;
        bool journalled;
    };
    const Row rows[] = {
        {"tab clicked",
         [&] {
             QTest::mouseClick(form->TabBar, Qt::LeftButton, {}, form->TabBar->tabRect(3).center());
         },
         "SelectedTab=3", true},
        {"model offset", [&] { form->Modeloffset1->trigger(); }, "ShowOffset=1", false},
        {"bucket angles", [&] { form->Bucketangles1->trigger(); }, "ShowBucketAngles=1", false},
        {"bucket angles again", [&] { form->Bucketangles1->trigger(); }, "ShowBucketAngles=0", false},
        {"auto snap lines", clickAutoSnap, "AutoSnapLines=1", false},
        {"auto snap lines again", clickAutoSnap, "AutoSnapLines=0", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.act();
        EXPECT_NE(TempFolder::read(home.file("Trendal.ini")).find(r.stored), std::string::npos);
        const std::string key = r.stored.substr(0, r.stored.find('='));
        EXPECT_EQ(TempFolder::read(home.file("Log/Log.csv")).find(key) != std::string::npos, r.journalled);
    }
    EXPECT_EQ(form->TabBar->currentIndex(), 3);
    EXPECT_EQ(Setting.ShowOffset, 1);
    EXPECT_EQ(Setting.ShowBucketAngles, 0);
    EXPECT_FALSE(autoSnap->isChecked());
}

// The splash window is up from the creation handler on: maximised, captioned, and a click on it
// sends it away before the delayed start does.
TEST_F(StartupEffects, SplashIsMaximisedAndAClickHidesIt) {
    home.write("Trendal.ini", std::string("[Common]\r\nGpsType=4\r\n") + kQuietPorts);
    TMainForm form;
    TSplashScreenForm* splash = form.SplashScreen;
    ASSERT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->windowTitle().toStdString(), "Starting up Tervio");
    EXPECT_TRUE(splash->isMaximized());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    QTest::mouseClick(splash, Qt::LeftButton, {}, splash->rect().center());
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(MainState().StartingUp, -1) << "still starting";
}

// The hint of the control under the pointer goes to the hint line.
TEST_F(StartupEffects, HintOfTheControlUnderThePointerGoesToTheHintLine) {
    auto form = start("[Common]\r\nGpsType=4\r\n");
    QWidget* panel = form->TabWidgets["PaneldZTerrain"];
    panel->setStatusTip("Height difference to the terrain model");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(panel, &enter);
    EXPECT_EQ(form->StatusLine->text().toStdString(), "Height difference to the terrain model");
}

// The profile viewer above the tab control: shown by the setting or the menu entry, one or two
// viewers side by side.
TEST_F(StartupEffects, ProfileViewerFollowsTheSettingAndTheMenu) {
    struct Row {
        const char* settings;
        std::string ini;
        bool shown;
        int firstWidth;
        bool secondShown;
        int height;
    };
    const Row rows[] = {
        {"two viewers", "[Settings]\r\nDualView=1\r\nDualViewType=4\r\nDualViewWindowSize=120\r\n", true, 398, true, 120},
        {"one viewer", "[Settings]\r\nDualView=1\r\nDualViewType=2\r\n", true, 796, false, 150},
        {"none", "[Settings]\r\nDualView=0\r\n", false, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.settings);
        MainState() = TMainState{};
        auto form = start("[Common]\r\nGpsType=4\r\n" + r.ini);
        form->resize(800, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->width() == 800; }, testwait::scaledMs(2000)));
        EXPECT_EQ(form->SplitterPanel->isVisible(), r.shown);
        if (!r.shown) continue;
        EXPECT_EQ(form->GLSceneViewerProfile->width(), r.firstWidth);
        EXPECT_EQ(form->GLSceneViewerProfile->height(), r.height);
        EXPECT_EQ(form->GLSceneViewerProfile2->isVisible(), r.secondShown);
        if (r.secondShown) {
            EXPECT_EQ(form->GLSceneViewerProfile2->x(), r.firstWidth + 1);
        }
        // The operator switches it off in the menu.
        form->findChild<QAction*>("DualView")->trigger();
        EXPECT_FALSE(form->SplitterPanel->isVisible());
    }
}

// The creation handler's six profile lines: wide and thin in turn, the wide ones in three
// colours, the thin ones in one; the fifth follows the front profile.
TEST_F(StartupEffects, SixProfileLinesInTheProfileScene) {
    auto form = start("[Common]\r\nGpsType=4\r\n");
    std::vector<float> widths;
    for (FTGLLines2* l : form->ProfileLines) {
        ASSERT_TRUE(l);
        widths.push_back(l->LineWidth);
        EXPECT_TRUE(l->directDraw);
        EXPECT_EQ(l->parent(), form->GLSceneProfile.get());
    }
    EXPECT_EQ(widths, (std::vector<float>{2, 1, 2, 1, 2, 1}));
    const auto& p = form->ProfileLines;
    EXPECT_FALSE(p[0]->Color == p[2]->Color || p[2]->Color == p[4]->Color || p[0]->Color == p[4]->Color);
    EXPECT_TRUE(p[1]->Color == p[3]->Color && p[3]->Color == p[5]->Color);
}

// The station panel of the "Line" tab (PanelPLine) gets smaller fonts for long stations; the
// side-distance panel beside it keeps its font.
TEST_F(StartupEffects, StationPanelFontFollowsTheStation) {
    auto form = start("[Common]\r\nGpsType=4\r\n");
    ASSERT_TRUE(form->Status);
    const auto clickTab = [&](int index) {
        QTest::mouseClick(form->TabBar, Qt::LeftButton, Qt::NoModifier, form->TabBar->tabRect(index).center());
        QApplication::processEvents();
    };
    const std::pair<double, int> rows[] = {{500, 24}, {1500, 16}, {12000, 11}, {-1500, 16}};
    for (const auto& [station, font] : rows) {
        SCOPED_TRACE(station);
        form->Status->Sample.Station = station;
        clickTab(0);
        clickTab(2);  // the operator picks "Line"
        ASSERT_EQ(form->TabBar->currentIndex(), 2);
        QWidget* panel = form->TabWidgets["PanelPLine"];
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->font().pointSize(), font);
        EXPECT_EQ(form->TabWidgets["PanelSline"]->font().pointSize(), 24);
    }
}

// "Load window layout" with a stored view kind: the background drawing shows for the side and
// map views and hides for the front and 3D views; an unknown kind changes nothing.
TEST_F(StartupEffects, LoadingALayoutAppliesTheStoredView) {
    auto form = start("[Common]\r\nGpsType=4\r\n");
    QAction* load = form->findChild<QAction*>("Lsinfnsterplacering1");
    ASSERT_TRUE(load);
    scene::Node* background = form->Terrain->ContainerBGDXF;
    const std::pair<int, bool> rows[] = {{2, false}, {9, false}, {1, true}, {3, false}, {4, true}, {9, true}};
    for (const auto& [kind, shown] : rows) {
        SCOPED_TRACE(kind);
        IniWritePlain("Common", "ActiveWindow", std::to_string(kind), IniState().IniFileName);
        load->trigger();
        EXPECT_EQ(background->visible, shown);
    }
}

}  // namespace
