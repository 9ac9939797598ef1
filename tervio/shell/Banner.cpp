/*
 * Draws the banner into a new 400 by 88 pixmap filled with black: the name in bold 44-pixel white
 * text above an 18-pixel amber line. Both are left-aligned with 16-pixel side margins.
 */
#include "Banner.h"

#include <QFont>
#include <QPainter>

QPixmap MainBannerPicture() {
    constexpr int kWidth = 400, kHeight = 88;
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont title;
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(16, 4, kWidth - 32, 52), Qt::AlignLeft | Qt::AlignVCenter, "Tervio");
    QFont line;
    line.setPixelSize(18);
    p.setFont(line);
    p.setPen(QColor(255, 200, 0));
    // This box starts at y = 56, right under the title box (4 + 52).
    p.drawText(QRect(16, 56, kWidth - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, "Machine guidance");
    return picture;
}
