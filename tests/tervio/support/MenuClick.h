#pragma once
// Reaching a menu entry as the operator does: a pointer click on the menu bar title, on each
// submenu entry, then on the entry itself, each where it is shown.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "WaitFor.h"

// The menus from the menu bar down to the one that shows `a`, outermost first; empty when `a`
// sits on the menu bar itself.
inline std::vector<QMenu*> menuChain(QMenuBar* bar, QAction* a) {
    std::vector<QMenu*> chain;
    QAction* item = a;
    for (int depth = 0; depth < 8 && !bar->actions().contains(item); ++depth) {
        QMenu* holder = nullptr;
        for (QObject* o : item->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o)) holder = m;
        if (!holder) break;
        chain.insert(chain.begin(), holder);
        item = holder->menuAction();
    }
    return chain;
}

// The menu on the screen that shows `a` (the one the menu bar's extension button opened), once one
// does; null when none does within the scaled `ms`.
inline QMenu* shownMenuHolding(QAction* a, int ms) {
    QMenu* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->actions().contains(a)) found = m;
        return found != nullptr;
    }, testwait::scaledMs(ms));
    return found;
}

// Clicks `a` as the operator does: the menu bar title, each submenu entry, then the entry itself,
// each at the place where it is shown. Returns false (with a test failure) when a step is not
// visible.
inline bool clickMenuEntry(QMainWindow& w, QAction* a) {
    QMenuBar* bar = w.menuBar();
    const std::vector<QMenu*> chain = menuChain(bar, a);
    QWidget* at = bar;
    QRect place;
    const auto clickAt = [&](QWidget* widget, const QRect& r, const QString& what) {
        EXPECT_FALSE(r.isEmpty()) << what.toStdString() << " has no place on the screen";
        EXPECT_TRUE(widget->rect().contains(r.center())) << what.toStdString();
        if (r.isEmpty()) return false;
        QTest::mouseClick(widget, Qt::LeftButton, {}, r.center());
        return true;
    };
    for (QMenu* m : chain) {
        place = at == bar ? bar->actionGeometry(m->menuAction()) : static_cast<QMenu*>(at)->actionGeometry(m->menuAction());
        if (!clickAt(at, place, m->title())) return false;
        if (!QTest::qWaitFor([m] { return m->isVisible(); }, testwait::scaledMs(3000))) {
            ADD_FAILURE() << "menu " << m->title().toStdString() << " did not open";
            return false;
        }
        at = m;
    }
    place = at == bar ? bar->actionGeometry(a) : static_cast<QMenu*>(at)->actionGeometry(a);
    if (at == bar && place.isEmpty()) {
        // An entry the bar has no room for waits behind the bar's extension button.
        auto* more = bar->findChild<QWidget*>("qt_menubar_ext_button");
        if (!more || !more->isVisible()) {
            ADD_FAILURE() << a->text().toStdString() << " is neither on the menu bar nor behind its extension";
            return false;
        }
        QTest::mouseClick(more, Qt::LeftButton, {}, more->rect().center());
        QMenu* extension = shownMenuHolding(a, 3000);
        if (!extension) {
            ADD_FAILURE() << "the extension shows no " << a->text().toStdString();
            return false;
        }
        return clickAt(extension, extension->actionGeometry(a), a->text());
    }
    return clickAt(at, place, a->text());
}
