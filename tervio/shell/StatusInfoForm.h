// A small stay-on-top progress window: one centred line of text over a smooth progress bar.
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
