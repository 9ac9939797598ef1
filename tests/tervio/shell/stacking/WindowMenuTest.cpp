// The Window menu's arrangements of the views and the keys after a menu left by Escape, on the demo
// on a display without a window manager: clicks and keys come from the X server (XTest) and land
// where the screen shows their target; what the views show is read back from the screen.
// - A cascade leaves every view large enough to show its picture, each a title bar lower and
//   further right than the one before, whatever the views were before (one maximised, the others
//   minimised, tiled, the main window 800 x 600): each view, brought up by a click on its title bar,
//   shows its picture over most of the view area.
// - Arrange icons moves the minimised views only, into a row at the foot of the view area; with
//   none minimised it changes nothing on the screen.
// - A menu left by Escape, then a click into the window (the clock, a value panel, a view): the
//   menu bar shows no title highlighted, the right arrow moves the bucket measuring point and
//   Escape brings the shut-down dialog, as after a menu closed by a click.
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"
#include "VyBaseForm.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"

#include "../../support/DemoOnOwnDisplay.h"
#include "../../support/ScreenImages.h"
#include "../../support/ViewTestMain.h"
#include "../../support/XPointer.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using screenimages::agreement;
using screenimages::onScreenRect;
using screenimages::screenAt;

std::string text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

// Whether the screen comes to show `w` as it draws itself, nearly all of it, where it lies.
bool shownOnScreen(QWidget* w, double* share) {
    *share = 0;
    return QTest::qWaitFor(
        [&] { return (*share = agreement(w->grab().toImage(), screenAt(onScreenRect(w)))) > 0.9; },
        testwait::scaledMs(15000));
}

// Where the title bar of the child window `w` shows the button `control`, in the window's own
// coordinates.
QRect titleBarControl(QMdiSubWindow* w, QStyle::SubControl control) {
    QStyleOptionTitleBar o;
    o.initFrom(w);
    o.subControls = QStyle::SC_All;
    o.titleBarFlags = w->windowFlags();
    o.titleBarState = static_cast<int>(w->windowState());
    o.text = w->windowTitle();
    o.icon = w->windowIcon();
    const int frame = w->isMaximized() ? 0 : w->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
    o.rect = QRect(frame, frame, w->width() - 2 * frame, w->style()->pixelMetric(QStyle::PM_TitleBarHeight, &o, w));
    return w->style()->subControlRect(QStyle::CC_TitleBar, &o, control, w);
}

struct TViewState {
    QRect geometry;
    Qt::WindowStates state;
    bool operator==(const TViewState&) const = default;
};

class WindowMenu : public DemoOnOwnDisplay {
protected:
    void SetUp() override {
        DemoOnOwnDisplay::SetUp();
        QDir().mkpath(TERVIO_STACKING_ARTEFACTS);
    }
    void TearDown() override {
        modalWatch.stop();
        DemoOnOwnDisplay::TearDown();
    }
    // The demo started as the program's entry starts it, filling the screen. The view buttons stay
    // shown here (the demo hides them with the head-up display), so that a click can choose a view.
    void start() {
        ASSERT_TRUE(IniWritePlain("Settings", "HideAllControls", "0", (home->path() / "Trendal.ini").string()));
        DemoOnOwnDisplay::start();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(VyKarta && VySida && VyRak && VyFlyg) << "no views: no OpenGL on this display";
        const QRect screen = form->screen()->geometry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry() == screen; }, testwait::scaledMs(5000)))
            << "the main window does not fill the screen";
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow(); }, testwait::scaledMs(5000)));
    }
    static QMdiSubWindow* sub(TVyBaseForm* v) { return qobject_cast<QMdiSubWindow*>(v->parentWidget()); }
    static std::vector<QMdiSubWindow*> views() { return {sub(VyFlyg), sub(VyKarta), sub(VySida), sub(VyRak)}; }
    std::vector<TViewState> viewStates() const {
        std::vector<TViewState> s;
        for (QMdiSubWindow* w : views()) s.push_back({w->geometry(), w->windowState() & ~Qt::WindowActive});
        return s;
    }
    // The view area as the screen has it.
    QRect area() const { return onScreenRect(form->MdiArea->viewport()); }

    bool clickEntry(const char* name) {
        auto* entry = form->findChild<QAction*>(name);
        return entry && xpointer::clickMenuEntry(*form, entry);
    }
    // Clicks `button` where the screen shows it and waits for its view to fill the view area.
    void chooseView(QPushButton* button, TVyBaseForm* view) {
        ASSERT_TRUE(button->isVisible() && !button->size().isEmpty()) << button->text().toStdString();
        ASSERT_TRUE(xpointer::click(button->mapToGlobal(button->rect().center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sub(view)->isMaximized(); }, testwait::scaledMs(5000)));
    }
    // Once the program has done all it was given to do: what the views are then.
    void settle() {
        for (int turn = 0; turn < 5; ++turn) {
            auto handled = std::make_shared<bool>(false);
            QTimer::singleShot(0, qApp, [handled] { *handled = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return *handled; }, testwait::scaledMs(5000)));
        }
    }

    // The four views cascaded: none minimised or maximised, each a title bar lower and further
    // right than the one before; brought up one after the other by a click on its title bar, from
    // the top one down, each is seen whole on the screen with its picture over most of the area.
    void expectCascade(const std::string& name) {
        std::vector<QMdiSubWindow*> subs = views();
        for (QMdiSubWindow* w : subs) {
            EXPECT_TRUE(w->isVisible() && !w->isMinimized() && !w->isMaximized())
                << w->windowTitle().toStdString() << " is not a window of the cascade";
        }
        std::sort(subs.begin(), subs.end(), [](QMdiSubWindow* a, QMdiSubWindow* b) { return a->y() < b->y(); });
        const int title = subs.front()->widget()->y();   // the title bar and the frame above it
        for (size_t i = 1; i < subs.size(); ++i) {
            const QPoint step = subs[i]->pos() - subs[i - 1]->pos();
            EXPECT_TRUE(step.y() >= title && step.y() <= title + 8 && step.x() > 0 && step.x() <= title + 8)
                << subs[i]->windowTitle().toStdString() << " is " << step.x() << "," << step.y()
                << " from the one before, not about a title bar of " << title;
        }
        EXPECT_EQ(form->MdiArea->activeSubWindow(), subs.back()) << "the last of the cascade is not the one on top";
        const QRect a = area();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            QMdiSubWindow* w = *it;
            SCOPED_TRACE(w->windowTitle().toStdString());
            if (w != subs.back()) {
                // The middle of its title bar, which the windows after it leave in sight.
                ASSERT_TRUE(xpointer::click(w->mapToGlobal(QPoint(w->width() / 2, title / 2))));
                ASSERT_TRUE(QTest::qWaitFor([&] { return form->MdiArea->activeSubWindow() == w; }, testwait::scaledMs(5000)))
                    << "a click on its title bar did not bring it up";
            }
            double share = 0;
            EXPECT_TRUE(shownOnScreen(w, &share)) << "the screen shows " << share * 100 << " % of it";
            const QRect picture = onScreenRect(w->widget());
            EXPECT_TRUE(a.contains(picture)) << "its picture " << text(picture) << " is not inside the view area " << text(a);
            EXPECT_TRUE(picture.width() >= a.width() * 6 / 10 && picture.height() >= a.height() * 6 / 10)
                << "its picture is " << text(picture) << " in a view area of " << text(a);
            screenAt(a).save(QString::fromStdString(TERVIO_STACKING_ARTEFACTS "/cascade-" + name + "-" +
                                                    w->objectName().toStdString() + ".png"));
        }
    }

    // Counts the shut-down dialogs that come up and closes each; any other window waiting for an
    // answer is a fault, noted and closed, so that it cannot hold the test.
    void watchModalWindows() {
        QObject::connect(&modalWatch, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (w->objectName() == "formshutdown") ++shutdownDialogs;
            else ADD_FAILURE() << "a window waits for an answer: " << w->metaObject()->className() << " \""
                               << w->windowTitle().toStdString() << "\" "
                               << (qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text().toStdString() : "");
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            else w->close();
        });
        modalWatch.start(20);
    }

    QTimer modalWatch;
    int shutdownDialogs = 0;
};

// From each way the views may be before it, reached by the pointer and the keys.
TEST_F(WindowMenu, CascadeOverlapsTheViewsEachLargeEnoughToShowItsPicture) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Row {
        const char* name;
        std::function<void()> before;
    };
    const Row rows[] = {
        {"front-maximised", [] {}},   // as the demo starts
        {"map-maximised", [&] { chooseView(form->ButtonViewMapView, VyKarta); }},
        {"tiled", [&] { ASSERT_TRUE(clickEntry("WindowTileHoriz")); }},
        {"800x600",
         [&] {
             ASSERT_TRUE(xpointer::key("8"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return form->geometry() == QRect(0, 0, 800, 600); }, testwait::scaledMs(5000)));
             chooseView(form->ButtonViewFromSide, VySida);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(r.before());
        ASSERT_TRUE(clickEntry("WindowCascade"));
        ASSERT_NO_FATAL_FAILURE(settle());
        expectCascade(r.name);
    }
}

// With none minimised, nothing moves and the screen stays as it was; minimised views stay in a
// row at the foot of the view area, the others as they were.
TEST_F(WindowMenu, ArrangeIconsMovesOnlyTheMinimisedViewsIntoARowAtTheFoot) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Row {
        const char* name;
        std::function<void()> before;
        int minimised;
    };
    const Row rows[] = {
        {"front view maximised", [] {}, 0},   // as the demo starts
        {"views cascaded", [&] { ASSERT_TRUE(clickEntry("WindowCascade")); }, 0},
        {"views side by side", [&] { ASSERT_TRUE(clickEntry("WindowTileVertical")); }, 0},
        {"map view maximised", [&] { chooseView(form->ButtonViewMapView, VyKarta); }, 3},
        {"every view minimised",
         [&] {
             QMdiSubWindow* map = sub(VyKarta);
             ASSERT_TRUE(xpointer::click(map->mapToGlobal(titleBarControl(map, QStyle::SC_TitleBarMinButton).center())));
             ASSERT_TRUE(QTest::qWaitFor([&] { return map->isMinimized(); }, testwait::scaledMs(5000)));
         },
         4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(r.before());
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::vector<TViewState> before = viewStates();
        double share = 0;
        QWidget* viewport = form->MdiArea->viewport();
        ASSERT_TRUE(shownOnScreen(viewport, &share)) << "the view area is not on the screen: " << share * 100 << " %";
        const QImage seen = screenAt(area());
        // The views' pictures follow the machine: what stands around them (title bars, frames,
        // icons) is compared.
        QRegion pictures;
        for (QMdiSubWindow* w : views())
            if (!w->isMinimized()) pictures += onScreenRect(w->widget()).translated(-area().topLeft());
        ASSERT_TRUE(clickEntry("WindowArrange"));
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_TRUE(viewStates() == before) << "the views moved or changed their state";
        const QImage after = screenAt(area());
        EXPECT_GT(agreement(after, seen, pictures), 0.98) << "the screen changed";

        std::vector<QMdiSubWindow*> icons;
        for (QMdiSubWindow* w : views())
            if (w->isMinimized()) icons.push_back(w);
        ASSERT_EQ(static_cast<int>(icons.size()), r.minimised);
        std::sort(icons.begin(), icons.end(), [](QMdiSubWindow* a, QMdiSubWindow* b) { return a->x() < b->x(); });
        int x = 0;
        for (QMdiSubWindow* icon : icons) {
            EXPECT_EQ(icon->geometry(), QRect(QPoint(x, viewport->height() - icon->height()), icon->size()))
                << icon->windowTitle().toStdString() << " is not in the row at the foot of the view area";
            x += icon->width();
            if (r.minimised == 4) EXPECT_TRUE(shownOnScreen(icon, &share)) << icon->windowTitle().toStdString();
        }
    }
}

// Each menu left by Escape (a submenu's too), then a click into the window where the screen shows
// it; a menu closed by a click is the case the keys were right in before.
TEST_F(WindowMenu, AClickIntoTheWindowAfterAMenuLeftByEscapeGivesTheKeysBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    watchModalWindows();
    QMenuBar* bar = form->menuBar();
    QWidget* clock = form->StatusPanels[0];
    // The dZ panel of the line tab, the demo's first: a click shows its other value (a click on some
    // other panels saves a point).
    QWidget* panel = form->TabWidgets["PaneldZline"];
    ASSERT_TRUE(panel && panel->isVisible() && !panel->size().isEmpty()) << "the dZ panel is not shown";
    QWidget* view = VyRak->Viewer;   // maximised at the start; its lower half shows no object
    struct Row {
        const char* name;
        QString menu;
        const char* submenu;   // opened too, when set
        QWidget* clicked;
        QPoint at;             // in `clicked`
        bool escape;           // left by Escape; by the click otherwise
    };
    const Row rows[] = {
        {"Window, then the clock", "&Window", nullptr, clock, clock->rect().center(), true},
        {"Project, then a value panel", "&Project", nullptr, panel, panel->rect().center(), true},
        {"Settings > GPS Control, then the front view", "&Settings", "GPSControl1", view,
         QPoint(view->width() / 2, view->height() * 3 / 4), true},
        {"Window closed by a click on the clock", "&Window", nullptr, clock, clock->rect().center(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QAction* title = xpointer::menuTitle(bar, r.menu);
        ASSERT_TRUE(title);
        const QRect titleOnScreen(bar->mapToGlobal(bar->actionGeometry(title).topLeft()), bar->actionGeometry(title).size());
        ASSERT_TRUE(xpointer::click(clock->mapToGlobal(clock->rect().center())));   // where the operator was
        ASSERT_NO_FATAL_FAILURE(settle());
        const QImage titleBefore = screenAt(titleOnScreen);

        QMenu* menu = xpointer::clickMenuTitle(bar, r.menu);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, testwait::scaledMs(5000)));
        int escapes = 1;
        if (r.submenu) {
            auto* sub = form->findChild<QMenu*>(r.submenu);
            ASSERT_TRUE(sub);
            const QRect entry = menu->actionGeometry(sub->menuAction());
            ASSERT_TRUE(QTest::qWaitFor([&] { return xpointer::windowAt(menu->mapToGlobal(entry.center())) == menu->winId(); },
                                        testwait::scaledMs(5000)));
            ASSERT_TRUE(xpointer::click(menu->mapToGlobal(entry.center())));
            ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, testwait::scaledMs(5000)));
            ++escapes;
        }
        if (r.escape) {
            for (int i = 0; i < escapes; ++i) {
                QWidget* open = QApplication::activePopupWidget();
                ASSERT_TRUE(open);
                ASSERT_TRUE(xpointer::key("Escape"));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !open->isVisible(); }, testwait::scaledMs(5000)));
            }
            ASSERT_EQ(bar->activeAction(), title) << "Escape left the menu bar without its title highlighted";
        }
        // The click into the window; a menu still open closes at it.
        ASSERT_TRUE(xpointer::click(r.clicked->mapToGlobal(r.at)));
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, testwait::scaledMs(5000)));
        ASSERT_NO_FATAL_FAILURE(settle());
        double share = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (share = agreement(screenAt(titleOnScreen), titleBefore)) > 0.98; },
                                    testwait::scaledMs(5000)))
            << "the menu bar still shows the title highlighted (" << share * 100 << " % as before)";

        // The right arrow moves the bucket measuring point, and opens no menu.
        const int edge = form->BucketEdge;
        ASSERT_TRUE(xpointer::key("Right"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->BucketEdge == (edge == 1 ? -1 : edge + 1); }, testwait::scaledMs(5000)))
            << "the right arrow did not reach the main window";
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the right arrow opened a menu";
        EXPECT_EQ(bar->activeAction(), nullptr) << "the right arrow moved along the menu bar";
        // Escape brings the shut-down dialog, at once.
        const int dialogs = shutdownDialogs;
        ASSERT_TRUE(xpointer::key("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shutdownDialogs == dialogs + 1; }, testwait::scaledMs(5000)))
            << "Escape did not bring the shut-down dialog";
        ASSERT_NO_FATAL_FAILURE(settle());
    }
}

}  // namespace
