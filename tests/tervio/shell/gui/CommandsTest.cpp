// The main window's commands as the operator uses them: the machine-control program's button, the
// receiver utility, Open ini file (its text editor, or why there is none), Shutdown with its
// command, the external-programs menu, the bucket-edge buttons, the guidance panels, the sounds,
// the point size and the profile viewer.
#include "FakeMachine.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "FastTGLLines.h"
#include "scene/Objects.h"

#include "../../support/EditorsOnPath.h"
#include "../../support/LinkPeerFolder.h"
#include "../../support/MainWindowTest.h"
#include "../../support/MenuClick.h"
#include "../../support/MessageBoxWatch.h"
#include "../../support/RecordingServices.h"
#include "../../support/ModalAnswer.h"
#include "../../support/TempFolder.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for the sound service: each path given to Play is kept, in call order, so the sounds
// test can compare the exact files asked for.
struct FakeSounds : ISoundPlayer {
    std::vector<std::string> played;
    void Play(const std::string& file) override { played.push_back(file); }
};

// Presses a button of the next message box that offers it (boxes of the start-up, such as a
// missing machine model, are passed over); `then` runs after the press.
void answerBox(QMessageBox::StandardButton answer, std::string* text = nullptr, std::function<void()> then = {}) {
    // The filter takes the first message box that has the requested button, so a box that lacks it
    // (an Ok-only notice, say) is left for others; the text is read before the click, while the
    // box is still whole.
    answerModalWhere<QMessageBox>([answer](QMessageBox& box) { return box.button(answer) != nullptr; },
                                  [answer, text, then](QMessageBox& box) {
                                      if (text) *text = box.text().toStdString();
                                      box.button(answer)->click();
                                      // The follow-up runs only after the press, so an answer set
                                      // up here applies to a box that the first answer leads to,
                                      // not to the first box itself.
                                      if (then) then();
                                  });
}

// Each test builds its own main window; tests that need other settings rewrite Trendal.ini in
// `home` before calling create().
class CommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Baseline settings for every test; a test that writes Trendal.ini again replaces all of
        // these keys, so each such test repeats the ones it still needs.
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    }
    // The form with fakes for the desktop; `started` runs the delayed start first.
    void create(bool started = false) {
        form = std::make_unique<TMainForm>();
        // The fixture keeps plain pointers to the fakes while the form's services own them after
        // reset; they stay usable only as long as the form holds them.
        programs = new RecordingPrograms;
        windows = new RecordingWindows;
        sounds = new FakeSounds;
        form->Services.Programs.reset(programs);
        form->Services.Windows.reset(windows);
        form->Services.Sounds.reset(sounds);
        // With `started` the test waits up to a scaled 15 s for StartingUp to reach 0; without it
        // the start-up may still be running while the test goes on.
        form->show();
        if (started) {
            ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        }
        closeOpenBoxes();
    }
    // The start-up's own notices (no machine model in the test folder) are not the commands'.
    static void closeOpenBoxes() {
        // Events are run first so that boxes queued during start-up are on screen before the scan;
        // only visible boxes are closed.
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
    }
    std::unique_ptr<TMainForm> form;
    RecordingPrograms* programs = nullptr;
    RecordingWindows* windows = nullptr;
    FakeSounds* sounds = nullptr;
};

TEST_F(CommandsTest, MachineButtonRaisesOrStartsTheConfiguredProgramByModelType) {
    const std::string ondrel = home.write("bin/ondrel", "#!/bin/sh\n");
    const std::string dozer = home.write("bin/ondrelbd", "#!/bin/sh\n");
    // Language=3 makes the question come in Finnish (checked below), and [Programs] gives the two
    // scripts whose paths the rows expect to be started.
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nLanguage=3\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n[Programs]\r\nOndrel=" +
                                  ondrel + "\r\nOndrelBulldozer=" + dozer + "\r\n");
    create();
    // `asked` is the window names searched for, `found` says whether that window exists, and
    // `started` is each program with its arguments. For example, model 6 on system 1 searches
    // "Ondrel", finds nothing and, answered Yes, starts ondrel with "wheelloader"; model 3 on
    // system 3 searches "Bulldozer" and starts ondrelbd with no arguments.
    struct Row {
        const char* what;
        int model, system;
        bool running;
        QMessageBox::StandardButton answer;
        std::vector<std::string> asked;
        std::vector<std::pair<std::string, std::vector<std::string>>> started;
    };
    const Row rows[] = {
        {"excavator running: raised", 0, 1, true, QMessageBox::NoButton, {"Ondrel"}, {}},
        {"excavator started", 0, 1, false, QMessageBox::Yes, {"Ondrel"}, {{ondrel, {"GPS"}}}},
        {"excavator declined", 0, 1, false, QMessageBox::No, {"Ondrel"}, {}},
        {"wheel loader", 6, 1, false, QMessageBox::Yes, {"Ondrel"}, {{ondrel, {"wheelloader"}}}},
        {"bulldozer on system 3", 3, 3, false, QMessageBox::Yes, {"Bulldozer"}, {{dozer, {}}}},
        {"bulldozer on another system", 3, 1, false, QMessageBox::NoButton, {}, {}},
        {"another model", 2, 3, false, QMessageBox::NoButton, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MainSettings().ModelType = r.model;
        MainSettings().ExaSyst = r.system;
        // The recorders are cleared on each row so each row's expectations see only its own click.
        windows->asked.clear();
        windows->found = r.running;
        programs->started.clear();
        std::string question;
        // The answer is set up before the click because the question is modal and the click
        // returns only once it is answered.
        if (r.answer != QMessageBox::NoButton) answerBox(r.answer, &question);
        form->ButtonOndrel->click();
        EXPECT_EQ(windows->asked, r.asked);
        EXPECT_EQ(programs->started, r.started);
        if (r.answer != QMessageBox::NoButton) {
            EXPECT_EQ(question, "Ondrel ei k\u00e4ynniss\u00e4 - k\u00e4ynnistet\u00e4\u00e4nk\u00f6 ?") << "language 3 asks in Finnish";
        }
    }
}

// A blade machine on the pipe-laying system: the button sends the machine program one record of
// type 2 and starts nothing.
TEST_F(CommandsTest, MachineButtonOfABladeMachineSendsTheMachineProgramARecordOfType2) {
    using namespace std::chrono_literals;
    // The fake machine program works in a link folder of its own; the form is started with
    // ExaSyst=9 and ModelType=3 read from the file, which the asserts confirm.
    const LinkPeerFolder folder;
    fakemachine::FakeMachine machine{folder.path()};
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=9\r\nModelType=3\r\nComGPS=0\r\nComHalvoric=0\r\n");
    create(true);
    ASSERT_EQ(MainSettings().ExaSyst, 9);
    ASSERT_EQ(MainSettings().ModelType, 3);
    // The link writes once the machine program has said who it is (a machine record).
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.waitForReaders(1, 0ms); }, testwait::scaledMs(10000)));
    // The machine record is sent again on every try, 50 ms apart, until the link has opened its
    // writing side, up to a scaled 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        machine.send(fakemachine::machineRecord({}));
        QTest::qWait(50);
        return machine.waitForWriters(1, 0ms);
    }, testwait::scaledMs(10000))) << "the link never opened its writing side";
    // Collects only the records of type 2 from all that the fake machine has received so far.
    const auto type2 = [&] {
        std::vector<fakemachine::Received> out;
        for (const fakemachine::Received& r : machine.received())
            if (r.type == 2) out.push_back(r);
        return out;
    };
    // Nothing of type 2 before the click, so the record found afterwards comes from the click.
    ASSERT_TRUE(type2().empty());
    form->ButtonOndrel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !type2().empty(); }, testwait::scaledMs(5000)));
    const std::vector<fakemachine::Received> sent = type2();
    // Exactly one record: a second one from the same click would fail here.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].valid) << sent[0].problem;
    EXPECT_TRUE(windows->asked.empty());
    EXPECT_TRUE(programs->started.empty());
    for (const fakemachine::Received& r : machine.received()) EXPECT_TRUE(r.valid) << r.type << ": " << r.problem;
}

TEST_F(CommandsTest, MachineButtonWithoutAConfiguredProgramSaysSo) {
    create();
    MainSettings().ModelType = 0;
    std::string said;
    // The first box is answered Yes; only then is the Ok box that follows answered, and its text
    // must name the missing key, as the fixture's file has no [Programs] section.
    answerBox(QMessageBox::Yes, nullptr, [&said] { answerBox(QMessageBox::Ok, &said); });
    form->ButtonOndrel->click();
    EXPECT_TRUE(programs->started.empty());
    EXPECT_NE(said.find("[Programs] Ondrel"), std::string::npos) << said;
}

TEST_F(CommandsTest, ReceiverUtilityStopsGuidanceVisiblyUntilTheTimerRunsAgain) {
    // UseLibSatio is turned off both in the file and in memory, so the receiver utility goes
    // through the window search ("PCVIEW").
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nUseLibSatio=0\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    create();
    MainSettings().UseLibSatio = false;
    windows->found = true;
    form->findChild<QAction*>("MenuTopcon")->trigger();
    EXPECT_EQ(windows->asked, (std::vector<std::string>{"PCVIEW"}));
    EXPECT_FALSE(form->TimerMain->isActive());
    EXPECT_TRUE(form->LabelGuidanceStopped->isVisible());
    // The command left the main timer stopped; starting it again must hide the stopped label
    // within a scaled 5 s.
    form->TimerMain->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->LabelGuidanceStopped->isVisible(); }, testwait::scaledMs(5000)));
}

// Settings > "Open ini file", clicked, with the real starter and no desktop session: the settings
// file goes to the first windowed text editor on PATH that starts; where none does, a box says so
// and names the file. A terminal editor named by VISUAL or EDITOR is never started.
TEST_F(CommandsTest, OpenIniFileOpensTheSettingsFileInATextEditorOrSaysWhyNot) {
    create();
    // The real program starter replaces the recorder, and the fixture pointer is cleared so it no
    // longer points at the replaced object.
    form->Services.Programs = DesktopCommandServices().Programs;
    programs = nullptr;
    const std::string ini = IniState().IniFileName;
    // The settings file name must be known because every box text embeds it.
    ASSERT_FALSE(ini.empty());
    struct Row {
        const char* what;
        std::function<void(EditorsOnPath&)> put;
        const char* started;   // the editor given the file, or null
        std::string box;       // what the box says, the folder of the editors as "<bin>"; empty: no box
    };
    const Row rows[] = {
        {"an editor on PATH", [](EditorsOnPath& e) { e.add("mousepad", TERVIO_ARGWRITER); },
         "mousepad", ""},
        {"the first editor found cannot start, a later one can",
         [](EditorsOnPath& e) {
             e.addBroken("mousepad");
             e.add("xedit", TERVIO_ARGWRITER);
         },
         "xedit", ""},
        {"the only editor found cannot start", [](EditorsOnPath& e) { e.addBroken("gedit"); },
         nullptr, "The text editor <bin>/gedit could not be started to open the settings file (" + ini + ")."},
        {"no editor", [](EditorsOnPath&) {}, nullptr,
         "No text editor can be started on this machine to open the settings file (" + ini + ")."},
        {"only terminal editors, named by VISUAL and EDITOR",
         [this](EditorsOnPath& e) {
             const std::string vi = home.file("terminal/vi");
             std::filesystem::create_directories(home.file("terminal"));
             std::filesystem::copy_file(TERVIO_ARGWRITER, vi);
             e.set("VISUAL", vi);
             e.set("EDITOR", vi);
         },
         nullptr, "No text editor can be started on this machine to open the settings file (" + ini + ")."},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets its own folder (bin1, bin2, …), so an args file left by an earlier row
        // cannot satisfy a later one.
        const std::string bin = home.file("bin" + std::to_string(++n));
        EditorsOnPath editors(bin);
        r.put(editors);
        MessageBoxWatch boxes;
        boxes.start();
        ASSERT_TRUE(clickMenuEntry(*form, form->findChild<QAction*>("Openinifile1")));
        if (r.started) {
            // The argument writer records one line per argument in "<name>.args" beside itself;
            // here the only line is the settings file path.
            const std::string args = bin + "/" + r.started + ".args";
            EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(args); }, testwait::scaledMs(10000)))
                << "the editor was not started";
            EXPECT_EQ(TempFolder::read(args), ini + "\n");
        }
        QApplication::processEvents();
        boxes.stop();
        std::string box = r.box;
        // "<bin>" is five characters, and it is replaced by this row's folder; for example, in row
        // 3 the expected box names bin3/gedit.
        if (const size_t at = box.find("<bin>"); at != std::string::npos) box.replace(at, 5, bin);
        // A row with an empty box text expects no box at all; otherwise exactly one, seen as
        // "Tervio: " followed by the text.
        EXPECT_EQ(boxes.boxes, box.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Tervio: " + box});
        // Checked on every row, not only the VISUAL/EDITOR one, so no row may start the terminal
        // editor.
        EXPECT_FALSE(std::filesystem::exists(home.file("terminal/vi.args"))) << "a terminal editor was started";
    }
}

// The real starter: the shut-down command and an apps/ program reach a program built for the test.
TEST_F(CommandsTest, ShutdownCommandAndExternalProgramRunWithTheirArguments) {
    namespace fs = std::filesystem;
    const std::string writer = home.file("bin/argwriter");
    fs::create_directories(home.file("bin"));
    fs::copy_file(TERVIO_ARGWRITER, writer);
    fs::create_directories(home.file("apps"));
    fs::copy_file(TERVIO_ARGWRITER, home.file("apps/recorder"));
    // A plain text file in apps/ must not become a menu entry; only "recorder" may follow
    // Operations.
    home.write("apps/notes.txt", "not a program");
    // The quotes keep "two words" as one argument, so the writer records two lines: "two words"
    // and "plain".
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\nShutdownCmd=" + writer +
                                  " \"two words\" plain\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n");
    // A form of its own, with no fakes installed, so the real starter runs both programs.
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    auto* nsm = form.menuBar()->findChild<QMenu*>("NSM");
    ASSERT_TRUE(nsm) << "apps/ makes the external-programs menu";
    QStringList captions;
    for (QAction* a : nsm->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Operations", "recorder"})) << "the field tools first, then the programs";
    EXPECT_FALSE(form.menuBar()->actions().contains(form.Operation1)) << "the menu bar's own Operations item goes";
    nsm->findChild<QAction*>("App2")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(home.file("apps/recorder.args")); }, testwait::scaledMs(10000)));
    // An empty args file means the program was started with no arguments.
    EXPECT_EQ(TempFolder::read(home.file("apps/recorder.args")), "");

    form.findChild<QAction*>("Shutdown1")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(writer + ".args"); }, testwait::scaledMs(10000)));
    EXPECT_EQ(TempFolder::read(writer + ".args"), "two words\nplain\n");
}

TEST_F(CommandsTest, EmptyAppsFolderMakesAMenuWithNoPrograms) {
    std::filesystem::create_directories(home.file("apps"));
    create(true);
    auto* nsm = form->menuBar()->findChild<QMenu*>("NSM");
    ASSERT_TRUE(nsm);
    // An empty apps/ folder still makes the menu, but it holds only the field-tools entry and
    // separators.
    for (QAction* a : nsm->actions()) EXPECT_TRUE(a->isSeparator() || a->objectName() == "Operation1") << a->text().toStdString();
}

TEST_F(CommandsTest, NoAppsFolderNoMenu) {
    create(true);
    EXPECT_FALSE(form->menuBar()->findChild<QMenu*>("NSM"));
}

TEST_F(CommandsTest, BucketEdgeButtonsCycleAndTheStoredOneIsJournalled) {
    create(true);
    form->BucketEdge = -1;
    std::vector<int> seen;
    // Starting from -1, the button steps through 0, 1 and back to -1.
    for (int i = 0; i < 3; ++i) {
        form->ButtonBucketEdge->click();
        seen.push_back(form->BucketEdge);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, -1}));
    // With the question allowed, a click asks first, and No leaves the edge at -1.
    MainSettings().AllowBucketQuestion = 1;
    answerBox(QMessageBox::No);
    form->ButtonBucketEdge->click();
    EXPECT_EQ(form->BucketEdge, -1) << "No keeps the edge";

    // The bucket button sets edge 0, renames itself "Bucket C", and stores the value both in the
    // settings file and in the journal.
    form->ButtonBucket->click();
    EXPECT_EQ(form->BucketEdge, 0);
    EXPECT_EQ(form->ButtonBucket->text(), "Bucket C");
    EXPECT_EQ(IniReadRaw("Common", "BucketEdge", IniState().IniFileName), "0");
    EXPECT_NE(TempFolder::read(IniState().JournalFileName).find("BucketEdge"), std::string::npos);
}

TEST_F(CommandsTest, PanelClicksSwitchTheirAlternativeTexts) {
    create(true);
    struct Row {
        const char* panel;
        bool TMainForm::*flag;
    };
    // Each row pairs a panel's name with the member flag it toggles, read through a pointer to
    // member; two clicks must bring the flag back.
    for (const Row& r : {Row{"PanelHeading", &TMainForm::HeadingPanelAlt}, Row{"PanelPLine", &TMainForm::PLinePanelAlt},
                         Row{"PanelSline", &TMainForm::SLinePanelAlt}, Row{"PanelGPS", &TMainForm::GpsPanelAlt},
                         Row{"PaneldZline", &TMainForm::ZLinePanelAlt}}) {
        SCOPED_TRACE(r.panel);
        QWidget* panel = form->TabWidgets[r.panel];
        const bool before = (*form).*r.flag;
        QTest::mouseClick(panel, Qt::LeftButton);
        EXPECT_NE((*form).*r.flag, before);
        QTest::mouseClick(panel, Qt::LeftButton);
        EXPECT_EQ((*form).*r.flag, before);
    }
    // A click on the heading panel starts the direction calculation again from the antenna.
    MainState().HeadingSource = 2;
    GuidanceState().CentreWatch.State = 0;
    QTest::mouseClick(form->TabWidgets["PanelHeading"], Qt::LeftButton);
    EXPECT_EQ(MainState().HeadingSource, 1);
    EXPECT_EQ(GuidanceState().CentreWatch.State, 3);
    // The point panel of the line tab says the bucket height in its alternative form.
    form->TabBar->setCurrentIndex(TabLine);
    QTest::mouseClick(form->TabWidgets["PanelPLine"], Qt::LeftButton);
    auto* pline = static_cast<QLabel*>(form->TabWidgets["PanelPLine"]);
    // The text is waited for, up to a scaled 5 s, rather than read at once after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pline->text().startsWith("Z "); }, testwait::scaledMs(5000)))
        << pline->text().toStdString();
}

TEST_F(CommandsTest, SoundsPlayTheirFilesFromTheProgramFolder) {
    create();
    // Kinds 0 to 3 map to files under media/; kind 7 maps to Laser.wav in the program folder
    // itself, which in these tests is `home`.
    for (int kind : {0, 1, 2, 3, 7}) form->MakeSomeNoice(kind);
    const std::string base = home.path().string() + "/";
    EXPECT_EQ(sounds->played, (std::vector<std::string>{base + "media/laser.wav", base + "media/tada.wav",
                                                         base + "media/chimes.wav", base + "media/notify.wav",
                                                         base + "Laser.wav"}));
    // The desktop's player ignores a file that is not there.
    form->Services.Sounds = DesktopCommandServices().Sounds;
    form->MakeSomeNoice(1);
}

TEST_F(CommandsTest, PointSizeEntriesSetTheSizeAndOtherSendersOnlyApplyIt) {
    create(true);
    form->findChild<QAction*>("PointNormal")->trigger();
    EXPECT_EQ(Setting.PointSize, 30);
    // A sender other than a point-size entry keeps 30, the size the Normal entry set.
    form->PointSizeClick(form->ButtonBucket);
    EXPECT_EQ(Setting.PointSize, 30) << "another sender keeps the size";
    form->findChild<QAction*>("PointHuge")->trigger();
    EXPECT_EQ(Setting.PointSize, 100);
    // Choosing Huge checks it and unchecks Normal, so only one size is checked.
    EXPECT_TRUE(form->findChild<QAction*>("PointHuge")->isChecked());
    EXPECT_FALSE(form->findChild<QAction*>("PointNormal")->isChecked());
}

// The stored profile kind comes back as stored; clicks then go on from it.
TEST_F(CommandsTest, ProfileViewerKeepsTheStoredKindAndCyclesOnClicks) {
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nComGPS=0\r\nComHalvoric=0\r\n[Settings]\r\nDualView=1\r\nDualViewType=2\r\n");
    create(true);
    EXPECT_EQ(Setting.DualViewType, 2);
    EXPECT_TRUE(form->ProfileLines[4]->visible);
    EXPECT_FALSE(form->ProfileLines[0]->visible);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(form->GLSceneViewerProfile, Qt::LeftButton);
        seen.push_back(Setting.DualViewType);
    }
    // From the stored kind 2, clicks give 3, 4, 1 and then 3; once left, kind 2 is not reached
    // again by clicking.
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 1, 3}));
    // Kind 3, the last kind reached, shows one profile viewer, so the second viewer stays hidden.
    EXPECT_FALSE(form->GLSceneViewerProfile2->isVisible()) << "one viewer for kind 3";
}

// Survey system: each click steps the survey zoom, which the guidance steps give the cameras.
TEST_F(CommandsTest, SurveyProfileClicksStepTheZoomThatGuidanceApplies) {
    // ExaSyst=7 makes clicks step the survey zoom instead of the profile kind, which stays 2 on
    // every click.
    home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=7\r\nComGPS=0\r\nComHalvoric=0\r\n[Settings]\r\nDualView=1\r\n");
    create(true);
    std::vector<int> zooms;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(form->GLSceneViewerProfile, Qt::LeftButton);
        zooms.push_back(form->SurveyProfileZoom);
        EXPECT_EQ(Setting.DualViewType, 2);
    }
    // The zoom goes up by 3 per click and wraps after 9, so 3, 6, 9, 0.
    EXPECT_EQ(zooms, (std::vector<int>{3, 6, 9, 0}));
    // A fifth click sets the zoom to 3 again; the camera takes it only when the guidance steps
    // run, hence the wait of up to a scaled 10 s.
    QTest::mouseClick(form->GLSceneViewerProfile, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->GLCameraProfile->focalLength == 3; }, testwait::scaledMs(10000)))
        << form->GLCameraProfile->focalLength;
}

}  // namespace
