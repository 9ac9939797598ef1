// LIN alignments with their PRF profile and SKV crossfall companions, sampled every 0.5 m into
// line samples (TListPos).
//
// A LIN file lists elements, one per line after a header: name, X, Y, station, start radius,
// direction (gon), clothoid parameter A, end radius, length. Straights and arcs are sampled in
// closed form; transitions are integrated in 5 mm steps. Discontinuities of the alignment are
// handed to a break-marker sink. Heights come from the PRF file (grade lines and tangent vertical
// circles), crossfalls from the SKV file for the active file only.
//
// A record with too few fields, a field that is not a number or a negative length is skipped and
// reported with its file and line (blank lines pass quietly); the rest of the file loads. A file
// that yields no line, and a companion that is there but yields nothing, is reported too; a
// missing companion is not. Directions handed out are always within 0..400 gon.
#pragma once
#include "Clothoid.h"
#include "TlPos.h"
#include "TlTIT.h"
#include "terrainorigin.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr double kLinSampleStepM = 0.5;
inline constexpr double kLinTransitionStepM = kClothoidStepM;
// Elements longer than this are refused (a length that would sample without end).
inline constexpr double kLinMaxElementLengthM = 100000.0;
// A file stops adding samples here (500 km of line); the rest is reported and left out.
inline constexpr size_t kLinMaxSamples = 1000000;
inline constexpr int kLinModeProjectLoad = -1;
inline constexpr int kLinModeActiveFile = 0;

struct TLinSink {
    // A break marker at a world point (height 0), kind 1 or 2. Unset: none placed.
    std::function<void(const TWorldXYZ&, int kind)> BreakMarker;
    // One text per skipped record or doubtful result, naming the file and line.
    std::function<void(const std::string&)> Report;
};

struct TProfilePoint {
    double Station = 0, Height = 0, Grade = 0, Radius = 0;   // grade as a ratio; radius > 0 sag
};
struct TCrossfallPoint {
    double Station = 0, Left = 0, Right = 0;   // %
};

// Parsers of the three texts. `source` names the file in reports.
void ParseLinElements(std::string_view text, const std::string& source, TListTit& elements, const TLinSink& sink);
std::vector<TProfilePoint> ParseProfile(std::string_view text, const std::string& source, const TLinSink& sink);
std::vector<TCrossfallPoint> ParseCrossfalls(std::string_view text, const std::string& source, const TLinSink& sink);

// Appends the samples of the elements (nothing below two elements) and places break markers.
void SampleLinElements(const TListTit& elements, std::vector<TPosRecord>& samples, const std::string& source,
                       const TLinSink& sink);
// Heights of the samples from the profile; nothing when the profile is empty.
void ApplyProfile(std::vector<TPosRecord>& samples, const std::vector<TProfilePoint>& profile,
                  const std::string& source, const TLinSink& sink);
// Crossfalls of the samples; nothing when there are no points.
void ApplyCrossfalls(std::vector<TPosRecord>& samples, const std::vector<TCrossfallPoint>& points);

// Reads the LIN file at Path and appends its samples to List (which is not emptied). Mode -1:
// project load (no crossfalls); 0: active file. Companions: Path with its last three characters
// replaced by PRF and SKV, found in any letter case. An unreadable LIN file adds nothing (and
// says so). Returns the number of samples appended.
int LoadFileTypeLfv(TListPos& List, const std::string& Path, int Mode, const TLinSink& sink);
