// A simple road or ditch profile surface between two points, written as a DXF design file.
//
// Looking from point 1 to point 2, the surface has a flat part on each side of the line (L1, R1)
// and a sloped part beyond it (L2, R2) whose outer edge rises by L2U or R2U (negative: falls).
// Eight triangles cover it. The file is a complete minimal DXF (one ENTITIES section of 3DFACEs)
// so that other programs read it as well as our design import does; it is written under a
// temporary name and renamed when complete, so that a failed write never leaves a partial design
// in the project folder.
#pragma once
#include "terrainorigin.h"

#include <array>
#include <ctime>
#include <string>

// Widths and rises of the profile, metres.
struct TProfileDimensions {
    double L1 = 1.8, L2 = 1.8, L2U = 1.8, R1 = 1.8, R2 = 1.8, R2U = 1.8;
};

struct TProfileFace {
    std::array<TWorldXYZ, 3> Corner;
};
using TProfileFaces = std::array<TProfileFace, 8>;

// `P` moved `w` metres to the right (w > 0) of the direction from P1 to P2, or to the left
// (w < 0); its height stays.
TWorldXYZ ProfileSideOffset(const TWorldXYZ& P1, const TWorldXYZ& P2, const TWorldXYZ& P, double w);

// The eight faces of the profile.
TProfileFaces ProfileFaces(const TWorldXYZ& P1, const TWorldXYZ& P2, const TProfileDimensions& d);

// The DXF text of the faces (CR LF line ends).
std::string ProfileDxfText(const TProfileFaces& faces);

// A value as the DXF carries it: the shortest general form that reads back the same double
// ("100", "-2", "10.5").
std::string ProfileNumber(double v);

// The file name "<machine>_d.m.y_h.m.s.DXF" (numbers without leading zeros). Path separators,
// ".." and control characters of the machine identifier become "_", so the file always stays
// in the folder it is written to.
std::string ProfileFileName(const std::string& machineId, const std::tm& localTime);

// Writes `text` to `path` through a temporary file in the same folder and a rename. False (and
// `error` set) when it failed; no file is left behind then.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);
