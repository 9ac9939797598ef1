#include "rtkstatus.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

#include "RtkThread.h"
#include "ToolLook.h"
#include "ToolPlacement.h"

namespace vexacfg {

namespace {

constexpr int kMenuHeight = 20;
constexpr int kLabelHeight = 14;
constexpr int kLabelStep = 17;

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
    // The window's own close button at the bar's right end, where a title bar has its close box: a
    // row of its own under the moving-base group made the window 605 pixels high, more than an
    // 800 x 600 screen holds.
    bar->setCornerWidget(MakeCloseButton(this, bar), Qt::TopRightCorner);
    const int barHeight = std::max(kMenuHeight, bar->sizeHint().height());
    bar->setGeometry(0, 0, 394, barHeight);
    int bottom = 0;
    for (const Group& g : groups) {
        auto* box = new QGroupBox(QString::fromLatin1(g.caption), this);
        box->setObjectName(QString::fromLatin1(g.name));
        box->setGeometry(g.left, g.top + barHeight, g.width, g.height);
        bottom = std::max(bottom, box->geometry().bottom());
        // The labels inside the frame, under the group's caption as the style draws it (a fixed
        // first line drew the first label over the frame's top line), closer together where the
        // group's designed height is short of that.
        const int count = static_cast<int>(std::count_if(std::begin(g.labels), std::end(g.labels), [](const auto& l) { return l.first != nullptr; }));
        const QRect inside = box->contentsRect();
        const int step = std::min(kLabelStep, (inside.height() - 2) / std::max(count, 1));
        int y = inside.top() + 1;
        for (const auto& [name, caption] : g.labels) {
            if (!name) break;
            auto* l = new QLabel(QString::fromLatin1(caption), box);
            l->setObjectName(QString::fromLatin1(name));
            l->setGeometry(8, y, g.width - 16, std::min(kLabelHeight, step));   // fixed size: long texts are cut, not re-laid
            y += step;
        }
    }
    // Tall enough for the moving-base group below the others.
    setFixedSize(394, bottom + 1 + 8);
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
