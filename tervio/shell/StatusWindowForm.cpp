#include "StatusWindowForm.h"

#include "IniUtils.h"
#include "StatusGuidance.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

QLabel* MakeLabel(QWidget* parent, QLayout* layout, const char* name, const QString& caption, QLabel* label = nullptr) {
    if (!label) label = new QLabel(caption, parent);
    label->setObjectName(name);
    layout->addWidget(label);
    return label;
}

// Lines of `text` broken to `width`: at spaces, and inside a word longer than the width.
QTextLayout* LayOut(QTextLayout& layout, const QString& text, int width) {
    layout.setText(text);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return &layout;
}

int LineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(QString(), font);
    return LayOut(layout, text, width)->lineCount();
}

}  // namespace

QString ReceiverLineShown(const QString& line, const QFont& font, int width, int maxLines) {
    // The device names: the word after each receiver's "GNSSn: ".
    std::vector<std::pair<int, int>> names;   // start, length
    for (const QString& receiver : {QStringLiteral("GNSS1: "), QStringLiteral("GNSS2: ")}) {
        const int at = line.indexOf(receiver);
        if (at < 0) continue;
        const int start = at + static_cast<int>(receiver.size());
        int end = line.indexOf(QLatin1Char(' '), start);
        if (end < 0) end = static_cast<int>(line.size());
        if (end > start) names.emplace_back(start, end - start);
    }
    std::sort(names.begin(), names.end());
    const QFontMetrics metrics(font);
    // The line with each name shortened in its middle to at most `budget` pixels (0: whole), and
    // a break allowed after each '/', '-' and '_' of a name, where a reader expects a long path
    // or device name to go on in the next line.
    const auto composed = [&](int budget) {
        QString out;
        int from = 0;
        for (const auto& [start, length] : names) {
            out += line.mid(from, start - from);
            const QString name = line.mid(start, length);
            for (const QChar c : budget > 0 ? metrics.elidedText(name, Qt::ElideMiddle, budget) : name) {
                out += c;
                if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_')) out += QChar(0x200B);
            }
            from = start + length;
        }
        return out + line.mid(from);
    };
    const QString whole = composed(0);
    if (width <= 0 || names.empty() || LineCount(whole, font, width) <= maxLines) return whole;
    // The widest budget whose line fits; the names keep at least a few characters of each end.
    int fits = metrics.horizontalAdvance(QStringLiteral("/dev\u2026port0"));
    int wide = width;
    while (wide - fits > 1) {
        const int mid = (fits + wide) / 2;
        (LineCount(composed(mid), font, width) <= maxLines ? fits : wide) = mid;
    }
    return composed(fits);
}

TReceiverLineLabel::TReceiverLineLabel(QWidget* parent) : QLabel(parent) {}

// QLabel sets its size policy's height-for-width flag anew with each text, from its own wrapping.
bool TReceiverLineLabel::hasHeightForWidth() const { return true; }

void TReceiverLineLabel::SetLines(int lines) {
    if (lines == Lines) return;
    Lines = lines;
    updateGeometry();
    update();
}

QString TReceiverLineLabel::Shown(int width) const {
    return ReceiverLineShown(text(), font(), width - contentsMargins().left() - contentsMargins().right(), Lines);
}

int TReceiverLineLabel::heightForWidth(int width) const { return HeightFor(width, Lines); }

int TReceiverLineLabel::HeightFor(int width, int maxLines) const {
    const QMargins m = contentsMargins();
    QTextLayout layout(QString(), font());
    LayOut(layout, ReceiverLineShown(text(), font(), width - m.left() - m.right(), maxLines), width - m.left() - m.right());
    const int lines = std::min(layout.lineCount(), maxLines);
    if (text().isEmpty() || lines == 0) return QLabel::sizeHint().height();
    return static_cast<int>(std::ceil(layout.lineAt(lines - 1).rect().bottom())) + m.top() + m.bottom();
}

QSize TReceiverLineLabel::sizeHint() const { return {fontMetrics().averageCharWidth() * 20, heightForWidth(width())}; }

QSize TReceiverLineLabel::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void TReceiverLineLabel::paintEvent(QPaintEvent*) {
    const QRect room = contentsRect();
    QTextLayout layout(QString(), font());
    LayOut(layout, Shown(width()), room.width());
    QPainter painter(this);
    painter.setClipRect(room);   // more lines than the label has room for only in a window too narrow for any
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, room.topLeft());
}

QSize TStatusRowLabel::sizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }

QSize TStatusRowLabel::minimumSizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint(); }

TStatusWindowForm::TStatusWindowForm(TStatusGuidance& guidance, std::string iniFile, QWidget* parent)
    : TChildForm(parent, Qt::Window | Qt::FramelessWindowHint), Guidance(guidance), IniFile(std::move(iniFile)) {
    setObjectName("KartaForm");
    setWindowTitle("Status");
    resize(kClientWidth, kClientHeight);
    setMinimumSize(480, 600);
    setMaximumSize(600, 800);
    auto* layout = new QVBoxLayout(this);
    // The margins take the allowance between the window and its groups, so that the groups fit.
    layout->setContentsMargins(kBorderAllowance / 2, 6, kBorderAllowance - kBorderAllowance / 2, 6);

    QFont big("Arial Black");
    big.setPixelSize(27);
    big.setBold(true);
    LabelDz = MakeLabel(this, layout, "LabelDz", "dZ -99.99 m");
    LabeldSida = MakeLabel(this, layout, "LabeldSida", "-99.99 m");
    for (QLabel* l : {LabelDz, LabeldSida}) {
        l->setFont(big);
        l->setStyleSheet("color: white; background: black;");
    }

    GroupBoxMc = new QGroupBox("MACHINE CONTROL SYSTEM", this);
    GroupBoxMc->setObjectName("GroupBoxMc");
    auto* mc = new QVBoxLayout(GroupBoxMc);
    LabelTestOndrelIn = MakeLabel(GroupBoxMc, mc, "LabelTestOndrelIn", "From machine control system.row1");
    LabelTestOndrelInAPp = MakeLabel(GroupBoxMc, mc, "LabelTestOndrelInAPp", "From machine control system.row2");
    LabelFromMachineControl3 = MakeLabel(GroupBoxMc, mc, "LabelFromMachineControl3", "From machine control system.row3");
    LabelMachineControl4 = MakeLabel(GroupBoxMc, mc, "LabelMachineControl4", "From machine control system.row4");
    LabelToMachineControl1 = MakeLabel(GroupBoxMc, mc, "LabelToMachineControl1", "To machine control.row1");
    LabelToMachineControl2 = MakeLabel(GroupBoxMc, mc, "LabelToMachineControl2", "To Machine control.row2");
    layout->addWidget(GroupBoxMc);

    LabelXYZPos = MakeLabel(this, layout, "LabelXYZPos", "", new TStatusRowLabel(this));
    QFont mid = LabelXYZPos->font();
    mid.setPixelSize(16);
    LabelXYZPos->setFont(mid);
    LabelHLD = MakeLabel(this, layout, "LabelHLD", "");
    LabelHLD->hide();

    GroupBoxGPS = new QGroupBox("GPS AND COM PORTS", this);
    GroupBoxGPS->setObjectName("GroupBoxGPS");
    auto* gps = new QVBoxLayout(GroupBoxGPS);
    // Rows that are empty take no room (most of them are while no receiver is heard): the space
    // between the rows is each row's own margin, not the layout's.
    const auto row = [&](const char* name, const QString& caption, QLabel* label = nullptr) {
        return MakeLabel(GroupBoxGPS, gps, name, caption, label ? label : new TStatusRowLabel(caption, GroupBoxGPS));
    };
    LabelGPS = row("LabelGPS", "");
    LabelFixStatus = row("LabelFixStatus", "");
    ReceiverLine = new TReceiverLineLabel(GroupBoxGPS);
    LabelComPort = row("LabelComPort", "", ReceiverLine);
    LabelGPSRow1 = row("LabelGPSRow1", "");
    LabelGPSRow2 = row("LabelGPSRow2", "");
    LabelHalvoricRow1 = row("LabelHalvoricRow1", "");
    LabelHalvoricRow2 = row("LabelHalvoricRow2", "");
    LabelTM = row("LabelTM", "");
    LabelGeoidModel = row("LabelGeoidModel", "Geoid model");
    const int gap = std::max(gps->spacing(), 0);
    gps->setSpacing(0);
    for (QLabel* l : GroupBoxGPS->findChildren<QLabel*>()) l->setContentsMargins(0, gap / 2, 0, gap - gap / 2);
    layout->addWidget(GroupBoxGPS);

    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    Button1->setFixedHeight(57);
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &TStatusWindowForm::Button1Click);

    for (QLabel* l : {LabelToMachineControl1, LabelGPSRow1, LabelGPSRow2, LabelHalvoricRow1, LabelHalvoricRow2})
        l->installEventFilter(this);
    ShowTexts();
}

bool TStatusWindowForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LabelToMachineControl1) {
            Guidance.RequestQAPB();
            return true;
        }
        if (watched == LabelGPSRow1 || watched == LabelGPSRow2 || watched == LabelHalvoricRow1 ||
            watched == LabelHalvoricRow2) {
            LabelGPSRow1Click();
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TStatusWindowForm::ShowTexts() {
    const TStatusTexts& t = Guidance.Texts;
    LabelDz->setText(QString::fromStdString(t.LabelDz));
    LabeldSida->setText(QString::fromStdString(t.LabeldSida));
    LabelFromMachineControl3->setText(QString::fromStdString(t.LabelFromMachineControl3));
    LabelMachineControl4->setText(QString::fromStdString(t.LabelMachineControl4));
    LabelToMachineControl1->setText(QString::fromStdString(t.LabelToMachineControl1));
    LabelXYZPos->setText(QString::fromStdString(t.LabelXYZPos));
    LabelGeoidModel->setText(QString::fromStdString(t.LabelGeoidModel));
}

void TStatusWindowForm::FormShow(const QRect& mainWindowGeometry) {
    setGeometry(mainWindowGeometry);
    // The window keeps within its own size limits whatever the main window's size; the groups and
    // the button follow the window's width, not the main window's.
    const int inner = std::clamp(mainWindowGeometry.width(), minimumWidth(), maximumWidth()) - kBorderAllowance;
    GroupBoxMc->setFixedWidth(inner);
    GroupBoxGPS->setFixedWidth(inner);
    Button1->setFixedWidth(inner);
    show();
}

void TStatusWindowForm::resizeEvent(QResizeEvent* event) {
    TChildForm::resizeEvent(event);
    FitReceiverLine();
}

// A row that gains or loses its text changes the room the receiver line has.
bool TStatusWindowForm::event(QEvent* event) {
    const bool done = TChildForm::event(event);
    if (event->type() == QEvent::LayoutRequest) FitReceiverLine();
    return done;
}

void TStatusWindowForm::FitReceiverLine() {
    if (!ReceiverLine || !layout()) return;
    // The receiver line takes further lines only from the room the window has beyond what the
    // rest of its rows and its own first line need.
    const int w = ReceiverLine->width();
    const int spare = height() - layout()->totalHeightForWidth(width()) + ReceiverLine->heightForWidth(w) -
                      ReceiverLine->HeightFor(w, 1);
    ReceiverLine->SetLines(std::clamp(1 + spare / ReceiverLine->fontMetrics().height(), 1, TReceiverLineLabel::kMaxLines));
}

void TStatusWindowForm::LabelGPSRow1Click() {
    std::array<std::string, 4> rows = {LabelGPSRow1->text().toStdString(), LabelGPSRow2->text().toStdString(),
                                       LabelHalvoricRow1->text().toStdString(),
                                       LabelHalvoricRow2->text().toStdString()};
    DumpStatusRows(rows, IniFile);
    LabelGPSRow1->setText(QString::fromStdString(rows[0]));
    LabelGPSRow2->setText(QString::fromStdString(rows[1]));
}

void TStatusWindowForm::Button1Click() {
    KeyClick();
    setWindowState(Qt::WindowNoState);
    hide();
}
