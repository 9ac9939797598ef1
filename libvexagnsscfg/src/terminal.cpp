/*
 * A terminal window and the controller that feeds it. The controller, on its own thread, owns one
 * TerminalReader, which is created on the first showing and after that only paused and resumed.
 * Each message the reader delivers goes to post_ as a QByteArray. The view's ShowMessage then
 * makes at most one line of it, using the filter menu and switches as they stand at that moment.
 * The view's shown, hidden and sendCommand signals reach the controller queued.
 */
#include "terminal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Satiohelper.h"
#include "TerminalText.h"
#include "ToolPlacement.h"

namespace vexacfg {

TerminalView::TerminalView(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TerminalForm"));
    setWindowTitle(QStringLiteral("Terminaali"));
    // Yellow window background; auto-fill makes the widget paint its Window colour itself.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 195, 22));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(394, 283);

    auto* column = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* filter = bar->addMenu(QStringLiteral("Message filter"));
    filter->setObjectName(QStringLiteral("Viestisuodatin1"));
    // Every filter item starts checked, so all three kinds of message show until the user unticks
    // one.
    auto item = [filter](const char* name, const char* caption) {
        QAction* a = filter->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        return a;
    };
    nmea_ = item("NytNMEA1", "Show NMEA messages");
    proprietary_ = item("NytNavcomascii1", "Show proprietary messages");
    corrections_ = item("Nyt1", "Show base correction messages");
    // As the layout's menu bar it sits above the other rows and outside the layout's margins.
    column->setMenuBar(bar);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    // No wrapping and permanent scroll bars keep each message on a single screen line.
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Hours of messages many times a second: the oldest lines go.
    memo_->setMaximumBlockCount(kMaxLines);
    column->addWidget(memo_);

    auto* entry = new QHBoxLayout;
    command_ = new QComboBox(this);
    command_->setObjectName(QStringLiteral("ComboBox1"));
    command_->setEditable(true);
    // Enter does not add the typed text to the list, and nothing completes it from earlier
    // entries; send() adds each sent text itself.
    command_->setInsertPolicy(QComboBox::NoInsert);
    command_->setCompleter(nullptr);
    command_->addItems({QStringLiteral("[PING]"), QStringLiteral("[RESET]"), QStringLiteral("[NAVRESET]"),
                        QStringLiteral("[PORT]3"), QStringLiteral("[RTKMODE]"), QStringLiteral("[PASSTHRU]3,ON"),
                        QStringLiteral("[PASSTHRU]3,OFF"), QStringLiteral("[OUTPUT]NMEAGGA,ONTIME"),
                        QStringLiteral("[OUTPUT]NMEAGGA,OFF")});
    command_->setCurrentText(QStringLiteral("[PING]"));
    // Enter in the entry sends, once. The combo box has the focus and hands its keys to its line
    // edit directly (no event filter sees them); the line edit says when Return was pressed.
    connect(command_->lineEdit(), &QLineEdit::returnPressed, this, &TerminalView::send);
    auto* sendButton = new QPushButton(QStringLiteral("Send"), this);
    sendButton->setObjectName(QStringLiteral("BitBtn1"));
    connect(sendButton, &QPushButton::clicked, this, &TerminalView::send);
    auto* clear = new QPushButton(QStringLiteral("Clear "), this);
    clear->setObjectName(QStringLiteral("BitBtn2"));
    connect(clear, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);
    entry->addWidget(command_, 1);
    entry->addWidget(sendButton);
    entry->addWidget(clear);
    column->addLayout(entry);

    auto* switches = new QHBoxLayout;
    pause_ = new QCheckBox(QStringLiteral("Pause screen update"), this);
    pause_->setObjectName(QStringLiteral("CheckBox1"));
    showType_ = new QCheckBox(QStringLiteral("Show message type"), this);
    showType_->setObjectName(QStringLiteral("CheckBox2"));
    showType_->setChecked(true);
    switches->addWidget(pause_);
    switches->addWidget(showType_);
    switches->addStretch(1);
    switches->addWidget(MakeCloseButton(this));
    column->addLayout(switches);
    OpenCentred(this);
    CloseOnEscape(this);
}

// Sends whatever the entry holds and appends it to the list as a new item each time, so a repeated
// command appears once per sending.
void TerminalView::send() {
    const QString text = command_->currentText();
    command_->addItem(text);
    Q_EMIT sendCommand(text);
}

void TerminalView::ShowMessage(int type, const QByteArray& bytes) {
    // While paused, incoming messages are dropped, not kept: unpausing shows only those that
    // arrive later.
    if (pause_->isChecked()) return;
    // The filters are read afresh for every message, so a change of a menu item or switch applies
    // from the next message on.
    TerminalFilters f;
    f.nmea = nmea_->isChecked();
    f.proprietary = proprietary_->isChecked();
    f.corrections = corrections_->isChecked();
    f.showType = showType_->isChecked();
    // When TerminalLine yields no line, nothing is appended; Latin-1 turns each byte into one
    // character, though the text ends at the first NUL byte.
    if (const auto line = TerminalLine(type, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), f))
        memo_->appendPlainText(QString::fromLatin1(line->c_str()));
}

void TerminalView::showEvent(QShowEvent* event) {
    memo_->clear();
    QWidget::showEvent(event);
    Q_EMIT shown();
}

void TerminalView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT hidden();
}

TerminalController::TerminalController(SatioHelper& device, std::function<void(int, QByteArray)> post)
    : device_(device), post_(std::move(post)) {}

TerminalController::~TerminalController() {
    // The reader is stopped before it is destroyed; a controller whose view was never shown has
    // none.
    if (reader_) reader_->Stop();
    reader_.reset();
}

void TerminalController::Attach(TerminalView* view) {
    connect(view, &TerminalView::shown, this, &TerminalController::Shown, Qt::QueuedConnection);
    connect(view, &TerminalView::hidden, this, &TerminalController::Hidden, Qt::QueuedConnection);
    connect(view, &TerminalView::sendCommand, this, &TerminalController::Send, Qt::QueuedConnection);
}

void TerminalController::Shown() {
    // A later showing resumes the reader kept from the first one instead of making another.
    if (reader_) {
        reader_->Resume();
        return;
    }
    // The lambda holds its own copy of post_ and passes the explicit size, so every byte, NULs
    // included, reaches the view.
    reader_ = std::make_unique<TerminalReader>(device_, [post = post_](int type, std::string bytes) {
        post(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    });
    reader_->Start();
}

void TerminalController::Hidden() {
    // Hiding only pauses the reader, which lives until the controller is destroyed; before any
    // showing this does nothing.
    if (reader_) reader_->Pause();
}

void TerminalController::Send(const QString& text) { device_.Send(text.toLocal8Bit().constData()); }

}  // namespace vexacfg
