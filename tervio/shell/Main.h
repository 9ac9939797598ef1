// The main window. Its creation handler reads the settings and starts the services that need no
// other window; its timer runs the guidance loop; its destruction shuts the services down in order.
#pragma once
#include "GuidanceStep.h"
#include "JoystickSim.h"
#include "Lifecycle.h"
#include "MainLayout.h"
#include "ProcCPULoad.h"
#include "DesignSelection.h"
#include "SettingsRecord.h"
#include "TlTVV.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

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
class TWiring;
class TTerrain;
class TTerrainViewSupport;
namespace scene { class Node; }
class TKartaForm;
class TStatusGuidance;
class TStatusWindowForm;
struct TStatusStepInput;
class TFormFilVal;
class TFormSurfaceSelection;
class TFormLevel;
struct THousekeepingResult;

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
    // The guide line picked in a view (none until one is picked) and its station, -9999 without one.
    scene::Node* SelectedLine = nullptr;
    double SelectedLineStation = -9999;
    TStatusInfo* StatusInfo = nullptr;
    QAction* MnuRead = nullptr;
    QAction* MenuLevel = nullptr;        // "Select Line", enabled once a design file is chosen
    QAction* SelectCutLevel1 = nullptr;  // "Select Cut Level"
    // The level button (offset button) and the two hidden buttons that the map view presses.
    QPushButton* BBValJustering = nullptr;
    QPushButton* ButtonReadFile = nullptr;
    QPushButton* ButtonSurface = nullptr;
    TFormFilVal* FormFilVal = nullptr;
    TFormSurfaceSelection* FormSurfaceSelection = nullptr;
    TFormLevel* FormLevel = nullptr;
    // "%.1f LPS/..." after a load-balancer change: main-loop runs per second.
    QString LoopRateText;

    void UpdateLayout();
    void FileExit();
    void Shutdown1Click();
    void ShowShutdownDialog();
    void TimerMainTimer();
    void DelayedStart();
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
    const TSelectionState& Selection() const { return selection_; }
    // The guidance step's view of the program: state, scene (none yet), hooks, clock.
    TGuidanceContext GuidanceContext();
    // Once a second: the machine link's sockets and the receiver status texts.
    void CheckNewSec();
    void ChangeBucketEdge(int direction);
    void SaveWindowLayout();
    // Tiles the child windows: Qt::Vertical one above the other, Qt::Horizontal side by side.
    void WindowTile(Qt::Orientation stacking);
    void LoadWindowLayout();
    // Child windows of the frame (views and design windows), in creation order.
    QList<QMdiSubWindow*> ChildWindows() const;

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
    void SyncControlsFromActions();
    void SyncActionsFromControls();
    void BalanceLoad();
    void OpenReceivers();
    void OpenSerialPort(QSerialPort* port, int number, int baud, const char* inUseText);
    void ApplyJoyResult(const TJoyMoveResult& r);
    void PoseSimulatedModel();
    void PollJoystick();
    void ApplyHousekeeping(const THousekeepingResult& r);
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
    TSelectionState selection_;
    int64_t statusLineHeldUntilMs_ = 0;   // the clock leaves the status line alone until then
    QSocketNotifier* stickNotifier_ = nullptr;
    // Receivers, guidance, the scene and the machine link joined (Wiring.h).
    std::unique_ptr<TWiring> wiring_;
    friend class TWiring;
};

extern TMainForm* MainForm;
