/*
 * Builds the stream window's widgets and drives them from a controller that owns every configured
 * stream. The view lives on the GUI thread and only raises signals. The controller reaches the
 * view through link_ (Run, or Post for the dialog) and gets the view's signals through queued
 * connections. Servers owns each ServerInfo, and each entry owns its running NtripServerThread.
 * SelectedServer and SelectedThread are raw pointers into those entries, so they are cleared
 * before any entry or stream is destroyed. Timer2 polls once a second until the receiver port is
 * connected and the entries are loaded; timer1 refreshes the selected stream's labels while the
 * window is visible.
 */
#include "NtripServerForm.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <future>

#include "GuiToolUi.h"
#include "Satiohelper.h"
#include "ServerInput.h"
#include "satio.h"

namespace vexacfg {

namespace {

// Both timers use this period: the status refresh and the wait for the receiver.
constexpr int kTimerMs = 1000;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Catches the same set that WithoutControlCharacters strips (below 0x20 and DEL); acceptable uses
// it to refuse dialog fields before they are stored or used to connect.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

}  // namespace

TMPNtripServerView::TMPNtripServerView(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MPNtripServerForm"));
    setWindowTitle(QStringLiteral("VexaNet output streams (ntrip)"));
    ApplyBlackToolLook(this);

    auto* row = new QHBoxLayout(this);
    auto* servers = new QGroupBox(QStringLiteral("Servers"), this);
    servers->setObjectName(QStringLiteral("GroupBox3"));
    auto* serversColumn = new QVBoxLayout(servers);
    list_ = new QListWidget(servers);
    list_->setObjectName(QStringLiteral("ListBox1"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    serversColumn->addWidget(list_);
    // Names each button "Button<n>" and turns its click into buttonClicked(n); the controller maps
    // n to Button1Click through Button5Click, so these numbers must match that switch.
    auto button = [this](QWidget* parent, QLayout* layout, int n, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QStringLiteral("Button%1").arg(n));
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, n] { emit buttonClicked(n); });
    };
    button(servers, serversColumn, 1, "Add new");
    button(servers, serversColumn, 2, "Modify");
    button(servers, serversColumn, 3, "Remove");
    row->addWidget(servers);

    auto* right = new QVBoxLayout;
    auto* details = new QGroupBox(QStringLiteral("Server details"), this);
    details->setObjectName(QStringLiteral("GroupBox1"));
    auto* detailsColumn = new QVBoxLayout(details);
    // Labels are found again only by object name: Timer1Timer rewrites Label1, Label4, Label2 and
    // Label3 through ui_, while Label5 keeps its fixed caption.
    auto label = [](QWidget* parent, QLayout* layout, const char* name, const char* caption) {
        auto* l = new QLabel(QString::fromLatin1(caption), parent);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
    };
    label(details, detailsColumn, "Label1", "Correction format");
    label(details, detailsColumn, "Label4", "MountPoint");
    label(details, detailsColumn, "Label2", "Total bytes sent to caster");
    label(details, detailsColumn, "Label5", "Server status message:");
    label(details, detailsColumn, "Label3", "Server status message");
    auto* connectRow = new QHBoxLayout;
    button(details, connectRow, 4, "Connect");
    button(details, connectRow, 5, "Disconnect");
    detailsColumn->addLayout(connectRow);
    right->addWidget(details);
    auto* messageBox = new QGroupBox(QStringLiteral("Message details"), this);
    messageBox->setObjectName(QStringLiteral("GroupBox2"));
    auto* messageColumn = new QVBoxLayout(messageBox);
    messages_ = new QListWidget(messageBox);
    messages_->setObjectName(QStringLiteral("ListBox2"));
    messageColumn->addWidget(messages_);
    right->addWidget(messageBox);
    right->addWidget(MakeCloseButton(this), 0, Qt::AlignRight);
    row->addLayout(right);
    resize(560, 360);
    OpenCentred(this);
    CloseOnEscape(this);
}

void TMPNtripServerView::SetNames(const QStringList& names) {
    list_->clear();
    list_->addItems(names);
    // Highlighting row 0 makes Highlighted, and so select(), give the first stream right after the
    // list is filled.
    if (list_->count() > 0) list_->setCurrentRow(0);
}

void TMPNtripServerView::AddName(const QString& name) { list_->addItem(name); }

void TMPNtripServerView::RemoveHighlighted() {
    // takeItem hands the item over without freeing it, so the delete is needed.
    if (QListWidgetItem* item = list_->currentItem()) delete list_->takeItem(list_->row(item));
}

QString TMPNtripServerView::Highlighted() const {
    const QListWidgetItem* item = list_->currentItem();
    // A current item that is not selected counts as no highlight, and select() then returns null.
    return item && item->isSelected() ? item->text() : QString();
}

void TMPNtripServerView::SetMessages(const QStringList& lines) {
    messages_->clear();
    messages_->addItems(lines);
}

// The base handling runs first, then the controller is told so it can start or stop timer1.
void TMPNtripServerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shown();
}

void TMPNtripServerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

// No timer starts here: timer2 starts in Attach and timer1 in FormShow.
TMPNtripServerForm::TMPNtripServerForm(SatioHelper& device, ToolUi& ui, std::shared_ptr<GuiLink> link,
                                       TMPNtripServerView* view, std::string iniPath)
    : device_(device), ui_(ui), link_(std::move(link)), view_(view), iniPath_(std::move(iniPath)) {
    timer1_.setInterval(kTimerMs);
    timer2_.setInterval(kTimerMs);
    connect(&timer1_, &QTimer::timeout, this, &TMPNtripServerForm::Timer1Timer);
    connect(&timer2_, &QTimer::timeout, this, &TMPNtripServerForm::Timer2Timer);
}

// The timers stop first so no tick runs during teardown, and the selected pointers are cleared
// before the entries they point into are destroyed.
TMPNtripServerForm::~TMPNtripServerForm() {
    timer1_.stop();
    timer2_.stop();
    SelectedThread = nullptr;
    SelectedServer = nullptr;
    Servers.clear();   // each entry stops its stream
}

void TMPNtripServerForm::Attach() {
    // The connections are made on the GUI thread, and being queued, each slot runs on the thread
    // this controller belongs to, not inside the widget's event handler.
    link_->Run([this] {
        connect(view_, &TMPNtripServerView::buttonClicked, this, [this](int n) {
            switch (n) {
            case 1: Button1Click(); break;
            case 2: Button2Click(); break;
            case 3: Button3Click(); break;
            case 4: Button4Click(); break;
            case 5: Button5Click(); break;
            default: break;
            }
        }, Qt::QueuedConnection);
        connect(view_, &TMPNtripServerView::shown, this, &TMPNtripServerForm::FormShow, Qt::QueuedConnection);
        connect(view_, &TMPNtripServerView::hidden, this, &TMPNtripServerForm::FormClose, Qt::QueuedConnection);
    });
    // If the receiver's port is not connected yet, loading is left to Timer2Timer; otherwise the
    // identity is read first because every stream started by LoadServers sends it.
    if (device_.GetDeviceState() < PortConnected) {
        timer2_.start();
        return;
    }
    ReceiverInfo = QueryReceiverInfo();
    LoadServers();
}

void TMPNtripServerForm::Show() {
    link_->Run([this] { BringUp(view_); });
}

// Combo index 0 to 3 gives the message type, and any other index gives 0xFFFF.
std::uint16_t TMPNtripServerForm::FormatOfIndex(int index) {
    switch (index) {
    case 0: return MsgCmr;
    case 1: return MsgRtcm3;
    case 2: return MsgNctRtk;
    case 3: return MsgRtcm2;
    default: return 0xFFFF;
    }
}

// Not an exact inverse: MsgCmr and every unlisted format give index 0. An entry saved with 0xFFFF
// opens as index 0, and storing that dialog turns it into MsgCmr.
int TMPNtripServerForm::IndexOfFormat(std::uint16_t format) {
    switch (format) {
    case MsgRtcm3: return 1;
    case MsgNctRtk: return 2;
    case MsgRtcm2: return 3;
    default: return 0;
    }
}

QString TMPNtripServerForm::FormatCaption(std::uint16_t format) {
    switch (format) {
    case MsgCmr: return QStringLiteral("Correction format: CMR/CMR+");
    case MsgRtcm3: return QStringLiteral("Correction format: RTCM 3.x");
    case MsgNctRtk: return QStringLiteral("Correction format: NCT");
    case MsgRtcm2: return QStringLiteral("Correction format: RTCM 2.x");
    default: return QStringLiteral("Correction format: unknown");
    }
}

std::string TMPNtripServerForm::QueryReceiverInfo() { return ReceiverIdentity(device_); }

bool TMPNtripServerForm::IsNameUnused(const std::string& name) const {
    return std::none_of(Servers.begin(), Servers.end(), [&](const auto& e) { return e->Name == name; });
}

// The stream receives the entry's fields and ReceiverInfo at start; later edits to the entry do
// not reach it, which is why Button2Click restarts it.
std::unique_ptr<NtripServerThread> TMPNtripServerForm::startStream(const ServerInfo& e) {
    return std::make_unique<NtripServerThread>(device_, e.StreamFormat, e.HostName, e.HostPort, e.Mountpoint,
                                               e.Password, ReceiverInfo);
}

void TMPNtripServerForm::LoadServers() {
    auto entries = ReadServerEntries(iniPath_, ToolSetting(kDefaultSourcePasswordName, kDefaultSourcePassword));
    for (auto& e : entries) {
        // Only auto-connect entries start streaming; the others are listed but stay idle until
        // Connect.
        if (e->AutoConnect) e->Thread = startStream(*e);
        Servers.push_back(std::move(e));
    }
}

// Once the port is up, the timer stops itself, so the identity query and LoadServers run only
// once.
void TMPNtripServerForm::Timer2Timer() {
    if (device_.GetDeviceState() < PortConnected) return;
    timer2_.stop();
    ReceiverInfo = QueryReceiverInfo();
    LoadServers();
}

// The names are copied into the lambda by value, and Timer1Timer is called directly so the labels
// are filled at once instead of after the first second.
void TMPNtripServerForm::FormShow() {
    QStringList names;
    for (const auto& e : Servers) names << q(e->Name);
    link_->Run([this, names] { view_->SetNames(names); });
    Timer1Timer();
    timer1_.start();
}

void TMPNtripServerForm::FormClose() { timer1_.stop(); }

// Both pointers are reset before the search, so an empty or unmatched name leaves them null. When
// names repeat, the first match wins. The view is read through Run and name is used right after
// it.
ServerInfo* TMPNtripServerForm::select() {
    QString name;
    link_->Run([this, &name] { name = view_->Highlighted(); });
    SelectedServer = nullptr;
    SelectedThread = nullptr;
    if (name.isEmpty()) return nullptr;
    for (const auto& e : Servers) {
        if (q(e->Name) == name) {
            SelectedServer = e.get();
            SelectedThread = e->Thread.get();
            break;
        }
    }
    return SelectedServer;
}

// Each label starts from its "not connected" text and changes only for a selected entry; the byte
// and status lines also need a running stream.
void TMPNtripServerForm::Timer1Timer() {
    ServerInfo* e = select();
    QString format = QStringLiteral("Correction format: not set");
    QString mountpoint = QStringLiteral("Mountpoint: none");
    QString bytes = QStringLiteral("Total bytes sent to caster: 0");
    QString status = QStringLiteral("Server status message: NOT CONNECTED!");
    QStringList lines;
    // An entry named "empty" is shown as if nothing were selected.
    if (e && e->Name != "empty") {
        format = FormatCaption(e->StreamFormat);
        mountpoint = QStringLiteral("Mountpoint:") + q(e->Mountpoint);
        if (SelectedThread) {
            // A copy under the stream's mutex; the list is filled outside it.
            const NtripServerSnapshot snap = SelectedThread->Snapshot();
            status = q(snap.StatusText);
            bytes = QString::asprintf("Total bytes sent to caster: %lld", static_cast<long long>(snap.BytesSent));
            // One line per message type counted; a missing length or interval shows as 0, e.g. a
            // count for a type with no length entry reads "len 0".
            for (const auto& [k, count] : snap.MsgCount) {
                const auto len = snap.MsgLength.find(k);
                const auto interval = snap.MsgInterval.find(k);
                lines << QString::asprintf("MsgType:%u ,len %u ,count:%u ,interval:%.02fs", k,
                                           len != snap.MsgLength.end() ? len->second : 0u, count,
                                           interval != snap.MsgInterval.end() ? double(interval->second) : 0.0);
            }
        }
    }
    ui_.SetText(QStringLiteral("Label1"), format);
    ui_.SetText(QStringLiteral("Label4"), mountpoint);
    ui_.SetText(QStringLiteral("Label2"), bytes);
    ui_.SetText(QStringLiteral("Label3"), status);
    link_->Run([this, lines] { view_->SetMessages(lines); });
}

// Builds the dialog on the GUI thread with Post and waits here for its answer, with an empty
// optional as the fallback. The promise and flag are shared so they outlive this call if the
// dialog does.
std::optional<ServerDialogFields> TMPNtripServerForm::runDialog(const ServerDialogFields& in) {
    auto result = std::make_shared<std::promise<std::optional<ServerDialogFields>>>();
    auto answered = std::make_shared<bool>(false);
    auto answer = result->get_future();
    link_->Post([view = view_, in, result, answered] {
        auto* d = new TServerInputForm(view);
        d->Edit1->setText(in.name);
        d->Edit1->setEnabled(in.nameEnabled);
        d->Edit2->setText(in.host);
        d->Edit3->setText(in.port);
        d->Edit4->setText(in.mountpoint);
        d->Edit5->setText(in.password);
        d->ComboBox1->setCurrentIndex(in.correction);
        d->CheckBox1->setChecked(in.autoConnect);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowModality(Qt::WindowModal);
        // After a finished signal the dialog is still deleted, which fires destroyed. The flag
        // keeps set_value to one call, because a second call would throw.
        auto give = [result, answered](std::optional<ServerDialogFields> f) {
            if (*answered) return;
            *answered = true;
            result->set_value(std::move(f));
        };
        QObject::connect(d, &QDialog::finished, d, [d, give](int r) {
            if (r != QDialog::Accepted) return give(std::nullopt);
            ServerDialogFields f;
            f.name = d->Edit1->text();
            f.host = d->Edit2->text();
            f.port = d->Edit3->text();
            f.mountpoint = d->Edit4->text();
            f.password = d->Edit5->text();
            f.correction = d->ComboBox1->currentIndex();
            f.autoConnect = d->CheckBox1->isChecked();
            give(f);
        });
        // Covers a dialog that is destroyed without finishing, for example together with its
        // parent, so the waiter still gets an answer.
        QObject::connect(d, &QObject::destroyed, [give] { give(std::nullopt); });
        d->open();
    });
    return link_->Wait(answer, std::optional<ServerDialogFields>());
}

// The name is checked only for a new entry, against every current name. Control characters are
// refused in the four fields that end up in the connection or its SOURCE request.
bool TMPNtripServerForm::acceptable(const ServerDialogFields& f, bool newName) {
    if (newName) {
        std::vector<std::string> names;
        for (const auto& e : Servers) names.push_back(e->Name);
        if (!IsValidStreamName(s(f.name), names)) {
            ui_.Message(QStringLiteral("Error"), QStringLiteral("Invalid or duplicate name"));
            return false;
        }
    }
    if (hasControlCharacter(f.mountpoint) || hasControlCharacter(f.password) || hasControlCharacter(f.host) ||
        hasControlCharacter(f.port)) {
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Invalid character in mountpoint, user or password"));
        return false;
    }
    return true;
}

// Copies everything except Name, which is set only on creation; that is why Modify opens with the
// name disabled.
void TMPNtripServerForm::take(ServerInfo& e, const ServerDialogFields& f) {
    e.HostName = s(f.host);
    e.HostPort = s(f.port);
    e.Mountpoint = s(f.mountpoint);
    e.Password = s(f.password);
    e.AutoConnect = f.autoConnect;
    e.StreamFormat = FormatOfIndex(f.correction);
}

// A failed write is reported, but the entry stays in memory and keeps running.
void TMPNtripServerForm::save(const ServerInfo& entry) {
    if (!SaveServerEntry(iniPath_, entry))
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Unable to write to %1").arg(q(iniPath_)));
}

void TMPNtripServerForm::Button1Click() {
    // Starts at the entry count and counts up past names in use: with three entries and "New
    // server 3" already taken, the proposal is "New server 4".
    int n = static_cast<int>(Servers.size());
    while (!IsNameUnused("New server " + std::to_string(n))) ++n;
    ServerDialogFields in;
    in.name = QStringLiteral("New server %1").arg(n);
    in.port = QStringLiteral("2101");
    in.mountpoint = q(ToolSetting(kNewStreamMountpointName, kNewStreamMountpoint));
    in.password = q(ToolSetting(kNewStreamPasswordName, kNewStreamPassword));
    const auto f = runDialog(in);
    if (!f || !acceptable(*f, true)) return;
    auto e = std::make_unique<ServerInfo>();
    e->Name = s(f->name);
    take(*e, *f);
    const QString name = f->name;
    link_->Run([this, name] { view_->AddName(name); });
    if (e->AutoConnect) e->Thread = startStream(*e);
    Servers.push_back(std::move(e));
    save(*Servers.back());
}

// The old stream is destroyed before the fields change. A new one starts if the entry
// auto-connects or a stream was running, so a connected stream reconnects with the new settings.
void TMPNtripServerForm::Button2Click() {
    ServerInfo* e = select();
    if (!e) return;
    ServerDialogFields in;
    in.name = q(e->Name);
    in.nameEnabled = false;
    in.host = q(e->HostName);
    in.port = q(e->HostPort);
    in.mountpoint = q(e->Mountpoint);
    in.password = q(e->Password);
    in.correction = IndexOfFormat(e->StreamFormat);
    in.autoConnect = e->AutoConnect;
    auto f = runDialog(in);
    if (!f || !acceptable(*f, false)) return;
    const bool running = e->Thread != nullptr;
    e->Thread.reset();
    // The reset destroyed the stream this pointed to.
    SelectedThread = nullptr;
    take(*e, *f);
    if (e->AutoConnect || running) e->Thread = startStream(*e);
    save(*e);
}

// The entry leaves the view and memory even when the ini removal fails. The selected pointers are
// cleared before erase_if destroys the entry and its stream.
void TMPNtripServerForm::Button3Click() {
    ServerInfo* e = select();
    if (!e) return;
    link_->Run([this] { view_->RemoveHighlighted(); });
    if (!RemoveServerEntry(iniPath_, e->Name))
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Unable to write to %1").arg(q(iniPath_)));
    SelectedServer = nullptr;
    SelectedThread = nullptr;
    std::erase_if(Servers, [e](const auto& p) { return p.get() == e; });
}

// The old stream is destroyed before the new one logs in, so both never stream to the caster at
// the same time.
void TMPNtripServerForm::Button4Click() {
    ServerInfo* e = select();
    if (!e) return;
    e->Thread.reset();
    e->Thread = startStream(*e);
    SelectedThread = e->Thread.get();
}

// Disconnect only stops the stream; the entry and its settings stay.
void TMPNtripServerForm::Button5Click() {
    ServerInfo* e = select();
    if (!e) return;
    e->Thread.reset();
    SelectedThread = nullptr;
}

}  // namespace vexacfg
