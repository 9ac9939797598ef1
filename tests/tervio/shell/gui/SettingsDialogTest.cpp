// The installer's settings dialog, opened from the main window's menu: what each control changes
// in memory, in the settings file and in the change journal, the keypad limits, the receiver-type
// table, the receiver switches through the device library, and the network block stored on CLOSE.
#include "InstallFrm.h"
#include "IniUtils.h"
#include "Localisation.h"
#include "Main.h"
#include "MainState.h"
#include "ReceiverWatchdog.h"
#include "Satio.h"
#include "SettingsRecord.h"
#include "SetupForm.h"

#include "../../support/Keypad.h"
#include "../../support/MainWindowTest.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Network fields empty, so that the loader leaves the network block untouched.
constexpr const char* kSettings =
    "[Com]\r\nComGPS=0\r\nComHalvoric=0\r\nExaSyst=4\r\nModelType=0\r\n"
    "[Common]\r\nGpsType=4\r\n"
    "[libSatio]\r\nEnabled=0\r\n"
    "[Network]\r\nFtpAddress=\r\nFtpUser=\r\nFtpPassword=\r\n"
    "[HalvoricExcavator]\r\nMachineID=\r\n";

// Stands in for the receiver device library. Each Open is recorded as "file@baud", for example
// "/dev/ttyFAKE2@115200", and returns NextHandle. Each Close records its handle. The remaining
// calls report zero or empty text.
class FakeDevices final : public IGnssDevices {
public:
    std::vector<std::string> Opened;
    std::vector<int> Closed;
    // Every Open returns this handle, so a receiver opened by the dialog is expected back in
    // Closed as {7}.
    int NextHandle = 7;
    int Open(const std::string& fileName, int baud, aGPS&) override {
        Opened.push_back(fileName + "@" + std::to_string(baud));
        return NextHandle;
    }
    void Close(int handle) override { Closed.push_back(handle); }
    int State(int) override { return 0; }
    int Reset(int) override { return 0; }
    int UsbReset(const std::string&) override { return 0; }
    std::string StatusText(bool) override { return {}; }
};

// Runs the real main window with its settings dialog. The dialog is wired to FakeDevices, and its
// notices are collected as plain text.
class SettingsDialog : public MainWindowTest {
protected:
    // Both receiver handles start at zero, so a test that sets them (for example to 3 and 4) sees
    // only its own values.
    void SetUp() override {
        MainWindowTest::SetUp();
        GnssBinding().GnssDevice1 = 0;
        GnssBinding().GnssDevice2 = 0;
    }
    // The handles are cleared before the base teardown, so no handle set here outlives the test.
    void TearDown() override {
        GnssBinding().GnssDevice1 = 0;
        GnssBinding().GnssDevice2 = 0;
        MainWindowTest::TearDown();
    }
    // Writes kSettings, builds and shows the form, and waits for the delayed start to end. Only
    // then are the host's device library and notice hook replaced, so `notices` holds only what is
    // informed from that point on.
    std::unique_ptr<TMainForm> start() {
        home.write("Trendal.ini", kSettings);
        auto form = std::make_unique<TMainForm>();
        form->show();
        // EXPECT rather than ASSERT: a start that never ends fails the test, but the form is still
        // returned.
        EXPECT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(10000)))
            << "the delayed start never ended";
        form->Install->Host.Devices = &devices;
        form->Install->Host.Inform = [this](const QString&, const QString& text) { notices.push_back(text.toStdString()); };
        return form;
    }
    // Opens the dialog through its menu item, runs `body` in it, closes it through "CLOSE".
    void inDialog(TMainForm& f, const std::function<void(TInstall&)>& body) {
        // Stays false if the dialog never appears, which the check after the menu trigger reports.
        bool ran = false;
        // The body runs while the dialog is modal. Selecting the Close page afterwards closes the
        // dialog the same way the operator's CLOSE does.
        answerModal<TInstall>([&](TInstall& d) {
            body(d);
            ran = true;
            d.PageControl1->setCurrentIndex(TInstall::Close);
        });
        f.findChild<QAction*>("StartaInstall")->trigger();
        EXPECT_TRUE(ran) << "the settings dialog did not open";
        // After the Close page has been selected, the dialog must be hidden again.
        EXPECT_FALSE(f.Install->isVisible());
    }
    std::string ini() const { return TempFolder::read(home.file("Trendal.ini")); }
    std::string journal() const { return TempFolder::read(home.file("Log/Log.csv")); }
    // Reads one key straight from the settings file through IniReadRaw, so the check sees the
    // stored text and not the value in memory.
    std::string stored(const char* section, const char* key) const {
        return IniReadRaw(section, key, home.file("Trendal.ini"));
    }
    // The line must be followed by a line end (CRLF or LF). This way ",Com,TouchScreen,1" does not
    // match a journal line that only starts with it, such as one ending in ",10".
    static bool journalled(const std::string& journal, const std::string& line) {
        return journal.find(line + "\r\n") != std::string::npos || journal.find(line + "\n") != std::string::npos;
    }
    FakeDevices devices;
    std::vector<std::string> notices;
};

TEST_F(SettingsDialog, OpeningAndClosingUntouchedChangesNeitherFile) {
    auto f = start();
    // The loader's texts in the network fields count as touching them: the first close stores
    // the network block with the values it already has.
    const std::string startJournal = journal();
    inDialog(*f, [](TInstall&) {});
    // Only the journal lines written by this first close are kept, by cutting off the length the
    // journal had at start.
    const std::string firstClose = journal().substr(startJournal.size());
    // The password is journalled as "*". The other three keys carry the values the loader put in
    // the fields, with MachineID empty.
    for (const char* key : {",Network,FtpAddress,ftp.example.invalid", ",Network,FtpUser,none", ",Network,FtpPassword,*",
                            ",HalvoricExcavator,MachineID,"})
        EXPECT_NE(firstClose.find(key), std::string::npos) << key;
    // The stored password is scrambled, and unscrambling it must give back the password held in
    // memory.
    EXPECT_EQ(TInstall::UnScramble(stored("Network", "FtpPassword")), Setting.FtpPassword);

    // From here on, the dialog is opened on its default Positioning page and closed untouched.
    // Neither file may change.
    const std::string before = ini(), journalBefore = journal();
    inDialog(*f, [](TInstall& d) { EXPECT_EQ(d.PageControl1->currentIndex(), TInstall::Positioning); });
    EXPECT_EQ(ini(), before);
    EXPECT_EQ(journal(), journalBefore);
    // Closing must not leave the settings writes switched off.
    EXPECT_FALSE(IniState().SuppressIniWrite);
}

// Each control: what it sets in memory, the key it stores and its journal line.
TEST_F(SettingsDialog, EachControlSetsItsVariableAndStoresAndJournalsItsKey) {
    // Each row is one control: its action, a reader of the value in memory, and the section, key
    // and text it must store.
    auto f = start();
    struct Row {
        const char* what;
        std::function<void(TInstall&)> act;
        std::function<std::string()> variable;
        std::string value;
        const char* section;
        const char* key;
        std::string storedValue;
    };
    // Turns the int32 fields of MainSettings into text, so they compare with the rows' strings.
    const auto i = [](int32_t v) { return std::to_string(v); };
    TMainSettings& ms = MainSettings();
    // Check boxes are first set to the opposite state, so the click always lands on the intended
    // one. Touch screen holds -1 in memory but stores 1.
    const Row rows[] = {
        {"XYZ Coordinates on", [](TInstall& d) { d.CBJavadXYZ->setChecked(false), d.CBJavadXYZ->click(); }, [&] { return i(ms.GpsJavadStyle); }, "2",
         "Common", "GpsJavadStyle", "2"},
        {"geoid on", [](TInstall& d) { d.CheckBoxUseGeoid->setChecked(false), d.CheckBoxUseGeoid->click(); }, [&] { return i(ms.UseGeoid); }, "1", "Common",
         "UseGeoid", "1"},
        {"touch screen on", [](TInstall& d) { d.CBTouchScreen->setChecked(false), d.CBTouchScreen->click(); }, [&] { return i(ms.TouchScreen); }, "-1", "Com",
         "TouchScreen", "1"},
        {"redraw filter 3 cm", [](TInstall& d) { d.RadioGroupRedrawFilter->Group()->button(3)->click(); },
         [&] { return i(ms.RedrawFilter); }, "3", "Common", "ReDrawFilter", "3"},
        {"north west", [](TInstall& d) { d.RBKoordNW->click(); }, [&] { return i(ms.CoordSystNW); }, "1", "Common",
         "CoordSystNW", "1"},
        {"file format GT", [](TInstall& d) { d.RadioGroupFileFormat->Group()->button(4)->click(); },
         [] { return std::to_string(Setting.ExportFileType); }, "4", "Settings", "ExportFileType", "4"},
        {"terrain logging on", [](TInstall& d) { d.CheckBoxTerrainColoring->setChecked(false), d.CheckBoxTerrainColoring->click(); },
         [] { return std::to_string(Setting.TerrainColoring); }, "1", "Settings", "TerrainColoring", "1"},
        {"hide view controls off", [](TInstall& d) { d.CheckBoxHideAllControls->setChecked(true), d.CheckBoxHideAllControls->click(); },
         [] { return std::to_string(Setting.HideAllControls); }, "0", "Settings", "HideAllControls", "0"},
        {"system Survey", [](TInstall& d) { d.RadioButtonSurvey->click(); }, [&] { return i(ms.ExaSyst); }, "7", "Com",
         "ExaSyst", "7"},
        {"receiver Leica", [](TInstall& d) { d.RadioButton3->click(); }, [&] { return i(ms.GpsType); }, "3", "Common",
         "GpsType", "3"},
        {"language file update", [](TInstall& d) { d.ButtonCreateLNG->click(); },
         [] { return std::string(MainForm->Install->ButtonCreateLNG->text().toStdString()); }, "Restart program",
         "Common", "LanguageUpdate", "1"},
    };
    // All rows run in one opening of the dialog. Each is checked right after its own action, and
    // the journal is read again every time.
    inDialog(*f, [&](TInstall& d) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            r.act(d);
            EXPECT_EQ(r.variable(), r.value);
            EXPECT_EQ(stored(r.section, r.key), r.storedValue);
            // A journal line ends in ",section,key,value", for example ",Common,GpsType,3".
            EXPECT_TRUE(journalled(journal(), std::string(",") + r.section + "," + r.key + "," + r.storedValue)) << journal();
        }
    });
    // The machine type is a plain write: stored, not journalled, not taken into memory.
    notices.clear();
    inDialog(*f, [&](TInstall& d) { d.RadioGroupModelType->Group()->button(3)->click(); });
    EXPECT_EQ(stored("Com", "ModelType"), "3");
    // ModelType stays 0 in memory, the value kSettings gave at start.
    EXPECT_EQ(ms.ModelType, 0);
    EXPECT_EQ(journal().find(",Com,ModelType,"), std::string::npos);
    EXPECT_EQ(notices, std::vector<std::string>{"This setting wont take effect until Tervio is restarted!"});
}

// Numbers come from the keypad; too small a value is stored as the limit, Anpakke is truncated,
// and a cancel stores the old value again.
TEST_F(SettingsDialog, ValueButtonsTakeTheKeypadsNumberWithTheirLimits) {
    // Rows are typed on the keypad and then taken by a value button. Values under a limit store
    // the limit: 5 gives 10, 100 gives 150, 50 gives 100, 3 gives 10. AnpakkeSlope drops the
    // fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    auto f = start();
    struct Row {
        const char* keys;
        bool ok;
        std::function<TBitBtnValueButton*(TInstall&)> button;
        const char* section;
        const char* key;
        const char* stored;
    };
    const Row rows[] = {
        {"5", true, [](TInstall& d) { return d.BBValMapDist; }, "LastMapCenter", "Dist", "10"},
        {"100", true, [](TInstall& d) { return d.BBValXMLCurveStep; }, "Settings", "XMLaccuracy", "150"},
        {"50", true, [](TInstall& d) { return d.BBValDualViewSize; }, "Settings", "DualViewWindowSize", "100"},
        {"3", true, [](TInstall& d) { return d.BBdistgpscentermaxmm; }, "Common", "distgpscentermaxmm", "10"},
        {"2.9", true, [](TInstall& d) { return d.BBAnpakkeSlope; }, "Common", "AnpakkeSlope", "2"},
        {"-2.9", true, [](TInstall& d) { return d.BBAnpakkeSlope; }, "Common", "AnpakkeSlope", "-2"},
        {"400", false, [](TInstall& d) { return d.BBValMapDist; }, "LastMapCenter", "Dist", "10"},
        {"1.2.3", true, [](TInstall& d) { return d.BBValXMLCurveStep; }, "Settings", "XMLaccuracy", "150"},
    };
    inDialog(*f, [&](TInstall& d) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.key) + " " + r.keys);
            // The keypad's answer is set up before the click that asks for the number.
            typeOnKeypad(r.keys, r.ok);
            r.button(d)->click();
            EXPECT_EQ(stored(r.section, r.key), r.stored);
            // The button shows the same value as the one stored.
            EXPECT_EQ(r.button(d)->Value(), std::stod(r.stored));
        }
    });
    // The 10 stored for distgpscentermaxmm is held in memory as 0.01.
    EXPECT_DOUBLE_EQ(MainSettings().CentreDistTolerance, 0.01);
    EXPECT_EQ(MainSettings().AnpakkeSlope, -2);
    EXPECT_EQ(MainSettings().MapDist, 10);
}

// Clicking FTP stores both export switches as 1 but leaves the HD box unticked on screen.
// Unticking HD stores both as 0, while the FTP box stays ticked. The FTP line is journalled before
// the HD line.
TEST_F(SettingsDialog, ExportBoxesKeepHdAndFtpConsistentWithoutRepaintingEachOther) {
    auto f = start();
    inDialog(*f, [&](TInstall& d) {
        d.CheckBoxExportFTP->click();
        EXPECT_EQ(stored("Settings", "AutomaticExportHD"), "1");
        EXPECT_EQ(stored("Settings", "AutomaticExportFTP"), "1");
        EXPECT_FALSE(d.CheckBoxExportHD->isChecked());
        d.CheckBoxExportHD->setChecked(true);
        d.CheckBoxExportHD->click();
        EXPECT_EQ(stored("Settings", "AutomaticExportHD"), "0");
        EXPECT_EQ(stored("Settings", "AutomaticExportFTP"), "0");
        EXPECT_EQ(Setting.AutomaticExportFTP, 0);
        EXPECT_TRUE(d.CheckBoxExportFTP->isChecked());
        const std::string j = journal();
        EXPECT_LT(j.find(",Settings,AutomaticExportFTP,0"), j.find(",Settings,AutomaticExportHD,0"));
    });
}

TEST_F(SettingsDialog, ReceiverTypeRowsSetTheDependentBoxes) {
    auto f = start();
    // The library switch is stored on after start, so the first NavCom row can pick it up.
    IniWritePlain("libSatio", "Enabled", "1", home.file("Trendal.ini"));
    struct Row {
        std::function<QRadioButton*(TInstall&)> choice;
        int code;
        bool xyzEnabled, satioEnabled, satioChecked, ntripShown, initShown;
    };
    // Row order matters. Any choice other than NavCom PNCTGGA stores the library switch off, so
    // the second NavCom row finds it clear. Code 3 shows the Leica NTRIP box, and code 2 shows the
    // Topcon init box.
    const Row rows[] = {
        // NavCom PNCTGGA takes the stored library switch; every other choice stores it off.
        {[](TInstall& d) { return d.RadioButtonNavCom; }, 12, true, true, true, false, false},
        {[](TInstall& d) { return d.RadioButton2; }, 2, true, false, false, false, true},
        {[](TInstall& d) { return d.RadioButtonNavCom; }, 12, true, true, false, false, false},
        {[](TInstall& d) { return d.RadioButton3; }, 3, true, false, false, true, false},
        {[](TInstall& d) { return d.RadioButtonSirfStarIII; }, 13, true, false, false, false, false},
        {[](TInstall& d) { return d.RadioButtonNavcomBin; }, 14, true, false, true, false, false},
    };
    inDialog(*f, [&](TInstall& d) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.code);
            r.choice(d)->click();
            EXPECT_EQ(MainSettings().GpsType, r.code);
            EXPECT_EQ(d.CBJavadXYZ->isEnabled(), r.xyzEnabled);
            EXPECT_EQ(d.CheckUseLibSatio->isEnabled(), r.satioEnabled);
            EXPECT_EQ(d.CheckUseLibSatio->isChecked(), r.satioChecked);
            EXPECT_EQ(d.CheckBoxLeicaNtrip->isVisible(), r.ntripShown);
            EXPECT_EQ(d.CheckBoxSendTopconInit->isVisible(), r.initShown);
            // The first receiver's configuration panel shows for code 14, or for code 12 with the
            // library switch ticked.
            EXPECT_EQ(f->VGNSSCfg1->isVisible(), r.code == 14 || (r.code == 12 && r.satioChecked));
        }
    });
    // With 12 on show, XYZ is disabled until NavCom PNCTGGA is picked again.
    MainSettings().GpsType = 12;
    inDialog(*f, [&](TInstall& d) {
        EXPECT_FALSE(d.CBJavadXYZ->isEnabled());
        d.RadioButtonNavCom->click();
        EXPECT_TRUE(d.CBJavadXYZ->isEnabled());
    });
}

// With handles 3 and 4 bound, switching the library off closes both, in that order. It stores the
// switch off and hides both configuration panels. Three toggles in one opening give a single
// notice.
TEST_F(SettingsDialog, LibrarySwitchClosesBothReceiversAndNoticesOncePerOpening) {
    auto f = start();
    IniWritePlain("libSatio", "Enabled", "1", home.file("Trendal.ini"));
    MainSettings().GpsType = 12;
    MainSettings().UseLibSatio = true;
    GnssBinding().GnssDevice1 = 3;
    GnssBinding().GnssDevice2 = 4;
    inDialog(*f, [&](TInstall& d) {
        EXPECT_TRUE(d.CheckUseLibSatio->isChecked());
        EXPECT_TRUE(d.BtnSatioPortSetup->isVisible());
        d.CheckUseLibSatio->click();
        // Closing the devices clears the first handle back to 0.
        EXPECT_EQ(devices.Closed, (std::vector<int>{3, 4}));
        EXPECT_EQ(GnssBinding().GnssDevice1.load(), 0);
        EXPECT_FALSE(MainSettings().UseLibSatio);
        EXPECT_EQ(stored("libSatio", "Enabled"), "0");
        EXPECT_FALSE(f->VGNSSCfg1->isVisible());
        EXPECT_FALSE(f->VGNSSCfg2->isVisible());
        d.CheckUseLibSatio->click();
        // Switching the library on again shows the second receiver's configuration panel.
        EXPECT_TRUE(f->VGNSSCfg2->isVisible());
        d.CheckUseLibSatio->click();
    });
    // One notice for three toggles in a single opening.
    EXPECT_EQ(notices.size(), 1u);
    // Next opening: armed again, but no change of state gives no notice.
    inDialog(*f, [&](TInstall& d) {
        EXPECT_FALSE(d.CheckUseLibSatio->isChecked());
        // The library was left off by the last opening, and NavCom keeps it off, so the state does
        // not change and no notice is given.
        d.RadioButtonNavCom->click();
    });
    EXPECT_EQ(notices.size(), 1u);
}

// The dual receiver switch opens the second receiver from PortGNSS2 and BaudGNSS2. With both
// empty, it falls back to the machine port, ComHalvoric=4, which is mapped to /dev/ttyMACHINE and
// opened at 57600. Switching off closes handle 7 and clears the second handle.
TEST_F(SettingsDialog, SecondReceiverSwitchOpensAndClosesTheDirectionReceiver) {
    auto f = start();
    MainSettings().ComHalvoric = 4;
    IniWritePlain("ComPorts", "COM4", "/dev/ttyMACHINE", home.file("Trendal.ini"));
    struct Row {
        const char* port;
        const char* baud;
        std::string opened;
    };
    const Row rows[] = {
        {"/dev/ttyFAKE2", "115200", "/dev/ttyFAKE2@115200"},
        {"", "", "/dev/ttyMACHINE@57600"},   // no port of its own: the machine port's device
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.opened);
        IniWritePlain("libSatio", "PortGNSS2", r.port, home.file("Trendal.ini"));
        IniWritePlain("libSatio", "BaudGNSS2", r.baud, home.file("Trendal.ini"));
        // Cleared for each row, so the checks see only the calls of that opening.
        devices.Opened.clear();
        devices.Closed.clear();
        inDialog(*f, [&](TInstall& d) {
            // Unticked first, so the click below switches dual RTK on.
            d.CheckBoxDualGPS->setChecked(false);
            d.CheckBoxDualGPS->click();
            EXPECT_EQ(devices.Opened, std::vector<std::string>{r.opened});
            EXPECT_EQ(Setting.DualRTK, 1);
            EXPECT_TRUE(f->VGNSSCfg2->isVisible());
            EXPECT_EQ(stored("Common", "DualRTK"), "1");
            d.CheckBoxDualGPS->click();
            EXPECT_EQ(devices.Closed, std::vector<int>{7});
            EXPECT_EQ(GnssBinding().GnssDevice2.load(), 0);
            EXPECT_FALSE(f->VGNSSCfg2->isVisible());
            EXPECT_EQ(stored("Common", "DualRTK"), "0");
        });
    }
}

TEST_F(SettingsDialog, NetworkBlockIsStoredOnCloseWithTheScrambledPasswordMaskedInTheJournal) {
    auto f = start();
    // Edits and then the heading calibration's close: nothing stored yet.
    f->Install->Host.StartHeadingCalibration = [] {};
    answerModal<TInstall>([](TInstall& d) {
        d.EditUser->setText("survey");
        d.MaskEditPassword->setText("s3cret pass");
        d.EditMachineId->setText("M-17");
        d.ButtonCalibrateCompass->click();
    });
    // The modal answer above clicks the compass button, which closes the dialog before any CLOSE.
    f->findChild<QAction*>("StartaInstall")->trigger();
    EXPECT_EQ(stored("Network", "FtpUser"), "none");
    // Stored at the next close through CLOSE.
    inDialog(*f, [](TInstall&) {});
    EXPECT_EQ(stored("Network", "FtpUser"), "survey");
    EXPECT_EQ(stored("HalvoricExcavator", "MachineID"), "M-17");
    const std::string scrambled = stored("Network", "FtpPassword");
    EXPECT_NE(scrambled, "s3cret pass");
    EXPECT_EQ(TInstall::UnScramble(scrambled), "s3cret pass");
    EXPECT_EQ(Setting.FtpPassword, "s3cret pass");
    // The journal holds the password key, but neither the password nor its scrambled form.
    EXPECT_EQ(journal().find("s3cret"), std::string::npos);
    EXPECT_EQ(journal().find(scrambled), std::string::npos);
    EXPECT_NE(journal().find(",Network,FtpPassword,"), std::string::npos);
    // After the network block is written, the settings file is readable and writable by its owner
    // only (mode 0600).
    struct stat st{};
    ASSERT_EQ(::stat(home.file("Trendal.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Untouched since: the next close stores nothing.
    const std::string before = journal();
    inDialog(*f, [](TInstall&) {});
    // Nothing was touched since the last store, so this close journals nothing at all.
    EXPECT_EQ(journal().substr(before.size()), "");
}

TEST_F(SettingsDialog, MachineTypeNoticeIsShownAsABox) {
    auto f = start();
    // Informs through a real modal message box parented to the dialog, so the inner modal answer
    // must find and accept it.
    f->Install->Host.Inform = [f = f.get()](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, f->Install);
        box.exec();
    };
    std::string shown;
    inDialog(*f, [&](TInstall& d) {
        // Only the notice is up: boxes of the start-up (missing model files) are closed first.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) w->close();
        answerModal<QMessageBox>([&](QMessageBox& box) {
            shown = box.text().toStdString();
            box.accept();
        });
        // Machine type 6 is stored in the file even though the notice says it only takes effect
        // after a restart.
        d.RadioGroupModelType->Group()->button(6)->click();
    });
    EXPECT_EQ(shown, "This setting wont take effect until Tervio is restarted!");
    EXPECT_EQ(stored("Com", "ModelType"), "6");
}

// A new profile-viewer height runs the end of the scene's start-up again: one full layout with the
// profile viewer switched off, then the viewer back at its new height.
TEST_F(SettingsDialog, ANewProfileViewerHeightLaysTheWindowOutWithoutTheViewerOnceAndBringsItBack) {
    auto f = start();
    QAction* dualView = f->findChild<QAction*>("DualView");
    // Unticked before the trigger, so the trigger switches the profile viewer on and DualView
    // becomes 1.
    dualView->setChecked(false);
    dualView->trigger();
    ASSERT_EQ(Setting.DualView, 1);
    ASSERT_TRUE(f->SplitterPanel->isVisible());
    struct HideCount : QObject {
        int hides = 0;
        // Counts each Hide event of the panel. It returns false, so the panel still receives every
        // event.
        bool eventFilter(QObject*, QEvent* e) override {
            hides += e->type() == QEvent::Hide ? 1 : 0;
            return false;
        }
    } count;
    // The filter is installed only around the dialog, so it counts only the hides caused by the
    // new height.
    f->SplitterPanel->installEventFilter(&count);
    inDialog(*f, [&](TInstall& d) {
        typeOnKeypad("200");
        d.BBValDualViewSize->click();
    });
    // Removed before `count` goes out of scope at the end of the test.
    f->SplitterPanel->removeEventFilter(&count);
    // Exactly one hide: the layout runs once without the viewer before the viewer is shown again.
    EXPECT_EQ(count.hides, 1) << "the layout without the profile viewer";
    EXPECT_EQ(Setting.DualView, 1);
    EXPECT_TRUE(f->SplitterPanel->isVisible());
    // The typed 200 is over the 100 limit, so the viewer takes it unchanged as its height.
    EXPECT_EQ(f->GLSceneViewerProfile->height(), 200);
    EXPECT_EQ(stored("Settings", "DualViewWindowSize"), "200");
}

}  // namespace
