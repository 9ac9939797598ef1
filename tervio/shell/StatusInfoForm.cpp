/*
 * Builds two stay-on-top frameless tool windows of fixed size, centred labels over a 0–100 bar,
 * centred on the primary screen's free area. Their "Now" methods set a value and then paint the
 * window straight into its backing store and flush it. TProgress limits those paints: DrawNow
 * records the time and the bar it drew, and ShowProgress paints again only when the bar differs, a
 * paint is pending from ShowNow, or kRedrawMs has passed.
 */
#include "StatusInfoForm.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

QLabel* CentredLabel(QWidget* parent, QLayout* layout) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

QProgressBar* SmoothBar(QWidget* parent, QLayout* layout, int position) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(position);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    return bar;
}

// With no primary screen the window keeps Qt's position; on a 1920x1040 area at 0,0 the 249x80
// window goes to (835,480).
void CentreOnDesktop(QWidget* w) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
}

// Without the exposure a widget's own repaint does nothing; drawn into the backing store and
// flushed, the window shows at once (where a window manager maps it later, from the next call on).
void DrawWindowNow(QWidget* w) {
    QWindow* window = w->windowHandle();
    QBackingStore* store = w->backingStore();
    // Nothing to draw into until the window is shown and made on the display.
    if (!w->isVisible() || !window || !store) return;
    // The backing store is resized first, so the render and flush cover the whole window.
    if (store->size() != w->size()) store->resize(w->size());
    const QRegion all(w->rect());
    store->beginPaint(all);
    w->render(store->paintDevice(), QPoint(), all, QWidget::DrawWindowBackground | QWidget::DrawChildren);
    store->endPaint();
    store->flush(all, window);
}

}  // namespace

TStatusInfo::TStatusInfo(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("StatusInfo");
    setFixedSize(249, 80);
    auto* layout = new QVBoxLayout(this);
    Label = CentredLabel(this, layout);
    Label->setWordWrap(true);
    ProgressBar = SmoothBar(this, layout, 0);
    CentreOnDesktop(this);
}

void TStatusInfo::ShowProgress(const QString& text, int percent) {
    Label->setText(text);
    ProgressBar->setValue(percent);
    show();
}

void TStatusInfo::ShowNow() {
    show();
    raise();
    DrawNow();
}

void TStatusInfo::SetTextNow(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && (text[first] == u'\n' || text[first] == u'\r')) ++first;
    Label->setText(text.mid(first));
    DrawNow();
}

void TStatusInfo::SetPercentNow(int percent) {
    ProgressBar->setValue(percent);
    DrawNow();
}

void TStatusInfo::DrawNow() { DrawWindowNow(this); }

TProgress::TProgress(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Progress");
    setWindowTitle("Reading");
    setFixedSize(287, 84);
    auto* layout = new QVBoxLayout(this);
    LFilename = CentredLabel(this, layout);
    LFilename->setObjectName("LFilename");
    LMessage = CentredLabel(this, layout);
    LMessage->setObjectName("LMessage");
    ProgressBar = SmoothBar(this, layout, 50);
    ProgressBar->setObjectName("ProgressBar");
    CentreOnDesktop(this);
}

void TProgress::ShowNow() {
    show();
    raise();
    drawNext_ = true;
}

void TProgress::ShowProgress(const QString& msg, int position, int max) {
    LMessage->setText(msg);
    // A maximum below 1 becomes 1; a position of 150 with maximum 100 shows as 100.
    const int top = std::max(1, max);
    ProgressBar->setMaximum(top);
    ProgressBar->setValue(std::clamp(position, 0, top));
    const bool moved = ProgressBar->value() != drawnValue_ || top != drawnMax_;
    if (drawNext_ || moved || NowMs() - drawnMs_ >= kRedrawMs) DrawNow();
}

void TProgress::DrawNow() {
    DrawWindowNow(this);
    // Records what was drawn, for ShowProgress to compare against.
    drawnMs_ = NowMs();
    drawNext_ = false;
    drawnValue_ = ProgressBar->value();
    drawnMax_ = ProgressBar->maximum();
}
