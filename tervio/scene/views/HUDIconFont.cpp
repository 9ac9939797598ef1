/*
 * Paints head-up texts whose letters stand for drawn icons. PaintHudIconText turns the node's
 * modulation colour into one pen and one bold font, splits the text into rows at carriage returns,
 * and shifts each row by its alignment. It then hands each character and its cell to drawGlyph.
 * drawGlyph tries the arrow letters first, then the other special shapes, and draws any other
 * character as text. Every shape strokes with the shared pen and fills with the pen's colour. The
 * painter's state is saved and restored around the whole call.
 */
#include "HUDIconFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

// Unit direction of an arrow glyph in screen axes (y down); false for other glyphs.
bool arrowDirection(char c, QPointF& d) {
    // This is cos 45°, so a diagonal such as (s, s) also has length 1.
    const double s = std::numbers::sqrt2 / 2;
    switch (c) {
        // The letters follow a numeric keypad with y pointing down: 'A' sits bottom-left, so it
        // points down-left (-s, +s), and 'I' sits top-right, so it points (s, -s).
        case 'A': d = {-s, s}; return true;
        case 'B': case 'W': d = {0, 1}; return true;
        case 'C': d = {s, s}; return true;
        case 'D': case 'X': d = {-1, 0}; return true;
        case 'F': case 'V': d = {1, 0}; return true;
        case 'G': d = {-s, -s}; return true;
        case 'H': case 'U': d = {0, -1}; return true;
        case 'I': d = {s, -s}; return true;
        default: return false;
    }
}

// The arrow spans 2r from tail to tip. The normal n is d turned 90°, so d = (1, 0) gives n = (0,
// 1). The shaft stops 0.3r short of the tip, and the head is a triangle whose base lies 0.7r back
// from the tip and reaches 0.55r to each side.
void drawArrow(QPainter& p, QPointF c, QPointF d, double r) {
    const QPointF tip = c + d * r, tail = c - d * r;
    const QPointF n(-d.y(), d.x());
    p.drawLine(tail, tip - d * (r * 0.3));
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - d * (r * 0.7) + n * (r * 0.55));
    head.lineTo(tip - d * (r * 0.7) - n * (r * 0.55));
    head.closeSubpath();
    // The brush is NoBrush, so the head is filled explicitly in the pen's colour.
    p.fillPath(head, p.pen().color());
}

// The body runs from 0.1r above the centre to 0.9r below it and is 1.4r wide. Arc angles are in
// sixteenths of a degree: the closed shackle is the upper half from 0° to 180°, and the open one
// is shifted right and up and spans 30° to 180°.
void drawLock(QPainter& p, QPointF c, double r, bool closed) {
    const QRectF body(c.x() - r * 0.7, c.y() - r * 0.1, r * 1.4, r * 1.0);
    p.fillRect(body, p.pen().color());
    const QRectF shackle(c.x() - r * 0.45, c.y() - r * 0.85, r * 0.9, r * 1.3);
    // An open lock lifts its shackle and leaves one side free.
    if (closed) p.drawArc(shackle, 0, 180 * 16);
    else p.drawArc(shackle.translated(r * 0.45, -r * 0.2), 30 * 16, 150 * 16);
}

void drawGlyph(QPainter& p, char ch, const QRectF& cell) {
    const QPointF c = cell.center();
    // In a 41 x 50 cell, r = 41 × 0.38 ≈ 15.6, so a glyph covers about 31 px.
    const double r = std::min(cell.width(), cell.height()) * 0.38;
    QPointF d;
    if (arrowDirection(ch, d)) {
        drawArrow(p, c, d, r);
        return;
    }
    switch (ch) {
        case ' ': return;
        case 'K':
            p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
            return;
        case 'L': p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y())); return;
        case 'Y': drawLock(p, c, r, true); return;
        case '\\': drawLock(p, c, r, false); return;
        case 'Z':
            p.drawEllipse(c, r * 0.7, r * 0.7);
            p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
            return;
        case '[':
            p.drawRect(QRectF(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6));
            p.drawEllipse(c, r * 0.2, r * 0.2);
            return;
        // The fallback character is drawn centred in its cell with the bold font set by
        // PaintHudIconText.
        default: p.drawText(cell, Qt::AlignCenter, QString(QChar::fromLatin1(ch)));
    }
}

}  // namespace

void PaintHudIconText(QPainter& painter, const scene::HudTextNode& text) {
    const scene::Color m = text.modulateColor;
    // Each component is clamped to 0..1 because fromRgbF takes only that range.
    const QColor colour = QColor::fromRgbF(std::clamp(m.r, 0.0f, 1.0f), std::clamp(m.g, 0.0f, 1.0f),
                                           std::clamp(m.b, 0.0f, 1.0f), std::clamp(m.a, 0.0f, 1.0f));
    // A fully transparent colour would draw nothing, so the call returns before touching the
    // painter.
    if (colour.alpha() == 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    pen.setWidthF(4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QFont font(QString::fromStdString(text.fontFamily));
    // This gives 50 × 3 / 4 = 37 px in integer arithmetic.
    font.setPixelSize(kHudGlyphHeight * 3 / 4);
    font.setBold(true);
    painter.setFont(font);

    std::vector<std::string_view> rows;
    std::string_view rest(text.text);
    // "AB\rC" yields the rows "AB" and "C". An empty text still yields one empty row.
    for (size_t cr; (cr = rest.find('\r')) != std::string_view::npos; rest.remove_prefix(cr + 1))
        rows.push_back(rest.substr(0, cr));
    rows.push_back(rest);

    double y = text.y;
    for (std::string_view row : rows) {
        // A row is 41 px per character: for three characters, Right starts 123 px left of x and
        // Center starts 61.5 px left. Left keeps x.
        const double rowWidth = static_cast<double>(row.size()) * kHudGlyphWidth;
        double x = text.x;
        if (text.alignment == scene::HudAlignment::Right) x -= rowWidth;
        else if (text.alignment == scene::HudAlignment::Center) x -= rowWidth / 2;
        for (char ch : row) {
            drawGlyph(painter, ch, QRectF(x, y, kHudGlyphWidth, kHudGlyphHeight));
            x += kHudGlyphWidth;
        }
        y += kHudGlyphHeight;
    }
    painter.restore();
}
