#include "SplashForm.h"

#include <QLabel>
#include <QVBoxLayout>

TSplashScreenForm::TSplashScreenForm(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashScreenForm");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("Tervio", this);
    QFont f = title->font();
    f.setPointSize(36);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle = new QLabel("Machine guidance", this);
    subtitle->setAlignment(Qt::AlignCenter);
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch();
    layout->addWidget(status_);
    setStyleSheet("background-color: #1d3b2a; color: white;");
}

void TSplashScreenForm::SetStatus(const QString& text) { status_->setText(text); }
