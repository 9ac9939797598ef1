// The head-up icon font: the view selector and zoom buttons are texts whose letters stand for
// icons (arrows, plus and minus, locks, the centre mark). Each glyph fills a 41 x 50 pixel cell;
// a carriage return starts a new row.
//   A..I without E  arrows laid out like a numeric keypad (A down-left .. I up-right)
//   U V W X         up, right, down, left
//   K L             zoom in (plus), zoom out (minus)
//   Y \             locked and unlocked camera
//   Z               centre on the bucket
//   [               the view from the top
// Other characters are drawn as they are; a blank is an empty cell.
#pragma once
#include "scene/Objects.h"

class QPainter;

inline constexpr int kHudGlyphWidth = 41;
inline constexpr int kHudGlyphHeight = 50;

// Paints the text node's glyphs at its position and alignment, in its modulation colour.
void PaintHudIconText(QPainter& painter, const scene::HudTextNode& text);
