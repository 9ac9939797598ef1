// The view windows' camera logic, without a window: zoom steps and FollowMachine, head-up pans
// and viewpoints, the survey-system pan, click timing, the pop-up's life and the layouts.
#include "ViewCameras.h"

#include "IniFile.h"
#include "MainState.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

using scene::CameraNode;
using scene::CameraStyle;
using scene::Vec3;

namespace {

// Each axis is checked on its own against the same tolerance, so a failure names the axis that is
// off.
void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The pan and pointer tests below take their metres-per-pixel scale from the height and focal
// length set here, so changing the default 30 m height changes their expected numbers.
void makeOrtho(CameraNode& c, float focal, Vec3 at = {0, 0, 30}) {
    c.style = CameraStyle::Orthogonal;
    c.focalLength = focal;
    c.setPosition(at);
}

}  // namespace

// A press held for less than 1500 ms counts as a click; the rows sit on both sides of that limit
// (1499 and 1500).
TEST(ViewClickTiming, PressShorterThanLimitIsAClick) {
    struct Row {
        platform::Millis heldMs;
        bool click;
    };
    for (const Row row : {Row{0, true}, Row{1499, true}, Row{1500, false}, Row{5000, false}}) {
        // A press clears ViewClickHandled, so only the following release can set it again.
        ViewMouseDownTiming(10'000);
        EXPECT_FALSE(MainState().ViewClickHandled);
        ViewMouseUpTiming(10'000 + row.heldMs);
        EXPECT_EQ(MainState().ViewClickHandled, row.click) << row.heldMs;
    }
    // MainState is shared by every test in the process; this sets the flag back to true once the
    // loop ends.
    MainState().ViewClickHandled = true;
}

// MapZoomIn multiplies the focal length by 1.5 and reports true once the result is at most 6.
// MapZoomOut halves it and reports true once it is at most 4. Traced: 4.5 gives 6.75 (false), 4
// gives 6 (true), 9 gives 4.5 (false), then 2.25 (true).
TEST(MapZoom, OrthogonalStepsAndFollowThresholds) {
    CameraNode cam;
    makeOrtho(cam, 4.5f);
    EXPECT_FALSE(MapZoomIn(cam, std::nullopt));   // 6.75 > 6
    EXPECT_FLOAT_EQ(cam.focalLength, 6.75f);
    cam.focalLength = 4;
    EXPECT_TRUE(MapZoomIn(cam, std::nullopt));    // 6 <= 6
    cam.focalLength = 9;
    EXPECT_FALSE(MapZoomOut(cam));                // 4.5 > 4
    EXPECT_TRUE(MapZoomOut(cam));                 // 2.25
    EXPECT_FLOAT_EQ(cam.focalLength, 2.25f);
    expectVec(cam.position(), {0, 0, 30});        // the height stays
    // Four hundred halvings would go far below any sensible value, so this checks that the focal
    // length is held at kMinFocalLength.
    for (int i = 0; i < 400; ++i) MapZoomOut(cam);
    EXPECT_GE(cam.focalLength, kMinFocalLength);  // never a degenerate projection
}

// A perspective zoom-in halves the height but keeps it at least 1 m above the lowest surface. With
// lowest 10: 40 gives 20, while 10 and 5 both give 11, so a camera below the floor is lifted. With
// no surface the height just halves.
TEST(MapZoom, PerspectiveHeightStopsAboveLowestSurface) {
    struct Row {
        float z;
        std::optional<float> lowest;
        float expected;
    };
    const Row rows[] = {{40, 10.f, 20}, {10, 10.f, 11}, {5, 10.f, 11}, {40, std::nullopt, 20}};
    for (const Row& row : rows) {
        CameraNode cam;
        cam.style = CameraStyle::Perspective;
        cam.focalLength = 50;
        cam.setPosition({3, 4, row.z});
        EXPECT_FALSE(MapZoomIn(cam, row.lowest));
        EXPECT_FLOAT_EQ(cam.position().z, row.expected) << row.z;
        EXPECT_FLOAT_EQ(cam.position().x, 3);
    }
    CameraNode cam;
    cam.style = CameraStyle::Perspective;
    cam.setPosition({0, 0, 20});
    // A perspective zoom-out multiplies the height by 1.5: 20 gives 30.
    MapZoomOut(cam);
    EXPECT_FLOAT_EQ(cam.position().z, 30);
}

// Codes 3 and 4 move along +x and -x, and codes 5 and 6 along +y and -y. Each step is z × 100 /
// 500 / focal, which is 1 m here.
TEST(MapHud, PanStepsByCodeAndCentring) {
    struct Row {
        int code;
        Vec3 expected;
    };
    // z 30, focal 6: step 30 x 100 / 500 / 6 = 1 m.
    const Row rows[] = {{3, {11, 20, 30}}, {4, {9, 20, 30}}, {5, {10, 21, 30}}, {6, {10, 19, 30}}};
    for (const Row& row : rows) {
        CameraNode cam;
    makeOrtho(cam, 6, {10, 20, 30});
        EXPECT_TRUE(MapHudPan(cam, row.code));
        expectVec(cam.position(), row.expected);
    }
    CameraNode cam;
    makeOrtho(cam, 6, {10, 20, 30});
    // Any other code returns false and leaves the camera where it is.
    for (int code : {0, 1, 2, 7, 11}) EXPECT_FALSE(MapHudPan(cam, code));
    expectVec(cam.position(), {10, 20, 30});

    scene::Node root;
    auto* machine = root.addNew<scene::Node>("DummyGravare");
    machine->setPosition({100, 200, 5});
    auto* target = machine->addNew<scene::Node>("DummyCubeCameraTarget");
    target->setPosition({1, 2, 0});
    auto* tip = root.addNew<scene::Node>("CylinderSkopPunkt");
    tip->setPosition({50, 60, 7});
    auto* map = root.addNew<CameraNode>("GLCameraKarta");
    // MapCentrera puts the map camera above the machine at the machine's height plus 100: 5 + 100
    // = 105.
    MapCentrera(*map, *machine);
    expectVec(map->position(), {100, 200, 105});
    // Code 0 centres on the camera target's world position, (100+1, 200+2). Code 6 centres on the
    // bucket tip at (50, 60). The height of 105 is kept in both cases.
    MapCenterBucket(*map, 0, *tip, *target);
    expectVec(map->position(), {101, 202, 105});
    MapCenterBucket(*map, 6, *tip, *target);
    expectVec(map->position(), {50, 60, 105});
}

TEST(FlyView, DistanceOrbitAndPreset) {
    scene::Node root;
    auto* machine = root.addNew<scene::Node>("DummyGravare");
    machine->setPosition({10, 20, 0});
    auto* target = machine->addNew<scene::Node>("DummyCubeCameraTarget");
    auto* cam = machine->addNew<CameraNode>("GLCameraFlyg");
    cam->focalLength = 5;
    // The factor multiplies the focal length: 5 × 1.5 = 7.5 gives false, then 7.5 × 0.5 = 3.75
    // gives true.
    EXPECT_FALSE(FlySetCameraDistanceFromTarget(*cam, 1.5f));   // 7.5
    EXPECT_TRUE(FlySetCameraDistanceFromTarget(*cam, 0.5f));    // 3.75
    EXPECT_FLOAT_EQ(cam->focalLength, 3.75f);

    // FlyCentrera puts the camera at the machine's position plus (-100, -100, 100), that is (-90,
    // -80, 100). It also aims at the target, sets the focal length to 1.5 and keeps up mostly
    // vertical.
    FlyCentrera(*cam, *machine, target);
    expectVec(cam->absolutePosition(), {-90, -80, 100});
    EXPECT_EQ(cam->targetObject, target);
    EXPECT_FLOAT_EQ(cam->focalLength, 1.5f);
    EXPECT_GT(cam->up().z, 0.5f);

    // The camera is made perspective first, to show that the orbit turns it orthogonal again.
    cam->style = CameraStyle::Perspective;
    const float distance = scene::length(cam->absolutePosition() - target->absolutePosition());
    FlyMoveAroundTarget(*cam, 90, 0);   // a quarter turn about the vertical
    EXPECT_EQ(cam->style, CameraStyle::Orthogonal);
    EXPECT_NEAR(scene::length(cam->absolutePosition() - target->absolutePosition()), distance, 1e-2);
    EXPECT_NEAR(cam->absolutePosition().z, 100, 1e-2);
    // A quarter turn about the vertical takes the offset from the target from (-100, -100, 100) to
    // (100, -100, 100). The distance and the 100 m height stay the same.
    expectVec(cam->absolutePosition() - target->absolutePosition(), {100, -100, 100}, 1e-2f);
}

TEST(SideAndFrontViews, ZoomPresetsAndViewpoints) {
    CameraNode side;
    makeOrtho(side, 3);
    // Traced: 3 × 1.5 = 4.5 gives false, 4.5 × 0.5 = 2.25 gives false, and 2.25 × 0.5 = 1.125
    // gives true.
    EXPECT_FALSE(SideZoom(side, kZoomInFactor));   // 4.5
    EXPECT_FALSE(SideZoom(side, kZoomOutFactor));  // 2.25
    EXPECT_TRUE(SideZoom(side, kZoomOutFactor));   // 1.125

    SideCentreraVanster(side);
    expectVec(side.position(), {-2, 0.05f, 0.1f});
    expectVec(side.direction(), scene::normalized({2, 0.05f, -0.1f}));
    // SideCentreraSomKarta gives the side view the map's top-down pose: 20 m up, looking straight
    // down, with up pointing along +y.
    SideCentreraSomKarta(side);
    expectVec(side.position(), {0, 0, 20});
    expectVec(side.direction(), {0, 0, -1});
    expectVec(side.up(), {0, 1, 0});

    struct Row {
        int code;
        std::optional<Vec3> side, front;
    };
    // Side viewpoints exist only for codes 5 to 10, at 0.25 m high; front viewpoints exist for
    // codes 3 to 10, at 0.5 m high. Codes 0 and 11 give none in either view.
    const Row rows[] = {
        {3, std::nullopt, Vec3{5, 0, 0.5f}},
        {4, std::nullopt, Vec3{-5, 0, 0.5f}},
        {5, Vec3{0, 2, 0.25f}, Vec3{0, 5, 0.5f}},
        {6, Vec3{0, -2, 0.25f}, Vec3{0, -5, 0.5f}},
        {7, Vec3{-1.7f, 1.7f, 0.25f}, Vec3{-2.23f, 2.23f, 0.5f}},
        {8, Vec3{1.7f, 1.7f, 0.25f}, Vec3{2.23f, 2.23f, 0.5f}},
        {9, Vec3{-1.7f, -1.7f, 0.25f}, Vec3{-2.23f, -2.23f, 0.5f}},
        {10, Vec3{1.7f, -1.7f, 0.25f}, Vec3{2.23f, -2.23f, 0.5f}},
        {11, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SideViewpoint(row.code), row.side) << row.code;
        EXPECT_EQ(FrontViewpoint(row.code), row.front) << row.code;
    }
    CameraNode front;
    // ApplyViewpoint places the camera at the point and looks back through the origin, so the
    // direction is the negated, normalised position.
    ApplyViewpoint(front, *FrontViewpoint(8));
    expectVec(front.position(), {2.23f, 2.23f, 0.5f});
    expectVec(front.direction(), scene::normalized({-2.23f, -2.23f, -0.5f}));
    EXPECT_GT(front.up().z, 0.9f);

    struct HideRow {
        int code, showChassis;
        bool hides;
    };
    // Codes 6, 9 and 10 hide the chassis when showChassis is 1, and code 5 does not. A showChassis
    // of 0 hides it even at code 5. Code -1 with showChassis 1 does not hide it, and code 11 with
    // showChassis 2 does.
    for (const HideRow r : {HideRow{6, 1, true}, HideRow{9, 1, true}, HideRow{10, 1, true}, HideRow{5, 1, false},
                            HideRow{5, 0, true}, HideRow{-1, 1, false}, HideRow{11, 2, true}})
        EXPECT_EQ(FrontHidesChassis(r.code, r.showChassis), r.hides) << r.code << " " << r.showChassis;
}

TEST(SideView, RightDragKeepsFocalLengthPositive) {
    CameraNode ortho;
    makeOrtho(ortho, 5.25f, {2, 0, 0});
    // In orthogonal style a drag of 10 raises the focal length from 5.25 to 8.25 and moves x from
    // 2 to 0.8.
    SideRightDrag(ortho, 10);
    EXPECT_FLOAT_EQ(ortho.focalLength, 8.25f);
    EXPECT_FLOAT_EQ(ortho.position().x, 0.8f);
    // A very large negative drag must not push the focal length below kMinFocalLength.
    SideRightDrag(ortho, -1000);
    EXPECT_GE(ortho.focalLength, kMinFocalLength);

    CameraNode persp;
    persp.style = CameraStyle::Perspective;
    persp.setPosition({10, 0, 0});
    // In perspective style a drag of 0 moves x from 10 to 12, and a drag of 5 moves it from 12 to
    // 9.6. The focal length stays at 100.
    SideRightDrag(persp, 0);
    EXPECT_FLOAT_EQ(persp.position().x, 12);
    SideRightDrag(persp, 5);
    EXPECT_FLOAT_EQ(persp.position().x, 9.6f);
    EXPECT_FLOAT_EQ(persp.focalLength, 100);
}

TEST(MapPointer, SurveyDragCapturesOnTheCentreAndPans) {
    // Survey system, mouse: a press that moves becomes a drag; the pointer is then held on the
    // centre and each move pans by its distance from there.
    TMapPanState s;
    CameraNode cam;
    // At 0.05 m per pixel, a 20 px offset from the centre pans by 1 m.
    makeOrtho(cam, 2, {0, 0, 50});   // k = 50 / 500 / 2 = 0.05 m per pixel
    s.PanDragging = true;
    s.DownPoint = {120, 90};
    EXPECT_FALSE(MapMouseMove(s, cam, 122, 91, true, false, 200, 100));   // 3 px: still a press
    EXPECT_FALSE(s.PanCaptured);
    // The fourth pixel of travel turns the press into a drag. The call then returns the viewport
    // centre (half of 200 × 100) as the place to hold the pointer.
    EXPECT_EQ(MapMouseMove(s, cam, 124, 90, true, false, 200, 100), (TPoint32{100, 50}));
    EXPECT_TRUE(s.PanCaptured);
    expectVec(cam.position(), {0, 0, 50});   // the start of a drag never jumps
    // The pointer is 20 px right of and 20 px above the centre, so x falls by 20 × 0.05 and y
    // falls by 20 × 0.05.
    EXPECT_EQ(MapMouseMove(s, cam, 120, 30, true, false, 200, 100), (TPoint32{100, 50}));
    expectVec(cam.position(), {-1, -1, 50});
    EXPECT_FALSE(MapMouseMove(s, cam, 100, 50, true, false, 200, 100));   // on the centre already
    expectVec(cam.position(), {-1, -1, 50});

    // A free pointer stays where it is, in every machine system.
    TMapPanState free;
    for (bool survey : {false, true}) {
        EXPECT_FALSE(MapMouseMove(free, cam, 30, 40, survey, false, 200, 100));
        // Without a drag each move only records LastPointer and returns false.
        EXPECT_EQ(free.LastPointer, (TPoint32{30, 40}));
    }
    free.PanDragging = true;   // outside the survey system nothing pans or captures
    EXPECT_FALSE(MapMouseMove(free, cam, 90, 40, false, false, 200, 100));
    EXPECT_FALSE(free.PanCaptured);
    expectVec(cam.position(), {-1, -1, 50});
}

// In touch mode each move pans by its step from TouchAnchor, and the anchor then follows the
// pointer. An axis whose direction reverses gets a step of 0 on that move.
TEST(MapPointer, TouchReversalPansNothingOnThatAxis) {
    TMapPanState t;
    CameraNode tc;
    makeOrtho(tc, 2, {0, 0, 50});
    t.PanDragging = true;
    EXPECT_FALSE(MapMouseMove(t, tc, 10, 10, true, true, 200, 100));   // anchor (0,0) -> step (10,10)
    EXPECT_EQ(t.TouchStep, (TPoint32{10, 10}));
    EXPECT_EQ(t.TouchAnchor, (TPoint32{10, 10}));
    const Vec3 afterFirst = tc.position();
    // x goes back from 10 to 5, so its step is 0. y goes on by 10, which pans 10 × 0.05 = 0.5 m.
    EXPECT_FALSE(MapMouseMove(t, tc, 5, 20, true, true, 200, 100));   // x reverses, y goes on
    EXPECT_EQ(t.TouchStep, (TPoint32{0, 10}));
    EXPECT_FLOAT_EQ(tc.position().x, afterFirst.x);   // x: reference = position, no pan
    EXPECT_FLOAT_EQ(tc.position().y, afterFirst.y + 0.5f);
    EXPECT_FALSE(t.PanCaptured);
}

// When the pop-up is not showing yet the interval resets to 30000 whatever it was before. When it
// is already showing, each further show adds 10000.
TEST(PointPopUp, LifeGrowsWhenShownAgain) {
    EXPECT_EQ(PopUpIntervalOnShow(false, 70000), 30000);
    EXPECT_EQ(PopUpIntervalOnShow(true, 30000), 40000);
    EXPECT_EQ(PopUpIntervalOnShow(true, 40000), 50000);
}

// Each test gets its own temporary folder, so the ini file starts out absent.
class ViewLayout : public ::testing::Test {
protected:
    TempFolder folder;
    std::string ini = folder.file("Trendal.ini");
};

TEST_F(ViewLayout, RoundTripGivesEveryCameraItsValues) {
    const Vec3 bucket{100, 200, 10};
    const TViewBounds bounds{11, 22, 333, 444, 0};
    struct Row {
        TViewKind kind;
        CameraStyle style;
        Vec3 position, direction;
    };
    const Row rows[] = {
        {TViewKind::Karta, CameraStyle::Perspective, {1.25f, -2.5f, 40}, {0, 0, -1}},
        {TViewKind::Rak, CameraStyle::Orthogonal, {0.1f, -5, 0.5f}, {0, 1, 0}},
        {TViewKind::Sida, CameraStyle::Perspective, {-2, 0.05f, 0.1f}, scene::normalized({2, 0.05f, -0.1f})},
        {TViewKind::Flyg, CameraStyle::Perspective, {80, 190, 30}, scene::normalized({0.3f, 0.9f, -0.2f})},
    };
    for (const Row& row : rows) {
        CameraNode cam;
        cam.style = row.style;
        cam.setPosition(row.position);
        cam.setDirection(row.direction);
        cam.depthOfView = 777;
        cam.focalLength = 3.75f;
        ASSERT_TRUE(SaveViewLayout(row.kind, ini, bounds, cam, bucket));

        CameraNode back;
        const TViewBounds b = LoadViewLayout(row.kind, ini, back, bucket);
        EXPECT_EQ(b.top, 11);
        EXPECT_EQ(b.left, 22);
        EXPECT_EQ(b.height, 333);
        EXPECT_EQ(b.width, 444);
        // The stored bounds use windowState 0, yet loading always gives 2.
        EXPECT_EQ(b.windowState, 2);   // never read back
        EXPECT_FLOAT_EQ(back.depthOfView, 777);
        EXPECT_FLOAT_EQ(back.focalLength, 3.75f);
        // The fly view is restored through an orbit. That leaves it orthogonal and only about 2 cm
        // from where it was.
        if (row.kind == TViewKind::Flyg) {
            EXPECT_EQ(back.style, CameraStyle::Orthogonal);   // the orbit back and forth
            expectVec(back.absolutePosition(), row.position, 2e-2f);
        } else {
            EXPECT_EQ(back.style, row.style);
            expectVec(back.position(), row.position);
        }
        if (row.kind == TViewKind::Sida || row.kind == TViewKind::Flyg) expectVec(back.direction(), row.direction, 1e-3f);
    }
    // Map and front keep x and y swapped; the fly view its offset from the bucket, swapped.
    using platform::IniFile;
    // The map keeps x and y swapped: Position.X holds the camera's y, -2.5. The fly view stores
    // its offset from the bucket, (80-100, 190-200, 30-10), with x and y swapped, giving -10, -20
    // and 20. A perspective camera is written with CameraStyle 0.
    EXPECT_EQ(IniFile::readString(ini, "VyKartaForm", "Position.X", ""), "-2.5");
    EXPECT_EQ(IniFile::readString(ini, "VyKartaForm", "Position.Y", ""), "1.25");
    EXPECT_EQ(IniFile::readString(ini, "VyRakForm", "Position.X", ""), "-5");
    EXPECT_EQ(IniFile::readString(ini, "VyFlygForm", "Position.X", ""), "-10");
    EXPECT_EQ(IniFile::readString(ini, "VyFlygForm", "Position.Y", ""), "-20");
    EXPECT_EQ(IniFile::readString(ini, "VyFlygForm", "Position.Z", ""), "20");
    EXPECT_EQ(IniFile::readString(ini, "VySidaForm", "CameraStyle", ""), "0");
}

TEST_F(ViewLayout, MissingSectionsGiveTheDefaults) {
    // An unreadable focal length and an empty height fall back to the defaults, just like a
    // missing section does.
    folder.write("Trendal.ini", "[VyKartaForm]\r\nFocalLength=abc\r\nPosition.Z=\r\n");
    const Vec3 bucket{100, 200, 10};
    CameraNode map, rak, side, fly;
    const TViewBounds b = LoadViewLayout(TViewKind::Karta, ini, map, bucket);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.height, 640);
    EXPECT_EQ(b.width, 480);
    EXPECT_EQ(b.windowState, 2);
    EXPECT_EQ(map.style, CameraStyle::Orthogonal);
    expectVec(map.position(), {0, 0, 30});
    EXPECT_FLOAT_EQ(map.depthOfView, 1000);
    EXPECT_FLOAT_EQ(map.focalLength, 6);

    LoadViewLayout(TViewKind::Rak, ini, rak, bucket);
    expectVec(rak.position(), {0, 1, 0});
    EXPECT_FLOAT_EQ(rak.depthOfView, 500);
    EXPECT_FLOAT_EQ(rak.focalLength, 12.5f);

    LoadViewLayout(TViewKind::Sida, ini, side, bucket);
    EXPECT_EQ(side.style, CameraStyle::Orthogonal);
    // The side view's default pose mirrors SideCentreraVanster across x.
    expectVec(side.position(), {2, 0.05f, 0.1f});
    expectVec(side.direction(), scene::normalized({-2, 0.05f, -0.1f}));
    EXPECT_FLOAT_EQ(side.depthOfView, 9999);
    EXPECT_FLOAT_EQ(side.focalLength, 5.25f);

    LoadViewLayout(TViewKind::Flyg, ini, fly, bucket);
    EXPECT_EQ(fly.style, CameraStyle::Orthogonal);
    // The default fly position is the bucket plus (-20, -20, 3).
    expectVec(fly.absolutePosition(), {80, 180, 13}, 2e-2f);
    EXPECT_FLOAT_EQ(fly.depthOfView, 500);
    EXPECT_FLOAT_EQ(fly.focalLength, 50);
}
