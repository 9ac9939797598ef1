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

    QLabel* Label;
    QProgressBar* ProgressBar;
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
