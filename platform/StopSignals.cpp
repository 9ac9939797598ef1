/*
 * Turns stop signals into bytes on a non-blocking pipe. InstallStopSignals makes the pipe and
 * installs onStopSignal once, the handler writes one byte for the first request, and the event
 * loop polls the read end and drains it with TakeStopSignal. Only the handler touches
 * stopRequested, and only to set it, so every later signal takes the default action.
 */
#include "StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> writeFd{-1};
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

void onStopSignal(int sig) {
    // sigaction blocks this signal while its handler runs, so the raised signal stays pending and
    // takes its default action as soon as the handler returns.
    if (stopRequested.exchange(true)) {
        // Asked again: the default action of the signal, now.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    // errno is restored because the interrupted code may be reading it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (::write(writeFd.load(), &byte, 1) < 0) {}   // a full pipe already holds a request
    errno = savedErrno;
}

int makePipe() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    // The write end is stored before the handlers go in, so a handler never writes to -1.
    writeFd.store(fds[1]);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
    return fds[0];
}

}  // namespace

int InstallStopSignals() {
    // A function-local static runs makePipe once, even with concurrent first calls; a failure (-1)
    // is kept as well.
    static const int readFd = makePipe();
    return readFd;
}

int TakeStopSignal(int fd) {
    int first = 0;
    unsigned char bytes[16];
    ssize_t n;
    // Reads until the pipe is empty (EAGAIN) or closed, which needs the non-blocking read end.
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0)
        if (first == 0) first = bytes[0];
    return first;
}

}  // namespace platform
