#include "PosThread.h"

#include <algorithm>
#include <cstring>

#include "Satiohelper.h"

namespace vexacfg {

PosThread::PosThread(SatioHelper& device, std::function<void(std::string)> onPosition)
    : device_(device), onPosition_(std::move(onPosition)) {}

PosThread::~PosThread() { StopAndWait(); }

void PosThread::Execute() {
    while (!StopRequested()) {
        // Held back (nothing sent) while a command waits for its acknowledgement.
        const int n = device_.Poll("[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, reply_, kReplySize, kReplyTimeoutMs);
        // A copy leaves the poller: the next poll reuses the buffer while the owner may not have
        // read the last one yet.
        if (n > 0 && !StopRequested()) 
            onPosition_(std::string(reply_, ::strnlen(reply_, static_cast<std::size_t>(std::min(n, kReplySize)))));
        if (SleepUnlessStopped(kPauseMs)) break;
    }
}

}  // namespace vexacfg
