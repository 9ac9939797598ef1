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

#include "../../support/DemoWindow.h"
#include "../../support/FolderManagerAnswer.h"
#include "../../support/LandXmlGrid.h"
#include "../../support/ModalAnswer.h"
#include "../../support/PointerClick.h"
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

class LandXmlReadingWindow : public DemoWindowTest {
protected:
    void SetUp() override {
        DemoWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(form->StatusInfo && form->KartaForm);
    }
    void prepareHome() override {
        // A main window smaller than the screen, placed under its middle (below), where the
        // reading window comes up over it.
        std::string settings = TempFolder::read(home.file("Trendal.ini"));
        const size_t maximise = settings.find("MaximizeOnStart=1");
        ASSERT_NE(maximise, std::string::npos);
        settings.replace(maximise, 17, "MaximizeOnStart=0");
        home.write("Trendal.ini", settings);
    }
    // Project > "Open Project Folder" by pointer; the folder manager that opens chooses `name`.
    void openProject(const QString& name) {
        chooseProjectFolderWhenAsked(name);
        ASSERT_EQ(clickMenuEntry(form.get(), form->Test1), "");
    }
    int fileNumber(const std::string& part) {
        for (size_t n = 0; n < form->KartaForm->LoadedFiles.size(); ++n)
            if (form->KartaForm->LoadedFiles[n].FileName.find(part) != std::string::npos) return static_cast<int>(n);
        return -1;
    }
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
                         onScreen(form.get(), g),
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
