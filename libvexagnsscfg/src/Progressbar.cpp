#include "Progressbar.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

#include <QScreen>

namespace vexacfg {

ProgressView::ProgressView(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Progressor"));
    setWindowTitle(QStringLiteral("Progressor"));
    setFixedSize(394, 76);
    ApplyBlackToolLook(this);
    label_ = new QLabel(QStringLiteral("Label1"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setGeometry(16, 5, 361, 16);   // centred over the bar: the counter's text grows both ways
    label_->hide();
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setGeometry(16, 24, 361, 25);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    // The step text, also in the window: where no window manager draws its title bar, the title
    // is seen nowhere.
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("StepText"));
    step_->setAlignment(Qt::AlignCenter);
    step_->setGeometry(16, 52, 361, 18);
    // Shown only while the tool runs a command and takes no input: nothing to keep clear of.
    OpenOnDesktopMiddle(this);
}

void ProgressView::Apply(const ProgressState& s) {
    setWindowTitle(QString::fromStdString(s.caption));
    step_->setText(windowTitle());
    bar_->setRange(s.minimum, s.maximum);
    bar_->setValue(s.position);
    label_->setText(QString::fromStdString(s.label));
    label_->setVisible(s.labelVisible);
}

void ProgressController::UpdateProgress(const std::string& text, std::int32_t position, std::int32_t total) {
    model_.Update(text, position, total);
    push();
}

void ProgressController::Begin(const std::string& caption, int maximum) {
    model_.Configure(caption, maximum, 1);
    push();
}

void ProgressController::Caption(const std::string& caption) {
    model_.SetCaption(caption);
    push();
}

void ProgressController::Step() {
    model_.StepIt();
    push();
}

void ProgressController::Advance(std::int64_t by) {
    model_.StepBy(by);
    push();
}

void ProgressController::Show() { visible_(true); }
void ProgressController::Hide() { visible_(false); }

}  // namespace vexacfg
