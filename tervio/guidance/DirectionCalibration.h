// The main window's small calibration and selection commands around the guidance step, and the
// decision of its warning line:
//
//   CalcCompassCenter      rotation centre from a compass heading;
//   barge calibration      the current machine direction kept as [LastCenter] BargeDirectionCal;
//   flat-bucket calibration the bucket angle at which the current bucket's bottom is flat;
//   level button           the design layer guidance follows (OVBLevel), or in measuring mode a
//                          point at the bucket;
//   UpdateArrows           "Simulation mode" / "Out Of Model" / nothing, once a second.
//
// The dialogs and the scene are reached through small hook interfaces; what is computed or
// written to the settings file is plain code. Main thread only.
#pragma once
#include "Clock.h"
#include "TerrainServices.h"

#include <array>
#include <optional>
#include <string>

// ---- Rotation centre from a compass ----------------------------------------------------------

struct TCompassCentreInput {
    // The compass heading (gon), or none when no compass input delivers one. This system has no
    // compass source of its own, so the caller passes none unless one is fed in.
    std::optional<double> CompassHeadingGon;
    double GpsCenterAngleGon = -2.0;   // [ExcavatorSize] GPSCenterMilliAngle / 1000
    double GpsBomHeightM = 2.0;        // [ExcavatorSize] GPSBomHeight / 1000
    double DistGpsToCenterM = 0;
    double AntennaX = 0, AntennaY = 0, AntennaZ = 0;   // position receiver
};

// The centre `DistGpsToCenterM` from the antenna at bearing (compass - GpsCenterAngle), GpsBomHeight
// below it. None (the calibrated centre stays) when setCentre is false or there is no compass
// heading: a centre guessed from a fixed bearing must never replace the calibrated one.
std::optional<TWorldPoint> CalcCompassCenter(bool setCentre, const TCompassCentreInput& in);

// ---- Barge and flat-bucket calibrations -------------------------------------------------------

// MachineDirection (gon) x 0.9 as the settings file keeps it: shortest form, '.' separator.
std::string BargeDirectionCalText(double machineDirectionGon);
// Writes [LastCenter] BargeDirectionCal (plain write) and returns the value written.
std::string CalibrateBargeCompass(double machineDirectionGon, const std::string& iniFile);

inline constexpr const char* kDemoBucketKey = "DEMOBUCKET";

struct TFlatBucketCalibration {
    std::string Key;     // [FlatBucketCalibrations] key
    double ValueDeg = 0; // 270 - BucketAngle + 30
    std::string Text;    // "%.3f"
};
// bucketKey: the current bucket's settings key (empty before any machine record).
TFlatBucketCalibration FlatBucketCalibration(const std::string& bucketKey, double bucketAngleDeg);

// The question, then the plain write. Returns the calibration, or none when cancelled.
class IFlatBucketDialog {
public:
    virtual ~IFlatBucketDialog() = default;
    // OK/Cancel box, caption "Flat-bucket-calibration",
    // text "Move bucket bottom to horizontal plane and click OK".
    virtual bool Confirm() = 0;
};
std::optional<TFlatBucketCalibration> CalibrateFlatBucket(IFlatBucketDialog& dialog, const std::string& bucketKey,
                                                          double bucketAngleDeg, const std::string& iniFile);

// ---- Level button -------------------------------------------------------------------------------

inline constexpr int kLevelCount = 6;

// Radio-button labels: "<caption> 1 0.000", levels 2..5 the negated depths of layers 1..4 of the
// layer record, level 6 -OVBLevelVariable.
std::array<std::string, kLevelCount> LevelLabels(const std::string& caption, const std::array<double, 4>& layerDepthsM,
                                                 double ovbLevelVariableM);
// "Level %d adjust %d mm" with %d replaced in order (a caption from a language file may differ).
std::string LevelButtonCaption(const std::string& pattern, int ovbLevel, int adjustMm);

class ILevelButtonHooks {
public:
    virtual ~ILevelButtonHooks() = default;
    // Measuring mode: a point marker at the bucket (kind -1, name "0", tag -1).
    virtual void AddPointMarkerAtBucket() = 0;
    // Layer depths (layers 1..4) at the station of the current alignment sample.
    virtual std::array<double, 4> LayerDepths() = 0;
    // Shows the level form (title, labels only for non-LandXML files, current level checked).
    // The chosen level 1..6, or none when the operator cancelled.
    virtual std::optional<int> ShowLevelForm(const std::string& title,
                                             const std::optional<std::array<std::string, kLevelCount>>& labels,
                                             int currentLevel) = 0;
    virtual bool SideLinesSwitchedOff() = 0;
    virtual void AddSideLinesToModel() = 0;
    virtual void MarkSelectedSurface() = 0;
    virtual void ReloadDesignFile() = 0;   // LandXML: ReadFile, then the colours again
};

struct TLevelButtonInput {
    bool SenderIsLevelButton = true;
    bool MeasureMode = false;
    std::string SenderCaption;       // empty when the sender is not a bit button
    std::string DesignFile;          // current design file path
    int OvbLevel = 1;
    double OvbLevelVariableM = 0;
    int AdjustMm = 0;
    int PointNo = 0;
    std::string LevelCaption = "Level";
    std::string ButtonPattern = "Level %d adjust %d mm";
    std::string IniFile, JournalFile;
};

struct TLevelButtonResult {
    int OvbLevel = 1;
    std::optional<std::string> ButtonCaption;
};

TLevelButtonResult BBVal2Click(const TLevelButtonInput& in, ILevelButtonHooks& hooks);

// ---- Warning line ------------------------------------------------------------------------------

inline constexpr platform::Millis kSimulationTimeoutMs = 5000;
inline constexpr platform::Millis kMachineRecordFreshMs = 1000;

struct TWarningInput {
    platform::Millis Now = 0;
    bool SimulationMode = false;
    platform::Millis LastSimTick = 0, LastMachineDataTick = 0;
    int OutsideDesign = 0;
    std::string SimulationText = "Simulation mode", OutOfModelText = "Out Of Model";
};

// LabelWarningNew: one text at a time, red font.
struct TWarningLine {
    bool Visible = false;
    std::string Text;
    bool ClearSimulationMode = false;
};

TWarningLine UpdateArrows(const TWarningInput& in);
