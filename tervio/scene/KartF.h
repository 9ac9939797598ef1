// The project loader and the active design file.
//
// ReadFiles empties the scene of the previous project and loads every design file of the project
// folder, kind by kind in a fixed order, numbering the files (0..300) into LoadedFiles; it then
// picks the geoid model and loads the project's coordinate system. Only design points within
// MapDist of the rotation centre enter the scene, so CheckAutoReload loads the project again once
// the machine has moved far enough.
//
// ReadFile makes one loaded file the active one: its line model goes into PosList (and, through
// the road design reader, the cross sections and layers), its surface becomes the design surface.
//
// Nothing here opens a message box while a project loads: problems of a load are collected, each
// once, and handed to the host at its end (ShowLoadReport), and written to the log. A design file
// that yields nothing, and every line a reader skips, is among them with its file and line. The
// files made active after a load add their own problems to its report, which is shown again when
// it grew. The one question of a load is the DXF importer's axis order when no machine position is
// known, and only on a project's first load: an automatic reload keeps the order of the setting.
// Everything runs on the GUI thread.
#pragma once
#include "FileTypeLIN.h"
#include "FileTypeVL1.h"
#include "PointFiles.h"
#include "StatusGuidance.h"
#include "TerrainForm.h"
#include "TerrainFormDXF.h"
#include "TlOVB.h"
#include "TlPos.h"
#include "TlTVV.h"
#include "Transformation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxFileNo = 300;        // file numbers never go above this
inline constexpr int kMaxSceneFileNo = 200;   // only these have scene slots (n + 100 <= 300)
inline constexpr int kLoadFileLabelHoldMs = 1000;   // the file label's hold at the start of a load

// Kinds of the active file.
inline constexpr int kFileKindNone = 0;
inline constexpr int kFileKindLin = 2;
inline constexpr int kFileKindVl1 = 8;
inline constexpr int kFileKindDxf = 9;
inline constexpr int kFileKindXml = 10;
inline constexpr int kFileKindPoints = 11;
inline constexpr int kFileKindVgp = 12;

struct FilDef {
    std::string FileName;         // upper-cased full path as listed
    std::string LinkedLineFile;   // upper-cased full path of the LIN file linked to a surface, or empty
    std::string DiskPath;         // the path as it exists on disk
};

// What the loader needs of the main window, the status window and the readers that live in other
// units. Every member may stay unset: it is then skipped (a file kind without a reader is
// numbered, reported once and not drawn).
struct TDesignHost {
    // --- Status texts (each is shown and repainted at once) ---
    std::function<void(const std::string&)> LabelFilnamn;      // progress of the load
    std::function<void(const std::string&)> LabelMusPos;       // "Error in line " + path
    std::function<void(const std::string&)> LabelGeoidModel;
    std::function<void(const std::string&)> LabelTM;
    std::function<void(const std::string&)> StatusBarPanel2;   // the active file
    std::function<void(const std::string&)> ShowActiveFile;
    // --- Main and status window state ---
    // Start of a load: SimulationMode := false.
    std::function<void()> BeginLoad;
    // FileLabelHoldUntil := now + ms (kLoadFileLabelHoldMs at the start of a load).
    std::function<void(int ms)> HoldFileLabel;
    std::function<void(const std::string& folder)> SetMessagesWatcherPath;
    // Frees the main window's picked line copy and empties the proximity alarm's copies (the
    // loader empties the LandXML data itself).
    std::function<void()> ClearProjectObjects;
    std::function<void(const std::string& path)> LoadLogButtonDescriptor;
    std::function<void(int)> SetLogButtonCount;
    std::function<void(const std::string& path, int ok)> SaveFileReadSuccess;
    std::function<void(const std::string& event, const std::string& detail)> LogEvent;
    // Completion: the proximity alarm reloads its objects (origin height given); the machine is
    // placed at CenterPos and the front view centred; the colour dialog gets its list (file names
    // and "MACHINE MODEL") and SIDE.INI and applies all colours; the points log is shown;
    // LoadSettingsToControls and a full layout.
    std::function<void(double originZ)> ReloadProximityAlarm;
    std::function<void()> PlaceMachineAndCentreFrontView;
    std::function<void(const std::vector<std::string>& names, const std::string& sideIni)> SetColorList;
    std::function<void(const std::string& folder)> LoadPointsLog;
    std::function<void()> LoadSettingsToControlsAndLayout;
    // The problems of one load at its end, and again when making a file active added some; unset:
    // log only.
    std::function<void(const std::vector<std::string>&)> ShowLoadReport;
    // A failure to open the active file outside an automatic reload ("Error", text).
    std::function<void(const std::string& caption, const std::string& text)> Error;
    // --- Active file ---
    std::function<void(bool busy)> BusyCursor;
    std::function<void()> SetAllColors;
    std::function<void()> EnableLevelMenus;                 // SelectCutLevel1 and MenuLevel
    std::function<void(bool strips)> SetProfileLineModes;   // strips for VL1, else separate segments
    std::function<void(bool)> ShowLayerLines;
    std::function<void(bool)> ShowProfileLines;
    std::function<int()> PickedFileNo;      // unset: the active file's number
    std::function<int()> SelectedLevel;     // unset: the centre line
    std::function<int()> CentreIndex;       // CentreIndex of the current cross section
    std::function<bool()> ProjectChangeActive;
    // --- Readers of other units ---
    // Unset: the scene's own DXF importer, with no operator question.
    std::function<void(int slot, const std::string& path, bool swapXY, int fileNo)> ImportDXF;
    // The scene's DXF importer's windows: its progress window, the status-bar name and the
    // axis-order question (TDxfImportHost). Unset: none of them.
    std::function<void(TDxfImportHost&)> DxfImportWindows;
    std::function<void(const std::string& path, bool swapXY)> LoadDXFScene;
    std::function<void(const std::string& path, bool swapXY)> LoadBackgroundDXF;
    // False (or an exception) when the file failed; the samples appended so far count. The road's
    // sections, layers and settings go to `road`; the loader takes them over for the active file
    // only, and only when the read succeeded.
    std::function<bool(TListPos& list, const std::string& path, int fileNo, int mode, TRoadDesign& road,
                       const TLinSink& sink)>
        LoadFileTypeAnpakkeVL1;
    // Unset: the design layer's VGP/XRD reader.
    std::function<void(TListPos& list, const std::string& path, int mode)> LoadFileTypeVGP;
    // Unset: the scene's own LandXML import (TerrainFormXML.h).
    std::function<void(int slot, const std::string& path, int fileNo)> ImportLandXML;
    // Default: the program's transformation set-up and its CoordSystemName.
    std::function<TLoadOutcome(const std::string& path, bool copy)> LoadTransformation;
    std::function<std::string()> CoordSystemName;
    // Default: offers the point to the scene origin with the project-file priority, and starts a
    // simulated machine there when no position is known yet.
    std::function<void(const std::string& file, double x, double y, double z)> SetOriginFromFile;
};

class TKartaForm {
public:
    TKartaForm(TTerrain& terrain, TDesignHost host = {});
    ~TKartaForm();
    TKartaForm(const TKartaForm&) = delete;
    TKartaForm& operator=(const TKartaForm&) = delete;

    // --- Project loader ---
    void ReadFiles();
    void SetNewFileNumberAndFilename(int32_t FileNo, const std::string& FileName);
    // Loads the LIN file linked to the surface numbered FileNo by a "{key}" in its name into
    // `target` and draws it in line slot FileNo + 100 when that slot is still empty (once per
    // load). LinkedPath: the last matching file, or empty.
    void CheckAndLoadGeometryLineLinkedToDTM(const std::string& SurfacePath, std::string& LinkedPath,
                                             TListPos& target, int FileNo);

    // --- Active file ---
    void ReadFile(const std::string& Path);
    // Throws when the file cannot be loaded; the lists then keep what they held.
    void LoadFile(const std::string& Path, int Kind, std::string& ShortName, int FileNo);
    void MarkSelectedSurface();
    // The side lines of the active road along `samples` (line slots 0..99), from TVVList and the
    // settings of the moment.
    void AddSideLinesToModel(const TListPos& samples, int FileNo);
    // From the guidance step: reloads the project when the machine left the loaded area or the
    // GNSS position moved the scene origin.
    void CheckAutoReload();

    // --- State ---
    int32_t CurrentFileNo = 0;
    std::array<FilDef, kMaxFileNo + 2> LoadedFiles;
    std::string SideIniPath;
    TWorldXYZ LoadCentre;
    bool LineGuidanceActive = false;
    int32_t FirstXMLFileNo = 0;
    int32_t SelectedSurface = -1;
    int GeoidModelHandle = 0;   // libundula geoid_model, 0 when none
    bool GeoidModelOpen = false;  // a geoid file opened into that model (else it answers nothing)
    bool ProjectGeoidLoaded = false, ProjectPrmLoaded = false;
    std::string GeoidFileName, PrmFileName;
    int32_t LastPointNumber = 0;

    TListPos PosList;
    TListTVV TVVList;
    TListOVB OVBList;
    // Of the active road design (a VL1 file): set with its sections when it loads.
    bool DefaultSectionsUsed = false;
    TSectionEdges SectionEdges;
    std::array<std::string, 10> OVBTitles{};
    std::array<std::array<double, 2>, 7> OVBEdgeRows{};
    int32_t ActiveSurfaceIndex = 0;
    std::string ActiveFileShortName;
    int32_t ActiveFileNo = -1;
    std::string ActiveFileName;
    int32_t ActiveFileKind = 0;
    int32_t SideShift = 0;   // mm

    // The project folder of the last load as it exists on disk (trailing '/'), empty when missing.
    const std::string& ProjectFolderPath() const { return ProjectFolder; }

    // The problems of the last load and of the files made active since, each once.
    const std::vector<std::string>& LoadReport() const { return Problems; }

private:
    enum class LineKind { Lin, Vl1, Vgp };
    struct LoadStep;
    struct LoadPass {
        bool HaveFolder = false;
        bool SwapXY = false;   // the DXF axis order of the whole load
    };
    // One listed file of a project load.
    struct ListedFile {
        std::string Upper;   // the upper-cased path, for names and tests
        std::string Disk;    // the path on disk
        int No = -1;         // its file number; -1: read without one
        bool SwapXY = false;
        std::string Name;    // as the project lists it, in its own letters: the load report's name for it
    };
    void RunLoadStep(const LoadStep& step, const LoadPass& pass);
    void ReadLinFile(const ListedFile& f);
    void ReadVl1File(const ListedFile& f);
    void ReadGtFile(const ListedFile& f);
    void ReadXyzFile(const ListedFile& f);
    bool ReadDxfDrawing(const ListedFile& f);
    void ReadDxfSurface(const ListedFile& f);
    void MarkFirstXmlFile();
    void ReadLandXmlFile(const ListedFile& f);
    std::string ImportLandXmlFile(const ListedFile& f);
    void ReadPxyFile(const ListedFile& f);
    void ReadKofFile(const ListedFile& f);
    void ColourPointFileLines(bool any);
    void ReadVgpFile(const ListedFile& f);
    void ReadLogButtonDescriptor(const ListedFile& f);
    void DescriptorStepDone(bool any);
    void Report(const std::string& text);     // logged and kept once
    bool Remember(const std::string& text);   // kept once, not logged; false when already kept
    void Progress(const std::string& text);
    void EmptyScene();
    void NumberFile(const std::string& upperPath, const std::string& diskPath);
    void NextFileNumber();
    // `name`: the file as the load report names it.
    void PlaceSceneLine(const TListPos& samples, int fileNo, const std::string& path, const std::string& name,
                        LineKind kind, bool offerOrigin, bool fixedStartStation);
    // The host's DXF hook when set, else the scene's DXF importer (never asking the operator).
    void ImportSurface(int slot, const std::string& disk, bool swap, int fileNo);
    static TDxfImportHost DesignImportHost();
    // The importer's settings with the host's windows; no question during an automatic reload.
    TDxfImportHost DxfImportHostWithWindows();
    void GeoidStep();
    bool GeoidFromFolder(const std::string& folder, const std::string& label);
    void CoordinateSystemStep();
    void OfferOrigin(const std::string& file, double x, double y, double z);
    TLinSink LinSink();
    TPointFileContext PointContext();
    void ShowReport();
    void NoReader(const char* kind, const std::string& name);
    // Runs `work`; an error it raises goes to the load report under the file's listed name, and
    // with `recordSuccess` the file's success record is written.
    void Guarded(const ListedFile& f, bool recordSuccess, const std::function<void()>& work);

    TTerrain& Terrain;
    TDesignHost Host;
    std::string ProjectFolder;    // as listed (native, trailing '/'), empty when it does not exist
    std::string ProjectPrefix;    // LastFilePath as set, for the upper-cased names
    std::vector<std::string> Problems;
    size_t ProblemsShown = 0;   // how many of them the host has seen
    std::vector<std::string> MissingReaders;
    bool AutoReloading = false;
    // A project load is running: the automatic reload waits for it (a drawing read during the
    // load must not be cleared under it).
    bool Loading = false;
};

// NaN or infinity.
bool IsNotFinite(double x);
// Kind of a design file from its path (later matches win; ".GTX" is a point file too).
int FileKindOfPath(std::string_view path);
// The status-bar text of an active file: "\r" and the path from 5 characters after the first
// "ROAD" (at most 255), or the upper-cased path.
std::string ActiveFileStatusText(const std::string& path);
// Case-insensitive listing of a folder for masks such as "*.VGP;*.XRD", in case-insensitive
// alphabetical order. Names of regular files only; nothing when the folder cannot be read. The
// names that match but are no regular file (folders, dangling links) go to `notFiles` when given.
std::vector<std::string> ListDesignFiles(const std::string& folder, std::string_view masks,
                                         std::vector<std::string>* notFiles = nullptr);
