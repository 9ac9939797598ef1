/*
 * Finds the record for a station through the cursor list's station search and blends it linearly
 * with the record before it. Every value but the placement code is blended, and the station is set
 * to the one asked for.
 */
#include "TlOVB.h"

#include <cstddef>

bool TListOVB::LayersAt(double station, TOVBRecord& layers) {
    const int32_t r = SeekStation(station, [](const TOVBRecord& rec) { return rec.Values[TOVBRecord::kStation]; });
    if (r == kNoCursor) {
        layers = TOVBRecord{};
        layers.Values[TOVBRecord::kStation] = station;
        return false;
    }
    const TOVBRecord& R = Items[r];
    const double rStation = R.Values[TOVBRecord::kStation];
    layers = R;
    layers.Values[TOVBRecord::kStation] = station;
    if (r == 0 || station > rStation) return false;
    const TOVBRecord& P = Items[r - 1];
    const double pStation = P.Values[TOVBRecord::kStation];
    // Two records at one station would make the factor 0/0: the later record then stands alone.
    const double t = rStation == pStation ? 1.0 : (station - pStation) / (rStation - pStation);
    for (size_t i = 1; i < R.Values.size(); ++i) {
        if (static_cast<int>(i) == TOVBRecord::kPlacement) continue;
        layers.Values[i] = P.Values[i] + (R.Values[i] - P.Values[i]) * t;
    }
    return true;
}
