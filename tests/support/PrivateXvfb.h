// An Xvfb of the test process's own, with no window manager: no window of another test (screen
// tests run side by side on the one display of scripts/test) and no window manager of a
// developer's desktop lies over, under or around the windows a test reads back. Used by the main()
// of such test programs; without Xvfb they skip.
#pragma once
#include "WaitFor.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The screen of an in-cab terminal this project's screen tests run on unless a test asks for another.
inline constexpr const char* kDefaultXvfbScreen = "1280x1024x24";

// The screen asked for by the one case a "--gtest_filter" names: a case named for an in-cab screen
// ("/800x600" at the end of its name), run alone as ctest runs each case, gets an Xvfb of that
// size; any other run the default screen.
inline std::string XvfbScreenOf(int argc, char** argv) {
    static const char kFilter[] = "--gtest_filter=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFilter, sizeof kFilter - 1) != 0) continue;
        const std::string filter = argv[i] + sizeof kFilter - 1;
        const std::size_t slash = filter.rfind('/');
        if (slash == std::string::npos) break;
        const std::string size = filter.substr(slash + 1);
        const std::size_t cross = size.find('x');
        const auto digits = [](const std::string& t) {
            return !t.empty() && t.size() <= 4 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
        };
        if (cross != std::string::npos && digits(size.substr(0, cross)) && digits(size.substr(cross + 1))) return size + "x24";
    }
    return kDefaultXvfbScreen;
}

class PrivateXvfb {
public:
    PrivateXvfb() = default;
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
    ~PrivateXvfb() { stop(); }

    // Starts Xvfb with a `screen` of that size and depth on a free display number, which it names
    // on a pipe once it takes connections, and sets DISPLAY to it. False when there is no Xvfb or it
    // did not come up in time.
    bool start(const std::string& screen = kDefaultXvfbScreen) {
        if (::access(kXvfb, X_OK) != 0) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (child == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string fd = std::to_string(fds[1]);
            ::execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        pid_ = child;
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const int limitMs = testwait::scaledMs(20000);
        for (int waited = 0; waited < limitMs && number.find('\n') == std::string::npos; waited += 100) {
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        number.resize(number.find('\n'));
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }

private:
    static constexpr const char* kXvfb = "/usr/bin/Xvfb";
    pid_t pid_ = -1;
};

// The whole main() of such a program: the tests run on a fresh Xvfb with the application made for
// it (`started` tells the cases whether they have it), or skip without one. `beforeApp` and
// `afterApp` set up what the program's windows need around the application's making; `screen` is
// the Xvfb's screen.
inline int RunTestsOnPrivateXvfb(int argc, char** argv, bool& started, const std::function<void()>& beforeApp = {},
                                 const std::function<void()>& afterApp = {},
                                 const std::string& screen = kDefaultXvfbScreen) {
    ::testing::InitGoogleTest(&argc, argv);
    PrivateXvfb xvfb;
    // Listing the cases (the build does it) needs no display.
    if (!GTEST_FLAG_GET(list_tests)) {
        ::unsetenv("DISPLAY");
        started = xvfb.start(screen);
    }
    std::unique_ptr<QApplication> app;
    if (started) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (beforeApp) beforeApp();
        app = std::make_unique<QApplication>(argc, argv);
        if (afterApp) afterApp();
    }
    const int result = RUN_ALL_TESTS();
    app.reset();   // before the display goes
    return result;
}
