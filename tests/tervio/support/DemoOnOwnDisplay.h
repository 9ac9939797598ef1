#pragma once
// The demo for a screen test on a display of its own (an Xvfb the test program starts, no window
// manager): skipped without one or without XTest; a box a failed step left open is closed before
// the main window goes.
#include "Main.h"
#include "MainState.h"

#include "DemoHome.h"
#include "ViewTestMain.h"
#include "XPointer.h"
#include "WaitFor.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DemoOnOwnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no Xvfb to run a display of this test's own";
        if (!xpointer::available()) GTEST_SKIP() << "no XTest on the display";
        home = std::make_unique<DemoHome>();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->done(QMessageBox::Ok);
        if (steps) steps->stop();
        form.reset();
        home.reset();
    }
    // Writes a file of the demo's folder anew.
    void write(const std::string& relative, const std::string& text) {
        std::ofstream(home->path() / relative, std::ios::binary) << text;
    }
    // The main window started as the program's entry starts it, through its delayed start.
    void start() {
        form = std::make_unique<TMainForm>();
        form->UpdateLayout();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(30000)))
            << "the delayed start never ended";
    }

    // Runs `script` a step at a time from a timer, each step until it says it is done: the program's
    // dialogs and boxes hold the test's stack in their own event loops, where only a timer acts.
    void run(std::vector<std::function<bool()>> script) {
        steps = std::make_unique<QTimer>();
        auto at = std::make_shared<std::size_t>(0);
        QObject::connect(steps.get(), &QTimer::timeout, [this, at, script] {
            if (*at < script.size() && script[*at]()) ++*at;
            if (*at == script.size()) steps->stop();
        });
        steps->start(20);
    }

    std::unique_ptr<DemoHome> home;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<QTimer> steps;
};
