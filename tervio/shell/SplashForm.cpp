#include "SplashForm.h"

#include "CommandServices.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

TSplashScreenForm::TSplashScreenForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashScreenForm");
    setWindowTitle("Starting up Tervio");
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
    // The picture takes every click; a click sends the splash away.
    for (QLabel* l : {title, subtitle, status_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet("background-color: black; color: white;");
}

void TSplashScreenForm::SetStatus(const QString& text) { status_->setText(text); }

void TSplashScreenForm::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Nobody acts on the maximised state where no window manager runs: the splash then
        // takes the screen's area itself, before the request (a geometry given after it would
        // end the maximised state).
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !X11WindowManagerRunning())
            if (const QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    QWidget::setVisible(visible);
}

void TSplashScreenForm::mousePressEvent(QMouseEvent* e) {
    e->accept();
    hide();
}
