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
#include <QComboBox>
#include <QElapsedTimer>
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
#include <iostream>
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
        // The main window's banner across the top, above both columns.
        EXPECT_TRUE(d.Image1->isVisible());
        EXPECT_FALSE(d.Image1->pixmap().isNull());
        EXPECT_GT(d.Image1->height(), 0);
        EXPECT_TRUE(d.rect().contains(d.Image1->geometry()));
        EXPECT_LT(d.Image1->geometry().bottom(), d.Label2->y());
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

// Connect FTP lists the server's project folders as soon as the download window is up, on a
// server with MLST (pyftpdlib) and on one with the plain listing only (vsftpd).
TEST_F(ProjectFolder, DownloadsAProjectFromTheServerAndOpensIt) {
    const std::pair<ftppeer::Kind, QString> servers[] = {{ftppeer::Kind::Pyftpdlib, "Site5"}, {ftppeer::Kind::Vsftpd, "Site6"}};
    // Named copies, not a structured binding: the lambda below captures `site`.
    for (const auto& named : servers) {
        const ftppeer::Kind kind = named.first;
        const QString& site = named.second;
        SCOPED_TRACE(ftppeer::kindName(kind));
        if (!ftppeer::available(kind)) {
            std::cout << "[  SKIPPED ] " << ftppeer::missing(kind) << std::endl;
            continue;
        }
        TempFolder server;
        copyDemo(server.file("Projects/" + site.toStdString()));
        server.write("Projects/" + site.toStdString() + "/remote.log", "server log");
        server.write("Projects/Other/o.kof", "o");
        ftppeer::FtpPeer peer(kind);
        std::string error;
        ASSERT_TRUE(peer.start(server.path().string(), error)) << error;
        Setting.FtpAddress = peer.host();
        Setting.FtpUser = peer.user();
        Setting.FtpPassword = peer.password();

        QStringList listed, before;
        QString done;
        bool timerStoppedInFtp = false;
        ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
            before = nodes(d.TV1);
            // No button pressed: the window reads the list itself. The answer waits for it
            // outside the window's transfer (which lets timers run while it shows its progress).
            QElapsedTimer waiting;
            waiting.start();
            const qint64 limit = testwait::scaledMs(20000);
            answerModalWhere<TFormcurlFTP>(
                [&](TFormcurlFTP& ftp) { return ftp.ListBox1->count() == 2 || waiting.hasExpired(limit); },
                [&](TFormcurlFTP& ftp) {
                    timerStoppedInFtp = !form->TimerMain->isActive();
                    if (ftp.ListBox1->count() != 2) {
                        ADD_FAILURE() << "no folder list: " << ftp.Label1->text().toStdString();
                        ftp.ButtonClose->click();
                        return;
                    }
                    for (int i = 0; i < ftp.ListBox1->count(); ++i) listed << ftp.ListBox1->item(i)->text();
                    ftp.ListBox1->setCurrentRow(listed.indexOf(site));
                    ftp.ButtonDownloadProject->click();
                    done = ftp.Label1->text();
                    ftp.ButtonClose->click();
                },
                40000);
            d.ButtonConnectFTP->click();
            EXPECT_EQ(nodes(d.TV1), QStringList(before) << site);
            ASSERT_TRUE(selectNode(d.TV1, site));
            d.Button1->click();
        }));
        EXPECT_TRUE(timerStoppedInFtp);
        EXPECT_EQ(listed, (QStringList{"Other", site}));
        EXPECT_EQ(done, "Download complete!");
        const std::string local = home.file("Road/" + site.toStdString());
        EXPECT_TRUE(fs::exists(local + "/Demo.LIN"));
        EXPECT_FALSE(fs::exists(local + "/remote.log"));
        EXPECT_EQ(project(), local + "/");
        EXPECT_NE(form->KartaForm->ActiveFileName.find(site.toUpper().toStdString()), std::string::npos);
    }
}

// The drive box reads the mounted drives again each time it drops down; a drive chosen there
// fills the right tree, and a drive without folders shows "Nothing found".
TEST_F(ProjectFolder, TheDriveBoxReadsTheDrivesWhenItDropsDown) {
    std::vector<std::string> mounted;
    copyDemo(home.file("StickB/North"));
    fs::create_directories(home.file("StickC"));
    QStringList drives, dropped, chosenTree, emptyTree;
    QString chosenLabel, keptAfterDrop;
    form->CustomDrawForm->RemovableVolumes = [&] { return mounted; };
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        for (int i = 0; i < d.DriveComboBox1->count(); ++i) drives << d.DriveComboBox1->itemText(i);
        mounted = {home.file("StickB"), home.file("StickC") + "/"};   // sticks put in while the window is up
        d.DriveComboBox1->showPopup();
        for (int i = 0; i < d.DriveComboBox1->count(); ++i) dropped << d.DriveComboBox1->itemText(i);
        d.DriveComboBox1->hidePopup();
        // Choosing the next drive with the keyboard, as the operator would.
        d.DriveComboBox1->setFocus();
        QTest::keyClick(d.DriveComboBox1, Qt::Key_Down);
        chosenTree = nodes(d.TV2);
        chosenLabel = d.LabelFloppy->text();
        d.DriveComboBox1->showPopup();
        keptAfterDrop = d.DriveComboBox1->currentText();
        d.DriveComboBox1->hidePopup();
        QTest::keyClick(d.DriveComboBox1, Qt::Key_Down);
        emptyTree = nodes(d.TV2);
    }));
    const QString stick = QString::fromStdString(home.file("Stick/Road") + "/");
    const QString b = QString::fromStdString(home.file("StickB") + "/"), c = QString::fromStdString(home.file("StickC") + "/");
    EXPECT_EQ(drives, QStringList{stick});
    EXPECT_EQ(dropped, (QStringList{stick, b, c}));
    EXPECT_EQ(chosenLabel, b);
    EXPECT_EQ(chosenTree, QStringList{"North"});
    EXPECT_EQ(keptAfterDrop, b) << "the chosen drive stays chosen when the list is read again";
    EXPECT_EQ(emptyTree, QStringList{"Nothing found"});
}

// Folder pictures: a folder without subfolders shows picture 1, an expanded one 3, a collapsed
// one 0; the picture follows the node when it is expanded and collapsed.
TEST_F(ProjectFolder, FolderTreePictures) {
    std::vector<int> leaves;
    int expanded = -1, collapsed = -1;
    bool icons = true;
    ASSERT_TRUE(openFolderManager([&](TCustomDrawForm& d) {
        for (QTreeWidget* t : {d.TV1, d.TV2})
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                leaves.push_back(t->topLevelItem(i)->data(0, kTreeImageRole).toInt());
                icons = icons && !t->topLevelItem(i)->icon(0).isNull();
            }
        QTreeWidgetItem* node = d.TV1->topLevelItem(0);
        new QTreeWidgetItem(node, QStringList{"sub"});
        d.TV1->expandItem(node);
        expanded = node->data(0, kTreeImageRole).toInt();
        d.TV1->collapseItem(node);
        collapsed = node->data(0, kTreeImageRole).toInt();
    }));
    EXPECT_EQ(leaves, (std::vector<int>{1, 1, 1}));   // Demo, Site2 on the disk; Site9 on the stick
    EXPECT_TRUE(icons);
    EXPECT_EQ(expanded, 3);
    EXPECT_EQ(collapsed, 0);
}

}  // namespace
