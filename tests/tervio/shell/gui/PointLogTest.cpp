// Point logging in the running main window on the demo project: the Save button, the log buttons
// of the project's descriptor, a press on a status panel, the bad-accuracy question, the code
// entry on the keypad, the automatic export by count, the housekeeping timer's location file and
// timed export, the export form of Project > "Export Collected Points" with its upload, and the
// terrain colouring's painter tiles.
#include "AccuracyControlForm.h"
#include "ExportLogPoints.h"
#include "IniLang.h"
#include "Localisation.h"
#include "FastTGLDisk.h"
#include "FtpTransfer.h"
#include "GuidanceStep.h"
#include "SplashForm.h"
#include "Housekeeping.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "TerrainForm.h"
#include "Transformation.h"
#include "GPS.h"

#include "../../support/FtpPeer.h"
#include "../../support/Keypad.h"
#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "WaitFor.h"

#include <algorithm>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2026-12-13 10:20:30 local time.
std::chrono::system_clock::time_point FixedNow() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 10;
    t.tm_min = 20;
    t.tm_sec = 30;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Counts the lines of a file.
size_t lineCount(const std::string& path) {
    std::istringstream in(TempFolder::read(path));
    size_t n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
}

// Answers the message box that says `text` with `button` once it is up, and counts it in `seen`
// (other boxes, such as start-up notes, are left alone).
void answerBox(const QString& text, QMessageBox::StandardButton button, int& seen) {
    answerModalWhere<QMessageBox>([text, button](QMessageBox& box) { return box.text() == text && box.button(button); },
                                  [button, &seen](QMessageBox& box) {
                                      ++seen;
                                      box.button(button)->click();
                                  },
                                  20000);
}

class PointLog : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Templates", home.path() / "Templates", fs::copy_options::recursive);
    }
    std::unique_ptr<TMainForm> start(const std::string& extra = "", const std::string& common = "") {
        home.write("Trendal.ini",
                   "[Common]\r\n" + common + "GpsType=4\r\nCurrentCode=5\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n[HalvoricExcavator]\r\nMachineID=M1\r\n"
                   "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n" + extra);
        auto form = std::make_unique<TMainForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        IniState().Now = FixedNow;
        // The simulated machine has no RTK fix: the once-a-second step paints the bucket
        // coordinates red, which asks before every manual point. The tests that want the
        // question paint it themselves.
        form->TimerMain->stop();
        form->TabWidgets["LabelBucketX"]->setStyleSheet("");
        return form;
    }
    std::string logPath() const { return home.file("Road/Demo/PointsLog.csv"); }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream in(TempFolder::read(logPath()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static QPushButton* button(TMainForm& f, const std::string& name) {
        return static_cast<QPushButton*>(f.TabWidgets[name]);
    }
    // The row the bucket position gives now, with `number` and `code`.
    static std::string expectedRow(int number, const std::string& code) {
        const TGuidanceState& g = GuidanceState();
        char xyz[160];
        std::snprintf(xyz, sizeof xyz, "%.3f,%.3f,%.3f,%.1f", g.BucketPos.X, g.BucketPos.Y,
                      g.BucketPos.Z - Transformation().TranslationParams.AltDiff, GpsData[0].Dop);
        return "," + std::to_string(number) + "," + code + "," + xyz + ", ,M1,2026-12-13 10:20:30\r";
    }
};

TEST_F(PointLog, SaveButtonAppendsAPointRowAndAMarker) {
    auto form = start();
    ASSERT_TRUE(form->Terrain && form->Terrain->ContainerPoint);
    const int markers = form->Terrain->ContainerPoint->childCount();
    const size_t before = logLines().size();
    button(*form, "ButtonSavePosition")->click();
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), expectedRow(1, "5"));
    EXPECT_EQ(lines.front(), "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r");
    EXPECT_EQ(MainState().PointNo, 1);
    EXPECT_EQ(button(*form, "ButtonSavePosition")->text(), "Save pos:1");
    EXPECT_EQ(form->Terrain->ContainerPoint->childCount(), markers + 1);
    // The next start continues the numbers.
    form.reset();
    form = start();
    button(*form, "ButtonSavePosition")->click();
    EXPECT_EQ(logLines().back(), expectedRow(2, "5"));
}

TEST_F(PointLog, DescriptorButtonsLogTheirCodes) {
    home.write("Road/Demo/site.desc", "[Button1]\r\nVisible=0\r\n[Button2]\r\nVisible=1\r\nName=Pipe\r\nCode=7\r\n"
                                      "[Button3]\r\nVisible=0\r\n[Button4]\r\nVisible=0\r\n");
    auto form = start();
    EXPECT_EQ(form->LogButtonCount, 1);
    QPushButton* pipe = button(*form, "ButtonSavePos2");
    EXPECT_EQ(pipe->text(), "Pipe");
    EXPECT_EQ(pipe->toolTip(), "1");
    EXPECT_EQ(button(*form, "ButtonSavePos1")->toolTip(), "0");
    pipe->click();
    EXPECT_EQ(logLines().back(), expectedRow(1, "7"));
    EXPECT_EQ(MainSettings().CurrentCode, "7");
    auto* marker = dynamic_cast<scene::DiskNode*>(
        form->Terrain->ContainerPoint->child(form->Terrain->ContainerPoint->childCount() - 1));
    EXPECT_NE(marker, nullptr);
}

TEST_F(PointLog, PanelPressLogsAndTheTimedStepLogsCode10000) {
    auto form = start();
    QWidget* panel = form->TabWidgets["PanelS"];
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    const platform::Millis beforePress = platform::steadyClock().nowMs();
    QCoreApplication::sendEvent(panel, &press);
    const platform::Millis down = platform::steadyClock().nowMs();
    ASSERT_TRUE(QTest::qWaitFor([down] { return platform::steadyClock().nowMs() >= down + 50; }, testwait::scaledMs(2000)));
    QCoreApplication::sendEvent(panel, &release);
    const platform::Millis afterRelease = platform::steadyClock().nowMs();
    EXPECT_EQ(logLines().back(), expectedRow(1, "5"));
    // The time between this press and its release, however long the machine took for them.
    const qlonglong held = button(*form, "ButtonSavePosition")->toolTip().toLongLong();
    EXPECT_GE(held, 50);
    EXPECT_LE(held, afterRelease - beforePress);
    // The once-a-second step's timed point: the window as sender, no marker, code "10000".
    const int markers = form->Terrain->ContainerPoint->childCount();
    form->ButtonSavePositionClick(form.get());
    EXPECT_EQ(logLines().back(), expectedRow(2, "10000"));
    EXPECT_EQ(form->Terrain->ContainerPoint->childCount(), markers);
}

TEST_F(PointLog, BadAccuracyAsksAndNoLogsNothing) {
    auto form = start();
    form->TabWidgets["LabelBucketX"]->setStyleSheet("background: #ff0000; color: black;");
    const size_t before = logLines().size();
    int asked = 0;
    answerBox("Bad accuracy, save anyway?", QMessageBox::No, asked);
    button(*form, "ButtonSavePosition")->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(logLines().size(), before);
    answerBox("Bad accuracy, save anyway?", QMessageBox::Yes, asked);
    button(*form, "ButtonSavePosition")->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(logLines().size(), before + 1) << "only the Yes logged";
}

// A translation reaches the question, the Save button's caption and the accuracy reminder.
TEST_F(PointLog, TheSaveTextsAndTheReminderSpeakTheChosenLanguage) {
    home.write("translations/ISO-639-2.dat", "ger|deu|de|German||1252\r\n");
    home.write("translations/ger.lng", "[FormLanguagetemp]\r\nFormLanguagetemp.LabelBadAccuracy.Caption=Schlechte Genauigkeit\r\n"
                                       "FormLanguagetemp.LabelSavePosition.Caption=Punkt:\r\n"
                                       "FormLanguagetemp.LabelAccuracyCheck1.Caption=Zuletzt gepr\xFC" "ft vor\r\n"
                                       "FormLanguagetemp.LabelAccuracyCheck2.Caption=Tagen.\r\n");
    TempFolder shared;
    ::setenv("HALVORIC_SHARED", shared.path().c_str(), 1);
    const fs::path accuracyLog = shared.write("logs/accuracy.log", "header\r\n");
    fs::last_write_time(accuracyLog, fs::file_time_type::clock::now() - std::chrono::hours(24 * 3 + 1));
    auto form = start("", "Language=6\r\nAccuracyCheckInterval=1\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->FormLanguagetemp->Text("LabelSavePosition") == "Punkt:"; },
                                testwait::scaledMs(10000)))
        << "the language of the settings applies at the delayed start";
    form->TabWidgets["LabelBucketX"]->setStyleSheet("background: #ff0000; color: black;");
    int asked = 0;
    answerBox("Schlechte Genauigkeit?", QMessageBox::Yes, asked);
    // The operator picks the logging panel's tab, then touches Save where it is shown.
    const QRect tab = form->TabBar->tabRect(5);
    ASSERT_FALSE(tab.isEmpty()) << "the logging panel's tab";
    clickAt(form.get(), form->TabBar->mapTo(form.get(), tab.center()));
    QPushButton* save = button(*form, "ButtonSavePosition");
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isVisible(); }, testwait::scaledMs(3000))) << "the logging panel";
    ASSERT_EQ(unreachable(save, form.get()), "") << "the Save button";
    clickOn(form.get(), save);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(save->text(), "Punkt:1");
    std::vector<QString> messages;
    form->FormAccuracyControl->Message = [&](const QString&, const QString& text) { messages.push_back(text); };
    form->FormAccuracyControl->ReminderTick();
    EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8("Zuletzt gepr\xC3\xBC" "ft vor 3 Tagen.")});
    ::unsetenv("HALVORIC_SHARED");
    form.reset();
    LanguageState() = TLanguageState{};
}

TEST_F(PointLog, MissingLogIsReportedAndTheNumberStays) {
    auto form = start();
    fs::remove(logPath());
    int shown = 0;
    answerBox("PointsLog.csv is not accessible!!!", QMessageBox::Ok, shown);
    button(*form, "ButtonSavePosition")->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(MainState().PointNo, 0);
    EXPECT_FALSE(fs::exists(logPath()));
}

TEST_F(PointLog, CodeEntryOnTheKeypad) {
    auto form = start();
    typeOnKeypad("123456");
    button(*form, "BBValCode")->click();
    EXPECT_EQ(MainSettings().CurrentCode, "99999");
    EXPECT_EQ(IniReadRaw("Common", "CurrentCode", IniState().IniFileName), "99999");
    EXPECT_TRUE(button(*form, "BBValCode")->text().contains("99999")) << button(*form, "BBValCode")->text().toStdString();
}

TEST_F(PointLog, AutomaticExportByCountWritesIntoLogs) {
    auto form = start("[Settings]\r\nAutomaticExportHD=1\r\nAutomaticExportCount=0\r\nExportFileType=2\r\nCumulativeExport=0\r\n");
    for (int i = 0; i < 9; ++i) button(*form, "ButtonSavePosition")->click();
    EXPECT_FALSE(fs::exists(home.file("Road/Demo/Logs")));
    button(*form, "ButtonSavePosition")->click();
    const std::string name = "M1_1-10_13.12.2026.csv";
    const std::string exported = home.file("Road/Demo/Logs/" + name);
    ASSERT_TRUE(fs::exists(exported));
    std::istringstream in(TempFolder::read(exported));
    int rows = 0;
    for (std::string l; std::getline(in, l);) ++rows;
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(logLines().back().find(name), logLines().back().size() - name.size() - 2) << "the marker row";
    EXPECT_EQ(Setting.AutoExportPointCount, 10);
}

TEST_F(PointLog, HousekeepingTimerWritesTheLocationFileAndExportsWhenDue) {
    const std::string location = home.file("location.ini");
    auto form = start("[LocationIni]\r\nPath=" + location + "\r\n"
                      "[Settings]\r\nAutomaticExportHD=1\r\nAutomaticExportTime=0\r\nExportFileType=0\r\nCumulativeExport=1\r\n");
    ASSERT_TRUE(form->TimerHousekeeping && form->TimerHousekeeping->isActive());
    EXPECT_EQ(form->TimerHousekeeping->interval(), 60000);
    button(*form, "ButtonSavePosition")->click();
    // Two hours after the last export.
    Setting.LastAutoExportTime = 0;
    form->TimerHousekeeping->setInterval(10);
    // The first run creates the missing file, the next one writes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return IniReadRaw("Activity", "active_folder", location) != "?"; },
                                testwait::scaledMs(5000)));
    EXPECT_NE(IniReadRaw("Location", "lat", location), "?");
    EXPECT_EQ(IniReadRaw("Activity", "active_folder", location), MainSettings().LastFilePath);
    EXPECT_TRUE(fs::exists(home.file("Road/Demo/Logs/M1_1-1_13.12.2026.dxf")));
}

// The automatic export uploads the project's Logs folder in the background; a refused login
// leaves the failure flag set, and the housekeeping timer then repeats only the upload.
TEST_F(PointLog, AutomaticExportUploadsToTheServer) {
    if (!ftppeer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed for /usr/bin/python3";
    TempFolder server;
    ftppeer::FtpPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(server.path().string(), error)) << error;
    const std::string settings = "[Settings]\r\nAutomaticExportHD=1\r\nAutomaticExportFTP=1\r\nAutomaticExportCount=0\r\n"
                                 "ExportFileType=1\r\nCumulativeExport=0\r\n[Network]\r\nFtpAddress=" + peer.host() +
                                 "\r\nFtpUser=" + ftppeer::kUser + "\r\n";
    auto form = start(settings);
    Setting.FtpPassword = "wrong";
    int told = 0;
    answerBox("FTP login failed", QMessageBox::Ok, told);
    for (int i = 0; i < 10; ++i) button(*form, "ButtonSavePosition")->click();
    const std::string name = "M1_1-10_13.12.2026.kof";
    ASSERT_TRUE(fs::exists(home.file("Road/Demo/Logs/" + name)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->FtpUploadFailed.load(); }, testwait::scaledMs(15000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, testwait::scaledMs(15000)));
    const std::string remote = server.file("Projects/Demo/Logs/" + name);
    EXPECT_FALSE(fs::exists(remote));
    const size_t rows = logLines().size();
    // The timer's next run: no new export (nothing new was logged), only the upload again.
    Setting.FtpPassword = ftppeer::kPassword;
    form->TimerHousekeeping->setInterval(10);
    // The server creates the file when the transfer begins: the upload is over only when its run ended.
    auto uploadsEnded = [&form] {
        return std::ranges::all_of(form->FtpUploads.Runs, [](const auto& run) { return run.Ended->load(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(remote) && !form->FtpUploadFailed && uploadsEnded(); },
                                testwait::scaledMs(15000)));
    form->TimerHousekeeping->setInterval(60000);
    EXPECT_EQ(TempFolder::read(remote), TempFolder::read(home.file("Road/Demo/Logs/" + name)));
    EXPECT_EQ(logLines().size(), rows) << "no new marker rows";
    EXPECT_EQ(std::distance(fs::directory_iterator(home.file("Road/Demo/Logs")), fs::directory_iterator()), 1);
    // Ended uploads are dropped when the next starts: one more leaves only itself behind.
    ASSERT_TRUE(QTest::qWaitFor(uploadsEnded, testwait::scaledMs(15000)));
    bool done = false;
    form->StartFtpUpload(form->AutomaticFtpParams(), [&done](const TFtpUploadResult&) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, testwait::scaledMs(15000)));
    EXPECT_EQ(form->FtpUploads.Runs.size(), 1u);
}

// A transfer that breaks on the line, by a data connection closed after 60 bytes or one that goes
// silent while the control connection stays open: the main window's status line says so, nothing
// stands on the server under the export's name, and the housekeeping timer's next upload stores
// the whole file.
class BrokenUpload : public PointLog, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Breaks, BrokenUpload, ::testing::Values("--drop-after", "--stall-after"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "--drop-after" ? "Dropped" : "Stalled";
                         });

TEST_P(BrokenUpload, IsShownInTheStatusLineAndRepeatedWhole) {
    if (!ftppeer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed for /usr/bin/python3";
    TempFolder server;
    ftppeer::FtpPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(server.path().string(), error, {GetParam(), "60"})) << error;
    struct Restore {
        TFtpOptions saved = FtpOptions();
        ~Restore() { FtpOptions() = saved; }
    } restore;
    FtpOptions().LowSpeedTimeS = 2;   // the stall is seen after 2 s instead of 10
    auto form = start("[Settings]\r\nAutomaticExportHD=1\r\nAutomaticExportFTP=1\r\nAutomaticExportCount=0\r\n"
                      "ExportFileType=1\r\nCumulativeExport=0\r\n[Network]\r\nFtpAddress=" + peer.host() +
                      "\r\nFtpUser=" + ftppeer::kUser + "\r\n");
    Setting.FtpPassword = ftppeer::kPassword;
    // The operator logs points by pressing a status panel where it is seen.
    QWidget* panel = nullptr;
    for (const char* name : {"PanelS", "PanelP", "PanelSatCount", "PanelGPSLine"}) {
        QWidget* w = form->TabWidgets[name];
        if (!panel && w->isVisible() && !w->size().isEmpty() &&
            QApplication::widgetAt(w->mapToGlobal(w->rect().center())) == w)
            panel = w;
    }
    ASSERT_TRUE(panel) << "no point-logging panel is seen";
    for (int i = 0; i < 10; ++i) QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    const std::string name = "M1_1-10_13.12.2026.kof";
    const std::string local = home.file("Road/Demo/Logs/" + name), remote = server.file("Projects/Demo/Logs/" + name);
    ASSERT_TRUE(fs::exists(local));
    ASSERT_GT(fs::file_size(local), 60u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusLine->text().startsWith("FTP upload failed"); },
                                testwait::scaledMs(20000)))
        << form->StatusLine->text().toStdString();
    EXPECT_TRUE(form->StatusLine->isVisible());
    EXPECT_TRUE(form->StatusLine->text().contains(QString::fromStdString(name))) << form->StatusLine->text().toStdString();
    EXPECT_TRUE(form->FtpUploadFailed);
    EXPECT_FALSE(fs::exists(remote)) << "no part under the export's name";

    form->TimerHousekeeping->setInterval(10);
    auto uploadsEnded = [&form] {
        return std::ranges::all_of(form->FtpUploads.Runs, [](const auto& run) { return run.Ended->load(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(remote) && !form->FtpUploadFailed && uploadsEnded(); },
                                testwait::scaledMs(20000)));
    form->TimerHousekeeping->setInterval(60000);
    EXPECT_EQ(TempFolder::read(remote), TempFolder::read(local));
}

// The export form's name proposals and the format a typed name chooses.
TEST(ExportFormNames, ProposedNamesAndFormatsOfTypedNames) {
    const TLocalDate today{2026, 1, 3, 0};
    struct Case {
        int32_t type, format;
        const char* name;
    };
    for (const Case& c : {Case{ExportOnlyNew, 1, "M1_6-9_3.1.2026.kof"}, Case{ExportAll, 1, "M1_1-9_3.1.2026.kof"},
                          Case{ExportAllAndAutomatic, 1, "2026.1.3_M1.kof"}, Case{ExportAll, 0, "M1_1-9_3.1.2026.dxf"},
                          Case{ExportOnlyNew, 4, "M1_6-9_3.1.2026.gt"}})
        EXPECT_EQ(ExportFormFileName(c.type, "M1", 5, 9, today, c.format), c.name);
    struct Typed {
        const char* name;
        std::optional<int32_t> format;
    };
    for (const Typed& t : {Typed{"a.dxf", 0}, Typed{"a.Kof", 1}, Typed{"a.CSV", 2}, Typed{"a.xml", 3}, Typed{"a.gt", 4},
                           Typed{"a.gt.csv", 4}, Typed{"a.csv.dxf", 2}, Typed{"plain", std::nullopt}, Typed{"", std::nullopt}})
        EXPECT_EQ(ExportFormatOfName(t.name), t.format) << t.name;
}

class ExportForm : public PointLog {
protected:
    // Puts the export form up from Project > "Export Collected Points", runs `body` on it while it
    // is the modal window, then presses its Close button.
    void withExportForm(TMainForm& form, const std::function<void(TExportLogPoints&)>& body) {
        bool ran = false;
        auto* timer = new QTimer;
        int waited = 0;
        QObject::connect(timer, &QTimer::timeout, [&] {
            TExportLogPoints* f = form.ExportLogPoints;
            if (QApplication::activeModalWidget() == f) {
                timer->stop();
                ran = true;
                body(*f);
                if (f->isVisible()) f->BitBtnClose->click();
                timer->deleteLater();
            } else if ((waited += 10) > testwait::scaledMs(20000)) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
        ASSERT_TRUE(form.SaveCollectedPoints1);
        form.SaveCollectedPoints1->trigger();
        EXPECT_TRUE(ran) << "the export form did not come up";
    }
    std::string logs() const { return home.file("Road/Demo/Logs"); }
    size_t markerRows() const {
        size_t n = 0;
        for (const std::string& l : logLines())
            if (!l.empty() && l[0] != ',' && l.find(".") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(ExportForm, MenuItemExportsTheLogInTheChosenTypeAndFormat) {
    auto form = start("[Settings]\r\nExportFileType=2\r\nCumulativeExport=0\r\n");
    for (int i = 0; i < 3; ++i) button(*form, "ButtonSavePosition")->click();
    ASSERT_FALSE(form->findChild<QAction*>("ExportCollectedPoints21")->isVisible());
    withExportForm(*form, [&](TExportLogPoints& f) {
        EXPECT_FALSE(form->TimerMain->isActive()) << "the main timer stands still under the form";
        EXPECT_TRUE(form->SplashScreen->isVisible());
        // The main window's banner at the top, above the type group.
        EXPECT_TRUE(f.Image1->isVisible());
        EXPECT_FALSE(f.Image1->pixmap().isNull());
        EXPECT_GT(f.Image1->height(), 0);
        EXPECT_TRUE(f.rect().contains(f.Image1->geometry()));
        EXPECT_LT(f.Image1->geometry().bottom(), f.RadioTypes[ExportAll]->mapTo(&f, QPoint(0, 0)).y());
        EXPECT_TRUE(f.RadioTypes[ExportAll]->isChecked());
        EXPECT_EQ(f.EditFilename->text(), "M1_1-3_13.12.2026.csv");
        EXPECT_EQ(f.LabelLocation->text().toStdString(), logs());
        EXPECT_TRUE(f.BitBtnExportFTP->isEnabled());
        for (QLabel* l : {f.LabelSending, f.LabelNoInternet, f.LabelCheckFtp, f.LabelTryLater}) EXPECT_FALSE(l->isVisible());

        // All points as CSV into the project's Logs folder, which the export creates.
        f.BitBtnExport->click();
        EXPECT_EQ(f.ExportPicture, TExportLogPoints::Ok);
        EXPECT_EQ(f.BitBtnExport->property("picture").toString(), "ok");
        const std::string all = logs() + "/M1_1-3_13.12.2026.csv";
        ASSERT_TRUE(fs::exists(all));
        EXPECT_EQ(lineCount(all), 3u);
        EXPECT_EQ(TempFolder::read(all).substr(0, 4), "1,5,");
        EXPECT_EQ(Setting.AutoExportPointCount, 3);

        // Only new points: the name starts after the last export; a typed ".gt" makes it GT.
        f.RadioTypes[ExportOnlyNew]->click();
        EXPECT_EQ(f.EditFilename->text(), "M1_4-3_13.12.2026.csv");
        button(*form, "ButtonSavePosition")->click();   // a point logged since
        f.EditFilename->setText("new.GT");
        EXPECT_EQ(f.Format, 4);
        f.BitBtnExport->click();
        EXPECT_EQ(lineCount(logs() + "/new.GT"), 1u) << "only the point logged since the last export";

        // With the automatic points: two more files of the painter tiles and the timed points.
        f.RadioTypes[ExportAllAndAutomatic]->click();
        EXPECT_EQ(f.EditFilename->text(), "2026.12.13_M1.gt");
        f.BitBtnExport->click();
        for (const char* name : {"2026.12.13_M1.gt", "Terrain_2026.12.13_M1.gt", "Time_2026.12.13_M1.gt"})
            EXPECT_TRUE(fs::exists(logs() + "/" + name)) << name;
        EXPECT_EQ(lineCount(logs() + "/2026.12.13_M1.gt"), 4u);

        // Another folder: cancelling the folder dialog keeps the location, a chosen folder takes
        // the export and leaves the upload (of the Logs folder) off.
        f.PickFolder = [](const std::string&) { return std::optional<std::string>(); };
        f.ButtonAdvancedLocation->click();
        EXPECT_EQ(f.Location, logs());
        const std::string stick = home.file("stick/points");
        f.PickFolder = [&stick](const std::string&) { return std::optional<std::string>(stick); };
        f.ButtonAdvancedLocation->click();
        EXPECT_EQ(f.LabelLocation->text().toStdString(), stick);
        EXPECT_FALSE(f.BitBtnExportFTP->isEnabled());
        f.BitBtnExport->click();
        EXPECT_EQ(lineCount(stick + "/2026.12.13_M1.gt"), 4u);
    });
    EXPECT_TRUE(form->TimerMain->isActive());
    EXPECT_FALSE(form->SplashScreen->isVisible());
    EXPECT_EQ(markerRows(), 8u);
}

TEST_F(ExportForm, ExportThatCannotBeWrittenShowsTheFailure) {
    auto form = start("[Settings]\r\nExportFileType=0\r\n");
    button(*form, "ButtonSavePosition")->click();
    withExportForm(*form, [&](TExportLogPoints& f) {
        f.EditFilename->setText("no/such/folder/x.dxf");
        f.BitBtnExport->click();
        EXPECT_EQ(f.ExportPicture, TExportLogPoints::Failed);
        EXPECT_TRUE(f.LabelExportResult->isVisible());
        EXPECT_FALSE(f.LabelExportResult->text().isEmpty());
    });
    EXPECT_EQ(markerRows(), 0u) << "nothing counts as exported";
    // Escape ends the form as Close does.
    withExportForm(*form, [&](TExportLogPoints& f) {
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(form->TimerMain->isActive());
    });
}

// The upload button: a refused login and a missing network are shown at once; an accepted one
// shows "Sending Files" and the OK picture only when the upload has ended.
TEST_F(ExportForm, UploadButtonTestsTheLoginAndUploadsTheLogsFolder) {
    if (!ftppeer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed for /usr/bin/python3";
    TempFolder server;
    ftppeer::FtpPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(server.path().string(), error)) << error;
    auto form = start("[Settings]\r\nExportFileType=1\r\n[Network]\r\nFtpAddress=" + peer.host() + "\r\nFtpUser=" +
                      ftppeer::kUser + "\r\n");
    button(*form, "ButtonSavePosition")->click();
    const auto networkUp = FtpOptions().NetworkUp;
    withExportForm(*form, [&](TExportLogPoints& f) {
        f.BitBtnExport->click();
        const std::string name = f.EditFilename->text().toStdString();
        ASSERT_TRUE(fs::exists(logs() + "/" + name));

        Setting.FtpPassword = "wrong";
        f.BitBtnExportFTP->click();
        EXPECT_TRUE(f.LabelCheckFtp->isVisible());
        EXPECT_EQ(f.UploadPicture, TExportLogPoints::Failed);

        FtpOptions().NetworkUp = [](const std::string&) { return false; };
        f.BitBtnExportFTP->click();
        EXPECT_TRUE(f.LabelNoInternet->isVisible());
        EXPECT_FALSE(f.LabelCheckFtp->isVisible());
        FtpOptions().NetworkUp = networkUp;

        Setting.FtpPassword = ftppeer::kPassword;
        f.BitBtnExportFTP->click();
        EXPECT_TRUE(f.LabelSending->isVisible());
        EXPECT_FALSE(f.LabelNoInternet->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.UploadPicture == TExportLogPoints::Ok; }, testwait::scaledMs(15000)));
        EXPECT_EQ(TempFolder::read(server.file("Projects/Demo/Logs/" + name)), TempFolder::read(logs() + "/" + name));
    });
    FtpOptions().NetworkUp = networkUp;
    EXPECT_FALSE(form->FtpUploadFailed);
}

// The terrain colouring of the running guidance step: a painter tile in the scene's live painter
// cloud and its row in the points log.
TEST_F(PointLog, TerrainColouringPaintsATileAndLogsIt) {
    auto form = start();
    ASSERT_TRUE(form->Terrain && form->Terrain->PainterPoints);
    ASSERT_TRUE(form->Terrain->PainterPoints->Points.empty());
    Setting.TerrainColoring = 1;
    MainSettings().dZToleranceM = 1000;   // every height difference lies within the tolerance
    const size_t rows = logLines().size();
    form->TimerMain->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Terrain->PainterPoints->Points.empty(); }, testwait::scaledMs(15000)));
    form->TimerMain->stop();
    TGLPPoints& live = *form->Terrain->PainterPoints;
    EXPECT_TRUE(live.visible);
    EXPECT_EQ(live.Colors.front(), (scene::Color{0, 0.5f, 0, 1})) << "green: within the tolerance";
    const std::vector<std::string> lines = logLines();
    ASSERT_GT(lines.size(), rows);
    EXPECT_EQ(lines[rows].rfind(",0,10001,", 0), 0u) << lines[rows];
}

}  // namespace
