// The port chooser "Select serial port": one line per device that libSatio lists. The caller
// gives the lines each time the dialog is shown (the list is read afresh then) and reads the
// selected line after "Select".
#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;

namespace vexacfg {

class TSerialSetup : public QDialog {
    Q_OBJECT
public:
    explicit TSerialSetup(QWidget* parent = nullptr);
    // Replaces the list and selects its first line.
    void SetLines(const QStringList& lines);
    // The selected line; empty when none is.
    QString SelectedLine() const;

private:
    QListWidget* list_;
};

}  // namespace vexacfg
