// The project commands of the main window on the demo road project: "Open Project Folder" loads
// the chosen project (its surfaces in the terrain type in use) and guides by its first design
// file, and the guidance panels "dS", "dL", "dZ2" take a point marker from the list as the
// reference point and highlight it.
#include "CustomDrawTreeView.h"
#include "FastTGLDisk.h"
#include "FilValForm.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "QuadGLFreeForm.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"

#include "../../support/DemoRoadWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "WaitFor.h"

#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class ProjectCommands : public DemoRoadWindowTest {};

// While it lives, answers the DXF reader's axis-order question (northing first), which the
// joystick machine moved to x 0 brings up, and the warning that the test home has no machine model
// files; other boxes are left to the test.
struct AxisOrderAnswers {
    int asked = 0;
    QTimer timer;
    AxisOrderAnswers() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                if (box->objectName() == "AutomaticSwapXY") {
                    ++asked;
                    box->button(QMessageBox::Yes)->click();
                } else if (box->text() == "Model files missing") {
                    box->accept();
                }
            }
        });
        timer.start(10);
    }
};

// The surfaces of the scene that exist.
std::vector<TQuadFreeform*> surfaces(TMainForm& form) {
    std::vector<TQuadFreeform*> out;
    for (TQuadFreeform* s : form.Terrain->SurfaceObjects)
        if (s) out.push_back(s);
    return out;
}

// Runs Project > "Open Project Folder" and opens the project `name` in the folder manager, or
// closes the manager without a choice when `name` is empty; `asked` notes the state meanwhile.
struct Asked {
    bool timerRunning = true, paused = false;
};
void openProject(TMainForm& form, const QString& name, Asked& asked) {
    answerModal<TCustomDrawForm>([&](TCustomDrawForm& d) {
        asked = {form.TimerMain->isActive(), GuidanceState().GuidancePaused};
        const auto found = d.TV1->findItems(name, Qt::MatchExactly);
        if (!name.isEmpty() && !found.isEmpty()) {
            d.TV1->setCurrentItem(found.front());
            d.Button1->click();
        }
        if (d.isVisible()) d.Button2->click();
    });
    form.Test1->trigger();
}

TEST_F(ProjectCommands, OpenProjectFolderLoadsTheChosenProjectInTheTerrainTypeInUse) {
    // A second project holding only the demo's terrain model.
    std::filesystem::create_directories(home.path() / "Road/Other");
    std::filesystem::copy_file(home.path() / "Road/Demo/Demo.dxf", home.path() / "Road/Other/Other.dxf");
    TMainForm form;
    started(form);
    ASSERT_TRUE(form.Test1);
    const std::string before = MainSettings().LastFilePath;

    // Closed without a choice: nothing changes, guidance runs again.
    Asked asked;
    openProject(form, QString(), asked);
    EXPECT_FALSE(asked.timerRunning);
    EXPECT_TRUE(asked.paused);
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_FALSE(GuidanceState().GuidancePaused);
    EXPECT_FALSE(IniState().SuppressIniWrite);
    EXPECT_EQ(MainSettings().LastFilePath, before);

    // Points chosen, then the other project: its surface is drawn as points and guides.
    form.findChild<QAction*>("TerrainPoints")->trigger();
    MainSettings().CenterPos.x = 123;
    AxisOrderAnswers axisOrder;
    openProject(form, "Other", asked);
    EXPECT_EQ(axisOrder.asked, 1);
    EXPECT_EQ(MainSettings().LastFilePath, home.file("Road/Other") + "/");
    EXPECT_EQ(IniReadRaw("Files", "LastFilePath", home.file("Trendal.ini")), home.file("Road/Other") + "/");
    EXPECT_NE(MainSettings().CenterPos.x, 123) << "the joystick machine goes to the new project";
    ASSERT_EQ(surfaces(form).size(), 1u);
    EXPECT_EQ(surfaces(form)[0]->material.polygonMode, scene::PolygonMode::Points);
    EXPECT_NE(QString::fromStdString(form.Selection().GuideFilePath).indexOf("Other.dxf", 0, Qt::CaseInsensitive), -1)
        << form.Selection().GuideFilePath;
    EXPECT_TRUE(form.TimerMain->isActive());
    EXPECT_FALSE(GuidanceState().GuidancePaused);

    // Wireframe, and the demo project again: its surfaces follow.
    form.findChild<QAction*>("TerrainWireframe")->trigger();
    openProject(form, "Demo", asked);
    EXPECT_EQ(MainSettings().LastFilePath, home.file("Road/Demo") + "/");
    ASSERT_FALSE(surfaces(form).empty());
    for (TQuadFreeform* s : surfaces(form)) {
        const bool query = form.KartaForm->SelectedSurface >= 0 &&
                           s == form.Terrain->SurfaceObjects[static_cast<size_t>(form.KartaForm->SelectedSurface)];
        EXPECT_EQ(s->material.polygonMode, query ? scene::PolygonMode::Points : scene::PolygonMode::Lines);
    }
}

TEST_F(ProjectCommands, APointPanelMakesTheChosenMarkerTheReferenceAndHighlightsIt) {
    TMainForm form;
    started(form);
    scene::Node* points = form.Terrain->ContainerPoint;
    // The markers of the demo's point file, with their place in the container.
    std::vector<int> markers;
    for (int i = 0; i < points->childCount(); ++i)
        if (dynamic_cast<scene::DiskNode*>(points->child(i)) && !points->child(i)->hint.empty()) markers.push_back(i);
    ASSERT_GE(markers.size(), 2u) << "the demo has points";
    form.TabBar->setCurrentIndex(1);
    const auto choose = [&](const char* panel, int index) {
        answerModal<TFormFilVal>([index](TFormFilVal& d) {
            for (int row = 0; row < d.LBFiler->count(); ++row)
                if (d.LBFiler->item(row)->text().startsWith(QString::number(index) + " ")) d.LBFiler->setCurrentRow(row);
            d.findChild<QPushButton*>("ButtonRead")->click();
        });
        QWidget* w = form.TabWidgets[panel];
        ASSERT_TRUE(w && w->isVisible()) << panel;
        QTest::mouseClick(w, Qt::LeftButton);
    };
    const auto disk = [&](int index) { return static_cast<scene::DiskNode*>(points->child(index)); };
    const scene::Color colour = disk(markers[0])->material.front.diffuse;

    choose("PaneldS", markers[0]);
    const scene::Vec3 p = disk(markers[0])->position();
    const TWorldXYZ world = form.Terrain->Origin.LocalToWorld(TAffineVector{p.x, p.y, p.z});
    EXPECT_NEAR(form.Status->ReferencePoint[0], world.X, 1e-6);
    EXPECT_NEAR(form.Status->ReferencePoint[1], world.Y, 1e-6);
    EXPECT_NEAR(form.Status->ReferencePoint[2], world.Z, 1e-6);
    EXPECT_EQ(MainState().SelectedMarkerIndex, markers[0]);
    EXPECT_FLOAT_EQ(disk(markers[0])->outerRadius, static_cast<float>((Setting.PointSize + 10) / 100.0));
    EXPECT_EQ(disk(markers[0])->material.front.diffuse.g, 1.0f);

    // The next choice gives the first marker back its size and colour.
    choose("PaneldZ2", markers[1]);
    EXPECT_EQ(MainState().SelectedMarkerIndex, markers[1]);
    EXPECT_FLOAT_EQ(disk(markers[0])->outerRadius, static_cast<float>(Setting.PointSize / 100.0));
    EXPECT_EQ(disk(markers[0])->material.front.diffuse.r, colour.r);
    EXPECT_EQ(disk(markers[0])->material.front.diffuse.g, colour.g);
    EXPECT_EQ(disk(markers[0])->material.front.diffuse.b, colour.b);

    // Closing the list changes nothing.
    answerModal<TFormFilVal>([](TFormFilVal& d) { d.reject(); });
    QTest::mouseClick(form.TabWidgets["PaneldL"], Qt::LeftButton);
    EXPECT_EQ(MainState().SelectedMarkerIndex, markers[1]);
}

}  // namespace
