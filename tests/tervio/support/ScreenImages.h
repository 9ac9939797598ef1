#pragma once
// What the screen shows of a widget, for the screen tests that compare it with the widget's own
// drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace screenimages {

inline QRect onScreenRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

inline QImage screenAt(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Whether two pictures of one size show the same (each colour channel within a few levels on
// nearly every pixel: the screen's copy may differ by the odd antialiased edge).
inline bool alike(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return false;
    long same = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            same += std::abs(qRed(p) - qRed(q)) <= 8 && std::abs(qGreen(p) - qGreen(q)) <= 8 &&
                    std::abs(qBlue(p) - qBlue(q)) <= 8;
        }
    return same > 0.98 * x.width() * x.height();
}

}  // namespace screenimages
