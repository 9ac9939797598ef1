/*
 * Builds the receiver port window, which lists the devices of a fresh device-library list on each
 * refresh and assigns a listed row to GNSS1 or GNSS2. Assign closes the role's open handle, opens
 * the chosen device and records the outcome in the shared binding. It then writes the device name
 * to the settings file and refreshes. The list is created in RefreshDevs and destroyed on refresh,
 * close, done and destruction. The setup-active callback is set on show and cleared on close.
 */
#include "PortSetup.h"

#include "GPS.h"
#include "IniUtils.h"
#include "Satio.h"
#include "StartReceivers.h"
#include "satio.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Descriptions and device names are taken whole: Linux device paths and USB descriptions do not
// fit a short fixed buffer, and a cut name stored as PortGNSS1/2 would open nothing.
std::string listText(int (*get)(DeviceList, unsigned, char*, int), DeviceList list, int index) {
    // get is the library's description or file-name getter, called through WholeSatioText for the
    // given index.
    return WholeSatioText([&](char* dst, int len) { return get(list, static_cast<unsigned>(index), dst, len); });
}

std::string openDescription(int device) {
    return WholeSatioText([device](char* dst, int len) { return GNSS_GetOpenDeviceDescription(device, dst, len); });
}

// Sets the edit's base colour, which shows because the edits have autoFillBackground turned on.
void colour(QLineEdit* edit, const QColor& c) {
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, c);
    edit->setPalette(p);
}

}  // namespace

TSatioPortSetup::TSatioPortSetup(QWidget* parent, std::string iniFile, bool dualRtk,
                                 std::function<void(bool)> setupActive)
    : QDialog(parent), iniFile_(std::move(iniFile)), dualRtk_(dualRtk), setupActive_(std::move(setupActive)) {
    setObjectName("SatioPortSetup");
    setWindowTitle("Receiver port setup");
    auto* available = new QGroupBox("Available ports", this);
    ListBox1 = new QListWidget(available);
    ListBox1->setObjectName("ListBox1");
    (new QVBoxLayout(available))->addWidget(ListBox1);

    auto* assigned = new QGroupBox("Assigned ports", this);
    Label1 = new QLabel("GNSS1(pos):", assigned);
    Edit1 = new QLineEdit(assigned);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setAutoFillBackground(true);
    Label2 = new QLabel("GNSS2(dir):", assigned);
    Edit2 = new QLineEdit(assigned);
    Edit2->setObjectName("Edit2");
    Edit2->setReadOnly(true);
    Edit2->setAutoFillBackground(true);
    auto* grid = new QGridLayout(assigned);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);

    Button1 = new QPushButton("Assign selected as GNSS1", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Assign selected as GNSS2", this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("Refresh", this);
    Button3->setObjectName("Button3");
    Button4 = new QPushButton("Close", this);
    Button4->setObjectName("Button4");
    // Without auto-default, Enter in the dialog does not press one of these buttons, such as an
    // assignment.
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(available);
    layout->addWidget(assigned);
    for (QPushButton* b : {Button1, Button2, Button3, Button4}) layout->addWidget(b);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { RefreshDevs(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

TSatioPortSetup::~TSatioPortSetup() {
    if (deviceList_) GNSS_DestroyDeviceList(deviceList_);
}

void TSatioPortSetup::showEvent(QShowEvent* e) {
    if (setupActive_) setupActive_(true);
    // The direction receiver's button, label and field are shown only for dual RTK.
    Button2->setVisible(dualRtk_);
    Label2->setVisible(dualRtk_);
    Edit2->setVisible(dualRtk_);
    RefreshDevs();
    QDialog::showEvent(e);
}

void TSatioPortSetup::ShowAssigned(QLineEdit* edit, int device, const char* key) {
    // An open device (handle above 0) shows the library's description in green. Otherwise the port
    // name stored under the key is shown in red.
    if (device > 0) {
        edit->setText(QString::fromStdString(openDescription(device)));
        colour(edit, Qt::green);
        return;
    }
    edit->setText(QString::fromStdString(ConfiguredReceiverPort(iniFile_, key)));
    colour(edit, Qt::red);
}

void TSatioPortSetup::RefreshDevs() {
    KeyClick();
    ListBox1->clear();
    // The previous list is destroyed before a new one replaces it. A failed creation or a negative
    // count leaves deviceCount_ at 0.
    if (deviceList_) GNSS_DestroyDeviceList(deviceList_);
    deviceList_ = GNSS_CreateDeviceList();
    deviceCount_ = deviceList_ ? std::max(0, GNSS_GetDeviceCount(deviceList_)) : 0;
    // No devices: nothing to choose, not even "Unused port"; the assigned ports stay as shown.
    if (deviceCount_ == 0) return;
    for (int i = 0; i < deviceCount_; ++i)
        ListBox1->addItem(QString::fromStdString(listText(GNSS_GetDeviceDescription, deviceList_, i)));
    const TGnssBinding& b = GnssBinding();
    ShowAssigned(Edit1, b.GnssDevice1, "PortGNSS1");
    ShowAssigned(Edit2, b.GnssDevice2, "PortGNSS2");
    // The unused-port entry comes last, so its row equals deviceCount_, and Assign reads that row
    // as clearing the role.
    ListBox1->addItem(kUnusedPortText);
}

void TSatioPortSetup::Assign(int role) {
    KeyClick();
    const int row = ListBox1->currentRow();
    // Nothing happens without a selection or while no devices are listed.
    if (row < 0 || deviceCount_ == 0) return;
    TGnssBinding& b = GnssBinding();
    std::atomic<int>& handle = role == 0 ? b.GnssDevice1 : b.GnssDevice2;
    aGPS& record = GpsData[role == 0 ? kPositionRecord : kDirectionRecord];
    // The handle is zeroed before the device is closed, so readers of the atomic binding never get
    // a closed handle. The record's port state is then set to closed.
    if (const int old = handle.exchange(0); old > 0) {
        GNSS_CloseDevice(old);
        record.PortState = psClosed;
    }
    std::string fileName;
    std::string& failure = role == 0 ? b.OpenFailure1 : b.OpenFailure2;
    failure.clear();
    // Rows below deviceCount_ are devices. The unused-port row skips opening and leaves fileName
    // empty.
    if (row < deviceCount_) {
        fileName = listText(GNSS_GetDeviceFileName, deviceList_, row);
        const int baud = IniReadIntDef("libSatio", role == 0 ? "BaudGNSS1" : "BaudGNSS2", kDefaultGnssBaud, iniFile_);
        // A negative open result is stored as 0, so the role counts as unassigned. NoteOpenResult
        // keeps the role's failure text.
        handle = std::max(0, OpenGnssDevice(fileName, baud, record));
        NoteOpenResult(failure, role == 0 ? "GNSS1" : "GNSS2", fileName, handle);
    }
    // The name written is empty for the unused-port row. RefreshDevs then shows the new assignment
    // and its colour.
    IniWritePlain("libSatio", role == 0 ? "PortGNSS1" : "PortGNSS2", fileName, iniFile_);
    RefreshDevs();
}

void TSatioPortSetup::Button4Click() {
    KeyClick();
    // The setup flag is cleared before closing; closeEvent clears it again through FormClose.
    if (setupActive_) setupActive_(false);
    close();
}

void TSatioPortSetup::FormClose() {
    // The device list is released while the window is not shown, and the next show builds a new
    // one.
    if (deviceList_) GNSS_DestroyDeviceList(deviceList_);
    deviceList_ = nullptr;
    deviceCount_ = 0;
    if (setupActive_) setupActive_(false);
}

void TSatioPortSetup::closeEvent(QCloseEvent* e) {
    FormClose();
    QDialog::closeEvent(e);
}

// Escape and exec's end come here rather than through closeEvent.
void TSatioPortSetup::done(int r) {
    FormClose();
    QDialog::done(r);
}
