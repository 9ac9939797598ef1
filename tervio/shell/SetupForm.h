// "Create profile": two points and six profile dimensions make a small DXF design surface in the
// project folder, which is loaded and guided on at once. The points are typed in, picked in a
// view (the dialog closes while the operator clicks a marker) or chosen from the marker list.
#pragma once
#include "MainLayout.h"
#include "ProfileSetup.h"

#include <QDialog>
#include <QPushButton>

#include <array>
#include <functional>
#include <optional>

class QLabel;

// A push button that shows its value through its caption pattern.
class TBitBtnValueButton : public QPushButton {
    Q_OBJECT
public:
    TBitBtnValueButton(const QString& pattern, QWidget* parent);
    void SetNewValue(double v);
    double Value() const { return value_.Value; }

private:
    TBitBtnValue value_;
};

struct TSetupHost {
    std::function<std::string()> ProjectFolder;   // LastFilePath
    std::function<std::string()> MachineID;
    std::function<std::string()> IniFile, JournalFile;
    // Keypad: a number for (label, current value); nothing on cancel.
    std::function<std::optional<double>(const std::string& label, double value)> EnterValue;
    // The point markers of the scene and the name (without folder) of a file number.
    std::function<std::vector<TMarkerView>()> Markers;
    std::function<std::string(int fileNo)> FileName;
    // The list chooser with its label set; the chosen line or nothing.
    std::function<std::optional<std::string>(const std::vector<std::string>& lines)> ChooseLine;
    // The picked reference-line nodes in world coordinates (node 0 and 1), when there.
    std::function<std::optional<TWorldXYZ>(int node)> PickedNode;
    std::function<int&()> ProfilePickState;
    std::function<bool&()> MeasureMode;
    // Reloads the project and makes the written file the guiding one.
    std::function<void(const std::string& path)> LoadAndGuide;
    std::function<void(const std::string& text)> Error;
};

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    TFormSetup(TSetupHost host, QWidget* parent = nullptr);

    // The user chooses one point marker of the scene (id -1 and zeros on cancel).
    TXyzId ReturnXYZfromCodeList();

    std::array<TBitBtnValueButton*, 6> Profile{};   // L1, L2, L2U, R1, R2, R2U (mm)
    std::array<TBitBtnValueButton*, 3> Point1{}, Point2{};
    QPushButton *ButtonSetDitch = nullptr, *ButtonExit = nullptr, *ButtonMeas = nullptr;
    QPushButton *ButtonPickPoint1 = nullptr, *ButtonPickPoint2 = nullptr;
    QPushButton *ButtonPickList1 = nullptr, *ButtonPickList2 = nullptr;

    void Button1Click();
    void ButtonExitClick();
    void ButtonMeasClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BBValClick(TBitBtnValueButton* b, int profileIndex);
    void PickList(std::array<TBitBtnValueButton*, 3>& point);
    void SetPoint(std::array<TBitBtnValueButton*, 3>& point, const TWorldXYZ& p);
    TWorldXYZ PointOf(const std::array<TBitBtnValueButton*, 3>& point) const;
    TSetupHost host_;
};
