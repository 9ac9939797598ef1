/*
 * Provides the numeric keypad dialog and KeypadNumber, which shows it modally for one value. Each
 * digit, point or sign key appends its caption to the LabelNum display. C clears the display, CE
 * removes its last character, OK parses it into Value, and Cancel rejects. The display is cleared
 * on each show. KeypadNumber copies the caller's value in and copies the result back only when OK
 * is pressed.
 */
#include "Cal.h"

#include "IniUtils.h"
#include "Localisation.h"
#include "Numbers.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A key's index i also gives its object name, Button(i + 1), so "." is Button1 and "-" is
// Button12.
constexpr std::array<const char*, 12> kKeyCaptions = {".", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-"};
// Where each key sits on the pad (row, column), in the order of kKeyCaptions: the usual
// 7-8-9 on top, the sign, zero and point on the bottom row.
constexpr std::array<std::pair<int, int>, 12> kKeyPlaces = {{{3, 2}, {3, 1}, {2, 0}, {2, 1}, {2, 2}, {1, 0}, {1, 1},
                                                             {1, 2}, {0, 0}, {0, 1}, {0, 2}, {3, 0}}};

// With autoDefault off, a focused key is not made the dialog's default button, so Enter does not
// press it.
QPushButton* PadButton(const QString& caption, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(64, 56);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TFrmInmat::TFrmInmat(QWidget* parent) : QDialog(parent) {
    setObjectName("FrmInmat");
    setWindowTitle("Numpad");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setModal(true);
    setStyleSheet("QDialog { background: black; } QLabel#Label1 { color: white; }"
                  "QLabel#LabelNum { background: white; color: black; font-size: 20pt; padding: 4px; }"
                  "QPushButton { font-size: 16pt; }");
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel("text:", this);
    Label1->setObjectName("Label1");
    layout->addWidget(Label1);
    LabelNum = new QLabel(this);
    LabelNum->setObjectName("LabelNum");
    LabelNum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelNum->setMinimumHeight(40);
    layout->addWidget(LabelNum);

    auto* grid = new QGridLayout;
    // Buttons, kKeyCaptions and kKeyPlaces are indexed by the same i, so Buttons must not hold
    // more than 12 entries.
    for (size_t i = 0; i < Buttons.size(); ++i) {
        Buttons[i] = PadButton(kKeyCaptions[i], QString("Button%1").arg(i + 1), this);
        grid->addWidget(Buttons[i], kKeyPlaces[i].first, kKeyPlaces[i].second);
        // i is captured by value, so each key appends its own caption.
        connect(Buttons[i], &QPushButton::clicked, this, [this, i] { Append(kKeyCaptions[i]); });
    }
    SpeedButton12 = PadButton("C", "SpeedButton12", this);
    SpeedButton13 = PadButton("CE", "SpeedButton13", this);
    BitBtn1 = PadButton("OK", "BitBtn1", this);
    BitBtn2 = PadButton("Cancel", "BitBtn2", this);
    // Column 3 holds the control keys, beside the three digit columns.
    grid->addWidget(SpeedButton12, 0, 3);
    grid->addWidget(SpeedButton13, 1, 3);
    grid->addWidget(BitBtn1, 2, 3);
    grid->addWidget(BitBtn2, 3, 3);
    layout->addLayout(grid);

    connect(SpeedButton12, &QPushButton::clicked, this, [this] {
        KeyClick();
        LabelNum->clear();
    });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] {
        KeyClick();
        QString t = LabelNum->text();
        // chop on an empty display leaves it empty.
        t.chop(1);
        LabelNum->setText(t);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        KeyClick();
        reject();
    });
}

double TFrmInmat::EnteredValue(const QString& display, double previous) {
    QString text = display;
    // A comma counts as a decimal point. An empty display gives 0, not the previous value. Text
    // that ParseDecimal rejects returns previous.
    text.replace(',', '.');
    if (text.isEmpty()) return 0;
    double v = 0;
    const std::string s = text.toStdString();
    return platform::ParseDecimal(s, v, platform::kPlainDecimal) ? v : previous;
}

void TFrmInmat::Append(const QString& text) {
    KeyClick();
    LabelNum->setText(LabelNum->text() + text);
}

void TFrmInmat::Accept() {
    KeyClick();
    // Value holds the caller's value from before exec, so an entry that does not parse returns it
    // unchanged.
    Value = EnteredValue(LabelNum->text(), Value);
    accept();
}

void TFrmInmat::showEvent(QShowEvent* event) {
    // Each show starts from an empty display, even when the dialog is reused.
    LabelNum->clear();
    QDialog::showEvent(event);
}

// Enter moves on to the next key instead of closing the pad: a dialog would otherwise take it as
// OK on whatever key had the focus.
void TFrmInmat::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool KeypadNumber(QWidget* parent, const QString& prompt, double& value, int tag) {
    // A new pad is built on the stack for every call and destroyed on return.
    TFrmInmat pad(parent);
    // The keypad is made for each entry: the language in use is applied to it here.
    if (const TLanguageState& language = LanguageState(); language.LanguageIni)
        TranslateForm({&pad}, *language.LanguageIni, QString::fromStdString(language.UiFontName), language.FontSizeModifier);
    pad.Value = value;
    pad.Tag = tag;
    pad.Label1->setText(prompt);
    // On Cancel or a closed window, value is left untouched and false is returned.
    if (pad.exec() != QDialog::Accepted) return false;
    value = pad.Value;
    return true;
}
