// The four view windows over a small scene (a green design surface, a red point marker), in real
// OpenGL views inside an MDI frame: pictures checked at known pixels and written to artefacts/ of
// the build folder, clicks turned into picks, head-up actions and main-window calls, layouts.
// Needs an X display (scripts/test runs it under Xvfb); without one every case is skipped.
#include "MainState.h"
#include "SettingsRecord.h"
#include "TerrainHud.h"
#include "FastObjectsGL.h"
#include "GLDXFVectorFile.h"
#include "PointFiles.h"
#include "PointsLogFile.h"
#include "HUDIconFont.h"
#include "PointPopUp.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"
#include "../../support/TempFolder.h"
#include "../../support/ViewTestMain.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr double kOriginX = 6500000, kOriginY = 150000, kOriginZ = 10;

bool isGreen(QColor c) { return c.green() > 40 && c.green() > 2 * c.red() && c.green() > 2 * c.blue(); }
bool isRed(QColor c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; }
// A blue face lit only by the fixture's dim light, blended over the green surface.
bool isBlueOverGreen(QColor c) { return c.blue() > c.red() + 10 && c.green() < 100; }
bool isCyan(QColor c) { return c.blue() > 150 && c.green() > 150 && c.red() < 60; }
bool isYellow(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 60; }
bool isBlack(QColor c) { return c.red() < 20 && c.green() < 20 && c.blue() < 20; }

int whitePixels(const QImage& img, QRect r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 200 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    return n;
}

class ViewWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
        terrain.Origin.OnDebug = [](const std::string&) {};
        terrain.Origin.SetOrigin(kOriginPriorityProjectFile, "demo.dxf", kOriginX, kOriginY, kOriginZ);
        terrain.FormCreate();
        auto mesh = std::make_unique<TQuadFreeform>("surface");
        const float h = 50;
        mesh->meshObjects.push_back(
            {"tin", {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, -h, 0}, {h, h, 0}, {-h, h, 0}}, {}, {}, true});
        TQuadFreeform* surface = terrain.SetSurfaceObject(100, std::move(mesh));
        terrain.SetSurfaceColor(100, {0, 0.8f, 0, 1}, true);
        surface->material.setEmission({0, 0.5f, 0, 1});
        terrain.AddPointMarker(1, {kOriginX + 2, kOriginY + 3, kOriginZ + 0.05}, 0, "P1", 0);
        marker = terrain.ContainerPoint->child(0);
        terrain.DummyGravare->setPosition({0, 0, 1});
        chassis = terrain.Scene().findChild("Chassis");
        if (!chassis) chassis = terrain.DummyGravare->addNew<scene::MeshNode>("Chassis");

        area = std::make_unique<QMdiArea>();
        area->resize(640, 480);
        area->show();
        // The checks that follow tell when the area never reaches its size.
        (void)QTest::qWaitFor([&] { return area->viewport()->width() > 400; }, testwait::scaledMs(3000));
        karta = new TVyKarta(terrain, support, host());
        flyg = new TVyFlyg(terrain, support, host());
        sida = new TVySida(terrain, support, host());
        rak = new TVyRak(terrain, support, host());
        for (TVyBaseForm* v : {static_cast<TVyBaseForm*>(karta), static_cast<TVyBaseForm*>(flyg),
                               static_cast<TVyBaseForm*>(sida), static_cast<TVyBaseForm*>(rak)})
            v->AddToMdiArea(area.get());
        // No stored layout: the defaults (the map camera 30 m up at 30 px per metre).
        for (TVyBaseForm* v : {static_cast<TVyBaseForm*>(flyg), static_cast<TVyBaseForm*>(sida),
                               static_cast<TVyBaseForm*>(rak), static_cast<TVyBaseForm*>(karta)})
            v->LoadLayout(ini());
        QDir().mkpath(TERVIO_VIEWS_ARTEFACTS);
    }
    void TearDown() override {
        area.reset();
        Setting = SettingRecord{};
        MainSettings() = TMainSettings{};
    }

    THudHost hudHost() {
        THudHost h;
        h.MainWidth = [this] { return shownView ? shownView->Viewer->width() : 640; };
        h.MainHeight = [this] { return shownView ? shownView->Viewer->height() : 480; };
        return h;
    }
    TViewHost host() {
        TViewHost h;
        h.SetViewPickList = [this](std::vector<scene::Node*> list) { pickList = std::move(list); };
        h.MusKlick = [this](QWidget*, int x, int y) { klicks.push_back({x, y}); };
        h.FileExitItemClick = [this] { ++exits; };
        h.LockCProfileCamera1Click = [this] { ++lockClicks; };
        h.GLDblClick = [this](const std::vector<scene::Node*>& list) { dblList = list; };
        return h;
    }
    std::string ini() const { return folder.file("Trendal.ini"); }

    // Maximises the view and returns its picture, also written as an artefact.
    QImage show(TVyBaseForm* view, const char* name) {
        shownView = view;
        auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        sub->showMaximized();
        area->setActiveSubWindow(sub);
        // The picture's checks tell when the view never comes up.
        (void)QTest::qWaitFor([&] { return view->Viewer->isVisible() && view->Viewer->width() > 400; },
                              testwait::scaledMs(3000));
        const QImage img = view->Viewer->grabFramebuffer();
        img.save(QString(TERVIO_VIEWS_ARTEFACTS) + "/" + name + ".png");
        return img;
    }

    void send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void drag(QWidget* w, QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void click(TVyBaseForm* view, QPoint p) {
        send(view->Viewer, QEvent::MouseMove, p);
        send(view->Viewer, QEvent::MouseButtonPress, p);
        send(view->Viewer, QEvent::MouseButtonRelease, p);
    }

    TempFolder folder;
    TTerrain terrain;
    TTerrainViewSupport support{terrain, hudHost()};
    std::unique_ptr<QMdiArea> area;
    TVyKarta* karta = nullptr;
    TVyFlyg* flyg = nullptr;
    TVySida* sida = nullptr;
    TVyRak* rak = nullptr;
    TVyBaseForm* shownView = nullptr;
    scene::Node* marker = nullptr;
    scene::Node* chassis = nullptr;
    std::vector<scene::Node*> pickList;
    std::vector<QPoint> klicks;
    std::vector<scene::Node*> dblList;
    int exits = 0, lockClicks = 0;
};

TEST_F(ViewWindows, EachViewShowsTheSurfaceAndTheMapItsMarker) {
    const QImage map = show(karta, "map");
    ASSERT_FALSE(map.isNull());
    const int cx = map.width() / 2, cy = map.height() / 2;
    // 30 px per metre; scene x east to the right, y north up.
    EXPECT_TRUE(isRed(map.pixelColor(cx + 90, cy - 60))) << map.pixelColor(cx + 90, cy - 60).name().toStdString();
    EXPECT_TRUE(isGreen(map.pixelColor(cx - 120, cy + 90)));
    EXPECT_TRUE(isGreen(map.pixelColor(cx + 150, cy + 150)));

    // Side and front: the surface below the horizon, the sky black.
    rak->Centrera();
    struct Row {
        TVyBaseForm* view;
        const char* name;
        QPoint ground;   // offset from the centre
    };
    for (const Row& row : {Row{sida, "side", {-150, 70}}, Row{rak, "front", {-250, 190}}, Row{flyg, "fly", {100, 60}}}) {
        if (row.view == flyg) {
            flyg->Centrera();
            flyg->MoveAroundTarget(0, 0);   // the fly view runs orthogonal after start-up
        }
        const QImage img = show(row.view, row.name);
        ASSERT_FALSE(img.isNull()) << row.name;
        const QPoint c(img.width() / 2, img.height() / 2);
        EXPECT_TRUE(isGreen(img.pixelColor(c + row.ground))) << row.name;
        if (row.view != flyg) {
            EXPECT_TRUE(isBlack(img.pixelColor(c.x(), 5))) << row.name;
        }
    }
}

TEST_F(ViewWindows, HeadUpControlsAreDrawnAndFadeAway) {
    const QImage before = show(karta, "map-hud-hidden");
    const QRect selector(10, before.height() - 355, 3 * kHudGlyphWidth, 3 * kHudGlyphHeight);
    const QRect zoomPlus(before.width() - 10 - kHudGlyphWidth, 80, kHudGlyphWidth, kHudGlyphHeight);
    support.ShowHudControls(TVyKarta::kHudKind);
    const QImage img = show(karta, "map-hud");
    EXPECT_GT(whitePixels(img, selector), whitePixels(before, selector) + 150);
    EXPECT_GT(whitePixels(img, zoomPlus), whitePixels(before, zoomPlus) + 40);
    for (int i = 0; i < 7; ++i) support.FadeOutHud();
    const QImage faded = show(karta, "map-hud-faded");
    EXPECT_EQ(whitePixels(faded, selector), whitePixels(before, selector));
    EXPECT_EQ(whitePixels(faded, zoomPlus), whitePixels(before, zoomPlus));
}

TEST_F(ViewWindows, MapClickPicksTheMarkerAndHeadUpButtonsAreNoClicks) {
    const QImage img = show(karta, "map-pick");
    const QPoint onMarker(img.width() / 2 + 90, img.height() / 2 - 60);
    click(karta, onMarker);
    EXPECT_NE(std::find(pickList.begin(), pickList.end(), marker), pickList.end());
    ASSERT_EQ(klicks.size(), 1u);
    EXPECT_EQ(klicks[0], onMarker);
    EXPECT_TRUE(MainState().ViewClickHandled);

    const float focal = karta->Camera->focalLength;
    click(karta, {img.width() - 20, 60});   // the zoom-in button
    EXPECT_FLOAT_EQ(karta->Camera->focalLength, focal * 1.5f);
    EXPECT_FALSE(karta->FollowMachine);
    EXPECT_EQ(klicks.size(), 1u);
}

// The picks of a double click are those of the camera as it is when the click comes: after the
// camera moved, the marker's old place gives nothing and its new place gives the marker.
TEST_F(ViewWindows, MapDoubleClickHandsThePicksOn) {
    const QImage img = show(karta, "map-dblclick");
    const QPoint centre(img.width() / 2, img.height() / 2);
    const QPoint onMarker = centre + QPoint(90, -60);
    const auto doubleClick = [&](QPoint p) {
        dblList.clear();
        send(karta->Viewer, QEvent::MouseMove, p);
        send(karta->Viewer, QEvent::MouseButtonDblClick, p);
        return std::find(dblList.begin(), dblList.end(), marker) != dblList.end();
    };
    EXPECT_TRUE(doubleClick(onMarker));

    karta->Camera->setPosition({0, 0, 30});
    karta->Camera->focalLength = 0.5f;   // 2.5 px per metre: the whole 100 m surface in the middle
    // The old place of the marker now lies on the surface, the marker 5 px right of and 7.5 px
    // above the centre.
    EXPECT_FALSE(doubleClick(onMarker));
    EXPECT_FALSE(dblList.empty());
    EXPECT_TRUE(doubleClick(centre + QPoint(5, -7)));
    // Above the surface, clear of the head-up texts and buttons: nothing there.
    const QPoint empty(centre.x(), 40);
    ASSERT_TRUE(karta->Viewer->hudTextsAt(empty.x(), empty.y()).empty()) << "the place is not empty";
    doubleClick(empty);
    EXPECT_TRUE(dblList.empty());
}

TEST_F(ViewWindows, SurveyDragPansWithThePointerHiddenOnlyWhileItLasts) {
    MainSettings().ExaSyst = 7;
    show(karta, "map-drag");
    const QPoint start(200, 300);
    const scene::Vec3 before = karta->Camera->position();
    send(karta->Viewer, QEvent::MouseMove, start);
    send(karta->Viewer, QEvent::MouseButtonPress, start);
    EXPECT_FALSE(MainSettings().bCenterBucket);
    drag(karta->Viewer, start + QPoint(10, 0));   // the drag starts: pointer held on the centre
    EXPECT_TRUE(karta->Pan.PanCaptured);
    EXPECT_EQ(karta->Viewer->cursor().shape(), Qt::BlankCursor);
    const QPoint centre(karta->Viewer->width() / 2, karta->Viewer->height() / 2);
    drag(karta->Viewer, centre + QPoint(30, 0));  // 30 px right of the centre: the picture follows
    EXPECT_LT(karta->Camera->position().x, before.x);
    send(karta->Viewer, QEvent::MouseButtonRelease, centre + QPoint(30, 0));
    EXPECT_FALSE(karta->Pan.PanCaptured);
    EXPECT_FALSE(karta->Pan.PanDragging);
    EXPECT_EQ(karta->Viewer->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(klicks.empty());   // a drag is no click on the picture
}

// A click in the map view holds no pointer in any machine system: the pointer stays shown and
// free, and the next click picks and reaches the main window as the first did. Only a survey
// drag-pan holds it (above).
TEST_F(ViewWindows, MapClicksLeaveThePointerFree) {
    for (int system : {0, 7}) {
        SCOPED_TRACE(system);
        MainSettings().ExaSyst = system;
        klicks.clear();
        const QImage img = show(karta, "map-click-free");
        const QPoint onMarker(img.width() / 2 + 90, img.height() / 2 - 60);
        for (int i = 1; i <= 2; ++i) {
            pickList.clear();
            click(karta, onMarker);
            EXPECT_FALSE(karta->Pan.PanCaptured);
            EXPECT_NE(karta->Viewer->cursor().shape(), Qt::BlankCursor);
            EXPECT_NE(std::find(pickList.begin(), pickList.end(), marker), pickList.end()) << "click " << i;
            EXPECT_EQ(klicks.size(), static_cast<size_t>(i));
        }
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
}

TEST_F(ViewWindows, FrontSelectorCellsMoveTheCameraAndHideTheChassis) {
    Setting.ShowChassis = 1;
    const QImage img = show(rak, "front-selector");
    support.ShowHudControls(TVyRak::kHudKind);
    const int e = img.height() - 355;
    click(rak, {10 + 65, e + 125});   // middle column, bottom row: code 6, from behind
    EXPECT_FALSE(chassis->visible);
    EXPECT_EQ(rak->Camera->position(), (scene::Vec3{0, -5, 0.5f}));
    click(rak, {10 + 65, e + 25});    // code 5, from ahead
    EXPECT_TRUE(chassis->visible);
    click(rak, {10 + 65, e + 75});    // code 11, the camera lock
    EXPECT_EQ(lockClicks, 1);
    EXPECT_TRUE(klicks.empty());
    click(rak, {300, 20});            // no button: a pick and the main window's click
    EXPECT_EQ(klicks.size(), 1u);
}

TEST_F(ViewWindows, CloseGoesToTheMainWindowAndLayoutsRoundTrip) {
    EXPECT_FALSE(sida->parentWidget()->close());   // the sub-window asks its view, which refuses
    EXPECT_TRUE(sida->parentWidget()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, testwait::scaledMs(3000)));

    karta->Camera->setPosition({5, 6, 40});
    karta->Camera->focalLength = 7;
    karta->SaveLayout(ini());
    karta->Camera->setPosition({0, 0, 1});
    karta->Camera->focalLength = 1;
    karta->LoadLayout(ini());
    EXPECT_EQ(karta->Camera->position(), (scene::Vec3{5, 6, 40}));
    EXPECT_FLOAT_EQ(karta->Camera->focalLength, 7);
    EXPECT_TRUE(karta->parentWidget()->isMaximized());
    EXPECT_EQ(karta->parentWidget()->objectName(), "VyKartaForm");
}

TEST_F(ViewWindows, PointPopUpLivesLongerWhenShownAgainAndClosesOnClick) {
    TFormPointPopUp popUp;
    popUp.LabelX->setText(" X: 1.00");
    popUp.PopUp();
    EXPECT_TRUE(popUp.isVisible());
    EXPECT_EQ(popUp.TimerAutoClose->interval(), 30000);
    popUp.PopUp();
    EXPECT_EQ(popUp.TimerAutoClose->interval(), 40000);
    send(popUp.LabelX, QEvent::MouseButtonPress, {5, 5});
    send(popUp.LabelX, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(popUp.isVisible());
    EXPECT_FALSE(popUp.TimerAutoClose->isActive());
    popUp.PopUp();
    EXPECT_EQ(popUp.TimerAutoClose->interval(), 30000);
}

// Whether a pixel within +-2 of p matches (lines are one or two pixels wide).
template <class Pred>
bool near(const QImage& img, QPoint p, Pred pred) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (pred(img.pixelColor(p + QPoint(dx, dy)))) return true;
    return false;
}

template <class Pred>
int count(const QImage& img, QRect r, Pred pred) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// A scene drawing (a blue face, a red line and a yellow text of its layers) and a background
// drawing (a cyan face, a yellow line) in the map view, 30 px per metre around the origin; a
// click on the blue face picks its layer object, which names its DXF layer.
TEST_F(ViewWindows, DrawingsShowTheirLinesFacesAndTextsAndPickByLayer) {
    TDXFLayersList layers;
    const auto layer = [&](const char* name, int color) {
        auto l = std::make_unique<TDXFLayer>();
        l->Name = name;
        l->Color = color;
        return layers.Add(std::move(l));
    };
    TDXFLayer* ground = layer("GROUND", 5);
    TDXFLayer* kerb = layer("KERB", 1);
    TDXFEntitiesList sceneEntities, backgroundEntities;
    const auto face = [&](TDXFEntitiesList& into, TDXFLayer* on, float x0, float y0, float x1, float y1, float z) {
        auto f = std::make_unique<TDXF3DFace>(&layers);
        f->Layer = on;
        f->SetColor(on->Color);
        f->Point = {x0, y0, z}, f->Corner2 = {x1, y0, z}, f->Corner3 = {x1, y1, z}, f->Corner4 = {x0, y1, z};
        into.Add(std::move(f));
    };
    const auto line = [&](TDXFEntitiesList& into, TDXFLayer* on, int color, float y, float z) {
        auto l = std::make_unique<TDXFLine>(&layers);
        l->Layer = on;
        l->SetColor(color);
        l->Point = {-8, y, z}, l->EndPoint = {8, y, z};
        into.Add(std::move(l));
    };
    // Two triangles of one quad: the scene keeps a 3DFACE's first triangle.
    face(sceneEntities, ground, -6, -6, -2, -2, 0.5f);
    line(sceneEntities, kerb, 1, 4, 0.5f);
    auto text = std::make_unique<TDXFText>(&layers);
    text->Layer = kerb;
    text->SetColor(2);
    text->Point = {-9, 5, 0.5f}, text->Text = "KERB", text->Height = 2;
    sceneEntities.Add(std::move(text));
    face(backgroundEntities, ground, 2, -6, 6, -2, 0.3f);
    backgroundEntities.Items(0)->SetColor(4);
    line(backgroundEntities, nullptr, 2, -7, 0.3f);

    scene::Node* container = terrain.DXFTest->addNew<scene::Node>("drawing");
    BuildDXFScene(sceneEntities, *container, KeepingBox({0, 0, 0}, 100));
    auto* renderer = terrain.ContainerBGDXF->addNew<TGLDXFRenderer>();
    renderer->Entities = &backgroundEntities;

    const QImage img = show(karta, "map-drawings");
    ASSERT_FALSE(img.isNull());
    const QPoint c(img.width() / 2, img.height() / 2);
    const auto at = [&](float x, float y) { return c + QPoint(static_cast<int>(30 * x), static_cast<int>(-30 * y)); };
    // The scene face's first triangle (below its diagonal) is blue, the rest of its quad green.
    EXPECT_TRUE(isBlueOverGreen(img.pixelColor(at(-3, -5)))) << img.pixelColor(at(-3, -5)).name().toStdString();
    EXPECT_TRUE(isGreen(img.pixelColor(at(-5, -3))));
    EXPECT_TRUE(near(img, at(0, 4), isRed));
    EXPECT_TRUE(near(img, at(-6, 4), isRed));
    EXPECT_FALSE(near(img, at(0, 3), isRed));
    // The background drawing: its whole quad cyan, its line yellow.
    EXPECT_TRUE(isCyan(img.pixelColor(at(3, -5)))) << img.pixelColor(at(3, -5)).name().toStdString();
    EXPECT_TRUE(isCyan(img.pixelColor(at(5, -3))));
    EXPECT_TRUE(near(img, at(0, -7), isYellow));
    // The text: 2 m high from (-9, 5), yellow glyphs over the green.
    EXPECT_GT(count(img, QRect(at(-9, 7), at(-5, 5)), isYellow), 200);

    click(karta, at(-3, -5));
    const TDXFLayer* picked = nullptr;
    scene::Node* layerObject = nullptr;
    for (scene::Node* n : pickList)
        if (!layerObject) layerObject = DXFLayerObjectOf(*terrain.DXFTest, n, picked);
    ASSERT_TRUE(layerObject);
    EXPECT_EQ(layerObject->tagObject, ground);
    EXPECT_EQ(picked, ground);
    EXPECT_EQ(layerObject->parent(), container);

    // Hidden with the background drawings.
    terrain.ShowBackgroundDXF(false);
    const QImage hidden = show(karta, "map-drawings-hidden");
    EXPECT_TRUE(isGreen(hidden.pixelColor(at(3, -5))));
}

// Painter tiles of a loaded points log each in their own code's colour, whatever codes came
// before them: 10002 white, then 50000 (a painter code without a colour of its own) yellow, then
// 10003 blue.
TEST_F(ViewWindows, LoggedPainterTilesShowEachInItsOwnCodesColour) {
    std::string log = std::string(kPointsLogHeader) + "\r\n";
    const char* codes[] = {"10002", "50000", "10003"};
    for (int i = 0; i < 3; ++i) {
        char row[160];
        std::snprintf(row, sizeof row, ",%d,%s,%.3f,%.3f,%.3f,0, , ,2026-12-13 10:00:00\r\n", i + 1, codes[i],
                      kOriginX + 4, kOriginY - 6 + 3 * i, kOriginZ + 0.1);
        log += row;
    }
    folder.write("PointsLog.csv", log);
    TTerrain::TPointsLogOptions options;
    options.TerrainColoring = true;
    options.OfferOrigin = [](const std::string&, const TWorldXYZ&) {};
    terrain.LoadPointsLog(folder.path().string() + "/", options);
    ASSERT_EQ(terrain.LoggedPainterPoints->Points.size(), 3u);

    // On black: the tiles write no depth, so the fixture's surface, drawn after them, would cover them.
    for (TQuadFreeform* surface : terrain.SurfaceObjects)
        if (surface) surface->visible = false;
    const QImage img = show(karta, "map-painter");
    ASSERT_FALSE(img.isNull());
    const QPoint c(img.width() / 2, img.height() / 2);
    const auto at = [&](float x, float y) { return c + QPoint(static_cast<int>(30 * x), static_cast<int>(-30 * y)); };
    const auto white = [](QColor q) { return q.red() > 200 && q.green() > 200 && q.blue() > 200; };
    const auto blue = [](QColor q) { return q.blue() > 150 && q.red() < 60 && q.green() < 60; };
    EXPECT_TRUE(white(img.pixelColor(at(-6, 4)))) << img.pixelColor(at(-6, 4)).name().toStdString();
    EXPECT_TRUE(isYellow(img.pixelColor(at(-3, 4)))) << img.pixelColor(at(-3, 4)).name().toStdString();
    EXPECT_TRUE(blue(img.pixelColor(at(0, 4)))) << img.pixelColor(at(0, 4)).name().toStdString();
}

// The texts of design files and point labels in ContainerText stand in the scene.
TEST_F(ViewWindows, SceneTextsAreDrawn) {
    const QImage before = show(karta, "map-texts-before");
    auto label = std::make_unique<TGLSpaceText>();
    label->Text = "P17";
    label->TextHeight = 1.5f;
    label->material.setEmission({1, 0.5f, 0, 1});
    label->setPosition({-5, 4, 0.5f});
    terrain.ContainerText->addChild(std::move(label));
    const QImage img = show(karta, "map-texts");
    const QPoint c(img.width() / 2, img.height() / 2);
    const QRect box(c + QPoint(-150, -170), c + QPoint(-30, -110));
    const auto orange = [](QColor q) { return q.red() > 200 && q.green() > 90 && q.green() < 170 && q.blue() < 60; };
    EXPECT_EQ(count(before, box, orange), 0);
    EXPECT_GT(count(img, box, orange), 100);
}

}  // namespace
