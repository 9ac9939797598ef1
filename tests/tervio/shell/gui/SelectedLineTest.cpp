// The picked guide line as the running window relates it to the measuring point: every tick the
// height difference, the side distance and the chainage along it are measured and shown on the
// "GPS" tab; with "Auto snap lines" checked the pick moves to the nearest line of the same file.
#include "GuidanceStep.h"
#include "Main.h"
#include "MainState.h"
#include "TerrainForm.h"

#include "../../support/MainWindowTest.h"
#include "WaitFor.h"

#include <QAction>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class SelectedLine : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[Settings]\r\nUseLinesForDir=1\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }
    // A design line of file `fileNo` in scene slot `slot` through two scene points.
    static FTGLLines* designLine(TTerrain& t, int slot, int fileNo, double startStation, scene::Vec3 a, scene::Vec3 b) {
        for (const scene::Vec3& p : {a, b}) t.AddLinePoint(slot, t.Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z}), fileNo, startStation);
        return t.LineObjects[static_cast<size_t>(slot)];
    }
    static std::string text(const TMainForm& form, const char* panel) {
        return static_cast<const QLabel*>(form.TabWidgets.at(panel))->text().toStdString();
    }
};

TEST_F(SelectedLine, TheTickMeasuresThePickedLineAndAutoSnapMovesItToTheNearestLineOfItsFile) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    TTerrain& t = *form.Terrain;
    // The measuring point stands still: no key moves the simulated machine.
    int steady = 0;
    scene::Vec3 m = t.CylinderSkopPunkt->absolutePosition();
    const auto c = QObject::connect(form.TimerMain, &QTimer::timeout, [&] {
        const scene::Vec3 now = t.CylinderSkopPunkt->absolutePosition();
        steady = now == m ? steady + 1 : 0;
        m = now;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return steady >= 3; }, testwait::scaledMs(10000)));
    QObject::disconnect(c);

    // Two lines of one file, both from station 100 m: one 10 m to the side and 0.25 m below the
    // point, starting 5 m behind it; one 2 m to the other side and 0.5 m below it, starting 3 m
    // behind it. (A line below the world's zero height is raised by 1 mm.)
    FTGLLines* far = designLine(t, 150, 50, 100.0, m + scene::Vec3{-5, 10, -0.25f}, m + scene::Vec3{5, 10, -0.25f});
    FTGLLines* near = designLine(t, 151, 50, 100.0, m + scene::Vec3{-3, -2, -0.5f}, m + scene::Vec3{7, -2, -0.5f});
    ASSERT_TRUE(far && near);
    // The operator picks the far line: the pick is a copy of it, drawn under DummyTerrProf.
    auto* pick = t.DummyTerrProf->addNew<FTGLLines>("SelectedLine");
    pick->lineWidth = 5;
    pick->tag = far->tag;
    pick->tagObject = far;
    pick->nodes = far->nodes;
    pick->StartStation = far->StartStation;
    form.SelectedLine = pick;
    form.TabBar->setCurrentIndex(3);

    QAction* autoSnap = form.ViewActions[static_cast<size_t>(TViewEntry::AutoSnapLines)];
    ASSERT_FALSE(autoSnap->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(form, "PanelS") == "Sl 10.00" && text(form, "PanelP") == "dZl 0.25"; },
                                testwait::scaledMs(5000)))
        << text(form, "PanelS") << " / " << text(form, "PanelP");
    EXPECT_NEAR(form.SelectedLineChainage, 105.0, 1e-3) << "5 m along the far line from station 100";
    EXPECT_NEAR(form.SelectedLineStation, 105.0, 1e-3);

    // "Auto snap lines": the pick moves to the nearer line and is measured there.
    autoSnap->trigger();
    ASSERT_TRUE(autoSnap->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(form, "PanelS") == "Sl 2.00" && text(form, "PanelP") == "dZl 0.50"; },
                                testwait::scaledMs(5000)))
        << text(form, "PanelS") << " / " << text(form, "PanelP");
    EXPECT_EQ(pick->nodes.size(), 2u);
    EXPECT_NEAR(form.SelectedLineChainage, 103.0, 1e-3) << "3 m along the line from station 100";
    EXPECT_NEAR(form.SelectedLineStation, 103.0, 1e-3);
    EXPECT_NEAR(std::abs(form.SelectedLineDirection), 200.0, 1e-3) << "the line runs along the scene's x axis";
    // The nearest-point marker stands on the line beside the point.
    ASSERT_TRUE(t.LineNodeTorus->visible);
    const scene::Vec3 foot = t.LineNodeTorus->absolutePosition();
    EXPECT_NEAR(foot.x, m.x, 1e-3);
    EXPECT_NEAR(foot.y, m.y - 2, 1e-3);
    EXPECT_NEAR(foot.z, m.z - 0.5, 2e-3);
    // No surface with a line of its own is loaded: the line's direction is the guiding one.
    EXPECT_TRUE(GuidanceState().DirectionFromLine);
}

}  // namespace
