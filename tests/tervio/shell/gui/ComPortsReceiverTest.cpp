// A receiver on a USB serial adapter, read through the serial path: the settings name its device
// in [ComPorts] COMn= and the GPS port number n points at it. A pseudo-terminal stands in for the
// adapter: the port opens at the delayed start, the status bar says so, and the receiver's
// positions reach the status window. A port that another program holds stops the main timer with
// its message.
#include "GuidanceStep.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "StartReceivers.h"
#include "StatusGuidance.h"
#include "StatusWindowForm.h"

#include "FakeCaster.h"
#include "Ntrip_test.h"
#include "PlaneProject.h"
#include "ReceiverInput.h"
#include "WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using planeproject::kProjDefinition;
using planeproject::Local;
using planeproject::minutesToDegrees;
using planeproject::withChecksum;

constexpr double kPlaneZ = 30.0, kMastM = 2.0;

struct Fix {
    const char* latMinutes;   // 59 degrees north and these minutes
    const char* lonMinutes;   // 15 degrees east and these minutes
    double height;
};
constexpr Fix kFixes[] = {{"20.0000", "10.0000", 33.000}, {"20.0060", "09.9900", 31.250}};

Local localOf(const Fix& f) {
    return planeproject::localOf(minutesToDegrees(59, f.latMinutes), minutesToDegrees(15, f.lonMinutes));
}

std::string sentenceFor(const Fix& f) {
    char height[32];
    std::snprintf(height, sizeof height, "%.3f", f.height);
    return withChecksum(std::string("$GPGGA,120000.00,59") + f.latMinutes + ",N,015" + f.lonMinutes + ",E,4,12,0.9," +
                        height + ",M,0.000,M,1.0,0000");
}

std::string fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

class ComPortsReceiver : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        anchor = localOf(kFixes[0]);
        home.write("Road/Usb/Usb.prm", "[Name]\r\nName=Usb\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                           std::string(kProjDefinition) + "\r\n");
        home.write("Road/Usb/Plane.dxf", planeproject::planeDxf({anchor, kPlaneZ, 0, 0, 60}));
        char centre[160];
        std::snprintf(centre, sizeof centre, "[LastCenter]\r\nkX=%.3f\r\nkY=%.3f\r\nkZ=%.3f\r\n", anchor.X, anchor.Y,
                      kPlaneZ);
        // Port 5 is the receiver's adapter; the device library is off, so the serial path reads it.
        settings = "[Common]\r\nGpsType=2\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "[LoadBalancer]\r\nEnable=0\r\n"
                   "[Com]\r\nExaSyst=7\r\nModelType=0\r\nComGPS=5\r\nBaudGPS=38400\r\nComHalvoric=0\r\n"
                   "[ExcavatorSize]\r\nSurveingMast=2000\r\n"
                   "[ComPorts]\r\nCOM5=" + rx.slavePath() + "\r\n"
                   "[Files]\r\nLastFilePath=" + home.file("Road/Usb") + "/\r\nStartFilePath=" + home.file("Road") +
                   "/\r\nLastFileName=Plane.dxf\r\n[LastMapCenter]\r\nDist=300\r\n" + centre +
                   "[libSatio]\r\nEnabled=0\r\n";
        home.write("Trendal.ini", settings + "[NTRIP]\r\nNtrip_enabled=0\r\n");
    }

    Local anchor;
    std::string settings;   // all but the [NTRIP] section
};

TEST_F(ComPortsReceiver, GpsPortNamedInTheSettingsReadsTheReceiver) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.ApdComPortGPS && form.Status && form.StatusWindow);
    EXPECT_EQ(form.ApdComPortGPS->portName(), QSerialPort(QString::fromStdString(rx.slavePath())).portName());
    ASSERT_TRUE(form.ApdComPortGPS->isOpen()) << "port 5 opens the device its [ComPorts] key names";
    // The port summary goes to the status window's port label.
    EXPECT_EQ(form.StatusWindow->LabelComPort->text().toStdString(),
              SerialPortLabel(5, 38400, true, 0, MainSettings().BaudHalvoric, false));
    const QLabel* shown = form.StatusWindow->findChild<QLabel*>("LabelXYZPos");
    ASSERT_NE(shown, nullptr);

    for (const Fix& f : kFixes) {
        SCOPED_TRACE(std::string("fix ") + f.latMinutes + " " + f.lonMinutes);
        const Local at = localOf(f);
        const double toolZ = f.height - kMastM;
        const std::string expected = "Measuring point: X:" + fixed2(at.X) + " Y:" + fixed2(at.Y) + " Z:" + fixed2(toolZ);
        const bool arrived = QTest::qWaitFor([&] {
            rx.send(sentenceFor(f));
            QTest::qWait(100);
            const TGuidanceState& g = GuidanceState();
            return std::fabs(g.BucketPos.X - at.X) < 1e-3 && std::fabs(g.BucketPos.Y - at.Y) < 1e-3 &&
                   shown->text().toStdString() == expected;
        }, testwait::scaledMs(10000));
        EXPECT_TRUE(arrived) << "shown: " << shown->text().toStdString() << ", expected: " << expected;
        EXPECT_NEAR(form.Status->Result.CurrentDZ, toolZ - kPlaneZ, 1e-3) << "the level plane under the pole";
    }
}

// A receiver that names its reference station by letters ("...,M,08,AAAA", as one maker's own
// example does) guides: its position reaches the tool and the status bar shows its fix and
// satellites. The NTRIP caster is given its whole GGA and never a line joined from a cut sentence
// and a whole GGA, even one whose checksum matches.
TEST_F(ComPortsReceiver, StationNamedByLettersGuidesAndOnlyWholeGgaReachesTheCaster) {
    const std::vector<std::uint8_t> capture = fakereceiver::loadCapture(std::string(TERVIO_CAPTURES) + "/rtcm3.log");
    fakecaster::FakeCaster caster({.mountpoint = "RTCM3", .wantsGga = true,
                                   .replay = std::string(capture.begin(), capture.end()), .replayPeriodMs = 200});
    home.write("Trendal.ini", settings + "[NTRIP]\r\nNtrip_enabled=1\r\nSendToComGps=0\r\nHost=127.0.0.1\r\nPort=" +
                                  caster.portText() + "\r\nMountpoint=RTCM3\r\n");
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.ApdComPortGPS && form.ApdComPortGPS->isOpen() && form.Status);

    const Fix& f = kFixes[0];
    const std::string whole = withChecksum(std::string("$GPGGA,120000.00,59") + f.latMinutes + ",N,015" + f.lonMinutes +
                                           ",E,4,09,0.9,33.000,M,0.000,M,08,AAAA");
    // A cut $GPRMC and a cut GGA, each run into the whole GGA with the checksum matching: the first
    // is of a kind no reader reads, the second is refused by its form.
    const std::string rmcRun = planeproject::cutRunInto("$GPRMC,120000.00,A,5920.0000,N,01510.0000,E,0", whole);
    const std::string ggaRun = planeproject::cutRunInto("$GPGGA,120000.00,5920.0000,N,0151", whole);
    ASSERT_FALSE(rmcRun.empty() || ggaRun.empty());
    const uint64_t refused = ReceiverInputState().FormRejected;
    ASSERT_TRUE(rx.send(rmcRun + ggaRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReceiverInputState().FormRejected > refused; }, testwait::scaledMs(5000)));
    EXPECT_EQ(GpsData[0].LastSentence + "\r\n", rmcRun) << "read as a line of its own kind";
    ASSERT_TRUE(NtripThreadSlot().Status());
    EXPECT_EQ(NtripThreadSlot().Status()->GGA, "") << "a joined line was handed to the caster";

    const Local at = localOf(f);
    const QLabel* satellites = static_cast<QLabel*>(form.TabWidgets["PanelSatCount"]);
    const bool guided = QTest::qWaitFor([&] {
        rx.send(whole);
        QTest::qWait(100);
        const TGuidanceState& g = GuidanceState();
        return std::fabs(g.BucketPos.X - at.X) < 1e-3 && std::fabs(g.BucketPos.Y - at.Y) < 1e-3 &&
               std::fabs(form.Status->Result.CurrentDZ - (f.height - kMastM - kPlaneZ)) < 1e-3 &&
               form.LabelGpsStatus->text().contains("Fix OK") && satellites->text() == "9" && !caster.ggaLines().empty();
    }, testwait::scaledMs(15000));
    EXPECT_TRUE(guided) << "status: " << form.LabelGpsStatus->text().toStdString() << ", satellites "
                        << satellites->text().toStdString() << ", dZ " << form.Status->Result.CurrentDZ
                        << ", GGA lines at the caster " << caster.ggaLines().size();
    EXPECT_EQ(GpsData[0].Quality, 1);
    for (const std::string& line : caster.ggaLines()) EXPECT_EQ(line + "\r\n", whole);
    // Joined lines after the whole one leave the caster its whole GGA.
    ASSERT_TRUE(rx.send(ggaRun + rmcRun));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GpsData[0].LastSentence + "\r\n" == rmcRun; }, testwait::scaledMs(5000)));
    EXPECT_EQ(NtripThreadSlot().Status()->GGA + "\r\n", whole);
}

// Another program holds the receiver's port at start-up: the delayed start says so in an error
// box and stops the main timer, so guidance stands still until a command that hands the ports
// back starts it again; the rest of the start-up completes.
TEST_F(ComPortsReceiver, GpsPortHeldByAnotherProgramStopsTheMainTimer) {
    QSerialPort other(QString::fromStdString(rx.slavePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << "the other program takes the port first";
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    EXPECT_FALSE(form.ApdComPortGPS->isOpen());
    const auto inUseBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == "COM GPS already in use")
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inUseBox() != nullptr; }, testwait::scaledMs(5000)));
    EXPECT_EQ(inUseBox()->windowTitle(), "Error");
    EXPECT_FALSE(form.TimerMain->isActive()) << "the main timer stands still";
    ASSERT_TRUE(form.StatusWindow);
    EXPECT_NE(form.StatusWindow->LabelComPort->text().toStdString().find("NOT OPEN"), std::string::npos);
    QTest::keyClick(inUseBox(), Qt::Key_Return);
}

}  // namespace
