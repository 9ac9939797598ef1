#include "StatusInfoForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TStatusInfo::TStatusInfo(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("StatusInfo");
    setFixedSize(249, 80);
    auto* layout = new QVBoxLayout(this);
    Label = new QLabel(this);
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    layout->addWidget(Label);
    layout->addWidget(ProgressBar);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TStatusInfo::ShowProgress(const QString& text, int percent) {
    Label->setText(text);
    ProgressBar->setValue(percent);
    show();
}
