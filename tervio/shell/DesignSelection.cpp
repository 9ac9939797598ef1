/*
 * Turns what the operator last clicked, or the whole set of loaded design files, into a list of
 * entries that each name the file it would make active. The list then goes through ChooseFile, and
 * the chosen file is written into TSelectionState and carried out through the hooks.
 * ReadFileCandidates and MapReadCandidates build the lists; ChooseGuidingFile and
 * ChooseGuidingFileFromMap run the whole path from list to chosen file. ShowActiveFileView derives
 * the tab and redraw flags from the guiding file's extension. ChooseLayer, used by the "Select
 * Line" and "Surface" handlers, keeps SelectedLayer and turns the previously chosen layer line
 * back to thin width.
 */
#include "DesignSelection.h"

#include "KartF.h"
#include "Paths.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr int32_t kFileSlotOffset = 100;   // file n's scene line sits at slot n + 100
constexpr double kThinLineWidth = 1.0;

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Both '/' and '\\' count as separators; a path without either is returned whole.
std::string NameOnly(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives null for a negative number (kNoCandidate included), a number past the end, or a free
// number whose FileName is empty.
const TLoadedFileView* FileOf(const std::vector<TLoadedFileView>& files, int32_t n) {
    if (n < 0 || n >= static_cast<int32_t>(files.size()) || files[static_cast<size_t>(n)].FileName.empty())
        return nullptr;
    return &files[static_cast<size_t>(n)];
}

// Entries and Candidates grow together, so entry i always makes file Candidates[i] active.
void Add(TFileChoiceList& list, std::string entry, int32_t candidate) {
    list.Entries.push_back(std::move(entry));
    list.Candidates.push_back(candidate);
}

bool Listed(const TFileChoiceList& list, const std::string& entry) {
    return std::find(list.Entries.begin(), list.Entries.end(), entry) != list.Entries.end();
}

// The upper-cased last four characters; a path shorter than four comes back whole, so "AB" is
// compared as "AB".
std::string LastFour(const std::string& path) {
    const std::string up = platform::toUpperAscii(path);
    return up.size() >= 4 ? up.substr(up.size() - 4) : up;
}

// Every loaded file of a listed kind: lines first, then surfaces, each in file-number order.
void AddAllLoadedFiles(TFileChoiceList& list, const std::vector<TLoadedFileView>& files) {
    // Extensions are matched anywhere in the path, tested in this order, so a name holding both
    // ".VL1" and ".LIN" is listed as an Anpakke line.
    for (size_t n = 0; n < files.size(); ++n) {
        const TLoadedFileView& f = files[n];
        if (f.FileName.empty() || !f.HasLine) continue;
        const std::string name = NameOnly(f.FileName);
        if (Contains(f.FileName, ".VL1"))
            Add(list, name + " Anpakke line", static_cast<int32_t>(n));
        else if (Contains(f.FileName, ".LIN"))
            Add(list, name + " GEO line", static_cast<int32_t>(n));
        else if (Contains(f.FileName, ".VGP") || Contains(f.FileName, ".XRD"))
            Add(list, name + " VGP line", static_cast<int32_t>(n));
        else if (Contains(f.FileName, ".XML"))
            Add(list, name, static_cast<int32_t>(n));
    }
    // An XML file with a line was already listed in the first loop, so only an XML with a surface
    // alone is added here; a DXF needs at least one mesh object.
    for (size_t n = 0; n < files.size(); ++n) {
        const TLoadedFileView& f = files[n];
        if (f.FileName.empty() || !f.HasSurface) continue;
        const std::string name = NameOnly(f.FileName);
        if (Contains(f.FileName, ".DXF") && f.MeshObjectCount > 0)
            Add(list, name + " DXF terrainmodel", static_cast<int32_t>(n));
        else if (Contains(f.FileName, ".XML") && !f.HasLine)
            Add(list, name, static_cast<int32_t>(n));
    }
}

}  // namespace

TFileChoiceList ReadFileCandidates(const std::vector<TPickEntry>* pickList, const std::vector<TLoadedFileView>& files) {
    TFileChoiceList list;
    // Set by any DXF layer entry and by each design entry whose kind the extension identifies;
    // while it stays true, all loaded files are appended at the end.
    bool nothingRecognised = true;
    if (pickList) {
        for (const TPickEntry& e : *pickList) {
            // A missing object aborts even when hidden, and a head-up text only when visible;
            // either one discards entries gathered so far.
            if (e.Kind == TPickKind::Missing || (e.Visible && e.Kind == TPickKind::HudText)) {
                list = {};
                list.Aborted = true;
                return list;
            }
            if (!e.Visible || e.Unreadable) continue;
            switch (e.Kind) {
            case TPickKind::DxfLayerMesh:
                Add(list, e.LayerName + " [DTM]", e.FileNo);
                nothingRecognised = false;
                break;
            case TPickKind::DxfLayerLine: {
                // Entries are keyed by layer name, so several lines of one layer give one "[LINE]"
                // entry, plus one "[GEOMETRY]" entry once any of them has more than 2 nodes.
                const std::string line = e.LayerName + " [LINE]", geometry = e.LayerName + " [GEOMETRY]";
                if (!Listed(list, line)) Add(list, line, e.FileNo);
                if (e.NodeCount > 2 && !Listed(list, geometry)) Add(list, geometry, e.FileNo);
                nothingRecognised = false;
                break;
            }
            case TPickKind::DesignLine: {
                const TLoadedFileView* f = FileOf(files, e.FileNo);
                if (!f) break;
                std::string entry = NameOnly(f->FileName);
                if (Contains(f->FileName, ".VL1")) entry += " Anpakke road";
                if (Contains(f->FileName, ".LIN")) entry += " GEO road";
                if (Contains(f->FileName, ".XML")) entry += " XML road";
                // "ROAD.VL1" becomes "ROAD.VL1 Anpakke road", which is longer, so it counts as
                // recognised; an unknown extension keeps the bare name, which is still listed.
                if (entry.size() != NameOnly(f->FileName).size()) nothingRecognised = false;
                Add(list, entry, e.FileNo);
                break;
            }
            case TPickKind::DesignSurface: {
                const TLoadedFileView* f = FileOf(files, e.FileNo);
                // A geoid grid is no design: it is never offered, and on its own it lets the
                // full list be offered instead.
                if (!f || Contains(f->FileName, ".GEOID")) break;
                const std::string name = NameOnly(f->FileName);
                if (Contains(f->FileName, ".DXF")) {
                    Add(list, name + " DXF terrainmodel", e.FileNo);
                    nothingRecognised = false;
                } else if (Contains(f->FileName, ".XML")) {
                    Add(list, name + " XML surface", e.FileNo);
                    nothingRecognised = false;
                }
                break;
            }
            default: break;
            }
        }
    }
    // With no pick list, or none of its entries recognised, every loaded file of a listed kind
    // follows whatever entries are already in the list.
    if (!pickList || nothingRecognised) AddAllLoadedFiles(list, files);
    return list;
}

// Unlike ReadFileCandidates it never aborts and ignores DXF layer objects; surfaces are only taken
// before the first line entry, so surfaces listed ahead of a line stay in the list.
TFileChoiceList MapReadCandidates(const std::vector<TPickEntry>& pickList, const std::vector<TLoadedFileView>& files) {
    TFileChoiceList list;
    bool lineFound = false;
    for (const TPickEntry& e : pickList) {
        if (!e.Visible || e.Unreadable) continue;
        const TLoadedFileView* f = FileOf(files, e.FileNo);
        if (!f) continue;
        const std::string name = NameOnly(f->FileName);
        if (e.Kind == TPickKind::DesignLine) {
            lineFound = true;
            if (Contains(f->FileName, ".VL1"))
                Add(list, name + " Anpakke road", e.FileNo);
            else if (Contains(f->FileName, ".LIN"))
                Add(list, name + " GEO road", e.FileNo);
            else if (Contains(f->FileName, ".XML"))
                Add(list, name + " XML road", e.FileNo);
        } else if (e.Kind == TPickKind::DesignSurface && !lineFound && f->MeshObjectCount > 0) {
            if (Contains(f->FileName, ".DXF"))
                Add(list, name + " GEO/3DWin terrainmodel", e.FileNo);
            else if (Contains(f->FileName, ".XML"))
                Add(list, name + " landXML terrainmodel", e.FileNo);
        }
    }
    return list;
}

// The order matters: an aborted list wins, then the project command takes file 0 even from an
// empty list, then a single candidate is taken without a dialog. Example: candidates {3, 5} with
// the chooser returning 1 gives file 5; an index out of range gives kNoCandidate.
int32_t ChooseFile(const TFileChoiceList& list, bool fromProjectCommand, const TChooseEntry& choose) {
    if (list.Aborted) return kNoCandidate;
    if (fromProjectCommand) return 0;
    if (list.Candidates.empty()) return kNoCandidate;
    if (list.Candidates.size() == 1) return list.Candidates.front();
    if (!choose) return kNoCandidate;
    const std::optional<int32_t> i = choose(list.Entries);
    if (!i || *i < 0 || *i >= static_cast<int32_t>(list.Candidates.size())) return kNoCandidate;
    return list.Candidates[static_cast<size_t>(*i)];
}

// The five endings must be the last four characters, while ".XML", ".GT" and ".XYZ" may appear
// anywhere after the first character, so "ROAD.XML.BAK" is accepted.
bool AcceptedByReadFile(const std::string& path) {
    static constexpr std::array<std::string_view, 5> kEndings = {".LIN", ".VGP", ".XRD", ".VL1", ".DXF"};
    const std::string last = LastFour(path);
    if (std::find(kEndings.begin(), kEndings.end(), last) != kEndings.end()) return true;
    const std::string up = platform::toUpperAscii(path);
    for (const std::string_view part : {".XML", ".GT", ".XYZ"}) {
        const size_t at = up.find(part, 1);
        if (at != std::string::npos) return true;
    }
    return false;
}

bool AcceptedByMapRead(const std::string& path) {
    static constexpr std::array<std::string_view, 4> kEndings = {".LIN", ".VL1", ".DXF", ".XML"};
    const std::string last = LastFour(path);
    return std::find(kEndings.begin(), kEndings.end(), last) != kEndings.end();
}

void ChooseGuidingFile(TSelectionState& state, const std::vector<TPickEntry>* pickList,
                       const std::vector<TLoadedFileView>& files, bool fromProjectCommand, bool lineSelected,
                       bool& directionFromLine, const TSelectionHooks& hooks) {
    const TFileChoiceList list = ReadFileCandidates(pickList, files);
    // On abort the pick list is cleared, but ShowActiveFile is not called and the state is
    // unchanged.
    if (list.Aborted) {
        if (hooks.ClearPickList) hooks.ClearPickList();
        return;
    }
    const int32_t chosen = ChooseFile(list, fromProjectCommand, hooks.ChooseFile);
    std::string path;
    // ActiveFileNo changes for any chosen file, but GuideFileNo and GuideFilePath change only when
    // the file is accepted for reading. With no file chosen, path stays empty and ShowActiveFile
    // still gets "".
    if (const TLoadedFileView* f = FileOf(files, chosen)) {
        state.ActiveFileNo = chosen;
        path = f->FileName;
        if (!f->LinkedLineFile.empty() || lineSelected) directionFromLine = true;
        if (hooks.EnableLevelMenus) hooks.EnableLevelMenus();
        if (AcceptedByReadFile(path)) {
            state.GuideFileNo = chosen;
            state.GuideFilePath = path;
            if (hooks.ReadFile) hooks.ReadFile(path);
        }
    }
    if (hooks.ClearPickList) hooks.ClearPickList();
    if (hooks.ShowActiveFile) hooks.ShowActiveFile(path);
}

void ChooseGuidingFileFromMap(TSelectionState& state, const std::vector<TPickEntry>* pickList,
                              const std::vector<TLoadedFileView>& files, const TSelectionHooks& hooks) {
    if (!pickList) return;
    const TFileChoiceList list = MapReadCandidates(*pickList, files);
    const int32_t chosen = ChooseFile(list, false, hooks.ChooseFile);
    const TLoadedFileView* f = FileOf(files, chosen);
    // Nothing chosen, or a file with another ending, leaves the state untouched. This path neither
    // clears the pick list nor calls ShowActiveFile.
    if (!f || !AcceptedByMapRead(f->FileName)) return;
    state.ActiveFileNo = chosen;
    state.GuideFileNo = chosen;
    state.GuideFilePath = f->FileName;
    if (hooks.ReadFile) hooks.ReadFile(f->FileName);
}

// `path` feeds only the status text; the tab and flags come from the guiding file. Later checks
// overwrite Tab. Example: "X.LIN" gives the line tab with colours and wide lines; a DXF keeps the
// DTM line tab if it is current.
TActiveFileView ShowActiveFileView(const std::string& path, const std::string& guideFilePath, int currentTab,
                                   bool xmlIsSurface) {
    TActiveFileView v;
    v.StatusPanel1 = ActiveFileStatusText(path);
    const std::string g = platform::toUpperAscii(guideFilePath);
    if (Contains(g, ".LIN")) {
        v.Tab = kTabLine;
        v.ReapplyColours = true;
        v.WidenGuideLines = true;
    }
    if (Contains(g, ".VL1")) {
        v.ProfileClick = true;
        v.Tab = kTabLine;
        v.ReapplyColours = true;
    }
    if (Contains(g, ".KOF") || Contains(g, ".PXY")) v.Tab = kTabPoint;
    const bool xml = Contains(g, ".XML");
    if (Contains(g, ".DXF") || (xml && xmlIsSurface)) {
        if (currentTab != kTabDtmLine) v.Tab = kTabTerrain;
        v.ReapplyColours = true;
    }
    if (xml && !xmlIsSurface) {
        v.Tab = kTabLine;
        v.ReapplyColours = true;
    }
    return v;
}

std::vector<std::string> LayerChoiceEntries(const std::vector<TLayerEntry>& layers, bool withSides) {
    std::vector<std::string> entries;
    // The two sides take indices 0 and 1, which ApplySelectLine reads as right and left.
    if (withSides) entries = {"Right side", "Left side"};
    for (const TLayerEntry& l : layers) entries.push_back(l.Code + " " + l.Description);
    return entries;
}

// Example: centreEntry 2 with guide file 4 maps entry 2 to slot 104; every other entry is its own
// slot.
int32_t LayerLineSlot(int32_t layerEntry, int32_t centreEntry, int32_t guideFileNo) {
    return layerEntry == centreEntry ? guideFileNo + kFileSlotOffset : layerEntry;
}

namespace {
// The previously chosen layer's line goes back to width 1 before the new one is stored; index -1
// clears the choice to 0, and index 0 becomes layer 1.
void ChooseLayer(TSelectionState& state, int32_t index, int32_t centreEntry, const TSelectionHooks& hooks) {
    if (state.SelectedLayer != 0 && hooks.SetLineObjectWidth)
        hooks.SetLineObjectWidth(LayerLineSlot(state.SelectedLayer, centreEntry, state.GuideFileNo), kThinLineWidth);
    state.SelectedLayer = index >= 0 ? index + 1 : 0;
}
}  // namespace

void ApplySelectLine(TSelectionState& state, bool linFile, int32_t index, int32_t mode, int32_t centreEntry,
                     int32_t& linSide, int32_t& surfaceHeightMode, const TSelectionHooks& hooks) {
    // For a LIN file only the side changes, and only for index 0 or 1; the layer, height mode and
    // hooks are untouched.
    if (linFile) {
        if (index == 0) linSide = kLinSideRight;
        if (index == 1) linSide = kLinSideLeft;
        return;
    }
    ChooseLayer(state, index, centreEntry, hooks);
    // Any mode other than 1 or 2, the unchecked -1 included, becomes 0.
    surfaceHeightMode = mode == 1 || mode == 2 ? mode : 0;
    if (hooks.MarkSelectedSurface) hooks.MarkSelectedSurface();
}

void ApplySurfaceChoice(TSelectionState& state, int32_t index, int32_t centreEntry, const TSelectionHooks& hooks) {
    ChooseLayer(state, index, centreEntry, hooks);
    if (hooks.MarkSelectedSurface) hooks.MarkSelectedSurface();
}
