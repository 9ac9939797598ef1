/*
 * Answers station queries on the cross-section list. SectionAt and PointHeightAt let SeekStation
 * leave the cursor on the first section at or past the station (the tail when none is, with
 * stations in increasing order), called R. They then blend R with the section before it, P, by the
 * factor t from Factor. Both move the cursor, so queries close together in a row take only a few
 * steps.
 */
#include "TlTVV.h"

#include <algorithm>

namespace {

double StationOf(const TTVVRecord& r) { return r.Station; }

// Interpolation factor from P to R at `station`. Two sections at one station would make it
// 0/0: the later section then stands alone.
double Factor(double station, double fromStation, double toStation) {
    if (toStation == fromStation) return 1.0;
    return (station - fromStation) / (toStation - fromStation);
}

}  // namespace

bool TListTVV::Get(TTVVRecord& section) const {
    if (!TCursorList::Get(section)) {
        section = TTVVRecord{};
        return false;
    }
    return true;
}

bool TListTVV::SectionAt(double station, TTVVRecord& section) {
    const int32_t r = SeekStation(station, StationOf);
    if (r == kNoCursor) {
        section = TTVVRecord{};
        section.Station = station;
        return false;
    }
    const TTVVRecord& R = Items[r];
    // Sections at 100 and 120 m: station 130 stops on the tail and is returned as a copy, while
    // station 110 gives r = 1 and t = 0.5.
    if (r == 0 || station > R.Station) {
        section = R;
        section.Station = station;
        return false;
    }
    const TTVVRecord& P = Items[r - 1];
    const double t = Factor(station, P.Station, R.Station);
    section = R;
    // Clamped so that a PointCount outside 1..100 cannot index past the arrays; entries above the
    // count keep R's values.
    const int32_t count = std::clamp(R.PointCount, 0, kTVVMaxPoints);
    for (int32_t i = 0; i < count; ++i) {
        const TTVVPoint& p = P.Points[i];
        const TTVVPoint& q = R.Points[i];
        TTVVPoint& out = section.Points[i];
        out.Offset = p.Offset + (q.Offset - p.Offset) * t;
        out.Slope = p.Slope + (q.Slope - p.Slope) * t;
        out.Height = p.Height > kNoHeight && q.Height > kNoHeight ? p.Height + (q.Height - p.Height) * t : kNoHeight;
    }
    section.Station = station;
    return true;
}

double TListTVV::PointHeightAt(int32_t pointNumber, double station) {
    const int32_t r = SeekStation(station, StationOf);
    // An empty list answers 0 before the point number is checked, so even point number 0 gives 0
    // then.
    if (r == kNoCursor) return 0;
    if (pointNumber < 1 || pointNumber > kTVVMaxPoints) return kNoHeight;
    const int32_t i = pointNumber - 1;
    const TTVVRecord& R = Items[r];
    if (r == 0 || station > R.Station) return R.Points[i].Height;
    const TTVVRecord& P = Items[r - 1];
    const double t = Factor(station, P.Station, R.Station);
    return P.Points[i].Height + (R.Points[i].Height - P.Points[i].Height) * t;
}
