/*
 * A frameless, always-on-top modal dialog of fixed size with three large buttons. Each button ends
 * the dialog with its Result value, which exec() returns to the caller. The dialog is centred on
 * the primary screen's available area.
 */
#include "ShutdownForm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

Tformshutdown::Tformshutdown(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
    setObjectName("formshutdown");
    setFixedSize(385, 400);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    const auto addButton = [&](const char* name, const char* caption, int result) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumHeight(100);
        QFont f = b->font();
        f.setPointSize(20);
        b->setFont(f);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        layout->addWidget(b);
    };
    addButton("ButtonShutdown", "Shutdown", Shutdown);
    addButton("ButtonExit", "Exit", Exit);
    addButton("ButtonCancel", "Cancel", Cancel);
    // With no primary screen, the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
