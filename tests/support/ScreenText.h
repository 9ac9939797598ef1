// Reading text off a picture of the screen, as an onlooker reads it. A piece of text (a word, or a
// caption that is never broken) counts as seen where every pixel its font covers well is drawn in
// the text's colour and every pixel it leaves clear is not; a piece cut at a window's edge, hidden
// or drawn elsewhere is not seen. Pieces are read one after another in reading order (along a
// line, then down), so that a text broken over lines reads as it is shown.
#pragma once
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace screentext {

struct Place {
    int x = 0, y = 0;   // the piece's left ink column and (a few rows down) its line's top
    int width = 0;      // its ink columns
};

class Reader {
public:
    // `shot`: the screen's picture; `ink`: the colour the text is drawn in; `dpi`: the logical dots
    // per inch the text was drawn at (the widget's logicalDpiY()). The paper is taken row by row as
    // the row's most common colour, so that a button's shaded face counts as paper.
    Reader(const QImage& shot, QColor ink, int dpi) : dpi_(dpi) {
        const QImage img = shot.convertToFormat(QImage::Format_RGB32);
        // Paper above and below: a label a little lower than its font's line still shows its text.
        w_ = img.width();
        h_ = img.height() + 2 * kPad;
        inked_.assign(static_cast<std::size_t>(w_) * h_, false);
        for (int y = 0; y < img.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            std::map<QRgb, int> counts;
            for (int x = 0; x < w_; ++x) ++counts[row[x] & 0xFFFFFF];
            const QRgb paper = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                   return a.second < b.second;
                               })->first;
            for (int x = 0; x < w_; ++x)
                inked_[static_cast<std::size_t>(y + kPad) * w_ + x] = distance(row[x], ink.rgb()) < distance(row[x], paper);
        }
    }

    // The first place, at or after `from` in reading order, where `piece` is seen.
    std::optional<Place> find(const QString& piece, const QFont& font, Place from = {0, 0}) const {
        std::optional<Place> best;
        for (const Glyphs& g : glyphs(piece, font)) {
            for (int y = from.y; y + g.height <= h_; ++y) {
                if (best && y > best->y) break;
                for (int x = y == from.y ? from.x : 0; x + g.width <= w_; ++x) {
                    if (best && y == best->y && x >= best->x) break;
                    if (matches(g, x, y)) {
                        best = Place{x, y, g.width};
                        break;
                    }
                }
            }
        }
        return best;
    }

    // Whether `pieces` are seen one after another in reading order; `missing` names the first that
    // is not.
    bool reads(const QStringList& pieces, const QFont& font, QString* missing = nullptr) const {
        Place from;
        for (const QString& piece : pieces) {
            const std::optional<Place> at = find(piece, font, from);
            if (!at) {
                if (missing) *missing = piece;
                return false;
            }
            from = {at->x + at->width, at->y};
        }
        return true;
    }

private:
    static constexpr int kPad = 4;

    struct Glyphs {
        int width = 0, height = 0;
        std::vector<std::pair<int, int>> ink, clear;   // offsets that must be ink, that must be paper
    };

    static int distance(QRgb a, QRgb b) {
        const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
        return r * r + g * g + bl * bl;
    }

    // The piece as `font` draws it, at each sixty-fourth of a pixel it may start at: its ink
    // columns by the line's height. Text is laid out in sixty-fourths of a pixel, and each glyph of
    // the piece comes out shaded by where its own start falls; a piece tried only at sixteenths
    // was, at a start between two of them, two edge pixels off and not seen (the "opened" of a
    // receiver line), and the pieces after it were then looked for lines further down.
    std::vector<Glyphs> glyphs(const QString& piece, const QFont& font) const {
        std::vector<Glyphs> out;
        const int dotsPerMetre = static_cast<int>(std::lround(dpi_ / 0.0254));
        for (int sixtyFourths = 0; sixtyFourths < 64; ++sixtyFourths) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
            const QFontMetrics metrics(font, &image);
            image = QImage(metrics.horizontalAdvance(piece) + 6, metrics.height(), QImage::Format_RGB32);
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(QPointF(2 + sixtyFourths / 64.0, metrics.ascent()), piece);
            }
            int left = image.width(), right = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 100) left = std::min(left, x), right = std::max(right, x);
            if (right < left) continue;
            Glyphs g;
            g.width = right - left + 1;
            g.height = image.height();
            for (int y = 0; y < g.height; ++y)
                for (int x = left; x <= right; ++x) {
                    const int grey = qGray(image.pixel(x, y));
                    if (grey < 100) g.ink.emplace_back(x - left, y);             // well covered
                    else if (grey > 235) g.clear.emplace_back(x - left, y);      // left clear
                }
            // Most starts draw the piece as a neighbouring one does: each shape is tried once.
            if (std::none_of(out.begin(), out.end(), [&g](const Glyphs& o) { return o.ink == g.ink && o.clear == g.clear; }))
                out.push_back(std::move(g));
        }
        return out;
    }

    bool matches(const Glyphs& g, int x, int y) const {
        // A pixel of a glyph's edge may still come out the other way.
        int slack = 1;
        for (const auto& [dx, dy] : g.ink)
            if (!inked_[static_cast<std::size_t>(y + dy) * w_ + (x + dx)] && --slack < 0) return false;
        for (const auto& [dx, dy] : g.clear)
            if (inked_[static_cast<std::size_t>(y + dy) * w_ + (x + dx)] && --slack < 0) return false;
        return !g.ink.empty();
    }

    int dpi_;
    int w_ = 0, h_ = 0;
    std::vector<bool> inked_;
};

}  // namespace screentext
