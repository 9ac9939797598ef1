// The plain services of the "Create profile" dialog: the profile's stored dimensions, the file
// it writes, the list of point markers to choose a point from, and the per-file values of the
// project's SIDE.INI (side shift, read success).
#pragma once
#include "ProfileSurface.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The six dimensions in [Profile] of the settings file, whole millimetres; 1800 when missing.
TProfileDimensions ReadProfileDimensions(const std::string& iniFile);
// One dimension (metres) stored as rounded millimetres under its key (Profl1, ProfL2, ...).
void StoreProfileDimension(const char* key, double metres, const std::string& journal, const std::string& iniFile);
inline constexpr const char* kProfileKeys[6] = {"Profl1", "ProfL2", "ProfL2u", "Profr1", "ProfR2", "ProfR2u"};

struct TProfileWriteResult {
    bool Ok = false;
    std::string Path;
    std::string Error;
};
// Writes the profile of P1 -> P2 into `folder` as "<machine>_d.m.y_h.m.s.DXF".
TProfileWriteResult WriteProfileSurface(const std::string& folder, const std::string& machineId, const std::tm& now,
                                        const TWorldXYZ& P1, const TWorldXYZ& P2, const TProfileDimensions& d);

// A point marker of the scene as the point list sees it.
struct TMarkerView {
    int Index = 0;        // place among the point container's children
    std::string Hint;     // its label; empty: not listed
    int Tag = 0;          // file number, -1 for logged points
    TWorldXYZ World;
};
// The chosen point: id -1 (and zeros) when nothing was chosen.
struct TXyzId {
    double X = 0, Y = 0, Z = 0;
    int Id = -1;
    std::string Text;
};
// The list lines: `<index>   "<label>"   <<source>>`; "9999" reads "Check point", and its source
// is "Log point" for tag -1; other markers of tag -1 are not listed. `fileName` gives the name
// without folder of a file number.
std::vector<std::string> CodeListLines(const std::vector<TMarkerView>& markers,
                                       const std::function<std::string(int)>& fileName);
// The marker named by the leading index of a chosen line, or nothing chosen.
TXyzId CodeListChoice(const std::vector<TMarkerView>& markers, const std::string& chosenLine);

// The SIDE.INI beside a design file (found in any letter case).
std::string SideIniFor(const std::string& designPath);
// [<file name>] ReadSuccessfull := ok in that SIDE.INI, written only when it changes.
void SaveFileReadSuccess(const std::string& designPath, int ok, const std::string& journal);
// Rounded mm; [<guide file name>] SideShiftmm in the guide file's SIDE.INI. Returns the rounded value.
int32_t SaveSideShift(double valueMm, const std::string& guideFilePath, const std::string& journal);
