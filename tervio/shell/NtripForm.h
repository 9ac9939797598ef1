// The "NTRIP" tool window: edits the [NTRIP] settings, restarts the client thread and shows the
// connection ten times a second. Also the serial-port side of ForwardCorrections.
#pragma once
#include "Ntrip_test.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSerialPort;
class QTimer;

class TFormNtrip : public QWidget {
public:
    // The slot is the program's running thread; tests pass their own.
    explicit TFormNtrip(QWidget* owner = nullptr, TNtripThreadSlot& slot = NtripThreadSlot());

    QLineEdit* EditHost;
    QLineEdit* EditPort;
    QLineEdit* EditMountPoint;
    QLineEdit* EditUser;
    QLineEdit* EditPassword;
    QCheckBox* CheckBoxVexanetEnabled;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QPushButton* ButtonSave;
    QPushButton* Button1;
    QPushButton* ButtonNtripShutDown;
    QPushButton* ButtonNtripInitialize;
    QProgressBar* ProgressBarCorrData;
    QLabel* LabelCorrMsgLen;
    QLabel* ServerDet1;
    QLabel* ServerDet2;
    QLabel* ServerDet3;
    QLineEdit* EditNmea;
    QLabel* StatusPanel1;  // "Fails: ..."
    QLabel* StatusPanel2;  // the connection state
    QTimer* TimerStatus;

    void FormActivate();
    void ButtonSaveClick();
    void Button1Click();
    void ButtonNtripShutDownClick();
    void TimerStatusTimer();

protected:
    bool event(QEvent* e) override;
    // Escape closes the window as it closes the program's dialogs.
    void keyPressEvent(QKeyEvent* e) override;

private:
    TNtripThreadSlot& slot_;
};

extern TFormNtrip* FormNtrip;

// The serial ports and devices of the main program as correction targets.
class TSerialCorrectionTargets final : public ICorrectionTargets {
public:
    TSerialCorrectionTargets(QSerialPort* gps, QSerialPort* machine, QSerialPort* machine2)
        : gps_(gps), machine_(machine), machine2_(machine2) {}
    void SendToDevice(int handle, std::span<const uint8_t> block) override;
    bool PortOpen(TCorrectionPort port) const override;
    bool OpenPort(TCorrectionPort port) override;
    void WritePort(TCorrectionPort port, std::span<const uint8_t> block) override;

private:
    QSerialPort* port(TCorrectionPort which) const;
    QSerialPort* gps_;
    QSerialPort* machine_;
    QSerialPort* machine2_;
};

// GUI thread: one handed-over block to the receivers by the current settings (the main window's
// correction handler).
void ForwardCorrectionsToReceivers(std::span<const uint8_t> block, QSerialPort* gps, QSerialPort* machine,
                                   QSerialPort* machine2);
