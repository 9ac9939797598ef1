// The longitudinal side lines of a road design in the scene: one line per cross-section point,
// along the road at that point's side offset and height, in line slots 0..99. Slope-to-terrain
// points become an extension of at most AnpakkeSlope metres from the point inside them. At a cut
// level below the surface the outer edge's neighbour follows the layer to where it meets the
// slope. Only samples within MapDist of the rotation centre are drawn: the first run of them.
#pragma once
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "TlPos.h"
#include "TlTVV.h"

inline constexpr int kSideLineSlots = 100;
inline const scene::Color kSideLineGrey{0.5f, 0.5f, 0.5f, 1.0f};

struct TSideLineSettings {
    double CenterX = 0, CenterY = 0;   // the loading window's centre
    double MapDistM = 0;
    int32_t OVBLevel = 1;              // 1..6
    int32_t AnpakkeSlopeM = 20;
    TSectionSettings Layers;           // for the layer calculation at OVBLevel > 1
};

// Draws the side lines of `samples` from `sections`, tagging them with FileNo. Returns the number
// of points added.
int AddSideLinesToModel(TTerrain& terrain, const TListPos& samples, TListTVV& sections,
                        const TSideLineSettings& settings, int FileNo);
