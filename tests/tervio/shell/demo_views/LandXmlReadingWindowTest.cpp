// A large LandXML design read as the operator opens its project (Project > "Open Project Folder"
// with pointer clicks), on a display without a window manager: the reading window is on the
// screen above the main window, with the file's name, and its bar grows while the file is read.
// The screen is read from inside the load, at the reader's progress reports: the load keeps the
// GUI thread, so what is seen there is what the operator sees while the file is read. The
// pictures are written to artefacts/ of the build folder for a person to look at.
#include "CustomDrawTreeView.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Main.h"
#include "MainState.h"
#include "StatusInfoForm.h"

#include "../../support/MessageBoxWatch.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
#include "../../support/TempFolder.h"
#include "../../support/ViewTestMain.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A LandXML surface over a grid of n x n points 1 m apart from (x0, y0), two faces per cell.
std::string gridLandXml(double x0, double y0, int n) {
    std::string s;
    s.reserve(static_cast<size_t>(n) * n * 90);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.1\" "
         "date=\"2026-12-15\" time=\"10:00:00\" version=\"1.1\">\n<Units>\n<Metric linearUnit=\"meter\"/>\n</Units>\n"
         "<Surfaces name=\"Grid\">\n<Surface name=\"Grid\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    char line[160];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::snprintf(line, sizeof line, "<P id=\"%d\">%.3f %.3f %.3f</P>\n", i * n + j + 1, x0 + i, y0 + j,
                          20 + 0.01 * i);
            s += line;
        }
    s += "</Pnts>\n<Faces>\n";
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "<F>%d %d %d</F>\n<F>%d %d %d</F>\n", a, b, d, a, d, c);
            s += line;
        }
    s += "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    return s;
}

// Pixels of `a` and `b` (same size) that differ within `r`.
int differing(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) ++n;
    return n;
}

// Pixels within `r` other than the colour at its top left corner (the window's background).
int drawn(const QImage& img, const QRect& r) {
    const QRgb background = img.pixel(r.topLeft()) & 0xffffff;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xffffff) != background) ++n;
    return n;
}

// The filled part of the bar `r` in `img`: the pixels along its middle row, from its left inner
// edge, up to the first of the colour of its empty right end.
int filled(const QImage& img, const QRect& r) {
    const int y = r.center().y();
    const QRgb empty = img.pixel(r.right() - 3, y) & 0xffffff;
    int n = 0;
    for (int x = r.left() + 3; x < r.right() - 3 && (img.pixel(x, y) & 0xffffff) != empty; ++x) ++n;
    return n;
}

class LandXmlReadingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        std::filesystem::copy(TERVIO_SOURCE_DIR "/demo", home.path(), std::filesystem::copy_options::recursive);
        ::setenv("TERVIO_HOME", home.path().c_str(), 1);
        // A main window smaller than the screen, placed under its middle (below): the loader
        // redraws the window's file label for each scene slot it empties, and each redraw of a
        // screen-sized window with its OpenGL views takes long in software rendering.
        std::string settings = TempFolder::read(home.file("Trendal.ini"));
        const size_t maximise = settings.find("MaximizeOnStart=1");
        ASSERT_NE(maximise, std::string::npos);
        settings.replace(maximise, 17, "MaximizeOnStart=0");
        home.write("Trendal.ini", settings);
        MainState() = TMainState{};
        IniState() = TIniState{};
        QDir().mkpath(TERVIO_DEMO_VIEWS_ARTEFACTS);
        boxWatch.start();
        form = std::make_unique<TMainForm>();
        form->UpdateLayout();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
            << "the delayed start never ended";
        ASSERT_TRUE(form->StatusInfo && form->KartaForm);
    }
    void TearDown() override {
        boxWatch.reportAsFailures();
        form.reset();
        boxWatch.stop();
        ::unsetenv("TERVIO_HOME");
        IniState() = TIniState{};
        std::error_code ec;
        std::filesystem::current_path(cwd, ec);
    }
    // Project > "Open Project Folder" by pointer; the folder manager that opens chooses `name`.
    void openProject(const QString& name) {
        answerModal<TCustomDrawForm>([name](TCustomDrawForm& d) {
            const auto found = d.TV1->findItems(name, Qt::MatchExactly);
            if (!found.isEmpty()) {
                d.TV1->setCurrentItem(found.front());
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            }
            if (d.isVisible()) QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        ASSERT_EQ(clickMenuEntry(form.get(), form->Test1), "");
    }
    int fileNumber(const std::string& part) {
        for (size_t n = 0; n < form->KartaForm->LoadedFiles.size(); ++n)
            if (form->KartaForm->LoadedFiles[n].FileName.find(part) != std::string::npos) return static_cast<int>(n);
        return -1;
    }

    // The program works in its home folder, which goes with the test: the working folder is set
    // back after it, to the temporary folder when an earlier test's home was the working folder.
    static std::filesystem::path workingFolder() {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::current_path(ec);
        return ec ? std::filesystem::temp_directory_path() : p;
    }
    std::filesystem::path cwd = workingFolder();
    TempFolder home;
    MessageBoxWatch boxWatch;
    std::unique_ptr<TMainForm> form;
};

TEST_F(LandXmlReadingWindow, ShowsTheFileNameAndAGrowingBarOnTheScreenWhileALargeFileIsRead) {
    const int n = 480;   // 230400 points, 458882 faces: about 23 MB
    const std::string xml = home.write("Road/Big/Big.xml", gridLandXml(6580000, 674000, n));
    ASSERT_GT(std::filesystem::file_size(xml), 20u * 1000 * 1000);
    TStatusInfo* window = form->StatusInfo;
    // The reading window comes up in the middle of the screen, over the main window.
    const QRect middle(form->screen()->geometry().center() - QPoint(240, 180), QSize(480, 360));
    form->setGeometry(middle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().contains(middle); }, testwait::scaledMs(5000)))
        << "the main window is not under the middle of the screen";

    // At each of the reader's reports: the window's place on the screen and the window as it
    // draws itself, the bar already at the new value. The screen shows the window as it was
    // drawn at the report before.
    struct Shot {
        int value;
        QImage screen, own;
    };
    std::vector<Shot> shots;
    QObject::connect(window->ProgressBar, &QProgressBar::valueChanged, [&](int value) {
        if (!window->isVisible() || !window->Label->text().contains("Big.xml")) return;
        const QRect g = window->geometry();
        shots.push_back({value,
                         form->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage().convertToFormat(QImage::Format_RGB32),
                         window->grab().toImage().convertToFormat(QImage::Format_RGB32)});
    });
    ASSERT_NO_FATAL_FAILURE(openProject("Big"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileNumber("Grid.XML Surface") >= 0; }, testwait::scaledMs(30000)))
        << "the file was not loaded";
    EXPECT_FALSE(window->isVisible());

    ASSERT_GE(shots.size(), 3u) << "too few reports to see the bar move";
    for (size_t i = 0; i < shots.size(); ++i)
        shots[i].screen.save(QString(TERVIO_DEMO_VIEWS_ARTEFACTS "/landxml-reading-%1.png").arg(i));
    const QRect label = window->Label->geometry();
    const QRect bar = window->ProgressBar->geometry();
    std::vector<int> seenFilled;
    for (size_t i = 1; i < shots.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i) + " at " + std::to_string(shots[i].value) + " %");
        const Shot& now = shots[i];
        const Shot& before = shots[i - 1];
        // The name as the window draws it, and on the screen where the window is.
        EXPECT_GT(drawn(before.own, label), 20) << "no name in the window";
        EXPECT_EQ(differing(now.screen, before.own, label), 0) << "the name is not on the screen";
        // The bar as it was drawn at the report before, on the screen.
        EXPECT_EQ(differing(now.screen, before.own, bar), 0) << "the bar on the screen is not the window's";
        seenFilled.push_back(filled(now.screen, bar));
    }
    ASSERT_FALSE(seenFilled.empty());
    EXPECT_TRUE(std::is_sorted(seenFilled.begin(), seenFilled.end()));
    EXPECT_GT(seenFilled.front(), 0) << "no filled part on the screen";
    EXPECT_GT(seenFilled.back(), seenFilled.front()) << "the bar on the screen does not grow";
}

}  // namespace
