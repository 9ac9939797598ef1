// "Iredes point creator": a drill-hole pattern from a start point and a direction point taken
// with the tool, written as a drill plan into the project folder, which is then read again.
#pragma once
#include "DrillPlan.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormIredesCreator : public QDialog {
    Q_OBJECT
public:
    explicit TFormIredesCreator(QWidget* parent = nullptr);

    struct TToolPoint {
        double X = 0, Y = 0, Z = 0;
    };
    // What the form needs from the program.
    std::function<TToolPoint()> BucketPos;
    std::function<double()> AltDiff;
    std::function<std::string()> ProjectFolder;       // with its trailing separator
    std::function<void()> ReloadProject;
    std::function<std::optional<double>(const QString& prompt, double value)> EnterNumber;

    // As the operations menu opens it: only "Start Point" enabled until a start point is taken.
    void Open();

    void StartPointClick();
    void DirectionPointClick();
    // Writes the plan; its path, or nothing when it could not be written (the error is shown).
    std::optional<std::string> GenerateClick();

    double PatternOrigin[3] = {0, 0, 0};
    double PatternDirection = 0;

    QLineEdit* EditCountL = nullptr;
    QLineEdit* EditSpacing = nullptr;
    QLineEdit* EditCountS = nullptr;
    QLineEdit* EditSpacing2 = nullptr;
    QCheckBox* DualDir = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonDirection = nullptr;
    QPushButton* ButtonGenerate = nullptr;
    QPushButton* ButtonClose = nullptr;
    QLabel* LabelResult = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void EditWithKeypad(QLineEdit* edit, bool count);
};
