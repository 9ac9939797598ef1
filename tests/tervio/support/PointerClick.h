// Acting on a window as an operator does, with a pointer: a click lands on whatever widget is
// visible at that point of the window, menus open from the menu bar down to their entry, and a
// control counts as reachable only when all of it lies inside its window, uncovered and unclipped.
// A key goes to the window that has the keyboard, not to a widget the test picks.
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "WaitFor.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Where a pointer touches a control: the middle of it, but for a check box or radio button the
// middle of its mark and caption, which is all of it that takes a click.
inline QPoint clickPoint(const QWidget* control) {
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return {std::min(control->width(), control->sizeHint().width()) / 2, control->height() / 2};
    return control->rect().center();
}

// Clicks the left button at `pos` of `window`, on the widget that is visible there; returns that
// widget. `clickOn` clicks a control where it takes a click.
inline QWidget* clickAt(QWidget* window, QPoint pos) {
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
    return target;
}
inline QWidget* clickOn(QWidget* window, const QWidget* control) {
    return clickAt(window, control->mapTo(window, clickPoint(control)));
}

// Why `control` cannot be reached by a pointer in `window`; empty when it can: it has a size, it
// and each of its parents up to the window hold all of it, and a click on its centre lands on it.
inline std::string unreachable(const QWidget* control, const QWidget* window) {
    if (!control->isVisible()) return "not shown";
    if (control->width() <= 0 || control->height() <= 0) return "no size";
    const QRect own(control->mapTo(window, QPoint(0, 0)), control->size());
    for (const QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
        const QRect parent(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)), p->size());
        if (!parent.contains(own)) return "cut off by " + p->objectName().toStdString() + " " + p->metaObject()->className();
        if (p == window) break;
    }
    const QWidget* hit = window->childAt(control->mapTo(window, clickPoint(control)));
    while (hit && hit != control) hit = hit->parentWidget();
    if (!hit) return "covered where it takes a click";
    return {};
}

// Clicks `control` where its window shows it. Returns why it could not be clicked there (see
// `unreachable`); empty when done.
inline std::string clickWhereShown(const QWidget* control) {
    QWidget* window = control->window();
    std::string why = unreachable(control, window);
    if (why.empty()) clickOn(window, control);
    return why;
}

// Presses `key` on the window that has the keyboard, once that is the window of `w` (within the
// scaled `ms`). Returns what had the keyboard instead; empty when the key was pressed.
inline std::string pressOnFocusedWindow(const QWidget* w, int key, int ms = 5000) {
    const QWindow* want = w->window()->windowHandle();
    if (!QTest::qWaitFor([want] { return QGuiApplication::focusWindow() == want; }, testwait::scaledMs(ms))) {
        const QWindow* has = QGuiApplication::focusWindow();
        return "the keyboard is with " + (has ? has->objectName().toStdString() + " \"" + has->title().toStdString() + "\""
                                              : std::string("no window"));
    }
    QTest::keyClick(QGuiApplication::focusWindow(), static_cast<Qt::Key>(key));
    return {};
}

// Opens the menus from the menu bar of `window` down to `entry` and clicks the entry. Returns why
// it could not be done: a menu or the entry not on the screen to be clicked; empty when done.
inline std::string clickMenuEntry(QWidget* window, QAction* entry) {
    if (!entry) return "no such entry";
    auto* bar = window->findChild<QMenuBar*>();
    if (!bar) return "no menu bar";
    // The menus from the bar down to the entry (an entry may also sit in menus off the bar).
    std::vector<QAction*> path;
    std::function<bool(QAction*, int)> find = [&](QAction* a, int depth) {
        for (QObject* o : a->associatedObjects()) {
            if (o == bar) {
                path.push_back(a);
                return true;
            }
            if (auto* m = qobject_cast<QMenu*>(o); m && depth < 8 && find(m->menuAction(), depth + 1)) {
                path.push_back(a);
                return true;
            }
        }
        return false;
    };
    if (!find(entry, 0)) return "\"" + entry->text().toStdString() + "\" is in no menu of the menu bar";
    const QRect title = bar->actionGeometry(path.front());
    if (!path.front()->isVisible() || title.isEmpty() || !bar->rect().contains(title))
        return "menu \"" + path.front()->text().toStdString() + "\" not in the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
    for (size_t i = 1; i < path.size(); ++i) {
        QMenu* open = path[i - 1]->menu();
        if (!open || !QTest::qWaitFor([open] { return open->isVisible(); }, testwait::scaledMs(2000)))
            return "menu \"" + path[i - 1]->text().toStdString() + "\" did not open";
        const QRect r = open->actionGeometry(path[i]);
        if (r.isEmpty() || !path[i]->isVisible() || !path[i]->isEnabled())
            return "\"" + path[i]->text().toStdString() + "\" not shown or not enabled";
        if (i + 1 < path.size()) QTest::mouseMove(open, r.center());
        QTest::mouseClick(open, Qt::LeftButton, {}, r.center());
    }
    return {};
}
