// The coordinate translator: the PROJ projection of transformation mode 11.
//
// Stored definitions were written for an older PROJ whose forward call projected only: it never
// applied a datum shift. PROJ 9 applies +towgs84, +nadgrids, +geoidgrids and the shift implied
// by +datum=, which would move every stored project by up to hundreds of metres. So those
// keywords are taken out of the definition before PROJ sees it (+datum= becomes the ellipsoid it
// names unless the definition gives one). Everything else goes to PROJ as written.
//
// A definition PROJ rejects (the built-in start definition "+proj=lcc +ellps=WGS84" is one of
// them) leaves the translator without a handle: Forward then fails and ErrorText() says why.
// Nothing here throws.
//
// PROJ runs with networking off and searches only the given data folder and PROJ's own data
// folders, so a definition from a project folder cannot fetch remote grids.
#pragma once
#include <string>
#include <string_view>

struct pj_ctx;
struct PJconsts;

struct TProjected {
    double Easting = 0.0;   // m
    double Northing = 0.0;  // m
};

inline constexpr const char* kProjInitFailedText = "Initialization of proj toolkit failed!";
inline constexpr const char* kDefaultProjDefinition = "+proj=lcc +ellps=WGS84";

class TCoordinateTranslator {
public:
    // Tries kDefaultProjDefinition with `dataPath` (a stored path: backslashes and drive letters
    // allowed) as PROJ's first search folder.
    explicit TCoordinateTranslator(std::string dataPath);
    ~TCoordinateTranslator();
    TCoordinateTranslator(const TCoordinateTranslator&) = delete;
    TCoordinateTranslator& operator=(const TCoordinateTranslator&) = delete;

    // Replaces the projection. False when PROJ rejects it; the translator then holds no handle.
    bool SetDefinition(std::string_view definition);
    // Latitude and longitude in degrees to easting and northing. False when there is no handle
    // or PROJ cannot project the point (ErrorText() tells which); `out` is then left alone.
    bool Forward(double latitudeDeg, double longitudeDeg, TProjected& out);

    bool HasHandle() const { return handle_ != nullptr; }
    const std::string& ProjDefinition() const { return definition_; }
    const std::string& DataPath() const { return dataPath_; }
    // Why the last SetDefinition or Forward failed; empty after a success.
    const std::string& ErrorText() const { return error_; }

private:
    void release();

    pj_ctx* context_ = nullptr;
    PJconsts* handle_ = nullptr;
    std::string definition_;
    std::string dataPath_;
    std::string error_;
};

// The definition as PROJ gets it: datum-shift keywords removed (see above), blanks normalised.
std::string ProjectionOnlyDefinition(std::string_view definition);
