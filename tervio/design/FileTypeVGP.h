// VGP and XRD road alignments (one format under two extensions), sampled every 0.5 m into line
// samples (TListPos) with heights from the file's vertical points.
//
// One record per line; commas count as blanks. Element lines ("ELEM...") come in groups sharing
// an element number: a header (kind, radii), the start point, the end point and, for arcs, the
// centre. Kinds: 1 straight, 3 circular arc, 4 clothoid; any other kind gives one sample at its
// start point. A radius is signed: positive turns right (direction increasing), negative left;
// a clothoid radius 0 is a straight end. "ELEMZ" lines are vertical points: station, height and
// the radius of the vertical curve at that point.
//
// Where the plan geometry jumps (a gap above 0.5 m, or a kink above 0.01 rad into a straight or
// an arc), a break marker goes to the sink; the first element never places one. Doubtful input
// is reported with the file name and the rest of the file loads: a group with a missing point
// record, an element longer than kLinMaxElementLengthM, an arc of radius 0 (drawn as a straight
// from its start to its end point), a clothoid without curvature, vertical points 0.1 m or less
// apart ahead of the line (passed over, where they used to leave the whole line at height 0).
#pragma once
#include "FileTypeLIN.h"
#include "TlPos.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One accepted line of a VGP/XRD file.
struct TVGPRecord {
    std::string Name;    // first token, upper case, at most 8 characters
    std::string Text1;   // second token (lines that are not element lines), at most 25 characters
    std::string Text2;   // third token (lines that are not element lines), at most 25 characters
    int32_t ElementNo = 0;   // second token of an element line
    double Value1 = 0, Value2 = 0, Value3 = 0, Value4 = 0, Value5 = 0;
};

class TListVGP : public TCursorList<TVGPRecord> {};

// The tokens of a line: at most 8; characters 0..32 separate and a run counts once, a run at the
// start giving an empty first token; the eighth token takes the rest with separators removed.
std::vector<std::string> SplitVGPTokens(std::string_view line);

// The record of one line, or false when the line is not accepted (empty first token; an element
// line without tokens 2 to 4; any other line without token 2).
bool ParseVGPLine(std::string_view line, TVGPRecord& record);
void ParseVGPRecords(std::string_view text, TListVGP& records);

// Appends the plan samples of the element groups (nothing below two records), heights 0.
void SampleVGPElements(const TListVGP& records, std::vector<TPosRecord>& samples, const std::string& source,
                       const TLinSink& sink);
// Heights from the vertical points: grades between them, then vertical curves. Samples before
// the first vertical point are removed when it lies beyond the line's start.
void ApplyVGPHeights(std::vector<TPosRecord>& samples, const TListVGP& records, const std::string& source,
                     const TLinSink& sink);

// Reads the VGP/XRD file at Path and appends its samples to List (which is not emptied). Mode
// (kLinModeProjectLoad or kLinModeActiveFile) changes nothing for this format. An unreadable
// file adds nothing and says so. Returns the number of samples appended.
int LoadFileTypeVGP(TListPos& List, const std::string& Path, int Mode, const TLinSink& sink);
