// Small stay-on-top progress windows: centred text over a smooth progress bar.
#pragma once
#include <QWidget>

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
class TProgress : public QWidget {
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent = nullptr);
    // The reader's progress report: the message, the bar (a position above the maximum shows as
    // full), then a repaint. Nothing else runs meanwhile: no timer or operator input reaches the
    // program while a drawing is read.
    void ShowProgress(const QString& msg, int position, int max);

    QLabel* LFilename;
    QLabel* LMessage;
    QProgressBar* ProgressBar;
};
