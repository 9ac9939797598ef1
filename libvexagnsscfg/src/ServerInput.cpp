/*
 * Builds the settings dialog for one NTRIP source as a grid: captions in column 0, five line edits
 * and the correction combo in column 1, the autoconnect box beneath, and Save and Cancel mapped to
 * accept and reject. The caller reads the public widget pointers once the dialog is accepted.
 */
#include "ServerInput.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vexacfg {

// One list, built on first call and shared by every dialog; the combo shows its items in this
// order.
const QStringList& TServerInputForm::Corrections() {
    static const QStringList corrections = {"CMR/CMR+", "RTCM 3.x", "NCT", "RTCM 2.x"};
    return corrections;
}

TServerInputForm::TServerInputForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerInputForm"));
    setWindowTitle(QStringLiteral("Ntrip server settings"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ApplyBlackToolLook(this);
    resize(307, 252);

    auto* grid = new QGridLayout(this);
    const char* captions[] = {"Name:", "Host:", "Port:", "Mountpoint:", "Password:", "Correction:"};
    QLineEdit* edits[5] = {};
    // Six captions but five edits: rows 0 to 4 get a caption and an edit, while row 5 breaks after
    // its caption so that column 1 stays free for the combo.
    for (int i = 0; i < 6; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(captions[i]), this);
        caption->setObjectName(QStringLiteral("StaticText%1").arg(i + 1));
        grid->addWidget(caption, i, 0);
        if (i == 5) break;
        edits[i] = new QLineEdit(this);
        edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        grid->addWidget(edits[i], i, 1);
    }
    // Row order fixes the mapping: row 0 name, 1 host, 2 port, 3 mountpoint, 4 password.
    Edit1 = edits[0];
    Edit2 = edits[1];
    Edit3 = edits[2];
    Edit4 = edits[3];
    Edit5 = edits[4];
    // The source password is a secret: shown only while the user asks to see it.
    Edit5->setEchoMode(QLineEdit::Password);
    // A checkable action at the edit's trailing edge; each toggle switches the echo mode, so a
    // checked action shows the password and an unchecked one masks it.
    QAction* reveal = Edit5->addAction(QIcon(), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("RevealPassword"));
    reveal->setText(QStringLiteral("Show"));
    reveal->setCheckable(true);
    connect(reveal, &QAction::toggled, this,
            [this](bool on) { Edit5->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(Corrections());
    // The first item is selected, so a dialog the caller does not fill starts on CMR.
    ComboBox1->setCurrentText(QStringLiteral("CMR/CMR+"));
    grid->addWidget(ComboBox1, 5, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Autoconnect on startup"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(CheckBox1, 6, 1);

    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("Button1"));
    // As the default button, Save is what Enter in an edit presses, so Enter accepts the dialog.
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(save, 7, 0);
    grid->addWidget(cancel, 7, 1);
    OpenCentred(this);
}

}  // namespace vexacfg
