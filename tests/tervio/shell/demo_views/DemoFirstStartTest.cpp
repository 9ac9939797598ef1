// The demo as a new user meets it on a display without a window manager (in-cab terminals often
// run the program alone): the main window started as the program starts it fills the screen, the
// 3D view chosen first shows the machine on the design, and the side, front and map views chosen
// after it still show the machine. The view buttons are clicked where they are seen; each picture
// is written to artefacts/ of the build folder for a person to look at.
#include "GuidanceStep.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "TerrainForm.h"
#include "VyBaseForm.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"

#include "../../support/DemoWindow.h"
#include "../../support/PointerClick.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a picture holds, counted in colour classes that survive software rendering: the demo
// machine's yellow in any shade of its flat faces, and the greys of the design surface.
struct Census {
    int yellow = 0;
    int grey = 0;
    int distinct = 0;   // colours, up to a few hundred
};
Census census(const QImage& img) {
    Census c;
    std::vector<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (r > 60 && b < r * 35 / 100 && g > r * 55 / 100 && g <= r) ++c.yellow;
            if (r > 90 && std::abs(r - g) < 12 && std::abs(g - b) < 12) ++c.grey;
            if (seen.size() < 300 && std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        }
    c.distinct = static_cast<int>(seen.size());
    return c;
}

class DemoFirstStart : public DemoWindowTest {
protected:
    void SetUp() override {
        DemoWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // As the program's entry starts it: created, laid out, shown; no size given.
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(VyKarta && VySida && VyRak && VyFlyg) << "no views: no OpenGL on this display";
        ASSERT_TRUE(QTest::qWaitFor([] { return GuidanceState().ToolPos.X > 1e6; }, testwait::scaledMs(10000)))
            << "the machine was never posed on the site";
    }
    // Clicks a view button where it is seen and waits until its view fills the view area.
    void choose(QPushButton* button, TVyBaseForm* view) {
        ASSERT_EQ(unreachable(button, form.get()), "") << button->text().toStdString();
        clickAt(form.get(), button->mapTo(form.get(), button->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->Viewer->isVisible() && view->Viewer->width() > 600; },
                                    testwait::scaledMs(5000)))
            << button->text().toStdString() << ": the view did not come up";
    }
    // The view as the screen shows it: read back from the display, after the window has drawn it.
    static QImage grab(TVyBaseForm* view, const std::string& name) {
        view->Viewer->update();
        QApplication::processEvents();
        const QImage img = onScreen(view->Viewer, globalRect(view->Viewer));
        img.save(QString(TERVIO_DEMO_VIEWS_ARTEFACTS "/first-start-") + QString::fromStdString(name) + ".png");
        return img;
    }
};

TEST_F(DemoFirstStart, FillsTheScreenAndEveryViewShowsTheMachineWithThe3DViewChosenFirst) {
    // The demo asks for the maximised window: with no window manager to do it, it takes the
    // screen itself.
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().contains(screen); }, testwait::scaledMs(5000)))
        << "window " << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on a screen "
        << screen.width() << "x" << screen.height();
    EXPECT_TRUE(form->isMaximized());

    struct Row {
        const char* name;
        QPushButton* button;
        TVyBaseForm* view;
        int machine;   // yellow pixels at least
        bool surface;  // the design surface's greys in sight
    };
    const Row rows[] = {
        {"3d", form->ButtonViewFlyView, VyFlyg, 80, true},
        {"side", form->ButtonViewFromSide, VySida, 400, false},
        {"front", form->ButtonViewFromFront, VyRak, 400, false},
        {"map", form->ButtonViewMapView, VyKarta, 400, true},
        {"3d-again", form->ButtonViewFlyView, VyFlyg, 80, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        choose(row.button, row.view);
        // The screen shows the view once the window system has taken its frame, which a loaded
        // machine can put off: the picture is read until it shows what it should or the wait ends
        // (a view left black stays black however long one waits).
        QImage img;
        Census c;
        const auto inSight = [&] {
            img = grab(row.view, row.name);
            c = census(img);
            return c.distinct > 8 && c.yellow > row.machine &&
                   (!row.surface || c.grey > img.width() * img.height() / 10);
        };
        (void)QTest::qWaitFor(inSight, testwait::scaledMs(5000));
        RecordProperty(std::string(row.name) + "-machine-pixels", c.yellow);
        RecordProperty(std::string(row.name) + "-design-pixels", c.grey);
        EXPECT_GT(c.distinct, 8) << "a picture of one colour";
        EXPECT_GT(c.yellow, row.machine) << "the machine is not in sight";
        if (row.surface) {
            EXPECT_GT(c.grey, img.width() * img.height() / 10) << "the design is not in sight";
        }
    }
}

}  // namespace
