// The status window ("Status"): the dZ and side distance of the machine-control system, the rows
// to and from the machine-control program, the measuring point, the receiver and port rows and
// the geoid line. A thin view over TStatusGuidance: the main window calls ShowTexts after each
// guidance step; the once-a-second step fills the receiver rows.
#pragma once
#include "ChildForm.h"

#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class TStatusGuidance;

class TStatusWindowForm : public TChildForm {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 485, kClientHeight = 594;
    static constexpr int kBorderAllowance = 15;   // the groups and the Close button are this much narrower

    TStatusWindowForm(TStatusGuidance& guidance, std::string iniFile, QWidget* parent = nullptr);

    // The guidance texts into the labels.
    void ShowTexts();
    // Takes the main window's place and size.
    void FormShow(const QRect& mainWindowGeometry);

    QLabel *LabelDz, *LabeldSida;
    QGroupBox* GroupBoxMc;
    QLabel *LabelTestOndrelIn, *LabelTestOndrelInAPp, *LabelFromMachineControl3, *LabelMachineControl4;
    QLabel *LabelToMachineControl1, *LabelToMachineControl2;
    QLabel* LabelXYZPos;
    QLabel* LabelHLD;   // hidden: direction, dZ and slope of the guidance step
    QGroupBox* GroupBoxGPS;
    QLabel *LabelGPS, *LabelFixStatus, *LabelComPort, *LabelGPSRow1, *LabelGPSRow2, *LabelHalvoricRow1,
        *LabelHalvoricRow2, *LabelTM;
    QLabel* LabelGeoidModel;
    QPushButton* Button1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LabelGPSRow1Click();
    void Button1Click();

    TStatusGuidance& Guidance;
    std::string IniFile;
};
