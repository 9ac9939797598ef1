#include "KartF.h"

#include "SideLines.h"

#include "DesignText.h"
#include "FileTypeVGP.h"
#include "GPS.h"
#include "IniUtils.h"
#include "Log.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "Paths.h"
#include "SettingsRecord.h"
#include "TerrainFormDXF.h"
#include "TerrainFormXML.h"
#include "undula.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr double kBreakJumpXYM = 0.55;
constexpr double kBreakJumpHeightM = 0.05;
constexpr double kVl1HeightStepM = 0.02;
constexpr float kActiveLineWidth = 3;
constexpr float kSelectedLevelWidth = 2.5f;
constexpr size_t kStatusTextMax = 255;
constexpr scene::Color kLandXmlBrown{0.647059f, 0.164706f, 0.164706f, 0.6f};
constexpr scene::Color kLandXmlGreen{0, 0.5f, 0, 0.6f};
constexpr scene::Color kPointLineBlue{0, 0, 1, 1};
constexpr scene::Color kGeoidBrown{0.647059f, 0.164706f, 0.164706f, 0};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool globMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++, mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1, n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The folder of a stored path (backslashes, relative to the program folder) with a trailing '/'.
std::string nativeFolder(const std::string& stored) {
    std::string s = platform::toNativePath(stored);
    if (s.empty()) return {};
    fs::path p(s);
    if (p.is_relative()) p = platform::programFolder() / p;
    p = platform::resolveCaseInsensitive(p);
    std::string out = p.string();
    if (out.back() != '/') out += '/';
    return out;
}

bool folderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

bool hasBraces(std::string_view upper) { return contains(upper, "{") || contains(upper, "}"); }

}  // namespace

bool IsNotFinite(double x) { return !std::isfinite(x); }

int FileKindOfPath(std::string_view path) {
    const std::string up = platform::toUpperAscii(path);
    int kind = kFileKindNone;
    if (contains(up, ".LIN")) kind = kFileKindLin;
    if (contains(up, ".VGP")) kind = kFileKindVgp;
    if (contains(up, ".XRD")) kind = kFileKindVgp;
    if (contains(up, ".VL1")) kind = kFileKindVl1;
    if (contains(up, ".DXF")) kind = kFileKindDxf;
    if (contains(up, ".XML")) kind = kFileKindXml;
    if (contains(up, ".XYZ")) kind = kFileKindPoints;
    if (contains(up, ".GT")) kind = kFileKindPoints;
    return kind;
}

std::string ActiveFileStatusText(const std::string& path) {
    const std::string up = platform::toUpperAscii(path);
    const size_t road = up.find("ROAD");
    if (road == std::string::npos) return "\r" + up;
    const size_t from = road + 5;
    return "\r" + (from < path.size() ? path.substr(from, kStatusTextMax) : std::string());
}

std::vector<std::string> ListDesignFiles(const std::string& folder, std::string_view masks,
                                         std::vector<std::string>* notFiles) {
    std::vector<std::string> patterns;
    for (size_t start = 0; start <= masks.size();) {
        const size_t semi = std::min(masks.find(';', start), masks.size());
        if (semi > start) patterns.emplace_back(masks.substr(start, semi - start));
        start = semi + 1;
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return globMatch(p, name); }))
            continue;
        std::error_code fileEc;
        if (it->is_regular_file(fileEc)) names.push_back(name);
        else if (notFiles) notFiles->push_back(name);
    }
    const auto byName = [](const std::string& a, const std::string& b) {
        const std::string ua = platform::toUpperAscii(a), ub = platform::toUpperAscii(b);
        return ua != ub ? ua < ub : a < b;
    };
    std::sort(names.begin(), names.end(), byName);
    if (notFiles) std::sort(notFiles->begin(), notFiles->end(), byName);
    return names;
}

TKartaForm::TKartaForm(TTerrain& terrain, TDesignHost host) : Terrain(terrain), Host(std::move(host)) {}

TKartaForm::~TKartaForm() {
    if (GeoidModelHandle) geoid_free(GeoidModelHandle);
}

// Each problem once per load: the active file is read again after the project load, and its
// readers find the same faults.
bool TKartaForm::Remember(const std::string& text) {
    if (std::find(Problems.begin(), Problems.end(), text) != Problems.end()) return false;
    Problems.push_back(text);
    return true;
}

void TKartaForm::Report(const std::string& text) {
    if (Remember(text)) platform::warnLog("design", text);
}

void TKartaForm::Progress(const std::string& text) {
    if (Host.LabelFilnamn) Host.LabelFilnamn(text);
}

void TKartaForm::NoReader(const char* kind, const std::string& name) {
    if (std::find(MissingReaders.begin(), MissingReaders.end(), kind) != MissingReaders.end()) return;
    MissingReaders.emplace_back(kind);
    Report(std::string("No reader for ") + kind + " files in this program; " + name + " is listed but not drawn");
}

// The report names the file as the project lists it: the upper-cased path names no file on a
// system whose names keep their letter case, and once the project was opened from the menu it
// is the machine's whole path.
void TKartaForm::Guarded(const ListedFile& f, bool recordSuccess, const std::function<void()>& work) {
    int ok = 1;
    try {
        work();
    } catch (const std::exception& e) {
        ok = 0;
        Report(f.Name + ": " + e.what());
    }
    if (recordSuccess && Host.SaveFileReadSuccess) Host.SaveFileReadSuccess(f.Upper, ok);
}

void TKartaForm::OfferOrigin(const std::string& file, double x, double y, double z) {
    if (Host.SetOriginFromFile) {
        Host.SetOriginFromFile(file, x, y, z);
        return;
    }
    SetOriginFromFile(Terrain, file, x, y, z, DesignImportHost());
}

// The settings and records the design importers read and the simulated machine they may move.
TDxfImportHost TKartaForm::DesignImportHost() {
    TDxfImportHost dxf;
    dxf.CenterPos = [] {
        const TMainSettings& s = MainSettings();
        return TWorldXYZ{s.CenterPos.x, s.CenterPos.y, s.CenterPos.z};
    };
    dxf.MapDist = [] { return MainSettings().MapDist; };
    dxf.GpsType = [] { return MainSettings().GpsType; };
    dxf.ShowTexts = [] { return MainSettings().ShowTexts ? 1 : 0; };
    dxf.SetSimulatedPosition = [](const TWorldXYZ& w) {
        MainSettings().CenterPos = {w.X, w.Y, w.Z};
        GpsData[0].X = w.X, GpsData[0].Y = w.Y, GpsData[0].Z = w.Z;
    };
    return dxf;
}

TLinSink TKartaForm::LinSink() {
    TLinSink sink;
    sink.BreakMarker = [this](const TWorldXYZ& p, int kind) { Terrain.AddBreakMarker(p, kind); };
    sink.Report = [this](const std::string& text) { Report(text); };
    return sink;
}

TPointFileContext TKartaForm::PointContext() {
    const TMainSettings& s = MainSettings();
    TPointFileContext ctx;
    ctx.Terrain = &Terrain;
    ctx.Receiver = {GpsData[0].X, GpsData[0].Y, GpsData[0].Z};
    ctx.CenterPos = {s.CenterPos.x, s.CenterPos.y, s.CenterPos.z};
    ctx.MapDist = s.MapDist;
    ctx.ShowTexts = s.ShowTexts;
    ctx.SetOriginFromFile = [this](const std::string& f, double x, double y, double z) { OfferOrigin(f, x, y, z); };
    ctx.LastPointNumber = &LastPointNumber;
    ctx.Report = [this](const std::string& text) { Report(text); };
    return ctx;
}

void TKartaForm::SetNewFileNumberAndFilename(int32_t FileNo, const std::string& FileName) {
    CurrentFileNo = std::clamp(FileNo, 0, kMaxFileNo);
    LoadedFiles[static_cast<size_t>(CurrentFileNo)].FileName = FileName;
}

void TKartaForm::NumberFile(const std::string& upperPath, const std::string& diskPath) {
    FilDef& f = LoadedFiles[static_cast<size_t>(CurrentFileNo)];
    f.FileName = upperPath;
    f.DiskPath = diskPath;
    f.LinkedLineFile.clear();
}

void TKartaForm::NextFileNumber() { CurrentFileNo = std::min(CurrentFileNo + 1, kMaxFileNo); }

void TKartaForm::EmptyScene() {
    if (Terrain.PainterPoints) Terrain.PainterPoints->Clear();
    if (Terrain.LoggedPainterPoints) Terrain.LoggedPainterPoints->Clear();
    for (int i = 0; i < TTerrain::kLineSlots; ++i) Terrain.RemoveLineObject(i);
    Terrain.RemoveSpareLine(0);
    Terrain.RemoveSpareLine(1);
    if (Host.ClearProjectObjects) Host.ClearProjectObjects();
    Terrain.ClearXMLData();
    // The counter is drawn at most once a frame, and at the last slot: each drawing of the label
    // composes the whole main window with its views again (some 30 ms without a graphics card,
    // ten seconds for the 301 slots), while the slots empty faster than the eye can follow.
    const auto frame = std::chrono::milliseconds(40);
    auto drawn = std::chrono::steady_clock::now() - frame;
    for (int i = 0; i < TTerrain::kSurfaceSlots; ++i) {
        Terrain.RemoveSurface(i);
        const auto now = std::chrono::steady_clock::now();
        if (now - drawn >= frame || i == TTerrain::kSurfaceSlots - 1) {
            Progress("Removing terrainmodel " + std::to_string(i));
            drawn = std::chrono::steady_clock::now();
        }
    }
    for (scene::Node* n : {Terrain.DummyStaticPts, Terrain.ContainerPoint, Terrain.ContainerPointSymbol,
                           Terrain.ContainerTerrPainter, Terrain.ContainerText, Terrain.ContainerLine})
        if (n) n->deleteChildren();
    Terrain.DxfTextCount = 0;
}

void TKartaForm::PlaceSceneLine(const TListPos& samples, int fileNo, const std::string& path,
                                const std::string& name, LineKind kind, bool offerOrigin, bool fixedStartStation) {
    if (samples.IsEmpty()) return;
    const TPosRecord& first = samples.At(0);
    if (offerOrigin) OfferOrigin(path, first.X, first.Y, first.Height);
    if (fileNo < 0 || fileNo > kMaxSceneFileNo) {
        Report(name + ": file number " + std::to_string(fileNo) + " has no scene slot; the line is not drawn");
        return;
    }
    const TMainSettings& s = MainSettings();
    const double cx = s.CenterPos.x, cy = s.CenterPos.y, range = s.MapDist;
    TWorldXYZ previous{first.X, first.Y, first.Height};
    double previousStep = 0;
    for (int32_t i = 0; i < samples.Count(); ++i) {
        const TPosRecord& r = samples.At(i);
        TWorldXYZ p{r.X, r.Y, r.Height};
        if (IsNotFinite(p.X) || IsNotFinite(p.Y)) p.X = cx + range + 1, p.Y = cy + range + 1;
        if (!(std::abs(cx - p.X) < range && std::abs(cy - p.Y) < range)) continue;
        Terrain.AddLinePoint(fileNo + TTerrain::kFileSlotOffset, p, fileNo,
                             fixedStartStation ? kNoStartStation : r.Station);
        const bool jumpXY =
            std::abs(p.X - previous.X) > kBreakJumpXYM || std::abs(p.Y - previous.Y) > kBreakJumpXYM;
        if (kind == LineKind::Vl1) {
            if (jumpXY) Terrain.AddBreakMarker(previous, 1);
            const double step = std::abs(previous.Z - p.Z);
            if (std::abs(step - previousStep) > kVl1HeightStepM) Terrain.AddBreakMarker(previous, 1);
            previousStep = step;
        } else if (jumpXY || std::abs(p.Z - previous.Z) > kBreakJumpHeightM) {
            Terrain.AddBreakMarker(previous, 1);
        }
        previous = p;
    }
}

void TKartaForm::CheckAndLoadGeometryLineLinkedToDTM(const std::string& SurfacePath, std::string& LinkedPath,
                                                     TListPos& target, int FileNo) {
    LinkedPath.clear();
    const size_t open = SurfacePath.find('{');
    const size_t close = SurfacePath.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string key = platform::toUpperAscii(SurfacePath.substr(open, close - open + 1));
    if (!folderExists(ProjectFolder)) return;
    if (FileNo < 0 || FileNo > kMaxFileNo) return;
    // The linked line is drawn in the surface's own line slot, which the colour dialog colours
    // with the surface. The project load draws it; making the surface active again only loads its
    // samples, so the slot keeps one copy however often the surface is chosen.
    const int slot = FileNo + TTerrain::kFileSlotOffset;
    const bool draw = FileNo <= kMaxSceneFileNo && !Terrain.LineObjects[static_cast<size_t>(slot)];
    for (const std::string& name : ListDesignFiles(ProjectFolder, "*.lin")) {
        const std::string upper = platform::toUpperAscii(ProjectPrefix + name);
        if (!contains(upper, key)) continue;
        LoadedFiles[static_cast<size_t>(FileNo)].LinkedLineFile = upper;
        if (Host.LogEvent) Host.LogEvent("TempPosListSize", "4");
        TListPos line;
        LoadFileTypeLfv(line, ProjectFolder + name, kLinModeProjectLoad, LinSink());
        for (int32_t i = 0; i < line.Count(); ++i) target.Append(line.At(i));
        if (draw) PlaceSceneLine(line, FileNo, upper, name, LineKind::Lin, false, true);
        LinkedPath = upper;
    }
}

bool TKartaForm::GeoidFromFolder(const std::string& folder, const std::string& label) {
    const auto files = ListDesignFiles(folder, "*.geoid");
    if (files.empty()) return false;
    const std::string& name = files.back();
    const std::string disk = folder + name;
    const std::string upper = platform::toUpperAscii(disk);
    if (label == "[PROJECT GEOID MODEL] ") {
        GeoidFileName = platform::toUpperAscii(ProjectPrefix + name);
        ProjectGeoidLoaded = true;
    }
    if (Host.LabelGeoidModel) Host.LabelGeoidModel(label + name);
    if (geoid_open(GeoidModelHandle, disk.c_str()) == GEOID_OK) {
        GeoidModelOpen = true;
        return true;
    }
    geoid_free(GeoidModelHandle);
    GeoidModelHandle = 0;
    // Not a geoid model: the file holds a geoid surface (3DFACE DXF). Said plainly, since it
    // changes the height reference.
    if (Host.LabelGeoidModel) Host.LabelGeoidModel(label + name + " (read as a geoid surface)");
    Report(name + ": not a geoid model file; read as a geoid surface");
    const int n = CurrentFileNo;
    NumberFile(upper, disk);
    Progress("Reading " + upper);
    if (n > kMaxSceneFileNo) {
        Report(name + ": file number " + std::to_string(n) + " has no scene slot; the surface is not loaded");
    } else {
        const ListedFile f{upper, disk, n, MainSettings().SwapXYInDxf, name};
        Guarded(f, false, [&] { ImportSurface(n + TTerrain::kFileSlotOffset, disk, f.SwapXY, n); });
        SelectedSurface = n + TTerrain::kFileSlotOffset;
        Terrain.SetSurfaceColor(SelectedSurface, kGeoidBrown, true);
    }
    NextFileNumber();
    return true;
}

void TKartaForm::ImportSurface(int slot, const std::string& disk, bool swap, int fileNo) {
    if (Host.ImportDXF) {
        Host.ImportDXF(slot, disk, swap, fileNo);
        return;
    }
    const TDxfImportHost dxf = DxfImportHostWithWindows();
    const TDxfImportResult r = ImportDXF(Terrain, slot, disk, swap, fileNo, dxf);
    // The importer has logged its lines, each naming the file as the project lists it; the error
    // that ends the file is reported once, by the caller's guard.
    for (const std::string& line : r.Report)
        if (r.Ok || line != r.Error) Remember(line);
    if (!r.Ok) throw std::runtime_error(r.Error);
    const std::string name = DesignFileName(disk);
    if (!r.EntitiesSection)
        Report(name + ": no ENTITIES section; nothing is drawn");
    else if (r.Entities == 0)
        Report(name + ": no 3DFACE, POINT, POLYLINE, CIRCLE, LINE or TEXT entities; nothing is drawn");
    if (r.EntitiesSection && !r.SectionEnded)
        Report(name + ": the ENTITIES section has no end (ENDSEC); the file may be cut short");
}

TDxfImportHost TKartaForm::DxfImportHostWithWindows() {
    TDxfImportHost dxf = DesignImportHost();
    if (Host.DxfImportWindows) Host.DxfImportWindows(dxf);
    // A reload runs while the machine works: it must not wait for the operator.
    if (AutoReloading) dxf.AskYesNo = nullptr;
    return dxf;
}

void TKartaForm::GeoidStep() {
    ProjectGeoidLoaded = false;
    GeoidModelOpen = false;
    SelectedSurface = -1;
    if (GeoidModelHandle) geoid_free(GeoidModelHandle);
    GeoidModelHandle = geoid_init();
    if (!GeoidModelHandle) {
        Report("Out of memory (Libundula.dll)");
        return;
    }
    if (folderExists(ProjectFolder) && GeoidFromFolder(ProjectFolder, "[PROJECT GEOID MODEL] ")) return;
    const std::string global = nativeFolder(MainSettings().StartFilePath);
    if (folderExists(global)) GeoidFromFolder(global, "[GLOBAL GEOID MODEL] ");
}

void TKartaForm::CoordinateSystemStep() {
    ProjectPrmLoaded = false;
    const TMainSettings& s = MainSettings();
    // A refused file goes to the load report, named as the project folder lists it like every
    // design file there (the default file by its path).
    auto load = [&](const std::string& path, const std::string& listedAs) {
        const TLoadOutcome outcome = Host.LoadTransformation ? Host.LoadTransformation(path, false)
                                                             : LoadTransformation(path, false);
        if (!listedAs.empty() && !outcome.FileProblem.empty())
            Report(CoordinateSystemFileMessage(listedAs, outcome.FileProblem));
        else if (!outcome.Message.empty())
            Report(outcome.Message);
        return outcome.Usable;
    };
    auto systemName = [&] {
        return DesignFileName(Host.CoordSystemName ? Host.CoordSystemName() : Transformation().CoordSystemName);
    };
    // A folder or other entry named *.prm is a coordinate-system file too: it is refused with a
    // message, never passed over for the built-in default.
    std::vector<std::string> files;
    if (folderExists(ProjectFolder)) {
        std::vector<std::string> notFiles;
        files = ListDesignFiles(ProjectFolder, "*.prm", &notFiles);
        files.insert(files.end(), notFiles.begin(), notFiles.end());
    }
    for (const std::string& name : files) {
        Progress("Reading " + platform::toUpperAscii(ProjectPrefix + name));
        PrmFileName = ProjectPrefix + name;
        const bool usable = load(ProjectFolder + name, name);
        if (Host.LogEvent) Host.LogEvent(usable ? "Coordinate system loaded" : "Coordinate system refused", PrmFileName);
        ProjectPrmLoaded = true;
        if (Host.LabelTM)
            Host.LabelTM(s.GpsJavadStyle == 2 ? "[COORDINATE SYSTEM IN GNSS RECEIVER]"
                                              : "[PROJECT COORDINATE SYSTEM] " + systemName());
    }
    if (files.empty()) {
        load("", "");
        if (Host.LabelTM)
            Host.LabelTM(s.GpsJavadStyle == 2 ? "[COORDINATE SYSTEM IN GNSS RECEIVER]"
                                              : "[GLOBAL COORDINATE SYSTEM] " + systemName());
    }
}

// ---- The steps of a project load ----

// One step of a project load: the listed files of one kind, or (without masks) one step that reads
// no listed file. A listed file is numbered and named in the progress label, then read when its
// upper-cased path contains one of `Parts` (and no brace where `NoBraces` says so); a file it does
// not take keeps its number and name.
struct TKartaForm::LoadStep {
    std::string_view Masks = {};            // "*.VGP;*.XRD"; empty: Once
    const char* Reading = "Reading ";       // the progress text before the path
    std::string_view Parts = {};            // ".VGP;.XRD": the path must contain one of them
    bool NoBraces = false;                  // a path with '{' or '}' is not read (a linked line)
    void (TKartaForm::*Read)(const ListedFile&) = nullptr;
    // Optional:
    bool Numbered = true;                   // false: only the files read get the progress text, and no number
    bool (TKartaForm::*Aside)(const ListedFile&) = nullptr;   // reads a file without a number: true when it did
    void (TKartaForm::*Before)() = nullptr;                    // before the step's first listed file
    void (TKartaForm::*After)(bool any) = nullptr;            // any: a file was numbered or read
    void (TKartaForm::*Once)() = nullptr;   // a step without listed files
    const char* OnceName = nullptr;         // its name in the report of a failure
};

namespace {

bool containsOneOf(std::string_view text, std::string_view parts) {
    for (size_t start = 0; start < parts.size();) {
        const size_t semi = std::min(parts.find(';', start), parts.size());
        if (contains(text, parts.substr(start, semi - start))) return true;
        start = semi + 1;
    }
    return false;
}

}  // namespace

void TKartaForm::RunLoadStep(const LoadStep& step, const LoadPass& pass) {
    if (step.Masks.empty()) {
        // A failure here must not keep the later steps from running.
        try {
            (this->*step.Once)();
        } catch (const std::exception& e) {
            Report(std::string(step.OnceName) + ": " + e.what());
        }
        return;
    }
    // A missing folder lists nothing: files of another folder must not be numbered under it.
    std::vector<std::string> notFiles;
    const std::vector<std::string> names =
        pass.HaveFolder ? ListDesignFiles(ProjectFolder, step.Masks, &notFiles) : std::vector<std::string>{};
    // A folder (or a dangling link) named like a design file is no design file, but it was meant
    // as one.
    for (const std::string& name : notFiles)
        Report(name + ": is not a file (a folder?); not read");
    bool any = false;
    for (const std::string& name : names) {
        ListedFile f{platform::toUpperAscii(ProjectPrefix + name), ProjectFolder + name, -1, pass.SwapXY, name};
        const bool read = containsOneOf(f.Upper, step.Parts) && !(step.NoBraces && hasBraces(f.Upper));
        if (&name == &names.front() && step.Before) (this->*step.Before)();
        if (!step.Numbered) {
            if (!read) continue;
            Progress(step.Reading + f.Upper);
            any = true;
            (this->*step.Read)(f);
            continue;
        }
        if (step.Aside && (this->*step.Aside)(f)) continue;
        f.No = CurrentFileNo;
        NumberFile(f.Upper, f.Disk);
        Progress(step.Reading + f.Upper);
        if (read) (this->*step.Read)(f);
        NextFileNumber();
        any = true;
    }
    if (step.After) (this->*step.After)(any);
}

// A bad record is skipped inside the reader; anything else is caught here so that the geoid and
// coordinate-system steps always run.
void TKartaForm::ReadLinFile(const ListedFile& f) {
    int ok = 1;
    try {
        TListPos line;
        LoadFileTypeLfv(line, f.Disk, kLinModeProjectLoad, LinSink());
        PlaceSceneLine(line, f.No, f.Upper, f.Name, LineKind::Lin, true, false);
    } catch (const std::exception& e) {
        ok = 0;
        Report(f.Name + ": " + e.what());
    }
    if (!ok && Host.SaveFileReadSuccess) Host.SaveFileReadSuccess(f.Upper, 0);
}

void TKartaForm::ReadVl1File(const ListedFile& f) {
    if (!Host.LoadFileTypeAnpakkeVL1) {
        NoReader("VL1", f.Name);
        return;
    }
    TListPos line;
    bool ok = false;
    try {
        // A project load never touches the active road's sections and layers.
        TRoadDesign road;
        ok = Host.LoadFileTypeAnpakkeVL1(line, f.Disk, f.No, kLinModeProjectLoad, road, LinSink());
    } catch (const std::exception& e) {
        Report(f.Name + ": " + e.what());
    }
    if (!ok) {
        if (Host.LabelMusPos) Host.LabelMusPos("Error in line " + f.Upper);
        // The reader has said why (its own lines or the error above); the load report names the
        // road as failed as well, since what it drew is not the road.
        Report("Error in line " + f.Name);
    }
    // The samples read so far are drawn, but a road whose reader failed is recorded as not read.
    try {
        PlaceSceneLine(line, f.No, f.Upper, f.Name, LineKind::Vl1, true, false);
    } catch (const std::exception& e) {
        ok = false;
        Report(f.Name + ": " + e.what());
    }
    if (Host.SaveFileReadSuccess) Host.SaveFileReadSuccess(f.Upper, ok ? 1 : 0);
}

// The points log of a shared as-built folder is read as static points.
void TKartaForm::ReadGtFile(const ListedFile& f) {
    Guarded(f, true, [&] {
        if (contains(f.Upper, "POINTSLOG") && Setting.StaticSharedAsBuiltData)
            LoadFileTypeGTStatic(f.Disk, f.No, PointContext());
        else
            LoadFileTypeGT(f.Disk, f.No, PointContext());
    });
}

void TKartaForm::ReadXyzFile(const ListedFile& f) {
    Guarded(f, true, [&] { LoadFileTypeGT(f.Disk, f.No, PointContext()); });
}

// DXF drawings by name ("!E", "!BG"): read by the host's drawing readers, without a file number.
bool TKartaForm::ReadDxfDrawing(const ListedFile& f) {
    const std::string name = DesignFileName(f.Upper);
    const size_t e = name.find("!E", 1), bg = name.find("!BG", 1);
    if (e == std::string::npos && bg == std::string::npos) return false;
    Progress("Reading " + f.Upper);
    const auto& reader = e != std::string::npos ? Host.LoadDXFScene : Host.LoadBackgroundDXF;
    if (reader) {
        if (Host.BusyCursor) Host.BusyCursor(true);
        Guarded(f, false, [&] { reader(f.Disk, f.SwapXY); });
        if (Host.BusyCursor) Host.BusyCursor(false);
    } else {
        NoReader("DXF drawing", f.Name);
    }
    return true;
}

// Every other DXF file is a design surface, with the LIN file its name links to.
void TKartaForm::ReadDxfSurface(const ListedFile& f) {
    Guarded(f, true, [&] {
        if (f.No > kMaxSceneFileNo)
            Report(f.Name + ": file number " + std::to_string(f.No) + " has no scene slot; the surface is not loaded");
        else
            ImportSurface(f.No + TTerrain::kFileSlotOffset, f.Disk, f.SwapXY, f.No);
        std::string linked;
        TListPos linkedSamples;
        CheckAndLoadGeometryLineLinkedToDTM(f.Upper, linked, linkedSamples, f.No);
        LoadedFiles[static_cast<size_t>(f.No)].LinkedLineFile = linked;
        if (!linked.empty()) LineGuidanceActive = true;
    });
}

void TKartaForm::MarkFirstXmlFile() { FirstXMLFileNo = CurrentFileNo; }

void TKartaForm::ReadLandXmlFile(const ListedFile& f) {
    Guarded(f, true, [&] {
        if (f.No > kMaxSceneFileNo) {
            Report(f.Name + ": file number " + std::to_string(f.No) + " has no scene slot; the surface is not loaded");
            return;
        }
        std::string error;
        if (Host.ImportLandXML) Host.ImportLandXML(f.No + TTerrain::kFileSlotOffset, f.Disk, f.No);
        else error = ImportLandXmlFile(f);
        Terrain.SetSurfaceColor(f.No + TTerrain::kFileSlotOffset,
                                contains(f.Upper, "VERY") ? kLandXmlGreen : kLandXmlBrown, true);
        if (!error.empty()) throw std::runtime_error(error);
    });
}

// The scene's own LandXML import. Every object it registers keeps the file's path on disk, so that
// making one of them active finds the file. The error that ends the file, if any, is returned.
std::string TKartaForm::ImportLandXmlFile(const ListedFile& f) {
    // The status window shows the file's name and the reading's progress, as for a DXF surface.
    const TDxfImportHost dxf = DxfImportHostWithWindows();
    TLandXmlImportHost xml;
    xml.Progress = dxf.Progress;
    if (dxf.StatusText) dxf.StatusText("\n\n\n" + DesignFileName(f.Disk));
    if (dxf.Progress) dxf.Progress(0);
    if (dxf.ShowStatus) dxf.ShowStatus(true);
    struct HideStatus {
        const TDxfImportHost& host;
        ~HideStatus() {
            if (host.ShowStatus) host.ShowStatus(false);
        }
    } hide{dxf};
    xml.CenterPos = dxf.CenterPos;
    xml.MapDist = dxf.MapDist;
    xml.SetOriginFromFile = [this](const std::string& file, double x, double y, double z) { OfferOrigin(file, x, y, z); };
    xml.SetNewFileNumberAndFilename = [this, &f](int no, const std::string& name) {
        SetNewFileNumberAndFilename(no, name);
        LoadedFiles[static_cast<size_t>(CurrentFileNo)].DiskPath = f.Disk;
    };
    xml.FirstXMLFileNo = FirstXMLFileNo;
    xml.ListedName = f.Upper;
    const TLandXmlImportResult r = ImportLandXML(Terrain, f.Disk, f.No, xml);
    // The importer has logged its lines; the error is reported once, by the caller's guard.
    for (const std::string& line : r.Report)
        if (r.Ok || line != r.Error) Remember(line);
    return r.Ok ? std::string() : r.Error;
}

void TKartaForm::ReadPxyFile(const ListedFile& f) {
    Guarded(f, true, [&] { LoadFileTypePxy(f.Disk, f.No, PointContext()); });
}

void TKartaForm::ReadKofFile(const ListedFile& f) {
    Guarded(f, true, [&] { LoadFileTypeKof(f.Disk, f.No, PointContext()); });
}

// After PXY and KOF files the file lines are drawn blue.
void TKartaForm::ColourPointFileLines(bool any) {
    if (!any) return;
    for (int i = TTerrain::kFileSlotOffset; i < TTerrain::kLineSlots; ++i) Terrain.SetLineObjectColor(i, kPointLineBlue);
}

void TKartaForm::ReadVgpFile(const ListedFile& f) {
    Guarded(f, true, [&] {
        TListPos line;
        if (Host.LoadFileTypeVGP)
            Host.LoadFileTypeVGP(line, f.Disk, kLinModeProjectLoad);
        else
            LoadFileTypeVGP(line, f.Disk, kLinModeProjectLoad, LinSink());
        PlaceSceneLine(line, f.No, f.Upper, f.Name, LineKind::Vgp, true, false);
    });
}

void TKartaForm::ReadLogButtonDescriptor(const ListedFile& f) {
    if (Host.LoadLogButtonDescriptor) Guarded(f, false, [&] { Host.LoadLogButtonDescriptor(f.Disk); });
}

// Without a descriptor the log buttons are hidden.
void TKartaForm::DescriptorStepDone(bool any) {
    if (!any && Host.SetLogButtonCount) Host.SetLogButtonCount(-1);
}

void TKartaForm::ReadFiles() {
    TMainSettings& s = MainSettings();
    struct LoadingFlag {
        bool& flag;
        bool was;
        explicit LoadingFlag(bool& f) : flag(f), was(f) { flag = true; }
        ~LoadingFlag() { flag = was; }
    } loading(Loading);
    Problems.clear();
    ProblemsShown = 0;
    MissingReaders.clear();

    // Preparation.
    PrmFileName.clear();
    GeoidFileName.clear();
    ProjectPrefix = s.LastFilePath;
    ProjectFolder = nativeFolder(s.LastFilePath);
    const bool haveFolder = folderExists(ProjectFolder);
    // A missing folder lists nothing: files of another folder must not be numbered under it.
    if (!haveFolder) Report("Project folder not found: " + s.LastFilePath);
    if (Host.SetMessagesWatcherPath && haveFolder) Host.SetMessagesWatcherPath(ProjectFolder);
    if (Host.BeginLoad) Host.BeginLoad();
    // The load's status texts stay a second before the file label returns.
    if (Host.HoldFileLabel) Host.HoldFileLabel(kLoadFileLabelHoldMs);
    LoadCentre = {s.CenterPos.x, s.CenterPos.y, 0};
    if (Terrain.ProfileLines[4]) Terrain.ProfileLines[4]->visible = false;
    EmptyScene();
    for (int i = 0; i <= kMaxFileNo; ++i) LoadedFiles[static_cast<size_t>(i)] = {};
    SideIniPath = ResolveDesignPath(ProjectFolder + "SIDE.INI");
    CurrentFileNo = 0;

    // The steps in load order, which the file numbers follow. The geoid step may number a geoid
    // surface of its own after the files before it.
    static const LoadStep kLoadSteps[] = {
        {.Masks = "*.LIN", .Reading = "Reading line ", .Parts = ".LIN", .NoBraces = true, .Read = &TKartaForm::ReadLinFile},
        {.Masks = "*.VL1", .Reading = "Reading line ", .Parts = ".VL1", .Read = &TKartaForm::ReadVl1File},
        {.Masks = "*.GT", .Parts = ".GT", .Read = &TKartaForm::ReadGtFile},
        {.Masks = "*.DXF", .Parts = ".DXF", .Read = &TKartaForm::ReadDxfSurface, .Aside = &TKartaForm::ReadDxfDrawing},
        {.Masks = "*.XML", .Parts = ".XML", .Read = &TKartaForm::ReadLandXmlFile, .Before = &TKartaForm::MarkFirstXmlFile},
        {.Masks = "*.PXY", .Parts = ".PXY", .Read = &TKartaForm::ReadPxyFile, .After = &TKartaForm::ColourPointFileLines},
        {.Masks = "*.KOF", .Parts = ".KOF", .Read = &TKartaForm::ReadKofFile, .After = &TKartaForm::ColourPointFileLines},
        {.Masks = "*.VGP;*.XRD", .Reading = "Reading line ", .Parts = ".VGP;.XRD", .NoBraces = true,
         .Read = &TKartaForm::ReadVgpFile},
        {.Masks = "*.desc", .Parts = ".DESC", .Read = &TKartaForm::ReadLogButtonDescriptor, .Numbered = false,
         .After = &TKartaForm::DescriptorStepDone},
        {.Once = &TKartaForm::GeoidStep, .OnceName = "Geoid model"},
        {.Masks = "*.XYZ", .Parts = ".XYZ", .Read = &TKartaForm::ReadXyzFile},
        {.Once = &TKartaForm::CoordinateSystemStep, .OnceName = "Coordinate system"},
    };
    const LoadPass pass{haveFolder, s.SwapXYInDxf};
    for (const LoadStep& step : kLoadSteps) RunLoadStep(step, pass);

    // Completion.
    if (Host.ReloadProximityAlarm) Host.ReloadProximityAlarm(Terrain.Origin.GetZ());
    if (Host.PlaceMachineAndCentreFrontView) Host.PlaceMachineAndCentreFrontView();
    if (Host.SetColorList) {
        std::vector<std::string> names;
        for (int i = 0; i <= kMaxFileNo; ++i)
            if (!LoadedFiles[static_cast<size_t>(i)].FileName.empty())
                names.push_back(DesignFileName(LoadedFiles[static_cast<size_t>(i)].FileName));
        names.emplace_back("MACHINE MODEL");
        Host.SetColorList(names, SideIniPath);
    }
    if (Host.LoadPointsLog) Host.LoadPointsLog(ProjectFolder);
    if (Host.LoadSettingsToControlsAndLayout) Host.LoadSettingsToControlsAndLayout();
    LoadCentre = {s.CenterPos.x, s.CenterPos.y, 0};
    ShowReport();
}

// The report of the load so far, when it grew since it was last shown.
void TKartaForm::ShowReport() {
    if (Problems.size() == ProblemsShown) return;
    ProblemsShown = Problems.size();
    if (Host.ShowLoadReport) Host.ShowLoadReport(Problems);
}

void TKartaForm::ReadFile(const std::string& Path) {
    if (Host.HoldFileLabel) Host.HoldFileLabel(5000);
    const std::string fileName = DesignFileName(Path);
    const std::string folder = DesignFolderOf(Path);
    std::string iniFolder = folder.empty() ? ProjectFolder : ResolveDesignPath(folder);
    if (!iniFolder.empty() && iniFolder.back() != '/') iniFolder += '/';
    SideIniPath = ResolveDesignPath(iniFolder + "SIDE.INI");
    bool found = false;
    try {
        if (Host.SetAllColors) Host.SetAllColors();
        for (int i = 0; i <= kMaxSceneFileNo; ++i) {
            const FilDef& f = LoadedFiles[static_cast<size_t>(i)];
            const std::string& n = f.FileName;
            FTGLLines* line = Terrain.LineObjects[static_cast<size_t>(i + TTerrain::kFileSlotOffset)];
            if (contains(n, ".PXY")) Terrain.SetLineObjectColor(i + TTerrain::kFileSlotOffset, kColorHunterGreen);
            if ((contains(n, ".LIN") || contains(n, ".VGP") || contains(n, ".XRD")) && line) line->lineWidth = 1;
            if (contains(n, ".VL1")) {
                if (Host.EnableLevelMenus) Host.EnableLevelMenus();
                if (line) line->lineWidth = 1;
            }
            // File names from Windows projects come in any letter case.
            if (!n.empty() && platform::iequals(fileName, DesignFileName(n))) {
                ActiveFileNo = i;
                ActiveFileName = Path;
                Terrain.SetLineWidth(i, kActiveLineWidth);
                found = true;
            }
        }
    } catch (const std::exception& e) {
        Report(Path + ": " + e.what());
    }
    const int kind = FileKindOfPath(Path);
    if (Host.BusyCursor) Host.BusyCursor(true);
    if (kind != kFileKindNone && found) {
        try {
            ActiveFileKind = kind;
            ActiveSurfaceIndex = 0;
            if (Host.SetProfileLineModes) Host.SetProfileLineModes(kind == kFileKindVl1);
            std::string name;
            LoadFile(Path, kind, name, ActiveFileNo);
            ActiveFileShortName = name;
            if (!IniState().IniFileName.empty()) IniWritePlain("Files", "LastFileName", name, IniState().IniFileName);
            SideShift = IniReadInt(fileName, "SideShiftmm", 1, SideIniPath);
        } catch (const std::exception& e) {
            if (Host.BusyCursor) Host.BusyCursor(false);
            // Named in its own letters: Path is upper-cased, and names no file on this system.
            const FilDef& listed = LoadedFiles[static_cast<size_t>(ActiveFileNo)];
            const std::string text = "Error when opening: " + (platform::iequals(listed.FileName, Path) && !listed.DiskPath.empty()
                                                                   ? listed.DiskPath
                                                                   : ResolveDesignPath(Path));
            platform::warnLog("design", text + " (" + e.what() + ")");
            if (AutoReloading || !Host.Error)
                Remember(text);
            else
                Host.Error("Error", text);
        }
    } else if (kind != kFileKindNone) {
        // The file is not part of the loaded project (an automatic reload into another folder):
        // its old line must not go on guiding.
        PosList = TListPos();
        TVVList = TListTVV();
        LineGuidanceActive = false;
        const std::string text = fileName + " is not in the loaded project; no active line";
        platform::warnLog("design", text);
        if (AutoReloading || !Host.Error)
            Remember(text);
        else
            Host.Error("Error", text);
    }
    if (Host.BusyCursor) Host.BusyCursor(false);
    if (Host.StatusBarPanel2) Host.StatusBarPanel2(ActiveFileStatusText(Path));
    // The active file's own readers (the crossfalls of a LIN line) may have more to say.
    ShowReport();
}

void TKartaForm::LoadFile(const std::string& Path, int Kind, std::string& ShortName, int FileNo) {
    ShortName.clear();
    LineGuidanceActive = false;
    if (Terrain.LinesProfilRak) Terrain.LinesProfilRak->visible = false;
    if (Host.ShowLayerLines) Host.ShowLayerLines(false);
    if (Host.ShowProfileLines) Host.ShowProfileLines(false);

    // Loaded aside and swapped in on success, so that a failing file leaves no half line.
    TListPos samples;
    TRoadDesign road;
    bool guidance = false;
    const int picked = Host.PickedFileNo ? Host.PickedFileNo() : FileNo;
    auto activateSurface = [&] {
        ActiveSurfaceIndex = picked + TTerrain::kFileSlotOffset;
        Terrain.CullingSurfaceIndex = ActiveSurfaceIndex;
        if (ActiveSurfaceIndex >= 0 && ActiveSurfaceIndex < TTerrain::kSurfaceSlots)
            if (TQuadFreeform* mesh = Terrain.SurfaceObjects[static_cast<size_t>(ActiveSurfaceIndex)])
                mesh->material.culling = scene::FaceCulling::Cull;
        if (Host.ShowProfileLines) Host.ShowProfileLines(true);
    };
    std::error_code ec;
    // The file on disk: the loaded entry's own path when the names agree, else the path in any case.
    std::string disk = ResolveDesignPath(Path);
    if (FileNo >= 0 && FileNo <= kMaxFileNo) {
        const FilDef& entry = LoadedFiles[static_cast<size_t>(FileNo)];
        // The objects of a LandXML file go by display names; their entries keep the file's path.
        const std::string name = DesignFileName(Path);
        if (!entry.DiskPath.empty() && (platform::iequals(DesignFileName(entry.DiskPath), name) ||
                                        platform::iequals(DesignFileName(entry.FileName), name)))
            disk = entry.DiskPath;
    }
    if (Kind != kFileKindNone && Kind != kFileKindPoints && !fs::is_regular_file(disk, ec))
        throw std::runtime_error("file not found");
    switch (Kind) {
    case kFileKindLin:
        LoadFileTypeLfv(samples, disk, kLinModeActiveFile, LinSink());
        if (Terrain.LinesProfilRak) Terrain.LinesProfilRak->visible = true;
        break;
    case kFileKindVgp:
        if (Host.LoadFileTypeVGP)
            Host.LoadFileTypeVGP(samples, disk, kLinModeActiveFile);
        else
            LoadFileTypeVGP(samples, disk, kLinModeActiveFile, LinSink());
        if (Terrain.LinesProfilRak) Terrain.LinesProfilRak->visible = true;
        break;
    case kFileKindVl1:
        if (!Host.LoadFileTypeAnpakkeVL1) throw std::runtime_error("no VL1 reader");
        if (!Host.LoadFileTypeAnpakkeVL1(samples, disk, FileNo, kLinModeActiveFile, road, LinSink()))
            throw std::runtime_error("the road design could not be read");
        if (Terrain.LinesProfilRak) Terrain.LinesProfilRak->visible = true;
        if (Host.ShowLayerLines) Host.ShowLayerLines(true);
        break;
    case kFileKindDxf: {
        activateSurface();
        std::string linked;
        CheckAndLoadGeometryLineLinkedToDTM(Path, linked, samples, picked);
        if (picked >= 0 && picked <= kMaxFileNo) LoadedFiles[static_cast<size_t>(picked)].LinkedLineFile = linked;
        guidance = !linked.empty();
        break;
    }
    case kFileKindXml: activateSurface(); break;
    default: break;
    }
    // The side lines go with the road they were drawn for: only a file that has been read replaces
    // them, so a bad file leaves the operator's road in the scene with its line and sections.
    for (int i = 0; i < TTerrain::kFileSlotOffset; ++i) Terrain.RemoveLineObject(i);
    PosList = std::move(samples);
    // Sections and layers belong to the road they came with: another kind of file has none.
    TVVList = std::move(road.Sections);
    if (Kind == kFileKindVl1) {
        OVBList = std::move(road.Layers);
        DefaultSectionsUsed = road.DefaultSectionsUsed;
        SectionEdges = {road.LeftOuterEdge, road.LeftInnerEdge, road.RightInnerEdge, road.RightOuterEdge};
        OVBTitles = road.OVBTitles;
        OVBEdgeRows = road.OVBEdgeRows;
    } else {
        DefaultSectionsUsed = false;
        SectionEdges = {};
    }
    LineGuidanceActive = guidance;
    if (Kind == kFileKindVl1 && !DefaultSectionsUsed) AddSideLinesToModel(PosList, FileNo);
    if (Kind == kFileKindVl1) MarkSelectedSurface();
    ShortName = DesignFileName(Path);
    if (Host.ShowActiveFile) Host.ShowActiveFile(ShortName);
}

void TKartaForm::AddSideLinesToModel(const TListPos& samples, int FileNo) {
    const TMainSettings& s = MainSettings();
    TSideLineSettings side;
    side.CenterX = s.CenterPos.x, side.CenterY = s.CenterPos.y;
    side.MapDistM = s.MapDist;
    side.OVBLevel = s.OVBLevel;
    side.AnpakkeSlopeM = s.AnpakkeSlope;
    side.Layers.Layers = &OVBList;
    side.Layers.Edges = SectionEdges;
    side.Layers.OVBLevelVariableM = s.OVBLevelVariable;
    side.Layers.AnpakkeSlopeM = s.AnpakkeSlope;
    ::AddSideLinesToModel(Terrain, samples, TVVList, side, FileNo);
}

void TKartaForm::MarkSelectedSurface() {
    const int level = Host.SelectedLevel ? Host.SelectedLevel() : 0;
    const int centre = Host.CentreIndex ? Host.CentreIndex() : 0;
    const int index = level == centre ? ActiveFileNo + TTerrain::kFileSlotOffset : level;
    if (index < 0 || index >= TTerrain::kLineSlots) return;
    if (FTGLLines* line = Terrain.LineObjects[static_cast<size_t>(index)]) {
        line->lineWidth = kSelectedLevelWidth;
        line->structureChanged();
    }
}

void TKartaForm::CheckAutoReload() {
    if (MainState().StartingUp || Loading || (Host.ProjectChangeActive && Host.ProjectChangeActive())) return;
    const TMainSettings& s = MainSettings();
    const aGPS& g = GpsData[0];
    bool forced = false;
    if (g.Quality != 0 && std::isfinite(g.X) && Terrain.Origin.SetOrigin(kOriginPriorityGnss, "GNSS", g.X, g.Y, g.Z)) {
        Terrain.ClearDXFDrawings();
        forced = true;
    }
    const bool receiverReference = s.ModelType == MachineType::Bulldozer || s.ModelType == MachineType::WheelLoader ||
                                   s.GpsType == ReceiverType::Joystick;
    const double rx = receiverReference ? g.X : s.CenterPos.x;
    const double ry = receiverReference ? g.Y : s.CenterPos.y;
    const double half = s.MapDist / 2;
    if (!(forced || std::abs(rx - LoadCentre.X) > half || std::abs(ry - LoadCentre.Y) > half)) return;
    if (Host.BusyCursor) Host.BusyCursor(true);
    AutoReloading = true;
    try {
        ReadFiles();
        const std::string p = platform::toUpperAscii(s.LastFilePath + ActiveFileShortName);
        if (!ActiveFileShortName.empty()) ReadFile(p);
        if (Host.ShowActiveFile) Host.ShowActiveFile(p);
        ShowReport();
    } catch (const std::exception& e) {
        platform::warnLog("design", std::string("Automatic reload: ") + e.what());
    }
    AutoReloading = false;
    if (Host.BusyCursor) Host.BusyCursor(false);
}
