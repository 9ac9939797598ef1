#include "TerminalReader.h"

#include <algorithm>

#include "Satiohelper.h"

namespace vexacfg {

TerminalReader::TerminalReader(SatioHelper& device, std::function<void(int, std::string)> onMessage)
    : device_(device), onMessage_(std::move(onMessage)) {}

TerminalReader::~TerminalReader() {
    Resume();
    StopAndWait();
}

void TerminalReader::Stop() {
    Resume();
    Terminate(true, kStopWaitMs);
}

void TerminalReader::Execute() {
    WaitableRcv* waiter = device_.AddWaiter("", MsgAny, nullptr, buffer_, kBufferSize, false);
    if (!waiter) return;
    while (!StopRequested()) {
        if (paused_.load()) {
            SleepUnlessStopped(kPausedPollMs);
            continue;
        }
        if (!waiter->event.wait(kWaitMs)) continue;
        const int type = waiter->type;
        const std::string bytes(buffer_, static_cast<std::size_t>(std::clamp(waiter->size, 0, kBufferSize)));
        // The copy leaves; the buffer goes back for the next message at once.
        waiter->Rearm(kBufferSize, MsgAny);
        onMessage_(type, bytes);
    }
    device_.RemoveWaiter(waiter);
}

}  // namespace vexacfg
