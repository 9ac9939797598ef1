// Road designs: a VL1 alignment with its companions of the same name, LPL (longitudinal profile),
// TVV (cross sections), PLF (widenings) and OVB (layer table).
//
// The VL1 points are sampled every 0.5 m (straights and arcs in closed form, transitions in 5 mm
// steps); the LPL profile gives the heights (grade lines, then vertical circles); the TVV file
// gives the cross sections, or two default sections stand in when it is missing; the OVB file
// gives the layer records, their titles and the rows that name the layer-edge points.
//
// Stations along the samples rise strictly: where an element begins, the samples of the element
// before it at or beyond that station are dropped. The samples carry no crossfall: the road's
// cross shape is its sections. A line with a bad number is skipped and reported; a TVV file with
// no centre label, a profile label that names no column and a transition bent by a zero radius
// are reported. Nothing is kept from a previous call: the results are all in TRoadDesign.
#pragma once
#include "FileTypeLIN.h"
#include "TlOVB.h"
#include "TlPos.h"
#include "TlTVV.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kRoadFieldCount = 101;   // fields 0..100 of a VL1 or LPL line
inline constexpr int32_t kTVVMaxColumns = 99;
inline constexpr double kSlopePointOffsetM = 9990.0;    // offsets above this mark slope points
inline constexpr double kProfileEndStation = -999990.0; // a profile station below this ends the file

// Everything the road reader leaves besides the samples.
struct TRoadDesign {
    TListTVV Sections;
    TListOVB Layers;
    bool SectionsRead = false;          // a TVV file was read
    bool DefaultSectionsUsed = false;   // no TVV file: the two default sections stand in
    bool LayersRead = false;            // an OVB file was read (active file only)
    // Layer-edge points of the reference section (1-based).
    int32_t LeftOuterEdge = 1, LeftInnerEdge = 2, RightInnerEdge = 4, RightOuterEdge = 5;
    std::array<std::array<double, 2>, 7> OVBEdgeRows{};   // left and right label values
    std::array<std::string, 10> OVBTitles{};
    std::string ProfileLabel;           // the LPL header's column label
    int32_t SelectedLevel = 0;          // the reference section's centre point
    int32_t SurfaceHeightMode = 0;
};

struct TRoadReaderOptions {
    double OVBLevelVariableM = 0;   // [Profile] OVBLevelVariable; the sixth layer value is its negation
};

// --- The parts, for tests and the readers' own use ---

struct TVl1Point {
    double Station = 0, X = 0, Y = 0, Radius = 0, Mark = 0;
};
struct TLplPoint {
    double Station = 0, Height = 0, Radius = 0;
};

std::vector<TVl1Point> ParseVl1Points(std::string_view text, const std::string& source, const TLinSink& sink);
// Samples of the points (see the header comment). Throws std::runtime_error for a transition
// whose curvature comes from a zero radius.
void SampleVl1Points(const std::vector<TVl1Point>& points, std::vector<TPosRecord>& samples,
                     const std::string& source, const TLinSink& sink);
// The profile points and the header's column label.
std::vector<TLplPoint> ParseLplPoints(std::string_view text, std::string& label, const std::string& source,
                                      const TLinSink& sink);
// Heights in two stages: grade lines (samples before the first profile station are removed),
// then vertical circles.
void ApplyLplHeights(std::vector<TPosRecord>& samples, const std::vector<TLplPoint>& profile);
// Appends the sections of a TVV text. False (nothing appended) when the label line has no centre
// label. `pointCount` receives the header's number of points.
bool ParseTVVSections(std::string_view text, TListTVV& sections, int32_t& pointCount, const std::string& source,
                      const TLinSink& sink);
// The default section at `station`; `shoulderOffset` 500 normally, 10 after a short header.
TTVVRecord DefaultRoadSection(double station, double shoulderOffset);
// The layer table, titles and edge rows of an OVB text.
void ParseOVB(std::string_view text, double ovbLevelVariable, TListOVB& layers, std::array<std::string, 10>& titles,
              std::array<std::array<double, 2>, 7>& edgeRows);

// Reads the road at Path into List (emptied first) and `road`. Mode -1 (project load): sections
// only for a profile on a side column, no layer file. Mode 0: the active file. False when the
// VL1 file cannot be read or the LPL file is missing or unreadable (the samples then have no
// heights). Throws std::runtime_error for a transition bent by a zero radius.
bool LoadFileTypeAnpakkeVL1(TListPos& List, const std::string& Path, int Mode, TRoadDesign& road,
                            const TRoadReaderOptions& options, const TLinSink& sink);
