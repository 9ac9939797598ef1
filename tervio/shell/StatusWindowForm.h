// The status window ("Status"): the dZ and side distance of the machine-control system, the rows
// to and from the machine-control program, the measuring point, the receiver and port rows and
// the geoid line. A thin view over TStatusGuidance: the main window calls ShowTexts after each
// guidance step; the once-a-second step fills the receiver rows.
#pragma once
#include "ChildForm.h"

#include <string>

#include <QLabel>

class QGroupBox;
class QPushButton;
class TStatusGuidance;

// The receiver line as shown in `width` pixels and at most `maxLines` lines: broken at spaces and
// within the device names (the word after "GNSS1: " and "GNSS2: ") after a '/', '-' or '_'. A line
// that needs more lines has its names shortened in their middle, so that each keeps both ends
// (maker and serial number of a /dev/serial/by-id/... link) and the reason a port did not open
// stays whole.
QString ReceiverLineShown(const QString& line, const QFont& font, int width, int maxLines);

// The status window's receiver line (`LabelComPort`): text() keeps the whole line; it is drawn as
// ReceiverLineShown lays it out, and the label takes the height of the lines it shows.
class TReceiverLineLabel : public QLabel {
public:
    static constexpr int kMaxLines = 3;

    explicit TReceiverLineLabel(QWidget* parent);
    // At most `lines` lines (1 to kMaxLines), the room its window has for it.
    void SetLines(int lines);
    // Its height in `width` pixels when it shows at most `lines` lines.
    int HeightFor(int width, int lines) const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString Shown(int width) const;

    int Lines = kMaxLines;
};

// A row of the status window that takes no room while it has no text, so that the rows with
// something to say, the receiver line above all, have the window's height.
class TStatusRowLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the receiver line as many lines as the room the other rows leave it.
    void FitReceiverLine();
    void LabelGPSRow1Click();
    void Button1Click();

    TReceiverLineLabel* ReceiverLine = nullptr;   // LabelComPort
    TStatusGuidance& Guidance;
    std::string IniFile;
};
