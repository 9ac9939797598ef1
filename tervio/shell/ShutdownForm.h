// The shut-down dialog shown by Escape in the main window: Shutdown, Exit or Cancel.
#pragma once
#include <QDialog>

class Tformshutdown : public QDialog {
    Q_OBJECT
public:
    // Results: Shutdown runs the shut-down command, Exit leaves the program, Cancel does nothing.
    enum Result { Cancel = 0, Shutdown = 1, Exit = 2 };
    explicit Tformshutdown(QWidget* parent = nullptr);
};
