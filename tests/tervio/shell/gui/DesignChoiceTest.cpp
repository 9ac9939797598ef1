// The operator's design choices in the main window: the guiding file from the list or from the
// objects under a click, the layer and side line, and the guidance level, each through its
// dialog on the demo project.
#include "FilValForm.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "KartF.h"
#include "LevelForm.h"
#include "Main.h"
#include "MainState.h"
#include "OperationsForm.h"
#include "PLFEdit.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"

#include "../../support/DemoRoadWindowTest.h"
#include "../../support/MenuClick.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "../../support/TempFolder.h"
#include "WaitFor.h"

#include <QAction>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class DesignChoice : public DemoRoadWindowTest {
protected:
    std::string ini() { return TempFolder::read(home.file("Trendal.ini")); }
};

QPushButton* button(QWidget& w, const char* name) { return w.findChild<QPushButton*>(name); }

// A straight road of 40 m running north beside the demo line, level at 25 m, with two cross
// sections at its ends: shoulders 3 m out (labels -2.2 and 2.2) and slopes beyond them.
void writeRoad(TempFolder& home) {
    home.write("Road/Demo/Road.VL1", "Demo road\r\nP,0,6580080,674190,0,0\r\nP,40,6580120,674190,0,0\r\n");
    home.write("Road/Demo/Road.LPL", "Demo profile\nL 0 25 0\nL 40 25 0\n");
    std::string tvv = "Demo sections\r\n             -7.1    -2.2      .0     2.2     7.1\r\n"
                      "          V.Fyll V.Skuld      Cl H.Skuld  H.Fyll\r\n";
    char row[200];
    for (double st : {0.0, 40.0}) {
        std::snprintf(row, sizeof row, "%9.3f%8.1f%8.3f%8.3f%8.3f%8.1f\r\n%9.3f%8.3f%8.3f%8.3f%8.3f%8.3f\r\n", st,
                      9997.0, 3.0, 0.0, 3.0, 9997.0, 0.0, 0.5, 24.925, 25.0, 25.045, 0.5);
        tvv += row;
    }
    home.write("Road/Demo/Road.TVV", tvv);
}

// The offset of the road's cross-section point `point` at `station`.
double sectionOffset(TMainForm& form, double station, int point) {
    TTVVRecord section;
    form.KartaForm->TVVList.SectionAt(station, section);
    return section.Points[static_cast<size_t>(point - 1)].Offset;
}

// A chooser shows the main window's banner at its top, its buttons below it and the list below
// them.
void expectBannerOnTop(QDialog& d, QLabel* image, QWidget* list) {
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVisible());
    const QImage banner = image->pixmap().toImage();
    EXPECT_EQ(banner.size(), QSize(400, 88));
    int lit = 0;
    for (int y = 0; y < banner.height(); ++y)
        for (int x = 0; x < banner.width(); ++x) lit += qGray(banner.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the banner shows the program's name";
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_LE(image->geometry().bottom(), b->geometry().top());
        EXPECT_LT(b->geometry().bottom(), list->geometry().top());
    }
}

void chooseFile(const QString& part) {
    answerModal<TFormFilVal>([part](TFormFilVal& d) {
        QListWidgetItem* item = nullptr;
        for (int i = 0; i < d.LBFiler->count(); ++i)
            if (d.LBFiler->item(i)->text().contains(part, Qt::CaseInsensitive)) item = d.LBFiler->item(i);
        // The file's line touched where the list shows it, then Read.
        const QRect line = item ? d.LBFiler->visualItemRect(item) : QRect();
        const bool shown = !line.isEmpty() && d.LBFiler->viewport()->rect().contains(line.center());
        EXPECT_TRUE(shown) << "no line " << part.toStdString() << " shown in the list";
        if (shown) clickAt(&d, d.LBFiler->viewport()->mapTo(&d, line.center()));
        const std::string read = shown ? clickWhereShown(button(d, "ButtonRead")) : "";
        EXPECT_EQ(read, "") << "Read";
        if (!shown || !read.empty()) d.reject();   // so that the test goes on to report it
    });
}

TEST_F(DesignChoice, ReadFileListsTheDesignFilesAndCancelKeepsTheGuidingOne) {
    TMainForm form;
    started(form);
    QStringList offered;
    answerModal<TFormFilVal>([&](TFormFilVal& d) {
        EXPECT_EQ(d.windowTitle(), "File selection");
        EXPECT_EQ(d.Label1->text(), "Several files found,select:");
        expectBannerOnTop(d, d.Image1, d.LBFiler);
        for (int i = 0; i < d.LBFiler->count(); ++i) offered << d.LBFiler->item(i)->text();
        button(d, "ButtonCancel")->click();
    });
    form.MnuRead->trigger();
    EXPECT_EQ(offered, QStringList({"DEMO.LIN GEO line", "DEMO.DXF DXF terrainmodel"}));
    EXPECT_EQ(form.Status->Design.ActiveSurface, 0) << "Cancel: the alignment still guides";
    EXPECT_FALSE(form.MenuLevel->isEnabled()) << "nothing was chosen";

    // "Read" with no row selected chooses nothing either.
    answerModal<TFormFilVal>([](TFormFilVal& d) {
        d.LBFiler->clearSelection();
        button(d, "ButtonRead")->click();
    });
    form.MnuReadClick();
    EXPECT_EQ(form.Status->Design.ActiveSurface, 0);
}

TEST_F(DesignChoice, ReadFileMakesTheChosenDesignFileTheGuidingOne) {
    TMainForm form;
    started(form);
    ASSERT_TRUE(form.MnuRead->isEnabled());
    EXPECT_EQ(form.Status->Design.ActiveSurface, 0) << "the alignment guides at start";
    chooseFile("DXF");
    form.MnuReadClick();
    EXPECT_GE(form.Status->Design.ActiveSurface, 1) << "the design surface guides now";
    EXPECT_EQ(GuidanceState().ActiveFileKind, 9);
}

TEST_F(DesignChoice, ChoosingTheAlignmentShowsItAndOffersItsSideLines) {
    TMainForm form;
    started(form);
    chooseFile("LIN");
    form.MnuReadClick();
    EXPECT_TRUE(form.MenuLevel->isEnabled());
    EXPECT_EQ(form.StatusPanels[1]->text().toStdString(), "DEMO/DEMO.LIN") << "the path below the road folder";
    EXPECT_EQ(form.TabBar->currentIndex(), 2) << "an alignment shows the Line tab";
    EXPECT_EQ(form.Selection().GuideFileNo, fileNumber(form, "DEMO.LIN"));

    QStringList offered;
    answerModal<TFormSurfaceSelection>([&](TFormSurfaceSelection& d) {
        expectBannerOnTop(d, d.Image1, d.LBFiler);
        for (int i = 0; i < d.LBFiler->count(); ++i) offered << d.LBFiler->item(i)->text();
        d.LBFiler->setCurrentRow(1);
        button(d, "ButtonOK")->click();
    });
    form.MenuLevel->trigger();
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(offered[0], "Right side");
    EXPECT_EQ(offered[1], "Left side");
    EXPECT_EQ(MainState().LinSide, 8) << "left side line";

    // Cancel changes nothing; OK on the first entry goes back to the right side.
    answerModal<TFormSurfaceSelection>([](TFormSurfaceSelection& d) {
        d.LBFiler->setCurrentRow(0);
        button(d, "ButtonCancel")->click();
    });
    form.MenuLevelClick();
    EXPECT_EQ(MainState().LinSide, 8);
    answerModal<TFormSurfaceSelection>([](TFormSurfaceSelection& d) {
        d.LBFiler->setCurrentRow(0);
        button(d, "ButtonOK")->click();
    });
    form.MenuLevelClick();
    EXPECT_EQ(MainState().LinSide, 16);
}

TEST_F(DesignChoice, SelectLineOnASurfaceSetsTheHeightModeAndNoLayer) {
    TMainForm form;
    started(form);
    chooseFile("DXF");
    form.MnuReadClick();
    EXPECT_EQ(form.TabBar->currentIndex(), 0) << "a terrain model shows the Terrain tab";
    answerModal<TFormSurfaceSelection>([](TFormSurfaceSelection& d) {
        EXPECT_TRUE(d.RB1Auto->isChecked()) << "the mode in force is shown";
        d.RBHeight->setChecked(true);
        button(d, "ButtonOK")->click();
    });
    form.MenuLevelClick();
    EXPECT_EQ(MainSettings().SurfaceHeightMode, 2);
    EXPECT_EQ(form.Selection().SelectedLayer, 0);
    EXPECT_EQ(form.StatusInputNow().SurfaceHeightMode, 2) << "guidance follows the new mode";

    // The map view's "Surface" keeps the height mode.
    answerModal<TFormSurfaceSelection>([](TFormSurfaceSelection& d) {
        d.RBSurface->setChecked(true);
        button(d, "ButtonOK")->click();
    });
    form.ButtonSurface->click();
    EXPECT_EQ(MainSettings().SurfaceHeightMode, 2);
}

TEST_F(DesignChoice, ObjectsUnderTheLastClickDecideTheChoice) {
    TMainForm form;
    started(form);
    const int dxf = fileNumber(form, "DEMO.DXF");
    ASSERT_GE(dxf, 0);
    auto* surface = form.Terrain->SurfaceObjects[static_cast<size_t>(dxf + TTerrain::kFileSlotOffset)];
    ASSERT_TRUE(surface);

    // A click on a head-up text: the command ends with no dialog and no change.
    scene::Node* hud = form.Terrain->HUDFPS;
    ASSERT_TRUE(hud);
    hud->visible = true;
    form.ViewPickList = {hud, surface};
    form.MnuReadClick();
    EXPECT_EQ(form.Status->Design.ActiveSurface, 0);
    EXPECT_TRUE(form.ViewPickList.empty()) << "the pick list is released";

    // A click on the design surface alone: it becomes the guiding file without a dialog.
    form.ViewPickList = {surface};
    form.MnuReadClick();
    EXPECT_EQ(form.Status->Design.ActiveSurface, dxf + TTerrain::kFileSlotOffset);
    EXPECT_EQ(form.Selection().GuideFileNo, dxf);

    // The map view's "Read" on the alignment's line brings the alignment back.
    const int lin = fileNumber(form, "DEMO.LIN");
    auto* line = form.Terrain->LineObjects[static_cast<size_t>(lin + TTerrain::kFileSlotOffset)];
    ASSERT_TRUE(line);
    form.ViewPickList = {line};
    form.ButtonReadFile->click();
    EXPECT_EQ(form.Status->Design.ActiveSurface, 0);
    EXPECT_EQ(form.Selection().GuideFileNo, lin);
    EXPECT_EQ(form.ViewPickList.size(), 1u) << "the map view's Read keeps the pick list";
}

// Checks level `level` in the level form and closes it, or dismisses the form with Escape.
void chooseLevel(int level, std::array<QString, 6>* labels = nullptr, QString* title = nullptr) {
    answerModal<TFormLevel>([=](TFormLevel& d) {
        if (labels)
            for (size_t i = 0; i < 6; ++i) (*labels)[i] = d.RBLevel[i]->text();
        if (title) *title = d.Label1->text();
        if (level == 0) {
            QTest::keyClick(&d, Qt::Key_Escape);
            return;
        }
        d.RBLevel[static_cast<size_t>(level - 1)]->setChecked(true);
        button(d, "ButtonClose")->click();
    });
}

TEST_F(DesignChoice, TheLevelButtonChoosesTheGuidanceLevel) {
    TMainForm form;
    started(form);
    EXPECT_EQ(form.BBValJustering->text(), "Level 1 adjust 0 mm");
    std::array<QString, 6> labels;
    QString title;
    chooseLevel(3, &labels, &title);
    form.BBValJustering->click();
    EXPECT_EQ(title.toStdString(), " Level 1 adjust 0 mm");
    EXPECT_EQ(labels[0].toStdString(), "Level 1 0.000");
    EXPECT_EQ(labels[2].toStdString(), "Level 3 0.000") << "the demo road has no layer depths";
    EXPECT_EQ(labels[5].toStdString(), "Level 6 0.500") << "the variable level's default, -500 mm, negated";
    EXPECT_EQ(MainSettings().OVBLevel, 3);
    EXPECT_EQ(form.BBValJustering->text(), "Level 3 adjust 0 mm");
    EXPECT_NE(ini().find("OVBLevel=3"), std::string::npos);
    EXPECT_NE(TempFolder::read(home.file("Log/Log.csv")).find("Profile,OVBLevel,3"), std::string::npos)
        << "the level change is journalled";
    EXPECT_EQ(form.StatusInputNow().OVBLevel, 3);

    // Dismissing the form keeps the level and writes nothing.
    chooseLevel(0);
    form.SelectCutLevel1->trigger();
    EXPECT_EQ(MainSettings().OVBLevel, 3);
    EXPECT_EQ(form.BBValJustering->text(), "Level 3 adjust 0 mm");
}

TEST_F(DesignChoice, TheLevelFormStoresTheAdjustmentAndTheVariableLevel) {
    TMainForm form;
    started(form);
    // The numbers come from the number entry; each value button asks once.
    std::vector<double> typed = {12.6, 0.1234};
    QString mainButton;
    answerModal<TFormLevel>([&typed, &form, &mainButton](TFormLevel& d) {
        QStringList prompts;
        d.EnterNumber = [&typed, &prompts](const QString& prompt, double) -> std::optional<double> {
            prompts << prompt;
            const double v = typed.front();
            typed.erase(typed.begin());
            return v;
        };
        d.BBValJustering->click();
        mainButton = form.BBValJustering->text();
        d.BBValVariableLevel->click();
        EXPECT_EQ(prompts.value(0), "Inmatning Justering för packning 0 mm");
        EXPECT_EQ(d.BBValJustering->text(), "Justering för packning 13 mm");
        EXPECT_EQ(d.BBValVariableLevel->text(), "Variabel nivå  0.123 m");
        button(d, "ButtonClose")->click();
    });
    form.BBValJustering->click();
    EXPECT_EQ(MainSettings().JusteringMm, 13);
    // The main window's level button showed the new adjustment as soon as it was stored.
    EXPECT_EQ(mainButton.toStdString(), "Level 1 adjust 13 mm");
    EXPECT_DOUBLE_EQ(MainSettings().OVBLevelVariable, 0.1234);
    const std::string text = ini();
    EXPECT_NE(text.find("Justering=13"), std::string::npos);
    EXPECT_NE(text.find("OVBLevelVariable=123"), std::string::npos) << "millimetres in the file";
}

// Design files that yield nothing, or lines that a reader skips, do not vanish: the load report
// stands in the status line (the whole of it in its tool tip) while the clock ticks on.
TEST_F(DesignChoice, BadDesignFilesAreReportedInTheStatusLine) {
    home.write("Road/Demo/Empty.DXF", "");
    home.write("Road/Demo/Words.LIN", "LIN\nthis is a line of words\n");
    TMainForm form;
    started(form);
    const std::vector<std::string> said = {"Words.LIN line 2: 6 fields where 9 are needed; the line is skipped",
                                           "Words.LIN: no line elements", "Empty.DXF: no ENTITIES section"};
    const int64_t tick = MainState().NextSecTick;
    ASSERT_TRUE(QTest::qWaitFor([&] { return MainState().NextSecTick >= tick + 2000; }, testwait::scaledMs(10000)))
        << "the clock runs";
    const QString line = form.StatusLine->text(), all = form.StatusLine->toolTip();
    EXPECT_TRUE(line.startsWith("3 problems loading the project: ")) << line.toStdString();
    for (const std::string& s : said) {
        EXPECT_TRUE(line.contains(QString::fromStdString(s))) << s << " in " << line.toStdString();
        EXPECT_EQ(all.count(QString::fromStdString(s)), 1) << s;
    }
    // The guiding line of the demo is not disturbed.
    EXPECT_EQ(form.KartaForm->PosList.Count(), 300);
}

// A road alignment in a VGP file loads with the project, draws its line and guides once chosen:
// station along it and design height on its grade at the measuring point.
TEST_F(DesignChoice, AVgpAlignmentIsDrawnAndGuides) {
    const double x0 = 6580000, y0 = 674200;
    home.write("Road/Demo/Pipe.vgp",
               "VGP pipe\r\nELEM 1 0 1 0 0\r\nElem 1 0 6580000 674200\r\nelem 1 200 6580200 674200\r\n"
               "ELEMZ 1 0 20 0\r\nELEMZ 1 200 24 0\r\n");
    TMainForm form;
    started(form);
    const int no = fileNumber(form, "PIPE.VGP");
    ASSERT_GE(no, 0);
    EXPECT_TRUE(form.Terrain->LineObjects[static_cast<size_t>(no + TTerrain::kFileSlotOffset)]) << "its line is drawn";

    chooseFile("VGP line");
    form.MnuReadClick();
    EXPECT_EQ(GuidanceState().ActiveFileKind, 12);
    EXPECT_EQ(form.Selection().GuideFileNo, no);
    ASSERT_EQ(form.KartaForm->PosList.Count(), 400);
    ASSERT_EQ(form.Status->Design.Line, &form.KartaForm->PosList);
    // The simulated machine stands beside the line: the step relates the bucket to it.
    const auto onLine = [&] {
        const auto& b = GuidanceState().BucketPos;
        const double station = b.X - x0;
        return MainState().OutsideDesign == 0 && std::abs(form.Status->Sample.Station - station) < 1e-3 &&
               std::abs(GuidanceState().DesignHeight - (20 + 0.02 * station)) < 1e-3 &&
               std::abs(form.Status->Result.SideDistance - (b.Y - y0)) < 1e-3;
    };
    EXPECT_TRUE(QTest::qWaitFor(onLine, testwait::scaledMs(10000)))
        << "bucket " << GuidanceState().BucketPos.X << " " << GuidanceState().BucketPos.Y << " station "
        << form.Status->Sample.Station << " design " << GuidanceState().DesignHeight;
}

// "Enter surface": the widenings of the road design beside it, edited on the keypad, checked and
// saved; a save that fails says so and keeps the rows unsaved.
TEST_F(DesignChoice, TheWideningEditorEditsChecksAndSavesThePlfFile) {
    home.write("Road/Demo/Road.plf", "hej\r\nField delimiter is space or tab\r\n-K1 120 0.5\r\n-K1 140 0.5\r\n");
    TMainForm form;
    started(form);
    ASSERT_TRUE(form.FormEditPLF);
    const std::string design = home.file("Road/Demo/Road.VL1");
    answerModal<TFormEditPLF>([](TFormEditPLF& d) {
        EXPECT_EQ(d.windowTitle(), "Enter surface");
        EXPECT_EQ(d.LabelFile->text(), "File: Road.plf");
        ASSERT_EQ(d.SGPLF->rowCount(), 2);
        EXPECT_EQ(d.SGPLF->horizontalHeaderItem(0)->text(), "Surface");
        EXPECT_FALSE(d.ButtSave->isEnabled()) << "nothing changed yet";
        // The second row's offset becomes 0.75 on the keypad.
        d.SGPLF->setCurrentCell(1, 2);
        for (const char* key : {"SpeedButton13", "SpeedButton13", "SpeedButton13", "ButtonDecimal", "Butt7", "Butt5"})
            button(d, key)->click();
        EXPECT_EQ(d.SGPLF->item(1, 2)->text(), "0.75");
        EXPECT_TRUE(d.ButtSave->isEnabled());
        button(d, "ButtonCheckFile")->click();
        EXPECT_EQ(d.SGPLF->rowCount(), 4) << "ramped in and out";
        EXPECT_TRUE(d.MemoPLF->toPlainText().contains("insert row at start of surface"));
        button(d, "ButtSave")->click();
        EXPECT_FALSE(d.ButtSave->isEnabled()) << "saved";
        button(d, "ButtonClose")->click();
    });
    form.FormEditPLF->Edit(design);
    EXPECT_FALSE(form.FormEditPLF->isVisible());
    EXPECT_EQ(TempFolder::read(home.file("Road/Demo/Road.plf")),
              "hejflate/surface Profilnr.    offset  FileVersion1\r\nField delimiter is space or tab\r\n"
              "-K1        119.000    0.0       \r\n-K1        120        0.5       \r\n"
              "-K1        140        0.75      \r\n-K1        141.000    0.0       \r\n");

    // A folder where the file should be: the save fails, says so and the rows stay unsaved.
    std::filesystem::remove(home.file("Road/Demo/Road.plf"));
    std::filesystem::create_directories(home.file("Road/Demo/Road.PLF"));
    answerModal<TFormEditPLF>([](TFormEditPLF& d) {
        EXPECT_EQ(d.SGPLF->rowCount(), 0) << "no file, no rows";
        button(d, "SBInsert")->click();
        d.SGPLF->setCurrentCell(0, 1);
        button(d, "Butt5")->click();
        button(d, "ButtSave")->click();
        EXPECT_TRUE(d.MemoPLF->toPlainText().startsWith("File not saved: ")) << d.MemoPLF->toPlainText().toStdString();
        EXPECT_TRUE(d.ButtSave->isEnabled());
        EXPECT_TRUE(d.Changed());
        button(d, "ButtonClose")->click();
    });
    form.FormEditPLF->Edit(design);
    EXPECT_TRUE(std::filesystem::is_directory(home.file("Road/Demo/Road.PLF")));
}

// The editor works on the active road's widenings: once the road guides, "Enter surface" shows
// its PLF file, and a saved change widens the road's sections when the road is read again.
TEST_F(DesignChoice, TheWideningEditorEditsTheActiveRoadAndTheRoadTakesTheChangeOnReload) {
    writeRoad(home);
    // The level from which Operations offers the line-float editor.
    ASSERT_TRUE(IniWritePlain("Common", "UserLevel", "5", home.file("Trendal.ini")));
    home.write("Road/Demo/Road.PLF", "hej\r\nField delimiter is space or tab\r\n-2.2 10 0.5\r\n-2.2 30 0.5\r\n");
    TMainForm form;
    started(form);
    EXPECT_TRUE(form.FormEditPLF->DesignFileName.empty()) << "the alignment guides: no road to edit";
    chooseFile("VL1");
    form.MnuReadClick();
    ASSERT_EQ(GuidanceState().ActiveFileKind, 8);
    EXPECT_NEAR(sectionOffset(form, 20, 2), 3.5, 1e-9) << "the left shoulder widened by 0.5 m";
    EXPECT_NEAR(sectionOffset(form, 20, 4), 3.0, 1e-9) << "the right side is not named";

    answerModal<TFormEditPLF>([](TFormEditPLF& d) {
        EXPECT_EQ(d.LabelFile->text(), "File: Road.PLF");
        ASSERT_EQ(d.SGPLF->rowCount(), 2);
        // Both rows' offsets become 0.9.
        for (int r : {0, 1}) {
            d.SGPLF->setCurrentCell(r, 2);
            for (const char* key : {"SpeedButton13", "SpeedButton13", "SpeedButton13", "ButtonDecimal", "Butt9"})
                button(d, key)->click();
            EXPECT_EQ(d.SGPLF->item(r, 2)->text(), "0.9");
        }
        button(d, "ButtSave")->click();
        EXPECT_FALSE(d.ButtSave->isEnabled()) << "saved";
        button(d, "ButtonClose")->click();
    });
    form.FormEditPLF->Edit();
    EXPECT_NEAR(sectionOffset(form, 20, 2), 3.5, 1e-9) << "the road keeps its sections until it is read again";

    chooseFile("VL1");
    form.MnuReadClick();
    EXPECT_NEAR(sectionOffset(form, 20, 2), 3.9, 1e-9) << "the saved widening";
    EXPECT_NEAR(sectionOffset(form, 20, 4), 3.0, 1e-9);

    // The alignment made to guide again (Project > Read File, the file chosen): no road, so no
    // line-float file to edit when the operator opens the editor from Operations.
    chooseFile("GEO line");
    ASSERT_TRUE(clickMenuEntry(form, form.MnuRead));
    ASSERT_EQ(GuidanceState().ActiveFileKind, kFileKindLin);
    ASSERT_TRUE(clickMenuEntry(form, form.Operation1));
    ASSERT_TRUE(form.OperationsForm && form.OperationsForm->isVisible());
    QString file;
    std::string close;
    answerModal<TFormEditPLF>([&file, &close](TFormEditPLF& d) {
        file = d.LabelFile->text();
        close = clickWhereShown(button(d, "ButtonClose"));
        if (!close.empty()) d.reject();
    });
    ASSERT_EQ(clickWhereShown(form.OperationsForm->ButtonPLF), "") << "\"Anpakke Line Float \"";
    EXPECT_EQ(file.toStdString(), "File: no line-float file (no road design is active)");
    EXPECT_EQ(close, "") << "the editor's Close";
    EXPECT_FALSE(form.FormEditPLF->isVisible());
}

// A road file that can no longer be read leaves the road that guides as it was: its line, its
// sections and its side lines in the scene.
TEST_F(DesignChoice, ARoadThatFailsToLoadKeepsTheOldRoadAndItsSideLines) {
    writeRoad(home);
    TMainForm form;
    started(form);
    chooseFile("VL1");
    form.MnuReadClick();
    ASSERT_EQ(GuidanceState().ActiveFileKind, 8);
    const int samples = form.KartaForm->PosList.Count();
    ASSERT_GT(samples, 0);
    ASSERT_NE(form.Terrain->LineObjects[2], nullptr) << "the left shoulder's side line";
    const size_t nodes = form.Terrain->LineObjects[2]->nodes.size();
    ASSERT_GT(nodes, 0u);

    // The profile goes: the road cannot be read any more.
    std::filesystem::remove(home.file("Road/Demo/Road.LPL"));
    chooseFile("VL1");
    bool told = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&told] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                told = true;
                box->accept();
            }
    });
    closer.start(20);
    form.MnuReadClick();
    // The box does not wait for its answer: it stays up while guidance goes on.
    EXPECT_TRUE(QTest::qWaitFor([&told] { return told; }, testwait::scaledMs(3000))) << "the operator is told";
    closer.stop();
    EXPECT_EQ(form.KartaForm->PosList.Count(), samples) << "the old line still guides";
    EXPECT_EQ(form.KartaForm->TVVList.Count(), 2);
    ASSERT_NE(form.Terrain->LineObjects[2], nullptr) << "the side lines stay with the road";
    EXPECT_EQ(form.Terrain->LineObjects[2]->nodes.size(), nodes);
}

}  // namespace
