// "Insert XYZ coordinates": a point entered by hand, taken from the receiver with an antenna
// height, or measured as offsets from the tool, and saved to the point log.
#pragma once
#include "PointEntry.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

class TFormEditXYZ : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditXYZ(QWidget* parent = nullptr);

    struct TSource {
        double X = 0, Y = 0, Z = 0;
    };
    std::function<TSource()> Receiver;      // the position receiver's local X, Y, Z
    std::function<TSource()> BucketPos;     // the tool point
    std::function<double()> MachineDirection;   // gon
    std::function<double()> AltDiff;
    std::function<std::optional<double>(const QString& prompt, double value)> EnterNumber;
    // The main window's "Save Position" with this form's point.
    std::function<void(double x, double y, double z)> SavePoint;
    // The log tab's caption after a value changed.
    std::function<void(const std::string& text)> LogTabText;

    double X = 0, Y = 0, Z = 0;
    double DH = 2.0;   // antenna height of "Get From the Receiver"

    void ValueButtonClick(QPushButton* button);
    void GetFromReceiverClick();
    void MeasureOffsetClick();
    void SavePointClick();

    QLabel* LabelCoordinates = nullptr;
    QLabel* LabelDH = nullptr;
    // The keypad labels of "Measuring point using A, B, dZ".
    QLabel* LabelL = nullptr;
    QLabel* LabelS = nullptr;
    QLabel* LabelDZ = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* BBValX = nullptr;
    QPushButton* BBValY = nullptr;
    QPushButton* BBValZ = nullptr;
    QPushButton* ButtonReceiver = nullptr;
    QPushButton* ButtonMeasure = nullptr;
    QPushButton* ButtonSavePoint = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowValues();
    void LayOut();
};
