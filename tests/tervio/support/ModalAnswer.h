// Answers a modal dialog from inside its event loop: as soon as a visible top-level widget of
// type T appears, `answer` runs on it once. Gives up quietly after `limitMs` (scaled for loaded
// machines); the test then sees the dialog's default outcome.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "WaitFor.h"

#include <functional>
#include <memory>
#include <utility>

// As answerModal, for the first visible top-level widget of type T that `match` accepts; other
// widgets of that type (boxes the program shows for nobody in particular) are passed over.
template <class T>
void answerModalWhere(std::function<bool(T&)> match, std::function<void(T&)> answer, int limitMs = 10000) {
    limitMs = testwait::scaledMs(limitMs);
    // Owned by the application, so an answer still waiting when the test ends (a box that rightly
    // never came) goes with it instead of being leaked.
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, match, answer, limitMs] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<T*>(w);
            if (!d || !d->isVisible() || !match(*d)) continue;
            timer->stop();
            timer->deleteLater();
            answer(*d);
            return;
        }
        if ((*waited += timer->interval()) > limitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

template <class T>
void answerModal(std::function<void(T&)> answer, int limitMs = 10000) {
    answerModalWhere<T>([](T&) { return true; }, std::move(answer), limitMs);
}
