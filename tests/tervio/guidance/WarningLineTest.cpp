/*
 * Tests UpdateArrows, which turns a TWarningInput snapshot into a TWarningLine. One table checks
 * when the simulation notice shows, when it asks to clear simulation mode, and when the
 * out-of-model warning shows, based on how old the simulation and machine-data ticks are. A second
 * test checks that a supplied OutOfModelText replaces the default wording.
 */
#include "WarningLine.h"

#include <gtest/gtest.h>

namespace {

// The rows set limits at both edges. A simulated position aged 5000 ms still shows "Simulation
// mode", even with Outside 0, while 6000 ms hides the line and sets ClearSimulationMode. Machine
// data aged 1000 ms shows "Out Of Model", while 1001 ms hides it.
TEST(UpdateArrows, DecisionTable) {
    constexpr platform::Millis now = 100'000;
    struct Row {
        const char* What;
        bool Simulation;
        platform::Millis SimAgeMs, MachineAgeMs;
        int Outside;
        bool Visible;
        const char* Text;
        bool ClearSimulation;
    };
    const Row rows[] = {
        {"simulated position 4 s old", true, 4000, 0, 1, true, "Simulation mode", false},
        {"simulated position 5 s old", true, 5000, 0, 0, true, "Simulation mode", false},
        {"simulated position 6 s old", true, 6000, 0, 1, false, "", true},
        {"fresh record outside", false, 0, 1000, 1, true, "Out Of Model", false},
        {"fresh record inside", false, 0, 200, 0, false, "", false},
        {"stale record outside", false, 0, 1001, 1, false, "", false},
        {"no machine records ever", false, 0, now, 1, false, "", false},
    };
    for (const Row& r : rows) {
        TWarningInput in;
        in.Now = now;
        in.SimulationMode = r.Simulation;
        in.LastSimTick = now - r.SimAgeMs;
        // With MachineAgeMs equal to now, LastMachineDataTick becomes 0, which stands for a
        // machine that never reported.
        in.LastMachineDataTick = now - r.MachineAgeMs;
        in.OutsideDesign = r.Outside;
        const TWarningLine w = UpdateArrows(in);
        EXPECT_EQ(w.Visible, r.Visible) << r.What;
        EXPECT_EQ(w.Text, r.Text) << r.What;
        EXPECT_EQ(w.ClearSimulationMode, r.ClearSimulation) << r.What;
    }
}

// The machine data is 500 ms old, inside the 1000 ms limit, so the warning shows with the
// translated text.
TEST(UpdateArrows, TranslatedTexts) {
    TWarningInput in;
    in.Now = 10'000;
    in.LastMachineDataTick = 9'500;
    in.OutsideDesign = 1;
    in.OutOfModelText = "Mallin ulkopuolella";
    EXPECT_EQ(UpdateArrows(in).Text, "Mallin ulkopuolella");
}

}  // namespace
