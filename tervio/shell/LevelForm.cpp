/*
 * A modal dialog for picking one of six design levels and editing two stored values: the
 * compaction adjustment in whole millimetres and the variable level in metres. The two value
 * buttons open `EnterNumber`, which returns an optional number. An accepted number goes into
 * `MainSettings()`, is written to the ini file through `IniWriteLogged` with the journal file, and
 * the button texts are redrawn. `Choose` sets the title, texts and checked radio, runs the dialog
 * with `exec()`, and reads back the checked radio after "Close".
 */
#include "LevelForm.h"

#include "Cal.h"
#include "IniUtils.h"
#include "Numbers.h"
#include "SettingsRecord.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Formatted with `QString::asprintf`; "%1.0f" shows the millimetres with no decimals.
constexpr const char* kJusteringPattern = "Justering för packning %1.0f mm";
constexpr const char* kVariableLevelPattern = "Variabel nivå  %1.3f m";
constexpr std::array<const char*, 6> kLevelTexts = {"Level 1  0.000 Dekke",  "Level 2  0.090 B.lag",
                                                   "Level 3 -0.165 F.lag",  "Level 4  1.065 Av.lag",
                                                   "Level 5", "Level 6 -0.100 Variabel"};

// Nothing when `KeypadNumber` returns false; otherwise `value` as it stands after the call.
std::optional<double> askNumber(QWidget* parent, const QString& prompt, double value) {
    if (!KeypadNumber(parent, prompt, value)) return std::nullopt;
    return value;
}

}  // namespace

TFormLevel::TFormLevel(QWidget* parent, std::function<void()> updateLayout)
    : QDialog(parent), updateLayout_(std::move(updateLayout)) {
    setObjectName("FormLevel");
    setWindowTitle("Nivå");
    setModal(true);
    // The default opens the keypad; a caller may replace `EnterNumber` to supply numbers another
    // way.
    EnterNumber = [this](const QString& prompt, double value) { return askNumber(this, prompt, value); };
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(" ", this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    BBValJustering = new QPushButton(this);
    BBValJustering->setObjectName("BBValJustering");
    layout->addWidget(BBValJustering);
    BBValVariableLevel = new QPushButton(this);
    BBValVariableLevel->setObjectName("BBValVariableLevel");
    layout->addWidget(BBValVariableLevel);
    auto* group = new QGroupBox("Select level", this);
    group->setObjectName("RGLevel");
    auto* radios = new QVBoxLayout(group);
    for (size_t i = 0; i < RBLevel.size(); ++i) {
        RBLevel[i] = new QRadioButton(kLevelTexts[i], group);
        RBLevel[i]->setObjectName(QString("RBLevel%1").arg(i + 1));
        radios->addWidget(RBLevel[i]);
        // A click only sounds the key; the choice is read from the checked radio after `exec()` in
        // `Choose`.
        connect(RBLevel[i], &QRadioButton::clicked, this, [] { KeyClick(); });
    }
    layout->addWidget(group, 1);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("ButtonClose");
    close->setMinimumHeight(60);
    layout->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] {
        KeyClick();
        // The layout callback runs before `accept()`, so the main window is laid out again before
        // `Choose` returns.
        if (updateLayout_) updateLayout_();
        accept();
    });
    connect(BBValJustering, &QPushButton::clicked, this, [this] { EditJustering(); });
    connect(BBValVariableLevel, &QPushButton::clicked, this, [this] { EditVariableLevel(); });
    ShowValues();
}

void TFormLevel::ShowValues() {
    const TMainSettings& ms = MainSettings();
    // `JusteringMm` holds whole millimetres and is cast to double for the "%f" format.
    BBValJustering->setText(QString::asprintf(kJusteringPattern, static_cast<double>(ms.JusteringMm)));
    BBValVariableLevel->setText(QString::asprintf(kVariableLevelPattern, ms.OVBLevelVariable));
}

void TFormLevel::EditJustering() {
    KeyClick();
    TMainSettings& ms = MainSettings();
    const auto v = EnterNumber("Inmatning " + BBValJustering->text(), ms.JusteringMm);
    if (!v) return;
    ms.JusteringMm = SafeRound(*v);
    const TIniState& ini = IniState();
    IniWriteLogged("Common", "Justering", std::to_string(ms.JusteringMm), ini.JournalFileName, ini.IniFileName);
    ShowValues();
    // Only the adjustment calls this hook; changing the variable level does not.
    if (AdjustmentChanged) AdjustmentChanged();
}

void TFormLevel::EditVariableLevel() {
    KeyClick();
    TMainSettings& ms = MainSettings();
    const auto v = EnterNumber("Inmatning " + BBValVariableLevel->text(), ms.OVBLevelVariable);
    if (!v) return;
    ms.OVBLevelVariable = *v;   // metres in memory, millimetres in the file
    const TIniState& ini = IniState();
    // The file holds whole millimetres: 0.123 m is written as "123".
    IniWriteLogged("Profile", "OVBLevelVariable", std::to_string(SafeRound(*v * 1000.0)), ini.JournalFileName,
                   ini.IniFileName);
    ShowValues();
}

std::optional<int> TFormLevel::Choose(const std::string& title,
                                      const std::optional<std::array<std::string, 6>>& labels, int current) {
    Label1->setText(QString::fromStdString(title));
    // Given labels stay on the radios for later calls that pass none.
    if (labels)
        for (size_t i = 0; i < RBLevel.size(); ++i) RBLevel[i]->setText(QString::fromStdString((*labels)[i]));
    // A `current` outside 1..6 leaves whichever radio was checked before.
    if (current >= 1 && current <= static_cast<int>(RBLevel.size()))
        RBLevel[static_cast<size_t>(current - 1)]->setChecked(true);
    ShowValues();
    if (exec() != QDialog::Accepted) return std::nullopt;
    for (size_t i = 0; i < RBLevel.size(); ++i)
        if (RBLevel[i]->isChecked()) return static_cast<int>(i) + 1;
    // Reached when the dialog was accepted but no radio was ever checked.
    return std::nullopt;
}
