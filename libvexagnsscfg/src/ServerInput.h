// "Ntrip server settings": one NTRIP source entry. The caller fills the controls, shows the
// dialog and reads them back after "Save". The source password is masked unless revealed.
#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vexacfg {

class TServerInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TServerInputForm(QWidget* parent = nullptr);

    static const QStringList& Corrections();

    QLineEdit* Edit1;   // name
    QLineEdit* Edit2;   // host
    QLineEdit* Edit3;   // port
    QLineEdit* Edit4;   // mountpoint
    QLineEdit* Edit5;   // source password
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
};

}  // namespace vexacfg
