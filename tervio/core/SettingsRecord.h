// The main program's settings as data: the shared settings record `Setting`, the program-wide
// values read from Trendal.ini at start (`MainSettings()`), the start-up reader that fills both,
// and the plain logic behind the main window's "copy settings into controls" and "save controls
// at exit" steps. No widgets here: the Qt windows bind their menu actions and dialog fields to
// the small structures below and apply the returned effects.
//
// Every read and write goes through IniUtils with IniState().IniFileName and JournalFileName.
// A key whose value is not usable (not a number, not finite, out of range, not one of the allowed
// codes) gives its default and a logged warning; the rest of the settings are still read, so one
// bad key never leaves the program half started.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings record: 52 slots; 24 to 26 are the FTP strings, the others whole numbers or 0/1
// switches. Slot numbers are given because other windows and exports refer to them.
struct SettingRecord {
    int32_t NotUsed0 = 0;                    // 0
    int32_t HideAllControls = 0;             // 1  hide the on-screen controls of the views
    int32_t ShowOffset = 0;                  // 2  show the model offset
    int32_t ShowBucketAngles = 0;            // 3  show the bucket angles
    int32_t ShowAntenna = 0;                 // 4
    int32_t ShowBucket = 0;                  // 5
    int32_t ShowBoom = 0;                    // 6
    int32_t ShowGrid = 0;                    // 7  menu state, run time only
    int32_t ShowBucketAxes = 0;              // 8
    int32_t NotUsed9 = 0;                    // 9
    int32_t DualView = 0;                    // 10 profile viewer shown
    int32_t DualViewType = 0;                // 11 kind of profile viewer
    int32_t DualViewWindowSize = 0;          // 12 profile viewer height, pixels
    int32_t Fog = 0;                         // 13 menu state, run time only
    int32_t ShowChassis = 0;                 // 14
    int32_t TerrainType = 0;                 // 15 0 solid, 1 points, 2 wireframe
    int32_t ViewBacksides = 0;               // 16
    int32_t CumulativeExport = 0;            // 17
    int32_t JoystickLine1 = 0;               // 18
    int32_t JoystickLine2 = 0;               // 19
    int32_t JoystickLine3 = 0;               // 20
    int32_t JoystickLine4 = 0;               // 21
    int32_t InitTopcon5Hz = 0;               // 22
    int32_t MaximizeOnStart = 0;             // 23
    std::string FtpAddress;                  // 24
    std::string FtpUser;                     // 25
    std::string FtpPassword;                 // 26 plain text in memory; scrambled in the file
    int32_t TerrainColoring = 0;             // 27
    int32_t NotUsed28 = 0;                   // 28
    int32_t AutomaticExportHD = 0;           // 29
    int32_t AutomaticExportFTP = 0;          // 30
    int32_t AutomaticExportTime = 0;         // 31 index of the export interval
    int32_t AutomaticExportCount = 0;        // 32 index of the point-count step
    int32_t ExportFileType = 0;              // 33 DXF, KOF, CSV, XML, GT
    int32_t XMLaccuracy = 0;                 // 34 curve step of the XML export
    int32_t AutoExportPointCount = 0;        // 35 logged points at the last automatic export
    double LastAutoExportTime = 0;           // 36-37 date-time of the last automatic export
    int32_t Lock3Dcamera = 0;                // 38
    int32_t LockCProfileCamera = 0;          // 39
    int32_t ShowBreaklines = 0;              // 40
    int32_t PointSize = 0;                   // 41 10 small, 30 normal, 100 huge
    int32_t DualRTK = 0;                     // 42 position and direction receivers
    int32_t LeicaNtripButton = 0;            // 43
    int32_t ShowAllPoints = 0;               // 44
    int32_t ExtKeyboard = 0;                 // 45
    int32_t EnableTerrainPainterExport = 0;  // 46
    int32_t EnableTimeBasedExport = 0;       // 47
    int32_t ProfileMaxZoomPercent = 0;       // 48
    int32_t UseLinesForDir = 0;              // 49
    int32_t StaticSharedAsBuiltData = 0;     // 50
    int32_t ManualDrillDepthInput = 0;       // 51
};

extern SettingRecord Setting;

// One integer slot of the record that lives under [Settings] with its default.
struct TSettingsSlotKey {
    int Slot;
    const char* Key;
    int32_t Default;
    int32_t SettingRecord::*Field;
};
// The [Settings] slots in slot order.
extern const std::array<TSettingsSlotKey, 32> kSettingsSlotKeys;

struct TSettingsXYZ {
    double x = 0, y = 0, z = 0;
};

// Machine identity and geometry of [HalvoricExcavator], metres (stored in millimetres).
struct THalvoricExcavator {
    double GPSMastHight = 0, GPSOff = 0, CenterOffset = 0, CentDistOffset = 0, Frame = 0;
    double MainBoom = 0, Boom2 = 0, DipperStick = 0;
    double CurrentBucketLength = 0, CurrentBucketWidthLeft = 0, CurrentBucketWidthRight = 0;
    double ChassisL = 0, ChassisW = 0, ChassisH = 0, GroundToMainBoomPin = 0;
};

// The scene's machine model of [ExcavatorSize], metres (stored in millimetres).
struct TExcavatorSize {
    double Forward = 0, Back = 0, Left = 0, Right = 0;
    double CabinLength = 0, CabinWidth = 0, HeightToBom = 0, HeightOfCabin = 0, HeightOfMotor = 0;
    double HeightOfBomBase = 0;
    double BucketWidth = 0;      // Buckmm
    double BucketHalfWidth = 0;  // used by the guidance step
    double SurveingMast = 0, BucketBottom = 0, BucketBack = 0, BucketRotLength = 0, BucketRotHeight = 0;
};

// The frame display of [Frame] as ReadFrame leaves it.
struct TFrameSettings {
    double FrameX = 0, FrameY = 0, FrameZ = 0;
    double PosX = 0, PosY = 0, PosZ = 0;
    int32_t Show = 0;
};

// Program-wide values set from the settings file at start; the settings dialog and the main
// window's commands change some of them at run time. One instance: MainSettings().
struct TMainSettings {
    // Receiver and machine-control system.
    int32_t GpsType = 0;
    int32_t ExaSyst = 0;
    int32_t ModelType = 0;
    int32_t DozerMode = 0;      // -1 blade machine
    int32_t TouchScreen = 0;    // -1 touch-screen layout
    bool UseLibSatio = false;
    int32_t GpsJavadStyle = 0;
    int32_t UseGeoid = 0;
    bool GarminTestMode = false;

    // Switches read as "= 1".
    bool UseAutoReload = false;
    bool SwapXYInDxf = false;     // [Common] 3DWinfiler
    bool UsePitchAndRoll = false;
    bool CoordSystNW = false;
    bool ShowTexts = false;
    bool AllowBoomColor = false;
    bool UseTiltBucket = false;
    bool bCenterBucket = false;   // on when not 0

    int32_t AnpakkeSlope = 0;
    int32_t RedrawFilter = 0;     // cm of bucket motion that counts as moving
    int32_t AccuracyCheckInterval = 0;
    int32_t SelectedTab = 0;
    int32_t FontSizeModifier = 0;
    int32_t UseAutomaticLoggingALF = 0;
    int32_t UseAutomaticLoggingALFTimeMs = 0;
    int32_t LogOnlyGreenPoints = 0;
    int32_t JusteringMm = 0;      // offset shown on the offset button
    double LoffsetM = 0;
    double FrameDistanceM = 0;    // LoffsetM plus 4 m
    int32_t PilHysteresSide = 0;
    int32_t AllowBucketQuestion = 0;
    int32_t PunktNr = 0;          // next point number
    int32_t UserLevel = 0;
    std::string CurrentCode;
    std::string Font3DName;

    // Language: an empty code means no translation.
    std::string LanguageCode;
    bool LanguageUpdateRequested = false;

    // Guidance tolerances.
    double PDopWarningLevel = 0;
    double dZToleranceM = 0;
    double SideWaysToleranceM = 0;
    double BucketTiltToleranceM = 0;
    double CentreDistTolerance = 0;  // m

    // Serial ports (port numbers, baud rates).
    int32_t ComGPS = 0, BaudGPS = 0, ComHalvoric = 0, BaudHalvoric = 0, ComHalvoric2 = 0, BaudHalvoric2 = 0;

    // Rotation centre and receiver start values of [LastCenter].
    TSettingsXYZ LastCenterRecordPos;  // the receiver records' x, y, z ("." decimals only)
    double DualAntennaFix = 0;         // gon, the direction receiver's heading correction
    TSettingsXYZ CenterPos;            // the same keys, "." or "," decimals
    TSettingsXYZ SecondCenterPos;      // tX, tY, tZ
    double DistGpsToCenter = 0;        // m
    double BargeDirectionCal = 0;
    double MapDist = 0;                // m, drawing range

    // Folders.
    std::string LastFilePath, DataGridPath, StartFilePath, StartFloppyFilePath, LocationIniPath;

    std::string MachineID;
    THalvoricExcavator Machine;
    TExcavatorSize ExcavatorSize;

    // Profiles.
    std::array<double, 6> ProfileOffsets{};  // Profl2u, Profl2, Profl1, Profr1, Profr2, Profr2u, m
    int32_t SurfaceHeightMode = 0;
    int32_t OVBLevel = 1;
    double OVBLevelVariable = 0;             // m
    int32_t ProfileEngineRadius = 0;         // DrawDist_cm, centimetres
    int32_t ProfileTimeLimitMs = 0;
    int32_t ProfileMaxNodes = 0;             // always odd

    // NTRIP.
    int32_t NtripEnabled = 0;
    int32_t SendToComGps = 0;
    int32_t SendToComHalvoric2 = 0;
    std::string NtripHost, NtripPort, NtripMountpoint, NtripUsername, NtripPassword;

    // Main timer and load balancer.
    int32_t TimerPeriodMs = 0;
    bool LoadBalancerOn = true;

    int32_t CameraRakAngle = 0;
    bool AutoSnapLines = false;
    int32_t FrameShowAtStart = 0;
    TFrameSettings Frame;
};

TMainSettings& MainSettings();

// Defaults that are ours to choose.
inline constexpr const char* kDefaultFtpAddress = "ftp.example.invalid";
inline constexpr const char* kDefaultRoadFolder = "/Road/";
inline constexpr const char* kFtpPasswordPlaceholder = "x";

// Menu entries that the user level switches off (true = disabled).
struct TUserLevelMenus {
    bool OpenSettingsFile = false;
    bool Settings = false;
    bool ReceiverConsole1 = false;
    bool ReceiverConsole2 = false;
    bool ReceiverControl = false;
    bool CoordinateSystem = false;  // the coordinate-system and transformation entries
    bool Operations = false;
    bool AntennaDisplay = false;
    bool ColourSelection = false;
    bool operator==(const TUserLevelMenus&) const = default;
};
TUserLevelMenus DisabledMenusForUserLevel(int32_t userLevel);

// The two configuration-tool entries ("GNSS1", "GNSS2") are offered for receiver type 14, or 12
// with the device library; the receiver-console menus are hidden then.
bool ConfigToolMenusShown(int32_t gpsType, bool useLibSatio);

// What the start-up reading asks of the windows, applied by the main window.
struct TStartupSettingsEffects {
    // Machine-control system 3, as configured: main window 480 x 640 without minimise button.
    bool System3Window = false;
    // ExaSyst is 3 after reading (also after a replaced value): window state normal, font size 12,
    // next-window button caption "Next".
    bool System3Layout = false;
    // System 4: start of the simulated bucket.
    std::optional<double> SimBucketStartDistM, SimBucketStartHeightM;
    std::optional<bool> MachineControlButtonVisible;  // systems 7 and 9 hide it
    std::optional<bool> BucketEdgeButtonVisible;      // 7 hides, 9 shows
    bool JoystickWanted = false;                      // ExaSyst 3 or 4, or receiver type 4
    bool Gnss1MenuVisible = false;
    bool Gnss2MenuVisible = false;
    bool ReceiverConsoleMenusVisible = true;
    bool ModelOffsetChecked = false;
    bool BucketAnglesChecked = false;
    bool AutoSnapLinesChecked = false;
    bool NtripConnectButtonVisible = false;
    TUserLevelMenus DisabledMenus;
    // One line per key whose value was not usable and what was taken instead (each also logged).
    std::vector<std::string> Warnings;
};

// Every key read of the main window's creation handler, in its order, with defaults written back,
// limits, scaling and the special rules. Resets and fills Setting and MainSettings().
TStartupSettingsEffects ReadStartupSettings();

// Delayed start: [Frame] into MainSettings().Frame.
void ReadFrame(std::vector<std::string>* warnings = nullptr);
// Delayed start: [Accessories] JoystickLine1..4 into slots 18 to 21.
void ReadAccessoriesSettings(std::vector<std::string>* warnings = nullptr);

// Keypad writers of the settings dialog: rounded, raised to their minimum, stored, logged.
void SetCenterAccuracy(double mm);            // [Common] distgpscentermaxmm, at least 10
void SetDrawingRange(double m);               // [LastMapCenter] Dist, at least 10
void SetXMLAccuracy(double value);            // [Settings] XMLaccuracy, at least 150
void SetDualViewWindowSize(double pixels);    // [Settings] DualViewWindowSize, at least 100

// The stored form of the FTP and NTRIP passwords. This keeps them from being read at a glance in
// the settings file; it is not protection: anyone with the file can turn it back. The file itself
// is 0600.
std::string Scramble(std::string_view password);
// Inverse of Scramble. A stored text that is not in the scrambled form is taken as it stands
// (a password typed into the file by hand).
std::string UnScramble(std::string_view stored);

// Main-window menu entries and handlers that the settings record drives.
enum class TViewEntry {
    ShowBucket, ShowBoom, ShowGrid, ShowBucketAxes, ShowChassis, DualView, Fog, ViewBacksides,
    Lock3Dcamera, ShowBreaklines, LockCProfileCamera, DualViewType,
    TerrainSolid, TerrainPoints, TerrainWireframe,
    PointSmall, PointNormal, PointHuge, PointSize,
    ShowAllPoints, AutoSnapLines,
    Count
};

// The controls the settings are copied into and saved from. The main window binds Checked to its
// menu actions and RunHandler to their click handlers (which toggle the entry and apply it).
struct TSettingsControls {
    std::array<bool, static_cast<size_t>(TViewEntry::Count)> Checked{};
    std::function<void(TViewEntry)> RunHandler;

    bool& checked(TViewEntry e) { return Checked[static_cast<size_t>(e)]; }
    bool checked(TViewEntry e) const { return Checked[static_cast<size_t>(e)]; }

    // Settings dialog fields.
    bool CumulativeExport = false, TerrainColoring = false, TimeBasedExport = false;
    bool TerrainPainterExport = false, ExportToHD = false, ExportToFTP = false;
    int32_t XmlAccuracyButton = 0, DualViewHeightButton = 0;
    std::string FtpServerEdit, FtpUserEdit, FtpPasswordEdit, MachineIdEdit;
    int32_t ExportTimeIndex = 0, ExportCountIndex = 0, ExportFileTypeIndex = 0;

    // Buttons of the main window.
    std::string SavePositionCaption;
    std::string CodeButtonCaption;
};

// Copies the record into the controls, with SuppressIniWrite set for the whole run (cleared at
// the end, also when a handler throws). `savePositionLabel` is the translated label text.
void LoadSettingsToControls(TSettingsControls& controls, std::string_view savePositionLabel,
                            int32_t loggedPointCount);
// Takes the display slots from the menu entries and writes them with plain writes.
void SaveControlsToFile(const TSettingsControls& controls);
