// The splash window shown from the main window's creation until the delayed start has run.
#pragma once
#include <QWidget>

class QLabel;

class TSplashScreenForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreenForm(QWidget* owner);
    void SetStatus(const QString& text);

private:
    QLabel* status_;
};
