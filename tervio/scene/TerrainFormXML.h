// The scene's import of LandXML design files (LandXML.h reads them).
//
// One file becomes several design objects, each a loaded file of its own with its own number:
// first every Surfaces element (a triangle mesh in SurfaceObjects[number + 100], facing up),
// then every CgPoints group and every drill plan (point markers at the points and at the holes'
// start points). They are taken from the last element to the first, numbered N, N + 1, ... from
// the file's number N, and registered with their display names:
// (a '/' or '\\' in an element's name reads '_', so that the name stays one file name):
//   surface    the listed name + " Surface" when the Application is "Novapoint", "Tekla Civil" or
//              "3D-Win"; else folder + the Surfaces element's name + ".XML Surface"; else folder +
//              its first Surface element's name + ".XML Surface"; else the listed name + " Surface"
//   CgPoints   folder + the group's name + ".XML CgPoints"
//   drill plan the listed name
// A face is added when all three of its point ids name points of its Surface element (the first
// point of an id, as a search from the start would find it) and its first two corners lie within
// MapDist of CenterPos. The first point of the file is offered to the scene origin. A face with a
// point whose coordinates give no height (Z = kXmlNoHeight) is left out: it would guide to a design
// 10000 m up. The result counts such faces and its report says so, once per file.
//
// Bounds: the file's slot in TTerrain::XMLFiles (its number less the first LandXML file's number
// of the load) is below TTerrain::kXmlImportSlots, and every object's number has a scene slot
// (at most kMaxSceneFileNo); a file or object beyond them is not loaded and the result names it.
// Nothing here opens a window; the import runs on the GUI thread.
#pragma once
#include "LandXML.h"
#include "TerrainForm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct TLandXmlImportHost {
    std::function<TWorldXYZ()> CenterPos;   // the machine's rotation centre; (0, 0, 0)
    std::function<double()> MapDist;        // loading window (m); TTerrain::kDefaultMapDistM
    // The first point of the file, offered to the scene origin (source name, X, Y, Z); nothing
    // when unset. The window is read again after it: a simulated machine may move to the design.
    std::function<void(const std::string&, double, double, double)> SetOriginFromFile;
    // Registers one object under its number and display name; nothing when unset.
    std::function<void(int FileNo, const std::string& Name)> SetNewFileNumberAndFilename;
    std::function<void(int)> Progress;      // 0..100 while the file is read
    int FirstXMLFileNo = 0;                 // the number of the load's first LandXML file
    std::string ListedName;                 // the file's name in the loader's list; empty: the path
};

struct TLandXmlImportResult {
    bool Ok = true;          // false: nothing or not all could be imported; Error says why
    std::string Error;
    std::vector<std::string> Report;   // every problem, the error included, each also logged
    std::vector<int> FileNumbers;      // the numbers registered, in order
    int64_t Triangles = 0;             // stored in the meshes
    int64_t TrianglesOutOfRange = 0;   // a first or second corner outside the loading window
    int64_t FacesWithoutPoints = 0;    // a point id that names no point of the surface
    int64_t FacesWithoutHeight = 0;    // a corner whose coordinates give no height; left out
    int64_t Markers = 0;               // CgPoints and hole starts offered as markers
};

// Imports `FileName`, the file numbered FileNo.
TLandXmlImportResult ImportLandXML(TTerrain& Terrain, const std::string& FileName, int FileNo,
                                   const TLandXmlImportHost& Host);

// The display name of surface `Index` of `Data` (see above).
std::string LandXmlSurfaceName(const XMLdata& Data, size_t Index, const std::string& ListedName);

// The position of the first point with an id among the first `Count` points: what a search from
// the start finds, in constant time.
class TPointIdIndex {
public:
    TPointIdIndex(const std::vector<xyzID>& Points, size_t Count);
    // -1 when no point has the id.
    int64_t Find(int32_t Id) const;

private:
    int64_t Min = 0;
    std::vector<int32_t> Dense;                    // ids within a range not much wider than the count
    std::unordered_map<int32_t, int32_t> Sparse;   // others
};
