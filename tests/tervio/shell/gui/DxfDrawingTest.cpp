// A scene drawing ("!E") in the demo project, opened by the main window: the "Reading" window
// shows while it is read, its layers stand in the scene around the machine, and picked parts of
// it are offered under their layer by Read File.
#include "FilValForm.h"
#include "GLDXFRenderer.h"
#include "GLDXFVectorFile.h"
#include "GPS.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "SettingsRecord.h"
#include "StatusInfoForm.h"
#include "TerrainForm.h"

#include "../../support/DxfText.h"
#include "../../support/MainWindowTest.h"
#include "../../support/ModalAnswer.h"
#include "../../support/TempFolder.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr double kN = 6580100, kE = 674200;

// Records the file name the "Reading" window shows whenever it comes up.
class ProgressWatch : public QObject {
public:
    std::vector<std::string> shownWith;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == "Progress")
            if (auto* p = dynamic_cast<TProgress*>(o)) shownWith.push_back(p->LFilename->text().toStdString());
        return false;
    }
};

class DxfDrawing : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                              std::filesystem::copy_options::recursive);
        using dxftext::Group;
        std::string t = Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER") +
                        Group(0, "LAYER") + Group(2, "KERB") + Group(62, "1") + Group(0, "ENDTAB") + Group(0, "ENDSEC") +
                        Group(0, "SECTION") + Group(2, "ENTITIES");
        // The project's axis order: x is the northing, y the easting.
        const auto point = [](int code, double e, double n) {
            return Group(code, n) + Group(code + 10, e) + Group(code + 20, 25.0);
        };
        t += Group(0, "LINE") + Group(8, "KERB") + point(10, kE - 10, kN) + point(11, kE + 10, kN);
        t += Group(0, "3DFACE") + Group(8, "KERB") + point(10, kE, kN) + point(11, kE, kN + 4) + point(12, kE + 4, kN + 4) +
             point(13, kE + 4, kN);
        t += Group(0, "ENDSEC") + Group(0, "EOF");
        home.write("Road/Demo/Kerbs!E.dxf", t);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=7\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n"
                   "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n"
                   "[LastMapCenter]\r\nDist=300\r\n[LastCenter]\r\nkX=6580100\r\nkY=674200\r\nkZ=25\r\n");
    }
};

TEST_F(DxfDrawing, TheProjectsSceneDrawingIsReadWithProgressAndStandsInTheScene) {
    ProgressWatch watch;
    qApp->installEventFilter(&watch);
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(form.Terrain && form.Progress);

    EXPECT_EQ(watch.shownWith, (std::vector<std::string>{"Kerbs!E.dxf"}));
    EXPECT_FALSE(form.Progress->isVisible());
    EXPECT_EQ(form.Progress->LMessage->text(), "Done");
    scene::Node& drawings = *form.Terrain->DXFTest;
    ASSERT_EQ(drawings.childCount(), 1);
    scene::Node& container = *drawings.child(0);
    ASSERT_EQ(container.childCount(), 1);
    scene::Node* layerObject = container.child(0);
    auto* layer = static_cast<const TDXFLayer*>(layerObject->tagObject);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Name, "KERB");
    ASSERT_EQ(layerObject->childCount(), 1);
    auto* line = dynamic_cast<FTGLLines*>(layerObject->child(0));
    ASSERT_TRUE(line);
    ASSERT_EQ(line->nodes.size(), 2u);
    // Placed through the scene origin: 20 m east-west through the machine.
    const TWorldXYZ west = form.Terrain->Origin.LocalToWorld(
        TAffineVector{line->nodes[0].position.x, line->nodes[0].position.y, line->nodes[0].position.z});
    EXPECT_NEAR(west.X, kN, 0.01);
    EXPECT_NEAR(west.Y, kE - 10, 0.01);
    EXPECT_NEAR(west.Z, 25, 0.01);

    // Picked, the layer object and its line are offered by Read File under their layer's name.
    form.ViewPickList = {layerObject, line};
    QStringList offered;
    answerModal<TFormFilVal>([&](TFormFilVal& d) {
        for (int i = 0; i < d.LBFiler->count(); ++i) offered << d.LBFiler->item(i)->text();
        d.findChild<QPushButton*>("ButtonCancel")->click();
    });
    form.MnuRead->trigger();
    EXPECT_EQ(offered, QStringList({"KERB [DTM]", "KERB [LINE]"}));
}

// The line objects built of the scene drawings, and the drawings' containers.
struct Built {
    int containers = 0, lines = 0;
    bool operator==(const Built&) const = default;
};
Built BuiltOf(const scene::Node& drawings) {
    Built b;
    b.containers = drawings.childCount();
    for (int c = 0; c < drawings.childCount(); ++c)
        for (int l = 0; l < drawings.child(c)->childCount(); ++l)
            for (int i = 0; i < drawings.child(c)->child(l)->childCount(); ++i)
                b.lines += dynamic_cast<FTGLLines*>(drawings.child(c)->child(l)->child(i)) != nullptr;
    return b;
}

// Driven by the keyboard simulation out of the half drawing range, the wheel loader gets the
// drawing built again around it from what was read: the kerb line leaves the scene 35 m away and
// comes back with the machine, and the file is read only once. The keyboard machine has no
// machine-control step, so the test runs the reload check that step runs after each record.
TEST_F(DxfDrawing, MovingTheMachineBuildsTheDrawingAgainAroundIt) {
    home.write("Trendal.ini",
               "[Common]\r\nGpsType=4\r\nUseAutoReload=1\r\n[Com]\r\nExaSyst=7\r\nModelType=6\r\nComGPS=0\r\nComHalvoric=0\r\n"
               "[NTRIP]\r\nNtrip_enabled=0\r\n"
               "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n"
               "[LastMapCenter]\r\nDist=20\r\n[LastCenter]\r\nkX=6580100\r\nkY=674200\r\nkZ=25\r\n");
    ProgressWatch watch;
    qApp->installEventFilter(&watch);
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.Terrain && form.KartaForm);
    const scene::Node& drawings = *form.Terrain->DXFTest;
    EXPECT_EQ(BuiltOf(drawings), (Built{1, 1}));

    struct Move {
        Qt::Key key;
        Built expected;
    };
    // Three long steps (11.7 m each) north, then back south.
    for (const Move& m : {Move{Qt::Key_W, Built{1, 0}}, Move{Qt::Key_Z, Built{1, 1}}}) {
        const double start = GpsData[0].X;
        for (int i = 0; i < 3; ++i) {
            const double before = GpsData[0].X;
            QTest::keyClick(&form, m.key, Qt::ShiftModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] { return GpsData[0].X != before; }, testwait::scaledMs(5000)));
        }
        ASSERT_GT(std::abs(GpsData[0].X - start), 30);
        ASSERT_TRUE(QTest::qWaitFor([&] { return MainSettings().CenterPos.x == GpsData[0].X; }, testwait::scaledMs(5000)));
        form.KartaForm->CheckAutoReload();
        EXPECT_EQ(BuiltOf(drawings), m.expected) << "northing " << GpsData[0].X;
        EXPECT_EQ(form.KartaForm->LoadCentre.X, MainSettings().CenterPos.x);
    }
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.shownWith, (std::vector<std::string>{"Kerbs!E.dxf"}));
}

// A background drawing in the project's axis order (x the northing), written by ezdxf: its block
// inserted at 30 degrees from the file's x turns from north towards east, as the file means, and
// so stands N30E from its insertion point on the map.
TEST_F(DxfDrawing, ABlockInsertedInADrawingOfExchangedAxesTurnsFromNorthTowardsEast) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0 || testsupport::RunProgram({python, "-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed for " << python;
    const std::string drawing = (home.path() / "Road/Demo/Arrows!BG.dxf").string();
    ASSERT_EQ(testsupport::RunProgram({python, TERVIO_SOURCE_DIR "/tests/tervio/shell/gui/data/arrow_insert_dxf.py", drawing,
                                       std::to_string(kN + 5), std::to_string(kE + 5), "30"}),
              0);
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
    ASSERT_TRUE(form.Terrain);
    scene::Node& background = *form.Terrain->ContainerBGDXF;
    ASSERT_EQ(background.childCount(), 1);
    auto* renderer = dynamic_cast<TGLDXFRenderer*>(background.child(0));
    ASSERT_TRUE(renderer);
    const std::vector<TDXFPrimitive> drawn = renderer->Primitives();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].Vertices.size(), 2u);
    const auto world = [&](scene::Vec3 v) { return form.Terrain->Origin.LocalToWorld(TAffineVector{v.x, v.y, v.z}); };
    const TWorldXYZ from = world(drawn[0].Vertices[0]), to = world(drawn[0].Vertices[1]);
    EXPECT_NEAR(from.X, kN + 5, 0.01);
    EXPECT_NEAR(from.Y, kE + 5, 0.01);
    EXPECT_NEAR(to.X - from.X, 10 * std::cos(30 * M_PI / 180), 0.01) << "northwards";
    EXPECT_NEAR(to.Y - from.Y, 5, 0.01) << "eastwards";
}

}  // namespace
