#pragma once
// What the screen shows of a widget, for the screen tests that compare it with the widget's own
// drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace screenimages {

inline QRect onScreenRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

inline QImage screenAt(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// The share of the pixels of two pictures of one size whose colour channels agree within a few
// levels, the pixels in `skip` left out; 0 for pictures of different sizes.
inline double agreement(const QImage& a, const QImage& b, const QRegion& skip = {}) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 0;
    long same = 0, all = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            if (!skip.isEmpty() && skip.contains(QPoint(col, row))) continue;
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            ++all;
            same += std::abs(qRed(p) - qRed(q)) <= 8 && std::abs(qGreen(p) - qGreen(q)) <= 8 &&
                    std::abs(qBlue(p) - qBlue(q)) <= 8;
        }
    return all ? static_cast<double>(same) / static_cast<double>(all) : 0;
}

// Whether two pictures of one size show the same (nearly every pixel agrees: the screen's copy may
// differ by the odd antialiased edge).
inline bool alike(const QImage& a, const QImage& b) { return agreement(a, b) > 0.98; }

}  // namespace screenimages
