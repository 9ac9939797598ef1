#include "rtkstatus.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>

#include "RtkThread.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

namespace vexacfg {

namespace {

constexpr int kMenuHeight = 20;

struct Group {
    const char* name;
    const char* caption;
    int left, top, width, height;
    std::pair<const char*, const char*> labels[6];   // up to the first unnamed one
};

}  // namespace

TRtkStatusView::TRtkStatusView(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("RtkStatusForm"));
    setWindowTitle(QStringLiteral("RTK diagnostics"));
    ApplyBlackToolLook(this);
    const Group groups[] = {
        {"GroupBox2", "Solution", 8, 8, 378, 121,
         {{"Label1", "Status: unknown"}, {"Label2", "Solution: unknown"}, {"Label3", "RTK search flag: unknown"},
          {"Label4", "RTK search time: unknown"}, {"Label5", "Correction age: unknown"}, {"Label6", "Constellation: unknown"}}},
        {"GroupBox1", "Baseline", 8, 135, 378, 89, {{"Label7", "North:"}, {"Label8", "East:"}, {"Label9", "Up:"}, {"Label12", "Distance"}}},
        {"GroupBox4", "Position", 8, 230, 378, 77, {{"Label13", "Lat:"}, {"Label14", "Lon:"}, {"Label15", "Alt:"}}},
        {"GroupBox5", "Accuracy", 8, 313, 186, 89, {{"Label16", "North:"}, {"Label17", "East:"}, {"Label18", "Up:"}, {"Label19", "FOM:"}}},
        {"GroupBox3", "Satellites", 200, 313, 186, 89,
         {{"Label10", "Tracked (Rover):"}, {"Label11", "Tracked (Base):"}, {"Label20", "Position solution:"}}},
        {"GroupBox6", "Moving base RTK", 8, 408, 378, 140,
         {{"Label21", "Status:"}, {"Label22", "Heading:"}, {"Label23", "Baseline:"}, {"Label24", "Baseline RMS error:"},
          {"Label25", "Baseline velocity:"}, {"Label26", "Latency:"}}},
    };
    for (const Group& g : groups) {
        auto* box = new QGroupBox(QString::fromLatin1(g.caption), this);
        box->setObjectName(QString::fromLatin1(g.name));
        box->setGeometry(g.left, g.top + kMenuHeight, g.width, g.height);
        int y = 16;
        for (const auto& [name, caption] : g.labels) {
            if (!name) break;
            auto* l = new QLabel(QString::fromLatin1(caption), box);
            l->setObjectName(QString::fromLatin1(name));
            l->setGeometry(8, y, g.width - 16, 14);   // fixed size: long texts are cut, not re-laid
            y += 17;
        }
    }
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The menu bar in the system's colours, as every window's menu bar: on the window's black the
    // style drew its captions black on a black bar.
    QPalette system = QApplication::palette(bar);
    system.setResolveMask(~QPalette::ResolveMask(0));
    bar->setPalette(system);
    QMenu* options = bar->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("Options1"));
    options->addAction(QStringLiteral("Ntrip-client"))->setObjectName(QStringLiteral("Ntripclient1"));
    bar->setGeometry(0, 0, 394, kMenuHeight);
    // Tall enough for the moving-base group below the others, and for the window's own close
    // button under it, at the groups' right edge.
    QPushButton* close = MakeCloseButton(this);
    const QSize closeSize = close->sizeHint().expandedTo(QSize(75, 23));
    close->setGeometry(386 - closeSize.width(), 408 + 140 + kMenuHeight + 6, closeSize.width(), closeSize.height());
    setFixedSize(394, close->geometry().bottom() + 1 + 8);
    OpenCentred(this);
    CloseOnEscape(this);
}

void TRtkStatusView::Apply(const RtkTexts& texts) {
    for (const RtkLabel& l : texts.labels)
        if (auto* label = findChild<QLabel*>(QString::fromStdString(l.name))) label->setText(QString::fromUtf8(l.text.c_str()));
    if (texts.searchShown)
        for (const char* name : {"Label3", "Label4"})
            if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) label->setVisible(*texts.searchShown);
}

void TRtkStatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Q_EMIT shown();
}

void TRtkStatusView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT hidden();
}

TRtkStatusForm::TRtkStatusForm(SatioHelper& device, std::function<void(RtkTexts)> post)
    : device_(device), post_(std::move(post)) {}

TRtkStatusForm::~TRtkStatusForm() { FormClose(); }

void TRtkStatusForm::Attach(TRtkStatusView* view) {
    connect(view, &TRtkStatusView::shown, this, &TRtkStatusForm::FormShow, Qt::QueuedConnection);
    connect(view, &TRtkStatusView::hidden, this, &TRtkStatusForm::FormClose, Qt::QueuedConnection);
}

void TRtkStatusForm::FormShow() {
    if (poller_) return;   // shown again while visible: still one poller
    poller_ = std::make_unique<RtkThread>(device_, post_);
}

void TRtkStatusForm::FormClose() {
    if (!poller_) return;
    poller_->Stop();
    poller_.reset();
}

}  // namespace vexacfg
