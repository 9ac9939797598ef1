/*
 * Builds the "Select serial port" dialog: a list that the caller fills through SetLines, and a
 * Select/Cancel button row whose accepted and rejected signals close the dialog. After it closes,
 * SelectedLine reads the choice.
 */
#include "SerialConf.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ToolPlacement.h"

namespace vexacfg {

TSerialSetup::TSerialSetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SerialSetup"));
    setWindowTitle(QStringLiteral("Select serial port"));
    // CustomizeWindowHint with only WindowTitleHint shows a title bar without the system close,
    // minimize or maximize buttons. Select and Cancel are then the only ways out, and the dialog
    // stays above its parent.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 195, 22));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"), 10);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    resize(394, 249);

    auto* column = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    column->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    // AcceptRole makes this button emit the box's accepted signal, which is connected to accept
    // below. Being the default button, Enter picks the current line.
    auto* select = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    select->setObjectName(QStringLiteral("BitBtn1"));
    select->setDefault(true);
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    OpenCentred(this);
}

void TSerialSetup::SetLines(const QStringList& lines) {
    list_->clear();
    list_->addItems(lines);
    // Preselecting row 0 lets an immediate Select return the first device. An empty list leaves
    // nothing current, so SelectedLine then returns an empty string.
    if (!lines.isEmpty()) list_->setCurrentRow(0);
}

QString TSerialSetup::SelectedLine() const {
    const QListWidgetItem* item = list_->currentItem();
    // A current item can exist while deselected (for example after a ctrl-click), so both checks
    // are needed before its text counts as the choice.
    return item && item->isSelected() ? item->text() : QString();
}

}  // namespace vexacfg
