// main() of the tool's screen tests: an Xvfb of this process's own with no window manager, so that
// no window of another test and no window manager lies over, under or around the windows read
// back. Without Xvfb every case skips (ownDisplay() is false).
#include "OwnXvfb.h"

#include "WaitFor.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
pid_t xvfbPid = -1;
bool displayStarted = false;

// Starts Xvfb on a free display number, which it names on a pipe once it takes connections, and
// sets DISPLAY to it.
bool startXvfb() {
    if (::access(kXvfb, X_OK) != 0) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string fd = std::to_string(fds[1]);
        ::execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    xvfbPid = pid;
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

void stopXvfb() {
    if (xvfbPid <= 0) return;
    ::kill(xvfbPid, SIGTERM);
    int status = 0;
    while (::waitpid(xvfbPid, &status, 0) < 0 && errno == EINTR) {}
    xvfbPid = -1;
}

}  // namespace

bool ownDisplay() { return displayStarted; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        ::unsetenv("DISPLAY");
        displayStarted = startXvfb();
    }
    int result = 0;
    {
        std::unique_ptr<QApplication> app;
        if (displayStarted) {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            app = std::make_unique<QApplication>(argc, argv);
        }
        result = RUN_ALL_TESTS();
    }
    stopXvfb();
    return result;
}
