// One position's road through the real main window, end to end: a scripted receiver on a
// pseudo-terminal reports positions of an excavator's antenna, the machine-control peer (the fake
// machine program) reports the bucket straight under it, and the record 101 that the peer receives
// must carry the dZ that the status window shows, epoch by epoch, at positions and heights that
// give a different dZ each time.
#include "GPS.h"
#include "GuidanceStep.h"
#include "KartF.h"
#include "Main.h"
#include "MachineLink.h"
#include "MainState.h"
#include "Satio.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "StatusWindowForm.h"

#include "../../support/LinkPeerFolder.h"
#include "../../support/MainWindowTest.h"
#include "FakeMachine.h"
#include "FakeReceiver.h"
#include "PlaneProject.h"
#include "Record101.h"
#include "Transformation.h"
#include "WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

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

using record101::recordDz;
using record101::recordQuality1;
using record101::records101;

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
        writePlaneProject(plane(anchor), rx.slavePath());
    }

    // The machine-control peer, serving the folder the program's link uses; a row that starts it
    // again gets a fresh peer in the same folder.
    fakemachine::FakeMachine& startMachine() {
        machine_.reset();
        if (!folder_) folder_.emplace();
        machine_ = std::make_unique<fakemachine::FakeMachine>(folder_->path());
        return *machine_;
    }

    Local anchor;

private:
    std::optional<LinkPeerFolder> folder_;
    std::unique_ptr<fakemachine::FakeMachine> machine_;   // goes before its folder
};

TEST_F(PositionRoad, RecordToTheMachineCarriesTheDzTheStatusWindowShows) {
    fakemachine::FakeMachine& machine = startMachine();
    fakemachine::MachineValues bucket;
    bucket.tipHeight = kTipHeightM;
    bucket.bucketName = "Std";

    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, 15000));
    ASSERT_TRUE(form.Status && form.StatusWindow);
    ASSERT_GE(form.Status->Design.ActiveSurface, 1) << "the plane is the active design";
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000))) << "the link reads the machine records";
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

namespace {

// A coordinate-system file that holds no coordinate system, through the whole window: the project
// loads, the receiver's positions arrive, and none of them is transformed. The machine gets
// records that say the position is invalid and never carry a dZ, no dZ is current, and the status
// line and the load report name the file as the project lists it and say why. The good file, loaded after them in the
// same process, guides again.
TEST_F(PositionRoad, CoordinateSystemFileWithoutASystemRefusesEveryPosition) {
    const std::string prm = home.file("Road/Road/Road.prm");
    const std::string good = TempFolder::read(prm);
    const auto put = [&](const std::string& text) {
        std::filesystem::remove_all(prm);
        home.write("Road/Road/Road.prm", text);
    };
    std::string noise(2048, '\0');
    std::mt19937 bytes(41);
    for (char& c : noise) c = static_cast<char>(bytes() & 0xFF);
    struct Row {
        const char* name;
        std::function<void()> write;
        const char* why;   // nullptr: the good file, which guides
    };
    const Row rows[] = {
        {"empty", [&] { put(""); }, "names no transformation mode"},
        {"random bytes", [&] { put(noise); }, "names no transformation mode"},
        {"a folder",
         [&] {
             std::filesystem::remove_all(prm);
             std::filesystem::create_directories(prm);
         },
         "it is a folder"},
        {"truncated in the mode's section", [&] { put(good.substr(0, good.find("[TranslationMode]") + 8)); },
         "names no transformation mode"},
        {"no valid mode", [&] { put("[Name]\r\nName=Road\r\n[TranslationMode]\r\ntm=0\r\n"); },
         "transformation mode 0 is not supported"},
        {"the good file", [&] { put(good); }, nullptr},
    };
    fakemachine::MachineValues bucket;
    bucket.tipHeight = kTipHeightM;
    bucket.bucketName = "Std";
    const Epoch& e = kEpochs[0];
    const double latitude = minutesToDegrees(59, e.latMinutes);
    const Local at = localOf(e);

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.write();
        ClearReceiverRecord(GpsData[kPositionRecord]);
        fakemachine::FakeMachine& machine = startMachine();
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        ASSERT_TRUE(form.Status && form.KartaForm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000)));
        const auto feed = [&] {
            rx.send(sentenceFor(e));
            machine.send(fakemachine::machineRecord(bucket));
            QTest::qWait(100);
        };
        const auto statusLine = [&] { return form.StatusLine->text().toStdString(); };

        if (!r.why) {
            const bool guided = QTest::qWaitFor([&] {
                feed();
                const std::vector<fakemachine::Received> got = records101(machine);
                return form.Status->Result.DZCurrent && std::fabs(form.Status->Result.ToolPos.X - at.X) < 1e-3 &&
                       !got.empty() && recordQuality1(got.back()) != kQualityNoFix;
            }, testwait::scaledMs(15000));
            EXPECT_TRUE(guided) << "tool " << form.Status->Result.ToolPos.X << " quality "
                                << GpsData[kPositionRecord].Quality << " " << TransformStatusText();
            EXPECT_EQ(statusLine().find("Coordinate system file"), std::string::npos) << statusLine();
            continue;
        }

        // Positions until one has reached the transformation, then records until the machine has
        // had a few sent after it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            feed();
            return std::fabs(GpsData[kPositionRecord].Latitude - latitude) < 1e-9 && !TransformStatusText().empty();
        }, testwait::scaledMs(15000))) << "latitude " << GpsData[kPositionRecord].Latitude;
        const size_t before = records101(machine).size();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            feed();
            return records101(machine).size() >= before + 3;
        }, testwait::scaledMs(10000)));

        const std::string message = "Coordinate system file " + prm + " could not be read: ";
        EXPECT_EQ(TransformStatusText().rfind(message, 0), 0u) << TransformStatusText();
        EXPECT_NE(TransformStatusText().find(r.why), std::string::npos) << TransformStatusText();
        EXPECT_EQ(GpsData[kPositionRecord].Quality, kQualityNoFix);
        EXPECT_FALSE(form.Status->Result.DZCurrent);
        EXPECT_FALSE(form.Status->MachineDZValid());
        const std::vector<fakemachine::Received> got = records101(machine);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(recordQuality1(got.back()), kQualityNoFix) << "the machine is told the position is invalid";
        for (const fakemachine::Received& rec : got) EXPECT_EQ(recordDz(rec), 0.0) << "never a dZ";
        // The load report names the file as the project folder lists it, as it names the design
        // files there; the status window's text above by its path.
        const std::string reported =
            "Coordinate system file Road.prm could not be read: " + TransformStatusText().substr(message.size());
        const std::vector<std::string>& report = form.KartaForm->LoadReport();
        EXPECT_EQ(std::count(report.begin(), report.end(), reported), 1) << "the load report names the file: " << reported;
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusLine().find(reported) != std::string::npos; },
                                    testwait::scaledMs(3000)))
            << statusLine();
    }
}

// A start-up error box (the last design file is not in the project) stays open while the machine
// link goes on: records 101 reach the machine program, and the receiver's positions reach the
// status window, before anyone answers the box.
TEST_F(PositionRoad, RecordsReachTheMachineWhileAStartUpErrorBoxIsOpen) {
    std::string ini = TempFolder::read(home.file("Trendal.ini"));
    ini.replace(ini.find("LastFileName=Plane.dxf"), std::string("LastFileName=Plane.dxf").size(), "LastFileName=Gone.dxf");
    std::filesystem::remove(home.file("Trendal.ini"));
    home.write("Trendal.ini", ini);
    fakemachine::FakeMachine& machine = startMachine();
    fakemachine::MachineValues bucket;
    bucket.tipHeight = kTipHeightM;

    TMainForm form;
    form.show();
    const auto errorBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->text().contains("GONE.DXF", Qt::CaseInsensitive))
                return box;
        return static_cast<QMessageBox*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorBox() != nullptr; }, testwait::scaledMs(15000)))
        << "the start-up says the last design file is missing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000)));
    const Local at = localOf(kEpochs[0]);
    const size_t before = records101(machine).size();
    const bool flowing = QTest::qWaitFor([&] {
        rx.send(sentenceFor(kEpochs[0]));
        machine.send(fakemachine::machineRecord(bucket));
        QTest::qWait(100);
        return records101(machine).size() >= before + 5 && std::fabs(GuidanceState().AntennaPos.X - at.X) < 1e-3;
    }, testwait::scaledMs(15000));
    EXPECT_TRUE(flowing) << records101(machine).size() - before << " records 101 while the box was open";
    ASSERT_NE(errorBox(), nullptr) << "nobody has answered the box";
    EXPECT_EQ(MainState().StartingUp, 0) << "the start-up completed behind the box";
    QTest::keyClick(errorBox(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return errorBox() == nullptr; }, testwait::scaledMs(3000)));
}

// The centre direction a record 101 carries, degrees.
double recordCentreDirectionDeg(const fakemachine::Received& r) {
    return record101::doubleAt(r, TMachineRecordLayout::k101CentreDirectionDeg);
}

// The machine status line of the main window shows the machine program's tool values and the
// direction from the rotation centre (g), and the record 101 carries that direction. The direction
// is the bearing from the centre to the antenna (north towards east) turned to the machine's
// front, plus the antenna's angle offset (-2 gon by default): with the antenna north of the
// centre the machine faces south, about 198 gon, not the mirrored 298 of a bearing taken east
// towards north, which would turn the wrong way as the machine slews.
TEST_F(PositionRoad, MachineStatusLineShowsTheToolValuesAndTheCentreDirection) {
    fakemachine::FakeMachine& machine = startMachine();
    fakemachine::MachineValues bucket;
    bucket.tipHeight = kTipHeightM;
    bucket.tipDist = 3.25f;
    bucket.tipAngle = 10.0f;
    bucket.bucketName = "Std";

    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000)));
    const Epoch& e = kEpochs[1];   // about 9.3 m north of the last rotation centre
    const auto gon = [](double v) { return std::fmod(v + 800.0, 400.0); };
    double g = 0, mirrored = 0;
    std::string expected;
    const bool shown = QTest::qWaitFor([&] {
        rx.send(sentenceFor(e));
        machine.send(fakemachine::machineRecord(bucket));
        QTest::qWait(100);
        const TSettingsXYZ& c = MainSettings().CenterPos;
        const aGPS& a = GpsData[kPositionRecord];
        g = gon(std::atan2(a.Y - c.y, a.X - c.x) * 200 / std::numbers::pi + 200 - 2);
        mirrored = gon(std::atan2(a.X - c.x, a.Y - c.y) * 200 / std::numbers::pi + 200 - 2);
        char text[160];
        std::snprintf(text, sizeof text, "H=%.2f L=%.2f (k=%.1f\u00b0) j=0.0\u00b0 g=%.1f\u00b0 Comp-diff 0.0\u00b0 ",
                      kTipHeightM, 3.25, 10.0, g);
        expected = text;
        const std::vector<fakemachine::Received> got = records101(machine);
        return form.LabelStatusHalvoric->text().toStdString() == expected && !got.empty() &&
               std::fabs(recordCentreDirectionDeg(got.back()) - g * 0.9) < 1e-6;
    }, testwait::scaledMs(15000));
    EXPECT_TRUE(shown) << form.LabelStatusHalvoric->text().toStdString() << " | expected " << expected;
    EXPECT_GT(std::fabs(g - mirrored), 1.0) << "the two readings differ here: " << g << " " << mirrored;
    const QLabel& line = *form.LabelStatusHalvoric;
    EXPECT_TRUE(line.isVisible());
    EXPECT_GT(line.width(), 0);
    EXPECT_GT(line.height(), 0);
    EXPECT_TRUE(form.rect().contains(QRect(line.mapTo(&form, QPoint(0, 0)), line.size())));
}

}  // namespace
