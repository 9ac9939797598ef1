// The rules behind the main window's commands that need no window: the profile viewer's kinds
// and automatic zoom, the bucket-edge cycle, which outside program a machine's button starts, the
// sounds, the external-programs folder and the dredge layout.
#pragma once
#include "MainLayout.h"

#include <filesystem>
#include <string>
#include <vector>

// ---- Profile viewer ------------------------------------------------------------------------------

// The survey focal length after a click on the profile viewer: 0, 3, 6, 9 and back to 0.
int NextSurveyProfileZoom(int zoom);

// What a profile kind shows: profile A (across), B (from the side), C (along the line), where
// the first camera stands (x, y in the profile scene) and whether the second viewer shows.
struct TProfileTypeView {
    bool ShowA = false, ShowB = false, ShowC = false;
    float CameraX = 0, CameraY = -5;
    bool SecondViewer = false;
};
// Kinds 1 to 4; in the survey system kind 2 looks from the other side (y +5).
TProfileTypeView ProfileTypeView(int type, bool surveySystem);

struct TAutoZoomInput {
    double D = 0;                 // vertical extent, m
    double BucketWidth = 0;       // left plus right part, m
    int ViewerHeight = 0, ViewerWidth = 0;   // the first profile viewer, pixels
    int MaxZoomPercent = 0;       // Setting.ProfileMaxZoomPercent
    bool SurveySystem = false;
    int SurveyZoom = 0;
};
struct TAutoZoom {
    double FocalLength = 100;
    double TargetZ = 0;           // the camera target's z, -d/2
};
// The profile cameras' focal length: the smallest of 100, the fit of d into the viewer and the
// percentage limit of the bucket width. A term that is not finite and positive (d = 0, no bucket,
// a viewer under 40 pixels high) is left out; with none left it is 100. Survey: the survey zoom.
TAutoZoom AutoZoom(const TAutoZoomInput& in);
// Road guidance turns the first profile camera to face the way the machine looks along the road:
// y -5 when the road direction minus the machine direction (gon, 0..400) is below 100 or above
// 300, else +5.
float ProfileCameraYForRoad(double roadDirectionGon, double machineDirectionGon);
// Whether the automatic zoom turns the camera with the road: kind 8, or kinds 9 and 10 with the
// direction from the line and profile kind 2.
bool ProfileFollowsRoad(int fileKind, bool directionFromLine, int profileType);

// The profile scene's bucket tilt and pitch texts around the first viewer's picture: before it,
// with bucket angles on, tilt shown and pitch shown unless kind 4; after it the pitch text alone
// for kind 4, so that the second viewer carries it. Without bucket angles both stay hidden.
struct TProfileHud {
    bool Tilt = false, Pitch = false;
    bool operator==(const TProfileHud&) const = default;
};
TProfileHud ProfileHudBeforeRender(bool bucketAngles, int profileType);
TProfileHud ProfileHudAfterRender(bool bucketAngles, int profileType, TProfileHud current);

// ---- Bucket edge ---------------------------------------------------------------------------------

// -1 to 0, 0 to 1, 1 to -1; any other value to -1.
int CycleBucketEdge(int edge);
// "Bucket L", "Bucket C" or "Bucket R".
const char* StoredBucketEdgeCaption(int edge);

// ---- The machine-control program's button --------------------------------------------------------

enum class TMachineProgramAction { None, Start, SendRecord2 };
struct TMachineProgram {
    TMachineProgramAction Action = TMachineProgramAction::None;
    std::string WindowTitle;          // the running program's window
    std::string ProgramKey;           // [Programs] key naming the program file
    std::vector<std::string> Args;
};
// By model type and machine system: the excavator (0) and the wheel loader (6) start the
// excavator control program, the bulldozer (3) its bulldozer variant with system 3 or a machine
// record of type 2 with system 9; anything else does nothing.
TMachineProgram MachineProgramFor(int modelType, int exaSyst);
// The start question by [Common] Language number.
std::string MachineProgramQuestion(int languageNumber);

// ---- Sounds, external programs -------------------------------------------------------------------

// The wave file of a sound kind, relative to the program folder.
std::string SoundFile(int kind);

// The programs of an apps/ folder: regular files directly in it that are executable or end in
// ".desktop", by name. Nothing when the folder does not exist (`exists` then false).
std::vector<std::string> ExternalApps(const std::filesystem::path& folder, bool* exists = nullptr);
// A menu caption names a file of the folder only when it holds no separator and is no "." or "..".
bool IsPlainFileName(const std::string& name);

// ---- Window switching ----------------------------------------------------------------------------

enum class TSwitchKey { AltDown, TabDown, AltUp, TabUp };
// The keys of one "Alt+Tab" press: Alt and Tab down on the first after a "Sel", Tab down after.
std::vector<TSwitchKey> AltTabPress(int& step);
// "Sel": Alt up and Tab up; the count starts again.
std::vector<TSwitchKey> AltTabSelect(int& step);

// ---- Dredge view ---------------------------------------------------------------------------------

// The map view above the side view, both full width, each half of what the tab control leaves.
struct TDredgeLayout {
    TLayoutRect Map, Side;
};
TDredgeLayout DredgeLayout(int clientWidth, int mainHeight, int tabControlHeight);
