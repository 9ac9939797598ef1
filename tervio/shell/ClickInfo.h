// What a click in a view tells the operator: the files of the design lines and surfaces under
// it for the file label, and the data of the first point marker for the point pop-up. Plain
// logic over a description of the picked objects, so that the texts can be checked without a
// scene or a window.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TClickPickKind {
    Missing,        // the object vanished
    HudText,        // a text of the views' head-up display
    DxfLayerMesh,   // a mesh of a DXF layer; Name is the layer's name
    DesignLine,     // the line object of the design files in FileNames
    DesignSurface,  // the surface object of the design files in FileNames
    PointMarker,    // a disk of the point container
    Other
};

struct TClickPick {
    TClickPickKind Kind = TClickPickKind::Other;
    bool Visible = true;
    std::string Name;                    // layer name of a DXF layer mesh
    std::vector<std::string> FileNames;  // full paths of the files whose slot holds the object
    // Point markers: index among the point container's children, world position, code (the
    // marker's hint) and source: the point log for tag -1, else FileNames' first entry.
    int32_t MarkerIndex = -1;
    double X = 0, Y = 0, Z = 0;
    std::string Code;
    int32_t Tag = 0;
};

struct TPointPopUpTexts {
    std::string X, Y, Z, Code, File;
};

struct TClickInfo {
    // A head-up text was under the click: the pick list is dropped and nothing else changes.
    bool EndedAtHudText = false;
    std::string FileLabel;  // "No selected line", "Selected:..." or "Valda:..."
    // The first point marker under the click.
    std::optional<TPointPopUpTexts> PopUp;
    int32_t MarkerIndex = -1;
    double PointX = 0, PointY = 0, PointZ = 0;
};

// The file name after the last '/' or '\'.
std::string FileNameWithoutFolder(const std::string& path);

TClickInfo ClickInformation(const std::vector<TClickPick>& picks);

// A point of the scene for the segment choice below (metres).
struct TClickVec {
    double x = 0, y = 0, z = 0;
};

// Shortest distance between the segments a..b and c..d.
double SegmentDistance(TClickVec a, TClickVec b, TClickVec c, TClickVec d);

// The node pair (0, 1), (2, 3), ... whose segment lies nearest to the segment p..q (the first on
// ties); the index of its first node, or -1 when none lies nearer than 9999 m.
int NearestNodePair(const std::vector<TClickVec>& nodes, TClickVec p, TClickVec q);

// The point of the segment p..q (the ray through a clicked pixel) nearest to the node pairs
// (0, 1), (2, 3), ...: where the ray meets the drawn line, the scene point under the click. p when
// there is no pair.
TClickVec PointNearestNodePairs(const std::vector<TClickVec>& nodes, TClickVec p, TClickVec q);
