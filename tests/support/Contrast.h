// How far two colours on the screen stand apart, as the accessibility guidelines measure it: the
// relative luminance of a colour, and the contrast ratio of two (1 to 21; text reads at 4.5).
#pragma once
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace wcag {

inline double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace wcag
