// The main window. Its creation handler reads the settings and starts the services that need no
// other window; its timer runs the guidance loop; its destruction shuts the services down in order.
#pragma once
#include "FtpTransfer.h"
#include "GuidanceStep.h"
#include "ProjectMessages.h"
#include "JoystickSim.h"
#include "Lifecycle.h"
#include "MainLayout.h"
#include "ProcCPULoad.h"
#include "DesignSelection.h"
#include "CommandServices.h"
#include "SettingsRecord.h"
#include "TlTVV.h"
#include "ConfigToolLauncher.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QTabBar;
class QSerialPort;
class QSocketNotifier;
class TSplashScreenForm;
class TStatusInfo;
class TProgress;
class TWiring;
class TTerrain;
class TTerrainViewSupport;
namespace scene { class Node; class LinesNode; class DiskNode; }
struct TAffineVector;
class TKartaForm;
class TStatusGuidance;
class TStatusWindowForm;
struct TStatusStepInput;
class TFormFilVal;
class TFormSurfaceSelection;
class TFormLevel;
class TFormEditPLF;
class TFormPointPopUp;
class TFormSetup;
class TFormFergVal;
class TLeicaConfig;
class TOperationsForm;
class TFormEditXYZ;
class TFormAccuracyControl;
class TFormIredesCreator;
class TInstall;
class TAboutBox;
class TFormLanguagetemp;
class TSatioPortSetup;
class TCirkelForm;
class TFormCoordCreator;
class TFormChangeCoordSystem;
class TFormChangeParam;
class TCustomDrawForm;
class TTerrainColours;
class FTGLLines2;
class TExportLogPoints;
struct TExportContext;
namespace scene { class CameraNode; }
struct THousekeepingResult;
struct THudTexts;
struct THudMainControls;
struct TStatusWindowRows;
struct TDxfImportHost;
enum class TDirectionMarker;

class TMainForm : public QMainWindow, private IMainServices {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The main timer: the loop's step and, once, the delayed start.
    QTimer* TimerMain;
    TSplashScreenForm* SplashScreen = nullptr;
    QLabel* LabelSatService = nullptr;
    QLabel* LabelNavMode = nullptr;
    QLabel* StatusLine = nullptr;
    std::array<QLabel*, 4> StatusPanels{};
    QMdiArea* MdiArea = nullptr;
    QWidget* TabControl1 = nullptr;
    QTabBar* TabBar = nullptr;
    // The guidance value panels and buttons of the tab control, by component name.
    std::map<std::string, QWidget*> TabWidgets;
    QAction* FileExitItem = nullptr;
    // View menu entries that the settings record drives, by entry.
    std::array<QAction*, static_cast<size_t>(TViewEntry::Count)> ViewActions{};
    QAction* VGNSSCfg1 = nullptr;
    QAction* VGNSSCfg2 = nullptr;
    std::unique_ptr<TProcCPULoad> CPULoad;
    // The GPS port, the machine port and the second machine port (corrections out).
    QSerialPort* ApdComPortGPS = nullptr;
    QSerialPort* ApdComPortHalvoric = nullptr;
    QSerialPort* ApdComPortHalvoric2 = nullptr;
    QLabel* LabelJoy = nullptr;
    QLabel* LabelWarningNew = nullptr;
    QLabel* LabelGpsStatus = nullptr;
    // The one 3D scene, the project loader (status window's design part) and the status window.
    std::unique_ptr<TTerrain> Terrain;
    std::unique_ptr<TKartaForm> KartaForm;
    std::unique_ptr<TStatusGuidance> Status;
    TStatusWindowForm* StatusWindow = nullptr;
    // Head-up display and view support of the scene; the views exist only where OpenGL does.
    std::unique_ptr<TTerrainViewSupport> ViewSupport;
    std::vector<scene::Node*> ViewPickList;
    TJoystickSim Sim;
    TBoomFoot BoomFoot;
    TLinuxJoystick Stick;

    bool LayoutChanged = true;
    int LogButtonCount = 0;
    int ActiveViewKind = 0;
    int BucketEdge = 0;
    // Dual-antenna direction of the last tick, gon; -1 when the direction receiver has none.
    double DualAntennaDirection = -1;
    // The guide line picked in a view (none until one is picked): a line copy (FTGLLines) under
    // the scene's DummyTerrProf whose tag object is the picked design line. Each tick relates the
    // measuring point to it: height difference and horizontal distance (m), chainage along it (m,
    // plus its start station), direction of the nearest segment (gon) and the station, -9999
    // without a start station or a line.
    scene::Node* SelectedLine = nullptr;
    double SelectedLineDZ = 0, SelectedLineDistance = 0, SelectedLineChainage = 0, SelectedLineDirection = 0;
    double SelectedLineStation = -9999;
    // Frees the line copy (a project load empties the scene it was picked from).
    void ReleaseSelectedLine();
    // Reads the joystick device in Stick whenever it has events.
    void WatchJoystick();
    TStatusInfo* StatusInfo = nullptr;
    TProgress* Progress = nullptr;   // the "Reading" window of DXF drawings
    QAction* MnuRead = nullptr;
    QAction* MenuLevel = nullptr;        // "Select Line", enabled once a design file is chosen
    QAction* SelectCutLevel1 = nullptr;  // "Select Cut Level"
    // The level button (offset button) and the two hidden buttons that the map view presses.
    QPushButton* BBValJustering = nullptr;
    // Hidden: the level button's caption pattern, "Level %d adjust %d mm", which a language
    // file translates like any caption.
    QLabel* LabelLangBBValJustering = nullptr;
    QPushButton* ButtonReadFile = nullptr;
    QPushButton* ButtonSurface = nullptr;
    TFormFilVal* FormFilVal = nullptr;
    TFormSurfaceSelection* FormSurfaceSelection = nullptr;
    TFormLevel* FormLevel = nullptr;
    TFormEditPLF* FormEditPLF = nullptr;   // "Enter surface", the widenings of a road design
    // "%.1f LPS/..." after a load-balancer change: main-loop runs per second.
    QString LoopRateText;

    // Start-up effects on the window, the profile viewer, the hint line and the view clicks
    // (MainViews.cpp).
    QAction* Modeloffset1 = nullptr;     // "Model offset"
    QAction* Bucketangles1 = nullptr;    // "Bucket angles"
    QPushButton* ButtonBucketEdge = nullptr;
    // The code button shows the current code through its caption pattern.
    TBitBtnValue BBValCodeValue;
    // The profile viewer above the tab control: the panel behind the two viewers, the viewers'
    // frames (each holds a scene viewer where OpenGL is), the profile scene and its six lines.
    QWidget* SplitterPanel = nullptr;
    QWidget* GLSceneViewerProfile = nullptr;
    QWidget* GLSceneViewerProfile2 = nullptr;
    std::unique_ptr<scene::Node> GLSceneProfile;
    scene::CameraNode* GLCameraProfile = nullptr;
    scene::CameraNode* GLCameraProfile2 = nullptr;
    std::array<FTGLLines2*, 6> ProfileLines{};
    // The highlighted point marker's own colour (red, green, blue, alpha).
    std::array<float, 4> SelectedMarkerColour{};
    // The application's hint event: the hint of the control under the pointer to StatusLine.
    void ShowHint(const QString& hint);
    // A click in a view: file label, point pop-up, marker highlight.
    void MusKlick(QWidget* sender, int x, int y);
    // A picked line (or its segment nearest the click in `sender`'s view) as SelectedLine.
    void SelectLine(scene::LinesNode& picked, QWidget* sender, int x, int y);
    // The name of point `index` (1-based) of the current layer cross-section; empty outside it.
    std::string LayerNameAt(int index) const;
    // A double click in a view: the project model offset of a picked "Offs" head-up text.
    void GLDblClick(const std::vector<scene::Node*>& picks);
    void Lock3DCamera1Click();
    void LockCProfileCamera1Click();
    // A click on the profile viewer: its next kind, the profiles it shows and its cameras.
    void GLSceneViewerProfileClick();
    // The mouse wheel over the main window zooms the maximised view: up in, down out.
    void MouseWheel(bool up);
    // The stored view kind after a layout load: the background drawing and the view's own section.
    void ApplyActiveWindow(int kind);
    // The once-a-second results and the loader's calls out (MainSeconds.cpp).
    QLabel* LabelFilnamn = nullptr;       // progress of a load, then the guiding file's name
    QAction* ShowStatus = nullptr;        // Settings > Show Status
    QAction* NtripClient1 = nullptr;      // Settings > GPS Control > NTRIP client
    void ShowStatusClick();
    void NtripClient1Click();
    // The port summary of the delayed start, in the status window's port label.
    void ShowPortSummary(const std::string& text);
    // End of a project load: the machine at the rotation centre, the front view centred on it.
    void PlaceMachineAndCentreFrontView();
    // A receiver that sends its own corrections' position needs the machine port open for them.
    void EnsureCorrectionPortOpen();
    // The DXF importer's progress window, status-bar name and axis-order question.
    void ConnectDxfImportWindows(TDxfImportHost& host);
    // The colours per design file and of the machine model (Options > "Color settings").
    TFormFergVal* FormFergVal = nullptr;
    std::unique_ptr<TTerrainColours> TerrainColours;
    QAction* ColorSelections1 = nullptr;
    void ButtonFergClick();
    // After a load: the colour list from the loaded files, and every colour applied.
    void SetColorList(const std::string& sideIni);
    void SetAllColors();
    // "Create profile" (Options, and the views' settings): the profile generator dialog. While
    // MeasureMode is on (its measure button), the level button stores the bucket position.
    TFormSetup* FormSetup = nullptr;
    QAction* Instllningar1 = nullptr;
    bool MeasureMode = false;
    int ProfilePickState = 0;   // 0 idle, 1/2 waiting for point 1/2 in a view, 3/4 picked
    void Instllningar1Click();
    void CreateOptionsMenu();
    // Loads the project again and makes `path` the guiding design file.
    void LoadAndGuide(const std::string& path);
    // The project's points log shown (markers and painter tiles), and the point numbers and last
    // export taken from it.
    void LoadPointsLog(const std::string& folder);
    // View > "All logged points".
    void Allloggedpoints1Click(bool on);
    // Point logging and the automatic exports (MainPointLog.cpp). The point number is one
    // counter, MainState().PointNo: the last logged point's number.
    QTimer* TimerHousekeeping = nullptr;
    bool ShowBucketZ = false;             // "dZt": the once-a-second step shows the bucket height
    // Logs one point: the Save button, a log button, a status panel, the once-a-second step
    // (this window, code "10000") or the manual point form (`manual`: its X, Y and Z).
    void ButtonSavePositionClick(QObject* sender, const std::optional<TWorldPoint>& manual = std::nullopt);
    void ButtonSavePosClick(int index);   // log button 1 to 4
    void BBValCodeClick();                // the code entry
    void LoadLogButtonDescriptor(const std::string& path);
    void SetLogButtonCount(int count);
    void TimerHousekeepingTimer();
    void RunAutomaticExport();
    void CheckTerrainColoring();
    // The keypad's number entry; nothing when cancelled.
    std::optional<double> AskNumber(const QString& caption, double value);
    void CreatePointLogging();
    // Background uploads of the project's Logs folder; set when the last one failed, which makes
    // the housekeeping timer try the upload again.
    std::atomic<bool> FtpUploadFailed{false};
    // `done` runs on this window's thread when the upload has ended (not when the window goes first).
    void StartFtpUpload(const TFtpParams& params, std::function<void(const TFtpUploadResult&)> done = {});
    TFtpParams AutomaticFtpParams() const;
    // Running uploads are told to stop and joined when the window goes.
    // Uploads that have ended are joined and dropped when the next one starts, so a long shift of
    // automatic exports does not pile up finished threads.
    struct TFtpUploads {
        std::atomic<bool> Stop{false};
        struct TRun {
            std::thread Thread;
            std::shared_ptr<std::atomic<bool>> Ended;
        };
        std::vector<TRun> Runs;
        void Start(std::function<void()> work);
        ~TFtpUploads();
    } FtpUploads;
    // Project > "Export Collected Points" (MainExport.cpp): the export form over the main window,
    // with the main timer stopped while it is up.
    TExportLogPoints* ExportLogPoints = nullptr;
    QAction* SaveCollectedPoints1 = nullptr;
    QAction* ExportCollectedPoints21 = nullptr;   // hidden
    void CreateExportForm();
    void SaveCollectedPoints1Click();
    void ExportCollectedPoints21Click();
    // The loaded project's folder, ending with a separator, and what an export of its log needs.
    std::string PointLogFolder() const;
    TExportContext ExportContext() const;
    // Project messages (MainMessages.cpp): the watcher of the project's messages.log, its
    // "Project file(s) updated" dialog and Project > "Project changelog".
    std::unique_ptr<TMessagesLogWatcher> MessagesWatcher;
    QAction* ProjectChangelog1 = nullptr;
    static inline int MessagesFirstDelayMs = 5000, MessagesPeriodMs = 900000;
    void CreateProjectMessages();
    void ShowProjectMessages(TMessageOffer offer);
    void ProjectChangelog1Click();

    // Project folders (MainFolders.cpp): Project > "Open Project Folder" runs the project folder
    // manager and loads the folder chosen there.
    QAction* Test1 = nullptr;
    TCustomDrawForm* CustomDrawForm = nullptr;
    void CreateProjectFolderCommand();
    void Test1Click();

    // The receiver console (MainConsole.cpp): "GPS Config" opens it with the main window's ports
    // and timer stopped; the receiver's own NTRIP client is switched on by BitBtnConnectNtrip.
    // Their waits run on ConsoleClock (tests drive a fake one).
    QAction* MenuLeica = nullptr;
    QPushButton* BitBtnConnectNtrip = nullptr;
    platform::Clock* ConsoleClock = &platform::steadyClock();
    void MenuLeicaClick();
    void BitBtnConnectNtripClick();
    // The field tools (MainOperations.cpp): the "Operations" menu, the coordinate entry form, the
    // accuracy control and the drill-plan creator.
    QAction* Operation1 = nullptr;
    TOperationsForm* OperationsForm = nullptr;
    TFormEditXYZ* FormEditXYZ = nullptr;
    TFormAccuracyControl* FormAccuracyControl = nullptr;
    TFormIredesCreator* FormIredesCreator = nullptr;
    void CreateFieldTools();
    void Operation1Click();
    void ButtonSavePosManualClick();
    // The coordinate entry form's "Save point": one row of the project's point log and its
    // marker; false (after telling the operator) when the log cannot be written.
    bool SaveManualPoint(double x, double y, double z);
    // Scene position of the last picked point marker (none until one is picked); the point tab's
    // dL, dS and dZ relate the tool to it.
    std::optional<std::array<float, 3>> PickedPointLocal;   // absolute scene position
    // Receiver tools (MainRxTools.cpp): the configuration tool on GNSS1/GNSS2, the receiver port
    // setup and the serial ports' recovery.
    std::unique_ptr<TConfigToolLauncher> ConfigTool;
    QAction* ForceCOMportRecovery = nullptr;   // "Recover COM ports" (hidden)
    TSatioPortSetup* SatioPortSetup = nullptr;
    void CreateReceiverToolCommands();
    // What the configuration-tool launcher asks of this window.
    TConfigToolHost ConfigToolHost();
    void VGNSSCfg1Click();
    void VGNSSCfg2Click();
    void ForceCOMportRecoveryClick();
    // The settings dialog's "Port setup".
    void BtnSatioPortSetupClick();
    // The antenna-centre calibration window (CirkelForm.h) and Settings > "Show Antenna".
    TCirkelForm* CirkelForm = nullptr;
    QAction* AntennaShow = nullptr;
    void AntennaShowClick();
    // The half-circle heading calibration, from the settings dialog: collecting starts and the
    // window shows.
    void ButtonCalibrateCompassClick();
    // Coordinate-system tools (MainCoordTools.cpp): Settings > Coordinate System, the chooser of
    // coordinate systems and geoid models, the offsets form and the coordinate creator.
    TFormCoordCreator* FormCoordCreator = nullptr;
    TFormChangeCoordSystem* FormChangeCoordSystem = nullptr;
    TFormChangeParam* FormChangeParam = nullptr;
    QAction *ppna1 = nullptr, *ndrakoordinatomvandling1 = nullptr, *LoadGlobalGeoidModel1 = nullptr;
    void CreateCoordinateSystemCommands();
    void FileOpen();
    void ndrakoordinatomvandling1Click();
    void LoadGlobalGeoidModel1Click();

    // The commands of the menu bar, the speed bar's buttons and the panels, the outside programs,
    // the sounds and the view commands (MainCommands.cpp).
    TCommandServices Services;
    QWidget* SpeedBar = nullptr;
    QPushButton *ButtonViewFromSide = nullptr, *ButtonViewFromFront = nullptr, *ButtonViewFlyView = nullptr,
                *ButtonViewMapView = nullptr, *BitBtnDredgeView = nullptr, *ButtonOndrel = nullptr,
                *ButtonOndrelOld = nullptr, *BBDriveDir = nullptr, *ButtonAltTab = nullptr, *ButtonSel = nullptr,
                *ButtonBucket = nullptr;
    QLabel* LabelGuidanceStopped = nullptr;   // red, while the receiver utility holds the ports
    bool FlyViewCentred = false;
    int SurveyProfileZoom = 0;
    bool HeadingPanelAlt = false, PLinePanelAlt = false, SLinePanelAlt = false, GpsPanelAlt = false,
         ZLinePanelAlt = false;
    bool TravelDirectionMode = false, TravelDirectionCapture = false;
    void CreateCommandControls();
    // The profile scene's bucket tilt and pitch texts before and after the first viewer draws.
    void ProfileHudAroundRender(bool before);
    // A click on a guidance panel that has an alternative text; false for other widgets.
    bool PanelClicked(QObject* watched);
    // "dS", "dL", "dZ2": a point marker chosen from the list becomes the reference point and is
    // highlighted.
    void PaneldSClick();
    // The marker `disk` (child `index` of the point container) drawn larger in green; the one
    // highlighted before gets its size and colour back.
    void HighlightMarker(scene::DiskNode* disk, int index);
    void ViewSwitch(int kind);
    void DredgeView();
    // 0 solid, 1 points, 2 wireframe.
    void RenderMode(int type);
    // "Small", "Normal" or "Huge" set the size; any other sender only applies it to the markers.
    void PointSizeClick(QObject* sender);
    void RestoreDefaultsClick();
    void ShowAllObjectsClick();
    // A show/hide entry's state applied to the scene.
    void ApplyViewEntry(TViewEntry e);
    void ApplyAllViewEntries();
    // The profile viewer's kind t: the profiles it shows and its cameras.
    void ApplyProfileType(int t);
    // Every guidance step: the profile cameras' zoom and target.
    void AutoZoomProgress();
    void ButtonOndrelClick();
    void ButtonOndrelOldClick();
    void MenuTopconClick();
    void Openinifile1Click();
    void UpdateExternalApps();
    void ExtAppHandler(const QString& caption);
    void MakeSomeNoice(int kind);
    void ButtonBucketEdgeClick();
    void ButtonBucketClick();
    void ButtonAltTabClick();
    void ButtonSelClick();
    // The head-up controls shown in a view bring the button row back; faded out with
    // HideAllControls set, they take it away.
    void ShowMainControls(const THudMainControls& c);
    void HideMainControls();
    void UpdateLayout();
    void FileExit();
    void Shutdown1Click();
    void ShowShutdownDialog();
    void TimerMainTimer();
    void DelayedStart();
    // The machine status line under the hint line (machine-control and survey systems):
    // "H=... L=... (k=...) j=... g=... Comp-diff ..." and the status window's next-window caption
    // (MainMachineStatus.cpp).
    QLabel* LabelStatusHalvoric = nullptr;
    QLabel* LabelStatusGPS = nullptr;
    QWidget* CreateMachineStatusLine(QWidget* parent);
    void ShowMachineStatusLine();
    // The calibration window's direction lines of this tick.
    void ShowCalibrationDirections();
    // The rotation centre placed from the compass heading (0.0: this system has no compass),
    // DistGpsToCenter from the antenna; the machine model moves there. Nothing when !setCentre.
    void calckompasscenter(bool setCentre);
    void LoadSettingsToControls();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // Project > Read File (F11, F6): the operator chooses the guiding design file.
    void MnuReadClick();
    // The map view's "Read": the guiding file from the objects under the last click.
    void ButtonReadFileClick();
    // Project > Select Line: the layer of a road model, or the side line of a LIN road.
    void MenuLevelClick();
    // The map view's "Surface": the layer only.
    void ButtonSurfaceClick();
    // The level button and "Select Cut Level": the design layer that guidance follows.
    void BBVal2Click(QObject* sender);
    // The status bar, tab and colours follow the active design file.
    void ShowActiveFile(const std::string& path);
    // The project's load report in the status line, kept there a while against the clock.
    void ShowLoadReport(const std::vector<std::string>& lines);
    // The scene origin's "Warning" box: modal to the program but not to the code that found the
    // problem (a project load runs on), and one box for as long as it is up: a further warning
    // adds its line unless the box already holds it.
    void ShowOriginWarning(const std::string& title, const std::string& text);
    QPointer<QMessageBox> OriginWarning;
    // A report in the status line (the whole text also as its tool tip), kept there a while
    // against the clock.
    void ShowStatusReport(const QString& text);
    const TSelectionState& Selection() const { return selection_; }
    // The guidance step's view of the program: state, scene (none yet), hooks, clock.
    TGuidanceContext GuidanceContext();
    // Once a second: the machine link's sockets and the receiver status texts.
    void CheckNewSec();
    void ChangeBucketEdge(int direction);
    void SaveWindowLayout();
    // Tiles the child windows: Qt::Vertical one above the other, Qt::Horizontal side by side.
    void WindowTile(Qt::Orientation stacking);
    // Cascades the child windows, the minimised ones restored: each a title bar lower and further
    // right than the one before, all as large as the view area leaves them, the active one on top.
    void WindowCascade();
    // Lines the minimised child windows up along the foot of the view area; the others stay.
    void WindowArrange();
    void LoadWindowLayout();
    // Child windows of the frame (views and design windows), in creation order.
    QList<QMdiSubWindow*> ChildWindows() const;

    // The settings dialog, the About box and the translation of the forms (MainSettings.cpp).
    TInstall* Install = nullptr;
    TAboutBox* AboutBox = nullptr;
    // The message texts that follow the language (tab texts, the bucket-edge question).
    TFormLanguagetemp* FormLanguagetemp = nullptr;
    // The message text of label `name` of the text store, in the language in use; its English
    // text before the store exists or when a translation left it empty.
    QString MessageText(const char* name) const;
    void CreateSettingsForms();
    // Settings > "Installation settings" and Project > "About".
    void StartaInstallClick();
    void Om1Click();
    // Opens a translation file ("translations/xxx.lng"; none for an empty name), translates the
    // program's forms and takes the tab texts from the message texts.
    void TranslateForms(const std::string& file);
    // The forms a translation applies to, the main window first.
    std::vector<QWidget*> TranslatableForms();
    // A form made after the language was applied takes it when it is made.
    void TranslateLateForm(QWidget* form);
    // Delayed start: the translation file of [Common] Language, brought up to date when asked.
    void StartLanguage();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void FormDestroy();
    void ShowSettingsProblem(const QString& text);
    void CreateMenus();
    void CreateTabControl();
    void CreateStatusBar();
    void ApplyStartupEffects(const TStartupSettingsEffects& fx);
    void ApplyWindowStartupEffects(const TStartupSettingsEffects& fx);
    void ArrangeSettingsMenu();
    void ApplyUserLevelMenus();
    void ShowTerrainInfo();
    void CreateConsoleControls(const TStartupSettingsEffects& fx);
    void HandBackFromConsole();
    void CreateViewExtras();
    void LayoutProfileViewer();
    void ApplyControlCaptions();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;
    void SyncControlsFromActions();
    void SyncActionsFromControls();
    void BalanceLoad();
    void OpenReceivers();
    // Opens a serial port; one held by another program is reported, and at start-up also stops
    // the main timer (stopTimerWhenInUse).
    void OpenSerialPort(QSerialPort* port, int number, int baud, const char* inUseText, bool stopTimerWhenInUse = false);
    void ApplyJoyResult(const TJoyMoveResult& r);
    void MakeJoystickFunction(TJoystickFunction f);
    void RelateSelectedLine(platform::Millis now);
    // Rewrites `line` (a copy whose tag object is a scene line) with the nearest visible line of
    // the same tag among that line's siblings, a segments line with its nearest segment only.
    bool SnapToNearestLine(scene::LinesNode& line, const TAffineVector& p);
    // [GraphicsTuning] Antialiasing into the view windows' viewers.
    void ApplyAntialiasing(int level);
    void PoseSimulatedModel();
    void PollJoystick();
    void ApplyHousekeeping(const THousekeepingResult& r);
    void CreateSecondsControls();
    void ApplyHud(const THudTexts& hud);
    void ApplyDirectionMarker(TDirectionMarker marker);
    void ApplyStatusRows(const TStatusWindowRows& rows);
    void ShowMessageOpen(QMessageBox::Icon icon, const std::string& caption, const std::string& text);
    void CreateScene();
    void CreateStatusWindow();
    void CreateViews();
    // After every project or design-file load: the status window guides by the new design.
    void DesignLoaded();
    std::vector<TLoadedFileView> LoadedFileViews() const;
    std::vector<TPickEntry> PickEntries() const;
    TSelectionHooks SelectionHooks();
    TTVVRecord LayerSection() const;
    std::vector<TLayerEntry> LayerEntries(int32_t& centreEntry) const;
    void EnableLevelMenus();
    // The level button shows the level and adjustment in force, in the language's pattern; in
    // measuring mode it saves the bucket position. After the start's language, every language
    // chosen, and every level or adjustment chosen.
    void ShowLevelButtonCaption();
public:
    TStatusStepInput StatusInputNow() const;
private:

    // IMainServices: what the destruction and File > Exit stop, close and free.
    void FreeCpuLoad() override { CPULoad.reset(); }
    bool UsesLibSatio() const override;
    bool DualReceivers() const override;
    void ClosePositionDevice() override;
    void CloseDirectionDevice() override;
    void SaveControlsToFile() override;
    void CloseMachinePort() override;
    void CloseGpsPort() override;
    void CloseSecondMachinePort() override;
    bool HasNtripThread() const override;
    void FreeNtripThread() override;
    void NtripShutdown() override;
    void FreePickList() override {}
    void FreeCoordinateTranslator() override;
    bool RequestTerminate() override;
    void ExitProcess(int code) override;

    bool destroyed_ = false;
    TSettingsControls controls_;
    // Until the end of start-up the menus hold their built-in states, not the user's settings.
    bool controlsLoaded_ = false;
    // The font size modifier enlarges the forms once per run, at the first language applied.
    bool fontSizeApplied_ = false;
    TSelectionState selection_;
    int64_t statusLineHeldUntilMs_ = 0;   // the clock leaves the status line alone until then
    // How long a load report or a start-up problem holds the status line: long enough to be read;
    // the clock and the receiver status take the line back after it.
    static constexpr int64_t kStatusReportShownMs = 15000;
    QSocketNotifier* stickNotifier_ = nullptr;
    platform::Millis lastAutoSnapTick_ = 0;
    platform::Millis lastMemoryTrimMs_ = 0;   // when the once-a-second step last trimmed the heap
    // Receivers, guidance, the scene and the machine link joined (Wiring.h).
    std::unique_ptr<TWiring> wiring_;
    friend class TWiring;
};

extern TMainForm* MainForm;
