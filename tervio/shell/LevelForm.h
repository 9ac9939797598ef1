// The level form: which design layer guidance follows (levels 1..6), the compaction adjustment
// and the variable level. Opened by the level button and the "Select Cut Level" command.
#pragma once
#include <QDialog>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;

class TFormLevel : public QDialog {
    Q_OBJECT
public:
    // `updateLayout` runs on "Close" (the main window lays itself out again).
    explicit TFormLevel(QWidget* parent = nullptr, std::function<void()> updateLayout = {});

    // Shows the form with `title` and level `current` checked; `labels` replace the radio
    // buttons' texts when given. The checked level on "Close", nothing when the form is dismissed
    // (Escape or the window's close box).
    std::optional<int> Choose(const std::string& title, const std::optional<std::array<std::string, 6>>& labels,
                              int current);

    // Asks for a number: the prompt and the current value; nothing on Cancel.
    std::function<std::optional<double>(const QString& prompt, double value)> EnterNumber;
    // Runs when the compaction adjustment has been changed and stored (the main window's level
    // button shows it at once).
    std::function<void()> AdjustmentChanged;

    QLabel* Label1 = nullptr;
    QPushButton* BBValJustering = nullptr;
    QPushButton* BBValVariableLevel = nullptr;
    std::array<QRadioButton*, 6> RBLevel{};

private:
    void ShowValues();
    void EditJustering();
    void EditVariableLevel();
    std::function<void()> updateLayout_;
};
