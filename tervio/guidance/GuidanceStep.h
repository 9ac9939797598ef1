// The guidance step of the main window: every new antenna position and every new machine record
// becomes the guided tool point, the bucket point, a posed machine model and up-to-date layer and
// front-profile lines. Three entry points, all on the main thread:
//
//   NewXYZPos     the position fan-out, called once per new position of the position receiver;
//   CheckNewXYZ   the guidance step, called on every main-timer tick and from the other two;
//                 it throttles itself to once per timer period;
//   NewBucketData after new machine data: status window, model rescale, machine status line.
//
// The windows and services it talks to (status window, calibration window, machine link, the
// once-a-second step) are reached through TGuidanceHooks, whose defaults stand for "that window
// does not exist"; the scene through ITerrainServices.
#pragma once
#include "Clock.h"
#include "GuidanceGeometry.h"
#include "GuidanceResult.h"
#include "PositionFix.h"
#include "TerrainServices.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct aGPS;

// ---- Rotation-centre watch ------------------------------------------------------------------

// Detects that the antenna no longer circles the calibrated rotation centre at the calibrated
// radius, and then asks for the direction calculation to restart.
struct TCentreWatch {
    int State = 0;             // 0 off; set to its start value by the calibration window
    int StillCount = 0;        // 0..500 positions that did not move
    double CurX = 0, CurY = 0, PrevX = 0, PrevY = 0;  // guide-line points
    double GuideLineAngleDeg = 0;
};

struct TCentreWatchInput {
    double AntennaCentreDist = 0;   // horizontal distance antenna - rotation centre, m
    double CentreRadius = 0;        // DistGpsToCenter, m
    double Tolerance = 0;           // CentreDistTolerance, m
    double X = 0, Y = 0;            // the new position
    // From the position receiver record.
    int Quality = 0;
    double FixedX = 0, FixedY = 0, FixedZ = 0, LastX = 0, LastY = 0, LastZ = 0;
    bool HalfCircleButtonDown = false;
};

// What the watch asks of the calibration window and the scene, in order.
struct TCentreWatchAction {
    enum Kind {
        Restart,            // clear the direction points, HeadingSource 1, state := NewState, recompute the centre
        RestartErasing,     // the same, erasing the recent points after HeadingSource := 1
        ClearLatestPoints,  // the calibration window's latest points
        GuideLine,          // hand GuideLineAngleDeg to the scene
    } What;
    int NewState = 0;
    bool operator==(const TCentreWatchAction&) const = default;
};

// One position through the watch: updates `watch` (stillness, state, guide line) and returns the
// actions to run. Nothing while the half-circle button is down or the fix is not RTK fixed.
std::vector<TCentreWatchAction> CentreWatchStep(TCentreWatch& watch, const TCentreWatchInput& in);

// ---- Cross sections of a layered road design -----------------------------------------------

inline constexpr double kNoLevel = -9999.0;   // a level at or below this: no point there

struct TLayerSectionPoint {
    double Offset = 0, SlopePct = 0, Level = 0;
};
// The layer cross-section at the current station, points from left to right.
struct TLayerSection {
    int CentreIndex = 0;  // 1-based
    std::vector<TLayerSectionPoint> Points;
};

struct TBreakPoint {
    int Index = 0;  // 1-based index in the section; outside 1..n: none
    double Offset = 0, Level = kNoLevel;
};

// The status window's cross-section queries.
class ICrossSectionQueries {
public:
    virtual ~ICrossSectionQueries() = default;
    // The next break point of `layer` beyond `startOffset`, outward (left for negative offsets).
    virtual TBreakPoint NextBreakPoint(int layer, double startOffset) = 0;
    // Depth of `layer` below the top at the alignment (offset 0), m.
    virtual double LayerDepthAtCentre(int layer) = 0;
    // Level of `layer` at the given offset.
    virtual double LevelAtOffset(int layer, double offset) = 0;
};

inline constexpr int kLayerCount = 6;
inline constexpr std::size_t kLayerLineMaxNodes = 200;
inline constexpr float kLayerLineWidth = 2, kLayerLineWideWidth = 22;

// One side's walk of a layer line (side -1 left, +1 right). The line keeps the nodes of earlier
// walks: nodes past the new ones repeat the last node written. Returns the line width.
float WalkLayerLine(ICrossSectionQueries& q, const TLayerSection& section, int layer, int side, double slopeLengthM,
                    std::vector<TProfileNode>& line);
// The front profile of `layer` around the centre point index.
std::array<TProfileNode, kFrontProfileNodes> WalkFrontProfile(ICrossSectionQueries& q, const TLayerSection& section,
                                                               int layer, double slopeLengthM);
// The front profile of a line or road-alignment design: the slopes at the alignment sample.
std::array<TProfileNode, kFrontProfileNodes> AlignmentFrontProfile(double leftSlopePct, double rightSlopePct,
                                                                    double slopeLengthM);

// ---- Raw receiver log ---------------------------------------------------------------------

// gpsdata.txt: the position receiver's last sentence per position, at most 30000 lines a session.
class TGpsDataLog {
public:
    static constexpr int kMaxLines = 30000;
    // Folder of the log: the project folder, or the program folder while none is set.
    static std::string PathFor(const std::string& lastFilePath);

    // Called once per position. Opening happens at the first line after switching on, so the
    // first line is written too; a file that cannot be opened is reported once through `error`.
    void Write(bool& logOn, const std::string& sentence, const std::string& path, std::string* error = nullptr);
    int Lines() const { return lines_; }

private:
    std::ofstream file_;
    int lines_ = 0;
    bool failed_ = false;
};

// ---- The guidance step --------------------------------------------------------------------

// The nearest sample of the active alignment, kept by the status window. The guidance step writes
// the heading slot.
struct TAlignmentSample {
    double LeftSlopePct = 0, RightSlopePct = 0;
    double Height = 0, X = 0, Y = 0;
    double DirectionGon = 0;
    double HeadingSlotGon = 0;
};

// Kinds of the active design file.
enum TActiveFileKind : int { kFileLin = 2, kFileVl1 = 8, kFileDxf = 9, kFileXml = 10, kFileXyz = 11, kFileVgp = 12 };

// Values the guidance step owns or shares with the status window and the scene.
struct TGuidanceState {
    TWorldPoint ToolPos, BucketPos;
    TWorldPoint AntennaPos;          // taken over by the status window from each position
    // The receiver values of that takeover (numbered by AntennaTakes), and those the bucket point
    // was last computed from: what a record 101 carries with the dZ of that bucket point.
    TStepReceivers AntennaReceivers, BucketReceivers;
    std::uint64_t AntennaTakes = 0;
    // The position receiver said it had no position (quality DisownedQuality) while the antenna
    // position of this takeover, or an earlier one, was the newest: none of them is vouched for.
    std::uint64_t DisownedTake = 0;
    std::int32_t DisownedQuality = 0;
    // The last position handed to NewXYZPos, its Z less GeoidFix (not for the joystick receiver).
    TLocalPosition Position;
    double ToolDirection = 0;        // gon
    double GroundSpeed = 0;          // m/s
    double GeoidFix = 0;             // m, written by the status window
    double FlatBucketCal = 0;        // degrees
    std::string BucketName;
    int LastBucketChange = 0;
    bool GeometryChanged = false;
    double MachineDirection = 0;     // gon
    double LoaderHeading = 0;        // gon, blade machines and wheel loaders
    double CentreDirection = 0;      // gon, shown as g on the status line
    double AntennaCentreDist = 0;    // m
    TCentreWatch CentreWatch;
    bool GpsDataLogOn = false;
    TGpsDataLog GpsDataLog;
    TGuidanceMachineData MachineData;  // the last machine record the step used

    // Published by the status window.
    bool DualHeadingValid = false;
    double DesignHeight = 0;
    TAlignmentSample AlignmentSample;
    TLayerSection LayerSection;
    int ActiveFileKind = 0;
    bool DirectionFromLine = false;
    int BucketEdge = 0;              // -1 left, 0 centre, 1 right
    bool GuidancePaused = false;

    // Wheel-loader antenna offset in the machine frame ([ExcavatorSize] DozGPSX/Y/Z), m.
    TSceneVector LoaderAntennaOffset{0.5, 1.0, -2.0};

    // The twelve layer lines as last written, slot layer * 2 + side (0 left, 1 right).
    std::array<std::vector<TProfileNode>, 2 * kLayerCount> LayerLines;

    // Texts of the main window's machine status line.
    std::string LabelStatusHalvoric, LabelStatusGPS;
    // Settings keys that could not be written on the last bucket change (bad values).
    std::vector<std::string> RejectedGeometryKeys;
};

// What the guidance step asks of the other windows and services. Every default means "not there".
class TGuidanceHooks : public ICrossSectionQueries {
public:
    // Status window.
    virtual bool HasStatusWindow() { return false; }
    // Takes the position over (sets AntennaPos, the machine direction, the published values).
    virtual void StatusNewXYZPos(bool /*fromCentre*/, double /*x*/, double /*y*/, double /*z*/) {}
    virtual void StatusNewHalvoricData() {}
    virtual std::string StatusNextWindowCaption() { return {}; }
    TBreakPoint NextBreakPoint(int, double) override { return {}; }
    double LayerDepthAtCentre(int) override { return 0; }
    double LevelAtOffset(int, double) override { return kNoLevel; }

    // Antenna-centre calibration window.
    virtual bool HasCalibrationWindow() { return false; }
    virtual void CalibrationNewXYZPos(double, double, double) {}
    virtual bool HalfCircleButtonDown() { return false; }
    virtual void ClearDirectionPoints() {}
    virtual void ClearLatestPoints() {}
    virtual void EraseLatestPoints() {}
    virtual double CalculateDirection() { return 0; }
    virtual void CheckAutoReload() {}

    // Main window and other steps.
    virtual void CalcCompassCenter() {}
    virtual void CheckNewSec() {}
    virtual void AutoZoomProgress() {}
    virtual void CheckTerrainColoring() {}
    virtual void SetFrontProfileCopyVisible(bool) {}
    virtual double CompassHeading() { return 0; }
    virtual double CompassDifference() { return 0; }
    virtual double SceneBladeDepth() { return 1.0; }
    virtual double SceneBladeWidth() { return 3.0; }

    // Machine link.
    virtual bool MachinePortOpen() { return false; }
    // Test-and-clear of the link's new-record flag, with the record that goes with it.
    virtual bool TakeNewMachineData(TGuidanceMachineData&) { return false; }
    // Set by the link each time its reader starts.
    virtual bool TakeLinkGeometryChanged() { return false; }
    virtual bool WritePipeOpen() { return false; }
    // The joystick simulation's new machine data (machine system 4).
    virtual void MarkNewMachineData() {}
    virtual void SendMachineRecord101() {}
};

// Everything the three entry points read besides their own state.
struct TGuidanceContext {
    TGuidanceState& State;
    ITerrainServices* Terrain = nullptr;  // null while the scene form does not exist
    TGuidanceHooks& Hooks;
    const platform::Clock& Clock;
};

// One new position of the position receiver. Everything about the position comes from the
// value; the receiver record is written from it (the corrected Z, the ground-speed history) for
// the code that shows it, and only the record's fixed/last history is read from there.
void NewXYZPos(TGuidanceContext& ctx, const TLocalPosition& position);
void CheckNewXYZ(TGuidanceContext& ctx);
// The position receiver's present quality: once it says there is no position (the watchdog's
// verdict on a silent or lost receiver), the antenna positions taken over so far are no longer
// vouched for, nor any step computed from one of them. Called on every guidance step.
void NoteReceiverQuality(TGuidanceState& s, std::int32_t quality);
// The bucket point has just been computed from the antenna position taken over last, the rotation
// centre as it is now (and from the machine data of the link's reader session `machineSession`, 0
// for none).
void NoteBucketSource(TGuidanceState& s, std::uint64_t machineSession = 0);
void NewBucketData(TGuidanceContext& ctx);

// The program's guidance state.
TGuidanceState& GuidanceState();
