// The guidance half of the status window: on every guidance step it compares the bucket measuring
// point with the active design and publishes the result.
//
//   NewXYZPos        takes over each antenna position: the machine direction from the rotation
//                    centre or the dual-antenna heading, and the measuring-point texts;
//   NewHalvoricData  one guidance step: design height under the point (a surface ray, or the
//                    nearest line sample with its crossfall and, for a road design, the cross
//                    section and the chosen layer), dZ, side distance, the machine-control rows
//                    and the excavator text, and the geoid status;
//   CDFOVB and friends  the cross-section level at a signed side offset.
//
// Both steps run on the main thread and throttle themselves to the main-timer period. The texts
// are kept here as plain strings; the window shows them.
//
// Each step's findings are the value Result (GuidanceResult.h); the window's texts and the
// machine records are built from it. The machine-control record has no field that says "off the
// design". So that a point off the design (or heights without their geoid separation) never
// reaches the machine as a plausible dZ, the result's MachineDZ holds the last dZ that was computed
// on the design with a known separation, and DZCurrent says whether it is current.
#pragma once
#include "Clock.h"
#include "GuidanceResult.h"
#include "GuidanceStep.h"
#include "MachineLink.h"
#include "SettingsRecord.h"
#include "TerrainServices.h"
#include "TlOVB.h"
#include "TlPos.h"
#include "TlTVV.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// ---- Cross sections ---------------------------------------------------------------------------

inline constexpr double kOutsideSurfaceHeightM = 200.0;   // design height of a point off every surface
inline constexpr double kOutsideSectionLevelM = 250.0;    // level of an offset beyond the cross section
inline constexpr double kNoPositionDistanceM = 9900.0;    // stored distances above this: point without position
inline constexpr double kNoMeetingDistanceM = -9000.0;    // layer and outer slopes parallel: they never meet
inline constexpr double kFlatSelectedPointM = 0.01;       // a selected point this close to its inner one is flat
inline constexpr double kSelectedLineSearchM = 0.001;     // the layer edge is searched this far past the point

// The four cross-section point indices that bound the layer geometry (1-based), set by the road
// loader; these defaults suit the common road format.
struct TSectionEdges {
    int32_t LeftEdge = 1, LeftLayerSlope = 2, RightLayerSlope = 4, RightEdge = 5;
};

// Everything a cross-section query reads besides the section itself.
struct TSectionSettings {
    TListOVB* Layers = nullptr;         // null: every layer depth is 0 (its cursor moves on a lookup)
    TSectionEdges Edges;
    double OVBLevelVariableM = -0.5;    // [Profile] OVBLevelVariable, m; the sixth depth is its negation
    int32_t SurfaceHeightMode = 0;      // 0 automatic, 1 surface slope, 2 edge height / side line
    int32_t SelectedPoint = 0;          // 1-based point of the chosen line (SelectedLayer); 0 none
    int32_t AnpakkeSlopeM = 0;          // length of the slope extension past the selected line
    bool GuidancePaused = false;
};

// Outputs of one query. Index n + 1 (right) or 0 (left) means the offset lies beyond the section.
struct TOvbResult {
    int32_t Index = 0, Index2 = 0;
    double EndLevel = 0, EndOffset = 0;   // the next break point outward (level -9999: none)
    double Level = 0;                     // level at the offset, relative to the centre line
};

// The layer record at a station, with its sixth depth replaced by -OVBLevelVariable.
TOVBRecord GetOVB(const TSectionSettings& settings, double station);

// Level at a signed offset (negative left) across `section` for `layer` (OVBLevel - 1). With
// `outsideDesign` given, the query decides it: an offset beyond the section gives Level 250.0 and
// 1, one inside gives 0. An offset beyond the section never reads past its last (first) point and
// gets no layer step. A section without a usable centre point counts as beyond it.
// Returns false, outputs untouched, while guidance is paused.
bool CDFOVB(const TSectionSettings& settings, const TTVVRecord& section, int32_t layer, double offset,
            TOvbResult& out, int32_t* outsideDesign = nullptr);
// The selected line's level carried across the width with its own slope (mode 2: flat).
bool CDFOVBLock(const TSectionSettings& settings, const TTVVRecord& section, double offset, TOvbResult& out,
                int32_t* outsideDesign = nullptr);
// CDFOVBLock in modes 1 and 2 with a selected point inside the section, else CDFOVB.
bool CalculateDataFromOVB(const TSectionSettings& settings, const TTVVRecord& section, int32_t layer,
                          double offset, TOvbResult& out, int32_t* outsideDesign = nullptr);

// The side distance to the selected cross-section line, given the side offset of the point.
// `ovbLevel` is [Profile] OVBLevel; no selection (or the centre point) gives `sideOffset`.
double SelectedLineSideDistance(const TSectionSettings& settings, const TTVVRecord& section, int32_t ovbLevel,
                                double sideOffset);

// The four receiver rows of the window written to [Dump] GPS1Row1, GPS1Row2, GPS2Row1, GPS2Row2
// (plain writes); the first two rows then read "Saved!".
void DumpStatusRows(std::array<std::string, 4>& rows, const std::string& iniFile);

// ---- Settings read at creation ------------------------------------------------------------------

// [ExcavatorSize] values (milli-units divided by 1000).
struct TStatusExcavatorSize {
    double GPSCenterAngleGon = -2.0;   // antenna angle seen from the rotation centre
    double CenterBOMAngleGon = 50.0, CenterBOMDistM = 1.0;
    double GPSBomHeightM = 2.0;
    double BladeHeightM = 2.0, BladeWidthM = 2.0;
    double DozGPSXM = 0.5, DozGPSYM = 1.0, DozGPSZM = -2.0;
};
// Reads them with write-back of missing keys; a value that is not a whole number raises
// EIniConvertError.
TStatusExcavatorSize ReadStatusExcavatorSize(const std::string& iniFile);

// ---- Geoid ------------------------------------------------------------------------------------

inline constexpr platform::Millis kGeoidModelPeriodMs = 2000;
inline constexpr platform::Millis kGeoidLayerPeriodMs = 10000;

enum class TGeoidStatus {
    NotFound,           // no model and no layer: heights are used as they come
    Pending,            // a model or layer is there but has not answered yet
    Fixed,              // GeoidFix holds the separation at the receiver
    Outside,            // the receiver lies outside the model (or off the layer)
    LibraryError,       // the model could not be read at that position
    LocalCoordinates,   // the receiver delivers local heights; GeoidFix is left as it was
};
// True when heights corrected with GeoidFix can be trusted.
bool GeoidUsable(TGeoidStatus status);

// Where the separation comes from; set by the project loader.
struct TGeoidSource {
    int Model = 0;             // libundula model handle, 0 none
    int32_t LayerIndex = -1;   // surface index of a geoid loaded as a terrain layer, -1 none
    bool Project = false;      // the model is the project's own
    std::string FileName;      // path of the geoid file
};

// N at a WGS84 position; returns a libundula result code (0 ok, 3 outside). The default calls
// geoid_height on the model.
using TGeoidQuery = std::function<int(int model, double latitude, double longitude, double& n)>;

// ---- The status window's guidance ---------------------------------------------------------------

// The design lists of the active file, owned by the loader.
struct TStatusDesign {
    TListPos* Line = nullptr;         // the active line (line guidance)
    TListPos* LinkedLine = nullptr;   // the geometry line linked to the active surface
    TListTVV* Sections = nullptr;
    TListOVB* Layers = nullptr;
    TSectionEdges Edges;
    int32_t ActiveSurface = 0;        // 0: guide by the line list
    int32_t ActiveFileKind = 0;
    bool HasLinkedLineFile = false;   // the loaded-files entry of the current file names one
};

// The two receiver records as the status window reads them.
struct TStatusReceivers {
    double X = 0, Y = 0, Z = 0, Latitude = 0, Longitude = 0;
    int32_t Quality = 0;
    double Heading2 = 9999.0;         // gon, 9999.0: none
    double DualAntennaFix = 0;        // gon
    double X2 = 0, Y2 = 0, Z2 = 0;    // the direction receiver's position
    int32_t Quality2 = 0;
};

// Values of the rest of the program that one call reads.
struct TStatusStepInput {
    int32_t ExaSyst = 0, ModelType = 0, DozerMode = 0, DualRTK = 0, HeadingSource = 1, GpsJavadStyle = 0;
    platform::Millis TimerPeriodMs = 250;
    bool Closing = false, StartingUp = false, GuidancePaused = false;
    double JusteringM = 0;
    int32_t OVBLevel = 1;
    double OVBLevelVariableM = -0.5;
    int32_t AnpakkeSlopeM = 0;
    int32_t SurfaceHeightMode = 0;
    int32_t SelectedLayer = 0;
    int32_t SideShiftMm = 0;
    int32_t LinSide = kLineSideRight;
    bool DirectionFromLine = false;
    double AltDiff = 0;
    double CompassHeading = 0, CompassDifference = 0;
    TStatusReceivers Gps;
    const TMachineData* Machine = nullptr;   // null: the rows stay as they are
    bool WritePipeOpen = false;
    // The receiver's position was refused by the coordinate system (a file that cannot be read or
    // used, or a position that could not be transformed): the antenna position is not the
    // machine's, so no dZ computed from it is current.
    bool PositionRefused = false;
};

// Calls out of the step; each may stay unset.
struct TStatusHooks {
    std::function<void(const TWorldPoint&)> SetProximityPosition;   // scene conversion and the alarm
    std::function<void()> SendMachineRecord101;
    std::function<void()> ClearProfileCopies;                       // line guidance: empty the copy lines
    std::function<void(double altDiff)> CopyProfileLines;           // surface guidance: the profile display
    std::function<void()> HeadingIndicatorChanged;                  // the once-a-second step redraws it
};

// The texts of the window.
struct TStatusTexts {
    std::string LabelDz = "dZ -99.99 m", LabeldSida = "-99.99 m";
    std::string LabelFromMachineControl3 = "From machine control system.row3";
    std::string LabelMachineControl4 = "From machine control system.row4";
    std::string LabelToMachineControl1 = "To machine control.row1";
    std::string LabelXYZPos, LabelBucketX, LabelBucketY, LabelBucketZ;
    std::string LabelGeoidModel = "Geoid model";
    std::string MachineControlText;
};

class TStatusGuidance {
public:
    // `guidance` holds the shared values (AntennaPos, BucketPos, MachineDirection, DesignHeight,
    // AlignmentSample, LayerSection, GeoidFix, CentreDirection, DualHeadingValid);
    // `outsideDesign` and `centerPos` are the program's. Both throttles and the geoid tick start now.
    TStatusGuidance(TGuidanceState& guidance, int32_t& outsideDesign, TSettingsXYZ& centerPos,
                    const platform::Clock& clock);

    void NewXYZPos(const TStatusStepInput& in, bool fromCentre, double x, double y, double z);
    // One guidance step; returns the result (the last one while the step is throttled or paused).
    const TGuidanceResult& NewHalvoricData(const TStatusStepInput& in);
    // A click on the first "to machine control" row.
    void RequestQAPB() { QAPBRequest = 1; }
    // A new geoid model or layer from the loader: no separation is trusted until it has answered.
    void SetGeoidSource(const TGeoidSource& source);

    // The cross-section queries of the guidance step, on the current section and settings.
    TBreakPoint NextBreakPoint(int32_t layer, double startOffset);
    double LayerDepthAtCentre(int32_t layer);
    double LevelAtOffset(int32_t layer, double offset);
    TOVBRecord GetOVB(double station) const { return ::GetOVB(Section, station); }

    // Published values: the last step's result, and the sample and section it was found on.
    TGuidanceResult Result;
    TPosRecord Sample;          // the nearest sample, station and height at the measuring point
    TTVVRecord CurrentSection;  // the cross section at that station
    TGeoidStatus GeoidStatus = TGeoidStatus::NotFound;
    // dZ for the machine-control record: the last one on the design with a usable separation.
    double MachineDZ() const { return Result.MachineDZ; }
    bool MachineDZValid() const { return Result.DZCurrent; }

    TStatusTexts Texts;
    TStatusDesign Design;
    TGeoidSource Geoid;
    TGeoidQuery GeoidQuery;
    TStatusExcavatorSize Size;
    TStatusHooks Hooks;
    ITerrainServices* Terrain = nullptr;
    std::array<double, 3> ReferencePoint{};   // target point of the picked-object information
    int32_t QAPBRequest = 0;
    TSectionSettings Section;                 // refreshed from the input on every step

private:
    void MachineRows(const TStatusStepInput& in);
    void LineGuidance(const TStatusStepInput& in);
    void SurfaceGuidance(const TStatusStepInput& in);
    // The machine-control text rows; false when this turn answered a [QAPB] request instead.
    bool ExcavatorText(const TStatusStepInput& in);
    void GeoidStep(const TStatusStepInput& in, platform::Millis now);
    void PublishSample();

    TGuidanceState& G;
    int32_t& OutsideDesign;
    TSettingsXYZ& CenterPos;
    const platform::Clock& Clock;
    platform::Millis NextPositionTick, NextStepTick, GeoidTick;
    bool GeoidLayerHit = false;
    bool DesignFound = false;   // the last lookup found a design answer at all
};
