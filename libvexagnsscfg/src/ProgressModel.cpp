/*
 * Holds the progress window's state and changes it per report. Update reads the kind of report
 * from position and total. Configure, StepIt and StepBy drive a bar of fixed steps or counted
 * bytes. The step functions clamp the position into the minimum..maximum range.
 */
#include "ProgressModel.h"

#include <algorithm>

namespace vexacfg {

namespace {
// One step on, within the bar's range; worked in 64 bits, since a reported total near the top of
// the 32-bit range makes the sum overflow.
int Advanced(const ProgressState& s) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{s.position} + s.step, s.minimum, s.maximum));
}
}  // namespace

void ProgressModel::Update(const std::string& text, std::int32_t position, std::int32_t total) {
    state_.caption = text;
    if (position == 0 && total == 0) {
        state_.labelVisible = false;
        state_.step = 1;
        state_.minimum = 0;
        state_.maximum = 100;
        state_.position = 0;
    } else if (position > 0 && total == 0) {
        state_.labelVisible = false;
        state_.position = Advanced(state_);
        // On the open-ended bar, stepping from 99 reaches 100 and is put back to 0, so the bar
        // keeps cycling.
        if (state_.position == 100) state_.position = 0;
    } else if (position == 0 && total > 0) {
        state_.labelVisible = true;
        // A total of 25000 gives a step of 250.
        state_.step = static_cast<int>(static_cast<std::uint32_t>(total) / 100u);
        state_.minimum = 0;
        state_.maximum = total;
        state_.position = 0;
    } else if (position > 0 && total > 0) {
        state_.position = std::clamp(position, state_.minimum, state_.maximum);
        // The label shows the reported position, not the clamped one.
        state_.label = std::to_string(position) + " / " + std::to_string(total);
    }
}

void ProgressModel::Configure(const std::string& caption, int maximum, int step) {
    state_.caption = caption;
    state_.minimum = 0;
    state_.maximum = maximum;
    state_.step = step;
    state_.position = 0;
    state_.labelVisible = false;
}

void ProgressModel::StepIt() { state_.position = Advanced(state_); }

void ProgressModel::StepBy(std::int64_t by) {
    // The sum is worked in 64 bits, so a large byte count is clamped instead of overflowing.
    state_.position = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{state_.position} + by, state_.minimum, state_.maximum));
}

}  // namespace vexacfg
