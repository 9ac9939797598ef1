// Projects opened the operator's way, Project > "Open Project Folder" with pointer clicks, and
// what the load shows: the file label's hold, the scene origin's warning about files far apart,
// a road whose reader failed, LandXML surfaces with points without a height and the reading
// window of a large LandXML file, and the line linked to a surface chosen again and again.
#include "CustomDrawTreeView.h"
#include "FastTGLLines.h"
#include "FilValForm.h"
#include "IniUtils.h"
#include "KartF.h"
#include "LandXML.h"
#include "Main.h"
#include "MainState.h"
#include "QuadGLFreeForm.h"
#include "RunProgram.h"
#include "SettingsRecord.h"
#include "StatusInfoForm.h"
#include "TerrainForm.h"

#include "../../support/DemoRoadWindowTest.h"
#include "../../support/FolderManagerAnswer.h"
#include "../../support/LandXmlGrid.h"
#include "../../support/ModalAnswer.h"
#include "PlaneProject.h"
#include "WaitFor.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <gtest/gtest.h>

namespace {

class ProjectLoad : public DemoRoadWindowTest {
protected:
    void SetUp() override {
        DemoRoadWindowTest::SetUp();
        // The warning that the test home has no machine model files goes with OK, and the DXF
        // reader's axis-order question, which the keyboard machine moved to x 0 brings up when a
        // project is opened, is answered northing first.
        QObject::connect(&boxes, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                if (box->objectName() == "AutomaticSwapXY") QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
                else if (box->text() == "Model files missing") box->accept();
            }
        });
        boxes.start(10);
    }
    void TearDown() override {
        boxes.stop();
        DemoRoadWindowTest::TearDown();
    }
    QTimer boxes;

    // Project > "Open Project Folder" by pointer: the menu bar's Project entry, then the command;
    // the folder manager that opens chooses the project `name` below the root folder, which then
    // is the last folder used.
    void openProject(TMainForm& form, const QString& name) {
        chooseProjectFolderWhenAsked(name);
        clickMenu(form, form.Test1);
        ASSERT_EQ(MainSettings().LastFilePath, home.file("Road/" + name.toStdString()) + "/");
    }
    void clickMenu(TMainForm& form, QAction* action) {
        ASSERT_TRUE(action);
        QMenuBar* bar = form.menuBar();
        QMenu* menu = nullptr;
        for (QAction* a : bar->actions())
            if (a->menu() && a->menu()->actions().contains(action)) menu = a->menu();
        ASSERT_TRUE(menu) << action->text().toStdString();
        const QRect entry = bar->actionGeometry(menu->menuAction());
        ASSERT_FALSE(entry.isEmpty());
        ASSERT_TRUE(bar->rect().contains(entry.center()));
        QTest::mouseClick(bar, Qt::LeftButton, {}, entry.center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, testwait::scaledMs(3000)));
        const QRect item = menu->actionGeometry(action);
        ASSERT_FALSE(item.isEmpty());
        QTest::mouseClick(menu, Qt::LeftButton, {}, item.center());
    }
    // F11 and, when the program asks (a project of one design file takes it at once), the file
    // whose list entry holds `part`, chosen by pointer.
    void chooseGuidingFile(TMainForm& form, const QString& part) {
        answerModal<TFormFilVal>(
            [part](TFormFilVal& d) {
                for (int i = 0; i < d.LBFiler->count(); ++i) {
                    QListWidgetItem* item = d.LBFiler->item(i);
                    if (item->text().contains(part, Qt::CaseInsensitive))
                        QTest::mouseClick(d.LBFiler->viewport(), Qt::LeftButton, {}, d.LBFiler->visualItemRect(item).center());
                }
                QTest::mouseClick(d.findChild<QPushButton*>("ButtonRead"), Qt::LeftButton);
            },
            1000);
        QTest::keyClick(&form, Qt::Key_F11);
    }
    std::vector<QMessageBox*> warnings() {
        std::vector<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w);
                box && box->isVisible() && box->objectName() == "OriginWarning" && box->windowTitle() == "Warning")
                out.push_back(box);
        return out;
    }
    // Lets the main window's second-by-second housekeeping run twice.
    void twoSeconds() {
        const int64_t tick = MainState().NextSecTick;
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainState().NextSecTick >= tick + 2000; }, testwait::scaledMs(10000)));
    }
    std::string statusLine(TMainForm& form) { return form.StatusLine->toolTip().toStdString(); }
    bool reported(TMainForm& form, const std::string& line) {
        const auto& r = form.KartaForm->LoadReport();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
};

// A straight LIN alignment of 50 m running north from (x, y).
std::string northLin(double x, double y) {
    char text[200];
    std::snprintf(text, sizeof text, "LIN\r\nA %.3f %.3f 0 0 0 0 0 50\r\nE %.3f %.3f 50 0 0 0 0 0\r\n", x, y, x + 50, y);
    return text;
}

// Well-formed as xmllint judges it.
void expectWellFormed(const std::string& path) {
    if (access("/usr/bin/xmllint", X_OK) != 0) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(testsupport::RunProgram({"/usr/bin/xmllint", "--noout", "--huge", path}), 0) << path;
}

// The loader's status texts stay a second, then the file label returns: also when the project
// has no design file to make active (which would hold the label longer).
TEST_F(ProjectLoad, TheFileLabelReturnsASecondAfterTheLoad) {
    home.write("Road/Empty/notes.txt", "");
    TMainForm form;
    started(form);
    MainState().FileLabelResetTick = 0;   // the start's own hold is over
    const platform::Millis before = platform::steadyClock().nowMs();
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Empty"));
    const platform::Millis after = platform::steadyClock().nowMs();
    const platform::Millis hold = MainState().FileLabelResetTick;
    if (hold != 0) {   // not yet passed: set at the start of the load
        EXPECT_GE(hold, before + kLoadFileLabelHoldMs);
        EXPECT_LE(hold, after + kLoadFileLabelHoldMs);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.LabelFilnamn->text().startsWith("File: "); },
                                testwait::scaledMs(5000)))
        << form.LabelFilnamn->text().toStdString();
}

// Two design files 200 km apart: the operator is warned once, in a box of its own, while the
// load goes on; the box goes with a click on OK.
TEST_F(ProjectLoad, FilesFarApartWarnOnce) {
    home.write("Road/Far/A.LIN", northLin(6580100, 674200));
    home.write("Road/Far/B.LIN", northLin(6780100, 674200));
    TMainForm form;
    started(form);
    ASSERT_TRUE(warnings().empty());
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Far"));
    EXPECT_GE(fileNumber(form, "B.LIN"), 0) << "the load went on";
    twoSeconds();
    const std::vector<QMessageBox*> boxes = warnings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text().toStdString(), "Project files cover huge area (>100km2): A.LIN,B.LIN");
    QAbstractButton* ok = boxes[0]->button(QMessageBox::Ok);
    ASSERT_TRUE(ok && ok->isVisible() && ok->width() > 0);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return warnings().empty(); }, testwait::scaledMs(3000)));
}

// A road whose profile is missing: its alignment is still drawn, but SIDE.INI, the journal and
// the load report say it failed.
TEST_F(ProjectLoad, ARoadWithoutItsProfileIsRecordedAsFailed) {
    home.write("Road/Roads/Road.VL1", "Demo road\r\nP,0,6580080,674190,0,0\r\nP,40,6580120,674190,0,0\r\n");
    home.write("Road/Roads/Good.VL1", "Demo road\r\nP,0,6580080,674195,0,0\r\nP,40,6580120,674195,0,0\r\n");
    home.write("Road/Roads/Good.LPL", "Demo profile\nL 0 25 0\nL 40 25 0\n");
    TMainForm form;
    started(form);
    auto errors = std::make_shared<int>(0);
    answerModalWhere<QMessageBox>([](QMessageBox& b) { return b.windowTitle() == "Error"; },
                                  [errors](QMessageBox& b) {
                                      ++*errors;
                                      b.accept();
                                  });
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Roads"));
    const int road = fileNumber(form, "ROAD.VL1");
    ASSERT_GE(road, 0);
    EXPECT_TRUE(form.Terrain->LineObjects[static_cast<size_t>(road + TTerrain::kFileSlotOffset)]) << "still drawn";
    const std::string side = home.file("Road/Roads/SIDE.INI");
    EXPECT_EQ(IniReadRaw("ROAD.VL1", "ReadSuccessfull", side), "0");
    EXPECT_EQ(IniReadRaw("GOOD.VL1", "ReadSuccessfull", side), "1") << "a good road stays a success";
    const std::string journal = TempFolder::read(IniState().JournalFileName);
    EXPECT_NE(journal.find(",ROAD.VL1,ReadSuccessfull,0"), std::string::npos);
    EXPECT_EQ(journal.find(",ROAD.VL1,ReadSuccessfull,1"), std::string::npos);
    EXPECT_TRUE(reported(form, "Error in line Road.VL1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusLine(form).find("Error in line ") != std::string::npos; },
                                testwait::scaledMs(3000)))
        << statusLine(form);
    EXPECT_EQ(*errors, 0) << "the good road guides";
}

// LandXML points given without a height: the faces that use them are neither drawn nor asked for
// heights, and the load report says how many were left out, once for the file.
TEST_F(ProjectLoad, LandXmlFacesOfPointsWithoutAHeightAreLeftOut) {
    const int n = 5;
    // The centre point of the grid has no height: the six faces round it are left out.
    const std::string xml = home.write("Road/Xml/Ground.xml", gridLandXml(6580100, 674200, n, {13}));
    expectWellFormed(xml);
    TMainForm form;
    started(form);
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Xml"));
    const int no = fileNumber(form, "Grid.XML Surface");
    ASSERT_GE(no, 0);
    TQuadFreeform* surface = form.Terrain->SurfaceObjects[static_cast<size_t>(no + TTerrain::kFileSlotOffset)];
    ASSERT_TRUE(surface);
    size_t vertices = 0;
    for (const scene::MeshObject& m : surface->meshObjects) {
        vertices += m.vertices.size();
        for (const scene::Vec3& v : m.vertices)
            EXPECT_LT(form.Terrain->Origin.LocalToWorld(TAffineVector{v.x, v.y, v.z}).Z, 100.0);
    }
    EXPECT_EQ(vertices, static_cast<size_t>((2 * (n - 1) * (n - 1) - 6) * 3));
    const std::string line = "Ground.xml: 6 faces use a point without a height (fewer than three numbers); they are "
                             "left out of the surface";
    const auto& report = form.KartaForm->LoadReport();
    EXPECT_EQ(std::count(report.begin(), report.end(), line), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusLine(form).find(line) != std::string::npos; },
                                testwait::scaledMs(3000)))
        << statusLine(form);
}

// A LandXML file of tens of megabytes: the reading window shows the file's name, its bar moves
// while the file is read, and the window goes when the file is done.
TEST_F(ProjectLoad, ALargeLandXmlFileShowsItsReadingProgress) {
    const int n = 480;   // 230400 points, 458882 faces: about 23 MB
    const std::string xml = home.write("Road/Big/Big.xml", gridLandXml(6580000, 674000, n));
    ASSERT_GT(std::filesystem::file_size(xml), 20u * 1000 * 1000);
    expectWellFormed(xml);
    TMainForm form;
    started(form);
    ASSERT_TRUE(form.StatusInfo);
    struct Seen {
        int value;
        bool shown;
        QString label;
    };
    std::vector<Seen> seen;
    QObject::connect(form.StatusInfo->ProgressBar, &QProgressBar::valueChanged, [&](int v) {
        seen.push_back({v, form.StatusInfo->isVisible(), form.StatusInfo->Label->text()});
    });
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Big"));
    std::vector<int> values;
    for (const Seen& s : seen)
        if (s.label == "Big.xml") {
            values.push_back(s.value);
            if (s.value > 0) {
                EXPECT_TRUE(s.shown) << s.value;
            }
        }
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    const int between = static_cast<int>(std::count_if(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }));
    EXPECT_GE(between, 3) << "the bar moves while the file is read";
    EXPECT_FALSE(form.StatusInfo->isVisible());
    EXPECT_GE(fileNumber(form, "Grid.XML Surface"), 0);
}

// A surface with a linked line, chosen three times: its line slot (the one the colour dialog
// colours with the surface) holds the line once, and no other slot gets a copy.
TEST_F(ProjectLoad, ChoosingASurfaceAgainKeepsOneCopyOfItsLinkedLine) {
    planeproject::Plane plane;
    plane.Anchor = {6580100, 674200};
    plane.Z = 25;
    home.write("Road/Linked/S{K1}.dxf", planeproject::planeDxf(plane));
    home.write("Road/Linked/L{K1}.LIN", northLin(6580090, 674200));
    TMainForm form;
    started(form);
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Linked"));
    const int surface = fileNumber(form, "S{K1}.DXF");
    ASSERT_GE(surface, 0);
    const size_t slot = static_cast<size_t>(surface + TTerrain::kFileSlotOffset);
    ASSERT_TRUE(form.Terrain->LineObjects[slot]);
    const size_t nodes = form.Terrain->LineObjects[slot]->nodes.size();
    ASSERT_GT(nodes, 0u);
    int used = 0;
    for (size_t i = 0; i < form.KartaForm->LoadedFiles.size(); ++i)
        if (!form.KartaForm->LoadedFiles[i].FileName.empty()) used = static_cast<int>(i) + 1;
    int32_t samples = -1;
    for (int time = 0; time < 3; ++time) {
        chooseGuidingFile(form, "S{K1}");
        ASSERT_EQ(form.KartaForm->ActiveFileNo, surface);
        EXPECT_TRUE(form.KartaForm->LineGuidanceActive);
        EXPECT_GE(form.KartaForm->PosList.Count(), 100) << "the linked line's samples guide";
        if (samples < 0) samples = form.KartaForm->PosList.Count();
        EXPECT_EQ(form.KartaForm->PosList.Count(), samples);
        ASSERT_TRUE(form.Terrain->LineObjects[slot]);
        EXPECT_EQ(form.Terrain->LineObjects[slot]->nodes.size(), nodes) << "choice " << time + 1;
        for (int i = used + TTerrain::kFileSlotOffset; i < TTerrain::kLineSlots; ++i)
            EXPECT_FALSE(form.Terrain->LineObjects[static_cast<size_t>(i)]) << "slot " << i;
    }
    EXPECT_EQ(form.KartaForm->LoadedFiles[static_cast<size_t>(surface)].LinkedLineFile,
              platform::toUpperAscii(home.file("Road/Linked/L{K1}.LIN")));
}

// A VGP alignment whose last vertical point lies before its end: the samples beyond it keep the
// height of the last sample before it, in the guiding line and in the drawn one.
TEST_F(ProjectLoad, AVgpLineKeepsItsLastHeightPastTheLastVerticalPoint) {
    home.write("Road/Pipe/Pipe.vgp", "VGP pipe\r\nELEM 1 0 1 0 0\r\nElem 1 0 6580100 674200\r\n"
                                     "elem 1 100 6580200 674200\r\nELEMZ 1 0 20 0\r\nELEMZ 1 60 21.2 0\r\n");
    TMainForm form;
    started(form);
    ASSERT_NO_FATAL_FAILURE(openProject(form, "Pipe"));
    const int no = fileNumber(form, "PIPE.VGP");
    ASSERT_GE(no, 0);
    const double last = 20 + 59.5 * 0.02;   // the sample at 59.5 m
    FTGLLines* drawn = form.Terrain->LineObjects[static_cast<size_t>(no + TTerrain::kFileSlotOffset)];
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->nodes.size(), 200u);
    for (size_t i = 120; i < drawn->nodes.size(); ++i) {
        const scene::Vec3 v = drawn->nodes[i].position;
        EXPECT_NEAR(form.Terrain->Origin.LocalToWorld(TAffineVector{v.x, v.y, v.z}).Z, last, 1e-3) << i;
    }
    chooseGuidingFile(form, "VGP");
    ASSERT_EQ(form.KartaForm->ActiveFileNo, no);
    const TListPos& line = form.KartaForm->PosList;
    ASSERT_EQ(line.Count(), 200);
    for (int32_t i = 0; i < line.Count(); ++i) {
        const TPosRecord& r = line.At(i);
        EXPECT_NEAR(r.Height, r.Station < 60 ? 20 + 0.02 * r.Station : last, 1e-9) << r.Station;
    }
}

}  // namespace
