// What the program's windows beside the main window share: every key that reaches one of them
// goes to the main window's key handler, so that the keyboard (the simulated machine, the save
// and shut-down keys) drives the program whichever window the operator last touched. The window
// keeps the keyboard: its buttons are touched, never focused, so that no button takes the arrow
// keys to move the focus or Space as a press. A widget that takes keys for itself (a text field)
// keeps them; the keys it leaves reach the window and so the main window.
#pragma once
#include <QWidget>

#include <functional>

class TChildForm : public QWidget {
public:
    using KeyHandler = std::function<void(int key, Qt::KeyboardModifiers shift)>;

    explicit TChildForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {}, KeyHandler formKeyDown = {});

    // The main window's key handler; without one a key goes on to the parent as Qt does.
    void SetFormKeyDown(KeyHandler formKeyDown) { formKeyDown_ = std::move(formKeyDown); }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    KeyHandler formKeyDown_;
};
