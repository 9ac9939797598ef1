// The receiver console against scripted Leica, GRIL and NavCom receivers on pseudo-terminals:
// the commands' bytes and what the console shows, with and without a reply (time-outs on a fake
// clock); file upload; the satellite pages; and the way in and out from the main window.
// The fakes first: one of them has a member that Qt's keyword macros would rewrite.
#include "Contrast.h"
#include "FakeGril.h"
#include "FakeLeica.h"
#include "FakeNavcom.h"

#include "IniUtils.h"
#include "LeicaSetup.h"
#include "MachineKinds.h"
#include "Main.h"
#include "MainState.h"
#include "ReceiverConsole.h"
#include "SettingsRecord.h"

#include "../../support/MainWindowTest.h"
#include "../../support/MenuClick.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using fakereceiver::FakeGril;
using fakereceiver::FakeLeica;
using fakereceiver::FakeNavcom;
using fakereceiver::FakeReceiver;

// Family numbers passed to Peer and Console. Any value other than kLeica and kGril makes Peer
// build a NavCom fake.
constexpr int kLeica = ReceiverType::Leica, kGril = ReceiverType::GenericGga, kNavcom = ReceiverType::NavComText;

// One receiver of a family on a pseudo-terminal.
struct Peer {
    std::unique_ptr<FakeLeica> leica;
    std::unique_ptr<FakeGril> gril;
    std::unique_ptr<FakeNavcom> navcom;
    // Exactly one of the three pointers is set. Code that reaches p.leica, p.gril or p.navcom must
    // match the peer's family, because the other two pointers are null.
    explicit Peer(int family) {
        if (family == kLeica) leica = std::make_unique<FakeLeica>();
        else if (family == kGril) gril = std::make_unique<FakeGril>();
        else navcom = std::make_unique<FakeNavcom>();
    }
    // The common line of whichever fake was built: its slave path, the bytes it received, and raw
    // sends.
    FakeReceiver& line() { return leica ? leica->line() : gril ? gril->line() : navcom->line(); }
};

// The open message boxes of a window, by text.
QMessageBox* boxWith(QWidget& w, const std::string& text) {
    // Only visible boxes with exactly this text count; the first match is returned, and nullptr if
    // there is none.
    for (QMessageBox* b : w.findChildren<QMessageBox*>())
        if (b->isVisible() && b->text().toStdString() == text) return b;
    return nullptr;
}

void closeBoxes(QWidget& w) {
    // Every box child is closed, visible or not. The events are then processed so the boxes are
    // gone before the next step looks for boxes.
    for (QMessageBox* b : w.findChildren<QMessageBox*>()) b->close();
    QCoreApplication::processEvents();
}

bool received(Peer& p, const std::string& bytes) {
    // Succeeds as soon as the bytes appear anywhere in what the fake has received so far, whatever
    // else came before or after them.
    return QTest::qWaitFor([&] { return p.line().received().find(bytes) != std::string::npos; },
                           testwait::scaledMs(5000));
}

// Console() writes GpsType into the shared settings, so the fixture restores the value it found.
class ConsoleCommands : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        savedType = MainSettings().GpsType;
    }
    void TearDown() override {
        MainSettings().GpsType = savedType;
        MainWindowTest::TearDown();
    }
    // The settings name the receiver's device behind port number `number`.
    void MapPort(int number, const std::string& device) {
        // Replaces the whole settings file with this one mapping, so only the last mapped port is
        // known. Port index 0 becomes COM1.
        home.write("Trendal.ini", "[ComPorts]\r\nCOM" + std::to_string(number) + "=" + device + "\r\n");
        IniState().IniFileName = home.file("Trendal.ini");
    }
    // A console on receiver `port` (0 or 1) of the family, that receiver alone checked.
    std::unique_ptr<TLeicaConfig> Console(int family, int port, Peer& peer) {
        return Console(family, port, peer.line().slavePath());
    }
    std::unique_ptr<TLeicaConfig> Console(int family, int port, const std::string& device) {
        MainSettings().GpsType = family;
        MapPort(port + 1, device);
        // With the fixture's fake clock, the console's time-outs move only when a test calls
        // clock.advance.
        auto c = std::make_unique<TLeicaConfig>(nullptr, clock);
        // NavCom receivers are opened at 57600, Leica and GRIL at 115200.
        c->SetPort(port, port + 1, family == kNavcom ? 57600 : 115200);
        // Only the receiver under test is checked; with none checked the console sends nothing
        // (see NothingCheckedSendsNothing).
        c->CheckBox1->setChecked(port == 0);
        c->CheckBox2->setChecked(port == 1);
        return c;
    }

    platform::FakeClock clock;
    int savedType = 0;
};

// Each row is one command, run twice: once with the reply registered and once without.
struct CommandRow {
    const char* name;
    int family;
    int port;
    std::function<void(TLeicaConfig&)> act;
    std::string sent;                         // bytes the receiver gets
    std::function<void(Peer&)> answer;        // the receiver's reply
    std::string answered;                     // shown after the reply
    std::string silent;                       // shown after the time-out without one ("" : nothing)
    // Fake-clock milliseconds the console waits for a reply. 0 means the silent text is expected
    // without any clock step.
    int timeoutMs;
    bool caption = false;                     // shown as the elevation group's caption, not in a box
    std::string boxTitle = {};                // the answered box's caption, when it matters
    std::string alsoAnswered = {};            // a box shown before the answered one
};

// If the text is missing, findText gives -1 and the combo ends up with no selection.
void choose(QComboBox* c, const char* text) {
    c->setCurrentIndex(c->findText(text));
}

// A NavCom reply to every command with this tag.
std::function<void(Peer&)> navcomReply(const std::string& tag, const std::string& reply) {
    // Every command the fake gets with this tag is answered with the same single reply.
    return [tag, reply](Peer& p) {
        p.navcom->handle(tag, [reply](const FakeNavcom::Command&) { return std::vector<std::string>{reply}; });
    };
}

std::function<void(Peer&)> leicaAck(const std::string& code, const std::string& tail) {
    return [code, tail](Peer& p) { p.leica->reply(code, FakeLeica::ack(tail)); };
}

TEST_F(ConsoleCommands, CommandsPerFamilyAndReceiver) {
    // Like an operator's pick: the mask "10" is chosen, then Set is pressed.
    const auto mask10 = [](TLeicaConfig& c) {
        choose(c.ComboElevationMask, "10");
        c.SetElevationMask->click();
    };
    // The sentence type must be chosen before the rate; NMEAOutput then sends both.
    const auto nmea50Hz = [](const char* type) {
        return [type](TLeicaConfig& c) {
            choose(c.ComboNMEAtype, type);
            choose(c.ComboOutputRate, "50 Hz");
            c.NMEAOutput->click();
        };
    };
    const CommandRow rows[] = {
        {"Leica mask", kLeica, 0, mask10, LeicaSentence("$PLEIS,CUT,10"), leicaAck("CUT", "CUT,0"), "OK",
         "GPS not responding.", kWait100Ticks},
        {"Leica mask, GPS 2", kLeica, 1, mask10, LeicaSentence("$PLEIS,CUT,10"), leicaAck("CUT", "CUT,0"), "OK",
         "GPS not responding.", kWait100Ticks},
        {"Leica N-trip connect", kLeica, 0, [](TLeicaConfig& c) { c.NtripConnect->click(); }, "$PLEIS,CTL,128,1*3E\r\n",
         leicaAck("CTL", "CTL,0"), "GPS 1 OK", "GPS 1 not responding.", kWait100Ticks},
        {"Leica N-trip disconnect", kLeica, 0, [](TLeicaConfig& c) { c.NtripDisconnect->click(); },
         LeicaSentence("$PLEIS,CTL,128,0"), leicaAck("CTL", "CTL,0"), "GPS 1 OK", "GPS 1  not responding.", kWait100Ticks},
        {"Leica N-trip disconnect, GPS 2", kLeica, 1, [](TLeicaConfig& c) { c.NtripDisconnect->click(); },
         LeicaSentence("$PLEIS,CTL,128,0"), leicaAck("CTL", "CTL,0"), "GPS 2 OK", "GPS 2 not responding.", kWait100Ticks},
        {"Leica RTK", kLeica, 1,
         [](TLeicaConfig& c) {
             // The format handler is run after the choice and before SetRTKRover, so the sentence
             // carries format 9.
             choose(c.ComboRTKformat, "9  CMR");
             c.ComboRTKformatClick();
             c.SetRTKRover->click();
         },
         LeicaSentence("$PLEIS,RTK,1,9,3,65535,,0,0,0,1"), leicaAck("RTK", "RTK,0"),
         "OK,GPS 2 RTK correction format changed.", "GPS 2 not responding.", kWait100Ticks},
        {"Leica NMEA 50 Hz", kLeica, 0, nmea50Hz("GGA"), LeicaSentence("$PLEIQ,GGA,0,4"), leicaAck("GGA", "GGA,0"),
         "GPS 1 OK", "GPS 1 not responding.", kWait100Ticks},
        {"Leica stop messages", kLeica, 1, [](TLeicaConfig& c) { c.StopMessages->click(); },
         LeicaSentence("$PLEIS,STP,0,0"), leicaAck("STP", "STP,0"), "GPS 2 OK", "GPS 2 not responding.", kWait100Ticks},
        {"GRIL mask", kGril, 0, mask10, "%%set,/par/lock/elm,10\n",
         [](Peer& p) { p.gril->reply("%%set", "RE002%%\n"); }, "Elevation mask [Changed OK]",
         "Elevation mask [NOT changed]", kWait50Ticks, true},
        {"GRIL NMEA 50 Hz", kGril, 1, nmea50Hz("GGA"), "%%em,,/msg/nmea/GGA:1\n",
         [](Peer& p) { p.gril->reply("%%em", "RE002%%\n"); }, "GPS 2 OK", "GPS 2 OK", kWait50Ticks},
        {"NavCom mask", kNavcom, 0, mask10, "[NAVELEVMASK]10\r\n",
         [](Peer& p) { p.navcom->handle("NAVELEVMASK", [](const FakeNavcom::Command&) {
             return std::vector<std::string>{"[OK]\r\n"}; }); },
         "Elevation mask [Changed OK]", "", kWait50Ticks, true},
        {"NavCom NMEA 50 Hz", kNavcom, 0, nmea50Hz("PNCTGGA"), "[OUTPUT]NMEAPNCTGGA,ONTIME,0.02\r\n", nullptr,
         "GPS 1 OK", "GPS 1 OK", 0},
        {"NavCom full reset", kNavcom, 1, [](TLeicaConfig& c) { c.ButtonFullResetClick(); }, "[RESET]\r\n",
         [](Peer& p) { p.navcom->handle("RESET", [](const FakeNavcom::Command&) {
             return std::vector<std::string>{"[OK]\r\n"}; }); },
         "GPS 2,RESET OK", "GPS 2 not responding.", kWait100Ticks},
        {"NavCom firmware version", kNavcom, 0, [](TLeicaConfig& c) { c.ButtonVersionInfoClick(); }, "[VERSION]\r\n",
         navcomReply("VERSION", "[VERSION]NAV 4.3.7,BOOT1 1.2"), "[VERSION]NAV 4.3.7,BOOT1 1.2",
         "GPS 1 not responding.", kWait100Ticks, false, "GPS 1 Firmware information"},
        {"NavCom geoid, first 35 bytes", kNavcom, 1, [](TLeicaConfig& c) { c.ButtonGeoidInfoClick(); },
         "[GGM02STATUS]\r\n", navcomReply("GGM02STATUS", "[GGM02STATUS]GGM02 LOADED,GRID 1.0 DEG,N60E024,CRC OK,SPARE"),
         "[GGM02STATUS]GGM02 LOADED,GRID 1.0 DEG,N60E024,C", "GPS 2 not responding.", kWait100Ticks, false,
         "GPS 2 Information"},
        {"NavCom RTK navigation reset", kNavcom, 0, [](TLeicaConfig& c) { c.ButtonRtkNavResetClick(); },
         "[RTKNAVRESET]\r\n", navcomReply("RTKNAVRESET", "[OK]\r\n"), "GPS 1,RTKNAVRESET OK", "GPS 1 not responding.",
         kWait100Ticks},
        {"NavCom save and use profile", kNavcom, 1, [](TLeicaConfig& c) { c.ButtonSaveProfileClick(); },
         "[PROFILE]SAVEAS,\"1\"\r\n",
         [](Peer& p) {
             // Saving sends PROFILE and then USEPROFILE, so both must be answered. The first reply
             // brings the "saved as" box and the second the "now active" box, under the 200-tick
             // wait.
             navcomReply("PROFILE", "[OK]\r\n")(p);
             navcomReply("USEPROFILE", "[OK]\r\n")(p);
         },
         "GPS 2 OK,profile \"1\" is now active.", "GPS 2 not responding.", kWait200Ticks, false, "",
         "GPS 2 OK,profile saved as \"1\"."},
    };
    for (const CommandRow& r : rows) {
        // Each run builds its own peer and console, so no reply, box or busy state carries over
        // from the answered run to the silent one.
        for (bool answering : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (answering ? ", answered" : ", silent"));
            Peer peer(r.family);
            // Registered before the console exists, so the reply is in place however soon the
            // command arrives.
            if (answering && r.answer) r.answer(peer);
            auto console = Console(r.family, r.port, peer);
            // Taken before the command, for rows whose silence must leave the caption as it was.
            const std::string before = console->GroupBoxElevationMask->title().toStdString();
            // Caption rows look at the elevation group's title; all other rows look for a visible
            // box with the text.
            const auto shown = [&](const std::string& text) {
                return r.caption ? console->GroupBoxElevationMask->title().toStdString() == text
                                 : boxWith(*console, text) != nullptr;
            };
            r.act(*console);
            // The bytes are checked in both runs: a missing reply must not change what is sent.
            ASSERT_TRUE(received(peer, r.sent)) << "received: " << peer.line().received();
            const std::string& expected = answering ? r.answered : r.silent;
            // Silence is checked at the edge: one millisecond short of the time-out nothing may
            // show, and the final millisecond brings the text.
            if (!answering && r.timeoutMs > 0) {
                // Nothing before the time-out, its text right after it.
                QTest::qWait(testwait::scaledMs(50));
                clock.advance(r.timeoutMs - 1);
                QTest::qWait(testwait::scaledMs(50));
                if (!expected.empty()) {
                    EXPECT_FALSE(shown(expected)) << "shown before the time-out";
                }
                clock.advance(1);
            }
            if (!expected.empty()) {
                // A GRIL mask sends a second command after the first wait.
                const bool seen = QTest::qWaitFor([&] {
                    // A whole time-out is added on each poll while the console is still busy. A
                    // command that waits more than once, such as the GRIL mask's second step,
                    // reaches each of its time-outs.
                    if (!answering && console->Busy()) clock.advance(r.timeoutMs);
                    return shown(expected);
                }, testwait::scaledMs(5000));
                EXPECT_TRUE(seen) << "expected \"" << expected << "\"; caption "
                                  << console->GroupBoxElevationMask->title().toStdString();
                // The box title is only known for answered runs; boxWith cannot be null here
                // because seen is true.
                if (seen && answering && !r.boxTitle.empty()) {
                    EXPECT_EQ(boxWith(*console, expected)->windowTitle().toStdString(), r.boxTitle);
                }
                if (answering && !r.alsoAnswered.empty()) {
                    EXPECT_TRUE(boxWith(*console, r.alsoAnswered)) << "expected \"" << r.alsoAnswered << "\" as well";
                }
            } else {
                // Rows with nothing to show, such as a silent NavCom mask, must finish their
                // exchange and leave the caption unchanged.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !console->Busy(); }, testwait::scaledMs(5000)));
                EXPECT_EQ(console->GroupBoxElevationMask->title().toStdString(), before);
            }
            // For GRIL the console records whether the receiver replied, and that must match the
            // run.
            if (r.family == kGril) {
                EXPECT_EQ(console->ReceiverAnswered, answering);
            }
            closeBoxes(*console);
        }
    }
}

TEST_F(ConsoleCommands, GrilSilenceShowsPowerButtonsAndHidesReset) {
    // Silence from a GRIL receiver changes which controls the console offers.
    Peer peer(kGril);
    auto console = Console(kGril, 0, peer);
    // Shown first, since isVisible of a child is false while its window is hidden.
    console->show();
    choose(console->ComboElevationMask, "10");
    console->SetElevationMask->click();
    ASSERT_TRUE(received(peer, "%%set,/par/lock/elm,10\n"));
    // 50 ticks per poll until the exchange ends, which covers each wait of the mask command.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock.advance(kWait50Ticks);
        return !console->Busy();
    }, testwait::scaledMs(5000)));
    EXPECT_EQ(console->GroupBoxElevationMask->title(), "Elevation mask [NOT changed]");
    EXPECT_FALSE(console->ReceiverAnswered);
    // Called after the silent exchange; it shows the power buttons and the memory list, and hides
    // Reset.
    console->AdaptConsoleControls();
    EXPECT_TRUE(console->Start->isVisible());
    EXPECT_TRUE(console->Stop->isVisible());
    EXPECT_TRUE(console->ComboBox1->isVisible());
    EXPECT_FALSE(console->ButtonReset->isVisible());
}

TEST_F(ConsoleCommands, NothingCheckedSendsNothing) {
    Peer peer(kGril);
    auto console = Console(kGril, 0, peer);
    // Console() left CheckBox2 unchecked, so now no receiver is checked.
    console->CheckBox1->setChecked(false);
    // Both the raw send and Reset return at once: not busy, a true result, and no byte on the line
    // even after 100 ms.
    console->SendMsg("%%dm", "RE");
    console->ButtonResetClick();
    EXPECT_FALSE(console->Busy());
    EXPECT_TRUE(console->SendMsgResult());
    QTest::qWait(testwait::scaledMs(100));
    EXPECT_EQ(peer.line().received(), "");
}

TEST_F(ConsoleCommands, SetupPageReadsTheMask) {
    const struct {
        int family;
        std::function<void(Peer&)> answer;
        const char* selected;
        const char* caption;
    } cases[] = {
        {kNavcom, [](Peer& p) { p.navcom->handle("NAVELEVMASK", [](const FakeNavcom::Command&) {
             // A decimal reply such as "5.0" selects the entry "5".
             return std::vector<std::string>{"[NAVELEVMASK]5.0\r\n"}; }); }, "5", "GPS 1 Elevation Mask [online]"},
        {kNavcom, [](Peer& p) { p.navcom->handle("NAVELEVMASK", [](const FakeNavcom::Command&) {
             return std::vector<std::string>{"[NAVELEVMASK]15\r\n"}; }); }, "15", "GPS 1 Elevation Mask [online]"},
        {kGril, [](Peer& p) { p.gril->reply("print,/par/lock/elm", "RE00225\n"); }, "25", "GPS 1 Elevation Mask [online]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        Peer peer(c.family);
        c.answer(peer);
        auto console = Console(c.family, 0, peer);
        // Choosing the Setup page starts the read of the mask from the checked receiver.
        console->PageControl1->setCurrentWidget(console->TabSheetSetup);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The clock moves only once the caption says "online", so the reply is read before any
            // wait can run out.
            if (console->Busy() && console->GroupBoxElevationMask->title().contains("online")) clock.advance(kWait100Ticks);
            return !console->Busy();
        }, testwait::scaledMs(8000)));
        EXPECT_EQ(console->ComboElevationMask->currentText().toStdString(), c.selected);
        EXPECT_EQ(console->GroupBoxElevationMask->title().toStdString(), c.caption);
    }
}

TEST_F(ConsoleCommands, CoordinateSystemsAndFirmwareVersion) {
    Peer peer(kLeica);
    // The names come after the first four numbers of the reply; the combo must list Swiss first
    // and Local grid third.
    peer.leica->reply("INF", FakeLeica::inf("0,200,2,2,Swiss,a,Dutch,b,Local grid,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r"));
    auto console = Console(kLeica, 0, peer);
    console->ListCoordinateSystems->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(*console, "GPS 1 OK"); }, testwait::scaledMs(5000)));
    ASSERT_GE(console->ComboBoxCoordSysList->count(), 3);
    EXPECT_EQ(console->ComboBoxCoordSysList->itemText(0), "Swiss");
    EXPECT_EQ(console->ComboBoxCoordSysList->itemText(2), "Local grid");
    // The query goes out twice, with the input flushed between.
    const auto sentences = peer.leica->sentences();
    ASSERT_GE(sentences.size(), 2u);
    // The first query's text ends in the checksum that NmeaChecksum computes over the sentence,
    // and the fake found that checksum correct.
    EXPECT_EQ(sentences[0].text, "$PLEIQ,INF,0,200,2,2*" + NmeaChecksum("$PLEIQ,INF,0,200,2,2"));
    EXPECT_TRUE(sentences[0].checksumOk);
    closeBoxes(*console);

    // Activating sends the name of the combo's current entry, Swiss, in a GDB sentence.
    peer.leica->reply("GDB", FakeLeica::ack("GDB,0"));
    console->ButtonActCoordSys->click();
    ASSERT_TRUE(received(peer, LeicaSentence("$PLEIS,GDB,101,3,Swiss")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxWith(*console, "GPS 1 OK"); }, testwait::scaledMs(5000)));
    closeBoxes(*console);

    // A reply whose "*" never comes after the 25th character ends with the 5.5 s bound.
    peer.leica->reply("INF", FakeLeica::inf("0,200,5,3.21"));
    // The firmware query gets a reply without a closing "*", so the exchange ends only when the
    // clock passes its bound; the memo still shows what arrived.
    console->ButtonFWinfo->click();
    ASSERT_TRUE(received(peer, LeicaSentence("$PLEIQ,INF,0,200,2,5")));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (console->Busy()) clock.advance(kWait100Ticks);
        return !console->Busy();
    }, testwait::scaledMs(5000)));
    EXPECT_TRUE(console->Memo4->toPlainText().startsWith("Firmware version:3.21*"))
        << console->Memo4->toPlainText().toStdString();
}

// "Read port" shows what the checked receiver sends, a line at each tick of the reader, each up to
// its "*" and one character more; "Stop reading" stops it and leaves the memo; "Clear" empties it.
TEST_F(ConsoleCommands, DataPortReaderShowsWhatTheReceiverSends) {
    Peer peer(kLeica);
    auto console = Console(kLeica, 1, peer);
    console->show();
    // The memo stays hidden until reading starts.
    EXPECT_FALSE(console->Memo4->isVisible());
    console->Memo4->clear();
    // "Read port" starts Timer2, disables itself, enables "Stop reading" and shows the memo.
    console->Button4->click();
    EXPECT_TRUE(console->Timer2->isActive());
    EXPECT_FALSE(console->Button4->isEnabled());
    EXPECT_TRUE(console->Button5->isEnabled());
    EXPECT_TRUE(console->Memo4->isVisible());
    // The reader opens the port at its first tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->Port(1)->isOpen(); }, testwait::scaledMs(5000)));
    peer.line().send("$GPGGA,120000.00,5920.0000,N,01510.0000,E,4,12,0.9,33.0,M,0.0,M,1.0,0000*61\r\n"
                     "$GPVTG,54.7,T,34.4,M,005.5,N,010.2,K*48\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->Memo4->toPlainText().contains("K*4"); }, testwait::scaledMs(5000)))
        << console->Memo4->toPlainText().toStdString();
    const QString memo = console->Memo4->toPlainText();
    // The GGA line stops at "*6", one character past the star. The checksum's remaining "1" starts
    // the next memo line, ahead of the VTG sentence.
    EXPECT_TRUE(memo.startsWith("$GPGGA,120000.00,5920.0000,N,01510.0000,E,4,12,0.9,33.0,M,0.0,M,1.0,0000*6\n1"))
        << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("$GPVTG,54.7,T,34.4,M,005.5,N,010.2,K*4")) << memo.toStdString();

    // "Stop reading" turns the timer off and swaps the two buttons back, but leaves the memo
    // shown.
    console->Button5->click();
    EXPECT_FALSE(console->Timer2->isActive());
    EXPECT_TRUE(console->Button4->isEnabled());
    EXPECT_FALSE(console->Button5->isEnabled());
    EXPECT_TRUE(console->Memo4->isVisible());
    // A sentence sent after the stop must not reach the memo, even after half a second.
    peer.line().send("$GPZDA,120001.00,13,12,2026,00,00*61\r\n");
    QTest::qWait(testwait::scaledMs(500));
    EXPECT_FALSE(console->Memo4->toPlainText().contains("GPZDA")) << "stopped";
    // "Clear" empties the memo.
    console->Button3->click();
    EXPECT_TRUE(console->Memo4->toPlainText().isEmpty());
}

// The fake receiver program in its Leica and GRIL modes answers the console as such a receiver.
TEST_F(ConsoleCommands, TheFakeReceiverProgramAnswersAsLeicaOrGril) {
    const struct {
        const char* family;
        int type;
        std::string shown;
        bool caption;
    } cases[] = {{"leica", kLeica, "OK", false}, {"gril", kGril, "Elevation mask [Changed OK]", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        QProcess program;
        // The program prints the path of its pseudo-terminal as its first output line, and the
        // console is pointed at that path.
        program.start(FAKERECEIVER_PROGRAM, {"--family", c.family});
        ASSERT_TRUE(program.waitForStarted(testwait::scaledMs(5000)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, testwait::scaledMs(5000)));
        const std::string device = program.readLine().trimmed().toStdString();
        ASSERT_FALSE(device.empty());
        {
            // The console is destroyed inside this scope, before the program is asked to stop.
            auto console = Console(c.type, 0, device);
            choose(console->ComboElevationMask, "10");
            console->SetElevationMask->click();
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return c.caption ? console->GroupBoxElevationMask->title().toStdString() == c.shown
                                 : boxWith(*console, c.shown) != nullptr;
            }, testwait::scaledMs(5000)));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !console->Busy(); }, testwait::scaledMs(5000)));
            if (c.type == kGril) {
                EXPECT_TRUE(console->ReceiverAnswered);
            }
            closeBoxes(*console);
        }
        // On Unix terminate() sends SIGTERM. A normal exit with code 0 means the program handles
        // it and ends on its own.
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(testwait::scaledMs(5000)));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

class ConsoleUpload : public ConsoleCommands {
protected:
    std::string WriteFile(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        // Because 7 and 256 have no common factor, each run of 256 bytes holds every byte value
        // once. Byte 0 is 42 and byte 1 is 49.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 42) % 256);   // '*', CR, LF, NUL inside
        std::ofstream(home.file(name), std::ios::binary) << bytes;
        return bytes;
    }
    void Send(TLeicaConfig& c, const std::string& name) {
        const QString path = QString::fromStdString(home.file(name));
        // Hands the path over at once in place of the file dialog, so Button6 goes straight to the
        // transfer.
        c.ChooseUploadFile = [path](std::function<void(const QString&)> chosen) { chosen(path); };
        // A memory must be chosen, and its handler run, before the send button starts a transfer.
        choose(c.ComboBox1, "0  Internal");
        c.ComboBox1Click();
        c.Button6->click();
    }
};

TEST_F(ConsoleUpload, BlocksCarryTheirFieldsAndChecksums) {
    Peer peer(kLeica);
    auto console = Console(kLeica, 0, peer);
    const std::string bytes = WriteFile("rx.fw", 300);
    Send(*console, "rx.fw");
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(*console, "File: rx.fw transferred to receiver succesfully"); },
                                testwait::scaledMs(5000)));
    const auto blocks = peer.leica->blocks();
    // 300 bytes in blocks of 256 give two blocks: 256 bytes and then 44.
    ASSERT_EQ(blocks.size(), 2u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].device, "0");
        EXPECT_EQ(blocks[i].count, "2");
        // Blocks are numbered from 1, and each block carries the total count "2".
        EXPECT_EQ(blocks[i].number, std::to_string(i + 1));
        EXPECT_EQ(blocks[i].kind, "118");
        EXPECT_EQ(blocks[i].name, "rx.fw");
        EXPECT_EQ(blocks[i].length, i == 0 ? 256u : 44u);
        // Each block carries its own slice of the file: block 2 starts at byte 256.
        EXPECT_EQ(blocks[i].data, bytes.substr(i * 256, blocks[i].length));
        EXPECT_TRUE(blocks[i].checksumOk);
        EXPECT_TRUE(blocks[i].trailerOk);
    }
    EXPECT_EQ(boxWith(*console, "File: rx.fw transferred to receiver succesfully")->windowTitle(),
              "File transfer to GPS 1 complete");
    // The progress bar is hidden again once the transfer is done.
    EXPECT_FALSE(console->ProgressBar1->isVisibleTo(console.get()));
    closeBoxes(*console);

    // "ActivateFW" sends the load sentence; without an acknowledgement the receiver is installing.
    console->ButtonActivateFW->click();
    ASSERT_TRUE(received(peer, LeicaSentence("$PLEIS,LOD,0,1,rx.fw")));
    // With no acknowledgement the exchange ends by time-out, and that brings the installing
    // message.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (console->Busy()) clock.advance(kWait100Ticks);
        return boxWith(*console, "GPS 1 Firmware activation takes 10...15 minutes to complete.");
    }, testwait::scaledMs(5000)));
}

TEST_F(ConsoleUpload, AnErrorCodeStopsTheTransfer) {
    Peer peer(kLeica);
    // The fake answers the first block with "0" and the second with "10". The non-zero answer ends
    // the transfer, so a 600-byte file stops after two of its three blocks.
    peer.leica->setUploadResults({"0", "10"});
    auto console = Console(kLeica, 0, peer);
    WriteFile("rx.bin", 600);
    Send(*console, "rx.bin");
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(*console, "GPS 1 File transfer error, aborted."); },
                                testwait::scaledMs(5000)));
    EXPECT_EQ(boxWith(*console, "GPS 1 File transfer error, aborted.")->windowTitle(), "Communications error!");
    QTest::qWait(testwait::scaledMs(100));
    EXPECT_EQ(peer.leica->blocks().size(), 2u) << "the third block is not sent";
    EXPECT_EQ(peer.leica->blocks()[0].kind, "106");
    EXPECT_EQ(console->Edit1->text(), "Writing block # 1 of 2");
    // After the error the console is no longer busy.
    EXPECT_FALSE(console->Busy());
}

TEST_F(ConsoleUpload, EmptyFileIsRefusedBeforeAnythingIsSent) {
    Peer peer(kLeica);
    auto console = Console(kLeica, 0, peer);
    WriteFile("empty.fw", 0);
    Send(*console, "empty.fw");
    // The refusal box is up right after the click, with no wait, because nothing is sent first.
    EXPECT_TRUE(boxWith(*console, "File: empty.fw is empty; nothing was sent."));
    QTest::qWait(testwait::scaledMs(100));
    EXPECT_EQ(peer.line().received(), "");
    EXPECT_FALSE(console->Busy());
}

TEST_F(ConsoleCommands, LeicaSatellitePages) {
    Peer peer(kLeica);
    // Registered before the tab is chosen, because choosing Skyplot sends the GSV request at once.
    peer.leica->reply("GSV", FakeLeica::ack("GSV,0"));
    auto console = Console(kLeica, 0, peer);
    // The mask is chosen first; the Skyplot page reads it for its label and its red circle.
    choose(console->ComboElevationMask, "10");
    console->PageControl1->setCurrentWidget(console->TabSheetSkyplot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->Timer1->isActive(); }, testwait::scaledMs(5000)));
    EXPECT_TRUE(peer.line().received().find(LeicaSentence("$PLEIQ,GSV,0,3")) != std::string::npos);
    EXPECT_EQ(console->Label12->text(), "Current elevation mask: 10");
    // The red mask circle 20 px inside the edge, on the east half-axis.
    EXPECT_EQ(console->PaintBox1->Image().pixelColor(340, 180).red(), 255);
    closeBoxes(*console);

    // A sentence cut in two by the line still counts.
    peer.line().send("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,");
    // The first half is left alone on the line long enough to be read by itself, so the join of
    // the two halves is exercised.
    QTest::qWait(testwait::scaledMs(300));
    peer.line().send("13,06,292,00*7A\r\n$GLGSV,3,3,09,80,50,60,30*11\r\n");
    // A GSV sentence gives the total satellite count and its own message number: GPS 11 in message
    // 1, GLONASS 9 in message 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->Label4->text() == "GPS sats:11  Msg: 1"; },
                                testwait::scaledMs(5000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->Label11->text() == "GLONASS sats:9  Msg: 3"; },
                                testwait::scaledMs(5000)));
    const QStringList lines = console->SatelliteMemos[0]->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 16);
    // The fourth satellite of the GPS message, PRN 13, has elevation 6 and shows as S4.
    EXPECT_EQ(lines[13], "S4 elev :6");
    EXPECT_TRUE(console->SatelliteMemos[4]->toPlainText().isEmpty()) << "GLONASS message 3 has no column";
    // Grey dot of PRN 3 (elevation 3, azimuth 111), dark red dot of R80.
    const TSkyDotBox grey = SkyplotDotBox(3, 111), red = SkyplotDotBox(50, 60);
    EXPECT_EQ(console->PaintBox1->Image().pixelColor(grey.X + 5, grey.Y + 5), QColor(128, 128, 128));
    EXPECT_EQ(console->PaintBox1->Image().pixelColor(red.X + 5, red.Y + 5), QColor(128, 0, 0));

    // Skyplot to Satellite Data and back sends nothing; to Setup the GSV-off sentence, and Timer1
    // runs on.
    closeBoxes(*console);
    const std::string sentBefore = peer.line().received();
    // Moving between the two satellite pages sends nothing and starts no exchange.
    console->PageControl1->setCurrentWidget(console->TabSheetSatelliteData);
    console->PageControl1->setCurrentWidget(console->TabSheetSkyplot);
    QTest::qWait(testwait::scaledMs(300));
    EXPECT_EQ(peer.line().received(), sentBefore);
    EXPECT_FALSE(console->Busy());
    closeBoxes(*console);
    // Leaving for Setup sends the GSV-off sentence, while Timer1 keeps running.
    console->PageControl1->setCurrentWidget(console->TabSheetSetup);
    ASSERT_TRUE(received(peer, LeicaSentence("$PLEIQ,GSV,0,0")));
    EXPECT_TRUE(console->Timer1->isActive());
}

// Through the main window: "GPS Config" stops the timer and hands the ports over, the console
// talks to the receiver, "Exit" gives them back; the window's NTRIP button waits for the
// receiver's acknowledgement while the position reader keeps reading the port.
class ConsoleMainWindow : public ConsoleCommands {
protected:
    void SetUp() override {
        ConsoleCommands::SetUp();
        // The main window takes COM5 as its GPS port, mapped to the fake Leica at 38400 baud.
        // LeicaNtripButton=1 shows the NTRIP button that the last test uses.
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=3\r\nUseGeoid=0\r\nUseAutoReload=0\r\nUpdatTimemS=100\r\nJustering=0\r\n"
                   "LeicaNtripButton=1\r\n[LoadBalancer]\r\nEnable=0\r\n"
                   "[Com]\r\nExaSyst=7\r\nModelType=0\r\nComGPS=5\r\nBaudGPS=38400\r\nComHalvoric=0\r\n"
                   "[ComPorts]\r\nCOM5=" + leica.slavePath() + "\r\n"
                   "[libSatio]\r\nEnabled=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
    }
    // Built before SetUp runs, so its slave path can go into the settings file.
    FakeLeica leica;
};

TEST_F(ConsoleMainWindow, GpsConfigOpensTheConsoleAndExitHandsBack) {
    TMainForm form;
    // Set before show, so the console that the menu creates waits on the fake clock.
    form.ConsoleClock = &clock;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.ApdComPortGPS->isOpen());
    ASSERT_TRUE(form.MenuLeica && form.MenuLeica->isVisible() && form.MenuLeica->isEnabled());
    // Opening the console stops the main timer and closes the GPS port, so only the console reads
    // the receiver.
    form.MenuLeica->trigger();
    ASSERT_TRUE(LeicaConfig && LeicaConfig->isVisible());
    EXPECT_FALSE(form.TimerMain->isActive());
    EXPECT_FALSE(form.ApdComPortGPS->isOpen());
    EXPECT_EQ(LeicaConfig->windowTitle(), "Receiver Configuration");

    // Start on the General page powers the receiver with a PWR sentence.
    LeicaConfig->Start->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return leica.line().received().find("$PLEIS,PWR,1*27\r\n") != std::string::npos; },
                                testwait::scaledMs(5000)));
    leica.reply("CUT", FakeLeica::ack("CUT,0"));
    LeicaConfig->PageControl1->setCurrentWidget(LeicaConfig->TabSheetSetup);
    choose(LeicaConfig->ComboElevationMask, "15");
    LeicaConfig->SetElevationMask->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(*LeicaConfig, "OK"); }, testwait::scaledMs(5000)));
    // The memo shows the receiver's reply, starting with CUT,0.
    EXPECT_TRUE(LeicaConfig->Memo4->toPlainText().startsWith("CUT,0"));
    closeBoxes(*LeicaConfig);

    LeicaConfig->PageControl1->setCurrentWidget(LeicaConfig->TabSheetGeneral);
    // Exit hides the console, restarts the main timer and reopens the GPS port.
    LeicaConfig->Exit->click();
    EXPECT_FALSE(LeicaConfig->isVisible());
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_TRUE(form.ApdComPortGPS->isOpen());
}

// A rate chosen in the console is stored at once; the console's port keeps the main window's rate,
// and the main window's GPS port takes the new one when the console is left.
TEST_F(ConsoleMainWindow, ARateChosenInTheConsoleIsStoredAndAppliedAtExit) {
    TMainForm form;
    form.ConsoleClock = &clock;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    form.MenuLeica->trigger();
    ASSERT_TRUE(LeicaConfig && LeicaConfig->isVisible());
    QComboBox* rates = LeicaConfig->ComboBaudRate;
    EXPECT_EQ(rates->currentText(), "38400");
    const int fast = rates->findText("115200");
    rates->setCurrentIndex(fast);
    // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
    // emits it by hand as a pick would.
    Q_EMIT rates->activated(fast);
    EXPECT_EQ(IniReadInt("Com", "BaudGPS", 0, IniState().IniFileName), 115200) << "stored at once";
    EXPECT_TRUE(LeicaConfig->Port(0)->isOpen());
    // The open port keeps 38400. Only the stored setting changes until the console is left.
    EXPECT_EQ(LeicaConfig->Port(0)->baudRate(), 38400) << "the console's port keeps the main window's rate";
    EXPECT_EQ(form.ApdComPortGPS->baudRate(), 38400);

    LeicaConfig->Exit->click();
    EXPECT_FALSE(LeicaConfig->Port(0)->isOpen());
    EXPECT_TRUE(form.ApdComPortGPS->isOpen());
    // On exit the main window reopens its port at the stored rate.
    EXPECT_EQ(form.ApdComPortGPS->baudRate(), 115200);
}

TEST_F(ConsoleMainWindow, NtripButtonWaitsForTheAcknowledgement) {
    TMainForm form;
    form.ConsoleClock = &clock;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.BitBtnConnectNtrip && form.BitBtnConnectNtrip->isVisible());
    const auto boxIn = [&form](const std::string& text) { return boxWith(form, text); };

    // Silence: "GPS not responding." only after 27.5 s.
    form.BitBtnConnectNtrip->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return leica.line().received().find("$PLEIS,CTL,128,1*3E\r\n") != std::string::npos; },
                                testwait::scaledMs(5000)));
    // One millisecond short of the 500-tick wait there is no box; the last millisecond brings it.
    clock.advance(kWait500Ticks - 1);
    QTest::qWait(testwait::scaledMs(100));
    EXPECT_FALSE(boxIn("GPS not responding."));
    clock.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxIn("GPS not responding."); }, testwait::scaledMs(5000)));
    closeBoxes(form);

    // An acknowledgement amid position sentences is seen although the reader takes the bytes.
    leica.reply("CTL", "$GPGGA,120000.00,5920.0000,N,01510.0000,E,4,12,0.9,33.000,M,0.000,M,1.0,0000*00\r\n" +
                           FakeLeica::ack("CTL,0"));
    // The fake's reply holds a GGA sentence ahead of the acknowledgement, so the main window's
    // reader sees both, and the button must still end with "OK".
    form.BitBtnConnectNtrip->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxIn("OK"); }, testwait::scaledMs(5000)));
    // Enabled again once the exchange is over.
    EXPECT_TRUE(form.BitBtnConnectNtrip->isEnabled());
}

// ---- Readable texts ----

using wcag::contrast;

// Where a widget draws its text: a label's contents, a check box's text beside its box, a group
// box's caption.
QRect textRect(QWidget* w) {
    // The check box's text area, as its style lays out text beside the box.
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton o;
        o.initFrom(c);
        o.text = c->text();
        return c->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, c);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // The option is filled the way a group box paints itself, so the style returns the
        // caption's true place.
        QStyleOptionGroupBox o;
        o.initFrom(g);
        o.text = g->title();
        o.lineWidth = 1;
        o.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        o.textAlignment = g->alignment();
        o.textColor = g->palette().color(QPalette::WindowText);
        return g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
    }
    // Only labels remain here, because callers pass only labels, check boxes and group boxes.
    return static_cast<QLabel*>(w)->contentsRect();
}

QString textOf(QWidget* w) {
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return static_cast<QLabel*>(w)->text();
}

// Every visible text of `window` as the screen shows it: the window is drawn, and in each text's
// area the most frequent colour is the background and the colour farthest from it the text. Gives
// the texts whose contrast is below 4.5:1, with the two colours.
std::vector<std::string> unreadableTexts(QWidget& window) {
    // The grab is in device pixels, so widget coordinates are multiplied by devicePixelRatio
    // before reading a pixel.
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = shot.devicePixelRatio();
    std::vector<std::string> poor;
    int seen = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!(qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w))) continue;
        if (!w->isVisible() || textOf(w).trimmed().isEmpty()) continue;
        // The text area, mapped into the window's coordinates and cut to the window, so areas
        // scrolled or clipped out are skipped.
        const QRect area = QRect(w->mapTo(&window, textRect(w).topLeft()), textRect(w).size()).intersected(window.rect());
        if (area.isEmpty()) continue;
        std::map<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[shot.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xffffff];
        QRgb background = 0;
        int most = -1;
        // Only a strictly larger count replaces the current one, and std::map runs in key order,
        // so on a tie the lower RGB value becomes the background.
        for (const auto& [c, n] : counts)
            if (n > most) most = n, background = c;
        // Starts at 1:1, the contrast of a colour with itself. An area of one colour keeps ratio 1
        // and is reported as below 4.5.
        double best = 1;
        QRgb text = background;
        for (const auto& [c, n] : counts)
            if (contrast(c, background) > best) best = contrast(c, background), text = c;
        ++seen;
        if (best < 4.5)
            poor.push_back(textOf(w).toStdString() + " (" + QColor(text).name().toStdString() + " on " +
                           QColor(background).name().toStdString() + ", " + std::to_string(best) + ":1)");
    }
    // A grab with no text at all must fail, rather than pass with an empty list.
    if (seen == 0) poor.push_back("no text seen at all");
    return poor;
}

void clickSeen(QWidget* w) {
    ASSERT_TRUE(w->isVisible() && !w->size().isEmpty());
    const QPoint at = w->rect().center();
    // The widget must be the one on top at its centre, so the click lands where an operator's
    // would.
    ASSERT_EQ(QApplication::widgetAt(w->mapToGlobal(at)), w) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Every text of the console's pages and of its message boxes can be read on its own background:
// the console is opened from Settings > GPS Control, each page chosen by its tab, and a receiver's answer
// brings up "GPS 1 OK".
TEST_F(ConsoleMainWindow, EveryTextOfThePagesAndBoxesIsReadable) {
    TMainForm form;
    form.ConsoleClock = &clock;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.MenuLeica);
    // The console is opened by clicking the menu entry, not by triggering the action.
    ASSERT_TRUE(clickMenuEntry(form, form.MenuLeica));
    ASSERT_TRUE(QTest::qWaitFor([] { return LeicaConfig && LeicaConfig->isVisible(); }, testwait::scaledMs(5000)));
    TLeicaConfig& console = *LeicaConfig;
    // Both replies are registered before any page sends its command.
    leica.reply("GSV", FakeLeica::ack("GSV,0"));
    leica.reply("CTL", FakeLeica::ack("CTL,0"));
    QTabBar* tabs = console.PageControl1->tabBar();
    // A page is chosen by its tab once the exchange of the last one is over.
    const auto choosePage = [&](QWidget* page) {
        // The previous page's exchange must end, and the page control must be enabled again,
        // before the next tab is clicked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !console.Busy() && console.PageControl1->isEnabled(); },
                                    testwait::scaledMs(5000)));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(console.PageControl1->indexOf(page)).center());
        ASSERT_EQ(console.PageControl1->currentWidget(), page);
    };
    const auto boxesReadable = [&] {
        for (QMessageBox* box : console.findChildren<QMessageBox*>())
            if (box->isVisible()) {
                EXPECT_EQ(unreadableTexts(*box), std::vector<std::string>{}) << box->text().toStdString();
            }
    };
    // "GPS 1 OK", the receiver's answer to "N-trip connect".
    choosePage(console.TabSheetSetup);
    clickSeen(console.NtripConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(console, "GPS 1 OK") != nullptr; }, testwait::scaledMs(5000)));
    boxesReadable();
    closeBoxes(console);
    // The satellite pages with satellites in view: the counts and status texts filled.
    choosePage(console.TabSheetSkyplot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.Timer1->isActive(); }, testwait::scaledMs(5000)));
    boxesReadable();
    closeBoxes(console);
    // Satellites in view, so the counts and status labels have text to measure.
    leica.line().send("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*7A\r\n"
                      "$GLGSV,3,3,09,80,50,60,30*11\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.Label11->text().isEmpty() && !console.Label4->text().isEmpty(); },
                                testwait::scaledMs(5000)));
    // The legend's colour bars beside their texts: the colours of the plot's dots.
    const QImage sky = console.grab().toImage();
    for (auto [name, colour] : {std::pair{"Label6", QColor(128, 0, 0)}, std::pair{"Label7", QColor(0, 128, 0)},
                                std::pair{"Label8", QColor(128, 128, 128)}}) {
        auto* label = console.findChild<QLabel*>(name);
        ASSERT_TRUE(label && label->isVisible()) << name;
        // Four pixels into each legend label at mid height lies the colour bar, which must match
        // the dot colours of the plot.
        const QPoint bar = label->mapTo(&console, QPoint(4, label->height() / 2)) * sky.devicePixelRatio();
        EXPECT_EQ(sky.pixelColor(bar), colour) << name;
    }
    for (QWidget* page : {console.TabSheetSkyplot, console.TabSheetSatelliteData, console.TabSheetSetup,
                          console.TabSheetGeneral}) {
        // Skyplot is already current, so the loop clicks a tab only for the other pages.
        if (console.PageControl1->currentWidget() != page) choosePage(page);
        QCoreApplication::processEvents();
        EXPECT_EQ(unreadableTexts(console), std::vector<std::string>{}) << page->objectName().toStdString();
        boxesReadable();
        closeBoxes(console);
    }
    // The file choice of "Send file to receiver" and the box of "ActivateFW" without a firmware file,
    // once a memory is chosen in the drop-down list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.Busy(); }, testwait::scaledMs(5000)));
    clickSeen(console.ComboBox1);
    QAbstractItemView* list = console.ComboBox1->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, testwait::scaledMs(5000)));
    // The open list is the focused window: the first entry by the keys.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup && popup->windowHandle());
    QTest::keyClick(popup->windowHandle(), Qt::Key_Down);
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    // "Send file" is enabled only after a memory is chosen and the list has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.Button6->isEnabled() && !list->isVisible(); }, testwait::scaledMs(5000)));
    clickSeen(console.Button6);
    QFileDialog* files = nullptr;
    // The file dialog is looked up as a child of the console and measured for contrast like the
    // pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (files = console.findChild<QFileDialog*>()) && files->isVisible(); },
                                testwait::scaledMs(5000)));
    EXPECT_EQ(unreadableTexts(*files), std::vector<std::string>{});
    files->reject();
    // With no firmware file chosen, ActivateFW brings a box instead of sending anything.
    clickSeen(console.ButtonActivateFW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxWith(console, "No firmware file (*.fw) selected !") != nullptr; },
                                testwait::scaledMs(5000)));
    boxesReadable();
    closeBoxes(console);
    clickSeen(console.Exit);
    EXPECT_FALSE(console.isVisible());
}

}  // namespace
