// "Message configurator": which output message, at which interval, on which receiver port. The
// caller sets and reads the three boxes' texts; the boxes take typed text as it stands.
#pragma once
#include <QDialog>

class QComboBox;

namespace vexacfg {

class TMsgInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TMsgInputForm(QWidget* parent = nullptr);

    static const QStringList& Messages();
    static const QStringList& Intervals();
    static const QStringList& Ports();

    QComboBox* ComboBox1;   // message
    QComboBox* ComboBox2;   // interval
    QComboBox* ComboBox3;   // port
};

}  // namespace vexacfg
