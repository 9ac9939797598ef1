// What the once-a-second step and the project loader show in the running main window: the status
// window opened from the menu with its receiver, port and coordinate-system rows, the head-up
// texts and the direction marker of the scene, the file label, the NTRIP client window, the DXF
// importer's progress window and axis-order question, and the machine port opened for a Leica
// receiver's corrections.
#include "GuidanceStep.h"
#include "Main.h"
#include "MachineLink.h"
#include "MainState.h"
#include "NtripForm.h"
#include "ReceiverInput.h"
#include "StatusInfoForm.h"
#include "StatusWindowForm.h"
#include "TerrainForm.h"

#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "FakeReceiver.h"
#include "PlaneProject.h"
#include "WaitFor.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using planeproject::Local;
using planeproject::Plane;

class Seconds : public MainWindowTest {
protected:
    // The demo project with the simulated receiver, and `extra` lines of settings.
    void demoProject(const std::string& extra = "") {
        std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                              std::filesystem::copy_options::recursive);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n"
                   "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n"
                   "[LastMapCenter]\r\nDist=300\r\n" + extra);
    }
    static void started(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        ASSERT_TRUE(form.KartaForm && form.Terrain && form.Status && form.StatusWindow);
    }
    // Waits for the next run of the once-a-second step.
    static bool nextSecond() {
        const platform::Millis tick = MainState().NextSecTick;
        return QTest::qWaitFor([tick] { return MainState().NextSecTick != tick; }, testwait::scaledMs(5000));
    }
};

std::string text(const QLabel* l) { return l->text().toStdString(); }
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Settings > Show Status and Settings > GPS Control > NTRIP client open their windows.
TEST_F(Seconds, MenuEntriesOpenTheStatusAndNtripWindows) {
    demoProject();
    TMainForm form;
    started(form);
    struct Row {
        QAction* entry;
        QWidget* window;
    };
    for (const Row& r : {Row{form.ShowStatus, form.StatusWindow}, Row{form.NtripClient1, FormNtrip}}) {
        ASSERT_TRUE(r.entry && r.window);
        SCOPED_TRACE(r.entry->objectName().toStdString());
        EXPECT_FALSE(r.window->isVisible());
        r.entry->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.window->isVisible(); }, testwait::scaledMs(5000)));
        r.window->hide();
    }
}

// Once the status window is open, the second fills its receiver rows; the delayed start put the
// port summary and the loader the coordinate system into it.
TEST_F(Seconds, StatusWindowShowsTheReceiverRowsThePortsAndTheCoordinateSystem) {
    demoProject();
    TMainForm form;
    started(form);
    form.ShowStatus->trigger();
    ASSERT_TRUE(nextSecond());
    ASSERT_TRUE(nextSecond());
    const TStatusWindowForm& w = *form.StatusWindow;
    const aGPS& g = GpsData[kPositionRecord];
    char antenna[160];
    std::snprintf(antenna, sizeof antenna, "GPS Antenna: X:%.2f Y:%.2f Z:%.2f ", g.X, g.Y, g.Z);
    struct Row {
        const char* what;
        const QLabel* label;
        std::string prefix;
        bool shown = true;
    };
    const Row rows[] = {
        {"ports", w.LabelComPort, "GPS Com0 57600 baud NOT OPEN Machine Com0 "},
        {"coordinate system", w.LabelTM, "[PROJECT COORDINATE SYSTEM] "},
        {"antenna", w.LabelGPS, antenna},
        {"receiver status", w.LabelFixStatus, "GPS "},
        {"direction, kept hidden", w.LabelHLD, "Dir ", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.label->isVisible(), r.shown);
        EXPECT_TRUE(startsWith(text(r.label), r.prefix)) << text(r.label);
    }
    EXPECT_NE(text(w.LabelTM).find("Demo"), std::string::npos) << text(w.LabelTM);
}

// The second writes the head-up texts into the scene that every view draws, and colours the
// direction marker by the source of the machine direction.
TEST_F(Seconds, HeadUpTextsAndTheDirectionMarkerFollowEachSecond) {
    demoProject("[Settings]\r\nShowOffset=1\r\nShowBucketAngles=1\r\n");
    TMainForm form;
    started(form);
    ASSERT_TRUE(nextSecond());
    const TTerrain& t = *form.Terrain;
    EXPECT_TRUE(t.GLHUDTextOffset->visible);
    EXPECT_TRUE(startsWith(t.GLHUDTextOffset->text, "Offset: ")) << t.GLHUDTextOffset->text;
    EXPECT_TRUE(startsWith(t.GLHUDTextOffset->text.substr(t.GLHUDTextOffset->text.size() - 2), " m"));
    const double tilt = 270.0 - MachineLink().MachineData().BucketTilt;
    char expected[32];
    std::snprintf(expected, sizeof expected, "Tilt:%.1f\u00B0", tilt);
    EXPECT_EQ(t.GLHUDBucketTilt->text, expected);
    EXPECT_TRUE(t.GLHUDBucketTilt->visible && t.GLHUDBucketPitch->visible);
    EXPECT_TRUE(startsWith(t.GLHUDBucketPitch->text, "Pitch:"));

    struct Row {
        int headingSource;
        scene::Color marker;
    };
    // From the rotation centre lime, from the compass (no dual antenna here) red.
    for (const Row& r : {Row{2, {0, 1, 0, 1}}, Row{1, {1, 0, 0, 1}}, Row{2, {0, 1, 0, 1}}}) {
        SCOPED_TRACE(r.headingSource);
        MainState().HeadingSource = r.headingSource;
        ASSERT_TRUE(nextSecond());
        const scene::Color c = t.Direction->material.front.diffuse;
        EXPECT_EQ(std::vector<float>({c.r, c.g, c.b}), std::vector<float>({r.marker.r, r.marker.g, r.marker.b}));
    }
}

// The loader's progress stands in the file label; a few seconds after the guiding file was read
// the label names it.
TEST_F(Seconds, FileLabelNamesTheGuidingFileAfterTheLoad) {
    demoProject();
    TMainForm form;
    started(form);
    EXPECT_TRUE(form.LabelFilnamn->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(form.LabelFilnamn) == "File: Demo.LIN"; }, testwait::scaledMs(10000)))
        << text(form.LabelFilnamn);
}

// A project of one DXF surface, read at the delayed start.
class DxfProject : public Seconds {
protected:
    void SetUp() override {
        Seconds::SetUp();
        plane.Anchor = {6580100.0, 674200.0};
        plane.Z = 25;
        home.write("Road/Dxf/Plane.dxf", planeproject::planeDxf(plane));
        std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Models", home.path() / "Models",
                              std::filesystem::copy_options::recursive);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n"
                   "[Files]\r\nLastFilePath=Road/Dxf/\r\nStartFilePath=Road/\r\n[LastMapCenter]\r\nDist=300\r\n");
    }
    Plane plane;
};

// The progress window shows the file being read while the status bar names it; it is gone
// once the surface is built.
TEST_F(DxfProject, TheDxfIsReadBehindItsProgressWindowWithItsNameInTheStatusBar) {
    answerModal<QMessageBox>([](QMessageBox& box) {
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) return yes->click();
        ADD_FAILURE() << "message box: " << box.text().toStdString();
        box.accept();
    });
    TMainForm form;
    struct Shown {
        std::string text, statusBar;
    };
    std::vector<Shown> shown;
    struct Watch : QObject {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) onShow();
            return false;
        }
    } watch;
    watch.onShow = [&] { shown.push_back({text(form.StatusInfo->Label), text(form.StatusPanels[1])}); };
    form.StatusInfo->installEventFilter(&watch);
    started(form);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Reading file:Plane.dxf");
    EXPECT_EQ(shown[0].statusBar, "Plane.dxf");
    EXPECT_FALSE(form.StatusInfo->isVisible());
    EXPECT_EQ(text(form.StatusInfo->Label), "Building triangles:Plane.dxf");
    EXPECT_GE(form.StatusInfo->ProgressBar->value(), 90);
}

// Without a machine position the first load asks whether the file's x is the northing; the
// answer decides where the simulated machine starts on the design.
TEST_F(DxfProject, WithoutAMachinePositionTheFirstLoadAsksTheAxisOrder) {
    const Local firstCorner{plane.Anchor.X - plane.HalfSizeM, plane.Anchor.Y - plane.HalfSizeM};
    struct Row {
        QMessageBox::StandardButton answer;
        double northing, easting;   // where the machine starts
    };
    for (const Row& r : {Row{QMessageBox::Yes, firstCorner.X, firstCorner.Y}, Row{QMessageBox::No, firstCorner.Y, firstCorner.X}}) {
        SCOPED_TRACE(r.answer == QMessageBox::Yes ? "Yes" : "No");
        MainState() = TMainState{};
        MainSettings().CenterPos = {};
        QString caption, question;
        answerModal<QMessageBox>([&](QMessageBox& box) {
            caption = box.windowTitle();
            question = box.text();
            if (QAbstractButton* b = box.button(r.answer)) b->click();
            else box.accept();
        });
        TMainForm form;
        started(form);
        EXPECT_EQ(caption.toStdString(), "Automatic Swap XY");
        EXPECT_EQ(question.toStdString(), "Is 6580050.00 your northing (X) coordinate?");
        EXPECT_NEAR(MainSettings().CenterPos.x, r.northing, 1e-3);
        EXPECT_NEAR(MainSettings().CenterPos.y, r.easting, 1e-3);
        EXPECT_TRUE(form.TimerMain->isActive()) << "guidance goes on after the answer";
    }
}

// A Leica receiver's position sentence opens the machine port for the corrections while NTRIP is
// on; with NTRIP off the port stays as it is.
TEST_F(Seconds, ALeicaPositionOpensTheCorrectionPortWhileNtripIsOn) {
    fakereceiver::FakeReceiver receiver, machine;
    home.write("Trendal.ini", "[Common]\r\nGpsType=3\r\nGpsJavadStyle=1\r\n[Com]\r\nComGPS=1\r\nComHalvoric=2\r\n"
                              "[NTRIP]\r\nNtrip_enabled=0\r\n[libSatio]\r\nEnabled=0\r\n");
    TMainForm form;
    form.ApdComPortGPS->setPortName(QString::fromStdString(receiver.slavePath()));
    form.ApdComPortHalvoric->setPortName(QString::fromStdString(machine.slavePath()));
    started(form);
    ASSERT_TRUE(form.ApdComPortGPS->isOpen());
    ASSERT_TRUE(form.ApdComPortHalvoric->isOpen());
    const std::string orp = planeproject::withChecksum(
        "$PLEIR,ORP,120000.00,1,1,,,,,,,1.2,9,6,5230.5000,01330.0000,45.0,,,,,,,,,,,,,,,90.0,,");
    struct Row {
        bool ntrip;
        bool open;
    };
    for (const Row& r : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(r.ntrip ? "NTRIP on" : "NTRIP off");
        MainSettings().NtripEnabled = r.ntrip ? 1 : 0;
        form.ApdComPortHalvoric->close();
        GpsData[kPositionRecord].LastSentence.clear();
        ASSERT_TRUE(receiver.send(orp));
        ASSERT_TRUE(QTest::qWaitFor([&] { return GpsData[kPositionRecord].LastSentence + "\r\n" == orp; },
                                    testwait::scaledMs(5000)));
        EXPECT_EQ(form.ApdComPortHalvoric->isOpen(), r.open);
    }
}

}  // namespace
