// A program folder of its own for a main-window test: TERVIO_HOME points at it, the change journal
// exists there, and the program-wide state starts fresh.
#pragma once
#include "IniUtils.h"
#include "MainState.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TERVIO_HOME", home.path().c_str(), 1);
        home.write("Log/Log.csv", "");
        MainState() = TMainState{};
        IniState() = TIniState{};
    }
    void TearDown() override {
        ::unsetenv("TERVIO_HOME");
        IniState() = TIniState{};
    }
    TempFolder home;
};
