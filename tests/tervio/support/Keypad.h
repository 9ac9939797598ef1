// Types on the numeric keypad from inside its modal loop, as an operator would: as soon as the pad
// is up, each character of `keys` presses its key ("C" and "E" press "C" and "CE"), then OK or
// Cancel. Arm it before the action that opens the pad.
#pragma once
#include "Cal.h"
#include "ModalAnswer.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <memory>

// `prompt`, when given, receives the pad's prompt as it came up.
inline void typeOnKeypad(const QString& keys, bool ok = true, int limitMs = 10000,
                         std::shared_ptr<QString> prompt = nullptr) {
    answerModal<TFrmInmat>(
        [keys, ok, prompt](TFrmInmat& pad) {
            if (prompt) *prompt = pad.Label1->text();
            for (QChar k : keys) {
                if (k == 'C') pad.SpeedButton12->click();
                else if (k == 'E') pad.SpeedButton13->click();
                else if (k == ',') pad.LabelNum->setText(pad.LabelNum->text() + ",");   // a decimal comma, as some keyboards give
                else
                    for (QPushButton* b : pad.Buttons)
                        if (b->text() == QString(k)) b->click();
            }
            (ok ? pad.BitBtn1 : pad.BitBtn2)->click();
        },
        limitMs);
}
