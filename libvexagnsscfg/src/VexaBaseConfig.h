// The tool's main window "Halvoric GNSS utility": a view on the GUI thread (widgets only) and a
// controller on the tool thread (the connection sequences, the timers and the position poller).
// They meet only through queued signals carrying copies and the controller's ToolUi.
#pragma once
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "PosThread.h"
#include "Progressbar.h"
#include "ToolUi.h"

namespace vexacfg {

class SatioHelper;
class MainView;

// Component names of the main window used by its controller.
namespace mainui {
inline const QString kPortPanel = QStringLiteral("StatusBar1.Panel0");
inline const QString kReceiverPanel = QStringLiteral("StatusBar1.Panel1");
inline const QString kPositionPanel = QStringLiteral("StatusBar1.Panel2");
}  // namespace mainui

class MainView : public QMainWindow {
    Q_OBJECT
public:
    explicit MainView(QWidget* parent = nullptr);

signals:
    void closeRequested();
    void requestClose();
    void menuCommand(const QString& item);
    // Ctrl+3, Ctrl+B: the key (Qt::Key) of a Ctrl chord.
    void controlKey(int key);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class MainController : public QObject {
    Q_OBJECT
public:
    MainController(SatioHelper& device, ToolUi& ui, bool hooked, std::function<void()> onClose);
    ~MainController() override;

    // Connects to the view's requests (queued: they run here, one at a time).
    void Attach(MainView* view);
    // What the window does when it is shown: the poller (not yet polling), the layout, the panels,
    // and the first connection one second later.
    void Shown();
    // The close handler: the hook removed (or the port closed), the poller stopped and destroyed.
    void CloseHandler();

    bool CheckConnection();
    void StopPoller();
    void StartPoller();
    bool PollerRunning() const { return poller_ && poller_->IsRunning(); }

    // What a menu item that shows another window does (the window is made with the tool).
    void SetWindowOpener(const QString& item, std::function<void()> open) { openers_[item] = std::move(open); }
    // The progress window the command sequences report to (none: they report nothing).
    void SetProgress(ProgressController* progress) { progress_ = progress; }
    // Base-station settings: read from the receiver ("refresh"), the position from the receiver's
    // own fix ("Get from receiver"), and written, checked and saved ("Save settings").
    void RefreshBaseStation();
    void PositionFromReceiver();
    void SaveBaseStation();
    // "Navigation settings", "Set factory defaults", "Update receiver firmware".
    void NavigationSettings();
    void FactoryDefaults();
    void FirmwareUpdate();
    // "Store settings to file", "Read settings from file": the active profile as an ".npt" file.
    void StoreProfile();
    void LoadProfile();

private:
    // The view disabled for the lifetime of one command.
    class Busy {
    public:
        explicit Busy(ToolUi& ui);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        void enable(bool on);
        ToolUi& ui_;
    };

    void requestClose();
    void menuCommand(const QString& item);
    void controlKey(int key);
    void timer1();
    void timer2();
    void firstConnectionHooked();
    void firstConnectionStandalone();
    void portSelection();
    void showPosition(const std::string& sentence);
    void applyLayout();
    QString openFileName();
    void showFormats(const QString& extra);
    void endSave();

    SatioHelper& device_;
    ToolUi& ui_;
    const bool hooked_;
    std::function<void()> onClose_;
    QTimer timer1_;
    QTimer timer2_;
    std::unique_ptr<PosThread> poller_;
    int stationView_ = 0;
    bool extended_ = false;
    bool closing_ = false;
    // Set on the GUI thread as soon as the window asks to close or "Exit" is chosen: a receiver
    // check in progress here stops at its next query, where it held the close for all of them (a
    // query waits seconds for an answer that does not come).
    std::atomic<bool> closeAsked_{false};
    ProgressController* progress_ = nullptr;
    std::map<QString, std::function<void()>> openers_;
};

// Opens the output streams from the correction-format box (double click) and its label (click).
// The first press of a double click on the box opens the box's list, so the second one lands in
// the list: a double click begun on the box counts wherever it ends, and closes the list again
// without choosing from it.
class OutputStreamsOnClick : public QObject {
public:
    OutputStreamsOnClick(MainView* view, QComboBox* box, QLabel* label);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainView* const view_;
    QComboBox* const box_;
    QLabel* const label_;
    bool pressOnBox_ = false;    // the last press was on the box itself
    bool dropRelease_ = false;   // the release that ends a double click taken here
};

// The base-station controls inside the main window's coordinate and details areas; "Get from
// receiver" and "Save settings" reach the controller as commands named by their buttons.
void BuildBaseStationControls(MainView* view, QGroupBox* coordinates, QPushButton* fromReceiver, QGroupBox* details,
                              QPushButton* save);

}  // namespace vexacfg
