/*
 * Builds the settings dialog in code: a three-row grid of six signal check boxes, an
 * elevation-mask combo box below them, and OK and CANCEL on the last row. SetSignals and Signals
 * index boxes_ in the order the boxes are created here, so the captions and that order must stay
 * in step. The checks and the selected elevation set here are only defaults that the setters
 * overwrite.
 */
#include "Reciversettingsform.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vexacfg {

TReceiverSettings::TReceiverSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReceiverSettings"));
    setWindowTitle(QStringLiteral("Receiver settings"));
    // CustomizeWindowHint drops the default title-bar buttons, so only the title shows.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    ApplyBlackToolLook(this);

    auto* grid = new QGridLayout(this);
    const char* captions[] = {"GPS L1", "GPS L2", "GPS L2C", "GPS L5", "GLONASS", "SBAS"};
    const bool checked[] = {true, true, true, false, true, false};
    // Box i goes to row i/2, column i%2; box 3 (GPS L5), for example, lands at row 1, column 1.
    // This fills rows 0 to 2, which is why the label takes row 3 and the buttons row 4.
    for (int i = 0; i < 6; ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(captions[i]), this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        box->setChecked(checked[i]);
        box->setPalette(palette());
        grid->addWidget(box, i / 2, i % 2);
        boxes_[static_cast<std::size_t>(i)] = box;
    }
    // L5 and GLONASS exclude each other: checking one clears the other.
    connect(boxes_[3], &QCheckBox::clicked, this, [this](bool on) { if (on) boxes_[4]->setChecked(false); });
    // clicked comes only from the user, not from setChecked, so SetSignals can check both L5 and
    // GLONASS without either clearing the other.
    connect(boxes_[4], &QCheckBox::clicked, this, [this](bool on) { if (on) boxes_[3]->setChecked(false); });

    auto* label = new QLabel(QStringLiteral("Elevation mask:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    elevation_ = new QComboBox(this);
    elevation_->setObjectName(QStringLiteral("ComboBox1"));
    // The items are "0" to "20" at indices 0 to 20, then "25", "30" and "40" at 21 to 23; index 1
    // selects "1".
    for (int i = 0; i <= 20; ++i) elevation_->addItem(QString::number(i));
    elevation_->addItems({QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("40")});
    elevation_->setCurrentIndex(1);
    grid->addWidget(label, 3, 0);
    grid->addWidget(elevation_, 3, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(ok, 4, 0);
    grid->addWidget(cancel, 4, 1);
    KeepKeyboard(this);
}

void TReceiverSettings::SetSignals(const std::array<bool, 6>& on) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked(on[i]);
}

std::array<bool, 6> TReceiverSettings::Signals() const {
    std::array<bool, 6> on{};
    for (std::size_t i = 0; i < boxes_.size(); ++i) on[i] = boxes_[i]->isChecked();
    return on;
}

void TReceiverSettings::SetElevation(const QString& value) {
    // An exact match is needed: "15" is found at index 15, while "35" is appended as item 24 and
    // selected. A later call with "35" finds that item and adds no second one.
    int index = elevation_->findText(value, Qt::MatchExactly);
    if (index < 0) {
        elevation_->addItem(value);
        index = elevation_->count() - 1;
    }
    elevation_->setCurrentIndex(index);
}

// This may be a value that SetElevation appended rather than one of the built-in items.
QString TReceiverSettings::Elevation() const { return elevation_->currentText(); }

}  // namespace vexacfg
