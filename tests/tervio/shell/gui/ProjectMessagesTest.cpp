// The project's messages in the running main window: the watcher's dialog after a project load,
// its acknowledgement in the project's SIDE.INI, and Project > "Project changelog".
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"

#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Each test starts from the same project. The demo Road folder is copied into the test home, a
// messages log with two entries is written into Demo, and Demo's SIDE.INI gets an acknowledged
// stamp that lies between the two entries. The settings name Road/Demo/ as the last project, so
// the main window loads Demo as it starts.
class ProjectMessages : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        // Fields are split by '|': stamp, tag (shown in brackets), an unused field, sender (shown
        // after "from:"), then the text. As the expected dialog texts show, the rest of the line
        // is kept whole, the '|' and the markup included.
        home.write("Road/Demo/messages.log", "1600000000|OLD|x|office|seen before\r\n"
                                             "1700000000|DESIGN|x|office|New <b>kerb</b> line|see plan\r\n");
        // 1650000000 lies between the two stamps, so only the DESIGN entry is new. The dialog
        // shows it alone, and the changelog shows both entries.
        IniWritePlain("Messages", "LastTimeStamp", "1650000000", home.file("Road/Demo/SIDE.INI"));
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                                  "[NTRIP]\r\nNtrip_enabled=0\r\n"
                                  "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n");
        // The watcher's first check runs at once instead of after the delay. The value is static
        // and shared by every window, so TearDown puts 5000 back.
        TMainForm::MessagesFirstDelayMs = 0;
    }
    void TearDown() override {
        TMainForm::MessagesFirstDelayMs = 5000;
        ::unsetenv("TZ");
        ::tzset();
        MainWindowTest::TearDown();
    }
};

// Answers the dialog named `name` once it is up: keeps its text and presses `button`.
void answerDialog(const char* name, const char* button, QString& text) {
    // The text is stored through a reference, so the caller's QString must outlive the answer.
    // Each test waits on that string before it leaves the scope.
    answerModalWhere<QDialog>([name](QDialog& d) { return d.objectName() == name; },
                              [button, &text](QDialog& d) {
                                  // Read before the button is pressed, while the dialog is still
                                  // up.
                                  text = d.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
                                  d.findChild<QPushButton*>(button)->click();
                              },
                              20000);
}

TEST_F(ProjectMessages, NewMessagesAreOfferedAndAcknowledgedInSideIni) {
    QString shown;
    answerDialog("TProjectMessageDlg", "ButtonOK", shown);
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, testwait::scaledMs(15000)));
    // The stamp is formatted in local time, which SetUp fixes to Europe/Berlin; this string only
    // holds under that zone.
    EXPECT_EQ(shown, "14.11.23 23:13 [DESIGN] from:office\n    --New <b>kerb</b> line|see plan\n");
    const std::string side = home.file("Road/Demo/SIDE.INI");
    ASSERT_TRUE(QTest::qWaitFor([&] { return IniReadRaw("Messages", "LastTimeStamp", side) == "1700000000"; },
                                testwait::scaledMs(5000)));
    // On a case-sensitive file system a lower-case write would leave a second file next to
    // SIDE.INI.
    EXPECT_FALSE(fs::exists(home.file("Road/Demo/side.ini")));

    // The change log shows every message.
    ASSERT_NE(form.ProjectChangelog1, nullptr);
    QString history;
    answerDialog("TProjHistory", "ButtonClose", history);
    form.ProjectChangelog1->trigger();
    // The changelog lists entries whatever their stamp, and puts "-->" in front of the text where
    // the dialog puts "--".
    EXPECT_EQ(history, "13.09.20 14:26 [OLD] from:office\n    -->seen before\n"
                       "14.11.23 23:13 [DESIGN] from:office\n    -->New <b>kerb</b> line|see plan\n");
}

TEST_F(ProjectMessages, RemindLaterKeepsTheStamp) {
    QString shown;
    answerDialog("TProjectMessageDlg", "ButtonLater", shown);
    {
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, testwait::scaledMs(15000)));
    }
    EXPECT_EQ(IniReadRaw("Messages", "LastTimeStamp", home.file("Road/Demo/SIDE.INI")), "1650000000");
}

}  // namespace
