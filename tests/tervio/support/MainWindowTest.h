// A program folder of its own for a main-window test: TERVIO_HOME points at it, the change journal
// exists there, and the program-wide state starts fresh. Locks and the machine link's sockets live
// in a runtime folder of the test's own (XDG_RUNTIME_DIR): without it they lie in the user's
// ~/.cache, which every test process of the user shares, and there one process's fake machine
// program takes over the socket path of another's while its window connects to a third.
#pragma once
#include "IniUtils.h"
#include "MainState.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TERVIO_HOME", home.path().c_str(), 1);
        home.write("Log/Log.csv", "");
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = runtime;
        home.write("Runtime/.keep", "");
        ::setenv("XDG_RUNTIME_DIR", home.file("Runtime").c_str(), 1);
        MainState() = TMainState{};
        IniState() = TIniState{};
    }
    void TearDown() override {
        ::unsetenv("TERVIO_HOME");
        if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        IniState() = TIniState{};
    }
    TempFolder home;
    std::optional<std::string> savedRuntime;
};
