// The on-screen numeric keypad: touch-screen users type every number of the program on it.
#pragma once
#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QPushButton;

class TFrmInmat : public QDialog {
    Q_OBJECT
public:
    explicit TFrmInmat(QWidget* parent = nullptr);

    // The number handed in and, after OK, the number entered.
    double Value = 0;
    // The tag of the caller's number button; the keypad only carries it.
    int Tag = 0;

    QLabel* Label1 = nullptr;     // the prompt: the caption of the caller's button
    QLabel* LabelNum = nullptr;   // what has been typed
    std::array<QPushButton*, 12> Buttons{};   // Button1..Button12: ".", "0".."9", "-"
    QPushButton* SpeedButton12 = nullptr;      // "C"
    QPushButton* SpeedButton13 = nullptr;      // "CE"
    QPushButton* BitBtn1 = nullptr;            // OK
    QPushButton* BitBtn2 = nullptr;            // Cancel

    // The number a display text stands for: "," reads as ".", an empty display is 0. A text that
    // is not a number as a whole (such as "1.2.3" or "5-") keeps `previous`, so a slip of the
    // finger never turns a setting into 0.
    static double EnteredValue(const QString& display, double previous);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Append(const QString& text);
    void Accept();
};

// Shows the keypad modally with `prompt` above the display. On OK `value` becomes the number
// entered and the result is true; on Cancel `value` is left as it was.
bool KeypadNumber(QWidget* parent, const QString& prompt, double& value, int tag = 0);
