#include "AboutDialog.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "AboutText.h"
#include "ModuleVersion.h"
#include "Satiohelper.h"
#include "ToolPlacement.h"
#include "ToolUi.h"
#include "Version.h"

namespace vexacfg {

namespace {

constexpr int kReplySize = 256;
constexpr int kQueryMs = 1000;

// Where each label of the window stands and how it is written.
struct LabelPlace {
    const char* name;
    int left, top, width, height;
    bool bold;
    bool centred;
    const char* text;
};
constexpr LabelPlace kLabels[] = {
    {"Label1", 8, 8, 465, 23, true, false, ""},
    {"Label2", 8, 37, 465, 23, true, false, ""},
    {"Label3", 8, 66, 465, 23, true, false, ""},
    {"Label4", 8, 95, 465, 23, true, false, ""},
    {"Label5", 8, 124, 465, 23, true, false, ""},
    {"Label6", 120, 375, 185, 23, true, false, "Profile in use:"},
    {"Label7", 8, 404, 396, 23, false, true, ""},
};

QString qs(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }

constexpr int kWidth = 412, kHeight = 443, kMargin = 8;

QFont designFont(const LabelPlace& place) {
    QFont font(QStringLiteral("Tahoma"), 14, place.bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int textWidth(const QString& text, const QFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// The lines that run from the window's left margin (all but the caption "Profile in use:").
bool spansWindow(const LabelPlace& place) { return place.left == kMargin; }

}  // namespace

TAboutView::TAboutView(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("Version info"));
    setFixedSize(412, 443);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 195, 22));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    for (const LabelPlace& place : kLabels) {
        auto* label = new QLabel(QString::fromLatin1(place.text), this);
        label->setObjectName(QString::fromLatin1(place.name));
        label->setGeometry(place.left, place.top, place.width, place.height);
        label->setFont(designFont(place));
        if (place.centred) label->setAlignment(Qt::AlignCenter);
    }
    // Its own close button, right under the free middle of the window, at the labels' right edge.
    QPushButton* close = MakeCloseButton(this);
    const QSize closeSize = close->sizeHint().expandedTo(QSize(75, 25));
    close->setGeometry(404 - closeSize.width(), 340, closeSize.width(), closeSize.height());
    OpenCentred(this);
}

void TAboutView::setVisible(bool visible) {
    if (visible && !isVisible()) FitTexts();
    QDialog::setVisible(visible);
}

void TAboutView::FitTexts() {
    // The designed lines are wider than the window (465 pixels from the left margin of a 412-pixel
    // window): a receiver line in a font wider than the one they were drawn for ran past its edge.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const int most = std::max(kWidth, screen ? screen->availableGeometry().width() - 2 * kMargin : kWidth);
    int width = kWidth;
    for (const LabelPlace& place : kLabels)
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(place.name)); label && spansWindow(place))
            width = std::max(width, place.left + textWidth(label->text(), designFont(place)) + kMargin);
    width = std::min(width, most);
    const int grown = width - this->width();
    for (const LabelPlace& place : kLabels) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(place.name));
        if (!label) continue;
        if (!spansWindow(place)) {   // the caption stays in the middle
            label->move(place.left + (width - kWidth) / 2, place.top);
            continue;
        }
        label->setGeometry(place.left, place.top, width - place.left - kMargin, place.height);
        QFont font = designFont(place);
        while (textWidth(label->text(), font) > label->width() && font.pointSize() > 6) font.setPointSize(font.pointSize() - 1);
        label->setFont(font);
    }
    // What stands at the right edge stays there.
    if (auto* close = findChild<QWidget*>(QStringLiteral("CloseButton"))) close->move(close->x() + grown, close->y());
    setFixedSize(width, kHeight);
}

void TAboutForm::FormShow() {
    // The library's own version block, compiled in.
    const corrfeed::version own(MODULE_INTERNAL_NAME, MODULE_FILE_VERSION);
    ui_.SetText(QStringLiteral("Label1"), QStringLiteral("Halvoric GNSS utility ") + qs(own.GetFileVersion()));

    // One buffer for the three questions, each reply read by the length it came with.
    char reply[kReplySize] = {};
    auto ask = [&](const char* command, const char* match) -> std::optional<std::string_view> {
        std::memset(reply, 0, sizeof reply);
        const int got = device_.SendAndWait(command, match, MsgNctAscii, reply, kReplySize, kQueryMs);
        if (got < 1) return std::nullopt;
        return std::string_view(reply, ::strnlen(reply, std::min<std::size_t>(static_cast<std::size_t>(got), kReplySize - 1)));
    };
    ui_.SetText(QStringLiteral("Label2"), qs(ProductLine(ask("[PRODUCTINFO]", "[PRODUCTINFO]"))));
    const FirmwareLines firmware = FirmwareLinesOf(ask("[VERSION]NAV", "[VERSION]"));
    ui_.SetText(QStringLiteral("Label3"), qs(firmware.firmware));
    ui_.SetText(QStringLiteral("Label4"), qs(firmware.details));
    ui_.SetText(QStringLiteral("Label5"), qs(firmware.date));
    ui_.SetText(QStringLiteral("Label7"), qs(ProfileInUseLine(ask("[USEPROFILE]", "USEPROFILE"))));
    if (open_) open_();
}

}  // namespace vexacfg
