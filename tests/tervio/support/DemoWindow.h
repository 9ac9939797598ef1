// The main window started on a copy of the demo project in a temporary home, as the program's
// entry starts it, for the tests that read what it shows from the screen. A message box is a fault
// here: noted and closed, so that a modal one cannot hold the test.
#pragma once
#include "IniUtils.h"
#include "Main.h"
#include "MainState.h"

#include "MessageBoxWatch.h"
#include "TempFolder.h"
#include "ViewTestMain.h"
#include "WaitFor.h"

#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The screen's picture of the global rectangle `r` of the screen `w` is on.
inline QImage onScreen(const QWidget* w, const QRect& r) {
    return w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The global rectangle of a widget.
inline QRect globalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        std::filesystem::copy(TERVIO_SOURCE_DIR "/demo", home.path(), std::filesystem::copy_options::recursive);
        ::setenv("TERVIO_HOME", home.path().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(prepareHome());
        MainState() = TMainState{};
        IniState() = TIniState{};
#ifdef TERVIO_DEMO_VIEWS_ARTEFACTS
        QDir().mkpath(TERVIO_DEMO_VIEWS_ARTEFACTS);
#endif
        boxWatch.start();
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
    // Changes to the copied demo (its settings) before the program's state is set afresh.
    virtual void prepareHome() {}

    // Starts the main window and waits for the delayed start. `place` sizes it before it is shown;
    // without it the window is laid out as the program's entry does it, no size given.
    void start(const std::function<void(TMainForm&)>& place = {}) {
        form = std::make_unique<TMainForm>();
        if (place)
            place(*form);
        else
            form->UpdateLayout();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
            << "the delayed start never ended";
    }
    // The view sub-window that fills the view area, if one does.
    QMdiSubWindow* maximisedView() const {
        for (QMdiSubWindow* w : form->MdiArea->subWindowList())
            if (w->isMaximized()) return w;
        return nullptr;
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
