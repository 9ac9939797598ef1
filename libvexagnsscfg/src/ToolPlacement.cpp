#include "ToolPlacement.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace vexacfg {

void GiveKeyboard(QWidget* w) {
    w->activateWindow();   // Qt's own record of the active window, and the request a window manager takes
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !w->isVisible()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

}  // namespace vexacfg
