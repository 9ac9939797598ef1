// The main window's slow cycle, CheckNewSec: at most once a second it opens the machine pipes,
// watches the receivers (serial ports or the device library) and reopens or resets them, ages out
// stale receiver data, and rebuilds the receiver status text and the guidance panels with their
// colours.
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
#include "WarningLine.h"
#include "GPS.h"
#include "GuidanceStep.h"
#include "MainState.h"
#include "ReceiverInput.h"
#include "Satio.h"
#include "SettingsRecord.h"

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
// Serial receiver ports: closed this long after the last (re)open while silent, reopened this
// long after the close.
inline constexpr platform::Millis kGpsPortCloseMs = 12000, kGpsPortReopenMs = 6000;
inline constexpr platform::Millis kMachinePortCloseMs = 6000, kMachinePortReopenMs = 3000;
inline constexpr platform::Millis kDataGridFixedRefreshMs = 30000;
// Device library: a silent receiver, and the pacing of reopen attempts and USB resets.
inline constexpr platform::Millis kDevice1SilentMs = 10000, kDevice2SilentMs = 5000;
inline constexpr platform::Millis kRecoveryPauseMs = 10000;
inline constexpr platform::Millis kDevice1UsbResetMs = 10000, kDevice2UsbResetMs = 5000;
// A receiver without a position for longer than this has no fix.
inline constexpr platform::Millis kStaleReceiverMs = 2000;
inline constexpr std::size_t kPortNameMaxChars = 64;

// ---- What the step works with ---------------------------------------------------------------

// The device library calls the watchdog makes. The default (SatioDevices()) calls libsatio.
class IGnssDevices {
public:
    virtual ~IGnssDevices() = default;
    // 0 when nothing could be opened.
    virtual int Open(const std::string& fileName, int baud, aGPS& record) = 0;
    virtual void Close(int handle) = 0;
    virtual int State(int handle) = 0;      // ESerialPortState, -1 unknown handle
    virtual int Reset(int handle) = 0;
    virtual int UsbReset(const std::string& serial) = 0;
    // "GNSS1: <file>[state] GNSS2: ..." of the status window.
    virtual std::string StatusText(bool dualRtk) = 0;
};
IGnssDevices& SatioDevices();

// A serial receiver port as the watchdog sees it.
class IWatchedSerialPort {
public:
    enum class OpenResult { Opened, InUse, Failed };
    virtual ~IWatchedSerialPort() = default;
    virtual int PortNumber() const = 0;   // 0: no port configured
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Opens and flushes the input. InUse: another program holds the port.
    virtual OpenResult Open() = 0;
};

// One serial port's watchdog ticks (each port has its own pair).
struct TSerialWatch {
    platform::Millis OpenTick = 0;    // last (re)open
    platform::Millis CloseTick = 0;   // last close by the watchdog
    bool InUseReported = false;       // "already in use" shown; again only after a good open
};

// One device's watchdog: a device closed by the watchdog is reopened on the next run rather than
// after a pause on the main thread.
struct TDeviceWatch {
    enum class Reopen { None, Silent, Failure };
    Reopen Pending = Reopen::None;
};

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
    virtual void MnuReadClick() {}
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

// Values owned by the step.
struct THousekeepingState {
    TSerialWatch GpsPortWatch, MachinePortWatch;
    TDeviceWatch Device1Watch, Device2Watch;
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

// Sets both ports' open ticks to now (after the ports are opened or handed back by a dialog).
void RestartReceiverWatchdogs(THousekeepingState& s, platform::Millis now);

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
