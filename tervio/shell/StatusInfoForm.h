// Small stay-on-top progress windows: centred text over a smooth progress bar.
#pragma once
#include <QWidget>

#include "Clock.h"

class QLabel;
class QProgressBar;

class TStatusInfo : public QWidget {
    Q_OBJECT
public:
    explicit TStatusInfo(QWidget* parent = nullptr);
    void ShowProgress(const QString& text, int percent);

    // For a task that keeps the GUI thread until it ends (a design file being read): no event
    // reaches the program meanwhile, neither operator input, which must not act in the middle of
    // it, nor the window system's exposure of this window, which a widget otherwise waits for
    // before it paints. These show and draw the window at once instead.
    // The window above the program's others (raised: without a window manager nothing else puts
    // it there), drawn.
    void ShowNow();
    // The text, drawn. Line breaks before it are left out: the window has room for two lines,
    // and they would push the text below the bar.
    void SetTextNow(const QString& text);
    // The bar at `percent`, drawn.
    void SetPercentNow(int percent);

    QLabel* Label;
    QProgressBar* ProgressBar;

private:
    // Paints the window into its backing store and hands that to the window system.
    void DrawNow();
};

// The "Reading" window of DXF drawings: the file name, the reader's message and its progress.
// A drawing is read on the GUI thread, which it keeps until the end: like TStatusInfo the window
// is drawn straight to the screen, since no exposure or paint event reaches it meanwhile, and
// neither does any timer or operator input.
class TProgress : public QWidget {
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent = nullptr);
    // The window above the program's others (raised: without a window manager nothing else puts
    // it there), drawn at the next report whatever its time: the reader's first report comes
    // before it reads anything, and draws the window with the read's own message and bar
    // instead of those of the read before.
    void ShowNow();
    // The reader's progress report: the message and the bar (a position above the maximum shows
    // as full), drawn when the bar moves or the window was last drawn kRedrawMs ago or more. The
    // reader reports every thousand entities, hundreds of times a second on a large drawing, with
    // the bar full from the first few dozen reports on: drawn each time, the window would slow
    // the read for a count no eye follows. Each step of the bar is drawn, so that a long stage
    // (a search through the whole file) shows its own message.
    void ShowProgress(const QString& msg, int position, int max);

    static constexpr platform::Millis kRedrawMs = 200;

    QLabel* LFilename;
    QLabel* LMessage;
    QProgressBar* ProgressBar;
    // The time of the drawings; steadyClock() when null.
    const platform::Clock* Clock = nullptr;

private:
    void DrawNow();
    platform::Millis NowMs() const { return (Clock ? *Clock : platform::steadyClock()).nowMs(); }
    platform::Millis drawnMs_ = 0;
    bool drawNext_ = true;
    int drawnValue_ = 0, drawnMax_ = 0;   // the bar as last drawn
};
