// The frame of the main window as the operator sees it on a display without a window manager,
// started on the demo: the level button at the right end of the menu bar stays on the screen and
// opens the level form whatever the views do (a maximised view keeps its buttons in its own title
// bar), and a long load report in the status line is cut where the window ends instead of making
// the window wider than the screen; while the project is read at the start, the counter of emptied slots in
// the status bar is drawn a few times, not once per slot (each drawing composes the whole window
// with its views again). What the operator sees is read back from the screen.
#include "ElidedLabel.h"
#include "GuidanceStep.h"
#include "IniUtils.h"
#include "KartF.h"
#include "LevelForm.h"
#include "Main.h"
#include "MainState.h"
#include "VyBaseForm.h"
#include "VyFlygForm.h"
#include "VyKartaForm.h"
#include "VyRakForm.h"
#include "VySidaForm.h"

#include "../../support/DemoWindow.h"
#include "../../support/MenuClick.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "WaitFor.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// True when the screen shows `w` as its window draws it there: at most 1 % of the pixels differ by
// more than a small step (a hover shade).
bool drawnOnScreen(QWidget* w, std::string* why = nullptr) {
    w->repaint();
    QApplication::processEvents();
    QWidget* window = w->window();
    const QImage own =
        window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage seen = onScreen(w, globalRect(w));
    if (own.size() != seen.size()) {
        if (why) *why = "the screen holds only part of it";
        return false;
    }
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y), b = seen.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    if (why) *why = std::to_string(differing) + " of " + std::to_string(own.width() * own.height()) + " pixels differ";
    return differing * 100 <= own.width() * own.height();
}

class DemoWindowFrame : public DemoWindowTest {
protected:
    // Starts the main window as the program's entry does and waits for the delayed start.
    void start() {
        ASSERT_NO_FATAL_FAILURE(DemoWindowTest::start());
        ASSERT_TRUE(VyKarta && VySida && VyRak && VyFlyg) << "no views: no OpenGL on this display";
    }
};

// The level button at the right end of the menu bar: drawn on the screen and opening the level
// form by a pointer click there with the view maximised at the start, with another view chosen,
// and with the views tiled (none maximised).
TEST_F(DemoWindowFrame, TheLevelButtonIsOnTheScreenAndOpensTheLevelFormWhateverTheViews) {
    ASSERT_NO_FATAL_FAILURE(start());
    QPushButton* level = form->BBValJustering;
    ASSERT_EQ(form->menuBar()->cornerWidget(Qt::TopRightCorner), level);
    struct State {
        const char* name;
        std::function<void()> reach;
        bool maximised;   // a view fills the view area
    };
    const State states[] = {
        {"at the start", [] {}, true},
        {"side view chosen",
         [&] { clickAt(form.get(), form->ButtonViewFromSide->mapTo(form.get(), form->ButtonViewFromSide->rect().center())); },
         true},
        {"views tiled", [&] { ASSERT_TRUE(clickMenuEntry(*form, form->findChild<QAction*>("WindowTileHoriz"))); }, false},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(s.reach());
        ASSERT_TRUE(QTest::qWaitFor([&] { return (maximisedView() != nullptr) == s.maximised; }, testwait::scaledMs(5000)));
        if (s.maximised) {
            // The maximised view keeps its own buttons: they are not in the menu bar's corner.
            EXPECT_EQ(form->menuBar()->cornerWidget(Qt::TopRightCorner), level);
        }
        const QRect screen = form->screen()->geometry();
        ASSERT_TRUE(level->isVisible()) << "the level button is hidden";
        const QRect r = globalRect(level);
        EXPECT_TRUE(screen.contains(r)) << "the level button at " << r.x() << "," << r.y() << " is off the screen";
        EXPECT_GE(r.right(), screen.right() - level->width() - 40) << "not at the right end of the menu bar";
        std::string why;
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawnOnScreen(level, &why); }, testwait::scaledMs(15000)))
            << "the screen does not show the level button: " << why;

        // The pointer where the button is drawn reaches it, and the level form comes up on the screen.
        const QPoint centre = r.center();
        QWidget* under = QApplication::widgetAt(centre);
        ASSERT_EQ(under, level) << "under the pointer: " << (under ? under->metaObject()->className() : "nothing");
        std::string title;
        bool seen = false;
        answerModal<TFormLevel>([&](TFormLevel& d) {
            title = d.Label1->text().toStdString();
            seen = QTest::qWaitFor([&] { return drawnOnScreen(&d, &why); }, testwait::scaledMs(15000));
            d.reject();
        });
        const std::string caption = level->text().toStdString();
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(centre));
        EXPECT_TRUE(seen) << "the level form is not on the screen: " << why;
        EXPECT_EQ(title, " " + caption) << "the form was not opened by the level button";
    }
}

// A load report of five problems: the status line shows as much of it as the window's width
// holds, the window keeps the screen's size, and the whole report is in the tool tip.
TEST_F(DemoWindowFrame, AFiveProblemLoadReportLeavesTheWindowTheScreensSize) {
    // A second alignment in the demo project with five records that are not numbers.
    std::string lin = "Broken alignment beside the demo road\r\n"
                      "S1 6580100.000 674210.000 0.000 0.000 50.0000 0.000 0.000 60.000\r\n";
    for (int i = 1; i <= 5; ++i) lin += "X" + std::to_string(i) + " 6580100.000 northing 0.000 0.000 50.0000 0.000 0.000 60.000\r\n";
    lin += "END 6580142.426 674252.426 60.000 0.000 50.0000 0.000 0.000 0.000\r\n";
    home.write("Road/Demo/Zbroken.LIN", lin);
    ASSERT_NO_FATAL_FAILURE(start());
    const QRect screen = form->screen()->availableGeometry();

    const std::vector<std::string>& report = form->KartaForm->LoadReport();
    ASSERT_EQ(report.size(), 5u);
    const QLabel* line = form->StatusLine;
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text().startsWith("5 problems loading the project: "); },
                                testwait::scaledMs(5000)))
        << line->text().toStdString();
    QApplication::processEvents();
    const auto fillsTheScreen = [&] {
        const QRect frame = form->frameGeometry();
        EXPECT_TRUE(frame.width() == screen.width() && screen.contains(frame))
            << "window " << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y()
            << " on a screen " << screen.width() << "x" << screen.height();
    };
    fillsTheScreen();
    const QRect r = globalRect(line);
    EXPECT_TRUE(screen.contains(r)) << "the status line reaches x " << r.right();
    std::string why;
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnOnScreen(form->StatusLine, &why); }, testwait::scaledMs(15000)))
        << "the screen does not show the status line: " << why;
    for (const std::string& problem : report)
        EXPECT_TRUE(line->toolTip().contains(QString::fromStdString(problem))) << problem;
    // What is drawn is the start of the report, cut with an ellipsis.
    const auto* elided = dynamic_cast<const TElidedLabel*>(line);
    ASSERT_TRUE(elided) << "the status line does not cut its text";
    const QString shown = elided->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && line->text().startsWith(shown.chopped(1))) << shown.toStdString();

    // A longer text does not widen the window either, and a short one leaves it as it is.
    form->StatusLine->setText(line->text() + line->text());
    QApplication::processEvents();
    fillsTheScreen();
    form->StatusLine->setText("ok");
    QApplication::processEvents();
    fillsTheScreen();
}

// The texts the load counter showed each time it was drawn.
class TDrawnTexts : public QObject {
public:
    std::vector<QString> texts;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            if (const auto* label = qobject_cast<QLabel*>(watched)) texts.push_back(label->text());
        return false;
    }
};

// A project read empties the scene's 301 surface slots, the label naming each; the label is drawn
// for a few of them, the last slot among them. The read is made once the window is on the screen:
// on a loaded machine the delayed start can come before the window's first exposure, and a window
// not yet on the screen draws nothing.
TEST_F(DemoWindowFrame, AProjectReadDrawsTheSlotCounterAFewTimesNotOncePerSlot) {
    ASSERT_NO_FATAL_FAILURE(DemoWindowTest::start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), testwait::scaledMs(15000)));
    TDrawnTexts drawn;
    form->LabelFilnamn->installEventFilter(&drawn);
    form->KartaForm->ReadFiles();
    form->LabelFilnamn->removeEventFilter(&drawn);
    long counted = 0;
    QStringList all;
    for (const QString& t : drawn.texts) {
        counted += t.startsWith("Removing terrainmodel ");
        all << t;
    }
    EXPECT_LE(counted, 30) << "the counter was drawn for " << counted << " of the 301 slots";
    EXPECT_EQ(std::count(drawn.texts.begin(), drawn.texts.end(), QString("Removing terrainmodel 300")), 1)
        << "the last slot was not drawn; drawn: " << all.join(" | ").toStdString();
}

}  // namespace
