// The GUI thread's side of the stop signals (platform/StopSignals.h): a notifier on the pipe that
// calls the program's shut-down when a request arrives, inside the event loop and never from the
// signal handler.
#pragma once
#include <QObject>

#include <functional>

class QSocketNotifier;

class TStopSignalWatcher final : public QObject {
public:
    // `fd` is the read end of InstallStopSignals (nothing is watched when it is below 0); `onStop`
    // gets the signal number, once per request.
    TStopSignalWatcher(int fd, std::function<void(int)> onStop, QObject* parent = nullptr);

private:
    void Activated();

    int fd_;
    std::function<void(int)> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};
