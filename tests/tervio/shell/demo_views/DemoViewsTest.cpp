// The demo project as the operator first sees it: the main window started on a copy of demo/,
// the project read at the delayed start, the simulated machine posed on the design, and each of
// the four views maximised in turn, then the machine turned on the map. Every picture is checked
// at known pixels and written to artefacts/ of the build folder for a person to look at. Needs an
// X display (scripts/test runs it under Xvfb); without one every case is skipped.
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "TerrainForm.h"
#include "TerrainHud.h"
#include "Transformation.h"
#include "FastObjectsGL.h"
#include "FastTGLDisk.h"
#include "FilValForm.h"
#include "HUDIconFont.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "scene/Picking.h"
#include "scene/gl/SceneView.h"
#include "IniFile.h"
#include "KartF.h"
#include "../../support/ModalAnswer.h"
#include "../../support/Keypad.h"
#include "../../support/DemoWindow.h"
#include "WaitFor.h"
#include "../../support/ModalAnswer.h"
#include "FilValForm.h"
#include "PointPopUp.h"
#include "SettingsRecord.h"
#include "StatusGuidance.h"
#include "KartF.h"
#include "FastTGLLines.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The demo surface is a grey TIN; flat shading makes its faces lighter or darker greys.
bool isSurfaceGrey(QColor c) {
    return c.red() > 100 && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
}

int whitePixels(const QImage& img, QRect r) {
    int n = 0;
    r &= img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
        }
    return n;
}

// Pixels that differ between two pictures of the same view, and their bounding box.
struct Difference {
    int count = 0;
    QRect box;
};
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++d.count;
                d.box |= QRect(x, y, 1, 1);
            }
    return d;
}

class DemoViews : public DemoWindowTest {
protected:
    void prepareHome() override {
        // The simulated receiver needs no serial port; the machine's own ports are left to other
        // programs (and to other tests running at the same time).
        const std::string ini = home.file("Trendal.ini");
        ASSERT_TRUE(platform::IniFile::writeString(ini, "Com", "ComGPS", "0"));
        ASSERT_TRUE(platform::IniFile::writeString(ini, "Com", "ComHalvoric", "0"));
    }
    void SetUp() override {
        DemoWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(start([](TMainForm& f) { f.resize(1024, 768); }));
        ASSERT_TRUE(VyKarta && VySida && VyRak && VyFlyg) << "no views: no OpenGL on this display";
        // The simulated machine stands at the start of the demo alignment, the scene's origin;
        // the guidance loop poses the model there within a few cycles.
        chassis = terrain().Scene().findChild("Chassis");
        ASSERT_TRUE(chassis) << "no machine model loaded";
        ASSERT_TRUE(QTest::qWaitFor([&] { return GuidanceState().ToolPos.X > 1e6 && near(chassis->absolutePosition()); }, testwait::scaledMs(10000)))
            << "the machine was never posed on the site";
        // The map view follows the machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return near(VyKarta->Camera->absolutePosition() - scene::Vec3{0, 0, 30}); }, testwait::scaledMs(10000)))
            << "the map view never came to the machine";
    }
    static bool near(scene::Vec3 p) { return std::abs(p.x) < 50 && std::abs(p.y) < 50 && std::abs(p.z) < 10; }
    TTerrain& terrain() { return *form->Terrain; }

    void maximise(TVyBaseForm* view) {
        auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        sub->showMaximized();
        form->MdiArea->setActiveSubWindow(sub);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->Viewer->isVisible() && view->Viewer->width() > 600; }, testwait::scaledMs(5000)));
    }
    // The machine model: the meshes read from the Models folder.
    void showModel(bool shown) {
        terrain().DummyGravare->forEach([&](scene::Node& n) {
            if (n.kind() == scene::NodeKind::Mesh) n.visible = shown ? modelVisible_[&n] : false;
        });
    }
    void rememberModel() {
        terrain().DummyGravare->forEach([&](scene::Node& n) {
            if (n.kind() == scene::NodeKind::Mesh) modelVisible_[&n] = n.visible;
        });
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(form.get(), &e);
    }
    // Waits until the tool, the chassis and the map camera keep their places over three cycles of
    // the guidance loop.
    bool waitForSteadyPose() {
        const scene::Node* bucket = terrain().Scene().findChild("Bucketti");
        const auto snapshot = [&] {
            return std::array<scene::Vec3, 3>{bucket->absolutePosition(), chassis->absolutePosition(),
                                              VyKarta->Camera->absolutePosition()};
        };
        auto last = snapshot();
        int steady = 0;
        const auto connection = QObject::connect(form->TimerMain, &QTimer::timeout, [&] {
            const auto now = snapshot();
            steady = now == last ? steady + 1 : 0;
            last = now;
        });
        const bool ok = QTest::qWaitFor([&] { return steady >= 3; }, testwait::scaledMs(10000));
        QObject::disconnect(connection);
        return ok;
    }
    // The design surfaces hidden, or back as they were.
    void showSurfaces(bool shown) {
        for (size_t i = 0; i < terrain().SurfaceObjects.size(); ++i)
            if (TQuadFreeform* surface = terrain().SurfaceObjects[i]) {
                if (!shown) surfaceVisible_[i] = surface->visible;
                surface->visible = shown ? surfaceVisible_[i] : false;
            }
    }
    // The head-up controls off, as once they have faded out.
    void hideHud() {
        TTerrain& t = terrain();
        for (scene::HudTextNode* text : {t.HUDTextViewSelect, t.HUDTextZoomPlus, t.HUDTextZoomMinus}) text->visible = false;
        form->ViewSupport->HudFadeCount = -1;
        form->ViewSupport->HudShown = false;
    }
    static QPoint project(TVyBaseForm* view, scene::Vec3 p, QSize size) {
        const scene::CameraNode& c = *view->Camera;
        const scene::WindowPoint w = scene::projectToWindow(
            c.projectionMatrix(size.width(), size.height()) * c.viewMatrix(), p, size.width(), size.height());
        return w.valid ? QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y))) : QPoint(-1, -1);
    }
    static QImage grab(TVyBaseForm* view, const std::string& name) {
        const QImage img = view->Viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        img.save(QString(TERVIO_DEMO_VIEWS_ARTEFACTS "/") + QString::fromStdString(name) + ".png");
        return img;
    }

    scene::Node* chassis = nullptr;
    std::map<scene::Node*, bool> modelVisible_;
    std::map<size_t, bool> surfaceVisible_;
};

TEST_F(DemoViews, EachViewShowsTheMachineOnTheDesignAndTheHeadUpTexts) {
    rememberModel();
    const scene::Node* bucket = terrain().Scene().findChild("Bucketti");
    ASSERT_TRUE(bucket);
    struct Row {
        TVyBaseForm* view;
        const char* name;
        int hudKind;
        bool toolInSight;     // the bucket at the tool is seen, not under the ground
        bool surfaceBelow;    // the camera looks down on the design surface
    };
    for (const Row& row : {Row{VyKarta, "map", TVyKarta::kHudKind, true, true},
                           Row{VySida, "side", TVySida::kHudKind, true, false},
                           Row{VyRak, "front", TVyRak::kHudKind, true, false},
                           Row{VyFlyg, "fly", TVyFlyg::kHudKind, false, true}}) {
        SCOPED_TRACE(row.name);
        maximise(row.view);
        hideHud();
        // No events run between the pictures: the guidance loop cannot move anything in between.
        const QImage withModel = grab(row.view, row.name);
        showModel(false);
        const QImage withoutModel = grab(row.view, std::string(row.name) + "-without-model");
        showSurfaces(false);
        const QImage bare = grab(row.view, std::string(row.name) + "-without-model-and-surface");
        showSurfaces(true);
        showModel(true);
        form->ViewSupport->ShowHudControls(row.hudKind);
        const QImage hud = grab(row.view, std::string(row.name) + "-hud");
        ASSERT_EQ(withModel.size(), withoutModel.size());

        // The machine model is drawn, and where the tool is.
        const Difference model = difference(withModel, withoutModel);
        EXPECT_GT(model.count, 400);
        if (row.toolInSight) {
            const QPoint tool = project(row.view, bucket->absolutePosition(), withModel.size());
            EXPECT_TRUE(model.box.adjusted(-25, -25, 25, 25).contains(tool))
                << "tool at " << tool.x() << "," << tool.y() << "; model in " << model.box.x() << "," << model.box.y()
                << " " << model.box.width() << "x" << model.box.height();
        }
        // Under the machine lies the design surface: its grey, gone when the surface is hidden.
        if (row.surfaceBelow) {
            int onSurface = 0;
            for (int y = model.box.top(); y <= model.box.bottom(); ++y)
                for (int x = model.box.left(); x <= model.box.right(); ++x)
                    if (withModel.pixel(x, y) != withoutModel.pixel(x, y) && isSurfaceGrey(withoutModel.pixelColor(x, y)) &&
                        withoutModel.pixel(x, y) != bare.pixel(x, y))
                        ++onSurface;
            EXPECT_GT(onSurface, model.count * 9 / 10) << onSurface << " of " << model.count;
        }
        // The head-up texts: the view selector at the lower left and the zoom-in sign at the right.
        const TTerrain& t = terrain();
        const QRect selector(static_cast<int>(t.HUDTextViewSelect->x), static_cast<int>(t.HUDTextViewSelect->y),
                             3 * kHudGlyphWidth, 3 * kHudGlyphHeight);
        const QRect zoomIn(static_cast<int>(t.HUDTextZoomPlus->x) - kHudGlyphWidth, static_cast<int>(t.HUDTextZoomPlus->y),
                           kHudGlyphWidth, kHudGlyphHeight);
        EXPECT_GT(whitePixels(hud, selector), whitePixels(withModel, selector) + 300);
        EXPECT_GT(whitePixels(hud, zoomIn), whitePixels(withModel, zoomIn) + 60);
    }
}

// The operator sets the arm with the keypad and turns the simulated machine with F and R: in the
// map view the model faces the way the machine heads, the arm and chassis behind the tool.
TEST_F(DemoViews, MapShowsTheMachineFacingItsHeading) {
    rememberModel();
    const scene::Node* bucket = terrain().Scene().findChild("Bucketti");
    ASSERT_TRUE(bucket);
    maximise(VyKarta);
    key(Qt::Key_4, Qt::KeypadModifier);   // boom up and down again: the simulated arm's joint angles
    key(Qt::Key_1, Qt::KeypadModifier);
    struct Row {
        const char* name;
        double headingGon;
        QPoint ahead;   // the heading on the map picture, y down
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    };
    const Row rows[] = {
        {"map-heading-east", 100, {1, 0}, {{Qt::Key_F, Qt::ShiftModifier}, {Qt::Key_F, Qt::NoModifier}}},
        {"map-heading-north", 0, {0, -1}, {{Qt::Key_R, Qt::ShiftModifier}, {Qt::Key_R, Qt::NoModifier}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Nine large turn steps of 11 gon and one of 1 gon: a quarter turn.
        for (int i = 0; i < 9; ++i) key(row.keys[0].first, row.keys[0].second);
        key(row.keys[1].first, row.keys[1].second);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(GuidanceState().MachineDirection - row.headingGon) < 1e-6; }, testwait::scaledMs(5000)));
        ASSERT_TRUE(waitForSteadyPose()) << "the machine never came to rest";
        hideHud();
        const QImage withModel = grab(VyKarta, row.name);
        showModel(false);
        const QImage withoutModel = grab(VyKarta, std::string(row.name) + "-without-model");
        showModel(true);

        // The model's pixels lie behind the tool: their centre is against the heading from it, within
        // a few degrees of the machine's axis.
        const QPoint tool = project(VyKarta, bucket->absolutePosition(), withModel.size());
        long sumX = 0, sumY = 0, n = 0;
        for (int y = 0; y < withModel.height(); ++y)
            for (int x = 0; x < withModel.width(); ++x)
                if (withModel.pixel(x, y) != withoutModel.pixel(x, y)) sumX += x, sumY += y, ++n;
        ASSERT_GT(n, 400);
        const double cx = double(sumX) / n - tool.x(), cy = double(sumY) / n - tool.y();
        const double along = cx * row.ahead.x() + cy * row.ahead.y();
        const double across = cx * row.ahead.y() - cy * row.ahead.x();
        EXPECT_LT(along, -30) << "model centre " << cx << "," << cy << " from the tool";
        EXPECT_LT(std::abs(across), std::abs(along) / 4) << "model centre " << cx << "," << cy << " from the tool";
    }
}

// Clicks, wheel turns and the map view's own buttons reach the main window: a click on a point
// marker shows its data in the point pop-up and highlights it, the wheel zooms the maximised
// view, and "Read" and "Surface" press the main window's file and layer choices.
TEST_F(DemoViews, ClicksWheelAndMapButtonsReachTheMainWindow) {
    maximise(VyKarta);
    hideHud();
    // A logged point 6 m beside the machine, high above the ground (a point of the picture in
    // front of everything else).
    const scene::Vec3 machine = chassis->absolutePosition();
    const float high = VyKarta->Camera->absolutePosition().z - 5;
    const TAffineVector local{machine.x + 4, machine.y + 4, high};
    const TWorldXYZ world = terrain().Origin.LocalToWorld(local);
    scene::Node* points = terrain().ContainerPoint;
    auto* marker = points->addNew<FTGLDisk>("LoggedPoint");
    marker->setPosition({local.x, local.y, local.z});
    marker->outerRadius = 0.5f;
    marker->innerRadius = 0;
    marker->material.setDiffuse({1, 0, 0, 1});
    marker->tag = -1;   // a point of the point log
    marker->hint = "4711";
    const QPoint at = project(VyKarta, marker->absolutePosition(), VyKarta->Viewer->size());
    ASSERT_TRUE(VyKarta->Viewer->rect().contains(at)) << at.x() << "," << at.y();
    // No events between here and the click: the camera that follows the bucket stays put.
    const auto send = [](QWidget* w, QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) send(VyKarta->Viewer, t, at);
    ASSERT_TRUE(FormPointPopUp);
    EXPECT_TRUE(FormPointPopUp->isVisible());
    EXPECT_EQ(FormPointPopUp->LabelCode->text().toStdString(), " Code:4711");
    EXPECT_EQ(FormPointPopUp->LabelFile->text().toStdString(), " file: PointsLog.CSV");
    EXPECT_EQ(FormPointPopUp->LabelX->text().toStdString(), QString::asprintf(" X:%.2f", world.X).toStdString());
    EXPECT_EQ(form->TabBar->currentIndex(), 1) << "the point tab";
    EXPECT_TRUE(marker->material.front.diffuse == (scene::Color{0, 1, 0, 1})) << "highlighted";
    EXPECT_EQ(MainState().SelectedMarkerIndex, points->childCount() - 1);
    EXPECT_FALSE(form->ViewPickList.empty()) << "the picks stay for Read and Surface";

    // The wheel over the maximised map zooms it: up in, down out.
    const float focal = VyKarta->Camera->focalLength;
    const auto wheel = [&](int delta) {
        const QPointF p(at);
        QWheelEvent e(p, VyKarta->Viewer->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(VyKarta->Viewer, &e);
    };
    wheel(120);
    EXPECT_FLOAT_EQ(VyKarta->Camera->focalLength, focal * 1.5f);
    wheel(-120);
    EXPECT_FLOAT_EQ(VyKarta->Camera->focalLength, focal * 0.75f);

    // The map view's "Read" and "Surface".
    int reads = 0, surfaces = 0;
    QObject::connect(form->ButtonReadFile, &QPushButton::clicked, [&] { ++reads; });
    QObject::connect(form->ButtonSurface, &QPushButton::clicked, [&] { ++surfaces; });
    bool layerDialog = false;
    answerModal<TFormSurfaceSelection>([&](TFormSurfaceSelection& d) {
        layerDialog = true;
        d.reject();
    });
    VyKarta->findChild<QPushButton*>("MapSurfaceButton")->click();
    EXPECT_EQ(surfaces, 1);
    EXPECT_TRUE(layerDialog) << "the layer choice was offered";
    // With the picked point in the list, Read chooses among the picks and asks nothing. A file
    // choice that came anyway is closed; the answer waits a second only, so that it cannot take
    // the next test's dialog.
    answerModal<TFormFilVal>([](TFormFilVal& d) { d.reject(); }, 1000);
    VyKarta->findChild<QPushButton*>("MapReadButton")->click();
    EXPECT_EQ(reads, 1);
}

// The middle cell of the head-up selector locks the 3D camera in the 3D view and the
// cross-profile camera in the front view, and a second press frees them again.
TEST_F(DemoViews, MiddleSelectorCellLocksTheCameras) {
    const auto pressMiddleCell = [&](TVyBaseForm* view, int hudKind) {
        form->ViewSupport->ShowHudControls(hudKind);
        const int g = static_cast<int>(terrain().HUDTextViewSelect->x), e = static_cast<int>(terrain().HUDTextViewSelect->y);
        const QPoint p(g + 65, e + 75);
        for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent ev(t, QPointF(p), QPointF(view->Viewer->mapToGlobal(p)), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->Viewer, &ev);
        }
    };
    QAction* lock3D = form->findChild<QAction*>("Lock3Dcamera");
    QAction* lockProfile = form->findChild<QAction*>("LockCProfileCamera");
    ASSERT_TRUE(lock3D && lockProfile);
    maximise(VyFlyg);
    const bool was3D = lock3D->isChecked();
    pressMiddleCell(VyFlyg, TVyFlyg::kHudKind);
    EXPECT_NE(lock3D->isChecked(), was3D);
    EXPECT_EQ(Setting.Lock3Dcamera, lock3D->isChecked() ? 1 : 0);
    EXPECT_EQ(terrain().GLCameraFlyg->targetObject,
              lock3D->isChecked() ? terrain().DummyCubeLock3DCamera : terrain().DummyCubeNotLock3DCamera);
    pressMiddleCell(VyFlyg, TVyFlyg::kHudKind);
    EXPECT_EQ(lock3D->isChecked(), was3D);

    maximise(VyRak);
    const int wasProfile = Setting.LockCProfileCamera;
    pressMiddleCell(VyRak, TVyRak::kHudKind);
    EXPECT_EQ(Setting.LockCProfileCamera, wasProfile == 0 ? 1 : 0);
    EXPECT_EQ(lockProfile->isChecked(), Setting.LockCProfileCamera == 1);
}

// Holding the mouse down in a view for more than 1.5 s asks which design file guides, as
// Project > Read File does, while the button is still down.
TEST_F(DemoViews, ALongPressInAViewAsksForTheGuidingFile) {
    maximise(VyKarta);
    hideHud();
    int asked = 0;
    answerModal<TFormFilVal>([&](TFormFilVal& d) {
        ++asked;
        d.findChild<QPushButton*>("ButtonCancel")->click();
    });
    const QPoint middle = VyKarta->Viewer->rect().center();
    QTest::mousePress(VyKarta->Viewer, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, testwait::scaledMs(6000)));
    QTest::mouseRelease(VyKarta->Viewer, Qt::LeftButton, Qt::NoModifier, middle);
}

// A double click on the model-offset head-up text asks for the project's model offset on the
// keypad: a cancel leaves everything as it was, an answer shows in the text and lands in the
// coordinate-system file in force, whatever its name (the project's own, else the road folder's
// default), so that reading the project again keeps it. Without any file the offset holds for the
// run and the operator is told. A double click beside the text asks nothing.
TEST_F(DemoViews, ADoubleClickOnTheOffsetTextAsksForTheModelOffset) {
    namespace fs = std::filesystem;
    maximise(VyKarta);
    hideHud();
    // View > "Model offset" shows the text even at no offset.
    QAction* showOffset = form->findChild<QAction*>("Modeloffset1");
    ASSERT_TRUE(showOffset);
    if (!showOffset->isChecked()) showOffset->trigger();
    ASSERT_EQ(Setting.ShowOffset, 1);
    scene::HudTextNode* offset = terrain().GLHUDTextOffset;
    const double before = Transformation().TranslationParams.AltDiff;
    const auto offsetShown = [&](double altDiff) {
        const std::string shown = QString::asprintf("Offset: %.3f m", 0.0 - altDiff).toStdString();
        return QTest::qWaitFor([&] { return offset->visible && offset->text == shown; }, testwait::scaledMs(5000));
    };
    ASSERT_TRUE(offsetShown(before)) << "the offset text never came: '" << offset->text << "' " << (offset->visible ? "shown" : "hidden");
    const auto doubleClick = [&](QPoint p) {
        for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                               QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(p), QPointF(VyKarta->Viewer->mapToGlobal(p)), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(VyKarta->Viewer, &e);
        }
    };
    // Inside the first characters of the text, whichever way it is aligned.
    const auto onText = [&] {
        const int x = static_cast<int>(offset->x) + (offset->alignment == scene::HudAlignment::Left ? 8 : 0);
        return QPoint(x, static_cast<int>(offset->y) + offset->pixelSize / 2);
    };
    // The double click on the text with `keys` typed on the keypad, then OK or Cancel; the
    // keypad's prompt is returned ("" when no keypad came).
    const auto enter = [&](const QString& keys, bool ok) {
        auto prompt = std::make_shared<QString>();
        typeOnKeypad(keys, ok, 10000, prompt);
        doubleClick(onText());
        return prompt->toStdString();
    };
    const std::string projectPrm = home.file("Road/Demo/Demo.prm"), projectZ = home.file("Road/Demo/z.prm");
    const std::string roadZ = home.file("Road/Z.PRM"), roadLower = home.file("Road/z.prm");
    const auto stored = [](const std::string& f) {
        return fs::exists(f) ? platform::IniFile::readString(f, "AltDiff", "AltDiff", "") : std::string("(no file)");
    };
    const auto reload = [&] {
        form->KartaForm->ReadFiles();
        return offsetShown(Transformation().TranslationParams.AltDiff);
    };
    // The demo project brings its own coordinate system, named after the project.
    ASSERT_EQ(Transformation().CoordSystemFile, projectPrm);
    const std::string storedBefore = stored(projectPrm);

    struct Row {
        const char* what;
        const char* keys;
        bool accept;
        double expectedAltDiff;
    };
    for (const Row& r : {Row{"cancelled", "9", false, before}, Row{"answered", "2.345", true, -2.345},
                         Row{"answered below zero", "-0.5", true, 0.5}}) {
        SCOPED_TRACE(r.what);
        const double shownOffset = 0.0 - Transformation().TranslationParams.AltDiff;
        EXPECT_EQ(enter(r.keys, r.accept), QString::asprintf("Project model offset %.3f", shownOffset).toStdString());
        EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, r.expectedAltDiff);
        EXPECT_TRUE(offsetShown(r.expectedAltDiff)) << "shown: '" << offset->text << "'";
        if (r.expectedAltDiff == before) EXPECT_EQ(stored(projectPrm), storedBefore) << "nothing written";
        else EXPECT_EQ(stored(projectPrm), QString::asprintf("%.3f", r.expectedAltDiff).toStdString());
    }
    // Only the file in force was written: no z.prm beside it, none in the road folder.
    EXPECT_FALSE(fs::exists(projectZ));
    EXPECT_FALSE(fs::exists(roadZ) || fs::exists(roadLower));
    // Read again, the project keeps its offset.
    ASSERT_TRUE(reload()) << offset->text;
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, 0.5);
    EXPECT_EQ(platform::IniFile::readString(projectPrm, "TranslationMode", "tm", ""), "11") << "the rest of the file stays";

    // Without a file of its own the project uses the road folder's default, named in capitals as
    // files from Windows are: the offset goes there and stays after the next reading.
    home.write("Road/Z.PRM", "[Name]\r\nName=Road default\r\n[TranslationMode]\r\ntm=11\r\n[Proj]\r\nParam=" +
                                 platform::IniFile::readString(projectPrm, "Proj", "Param", "") + "\r\n[AltDiff]\r\nAltDiff=0\r\n");
    fs::remove(projectPrm);
    ASSERT_TRUE(reload()) << offset->text;
    EXPECT_EQ(Transformation().CoordSystemFile, roadZ);
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, 0.0);
    EXPECT_EQ(enter("1.25", true), "Project model offset 0.000");
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, -1.25);
    EXPECT_TRUE(offsetShown(-1.25)) << offset->text;
    EXPECT_EQ(stored(roadZ), "-1.250");
    EXPECT_FALSE(fs::exists(projectPrm) || fs::exists(projectZ)) << "no file made in the project folder";
    ASSERT_TRUE(reload()) << offset->text;
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, -1.25);

    // With no file at all (the built-in default) the offset is used, no file is made that would
    // name no transformation, and the operator is told it is not kept.
    fs::remove(roadZ);
    ASSERT_TRUE(reload()) << offset->text;
    ASSERT_EQ(Transformation().CoordSystemFile, "");
    EXPECT_EQ(enter("0.75", true), "Project model offset 0.000");
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, -0.75);
    EXPECT_TRUE(offsetShown(-0.75)) << offset->text;
    EXPECT_FALSE(fs::exists(roadZ) || fs::exists(roadLower) || fs::exists(projectZ) || fs::exists(projectPrm));
    const std::string told = "Tervio: No coordinate system file: the project model offset is used until the project is read again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::find(boxWatch.boxes.begin(), boxWatch.boxes.end(), told) != boxWatch.boxes.end(); }, testwait::scaledMs(5000)));
    boxWatch.boxes.erase(std::remove(boxWatch.boxes.begin(), boxWatch.boxes.end(), told), boxWatch.boxes.end());

    // Beside the text nothing is asked. Last, because a keypad there would hold the double click
    // until its answer, and that answer would otherwise outlive this step.
    const auto askedBeside = std::make_shared<bool>(false);
    answerModal<TFrmInmat>([askedBeside](TFrmInmat& pad) {
        *askedBeside = true;
        pad.BitBtn2->click();
    }, 1000);
    doubleClick(VyKarta->Viewer->rect().center());
    EXPECT_FALSE(*askedBeside);
    EXPECT_DOUBLE_EQ(Transformation().TranslationParams.AltDiff, -0.75);
}

// The demo as a new user meets it: the window maximised, a few keys of the simulated receiver
// (without a click into a view first) move the antenna, the dZ panel follows, and the machine
// model stands in its colour in the views.
TEST_F(DemoViews, KeysMoveTheMachineAndTheModelShowsItsColour) {
    EXPECT_TRUE(form->isMaximized()) << "the demo's settings ask for a maximised window";
    const QWidget* dz = form->TabWidgets.at("PaneldZTerrain");
    const auto dzText = [dz] { return static_cast<const QLabel*>(dz)->text().toStdString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return dzText().rfind("dZ ", 0) == 0; }, testwait::scaledMs(5000))) << dzText();
    const std::string before = dzText();
    // Keys go where the keyboard is, as a user's do: no event is sent to a chosen widget.
    for (int i = 0; i < 3; ++i) QTest::keyClick(form->windowHandle(), Qt::Key_E, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dzText() != before; }, testwait::scaledMs(5000))) << "dZ stayed " << before;
    // Down again, so that the machine comes to rest for the pictures.
    for (int i = 0; i < 3; ++i) QTest::keyClick(form->windowHandle(), Qt::Key_D, Qt::ShiftModifier);

    rememberModel();
    const auto excavatorYellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 90; };
    for (const auto& [view, name] : {std::pair<TVyBaseForm*, const char*>{VySida, "side-keys"}, {VyRak, "front-keys"},
                                     {VyKarta, "map-keys"}}) {
        SCOPED_TRACE(name);
        maximise(view);
        ASSERT_TRUE(waitForSteadyPose());
        hideHud();
        const QImage withModel = grab(view, name);
        showModel(false);
        const QImage withoutModel = grab(view, std::string(name) + "-without-model");
        showModel(true);
        int model = 0, yellow = 0, black = 0;
        for (int y = 0; y < withModel.height(); ++y)
            for (int x = 0; x < withModel.width(); ++x)
                if (withModel.pixel(x, y) != withoutModel.pixel(x, y)) {
                    const QColor c = withModel.pixelColor(x, y);
                    ++model;
                    yellow += excavatorYellow(c) ? 1 : 0;
                    black += std::max({c.red(), c.green(), c.blue()}) < 40 ? 1 : 0;
                }
        ASSERT_GT(model, 400);
        // The chassis, boom and stick take the colour; tracks, cab and bucket keep their own.
        EXPECT_GT(yellow, model / 4) << yellow << " of " << model << " model pixels in the machine's colour";
        // Every face the view looks at is lit: tracks, cab and bucket are not left near black.
        EXPECT_LT(black, model / 20) << black << " of " << model << " model pixels near black";
    }
}

}  // namespace

namespace {

// A click on a design line in the map makes a copy of it the line that guidance follows and names
// its file for 5 s; a click on a point marker makes the point the status window's reference.
TEST_F(DemoViews, AClickOnALineSelectsItAndAClickOnAPointMakesItTheReference) {
    maximise(VyKarta);
    ASSERT_TRUE(waitForSteadyPose());
    hideHud();
    showModel(false);
    showSurfaces(false);
    TTerrain& t = terrain();
    // A design line of a loaded file with a segment inside the picture, away from the machine.
    FTGLLines* line = nullptr;
    QPoint at(-1, -1);
    int fileNo = -1;
    const QSize size = VyKarta->Viewer->size();
    const QRect inner = VyKarta->Viewer->rect().adjusted(30, 30, -30, -30);
    for (int f = 0; f + TTerrain::kFileSlotOffset < TTerrain::kLineSlots && !line; ++f) {
        FTGLLines* l = t.LineObjects[static_cast<size_t>(f + TTerrain::kFileSlotOffset)];
        if (!l || !l->visible || form->KartaForm->LoadedFiles[static_cast<size_t>(f)].FileName.empty()) continue;
        for (size_t i = 0; i + 1 < l->nodes.size() && !line; ++i) {
            const scene::Vec3 a = l->localToAbsolute(l->nodes[i].position), b = l->localToAbsolute(l->nodes[i + 1].position);
            const QPoint p = project(VyKarta, (a + b) * 0.5f, size);
            if (inner.contains(p) && (p - project(VyKarta, chassis->absolutePosition(), size)).manhattanLength() > 40) {
                line = l;
                at = p;
                fileNo = f;
            }
        }
    }
    ASSERT_TRUE(line) << "no design line of the demo inside the map";
    const auto send = [](QWidget* w, QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const platform::Millis before = platform::steadyClock().nowMs();
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) send(VyKarta->Viewer, type, at);
    auto* selected = dynamic_cast<FTGLLines*>(form->SelectedLine);
    ASSERT_TRUE(selected) << "the picked line became the guide line";
    EXPECT_EQ(selected->tagObject, line);
    EXPECT_EQ(selected->nodes.size(), line->nodes.size());
    EXPECT_EQ(selected->StartStation, line->StartStation);
    EXPECT_EQ(selected->lineWidth, 5.0f);
    EXPECT_EQ(selected->parent(), t.DummyTerrProf);
    const std::string path = form->KartaForm->LoadedFiles[static_cast<size_t>(fileNo)].FileName;
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::string label = form->LabelFilnamn->text().toStdString();
    EXPECT_EQ(label.rfind("Selected:" + name + "  ", 0), 0u) << label;
    EXPECT_GE(MainState().FileLabelResetTick, before + 5000);

    // A logged point beside the machine: the pop-up, and the status window's reference point.
    showSurfaces(true);
    const scene::Vec3 machine = chassis->absolutePosition();
    const TAffineVector local{machine.x + 4, machine.y + 4, VyKarta->Camera->absolutePosition().z - 5};
    const TWorldXYZ world = t.Origin.LocalToWorld(local);
    auto* marker = t.ContainerPoint->addNew<FTGLDisk>("LoggedPoint");
    marker->setPosition({local.x, local.y, local.z});
    marker->outerRadius = 0.5f;
    marker->innerRadius = 0;
    marker->tag = -1;
    const QPoint m = project(VyKarta, marker->absolutePosition(), size);
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) send(VyKarta->Viewer, type, m);
    EXPECT_TRUE(FormPointPopUp->isVisible());
    EXPECT_EQ(FormPointPopUp->LabelY->text().toStdString(), QString::asprintf(" Y:%.2f", world.Y).toStdString());
    EXPECT_NEAR(form->Status->ReferencePoint[0], world.X, 1e-6);
    EXPECT_NEAR(form->Status->ReferencePoint[1], world.Y, 1e-6);
    ASSERT_TRUE(form->PickedPointLocal);
    EXPECT_NEAR((*form->PickedPointLocal)[0], local.x, 1e-3);
    showModel(true);
}

// A click in the map on a line drawn as separate segments makes the segment under the click,
// alone, the line that guidance follows.
TEST_F(DemoViews, AClickOnASegmentInTheMapSelectsThatSegment) {
    maximise(VyKarta);
    ASSERT_TRUE(waitForSteadyPose());
    hideHud();
    showModel(false);
    showSurfaces(false);
    TTerrain& t = terrain();
    // The design lines hidden, so that only the new one is under the click.
    std::vector<scene::Node*> hidden;
    for (int i = 0; i < t.ContainerLine->childCount(); ++i)
        if (scene::Node* n = t.ContainerLine->child(i); n->visible) {
            n->visible = false;
            hidden.push_back(n);
        }
    // Three segments beside the machine, at three heights, 1.5 m apart across.
    const scene::Vec3 m = chassis->absolutePosition();
    auto* segments = t.ContainerLine->addNew<FTGLLines>("Segments");
    segments->splineMode = scene::SplineMode::Segments;
    segments->tag = 7;
    for (int k = 0; k < 3; ++k) {
        const float y = m.y + 4 + 1.5f * static_cast<float>(k), z = m.z - 1 + static_cast<float>(k);
        segments->addNode(segments->absoluteToLocal({m.x - 6, y, z}));
        segments->addNode(segments->absoluteToLocal({m.x + 6, y, z}));
    }
    segments->structureChanged();
    const QSize size = VyKarta->Viewer->size();
    const scene::Vec3 a = segments->localToAbsolute(segments->nodes[2].position),
                      b = segments->localToAbsolute(segments->nodes[3].position);
    const QPoint at = project(VyKarta, a * 0.75f + b * 0.25f, size);
    ASSERT_TRUE(VyKarta->Viewer->rect().contains(at)) << at.x() << "," << at.y();
    const auto send = [](QWidget* w, QEvent::Type type, QPoint p) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) send(VyKarta->Viewer, type, at);
    auto* selected = dynamic_cast<FTGLLines*>(form->SelectedLine);
    ASSERT_TRUE(selected) << "the picked segment became the guide line";
    EXPECT_EQ(selected->tagObject, segments);
    EXPECT_EQ(selected->tag, 7);
    EXPECT_EQ(selected->splineMode, scene::SplineMode::Segments);
    ASSERT_EQ(selected->nodes.size(), 2u);
    const scene::Vec3 s0 = selected->localToAbsolute(selected->nodes[0].position),
                      s1 = selected->localToAbsolute(selected->nodes[1].position);
    EXPECT_NEAR(s0.y, a.y, 1e-3) << "the middle segment";
    EXPECT_NEAR(s0.z, a.z, 1e-3);
    EXPECT_NEAR(s1.x, b.x, 1e-3);
    EXPECT_EQ(form->LabelFilnamn->text().toStdString(), "No selected line") << "no file holds the line";
    segments->visible = false;   // the guide line's copy still names it
    for (scene::Node* n : hidden) n->visible = true;
    showSurfaces(true);
    showModel(true);
}

// The speed bar's view buttons maximise their view; Solid, Points and Wireframe restyle the
// design surface, and the surface that answers height queries stays a cloud of points; Restore
// Defaults puts the cameras back and saves the layout; the dredge view stacks map and side.
TEST_F(DemoViews, ViewButtonsMaximiseTheirViewAndRenderModesRestyleTheSurface) {
    struct Row {
        QPushButton* button;
        TVyBaseForm* view;
        int kind;
    };
    for (const Row& r : {Row{form->ButtonViewFromSide, VySida, 1}, Row{form->ButtonViewFromFront, VyRak, 2},
                         Row{form->ButtonViewFlyView, VyFlyg, 3}, Row{form->ButtonViewMapView, VyKarta, 4}}) {
        SCOPED_TRACE(r.kind);
        ASSERT_TRUE(r.button->isVisible());
        r.button->click();
        EXPECT_EQ(form->ActiveViewKind, r.kind);
        EXPECT_TRUE(r.view->parentWidget()->isMaximized());
        for (TVyBaseForm* other : std::initializer_list<TVyBaseForm*>{VySida, VyRak, VyFlyg, VyKarta})
            if (other != r.view) {
                EXPECT_TRUE(other->parentWidget()->isMinimized());
            }
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.view->Viewer->isVisible() && r.view->Viewer->width() > 600; },
                                    testwait::scaledMs(5000)));
    }
    hideHud();
    rememberModel();
    showModel(false);
    size_t slot = 0;
    while (slot < terrain().SurfaceObjects.size() && !terrain().SurfaceObjects[slot]) ++slot;
    ASSERT_LT(slot, terrain().SurfaceObjects.size()) << "the demo has a design surface";
    QAction* solid = form->findChild<QAction*>("TerrainSolid");
    QAction* points = form->findChild<QAction*>("TerrainPoints");
    QAction* wire = form->findChild<QAction*>("TerrainWireframe");
    solid->trigger();
    const QImage solidPicture = grab(VyKarta, "render-solid");
    points->trigger();
    EXPECT_EQ(Setting.TerrainType, 1);
    const QImage pointsPicture = grab(VyKarta, "render-points");
    wire->trigger();
    EXPECT_EQ(Setting.TerrainType, 2);
    EXPECT_TRUE(wire->isChecked() && !solid->isChecked() && !points->isChecked());
    const QImage wirePicture = grab(VyKarta, "render-wireframe");
    EXPECT_GT(difference(solidPicture, pointsPicture).count, 2000);
    EXPECT_GT(difference(solidPicture, wirePicture).count, 2000);
    EXPECT_GT(difference(pointsPicture, wirePicture).count, 500);
    // The height-query surface: points in Solid.
    const int before = form->KartaForm->SelectedSurface;
    form->KartaForm->SelectedSurface = static_cast<int>(slot);
    solid->trigger();
    EXPECT_EQ(terrain().SurfaceObjects[slot]->material.polygonMode, scene::PolygonMode::Points);
    const QImage queryPicture = grab(VyKarta, "render-solid-query-surface");
    EXPECT_GT(difference(solidPicture, queryPicture).count, 2000);
    form->KartaForm->SelectedSurface = before;
    solid->trigger();
    EXPECT_EQ(terrain().SurfaceObjects[slot]->material.polygonMode, scene::PolygonMode::Fill);
    showModel(true);

    VyKarta->Camera->focalLength = 17;
    VySida->Camera->focalLength = 17;
    form->findChild<QAction*>("RestoreDefaults")->trigger();
    EXPECT_EQ(VySida->Camera->focalLength, 2);
    EXPECT_EQ(VyRak->Camera->focalLength, 2);
    EXPECT_EQ(VyKarta->Camera->focalLength, 3);
    EXPECT_EQ(IniReadRaw("Common", "ActiveWindow", IniState().IniFileName), "4") << "the layout was saved";

    form->BitBtnDredgeView->click();
    EXPECT_EQ(form->ActiveViewKind, 5);
    const QRect map = VyKarta->parentWidget()->geometry(), side = VySida->parentWidget()->geometry();
    EXPECT_EQ(map.topLeft(), QPoint(0, 0));
    EXPECT_EQ(map.width(), form->MdiArea->width() - 4);
    EXPECT_EQ(side.top(), map.bottom() + 1);
    EXPECT_EQ(side.size(), map.size());
    EXPECT_FALSE(VyFlyg->Viewer->isEnabled());
    EXPECT_TRUE(VyKarta->Viewer->isEnabled());

    // The profile viewer with bucket angles: after the first viewer's picture the pitch text
    // stays only for two viewers, where the second one carries it.
    Setting.ShowBucketAngles = 1;
    form->findChild<QAction*>("DualView")->setChecked(false);
    form->findChild<QAction*>("DualView")->trigger();
    auto* viewer = form->GLSceneViewerProfile->findChild<QOpenGLWidget*>();
    ASSERT_TRUE(viewer);
    scene::Node* tilt = form->GLSceneProfile->findChild("GLHUDBucketTilt");
    scene::Node* pitch = form->GLSceneProfile->findChild("GLHUDBucketPitch");
    ASSERT_TRUE(tilt && pitch);
    for (int type : {4, 1}) {
        form->ApplyProfileType(type);
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isVisible() && viewer->width() > 100; }, testwait::scaledMs(5000)));
        viewer->grabFramebuffer();
        EXPECT_FALSE(tilt->visible) << type;
        EXPECT_EQ(pitch->visible, type == 4) << type;
    }
}

}  // namespace

namespace {

// After the dredge view the 3D view takes clicks again once it is chosen. With "Hide View
// Controls with HUD" the button row goes when the head-up controls have faded out.
TEST_F(DemoViews, AfterTheDredgeViewTheFlyViewIsEnabledAndTheFadedHudTakesTheButtonRow) {
    Setting.HideAllControls = 1;
    form->BitBtnDredgeView->click();
    ASSERT_EQ(form->ActiveViewKind, 5);
    ASSERT_FALSE(VyFlyg->Viewer->isEnabled());
    form->ButtonViewFlyView->click();
    EXPECT_EQ(form->ActiveViewKind, 3);
    EXPECT_TRUE(VyFlyg->Viewer->isEnabled());
    EXPECT_TRUE(VyRak->Viewer->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return VyFlyg->Viewer->isVisible() && VyFlyg->Viewer->width() > 600; },
                                testwait::scaledMs(5000)));

    QPushButton* const row[] = {form->ButtonViewFromSide, form->ButtonViewFromFront, form->ButtonViewFlyView,
                                form->ButtonViewMapView};
    // The arrow keys show the controls shortly; once they have faded out the row goes.
    key(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ButtonViewFromSide->isVisible(); }, testwait::scaledMs(15000)))
        << "the faded controls left the view buttons";
    for (QPushButton* b : row) EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_FALSE(form->ViewSupport->HudShown);
    // The window was activated meanwhile; its focus, given back, stays with the chosen view, so
    // the 3D view keeps the whole view area.
    EXPECT_TRUE(VyFlyg->parentWidget()->isMaximized());

    // A click in the 3D view brings the controls and the row back. The click lands where the
    // viewer stands once the window has settled after the row went.
    QRect last;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect now(VyFlyg->Viewer->mapTo(form.get(), QPoint(0, 0)), VyFlyg->Viewer->size());
        const bool settled = now == last;
        last = now;
        return settled;
    }, testwait::scaledMs(5000)));
    scene::HudTextNode* const hud[] = {terrain().HUDTextViewSelect, terrain().HUDTextZoomPlus, terrain().HUDTextZoomMinus};
    for (scene::HudTextNode* t : hud) ASSERT_FALSE(t->visible) << t->name;
    const QImage faded = grab(VyFlyg, "hud-faded");
    // Open sky above the selector, away from the zoom buttons.
    const QPoint at(VyFlyg->Viewer->width() / 3, 30);
    QTest::mouseMove(VyFlyg->Viewer, at);
    QTest::mouseClick(VyFlyg->Viewer, Qt::LeftButton, {}, at);
    EXPECT_TRUE(form->ViewSupport->HudShown);
    for (QPushButton* b : row) EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    for (scene::HudTextNode* t : hud) {
        EXPECT_TRUE(t->visible) << t->name;
        EXPECT_EQ(t->modulateColor.a, 1.0f) << t->name;
    }
    // The selector is drawn again: white icons where the faded picture had none.
    const int top = static_cast<int>(terrain().HUDTextViewSelect->y);
    const QRect selector(0, top - 20, 160, 3 * 50 + 40);
    const QImage shown = grab(VyFlyg, "hud-shown-after-click");
    EXPECT_GT(whitePixels(shown, selector), whitePixels(faded, selector) + 100)
        << "selector at y " << top << " in a viewer of " << shown.width() << " x " << shown.height();
}

}  // namespace

namespace {

// A layout saved with the dredge view comes back as the dredge view when it is loaded, whatever
// view is maximised at the time.
TEST_F(DemoViews, ALayoutSavedInTheDredgeViewLoadsAsTheDredgeView) {
    form->BitBtnDredgeView->click();
    ASSERT_EQ(form->ActiveViewKind, 5);
    const QRect map = VyKarta->parentWidget()->geometry(), side = VySida->parentWidget()->geometry();
    form->findChild<QAction*>("Sparafnsterplacering1")->trigger();
    EXPECT_EQ(IniReadRaw("Common", "ActiveWindow", IniState().IniFileName), "5");
    form->ButtonViewMapView->click();
    ASSERT_EQ(form->ActiveViewKind, 4);
    ASSERT_TRUE(VyKarta->parentWidget()->isMaximized());

    form->findChild<QAction*>("Lsinfnsterplacering1")->trigger();
    EXPECT_EQ(form->ActiveViewKind, 5);
    EXPECT_EQ(VyKarta->parentWidget()->geometry(), map);
    EXPECT_EQ(VySida->parentWidget()->geometry(), side);
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyRak, VyFlyg})
        EXPECT_FALSE(v->parentWidget()->isMaximized()) << v->objectName().toStdString();
    EXPECT_FALSE(VyFlyg->Viewer->isEnabled());
    EXPECT_TRUE(VyKarta->Viewer->isEnabled());
}

}  // namespace
