// The frame of the main window as the operator sees it on a display without a window manager,
// started on the demo: the level button at the right end of the menu bar stays on the screen and
// opens the level form whatever the views do (a maximised view keeps its buttons in its own title
// bar), and a long load report in the status line is cut where the window ends instead of making
// the window wider than the screen; while the project is read at the start, the counter of emptied slots in
// the status bar is drawn a few times, not once per slot (each drawing composes the whole window
// with its views again). The level button shows the level and adjustment in force from the start
// and in each language chosen, and the load report's tool tip is drawn in colours that can be
// read. What the operator sees is read back from the screen.
#include "Contrast.h"
#include "CustomDrawTreeView.h"
#include "ElidedLabel.h"
#include "GuidanceStep.h"
#include "IniFile.h"
#include "IniUtils.h"
#include "InstallFrm.h"
#include "KartF.h"
#include "LevelForm.h"
#include "Main.h"
#include "MainState.h"
#include "Paths.h"
#include "SettingsRecord.h"
#include "TerrainFormDXF.h"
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
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// True when the screen shows `expected` where `w` is: at most 1 % of the pixels differ by more
// than a small step (a hover shade).
bool screenShows(QWidget* w, const QImage& expected, std::string* why = nullptr) {
    const QImage seen = onScreen(w, globalRect(w));
    if (expected.size() != seen.size()) {
        if (why) *why = "the screen holds only part of it";
        return false;
    }
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = expected.pixel(x, y), b = seen.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    if (why) *why = std::to_string(differing) + " of " + std::to_string(expected.width() * expected.height()) + " pixels differ";
    return differing * 100 <= expected.width() * expected.height();
}

// True when the screen shows `w` as its window draws it there.
bool drawnOnScreen(QWidget* w, std::string* why = nullptr) {
    w->repaint();
    QApplication::processEvents();
    QWidget* window = w->window();
    const QImage own =
        window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).toImage().convertToFormat(QImage::Format_RGB32);
    return screenShows(w, own, why);
}

using wcag::contrast;

// The pointer resting on `line` of the main window `form` brings up its tool tip, whose text on
// the screen stands out from its background (the white of the status line's own text does not
// carry over to it).
void expectReadableToolTip(QWidget* form, const QLabel* line) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, testwait::scaledMs(15000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow(); }, testwait::scaledMs(5000)))
        << "the main window does not have the keyboard: no tool tip comes";
    // The pointer rests on the start of the line.
    QCursor::setPos(form->screen(), line->mapToGlobal(QPoint(40, line->height() / 2)));
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "qtooltip_label" && w->isVisible()) tip = w;
            return tip != nullptr;
        },
        testwait::scaledMs(10000)))
        << "no tool tip came up";
    const auto* tipLabel = qobject_cast<QLabel*>(tip);
    ASSERT_TRUE(tipLabel);
    EXPECT_EQ(tipLabel->text(), line->toolTip());
    QTest::qWait(100);   // drawn on the screen

    // Inside its frame: the most frequent colour is the background, and the letters are the
    // pixels that stand out from it by at least 4.5:1.
    const QImage seen = onScreen(tip, globalRect(tip).adjusted(3, 3, -3, -3));
    ASSERT_FALSE(seen.isNull());
    std::map<QRgb, int> counts;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) ++counts[seen.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int legible = 0;
    double best = 1;
    for (const auto& [colour, n] : counts) {
        const double c = contrast(colour, background);
        best = std::max(best, c);
        if (c >= 4.5) legible += n;
    }
    // A few words of text leave far more than this many pixels of full ink.
    EXPECT_GE(legible, 200) << "the tool tip's text does not stand out from its background "
                            << QColor(background).name().toStdString() << ": strongest contrast " << best;
    seen.save(TERVIO_DEMO_VIEWS_ARTEFACTS "/load-report-tool-tip.png");
    // Not left over the windows of the tests after this one.
    QToolTip::hideText();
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

// True when `text` holds the path of `folder` in any letter case: the loader upper-cases the
// paths it builds.
bool namesFolder(const std::string& text, const std::filesystem::path& folder) {
    return platform::toUpperAscii(text).find(platform::toUpperAscii(folder.string())) != std::string::npos;
}

// A load report of five problems: the status line shows as much of it as the window's width
// holds, the window keeps the screen's size, and the whole report is in the tool tip, which the
// pointer resting on the line brings up in colours that can be read. Each problem names its file
// as the project lists it, never by the machine's path to it, also once the project is opened
// from the menu (which gives it its folder's whole path).
TEST_F(DemoWindowFrame, AFiveProblemLoadReportLeavesTheWindowTheScreensSize) {
    // A second alignment in the demo project with four records that are not numbers, and a
    // drawing whose one point has no y.
    std::string lin = "Broken alignment beside the demo road\r\n"
                      "S1 6580100.000 674210.000 0.000 0.000 50.0000 0.000 0.000 60.000\r\n";
    for (int i = 1; i <= 4; ++i) lin += "X" + std::to_string(i) + " 6580100.000 northing 0.000 0.000 50.0000 0.000 0.000 60.000\r\n";
    lin += "END 6580142.426 674252.426 60.000 0.000 50.0000 0.000 0.000 0.000\r\n";
    home.write("Road/Demo/Zbroken.LIN", lin);
    home.write("Road/Demo/TRUNC.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n6580100.0\n30\n1.0\n0\nENDSEC\n0\nEOF\n");
    ASSERT_NO_FATAL_FAILURE(start());
    const QRect screen = form->screen()->availableGeometry();

    const std::vector<std::string>& report = form->KartaForm->LoadReport();
    ASSERT_EQ(report.size(), 5u);
    EXPECT_EQ(std::count_if(report.begin(), report.end(), [](const std::string& p) {
                  return p.rfind("1 entities of TRUNC.dxf without an x or y coordinate were skipped", 0) == 0;
              }), 1);
    for (const std::string& problem : report) EXPECT_FALSE(namesFolder(problem, home.path())) << problem;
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
    ASSERT_NO_FATAL_FAILURE(expectReadableToolTip(form.get(), form->StatusLine));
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

    // Project > "Open Project Folder" by pointer, then "Read this working folder" (the folder in
    // use is the one chosen), with a drawing holding a word where a number belongs, a folder
    // named like a drawing and a coordinate-system file that is none. The question of the DXF axis order that a load with the simulated
    // machine at x 0 asks is answered as the operator does.
    home.write("Road/Demo/BadNum.dxf", "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\nabc\n20\n0.0\n30\n1.0\n0\nENDSEC\n0\nEOF\n");
    std::filesystem::create_directories(home.file("Road/Demo/Dir.Dxf"));
    home.write("Road/Demo/Bad.prm", "not a coordinate system\n");
    answerModal<TCustomDrawForm>([](TCustomDrawForm& d) {
        EXPECT_EQ(d.Button1->text(), "Read this working folder");
        EXPECT_EQ(unreachable(d.Button1, &d), "");
        clickOn(&d, d.Button1);
    });
    QTimer axisOrder;
    QObject::connect(&axisOrder, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "AutomaticSwapXY") {
                const QAbstractButton* yes = box->button(QMessageBox::Yes);
                EXPECT_EQ(unreachable(yes, box), "");
                clickOn(box, yes);
            }
    });
    axisOrder.start(10);
    ASSERT_TRUE(clickMenuEntry(*form, form->Test1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text().startsWith("8 problems loading the project: "); },
                                testwait::scaledMs(30000)))
        << line->text().toStdString();
    axisOrder.stop();
    std::erase_if(boxWatch.boxes, [](const std::string& b) { return b.rfind(kAxisOrderCaption, 0) == 0; });
    ASSERT_EQ(MainSettings().LastFilePath, home.file("Road/Demo") + "/") << "the folder was not opened again";
    const std::vector<std::string>& reopened = form->KartaForm->LoadReport();
    for (const char* problem : {"BadNum.dxf: BadNum.dxf line 10: 'abc' is not a valid number",
                                "Dir.Dxf: is not a file (a folder?); not read",
                                "Coordinate system file Bad.prm could not be read: it names no transformation mode "
                                "([TranslationMode] tm)"}) {
        EXPECT_EQ(std::count(reopened.begin(), reopened.end(), problem), 1) << problem;
        EXPECT_TRUE(line->toolTip().contains(problem)) << problem;
    }
    for (const std::string& problem : reopened) EXPECT_FALSE(namesFolder(problem, home.path())) << problem;
    EXPECT_FALSE(namesFolder(line->toolTip().toStdString(), home.path())) << line->toolTip().toStdString();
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

// The level button as it would look with `caption`: a button of the same look and size.
QImage buttonWith(const QPushButton* like, const QString& caption, int* needs) {
    QPushButton b(caption);
    b.setStyleSheet(like->styleSheet());
    b.setPalette(like->palette());
    b.setFont(like->font());
    b.ensurePolished();
    *needs = b.sizeHint().width();
    b.resize(like->size());
    return b.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Started with level 3 and an adjustment of 250 mm in the settings, in the demo's English.
class DemoLevelCaption : public DemoWindowFrame {
protected:
    void prepareHome() override {
        const std::string ini = home.file("Trendal.ini");
        ASSERT_TRUE(platform::IniFile::writeString(ini, "Profile", "OVBLevel", "3"));
        ASSERT_TRUE(platform::IniFile::writeString(ini, "Common", "Justering", "250"));
        home.write("translations/ger.lng", "[MainForm]\r\nMainForm.LabelLangBBValJustering.Caption=Niveau %d, Anpassung %d mm\r\n");
    }
    // The screen shows the level button with `caption`, whole.
    void expectButtonReads(const QString& caption) {
        QPushButton* level = form->BBValJustering;
        int needs = 0;
        std::string why;
        const bool shown = QTest::qWaitFor(
            [&] {
                QApplication::processEvents();
                if (level->text() != caption) {
                    why = "its caption is \"" + level->text().toStdString() + "\"";
                    return false;
                }
                const QImage expected = buttonWith(level, caption, &needs);
                if (level->width() < needs) {
                    why = "it is " + std::to_string(level->width()) + " pixels wide, its caption needs " + std::to_string(needs);
                    return false;
                }
                return screenShows(level, expected, &why);
            },
            testwait::scaledMs(15000));
        EXPECT_TRUE(shown) << "the screen does not show \"" << caption.toStdString() << "\" on the level button: " << why;
    }
    // Settings > "Installation settings", the language page, the language named `name`, by
    // pointer; the dialog is then closed from its last tab.
    void chooseLanguage(const QString& name) {
        bool listed = false;
        answerModal<TInstall>([&](TInstall& d) {
            QTest::mouseClick(d.TabBar, Qt::LeftButton, {}, d.TabBar->TabButtonRect(TInstall::Language).center());
            if (!QTest::qWaitFor([&] { return d.LangBox->isVisible(); }, testwait::scaledMs(5000))) return;
            for (int i = 0; i < d.LangBox->count(); ++i)
                if (d.LangBox->item(i)->text() == name) {
                    listed = true;
                    QTest::mouseClick(d.LangBox->viewport(), Qt::LeftButton, {},
                                      d.LangBox->visualItemRect(d.LangBox->item(i)).center());
                }
            QTest::mouseClick(d.TabBar, Qt::LeftButton, {}, d.TabBar->TabButtonRect(TInstall::Close).center());
        });
        ASSERT_EQ(clickMenuEntry(form.get(), form->findChild<QAction*>("StartaInstall")), "");
        ASSERT_TRUE(listed) << name.toStdString() << " is not offered";
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, testwait::scaledMs(5000)));
    }
};

// The language applied at the start gives the button its designed caption, "Level 1 adjust 0 mm";
// the level and adjustment in force replace it, and follow each language chosen: its pattern, or
// the English one when its file has none.
TEST_F(DemoLevelCaption, TheLevelButtonShowsTheLevelInForceFromTheStartInTheChosenLanguage) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), testwait::scaledMs(15000)));
    expectButtonReads("Level 3 adjust 250 mm");

    ASSERT_NO_FATAL_FAILURE(chooseLanguage("German"));
    expectButtonReads("Niveau 3, Anpassung 250 mm");
    // The demo's Swedish file has no pattern for the button.
    ASSERT_NO_FATAL_FAILURE(chooseLanguage("Swedish"));
    EXPECT_EQ(form->findChild<QAction*>("MnuRead")->text().toStdString(), "L\xC3\xA4s fil") << "Swedish not applied";
    expectButtonReads("Level 3 adjust 250 mm");
}

}  // namespace
