// Project > "Open Project Folder" in the running main window: opening another project, copying
// one from a removable drive, deleting a design file and a project folder, and fetching a project
// from a real FTP server on loopback through "Connect FTP".
#include "CurlFtp.h"
#include "CustomDrawTreeView.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"

#include "../../support/FtpPeer.h"
#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "WaitFor.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Answers the message box titled `title` once it is up (other boxes of the program may be open):
// keeps its text and presses `button`.
void answerBox(const QString& title, QMessageBox::StandardButton button, QString& text) {
    answerModalWhere<QMessageBox>([title](QMessageBox& box) { return box.windowTitle() == title; },
                                  [button, &text](QMessageBox& box) {
                                      text = box.text();
                                      box.button(button)->click();
                                  },
                                  20000);
}

class ProjectFolder : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road", fs::copy_options::recursive);
        // Other projects: the demo's files under other folder names.
        copyDemo(home.file("Road/Site2"));
        home.write("Road/Site2/Site2.kof", " 05 1              0      100.000     200.000   10.000\r\n");
        copyDemo(home.file("Stick/Road/Site9"));
        home.write("Trendal.ini", "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                                  "[NTRIP]\r\nNtrip_enabled=0\r\n"
                                  "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n"
                                  "StartFloppyFilePath=" + home.file("Stick/Road") + "/\r\n");
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->MnuRead->isEnabled(); }, testwait::scaledMs(15000)));
        ASSERT_NE(form->Test1, nullptr);
    }
    void TearDown() override {
        form.reset();
        MainWindowTest::TearDown();
    }
    static void copyDemo(const std::string& to) {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road/Demo", to, fs::copy_options::recursive);
    }
    // Runs Project > "Open Project Folder"; `inside` works the manager while it is up.
    bool openFolderManager(std::function<void(TCustomDrawForm&)> inside) {
        bool ran = false;
        answerModal<TCustomDrawForm>([&](TCustomDrawForm& d) {
            ran = true;
            inside(d);
            if (d.isVisible()) d.Button2->click();
        });
        form->Test1->trigger();
        return ran;
    }
    static bool selectNode(QTreeWidget* tree, const QString& name) {
        const auto found = tree->findItems(name, Qt::MatchExactly);
        if (found.isEmpty()) return false;
        tree->setCurrentItem(found.front());
        return true;
    }
    static QStringList nodes(QTreeWidget* tree) {
        QStringList n;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) n << tree->topLevelItem(i)->text(0);
        return n;
    }
    std::string project() const { return form->KartaForm->ProjectFolderPath(); }
    std::unique_ptr<TMainForm> form;
};

TEST_F(ProjectFolder, OpensTheChosenProject) {
    ASSERT_EQ(project(), home.file("Road/Demo") + "/");
    QStringList shown;
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        shown = nodes(d.TV1);
        EXPECT_EQ(d.TV1->currentItem() ? d.TV1->currentItem()->text(0) : QString(), "Demo") << "the current project";
        EXPECT_EQ(d.FileListBox1->findItems("Demo.LIN", Qt::MatchExactly).size(), 1);
        EXPECT_TRUE(d.FileListBox1->findItems("SIDE.INI", Qt::MatchExactly).isEmpty());
        ASSERT_TRUE(selectNode(d.TV1, "Site2"));
        EXPECT_EQ(d.FileListBox1->findItems("Site2.kof", Qt::MatchExactly).size(), 1);
        d.Button1->click();
    }));
    EXPECT_EQ(shown, (QStringList{"Demo", "Site2"}));
    EXPECT_EQ(project(), home.file("Road/Site2") + "/");
    EXPECT_EQ(MainSettings().LastFilePath, home.file("Road/Site2") + "/");
    EXPECT_EQ(IniReadRaw("Files", "LastFilePath", IniState().IniFileName), home.file("Road/Site2") + "/");
    EXPECT_NE(form->KartaForm->ActiveFileName.find("SITE2"), std::string::npos)
        << "the project's first file is active: " << form->KartaForm->ActiveFileName << "|" << form->KartaForm->ActiveFileShortName;
    EXPECT_TRUE(form->TimerMain->isActive());
    EXPECT_FALSE(GuidanceState().GuidancePaused);

    // Closing without a choice changes nothing.
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) { selectNode(d.TV1, "Demo"); }));
    EXPECT_EQ(project(), home.file("Road/Site2") + "/");
}

TEST_F(ProjectFolder, CopiesAProjectFromTheStickAndOpensIt) {
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        EXPECT_EQ(nodes(d.TV2), QStringList{"Site9"});
        ASSERT_TRUE(selectNode(d.TV2, "Site9"));
        EXPECT_EQ(d.LabelFloppy->text().toStdString(), home.file("Stick/Road/Site9") + "/");
        d.ButtonTillDisk->click();
        EXPECT_EQ(nodes(d.TV1), (QStringList{"Demo", "Site2", "Site9"}));
        ASSERT_TRUE(selectNode(d.TV1, "Site9"));
        d.Button1->click();
    }));
    EXPECT_TRUE(fs::exists(home.file("Road/Site9/Demo.LIN")));
    EXPECT_TRUE(fs::exists(home.file("Road/Site9/Demo.PRF")));
    EXPECT_FALSE(fs::exists(home.file("Road/Site9/README.txt")));
    EXPECT_EQ(project(), home.file("Road/Site9") + "/");

    // Copying again asks before replacing; "Cancel" stops the copy and keeps the files on the disk.
    home.write("Road/Site9/Demo.dxf", "changed here");
    QString asked;
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        ASSERT_TRUE(selectNode(d.TV2, "Site9"));
        answerBox("Confirm", QMessageBox::Cancel, asked);
        d.ButtonTillDisk->click();
    }));
    EXPECT_EQ(asked.toStdString(), "File:" + home.file("Road/Site9/Benchmarks.GT") + " exists ! Replace?");
    EXPECT_EQ(TempFolder::read(home.file("Road/Site9/Demo.dxf")), "changed here");
}

TEST_F(ProjectFolder, DeletesADesignFileAndAProjectFolder) {
    QString fileQuestion, folderQuestion;
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        ASSERT_TRUE(selectNode(d.TV1, "Site2"));
        EXPECT_EQ(d.ButtonEraseDir->text(), "Remove folder \"Site2\"");
        EXPECT_FALSE(d.ButtonEraseFile->isEnabled());
        const auto kof = d.FileListBox1->findItems("Site2.kof", Qt::MatchExactly);
        ASSERT_EQ(kof.size(), 1);
        d.FileListBox1->setCurrentItem(kof.front());
        EXPECT_TRUE(d.ButtonEraseFile->isEnabled());
        answerBox("Delete?", QMessageBox::Yes, fileQuestion);
        d.ButtonEraseFile->click();
        EXPECT_TRUE(d.FileListBox1->findItems("Site2.kof", Qt::MatchExactly).isEmpty());

        answerBox("Delete", QMessageBox::Yes, folderQuestion);
        d.ButtonEraseDir->click();
        EXPECT_EQ(nodes(d.TV1), QStringList{"Demo"});
    }));
    EXPECT_EQ(fileQuestion, " Delete file(s): \nSite2.kof\n");
    EXPECT_EQ(folderQuestion.toStdString(), "Delete directory: " + home.file("Road/Site2") +
                                                "/\n and files: \nBenchmarks.GT\nDemo.LIN\nDemo.PRF\nDemo.SKV\nDemo.dxf\nDemo.prm\n"
                                                "Points.PXY\nREADME.txt\nSIDE.INI\n");
    EXPECT_FALSE(fs::exists(home.file("Road/Site2")));
    EXPECT_TRUE(fs::exists(home.file("Road/Demo/Demo.LIN")));
    EXPECT_EQ(project(), home.file("Road/Demo") + "/");
}

TEST_F(ProjectFolder, DownloadsAProjectFromTheServerAndOpensIt) {
    if (!ftppeer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed for /usr/bin/python3";
    TempFolder server;
    copyDemo(server.file("Projects/Site5"));
    server.write("Projects/Site5/remote.log", "server log");
    server.write("Projects/Other/o.kof", "o");
    ftppeer::FtpPeer peer;
    std::string error;
    ASSERT_TRUE(peer.start(server.path().string(), error)) << error;
    Setting.FtpAddress = peer.host();
    Setting.FtpUser = ftppeer::kUser;
    Setting.FtpPassword = ftppeer::kPassword;

    QStringList listed;
    QString done;
    bool timerStoppedInFtp = false;
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        answerModal<TFormcurlFTP>([&](TFormcurlFTP& ftp) {
            timerStoppedInFtp = !form->TimerMain->isActive();
            ftp.ButtonConnectClick();   // "Refresh dir list"
            if (ftp.ListBox1->count() != 2) {
                ADD_FAILURE() << "no folder list: " << ftp.Label1->text().toStdString();
                ftp.ButtonClose->click();
                return;
            }
            for (int i = 0; i < ftp.ListBox1->count(); ++i) listed << ftp.ListBox1->item(i)->text();
            ftp.ListBox1->setCurrentRow(listed.indexOf("Site5"));
            ftp.ButtonDownloadProject->click();
            done = ftp.Label1->text();
            ftp.ButtonClose->click();
        });
        d.ButtonConnectFTP->click();
        EXPECT_EQ(nodes(d.TV1), (QStringList{"Demo", "Site2", "Site5"}));
        ASSERT_TRUE(selectNode(d.TV1, "Site5"));
        d.Button1->click();
    }));
    EXPECT_TRUE(timerStoppedInFtp);
    EXPECT_EQ(listed, (QStringList{"Other", "Site5"}));
    EXPECT_EQ(done, "Download complete!");
    EXPECT_TRUE(fs::exists(home.file("Road/Site5/Demo.LIN")));
    EXPECT_FALSE(fs::exists(home.file("Road/Site5/remote.log")));
    EXPECT_EQ(project(), home.file("Road/Site5") + "/");
    EXPECT_NE(form->KartaForm->ActiveFileName.find("SITE5"), std::string::npos);
}

}  // namespace
