/*
 * Simulation mode decides alone: more than 5000 ms without a simulated tick asks the caller to
 * clear it, otherwise its text shows and the out-of-model check is skipped.
 */
#include "WarningLine.h"

TWarningLine UpdateArrows(const TWarningInput& in) {
    TWarningLine w;
    if (in.SimulationMode) {
        if (in.Now - in.LastSimTick > kSimulationTimeoutMs) {
            w.ClearSimulationMode = true;
        } else {
            w.Visible = true;
            w.Text = in.SimulationText;
        }
        return w;
    }
    if (in.Now - in.LastMachineDataTick > kMachineRecordFreshMs) return w;
    if (in.OutsideDesign == 1) {
        w.Visible = true;
        w.Text = in.OutOfModelText;
    }
    return w;
}
