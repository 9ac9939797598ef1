// The main window's base-station settings: the controls, and the controller's three sequences
// (refresh, position from the receiver, save). Every sequence stops the position poller before it
// talks to the receiver and starts it again when done.
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <array>
#include <cstring>
#include <chrono>
#include <thread>

#include "BaseStationText.h"
#include "Log.h"
#include "Satiohelper.h"
#include "VexaBaseConfig.h"

namespace vexacfg {

namespace {

constexpr const char* kModule = "vexagnsscfg";
constexpr int kReplySize = 256;
constexpr int kQueryMs = 3000;
// Seven progress steps on the path without a retry; the retry adds an eighth step() call.
constexpr int kSaveSteps = 7;
const QString kFormats = QStringLiteral("ComboBox2");
const QString kStation = QStringLiteral("ComboBox1");

// Edit1-3 hold the latitude degrees, minutes and seconds, Edit4-6 the same for longitude, Edit7
// the altitude and Edit8 the station name.
QString edit(int i) { return QStringLiteral("Edit%1").arg(i); }
QString qs(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string ss(const QString& s) { return s.toUtf8().toStdString(); }

QStringList formatCaptions() {
    QStringList items;
    // Every caption but the table's last; that last slot is left for the one extra entry that
    // showFormats appends.
    for (int i = 0; i + 1 < kCorrectionFormatCount; ++i) items << QString::fromLatin1(kCorrectionFormats[static_cast<std::size_t>(i)].caption);
    return items;
}

// Blocks the calling thread; the save sequence uses it for its waits.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void BuildBaseStationControls(MainView* view, QGroupBox* coordinates, QPushButton* fromReceiver, QGroupBox* details,
                              QPushButton* save) {
    // Columns: the caption at 0, the three edits at 1, 3 and 5, each followed by its mark.
    auto* grid = new QGridLayout(coordinates);
    const char* rows[] = {"Lat:", "Lon:"};
    const char* marks[] = {"\u00ba", "'", "\""};
    for (int row = 0; row < 2; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[row]), coordinates), row, 0);
        for (int part = 0; part < 3; ++part) {
            auto* e = new QLineEdit(coordinates);
            e->setObjectName(edit(row * 3 + part + 1));
            grid->addWidget(e, row, 1 + part * 2);
            grid->addWidget(new QLabel(QString::fromUtf8(marks[part]), coordinates), row, 2 + part * 2);
        }
    }
    grid->addWidget(new QLabel(QStringLiteral("Alt:"), coordinates), 2, 0);
    auto* altitude = new QLineEdit(coordinates);
    altitude->setObjectName(edit(7));
    grid->addWidget(altitude, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("m"), coordinates), 2, 2);
    grid->addWidget(fromReceiver, 2, 3, 1, 4);

    auto* form = new QGridLayout(details);
    auto* name = new QLineEdit(details);
    name->setObjectName(edit(8));
    name->setToolTip(QStringLiteral("Nimi joka lähetään korjausdatan mukana.1-31 merkkiä (CMR/CMR+ vain 8 ensimmäistä merkkiä)"));
    auto* station = new QComboBox(details);
    station->setObjectName(kStation);
    // Item i holds the number i + 1, so station numbers and indexes differ by one everywhere
    // below.
    for (int i = 1; i <= kStationNumberMax; ++i) station->addItem(QString::number(i));
    station->setToolTip(QStringLiteral("Tukiaseman tunnistenumero. (Oletus = 1)"));
    auto* formats = new QComboBox(details);
    formats->setObjectName(kFormats);
    formats->addItems(formatCaptions());
    formats->setToolTip(QStringLiteral("Korjausdatan formaatin asetus. (Oletus=CMR)"));
    form->addWidget(new QLabel(QStringLiteral("Name:"), details), 0, 0);
    form->addWidget(name, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("ID:"), details), 1, 0);
    form->addWidget(station, 1, 1);
    auto* formatLabel = new QLabel(QStringLiteral("Format:"), details);
    form->addWidget(formatLabel, 2, 0);
    form->addWidget(formats, 2, 1);
    // A double click on the format box, or a click on its label, opens the output streams.
    new OutputStreamsOnClick(view, formats, formatLabel);

    // The buttons only emit menuCommand with the names Button2 and Button1; whatever handles those
    // commands runs the sequences.
    QObject::connect(fromReceiver, &QPushButton::clicked, view, [view] { Q_EMIT view->menuCommand(QStringLiteral("Button2")); });
    QObject::connect(save, &QPushButton::clicked, view, [view] { Q_EMIT view->menuCommand(QStringLiteral("Button1")); });
}

OutputStreamsOnClick::OutputStreamsOnClick(MainView* view, QComboBox* box, QLabel* label)
    : QObject(view), view_(view), box_(box), label_(label) {
    // The filter is a child of the view, which owns and deletes it.
    label->installEventFilter(this);
    box->installEventFilter(this);
    // The list: its window, which takes a press outside the list while it is open, the list and
    // the list's viewport, which takes a press on an item.
    QAbstractItemView* list = box->view();
    list->window()->installEventFilter(this);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
}

bool OutputStreamsOnClick::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == label_) {
        if (type == QEvent::MouseButtonRelease) Q_EMIT view_->menuCommand(QStringLiteral("Muokkaalhteviviestej1"));
        // Returning false lets the label handle its events as usual.
        return false;
    }
    // The box or its list. Qt delivers the second press of a double click as the double click.
    switch (type) {
    case QEvent::MouseButtonPress:
        // Remembers whether the press was on the closed box itself; a press anywhere in the list
        // clears it.
        pressOnBox_ = watched == box_;
        dropRelease_ = false;
        return false;
    case QEvent::MouseButtonDblClick:
        if (!pressOnBox_) return false;   // begun in the list: the list's own
        pressOnBox_ = false;
        if (watched != box_) {
            // Nothing chosen: the list closes, and the release that follows does not reach it.
            dropRelease_ = true;
            // Closing the list here means the double click opens the streams and selects nothing.
            box_->hidePopup();
        }
        Q_EMIT view_->menuCommand(QStringLiteral("Muokkaalhteviviestej1"));
        // Consumed, so neither the box nor the list sees the double click.
        return true;
    case QEvent::MouseButtonRelease:
        if (!dropRelease_) return false;
        dropRelease_ = false;
        // Only the one release after closing the list is swallowed.
        return true;
    default:
        return false;
    }
}

void MainController::showFormats(const QString& extra) {
    // One extra entry at most, replaced by each refresh, so the list never grows past the table.
    QStringList items = formatCaptions();
    if (!extra.isEmpty()) items << extra;
    ui_.SetItems(kFormats, items);
}

void MainController::RefreshBaseStation() {
    StopPoller();
    char reply[kReplySize] = {};
    // A window asked to close is not filled further: each query may wait its whole time, and the
    // close waits for them (the poller stays stopped; the close ends it).
    if (closeAsked_.load()) return;
    // The seven coordinate fields are written only when the receiver answers; otherwise the edits
    // keep their text.
    if (device_.SendAndWait("[REFSTNPOS]", "REFSTNPOS", MsgNctAscii, reply, kReplySize, kQueryMs) > 0) {
        const auto fields = ParseReferencePosition(reply);
        for (int i = 0; i < 7; ++i) ui_.SetText(edit(i + 1), qs(fields[static_cast<std::size_t>(i)]));
    }
    if (closeAsked_.load()) return;
    if (device_.SendAndWait("[REFNAME]", "REFNAME", MsgNctAscii, reply, kReplySize, kQueryMs) > 0)
        ui_.SetText(edit(8), qs(QuotedText(reply)));
    if (closeAsked_.load()) return;
    std::string profile;
    if (device_.SendAndWait("[USEPROFILE]", "USEPROFILE", MsgNctAscii, reply, kReplySize, kQueryMs) <= 0) {
        // Without a profile the format box is disabled and profile stays empty.
        ui_.SetEnabled(kFormats, false);
    } else {
        // Bounded by strnlen so that an unterminated reply still stops inside the buffer.
        profile.assign(reply, ::strnlen(reply, kReplySize - 1));
        if (closeAsked_.load()) return;
        if (device_.SendAndWait("[RTKMODE]", "RTKMODE", MsgNctAscii, reply, kReplySize, kQueryMs) > 0) {
            const RtkMode mode = ParseRtkMode(reply);
            ui_.SetEnabled(kFormats, true);
            ui_.SetEnabled(QStringLiteral("Button1"), true);
            // index is empty when no listed format matches the mode, and then the rover entry is
            // appended; an index on the table's last slot appends the multi-format entry, and any
            // other index appends nothing.
            const auto index = FormatIndexOfMode(mode.mode);
            // The extra entry is the receiver's own mode when no listed format is.
            showFormats(!index ? QString::fromLatin1(kRoverEntry)
                               : *index == kCorrectionFormatCount - 1 ? QString::fromLatin1(kMultiFormatEntry) : QString());
            if (index) {
                ui_.SetItemIndex(kFormats, *index);
            } else {
                // Selects the appended entry and disables Button1, the command that the save
                // button sends.
                ui_.SetItemIndex(kFormats, kCorrectionFormatCount - 1);
                ui_.SetEnabled(QStringLiteral("Button1"), false);
            }
            const bool base = mode.mode.find("BASE") != std::string::npos;
            // stationView_ is 1 on a base, 0 otherwise, and 2 for a multi-format profile below;
            // applyLayout follows each change.
            stationView_ = base ? 1 : 0;
            ui_.SetVisible(QStringLiteral("Button2"), base);
            applyLayout();
            // Converts the receiver's station number to the combo index.
            ui_.SetItemIndex(kStation, StationNumber(mode.station) - 1);
        }
    }
    // Checked even when RTKMODE got no answer; it overrides the mode-based choice and locks the
    // format box.
    if (IsMultiFormatProfile(profile)) {
        stationView_ = 2;
        showFormats(QString::fromLatin1(kMultiFormatEntry));
        ui_.SetItemIndex(kFormats, kCorrectionFormatCount - 1);
        ui_.SetEnabled(kFormats, false);
        applyLayout();
    }
    applyLayout();
    // Reached on every path that was not cut short by a close request.
    StartPoller();
}

void MainController::PositionFromReceiver() {
    StopPoller();
    char reply[kReplySize] = {};
    // Any talker: a GPS-only receiver answers "$GPGGA".
    if (device_.SendAndWait("[OUTPUT]NMEAGGA,ONCE", "GGA", MsgNmea, reply, kReplySize, kQueryMs) <= 0) {
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Couldn't get position from receiver\r\nCheck connections"));
        StartPoller();
        return;
    }
    platform::debugLog(kModule, reply);
    const auto position = ParseGgaPosition(reply);
    // No value from ParseGgaPosition is reported as no position solution.
    if (!position) {
        ui_.Message(QStringLiteral("Error"), QStringLiteral("No position solution\r\n Wait a moment and try again"));
        StartPoller();
        return;
    }
    // Fills the same seven edits as a refresh, so a later save sends what was read here.
    for (int i = 0; i < 7; ++i) ui_.SetText(edit(i + 1), qs((*position)[static_cast<std::size_t>(i)]));
    StartPoller();
}

// Every exit of SaveBaseStation after StopPoller passes through here, directly or by fail, so the
// poller always restarts.
void MainController::endSave() {
    if (progress_) progress_->Hide();
    StartPoller();
}

void MainController::SaveBaseStation() {
    auto caption = [this](const char* text) {
        if (progress_) progress_->Caption(text);
    };
    auto step = [this] {
        if (progress_) progress_->Step();
    };
    auto fail = [this](const char* title, const char* text) {
        ui_.Message(QString::fromLatin1(title), QString::fromLatin1(text));
        endSave();
    };
    if (progress_) {
        progress_->Begin("Applying base station coordinates", kSaveSteps);
        progress_->Show();
    }
    StopPoller();
    device_.Send("[OUTPUT]OK,ONCHANGE");   // the following settings are acknowledged with "OK"
    step();

    std::array<std::string, 7> fields;
    for (int i = 0; i < 7; ++i) fields[static_cast<std::size_t>(i)] = ss(ui_.Text(edit(i + 1)));
    const std::string position = PositionCommand(fields);
    caption("Saving new coordinate");
    // Sent without waiting for an acknowledgement; the read-back below is the check.
    device_.Send(position.c_str());
    step();
    // Both the sent command and the echoed reply are brought to one form before they are compared
    // as strings.
    const std::string sent = SentPositionForCompare(position);

    caption("Checking coordinate");
    char reply[kReplySize] = {};
    // When the read-back gets no answer, the save ends without a message.
    if (device_.SendAndWait("[REFSTNPOS]", "[REFSTNPOS]", MsgNctAscii, reply, kReplySize, kQueryMs) <= 0) {
        endSave();
        return;
    }
    step();
    const std::string got = EchoedPositionForCompare(reply);
    pause(100);
    if (got != sent) {
        const QString text = QStringLiteral("Coordinate mismatch detected!!:\n\nNew coordinates:\n") + qs(CoordinatesText(sent)) +
                             QStringLiteral("\nCoordinates from receiver:\n") + qs(CoordinatesText(got)) +
                             QStringLiteral("\n\nUse coordinates from receiver??????");
        // Answering yes continues with the position the receiver holds; nothing is resent.
        if (!ui_.Question(QStringLiteral("Virhe!"), text)) {
            fail("Error!", "Error occurred while applying new coordinates, check coordinates!");
            return;
        }
    }

    caption("Saving base station name");
    const std::string typed = ss(ui_.Text(edit(8)));
    const std::string name = StationName(typed);
    // The edit then shows the name as it is actually sent.
    if (name != typed) ui_.SetText(edit(8), qs(name));
    // A nonzero result from SendAndWaitAck counts as a refusal; the name gets 5 seconds.
    if (device_.SendAndWaitAck(NameCommand(name).c_str(), 5000) != 0) {
        fail("Error!", "Error occurred while setting base station name (special characters?))");
        return;
    }
    step();
    caption("Reading correction output port number");
    if (device_.SendAndWait("[USEPROFILE]", "USEPROFILE", MsgNctAscii, reply, kReplySize, kQueryMs) <= 0) {
        fail("Error!", "Couldn't get receiver profile name from receiver...");
        return;
    }
    // The profile name read here is what SaveProfileCommand is built from.
    const std::string profile = QuotedText(reply);
    const bool moded = device_.SendAndWait("[RTKMODE]", "RTKMODE", MsgNctAscii, reply, kReplySize, 5000) > 0;
    const RtkMode mode = moded ? ParseRtkMode(reply) : RtkMode{};
    // mode.rest is the part of the RTKMODE reply that the new command reuses; a missing or empty
    // rest, or a single blank, stops the save.
    if (!mode.rest || mode.rest->empty() || *mode.rest == " ") {
        // The poller starts again here too, so the status bar does not freeze after this failure.
        fail("Error!", "Error occurred while reading output port!");
        return;
    }
    step();
    caption("Setting base station id & format");
    // The format index and the station number (index + 1) are combined with the receiver's own
    // rest of the mode.
    const std::string rtkMode = RtkModeCommand(ui_.ItemIndex(kFormats), ui_.ItemIndex(kStation) + 1, *mode.rest);
    if (device_.SendAndWaitAck(rtkMode.c_str(), 5000) != 0) {
        fail("Error!", "Error occurred while setting correction format!");
        return;
    }
    step();
    caption("Saving profile");
    const std::string saveAs = SaveProfileCommand(profile);
    // Saving the profile is given 10 seconds.
    bool saved = device_.SendAndWaitAck(saveAs.c_str(), 10000) == 0;
    if (!saved) {
        // One retry: the mode command is sent again first, then the save; a refused resend ends
        // without a message.
        if (device_.SendAndWaitAck(rtkMode.c_str(), 5000) != 0) {
            endSave();
            return;
        }
        step();
        caption("Saving profile (try 2)");
        saved = device_.SendAndWaitAck(saveAs.c_str(), 10000) == 0;
        if (!saved) {
            fail("ERROR!", "Error occurred while saving receiver profile");
            return;
        }
    }
    step();
    caption("Success!");
    // Blocks for 3 seconds with Success! showing before the progress is hidden.
    pause(3000);
    endSave();
    // Refreshed after endSave so the window shows what the receiver now holds; the refresh stops
    // and restarts the poller itself.
    RefreshBaseStation();
}

}  // namespace vexacfg
