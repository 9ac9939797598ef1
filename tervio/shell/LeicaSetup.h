// The receiver console "Receiver Configuration": the operator talks to one of the machine's two
// receivers over a serial line of the console's own (Leica sentences, GRIL and NavCom commands),
// uploads files and firmware to a Leica receiver, and watches the satellites as columns and on a
// sky plot.
//
// Every exchange is one step of a queue that runs on the GUI thread without nested event loops:
// send, wait for the reply text with a time-out on the injectable clock, read the reply's tail. One
// exchange at a time: while the queue runs, the command pages are disabled and the timers leave
// the ports alone, so no timer takes the bytes a reply wait is looking for.
#pragma once
#include "Clock.h"
#include "Skyplot.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSerialPort;
class QTabWidget;
class QTimer;

// The sky plot's drawing surface: 360 by 360 pixels kept in an image and painted from it.
class TSkyplotView final : public QWidget {
public:
    explicit TSkyplotView(QWidget* parent = nullptr);
    // The rings, their labels and, with a mask, the red mask circle and the four half-axes; the
    // dots drawn before are wiped.
    void DrawGrid(std::optional<int> mask);
    void DrawSatellite(int elevation, int azimuth, int prn, int snr);
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

// What the console needs of the main window.
struct TLeicaConsoleHost {
    std::function<bool()> StartingUp = [] { return false; };
    std::function<bool()> Closing = [] { return false; };
    std::function<int()> MainGpsRate = [] { return 0; };
    std::function<int()> MainGpsPortNumber = [] { return 0; };
    std::function<void(int)> SetMainGpsRate = [](int) {};
    // The console is left: the main window's ports open again and its timer runs.
    std::function<void()> HandBack = [] {};
    std::function<void()> ShowMain = [] {};
};

class TLeicaConfig final : public QWidget {
    Q_OBJECT
public:
    explicit TLeicaConfig(QWidget* parent = nullptr, platform::Clock& clock = platform::steadyClock());
    ~TLeicaConfig() override;

    void SetClock(platform::Clock& clock) { clock_ = &clock; }
    void SetHost(TLeicaConsoleHost host) { host_ = std::move(host); }
    // The console's port `index` (0: "GPS 1", 1: "GPS 2"): port number (the settings' mapping to a
    // device), rate, 8 data bits, 1 stop bit; closed until its first use.
    void SetPort(int index, int number, int baud);
    QSerialPort* Port(int index) const { return ports_[static_cast<size_t>(index)]; }
    // Whether a command is waiting for its reply (the pages are disabled meanwhile).
    bool Busy() const { return !queue_.empty(); }

    // Adapts the controls to the receiver family (GpsType).
    void AdaptConsoleControls();
    // The GRIL/NavCom exchange for each checked receiver; the outcome (the expected reply came on
    // every checked receiver, or none was expected) is `SendMsgResult()` once the queue has run it.
    void SendMsg(const std::string& command, const std::string& expected);
    bool SendMsgResult() const { return sendOk_; }
    bool ReceiverAnswered = false;
    bool SkyplotDrawing = false;

    // Controls, by component name.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetGeneral = nullptr;
    QWidget* TabSheetSetup = nullptr;
    QWidget* TabSheetSkyplot = nullptr;
    QWidget* TabSheetSatelliteData = nullptr;
    QPushButton *Start = nullptr, *Stop = nullptr, *ButtonReset = nullptr, *Exit = nullptr;
    QComboBox *ComboBaudRate = nullptr, *ComboBaudRate2 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QGroupBox *GroupBoxSendFile = nullptr, *GroupBoxDataPort = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit *EditFileName = nullptr, *Edit1 = nullptr;
    QPushButton *Button6 = nullptr, *ButtonActivateFW = nullptr, *ButtonFWinfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton *Button4 = nullptr, *Button5 = nullptr, *Button3 = nullptr;
    QPlainTextEdit* Memo4 = nullptr;
    QGroupBox *GroupBoxElevationMask = nullptr, *GroupBoxRTK = nullptr, *GroupBoxNMEA = nullptr,
              *GroupBoxCoordSys = nullptr;
    QComboBox *ComboElevationMask = nullptr, *ComboRTKformat = nullptr, *ComboRTKport = nullptr,
              *ComboNMEAtype = nullptr, *ComboOutputRate = nullptr, *ComboBoxCoordSysList = nullptr;
    QPushButton *SetElevationMask = nullptr, *SetRTKRover = nullptr, *NtripConnect = nullptr,
                *NtripDisconnect = nullptr, *NMEAOutput = nullptr, *StopMessages = nullptr;
    QPushButton *ButtonVersionInfo = nullptr, *ButtonGeoidInfo = nullptr, *ButtonFullReset = nullptr,
                *ButtonRtkNavReset = nullptr, *ButtonSaveProfile = nullptr;
    QPushButton *ListCoordinateSystems = nullptr, *ButtonActCoordSys = nullptr;
    TSkyplotView* PaintBox1 = nullptr;
    QLabel *Label4 = nullptr, *Label11 = nullptr, *Label12 = nullptr, *Label17 = nullptr, *Label18 = nullptr;
    std::array<QPlainTextEdit*, 6> SatelliteMemos{};   // Memo1, Memo2, Memo3, Memo5, Memo6, Memo7
    QTimer *Timer1 = nullptr, *Timer2 = nullptr;
    // Chooses the file to upload and hands it to `chosen`; unset, a file dialog opens.
    std::function<void(std::function<void(const QString&)> chosen)> ChooseUploadFile;

    // Handlers of the controls.
    void FormActivate();
    void ExitClick();
    void StartClick();
    void StopClick();
    void ButtonResetClick();
    void ComboBaudRateClick();
    void CheckBox1Click();
    void CheckBox2Click();
    void Button4Click();
    void Button5Click();
    void Button3Click();
    void Button6Click();
    void ComboBox1Click();
    void ButtonActivateFWClick();
    void ButtonFWinfoClick();
    void SetElevationMaskClick();
    void ComboRTKformatClick();
    void SetRTKRoverClick();
    void NtripConnectClick();
    void NtripDisconnectClick();
    void NMEAOutputClick();
    void StopMessagesClick();
    void ButtonVersionInfoClick();
    void ButtonGeoidInfoClick();
    void ButtonFullResetClick();
    void ButtonRtkNavResetClick();
    void ButtonSaveProfileClick();
    void ListCoordinateSystemsClick();
    void ButtonActCoordSysClick();
    void TabSheetGeneralShow();
    void TabSheetSetupEnter();
    void TabSheetSkyplotShow();
    void TabSheetSatelliteDataShow();
    void TabSheetSkyplotExit(QWidget* shownNow);
    void Timer1Timer();
    void Timer2Timer();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the console as it closes the program's dialogs.
    void keyPressEvent(QKeyEvent* e) override;

private:
    // One step of an exchange.
    struct TOp {
        enum Kind { Open, FlushIn, FlushOut, Send, Await, Tail, CollectInfo, Pause, Call };
        TOp(Kind k, int p = 0, std::string t = {}, int m = 0, std::function<void()> c = {})
            : kind(k), port(p), text(std::move(t)), ms(m), call(std::move(c)) {}
        Kind kind;
        int port = 0;
        std::string text;        // Send: the bytes; Await: the awaited text
        int ms = 0;              // Await: time-out; Tail: most bytes; Pause: real milliseconds
        std::function<void()> call;
    };
    void Push(TOp op) { queue_.push_back(std::move(op)); }
    void PushCall(std::function<void()> f) { Push({TOp::Call, 0, {}, 0, std::move(f)}); }
    void Run();
    void Pump();
    bool StepDone(TOp& op);
    void AbortQueue();
    void SetBusy(bool busy);
    void Drain(int port);

    std::vector<int> CheckedPorts() const;
    static std::string Gps(int port) { return "GPS " + std::to_string(port + 1); }
    void Inform(const std::string& text, const std::string& caption = "Information");
    // The Leica exchange: body with checksum, wait for `awaited`, OK text when the tail begins
    // with code + ",0", the tail in the data memo.
    void LeicaExchange(int port, const std::string& body, const std::string& code, const std::string& okText,
                       const std::string& noReplyText, const std::string& awaited = "$PLEIR,ACK,", bool quiet = false);
    void LeicaInfoQuery(int port, const std::string& body, std::function<void(bool, const std::string&)> done);
    void NavcomQuery(int port, const std::string& command, const std::string& awaited, int timeoutMs, int settleMs,
                     std::function<void(bool)> done);
    void SatelliteOutputOff();
    void SatelliteOutputOn();
    void SelectMask(const std::string& value);
    void ShowSatellites(const TGsvMessage& m);
    void SendFile(const QString& path);
    struct TUpload;
    void QueueUploadBlock(std::shared_ptr<TUpload> upload, int index);

    platform::Clock* clock_;
    TLeicaConsoleHost host_;
    std::array<QSerialPort*, 2> ports_{};
    std::array<int, 2> portNumbers_{};
    std::array<std::string, 2> input_;     // what each port delivered and nobody has taken yet
    std::array<TGsvSplitter, 2> gsv_;
    std::deque<TOp> queue_;
    QTimer* pump_ = nullptr;
    bool pumping_ = false;
    platform::Millis opStart_ = 0;
    bool opStarted_ = false;
    qint64 settleStart_ = 0;
    bool arrived_ = false;
    std::string tail_;
    bool sendOk_ = true;
    QWidget* shownPage_ = nullptr;
    bool gsvOn_ = false;   // the receiver's GSV output was switched on by a satellite page
};

extern TLeicaConfig* LeicaConfig;
