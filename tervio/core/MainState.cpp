#include "MainState.h"

TMainState& MainState() {
    static TMainState state;
    return state;
}

namespace {
constexpr platform::Millis kFirstStepsAtOnceMs = 1000;     // first guidance and once-a-second steps run at once
constexpr platform::Millis kFirstMachineRecordMs = 3000;   // machine records start 3 s after start
constexpr platform::Millis kCentreSaveDeadlineMs = 3'600'000;
constexpr platform::Millis kNoTimedPointMs = 200'000;      // no time-based point in the first minutes
}  // namespace

void InitStartSchedules(TMainState& s, platform::Millis now) {
    s.StartTick = now;
    s.SaveDeadline = now + kCentreSaveDeadlineMs;
    s.NextSecTick = now - kFirstStepsAtOnceMs;
    s.NextXYZTick = now - kFirstStepsAtOnceMs;
    s.NextSendTick = now + kFirstMachineRecordMs;
    s.LastLogTick = now + kNoTimedPointMs;
}
