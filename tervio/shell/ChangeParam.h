// "Edit coordinate transformation": the plane offsets and the height offset of the default
// coordinate-system file, typed in or calibrated from one known point.
#pragma once
#include "SetupForm.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

struct TChangeParamHost {
    std::function<std::optional<double>(const QString& label, double value)> EnterValue;
    // The local position of the position receiver (plane offsets included).
    std::function<TWorldXYZ()> CurrentPosition;
    // The default coordinate-system file that the offsets are written to.
    std::function<std::string()> FileName;
};

// The plane offsets that make `current` (taken with the offsets `inForce`) read as `known`.
TWorldXYZ CalibratedOffsets(const TWorldXYZ& known, const TWorldXYZ& current, const TWorldXYZ& inForce);

class TFormChangeParam : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangeParam(TChangeParamHost host, QWidget* parent = nullptr);

    TBitBtnValueButton *BBValPlanX = nullptr, *BBValPlanY = nullptr, *BBValPlanZ = nullptr, *BBValAltDiff = nullptr;
    QPushButton *ButtonCalibrate = nullptr, *ButtonClose = nullptr;

    void ButtonCalibrateClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void editValue(TBitBtnValueButton* button, double& variable, const char* section, const char* key);
    void showValues();
    // False (and said) when the file is missing.
    bool write(const char* section, const char* key, double value);

    TChangeParamHost host_;
};
