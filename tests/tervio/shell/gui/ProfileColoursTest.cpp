// Through the main window on the demo road project: "Create profile" writes a profile surface
// that guides at once, "Color settings" recolours a design file and the colour stays after a
// reload, and the project's points log shows as markers that "All logged points" hides and
// shows again, its painter points as tiles in their codes' colours.
#include "FergValForm.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "SetupForm.h"
#include "StatusGuidance.h"
#include "FastTGLDisk.h"
#include "TerrainForm.h"

#include "IniUtils.h"
#include "SettingsRecord.h"

#include "../../support/DemoRoadWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/TempFolder.h"
#include "WaitFor.h"

#include <QAction>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Demo-road window fixture with a machine ID added to the settings; loggedMarkers reads which
// point-log markers the terrain shows, and project points at the demo project folder.
class ProfileColours : public DemoRoadWindowTest {
protected:
    // The slash in EXC/7 is why the profile test looks for a file starting EXC_7_: the written
    // name must not carry the separator.
    std::string extraSettings() const override { return "[HalvoricExcavator]\r\nMachineID=EXC/7\r\n"; }
    // Walks only the direct children of the terrain's point container, keeping the hint of each
    // child tagged -1 in child order; for a log with codes 77 and 10001 the tests expect just
    // {"77"}.
    std::vector<std::string> loggedMarkers(TMainForm& form) {
        std::vector<std::string> names;
        scene::Node* c = form.Terrain->ContainerPoint;
        for (int i = 0; i < c->childCount(); ++i)
            if (c->child(i)->tag == -1) names.push_back(c->child(i)->hint);
        return names;
    }
    // The profile file and SIDE.INI are looked for here.
    std::filesystem::path project() const { return home.path() / "Road" / "Demo"; }
};

TEST_F(ProfileColours, CreateProfileWritesASurfaceThatGuidesAtOnce) {
    TMainForm form;
    started(form);
    // The answer for the setup dialog is queued before the trigger further down opens it modally,
    // so the dialog is handled as soon as it appears.
    answerModal<TFormSetup>([](TFormSetup& d) {
        EXPECT_EQ(d.windowTitle(), "Create profile");
        EXPECT_EQ(d.Profile[0]->text(), "1800 mm");
        // The left edge 0.5 m below the line, typed on the keypad.
        answerModal<QInputDialog>([](QInputDialog& k) {
            k.setDoubleValue(-500);
            k.accept();
        });
        d.Profile[2]->click();
        EXPECT_EQ(d.Profile[2]->text(), "-500 mm");
        // Point 1 and point 2 lie 60 m apart along X (6580100 to 6580160) at the same Y, rising
        // from 25 to 26.
        d.Point1[0]->SetNewValue(6580100), d.Point1[1]->SetNewValue(674200), d.Point1[2]->SetNewValue(25);
        d.Point2[0]->SetNewValue(6580160), d.Point2[1]->SetNewValue(674200), d.Point2[2]->SetNewValue(26);
        d.ButtonSetDitch->click();
    });
    form.Instllningar1->trigger();

    // The profile file's name has a generated part after the machine prefix, so the folder is
    // scanned for the prefix; the last match found wins.
    std::string written;
    for (const auto& e : std::filesystem::directory_iterator(project()))
        if (e.path().filename().string().rfind("EXC_7_", 0) == 0) written = e.path().filename().string();
    ASSERT_FALSE(written.empty()) << "the machine's name, with its separator made safe";
    EXPECT_EQ(written.substr(written.size() - 4), ".DXF");
    EXPECT_EQ(IniReadRaw("Profile", "ProfL2u", IniState().IniFileName), "-500");

    // The file number is looked up by the name without its .DXF extension.
    const int no = fileNumber(form, written.substr(0, written.size() - 4));
    ASSERT_GE(no, 0) << "loaded with the project";
    EXPECT_EQ(form.Selection().GuideFileNo, no) << "the new surface guides";
    EXPECT_EQ(GuidanceState().ActiveFileKind, 9);
    // Design slots are the file number shifted by kFileSlotOffset; the same index selects the mesh
    // in SurfaceObjects.
    EXPECT_EQ(form.Status->Design.ActiveSurface, no + TTerrain::kFileSlotOffset);
    const TQuadFreeform* mesh = form.Terrain->SurfaceObjects[static_cast<size_t>(no + TTerrain::kFileSlotOffset)];
    ASSERT_NE(mesh, nullptr);
    size_t triangles = 0;
    // Every three vertices make one triangle, so eight triangles means 24 vertices over all mesh
    // objects.
    for (const auto& m : mesh->meshObjects) triangles += m.vertices.size() / 3;
    EXPECT_EQ(triangles, 8u);
    EXPECT_EQ(IniReadRaw(written, "ReadSuccessfull", (project() / "SIDE.INI").string()), "1");

    // The measure button switches the level button to storing the bucket position.
    answerModal<TFormSetup>([](TFormSetup& d) {
        d.ButtonMeas->click();
        d.ButtonExit->click();
    });
    form.Instllningar1->trigger();
    EXPECT_TRUE(form.MeasureMode);
    EXPECT_EQ(form.BBValJustering->text(), "Save bucket pos.");
    answerModal<TFormSetup>([](TFormSetup& d) {
        d.ButtonMeas->click();
        d.ButtonExit->click();
    });
    form.Instllningar1->trigger();
    EXPECT_FALSE(form.MeasureMode);
    EXPECT_TRUE(form.BBValJustering->text().startsWith("Level ")) << form.BBValJustering->text().toStdString();
}

TEST_F(ProfileColours, ColorSettingsRecolourAFileAndTheColourStaysAfterAReload) {
    TMainForm form;
    started(form);
    const int no = fileNumber(form, "DEMO.DXF");
    ASSERT_GE(no, 0);
    const size_t slot = static_cast<size_t>(no + TTerrain::kFileSlotOffset);
    ASSERT_NE(form.Terrain->SurfaceObjects[slot], nullptr);
    QStringList offered;
    answerModal<TFormFergVal>([&](TFormFergVal& d) {
        for (int i = 0; i < d.LBColorFileName->count(); ++i) offered << d.LBColorFileName->item(i)->text();
        // Prefers the mixed-case name and falls back to the upper-case one; if neither is listed,
        // indexOf gives -1 and no row is current.
        d.LBColorFileName->setCurrentRow(static_cast<int>(offered.indexOf("Demo.dxf") >= 0 ? offered.indexOf("Demo.dxf")
                                                                                             : offered.indexOf("DEMO.DXF")));
        // Channel values 10, 20 and 30 out of 255 give the expected diffuse colour 10/255, 20/255,
        // 30/255, with alpha 1.
        d.ScrollBarR->setValue(10);
        d.ScrollBarG->setValue(20);
        d.ScrollBarB->setValue(30);
        d.ScrollBarA->setValue(110);
        d.findChild<QPushButton*>("ButtonClose")->click();
    });
    form.ColorSelections1->trigger();
    // The design files come first, then the points log and the machine model as the last two
    // entries, hence at least four rows.
    ASSERT_GE(offered.size(), 4);
    EXPECT_EQ(offered[offered.size() - 2], "POINTSLOG.CSV");
    EXPECT_EQ(offered.back(), "MACHINE MODEL");
    const scene::Color want{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f};
    EXPECT_EQ(form.Terrain->SurfaceObjects[slot]->material.front.diffuse, want) << "shown at once";

    // Rereading the files rebuilds the surfaces, so the slot is checked again before its colour is
    // compared.
    form.KartaForm->ReadFiles();
    ASSERT_NE(form.Terrain->SurfaceObjects[slot], nullptr);
    EXPECT_EQ(form.Terrain->SurfaceObjects[slot]->material.front.diffuse, want) << "kept after a reload";
}

TEST_F(ProfileColours, ThePointsLogShowsAndAllLoggedPointsReloadsIt) {
    // Two logged points: number 41 with code 77 and number 42 with code 10001; only the first is
    // expected as a marker.
    home.write("Road/Demo/PointsLog.csv", "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n"
                                          ",41,77,6580110.000,674210.000,25.000,1.0, ,EXC,2026-12-13 09:00:00\r\n"
                                          ",42,10001,6580111.000,674211.000,25.000,1.0, , ,2026-12-13 09:00:01\r\n");
    TMainForm form;
    started(form);
    EXPECT_EQ(loggedMarkers(form), (std::vector<std::string>{"77"}));
    // Point numbering continues from the highest number in the log, 42.
    EXPECT_EQ(MainState().PointNo, 42) << "the next saved point continues after the log";

    // The action's starting state is not fixed, so if it starts on, the first trigger must clear
    // the markers and a second one turns it back on; either way it ends on.
    QAction* all = form.ViewActions[static_cast<size_t>(TViewEntry::ShowAllPoints)];
    const bool wasOn = all->isChecked();
    all->trigger();
    if (wasOn) {
        EXPECT_TRUE(loggedMarkers(form).empty()) << "switched off: the logged markers go";
        all->trigger();
    }
    EXPECT_EQ(Setting.ShowAllPoints, 1);
    EXPECT_EQ(loggedMarkers(form), (std::vector<std::string>{"77"})) << "switched on: the log is shown again";
}

// With terrain colouring on, the painter points of the log are tiles in their own codes'
// colours, whatever codes came before them: a code without a colour of its own (50000) is yellow
// and leaves the 10003 tile after it blue.
class PainterColours : public ProfileColours {
protected:
    // Terrain colouring is what makes the log's painter points show as coloured tiles.
    std::string extraSettings() const override { return "[Settings]\r\nTerrainColoring=1\r\n"; }
};

TEST_F(PainterColours, TheLoadedLogsPainterTilesKeepTheirCodesColours) {
    home.write("Road/Demo/PointsLog.csv", "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n"
                                          ",1,10002,6580110.000,674210.000,25.000,1.0, , ,2026-12-13 09:00:00\r\n"
                                          ",2,50000,6580111.000,674210.000,25.000,1.0, , ,2026-12-13 09:00:01\r\n"
                                          ",3,10003,6580112.000,674210.000,25.000,1.0, , ,2026-12-13 09:00:02\r\n");
    TMainForm form;
    started(form);
    const TGLPPoints& tiles = *form.Terrain->LoggedPainterPoints;
    ASSERT_EQ(tiles.Points.size(), 3u);
    EXPECT_TRUE(tiles.visible);
    // White for 10002, yellow for 50000 and blue for 10003, in log order.
    const scene::Color expected[] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tiles.TileColor(i), expected[i]) << "tile " << i;
        // In the order of the log, from south to north.
        EXPECT_NEAR(form.Terrain->Origin.LocalToWorld(TAffineVector{tiles.Points[i].x, tiles.Points[i].y, tiles.Points[i].z}).X,
                    6580110 + static_cast<double>(i), 0.01);
    }
}

TEST_F(ProfileColours, PickTakesPointOneFromAClickedMarker) {
    home.write("Road/Demo/PointsLog.csv", "exports,pointnr,code,x,y,z,pdop,system_accuracy,,Date-Time\r\n"
                                          ",1,77,6580110.000,674210.000,25.500,1.0, ,EXC,2026-12-13 09:00:00\r\n");
    TMainForm form;
    started(form);
    // Picking point 1 closes the dialog and leaves the form waiting for a click, state 1.
    answerModal<TFormSetup>([](TFormSetup& d) { d.ButtonPickPoint1->click(); });
    form.Instllningar1->trigger();
    EXPECT_EQ(form.ProfilePickState, 1) << "the dialog closed to wait for a click";

    // If several markers are tagged -1, the last one found is used; this log has one.
    scene::Node* marker = nullptr;
    for (int i = 0; i < form.Terrain->ContainerPoint->childCount(); ++i)
        if (form.Terrain->ContainerPoint->child(i)->tag == -1) marker = form.Terrain->ContainerPoint->child(i);
    ASSERT_NE(marker, nullptr);
    QStringList point1;
    // Queued before the click, so the reopened dialog's Point1 texts are captured before it is
    // closed.
    answerModal<TFormSetup>([&](TFormSetup& d) {
        for (auto* b : d.Point1) point1 << b->text();
        d.ButtonExit->click();
    });
    // The pick list is set to the marker so that the click at 0,0 is taken as a click on it.
    form.ViewPickList = {marker};
    form.MusKlick(nullptr, 0, 0);
    // point1 is only filled once the reopened dialog's answer has run, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !point1.isEmpty(); }, testwait::scaledMs(10000))) << "the dialog is back";
    ASSERT_EQ(point1.size(), 3);
    EXPECT_NEAR(point1[0].toDouble(), 6580110, 0.01);
    EXPECT_NEAR(point1[1].toDouble(), 674210, 0.01);
    EXPECT_NEAR(point1[2].toDouble(), 25.5, 0.01);
    EXPECT_EQ(form.ProfilePickState, 0) << "Close ends the picking";
}

}  // namespace
