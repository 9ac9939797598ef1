// The splash window shown from the main window's creation until the delayed start has run:
// borderless, black, maximised, one picture; a click on it hides it.
#pragma once
#include <QWidget>

class QLabel;

class TSplashScreenForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashScreenForm(QWidget* owner);
    void SetStatus(const QString& text);
    // Always shown maximised.
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLabel* status_;
};
