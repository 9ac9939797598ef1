// The main window. Its creation handler reads the settings and starts the services that need no
// other window; its timer runs the guidance loop; its destruction shuts the services down in order.
#pragma once
#include "Lifecycle.h"
#include "SettingsRecord.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

class QLabel;
class QAction;
class TSplashScreenForm;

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
    QLabel* LabelStatus = nullptr;
    QAction* FileExitItem = nullptr;
    // View menu entries that the settings record drives, by entry.
    std::array<QAction*, static_cast<size_t>(TViewEntry::Count)> ViewActions{};
    QAction* VGNSSCfg1 = nullptr;
    QAction* VGNSSCfg2 = nullptr;

    void UpdateLayout();
    void FileExit();
    void Shutdown1Click();
    // Shows the shut-down dialog and acts on its choice.
    void ShowShutdownDialog();
    void TimerMainTimer();
    void DelayedStart();
    void LoadSettingsToControls();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FormDestroy();
    void ShowSettingsProblem(const QString& text);
    void CreateMenus();
    void ApplyStartupEffects(const TStartupSettingsEffects& fx);
    void SyncControlsFromActions();
    void SyncActionsFromControls();

    // IMainServices: what the destruction and File > Exit stop, close and free.
    void FreeCpuLoad() override {}
    bool UsesLibSatio() const override;
    bool DualReceivers() const override;
    void ClosePositionDevice() override {}
    void CloseDirectionDevice() override {}
    void SaveControlsToFile() override;
    void CloseMachinePort() override {}
    void CloseGpsPort() override {}
    void CloseSecondMachinePort() override {}
    bool HasNtripThread() const override { return false; }
    void FreeNtripThread() override {}
    void NtripShutdown() override {}
    void FreePickList() override {}
    void FreeCoordinateTranslator() override {}
    bool RequestTerminate() override;
    void ExitProcess(int code) override;

    bool destroyed_ = false;
    TSettingsControls controls_;
};

extern TMainForm* MainForm;
