/*
 * Provides a receiver configuration window that opens one of two serial ports, sends commands in
 * the dialect of the configured receiver type, and shows the replies in message boxes and a text
 * pane. Every exchange is queued as TOp steps (open, flush, send, await text, read a tail,
 * collect, pause, call) in queue_. Pump runs the steps from the ports' readyRead signals and from
 * a 10 ms timer, without blocking the event loop. A step that is not finished stops the pump until
 * the next signal or tick. Call steps may push further steps onto the front of the queue, so a
 * reply is handled right after its wait. Click handlers push their steps and then call Run.
 */
#include "LeicaSetup.h"

#include "ComPorts.h"
#include "IniUtils.h"
#include "MachineKinds.h"
#include "Numbers.h"
#include "ReceiverConsole.h"
#include "SettingsRecord.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// The destructor clears this pointer only while it still points at the object being destroyed.
TLeicaConfig* LeicaConfig = nullptr;

namespace {
constexpr int kTimerMs = 200;
// Interval at which a busy queue is pumped when no input arrives, for timeouts and pauses.
constexpr int kPumpMs = 10;
// The console's size at most: the smallest main window of the cab screens.
constexpr QSize kMostSize(800, 600);
// What a port's unread input may grow to while nobody reads it; the oldest bytes go first.
constexpr size_t kMaxUnreadBytes = 64 * 1024;
// A reply's tail is read once its line has ended, or after this long.
constexpr platform::Millis kTailSettleMs = 100;
// The same rates fill both baud-rate combos.
constexpr const char* kRates[] = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// The object name is what the style sheet selectors and the other named lookups match.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// Read fresh on each call, so the next click sees a receiver type changed in the settings.
int gpsType() { return MainSettings().GpsType; }
}  // namespace

TLeicaConfig::TLeicaConfig(QWidget* parent, platform::Clock& clock) : QWidget(parent), clock_(&clock) {
    setObjectName("LeicaConfig");
    setWindowTitle("Receiver Configuration");
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Black behind every page too, so that the white texts stand on black; the message boxes keep
    // the platform's own colours (their texts are dark on a light background).
    setStyleSheet("#LeicaConfig, #TabSheetGeneral, #TabSheetSetup, #TabSheetSkyplot, #TabSheetSatelliteData "
                  "{ background: black; } "
                  "QTabWidget QGroupBox, QTabWidget QCheckBox, QTabWidget QLabel { color: white; }");
    // Both ports start at 115200 until SetPort sets their rate. Input is drained into input_ as
    // soon as it arrives, and a waiting queue is pumped at once, so an Await can finish without
    // waiting for the next 10 ms tick.
    for (size_t i = 0; i < 2; ++i) {
        ports_[i] = new QSerialPort(this);
        ports_[i]->setBaudRate(115200);
        connect(ports_[i], &QIODevice::readyRead, this, [this, i] {
            Drain(static_cast<int>(i));
            if (!queue_.empty()) Pump();
        });
    }
    pump_ = new QTimer(this);
    pump_->setInterval(kPumpMs);
    connect(pump_, &QTimer::timeout, this, [this] { Pump(); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kTimerMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    auto* top = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    top->addWidget(PageControl1);
    // click decides whether KeyClick runs before the handler.
    const auto button = [this](const char* name, const char* caption, void (TLeicaConfig::*handler)(), bool click) {
        auto* b = named(new QPushButton(caption, this), name);
        connect(b, &QPushButton::clicked, this, [this, handler, click] {
            if (click) KeyClick();
            (this->*handler)();
        });
        return b;
    };
    // The combo starts with no selection, so currentText stays empty until the user picks an entry
    // or code selects one.
    const auto combo = [this](const char* name, std::initializer_list<const char*> items) {
        auto* c = named(new QComboBox(this), name);
        for (const char* i : items) c->addItem(i);
        c->setCurrentIndex(-1);
        return c;
    };

    // General page.
    TabSheetGeneral = named(new QWidget, "TabSheetGeneral");
    auto* general = new QVBoxLayout(TabSheetGeneral);
    auto* gb = named(new QGroupBox("General"), "GroupBoxGeneral");
    auto* gl = new QGridLayout(gb);
    // The handlers below give the key click themselves where they do.
    Start = button("Start", "Power ON", &TLeicaConfig::StartClick, true);
    Stop = button("Stop", "Power OFF", &TLeicaConfig::StopClick, true);
    ButtonReset = button("ButtonReset", "Reset", &TLeicaConfig::ButtonResetClick, true);
    Exit = button("Exit", "Exit", &TLeicaConfig::ExitClick, false);
    ComboBaudRate = combo("ComboBaudRate", {});
    ComboBaudRate2 = combo("ComboBaudRate2", {});
    for (const char* r : kRates) {
        ComboBaudRate->addItem(r);
        ComboBaudRate2->addItem(r);
    }
    // activated fires only on the user's choice, so the selections made in code by FormActivate
    // and CheckBox1Click neither reopen the port nor write the ini.
    connect(ComboBaudRate, &QComboBox::activated, this, [this] { ComboBaudRateClick(); });
    CheckBox1 = named(new QCheckBox("GPS 1"), "CheckBox1");
    // GPS 1 is checked from the start, so port 0 is the default target of every command.
    CheckBox1->setChecked(true);
    CheckBox2 = named(new QCheckBox("GPS 2"), "CheckBox2");
    // Each click unchecks the other box. Clicking the only checked box unchecks it too, which
    // leaves CheckedPorts empty, and the commands then send nothing.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    gl->addWidget(Start, 0, 0);
    gl->addWidget(Stop, 0, 1);
    gl->addWidget(ButtonReset, 0, 2);
    gl->addWidget(Exit, 0, 3);
    gl->addWidget(named(new QLabel("Select baudrate"), "LabelChangeBaud"), 1, 0);
    gl->addWidget(ComboBaudRate, 1, 1);
    gl->addWidget(CheckBox1, 1, 2);
    gl->addWidget(ComboBaudRate2, 2, 1);
    gl->addWidget(CheckBox2, 2, 2);
    general->addWidget(gb);

    GroupBoxSendFile = named(new QGroupBox("Send file"), "GroupBoxSendFile");
    auto* sl = new QGridLayout(GroupBoxSendFile);
    ComboBox1 = combo("ComboBox1", {"0  Internal", "1  PC-card", "2  System memory"});
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    EditFileName = named(new QLineEdit, "EditFileName");
    Button6 = button("Button6", "Send file to receiver", &TLeicaConfig::Button6Click, true);
    ButtonActivateFW = button("ButtonActivateFW", "ActivateFW", &TLeicaConfig::ButtonActivateFWClick, false);
    ButtonFWinfo = button("ButtonFWinfo", "Show FW version", &TLeicaConfig::ButtonFWinfoClick, true);
    // Kept disabled; nothing shown here enables them.
    Button6->setEnabled(false);
    ButtonActivateFW->setEnabled(false);
    ProgressBar1 = named(new QProgressBar, "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    Edit1 = named(new QLineEdit, "Edit1");
    Edit1->setFrame(false);
    Edit1->setReadOnly(true);
    Edit1->hide();
    sl->addWidget(ComboBox1, 0, 0);
    sl->addWidget(EditFileName, 0, 1);
    sl->addWidget(Button6, 1, 0);
    sl->addWidget(ButtonActivateFW, 1, 1);
    sl->addWidget(ButtonFWinfo, 1, 2);
    sl->addWidget(ProgressBar1, 2, 0, 1, 3);
    sl->addWidget(Edit1, 3, 0, 1, 3);
    general->addWidget(GroupBoxSendFile);

    GroupBoxDataPort = named(new QGroupBox("Data port"), "GroupBoxDataPort");
    auto* dl = new QGridLayout(GroupBoxDataPort);
    Button4 = button("Button4", "Read port", &TLeicaConfig::Button4Click, true);
    Button5 = button("Button5", "Stop reading", &TLeicaConfig::Button5Click, true);
    Button3 = button("Button3", "Clear", &TLeicaConfig::Button3Click, true);
    // Hidden until "Read port" shows it; exchanges still write their replies into it while it is
    // hidden.
    Memo4 = named(new QPlainTextEdit("waiting data...."), "Memo4");
    Memo4->setReadOnly(true);
    Memo4->hide();
    dl->addWidget(Button4, 0, 0);
    dl->addWidget(Button5, 0, 1);
    dl->addWidget(Button3, 0, 2);
    dl->addWidget(Memo4, 1, 0, 1, 3);
    general->addWidget(GroupBoxDataPort);
    PageControl1->addTab(TabSheetGeneral, "General");

    // Setup page.
    TabSheetSetup = named(new QWidget, "TabSheetSetup");
    auto* setup = new QGridLayout(TabSheetSetup);
    GroupBoxElevationMask = named(new QGroupBox("Elevation mask"), "GroupBoxElevationMask");
    auto* el = new QVBoxLayout(GroupBoxElevationMask);
    ComboElevationMask = combo("ComboElevationMask", {});
    for (int m = 1; m <= 20; ++m) ComboElevationMask->addItem(QString::number(m));
    for (int m = 25; m <= 70; m += 5) ComboElevationMask->addItem(QString::number(m));
    // Adding items to the combo after combo() cleared its selection selects the first item again,
    // hence this second reset. The baud-rate combos get no such reset and start at "1200" until
    // FormActivate selects another rate.
    ComboElevationMask->setCurrentIndex(-1);
    SetElevationMask = button("SetElevationMask", "Set elevation cut-off angle", &TLeicaConfig::SetElevationMaskClick, true);
    el->addWidget(ComboElevationMask);
    el->addWidget(SetElevationMask);
    setup->addWidget(GroupBoxElevationMask, 0, 0);

    GroupBoxRTK = named(new QGroupBox("RTK correction settings"), "GroupBoxRTK");
    auto* rl = new QVBoxLayout(GroupBoxRTK);
    ComboRTKformat = combo("ComboRTKformat",
                           {"0  Leica Proprietary", "7 RTCM (18,19)", "8 RTCM (20,21)", "9  CMR", "10 RTCM (18,19 and 1,2)",
                            "11 RTCM (20,21 and 1,2)", "12  CMR+", "13 RTCM3 (extended)", "14 WAAS ", "15 RTCM3 (compact)"});
    connect(ComboRTKformat, &QComboBox::activated, this, [this] { ComboRTKformatClick(); });
    ComboRTKport = combo("ComboRTKport", {"0", "1", "2", "3", "4", "5", "6", "7"});
    // Port "3" is preselected but stays disabled until an RTK format is picked.
    ComboRTKport->setCurrentIndex(3);   // "3" from the start
    ComboRTKport->setEnabled(false);
    SetRTKRover = button("SetRTKRover", "Set RTK correction", &TLeicaConfig::SetRTKRoverClick, true);
    SetRTKRover->setEnabled(false);
    NtripConnect = button("NtripConnect", "N-trip connect", &TLeicaConfig::NtripConnectClick, true);
    NtripDisconnect = button("NtripDisconnect", "N-trip disconnect", &TLeicaConfig::NtripDisconnectClick, true);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboRTKformat, ComboRTKport, SetRTKRover, NtripConnect, NtripDisconnect})
        rl->addWidget(w);
    setup->addWidget(GroupBoxRTK, 0, 1);

    GroupBoxNMEA = named(new QGroupBox("NMEA output settings"), "GroupBoxNMEA");
    auto* nl = new QGridLayout(GroupBoxNMEA);
    ComboNMEAtype = combo("ComboNMEAtype", {"GGA", "GLL", "GNS", "GSV", "GSA", "LLQ", "LLK", "NP", "MP", "PNCTGGA",
                                            "ORP (WGS-84)", "ORP (GRID)"});
    ComboOutputRate = combo("ComboOutputRate",
                            {"0 Hz", "0.1 Hz", "0.5 Hz", "1 Hz", "2 Hz", "5 Hz", "10 Hz", "20 Hz", "50 Hz", "100 Hz"});
    NMEAOutput = button("NMEAOutput", "Set output NMEA and rate ", &TLeicaConfig::NMEAOutputClick, true);
    StopMessages = button("StopMessages", "Stop all messages", &TLeicaConfig::StopMessagesClick, true);
    ButtonVersionInfo = button("ButtonVersionInfo", "Show fw ver", &TLeicaConfig::ButtonVersionInfoClick, false);
    ButtonGeoidInfo = button("ButtonGeoidInfo", "Geiod info", &TLeicaConfig::ButtonGeoidInfoClick, false);
    ButtonFullReset = button("ButtonFullReset", "Full reset", &TLeicaConfig::ButtonFullResetClick, false);
    ButtonRtkNavReset = button("ButtonRtkNavReset", "RTK NavReset", &TLeicaConfig::ButtonRtkNavResetClick, false);
    ButtonSaveProfile = button("ButtonSaveProfile", "Save and use", &TLeicaConfig::ButtonSaveProfileClick, false);
    nl->addWidget(ComboNMEAtype, 0, 0);
    nl->addWidget(ComboOutputRate, 0, 1);
    nl->addWidget(NMEAOutput, 1, 0);
    nl->addWidget(StopMessages, 1, 1);
    int col = 0;
    // These five buttons stay disabled until TabSheetSetupEnter enables them for
    // ReceiverType::NavComText; they fill the grid two to a row from row 2.
    for (QPushButton* b : {ButtonVersionInfo, ButtonGeoidInfo, ButtonFullReset, ButtonRtkNavReset, ButtonSaveProfile}) {
        b->setEnabled(false);
        nl->addWidget(b, 2 + col / 2, col % 2);
        ++col;
    }
    setup->addWidget(GroupBoxNMEA, 1, 0);

    GroupBoxCoordSys = named(new QGroupBox("Select Coordinate System"), "GroupBoxCoordSys");
    auto* cl = new QVBoxLayout(GroupBoxCoordSys);
    ListCoordinateSystems = button("ListCoordinateSystems", "List coordinate systems",
                                   &TLeicaConfig::ListCoordinateSystemsClick, true);
    ComboBoxCoordSysList = combo("ComboBoxCoordSysList", {});
    // Hidden until ListCoordinateSystems fills it.
    ComboBoxCoordSysList->hide();
    ButtonActCoordSys = button("ButtonActCoordSys", "Activate coordinate system", &TLeicaConfig::ButtonActCoordSysClick, true);
    cl->addWidget(ListCoordinateSystems);
    cl->addWidget(ComboBoxCoordSysList);
    cl->addWidget(ButtonActCoordSys);
    setup->addWidget(GroupBoxCoordSys, 1, 1);
    PageControl1->addTab(TabSheetSetup, "Setup");

    // Sky plot and satellite columns.
    TabSheetSkyplot = named(new QWidget, "TabSheetSkyplot");
    auto* sky = new QGridLayout(TabSheetSkyplot);
    PaintBox1 = new TSkyplotView(TabSheetSkyplot);
    Label12 = named(new QLabel, "Label12");
    Label17 = named(new QLabel, "Label17");
    Label18 = named(new QLabel, "Label18");
    Label18->setStyleSheet("color: lime;");
    sky->addWidget(named(new QLabel("N"), "Label13"), 0, 1, Qt::AlignHCenter);
    sky->addWidget(named(new QLabel("W"), "Label14"), 1, 0);
    sky->addWidget(PaintBox1, 1, 1);
    sky->addWidget(named(new QLabel("E"), "Label16"), 1, 2);
    sky->addWidget(named(new QLabel("S"), "Label15"), 2, 1, Qt::AlignHCenter);
    auto* legend = new QVBoxLayout;
    for (auto [name, text, colour] : {std::tuple{"Label6", "Glonass", "#800000"}, std::tuple{"Label7", "GPS", "#008000"},
                                      std::tuple{"Label8", "Not Tracked", "#808080"}}) {
        auto* l = named(new QLabel(text), name);
        // The colour stands as a bar at the label's left; the style sheets draw no bar given as a
        // "border-left" shorthand, so the border is given by its parts.
        l->setStyleSheet(
            QString("color: white; border-style: solid; border-width: 0px 0px 0px 10px; border-color: %1; padding-left: 4px;")
                .arg(colour));
        legend->addWidget(l);
    }
    legend->addWidget(Label18);
    legend->addWidget(Label17);
    legend->addWidget(Label12);
    legend->addStretch();
    sky->addLayout(legend, 1, 3);
    PageControl1->addTab(TabSheetSkyplot, "Skyplot");

    TabSheetSatelliteData = named(new QWidget, "TabSheetSatelliteData");
    auto* sd = new QGridLayout(TabSheetSatelliteData);
    const char* memoNames[] = {"Memo1", "Memo2", "Memo3", "Memo5", "Memo6", "Memo7"};
    const char* headings[] = {"GPS 1-4", "GPS5-8", "GPS 9-12", "GPS13-16", "GNS1-4", "GNS 5-8"};
    for (size_t i = 0; i < SatelliteMemos.size(); ++i) {
        sd->addWidget(new QLabel(headings[i]), 0, static_cast<int>(i));
        SatelliteMemos[i] = named(new QPlainTextEdit, memoNames[i]);
        SatelliteMemos[i]->setReadOnly(true);
        sd->addWidget(SatelliteMemos[i], 1, static_cast<int>(i));
    }
    Label4 = named(new QLabel, "Label4");
    Label11 = named(new QLabel, "Label11");
    Label11->setStyleSheet("color: red;");
    sd->addWidget(Label4, 2, 0, 1, 3);
    sd->addWidget(Label11, 2, 4, 1, 2);
    PageControl1->addTab(TabSheetSatelliteData, "Satellite Data");

    // Starts at the first tab, so the first tab switch knows which page it left.
    shownPage_ = TabSheetGeneral;
    // Leaving the sky plot or the satellite page first calls TabSheetSkyplotExit with the new
    // page; the handler of the entered page runs after it.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        KeyClick();   // PageControl1Change
        QWidget* now = PageControl1->currentWidget();
        QWidget* before = shownPage_;
        shownPage_ = now;
        if (before == TabSheetSkyplot || before == TabSheetSatelliteData) TabSheetSkyplotExit(now);
        if (now == TabSheetGeneral) TabSheetGeneralShow();
        else if (now == TabSheetSetup) TabSheetSetupEnter();
        else if (now == TabSheetSkyplot) TabSheetSkyplotShow();
        else if (now == TabSheetSatelliteData) TabSheetSatelliteDataShow();
    });
    // The satellite columns would ask for more.
    resize(sizeHint().boundedTo(kMostSize).expandedTo(minimumSizeHint()));
}

TLeicaConfig::~TLeicaConfig() {
    if (LeicaConfig == this) LeicaConfig = nullptr;
}

// The port is closed and left closed; a later Open step or the caller reopens it under the new
// name and rate. Unread input of the old port is dropped. A number of 0 or less makes every later
// Open fail.
void TLeicaConfig::SetPort(int index, int number, int baud) {
    QSerialPort* p = ports_[static_cast<size_t>(index)];
    if (p->isOpen()) p->close();
    portNumbers_[static_cast<size_t>(index)] = number;
    p->setPortName(QString::fromStdString(platform::comPortDevicePath(number, IniState().IniFileName)));
    p->setBaudRate(baud);
    p->setDataBits(QSerialPort::Data8);
    p->setStopBits(QSerialPort::OneStop);
    input_[static_cast<size_t>(index)].clear();
}

// ---- The exchange queue ----

void TLeicaConfig::Drain(int port) {
    // Past 64 KiB the oldest bytes are dropped, so 70000 buffered bytes keep their last 65536.
    QSerialPort* p = ports_[static_cast<size_t>(port)];
    if (!p->isOpen()) return;
    const QByteArray bytes = p->readAll();
    std::string& in = input_[static_cast<size_t>(port)];
    in.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (in.size() > kMaxUnreadBytes) in.erase(0, in.size() - kMaxUnreadBytes);
}

// The tabs are disabled while the queue works, so a page switch cannot add a second batch of
// steps. The timer keeps the pump going when no input arrives.
void TLeicaConfig::SetBusy(bool busy) {
    PageControl1->setEnabled(!busy);
    if (busy && !pump_->isActive()) pump_->start();
    if (!busy) pump_->stop();
}

// An empty queue leaves the window idle and the tabs enabled.
void TLeicaConfig::Run() {
    if (queue_.empty()) return;
    SetBusy(true);
    Pump();
}

// Drops every pending step, including the calls that would report results. Clearing opStarted_
// makes the next step start its own clock.
void TLeicaConfig::AbortQueue() {
    queue_.clear();
    opStarted_ = false;
}

// A Pump called while another one runs returns at once; the running loop goes on through the
// queue.
void TLeicaConfig::Pump() {
    if (pumping_) return;
    pumping_ = true;
    Drain(0);
    Drain(1);
    while (!queue_.empty()) {
        // The Call is moved out and popped before it runs, so the steps it pushes to the front run
        // right after it.
        if (queue_.front().kind == TOp::Call) {
            std::function<void()> f = std::move(queue_.front().call);
            queue_.pop_front();
            opStarted_ = false;
            if (f) f();
            continue;
        }
        // An unfinished step stays at the front with opStarted_ still set, so its start time
        // survives until a later pump.
        if (!StepDone(queue_.front())) break;
        queue_.pop_front();
        opStarted_ = false;
    }
    pumping_ = false;
    // Busy mode and the pump timer end when the queue empties.
    SetBusy(!queue_.empty());
}

// Returns true when the front step is finished. The first call for a step records its start on
// both clocks, and Tail and CollectInfo begin with an empty tail_.
bool TLeicaConfig::StepDone(TOp& op) {
    QSerialPort* p = ports_[static_cast<size_t>(op.port)];
    std::string& in = input_[static_cast<size_t>(op.port)];
    if (!opStarted_) {
        opStarted_ = true;
        opStart_ = clock_->nowMs();
        settleStart_ = platform::steadyClock().nowMs();
        if (op.kind == TOp::CollectInfo || op.kind == TOp::Tail) tail_.clear();
    }
    switch (op.kind) {
    case TOp::Open:
        // An already open port counts as done; a port number of 0 or less is never opened.
        if (p->isOpen()) return true;
        if (portNumbers_[static_cast<size_t>(op.port)] > 0 && p->open(QIODevice::ReadWrite)) return true;
        {
            const std::string why = p->errorString().toStdString();
            const bool quiet = op.ms != 0;
            // A failed open drops the whole queue, so nothing else from this batch runs. A nonzero
            // ms marks the open as quiet, and no box is shown for it.
            AbortQueue();
            if (!quiet) Inform(Gps(op.port) + ": " + why, "Error");
        }
        return false;
    // Discards both the driver's buffered input and input_, so a following Await only sees replies
    // to what is sent next.
    case TOp::FlushIn:
        if (p->isOpen()) {
            p->clear(QSerialPort::Input);
            p->readAll();
        }
        in.clear();
        return true;
    case TOp::FlushOut:
        if (p->isOpen()) p->clear(QSerialPort::Output);
        return true;
    // Written without waiting. A closed port swallows the text, and the step still counts as done.
    case TOp::Send:
        if (p->isOpen()) p->write(op.text.data(), static_cast<qint64>(op.text.size()));
        return true;
    case TOp::Await: {
        // An empty awaited text counts as arrived at once.
        if (op.text.empty()) {
            arrived_ = true;
            return true;
        }
        // On a match, everything up to the end of the awaited text is removed, so a following Tail
        // reads what came after it: awaiting "RE" in "xxRE002" leaves "002". After op.ms on the
        // clock the step ends with arrived_ false, which the next Call reads.
        const size_t at = FindNoCase(in, op.text);
        if (at != std::string::npos) {
            in.erase(0, at + op.text.size());
            arrived_ = true;
            return true;
        }
        if (clock_->nowMs() - opStart_ >= op.ms) {
            arrived_ = false;
            return true;
        }
        return false;
    }
    case TOp::Tail: {
        // What is waiting once the reply's line has ended (or shortly after the awaited text).
        const bool settled = in.find('\n') != std::string::npos || in.size() >= static_cast<size_t>(op.ms) ||
                             platform::steadyClock().nowMs() - settleStart_ >= kTailSettleMs;
        if (!settled) return false;
        const size_t n = std::min(in.size(), static_cast<size_t>(op.ms));
        tail_ = in.substr(0, n);
        in.erase(0, n);
        return true;
    }
    case TOp::CollectInfo:
        // Bytes move one at a time into tail_ until InfoCollectionComplete accepts it, it reaches
        // kInfoCollectMaxBytes, or kWait100Ticks have passed since the step began.
        while (!in.empty() && !InfoCollectionComplete(tail_) && tail_.size() < kInfoCollectMaxBytes) {
            tail_ += in.front();
            in.erase(0, 1);
        }
        return InfoCollectionComplete(tail_) || tail_.size() >= kInfoCollectMaxBytes ||
               clock_->nowMs() - opStart_ >= kWait100Ticks;
    case TOp::Pause:
        // The pause is measured on the steady clock from the step's first call, op.ms
        // milliseconds.
        return platform::steadyClock().nowMs() - settleStart_ >= op.ms;
    case TOp::Call:
        return true;
    }
    return true;
}

// ---- Shared pieces ----

std::vector<int> TLeicaConfig::CheckedPorts() const {
    // Ports come in index order, 0 before 1.
    std::vector<int> ports;
    if (CheckBox1->isChecked()) ports.push_back(0);
    if (CheckBox2->isChecked()) ports.push_back(1);
    return ports;
}

void TLeicaConfig::Inform(const std::string& text, const std::string& caption) {
    // Every caption other than "Information" gets a warning icon. The box is non-modal and deletes
    // itself when closed, so the queue keeps pumping while it is shown.
    const auto icon = caption == "Information" ? QMessageBox::Information : QMessageBox::Warning;
    auto* box = new QMessageBox(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Queues an open, a flush, the send of the sentence built from body, and the wait for awaited. On
// arrival the Call pushes a Tail and a result Call onto the front. The result Call shows okText
// only when LeicaTailOk accepts the tail for code and okText is not empty, and it puts the tail
// into Memo4 either way. Without a reply, Memo4 is cleared and noReplyText is shown.
void TLeicaConfig::LeicaExchange(int port, const std::string& body, const std::string& code, const std::string& okText,
                                 const std::string& noReplyText, const std::string& awaited, bool quiet) {
    Push({TOp::Open, port, {}, quiet ? 1 : 0});
    Push({TOp::FlushIn, port});
    Push({TOp::Send, port, LeicaSentence(body)});
    Push({TOp::Await, port, awaited, kWait100Ticks});
    PushCall([this, port, code, okText, noReplyText] {
        if (!arrived_) {
            Memo4->clear();
            Inform(noReplyText);
            return;
        }
        queue_.push_front({TOp::Call, 0, {}, 0, [this, code, okText] {
            if (LeicaTailOk(tail_, code) && !okText.empty()) Inform(okText);
            Memo4->setPlainText(QString::fromLatin1(tail_.data(), static_cast<qsizetype>(tail_.size())));
        }});
        // Pushed to the front after the result Call, so the Tail runs first and the result Call
        // sees the filled tail_.
        queue_.push_front({TOp::Tail, port, {}, static_cast<int>(kReplyTailBytes)});
    });
}

// sendOk_ is set first, and any failed wait clears it, so a Call pushed after SendMsg learns
// whether every checked port answered. Only GenericGga and NavComText receivers are sent anything;
// GenericGga lines end in LF and NavComText lines in CR LF.
void TLeicaConfig::SendMsg(const std::string& command, const std::string& expected) {
    PushCall([this] { sendOk_ = true; });
    const int type = gpsType();
    if (type != ReceiverType::GenericGga && type != ReceiverType::NavComText) return;
    const bool gril = type == ReceiverType::GenericGga;
    for (int port : CheckedPorts()) {
        Push({TOp::Open, port, {}, 1});
        Push({TOp::FlushIn, port});
        Push({TOp::Send, port, command + (gril ? "\n" : "\r\n")});
        // A NavComText command with no expected text is sent without a wait. GenericGga always
        // waits, and an empty expected text counts as arrived at once.
        if (!gril && expected.empty()) continue;
        Push({TOp::Await, port, expected, kWait50Ticks});
        PushCall([this, port, gril] {
            // ReceiverAnswered holds the result of the last GenericGga wait; AdaptConsoleControls
            // and the setup page read it.
            if (gril) ReceiverAnswered = arrived_;
            if (!arrived_) {
                sendOk_ = false;
                Memo4->clear();
                return;
            }
            queue_.push_front({TOp::Call, 0, {}, 0, [this] {
                Memo4->setPlainText(QString::fromLatin1(tail_.data(), static_cast<qsizetype>(tail_.size())));
            }});
            queue_.push_front({TOp::Tail, port, {}, static_cast<int>(kReplyTailBytes)});
        });
    }
}

void TLeicaConfig::NavcomQuery(int port, const std::string& command, const std::string& awaited, int timeoutMs,
                               int settleMs, std::function<void(bool)> done) {
    // SendMsg without an expected reply, on this receiver only; then the wait of its own.
    Push({TOp::Open, port, {}, 1});
    Push({TOp::FlushIn, port});
    Push({TOp::Send, port, command + "\r\n"});
    Push({TOp::Await, port, awaited, timeoutMs});
    PushCall([this, port, settleMs, done] {
        if (!arrived_) {
            done(false);
            return;
        }
        queue_.push_front({TOp::Call, 0, {}, 0, [done] { done(true); }});
        // Pushed after the result Call, so the pause runs before it and gives the rest of the
        // reply settleMs to arrive before done reads input_.
        if (settleMs > 0) queue_.push_front({TOp::Pause, port, {}, settleMs});
    });
}

// ---- Window events ----

void TLeicaConfig::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormActivate();
}

void TLeicaConfig::FormActivate() {
    // Skipped while the host is starting up. The combos are preselected by receiver type, and the
    // main window's baud rate is selected when the list has it. findText returning -1 clears a
    // selection.
    if (host_.StartingUp()) return;
    const auto select = [](QComboBox* c, const QString& text) { c->setCurrentIndex(c->findText(text)); };
    switch (gpsType()) {
    case ReceiverType::Leica:
        select(ComboNMEAtype, "LLQ");
        select(ComboElevationMask, "10");
        ComboOutputRate->setCurrentIndex(-1);   // the text "3" names no entry
        break;
    case ReceiverType::GenericGga:
        select(ComboNMEAtype, "GGA");
        select(ComboOutputRate, "5 Hz");
        break;
    case ReceiverType::NavComText:
        select(ComboNMEAtype, "PNCTGGA");
        select(ComboOutputRate, "10 Hz");
        break;
    default:
        break;
    }
    const int rate = ComboBaudRate->findText(QString::number(host_.MainGpsRate()));
    if (rate >= 0) ComboBaudRate->setCurrentIndex(rate);
    AdaptConsoleControls();
}

void TLeicaConfig::closeEvent(QCloseEvent* e) {
    // FormClose: the main window gets its ports and its timer back.
    QWidget::closeEvent(e);
    // While the host itself closes, nothing is handed back. Otherwise the queue and timers stop
    // and port 0 is closed before HandBack; port 1 is left as it is.
    if (host_.Closing()) return;
    AbortQueue();
    SetBusy(false);
    Timer1->stop();
    Timer2->stop();
    if (ports_[0]->isOpen()) ports_[0]->close();
    host_.HandBack();
}

void TLeicaConfig::keyPressEvent(QKeyEvent* e) {
    // Closing, not leaving by "Exit": the ports are handed back as for a window closed otherwise.
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TLeicaConfig::ExitClick() {
    KeyClick();
    Timer1->stop();
    Timer2->stop();
    // Every open port is closed, and for each one the host receives ComboBaudRate's rate, also
    // when the port is port 1. close() then runs closeEvent before the main window is shown.
    for (size_t i = 0; i < 2; ++i)
        if (portNumbers_[i] > 0 && ports_[i]->isOpen()) {
            ports_[i]->close();
            host_.SetMainGpsRate(ComboBaudRate->currentText().toInt());
        }
    close();
    host_.ShowMain();
}

// For GenericGga, ReceiverAnswered decides whether Reset or the power and memory controls are
// visible. Leica changes nothing. Controls disabled for the other types are not enabled again
// here.
void TLeicaConfig::AdaptConsoleControls() {
    switch (gpsType()) {
    case ReceiverType::GenericGga:
        GroupBoxRTK->hide();
        GroupBoxCoordSys->hide();
        GroupBoxNMEA->show();
        ButtonReset->setVisible(ReceiverAnswered);
        Start->setVisible(!ReceiverAnswered);
        Stop->setVisible(!ReceiverAnswered);
        ComboBox1->setVisible(!ReceiverAnswered);
        break;
    case ReceiverType::Leica:
        break;
    case ReceiverType::NavComText:
        for (QWidget* w : std::initializer_list<QWidget*>{ButtonReset, GroupBoxCoordSys, Start, Stop, NtripConnect,
                                                          NtripDisconnect, ListCoordinateSystems, ButtonActCoordSys,
                                                          GroupBoxRTK, ComboBox1})
            w->setEnabled(false);
        GroupBoxNMEA->show();
        break;
    default:
        for (QWidget* w : std::initializer_list<QWidget*>{ComboElevationMask, SetElevationMask, GroupBoxRTK,
                                                          GroupBoxNMEA, GroupBoxCoordSys})
            w->setEnabled(false);
        ButtonReset->hide();
        break;
    }
}

// ---- General page ----

void TLeicaConfig::StartClick() {
    // The power sentence goes to each checked port with no wait for a reply. An open that fails
    // drops the rest of the batch and shows the error.
    for (int port : CheckedPorts()) {
        Push({TOp::Open, port});
        Push({TOp::Send, port, LeicaSentence("$PLEIS,PWR,1")});
    }
    Run();
}

void TLeicaConfig::StopClick() {
    for (int port : CheckedPorts()) {
        Push({TOp::Open, port});
        Push({TOp::Send, port, LeicaSentence("$PLEIS,PWR,0")});
    }
    Run();
}

void TLeicaConfig::ButtonResetClick() {
    // Only ReceiverType::GenericGga receivers are reset; for every other type the click does
    // nothing.
    if (gpsType() != ReceiverType::GenericGga) return;
    SendMsg("set,/par/reset,yes", "RE");
    Run();
}

void TLeicaConfig::ComboBaudRateClick() {
    // The console's port keeps the main window's rate; the chosen one is stored now and reaches
    // the main window's port when the console is left.
    SetPort(0, host_.MainGpsPortNumber(), host_.MainGpsRate());
    // The port is reopened at once, at the main window's rate.
    if (portNumbers_[0] > 0) ports_[0]->open(QIODevice::ReadWrite);
    IniWriteLogged("Com", "BaudGPS", ComboBaudRate->currentText().toStdString(), IniState().JournalFileName,
                   IniState().IniFileName);
}

void TLeicaConfig::CheckBox1Click() {
    KeyClick();
    CheckBox2->setChecked(false);
    const std::string& ini = IniState().IniFileName;
    // The rate and port number come from the ini, with 9600 and 1 as defaults. A rate missing from
    // kRates leaves the combo with no selection.
    const int baud = IniReadInt("Com", "BaudGPS", 9600, ini);
    SetPort(0, IniReadInt("Com", "ComGPS", 1, ini), baud);
    ComboBaudRate->setCurrentIndex(ComboBaudRate->findText(QString::number(baud)));
}

void TLeicaConfig::CheckBox2Click() {
    KeyClick();
    CheckBox1->setChecked(false);
    const std::string& ini = IniState().IniFileName;
    const int baud = IniReadInt("Com", "BaudHalvoric", 9600, ini);
    SetPort(1, IniReadInt("Com", "ComHalvoric", 1, ini), baud);
    ComboBaudRate2->setCurrentIndex(ComboBaudRate2->findText(QString::number(baud)));
}

void TLeicaConfig::Button4Click() {
    // Starts the 200 ms reading of the first checked port into Memo4 and shows it; Button5 stops
    // the reading.
    Button5->setEnabled(true);
    Button4->setEnabled(false);
    Timer2->start();
    Memo4->show();
}

void TLeicaConfig::Button5Click() {
    Button5->setEnabled(false);
    Button4->setEnabled(true);
    Timer2->stop();
}

void TLeicaConfig::Button3Click() {
    Memo4->clear();
}

void TLeicaConfig::Timer2Timer() {
    // The first checked port is opened here if needed; a port number below 1 skips the tick.
    if (Busy()) return;   // a reply wait owns the port
    const std::vector<int> checked = CheckedPorts();
    if (checked.empty()) return;
    const int port = checked.front();
    QSerialPort* p = ports_[static_cast<size_t>(port)];
    if (!p->isOpen() && (portNumbers_[static_cast<size_t>(port)] < 1 || !p->open(QIODevice::ReadWrite))) return;
    Drain(port);
    std::string& in = input_[static_cast<size_t>(port)];
    std::string line;
    // At most 501 steps, each taking one waiting character, until a "*" stands at the 5th
    // character or later.
    for (int step = 0; step < 501; ++step) {
        // The completion check runs before the append, so one more character is taken after the
        // line completes. Input that is still unread stays in input_ for the next tick.
        const bool last = DataLineComplete(line);
        if (!in.empty()) {
            line += in.front();
            in.erase(0, 1);
        }
        if (last) break;
    }
    // A line of one character or none is not shown.
    if (line.size() > 1) Memo4->appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

// ---- Setup page ----

void TLeicaConfig::SelectMask(const std::string& value) {
    // A value not in the list leaves the current selection as it is.
    const int i = ComboElevationMask->findText(QString::fromStdString(value));
    if (i >= 0) ComboElevationMask->setCurrentIndex(i);
}

void TLeicaConfig::SetElevationMaskClick() {
    const std::string v = ComboElevationMask->currentText().toStdString();
    const auto caption = [this] {
        GroupBoxElevationMask->setTitle(ReceiverAnswered ? "Elevation mask [Changed OK]" : "Elevation mask [NOT changed]");
    };
    // GenericGga sends two commands, each followed by a caption from ReceiverAnswered. Leica runs
    // one exchange per checked port. NavComText changes the caption only when every checked port
    // answered.
    switch (gpsType()) {
    case ReceiverType::GenericGga:
        SendMsg("%%set,/par/lock/elm," + v, "RE002%%");
        PushCall(caption);
        SendMsg("%%set,/par/lock/notvis,off", "RE002%%");
        PushCall(caption);
        break;
    case ReceiverType::Leica:
        for (int port : CheckedPorts()) LeicaExchange(port, "$PLEIS,CUT," + v, "CUT", "OK", "GPS not responding.");
        break;
    case ReceiverType::NavComText:
        SendMsg("[NAVELEVMASK]" + v, "OK");
        PushCall([this] {
            if (sendOk_) GroupBoxElevationMask->setTitle("Elevation mask [Changed OK]");
        });
        break;
    default:
        break;
    }
    Run();
}

void TLeicaConfig::ComboRTKformatClick() {
    ComboRTKport->setEnabled(true);
    SetRTKRover->setEnabled(true);
}

void TLeicaConfig::SetRTKRoverClick() {
    const QString format = ComboRTKformat->currentText();
    // The format code is the text before the first space: "10 RTCM (18,19 and 1,2)" gives "10". An
    // entry without a space is taken whole.
    const std::string f = format.left(format.indexOf(' ')).toStdString();
    const std::string p = ComboRTKport->currentText().toStdString();
    for (int port : CheckedPorts())
        LeicaExchange(port, "$PLEIS,RTK,1," + f + "," + p + ",65535,,0,0,0,1", "RTK",
                      "OK," + Gps(port) + " RTK correction format changed.", Gps(port) + " not responding.");
    Run();
}

void TLeicaConfig::NtripConnectClick() {
    for (int port : CheckedPorts())
        LeicaExchange(port, "$PLEIS,CTL,128,1", "CTL", Gps(port) + " OK", Gps(port) + " not responding.");
    Run();
}

void TLeicaConfig::NtripDisconnectClick() {
    for (int port : CheckedPorts())
        LeicaExchange(port, "$PLEIS,CTL,128,0", "CTL", Gps(port) + " OK",
                      port == 0 ? "GPS 1  not responding." : "GPS 2 not responding.");
    Run();
}

void TLeicaConfig::NMEAOutputClick() {
    const TNmeaRateCodes rate = NmeaRateCodes(ComboOutputRate->currentIndex());
    const std::string type = ComboNMEAtype->currentText().toStdString();
    switch (gpsType()) {
    case ReceiverType::GenericGga:
        SendMsg("%%em,," + GrilMessageName(type) + ":" + rate.Gril, "RE");
        // One OK box per checked port is queued after all of SendMsg's steps.
        for (int port : CheckedPorts()) PushCall([this, port] { Inform(Gps(port) + " OK"); });
        break;
    case ReceiverType::NavComText:
        SendMsg(NavcomOutputCommand(type) + rate.Navcom, "");
        for (int port : CheckedPorts()) PushCall([this, port] { Inform(Gps(port) + " OK"); });
        break;
    case ReceiverType::Leica:
        for (int port : CheckedPorts())
            LeicaExchange(port, LeicaNmeaBody(type, rate.Leica), type, Gps(port) + " OK", Gps(port) + " not responding.");
        break;
    default:
        break;
    }
    Run();
}

void TLeicaConfig::StopMessagesClick() {
    switch (gpsType()) {
    case ReceiverType::GenericGga:
        SendMsg("%%dm", "RE");
        break;
    case ReceiverType::Leica:
        for (int port : CheckedPorts())
            LeicaExchange(port, "$PLEIS,STP,0,0", "STP", Gps(port) + " OK", Gps(port) + " not responding.");
        break;
    case ReceiverType::NavComText:
        SendMsg("[OUTPUT]NONE", " ");
        SendMsg("[OUTPUT]OK", " ");
        for (int port : CheckedPorts()) PushCall([this, port] { Inform(Gps(port) + " OK"); });
        break;
    default:
        break;
    }
    Run();
}

void TLeicaConfig::ButtonVersionInfoClick() {
    for (int port : CheckedPorts()) {
        // After the 300 ms pause, up to 512 bytes following the awaited header are shown and
        // removed from input_.
        NavcomQuery(port, "[VERSION]", "[VERSION]", kWait100Ticks, 300, [this, port](bool arrived) {
            if (!arrived) return Inform(Gps(port) + " not responding.");
            std::string& in = input_[static_cast<size_t>(port)];
            const std::string text = in.substr(0, 512);
            in.erase(0, text.size());
            Inform("[VERSION]" + text, Gps(port) + " Firmware information");
        });
    }
    Run();
}

void TLeicaConfig::ButtonGeoidInfoClick() {
    for (int port : CheckedPorts()) {
        NavcomQuery(port, "[GGM02STATUS]", "[GGM02STATUS]", kWait100Ticks, 300, [this, port](bool arrived) {
            if (!arrived) return Inform(Gps(port) + " not responding.");
            std::string& in = input_[static_cast<size_t>(port)];
            // The first 35 bytes are shown, and up to 512 are dropped from input_.
            const std::string text = in.substr(0, 35);
            in.erase(0, std::min(in.size(), size_t{512}));
            Inform("[GGM02STATUS]" + text, Gps(port) + " Information");
        });
    }
    Run();
}

void TLeicaConfig::ButtonFullResetClick() {
    for (int port : CheckedPorts())
        NavcomQuery(port, "[RESET]", "[OK]", kWait100Ticks, 100, [this, port](bool arrived) {
            Inform(arrived ? Gps(port) + ",RESET OK" : Gps(port) + " not responding.");
        });
    Run();
}

void TLeicaConfig::ButtonRtkNavResetClick() {
    for (int port : CheckedPorts())
        NavcomQuery(port, "[RTKNAVRESET]", "[OK]", kWait100Ticks, 0, [this, port](bool arrived) {
            Inform(arrived ? Gps(port) + ",RTKNAVRESET OK" : Gps(port) + " not responding.");
        });
    Run();
}

void TLeicaConfig::ButtonSaveProfileClick() {
    for (int port : CheckedPorts()) {
        // Per port, the profile is saved first and then made active; each step shows its own box.
        NavcomQuery(port, "[PROFILE]SAVEAS,\"1\"", "[OK]", kWait200Ticks, 200, [this, port](bool arrived) {
            Inform(arrived ? Gps(port) + " OK,profile saved as \"1\"." : Gps(port) + " not responding.");
        });
        NavcomQuery(port, "[USEPROFILE]\"1\"", "[OK]", kWait200Ticks, 0, [this, port](bool arrived) {
            Inform(arrived ? Gps(port) + " OK,profile \"1\" is now active." : Gps(port) + " not responding.");
        });
    }
    Run();
}

void TLeicaConfig::LeicaInfoQuery(int port, const std::string& body, std::function<void(bool, const std::string&)> done) {
    // The sentence is sent, input is flushed and the sentence is sent again, so only replies to
    // the second send are awaited. The open is not quiet, so a failure to open is shown. After the
    // header arrives, CollectInfo gathers the rest into tail_ for done.
    const std::string sentence = LeicaSentence(body);
    Push({TOp::Open, port});
    Push({TOp::Send, port, sentence});
    Push({TOp::FlushIn, port});
    Push({TOp::Send, port, sentence});
    Push({TOp::Await, port, "$PLEIR,INF,", kWait100Ticks});
    PushCall([this, port, done] {
        if (!arrived_) {
            tail_.clear();
            done(false, tail_);
            return;
        }
        queue_.push_front({TOp::Call, 0, {}, 0, [this, done] { done(true, tail_); }});
        queue_.push_front({TOp::CollectInfo, port});
    });
}

void TLeicaConfig::ListCoordinateSystemsClick() {
    ComboBoxCoordSysList->show();
    // The list is cleared once, then filled from the reply of each checked port.
    ComboBoxCoordSysList->clear();
    for (int port : CheckedPorts())
        LeicaInfoQuery(port, "$PLEIQ,INF,0,200,2,2", [this, port](bool arrived, const std::string& collected) {
            if (!arrived) {
                Inform(Gps(port) + " not responding.");
                Memo4->setPlainText(QString::fromLatin1(collected.data(), static_cast<qsizetype>(collected.size())));
                return;
            }
            const TCoordinateSystemList list = ParseCoordinateSystemList(collected);
            for (const std::string& n : list.Names) ComboBoxCoordSysList->addItem(QString::fromStdString(n));
            if (!list.Names.empty()) ComboBoxCoordSysList->setCurrentIndex(0);
            if (list.Complete) Inform(Gps(port) + " OK");
            // Whatever the parser did not take as names goes into Memo4.
            Memo4->setPlainText(QString::fromLatin1(list.Rest.data(), static_cast<qsizetype>(list.Rest.size())));
        });
    Run();
}

void TLeicaConfig::ButtonActCoordSysClick() {
    const std::string name = ComboBoxCoordSysList->currentText().toStdString();
    for (int port : CheckedPorts())
        LeicaExchange(port, "$PLEIS,GDB,101,3," + name, "GDB", Gps(port) + " OK", Gps(port) + " not responding.");
    Run();
}

// Queues a reading of the current mask for each checked port. GenericGga disables the mask
// controls during the query and takes the mask from the first line of the reply that SendMsg put
// into Memo4. NavComText first enables its five buttons, then selects the mask read from the reply
// tail. Satellite output is switched off and the controls adapted in the same run.
void TLeicaConfig::TabSheetSetupEnter() {
    const int type = gpsType();
    for (int port : CheckedPorts()) {
        if (type == ReceiverType::GenericGga) {
            PushCall([this] {
                ComboElevationMask->setEnabled(false);
                SetElevationMask->setEnabled(false);
            });
            SendMsg("print,/par/lock/elm", "RE");
            PushCall([this, port] {
                if (ReceiverAnswered) {
                    // SendMsg's Tail and result Call were pushed to the front, so they have
                    // already filled Memo4 when this Call runs.
                    const QString first = Memo4->toPlainText().section('\n', 0, 0);
                    SelectMask(std::to_string(GrilMaskValue(first.toStdString())));
                    GroupBoxElevationMask->setTitle(QString::fromStdString(Gps(port) + " Elevation Mask [online]"));
                } else {
                    GroupBoxElevationMask->setTitle(QString::fromStdString(Gps(port) + " Elevation Mask [offline]"));
                }
                ComboElevationMask->setEnabled(true);
                SetElevationMask->setEnabled(true);
            });
        } else if (type == ReceiverType::NavComText) {
            PushCall([this] {
                for (QPushButton* b : {ButtonVersionInfo, ButtonGeoidInfo, ButtonFullReset, ButtonRtkNavReset,
                                       ButtonSaveProfile})
                    b->setEnabled(true);
            });
            NavcomQuery(port, "[NAVELEVMASK]", "[NAVELEVMASK]", kWait100Ticks, 0, [this, port](bool arrived) {
                if (!arrived) {
                    GroupBoxElevationMask->setTitle(port == 0 ? "Elevation Mask [offline]" : "GPS 2 Elevation Mask [offline]");
                    return;
                }
                queue_.push_front({TOp::Call, 0, {}, 0, [this, port] {
                    SelectMask(NavcomMaskValue(tail_));
                    GroupBoxElevationMask->setTitle(QString::fromStdString(Gps(port) + " Elevation Mask [online]"));
                }});
                queue_.push_front({TOp::Tail, port, {}, static_cast<int>(kReplyTailBytes)});
            });
        }
    }
    // Queued after the per-port queries, so the GSV output is stopped once the masks are read.
    if (type == ReceiverType::GenericGga || type == ReceiverType::NavComText) SatelliteOutputOff();
    PushCall([this] { AdaptConsoleControls(); });
    Run();
}

void TLeicaConfig::TabSheetGeneralShow() {
    const int type = gpsType();
    // Only GenericGga and NavComText receivers have their GSV output stopped when the general page
    // is shown.
    if (type != ReceiverType::GenericGga && type != ReceiverType::NavComText) return;
    SatelliteOutputOff();
    Run();
}

void TLeicaConfig::SatelliteOutputOff() {
    // GRIL and NavCom: both timers off, the caption back, the receiver's GSV output off.
    Timer1->stop();
    Timer2->stop();
    setWindowTitle("GPS Configuration");
    // gsvOn_ is cleared at once, without waiting for a reply. Every type other than GenericGga
    // gets the NavComText command, and SendMsg sends that to NavComText receivers only.
    gsvOn_ = false;
    if (gpsType() == ReceiverType::GenericGga) SendMsg("%%dm,,nmea/GSV", "RE");
    else SendMsg("[OUTPUT]NMEAGSV,OFF", " ");
}
