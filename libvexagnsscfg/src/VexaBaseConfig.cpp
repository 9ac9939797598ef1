#include "VexaBaseConfig.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "LastKnownPort.h"
#include "Log.h"
#include "ReceiverReplies.h"
#include "Satiohelper.h"
#include "ToolPlacement.h"

namespace vexacfg {

namespace {

constexpr const char* kModule = "vexagnsscfg";
const QColor kBackground(236, 195, 22);
constexpr int kTimer1Ms = 1000;
constexpr int kTimer2Ms = 5000;
constexpr int kPortOpenMs = 1000;

// The menu: item name, caption, and whether its window is in this build. A separator-free table;
// a submenu is an entry whose caption is followed by its items (depth 0 = top level).
struct MenuItem {
    int depth;
    const char* name;
    const char* caption;
    bool enabled;
    bool checkable = false;
};
constexpr MenuItem kMenu[] = {
    {0, "oiminnot1", "Main", true},
    {1, "Sarjaporttiasetukset1", "Serial communications", true},
    {1, "erminaali1", "Terminal window", true},
    {1, "VexaNetpalvelin1", "VexaNet server(ntrip)", true},
    {1, "Nytlisasetukset1", "Show extended settings", true, true},
    {1, "Poistu1", "Exit", true},
    {0, "Listoim1", "Receiver", true},
    {1, "Siirralustustiedosto1", "Read settings from file", true},
    {1, "allennavastaanottimenasetukset1", "Store settings to file", true},
    {1, "Vastaanottimenasetukset1", "Receiver settings", true},
    {2, "Muokkaaasetuksia1", "Navigation settings", true},
    {2, "Muokkaalhteviviestej1", "Output message configuration", true},
    {2, "Porttiasetukset1", "Porttiasetukset", false},
    {1, "RTKstatus1", "RTK diagnostics (ROVER)", true},
    {1, "Vastaanottimenalustus1", "Receiver reset", true},
    {2, "Alustanavigointi1", "RTK reset", true},
    {2, "Alustavastaanotin1", "Full reset", true},
    {2, "Palautatehdasasetukset1", "Set factory defaults", true},
    {1, "Pivitvastaanottimenohjelmisto1", "Update receiver firmware", true},
    {1, "ietoja1", "About", true},
};

// Our banner for a station view: the tool's colours with the view's title.
QPixmap banner(const QString& title) {
    QPixmap p(400, 88);
    p.fill(QColor(40, 40, 40));
    QPainter painter(&p);
    painter.fillRect(QRect(0, 70, 400, 18), kBackground);
    QFont f(QStringLiteral("Tahoma"), 16, QFont::Bold);
    f.setStyleHint(QFont::SansSerif);
    painter.setFont(f);
    painter.setPen(kBackground);
    painter.drawText(QRect(12, 0, 388, 70), Qt::AlignVCenter | Qt::AlignLeft, title);
    return p;
}

// The width the position panel needs for each of its texts whole: "No solution", or a satellite
// count of two digits and an HDOP up to 99.9, in the widest digits of the panel's font.
int positionPanelRoom(const QLabel* panel) {
    const QFontMetricsF metrics(panel->font(), panel);
    qreal widest = metrics.horizontalAdvance(QStringLiteral("No solution"));
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string two(2, digit);
        const QString text = QString::fromLatin1(PositionPanelText({two, two + "." + digit}).c_str());
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return static_cast<int>(std::ceil(widest)) + 2 * (panel->frameWidth() + panel->margin());
}

}  // namespace

MainView::MainView(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("GNSSMainForm"));
    setWindowTitle(QStringLiteral("Halvoric GNSS utility"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    const char* banners[] = {"Halvoric GNSS", "Halvoric GNSS base station", "Halvoric GNSS multi-format base"};
    for (int i = 0; i < 3; ++i) {
        auto* image = new QLabel(central);
        image->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        image->setPixmap(banner(QString::fromLatin1(banners[i])));
        image->setFixedSize(400, 88);
        image->setVisible(i == 0);
        column->addWidget(image);
    }
    // The base-station areas stay hidden while the station view is 0.
    auto* group1 = new QGroupBox(QStringLiteral("Reference station coordinates"), central);
    group1->setObjectName(QStringLiteral("GroupBox1"));
    auto* button2 = new QPushButton(QStringLiteral("Get from receiver"), group1);
    button2->setObjectName(QStringLiteral("Button2"));
    auto* group2 = new QGroupBox(QStringLiteral("Reference station details"), central);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    auto* button1 = new QPushButton(QStringLiteral("Save settings"), central);
    button1->setObjectName(QStringLiteral("Button1"));
    QFont bold = button1->font();
    bold.setBold(true);
    button1->setFont(bold);
    for (QWidget* w : {static_cast<QWidget*>(group1), static_cast<QWidget*>(group2), static_cast<QWidget*>(button1)}) {
        w->hide();
        column->addWidget(w);
    }
    button2->hide();
    BuildBaseStationControls(this, group1, button2, group2, button1);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    const int widths[] = {120, 150, 200};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar1.Panel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // The designed widths together overrun the window. The receiver panel widens to its text
        // (a product name in a wider font than the one it was drawn for was cut at both ends),
        // the position panel keeps the room of its widest text (given only the rest, it cut
        // "nSat: 12 HDOP: 12.5" at both ends), and the port panel takes the rest, about its
        // designed width in the tool's font.
        if (i == 0) panel->setSizePolicy(QSizePolicy::Ignored, panel->sizePolicy().verticalPolicy());
        else if (i == 1) panel->setMinimumWidth(widths[i]);
        else panel->setMinimumWidth(positionPanelRoom(panel));
        bar->addWidget(panel, i == 0 ? 1 : 0);
    }
    setStatusBar(bar);

    QMenu* menus[3] = {nullptr, nullptr, nullptr};
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(menuBar);
    for (std::size_t i = 0; i < std::size(kMenu); ++i) {
        const MenuItem& item = kMenu[i];
        const bool submenu = i + 1 < std::size(kMenu) && kMenu[i + 1].depth > item.depth;
        const QString name = QString::fromLatin1(item.name);
        const QString caption = QString::fromUtf8(item.caption);
        if (submenu) {
            QMenu* m = item.depth == 0 ? menuBar->addMenu(caption) : menus[item.depth - 1]->addMenu(caption);
            m->setObjectName(name);
            m->menuAction()->setObjectName(name);
            m->menuAction()->setEnabled(item.enabled);
            menus[item.depth] = m;
            continue;
        }
        QAction* a = menus[item.depth - 1]->addAction(caption);
        a->setObjectName(name);
        a->setEnabled(item.enabled);
        a->setCheckable(item.checkable);
        connect(a, &QAction::triggered, this, [this, name] { emit menuCommand(name); });
    }
    // Without a window manager nothing draws the close box, and lent by the host the tool has no
    // "Exit": its own Close in the menu bar's free corner, and Escape (keyPressEvent), close it as
    // the close box does. The button keeps to the height of the menu titles (a hint of its own,
    // taller, would make the bar and with it the window higher than its layout). It takes no
    // keyboard focus: the menu bar it stands in would take an Escape that reached it for its own.
    auto* corner = new QWidget(menuBar);
    auto* cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = MakeCloseButton(this, corner);
    close->setMaximumHeight(menuBar->sizeHint().height());
    close->setFocusPolicy(Qt::NoFocus);
    cornerRow->addWidget(close);
    menuBar->setCornerWidget(corner, Qt::TopRightCorner);
    setFixedWidth(405);
    KeepCentredOnDesktop(this);
    RaiseOnClick(this);
    ModalKeepsKeyboardOf(this);
    // A menu opened by the pointer and left by Escape leaves the keys with the menu bar, which a
    // click on the banner does not take from it: the bar's Escape closes the window too.
    CloseOnEscapeFromMenuBar(this);
}

void MainView::closeEvent(QCloseEvent* event) {
    // The controller ends the tool after the command in progress; the window goes when it has.
    event->ignore();
    emit closeRequested();
}

void MainView::keyPressEvent(QKeyEvent* event) {
    // Escape from wherever in the window the keyboard is. Not a window shortcut: Qt lets a
    // window's shortcuts act in the tool windows it owns (RTK diagnostics, progress), where one
    // Escape would then match two shortcuts and close neither window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_3 || event->key() == Qt::Key_B) {
            emit controlKey(event->key());
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

MainController::MainController(SatioHelper& device, ToolUi& ui, bool hooked, std::function<void()> onClose)
    : device_(device), ui_(ui), hooked_(hooked), onClose_(std::move(onClose)) {
    timer1_.setInterval(kTimer1Ms);
    timer2_.setInterval(kTimer2Ms);
    connect(&timer1_, &QTimer::timeout, this, &MainController::timer1);
    connect(&timer2_, &QTimer::timeout, this, &MainController::timer2);
}

MainController::~MainController() { CloseHandler(); }

void MainController::Attach(MainView* view) {
    // The close is asked from the moment the window takes the click, "Exit" as the close box: the
    // request itself waits here behind the command in progress (the first check, seconds long).
    connect(view, &MainView::closeRequested, this, [this] { closeAsked_.store(true); }, Qt::DirectConnection);
    connect(view, &MainView::menuCommand, this, [this](const QString& item) {
        if (item == QLatin1String("Poistu1")) closeAsked_.store(true);
    }, Qt::DirectConnection);
    connect(view, &MainView::closeRequested, this, &MainController::requestClose, Qt::QueuedConnection);
    connect(view, &MainView::menuCommand, this, &MainController::menuCommand, Qt::QueuedConnection);
    connect(view, &MainView::controlKey, this, &MainController::controlKey, Qt::QueuedConnection);
}

void MainController::requestClose() {
    if (closing_) return;
    closing_ = true;
    timer1_.stop();
    timer2_.stop();
    if (onClose_) onClose_();
}

void MainController::Shown() {
    poller_ = std::make_unique<PosThread>(device_, [this](std::string sentence) {
        // Queued to this thread; a sentence still queued when the controller goes is dropped with it.
        QMetaObject::invokeMethod(this, [this, s = std::move(sentence)] { showPosition(s); }, Qt::QueuedConnection);
    });
    applyLayout();
    ui_.SetText(mainui::kPositionPanel, QStringLiteral("No solution"));
    ui_.SetText(mainui::kPortPanel, QStringLiteral("Connecting..."));
    timer1_.start();
}

void MainController::CloseHandler() {
    timer1_.stop();
    timer2_.stop();
    device_.Close();
    if (poller_) {
        poller_->Stop();
        poller_.reset();
    }
}

void MainController::StopPoller() {
    if (poller_) poller_->Stop();
}

void MainController::StartPoller() {
    if (poller_) poller_->Start();
}

QString MainController::openFileName() { return QString::fromLocal8Bit(device_.OpenDeviceFileName().c_str()); }

bool MainController::CheckConnection() {
    if (closeAsked_.load()) return false;   // the window is going: no receiver to look for
    if (device_.SendAndWait("[PING]", "PING", MsgNctAscii, nullptr, 0, 500) < 0) {
        ui_.SetText(mainui::kReceiverPanel, QStringLiteral("GPS not connected"));
        return false;
    }
    ui_.SetText(mainui::kReceiverPanel, QStringLiteral("GPS connected"));
    if (closeAsked_.load()) return true;   // the rest only fills a window that is going
    char product[128] = {};
    if (device_.SendAndWait("[PRODUCTINFO]", "PRODUCTINFO", MsgNctAscii, product, sizeof product, 500) > 0) {
        if (const auto text = ParseProductText(product))
            ui_.SetText(mainui::kReceiverPanel, QString::fromLatin1(text->c_str()) + QStringLiteral(" connected"));
        char version[256] = {};
        if (!closeAsked_.load()) device_.SendAndWait("[VERSION]NAV", "[VERSION]", MsgNctAscii, version, sizeof version, 1000);
    }
    RefreshBaseStation();
    // The whole name: a cut one would open nothing at the next start.
    if (!WriteLastKnownSerialPort(device_.OpenDeviceFileName())) platform::debugLog(kModule, "the last known port could not be stored");
    return true;
}

void MainController::timer1() {
    if (hooked_) firstConnectionHooked();
    else firstConnectionStandalone();
}

void MainController::firstConnectionHooked() {
    // The lent device is the host's: the tool neither changes its port nor exits by its menu.
    ui_.SetEnabled(QStringLiteral("Sarjaporttiasetukset1"), false);
    ui_.SetEnabled(QStringLiteral("Poistu1"), false);
    ui_.SetText(mainui::kPortPanel, openFileName());
    if (!CheckConnection()) return;   // Timer1 stays on: the check repeats every second
    timer1_.stop();
    timer2_.start();
    StartPoller();
}

void MainController::firstConnectionStandalone() {
    timer1_.stop();
    auto connectOpened = [this] {
        ui_.SetText(mainui::kPortPanel, openFileName());
        if (CheckConnection()) {
            timer1_.stop();
            timer2_.start();
            StartPoller();
            return true;
        }
        if (CheckConnection()) {
            StartPoller();
            return true;
        }
        timer2_.start();
        return false;
    };
    if (device_.OpenLastKnownPort() > 0 && connectOpened()) return;
    device_.RefreshDeviceList();
    const int count = device_.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        // Closed while the ports are tried: neither the next port nor the selection.
        if (closeAsked_.load()) return;
        const std::string name = device_.DeviceFileName(i);
        if (name.empty()) continue;
        if (device_.OpenByFileName(name, SatioHelper::kDefaultBaud) <= 0) continue;
        if (connectOpened()) return;
    }
    // No listed device answered: the user chooses a port.
    if (!closeAsked_.load()) portSelection();
}

void MainController::portSelection() {
    StopPoller();
    // The chooser lists the devices as they are now, so one plugged in since the last show appears.
    device_.RefreshDeviceList();
    QStringList lines;
    const int count = device_.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const std::string text = device_.DeviceDescription(i);
        if (!text.empty()) lines << QString::fromLocal8Bit(text.c_str());
    }
    const QString chosen = ui_.ChooseSerialPort(lines);
    if (chosen.isEmpty()) {
        ui_.SetText(mainui::kPortPanel, QStringLiteral("No port"));
        return;
    }
    stationView_ = 0;
    applyLayout();
    ui_.SetText(mainui::kPortPanel, QStringLiteral("Connecting..."));
    device_.OpenByDescription(chosen.toLocal8Bit().toStdString(), SatioHelper::kDefaultBaud);
    // libSatio opens the port on its own thread just after the open call returns; the state is
    // read once that first open has had its time, not in the instant after the call.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPortOpenMs);
    while (device_.GetDeviceState() >= 0 && device_.GetDeviceState() < PortConnected &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (device_.GetDeviceState() < PortConnected) {
        ui_.SetText(mainui::kPortPanel, QStringLiteral("Not connected"));
        return;
    }
    ui_.SetText(mainui::kPortPanel, openFileName());
    if (CheckConnection()) StartPoller();
    else timer2_.start();
}

void MainController::timer2() {
    if (!CheckConnection()) return;
    timer2_.stop();
    RefreshBaseStation();
    StartPoller();
}

void MainController::showPosition(const std::string& sentence) {
    if (const auto status = ParseGgaStatus(sentence))
        ui_.SetText(mainui::kPositionPanel, QString::fromLatin1(PositionPanelText(*status).c_str()));
}

void MainController::applyLayout() {
    const bool base = stationView_ != 0;
    ui_.SetVisible(QStringLiteral("Button1"), base);
    ui_.SetVisible(QStringLiteral("GroupBox1"), base);
    ui_.SetVisible(QStringLiteral("GroupBox2"), base && extended_);
    if (!base) ui_.SetVisible(QStringLiteral("Button2"), false);
    for (int i = 0; i < 3; ++i) ui_.SetVisible(QStringLiteral("Image%1").arg(i + 1), i == stationView_);
}

MainController::Busy::Busy(ToolUi& ui) : ui_(ui) { enable(false); }
MainController::Busy::~Busy() { enable(true); }
void MainController::Busy::enable(bool on) {
    ui_.SetEnabled(QStringLiteral("MainMenu1"), on);
    ui_.SetEnabled(QStringLiteral("ClientArea"), on);
}

void MainController::menuCommand(const QString& item) {
    if (const auto opener = openers_.find(item); opener != openers_.end()) {
        opener->second();   // another window, not modal: this one stays usable
        return;
    }
    const Busy busy(ui_);   // the window takes no input while its command runs
    if (item == QLatin1String("Poistu1")) {
        requestClose();
    } else if (item == QLatin1String("Sarjaporttiasetukset1")) {
        if (!hooked_) portSelection();
    } else if (item == QLatin1String("Nytlisasetukset1")) {
        extended_ = !extended_;
        applyLayout();
    } else if (item == QLatin1String("Muokkaaasetuksia1")) {
        NavigationSettings();
    } else if (item == QLatin1String("Palautatehdasasetukset1")) {
        FactoryDefaults();
    } else if (item == QLatin1String("Pivitvastaanottimenohjelmisto1")) {
        FirmwareUpdate();
    } else if (item == QLatin1String("allennavastaanottimenasetukset1")) {
        StoreProfile();
    } else if (item == QLatin1String("Siirralustustiedosto1")) {
        LoadProfile();
    } else if (item == QLatin1String("Button1")) {
        SaveBaseStation();
    } else if (item == QLatin1String("Button2")) {
        PositionFromReceiver();
    } else if (item == QLatin1String("Alustanavigointi1") || item == QLatin1String("Alustavastaanotin1")) {
        StopPoller();
        device_.Send(item == QLatin1String("Alustanavigointi1") ? "[RTKNAVRESET]" : "[RESET]");
        StartPoller();
    }
}

void MainController::controlKey(int key) {
    const Busy busy(ui_);
    static bool baud19200 = false;   // process-wide, as the shortcut has always been
    if (key == Qt::Key_3) {
        StopPoller();
    } else if (key == Qt::Key_B) {
        baud19200 = !baud19200;
        ui_.Message(QStringLiteral("!info!"), baud19200 ? QStringLiteral("Baud 19200") : QStringLiteral("Baud 57600"));
        device_.SetBaud(baud19200 ? 19200 : 57600);
    }
}

}  // namespace vexacfg
