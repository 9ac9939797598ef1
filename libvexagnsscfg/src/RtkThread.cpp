#include "RtkThread.h"

#include <algorithm>

#include "Satiohelper.h"

namespace vexacfg {

RtkThread::RtkThread(SatioHelper& device, std::function<void(RtkTexts)> onTexts)
    : device_(device), onTexts_(std::move(onTexts)) {
    Start();
}

RtkThread::~RtkThread() { StopAndWait(); }

void RtkThread::Stop() {
    Terminate(false, kCycleMs + kTimeoutMs);
    StopAndWait();   // the body has returned by now; this only collects the thread
}

void RtkThread::ask(const char* command, const char* match, std::optional<RtkTexts> (*decode)(std::string_view),
                    RtkTexts (*timeout)()) {
    const int n = device_.Poll(command, match, MsgNctBinary, buffer_, kBufferSize, kTimeoutMs);
    // Held back while a command waits for its acknowledgement: nothing was asked, nothing to show.
    if (n == SatioHelper::kPollHeld) return;
    // Only the bytes of this reply count: the buffer is reused and may hold a longer earlier one.
    std::optional<RtkTexts> texts;
    if (n > 0) texts = decode(std::string_view(buffer_, static_cast<std::size_t>(std::min(n, kBufferSize))));
    onTexts_(texts ? std::move(*texts) : timeout());
}

void RtkThread::Execute() {
    while (!StopRequested()) {
        ask("[OUTPUT]RTKSTATUS1B,ONCE,,1", "[RTKSTATUS1B]", &DecodeRtkStatus, &RtkStatusTimeout);
        ask("[OUTPUT]PVT1B,ONCE,,1", "[PVT1B]", &DecodePvt, &PvtTimeout);
        if (SleepUnlessStopped(kPauseMs)) break;
        ask("[OUTPUT]MBRTK1B,ONCE,,1", "[MBRTK1B]", &DecodeMbRtk, &MbRtkTimeout);
    }
}

}  // namespace vexacfg
