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
    // A reply often follows another message by microseconds (the port-state notice before a burst,
    // a poller's sentence): what arrives while the last message is still being handed on waits in
    // the waiter's backlog, so that no message of the receiver is lost.
    WaitableRcv* waiter = device_.AddQueuedWaiter("", MsgAny, buffer_, kBufferSize, kBacklog);
    if (!waiter) return;
    while (!StopRequested()) {
        const bool paused = paused_.load();
        if (!waiter->event.wait(paused ? kPausedPollMs : kWaitMs)) continue;
        if (paused_.load()) {
            // Hidden: what arrives is not shown, now or later.
            device_.ClearBacklog(*waiter);
            device_.Rearm(*waiter, kBufferSize, MsgAny);
            continue;
        }
        const int type = waiter->type;
        const std::string bytes(buffer_, static_cast<std::size_t>(std::clamp(waiter->size, 0, kBufferSize)));
        // The copy leaves; the buffer goes back for the next message at once.
        device_.Rearm(*waiter, kBufferSize, MsgAny);
        onMessage_(type, bytes);
    }
    device_.RemoveWaiter(waiter);
}

}  // namespace vexacfg
