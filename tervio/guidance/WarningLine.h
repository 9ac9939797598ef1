// The main window's warning line, decided once a second: "Simulation mode" while simulated
// positions keep coming, "Out Of Model" while a fresh machine record puts the bucket outside the
// design, or nothing.
// Plain code, main thread only.
#pragma once
#include "Clock.h"

#include <string>

inline constexpr platform::Millis kSimulationTimeoutMs = 5000;
inline constexpr platform::Millis kMachineRecordFreshMs = 1000;

struct TWarningInput {
    platform::Millis Now = 0;
    bool SimulationMode = false;
    platform::Millis LastSimTick = 0, LastMachineDataTick = 0;
    int OutsideDesign = 0;
    std::string SimulationText = "Simulation mode", OutOfModelText = "Out Of Model";
};

// LabelWarningNew: one text at a time, red font.
struct TWarningLine {
    bool Visible = false;
    std::string Text;
    bool ClearSimulationMode = false;
};

TWarningLine UpdateArrows(const TWarningInput& in);
