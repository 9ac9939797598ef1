/*
 * Rebuilds the road's longitudinal side lines in the terrain's line slots from position samples
 * and their cross-sections. It first clears every slot. It then walks the samples from the first
 * one inside the map window. Each cross-section point j gets one new node in slot j, placed
 * sideways from the sample across its heading. Slots 1 up to the last section's point count are
 * then greyed.
 */
#include "SideLines.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
// Pushes the offset handed to CDFOVB just past the point, away from the centre line.
constexpr double kOutwardM = 0.000001;
}  // namespace

int AddSideLinesToModel(TTerrain& terrain, const TListPos& samples, TListTVV& sections,
                        const TSideLineSettings& settings, int FileNo) {
    // Slot 0 is cleared too, although points are only added to slots 1 and up, so nothing from an
    // earlier call stays in any slot.
    for (int j = 0; j < kSideLineSlots; ++j) terrain.RemoveLineObject(j);
    auto outside = [&](const TPosRecord& s) {
        // The window is a square of half-width MapDistM round the centre. A sample exactly
        // MapDistM away still counts as inside.
        return std::abs(settings.CenterX - s.X) > settings.MapDistM || std::abs(settings.CenterY - s.Y) > settings.MapDistM;
    };
    const double S = settings.AnpakkeSlopeM;
    int added = 0;
    int32_t lastCount = -1;
    int32_t i = 0;
    while (i < samples.Count() && outside(samples.At(i))) ++i;
    for (; i < samples.Count(); ++i) {
        const TPosRecord& s = samples.At(i);
        const bool leaving = outside(s);
        TTVVRecord sec;
        if (sections.SectionAt(s.Station, sec)) {
            lastCount = sec.PointCount;
            // Point numbers are 1-based: pt(1) is Points[0], and n caps how far either side may
            // walk.
            const int32_t n = std::clamp(sec.PointCount, 0, kTVVMaxPoints);
            const int32_t c = sec.CentreIndex;
            auto pt = [&](int32_t k) { return sec.Points[static_cast<size_t>(k - 1)]; };
            // The heading in gon plus 100 gon, turned into radians, gives the cross direction. A
            // positive offset moves along it, and the left side's negated offsets move the other
            // way.
            const double u = (s.Direction + 100.0) * kPi / 200.0;
            for (const bool left : {true, false}) {
                bool following = true;
                double o = 0, z = 0;
                const int32_t from = left ? c - 1 : c + 1, step = left ? -1 : 1;
                const int32_t edge = left ? settings.Layers.Edges.LeftEdge : settings.Layers.Edges.RightEdge;
                // Walks outward from the centre point. The left side runs c-1 down to 1, the right
                // side c+1 up to n.
                for (int32_t j = from; left ? j >= 1 : j <= n; j += step) {
                    if (j < 1 || j > n || j >= kSideLineSlots) break;
                    if (following) {
                        TOvbResult r;
                        if (settings.OVBLevel > 1 && j == edge + 1 &&
                            CDFOVB(settings.Layers, sec, settings.OVBLevel - 1,
                                   left ? -(pt(j).Offset + kOutwardM) : pt(j).Offset + kOutwardM, r)) {
                            o = r.EndOffset, z = r.EndLevel;
                        } else {
                            o = left ? -pt(j).Offset : pt(j).Offset;
                            z = pt(j).Height;
                        }
                        // Once a point has no height, following stays false for the rest of this
                        // side. Every point further out then reuses the same o and z and sits on
                        // the extension's end.
                        if (z <= kNoHeight) {
                            // Slope to terrain: an extension from the point inside, at most S metres either way.
                            following = false;
                            o = left ? -S : S;
                            z = S * (left ? pt(1).Slope : pt(n).Slope) / 100.0;
                            // Scales the extension so neither part exceeds S. With S = 20 and a
                            // slope of 150 %, z = 30, f = 1.5, o = 13.33 and z = 20.
                            if (std::abs(z) > S) {
                                const double f = std::abs(z) / S;
                                o /= f, z /= f;
                            }
                            const int32_t inner = left ? 2 : n - 1;
                            if (inner >= 1 && inner <= n) {
                                o = left ? o - pt(inner).Offset : o + pt(inner).Offset;
                                z += pt(inner).Height;
                            }
                        }
                    }
                    const TWorldXYZ w{s.X + o * std::cos(u), s.Y + o * std::sin(u), s.Height + z};
                    // The start station -9999 only takes effect when this call creates the slot's
                    // line.
                    if (terrain.AddLinePoint(j, w, FileNo, -9999.0)) ++added;
                }
            }
        }
        // The first sample that lies outside is still drawn and ends the run, so the lines reach
        // the window's edge.
        if (leaving) break;
    }
    // lastCount is the point count of the last section found. It stays -1, and nothing is
    // coloured, when no sample had a section.
    for (int32_t j = 1; j <= lastCount && j < kSideLineSlots; ++j) terrain.SetLineObjectColor(j, kSideLineGrey);
    return added;
}
