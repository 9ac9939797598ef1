// The state of the progress window: its caption, its bar and the "position / total" counter. Every
// report sets the caption; position and total together say which kind of report it is. The model
// runs on the tool thread; the window shows a copy of it after each report.
#pragma once
#include <cstdint>
#include <string>

namespace vexacfg {

struct ProgressState {
    std::string caption = "Progressor";
    int minimum = 0;
    int maximum = 100;
    int step = 10;
    int position = 0;
    std::string label = "Label1";
    bool labelVisible = false;
};

class ProgressModel {
public:
    // position 0, total 0: restart (open-ended bar, step 1 of 100);
    // position > 0, total 0: one step, the bar going round from 100 back to 0;
    // position 0, total > 0: begin counting (the label shows, step = total / 100);
    // both > 0: count (the bar and the label follow; the label's visibility stays).
    void Update(const std::string& text, std::int32_t position, std::int32_t total);
    // A bar of `maximum` steps of `step`, at 0, under `caption` (the settings save's seven steps).
    void Configure(const std::string& caption, int maximum, int step);
    void SetCaption(const std::string& caption) { state_.caption = caption; }
    // One step, held at the maximum.
    void StepIt();
    // `by` on, held within the bar (a file's bytes as they are sent).
    void StepBy(std::int64_t by);

    const ProgressState& State() const { return state_; }

private:
    ProgressState state_;
};

}  // namespace vexacfg
