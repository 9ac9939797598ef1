// The look the configuration tool's black windows share: white text on black, Tahoma 8.
#pragma once
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace vexacfg {

inline void ApplyBlackToolLook(QWidget* w) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    w->setFont(font);
}

}  // namespace vexacfg
