/*
 * Runs the stored stop callback from a read notifier on the stop-signal pipe.
 */
#include "StopSignalWatcher.h"

#include "StopSignals.h"

#include <QSocketNotifier>

TStopSignalWatcher::TStopSignalWatcher(int fd, std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), fd_(fd), onStop_(std::move(onStop)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Activated(); });
}

void TStopSignalWatcher::Activated() {
    // Zero means no pending request; nothing is called without a callback.
    if (const int sig = platform::TakeStopSignal(fd_); sig != 0 && onStop_) onStop_(sig);
}
