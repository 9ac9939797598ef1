// Cross sections of a road design keyed by station, and their interpolation between stations.
#pragma once
#include "TlPos.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int32_t kTVVMaxPoints = 100;
// A height of -9999 means the point has none; it survives interpolation.
inline constexpr double kNoHeight = -9999.0;

struct TTVVPointName {
    std::string Label;   // column label, up to 15 characters as the readers store it
    std::string Name;    // point name, up to 15 characters
};

struct TTVVPoint {
    double Offset = 0;   // m, side offset from the centre line
    double Slope = 0;    // %
    double Height = 0;   // m, kNoHeight when the point has none
};

// One cross section. Points are numbered 1..100; entry i - 1 holds point i.
struct TTVVRecord {
    int32_t CentreIndex = 1;   // number of the point on the centre line
    int32_t PointCount = 1;    // points in use, 1..100
    double Station = 0;        // m
    double LeadValue = 0;      // first column of the section's line, kept for the reader
    std::array<TTVVPointName, kTVVMaxPoints> PointNames{};
    std::array<TTVVPoint, kTVVMaxPoints> Points{};
};

class TListTVV : public TCursorList<TTVVRecord> {
public:
    // Copies the cursor's section. Without a cursor: the default section and false.
    bool Get(TTVVRecord& section) const;

    // The section at `station`, interpolated linearly between the two sections around it.
    // Before or at the first section, or beyond the last: a copy of the nearest one with
    // Station := station, and false. An empty list gives the default section and false.
    // Count and names come from the later section; points pair by number; a height of -9999
    // on either side stays -9999. Two sections at the same station give the later one.
    bool SectionAt(double station, TTVVRecord& section);

    // Height of point `pointNumber` (1-based) at `station`, interpolated without the -9999 test.
    // An empty list gives 0; a point number outside 1..100 gives kNoHeight.
    double PointHeightAt(int32_t pointNumber, double station);
};
