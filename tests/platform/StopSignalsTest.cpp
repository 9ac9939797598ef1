// Stop signals in a child process each (the handlers are process-wide): the first request of each
// kind becomes its number on the pipe and the process goes on; a second one ends it at once.
#include "StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kChildFailed = 3;

// Runs `body` in a child that leaves with its result as exit code; returns the wait status.
template <class Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

TEST(StopSignals, FirstRequestWaitsOnThePipe) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const int status = inChild([sig] {
            const int fd = platform::InstallStopSignals();
            if (fd < 0 || platform::InstallStopSignals() != fd) return kChildFailed;
            if (platform::TakeStopSignal(fd) != 0) return kChildFailed;   // nothing yet
            ::raise(sig);
            if (platform::TakeStopSignal(fd) != sig) return kChildFailed;
            return platform::TakeStopSignal(fd) == 0 ? 0 : kChildFailed;   // taken once
        });
        ASSERT_TRUE(WIFEXITED(status)) << "the first request must not end the process";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(StopSignals, SecondRequestEndsAtOnce) {
    struct Row {
        int first, second;
    };
    for (const Row r : {Row{SIGTERM, SIGTERM}, Row{SIGTERM, SIGINT}, Row{SIGHUP, SIGTERM}}) {
        SCOPED_TRACE(testing::Message() << r.first << " then " << r.second);
        const int status = inChild([r] {
            const int fd = platform::InstallStopSignals();
            if (fd < 0) return kChildFailed;
            ::raise(r.first);
            ::raise(r.second);   // the shut-down under way is not waited for
            return 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), r.second);
    }
}

}  // namespace
