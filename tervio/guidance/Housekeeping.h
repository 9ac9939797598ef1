// The main window's slow cycle, CheckNewSec: at most once a second it runs the commands that wait
// for it (long press, timed save, the machine pipes), lets the receiver watchdogs do their round
// (ReceiverWatchdog.h), and rebuilds what the window shows of it all: the receiver status text,
// the guidance panels with their colours, the head-up texts and their placement, the warning line
// and the status window's rows.
//
// It is plain C++ over an explicit context: the clock, the receiver records, the device library
// behind an interface (tests use a fake), the two serial receiver ports behind an interface, and
// hooks for the windows and services it triggers. What the main window shows comes back as plain
// data (THousekeepingResult): texts by component name, colours as named values, the HUD texts and
// their placement, the warning line. The window applies it; nothing here touches a widget.
//
// Main thread only. The grid of seconds advances by exactly 1000 ms per run, so after a stall the
// step runs on consecutive calls until it has caught up with the clock.
#pragma once
#include "Clock.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "MainState.h"
#include "ReceiverInput.h"
#include "ReceiverWatchdog.h"
#include "Satio.h"
#include "SettingsRecord.h"
#include "WarningLine.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Colours --------------------------------------------------------------------------------

// The six panel colours of the main window.
enum class TPanelColour { Red, Lime, Yellow, Aqua, Silver, White };
std::string_view ColourName(TPanelColour c);  // "red", "lime", "yellow", "aqua", "silver", "white"
std::uint32_t ColourRgb(TPanelColour c);      // 0xRRGGBB

// ---- Timing ---------------------------------------------------------------------------------

inline constexpr platform::Millis kSecondGridMs = 1000;
inline constexpr platform::Millis kLongPressMs = 1500;
inline constexpr platform::Millis kTimedSaveMs = 60000;

// ---- What the step works with ---------------------------------------------------------------

// Texts of the localisation labels the step shows (defaults are the untranslated captions).
struct TLocalisedTexts {
    std::string GnssFail = "GNSS receiver failure";
    std::string WaitingGlonass = "Waiting Glonass data..";
    std::string BackToNavstar = "Switching to Navstar..";
    std::string StationCaption = "Station";
    std::string OffsetCaption = "Offset";
    std::string SimulationOn = "Simulation mode";
    std::string OutOfModel = "Out Of Model";
    std::string FileNameCaption;   // caption of LabelLangFilnamn
};

// The main window's own state that the step reads.
struct TMainWindowView {
    int TabIndex = 0;
    bool GpsPanelAlt = false, SLinePanelAlt = false, PLinePanelAlt = false, HeadingPanelAlt = false,
         ZLinePanelAlt = false, ShowBucketZ = false;
    int ClientWidth = 0, ClientHeight = 0;
    bool ProfileViewerVisible = false;
    int ProfileViewerHeight = 0;
    double SideShiftMm = 0;
    std::string CurrentDesignFile;   // path of the guiding design file
    TLocalisedTexts Texts;
};

inline constexpr double kNoStation = -9999.0;

// Guidance values of the status window and the selected-line step.
struct TStatusGuidanceValues {
    double CurrentDZ = 0, SideDistance = 0;
    double StationM = 0;           // station of the current alignment sample
    double DirectionGon = 0;       // direction and slope of the status window's guidance step
    double SlopePct = 0;
    int SectionPointIndex = 0;
    bool HasSelectedLine = false;
    double SelectedLineDistance = 0, SelectedLineDZ = 0, SelectedLineStation = kNoStation,
           SelectedLineChainage = 0;
};

// The machine link's values the step reads.
struct TMachineLinkView {
    bool SimulationMode = false;
    platform::Millis LastSimTick = 0, LastMachineDataTick = 0;
    int Bno = 0;
    double BucketTilt = 0, BucketAngle = 0;   // degrees, as stored in the machine data
};

// The surface selection form's entry and the layer name at the section point index.
struct TSurfaceSelection {
    std::string SelectedEntry;
    std::string LayerName;
};

// Picked-point deltas of the bucket tip (metres).
struct TPickedDeltas {
    double Along = 0, Side = 0, Dz = 0;
};

struct TTimeOfDay {
    int Hour = 0, Minute = 0, Second = 0;
};

// What the step triggers in other windows and services. Every default means "not there".
class THousekeepingHooks {
public:
    virtual ~THousekeepingHooks() = default;
    virtual TMainWindowView View() { return {}; }
    virtual TStatusGuidanceValues GuidanceValues() { return {}; }
    virtual TMachineLinkView MachineLinkView() { return {}; }
    virtual TTimeOfDay TimeOfDay();
    // Long press in a view.
    virtual bool LeftButtonDown() { return false; }
    virtual platform::Millis LastViewMouseDownTick() { return 0; }
    virtual int RefLinePickState() { return 0; }
    virtual void MakeSomeNoice(int /*kind*/) {}
    virtual void OpenReadFile() {}
    virtual bool HudFadeRequested() { return false; }
    virtual void FadeOutHud() {}
    // Marks the save as automatic (button hint "1") and runs the save button; renews LastLogTick.
    virtual void SavePositionTimed() {}
    virtual void OpenPipes(int /*exaSyst*/) {}
    virtual bool ReceiverSetupActive() { return false; }
    virtual void ClearSimulationMode() {}
    virtual bool HasStatusWindow() { return false; }
    virtual std::optional<TSurfaceSelection> SurfaceSelection() { return std::nullopt; }
    // Bucket tip relative to the picked point, heading in radians; none without a scene.
    virtual std::optional<TPickedDeltas> PickedPointDeltas(double /*headingRad*/) { return std::nullopt; }
};

// Values owned by the step: the receiver watchdogs' and the presentation's.
struct THousekeepingState : TReceiverWatchState {
    // Colour each panel was last given (the step writes a colour only when it changes).
    std::map<std::string, TPanelColour, std::less<>> Colours;
    bool BlinkWhite = false;         // phase of the red/white blink, flips every second
    int PrevQuality = 0;             // position receiver's quality of the previous second
    int PrevHeadingSource = -1;
    bool WarningVisible = false;
    double ToolDirectionDeg = 0;
    // Total-station receivers: the record's flag and measuring-mode byte.
    bool TotalStation = false;
    int MeasuringMode = 0;
};

THousekeepingState& HousekeepingState();

struct THousekeepingContext {
    THousekeepingState& State;
    TMainState& Main;
    const TMainSettings& Settings;
    const SettingRecord& Slots;
    std::array<aGPS, kReceiverRecordCount>& Gps;
    TGnssBinding& Binding;
    const TReceiverInputState& Receivers;
    const TGuidanceState& Guidance;
    double AltDiff = 0;              // TranslationParams.AltDiff
    IGnssDevices& Devices;
    IWatchedSerialPort* GpsPort = nullptr;       // null: no port
    IWatchedSerialPort* MachinePort = nullptr;
    THousekeepingHooks& Hooks;
    const platform::Clock& Clock;
    std::string IniFile;
};

// ---- What the main window shows -----------------------------------------------------------

struct TPanelChange {
    std::optional<std::string> Text;
    std::optional<TPanelColour> Colour;   // set only when the colour changed
    std::optional<int> FontSize;
};

struct THudText {
    enum class Align { Left, Centre, Right };
    bool Visible = false;
    std::string Text;
    int X = 0, Y = 0;
    Align Alignment = Align::Centre;
};

struct THudTexts {
    THudText Station, Offset;
    std::string Tilt, Pitch;
};

struct TStatusWindowRows {
    std::optional<std::string> LabelComPort;   // device library only
    std::string LabelHalvoricRow1, LabelHalvoricRow2, LabelHLD, LabelGPS, LabelGPSRow1, LabelGPSRow2;
    std::string GpsStatus;                     // the receiver text with the heading source
};

// The scene's direction marker colour by source.
enum class TDirectionMarker { FromCentre, DualAntenna, NoDirection };

struct THousekeepingResult {
    bool Ran = false;
    // By component name: PanelGPS, PanelSatCount, PanelGPSLine, PaneldZTerrain, PanelS, PanelP,
    // PanelSline, PanelPLine, PaneldZline, PanelHeading, PaneldZ, PaneldL, PaneldS, PaneldZ2,
    // LabelBucketX, LabelBucketY, LabelBucketZ.
    std::map<std::string, TPanelChange, std::less<>> Panels;
    std::string LabelGpsStatus;
    std::string StatusLinePanel0, StatusLinePanel1;
    std::string StatusBarPanel0, StatusBarPanel2, StatusBarPanel3;
    TWarningLine Warning;                      // LabelWarningNew, red font
    std::optional<THudTexts> Hud;              // machine systems 3 and 4
    std::optional<TStatusWindowRows> StatusRows;
    std::optional<TDirectionMarker> Marker;
    std::optional<std::string> FileLabel;      // LabelFilnamn, then repaint
    std::vector<std::string> Errors;           // message boxes, caption "Error"
    bool StopMainTimer = false;                // a serial port is held by another program
};

// The step. Returns false (and does nothing) while closing or starting up, or when the next
// second of the grid has not come.
bool CheckNewSec(THousekeepingContext& ctx, THousekeepingResult& out);

// ---- Pure parts, tested on their own ---------------------------------------------------------

struct TReceiverStatusInput {
    int Quality = 0, PrevQuality = 0;
    int GpsSVs = 0, GlonassSVs = 0;
    double Dop = 0, VDop = 0, Fom = 0;
    int FixType = 0, NavMode = 0, GsofFlags1 = 0, GsofFlags2 = 0;
    bool TotalStation = false;
    int MeasuringMode = 0;
    int GpsType = 0;
    bool GlonassActive = false, SatCountsSeparate = false;
    int GlonassIdleCount = 0;
    std::string NavModeText;
    double PDopWarningLevel = 5.0;
    bool BlinkWhite = false;
    std::optional<TPanelColour> PanelGPS;   // colour before this second
    std::optional<TPanelColour> PanelSatCount;
    TLocalisedTexts Texts;
};

struct TReceiverStatus {
    std::string Text;
    std::string SatText;                      // " %d sat PDop %.1f " of the NavCom display
    std::optional<TPanelColour> PanelGPS, PanelSatCount, PanelGPSLine;
    std::string SatCountText;
    std::optional<int> Sound;                 // MakeSomeNoice kind (total station)
    bool ZeroQualityAndFom = false;           // waiting for GLONASS data
};

TReceiverStatus BuildReceiverStatus(const TReceiverStatusInput& in);

// dZ: red below -tol, aqua at or above tol, lime between.
TPanelColour DzColour(double dz, double tolM);
// Side distance: aqua outside [-tol, tol), lime inside.
TPanelColour SideColour(double s, double tolM);
// 28 for texts of at most 2 characters, 22 for 3, 16 for longer (characters, not bytes).
int SatCountFontSize(std::string_view text);

struct THudPlacementInput {
    int ClientWidth = 0, ClientHeight = 0;
    bool WarningVisible = false, ProfileViewerVisible = false;
    int ProfileViewerHeight = 0;
};
void PlaceHudTexts(const THudPlacementInput& in, THudText& station, THudText& offset);

// Fixed-point text with '.' whatever the locale.
std::string FixedText(double value, int decimals);
