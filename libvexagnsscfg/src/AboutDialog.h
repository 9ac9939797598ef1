// The version window "Version info": which build of the tool runs and what the connected receiver
// says about itself. Every show asks the receiver again; it changes nothing there.
#pragma once
#include <QDialog>
#include <functional>

namespace vexacfg {

class SatioHelper;
class ToolUi;

class TAboutView : public QDialog {
public:
    explicit TAboutView(QWidget* parent = nullptr);
    // Before it is shown the window fits its lines (FitTexts).
    void setVisible(bool visible) override;

private:
    // The window widens from its designed width to its longest line, up to the desktop's width; a
    // line still too long there is written smaller. Every line stays inside the window.
    void FitTexts();
};

// The window's controller, on the tool thread.
class TAboutForm {
public:
    // `ui` reaches the view's labels; `open` shows the view once it is filled.
    TAboutForm(SatioHelper& device, ToolUi& ui, std::function<void()> open)
        : device_(device), ui_(ui), open_(std::move(open)) {}
    // Fills the labels (up to three one-second questions to the receiver), then shows the window.
    void FormShow();

private:
    SatioHelper& device_;
    ToolUi& ui_;
    std::function<void()> open_;
};

}  // namespace vexacfg
