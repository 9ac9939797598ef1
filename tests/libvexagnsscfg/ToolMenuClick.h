#pragma once
// The tool's menu entries reached as the operator reaches them: pointer clicks on the tool
// window's menu bar title and then on the entry, each where it is shown.
#include <QMainWindow>
#include <QString>

#include "../tervio/support/MenuClick.h"

// Clicks the menu entry whose action is named `name` in the tool window `window`; false (with a
// test failure) when the window, the entry or a step on the way to it is not there to click.
inline bool clickToolMenu(QWidget* window, const char* name) {
    auto* main = qobject_cast<QMainWindow*>(window);
    QAction* a = main ? main->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    if (!a) {
        ADD_FAILURE() << "no menu entry " << name << " in the tool window";
        return false;
    }
    return clickMenuEntry(*main, a);
}
