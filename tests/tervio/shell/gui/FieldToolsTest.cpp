// The field tools as the operator reaches them from the main window: the "Operations" menu and
// its user-level rules, the line-float editor where no road guides, a drill plan laid out with the tool and read into the project, a point
// entered as offsets from the tool and saved to the point log, and an accuracy check logged to
// the shared folder.
#include "AccuracyControlForm.h"
#include "EditXYZForm.h"
#include "GuidanceStep.h"
#include "IredesCreatorForm.h"
#include "KartF.h"
#include "Localisation.h"
#include "Main.h"
#include "MainState.h"
#include "OperationsForm.h"
#include "PLFEdit.h"
#include "SettingsRecord.h"
#include "SetupForm.h"
#include "Transformation.h"

#include "../../support/Keypad.h"
#include "../../support/MainWindowTest.h"
#include "../../support/MenuClick.h"
#include "../../support/PointerClick.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

class FieldTools : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        ::unsetenv("HALVORIC_SHARED");
        MainWindowTest::TearDown();
    }
    void settings(int userLevel, const std::string& common = "") {
        home.write("Trendal.ini",
                   "[Common]\r\n" + common + "GpsType=4\r\nUserLevel=" + std::to_string(userLevel) +
                       "\r\n[Com]\r\nExaSyst=4\r\nComGPS=0\r\nComHalvoric=0\r\n[NTRIP]\r\nNtrip_enabled=0\r\n"
                       "[Files]\r\nLastFilePath=" + project() + "\r\nStartFilePath=" + home.file("Road") +
                       "/\r\nLastFileName=Demo.LIN\r\n");
    }
    std::string project() const { return home.file("Road/Demo") + "/"; }
    static void started() {
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    }
    // A keypad that answers with the given numbers in turn.
    static std::function<std::optional<double>(const QString&, double)> keypad(std::deque<double> answers) {
        auto queue = std::make_shared<std::deque<double>>(std::move(answers));
        return [queue](const QString&, double) -> std::optional<double> {
            if (queue->empty()) return std::nullopt;
            const double v = queue->front();
            queue->pop_front();
            return v;
        };
    }
    // The guidance loop poses the tool every tick; the clicks below run between ticks.
    static void toolAt(double x, double y, double z) { GuidanceState().BucketPos = {x, y, z}; }
};

struct LevelCase {
    int level;
    bool lineFloatEnabled, accuracyShown;
};

// Every file in the folder, by its path inside it.
std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(std::filesystem::relative(e.path(), folder).string());
    return files;
}

// What the line-float editor showed while it was open.
struct TLineFloatSeen {
    bool shown = false;
    QString file;
    bool saveEnabled = true, gridEnabled = true;
    int rowsAfterInsert = -1;
    std::string insertWhy, closeWhy;   // why the click or key could not be given; empty when given
};

TEST_F(FieldTools, OperationsMenuFollowsTheUserLevel) {
    const LevelCase cases[] = {{4, false, false}, {5, true, false}, {100, true, true}};
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        settings(c.level);
        MainState() = TMainState{};
        TMainForm form;
        form.show();
        if (c.lineFloatEnabled) started();   // the demo's alignment guiding
        ASSERT_TRUE(clickMenuEntry(form, form.Operation1));
        ASSERT_TRUE(form.OperationsForm) << c.level;
        EXPECT_TRUE(form.OperationsForm->isVisible());
        EXPECT_EQ(form.OperationsForm->ButtonPLF->isEnabled(), c.lineFloatEnabled) << c.level;
        EXPECT_EQ(form.OperationsForm->ButtonLaunchAccuracyControl->isVisibleTo(form.OperationsForm), c.accuracyShown) << c.level;
        EXPECT_EQ(form.OperationsForm->ButtonLinkDocuments->isVisibleTo(form.OperationsForm), c.accuracyShown) << c.level;

        // "Anpakke Line Float " with the demo's alignment guiding, no road: the editor comes up
        // and says there is no line-float file; nothing can be edited or saved and nothing is
        // written. Escape closes it, then its "Close".
        const std::set<std::string> before = filesIn(home.path());
        for (const bool byEscape : {true, false}) {
            if (!c.lineFloatEnabled) break;
            SCOPED_TRACE(byEscape ? "closed by Escape" : "closed by Close");
            auto seen = std::make_shared<TLineFloatSeen>();
            answerModal<TFormEditPLF>([seen, byEscape](TFormEditPLF& d) {
                seen->shown = true;
                seen->file = d.LabelFile->text();
                seen->saveEnabled = d.ButtSave->isEnabled();
                seen->gridEnabled = d.SGPLF->isEnabled();
                // Insert Row is shown but disabled: a click there inserts nothing.
                seen->insertWhy = clickWhereShown(d.findChild<QPushButton*>("SBInsert"));
                seen->rowsAfterInsert = d.SGPLF->rowCount();
                seen->closeWhy = byEscape ? pressOnFocusedWindow(&d, Qt::Key_Escape)
                                          : clickWhereShown(d.findChild<QPushButton*>("ButtonClose"));
                if (!seen->closeWhy.empty()) d.reject();   // so that the test goes on to report it
            });
            ASSERT_EQ(clickWhereShown(form.OperationsForm->ButtonPLF), "") << "\"Anpakke Line Float \"";
            EXPECT_TRUE(seen->shown) << "no line-float editor";
            EXPECT_EQ(seen->file.toStdString(), "File: no line-float file (no road design is active)");
            EXPECT_FALSE(seen->saveEnabled);
            EXPECT_FALSE(seen->gridEnabled);
            EXPECT_EQ(seen->insertWhy, "") << "Insert Row";
            EXPECT_EQ(seen->rowsAfterInsert, 0);
            EXPECT_EQ(seen->closeWhy, "") << (byEscape ? "Escape" : "Close");
            EXPECT_FALSE(form.FormEditPLF->isVisible());
        }
        EXPECT_EQ(filesIn(home.path()), before) << "a file was written";
        ASSERT_EQ(clickWhereShown(form.OperationsForm->Button1), "") << "Close";
        EXPECT_FALSE(form.OperationsForm->isVisible());
    }
    // "Create Reference Line" closes the menu and shows the profile dialog with its reference line.
    TMainForm form;
    form.show();
    form.Operation1->trigger();
    bool profileDialog = false;
    answerModal<TFormSetup>([&](TFormSetup& d) {
        profileDialog = true;
        d.reject();
    });
    form.OperationsForm->ButtonRefLine->click();
    EXPECT_TRUE(profileDialog);
    EXPECT_FALSE(form.OperationsForm->isVisible());
    EXPECT_FALSE(form.FormSetup->isVisible());
}

TEST_F(FieldTools, ADrillPlanFromTwoToolPointsIsWrittenAndReadIntoTheProject) {
    settings(5);
    TMainForm form;
    form.show();
    started();
    form.Operation1->trigger();
    form.OperationsForm->ButtonIredesCreator->click();
    TFormIredesCreator& f = *form.FormIredesCreator;
    ASSERT_TRUE(f.isVisible());
    EXPECT_FALSE(form.OperationsForm->isVisible());
    EXPECT_TRUE(f.ButtonStart->isEnabled());
    EXPECT_FALSE(f.ButtonDirection->isEnabled());
    EXPECT_FALSE(f.ButtonGenerate->isEnabled());

    // Rows and holes typed on the keypad: a count below 1 becomes 1.
    for (const auto& [edit, keys] : {std::pair<QLineEdit*, const char*>{f.EditCountL, "3"}, {f.EditCountS, "0"},
                                     {f.EditSpacing, "1.5"}}) {
        typeOnKeypad(keys);
        QTest::mouseClick(edit, Qt::LeftButton);
    }
    EXPECT_EQ(f.EditCountL->text(), "3");
    EXPECT_EQ(f.EditCountS->text(), "1");
    EXPECT_EQ(f.EditSpacing->text(), "1.5");
    f.DualDir->setChecked(false);

    Transformation().TranslationParams.AltDiff = 0.25;
    toolAt(6580100, 674200, 25.25);
    f.ButtonStart->click();
    EXPECT_TRUE(f.ButtonDirection->isEnabled());
    toolAt(6580110, 674200, 25);   // north of the start
    f.ButtonDirection->click();
    ASSERT_TRUE(f.ButtonGenerate->isEnabled());
    f.ButtonGenerate->click();
    Transformation().TranslationParams.AltDiff = 0;

    std::vector<std::filesystem::path> plans;
    for (const auto& e : std::filesystem::directory_iterator(project()))
        if (e.path().filename().string().rfind("DrillPlan_", 0) == 0) plans.push_back(e.path());
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].extension(), ".xml");
    EXPECT_EQ(testsupport::RunProgram({"/usr/bin/xmllint", "--noout", plans[0].string()}), 0);
    const std::string text = TempFolder::read(plans[0].string());
    EXPECT_NE(text.find("<NumberOfHoles>3</NumberOfHoles>"), std::string::npos);
    // Rows go sideways: with the direction north, row 2 lies 3 m west of the start.
    EXPECT_NE(text.find("<IR:PointY>674197.000</IR:PointY>"), std::string::npos);
    EXPECT_NE(text.find("<IR:PointZ>25.000</IR:PointZ>"), std::string::npos) << "the model offset is taken off";
    EXPECT_EQ(f.LabelResult->text(), "3 rows x 1 holes written");
    // The project was read again: the plan is among its files.
    bool loaded = false;
    for (const auto& file : form.KartaForm->LoadedFiles)
        loaded = loaded || file.FileName.find("DRILLPLAN_") != std::string::npos ||
                 file.FileName.find("DrillPlan_") != std::string::npos;
    EXPECT_TRUE(loaded);
}

TEST_F(FieldTools, APointMeasuredFromTheToolIsSavedToThePointLog) {
    settings(5);
    TMainForm form;
    form.show();
    started();
    static_cast<QPushButton*>(form.TabWidgets["ButtonSavePosManual"])->click();
    TFormEditXYZ& f = *form.FormEditXYZ;
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(f.BBValX->text(), "Northing (X) 0.000 m");

    // Heading 100 gon: A runs along +Y, B along -X.
    f.EnterNumber = keypad({2, 1, 0.5});
    toolAt(6580100, 674200, 25);
    GuidanceState().MachineDirection = 100;
    f.ButtonMeasure->click();
    EXPECT_EQ(f.BBValX->text(), "Northing (X) 6580099.000 m");
    EXPECT_EQ(f.BBValY->text(), "Easting (Y) 674202.000 m");
    EXPECT_EQ(f.BBValZ->text(), "Elevation (Z) 24.500 m");

    // A height typed on its button names the log tab.
    f.EnterNumber = keypad({24.75});
    f.BBValZ->click();
    EXPECT_EQ(form.TabBar->tabText(5), "Log ( Z-24.75 m)");

    const std::string log = project() + "PointsLog.csv";
    ASSERT_TRUE(std::filesystem::exists(log)) << "the project load creates the point log";
    const size_t before = TempFolder::read(log).size();
    f.ButtonSavePoint->click();
    const std::string added = TempFolder::read(log).substr(before);
    EXPECT_NE(added.find(",6580099.000,674202.000,24.750,"), std::string::npos) << added;

    f.EnterNumber = keypad({0});
    f.BBValZ->click();
    EXPECT_EQ(form.TabBar->tabText(5), "Log");

    // The three keypads are labelled by the form's labels "L", "S" and "dZ"; a double click on
    // one of them, or on "Coordinates:", makes the form 350 pixels high, the stack inside it.
    QStringList prompts;
    f.EnterNumber = [&prompts](const QString& prompt, double) -> std::optional<double> {
        prompts << prompt;
        return 0.0;
    };
    f.ButtonMeasure->click();
    EXPECT_EQ(prompts, QStringList({"L", "S", "dZ"}));
    for (QLabel* label : {f.LabelCoordinates, f.LabelL, f.LabelS, f.LabelDZ}) {
        SCOPED_TRACE(label->text().toStdString());
        f.resize(f.width(), 500);
        ASSERT_EQ(f.height(), 500);
        ASSERT_TRUE(label->isVisible());
        QTest::mouseDClick(label, Qt::LeftButton);
        EXPECT_EQ(f.height(), 350);
        EXPECT_LE(f.ButtonSavePoint->geometry().bottom(), 350);
    }
    f.resize(f.width(), 500);
    QTest::mouseDClick(f.BBValX->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(f.height(), 500) << "elsewhere a double click changes nothing";
}

TEST_F(FieldTools, AnAccuracyCheckIsRatedAndLoggedToTheSharedFolder) {
    settings(100, "AccuracyCheckInterval=1\r\n");
    TempFolder shared;
    ::setenv("HALVORIC_SHARED", shared.path().c_str(), 1);
    // The last check was three days ago: the form, made at start-up, arms its hourly reminder.
    const std::filesystem::path log = shared.write("logs/accuracy.log", std::string(kAccuracyLogHeader) + "\r\n");
    std::filesystem::last_write_time(log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 3 + 1));
    TMainForm form;
    form.show();
    started();
    TFormAccuracyControl& f = *form.FormAccuracyControl;
    std::vector<std::string> messages;
    f.Message = [&](const QString& title, const QString& text) { messages.push_back(title.toStdString() + " " + text.toStdString()); };
    ASSERT_TRUE(f.TimerReminder->isActive());
    EXPECT_EQ(f.TimerReminder->interval(), 3600000);
    f.ReminderTick();
    EXPECT_EQ(messages, std::vector<std::string>{"Info! Accuracy check last done 3 days ago.Check accuracy ASAP."});
    EXPECT_FALSE(f.TimerReminder->isActive());
    messages.clear();

    form.Operation1->trigger();
    form.OperationsForm->ButtonLaunchAccuracyControl->click();
    ASSERT_TRUE(f.isVisible());
    EXPECT_TRUE(f.TimerUpdate->isActive());
    EXPECT_EQ(f.TimerUpdate->interval(), 500);

    // The point tab's panels, mirrored and rated.
    const auto panels = [&](const char* dl, const char* ds, const char* dz) {
        static_cast<QLabel*>(form.TabWidgets["PaneldL"])->setText(dl);
        static_cast<QLabel*>(form.TabWidgets["PaneldS"])->setText(ds);
        static_cast<QLabel*>(form.TabWidgets["PaneldZ2"])->setText(dz);
    };
    panels("dL 0.05", "dS -0.02", "dZ 0.01");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Labeldl->text() == "dL 0.05"; }, testwait::scaledMs(3000)));
    EXPECT_EQ(f.Labelds->text(), "dS -0.02");
    EXPECT_EQ(f.Labeldz->text(), "dZ 0.01");
    EXPECT_EQ(f.LabelAccuracy->text(), "Average");
    EXPECT_NE(f.LabelAccuracy->styleSheet().indexOf("yellow"), -1);
    // The rating's word is the text store's, as a translation leaves it.
    form.FormLanguagetemp->findChild<QLabel*>("LabelAccuracyAverage")->setText("Medel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.LabelAccuracy->text() == "Medel"; }, testwait::scaledMs(3000)));
    form.FormLanguagetemp->findChild<QLabel*>("LabelAccuracyAverage")->setText("Average");

    ASSERT_TRUE(f.AcceptClick());
    EXPECT_EQ(messages, std::vector<std::string>{"Accuracy control OK!"});
    const std::string text = TempFolder::read(log.string());
    EXPECT_EQ(text.rfind(std::string(kAccuracyLogHeader) + "\r\n", 0), 0u);
    EXPECT_NE(text.find(",0.05,-0.02,0.01,"), std::string::npos) << text;
    EXPECT_NE(text.find("," + project() + ","), std::string::npos) << text;

    // Between the bands the rating is cleared, not left at an earlier one.
    panels("dL 0.08", "dS 0.00", "dZ 0.00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Labeldl->text() == "dL 0.08"; }, testwait::scaledMs(3000)));
    EXPECT_EQ(f.LabelAccuracy->text(), "");

    // Without the shared folder nothing is written, and the operator is told.
    ::unsetenv("HALVORIC_SHARED");
    EXPECT_FALSE(f.AcceptClick());
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(TempFolder::read(log.string()), text);
    f.ButtonClose->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.TimerUpdate->isActive());
}

}  // namespace
