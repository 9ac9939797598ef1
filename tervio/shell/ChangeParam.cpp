/*
 * A dialog that shows the three plane offsets and the height offset of the shared transformation
 * state as value buttons. Each button asks the host for a number, stores it in the state at once
 * and writes it into the coordinate-system file named by the host. Calibrate asks for one known X,
 * Y and Z, derives new plane offsets from the receiver's current position and, after a Yes, stores
 * all three. showValues re-reads the state on each show requested by the program and after every
 * calibration, so the buttons follow changes made elsewhere.
 */
#include "ChangeParam.h"

#include "IniUtils.h"
#include "Transformation.h"

#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <filesystem>

// Worked example: known X 100, current X 103 read with offset 1 in force. The raw position is 102,
// so the new offset is 100 − 102 = −2.
TWorldXYZ CalibratedOffsets(const TWorldXYZ& known, const TWorldXYZ& current, const TWorldXYZ& inForce) {
    // The position without the offsets in force, so that it does not matter whether a new
    // position arrived since they were last changed.
    return {known.X - (current.X - inForce.X), known.Y - (current.Y - inForce.Y), known.Z - (current.Z - inForce.Z)};
}

TFormChangeParam::TFormChangeParam(TChangeParamHost host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
    setObjectName("FormChangeParam");
    setWindowTitle("Edit coordinate transformation");
    auto* layout = new QVBoxLayout(this);
    const auto value = [&](const char* name, const char* pattern) {
        auto* b = new TBitBtnValueButton(pattern, this);
        b->setObjectName(name);
        layout->addWidget(b);
        return b;
    };
    BBValPlanX = value("BBValPlanX", "offset X north %1.3f m");
    BBValPlanY = value("BBValPlanY", "offset Y east %1.3f m");
    BBValPlanZ = value("BBValPlanZ", "offset Z height %1.3f m");
    BBValAltDiff = value("BBValAltDiff", "offset dZ %1.3f m");
    ButtonCalibrate = new QPushButton("Calibrate XYZ", this);
    ButtonCalibrate->setObjectName("ButtonCalibrate");
    layout->addWidget(ButtonCalibrate);
    ButtonClose = new QPushButton("Close", this);
    ButtonClose->setObjectName("ButtonClose");
    layout->addWidget(ButtonClose);

    // The lambdas hold a reference to the live state, so each edit changes the transformation in
    // force, not a copy.
    TTransformationState& t = Transformation();
    connect(BBValPlanX, &QPushButton::clicked, this, [this, &t] { editValue(BBValPlanX, t.PlanX, "PlanXYZDiff", "PlanX"); });
    connect(BBValPlanY, &QPushButton::clicked, this, [this, &t] { editValue(BBValPlanY, t.PlanY, "PlanXYZDiff", "PlanY"); });
    connect(BBValPlanZ, &QPushButton::clicked, this, [this, &t] { editValue(BBValPlanZ, t.PlanZ, "PlanXYZDiff", "PlanZ"); });
    connect(BBValAltDiff, &QPushButton::clicked, this,
            [this, &t] { editValue(BBValAltDiff, t.TranslationParams.AltDiff, "AltDiff", "AltDiff"); });
    connect(ButtonCalibrate, &QPushButton::clicked, this, [this] { ButtonCalibrateClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        KeyClick();
        accept();
    });
}

void TFormChangeParam::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) showValues();
}

void TFormChangeParam::showValues() {
    const TTransformationState& t = Transformation();
    BBValPlanX->SetNewValue(t.PlanX);
    BBValPlanY->SetNewValue(t.PlanY);
    BBValPlanZ->SetNewValue(t.PlanZ);
    BBValAltDiff->SetNewValue(t.TranslationParams.AltDiff);
}

bool TFormChangeParam::write(const char* section, const char* key, double value) {
    const std::string file = host_.FileName ? host_.FileName() : std::string();
    // Writing into a missing file would make a coordinate-system file without a transformation,
    // which refuses every position at the next load: the value holds for this run only.
    std::error_code ec;
    // An empty name, a missing path and a directory all count as missing.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        QMessageBox box(QMessageBox::Warning, "Warning",
                        QString::fromStdString("No coordinate system file " + file +
                                               ": the offset applies until the next start and is not stored."),
                        QMessageBox::Ok, this);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return false;
    }
    // Four decimals are stored, e.g. 1.23456 is written as "1.2346". The write goes through the
    // journal file as well.
    IniWriteLogged(section, key, QString::asprintf("%.4f", value).toStdString(), IniState().JournalFileName, file);
    return true;
}

void TFormChangeParam::editValue(TBitBtnValueButton* button, double& variable, const char* section, const char* key) {
    KeyClick();
    // The button's caption is the prompt and its value the starting number. A cancel or an unset
    // callback yields nullopt and changes nothing.
    const auto v = host_.EnterValue ? host_.EnterValue(button->text(), button->Value()) : std::nullopt;
    if (!v) return;
    // The state takes the value before the write, so a failed write still leaves it in force for
    // this run, as the warning says.
    button->SetNewValue(*v);
    variable = *v;
    write(section, key, variable);
}

void TFormChangeParam::ButtonCalibrateClick() {
    KeyClick();
    TTransformationState& t = Transformation();
    // The offsets in force are taken before the prompts, because CalibratedOffsets must remove
    // exactly those from the current position.
    const TWorldXYZ kept{t.PlanX, t.PlanY, t.PlanZ};
    TWorldXYZ known;
    const std::pair<const char*, double TWorldXYZ::*> prompts[] = {
        {"Enter known X", &TWorldXYZ::X}, {"Enter known Y", &TWorldXYZ::Y}, {"Enter known Z", &TWorldXYZ::Z}};
    for (const auto& [label, to] : prompts) {
        // Each prompt starts at 0, and any cancel leaves the state and the file untouched.
        const auto v = host_.EnterValue ? host_.EnterValue(label, 0) : std::nullopt;
        if (!v) return;
        known.*to = *v;
    }
    // Without a position callback the current position counts as the origin.
    const TWorldXYZ current = host_.CurrentPosition ? host_.CurrentPosition() : TWorldXYZ{};
    const TWorldXYZ offsets = CalibratedOffsets(known, current, kept);
    QMessageBox box(QMessageBox::Question, "Calibrate XYZ",
                    QString::asprintf("Offsets: X:%.2f Y:%.3f Z:%.3f Save?", offsets.X, offsets.Y, offsets.Z),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setWindowModality(Qt::ApplicationModal);
    if (box.exec() == QMessageBox::Yes) {
        t.PlanX = offsets.X;
        t.PlanY = offsets.Y;
        t.PlanZ = offsets.Z;
        // If the first write finds no file, the other two are skipped, so the warning appears
        // once; the state keeps the new offsets.
        if (write("PlanXYZDiff", "PlanX", t.PlanX)) {
            write("PlanXYZDiff", "PlanY", t.PlanY);
            write("PlanXYZDiff", "PlanZ", t.PlanZ);
        }
    }
    // This also runs after No, when the state is unchanged, to refresh the buttons.
    showValues();
}
