#pragma once
// A message box is a fault in a test that does not expect one: each box shown is noted and
// closed, so that a modal one cannot hold the test, and the owner reports what was noted.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class MessageBoxWatch {
public:
    void start() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    boxes.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
                    box->done(QMessageBox::Ok);
                }
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }
    // Each box noted and not taken back by the test is a failure.
    void reportAsFailures() const {
        for (const std::string& text : boxes) ADD_FAILURE() << "message box: " << text;
    }

    // "title: text" of each box closed, in the order they were shown.
    std::vector<std::string> boxes;

private:
    QTimer timer_;
};
