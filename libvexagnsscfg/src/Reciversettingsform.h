// "Receiver settings": the signals the receiver uses and its elevation mask. The caller fills the
// dialog each time it is shown and reads it back after "OK".
#pragma once
#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;

namespace vexacfg {

class TReceiverSettings : public QDialog {
    Q_OBJECT
public:
    explicit TReceiverSettings(QWidget* parent = nullptr);
    // The check boxes in the order L1, L2, L2C, L5, GLONASS, SBAS.
    void SetSignals(const std::array<bool, 6>& on);
    std::array<bool, 6> Signals() const;
    // Selects the value's item; a value the list does not hold is added to it and selected.
    void SetElevation(const QString& value);
    QString Elevation() const;

private:
    std::array<QCheckBox*, 6> boxes_{};
    QComboBox* elevation_;
};

}  // namespace vexacfg
