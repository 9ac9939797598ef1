// The library as a host loads it: dlopen, the two C entry points and nothing else, and the runner.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "ToolEnv.h"
#include "vexagnsscfg.h"

extern char** environ;

namespace {

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

std::set<std::string> exportedSymbols(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return names;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::string s(line.data());
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto space = s.rfind(' ');
        names.insert(space == std::string::npos ? s : s.substr(space + 1));
    }
    ::pclose(pipe);
    return names;
}

}  // namespace

TEST(EntryPoints, OnlyTheTwoEntryPointsAreExported) {
    const auto names = exportedSymbols(VEXAGNSSCFG_LIBRARY);
    EXPECT_EQ(names, (std::set<std::string>{"HookedStartup", "Startup"}));
}

TEST(EntryPoints, LoadingDoesNothingAndHookedStartupNeedsAQApplication) {
    vexatest::ToolEnv env;
    for (int round = 0; round < 2; ++round) {   // dlopen, run, dlclose, and again
        const std::size_t before = threadCount();
        void* lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        EXPECT_EQ(threadCount(), before) << "loading starts no thread";
        auto hooked = reinterpret_cast<VexaHookedStartupFn>(::dlsym(lib, "HookedStartup"));
        ASSERT_NE(hooked, nullptr);
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        EXPECT_EQ(hooked(1), -1) << "no QApplication: no tool";
        EXPECT_EQ(threadCount(), before);
        EXPECT_EQ(::dlclose(lib), 0);
    }
}

TEST(EntryPoints, TheRunnerStartsTheToolByHand) {
    vexatest::ToolEnv env;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(VEXAGNSSCFG_RUNNER), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, VEXAGNSSCFG_RUNNER, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EntryPoints, StartupInAProcessWithoutQApplicationLeavesNoneBehind) {
    vexatest::ToolEnv env;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    void* lib = ::dlopen(VEXAGNSSCFG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto startup = reinterpret_cast<VexaStartupFn>(::dlsym(lib, "Startup"));
    ASSERT_NE(startup, nullptr);
    startup(reinterpret_cast<void*>(0x1234), nullptr, "any", 5);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    ::dlclose(lib);
}
