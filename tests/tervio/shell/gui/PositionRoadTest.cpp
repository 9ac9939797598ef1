// One position's road through the real main window, end to end: a scripted receiver on a
// pseudo-terminal reports positions of an excavator's antenna, the machine-control peer (the fake
// machine program) reports the bucket straight under it, and the record 101 that the peer receives
// must carry the dZ that the status window shows, epoch by epoch, at positions and heights that
// give a different dZ each time.
#include "GuidanceStep.h"
#include "Main.h"
#include "MachineLink.h"
#include "MainState.h"
#include "Satio.h"
#include "StatusGuidance.h"
#include "StatusWindowForm.h"

#include "../../support/LinkPeerFolder.h"
#include "../../support/MainWindowTest.h"
#include "FakeMachine.h"
#include "FakeReceiver.h"
#include "PlaneProject.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

using planeproject::kProjDefinition;
using planeproject::Local;
using planeproject::minutesToDegrees;
using planeproject::withChecksum;

// The machine program reports the bucket tip this far below the antenna, straight down.
constexpr float kTipHeightM = -2.5f;

// The design: a plane through the first position at 30.000 m, rising 1 % north, falling 4 % east.
constexpr double kPlaneZ = 30.0, kSlopeNorth = 0.01, kSlopeEast = -0.04, kHalfSizeM = 60.0;

struct Epoch {
    const char* latMinutes;   // 59 degrees north and these minutes
    const char* lonMinutes;   // 15 degrees east and these minutes
    double height;            // antenna height, geoid separation 0
};

// Each epoch moves the antenna and changes its height, so each gives a dZ of its own.
constexpr Epoch kEpochs[] = {
    {"20.0000", "10.0000", 33.000},   // on the anchor: dZ 33.000 - 2.5 - 30.000 = 0.500
    {"20.0050", "10.0000", 31.750},   // about 9.3 m north
    {"20.0050", "10.0100", 32.900},   // and about 9.5 m east
    {"19.9950", "09.9900", 29.125},   // south-west of the anchor: below the design
};

Local localOf(const Epoch& e) {
    return planeproject::localOf(minutesToDegrees(59, e.latMinutes), minutesToDegrees(15, e.lonMinutes));
}

planeproject::Plane plane(const Local& anchor) { return {anchor, kPlaneZ, kSlopeNorth, kSlopeEast, kHalfSizeM}; }

std::string sentenceFor(const Epoch& e) {
    char height[32];
    std::snprintf(height, sizeof height, "%.3f", e.height);
    return withChecksum(std::string("$PNCTGGA,120000.00,59") + e.latMinutes + ",N,015" + e.lonMinutes +
                        ",E,4,12,0.9," + height + ",M,0.000,M,1.0,0000,0132");
}

// The dZ a record 101 carries (a little-endian double after the header).
double recordDz(const fakemachine::Received& r) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(r.bytes[TMachineRecordLayout::k101Dz + i]) << (8 * i);
    return std::bit_cast<double>(u);
}

// The newest valid record 101 the peer has received, if any.
std::optional<double> lastRecordDz(const fakemachine::FakeMachine& machine) {
    const std::vector<fakemachine::Received> got = machine.received();
    for (auto it = got.rbegin(); it != got.rend(); ++it)
        if (it->valid && it->type == 101) return recordDz(*it);
    return std::nullopt;
}

class PositionRoad : public planeproject::ReceiverWindowTest {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        anchor = localOf(kEpochs[0]);
        home.write("Road/Road/Road.prm", "[Name]\r\nName=Road\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                             std::string(kProjDefinition) + "\r\n");
        home.write("Road/Road/Plane.dxf", planeproject::planeDxf(plane(anchor)));
        char centre[160];
        std::snprintf(centre, sizeof centre, "[LastCenter]\r\nkX=%.3f\r\nkY=%.3f\r\nkZ=%.3f\r\n", anchor.X, anchor.Y,
                      kPlaneZ);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=12\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "[LoadBalancer]\r\nEnable=0\r\n"
                   "[Com]\r\nExaSyst=3\r\nModelType=0\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[Files]\r\nLastFilePath=" + home.file("Road/Road") + "/\r\nStartFilePath=" + home.file("Road") +
                   "/\r\nLastFileName=Plane.dxf\r\n[LastMapCenter]\r\nDist=300\r\n" + centre +
                   "[libSatio]\r\nEnabled=1\r\nPortGNSS1=" + rx.slavePath() + "\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }

    Local anchor;
};

TEST_F(PositionRoad, RecordToTheMachineCarriesTheDzTheStatusWindowShows) {
    // The peer serves the folder the program's link uses.
    const LinkPeerFolder folder;
    fakemachine::FakeMachine machine{folder.path()};
    fakemachine::MachineValues bucket;
    bucket.tipHeight = kTipHeightM;
    bucket.bucketName = "Std";

    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, 15000));
    ASSERT_TRUE(form.Status && form.StatusWindow);
    ASSERT_GE(form.Status->Design.ActiveSurface, 1) << "the plane is the active design";
    ASSERT_TRUE(machine.waitForReaders(1, 10s)) << "the link reads the machine records";
    const QLabel* shown = form.StatusWindow->findChild<QLabel*>("LabelDz");
    ASSERT_NE(shown, nullptr);

    std::vector<double> dzs;
    for (const Epoch& e : kEpochs) {
        SCOPED_TRACE(std::string("epoch ") + e.latMinutes + " " + e.lonMinutes);
        const Local at = localOf(e);
        const double toolZ = e.height + kTipHeightM;
        const double expected = toolZ - plane(anchor).zAt(at.X, at.Y);
        // Position and machine record once a period, until the status window shows this epoch's
        // dZ and the peer has received it.
        const bool arrived = QTest::qWaitFor([&] {
            rx.send(sentenceFor(e));
            machine.send(fakemachine::machineRecord(bucket));
            QTest::qWait(100);
            const TGuidanceResult& r = form.Status->Result;
            if (std::fabs(r.ToolPos.X - at.X) > 1e-3 || std::fabs(r.ToolPos.Y - at.Y) > 1e-3 ||
                std::fabs(r.ToolPos.Z - toolZ) > 1e-6 || std::fabs(r.CurrentDZ - expected) > 1e-3)
                return false;
            const std::optional<double> sent = lastRecordDz(machine);
            return sent && *sent == r.CurrentDZ;
        }, 15000);
        const TGuidanceResult& r = form.Status->Result;
        ASSERT_TRUE(arrived) << "tool " << r.ToolPos.X << " " << r.ToolPos.Y << " " << r.ToolPos.Z << " dZ "
                             << r.CurrentDZ << " expected " << expected << " last record dZ "
                             << lastRecordDz(machine).value_or(-9999);
        EXPECT_TRUE(r.DZCurrent) << "on the design, no geoid file";
        char text[64];
        std::snprintf(text, sizeof text, "dZ %.2f m", *lastRecordDz(machine));
        EXPECT_EQ(shown->text().toStdString(), text) << "the window shows the dZ the machine got";
        EXPECT_NEAR(*lastRecordDz(machine), expected, 1e-3);
        dzs.push_back(r.CurrentDZ);
    }
    for (size_t i = 1; i < dzs.size(); ++i) EXPECT_GT(std::fabs(dzs[i] - dzs[i - 1]), 0.1) << "epoch " << i;
    for (const fakemachine::Received& got : machine.received()) EXPECT_TRUE(got.valid) << got.problem;
}

}  // namespace
