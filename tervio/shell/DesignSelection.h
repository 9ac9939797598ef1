// Which design file guides the machine, and which layer or side line of it.
//
// A project loads many design files; one of them is the active (guiding) file. The operator picks
// it from all loaded files ("Read File"), or from what lay under the last click in a view (the
// map view's "Read"), and chooses the layer of a road model or the side line of a LIN road
// ("Select Line", the map view's "Surface"). The logic here works on plain descriptions of the
// scene objects and loaded files; the windows supply them, show the lists and carry out the
// results through TSelectionHooks.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the selection owns of the main program's state.
struct TSelectionState {
    int32_t GuideFileNo = 0;        // file whose line model guides
    std::string GuideFilePath;      // its FileName
    int32_t ActiveFileNo = -1;      // last file chosen in a selection
    int32_t SelectedLayer = 0;      // 1-based layer entry; 0 none
};

// One object of the last click's pick list.
enum class TPickKind {
    Missing,        // the list holds an entry that no longer exists
    HudText,        // a head-up text of the scene
    DxfLayerMesh,   // a surface mesh built from one DXF layer
    DxfLayerLine,   // a line under a DXF layer
    DesignLine,     // the line object of a design file (in the scene's line container)
    DesignSurface,  // the surface mesh of a design file (in the terrain container)
    Other,
};
struct TPickEntry {
    TPickKind Kind = TPickKind::Other;
    bool Visible = true;
    std::string LayerName;   // DXF layer objects
    int32_t NodeCount = 0;   // DXF layer lines
    int32_t FileNo = -1;     // design file of the object; -1 unknown
    bool Unreadable = false; // examining it failed: the entry is skipped
};

// One loaded design file as the selection sees it (indexed by file number).
struct TLoadedFileView {
    std::string FileName;        // upper-cased full path; empty: free number
    bool HasLine = false;        // a line object in the scene
    bool HasSurface = false;     // a surface object in the scene
    int32_t MeshObjectCount = 0; // mesh objects of that surface
    std::string LinkedLineFile;
};

inline constexpr int32_t kNoCandidate = -1;

// The list offered to the operator: entry texts and, entry by entry, the file each one makes
// active (kNoCandidate for a DXF layer object whose file is not known).
struct TFileChoiceList {
    std::vector<std::string> Entries;
    std::vector<int32_t> Candidates;
    bool Aborted = false;   // the click hit a head-up text (or a vanished object): no command
};

// "Read File": the pick list's recognised entries, else (or when none was recognised) every
// loaded file of a listed kind. `pickList` null: no pick list.
TFileChoiceList ReadFileCandidates(const std::vector<TPickEntry>* pickList, const std::vector<TLoadedFileView>& files);
// The map view's "Read": only line objects of road files, or (when the click hit none) surfaces
// with meshes.
TFileChoiceList MapReadCandidates(const std::vector<TPickEntry>& pickList, const std::vector<TLoadedFileView>& files);

// Shows the list and gives the chosen entry's index, or nothing on Cancel or OK without a selection.
using TChooseEntry = std::function<std::optional<int32_t>(const std::vector<std::string>& entries)>;
// One candidate is taken at once; the project folder command takes file 0; several are offered.
// kNoCandidate when nothing is chosen.
int32_t ChooseFile(const TFileChoiceList& list, bool fromProjectCommand, const TChooseEntry& choose);

// Whether a chosen file may become the active one.
bool AcceptedByReadFile(const std::string& path);
bool AcceptedByMapRead(const std::string& path);

struct TSelectionHooks {
    TChooseEntry ChooseFile;                                     // the file-selection dialog
    std::function<void(const std::string& path)> ReadFile;      // make the file the guiding one
    std::function<void(const std::string& path)> ShowActiveFile;
    std::function<void()> EnableLevelMenus;                     // "Select Cut Level", "Select Line"
    std::function<void()> ClearPickList;
    std::function<void(int32_t lineSlot, double width)> SetLineObjectWidth;
    std::function<void()> MarkSelectedSurface;
};

// "Read File". `directionFromLine` is set when the chosen file has a linked line or a line is
// selected in a view (`lineSelected`).
void ChooseGuidingFile(TSelectionState& state, const std::vector<TPickEntry>* pickList,
                       const std::vector<TLoadedFileView>& files, bool fromProjectCommand, bool lineSelected,
                       bool& directionFromLine, const TSelectionHooks& hooks);
// The map view's "Read" (nothing without a pick list).
void ChooseGuidingFileFromMap(TSelectionState& state, const std::vector<TPickEntry>* pickList,
                              const std::vector<TLoadedFileView>& files, const TSelectionHooks& hooks);

// ---- Following the active file -------------------------------------------------------------------

inline constexpr int kTabTerrain = 0, kTabPoint = 1, kTabLine = 2, kTabDtmLine = 3;

struct TActiveFileView {
    std::string StatusPanel1;
    std::optional<int> Tab;          // nothing: the tab stays
    bool ReapplyColours = false;
    bool WidenGuideLines = false;    // the guiding file's lines 3 wide
    bool ProfileClick = false;       // the profile viewer's click handler, once
};
// What the main window does to follow `path` (the guiding file is `guideFilePath`). A LandXML
// file follows its kind: a surface like a DXF terrain model, an alignment like a line.
TActiveFileView ShowActiveFileView(const std::string& path, const std::string& guideFilePath, int currentTab,
                                   bool xmlIsSurface);

// ---- Layer and side line -----------------------------------------------------------------------

struct TLayerEntry {
    std::string Code, Description;
};
inline constexpr int32_t kLinSideRight = 16, kLinSideLeft = 8;

// The entries of "Select Line" (with the two sides first for a LIN file) or of "Surface".
std::vector<std::string> LayerChoiceEntries(const std::vector<TLayerEntry>& layers, bool withSides);

// The layer line slot of a layer entry: the active file's own line for the centre entry.
int32_t LayerLineSlot(int32_t layerEntry, int32_t centreEntry, int32_t guideFileNo);

// OK in "Select Line": `index` is the selected entry (-1 none), `mode` the checked height mode.
void ApplySelectLine(TSelectionState& state, bool linFile, int32_t index, int32_t mode, int32_t centreEntry,
                     int32_t& linSide, int32_t& surfaceHeightMode, const TSelectionHooks& hooks);
// OK in the map view's "Surface": the layer only.
void ApplySurfaceChoice(TSelectionState& state, int32_t index, int32_t centreEntry, const TSelectionHooks& hooks);
