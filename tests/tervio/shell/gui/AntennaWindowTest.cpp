// The antenna-centre calibration window in the running main window: Settings > "Show Antenna",
// its plot scale, and positions of a slewing antenna through the program's position path finding
// the slewing centre, by the newest positions and by a half circle; the direction lines of each
// tick; the heading panel's restart placing the centre from the compass heading.
#include "CirkelForm.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "SetupForm.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "ReceiverInput.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"

#include "../../support/Keypad.h"
#include "../../support/MainWindowTest.h"
#include "PlaneProject.h"
#include "WaitFor.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kCentreX = 6'571'234.50, kCentreY = 152'345.25, kAntennaZ = 33.0;
// Northings above 687519 m are taken 1 mm farther north by the calibration window.
constexpr double kFoundX = kCentreX + 0.001;

// Clicks `entry` as the operator does: the menu bar's title, then each submenu, then the entry,
// each at the place where it is shown.
void clickMenuEntry(QMainWindow& window, QAction* entry) {
    std::vector<QAction*> path{entry};
    for (QAction* a = entry; a;) {
        QMenu* menu = nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
        if (!menu) break;
        path.insert(path.begin(), menu->menuAction());
        a = window.menuBar()->actions().contains(menu->menuAction()) ? nullptr : menu->menuAction();
    }
    QMenuBar* bar = window.menuBar();
    ASSERT_TRUE(bar->actions().contains(path.front())) << entry->text().toStdString() << " is on no menu of the bar";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(path.front()).center());
    for (size_t i = 1; i < path.size(); ++i) {
        QMenu* open = path[i - 1]->menu();
        ASSERT_TRUE(open && QTest::qWaitFor([open] { return open->isVisible(); }, testwait::scaledMs(3000)));
        const QRect r = open->actionGeometry(path[i]);
        ASSERT_FALSE(r.isEmpty()) << path[i]->text().toStdString() << " is not shown";
        QTest::mouseMove(open, r.center());
        QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, r.center());
    }
}

// The texts a label shows, a widget inside its window with a size.
void expectShownInside(const QWidget& w, const QWidget& window) {
    EXPECT_TRUE(w.isVisible()) << w.objectName().toStdString();
    EXPECT_GT(w.width(), 0);
    EXPECT_GT(w.height(), 0);
    const QRect inWindow(w.mapTo(&window, QPoint(0, 0)), w.size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << w.objectName().toStdString();
}

class AntennaWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        home.write("Road/Site/Site.prm", "[Name]\r\nName=Site\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                             std::string(planeproject::kProjDefinition) + "\r\n");
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=12\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "[LoadBalancer]\r\nEnable=0\r\n[Com]\r\nExaSyst=3\r\nModelType=0\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[ExcavatorSize]\r\nGPSBomHeight=2500\r\n"
                   "[Files]\r\nLastFilePath=" + home.file("Road/Site") + "/\r\nStartFilePath=" + home.file("Road") +
                   "/\r\n[LastMapCenter]\r\nDist=300\r\n[LastCenter]\r\nkX=0\r\nkY=0\r\nkZ=0\r\ndistgps2center=5\r\n"
                   "[libSatio]\r\nEnabled=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }
    static bool started() {
        return QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000));
    }
    // A calibration window on a clock of the test's, in place of the program's own.
    void replaceWindow(TMainForm& form, bool answerYes) {
        TCirkelHost host;
        host.Confirm = [this, answerYes](const QString& text) {
            questions.push_back(text.toStdString());
            return answerYes;
        };
        host.GpsBomHeight = [] { return 2.5; };
        host.SetMachinePosition = [this](const TWorldPoint& p) { machineAt = p; };
        delete form.CirkelForm;
        form.CirkelForm = new TCirkelForm(&form, std::move(host), clock, 1);
    }
    // One antenna position through the program's position path.
    static void antennaAt(double radius, double gon, int quality = 4) {
        const double a = gon * std::numbers::pi / 200;
        TLocalPosition p;
        p.Fix.Quality = quality;
        p.X = kCentreX + radius * std::cos(a);
        p.Y = kCentreY + radius * std::sin(a);
        p.Z = kAntennaZ;
        ReceiverHooks().NewPosition(p);
    }

    void halfCircle(bool yes, const char* stored);

    platform::FakeClock clock{2'000'000};   // below the start's save deadline, an hour on
    std::vector<std::string> questions;
    TWorldPoint machineAt{};
};

TEST_F(AntennaWindow, ShowAntennaOpensTheWindowAndADoubleClickChangesTheScale) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    ASSERT_NE(form.AntennaShow, nullptr);
    EXPECT_FALSE(form.CirkelForm->isVisible()) << "created hidden";
    form.AntennaShow->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CirkelForm->isVisible(); }, testwait::scaledMs(5000)));
    EXPECT_EQ(form.CirkelForm->windowTitle().toStdString(), "GPS antenna");
    EXPECT_EQ(form.CirkelForm->geometry(), form.geometry()) << "over the main window";
    for (double expected : {500.0, 50.0}) {
        QTest::mouseDClick(form.CirkelForm->PaintBox2, Qt::LeftButton);
        EXPECT_EQ(form.CirkelForm->PlotScale, expected);
    }
    QTest::mouseClick(form.CirkelForm->ButtonHideCirkelForm, Qt::LeftButton);
    EXPECT_FALSE(form.CirkelForm->isVisible());
}

TEST_F(AntennaWindow, SlewingAntennaGivesTheCentreFromTheNewestPositions) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    replaceWindow(form, true);
    ASSERT_EQ(MainState().HeadingSource, 1);
    for (int i = 0; i < 6; ++i) antennaAt(5, 20.0 * i);
    const TMainSettings& ms = MainSettings();
    EXPECT_NEAR(ms.CenterPos.x, kFoundX, 1e-3);
    EXPECT_NEAR(ms.CenterPos.y, kCentreY, 1e-3);
    EXPECT_NEAR(ms.CenterPos.z, kAntennaZ - 2.5, 1e-9) << "the antenna height less GPSBomHeight";
    EXPECT_EQ(MainState().HeadingSource, 2);
    EXPECT_EQ(MainState().SaveDeadline, clock.nowMs() + 5000) << "the centre is saved 5 s later";
    EXPECT_NEAR(machineAt.X, kFoundX, 1e-3) << "the scene's machine stands on the centre";
    EXPECT_TRUE(questions.empty());
    // Saved with the first position after the deadline, not before.
    const std::string ini = home.file("Trendal.ini");
    clock.advance(4999);
    antennaAt(5, 100);
    EXPECT_EQ(IniReadRaw("LastCenter", "kX", ini), "0");
    clock.advance(1);
    antennaAt(5, 120);
    EXPECT_NEAR(std::stod(IniReadRaw("LastCenter", "kX", ini)), kFoundX, 1e-3);
    EXPECT_NEAR(std::stod(IniReadRaw("LastCenter", "kZ", ini)), kAntennaZ - 2.5, 1e-9);
}

TEST_F(AntennaWindow, DualAntennaCorrectionIsTypedOnTheKeypad) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    form.AntennaShow->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CirkelForm->isVisible(); }, testwait::scaledMs(5000)));
    typeOnKeypad("-1.5");
    QTest::mouseClick(form.CirkelForm->BtnDualAntennaFix, Qt::LeftButton);
    EXPECT_EQ(GpsData[kDirectionRecord].DualAntennaFix, -1.5);
    EXPECT_EQ(form.CirkelForm->BtnDualAntennaFix->Value(), -1.5);
    EXPECT_EQ(form.CirkelForm->LabDaf->text().toStdString(), "-1.5");
    EXPECT_EQ(IniReadRaw("LastCenter", "DualAntennaFix", home.file("Trendal.ini")), "-1.5");
    typeOnKeypad("7", false);   // Cancel changes nothing
    QTest::mouseClick(form.CirkelForm->BtnDualAntennaFix, Qt::LeftButton);
    EXPECT_EQ(GpsData[kDirectionRecord].DualAntennaFix, -1.5);
}

// A half circle of radius 12 m: ten points are too few, the eleventh completes it.
void AntennaWindow::halfCircle(bool yes, const char* stored) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    replaceWindow(form, yes);
    TCirkelForm& w = *form.CirkelForm;
    form.ButtonCalibrateCompassClick();   // what the settings dialog's button calls
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SBCirkel->isEnabled());
    EXPECT_TRUE(w.SBCirkel->isChecked());
    for (int i = 0; i < 10; ++i) antennaAt(12, 20.0 * i);
    QTest::mouseClick(w.SBCirkel, Qt::LeftButton);
    EXPECT_EQ(w.SBCirkel->text().toStdString(), "More points needed");
    EXPECT_TRUE(w.SBCirkel->isChecked()) << "collecting goes on";
    antennaAt(12, 200);
    QTest::mouseClick(w.SBCirkel, Qt::LeftButton);
    EXPECT_EQ(w.SBCirkel->text().toStdString(), "Calibration successful");
    EXPECT_FALSE(w.SBCirkel->isEnabled());
    ASSERT_EQ(questions.size(), 1u);
    ASSERT_EQ(questions[0].rfind("Radius is:", 0), 0u) << questions[0];
    EXPECT_NEAR(std::stod(questions[0].substr(10)), 12.0, 1e-6) << questions[0];
    EXPECT_NE(questions[0].find(" Meters. Save it now ?"), std::string::npos) << questions[0];
    const TMainSettings& ms = MainSettings();
    EXPECT_NEAR(ms.CenterPos.x, kFoundX, 1e-6);
    EXPECT_NEAR(ms.CenterPos.y, kCentreY, 1e-6);
    EXPECT_NEAR(ms.CenterPos.z, kAntennaZ - 2.5, 1e-9);
    EXPECT_EQ(ms.DistGpsToCenter, 10.0) << "limited to 10 m for this run either way";
    EXPECT_EQ(MainState().HeadingSource, 2);
    const std::string ini = home.file("Trendal.ini");
    EXPECT_EQ(IniReadRaw("LastCenter", "distgps2center", ini), stored);
    EXPECT_NEAR(std::stod(IniReadRaw("LastCenter", "kX", ini)), kFoundX, 1e-6) << "the centre is saved";
}

// Each tick writes the three directions into the window: from the rotation centre (bearing from
// the centre to the antenna, turned to the machine's front, plus the antenna's angle offset), from
// the two antennas (heading plus correction; -001.0 without one) and the one guidance uses.
TEST_F(AntennaWindow, DirectionLinesShowTheDirectionsOfEachTick) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    TCirkelForm& w = *form.CirkelForm;
    clickMenuEntry(form, form.AntennaShow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, testwait::scaledMs(5000)));
    for (const QLabel* l : {w.LabelDirectionCombined, w.LabelDirectionDual, w.LabelDirectionSingle}) expectShownInside(*l, w);
    EXPECT_LT(w.LabelDirectionSingle->geometry().bottom(), w.SBCirkel->y()) << "stacked above 'Make half circle'";
    EXPECT_LT(w.LabelDirectionCombined->y(), w.LabelDirectionDual->y());
    EXPECT_LT(w.LabelDirectionDual->y(), w.LabelDirectionSingle->y());

    const auto text = [](const QLabel* l) { return l->text().toStdString(); };
    struct Row {
        double heading, fix;
        const char* dual;   // also the combined direction: a dual heading overrides
    };
    const Row rows[] = {{123.4, -1.5, "121.9"}, {399.0, 2.0, "001.0"}, {9999.0, 0.0, nullptr}};
    double gon = 10;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.heading);
        std::string expectedSingle;
        const bool shown = QTest::qWaitFor([&] {
            // The direction receiver's heading, as its receiver reports it.
            GpsData[kDirectionRecord].Heading = r.heading;
            GpsData[kDirectionRecord].DualAntennaFix = r.fix;
            antennaAt(5, gon += 7);
            QTest::qWait(120);
            const TSettingsXYZ& c = MainSettings().CenterPos;
            const aGPS& a = GpsData[kPositionRecord];
            double single = std::atan2(a.Y - c.y, a.X - c.x) * 200 / std::numbers::pi + 200 - 2;
            single = std::fmod(single + 800, 400);
            const TDirectionTexts t = DirectionTexts(single, r.dual ? std::stod(r.dual) : -1,
                                                     GuidanceState().MachineDirection);
            expectedSingle = t.Single;
            return text(w.LabelDirectionSingle) == t.Single && text(w.LabelDirectionDual) == t.Dual &&
                   text(w.LabelDirectionCombined) == t.Combined;
        }, testwait::scaledMs(10000));
        EXPECT_TRUE(shown) << text(w.LabelDirectionSingle) << " (" << expectedSingle << ") | " << text(w.LabelDirectionDual)
                           << " | " << text(w.LabelDirectionCombined);
        EXPECT_EQ(text(w.LabelDirectionDual), std::string("Dual GPS direction:   ") + (r.dual ? r.dual : "-001.0"));
        if (r.dual) {
            EXPECT_EQ(text(w.LabelDirectionCombined), std::string("Combined direction:   ") + r.dual);
        }
    }
}

// A click on the heading panel restarts the direction calculation: without a compass the centre
// goes DistGpsToCenter from the antenna at the bearing -GPSCenterMilliAngle (2 gon),
// GPSBomHeight below it, the machine model stands there and the centre is saved 5 s later.
TEST_F(AntennaWindow, HeadingPanelRestartPlacesTheCentreFromTheCompassHeading) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(started());
    antennaAt(5, 30);
    const aGPS& a = GpsData[kPositionRecord];
    const double x = a.X, y = a.Y, z = a.Z;
    MainSettings().CenterPos = {1, 1, 1};
    QTabBar* tabs = form.TabBar;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    QWidget* heading = form.TabWidgets["PanelHeading"];
    ASSERT_TRUE(heading->isVisible());
    const platform::Millis before = platform::steadyClock().nowMs();
    QTest::mouseClick(heading, Qt::LeftButton, Qt::NoModifier, heading->rect().center());
    const double b = 2.0 * std::numbers::pi / 200;
    const TSettingsXYZ& c = MainSettings().CenterPos;
    EXPECT_NEAR(c.x, x + 5 * std::cos(b), 1e-6);
    EXPECT_NEAR(c.y, y + 5 * std::sin(b), 1e-6);
    EXPECT_NEAR(c.z, z - 2.5, 1e-9) << "GPSBomHeight below the antenna";
    EXPECT_EQ(MainState().HeadingSource, 1);
    EXPECT_GE(MainState().SaveDeadline, before + 5000) << "flagged for saving";
    ASSERT_TRUE(form.Terrain);
    const scene::Vec3 m = form.Terrain->MachineLocalPosition;
    const TAffineVector expected = form.Terrain->Origin.WorldToLocal({c.x, c.y, c.z});
    EXPECT_FLOAT_EQ(m.x, expected.x) << "the machine model stands on the new centre";
    EXPECT_FLOAT_EQ(m.y, expected.y);
}

TEST_F(AntennaWindow, HalfCircleAnsweredYesStoresTheLimitedRadius) { halfCircle(true, "10"); }
TEST_F(AntennaWindow, HalfCircleAnsweredNoStoresNoRadius) { halfCircle(false, "5"); }

}  // namespace
