/*
 * Implements the NTRIP tool window and the serial-port side of correction forwarding. Each time
 * the window is activated it copies the shared main settings into its fields. On save it writes
 * them back to memory and to the INI file's NTRIP section, then frees the thread slot and
 * recreates it only when correction is enabled. A 100 ms timer polls the slot's status and fills
 * the progress bar, labels and status bar, or shows placeholders when there is no status.
 * TSerialCorrectionTargets maps the three correction ports to the QSerialPort pointers it was
 * given, and ForwardCorrectionsToReceivers wraps those pointers for each block handed to
 * ForwardCorrections.
 */
#include "NtripForm.h"

#include "IniUtils.h"
#include "SettingsRecord.h"
#include "WindowStacking.h"
#include "satio.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// Starts null; nothing in this file assigns it.
TFormNtrip* FormNtrip = nullptr;

namespace {

// 100 ms gives the ten status refreshes a second.
constexpr int kStatusPeriodMs = 100;
// The smallest maximum the correction bar uses while connected; longer messages raise it.
constexpr int kProgressStartMaximum = 300;
constexpr const char* kNtripSection = "NTRIP";

// Returns the same widget so that creating, parenting and naming a widget fit in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// fromStdString reads the bytes as UTF-8.
QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The status timer starts here and runs for the object's whole life, also while the window is
// hidden.
TFormNtrip::TFormNtrip(QWidget* owner, TNtripThreadSlot& slot)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), slot_(slot) {
    setObjectName("FormNtrip");
    setWindowTitle("NTRIP");
    // Not a dialog, so nothing places it unasked: without a window manager it would come up at the
    // screen's corner, over the main window's menu bar.
    CentreWhenShown(this, TCentreOn::Owner);

    auto* settings = named(new QGroupBox("Settings", this), "GroupBoxSettings");
    auto* form = new QFormLayout(settings);
    EditHost = named(new QLineEdit(settings), "EditHost");
    EditPort = named(new QLineEdit(settings), "EditPort");
    EditMountPoint = named(new QLineEdit(settings), "EditMountPoint");
    EditUser = named(new QLineEdit(settings), "EditUser");
    EditPassword = named(new QLineEdit(settings), "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    form->addRow("Host", EditHost);
    form->addRow("Port", EditPort);
    form->addRow("Mountpoint", EditMountPoint);
    form->addRow("Username", EditUser);
    form->addRow("Password", EditPassword);
    CheckBoxVexanetEnabled = named(new QCheckBox("Use NTRIP correction", settings), "CheckBoxVexanetEnabled");
    CheckBox1 = named(new QCheckBox("Send correction to ComPortGPS", settings), "CheckBox1");
    CheckBox2 = named(new QCheckBox("Send correction to ComPortHalvoric2", settings), "CheckBox2");
    form->addRow(CheckBoxVexanetEnabled);
    form->addRow(CheckBox1);
    form->addRow(CheckBox2);
    ButtonSave = named(new QPushButton("Save/Apply settings", settings), "ButtonSave");
    form->addRow(ButtonSave);

    ProgressBarCorrData = named(new QProgressBar(this), "ProgressBarCorrData");
    ProgressBarCorrData->setTextVisible(false);
    LabelCorrMsgLen = named(new QLabel(this), "LabelCorrMsgLen");
    ServerDet1 = named(new QLabel(this), "ServerDet1");
    ServerDet2 = named(new QLabel(this), "ServerDet2");
    ServerDet3 = named(new QLabel(this), "ServerDet3");
    EditNmea = named(new QLineEdit(this), "EditNmea");
    EditNmea->setReadOnly(true);

    ButtonNtripInitialize = named(new QPushButton("Connect", this), "ButtonNtripInitialize");
    ButtonNtripShutDown = named(new QPushButton("Disconnect", this), "ButtonNtripShutDown");
    Button1 = named(new QPushButton("Close", this), "Button1");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonNtripInitialize);
    buttons->addWidget(ButtonNtripShutDown);
    buttons->addStretch();
    buttons->addWidget(Button1);

    auto* statusBar = named(new QStatusBar(this), "StatusBar1");
    statusBar->setSizeGripEnabled(false);
    StatusPanel1 = named(new QLabel(statusBar), "StatusPanel1");
    StatusPanel2 = named(new QLabel(statusBar), "StatusPanel2");
    statusBar->addWidget(StatusPanel1);
    statusBar->addWidget(StatusPanel2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addWidget(ProgressBarCorrData);
    layout->addWidget(LabelCorrMsgLen);
    layout->addWidget(ServerDet1);
    layout->addWidget(ServerDet2);
    layout->addWidget(ServerDet3);
    layout->addWidget(new QLabel("Message to caster:", this));
    layout->addWidget(EditNmea);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    // Only the starting range; TimerStatusTimer changes it on every tick.
    ProgressBarCorrData->setRange(0, kProgressStartMaximum);
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ButtonNtripShutDown, &QPushButton::clicked, this, [this] { ButtonNtripShutDownClick(); });
    TimerStatus = new QTimer(this);
    TimerStatus->setInterval(kStatusPeriodMs);
    connect(TimerStatus, &QTimer::timeout, this, [this] { TimerStatusTimer(); });
    TimerStatus->start();
}

bool TFormNtrip::event(QEvent* e) {
    // Every activation, not only the first, reloads the fields from the settings, so typed but
    // unsaved edits are replaced when the window is activated again.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TFormNtrip::keyPressEvent(QKeyEvent* e) {
    // Accepting the event keeps the key from reaching the owner window.
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        Button1Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormNtrip::FormActivate() {
    const TMainSettings& m = MainSettings();
    EditHost->setText(text(m.NtripHost));
    EditPort->setText(text(m.NtripPort));
    EditMountPoint->setText(text(m.NtripMountpoint));
    EditUser->setText(text(m.NtripUsername));
    EditPassword->setText(text(m.NtripPassword));
    // NtripEnabled values other than 0 or 1 (for example 2) leave the check box as it was.
    if (m.NtripEnabled == 1) CheckBoxVexanetEnabled->setChecked(true);
    if (m.NtripEnabled == 0) CheckBoxVexanetEnabled->setChecked(false);
    // Unlike the line above, any value but 1 clears these boxes.
    CheckBox1->setChecked(m.SendToComGps == 1);
    CheckBox2->setChecked(m.SendToComHalvoric2 == 1);
}

void TFormNtrip::ButtonSaveClick() {
    // The settings are changed in place, so other readers of MainSettings see the new values even
    // before the INI writes.
    TMainSettings& m = MainSettings();
    const std::string& file = IniState().IniFileName;
    m.SendToComGps = CheckBox1->isChecked() ? 1 : 0;
    m.SendToComHalvoric2 = CheckBox2->isChecked() ? 1 : 0;
    m.NtripEnabled = CheckBoxVexanetEnabled->isChecked() ? 1 : 0;
    // Flags are stored as the strings "1" and "0".
    IniWritePlain(kNtripSection, "SendToComGps", m.SendToComGps ? "1" : "0", file);
    IniWritePlain(kNtripSection, "SendToComHalvoric2", m.SendToComHalvoric2 ? "1" : "0", file);
    IniWritePlain(kNtripSection, "Ntrip_Enabled", m.NtripEnabled ? "1" : "0", file);
    m.NtripHost = EditHost->text().toStdString();
    m.NtripPort = EditPort->text().toStdString();
    m.NtripMountpoint = EditMountPoint->text().toStdString();
    m.NtripUsername = EditUser->text().toStdString();
    m.NtripPassword = EditPassword->text().toStdString();
    IniWritePlain(kNtripSection, "Host", m.NtripHost, file);
    IniWritePlain(kNtripSection, "Port", m.NtripPort, file);
    IniWritePlain(kNtripSection, "Mountpoint", m.NtripMountpoint, file);
    IniWritePlain(kNtripSection, "Username", m.NtripUsername, file);
    // Only the file copy goes through Scramble; the in-memory NtripPassword keeps the typed text.
    IniWritePlain(kNtripSection, "Password", Scramble(m.NtripPassword), file);
    // Free runs whether or not correction is enabled, so saving with "Use NTRIP correction"
    // cleared leaves no thread. Create comes only after every field has been stored.
    slot_.Free();
    if (m.NtripEnabled == 1) slot_.Create(NtripConfigFromSettings());
    QMessageBox::information(this, "Information", "Settings saved.");
}

// Only hides the window: the object, its fields and the status timer stay alive.
void TFormNtrip::Button1Click() { hide(); }

// A real disconnect: the thread ends and closes the caster connection. "Save/Apply settings"
// connects again.
void TFormNtrip::ButtonNtripShutDownClick() { slot_.Free(); }

void TFormNtrip::TimerStatusTimer() {
    const std::optional<TNtripStatus> s = slot_.Status();
    // No status means no running thread, so a 0..1 range with value 0 empties the bar and every
    // field shows a placeholder.
    if (!s) {
        ProgressBarCorrData->setRange(0, 1);
        ProgressBarCorrData->setValue(0);
        LabelCorrMsgLen->setText("Correction message length: ---");
        StatusPanel1->setText("--/--");
        StatusPanel2->setText("Not connected");
        ServerDet1->setText("-");
        ServerDet2->setText("-");
        ServerDet3->setText("-");
        EditNmea->setText("-");
        return;
    }
    // Restores the base maximum after the disconnected branch shrank it to 1. Example: reconnect
    // with LastLength 120 gives maximum 300 and value 120.
    if (ProgressBarCorrData->maximum() < kProgressStartMaximum) ProgressBarCorrData->setMaximum(kProgressStartMaximum);
    // The maximum only grows while connected. A 512-byte message sets it to 512, and later
    // 120-byte messages then fill under a quarter of the bar.
    if (s->LastLength > ProgressBarCorrData->maximum()) ProgressBarCorrData->setMaximum(s->LastLength);
    ProgressBarCorrData->setValue(s->LastLength);
    LabelCorrMsgLen->setText(QString::asprintf("Last message length: %d Connections: %d", s->LastLength, slot_.ConnectionCount()));
    // Shows as "Fails: failures/data count".
    StatusPanel1->setText(QString::asprintf("Fails: %d/%d", s->FailCount, s->DataCount));
    StatusPanel2->setText(text(s->StatusText));
    const TNtripServerDetails& d = s->Details;
    // Builds text such as "[ Country - Network ] Mountpoint (Identifier)" from the caster details.
    ServerDet1->setText(text("[ " + d.Country + " - " + d.Network + " ] " + d.Mountpoint + " (" + d.Identifier + ")"));
    ServerDet2->setText(text(d.Format + " (" + d.NavSystem + ")"));
    ServerDet3->setText(text(d.FormatDetails));
    EditNmea->setText(text(s->GGA));
}

// ---- Forwarding to the serial ports and devices -----------------------------------------------------

QSerialPort* TSerialCorrectionTargets::port(TCorrectionPort which) const {
    // Maps each port to the pointer given at construction; any of them may be null.
    switch (which) {
        case TCorrectionPort::Gps: return gps_;
        case TCorrectionPort::Machine: return machine_;
        case TCorrectionPort::Machine2: return machine2_;
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

void TSerialCorrectionTargets::SendToDevice(int handle, std::span<const uint8_t> block) {
    // Passes the device handle through unchanged; the block's size is narrowed to int for
    // GNSS_SendMsg.
    GNSS_SendMsg(handle, reinterpret_cast<const char*>(block.data()), static_cast<int>(block.size()));
}

bool TSerialCorrectionTargets::PortOpen(TCorrectionPort which) const {
    // A missing port counts as not open.
    const QSerialPort* p = port(which);
    return p && p->isOpen();
}

bool TSerialCorrectionTargets::OpenPort(TCorrectionPort which) {
    QSerialPort* p = port(which);
    // Short-circuits: with no pointer or an empty port name, open is never tried; otherwise the
    // port opens for reading and writing.
    return p && !p->portName().isEmpty() && p->open(QIODevice::ReadWrite);
}

void TSerialCorrectionTargets::WritePort(TCorrectionPort which, std::span<const uint8_t> block) {
    // A null port drops the block without writing.
    if (QSerialPort* p = port(which))
        p->write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(block.size()));
}

void ForwardCorrectionsToReceivers(std::span<const uint8_t> block, QSerialPort* gps, QSerialPort* machine,
                                   QSerialPort* machine2) {
    // The targets live only for this call and hold the caller's pointers without owning them.
    TSerialCorrectionTargets targets(gps, machine, machine2);
    // The current routing decides which targets, ports or devices, receive this block.
    ForwardCorrections(CurrentCorrectionRouting(), targets, block);
}
