#include "StatusWindowForm.h"

#include "IniUtils.h"
#include "StatusGuidance.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {
QLabel* MakeLabel(QWidget* parent, QLayout* layout, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    layout->addWidget(label);
    return label;
}
}  // namespace

TStatusWindowForm::TStatusWindowForm(TStatusGuidance& guidance, std::string iniFile, QWidget* parent)
    : TChildForm(parent, Qt::Window | Qt::FramelessWindowHint), Guidance(guidance), IniFile(std::move(iniFile)) {
    setObjectName("KartaForm");
    setWindowTitle("Status");
    resize(kClientWidth, kClientHeight);
    setMinimumSize(480, 600);
    setMaximumSize(600, 800);
    auto* layout = new QVBoxLayout(this);
    // The margins take the allowance between the window and its groups, so that the groups fit.
    layout->setContentsMargins(kBorderAllowance / 2, 6, kBorderAllowance - kBorderAllowance / 2, 6);

    QFont big("Arial Black");
    big.setPixelSize(27);
    big.setBold(true);
    LabelDz = MakeLabel(this, layout, "LabelDz", "dZ -99.99 m");
    LabeldSida = MakeLabel(this, layout, "LabeldSida", "-99.99 m");
    for (QLabel* l : {LabelDz, LabeldSida}) {
        l->setFont(big);
        l->setStyleSheet("color: white; background: black;");
    }

    GroupBoxMc = new QGroupBox("MACHINE CONTROL SYSTEM", this);
    GroupBoxMc->setObjectName("GroupBoxMc");
    auto* mc = new QVBoxLayout(GroupBoxMc);
    LabelTestOndrelIn = MakeLabel(GroupBoxMc, mc, "LabelTestOndrelIn", "From machine control system.row1");
    LabelTestOndrelInAPp = MakeLabel(GroupBoxMc, mc, "LabelTestOndrelInAPp", "From machine control system.row2");
    LabelFromMachineControl3 = MakeLabel(GroupBoxMc, mc, "LabelFromMachineControl3", "From machine control system.row3");
    LabelMachineControl4 = MakeLabel(GroupBoxMc, mc, "LabelMachineControl4", "From machine control system.row4");
    LabelToMachineControl1 = MakeLabel(GroupBoxMc, mc, "LabelToMachineControl1", "To machine control.row1");
    LabelToMachineControl2 = MakeLabel(GroupBoxMc, mc, "LabelToMachineControl2", "To Machine control.row2");
    layout->addWidget(GroupBoxMc);

    LabelXYZPos = MakeLabel(this, layout, "LabelXYZPos", "");
    QFont mid = LabelXYZPos->font();
    mid.setPixelSize(16);
    LabelXYZPos->setFont(mid);
    LabelHLD = MakeLabel(this, layout, "LabelHLD", "");
    LabelHLD->hide();

    GroupBoxGPS = new QGroupBox("GPS AND COM PORTS", this);
    GroupBoxGPS->setObjectName("GroupBoxGPS");
    auto* gps = new QVBoxLayout(GroupBoxGPS);
    LabelGPS = MakeLabel(GroupBoxGPS, gps, "LabelGPS", "");
    LabelFixStatus = MakeLabel(GroupBoxGPS, gps, "LabelFixStatus", "");
    LabelComPort = MakeLabel(GroupBoxGPS, gps, "LabelComPort", "");
    LabelGPSRow1 = MakeLabel(GroupBoxGPS, gps, "LabelGPSRow1", "");
    LabelGPSRow2 = MakeLabel(GroupBoxGPS, gps, "LabelGPSRow2", "");
    LabelHalvoricRow1 = MakeLabel(GroupBoxGPS, gps, "LabelHalvoricRow1", "");
    LabelHalvoricRow2 = MakeLabel(GroupBoxGPS, gps, "LabelHalvoricRow2", "");
    LabelTM = MakeLabel(GroupBoxGPS, gps, "LabelTM", "");
    LabelGeoidModel = MakeLabel(GroupBoxGPS, gps, "LabelGeoidModel", "Geoid model");
    layout->addWidget(GroupBoxGPS);

    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Button1->setFixedHeight(57);
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &TStatusWindowForm::Button1Click);

    for (QLabel* l : {LabelToMachineControl1, LabelGPSRow1, LabelGPSRow2, LabelHalvoricRow1, LabelHalvoricRow2})
        l->installEventFilter(this);
    ShowTexts();
}

bool TStatusWindowForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LabelToMachineControl1) {
            Guidance.RequestQAPB();
            return true;
        }
        if (watched == LabelGPSRow1 || watched == LabelGPSRow2 || watched == LabelHalvoricRow1 ||
            watched == LabelHalvoricRow2) {
            LabelGPSRow1Click();
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TStatusWindowForm::ShowTexts() {
    const TStatusTexts& t = Guidance.Texts;
    LabelDz->setText(QString::fromStdString(t.LabelDz));
    LabeldSida->setText(QString::fromStdString(t.LabeldSida));
    LabelFromMachineControl3->setText(QString::fromStdString(t.LabelFromMachineControl3));
    LabelMachineControl4->setText(QString::fromStdString(t.LabelMachineControl4));
    LabelToMachineControl1->setText(QString::fromStdString(t.LabelToMachineControl1));
    LabelXYZPos->setText(QString::fromStdString(t.LabelXYZPos));
    LabelGeoidModel->setText(QString::fromStdString(t.LabelGeoidModel));
}

void TStatusWindowForm::FormShow(const QRect& mainWindowGeometry) {
    setGeometry(mainWindowGeometry);
    // The window keeps within its own size limits whatever the main window's size; the groups and
    // the button follow the window's width, not the main window's.
    const int inner = std::clamp(mainWindowGeometry.width(), minimumWidth(), maximumWidth()) - kBorderAllowance;
    GroupBoxMc->setFixedWidth(inner);
    GroupBoxGPS->setFixedWidth(inner);
    Button1->setFixedWidth(inner);
    show();
}

void TStatusWindowForm::LabelGPSRow1Click() {
    std::array<std::string, 4> rows = {LabelGPSRow1->text().toStdString(), LabelGPSRow2->text().toStdString(),
                                       LabelHalvoricRow1->text().toStdString(),
                                       LabelHalvoricRow2->text().toStdString()};
    DumpStatusRows(rows, IniFile);
    LabelGPSRow1->setText(QString::fromStdString(rows[0]));
    LabelGPSRow2->setText(QString::fromStdString(rows[1]));
}

void TStatusWindowForm::Button1Click() {
    KeyClick();
    setWindowState(Qt::WindowNoState);
    hide();
}
