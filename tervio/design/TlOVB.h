// Layer structures of a road design keyed by station, and their interpolation between stations.
#pragma once
#include "TlPos.h"

#include <array>
#include <cstdint>

// Twelve values per station; index 0 is the station, 9 the placement code (not interpolated).
struct TOVBRecord {
    static constexpr int kStation = 0;
    static constexpr int kPlacement = 9;
    std::array<double, 12> Values{};
};

class TListOVB : public TCursorList<TOVBRecord> {
public:
    // The layer record at `station`, interpolated linearly between the records around it; the
    // placement code comes from the later record. Before or at the first record, or beyond the
    // last: a copy of the nearest with the station replaced, and false. An empty list gives an
    // all-zero record with the station, and false. Two records at one station give the later.
    bool LayersAt(double station, TOVBRecord& layers);
};
