// Simulated positions from the machine-control program stand in for the receiver: while they
// come, the main window says "Simulation mode" and leaves the serial receiver unread; 5 s after
// the last one the flag goes, the receiver's sentences are read again and the warning line
// returns to the bucket's place against the design ("Out Of Model" without one).
#include "GPS.h"
#include "Main.h"
#include "MachineLink.h"
#include "MainState.h"

#include "../../support/LinkPeerFolder.h"
#include "FakeMachine.h"
#include "PlaneProject.h"
#include "WaitFor.h"

#include <QLabel>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr double kSimX = 6580100.0, kSimY = 674200.0, kSimZ = 25.0;

class SimulationMode : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        // A receiver of NMEA GGA sentences on the GPS port (its number only opens it: the test
        // names the receiver's terminal), a machine-control program, no design.
        home.write("Empty/.keep", "");
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=2\r\nUseGeoid=0\r\nUseAutoReload=0\r\n[LoadBalancer]\r\nEnable=0\r\n"
                   "[Com]\r\nExaSyst=3\r\nModelType=0\r\nComGPS=1\r\nBaudGPS=9600\r\nComHalvoric=0\r\n"
                   "[Files]\r\nLastFilePath=" + home.file("Empty") + "/\r\nStartFilePath=" + home.file("Empty") +
                   "/\r\n[libSatio]\r\nEnabled=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }
};

TEST_F(SimulationMode, SimulatedPositionsHoldTheSerialReceiverUntilTheyStopForFiveSeconds) {
    const LinkPeerFolder folder;
    fakemachine::FakeMachine machine{folder.path()};
    fakemachine::MachineValues bucket;
    bucket.tipHeight = -2.5f;
    bucket.bucketName = "Std";
    const std::string gga =
        planeproject::withChecksum("$GPGGA,120000.00,5920.0000,N,01510.0000,E,4,12,0.9,33.000,M,0.000,M,1.0,0000");

    TMainForm form;
    form.ApdComPortGPS->setPortName(QString::fromStdString(rx.slavePath()));
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.ApdComPortGPS->isOpen()) << "the receiver's port opens at the delayed start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000))) << "the link reads the machine program";
    const aGPS& position = GpsData[kPositionRecord];
    const QLabel* warning = form.LabelWarningNew;

    // Simulated positions: the warning line says so, and the position is the simulated one. The
    // link raises the mode on its own thread and hands the position to the GUI thread, so the
    // warning may be seen a moment before the position: the wait is for both.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        machine.send(fakemachine::simulatedPosition(1, kSimX, kSimY, kSimZ, 100.0f));
        machine.send(fakemachine::machineRecord(bucket));
        QTest::qWait(100);
        return warning->isVisible() && warning->text() == "Simulation mode" && position.X == kSimX &&
               position.Y == kSimY;
    }, testwait::scaledMs(10000))) << warning->text().toStdString() << "; position " << position.X << ", " << position.Y;
    EXPECT_TRUE(MachineLink().SimulationMode());

    // The receiver speaks meanwhile: nothing of it is read while the simulated positions go on.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(rx.send(gga));
        machine.send(fakemachine::simulatedPosition(1, kSimX, kSimY, kSimZ, 100.0f));
        machine.send(fakemachine::machineRecord(bucket));
        QTest::qWait(100);
        ASSERT_EQ(position.Latitude, 0.0) << "a sentence was read during simulation, round " << i;
        ASSERT_EQ(warning->text().toStdString(), "Simulation mode");
    }
    const auto lastSimulated = std::chrono::steady_clock::now();

    // The simulated positions stop; the machine records and the sentences go on. Once the flag
    // has gone, the sentences are read again and the warning line shows the bucket off the design.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        rx.send(gga);
        machine.send(fakemachine::machineRecord(bucket));
        QTest::qWait(100);
        return position.Latitude != 0.0 && warning->isVisible() && warning->text() == "Out Of Model";
    }, testwait::scaledMs(20000))) << "latitude " << position.Latitude << ", warning "
                                   << warning->text().toStdString();
    EXPECT_GE(std::chrono::steady_clock::now() - lastSimulated, 5000ms) << "not before 5 s without one";
    EXPECT_FALSE(MachineLink().SimulationMode());
    EXPECT_NEAR(position.Latitude, 59 + 20.0 / 60, 1e-9);
    EXPECT_NEAR(position.Longitude, 15 + 10.0 / 60, 1e-9);
}

}  // namespace
