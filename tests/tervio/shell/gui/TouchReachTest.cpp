// The settings dialog and the status window as a touch operator meets them: every page and every
// control is on the screen, inside its window and reached by a pointer, never by keys alone.
#include "InstallFrm.h"
#include "IniUtils.h"
#include "Localisation.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "StatusWindowForm.h"

#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class TouchReach : public MainWindowTest {
protected:
    std::unique_ptr<TMainForm> start(const std::string& settings) {
        home.write("Trendal.ini", settings);
        auto form = std::make_unique<TMainForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)))
            << "the delayed start never ended";
        // Boxes the dialog shows over itself are answered at once.
        form->Install->Host.Inform = [](const QString&, const QString&) {};
        return form;
    }
    // Opens the settings dialog from its menu entry with the pointer, runs `body` in it and
    // expects the body to close it.
    void inDialog(TMainForm& f, const std::function<void(TInstall&)>& body) {
        bool ran = false;
        answerModal<TInstall>([&](TInstall& d) {
            ran = true;
            body(d);
            if (d.isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                d.reject();
            }
        });
        ASSERT_EQ(clickMenuEntry(&f, f.findChild<QAction*>("StartaInstall")), "");
        EXPECT_TRUE(ran) << "the settings dialog did not open";
    }
    // Clicks the tab of `page` where it is drawn.
    static void clickTab(TInstall& d, int page) {
        const QRect r = d.TabBar->TabButtonRect(page);
        ASSERT_FALSE(r.isEmpty()) << "page " << page << " has no tab";
        EXPECT_EQ(unreachable(d.TabBar, &d), "");
        EXPECT_EQ(clickAt(&d, d.TabBar->mapTo(&d, r.center())), d.TabBar);
    }
    static void clickControl(TInstall& d, QWidget* w) {
        ASSERT_EQ(unreachable(w, &d), "") << w->objectName().toStdString();
        EXPECT_EQ(clickOn(&d, w), w);
    }
    static QRadioButton* item(QWidget* group, const char* text) {
        for (QRadioButton* b : group->findChildren<QRadioButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    std::string stored(const char* section, const char* key) const {
        return IniReadRaw(section, key, home.file("Trendal.ini"));
    }
};

constexpr const char* kSettings =
    "[Com]\r\nComGPS=0\r\nComHalvoric=0\r\nExaSyst=4\r\nModelType=0\r\n"
    "[Network]\r\nFtpAddress=\r\nFtpUser=\r\nFtpPassword=\r\n"
    "[HalvoricExcavator]\r\nMachineID=\r\n";

// For the receiver types whose rows show the most controls: a click on each tab opens its page,
// and every control the page shows lies whole inside the dialog where a pointer reaches it.
TEST_F(TouchReach, EveryPageAndEveryControlOfTheSettingsDialogIsReachedByThePointer) {
    struct Row {
        const char* what;
        std::string settings;
    };
    const Row rows[] = {
        {"generic GGA: 5 Hz box", "[Common]\r\nGpsType=2\r\n[libSatio]\r\nEnabled=0\r\n"},
        {"Leica: NTRIP box", "[Common]\r\nGpsType=3\r\n[libSatio]\r\nEnabled=0\r\n"},
        {"NavCom with the library: port setup", "[Common]\r\nGpsType=12\r\n[libSatio]\r\nEnabled=1\r\n"},
    };
    const std::vector<const char*> captions = {"Positioning", "Machine Control", "File Import", "Data Log",
                                               "Language",    "User Interface",  "CLOSE"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto f = start(row.settings + kSettings);
        inDialog(*f, [&](TInstall& d) {
            EXPECT_EQ(d.ButtonRecordGPS->text().toStdString(), "Record GPS Data");
            // The tabs: the pages in order, the feature code lists not among them.
            ASSERT_EQ(d.PageControl1->count(), static_cast<int>(captions.size()));
            for (int i = 0; i < d.PageControl1->count(); ++i)
                EXPECT_EQ(d.PageControl1->tabText(i).toStdString(), captions[static_cast<size_t>(i)]);
            EXPECT_FALSE(d.TabSheetFCL->isVisible());
            for (int page = TInstall::Positioning; page < TInstall::Close; ++page) {
                SCOPED_TRACE(captions[static_cast<size_t>(page)]);
                clickTab(d, page);
                ASSERT_EQ(d.PageControl1->currentIndex(), page);
                QWidget* shown = d.PageControl1->currentWidget();
                int controls = 0;
                for (QWidget* w : shown->findChildren<QWidget*>()) {
                    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                         qobject_cast<QListWidget*>(w) || qobject_cast<QGroupBox*>(w) ||
                                         qobject_cast<QLabel*>(w);
                    if (!control || !w->isVisible()) continue;
                    ++controls;
                    EXPECT_EQ(unreachable(w, &d), "") << w->objectName().toStdString() << " \""
                                                      << w->property("text").toString().toStdString() << "\"";
                }
                EXPECT_GE(controls, 3);
            }
            clickTab(d, TInstall::Close);
        });
        EXPECT_FALSE(f->Install->isVisible());
    }
}

// The Data Log page's choices are picked by touch, the network block is typed into and stored
// by a touch on "CLOSE", and the arrow keys on the tabs step over the hidden feature code lists.
TEST_F(TouchReach, DataLogChoicesAndTheNetworkBlockAreStoredByTouch) {
    auto f = start(std::string("[Common]\r\nGpsType=4\r\n[libSatio]\r\nEnabled=0\r\n") + kSettings);
    inDialog(*f, [&](TInstall& d) {
        clickTab(d, TInstall::DataLog);
        struct Pick {
            QWidget* group;
            const char* item;
            const char* key;
            int index;
        };
        for (const Pick& p : {Pick{d.RadioGroupExportTime, "1 week", "AutomaticExportTime", 2},
                              Pick{d.RadioGroupExportCount, "500", "AutomaticExportCount", 3},
                              Pick{d.RadioGroupFileFormat, "GT", "ExportFileType", 4}}) {
            SCOPED_TRACE(p.item);
            QRadioButton* b = item(p.group, p.item);
            ASSERT_TRUE(b);
            clickControl(d, b);
            EXPECT_TRUE(b->isChecked());
            EXPECT_EQ(stored("Settings", p.key), std::to_string(p.index));
        }
        EXPECT_EQ(Setting.AutomaticExportTime, 2);
        EXPECT_EQ(Setting.AutomaticExportCount, 3);
        EXPECT_EQ(Setting.ExportFileType, 4);
        // Typed where the dialog's keyboard focus went with the click.
        clickControl(d, d.EditUser);
        ASSERT_EQ(d.focusWidget(), d.EditUser);
        QTest::keyClick(d.focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.focusWidget(), "rover7");

        // The arrow keys on the tab bar go from "Language" straight to "User Interface".
        clickTab(d, TInstall::Language);
        d.TabBar->setFocus();
        ASSERT_EQ(d.focusWidget(), d.TabBar);
        QTest::keyClick(d.focusWidget(), Qt::Key_Right);
        EXPECT_EQ(d.PageControl1->currentIndex(), TInstall::UserInterface);
        EXPECT_FALSE(d.TabSheetFCL->isVisible());
        QTest::keyClick(d.focusWidget(), Qt::Key_Left);
        EXPECT_EQ(d.PageControl1->currentIndex(), TInstall::Language);

        clickTab(d, TInstall::UserInterface);
        const bool touch = d.CBTouchScreen->isChecked();
        clickControl(d, d.CBTouchScreen);
        EXPECT_EQ(stored("Com", "TouchScreen"), touch ? "0" : "1");

        clickTab(d, TInstall::Close);
    });
    EXPECT_FALSE(f->Install->isVisible());
    EXPECT_EQ(stored("Network", "FtpUser"), "rover7");
    EXPECT_EQ(Setting.FtpUser, "rover7");
}

// The status window keeps within its size limits; its groups and its Close button lie inside it
// whatever the main window's width, and the Close button closes it.
TEST_F(TouchReach, StatusWindowHoldsItsGroupsAndCloseButtonAtAnyMainWindowWidth) {
    std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                          std::filesystem::copy_options::recursive);
    auto f = start("[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n"
                   "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n");
    ASSERT_TRUE(f->StatusWindow);
    TStatusWindowForm& w = *f->StatusWindow;
    for (const int width : {420, 520, 800, 1280}) {
        SCOPED_TRACE(width);
        f->showNormal();
        f->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f->width() == width || f->minimumWidth() > width; }, testwait::scaledMs(2000)));
        ASSERT_EQ(clickMenuEntry(f.get(), f->ShowStatus), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, testwait::scaledMs(5000)));
        EXPECT_GE(w.width(), 480);
        EXPECT_LE(w.width(), 600);
        for (QWidget* c : std::vector<QWidget*>{w.GroupBoxMc, w.GroupBoxGPS, w.Button1, w.LabelDz, w.LabeldSida})
            EXPECT_EQ(unreachable(c, &w), "") << c->objectName().toStdString();
        EXPECT_EQ(w.GroupBoxMc->width(), w.width() - TStatusWindowForm::kBorderAllowance);
        clickAt(&w, w.Button1->mapTo(&w, w.Button1->rect().center()));
        EXPECT_FALSE(w.isVisible());
    }
}

}  // namespace
