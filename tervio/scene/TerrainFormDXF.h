// The scene form's import of DXF design files: the entities the DXF reader (DxfReader.h) finds in
// the ENTITIES section of one file become scene objects of a TTerrain as they arrive.
//
//   3DFACE            -> triangles of the file's surface mesh (SurfaceObjects[Index]), facing up
//   POINT             -> point markers (kind -3)
//   POLYLINE/VERTEX   -> lines under ContainerPoint, bulges as arcs
//   CIRCLE            -> a closed 19-node line
//   LINE              -> one segment line object per file
//   TEXT, ATTRIB      -> TGLSpaceText under ContainerText (only with ShowTexts 1; 1499 at most)
//
// Only objects within MapDist of the machine (CenterPos) are made; a ".GEOID" file keeps all its
// triangles. The first coordinate of the file is offered to the scene origin. The reader runs on
// the GUI thread and never blocks on the operator: the only question it may put (the axis order
// when no machine position is known) goes through TDxfImportHost::AskYesNo, and without an answer
// the caller's axis order stays. Problems go to the result's report and to the log.
//
// A value that is not a number ('.' is the decimal separator, so "1,5" is not one) ends the import
// of the file: what was made so far stays in the scene and the result says why it stopped. An
// entity whose groups end early is not allowed to take the groups of the next entity: a missing
// height is read as 0, an entity missing a plan coordinate is skipped, and both are counted.
#pragma once
#include "DxfReader.h"
#include "TerrainForm.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the reader needs of the main window and the settings. Unset members fall back to the
// defaults noted.
struct TDxfImportHost {
    std::function<TWorldXYZ()> CenterPos;       // the machine's rotation centre; (0, 0, 0): none known
    std::function<double()> MapDist;            // loading window (m); TTerrain::kDefaultMapDistM
    std::function<int()> GpsType;               // [Common] GpsType; 0
    std::function<int()> ShowTexts;             // [Common] ShowTexts; 0 (no texts)
    // Moves the simulated machine (CenterPos and the position receiver's X, Y, Z) to a design's
    // origin; called only with GpsType 4 and no machine position. Nothing when unset.
    std::function<void(const TWorldXYZ&)> SetSimulatedPosition;
    // A yes/no question (caption, text). It must not block guidance: an automatic reload passes
    // none. Unset, or no answer: the caller's axis order stays, and the report says so.
    std::function<std::optional<bool>(const std::string&, const std::string&)> AskYesNo;
    // The status window: a text, the progress bar (0..100, only when it changes), shown/hidden.
    std::function<void(const std::string&)> StatusText;
    std::function<void(int)> Progress;
    std::function<void(bool)> ShowStatus;
    // Panel 1 of the main window's status bar.
    std::function<void(const std::string&)> StatusBarText;
};

struct TDxfImportResult {
    bool Ok = true;           // false: the file could not be opened or a value was not a number
    std::string Error;        // why it stopped, with the line number
    bool SwapXY = false;      // the axis order used: DXF x as world Y (easting), y as world X
    double WarningDistanceM = 0;
    int64_t Triangles = 0;            // stored in the surface
    int64_t TrianglesOutOfRange = 0;  // 3DFACEs with a corner outside the loading window
    int64_t Points = 0, Polylines = 0, Circles = 0, LineSegments = 0, Texts = 0;
    int64_t TextsDiscarded = 0;       // beyond the scene's text limit
    int64_t MissingHeights = 0;       // entities read with a missing height as 0
    int64_t SkippedIncomplete = 0;    // entities skipped for a missing plan coordinate
    // What the file held, whatever became of it: an ENTITIES section, an ENDSEC after it (else the
    // file may be cut short), entities read (polyline vertices and texts not shown included).
    bool EntitiesSection = false, SectionEnded = false;
    int64_t Entities = 0;
    std::vector<std::string> Report;  // one line per kind of problem, also written to the log
};

// Reads one DXF design file into `Terrain`.
//   Index    slot of Terrain.SurfaceObjects (the loader passes file number + 100); a slot that does
//            not exist keeps no triangles (they are counted in the report)
//   FileName full path; "!W=nnn" anywhere in it gives the warning distance nnn cm of the file's
//            markers and lines, ".GEOID" in it keeps every triangle
//   SwapXY   the axis order to use when the file does not decide it (the setting SwapXYInDxf)
//   FileNo   the loader's file number: the Tag of every object made
TDxfImportResult ImportDXF(TTerrain& Terrain, int Index, const std::string& FileName, bool SwapXY, int FileNo,
                           const TDxfImportHost& Host);

// The same over a file's bytes already in memory; `FileName` only names the file (markers,
// origin source, texts).
TDxfImportResult ImportDXFBuffer(TTerrain& Terrain, int Index, const std::string& FileName, std::string_view Content,
                                 bool SwapXY, int FileNo, const TDxfImportHost& Host);

// Offers a design file's first coordinate to the scene origin (project-file priority, the file
// name as source). A height of exactly 10000.0 counts as 0. With GpsType 4 and no machine
// position the simulated machine moves to the origin.
void SetOriginFromFile(TTerrain& Terrain, const std::string& FileName, double X, double Y, double Z,
                       const TDxfImportHost& Host);

// The surface whose back-face culling the scene's culling switch acts on.
void SetCullingSurface(TTerrain& Terrain, int Index);

// The nodes of a bulged polyline segment from P1 to P2 (world X, Y; Z of P2 on every node):
// an arc of 4·atan|b|, counter-clockwise seen from above (x east, y north) for b > 0, sampled
// between 18 and 1000 steps per half turn, ending exactly on P2. A segment without length gives
// P2 alone.
void BulgeArc(const TWorldXYZ& P1, const TWorldXYZ& P2, double Bulge, std::vector<TWorldXYZ>& Nodes);

// The axis-order question put when no machine position is known.
std::string AxisOrderQuestion(double ProbeX);
inline constexpr const char* kAxisOrderCaption = "Automatic Swap XY";

// Texts the scene keeps from DXF files since the last project load.
inline constexpr int kDxfTextLimit = 1500;
