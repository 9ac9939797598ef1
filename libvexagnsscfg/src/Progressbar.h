// The progress window "Progressor": the status text in its title bar and under its bar, a bar,
// and a "position / total" counter while bytes are counted. The controller keeps the state on the
// tool thread; each report reaches the view as a queued copy.
#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ProgressModel.h"

namespace vexacfg {

class ProgressView : public QWidget {
public:
    explicit ProgressView(QWidget* parent = nullptr);
    void Apply(const ProgressState& state);

private:
    QLabel* label_;
    QProgressBar* bar_;
    QLabel* step_;   // the step text, as the title has it
};

class ProgressController {
public:
    // `show` hands a copy of the state to the view; `visible` shows or hides it. Both queue.
    ProgressController(std::function<void(ProgressState)> show, std::function<void(bool)> visible)
        : show_(std::move(show)), visible_(std::move(visible)) {}

    // A report of the firmware update (text, position, total).
    void UpdateProgress(const std::string& text, std::int32_t position, std::int32_t total);
    // A bar of `maximum` steps for a sequence of commands.
    void Begin(const std::string& caption, int maximum);
    void Caption(const std::string& caption);
    void Step();
    void Advance(std::int64_t by);
    void Show();
    void Hide();

private:
    void push() { show_(model_.State()); }

    ProgressModel model_;
    std::function<void(ProgressState)> show_;
    std::function<void(bool)> visible_;
};

}  // namespace vexacfg
