/*
 * Builds the output-stream window and drives it from the tool thread. The view lays out a
 * four-column grid and a row of buttons, sizes each column to the widest text it may show, and
 * re-emits button clicks and its own hiding as signals. The controller takes those signals through
 * queued connections, reads the receiver's streams on its own thread and hands them to the grid
 * through the link's Run. The kept message dialog is posted to the GUI thread and answered through
 * a promise. The first three buttons each send one command and read the streams again once the
 * receiver acknowledges it.
 */
#include "MultiStreamConfig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <future>

#include "GuiToolUi.h"
#include "MsgInputDialog.h"
#include "Satiohelper.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

namespace vexacfg {

namespace {

// Timeouts in milliseconds for the device waits: a stream command's acknowledgement, the profile
// query, the save, and switching to the saved profile.
constexpr int kCommandMs = 2000;
constexpr int kProfileQueryMs = 3000;
constexpr int kSaveMs = 10000;
constexpr int kUseMs = 15000;
// Size of the profile reply buffer; Button4Click keeps at most 255 of its bytes.
constexpr int kProfileReplyBytes = 256;

// Goes through c_str(), so the text ends at the first NUL byte.
QString q(const std::string& s) { return QString::fromLatin1(s.c_str()); }

// Selects the item equal to `text`, adding it at the end when the list has none.
void selectOrAdd(QComboBox* box, const QString& text) {
    // An exact match is required; because the dialog is kept, an item added here stays in its list
    // on later openings.
    int i = box->findText(text, Qt::MatchExactly);
    if (i < 0) {
        box->addItem(text);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// The grid's room beside its columns, as designed: 322 pixels for 304 of columns.
constexpr int kGridSpare = 322 - 304;

// The width of a grid column that shows `text` whole: the text, the cell's margins and the grid line.
int cellWidth(const QTableWidget* grid, const QString& text) {
    // The margin is the style's focus-frame margin plus one pixel on each side: with a margin
    // metric of 2 and text 50.3 pixels wide, the width is 51 + 2 * 3 + 1 for the grid line = 58.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return static_cast<int>(std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(text))) + 2 * margin +
           (grid->showGrid() ? 1 : 0);
}

// The widest cell column `c` shows for the streams the message dialog offers: the groups of its
// messages, its messages, its intervals (and "ONCHG") and its ports.
int widestKnownCell(const QTableWidget* grid, int c) {
    // Column 0 shows groups, so each offered message is wrapped as a reply text "[OUTPUT]name,"
    // and passed through StreamGroup, the same rules a real reply goes through.
    QStringList texts;
    if (c == 0)
        for (const QString& m : TMsgInputForm::Messages())
            texts << QString::fromStdString(StreamGroup(("[OUTPUT]" + m + ",").toStdString()));
    else if (c == 1) texts = TMsgInputForm::Messages();
    else if (c == 2) texts = TMsgInputForm::Intervals() + QStringList{QStringLiteral("ONCHG")};
    else texts = TMsgInputForm::Ports();
    // The width is taken over every text the column can get from the dialog, so choosing an
    // offered item never widens the grid.
    int widest = 0;
    for (const QString& t : texts) widest = std::max(widest, cellWidth(grid, t));
    return widest;
}

}  // namespace

TMultiStreamConfigView::TMultiStreamConfigView(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("MultiStreamConfigform"));
    setWindowTitle(QStringLiteral("Output stream configuration"));
    // Window-modal: it blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);
    ApplyBlackToolLook(this);
    // The designed places and sizes are the least each control gets; a font wider than the one
    // they were drawn for widens the columns and buttons to their captions, and the window with them.
    constexpr int kMargin = 8, kGap = 6, kGroupLeft = 9, kGridLeft = 3, kGridTop = 21, kRowTop = 239;
    auto* group = new QGroupBox(QStringLiteral("Active output streams"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    // Starts with two rows; SetRows at the end of the constructor sets the real count.
    grid_ = new QTableWidget(2, 4, group);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(16);
    // Read-only cells and single-row selection: Modify and Delete act on the one current row that
    // CurrentStream reads.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The vertical scroll bar always shows, so the grid's inner width does not change as rows come
    // and go.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setHorizontalHeaderLabels({QStringLiteral("Group"), QStringLiteral("Stream name"), QStringLiteral("Interval"),
                                      QStringLiteral("Port")});
    const int widths[] = {64, 128, 48, 64};
    int columns = 0;
    for (int c = 0; c < 4; ++c) {
        // Each column takes the largest of its designed width, its header's size hint and its
        // widest known cell; the Interval column, for example, is never narrower than 48.
        grid_->setColumnWidth(c, std::max({widths[c], grid_->horizontalHeader()->sectionSizeHint(c), widestKnownCell(grid_, c)}));
        columns += grid_->columnWidth(c);
    }
    // At least the designed 322; otherwise the columns plus the 18 pixels of room beside them.
    const int gridWidth = std::max(322, columns + kGridSpare);
    QPalette pal = grid_->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    grid_->setPalette(pal);
    const struct {
        const char* caption;
        int width;
    } buttons[] = {{"Add new stream", 81}, {"Modify interval", 82}, {"Delete stream", 74}, {"Save settings", 74}};
    // `left` walks along the button row; `height` ends as the tallest button hint, never below 25.
    int left = kMargin, height = 25;
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i].caption), this);
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        QPalette bp = b->palette();
        bp.setColor(QPalette::ButtonText, Qt::black);
        b->setPalette(bp);
        const QSize hint = b->sizeHint();
        height = std::max(height, hint.height());
        // Placed at 25 high for now; all buttons get the common height once every hint has been
        // measured.
        b->setGeometry(left, kRowTop, std::max(buttons[i].width, hint.width()), 25);
        left += b->width() + kGap;
        // The signal carries a 1-based number that Attach maps to Button1Click to Button4Click.
        connect(b, &QPushButton::clicked, this, [this, i] { Q_EMIT buttonClicked(i + 1); });
        buttons_[i] = b;
    }
    // The window's own close button at the end of the row: no close box is drawn for it without a
    // window manager.
    QPushButton* close = MakeCloseButton(this);
    QPalette cp = close->palette();
    cp.setColor(QPalette::ButtonText, Qt::black);
    close->setPalette(cp);
    height = std::max(height, close->sizeHint().height());
    close->setGeometry(left, kRowTop, std::max(50, close->sizeHint().width()), 25);
    left += close->width() + kGap;
    // The window is as wide as the widest of the designed 345, the button row with its margins,
    // and the grid with its insets; with a 322-pixel grid, 9 + 322 + 6 + 8 = 345.
    const int width = std::max({345, left - kGap + kMargin, kGroupLeft + gridWidth + 2 * kGridLeft + kMargin});
    group->setGeometry(kGroupLeft, 8, width - kGroupLeft - kMargin, 225);
    // The grid is inset 3 pixels on each side of the group, so at a window width of 345 it is 345
    // − 9 − 8 − 6 = 322 wide.
    grid_->setGeometry(kGridLeft, kGridTop, group->width() - 2 * kGridLeft, 201);
    for (QPushButton* b : buttons_) b->resize(b->width(), height);
    close->resize(close->width(), height);
    // The height is never below 272: the row top 239, a 25-pixel button and the 8-pixel margin.
    setFixedSize(width, std::max(272, kRowTop + height + kMargin));
    OpenCentred(this);   // on the desktop the tool runs on, each time it is shown
    // A child of the view, so it is deleted with it; one instance serves every opening.
    dialog_ = new TMsgInputForm(this);   // kept: it remembers its texts and added items
    // Starts with one blank row, which also leaves Modify and Delete disabled until streams are
    // read.
    SetRows({});
}

void TMultiStreamConfigView::SetRows(const std::vector<StreamRow>& rows) {
    // Every row is written anew, so nothing of a longer earlier list stays behind.
    grid_->clearContents();
    // With no streams one blank row stays, so there is still a current cell; CurrentStream gives
    // nothing for it.
    grid_->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const StreamRow& row = rows[static_cast<std::size_t>(r)];
        const std::string* cells[] = {&row.group, &row.name, &row.interval, &row.port};
        for (int c = 0; c < 4; ++c) grid_->setItem(r, c, new QTableWidgetItem(q(*cells[c])));
    }
    fitColumns();
    // Row 0 becomes current, so Modify and Delete act on the first stream unless the user picks
    // another.
    grid_->setCurrentCell(0, 1);
    // Changing or switching off needs a listed stream.
    buttons_[1]->setEnabled(!rows.empty());
    buttons_[2]->setEnabled(!rows.empty());
}

void TMultiStreamConfigView::fitColumns() {
    // A stream the dialog does not offer (a typed name, an interval of the receiver's own) widens
    // its column, and the grid, its group and the window with it, the window keeping its middle.
    int columns = 0;
    // Columns only ever widen here, to the widest cell they hold; they never shrink back.
    for (int c = 0; c < grid_->columnCount(); ++c) {
        for (int r = 0; r < grid_->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid_->item(r, c))
                grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), cellWidth(grid_, item->text())));
        columns += grid_->columnWidth(c);
    }
    // For example, a 322-pixel grid whose columns add up to 320 grows by 320 + 18 − 322 = 16
    // pixels.
    const int grow = columns + kGridSpare - grid_->width();
    if (grow <= 0) return;
    grid_->resize(grid_->width() + grow, grid_->height());
    if (QWidget* group = grid_->parentWidget()) group->resize(group->width() + grow, group->height());
    setFixedSize(width() + grow, height());
    // Only a shown window is moved, left by half the growth (8 pixels for 16), so its middle stays
    // where it was.
    if (isVisible()) move(x() - grow / 2, y());
}

std::optional<StreamRow> TMultiStreamConfigView::CurrentStream() const {
    const int r = grid_->currentRow();
    auto cell = [&](int c) {
        // No current row, or an empty cell, reads as an empty string.
        const QTableWidgetItem* item = r >= 0 ? grid_->item(r, c) : nullptr;
        return item ? item->text().toStdString() : std::string();
    };
    StreamRow row{cell(0), cell(1), cell(2), cell(3)};
    // A row counts as blank only when both the name and the port are empty.
    if (row.name.empty() && row.port.empty()) return std::nullopt;
    return row;
}

void TMultiStreamConfigView::hideEvent(QHideEvent* event) {
    // The controller's queued connection runs the `closed` callback later, not inside this event.
    QDialog::hideEvent(event);
    Q_EMIT hidden();
}

TMultiStreamConfigform::TMultiStreamConfigform(SatioHelper& device, ToolUi& ui, std::shared_ptr<GuiLink> link,
                                               TMultiStreamConfigView* view, std::function<void()> closed)
    : device_(device), ui_(ui), link_(std::move(link)), view_(view), closed_(std::move(closed)) {}

void TMultiStreamConfigform::Attach() {
    // The connections are made on the GUI thread; being queued, each click is handled in the
    // thread this controller belongs to, not inside the view's click handling.
    link_->Run([this] {
        connect(view_, &TMultiStreamConfigView::buttonClicked, this, [this](int n) {
            switch (n) {
            case 1: Button1Click(); break;
            case 2: Button2Click(); break;
            case 3: Button3Click(); break;
            case 4: Button4Click(); break;
            default: break;
            }
        }, Qt::QueuedConnection);
        connect(view_, &TMultiStreamConfigView::hidden, this, [this] {
            if (closed_) closed_();
        }, Qt::QueuedConnection);
    });
}

void TMultiStreamConfigform::Show() {
    link_->Run([this] {
        // The window is opened and raised first, so it shows its blank row while the streams are
        // read.
        view_->open();
        view_->raise();
    });
    ReadStreams();
}

void TMultiStreamConfigform::ReadStreams() {
    // The receiver is queried on the calling thread; only the grid update runs on the GUI thread.
    const std::vector<StreamRow> rows = ReadOutputStreams(device_);
    link_->Run([this, &rows] { view_->SetRows(rows); });
}

std::optional<StreamRow> TMultiStreamConfigform::currentStream() {
    std::optional<StreamRow> row;
    // When the GUI side has gone the row stays empty, and the buttons then do nothing.
    link_->Run([this, &row] { row = view_->CurrentStream(); });
    return row;
}

std::optional<std::array<QString, 3>> TMultiStreamConfigform::runDialog(std::function<void(TMsgInputForm*)> prepare) {
    using Texts = std::optional<std::array<QString, 3>>;
    // The dialog is posted, and the calling thread polls this future through Wait, which gives an
    // empty result if the GUI side goes first.
    auto result = std::make_shared<std::promise<Texts>>();
    // Both the finished and the destroyed handler can answer; this flag lets only the first one
    // set the promise.
    auto answered = std::make_shared<bool>(false);
    auto answer = result->get_future();
    link_->Post([view = view_, prepare = std::move(prepare), result, answered] {
        TMsgInputForm* d = view->MessageDialog();
        prepare(d);
        d->setWindowModality(Qt::WindowModal);
        auto give = [result, answered](Texts t) {
            if (*answered) return;
            *answered = true;
            result->set_value(std::move(t));
        };
        // The connection is held so the handler can disconnect itself: every opening adds a new
        // one to the kept dialog, and an old one left in place would answer again on a later
        // finish.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(d, &QDialog::finished, d, [d, give, connection](int r) {
            QObject::disconnect(*connection);
            // CANCEL, closing the window or any result other than Accepted gives no texts.
            if (r != QDialog::Accepted) return give(std::nullopt);
            // The texts as shown, including anything typed that is not in a list.
            give(std::array<QString, 3>{d->ComboBox1->currentText(), d->ComboBox2->currentText(), d->ComboBox3->currentText()});
        });
        // If the dialog is deleted before it is answered, the waiting thread gets an empty result
        // instead of waiting on.
        QObject::connect(d, &QObject::destroyed, [give] { give(std::nullopt); });
        // open() is window-modal and returns at once; the answer comes through the finished
        // signal.
        d->open();
    });
    return link_->Wait(answer, Texts());
}

void TMultiStreamConfigform::SendStreamCommand(const QString& message, const QString& interval, const QString& port) {
    const std::string command = OutputCommand(message.toStdString(), interval.toStdString(), port.toStdString());
    // Any non-zero result of SendAndWaitAck counts as a failure, and the grid is then not read
    // again.
    if (device_.SendAndWaitAck(command.c_str(), kCommandMs) != 0) {
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Command failed"));
        return;
    }
    ReadStreams();
}

void TMultiStreamConfigform::Button1Click() {
    const auto texts = runDialog([](TMsgInputForm* d) {
        // All three boxes are enabled again, since a Modify earlier may have locked two of them on
        // this same dialog.
        for (QComboBox* box : {d->ComboBox1, d->ComboBox2, d->ComboBox3}) box->setEnabled(true);
    });
    if (texts) SendStreamCommand((*texts)[0], (*texts)[1], (*texts)[2]);
}

void TMultiStreamConfigform::Button2Click() {
    const auto row = currentStream();
    if (!row) return;   // no stream listed: nothing to change
    // A stream sent on change is offered as the list's own item for it.
    const QString interval = row->interval == "ONCHG" ? QStringLiteral("ON CHANGE") : q(row->interval);
    // Name and port are shown but locked, so only the interval can change; selectOrAdd lets a
    // stream the lists do not offer still show.
    const auto texts = runDialog([row = *row, interval](TMsgInputForm* d) {
        selectOrAdd(d->ComboBox1, q(row.name));
        d->ComboBox1->setEnabled(false);
        selectOrAdd(d->ComboBox2, interval);
        d->ComboBox2->setEnabled(true);
        selectOrAdd(d->ComboBox3, q(row.port));
        d->ComboBox3->setEnabled(false);
    });
    if (texts) SendStreamCommand((*texts)[0], (*texts)[1], (*texts)[2]);
}

void TMultiStreamConfigform::Button3Click() {
    const auto row = currentStream();
    if (!row) return;
    // Built from the row's own texts, in the same shape OutputCommand gives for OFF: for NMEAGGA
    // the command is "[OUTPUT]NMEAGGA,OFF,," followed by the port's number.
    const std::string command = "[OUTPUT]" + row->name + ",OFF,," + OutputPortNumber(row->port);
    if (device_.SendAndWaitAck(command.c_str(), kCommandMs) != 0) {
        ui_.Message(QStringLiteral("Error"), QStringLiteral("Delete stream failed"));
        return;
    }
    ReadStreams();
}

void TMultiStreamConfigform::Button4Click() {
    const auto failed = [this] { ui_.Message(QStringLiteral("Error!"), QStringLiteral("Saveprofile failed..")); };
    char reply[kProfileReplyBytes] = {};
    const int n = device_.SendAndWait("[USEPROFILE]", "USEPROFILE", MsgNctAscii, reply, sizeof reply, kProfileQueryMs);
    // No reply, or an error, ends the save before anything is written.
    if (n <= 0) return failed();
    // At most 255 bytes are used, however large n is.
    const std::string text(reply, static_cast<std::size_t>(std::min<int>(n, kProfileReplyBytes - 1)));
    const std::size_t open = text.find('"');
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    // The profile name is the text between the first two double quotes: a reply holding "Base" in
    // quotes gives Base; with fewer than two quotes the name is empty.
    const std::string name = close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
    const std::string save = "[PROFILE]SAVEAS,\"" + name + "\"";
    if (device_.SendAndWaitAck(save.c_str(), kSaveMs) != 0) return failed();
    const std::string use = "[USEPROFILE]\"" + name + "\"";
    if (device_.SendAndWait(use.c_str(), "USEPROFILE", MsgNctAscii, nullptr, 0, kUseMs) != 0) failed();
}

}  // namespace vexacfg
