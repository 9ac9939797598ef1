#include "ChildForm.h"

#include <QAbstractButton>
#include <QKeyEvent>

TChildForm::TChildForm(QWidget* parent, Qt::WindowFlags flags, KeyHandler formKeyDown)
    : QWidget(parent, flags), formKeyDown_(std::move(formKeyDown)) {
    // A window of its own holds the keyboard itself while nothing inside it does.
    if (isWindow()) setFocusPolicy(Qt::StrongFocus);
}

bool TChildForm::event(QEvent* e) {
    // The derived window makes its buttons after this base: they are taken out of the focus chain
    // when the window is shown. Buttons of a dialog that the window owns are the dialog's.
    if (e->type() == QEvent::Show) {
        for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
            const QWidget* w = b->parentWidget();
            while (w && w != this && !w->isWindow()) w = w->parentWidget();
            if (w == this) b->setFocusPolicy(Qt::NoFocus);
        }
    }
    return QWidget::event(e);
}

void TChildForm::keyPressEvent(QKeyEvent* e) {
    if (formKeyDown_) formKeyDown_(e->key(), e->modifiers());
    else QWidget::keyPressEvent(e);
}
