#include "AboutDialog.h"

#include <QLabel>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "AboutText.h"
#include "ModuleVersion.h"
#include "Satiohelper.h"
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
        QFont font(QStringLiteral("Tahoma"), 14, place.bold ? QFont::Bold : QFont::Normal);
        font.setStyleHint(QFont::SansSerif);
        label->setFont(font);
        if (place.centred) label->setAlignment(Qt::AlignCenter);
    }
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
