// A receiver named by a long stable link comes back after an unplug. The receiver sits on a
// pseudo-terminal behind a link of more than 80 characters, as a USB receiver sits behind its
// /dev/serial/by-id/... name, and the settings name the link as the program reads them: the
// position receiver's [libSatio] PortGNSS1, the direction receiver's PortGNSS2, or a port number
// whose [ComPorts] COMn= key holds the link. Unplugged (the line hung up and the link gone) for
// longer than the device library's reader keeps trying, the receiver is only reopened by the
// once-a-second watchdog; meanwhile the status window says why the reopen fails. Plugged back (a
// new pseudo-terminal, the link pointing at it), its positions resume.
#include "GPS.h"
#include "Main.h"
#include "MainState.h"
#include "Satio.h"
#include "StatusWindowForm.h"

#include "../../support/MenuClick.h"
#include "FakeReceiver.h"
#include "PlaneProject.h"
#include "WaitFor.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Row {
    const char* what;
    bool directionReceiver;   // the link is PortGNSS2 (two receivers); else the position receiver's
    bool byPortNumber;        // PortGNSS1 is COM7, and [ComPorts] COM7= the link
};

class ReceiverReplug : public planeproject::ReceiverWindowTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        ReceiverWindowTest::SetUp();
        home.write("Road/Site/Site.prm", "[Name]\r\nName=Site\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                             std::string(planeproject::kProjDefinition) + "\r\n");
        const fs::path folder = home.path() / "dev" / "serial" / "by-id";
        fs::create_directories(folder);
        link = (folder / "usb-Halvoric_GNSS_Receiver_0123456789ABCDEF-if00-port0").string();
        plugIn();
    }
    void TearDown() override {
        unplugged.reset();
        ReceiverWindowTest::TearDown();
    }

    // A new line behind the link, which the system lists, as when the receiver's adapter comes in.
    void plugIn() {
        unplugged = std::make_unique<fakereceiver::FakeReceiver>();
        ::setenv("SATIO_EXTRA_PORTS", (rx.slavePath() + ":" + unplugged->slavePath()).c_str(), 1);
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(unplugged->slavePath(), link);
    }
    // The line hangs up and the link goes with it.
    void unplug() {
        unplugged->hangUp();
        unplugged.reset();
        fs::remove(link);
    }

    void writeSettings(const Row& row) {
        std::string libSatio = "Enabled=1\r\n";
        std::string tail;
        if (row.directionReceiver)
            libSatio += "PortGNSS1=" + rx.slavePath() + "\r\nPortGNSS2=" + link + "\r\n";
        else if (row.byPortNumber) {
            libSatio += "PortGNSS1=COM7\r\n";
            tail = "[ComPorts]\r\nCOM7=" + link + "\r\n";
        } else
            libSatio += "PortGNSS1=" + link + "\r\n";
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=12\r\n" + std::string(row.directionReceiver ? "DualRTK=1\r\n" : "") +
                       "UseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                       "[LoadBalancer]\r\nEnable=0\r\n[Com]\r\nExaSyst=3\r\nModelType=0\r\nComGPS=0\r\nComHalvoric=0\r\n"
                       "[Files]\r\nLastFilePath=" + home.file("Road/Site") + "/\r\nStartFilePath=" + home.file("Road") +
                       "/\r\n[LastMapCenter]\r\nDist=300\r\n[libSatio]\r\n" + libSatio + "[NTRIP]\r\nNtrip_enabled=0\r\n" +
                       tail);
    }

    std::string link;
    std::unique_ptr<fakereceiver::FakeReceiver> unplugged;   // the receiver behind the link
};

// A position sentence as it stands in the status window (the line as sent, without its CR LF).
std::string sentence(const char* minutes) {
    std::string line = planeproject::withChecksum(std::string("$PNCTGGA,120000.00,5920.0000,N,015") + minutes +
                                                  ",E,4,12,0.9,33.000,M,0.000,M,1.0,0000,0132");
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

std::string text(const QLabel* l) { return l->text().toStdString(); }

TEST_P(ReceiverReplug, ReceiverBehindALongLinkComesBackAfterAnUnplug) {
    const Row& row = GetParam();
    ASSERT_GT(link.size(), 80u);
    writeSettings(row);
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.StatusWindow);
    ASSERT_TRUE(clickMenuEntry(form, form.ShowStatus)) << "Settings > Show Status";
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusWindow->isVisible(); }, testwait::scaledMs(5000)));
    const TStatusWindowForm& w = *form.StatusWindow;
    // The receiver's last sentence stands in its row of the status window.
    const QLabel* shown = row.directionReceiver ? w.LabelHalvoricRow1 : w.LabelGPSRow1;
    const char* name = row.directionReceiver ? "GNSS2: " : "GNSS1: ";
    // A position once a period (with two receivers the steady one is fed as well) until the
    // linked receiver's row shows `expected`.
    const auto positionsArrive = [&](const std::string& expected) {
        return QTest::qWaitFor([&] {
            if (row.directionReceiver) rx.send(sentence("10.0000") + "\r\n");
            if (unplugged) unplugged->send(expected + "\r\n");
            QTest::qWait(100);
            return text(shown) == expected;
        }, testwait::scaledMs(15000));
    };

    const std::string before = sentence("10.0100");
    ASSERT_TRUE(positionsArrive(before)) << "opened at the start: " << text(shown) << " | " << text(w.LabelComPort);

    // Unplugged for 5 s: longer than the library's reader keeps reopening its line, so only the
    // watchdog's reopen by the configured name can bring the receiver back. Meanwhile the status
    // window says which name did not open and why.
    unplug();
    const Clock::time_point out = Clock::now();
    const std::string why = link + " not opened (No such file or directory)";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return text(w.LabelComPort).find(name + why) != std::string::npos && Clock::now() - out >= std::chrono::seconds(5);
    }, testwait::scaledMs(20000))) << text(w.LabelComPort);

    plugIn();
    const std::string after = sentence("10.0200");
    EXPECT_TRUE(positionsArrive(after)) << "positions resume: " << text(shown) << " | " << text(w.LabelComPort);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(w.LabelComPort).find("not opened") == std::string::npos; },
                                testwait::scaledMs(5000)))
        << text(w.LabelComPort);
    EXPECT_NE(text(w.LabelComPort).find(name + unplugged->slavePath() + "["), std::string::npos)
        << "the device behind the link: " << text(w.LabelComPort);
}

INSTANTIATE_TEST_SUITE_P(Links, ReceiverReplug,
                         ::testing::Values(Row{"PortGNSS1", false, false}, Row{"PortGNSS2", true, false},
                                           Row{"ComPorts", false, true}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

}  // namespace
