// The joystick's four buttons under machine system 3, pressed on a joystick device the main
// window reads: the next child window, zoom in and out in the maximised view, and the 3D view's
// orbit control. Needs the OpenGL views, so an X display (scripts/test runs it under Xvfb);
// without one the case is skipped.
#include "Main.h"
#include "MainState.h"
#include "TerrainForm.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"

#include "../../support/MainWindowTest.h"
#include "../../support/ViewTestMain.h"
#include "WaitFor.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

namespace {

class JoystickButtons : public MainWindowTest {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        MainWindowTest::SetUp();
        // Buttons 1..4: next window, zoom in, zoom out, the 3D view's head-up control 4.
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=3\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[Accessories]\r\nJoystickLine1=2\r\nJoystickLine2=3\r\nJoystickLine3=4\r\nJoystickLine4=5\r\n"
                   "[GraphicsTuning]\r\nAntialiasing=4\r\n[NTRIP]\r\nNtrip_enabled=0\r\n");
        ASSERT_EQ(::pipe2(stick, O_CLOEXEC), 0);
    }
    void TearDown() override {
        if (stick[1] >= 0) ::close(stick[1]);   // the read side belongs to the window's joystick
        MainWindowTest::TearDown();
    }
    // The stick's button n (1..4) goes down, then up again once the window has seen it.
    void press(TMainForm& form, int n) {
        const auto send = [&](int value) {
            js_event e{};
            e.type = JS_EVENT_BUTTON;
            e.number = static_cast<__u8>(n - 1);
            e.value = static_cast<__s16>(value);
            ASSERT_EQ(::write(stick[1], &e, sizeof e), static_cast<ssize_t>(sizeof e));
        };
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << (n - 1));
        send(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (form.Sim.JoyButtons & bit) != 0; }, testwait::scaledMs(5000)));
        send(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (form.Sim.JoyButtons & 0x0F) == 0; }, testwait::scaledMs(5000)));
    }
    static void maximise(TMainForm& form, TVyBaseForm* view) {
        auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
        sub->showMaximized();
        form.MdiArea->setActiveSubWindow(sub);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isMaximized() && form.MdiArea->activeSubWindow() == sub; },
                                    testwait::scaledMs(5000)));
    }
    int stick[2] = {-1, -1};
};

TEST_F(JoystickButtons, ButtonsSwitchWindowsZoomTheMaximisedViewAndOrbitThe3DView) {
    TMainForm form;
    form.resize(1024, 768);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)));
    if (!VyKarta || !VyFlyg) GTEST_SKIP() << "no OpenGL on this display";
    for (TVyBaseForm* v : std::initializer_list<TVyBaseForm*>{VyKarta, VySida, VyRak, VyFlyg})
        EXPECT_EQ(v->Viewer->antialiasing(), 4) << "the views draw with the antialiasing of the settings";
    form.Stick.Attach(stick[0]);
    form.WatchJoystick();
    ASSERT_TRUE(form.Sim.JoystickEnabled);

    // Button 1: the next child window becomes the active one.
    QMdiSubWindow* before = form.MdiArea->activeSubWindow();
    press(form, 1);
    EXPECT_NE(form.MdiArea->activeSubWindow(), before);

    // Buttons 2 and 3 zoom the maximised 3D view only: its camera's distance halves, then grows
    // by half; the map view, not maximised, keeps its camera.
    maximise(form, VyFlyg);
    scene::CameraNode& fly = *VyFlyg->Camera;
    const scene::CameraNode& map = *VyKarta->Camera;
    const float focal = fly.focalLength, mapFocal = map.focalLength;
    const scene::Vec3 mapAt = map.position();
    press(form, 2);
    EXPECT_FLOAT_EQ(fly.focalLength, focal * 0.5f);
    press(form, 3);
    EXPECT_FLOAT_EQ(fly.focalLength, focal * 0.75f);
    EXPECT_EQ(map.focalLength, mapFocal);
    EXPECT_EQ(map.position(), mapAt);

    // Button 4: the 3D view's head-up control 4 turns the camera round its target, 15 degrees.
    const scene::Vec3 target = fly.lookAtPoint();
    const scene::Vec3 from = fly.absolutePosition() - target;
    press(form, 4);
    const scene::Vec3 to = fly.absolutePosition() - fly.lookAtPoint();
    const double turned = std::remainder(std::atan2(to.y, to.x) - std::atan2(from.y, from.x), 2 * M_PI) * 180 / M_PI;
    EXPECT_NEAR(std::abs(turned), 15.0, 0.5);
    EXPECT_NEAR(std::hypot(to.x, to.y), std::hypot(from.x, from.y), 1e-2) << "an orbit keeps the distance";
}

}  // namespace
